/*
 * Plots one rack of a fit against time in two ways: its heat, computed directly from ship and
 * module attributes, and the share of simulated runs in which some module has burnt out by then.
 * Each run steps from one cycle end to the next until a module's hit points are gone or the time
 * is up. The resulting times go into a process-wide table, so a later request with the same key
 * only sorts and counts them. The key says nothing about module states, so a fit's samples must be
 * cleared when the fit changes.
 */
#include "graphs/data/fitHeat/graph.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/cycles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <tuple>

namespace altrix::graphs {

using morvast::FittingModuleState;
using morvast::FittingSlot;
using morvast::atLeast;

namespace {

// Ship attributes are named per rack: "heatCapacity" with "Med" gives "heatCapacityMed". Slots
// other than high and medium fall to "Low".
const char* suffixOf(FittingSlot rack) {
    switch (rack) {
    case FittingSlot::HIGH: return "Hi";
    case FittingSlot::MED: return "Med";
    default: return "Low";
    }
}

// Without a ship every attribute reads 0, which the simulation rejects at its check of heat
// generation.
double shipAttr(const morvast::Fit& fit, const std::string& name) {
    return fit.ship() ? fit.ship()->getModifiedItemAttr(name) : 0.0;
}

using SampleKey = std::tuple<std::optional<int>, int, double, int>;
std::map<SampleKey, std::vector<double>>& sampleTable() {
    static std::map<SampleKey, std::vector<double>> table;
    return table;
}

// Times compare exactly as doubles, so a lookup finds samples only with the same maxTime they were
// made with.
SampleKey keyOf(const morvast::Fit& fit, FittingSlot rack, double maxTime, int iterations) {
    return {fit.ID, morvast::toInt(rack), maxTime, iterations};
}

// Seeded once per process and then drawn on continuously, so simulating again after a clear can
// give slightly different times.
std::mt19937_64& generator() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// Attributes copied once before the runs, so the inner loops need not read them from the fit. The
// index in the vector is the place in the rack list, on which the damage distance relies.
struct RackModule {
    double hp = 0;
    double heatDamage = 0;
    double absorption = 0;
    // Online is enough: a module that is not overheated itself can still be damaged by its
    // neighbours.
    bool damageable = false;
    bool overheated = false;
    // Seconds per cycle; unset when the module is not overheated or has no usable cycle, and then
    // it adds neither heat nor damage in the simulation.
    std::optional<double> cycle;
};

}  // namespace

std::vector<morvast::Module*> iter_rack_modules(const morvast::Fit& fit, FittingSlot rack) {
    std::vector<morvast::Module*> out;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() && m->slot() == rack) out.push_back(m.get());
    return out;
}

// Heat is capacity / 100 - exp(-time * generation * absorption), with absorption summed over the
// overheated modules. With capacity 100, generation 0.01 and absorption 1, 60 s gives 1 -
// exp(-0.6), about 0.45. With nothing overheated the exponential stays at 1 and the heat at 0.
double get_rack_heat_value(const morvast::Fit& fit, FittingSlot rack, double time) {
    const double capacity = shipAttr(fit, std::string("heatCapacity") + suffixOf(rack));
    const double generation = shipAttr(fit, "heatGenerationMultiplier");
    double absorption = 0;
    for (auto* m : iter_rack_modules(fit, rack))
        if (atLeast(m->state(), FittingModuleState::OVERHEATED)) absorption += m->getModifiedItemAttr("heatAbsorbtionRateModifier");
    const double e = std::exp(-time * generation * absorption);
    return capacity / 100 - (std::isfinite(e) ? e : std::numeric_limits<double>::infinity());
}

bool has_burnout_samples(const morvast::Fit& fit, FittingSlot rack, double maxTime, int iterations) {
    return sampleTable().count(keyOf(fit, rack, maxTime, iterations)) != 0;
}

void clear_burnout_samples_cache(std::optional<int> fitID) {
    auto& table = sampleTable();
    if (!fitID) {
        table.clear();
        return;
    }
    // Samples of a fit without an ID match no given ID, so they go only with a full clear.
    std::erase_if(table, [&](const auto& entry) { return std::get<0>(entry.first) == fitID; });
}

std::vector<double> get_first_burnout_samples(const morvast::Fit& fit, FittingSlot rack, double maxTime,
                                              int iterations, const BurnoutProgress& progress) {
    if (maxTime <= 0 || iterations <= 0) throw GraphError("max_time_s and iterations must be positive.");
    const auto key = keyOf(fit, rack, maxTime, iterations);
    // A hit is returned as a copy before the fit is examined, so the errors below arise only when
    // samples have to be made.
    if (auto it = sampleTable().find(key); it != sampleTable().end()) return it->second;
    const double capacity = shipAttr(fit, std::string("heatCapacity") + suffixOf(rack));
    const double generation = shipAttr(fit, "heatGenerationMultiplier");
    const double attenuation = shipAttr(fit, std::string("heatAttenuation") + suffixOf(rack));
    // With no generation the exponential would stay at 1 and the heat would never rise.
    if (generation <= 0) throw GraphError("Missing heat attributes on ship for burnout simulation");
    const auto rackModules = iter_rack_modules(fit, rack);
    if (rackModules.empty()) throw GraphError("No modules in this rack.");
    if (std::none_of(rackModules.begin(), rackModules.end(),
                     [](auto* m) { return atLeast(m->state(), FittingModuleState::OVERHEATED); }))
        throw GraphError(
            "No overheated modules in this rack. Overheat at least one module in this rack to see the first-burnout CDF.");
    // Rig slots enlarge the divisor of the share below, although rigs are not counted among the
    // online modules.
    const int slots = fit.getNumSlots(FittingSlot::HIGH) + fit.getNumSlots(FittingSlot::MED) +
                      fit.getNumSlots(FittingSlot::LOW) + fit.getNumSlots(FittingSlot::RIG);
    if (slots <= 0) throw GraphError("Ship has no high/mid/low/rig slots.");
    int online = 0;
    for (const auto& m : fit.modules)
        if (m && !m->isEmpty() &&
            (m->slot() == FittingSlot::HIGH || m->slot() == FittingSlot::MED || m->slot() == FittingSlot::LOW) &&
            atLeast(m->state(), FittingModuleState::ONLINE))
            ++online;
    std::vector<RackModule> base;
    for (auto* m : rackModules) {
        RackModule r;
        r.hp = m->getModifiedItemAttr("hp");
        r.heatDamage = m->getModifiedItemAttr("heatDamage");
        r.absorption = m->getModifiedItemAttr("heatAbsorbtionRateModifier");
        r.damageable = atLeast(m->state(), FittingModuleState::ONLINE);
        r.overheated = atLeast(m->state(), FittingModuleState::OVERHEATED);
        if (r.overheated)
            if (auto plan = m->getCycleParameters()) {
                // Milliseconds become seconds. A zero cycle must not get through: the event time
                // would never advance and the run would not end.
                const double seconds = plan->averageTime() / 1000;
                if (std::isfinite(seconds) && seconds > 0) r.cycle = seconds;
            }
        base.push_back(r);
    }
    // 10 online modules on a ship with 20 slots give 0.5, which halves every damage chance.
    const double share = static_cast<double>(online) / slots;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(iterations));
    const std::size_t n = base.size();
    for (int run = 0; run < iterations; ++run) {
        std::vector<double> hp(n);
        std::vector<bool> live(n);
        std::vector<std::optional<double>> next(n);
        for (std::size_t i = 0; i < n; ++i) {
            hp[i] = base[i].hp;
            live[i] = base[i].hp > 0;
            if (live[i] && base[i].overheated && base[i].cycle) next[i] = base[i].cycle;
        }
        // Stands unless a burnout replaces it, so each early exit from the loop records a run
        // without a burnout.
        double sample = maxTime;
        for (;;) {
            // The next event is the earliest pending cycle end; damage is dealt only at these
            // moments.
            std::optional<double> t;
            for (const auto& e : next)
                if (e && (!t || *e < *t)) t = e;
            if (!t || *t > maxTime) break;
            double absorption = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (live[i] && base[i].overheated && base[i].cycle) absorption += base[i].absorption;
            if (absorption <= 0) break;
            // Heat depends on the time since the start of the run, so later cycles hit with a
            // higher chance.
            const double heat = capacity / 100 - std::exp(-*t * generation * absorption);
            if (heat <= 0 || share <= 0) break;
            std::vector<std::size_t> sources;
            // Modules whose cycles end together act in one event; the tolerance absorbs rounding
            // from repeated additions.
            for (std::size_t i = 0; i < n; ++i)
                if (live[i] && base[i].overheated && next[i] && std::abs(*next[i] - *t) <= 1e-9) sources.push_back(i);
            if (sources.empty()) {
                for (std::size_t i = 0; i < n; ++i)
                    if (next[i]) *next[i] += *base[i].cycle;
                continue;
            }
            bool burnt = false;
            for (std::size_t s : sources) {
                if (base[s].heatDamage <= 0) continue;
                // The source is among its own targets, at distance 0, where attenuation has no
                // effect.
                for (std::size_t target = 0; target < n; ++target) {
                    if (!live[target] || !base[target].damageable) continue;
                    const double distance = std::abs(static_cast<double>(target) - static_cast<double>(s));
                    // With heat 0.8, share 0.5 and attenuation 0.5, the source itself is hit with
                    // chance 0.4, its neighbour with 0.2 and the next one with 0.1.
                    const double p = heat * share * std::pow(attenuation, distance);
                    if (p <= 0) continue;
                    // A chance of 1 or more hits without using up a random number.
                    if (p < 1 && uniform(generator()) >= p) continue;
                    hp[target] -= base[s].heatDamage;
                    if (hp[target] <= 0) {
                        live[target] = false;
                        next[target].reset();
                        burnt = true;
                    }
                }
            }
            // Only the first burnout counts, so the run ends here, after all sources of this
            // moment have acted.
            if (burnt) {
                sample = *t;
                break;
            }
            for (std::size_t s : sources)
                if (live[s]) next[s] = *t + *base[s].cycle;
        }
        samples.push_back(sample);
        // Stopped early: the runs done so far do not stand for the full count.
        if (progress && !progress(run + 1)) return samples;
    }
    // Reached only when all runs are done, so the table holds full sets, in run order.
    sampleTable()[key] = samples;
    return samples;
}

namespace {

// Seconds simulated per run and the upper limit of the time axis. Runs without a burnout are
// recorded at this value, so at earlier times they count as not burnt.
constexpr double kMaxTime = 3600;

// Reverses suffixOf; it reads only the ending, so it takes a bare suffix as well as a full handle.
FittingSlot rackOf(const std::string& handle) {
    if (handle.ends_with("Hi")) return FittingSlot::HIGH;
    if (handle.ends_with("Med")) return FittingSlot::MED;
    return FittingSlot::LOW;
}

class RackHeatGetter : public SmoothPointGetter {
public:
    RackHeatGetter(FitGraph& g, FittingSlot rack) : SmoothPointGetter(g), rack_(rack) {}

protected:
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper& src, const TargetWrapper*) override {
        // The fraction becomes a percentage to match the "%" unit of the axis; without a fit there
        // is no point.
        return src.fit() ? std::optional(100 * get_rack_heat_value(*src.fit(), rack_, x)) : std::nullopt;
    }

private:
    FittingSlot rack_;
};

// A missing, NaN or below-one count gives 200, and 250.7 gives 250. The cap at 1e9 keeps the
// conversion to int in range.
int runCount(const MiscParams& misc) {
    const auto value = misc.get("iterations");
    if (!value || std::isnan(*value)) return 200;
    const double whole = std::trunc(*value);
    return whole <= 0 ? 200 : static_cast<int>(std::min(whole, 1e9));
}

class BurnoutCdfGetter : public SmoothPointGetter {
public:
    BurnoutCdfGetter(FitGraph& g, FittingSlot rack) : SmoothPointGetter(g), rack_(rack) {}

    Line getRange(const Range& xRange, const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        // Samples are fetched and sorted once for the whole line; each x then costs one binary
        // search.
        const auto samples = sorted(misc, src, true);
        Line line;
        for (double x : sampleXs(xRange)) line.add(x, fraction(samples, x));
        return line;
    }
    std::optional<double> getPoint(double x, const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        return fraction(sorted(misc, src, false), x);
    }

protected:
    // getRange and getPoint are both overridden above and do not use this value.
    std::optional<double> calculatePoint(double, const MiscParams&, const SourceWrapper&, const TargetWrapper*) override {
        return 0.0;
    }

private:
    std::vector<double> sorted(const MiscParams& misc, const SourceWrapper& src, bool withProgress) const {
        if (!src.fit()) throw GraphError("No modules in this rack.");
        const int runs = runCount(misc);
        BurnoutProgress progress;
        // The cast holds because FitHeatGraph registers this getter for itself. Progress is
        // requested only when a simulation will really run, not when the table already has the
        // samples.
        auto& heat = static_cast<FitHeatGraph&>(graph);
        if (withProgress && runs >= 1000 && heat.progressFactory && !has_burnout_samples(*src.fit(), rack_, kMaxTime, runs))
            progress = heat.progressFactory(runs);
        auto samples = get_first_burnout_samples(*src.fit(), rack_, kMaxTime, runs, progress);
        std::sort(samples.begin(), samples.end());
        return samples;
    }
    // Counts samples at or before x: for 10, 20, 20 and 40, x = 20 gives 3 of 4, or 0.75. The
    // samples must be sorted.
    static double fraction(const std::vector<double>& samples, double x) {
        if (samples.empty()) return 0.0;
        const auto upTo = std::upper_bound(samples.begin(), samples.end(), x) - samples.begin();
        return static_cast<double>(upTo) / static_cast<double>(samples.size());
    }
    FittingSlot rack_;
};

bool isDistribution(const std::string& handle) { return handle.starts_with("burnoutCdf"); }

}  // namespace

FitHeatGraph::FitHeatGraph() {
    limiters_["time"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{0.0, kMaxTime}; };
    for (const char* rack : {"Hi", "Med", "Low"}) {
        const std::string suffix = rack;
        const FittingSlot slot = rackOf(suffix);
        // The slot is captured by value because the factory runs after this loop has ended. The
        // handles must match those in yDefs.
        getters_[{"time", "burnoutCdf" + suffix}] = [slot](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<BurnoutCdfGetter>(g, slot);
        };
        getters_[{"time", "rackHeat" + suffix}] = [slot](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<RackHeatGetter>(g, slot);
        };
    }
}

std::vector<YDef> FitHeatGraph::yDefs() const {
    return {YDef("burnoutCdfHi", std::nullopt, "High rack first-burnout CDF"),
            YDef("burnoutCdfMed", std::nullopt, "Mid rack first-burnout CDF"),
            YDef("burnoutCdfLow", std::nullopt, "Low rack first-burnout CDF"),
            YDef("rackHeatHi", "%", "High rack heat"),
            YDef("rackHeatMed", "%", "Mid rack heat"),
            YDef("rackHeatLow", "%", "Low rack heat")};
}

std::vector<Input> FitHeatGraph::inputs() const {
    return {Input{"time", "s", "Time", 1392, 300, {0, 120}, {}, {}, {}},
            Input{"iterations", std::nullopt, "Iterations", 1392, 10000, {100, 50000}, {}, {}, {}}};
}

Line FitHeatGraph::getPlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs,
                                 const XDef& xSpec, const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt) {
    // A stopped simulation answers with fewer runs, so its line should not outlast the request;
    // the next one simulates again.
    if (isDistribution(ySpec.handle)) return computePlotPoints(mainInput, miscInputs, xSpec, ySpec, src, tgt);
    return FitGraph::getPlotPoints(mainInput, miscInputs, xSpec, ySpec, src, tgt);
}

void FitHeatGraph::clearCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) {
    FitGraph::clearCache(reason, extraData);
    using R = service::GraphCacheCleanupReason;
    // The ID is required here because clearing without one would empty the table for all fits.
    if ((reason == R::fitChanged || reason == R::fitRemoved) && extraData)
        clear_burnout_samples_cache(extraData);
    else if (reason == R::graphSwitched)
        clear_burnout_samples_cache();
}

}  // namespace altrix::graphs
