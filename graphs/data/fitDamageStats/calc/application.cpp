/*
 * Works out, for the active damage sources of a fit, what share of their raw damage reaches a
 * target in a given engagement. getApplicationPerKey tests lock and drone control range once,
 * walks modules, drones and fighter abilities, and chooses a damage model by effect, hardpoint or
 * group. The models read modified attributes from the fit and pass plain numbers to the pure calc
 * functions, which hold the formulas. Three of those keep recent results in a memo per thread. The
 * result is keyed by the addresses of the sources, so it has meaning only while those objects
 * live.
 */
#include "graphs/data/fitDamageStats/calc/application.h"

#include "graphs/data/base/graph.h"
#include "graphs/calc.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <numbers>
#include <string>
#include <unordered_map>

namespace altrix::graphs {

using morvast::Drone;
using morvast::Fighter;
using morvast::FighterAbility;
using morvast::Module;

namespace {

// The last `capacity` results of a pure function of numbers, by their exact arguments. One
// table per thread: the graphs run on the interface thread, and tests may run elsewhere.
template <std::size_t N>
class LruMemo {
public:
    using Key = std::array<double, N>;
    explicit LruMemo(std::size_t capacity) : capacity_(capacity) {}
    // A hit moves its node to the front by splicing, which leaves the iterators held in the index
    // valid. A miss runs compute and stores the value under the key. The callable must depend on
    // nothing outside the key, since the key is all that tells two results apart.
    template <class F>
    double get(const Key& key, F&& compute) {
        if (auto it = index_.find(key); it != index_.end()) {
            order_.splice(order_.begin(), order_, it->second);
            return it->second->second;
        }
        const double value = compute();
        order_.emplace_front(key, value);
        index_.emplace(key, order_.begin());
        // The index entry goes first, because its key is read from the list node that is destroyed
        // next.
        if (order_.size() > capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        return value;
    }

private:
    // Hash and Equal both work on the bits of the numbers, so they agree with each other. 0.0 and
    // -0.0 become separate entries, which costs only a second computation, and a NaN still finds
    // itself, which it would not do under ==.
    struct Hash {
        std::size_t operator()(const Key& k) const noexcept {
            std::size_t h = 0;
            for (double d : k) {
                std::uint64_t bits;
                std::memcpy(&bits, &d, sizeof bits);
                h = (h ^ bits) * 0x100000001b3ULL;
            }
            return h;
        }
    };
    struct Equal {
        bool operator()(const Key& a, const Key& b) const noexcept {
            return std::memcmp(a.data(), b.data(), sizeof(double) * N) == 0;
        }
    };
    std::size_t capacity_;
    // Newest first. The list owns keys and values, and the index only points into it, so an entry
    // must enter and leave both together.
    std::list<std::pair<Key, double>> order_;
    std::unordered_map<Key, typename std::list<std::pair<Key, double>>::iterator, Hash, Equal> index_;
};

}  // namespace

// Only the movement across the line between the ships counts, hence the sines. With speeds 100 and
// 40, both at 90 degrees, the transversal is 60; with radii of 50 and a distance of 9900 between
// them the centres are 10000 apart, which gives 0.006 rad/s.
double calcAngularSpeed(double atkSpeed, double atkAngle, double atkRadius, std::optional<double> distance,
                        double tgtSpeed, double tgtAngle, double tgtRadius) {
    if (!distance) return 0.0;
    const double toRad = std::numbers::pi / 180;
    const double ctc = atkRadius + *distance + tgtRadius;
    const double transversal = std::abs(atkSpeed * std::sin(atkAngle * toRad) - tgtSpeed * std::sin(tgtAngle * toRad));
    // A pair without relative transversal would give 0 / 0 here, so it is answered with 0.
    if (ctc == 0) return transversal == 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return transversal / ctc;
}

// A ratio of 0.5 gives 0.5^0.25, about 0.84; a ratio of 1 gives 0.5, and 2 gives 0.0625.
double calcTrackingFactor(double tracking, double optimalSigRadius, double angularSpeed, double tgtSigRadius) {
    const double numerator = angularSpeed * optimalSigRadius;
    const double denominator = tracking * tgtSigRadius;
    // The order of the two tests matters: a numerator of 0 is caught before a denominator of 0, so
    // a target without angular movement is tracked fully even at tracking 0.
    if (numerator == 0 || std::isinf(denominator)) return 1.0;
    if (denominator == 0 || std::isinf(numerator)) return 0.0;
    const double ratio = numerator / denominator;
    return std::pow(0.5, ratio * ratio);
}

// The chance is the range factor times the tracking factor, so either one at 0 means no hits.
double calcTurretChanceToHit(double atkSpeed, double atkAngle, double atkRadius, double atkOptimalRange,
                             double atkFalloffRange, double atkTracking, double atkOptimalSigRadius,
                             std::optional<double> distance, double tgtSpeed, double tgtAngle, double tgtRadius,
                             double tgtSigRadius) {
    thread_local LruMemo<13> memo(1000);
    // Each argument must be part of the key, or calls that differ only in the omitted one would
    // share a result. A missing distance is stored as flag 0 with value 0, which keeps it apart
    // from a real distance of 0 with flag 1.
    const LruMemo<13>::Key key = {atkSpeed,    atkAngle,         atkRadius,       atkOptimalRange, atkFalloffRange,
                                  atkTracking, atkOptimalSigRadius, distance ? 1.0 : 0.0, distance.value_or(0.0),
                                  tgtSpeed,    tgtAngle,         tgtRadius,       tgtSigRadius};
    return memo.get(key, [&] {
        const double rangeFactor = morvast::calculateRangeFactor(atkOptimalRange, atkFalloffRange, distance, false);
        const double angular = calcAngularSpeed(atkSpeed, atkAngle, atkRadius, distance, tgtSpeed, tgtAngle, tgtRadius);
        return rangeFactor * calcTrackingFactor(atkTracking, atkOptimalSigRadius, angular, tgtSigRadius);
    });
}

// The first 0.01 of the chance counts as wrecking hits at triple damage, and the rest as normal
// hits at their average multiplier. A chance of 0.5 gives 3 × 0.01 + 0.49 × (0.255 + 0.49) =
// 0.39505. At 0.01 or below only wrecking hits remain, so 0.005 gives 0.015.
double calcTurretMult(double chanceToHit) {
    thread_local LruMemo<1> memo(50);
    return memo.get({chanceToHit}, [&] {
        const double wrecking = std::min(chanceToHit, 0.01);
        const double normal = chanceToHit > 0.01 ? (chanceToHit - 0.01) * ((0.01 + chanceToHit) / 2 + 0.49) : 0.0;
        return 3 * wrecking + normal;
    });
}

double calcMissileFactor(double eR, double eV, double drf, double tgtSpeed, double tgtSigRadius) {
    thread_local LruMemo<5> memo(200);
    return memo.get({eR, eV, drf, tgtSpeed, tgtSigRadius}, [&] {
        double factor = 1.0;
        if (eR > 0) {
            factor = std::min(factor, tgtSigRadius / eR);
            // A target at rest is judged by its signature alone, which also avoids dividing by a
            // speed of 0.
            if (tgtSpeed > 0) factor = std::min(factor, std::pow(eV * tgtSigRadius / (eR * tgtSpeed), drf));
        }
        return factor;
    });
}

double calcAggregatedDrf(double reductionFactor, double reductionSensitivity) {
    if (reductionFactor <= 0 || reductionSensitivity <= 0 || reductionSensitivity == 1) return 1.0;
    return std::log(reductionFactor) / std::log(reductionSensitivity);
}

// Speed plays no part: a signature of 100 against an explosion radius of 400 gives 0.25 however
// fast the target moves.
double calcBombFactor(double eR, double tgtSigRadius) {
    if (eR == 0) return 1.0;
    return std::min(1.0, tgtSigRadius / eR);
}

namespace {

bool inGroup(const Module& m, std::initializer_list<std::string_view> groups) { return itemInGroup(m.item().get(), groups); }

// The turret sits on the attacking ship, so the ship's speed, angle and radius go into the chance.
// Ranges or radii that are not available count as 0.
double turretMult(const Module& mod, const SourceWrapper& src, const TargetWrapper& tgt, const Engagement& e) {
    const double chance = calcTurretChanceToHit(
        e.atkSpeed, e.atkAngle, src.getRadius().value_or(0.0), mod.maxRange().value_or(0.0), mod.falloff().value_or(0.0),
        mod.getModifiedItemAttr("trackingSpeed"), mod.getModifiedItemAttr("optimalSigRadius"), e.distance, e.tgtSpeed,
        e.tgtAngle, tgt.getRadius().value_or(0.0), e.tgtSigRadius);
    return calcTurretMult(chance);
}

// The explosion attributes come from the module itself here, while launcherMult takes them from
// the charge.
double vortonMult(const Module& mod, const Engagement& e) {
    const double range = morvast::calculateRangeFactor(mod.getModifiedItemAttr("maxRange"), 0, e.distance);
    return range * calcMissileFactor(mod.getModifiedItemAttr("aoeCloudSize"), mod.getModifiedItemAttr("aoeVelocity"),
                                     mod.getModifiedItemAttr("aoeDamageReductionFactor"), e.tgtSpeed, e.tgtSigRadius);
}

// Missiles have two possible flight ranges. Up to the lower one all arrive, up to the higher one
// only the share higherChance does, and beyond it none. With limits 50000 and 55000 and a chance
// of 0.4, a distance of 52000 gives 0.4. Without range data the result is 0, even when no distance
// is given.
double flightRangeFactor(const Module& mod, std::optional<double> distance) {
    const auto data = mod.missileMaxRangeData();
    if (!data) return 0.0;
    if (!distance || *distance <= data->lower) return 1.0;
    if (*distance <= data->higher) return data->higherChance;
    return 0.0;
}

double launcherMult(const Module& mod, const Engagement& e) {
    const double range = flightRangeFactor(mod, e.distance);
    if (range == 0) return 0.0;
    return range * calcMissileFactor(mod.getModifiedChargeAttr("aoeCloudSize"), mod.getModifiedChargeAttr("aoeVelocity"),
                                     mod.getModifiedChargeAttr("aoeDamageReductionFactor"), e.tgtSpeed, e.tgtSigRadius);
}

// All or nothing: within range, the limit included, the full damage lands whatever the target's
// signature or speed.
double smartbombMult(const Module& mod, std::optional<double> distance) {
    const auto range = mod.maxRange();
    if (!range) return 0.0;
    if (distance && *distance > *range) return 0.0;
    return 1.0;
}

double doomsdayMult(const Module& mod, const TargetWrapper& tgt, std::optional<double> distance, double tgtSigRadius) {
    const double range = mod.maxRange().value_or(0.0);
    // A range of 0 means no range limit here, unlike in smartbombMult.
    if (distance && range != 0 && *distance > range) return 0.0;
    const bool racial = itemHasAnyEffect(mod.item().get(), {"superWeaponAmarr", "superWeaponCaldari",
                                                            "superWeaponGallente", "superWeaponMinmatar"});
    // These four weapons apply nothing to a ship whose item does not require the Capital Ships
    // skill. Targets that are not fits skip this test.
    if (racial && tgt.isFit() && tgt.fit()->ship() && !tgt.fit()->ship()->item()->requiresSkill("Capital Ships"))
        return 0.0;
    const double s = mod.getModifiedItemAttr("signatureRadius");
    return s == 0 ? 1.0 : std::min(1.0, tgtSigRadius / s);
}

// A bomb can miss by bursting too far out as well as too short, so the distance must lie within a
// band. With range 30000, attacker radius 50, target radius 150 and blast 15000 the band runs from
// 14800 to 45100. Both limits are held at 0 or above.
double bombMult(const Module& mod, const SourceWrapper& src, const TargetWrapper& tgt, std::optional<double> distance,
                double tgtSigRadius) {
    const auto range = mod.maxRange();
    if (!range) return 0.0;
    const double blast = mod.getModifiedChargeAttr("explosionRange");
    const double rA = src.getRadius().value_or(0.0), rT = tgt.getRadius().value_or(0.0);
    if (distance) {
        if (*distance < std::max(0.0, *range - rA - rT - blast)) return 0.0;
        if (*distance > std::max(0.0, *range - rA + rT + blast)) return 0.0;
    }
    return calcBombFactor(mod.getModifiedChargeAttr("aoeCloudSize"), tgtSigRadius);
}

// Unlike bombMult this has only an outer limit, from which the attacker's radius is taken off.
double guidedBombMult(const Module& mod, const SourceWrapper& src, std::optional<double> distance, double tgtSigRadius) {
    const auto range = mod.maxRange();
    if (!range) return 0.0;
    if (distance && *distance > *range - src.getRadius().value_or(0.0)) return 0.0;
    return calcBombFactor(mod.getModifiedChargeAttr("aoeCloudSize"), tgtSigRadius);
}

// Uses the source's fit without testing it; getApplicationPerKey has already returned when there
// is none.
double droneMult(const Drone& drone, const SourceWrapper& src, const TargetWrapper& tgt, const Engagement& e) {
    if (e.distance) {
        auto* fit = src.fit();
        if (!graphOptionFlag("ignoreDCR") &&
            *e.distance > fit->extraAttributes().get("droneControlRange").value_or(0.0))
            return 0.0;
        if (!graphOptionFlag("ignoreLockRange") && *e.distance > fit->maxTargetRange()) return 0.0;
    }
    const double v = drone.getModifiedItemAttr("maxVelocity");
    // A mobile drone that keeps up with its target is treated as always hitting, which gives
    // 1.01505 rather than 1 because of wrecking hits. Range and tracking are then not looked at.
    if (v > 1 && carrierFollowsTarget(v, e.tgtSpeed)) return calcTurretMult(1.0);
    const double droneRadius = drone.getModifiedItemAttr("radius");
    std::optional<double> distance;
    // The drone is placed at the attacker's centre. With distance 5000, ship radius 60 and drone
    // radius 20 this gives 5040; calcAngularSpeed adds the drone's radius again, so the distance
    // between centres stays right.
    if (e.distance) distance = *e.distance + src.getRadius().value_or(0.0) - droneRadius;
    // The drone moves at the attacker's angle and speed, but no faster than its own maximum.
    const double chance = calcTurretChanceToHit(
        std::min(e.atkSpeed, v), e.atkAngle, droneRadius, drone.maxRange().value_or(0.0), drone.falloff().value_or(0.0),
        drone.getModifiedItemAttr("trackingSpeed"), drone.getModifiedItemAttr("optimalSigRadius"), distance, e.tgtSpeed,
        e.tgtAngle, tgt.getRadius().value_or(0.0), e.tgtSigRadius);
    return calcTurretMult(chance);
}

// Attribute names are built from the ability's prefix and a suffix, so one routine serves
// different abilities. Range factor, missile factor and the target's resistance are multiplied; a
// launched bomb returns early with its signature factor alone.
double fighterAbilityMult(const Fighter& fighter, const FighterAbility& ability, const SourceWrapper& src,
                          const TargetWrapper& tgt, const Engagement& e) {
    const std::string p = ability.attrPrefix();
    if (p == "fighterAbilityLaunchBomb")
        return calcBombFactor(fighter.getModifiedChargeAttr("aoeCloudSize"), e.tgtSigRadius);
    auto attr = [&](const std::string& suffix) { return fighter.getModifiedItemAttr(p + suffix); };
    double rangeFactor = 1.0;
    // A squadron that keeps up with the target is taken to be in range, so the range factor stays
    // 1.
    if (!carrierFollowsTarget(fighter.getModifiedItemAttr("maxVelocity"), e.tgtSpeed)) {
        double optimal = attr("RangeOptimal");
        if (optimal == 0) optimal = attr("Range");
        std::optional<double> distance;
        if (e.distance) distance = *e.distance + src.getRadius().value_or(0.0) - fighter.getModifiedItemAttr("radius");
        rangeFactor = morvast::calculateRangeFactor(optimal, attr("RangeFalloff"), distance);
    }
    auto* store = fighter.itemModifiedAttributes();
    auto present = [&](const std::string& name) { return store && store->get(name).has_value(); };
    // Abilities store these under one of two names. The choice goes by presence and not by value,
    // so a stored 0 under the first name is used and leads calcAggregatedDrf to its fallback of 1.
    const double factor = present(p + "ReductionFactor") ? attr("ReductionFactor") : attr("DamageReductionFactor");
    const double sensitivity =
        present(p + "ReductionSensitivity") ? attr("ReductionSensitivity") : attr("DamageReductionSensitivity");
    const double missile = calcMissileFactor(attr("ExplosionRadius"), attr("ExplosionVelocity"),
                                             calcAggregatedDrf(factor, sensitivity), e.tgtSpeed, e.tgtSigRadius);
    // Stays 1 for a target that is no fit or has no ship, for an ability without a resistance
    // attribute, and for an attribute that cannot be looked up.
    double resistance = 1.0;
    const int resistID = static_cast<int>(attr("ResistanceID"));
    if (tgt.isFit() && resistID != 0 && tgt.fit()->ship())
        if (auto info = morvast::db::getAttributeInfo(resistID))
            resistance = tgt.fit()->ship()->getModifiedItemAttr(info->name, 1.0);
    return rangeFactor * missile * resistance;
}

}  // namespace

// The first matching branch decides a module's model, so the order of the branches is part of the
// rule. A damage dealer that matches none gets no entry, which readers of the map count as 0.
ApplicationMap getApplicationPerKey(const SourceWrapper& src, const TargetWrapper& tgt, const Engagement& e) {
    ApplicationMap out;
    auto* fit = src.fit();
    if (!fit) return out;
    const bool inLockRange = checkLockRange(src, e.distance);
    const bool inDroneRange = checkDroneControlRange(src, e.distance);
    for (Module* mod : fit->activeModulesIter()) {
        if (!mod->isDealingDamage()) continue;
        const auto* item = mod->item().get();
        const auto key = DamageKey::of(mod);
        if (itemHasEffect(item, "ChainLightning")) {
            if (inLockRange) out[key] = vortonMult(*mod, e);
        } else if (mod->hardpoint() == morvast::FittingHardpoint::TURRET) {
            out[key] = inLockRange ? turretMult(*mod, src, tgt, e) : 0.0;
        } else if (mod->hardpoint() == morvast::FittingHardpoint::MISSILE || (item && item->ID == 32461)) {
            // Charges with this effect need no lock, so they are judged by flight range and
            // explosion alone.
            const bool fof = itemHasEffect(mod->charge().get(), "fofMissileLaunching");
            out[key] = inLockRange || fof ? launcherMult(*mod, e) : 0.0;
        } else if (inGroup(*mod, {"Smart Bomb", "Structure Area Denial Module"})) {
            out[key] = smartbombMult(*mod, e.distance);
        } else if (inGroup(*mod, {"Missile Launcher Bomb"})) {
            out[key] = bombMult(*mod, src, tgt, e.distance, e.tgtSigRadius);
        } else if (inGroup(*mod, {"Structure Guided Bomb Launcher"})) {
            out[key] = inLockRange ? guidedBombMult(*mod, src, e.distance, e.tgtSigRadius) : 0.0;
        } else if (inGroup(*mod, {"Super Weapon", "Structure Doomsday Weapon"})) {
            // Weapons with none of these effects work without a lock.
            const bool needsLock = itemHasAnyEffect(item, {"lightningWeapon", "superWeaponAmarr", "superWeaponCaldari",
                                                           "superWeaponGallente", "superWeaponMinmatar"});
            out[key] = inLockRange || !needsLock ? doomsdayMult(*mod, tgt, e.distance, e.tgtSigRadius) : 0.0;
        } else if (mod->isBreacher()) {
            // Only flight range matters here; signature and speed do not reduce the share.
            out[key] = inLockRange ? flightRangeFactor(*mod, e.distance) : 0.0;
        }
    }
    for (Drone* drone : fit->activeDronesIter()) {
        if (!drone->isDealingDamage()) continue;
        out[DamageKey::of(drone)] = inLockRange && inDroneRange ? droneMult(*drone, src, tgt, e) : 0.0;
    }
    for (Fighter* fighter : fit->activeFightersIter()) {
        if (!fighter->isDealingDamage()) continue;
        for (auto& ability : fighter->abilities()) {
            if (!ability.active || !ability.dealsDamage()) continue;
            const bool bomb = ability.effect && ability.effect->name == "fighterAbilityLaunchBomb";
            // The effect ID in the key keeps several active abilities of one squadron apart.
            out[DamageKey::of(fighter, ability.effectID)] =
                inLockRange || bomb ? fighterAbilityMult(*fighter, ability, src, tgt, e) : 0.0;
        }
    }
    for (auto& [key, factor] : out) factor = morvast::utils::floatUnerr(factor);
    return out;
}

}  // namespace altrix::graphs
