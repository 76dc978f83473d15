/*
 * Builds and caches, per source item, time lines of damage rate, volley size and accumulated
 * damage. generateInternalForm walks the firing cycles of modules, drones and fighters and records
 * landed volleys and cycle spans per damage key. The prepare methods turn these records into maps
 * from a change time to the state of the keys seen so far, and drop the records they used. The
 * getters only read the finished lines, so the matching prepare call must come first for the same
 * source.
 */
#include "graphs/data/fitDamageStats/cache/time.h"

#include "graphs/data/base/timeline.h"
#include "graphs/wrapper.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/float.h"

#include <set>

namespace altrix::graphs {

using morvast::utils::DmgTypes;
using morvast::utils::floatUnerr;

namespace {

// A landed volley: its breacher ticks keyed by absolute time, so that ticks of successive
// volleys add up while simultaneous ticks of several launchers count once.
DmgTypes landed(const DmgTypes& volley, double time) {
    DmgTypes out(volley.rawEm(), volley.rawThermal(), volley.rawKinetic(), volley.rawExplosive());
    // A tick keyed 2 in a volley that lands at 10 s is stored under 12.
    for (const auto& [key, ticks] : volley.breachers())
        for (const auto& tick : ticks) out.add_breacher(key + time, tick);
    return out;
}

// Volleys without damage leave no entry; a second volley of the same key at exactly the same time
// replaces the first.
void addDmg(DamageTimeRecord& r, const DamageKey& key, double time, const DmgTypes& volley) {
    if (volley.total() == 0) return;
    (*r.internalDmg)[key].insert_or_assign(time, landed(volley, time));
}

// Records one cycle as a span with its average rate and its largest volley: volleys of 100 and 300
// over 4 s active give 100 per second and a volley of 300. Spans without length are dropped, which
// also avoids dividing by zero.
void addDpsVolley(DamageTimeRecord& r, const DamageKey& key, double start, double end, const std::vector<DmgTypes>& volleys) {
    if (volleys.empty()) return;
    DmgTypes sum;
    const DmgTypes* best = nullptr;
    for (const auto& v : volleys) {
        sum += v;
        if (!best || v.total() > best->total()) best = &v;
    }
    if (sum.total() <= 0 || end <= start) return;
    (*r.internalDpsVolley)[key].push_back({start, end, sum / (end - start), *best});
}

}  // namespace

DamageTimeRecord& TimeCache::generateInternalForm(const SourceWrapper& src, double maxTime) {
    const auto id = src.itemID();
    // A record built for a longer time also serves shorter ones. Otherwise it is replaced as a
    // whole, finished lines included, because they would end too early.
    if (auto it = data_.find(id); it != data_.end() && it->second.maxTime >= maxTime) return it->second;
    DamageTimeRecord& r = data_[id] = DamageTimeRecord{};
    r.maxTime = maxTime;
    // Both forms exist from here on, even if empty, so the prepare methods can read them for a
    // source without a fit or weapons.
    r.internalDpsVolley.emplace();
    r.internalDmg.emplace();
    auto* fit = src.fit();
    if (!fit) return r;
    for (morvast::Module* mod : fit->activeModulesIter()) {
        if (!mod->isDealingDamage()) continue;
        auto plan = mod->getCycleParametersForDps(true);
        if (!plan) continue;
        const DamageKey key = DamageKey::of(mod);
        const bool breacher = mod->isBreacher();
        const double shift = breacher ? 1.0 : 0.0;
        // Cycle times come in milliseconds and t counts seconds. nonstop counts the cycles since
        // the last pause and sets the spool-up passed to the volley calculation.
        double t = 0, nonstop = 0;
        plan->iterCycles([&](double active, double inactive, bool) {
            const auto volleys = mod->getVolleyParameters(
                morvast::utils::SpoolOptions{morvast::SpoolType::CYCLES, nonstop, true});
            std::vector<DmgTypes> cycleVolleys;
            for (const auto& [offset, volley] : volleys) {
                addDmg(r, key, t + offset / 1000 + shift, volley);
                cycleVolleys.push_back(volley);
                // A breacher counts just the first volley of each cycle.
                if (breacher) break;
            }
            addDpsVolley(r, key, t + shift, t + active / 1000 + shift, cycleVolleys);
            nonstop = inactive > 0 ? 0 : nonstop + 1;
            // Checked after recording, so the first cycle that starts past maxTime is still
            // included: with cycles of 10 s and a maxTime of 25, the starts are 0, 10, 20 and 30.
            if (t > maxTime) return false;
            t += (active + inactive) / 1000;
            return true;
        });
    }
    // Walks the cycles of a drone or a fighter effect like those of a module, but with the same
    // volleys in each cycle, as no spool-up is involved.
    auto runPlan = [&](const morvast::utils::CycleBase& plan, const DamageKey& key,
                       const std::map<double, DmgTypes>& volleys) {
        double t = 0;
        std::vector<DmgTypes> cycleVolleys;
        for (const auto& [offset, volley] : volleys) cycleVolleys.push_back(volley);
        plan.iterCycles([&](double active, double inactive, bool) {
            for (const auto& [offset, volley] : volleys) addDmg(r, key, t + offset / 1000, volley);
            addDpsVolley(r, key, t, t + active / 1000, cycleVolleys);
            if (t > maxTime) return false;
            t += (active + inactive) / 1000;
            return true;
        });
    };
    for (morvast::Drone* drone : fit->activeDronesIter()) {
        if (!drone->isDealingDamage()) continue;
        auto plan = drone->getCycleParameters(true);
        if (!plan) continue;
        runPlan(*plan, DamageKey::of(drone), drone->getVolleyParameters());
    }
    for (morvast::Fighter* fighter : fit->activeFightersIter()) {
        if (!fighter->isDealingDamage()) continue;
        const auto plans = fighter->getCycleParametersPerEffectOptimizedDps(nullptr, true);
        const auto volleys = fighter->getVolleyParametersPerEffect();
        for (const auto& [effectID, plan] : plans) {
            auto v = volleys.find(effectID);
            // An effect needs both a cycle plan and volleys to count; each one gets its own damage
            // key.
            if (!plan || v == volleys.end()) continue;
            runPlan(*plan, DamageKey::of(fighter, effectID), v->second);
        }
    }
    return r;
}

void TimeCache::prepareDpsData(const SourceWrapper& src, std::optional<double> maxTime) {
    if (!maxTime) return;
    DamageTimeRecord& r = generateInternalForm(src, *maxTime);
    // Both lines are set together below, and by then the cycle records are gone, so a second call
    // must stop here.
    if (r.finalDps && r.finalVolley) return;
    // Change points per key: the cycle's values while it fires, zero in the gaps.
    std::map<double, std::vector<std::pair<DamageKey, std::pair<DmgTypes, DmgTypes>>>> changes;
    for (const auto& [key, cycles] : *r.internalDpsVolley) {
        const DamageCycle* prev = nullptr;
        for (const auto& cycle : cycles) {
            if (!prev) {
                changes[cycle.start].push_back({key, {cycle.dps, cycle.volley}});
            } else if (floatUnerr(cycle.start) > floatUnerr(prev->end)) {
                changes[prev->end].push_back({key, {DmgTypes(), DmgTypes()}});
                changes[cycle.start].push_back({key, {cycle.dps, cycle.volley}});
            } else if (!(cycle.dps == prev->dps) || !(cycle.volley == prev->volley)) {
                changes[cycle.start].push_back({key, {cycle.dps, cycle.volley}});
            }
            prev = &cycle;
        }
    }
    // The changes hold copies of the values, so the cycle records can go before the lines are
    // built.
    r.internalDpsVolley.reset();
    DamageLine dps, volley;
    DamageMap currentDps, currentVolley;
    // Each entry is a full snapshot: keys that don't change at this time keep their last values,
    // so a single lookup gives the state of every key seen so far.
    for (const auto& [time, entries] : changes) {
        for (const auto& [key, values] : entries) {
            currentDps.insert_or_assign(key, values.first);
            currentVolley.insert_or_assign(key, values.second);
        }
        dps.emplace(time, currentDps);
        volley.emplace(time, currentVolley);
    }
    r.finalDps = std::move(dps);
    r.finalVolley = std::move(volley);
}

void TimeCache::prepareDmgData(const SourceWrapper& src, std::optional<double> maxTime) {
    if (!maxTime) return;
    DamageTimeRecord& r = generateInternalForm(src, *maxTime);
    if (r.finalDmg) return;
    // The pointers refer into the volley records, so these must stay until the line below is
    // complete.
    std::map<double, std::vector<std::pair<DamageKey, const DmgTypes*>>> landings;
    for (const auto& [key, byTime] : *r.internalDmg)
        for (const auto& [time, dmg] : byTime) landings[time].push_back({key, &dmg});
    DamageLine line;
    DamageMap running;
    // Adds up damage per key in time order: volleys of 100 at 2 s and 50 at 6 s give entries of
    // 100 and 150.
    for (const auto& [time, entries] : landings) {
        for (const auto& [key, dmg] : entries) {
            auto it = running.find(key);
            if (it == running.end())
                running.emplace(key, *dmg);
            else
                it->second += *dmg;
        }
        line.emplace(time, running);
    }
    r.finalDmg = std::move(line);
    r.internalDmg.reset();
}

// Picks the line through a member pointer and throws if it wasn't prepared. The reference points
// into the cached record, so it must not be used after a rebuild for a longer time.
const DamageLine& TimeCache::line(const SourceWrapper& src, std::optional<DamageLine> DamageTimeRecord::*which) const {
    auto it = data_.find(src.itemID());
    if (it == data_.end() || !(it->second.*which)) throw GraphError("the damage time line was not prepared");
    return *(it->second.*which);
}

const DamageLine& TimeCache::getDpsData(const SourceWrapper& src) const { return line(src, &DamageTimeRecord::finalDps); }
const DamageLine& TimeCache::getVolleyData(const SourceWrapper& src) const {
    return line(src, &DamageTimeRecord::finalVolley);
}
const DamageLine& TimeCache::getDmgData(const SourceWrapper& src) const { return line(src, &DamageTimeRecord::finalDmg); }

// Returns a copy of the snapshot in force, or an empty map before the first entry.
DamageMap dataPointOf(const DamageLine& line, double time) { return entryInForce(line, time); }

DamageMap TimeCache::getDpsDataPoint(const SourceWrapper& src, double time) const {
    return dataPointOf(getDpsData(src), time);
}
DamageMap TimeCache::getVolleyDataPoint(const SourceWrapper& src, double time) const {
    return dataPointOf(getVolleyData(src), time);
}
DamageMap TimeCache::getDmgDataPoint(const SourceWrapper& src, double time) const {
    return dataPointOf(getDmgData(src), time);
}

}  // namespace altrix::graphs
