#include "tests/fuzz/eftFuzzBody.h"

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/port/detect.h"
#include "service/port/eft.h"
#include "service/port/mutation.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "service/settings.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::fuzz {
namespace {

using FitPtr = std::shared_ptr<morvast::Fit>;

// The fits the text makes, or none when it is no fit (a refusal of the import).
std::optional<std::vector<FitPtr>> import(std::string_view text, const std::filesystem::path& path) {
    std::optional<service::Port::AutoResult> result;
    try {
        result = service::Port::importAuto(text, path);
    } catch (const service::PortError&) {
        return std::nullopt;  // a recognised format this build does not read, or a text too large
    }
    if (!result) return std::nullopt;
    std::vector<FitPtr> fits;
    for (auto& fit : result->fits)
        if (fit) fits.push_back(std::move(fit));
    return fits;
}

std::string exportOf(morvast::Fit& fit) { return service::Port::exportEft(fit, service::port::eft::allOptions()); }

// The export of the one fit the text makes, or none.
std::optional<std::string> reimport(const std::string& text) {
    auto fits = import(text, {});
    if (!fits || fits->size() != 1) return std::nullopt;
    return exportOf(*fits->front());
}

bool categoryIs(const morvast::Cargo& cargo, std::string_view name) {
    auto category = cargo.item() ? cargo.item()->category() : nullptr;
    return category && category->name == name;
}

// A fit whose exported cargo hold the format cannot tell from a bay: only fighters in the
// cargo and no fighters, implants or boosters written before it; or only drones and no
// fighters either, nor drones.
bool cargoReadsAsABay(morvast::Fit& fit) {
    if (fit.cargo.size() == 0 || fit.fighters.size() > 0 || fit.implants.size() > 0 || fit.boosters.size() > 0)
        return false;
    auto all = [&](std::string_view kind) {
        for (const auto& c : fit.cargo)
            if (c && !categoryIs(*c, kind)) return false;
        return true;
    };
    return all("Fighter") || (all("Drone") && fit.drones.size() == 0);
}

}  // namespace

void openFuzzGameData() {
    static auto db = [] {
        auto opened = std::make_unique<test::FixtureGameDb>(
            "en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "port" / "gamedata.json");
        morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        morvast::registerEffectsOnce();
        service::SettingsProvider::resetForTests();
        service::Fit::resetForTests();
        return opened;
    }();
}

ImportRun runEftImport(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace service::port;
    detectFormat(text, "", false);
    auto lines = splitLines(text);
    parseMutant(lines);

    ImportRun run;
    import(text, "fuzz.cfg");
    const auto first = import(text, {});
    if (!first) return run;
    for (const auto& fit : *first) {
        const std::string exported = exportOf(*fit);
        auto again = reimport(exported);
        // Such a cargo hold comes back as a bay once; from then on the text must hold.
        std::string expected = exported;
        if (again && *again != exported && cargoReadsAsABay(*fit)) {
            expected = *again;
            again = reimport(expected);
        }
        if (!again || *again != expected) {
            run.fault = "the export does not read back to itself:\n" + expected + "\n----- read back as -----\n" +
                        again.value_or("(nothing)");
            break;
        }
    }
    return run;
}

}  // namespace altrix::fuzz
