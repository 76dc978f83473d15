// The fit's firepower and mining: weapon, drone and fighter damage sums tagged with the fit's
// target profile, mining yield and drain, and the iterators over its active items.

#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/utils/spoolSupport.h"

#include <string>

namespace morvast {
namespace {

using utils::DmgTypes;

// A target profile as damage values read it.
class TargetProfileView final : public utils::DamageProfile {
public:
    // The profile must not be null, since each accessor dereferences it without a test;
    // damageProfile() checks before it builds a view. Amounts are read through the pointer at each
    // call, so a view shows later edits to the profile.
    explicit TargetProfileView(std::shared_ptr<const TargetProfile> profile) : profile_(std::move(profile)) {}
    double emAmount() const override { return profile_->emAmount; }
    double thermalAmount() const override { return profile_->thermalAmount; }
    double kineticAmount() const override { return profile_->kineticAmount; }
    double explosiveAmount() const override { return profile_->explosiveAmount; }
    double hp() const override { return profile_->hp(); }

private:
    // Shared ownership keeps the profile alive for as long as the view exists, even if the fit
    // moves on to another one.
    std::shared_ptr<const TargetProfile> profile_;
};

}  // namespace

// Null means the fit has no target profile, and the sums below pass that null on to setProfile
// unchanged.
std::shared_ptr<const utils::DamageProfile> Fit::damageProfile() const {
    auto profile = targetProfile();
    if (!profile) return nullptr;
    return std::make_shared<TargetProfileView>(std::move(profile));
}

// ---------------------------------------------------------------- weapons and drones

DmgTypes Fit::getWeaponDps(const std::optional<utils::SpoolOptions>& spoolOptions) {
    // Results are cached per key, so sums for different spool options stand side by side instead
    // of overwriting each other.
    const std::string key = utils::spoolCacheKey(spoolOptions);
    auto it = stats.weaponDpsMap.find(key);
    if (it != stats.weaponDpsMap.end()) return it->second;
    DmgTypes volley;
    DmgTypes dps;
    for (const auto& m : modules) {
        if (!m) continue;
        volley += m->getVolley(spoolOptions);
        dps += m->getDps(spoolOptions);
    }
    auto profile = damageProfile();
    volley.setProfile(profile);
    dps.setProfile(profile);
    // Both maps are filled under the same key in one pass, because getWeaponVolley counts on
    // finding its entry after calling getWeaponDps.
    stats.weaponVolleyMap.insert_or_assign(key, volley);
    stats.weaponDpsMap.insert_or_assign(key, dps);
    return dps;
}

// On a miss the volley comes as a by-product of getWeaponDps. The two maps have to be cleared
// together: if a dps entry outlived its volley entry, getWeaponDps would return early and at()
// would throw.
DmgTypes Fit::getWeaponVolley(const std::optional<utils::SpoolOptions>& spoolOptions) {
    const std::string key = utils::spoolCacheKey(spoolOptions);
    if (auto it = stats.weaponVolleyMap.find(key); it != stats.weaponVolleyMap.end()) return it->second;
    getWeaponDps(spoolOptions);
    return stats.weaponVolleyMap.at(key);
}

namespace {
// Drones and fighters go into one sum, without spool options, so a single cached pair is enough.
// Both values are stored at once, whichever getter asked.
void computeDroneSums(Fit& fit) {
    DmgTypes volley;
    DmgTypes dps;
    for (const auto& d : fit.drones) {
        if (!d) continue;
        volley += d->getVolley();
        dps += d->getDps();
    }
    for (const auto& f : fit.fighters) {
        if (!f) continue;
        volley += f->getVolley();
        dps += f->getDps();
    }
    auto profile = fit.damageProfile();
    volley.setProfile(profile);
    dps.setProfile(profile);
    fit.stats.droneVolley = volley;
    fit.stats.droneDps = dps;
}
}  // namespace

DmgTypes Fit::getDroneDps() {
    if (!stats.droneDps) computeDroneSums(*this);
    return *stats.droneDps;
}

DmgTypes Fit::getDroneVolley() {
    if (!stats.droneVolley) computeDroneSums(*this);
    return *stats.droneVolley;
}

// Only the weapon part varies with the spool options; the drone part is the same for each key.
DmgTypes Fit::getTotalDps(const std::optional<utils::SpoolOptions>& spoolOptions) {
    return getDroneDps() + getWeaponDps(spoolOptions);
}

DmgTypes Fit::getTotalVolley(const std::optional<utils::SpoolOptions>& spoolOptions) {
    return getDroneVolley() + getWeaponVolley(spoolOptions);
}

// ---------------------------------------------------------------- mining

namespace {
// One pass over modules and drones yields four figures, so the first of the getters below to find
// its value unset fills the other three too. Fighters add nothing here.
void computeMining(Fit& fit) {
    double minerYield = 0.0, minerDrain = 0.0, droneYield = 0.0, droneDrain = 0.0;
    for (const auto& m : fit.modules) {
        if (!m) continue;
        minerYield += m->getMiningYPS();
        minerDrain += m->getMiningDPS();
    }
    for (const auto& d : fit.drones) {
        if (!d) continue;
        droneYield += d->getMiningYPS();
        droneDrain += d->getMiningDPS();
    }
    fit.stats.minerYield = minerYield;
    fit.stats.minerDrain = minerDrain;
    fit.stats.droneYield = droneYield;
    fit.stats.droneDrain = droneDrain;
}
}  // namespace

double Fit::minerYield() {
    if (!stats.minerYield) computeMining(*this);
    return *stats.minerYield;
}
double Fit::minerDrain() {
    if (!stats.minerDrain) computeMining(*this);
    return *stats.minerDrain;
}
double Fit::droneYield() {
    if (!stats.droneYield) computeMining(*this);
    return *stats.droneYield;
}
double Fit::droneDrain() {
    if (!stats.droneDrain) computeMining(*this);
    return *stats.droneDrain;
}

// ---------------------------------------------------------------- active items

std::vector<Module*> Fit::activeModulesIter() const {
    // The test relies on the numeric order of the states: whatever is numbered at or above ACTIVE
    // counts. The raw pointers own nothing and hold only while the fit keeps its modules.
    std::vector<Module*> out;
    for (const auto& m : modules)
        if (m && toInt(m->state()) >= toInt(FittingModuleState::ACTIVE)) out.push_back(m.get());
    return out;
}

std::vector<Drone*> Fit::activeDronesIter() const {
    // A stack appears once however many of its drones are active, so a caller that counts single
    // drones must use amountActive, as getDampMultScanRes does.
    std::vector<Drone*> out;
    for (const auto& d : drones)
        if (d && d->amountActive > 0) out.push_back(d.get());
    return out;
}

std::vector<Fighter*> Fit::activeFightersIter() const {
    std::vector<Fighter*> out;
    for (const auto& f : fighters)
        if (f && f->active) out.push_back(f.get());
    return out;
}

std::vector<std::pair<Fighter*, FighterAbility*>> Fit::activeFighterAbilityIter() const {
    // The ability pointers address elements of what abilities() gives, so they are good only while
    // those elements stay where they are.
    std::vector<std::pair<Fighter*, FighterAbility*>> out;
    for (Fighter* f : activeFightersIter())
        for (auto& ability : f->abilities())
            if (ability.active) out.emplace_back(f, &ability);
    return out;
}

}  // namespace morvast
