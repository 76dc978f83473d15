#include "service/port/port.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"
#include "utils/progressHelper.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace altrix::service {
namespace {

const char* kTackle = "[Rifter, Tackle]\n\nDamage Control II\n";

class PortService : public test::PortGameDataTest {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir dir;
};

TEST_F(PortService, BufferImportSavesTheFitsItMakes) {
    auto result = Port::importFitFromBuffer(kTackle);
    EXPECT_EQ(result.format, "EFT");
    ASSERT_EQ(result.fits.size(), 1u);
    EXPECT_TRUE(result.fits[0]->ID.has_value());  // saved
    EXPECT_EQ(result.fits[0]->name, "Tackle");

    // A header naming no ship makes no fit; the reason is told.
    auto none = Port::importFitFromBuffer("[Nothing, x]\n\nDamage Control II");
    EXPECT_EQ(none.format, "EFT");
    EXPECT_TRUE(none.fits.empty());
    EXPECT_NE(none.notes.find("Unknown ship"), std::string::npos);
}

TEST_F(PortService, ImportedFitsGetTheNewFitSettings) {
    auto& fitService = Fit::getInstance();
    ASSERT_TRUE(fitService.character());
    // A pattern chosen on a fit becomes the current one that new fits get.
    auto first = Port::importFitFromBuffer(kTackle);
    ASSERT_EQ(first.fits.size(), 1u);
    auto chosen = std::make_shared<const morvast::DamagePattern>(10, 20, 30, 40);
    fitService.setDamagePattern(first.fits[0]->ID, chosen);
    ASSERT_EQ(fitService.pattern(), chosen);

    auto plain = Port::importFitFromBuffer(kTackle);
    auto withImplant = Port::importFitFromBuffer("[Rifter, Implanted]\n\nDamage Control II\n\n\nInherent Implants 'Squire' Capacitor Management EM-801\n");
    ASSERT_EQ(plain.fits.size(), 1u);
    ASSERT_EQ(withImplant.fits.size(), 1u);
    for (const auto* result : {&plain, &withImplant}) {
        auto& fit = *result->fits[0];
        EXPECT_EQ(&fit.character(), fitService.character().get()) << fit.name;
        EXPECT_EQ(fit.damagePattern(), chosen) << fit.name;
        EXPECT_EQ(fit.targetProfile(), fitService.targetProfile()) << fit.name;
    }
    // A fit without implants takes the character's (the option is on by default); one that
    // holds implants keeps its own.
    EXPECT_EQ(plain.fits[0]->implantLocation, morvast::ImplantLocation::CHARACTER);
    EXPECT_EQ(withImplant.fits[0]->implantLocation, morvast::ImplantLocation::FIT);

    fitService.serviceFittingOptions()->set("useCharacterImplantsByDefault", false);
    auto own = Port::importFitFromBuffer(kTackle);
    ASSERT_EQ(own.fits.size(), 1u);
    EXPECT_EQ(own.fits[0]->implantLocation, morvast::ImplantLocation::FIT);
    fitService.serviceFittingOptions()->set("useCharacterImplantsByDefault", true);
}

TEST_F(PortService, BufferImportFailures) {
    EXPECT_THROW(Port::importFitFromBuffer(""), PortError);
    EXPECT_THROW(Port::importFitFromBuffer("just some chat"), PortError);
    // A DNA string whose ship identifier names no hull, and an XML text that is not well-formed.
    EXPECT_THROW(Port::importFitFromBuffer("2048:448;1::"), PortError);
    EXPECT_THROW(Port::importFitFromBuffer("<?xml version=\"1.0\"?><fittings>"), MalformedXml);
    EXPECT_THROW(Port::importFitFromBuffer(std::string(Port::kMaxTextBytes + 1, 'a')), PortError);
    // Binary junk is simply not a fit.
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xff);
    EXPECT_THROW(Port::importFitFromBuffer(junk), PortError);
}

TEST_F(PortService, MutatedItemBlockNeedsAnOpenFit) {
    const char* block = "Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 26.5";
    EXPECT_THROW(Port::importFitFromBuffer(block), PortError);
    auto result = Port::importFitFromBuffer(block, 1);
    EXPECT_EQ(result.format, "FittingItem");
    EXPECT_FALSE(result.makesFits);
    ASSERT_TRUE(result.item && result.item->baseItem && result.item->mutaplasmid);
    EXPECT_EQ(result.item->baseItem->ID, 527);
    // Preceded by a blank line it names no base item and is not recognised.
    std::string afterBlank = "\n";
    afterBlank += block;
    EXPECT_THROW(Port::importFitFromBuffer(afterBlank, 1), PortError);
}

TEST_F(PortService, EftTextFilesImportLikePastedText) {
    // An EFT text read from a file is EFT whatever the file is named, a byte-order mark and
    // Windows line ends included.
    const auto named = write("Rifter.cfg", kTackle);
    const auto windows = write("tackle.txt", "\xef\xbb\xbf[Rifter, Tackle]\r\n\r\nDamage Control II\r\n");
    auto result = Port::importFitFromFiles({named, windows});
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.fits.size(), 2u);
    for (const auto& fit : result.fits) {
        EXPECT_EQ(fit->name, "Tackle");
        EXPECT_TRUE(fit->ID.has_value());
    }
    EXPECT_EQ(Port::exportEft(*result.fits[0], port::eft::allOptions()),
              Port::exportEft(*result.fits[1], port::eft::allOptions()));
    EXPECT_EQ(Port::importFitFromBuffer("\xef\xbb\xbf[Rifter, Tackle]\r\n\r\nDamage Control II").format, "EFT");
}

TEST_F(PortService, FileImportTellsEveryFileItSkips) {
    // Read from a file, a bracketed first line that is no EFT header of a hull starts an EFT
    // config file. Files that cannot be read or recognised are skipped and named, and a blank
    // file is passed over without a word; the fits of the others are saved.
    const auto eftConfig = write("Rifter.cfg", "[Tackle, cheap]\nDamage Control II\n");
    const auto blank = write("blank.txt", "");
    const auto junk = write("junk.txt", "no fit in here");
    const auto dna = write("dna.txt", "587:2048;1::");
    const auto malformed = write("broken.xml", "<?xml version=\"1.0\"?>\n<fittings><fitting>");
    ProgressHelper progress("Importing", 0);
    auto result = Port::importFitFromFiles({eftConfig, blank, junk, dna, malformed, dir / "missing.txt"}, &progress);
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.fits.size(), 2u);
    EXPECT_EQ(result.fits[0]->name, "Tackle, cheap");
    EXPECT_EQ(result.fits[1]->name, "Rifter - DNA Imported");
    for (const char* name : {"junk.txt", "missing.txt"})
        EXPECT_NE(result.message.find(name), std::string::npos) << name;
    EXPECT_NE(result.message.find("Malformed XML in " + malformed.string()), std::string::npos);
    EXPECT_EQ(result.message.find("blank.txt"), std::string::npos);
    EXPECT_FALSE(progress.workerWorking);

    ProgressHelper failing("Importing", 0);
    auto none = Port::importFitFromFiles({junk, dir / "missing.txt"}, &failing);
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.fits.empty());
    EXPECT_FALSE(failing.workerWorking);
    EXPECT_FALSE(failing.error().value_or("").empty());

    ProgressHelper onlyBlank("Importing", 0);
    auto nothing = Port::importFitFromFiles({blank}, &onlyBlank);
    EXPECT_TRUE(nothing.ok);
    EXPECT_TRUE(nothing.fits.empty());
    EXPECT_FALSE(onlyBlank.workerWorking);
}

TEST_F(PortService, CancelledImportAndTheWorkerThread) {
    const auto junk = write("junk.txt", "no fit in here");
    ProgressHelper cancelled("Importing", 0);
    cancelled.dlgWorking = false;
    auto result = Port::importFitFromFiles({junk}, &cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Cancelled by user");
    EXPECT_FALSE(cancelled.workerWorking);

    auto progress = std::make_shared<ProgressHelper>("Importing", 0);
    Port::importFitsThreaded({junk}, progress);
    for (int i = 0; i < 500 && progress->workerWorking; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(progress->workerWorking);
    EXPECT_NE(progress->error().value_or("").find("junk.txt"), std::string::npos);
    EXPECT_FALSE(progress->working());
}

TEST_F(PortService, TextDecoding) {
    EXPECT_EQ(Port::decodeText("\xef\xbb\xbf[Rifter, x]"), "[Rifter, x]");
    EXPECT_EQ(Port::decodeText("plain"), "plain");
    EXPECT_TRUE(Port::is_tag_replace());
}

}  // namespace
}  // namespace altrix::service
