// Importing the fits of one XML fittings file through the port service, as the main window's
// file import does, saving included: 1,000 and 4,000 fits on the real game data. And what an
// import holds, with the memory its result holds once the fits are saved and the process's peak
// during the import: an EFT config file of one fit of 180,000 drone lines, XML files of 4,000
// sample fits and of 20,000 and 100,000 small fits, pastes of 4,000 and 20,000 EFT sample fits
// and of 20,000 and 100,000 small ones, and a paste of an HTML page of 10,000 fitting links. The
// sample fits are five kinds of fit (a frigate with a drone in its cargo, a strategic cruiser
// with subsystems, a destroyer with modes, a carrier with fighters, a battleship with drones and
// cargo) written by the XML writer, each repeated under its own name; a small fit is a Rifter
// with a Damage Control II. Every run starts on a fresh saved-data file and cold game-data
// caches, outside the timing. Needs the real game database (bench/realFitBench.h).
// Besides, texts a tester pasted: anchors never closed (their detection alone needs no game
// data; a paste of 10,000 of them) and DNA strings of many entries of one drone.
// Each import's instructions are counted too (bench/instructionCount.h): a counter where the
// processor's counter can be read, else through scripts/bench-instructions under callgrind.

#include "bench/instructionCount.h"
#include "bench/realFitBench.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/detect.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "tests/support/tempDir.h"
#include "utils/progressHelper.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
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

// The fits an import saved, as its result names them.
template <class Result>
std::size_t savedCount(const Result& result) {
    return result.saved.size();
}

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
    altrix::bench::InstructionCount instructions;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<altrix::bench::RealGameData>(state);
        auto services = std::make_unique<Services>(data->folder());
        state.ResumeTiming();

        // With a progress record, as the import window runs it: a Cancel can stop the fits
        // being written.
        instructions.start();
        altrix::ProgressHelper progress("Importing fits");
        auto result = Port::importFitFromFiles({path}, &progress);
        saved = savedCount(result);
        instructions.stop(altrix::bench::spanLabel("BM_ImportXmlFile/" + std::to_string(count), saved));

        state.PauseTiming();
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
    instructions.report(state, saved);
    // Fits per second of the timed import.
    state.counters["fits/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ImportXmlFile)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The process's resident memory now, in MB.
double residentMb() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
// The process's peak resident memory since the last resetPeak (Linux's VmHWM), in MB; 0 when
// the system does not tell it.
double peakMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}
// Starts the peak afresh from the memory resident now, so that each case has its own peak.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `import` (which returns the import's result, kept while it is measured) on fresh game
// data and saved data each time, and reports the fits saved, the memory the result holds (the
// resident growth while it is alive, per fit too), the process's peak during the import and
// the import's instructions (under `name`, see instructionCount.h).
template <class Import>
void measureImport(benchmark::State& state, const std::string& name, const std::string& text, Import import) {
    std::size_t made = 0;
    double held = 0;
    double peak = 0;
    altrix::bench::InstructionCount instructions;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<altrix::bench::RealGameData>(state);
        auto services = std::make_unique<Services>(data->folder());
        // The game data the import looks up is read once beforehand: only what the result holds
        // is counted.
        if (auto warm = Port::importAuto(kSampleFits[0]); !warm) state.SkipWithError("the sample fit does not read");
        malloc_trim(0);
        const double before = residentMb();
        resetPeak();
        state.ResumeTiming();

        instructions.start();
        auto result = import(text);
        made = savedCount(result);
        instructions.stop(altrix::bench::spanLabel(name, made));

        state.PauseTiming();
        peak = peakMb();
        malloc_trim(0);  // what was freed on the way is not held
        held = residentMb() - before;
        result = {};
        services.reset();
        data.reset();
        state.ResumeTiming();
    }
    state.counters["fits"] = static_cast<double>(made);
    state.counters["held MB"] = held;
    state.counters["KB a fit"] = made ? held * 1024.0 / static_cast<double>(made) : 0.0;
    state.counters["peak MB"] = peak;
    instructions.report(state, made);
}

// The small fit of the memory cases: a Rifter with a Damage Control II, `count` of them, each
// under a name of its own, as EFT text.
std::string smallEftFits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "[Rifter, f" + std::to_string(i + 1) + "]\nDamage Control II\n\n";
    return text;
}

// What the file import holds: an XML fittings file of 4,000 of the sample fits, and of 20,000
// and 100,000 small fits (written by the XML writer, as a backup of the fits would be).
void BM_ImportXmlFileHeld(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    const int count = static_cast<int>(state.range(0));
    const bool small = state.range(1) != 0;
    altrix::test::TempDir files("altrix-import-bench");
    const auto path = files / "fits.xml";
    {
        altrix::bench::RealGameData data(state);
        Services services(data.folder());
        std::string document;
        if (small) {
            std::vector<Port::FitPtr> fits;
            if (auto read = Port::importAuto(smallEftFits(count))) fits = std::move(read->fits);
            if (auto written = Port::exportXml(fits)) document = std::move(*written);
        } else {
            document = fittingsDocument(count);
        }
        std::ofstream(path, std::ios::binary) << document;
        state.counters["file MB"] = static_cast<double>(document.size()) / (1024.0 * 1024.0);
    }
    measureImport(state, "BM_ImportXmlFileHeld/" + std::to_string(count) + (small ? "/small" : ""), {},
                  [&](const std::string&) {
        altrix::ProgressHelper progress("Importing fits");
        auto result = Port::importFitFromFiles({path}, &progress);
        if (!result.ok) throw std::runtime_error(result.message);
        return result;
    });
}
BENCHMARK(BM_ImportXmlFileHeld)
    ->ArgNames({"fits", "small"})
    ->Args({4000, 0})
    ->Args({20000, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// An EFT config file: one fit of 180,000 drone lines (5 MB), and a small one after it.
void BM_ReadEftConfigFile(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    std::string text = "[big]\n";
    for (int i = 0; i < 180'000; ++i) text += "Drones_Active=Hobgoblin II,1\n";
    text += "[small]\nDrones_Active=Hobgoblin II,5\n";
    altrix::test::TempDir files("altrix-import-bench");
    const auto path = files / "Vexor.cfg";
    std::ofstream(path, std::ios::binary) << text;
    measureImport(state, "BM_ReadEftConfigFile", text, [&](const std::string&) {
        auto result = Port::importFitFromFiles({path});
        if (!result.ok) throw std::runtime_error(result.message);
        return result;
    });
}
BENCHMARK(BM_ReadEftConfigFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A paste of EFT fits: 4,000 and 20,000 of the sample fits in turn, each under a name of its own.
void BM_PasteEftFits(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    std::string text;
    for (int i = 0; i < state.range(0); ++i) {
        std::string fit = kSampleFits[static_cast<std::size_t>(i) % std::size(kSampleFits)];
        const auto comma = fit.find(',');
        text += fit.substr(0, comma) + ", Pasted " + std::to_string(i + 1) + "]" + fit.substr(fit.find(']') + 1) + "\n";
    }
    measureImport(state, "BM_PasteEftFits/" + std::to_string(state.range(0)), text,
                  [](const std::string& pasted) { return Port::importFitFromBuffer(pasted); });
}
BENCHMARK(BM_PasteEftFits)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A paste of 20,000 and 100,000 small EFT fits (smallEftFits).
void BM_PasteSmallEftFits(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    measureImport(state, "BM_PasteSmallEftFits/" + std::to_string(state.range(0)),
                  smallEftFits(static_cast<int>(state.range(0))),
                  [](const std::string& pasted) { return Port::importFitFromBuffer(pasted); });
}
BENCHMARK(BM_PasteSmallEftFits)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A paste of an HTML page of 10,000 fitting links: the sample fits' DNA strings in turn.
void BM_PasteHtmlLinks(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    std::vector<std::string> dnas;
    {
        altrix::bench::RealGameData data(state);
        Services services(data.folder());
        for (const char* sample : kSampleFits) {
            auto read = Port::importAuto(sample);
            if (!read || read->fits.size() != 1 || !read->fits[0]) break;
            dnas.push_back(Port::exportDna(*read->fits[0], {}));
        }
    }
    if (dnas.size() != std::size(kSampleFits)) {
        state.SkipWithError("the sample fits do not read on this game data");
        for (auto _ : state) {
        }
        return;
    }
    std::string page = "<html><body><ul>\n";
    for (int i = 0; i < 10'000; ++i)
        page += "<li><a href=\"fitting:" + dnas[static_cast<std::size_t>(i) % dnas.size()] + "\">Linked " +
                std::to_string(i + 1) + "</a></li>\n";
    page += "</ul></body></html>\n";
    measureImport(state, "BM_PasteHtmlLinks", page,
                  [](const std::string& pasted) { return Port::importFitFromBuffer(pasted); });
}
BENCHMARK(BM_PasteHtmlLinks)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A text of anchors never closed, `<a href="fitting:587:2048;1::">x` over and over (3.4 MB for
// 100,000): its detection, which scans the whole text for links. No game data is read.
std::string unclosedAnchors(std::int64_t count) {
    std::string text;
    for (std::int64_t i = 0; i < count; ++i) text += "<a href=\"fitting:587:2048;1::\">x";
    return text;
}

void BM_DetectUnclosedAnchors(benchmark::State& state) {
    const std::string text = unclosedAnchors(state.range(0));
    std::size_t links = 0;
    for (auto _ : state) {
        const auto detected = altrix::service::port::detectFormat(text, "", false);
        links = detected ? detected->html.links.size() : 0;
    }
    state.counters["links"] = static_cast<double>(links);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(text.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DetectUnclosedAnchors)->Arg(10'000)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A paste of 10,000 such anchors: each a Rifter fit.
void BM_PasteUnclosedAnchors(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    measureImport(state, "BM_PasteUnclosedAnchors", unclosedAnchors(10'000),
                  [](const std::string& pasted) { return Port::importFitFromBuffer(pasted); });
}
BENCHMARK(BM_PasteUnclosedAnchors)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A paste of a DNA string of many entries of one drone, "626:2456;1:...::" (700 KB for 100,000):
// as many entries as are read (one stack of 10,000 Hobgoblin II), and ten times more (no fit).
void BM_PasteDnaOfManyEntries(benchmark::State& state) {
    if (!altrix::bench::realGameDb(state)) return;
    std::string text = "626:";
    for (std::int64_t i = 0; i < state.range(0); ++i) text += "2456;1:";
    text += ":";
    measureImport(state, "BM_PasteDnaOfManyEntries/" + std::to_string(state.range(0)), text,
                  [](const std::string& pasted) { return Port::importFitFromBuffer(pasted); });
}
BENCHMARK(BM_PasteDnaOfManyEntries)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
