// Text files of fits opened by the file import, on the real game data: a fit whose header names a
// ship is read as that ship, whatever the file is called; a header that names no ship among
// headers that do is told and its fit left out; a name alone after an EFT header is told and
// left out alone, the lines under it staying in the fit above; only a file whose headers name no
// ship at all is read as fits of the ship the file is named after. Lines that come near a header
// without being one stay in their fit. The import never reports a fit it
// gave a ship its text does not name.
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/port.h"
#include "tests/realdata/realServices.h"
#include "tests/support/importedFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using service::Port;

using Read = ImportedFit;

Read readBack(const Port::SavedFit& saved) { return importedFit(morvast::db::getFit(saved.ID), saved.name); }

class FileShips : public RealServicesTest {};

TEST_F(FileShips, EachFitIsReadAsTheShipItsHeaderNames) {
    const std::string rifter = "\n\nGyrostabilizer II\n\n200mm AutoCannon II\n";
    const std::string kestrel = "\n\nLight Missile Launcher II\n";
    const std::string unknownRifterr = "Fit 1 \"[Rifterr, typo in hull]\": Unknown ship \"Rifterr\"";
    const struct {
        const char* file;
        std::string text;
        std::vector<Read> saved;
        std::string notes;  // the notes, each under the file's name
    } cases[] = {
        {"Drake.txt", "[Rifterr, typo in hull]" + rifter + "\n[Rifter, real rifter]" + rifter,
         {{"Rifter", "real rifter", {"200mm AutoCannon II", "Gyrostabilizer II"}}},
         "Drake.txt: " + unknownRifterr},
        {"Rifter.txt", "[Rifterr, typo in hull]" + rifter + "\n[Kestrel, second]" + kestrel,
         {{"Kestrel", "second", {"Light Missile Launcher II"}}},
         "Rifter.txt: " + unknownRifterr},
        {"Rifter.txt", "[Kestrel, first]" + kestrel + "\n[Rifter, second]" + rifter,
         {{"Kestrel", "first", {"Light Missile Launcher II"}},
          {"Rifter", "second", {"200mm AutoCannon II", "Gyrostabilizer II"}}},
         ""},
        // A header of the EFT config form first, EFT headers after it.
        {"Drake.txt", "[Drake kite]\n\nBallistic Control System II\n\n[Rifter, real rifter]" + rifter,
         {{"Rifter", "real rifter", {"200mm AutoCannon II", "Gyrostabilizer II"}}},
         "Drake.txt: Fit 1 \"[Drake kite]\": Corrupted fit header \"[Drake kite]\""},
        // A name alone after an EFT header begins no fit: told and left out alone, the modules
        // under it kept in the fit above, none given to the file's ship.
        {"Rifter.cfg",
         "[Merlin, EFT one]\nWarp Scrambler II\nStasis Webifier II\n\n[Config two]\nDamage Control II\n"
         "1MN Afterburner II\n",
         {{"Merlin", "EFT one", {"1MN Afterburner II", "Damage Control II", "Stasis Webifier II", "Warp Scrambler II"}}},
         "Rifter.cfg: \"[Config two]\": a line in brackets that is no fit's header, no empty slot and no item; left out"},
        // Near misses stay in their fit: empty slots with stray white space in their brackets, a
        // module's name in brackets (read as the module), a mutation marker alone (told).
        {"Rifter.cfg",
         "[Merlin, EFT one]\n[Empty Low slot ]\n[Damage Control II]\nMagnetic Field Stabilizer II\n\n"
         "[ Empty Med slot]\n[1]\nWarp Scrambler II\n[Empty\xc2\xa0Med\xc2\xa0slot]\nStasis Webifier II\n"
         "[Empty\tMed slot]\n\n[Rifter, two]\n200mm AutoCannon II\n",
         {{"Merlin", "EFT one",
           {"Damage Control II", "Magnetic Field Stabilizer II", "Stasis Webifier II", "Warp Scrambler II"}},
          {"Rifter", "two", {"200mm AutoCannon II"}}},
         "Rifter.cfg: Fit 1 \"[Merlin, EFT one]\": Mutation block \"[1]\" (1 line): no line of the fit refers to [1]; "
         "left out"},
        // Headers that name no ship at all: fits of the file's ship, whatever their names hold.
        {"Drake.cfg", "[Kite]\r\nBallistic Control System II\r\n[Brawl, close]\r\nGyrostabilizer II\r\n",
         {{"Drake", "Kite", {"Ballistic Control System II"}}, {"Drake", "Brawl, close", {"Gyrostabilizer II"}}},
         ""},
        {"Drake.txt", "[Rifterr, typo in hull]\nGyrostabilizer II\n",
         {{"Drake", "Rifterr, typo in hull", {"Gyrostabilizer II"}}},
         ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        const auto folder = savedDir() / ("files" + std::to_string(++n));
        std::filesystem::create_directory(folder);
        std::ofstream(folder / c.file, std::ios::binary) << c.text;
        const auto result = Port::importFitFromFiles({folder / c.file});
        ASSERT_TRUE(result.ok) << result.message;
        std::vector<Read> saved;
        for (const auto& fit : result.saved) saved.push_back(readBack(fit));
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(result.notes, c.notes);
    }
}

}  // namespace
}  // namespace altrix::test
