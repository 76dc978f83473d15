// The fit's movement, warp, targeting and sensor figures, read from its hull's modified
// attributes on every call.

#include "morvast/calc.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace morvast {
namespace {

constexpr std::array<std::string_view, 4> kScanStrengths{"scanMagnetometricStrength", "scanLadarStrength",
                                                         "scanRadarStrength", "scanGravimetricStrength"};

}  // namespace

int Fit::maxTargets() const {
    if (!ship_) return 0;
    double fromSkills = ship_->getModifiedItemAttr("maxTargetsLockedFromSkills");
    double fromHull = ship_->getModifiedItemAttr("maxLockedTargets");
    // The lower of the two limits wins. Float noise has to go before rounding up, or a limit of
    // 7.0000000001 would turn into 8 targets.
    return static_cast<int>(std::ceil(utils::floatUnerr(std::min(fromSkills, fromHull))));
}

double Fit::maxTargetRange() const { return ship_ ? ship_->getModifiedItemAttr("maxTargetRange") : 0.0; }

// The strongest of the four sensor types counts, and the result is never below 0.
double Fit::scanStrength() const {
    double best = 0.0;
    if (!ship_) return best;
    for (auto attr : kScanStrengths) best = std::max(best, ship_->getModifiedItemAttr(attr));
    return best;
}

// Chances combine through the odds that every jam fails. With sensors at 20 and jams of 5 and 10,
// these are 0.75 * 0.5 = 0.375, giving 62.5 percent. A jam as strong as the sensors makes it 100.
double Fit::jamChance() const {
    if (ecmProjectedStr_.empty()) return 0.0;
    const double sensors = scanStrength();
    double unjammed = 1.0;
    for (double jam : ecmProjectedStr_) {
        // Without sensor strength any jam with strength succeeds.
        double chance = sensors > 0.0 ? std::min(1.0, jam / sensors) : (jam > 0.0 ? 1.0 : 0.0);
        unjammed *= 1.0 - chance;
    }
    return 100.0 * (1.0 - unjammed);
}

std::optional<double> Fit::probeSize() const {
    const double sensors = scanStrength();
    // Without a ship or sensor strength there is no ratio to form. Otherwise 1.08 is the floor: a
    // signature of 10 over strength 20 gives 0.5 and is raised to it.
    if (sensors == 0.0 || !ship_) return std::nullopt;
    return std::max(1.08, ship_->getModifiedItemAttr("signatureRadius") / sensors);
}

std::optional<double> Fit::calculateLockTime(double radius) const {
    if (!ship_) return std::nullopt;
    const double scanResolution = ship_->getModifiedItemAttr("scanResolution");
    // The namespace is spelled out because the member of the same name hides the free function.
    if (scanResolution > 0.0) return morvast::calculateLockTime(scanResolution, radius);
    // Without a scan resolution the radius plays no part: a scanSpeed of 5000 gives 5.
    return ship_->getModifiedItemAttr("scanSpeed") / 1000.0;
}

double Fit::getDampMultScanRes() const {
    std::vector<StackingMultiplier> factors;
    // A bonus is a percentage, so -30 becomes the factor 0.7.
    auto addBonus = [&factors](double bonus) { factors.push_back({1.0 + bonus / 100.0, std::nullopt}); };
    for (Module* m : activeModulesIter()) {
        if (!m->item()) continue;
        const auto& effects = m->item()->effects();
        const double bonus = m->getModifiedItemAttr("scanResolutionBonus");
        for (auto name : {"remoteSensorDampFalloff", "structureModuleEffectRemoteSensorDampener", "doomsdayAOEDamp"})
            if (effects.contains(name)) addBonus(bonus);
    }
    for (Drone* d : activeDronesIter()) {
        if (!d->item() || !d->item()->effects().contains("remoteSensorDampEntity")) continue;
        const double bonus = d->getModifiedItemAttr("scanResolutionBonus");
        // One factor per active drone, since the iterator yields a stack only once.
        for (int i = 0; i < d->amountActive; ++i) addBonus(bonus);
    }
    if (factors.empty()) return 1.0;
    // Module and drone factors share one group, so calculateMultiplier sees them together.
    return calculateMultiplier({{"default", std::move(factors)}});
}

double Fit::maxSpeed() const {
    if (!ship_) return 0.0;
    const double speed = ship_->getModifiedItemAttr("maxVelocity");
    const double limit = ship_->getModifiedItemAttr("speedLimit");
    // A limit of 0 means no limit; otherwise it only ever lowers the speed.
    return (limit != 0.0 && limit < speed) ? limit : speed;
}

double Fit::alignTime() const {
    if (!ship_) return 0.0;
    // -ln(0.25) is about 1.386, so agility 3 and mass 1,000,000 give about 4.16.
    return -std::log(0.25) * ship_->getModifiedItemAttr("agility") * ship_->getModifiedItemAttr("mass") / 1000000.0;
}

double Fit::warpSpeed() const {
    if (!ship_) return 0.0;
    double base = ship_->getModifiedItemAttr("baseWarpSpeed");
    double multiplier = ship_->getModifiedItemAttr("warpSpeedMultiplier");
    // A zero attribute counts as 1, so it leaves the other factor unchanged.
    return (base != 0.0 ? base : 1.0) * (multiplier != 0.0 ? multiplier : 1.0);
}

double Fit::maxWarpDistance() const {
    if (!ship_) return 0.0;
    const double need = ship_->getModifiedItemAttr("warpCapacitorNeed");
    const double mass = ship_->getModifiedItemAttr("mass");
    // Guards the division below; a hull without mass or warp need gets 0, not infinity.
    if (need == 0.0 || mass == 0.0) return 0.0;
    return ship_->getModifiedItemAttr("capacitorCapacity") / (mass * need);
}

}  // namespace morvast
