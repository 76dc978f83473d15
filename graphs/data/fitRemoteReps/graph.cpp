/*
 * Plots remote repair, per second or in total, against distance or time. Active repair modules and
 * drones are first played through cycle by cycle into a record per source and reload choice, which
 * is then turned into a time line whose entries hold the state of all repairers at that moment. A
 * getter takes the amounts from that line, or from the fit's plain stats when no time is given,
 * and weights each repairer by how well it reaches the target. A line must be prepared up to the
 * wanted time before it is read.
 */
#include "graphs/data/fitRemoteReps/graph.h"

#include "graphs/calc.h"
#include "graphs/data/base/timeline.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/float.h"

namespace altrix::graphs {

using morvast::utils::floatUnerr;
using morvast::utils::RRTypes;

namespace {

// Ancillary repairers are known by their effect; for them alone the reload choice changes the
// cycle plan.
bool isAncillary(const morvast::Module& m) {
    return itemHasAnyEffect(m.item().get(),
                            {"shipModuleAncillaryRemoteShieldBooster", "shipModuleAncillaryRemoteArmorRepairer"});
}

bool repairsHp(const RRTypes& r) { return r.shield > 0 || r.armor > 0 || r.hull > 0; }

// Used for the time record, the plain stats and the range factors alike, so the same modules
// appear under the same keys in each.
std::vector<morvast::Module*> repairingModules(const morvast::Fit& fit) {
    std::vector<morvast::Module*> out;
    for (auto* m : fit.activeModulesIter())
        if (m->isRemoteRepping()) out.push_back(m);
    return out;
}

std::vector<morvast::Drone*> repairingDrones(const morvast::Fit& fit) {
    std::vector<morvast::Drone*> out;
    for (auto* d : fit.activeDronesIter())
        if (d->isRemoteRepping()) out.push_back(d);
    return out;
}

// Spreads all amounts of one cycle evenly over its active time: 600 HP between 10 s and 15 s
// becomes 120 HP/s. An interval without length is dropped, as it would divide by zero.
void recordInterval(RepairTimeRecord& r, const DamageKey& key, double start, double end, const std::vector<RRTypes>& list) {
    if (list.empty()) return;
    RRTypes sum;
    for (const auto& a : list) sum += a;
    if (!repairsHp(sum) || end <= start) return;
    (*r.internalRps)[key].push_back({start, end, sum / (end - start)});
}

// Keeps the amount at the moment it lands, for the running total; amounts without shield, armor or
// hull repair are skipped.
void recordLanding(RepairTimeRecord& r, const DamageKey& key, double time, const RRTypes& amount) {
    if (repairsHp(amount)) (*r.internalRepAmount)[key].insert_or_assign(time, amount);
}

}  // namespace

// A record is reused when it reaches at least maxTime; a longer request rebuilds it from zero and
// drops its finished lines. The returned reference points into the cache and must not be kept
// across a clear.
RepairTimeRecord& RepairTimeCache::generateInternalForm(const SourceWrapper& src, bool ancReload, double maxTime) {
    auto& byChoice = data_[src.itemID()];
    if (auto it = byChoice.find(ancReload); it != byChoice.end() && it->second.maxTime >= maxTime) return it->second;
    RepairTimeRecord& r = byChoice[ancReload] = RepairTimeRecord{};
    r.maxTime = maxTime;
    r.internalRps.emplace();
    r.internalRepAmount.emplace();
    auto* fit = src.fit();
    // The inner forms are already in place but empty, so a source without a fit yields empty lines
    // instead of an error.
    if (!fit) return r;
    for (auto* mod : repairingModules(*fit)) {
        const bool ancillary = isAncillary(*mod);
        // Modules that are not ancillary always get their plan with reloads.
        auto plan = mod->getCycleParameters(ancillary ? ancReload : true);
        if (!plan) continue;
        const DamageKey key = DamageKey::of(mod);
        // Paste is tracked only for a loaded ancillary armor repairer that keeps running without
        // reloading; otherwise the charged amount applies throughout.
        const bool pasteCounts = ancillary && mod->charge() && !ancReload &&
                                 itemHasEffect(mod->item().get(), "shipModuleAncillaryRemoteArmorRepairer");
        const int chargesPerLoad = mod->numShots();
        double time = 0, nonstop = 0;
        int sinceReload = 0;
        plan->iterCycles([&](double active, double inactive, bool isReload) {
            ++sinceReload;
            // Spool-up follows the number of cycles run without a pause, so the amounts have to be
            // asked for anew in each cycle.
            const auto amounts =
                mod->getRepAmountParameters(morvast::utils::SpoolOptions{morvast::SpoolType::CYCLES, nonstop, true});
            std::vector<RRTypes> list;
            for (auto [delay, amount] : amounts) {
                // The count includes the current cycle: with 8 charges, cycles 1 to 8 repair the
                // charged amount, and from the 9th on it is divided by the multiplier. A
                // multiplier of 0 is left out of the division.
                if (pasteCounts && sinceReload > chargesPerLoad) {
                    const double bonus = mod->getModifiedItemAttr("chargedArmorDamageMultiplier", 1.0);
                    if (bonus != 0) amount = amount / bonus;
                }
                list.push_back(amount);
                // Delays and cycle times come in milliseconds, while the record is in seconds.
                recordLanding(r, key, time + delay / 1000, amount);
            }
            recordInterval(r, key, time, time + active / 1000, list);
            // Any idle time after the cycle sends the spool count back to 0.
            nonstop = inactive > 0 ? 0 : nonstop + 1;
            if (isReload) sinceReload = 0;
            // Checked after recording, so one cycle starting past maxTime is kept and the record
            // covers the whole range. With maxTime 10 and 6 s cycles, those starting at 0, 6 and
            // 12 are recorded.
            if (time > maxTime) return false;
            time += active / 1000 + inactive / 1000;
            return true;
        });
    }
    for (auto* drone : repairingDrones(*fit)) {
        auto plan = drone->getCycleParameters(true);
        if (!plan) continue;
        const DamageKey key = DamageKey::of(drone);
        // Drones have neither spool nor charges here, so one set of amounts serves all cycles.
        const auto amounts = drone->getRepAmountParameters();
        double time = 0;
        plan->iterCycles([&](double active, double inactive, bool) {
            std::vector<RRTypes> list;
            for (const auto& [delay, amount] : amounts) {
                list.push_back(amount);
                recordLanding(r, key, time + delay / 1000, amount);
            }
            recordInterval(r, key, time, time + active / 1000, list);
            if (time > maxTime) return false;
            time += (active + inactive) / 1000;
            return true;
        });
    }
    return r;
}

// Turns the cycles into a line that has entries only where some rate changes. Without a time
// nothing is prepared, since the plain stats are used then.
void RepairTimeCache::prepareRpsData(const SourceWrapper& src, bool ancReload, std::optional<double> maxTime) {
    if (!maxTime) return;
    RepairTimeRecord& r = generateInternalForm(src, ancReload, *maxTime);
    // The inner form is released once the line exists, so this check must come before it is read.
    if (r.finalRps) return;
    std::map<double, std::vector<std::pair<DamageKey, RRTypes>>> changes;
    for (const auto& [key, cycles] : *r.internalRps) {
        const RepairCycle* prev = nullptr;
        for (const auto& cycle : cycles) {
            if (!prev) {
                changes[cycle.start].push_back({key, cycle.perSecond});
            } else if (floatUnerr(cycle.start) > floatUnerr(prev->end)) {
                changes[prev->end].push_back({key, RRTypes{}});
                changes[cycle.start].push_back({key, cycle.perSecond});
            } else if (!(cycle.perSecond == prev->perSecond)) {
                changes[cycle.start].push_back({key, cycle.perSecond});
            }
            prev = &cycle;
        }
    }
    r.internalRps.reset();
    RepairLine line;
    RepairMap current;
    for (const auto& [time, entries] : changes) {
        // The map carries over from one moment to the next, so each entry has the rates of all
        // repairers seen so far, not just the changed ones.
        for (const auto& [key, rate] : entries) current.insert_or_assign(key, rate);
        line.emplace(time, current);
    }
    r.finalRps = std::move(line);
}

// Builds the running total in the same way, but adds amounts where the rate line replaces them:
// 100 HP landing at 5 s and again at 10 s gives entries of 100 and 200.
void RepairTimeCache::prepareRepAmountData(const SourceWrapper& src, bool ancReload, std::optional<double> maxTime) {
    if (!maxTime) return;
    RepairTimeRecord& r = generateInternalForm(src, ancReload, *maxTime);
    if (r.finalRepAmount) return;
    std::map<double, std::vector<std::pair<DamageKey, RRTypes>>> landings;
    for (const auto& [key, byTime] : *r.internalRepAmount)
        for (const auto& [time, amount] : byTime) landings[time].push_back({key, amount});
    RepairLine line;
    RepairMap running;
    for (const auto& [time, entries] : landings) {
        for (const auto& [key, amount] : entries) running[key] += amount;
        line.emplace(time, running);
    }
    r.finalRepAmount = std::move(line);
    r.internalRepAmount.reset();
}

namespace {
// The member pointer picks the rate or the total line. Reading fails with an error unless the
// matching prepare call ran for the same source and reload choice.
const RepairLine& finalForm(const std::map<std::optional<int>, std::map<bool, RepairTimeRecord>>& data,
                            const SourceWrapper& src, bool ancReload, std::optional<RepairLine> RepairTimeRecord::*which) {
    auto it = data.find(src.itemID());
    if (it != data.end())
        if (auto rec = it->second.find(ancReload); rec != it->second.end() && rec->second.*which)
            return *(rec->second.*which);
    throw GraphError("the repair time line was not prepared");
}
}  // namespace

const RepairLine& RepairTimeCache::getRpsData(const SourceWrapper& src, bool ancReload) const {
    return finalForm(data_, src, ancReload, &RepairTimeRecord::finalRps);
}
const RepairLine& RepairTimeCache::getRepAmountData(const SourceWrapper& src, bool ancReload) const {
    return finalForm(data_, src, ancReload, &RepairTimeRecord::finalRepAmount);
}
// One entry is enough for a point in time, because it holds the values of all repairers.
RepairMap RepairTimeCache::getRpsDataPoint(const SourceWrapper& src, bool ancReload, double time) const {
    return entryInForce(getRpsData(src, ancReload), time);
}
RepairMap RepairTimeCache::getRepAmountDataPoint(const SourceWrapper& src, bool ancReload, double time) const {
    return entryInForce(getRepAmountData(src, ancReload), time);
}

// Modules weaken with distance through optimal range and falloff, a missing value counting as 0.
// Drones apply fully or not at all. Out of lock range everything is 0, and drones also need to be
// within control range.
ApplicationMap getRepairApplicationPerKey(const SourceWrapper& src, std::optional<double> distance) {
    ApplicationMap out;
    auto* fit = src.fit();
    if (!fit) return out;
    const bool inLock = checkLockRange(src, distance), inDrones = checkDroneControlRange(src, distance);
    for (auto* m : repairingModules(*fit))
        out[DamageKey::of(m)] =
            inLock ? floatUnerr(morvast::calculateRangeFactor(m->maxRange().value_or(0.0), m->falloff().value_or(0.0), distance))
                   : 0.0;
    for (auto* d : repairingDrones(*fit)) out[DamageKey::of(d)] = inLock && inDrones ? 1.0 : 0.0;
    return out;
}

// Weights each repairer, then adds shield, armor and hull: 100 shield at 0.5 and 40 armor at 1
// give 90. A repairer without a factor adds nothing.
double applyReps(const RepairMap& rrMap, const ApplicationMap& applicationMap) {
    RRTypes sum;
    for (const auto& [key, amount] : rrMap) {
        auto it = applicationMap.find(key);
        sum += amount * (it == applicationMap.end() ? 0.0 : it->second);
    }
    return sum.shield + sum.armor + sum.hull;
}

namespace {

// The Y side: repair per second or total repaired.
struct RepairSide {
    bool total;
    FitRemoteRepsGraph& graph;
    // Must run before perKey is called with a time and before line; with no time it does nothing.
    void prepare(const SourceWrapper& src, bool anc, std::optional<double> maxTime) const {
        if (total)
            graph.timeCache.prepareRepAmountData(src, anc, maxTime);
        else
            graph.timeCache.prepareRpsData(src, anc, maxTime);
    }
    // With a time the values come from the prepared line, otherwise from the fit's stats at the
    // default spool. A total has no meaning without a time, so it is refused.
    RepairMap perKey(const SourceWrapper& src, bool anc, std::optional<double> time) const {
        if (time) return total ? graph.timeCache.getRepAmountDataPoint(src, anc, *time)
                               : graph.timeCache.getRpsDataPoint(src, anc, *time);
        if (total) throw GraphError("the total repaired needs a time");
        RepairMap out;
        auto* fit = src.fit();
        if (!fit) return out;
        const auto spool = defaultSpoolOptions();
        // The reload choice is passed for ancillary modules only; others get none.
        for (auto* m : repairingModules(*fit))
            out[DamageKey::of(m)] =
                m->getRemoteReps(spool, false, isAncillary(*m) ? std::optional<bool>(anc) : std::nullopt);
        for (auto* d : repairingDrones(*fit)) out[DamageKey::of(d)] = d->getRemoteReps();
        return out;
    }
    const RepairLine& line(const SourceWrapper& src, bool anc) const {
        return total ? graph.timeCache.getRepAmountData(src, anc) : graph.timeCache.getRpsData(src, anc);
    }
};

class Distance2RepairGetter : public SmoothPointGetter {
public:
    Distance2RepairGetter(FitGraph& g, bool total)
        : SmoothPointGetter(g, 50, 2), y_{total, static_cast<FitRemoteRepsGraph&>(g)} {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        const bool anc = misc.flag("ancReload", true);
        y_.prepare(src, anc, misc.get("time"));
        // The amounts do not depend on distance, so they are fetched once here and calculatePoint
        // works out only the range factors for each x.
        reps_ = y_.perKey(src, anc, misc.get("time"));
    }
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper& src,
                                         const TargetWrapper*) override {
        return applyReps(reps_, getRepairApplicationPerKey(src, x));
    }

private:
    RepairSide y_;
    RepairMap reps_;
};

class Time2RepairGetter : public PointGetter {
public:
    Time2RepairGetter(FitGraph& g, bool total) : PointGetter(g), y_{total, static_cast<FitRemoteRepsGraph&>(g)} {}

    Line getRange(const Range& xRange, const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        // The upper bound decides how far the cycles are played through, and the line is drawn
        // between both.
        if (!xRange.first || !xRange.second) throw GraphError("the time range needs both bounds");
        const bool anc = misc.flag("ancReload", true);
        y_.prepare(src, anc, *xRange.second);
        // Distance is fixed along a time line, so one set of factors serves all of its entries.
        const auto app = getRepairApplicationPerKey(src, misc.get("distance"));
        std::vector<std::pair<double, double>> changes;
        for (const auto& [t, reps] : y_.line(src, anc)) changes.emplace_back(t, applyReps(reps, app));
        // Values hold between changes, so the line is drawn in steps instead of being sampled.
        return drawStepLine(changes, *xRange.first, *xRange.second);
    }
    std::optional<double> getPoint(double x, const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        const bool anc = misc.flag("ancReload", true);
        // Prepares only up to x; a record that already reaches further is used as it is.
        y_.prepare(src, anc, x);
        return applyReps(y_.perKey(src, anc, x), getRepairApplicationPerKey(src, misc.get("distance")));
    }

private:
    RepairSide y_;
};

}  // namespace

FitRemoteRepsGraph::FitRemoteRepsGraph() {
    // Distances are entered in km but computed in metres, so 5 km becomes 5000; the denormalizer
    // turns them back for display.
    normalizers_[{"distance", "km"}] = scaleBy(1000);
    // Limits time to 2500 s, which also bounds how many cycles have to be played through.
    limiters_["time"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{0.0, 2500.0}; };
    denormalizers_[{"distance", "km"}] = scaleBy(1e-3);
    for (bool total : {false, true}) {
        const char* y = total ? "total" : "rps";
        // Each pair of X and Y handles gets its own factory, with the flag captured by value
        // because it runs after the loop. The handles must match xDefs and yDefs.
        getters_[{"distance", y}] = [total](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<Distance2RepairGetter>(g, total);
        };
        getters_[{"time", y}] = [total](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<Time2RepairGetter>(g, total);
        };
    }
}

// The records hold module and drone output, so a changed or removed fit makes them stale;
// switching graphs drops them all.
void FitRemoteRepsGraph::clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) {
    using R = service::GraphCacheCleanupReason;
    if (reason == R::fitChanged || reason == R::fitRemoved)
        timeCache.clearForFit(extraData);
    else if (reason == R::graphSwitched)
        timeCache.clearAll();
}

std::vector<YDef> FitRemoteRepsGraph::yDefs() const {
    return {YDef("rps", "HP/s", "Repair speed"), YDef("total", "HP", "Total repaired")};
}

std::vector<XDef> FitRemoteRepsGraph::xDefs() const {
    return {XDef("distance", "km", "Distance", {"distance", "km"}), XDef("time", "s", "Time", {"time", "s"})};
}

std::vector<Input> FitRemoteRepsGraph::inputs() const {
    const std::string distanceTip = "Distance between the repairing ship and the target, as seen in overview (surface-to-surface)";
    // The handles are the names the getters ask for. An empty time reaches them as no value, which
    // selects the plain stats on the distance axis.
    return {Input{"time", "s", "Time", 1392, std::nullopt, {0, 80}, std::nullopt,
                  "When set, uses repairing ship's exact RR stats at a given time\n"
                  "When not set, uses repairing ship's RR stats as shown in stats panel of main window",
                  {}},
            Input{"distance", "km", "Distance", 1391, std::nullopt, {0, 100}, distanceTip, distanceTip, {}}};
}

}  // namespace altrix::graphs
