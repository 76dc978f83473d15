// Importing the fits of one XML fittings file through the port service, as the main window's
// file import does, saving included: 1,000 and 4,000 fits on the real game data. The file holds
// five kinds of fit (a frigate with a drone in its cargo, a strategic cruiser with subsystems, a
// destroyer with modes, a carrier with fighters, a battleship with drones and cargo) written by
// the XML writer, each repeated under its own name. Every run starts on a fresh saved-data file
// and cold game-data caches, outside the timing. Needs the real game database (bench/realFitBench.h).

#include "bench/realFitBench.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "tests/support/tempDir.h"
#include "utils/progressHelper.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using altrix::service::Port;

const char* const kSampleFits[] = {
    "[Rifter, Frigate]\n\nDamage Control II\nSmall Armor Repairer II\n\nWarp Scrambler II\nStasis Webifier II\n"
    "1MN Afterburner II\n\n200mm AutoCannon II, Republic Fleet EMP S\n200mm AutoCannon II, EMP S\n\n"
    "Small Projectile Burst Aerator I\n\n\nWarrior II x1\nEMP S x200\nNanite Repair Paste x10\n",
    "[Tengu, Strategic cruiser]\n\nBallistic Control System II\nBallistic Control System II\n\n"
    "Large Shield Extender II\nMultispectrum Shield Hardener II\n10MN Afterburner II\n\n"
    "Heavy Missile Launcher II, Scourge Heavy Missile\nHeavy Missile Launcher II, Scourge Heavy Missile\n\n"
    "Tengu Core - Augmented Graviton Reactor\nTengu Defensive - Supplemental Screening\n"
    "Tengu Offensive - Accelerated Ejection Bay\nTengu Propulsion - Interdiction Nullifier\n",
    "[Svipul, Destroyer]\n\nDamage Control II\nGyrostabilizer II\n\n1MN Afterburner II\n\n"
    "200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n200mm AutoCannon II, EMP S\n",
    "[Thanatos, Carrier]\n\nDamage Control II\nFighter Support Unit II\n\nSensor Booster II, Scan Resolution Script\n\n"
    "Capital Armor Repairer II\n\n\nTemplar II x9\nDragonfly II x6\nEinherji II x6\n",
    "[Dominix, Battleship]\n\nDamage Control II\nLarge Armor Repairer II\nDrone Damage Amplifier II\n"
    "Drone Damage Amplifier II\n\nOmnidirectional Tracking Link II\nDrone Navigation Computer II\n\n"
    "Neutron Blaster Cannon II, Antimatter Charge L\nDrone Link Augmentor II\n\n\n"
    "Ogre II x5\nHammerhead II x5\nAcolyte II x5\n\n\n"
    "Antimatter Charge L x1000\nNanite Repair Paste x50\nNavy Cap Booster 800 x20\n",
};

// The services as the program has them, over the data layer opened by RealGameData.
class Services {
public:
    explicit Services(const std::filesystem::path& folder) {
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::SettingsProvider::setSaveFolder(folder);
        altrix::service::Market::resetForTests();
        altrix::service::Fit::resetForTests();
    }
    ~Services() {
        altrix::service::Fit::resetForTests();
        altrix::service::Market::resetForTests();
        altrix::service::SettingsProvider::resetForTests();
    }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
};

// The fittings file of `count` fits: the sample fits as the XML writer writes them, repeated in
// turn, each fitting under a name of its own. Empty when a sample does not read.
std::string fittingsDocument(int count) {
    std::vector<Port::FitPtr> samples;
    for (const char* text : kSampleFits) {
        auto read = Port::importAuto(text);
        if (!read || read->fits.size() != 1 || !read->fits[0] || !read->notes.empty()) return {};
        samples.push_back(read->fits[0]);
    }
    const auto written = Port::exportXml(samples);
    if (!written) return {};
    std::vector<std::string> bodies;  // each fitting after its name attribute
    for (std::size_t at = written->find("<fitting name=\""); at != std::string::npos;
         at = written->find("<fitting name=\"", at + 1)) {
        const auto nameEnd = written->find('"', at + 15);
        const auto end = written->find("</fitting>", nameEnd);
        bodies.push_back(written->substr(nameEnd, end + 10 - nameEnd));
    }
    if (bodies.size() != samples.size()) return {};
    std::string document = "<?xml version=\"1.0\" ?>\n<fittings count=\"" + std::to_string(count) + "\">\n";
    for (int i = 0; i < count; ++i)
        document += "\t<fitting name=\"Imported " + std::to_string(i + 1) + bodies[static_cast<std::size_t>(i) % bodies.size()] + "\n";
    return document + "</fittings>\n";
}

void BM_ImportXmlFile(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!altrix::bench::realGameDb(state)) return;
    altrix::test::TempDir files("altrix-import-bench");
    const auto path = files / "fits.xml";
    {
        altrix::bench::RealGameData data(state);
        Services services(data.folder());
        const std::string document = fittingsDocument(count);
        if (document.empty()) {
            state.SkipWithError("the sample fits do not read on this game data");
            for (auto _ : state) {
            }
            return;
        }
        std::ofstream(path, std::ios::binary) << document;
    }
    std::size_t saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<altrix::bench::RealGameData>(state);
        auto services = std::make_unique<Services>(data->folder());
        state.ResumeTiming();

        // With a progress record, as the import window runs it: the fits are then written in
        // steps a Cancel can stop.
        altrix::ProgressHelper progress("Importing fits");
        auto result = Port::importFitFromFiles({path}, &progress);

        state.PauseTiming();
        saved = result.fits.size();
        if (!result.ok || saved != static_cast<std::size_t>(count)) {
            state.SkipWithError(("the import failed: " + result.message).c_str());
            break;
        }
        result = {};
        services.reset();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["fits saved"] = static_cast<double>(saved);
    // Fits per second of the timed import.
    state.counters["fits/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportXmlFile)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
