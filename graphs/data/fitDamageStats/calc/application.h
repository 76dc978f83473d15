#pragma once
// How much of each damage source's raw damage lands on a target: turret chance to hit, the
// missile explosion model, flight range, bombs, smartbombs, doomsdays, and the movement of
// drones and fighters.

#include <compare>
#include <map>
#include <optional>

namespace morvast {
class Module;
class Drone;
class Fighter;
struct FighterAbility;
}  // namespace morvast

namespace altrix::graphs {

class SourceWrapper;
class TargetWrapper;

// One damage source of a fit: a module, a drone stack, or one ability of a fighter squadron.
struct DamageKey {
    const void* item = nullptr;
    int abilityEffectID = 0;
    static DamageKey of(const morvast::Module* m) { return {m, 0}; }
    static DamageKey of(const morvast::Drone* d) { return {d, 0}; }
    static DamageKey of(const morvast::Fighter* f, int effectID) { return {f, effectID}; }
    auto operator<=>(const DamageKey&) const = default;
};

// Damage key -> share of its raw damage applied; a missing key counts 0.
using ApplicationMap = std::map<DamageKey, double>;

// Where the two ships are and how they move; SI units, angles in degrees. Without a distance
// every range test passes and every range factor is 1.
struct Engagement {
    double atkSpeed = 0;
    double atkAngle = 0;
    std::optional<double> distance;
    double tgtSpeed = 0;
    double tgtAngle = 0;
    double tgtSigRadius = 0;
};

ApplicationMap getApplicationPerKey(const SourceWrapper& src, const TargetWrapper& tgt, const Engagement& e);

// ---- building blocks (pure functions of numbers)

// rad/s; 0 without a distance; infinite for a moving pair at a centre distance of 0.
double calcAngularSpeed(double atkSpeed, double atkAngle, double atkRadius, std::optional<double> distance,
                        double tgtSpeed, double tgtAngle, double tgtRadius);
// 0.5^((angular × optimal sig / (tracking × target sig))²); with a tracking or target
// signature of 0 the limit: 1 when there is no angular speed, else 0.
double calcTrackingFactor(double tracking, double optimalSigRadius, double angularSpeed, double tgtSigRadius);
double calcTurretChanceToHit(double atkSpeed, double atkAngle, double atkRadius, double atkOptimalRange,
                             double atkFalloffRange, double atkTracking, double atkOptimalSigRadius,
                             std::optional<double> distance, double tgtSpeed, double tgtAngle, double tgtRadius,
                             double tgtSigRadius);
// Damage multiplier of a chance to hit, wrecking hits included (1.01505 at chance 1).
double calcTurretMult(double chanceToHit);
// min(1, sig / eR, (eV × sig / (eR × speed))^drf); an explosion radius of 0 applies fully.
double calcMissileFactor(double eR, double eV, double drf, double tgtSpeed, double tgtSigRadius);
// ln(factor) / ln(sensitivity); 1 where that is not defined.
double calcAggregatedDrf(double reductionFactor, double reductionSensitivity);
double calcBombFactor(double eR, double tgtSigRadius);

}  // namespace altrix::graphs
