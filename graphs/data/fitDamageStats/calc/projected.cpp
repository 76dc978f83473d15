/*
 * Works out how a source's webs and target painters change a target's speed and signature at a
 * given distance. ProjectedDataCache collects the strengths, ranges and resistance attributes of
 * modules, drones and fighters once per source, while getScramRange and getScrammables supply what
 * is needed to switch off target modules. getTackledSpeed and getSigRadiusMult take those lists,
 * drop what lock or control range forbids, gather the rest as multipliers in stacking groups and
 * ask the target for its value under them. The signature step also takes the target's speed,
 * because that decides which drones and fighters keep up.
 */
#include "graphs/data/fitDamageStats/calc/projected.h"

#include "graphs/calc.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace altrix::graphs {

using morvast::Module;
using morvast::StackingGroups;

namespace {

// Empty when the carrier has no item or the item lacks the named effect.
std::optional<int> resistanceOf(const morvast::EffectCarrier& carrier, const char* effectName) {
    const auto* item = carrier.gameItem();
    if (!item) return std::nullopt;
    auto effect = item->effects().find(effectName);
    if (!effect) return std::nullopt;
    return morvast::getResistanceAttrID(&carrier, morvast::GameEffectIdentity(*effect));
}

// The caller passes the optimal range, since area effects reach further than the module's own
// range.
ModProjData moduleEntry(const Module& m, const char* attr, const char* effect, double optimal) {
    ModProjData d;
    d.boost = m.getModifiedItemAttr(attr);
    d.optimal = optimal;
    d.falloff = m.falloff().value_or(0.0);
    d.resAttrID = resistanceOf(m, effect);
    return d;
}

// Speed and radius are kept as well: the first decides whether the carrier keeps up with the
// target, the second corrects the distance. The caller works out the boost, because drones and
// fighters count their numbers differently.
MobileProjData mobileEntry(const morvast::EffectCarrier& c, double boost, double optimal, double falloff,
                           const char* effect) {
    MobileProjData d;
    d.boost = boost;
    d.optimal = optimal;
    d.falloff = falloff;
    d.resAttrID = resistanceOf(c, effect);
    d.speed = c.getModifiedItemAttr("maxVelocity");
    d.radius = c.getModifiedItemAttr("radius");
    return d;
}

// Creates an empty record on first use. Map entries do not move when others are added, so
// references handed out for one source survive calls for another.
ProjectedRecord& recordOf(std::map<std::optional<int>, ProjectedRecord>& data, const SourceWrapper& src) {
    return data[src.itemID()];
}

}  // namespace

// The first call fills the record and later calls return it as it is, so a changed fit shows only
// once the record has been dropped. A source without a fit gets empty lists, which are kept too.
// The reference points into the cache and lasts no longer than the record.
const WebsAndPainters<ModProjData>& ProjectedDataCache::getProjModData(const SourceWrapper& src) {
    auto& record = recordOf(data_, src);
    if (record.modules) return *record.modules;
    WebsAndPainters<ModProjData> out;
    if (auto* fit = src.fit())
        for (Module* m : fit->activeModulesIter()) {
            const auto* item = m->item().get();
            const double range = m->maxRange().value_or(0.0);
            for (const char* e : {"remoteWebifierFalloff", "structureModuleEffectStasisWebifier"})
                if (itemHasEffect(item, e)) out.webs.push_back(moduleEntry(*m, "speedFactor", e, range));
            // The area around the point of impact extends the reach: range 100000 and area 20000
            // give an optimal of 120000. The sum is held at 0 or above.
            if (itemHasEffect(item, "doomsdayAOEWeb"))
                out.webs.push_back(moduleEntry(*m, "speedFactor", "doomsdayAOEWeb",
                                               std::max(0.0, range + m->getModifiedItemAttr("doomsdayAOERange"))));
            for (const char* e : {"remoteTargetPaintFalloff", "structureModuleEffectTargetPainter"})
                if (itemHasEffect(item, e)) out.painters.push_back(moduleEntry(*m, "signatureRadiusBonus", e, range));
            if (itemHasEffect(item, "doomsdayAOEPaint"))
                out.painters.push_back(moduleEntry(*m, "signatureRadiusBonus", "doomsdayAOEPaint",
                                                   std::max(0.0, range + m->getModifiedItemAttr("doomsdayAOERange"))));
        }
    record.modules = std::move(out);
    return *record.modules;
}

// Filled once and then kept, as in getProjModData.
const WebsAndPainters<MobileProjData>& ProjectedDataCache::getProjDroneData(const SourceWrapper& src) {
    auto& record = recordOf(data_, src);
    if (record.drones) return *record.drones;
    WebsAndPainters<MobileProjData> out;
    if (auto* fit = src.fit())
        for (auto* d : fit->activeDronesIter()) {
            const auto* item = d->item().get();
            const double optimal = d->maxRange().value_or(0.0), falloff = d->falloff().value_or(0.0);
            // Each active drone becomes an entry of its own, so five webbing drones count as five
            // separate multipliers and not as one of five times the strength.
            if (itemHasEffect(item, "remoteWebifierEntity"))
                for (int i = 0; i < d->amountActive; ++i)
                    out.webs.push_back(mobileEntry(*d, d->getModifiedItemAttr("speedFactor"), optimal, falloff,
                                                   "remoteWebifierEntity"));
            if (itemHasEffect(item, "remoteTargetPaintEntity"))
                for (int i = 0; i < d->amountActive; ++i)
                    out.painters.push_back(mobileEntry(*d, d->getModifiedItemAttr("signatureRadiusBonus"), optimal,
                                                       falloff, "remoteTargetPaintEntity"));
        }
    record.drones = std::move(out);
    return *record.drones;
}

const WebsAndPainters<MobileProjData>& ProjectedDataCache::getProjFighterData(const SourceWrapper& src) {
    auto& record = recordOf(data_, src);
    if (record.fighters) return *record.fighters;
    WebsAndPainters<MobileProjData> out;
    if (auto* fit = src.fit())
        for (auto [fighter, ability] : fit->activeFighterAbilityIter()) {
            if (!ability->effect || ability->effect->name != "fighterAbilityStasisWebifier") continue;
            // A squadron is one entry, unlike a drone stack: its penalty is multiplied by the
            // number of fighters, so -5 with six fighters becomes -30. No painters are gathered
            // from fighters.
            out.webs.push_back(mobileEntry(
                *fighter, fighter->getModifiedItemAttr("fighterAbilityStasisWebifierSpeedPenalty") * fighter->amount(),
                fighter->getModifiedItemAttr("fighterAbilityStasisWebifierOptimalRange"),
                fighter->getModifiedItemAttr("fighterAbilityStasisWebifierFalloffRange"), "fighterAbilityStasisWebifier"));
        }
    record.fighters = std::move(out);
    return *record.fighters;
}

// The longest range among the active scramblers. No value means there is no scrambler, which
// gatesOf must be able to tell from a range of 0.
std::optional<double> getScramRange(const SourceWrapper& src) {
    std::optional<double> range;
    auto* fit = src.fit();
    if (!fit) return range;
    for (Module* m : fit->activeModulesIter()) {
        const auto* item = m->item().get();
        const bool regular = (itemHasEffect(item, "warpScrambleBlockMWDWithNPCEffect") ||
                              itemHasEffect(item, "structureWarpScrambleBlockMWDWithNPCEffect")) &&
                             m->getModifiedItemAttr("activationBlockedStrenght") != 0;
        // A disruption sphere counts only while the focusing script is loaded as its charge.
        const bool hic = itemHasEffect(item, "warpDisruptSphere") && itemHasEffect(m->charge().get(), "shipModuleFocusedWarpScramblingScript");
        if (!regular && !hic) continue;
        const double r = m->maxRange().value_or(0.0);
        range = range ? std::max(*range, r) : r;
    }
    return range;
}

// Active modules of the target that a scrambler shuts off. The pointers belong to the target's fit
// and must not outlive it.
std::vector<Module*> getScrammables(const TargetWrapper& tgt) {
    std::vector<Module*> out;
    if (!tgt.isFit()) return out;
    for (Module* m : tgt.fit()->activeModulesIter()) {
        const auto* item = m->item().get();
        if (itemHasEffect(item, "microJumpDrive") || itemHasEffect(item, "microJumpPortalDrive") || itemHasEffect(item, "moduleBonusMicrowarpdrive"))
            out.push_back(m);
    }
    return out;
}

namespace {

// What the distance allows the source to do. The modules in ignored are left out when the target's
// speed or signature is computed.
struct Gates {
    bool inLock;
    bool inDrones;
    std::vector<morvast::Afflictor*> ignored;
};

Gates gatesOf(const SourceWrapper& src, std::optional<double> scramRange, const std::vector<Module*>& scrammables,
              std::optional<double> distance) {
    Gates g{checkLockRange(src, distance), checkDroneControlRange(src, distance), {}};
    // Scrambling needs a lock as well as range. Without a distance the target counts as within
    // reach.
    if (g.inLock && scramRange && (!distance || *distance <= *scramRange))
        g.ignored.assign(scrammables.begin(), scrammables.end());
    return g;
}

// Turns a percentage into a multiplier, so -60 becomes 0.4 and 30 becomes 1.3. Entries of the same
// stacking group are gathered under one heading, which is created when first needed.
void addMultiplier(StackingGroups& set, const ModProjData& d, double applied) {
    auto it = std::find_if(set.begin(), set.end(), [&](const auto& g) { return g.first == d.stackingGroup; });
    if (it == set.end()) it = set.insert(set.end(), {d.stackingGroup, {}});
    it->second.push_back({1 + applied / 100, d.resAttrID});
}

bool disallowsOffense(const TargetWrapper& tgt) {
    return tgt.isFit() && tgt.fit()->ship() && tgt.fit()->ship()->getModifiedItemAttr("disallowOffensiveModifiers") != 0;
}

// Places the carrier at the attacker's centre: distance 10000, ship radius 100 and carrier radius
// 20 give 10080.
std::optional<double> fromAttacker(std::optional<double> distance, const SourceWrapper& src, double carrierRadius) {
    if (!distance) return distance;
    return *distance + src.getRadius().value_or(0.0) - carrierRadius;
}

}  // namespace

// The target keeps the same share of its maximum speed as before. If it flew at 100 of 200 and the
// webs lower the maximum to 80, the result is 40. Module webs go in first, then drones and
// fighters already in reach, then the others from fastest to slowest, because each step can slow
// the target enough for the next to catch it.
double getTackledSpeed(const SourceWrapper& src, const TargetWrapper& tgt, double currentUntackledSpeed,
                       std::optional<double> srcScramRange, const std::vector<Module*>& tgtScrammables,
                       const std::vector<ModProjData>& webMods, const std::vector<MobileProjData>& webDrones,
                       const std::vector<MobileProjData>& webFighters, std::optional<double> distance) {
    if (disallowsOffense(tgt)) return currentUntackledSpeed;
    const double maxUntackled = tgt.getMaxVelocity().value_or(0.0);
    // Also keeps the ratio below from dividing by 0.
    if (maxUntackled == 0) return 0.0;
    const double speedRatio = currentUntackledSpeed / maxUntackled;
    const Gates g = gatesOf(src, srcScramRange, tgtScrammables, distance);
    StackingGroups set;
    if (g.inLock)
        for (const auto& web : webMods) {
            const double applied = web.boost * morvast::calculateRangeFactor(web.optimal, web.falloff, distance);
            if (applied != 0) addMultiplier(set, web, applied);
        }
    // Refers to the live set, so each call sees the multipliers added so far. It has to be called
    // again after every change before speed is used.
    auto current = [&] { return tgt.getMaxVelocity(&set, g.ignored).value_or(0.0) * speedRatio; };
    double speed = current();
    std::vector<MobileProjData> mobile;
    // Fighters need only the lock, drones the control range as well.
    if (g.inLock) mobile.insert(mobile.end(), webFighters.begin(), webFighters.end());
    if (g.inLock && g.inDrones) mobile.insert(mobile.end(), webDrones.begin(), webDrones.end());
    // Webs already in reach act at full strength.
    const double srcRadius = src.getRadius().value_or(0.0);
    bool added = false;
    std::erase_if(mobile, [&](const MobileProjData& web) {
        // This is fromAttacker solved for the distance: with optimal 10000, ship radius 100 and
        // web radius 20 the limit is 9920. Without a distance every web is taken here and the loop
        // below has nothing left to do.
        if (distance && *distance > web.optimal - srcRadius + web.radius) return false;
        addMultiplier(set, web, web.boost);
        added = true;
        return true;
    });
    // The loop below compares carriers with this speed, so it must already include the webs just
    // added.
    if (added) speed = current();
    // The others by speed, fastest first: each group may catch a target the faster ones slowed.
    while (!mobile.empty()) {
        const double fastest = std::max_element(mobile.begin(), mobile.end(), [](const auto& a, const auto& b) {
                                   return a.speed < b.speed;
                               })->speed;
        std::erase_if(mobile, [&](const MobileProjData& web) {
            // An exact comparison is enough, since the value was copied from one of these entries.
            // Each pass therefore removes at least that entry, and the loop comes to an end.
            if (web.speed != fastest) return false;
            // A web that keeps up gets its full strength; the others are weakened by range from
            // where the attacker is.
            const double applied = carrierFollowsTarget(web.speed, speed)
                                       ? web.boost
                                       : web.boost * morvast::calculateRangeFactor(web.optimal, web.falloff,
                                                                                   fromAttacker(distance, src, web.radius));
            addMultiplier(set, web, applied);
            return true;
        });
        // Updated only after the whole group, so webs of equal speed are judged against the same
        // target speed and their order does not matter.
        speed = current();
    }
    return morvast::utils::floatUnerr(speed);
}

// Returns a ratio and not a radius: a signature raised from 100 to 130 gives 1.3. The initial
// value includes all the target's modules, while the modified one leaves out scrambled ones, so
// the ratio can drop below 1 when such a module had enlarged the signature.
double getSigRadiusMult(const SourceWrapper& src, const TargetWrapper& tgt, double tgtSpeed,
                        std::optional<double> srcScramRange, const std::vector<Module*>& tgtScrammables,
                        const std::vector<ModProjData>& tpMods, const std::vector<MobileProjData>& tpDrones,
                        const std::vector<MobileProjData>& tpFighters, std::optional<double> distance) {
    if (disallowsOffense(tgt)) return 1.0;
    const double initial = tgt.getSigRadius().value_or(0.0);
    const Gates g = gatesOf(src, srcScramRange, tgtScrammables, distance);
    StackingGroups set;
    if (g.inLock)
        for (const auto& tp : tpMods) {
            const double applied = tp.boost * morvast::calculateRangeFactor(tp.optimal, tp.falloff, distance);
            if (applied != 0) addMultiplier(set, tp, applied);
        }
    // Painters do not change the target's speed, so one pass in any order is enough, unlike the
    // webs in getTackledSpeed.
    auto addMobile = [&](const std::vector<MobileProjData>& list) {
        for (const auto& tp : list) {
            const double applied = carrierFollowsTarget(tp.speed, tgtSpeed)
                                       ? tp.boost
                                       : tp.boost * morvast::calculateRangeFactor(tp.optimal, tp.falloff,
                                                                                  fromAttacker(distance, src, tp.radius));
            addMultiplier(set, tp, applied);
        }
    };
    if (g.inLock) addMobile(tpFighters);
    if (g.inLock && g.inDrones) addMobile(tpDrones);
    const double modified = tgt.getSigRadius(&set, g.ignored).value_or(0.0);
    // Infinite over infinite would give NaN, so an unchanged infinite signature counts as 1. The
    // next test does the same for a signature of 0.
    if (std::isinf(modified) && std::isinf(initial)) return 1.0;
    if (initial == 0) return 1.0;
    return morvast::utils::floatUnerr(modified / initial);
}

}  // namespace altrix::graphs
