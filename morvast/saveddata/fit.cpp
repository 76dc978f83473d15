/*
 * Creates fits from a hull item or a stored row, keeps their members and their links to other
 * fits, and runs the calculation that fills the attribute stores. A calculation first lets the
 * command fits record bonuses on the fit, then clears the stores, runs the fit's own items in
 * three passes, and last lets the projecting fits act on the result. Handlers find the item at
 * work through the current modifier, which is set before the item runs. Two flags steer what is
 * reused: calculated_ for the fit's own full figures, sourceReady_ for stores clean enough to lend
 * to another fit. The setters drop just those cached statistics that depend on what they change.
 */
#include "morvast/saveddata/fit.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/effects/memberIndex.h"
#include "morvast/saveddata/skillRunPlan.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace morvast {

// Length is counted in characters, not bytes, so a multi-byte character is never split. A name of
// 50 characters comes back unchanged; one of 51 becomes 47 plus the three dots, 50 again.
std::string fitNameWithinLimit(std::string_view name) {
    if (altrix::utf8Length(name) <= kMaxFitNameLength) return std::string(name);
    constexpr std::string_view kCutMark = "...";
    return std::string(altrix::utf8Prefix(name, kMaxFitNameLength - kCutMark.size())) + std::string(kCutMark);
}

// Needs no length check, since the prefix of a short name is the whole name. The suffix takes 5 of
// the 50 places: a name of 45 characters is kept whole, one of 46 loses its last. The suffix's
// size() counts bytes, which equals characters as long as it stays plain ASCII.
std::string copyFitName(std::string_view name) {
    constexpr std::string_view kCopy = " copy";
    return std::string(altrix::utf8Prefix(name, kMaxFitNameLength - kCopy.size())) + std::string(kCopy);
}

namespace {

// The static local is made on the first call, so the logger does not depend on the order in which
// globals are initialised.
const std::shared_ptr<spdlog::logger>& fitLog() {
    static const auto logger = altrix::logging::get("morvast.saveddata.fit");
    return logger;
}

// Whether the calling thread's log takes records of that level; the descriptions of fits in
// the calculation's records are built only then.
bool logs(spdlog::level::level_enum level) { return altrix::logging::enabled(level); }

// The order matters: every loop over this array relies on Early being finished before Normal, and
// Normal before Late.
constexpr std::array<effects::RunTime, 3> kRunTimes{effects::RunTime::Early, effects::RunTime::Normal,
                                                    effects::RunTime::Late};

// Calls `f` on every member of two lists.
template <class A, class B, class F>
void eachOf(A& a, B& b, F&& f) {
    // The lists may hold empty pointers, which are skipped.
    for (const auto& m : a)
        if (m) f(*m);
    for (const auto& m : b)
        if (m) f(*m);
}

}  // namespace

// ---------------------------------------------------------------- construction

Fit::Fit(std::unique_ptr<Ship> ship, std::string name_) : name(std::move(name_)) {
    registerEffectsOnce();
    setShip(std::move(ship));
    // Seconds since the epoch; fromRow overwrites this with the stored time.
    timestamp = static_cast<std::int64_t>(std::time(nullptr));
    build();
}

// The fit has to live in a shared_ptr, because the links between fits take a weak pointer to it
// through weak_from_this.
std::shared_ptr<Fit> Fit::create(std::shared_ptr<const gamedata::Item> hullItem, std::string name) {
    auto hull = makeHull(std::move(hullItem));
    if (!hull) throw std::invalid_argument("Passed item is neither a ship nor a structure");
    return std::make_shared<Fit>(std::move(hull), std::move(name));
}

std::shared_ptr<Fit> Fit::fromRow(const FitRow& row) {
    auto fit = std::make_shared<Fit>(nullptr, row.name);
    // The constructor has already run build() and set this flag, although there is no hull yet. It
    // is taken back here and set again by loadHull once a hull is found.
    fit->built_ = false;
    fit->ID = row.ID;
    fit->ownerID = row.ownerID;
    fit->shipID = row.shipID;
    fit->timestamp = row.timestamp;
    fit->characterID = row.characterID;
    fit->damagePatternID = row.damagePatternID;
    fit->builtinDamagePatternID = row.builtinDamagePatternID;
    fit->booster = row.booster;
    fit->targetResistsID = row.targetResistsID;
    fit->builtinTargetResistsID = row.builtinTargetResistsID;
    fit->modeID = row.modeID;
    // A stored number that matches no enumerator falls back to the fit's own implants.
    fit->implantLocation = fromInt<ImplantLocation>(row.implantLocation).value_or(ImplantLocation::FIT);
    fit->notes = row.notes;
    fit->ignoreRestrictions = row.ignoreRestrictions;
    fit->created = row.created;
    fit->modified = row.modified;
    // A null column or an unknown number leaves the field empty, which getSystemSecurity reads as
    // NULLSEC.
    if (row.systemSecurity) fit->systemSecurity = fromInt<FitSystemSecurity>(*row.systemSecurity);
    fit->pilotSecurity = row.pilotSecurity;
    // Comes after the fields because loadHull reads modeID. If the hull cannot be made, shipID
    // still keeps the stored number while isInvalid() reports true.
    fit->loadHull(row.shipID);
    return fit;
}

// Does not go through setShip, which would choose the default mode and ignore the stored one. Both
// failures return before build(), so the fit stays without a hull and unbuilt.
void Fit::loadHull(int hullID) {
    auto item = db::getItem(hullID);
    if (!item) {
        fitLog()->error("Item (id: {0}) does not exist", hullID);
        return;
    }
    auto hull = makeHull(item, this);
    if (!hull) {
        fitLog()->error("Item (id: {0}) is not a Ship", hullID);
        return;
    }
    ship_ = std::move(hull);
    std::shared_ptr<const gamedata::Item> modeItem = modeID ? db::getItem(*modeID) : nullptr;
    // With no stored mode, or one whose item is not found, this passes null, the same call setShip
    // makes for the default mode.
    mode_ = ship_->validateModeItem(modeItem, this);
    if (mode_) mode_->setOwner(this);
    build();
}

// Modules are shared and can outlive the fit, so their raw pointer back to it is cleared. A module
// that has already been given to another fit keeps its new owner.
Fit::~Fit() {
    if (ship_) ship_->setOwner(nullptr);
    if (mode_) mode_->setOwner(nullptr);
    eachOf(modules, projectedModules, [this](Module& m) {
        if (m.owner() == this) m.setOwner(nullptr);
    });
}

// Returns the calculation state to that of a fit never calculated. The members' attribute stores
// are not touched; clearCalculation does that.
void Fit::build() {
    built_ = true;
    calculated_ = false;
    sourceReady_ = false;
    stats = {};
    drains_.clear();
    pendingDrains_.clear();
    ecmProjectedStr_.clear();
    _hullRr.clear();
    _armorRr.clear();
    _armorRrPreSpool.clear();
    _armorRrFullSpool.clear();
    _shieldRr.clear();
    factorReload = false;
    currentModifier_ = nullptr;
    currentOrigin_ = nullptr;
}

// ---------------------------------------------------------------- contents

void Fit::addModule(std::shared_ptr<Module> module) {
    // The owner is set first because the append moves the pointer away and leaves `module` null.
    // The same order holds in the other add functions, and none of them accepts a null pointer.
    module->setOwner(this);
    modules.append(std::move(module));
}
void Fit::addDrone(std::shared_ptr<Drone> drone) {
    drone->setOwner(this);
    drones.append(std::move(drone));
}
void Fit::addFighter(std::shared_ptr<Fighter> fighter) {
    fighter->setOwner(this);
    fighters.append(std::move(fighter));
}
void Fit::addCargo(std::shared_ptr<Cargo> entry) {
    entry->setOwner(this);
    cargo.append(std::move(entry));
}
// No owner is set here. The same kind of list also holds a character's implants, see
// appliedImplants.
void Fit::addImplant(std::shared_ptr<Implant> implant) { implants.append(std::move(implant)); }
void Fit::addBooster(std::shared_ptr<Booster> b) {
    b->setOwner(this);
    boosters.append(std::move(b));
}
void Fit::addProjectedModule(std::shared_ptr<Module> module) {
    // The owner is the fit the module acts on, as with projected drones and fighters.
    module->setOwner(this);
    projectedModules.append(std::move(module));
}
void Fit::addProjectedDrone(std::shared_ptr<Drone> drone) {
    drone->setOwner(this);
    projectedDrones.append(std::move(drone));
}
void Fit::addProjectedFighter(std::shared_ptr<Fighter> fighter) {
    fighter->setOwner(this);
    projectedFighters.append(std::move(fighter));
}

// ---------------------------------------------------------------- hull, mode, pilot

void Fit::setShip(std::unique_ptr<Ship> ship) {
    // The old hull is detached before the assignment below destroys it.
    if (ship_) ship_->setOwner(nullptr);
    ship_ = std::move(ship);
    if (!ship_) {
        shipID.reset();
        return;
    }
    shipID = ship_->item()->ID;
    ship_->setOwner(this);
    // Replaces whatever mode was set before, so a caller who wants another mode has to call
    // setMode after setShip.
    mode_ = ship_->validateModeItem(nullptr, this);
}

// Keeps modeID, the stored reference, in step with the mode object; a null mode clears both.
void Fit::setMode(std::unique_ptr<Mode> mode) {
    if (mode_) mode_->setOwner(nullptr);
    mode_ = std::move(mode);
    if (mode_) {
        modeID = mode_->item()->ID;
        mode_->setOwner(this);
    } else {
        modeID.reset();
    }
}

// False without a hull, so runItems treats a fit without one like a ship.
bool Fit::isStructure() const { return ship_ && ship_->isStructure(); }

// Looks for the character set, then for the one named by characterID, then takes "All 0". A
// successful lookup is kept in character_; a failed one is not remembered, so the next call tries
// again.
Character& Fit::character() {
    if (character_) return *character_;
    if (characterID) {
        character_ = Character::getCharacter(*characterID);
        if (character_) return *character_;
    }
    // Held apart from character_, so that rawCharacter() and the stored ID still show that no
    // character was chosen.
    if (!defaultCharacter_) defaultCharacter_ = Character::getAll0();
    return *defaultCharacter_;
}

void Fit::setCharacter(std::shared_ptr<Character> character) {
    character_ = std::move(character);
    // A character without an identifier leaves characterID empty but is still used, because
    // character() looks at the object first.
    characterID = character_ ? character_->ID : std::nullopt;
}

// Each step that finds nothing falls through to the next, so a stored ID whose pattern is gone
// ends at the built-in one or the default. The database is asked only while it is open.
std::shared_ptr<const DamagePattern> Fit::damagePattern() const {
    if (userDamagePattern_) return userDamagePattern_;
    if (damagePatternID && db::isOpen())
        if (auto stored = db::getDamagePattern(*damagePatternID)) return stored;
    if (builtinDamagePatternID)
        if (auto builtin = DamagePattern::getBuiltinById(*builtinDamagePatternID)) return builtin;
    return DamagePattern::getDefaultBuiltin();
}

void Fit::setDamagePattern(std::shared_ptr<const DamagePattern> pattern) {
    // All three references are dropped first, so at most one source is set afterwards and the
    // search order in damagePattern() cannot pick up an old choice.
    userDamagePattern_.reset();
    damagePatternID.reset();
    builtinDamagePatternID.reset();
    if (pattern && pattern->builtin) {
        builtinDamagePatternID = pattern->ID;
    } else if (pattern) {
        // The object is kept beside its ID, so a user pattern works without a lookup and even
        // before it has an identifier.
        userDamagePattern_ = pattern;
        damagePatternID = pattern->ID;
    }
    // Only figures weighted by the pattern are dropped. Plain tank figures and the attributes do
    // not depend on it, so no new calculation is needed.
    stats.ehp.reset();
    stats.ehpFigures.reset();
    stats.effectiveTank.reset();
    stats.effectiveTankFigures.reset();
    stats.effectiveSustainableTank.reset();
    stats.effectiveSustainableTankFigures.reset();
}

// Searches in the same order as damagePattern(), but ends with null instead of a default, so
// callers must handle having no profile.
std::shared_ptr<const TargetProfile> Fit::targetProfile() const {
    if (userTargetProfile_) return userTargetProfile_;
    if (targetResistsID && db::isOpen())
        if (auto stored = db::getTargetProfile(*targetResistsID)) return stored;
    // The ideal target is stored as 0 and reads back as no profile.
    if (builtinTargetResistsID && *builtinTargetResistsID != 0) return TargetProfile::getBuiltinById(*builtinTargetResistsID);
    return nullptr;
}

void Fit::setTargetProfile(std::shared_ptr<const TargetProfile> profile) {
    userTargetProfile_.reset();
    targetResistsID.reset();
    builtinTargetResistsID.reset();
    if (profile && profile->builtin) {
        builtinTargetResistsID = profile->ID;
    } else if (profile) {
        userTargetProfile_ = profile;
        targetResistsID = profile->ID;
    }
    // The cached damage sums include the profile. The attribute stores do not, so calculated_ is
    // left alone.
    stats.weaponDpsMap.clear();
    stats.weaponVolleyMap.clear();
    stats.droneDps.reset();
    stats.droneVolley.reset();
}

// Until something asks for the index the pointer stays null, and calculateModifiedAttributes then
// has nothing to renew.
effects::MemberIndex& Fit::memberIndex() {
    if (!memberIndex_) memberIndex_ = std::make_unique<effects::MemberIndex>();
    return *memberIndex_;
}

SkillRunPlan& Fit::skillRunPlan() {
    if (!skillRunPlan_) skillRunPlan_ = std::make_unique<SkillRunPlan>();
    return *skillRunPlan_;
}

// Returns the live list, not a copy. With the CHARACTER location and no character set, that is the
// list of the "All 0" character.
HandledImplantList<Implant>& Fit::appliedImplants() {
    if (implantLocation == ImplantLocation::CHARACTER) return character().implants();
    return implants;
}

std::string Fit::modifiedCoalesce() const { return lastChangeText(modified, created, timestamp); }

std::string lastChangeText(const std::optional<std::string>& modified, const std::optional<std::string>& created,
                           std::int64_t timestamp) {
    if (modified) return *modified;
    if (created) return *created;
    return altrix::localTimeText(timestamp);
}

// ---------------------------------------------------------------- links

ProjectedFit& Fit::addProjectedFit(const std::shared_ptr<Fit>& source, int amount, bool active,
                                   std::optional<double> projectionRange) {
    // The identifiers are the keys of both maps. The check comes before any change, so a throw
    // leaves both fits as they were.
    if (!source->ID || !ID) throw std::logic_error("fits need identifiers before they are linked");
    auto link = std::make_shared<ProjectedFit>();
    // Both fits own the link, and the link holds them weakly; strong pointers would form a cycle
    // that keeps the fits alive for good.
    link->source_fit = source;
    link->victim_fit = weak_from_this();
    link->sourceID = *source->ID;
    link->victimID = *ID;
    // An amount of 0 or -2 becomes 1, so that a link repeats its effects at least once.
    link->amount = amount > 0 ? amount : 1;
    link->active = active;
    link->projectionRange = projectionRange;
    // Linking the same source again replaces the link at both ends, and references to the earlier
    // link must no longer be used.
    victimOf[*source->ID] = link;
    source->projectedOnto[*ID] = link;
    return *link;
}

// Built like addProjectedFit: one shared link, entered under the other fit's identifier at each
// end.
CommandFit& Fit::addCommandFit(const std::shared_ptr<Fit>& boosterFit, bool active) {
    if (!boosterFit->ID || !ID) throw std::logic_error("fits need identifiers before they are linked");
    auto link = std::make_shared<CommandFit>();
    link->booster_fit = boosterFit;
    link->boosted_fit = weak_from_this();
    link->boosterID = *boosterFit->ID;
    link->boostedID = *ID;
    link->active = active;
    boostedOf[*boosterFit->ID] = link;
    boosterFit->boostedOnto[*ID] = link;
    return *link;
}

void Fit::removeProjectedFit(int sourceID) {
    auto it = victimOf.find(sourceID);
    if (it == victimOf.end()) return;
    // The far end is removed first, while the iterator still gives access to the link. If the
    // source fit is gone, only this fit's end is left to erase.
    if (auto source = it->second->source_fit.lock(); source && ID) source->projectedOnto.erase(*ID);
    victimOf.erase(it);
}

void Fit::removeCommandFit(int boosterID) {
    auto it = boostedOf.find(boosterID);
    if (it == boostedOf.end()) return;
    if (auto b = it->second->booster_fit.lock(); b && ID) b->boostedOnto.erase(*ID);
    boostedOf.erase(it);
}

// Leaves out sources that no longer exist or have no hull. The strong pointers returned keep the
// sources alive while the caller works through them.
std::vector<std::shared_ptr<Fit>> Fit::projectedFits() const {
    std::vector<std::shared_ptr<Fit>> out;
    for (const auto& [id, link] : victimOf)
        if (auto source = link->source_fit.lock(); source && !source->isInvalid()) out.push_back(source);
    return out;
}

std::vector<std::shared_ptr<Fit>> Fit::commandFits() const {
    std::vector<std::shared_ptr<Fit>> out;
    for (const auto& [id, link] : boostedOf)
        if (auto b = link->booster_fit.lock(); b && !b->isInvalid()) out.push_back(b);
    return out;
}

// Called on the source with the victim's identifier, the opposite direction to victimOf. Gives
// null when there is no link.
ProjectedFit* Fit::getProjectionInfo(int fitID) const {
    auto it = projectedOnto.find(fitID);
    return it == projectedOnto.end() ? nullptr : it->second.get();
}

// Called on the booster with the boosted fit's identifier.
CommandFit* Fit::getCommandInfo(int fitID) const {
    auto it = boostedOnto.find(fitID);
    return it == boostedOnto.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------- calculation

void Fit::registerModifier(EffectCarrier* modifier, Fit* origin) {
    // Must be called on the fit being modified before an item's effects run, because handlers ask
    // that fit for its modifier and origin. A null origin means that the fit is acting on itself.
    currentModifier_ = modifier;
    currentOrigin_ = origin;
    if (modifier) modifier->setCalcFit(origin ? static_cast<CalcFit*>(origin) : this);
}

Afflictor* Fit::getModifier() const { return currentModifier_; }
CalcFit* Fit::getOrigin() const { return currentOrigin_; }
ModifiedAttributeDict* Fit::shipAttributes() const { return ship_ ? ship_->itemModifiedAttributes() : nullptr; }

SkillLookup Fit::getSkill(const SkillRef& skill) {
    // The level is read at the time of the call and handed out as a double.
    Skill& found = character().getSkill(skill);
    return {&found, static_cast<double>(found.level())};
}

// Victims lose only calculated_: their sourceReady_ stores hold nothing projected, so a change
// here cannot make those wrong. For the same reason the victims' own victims are not visited.
void Fit::resetDependentCalcs() {
    calculated_ = false;
    sourceReady_ = false;
    for (const auto& [id, link] : projectedOnto)
        if (auto victim = link->victim_fit.lock()) victim->calculated_ = false;
}

void Fit::clear() { clearCalculation(false); }

void Fit::releaseCalculation() { clearCalculation(true); }

// commandBonuses_ is deliberately not emptied here. The calculation calls clear() after the
// command fits have recorded their bonuses on this fit, and emptying the list would lose them
// before any pass applies them.
void Fit::clearCalculation(bool release) {
    stats = {};
    calculated_ = false;
    sourceReady_ = false;
    drains_.clear();
    pendingDrains_.clear();
    ecmProjectedStr_.clear();
    _hullRr.clear();
    _armorRr.clear();
    _armorRrPreSpool.clear();
    _armorRrFullSpool.clear();
    _shieldRr.clear();
    // Either store of a carrier may be missing, hence the null check.
    auto releaseStore = [release](ModifiedAttributeDict* store) {
        if (release && store) store->release();
    };
    auto clearCarrier = [&](EffectCarrier* carrier) {
        if (!carrier) return;
        carrier->clear();
        releaseStore(carrier->itemModifiedAttributes());
        releaseStore(carrier->chargeModifiedAttributes());
    };
    auto clearAll = [&](const auto& list) {
        for (const auto& carrier : list) clearCarrier(carrier.get());
    };
    clearCarrier(ship_.get());
    // The mode's own store is cleared too, so that nothing carries over between calculations.
    clearCarrier(mode_.get());
    clearAll(modules);
    clearAll(drones);
    clearAll(fighters);
    clearAll(boosters);
    clearAll(implants);
    clearAll(projectedDrones);
    clearAll(projectedModules);
    clearAll(projectedFighters);
    // Cargo entries have their store cleared directly, and entries without a store are skipped.
    for (const auto& c : cargo) {
        if (!c || !c->itemModifiedAttributes()) continue;
        c->itemModifiedAttributes()->clear();
        releaseStore(c->itemModifiedAttributes());
    }
    character().clear();
    // Runs only on release, to give back the memory of the character's implant stores as well.
    if (release) clearAll(character().implants());
}

// To be called after factorReload changes. Volleys, yields, effective hit points and the plain
// tank stay cached, and the attributes need no new calculation.
void Fit::clearFactorReloadDependentData() {
    stats.weaponDpsMap.clear();
    stats.droneDps.reset();
    stats.remoteRepMap.clear();
    stats.sustainableTank.reset();
    stats.sustainableTankFigures.reset();
    stats.effectiveSustainableTank.reset();
    stats.effectiveSustainableTankFigures.reset();
    stats.capStable.reset();
    stats.capState.reset();
    stats.capUsed.reset();
    stats.capRecharge.reset();
    stats.savedCapSimData.clear();
}

// One pass over the fit's items. With `local` they act on this fit; with COMMAND the modules also
// act on the target. The two are independent, so a booster whose stores are ready lends its
// bonuses without running its own effects again.
void Fit::runItems(Fit& target, effects::RunTime runTime, CalcType type, bool local) {
    auto run = [&](auto& list) {
        for (const auto& item : list) {
            if (!item) continue;
            registerModifier(item.get());
            item->calculateModifiedAttributes(*this, runTime, false);
        }
    };
    auto runProjected = [&](auto& list) {
        if (!local) return;
        run(list);
    };

    if (local) {
        // The character's effects do not come from a fitted item, so the modifier left by the
        // previous item is removed.
        registerModifier(nullptr);
        character().calculateModifiedAttributes(*this, runTime, false);
        if (ship_) {
            registerModifier(ship_.get());
            ship_->calculateModifiedAttributes(*this, runTime, false);
        }
        // A structure gets nothing from drones, boosters or implants; of these lists only its
        // fighters run.
        if (!isStructure()) {
            run(drones);
            run(fighters);
            run(boosters);
            run(appliedImplants());
        } else {
            run(fighters);
        }
    }
    // Not done with `run`, because the modules must be visited in a COMMAND run even when `local`
    // is false.
    for (const auto& module : modules) {
        if (!module) continue;
        if (local) {
            registerModifier(module.get());
            module->calculateModifiedAttributes(*this, runTime, false);
        }
        if (type == CalcType::COMMAND) module->calculateModifiedAttributes(target, runTime, false, true);
    }
    if (local && mode_) {
        registerModifier(mode_.get());
        mode_->calculateModifiedAttributes(*this, runTime, false);
    }
    // Items projected straight onto this fit come last in each pass and never act on the target.
    runProjected(projectedDrones);
    runProjected(projectedFighters);
    runProjected(projectedModules);
}

// LOCAL calculates this fit in full; PROJECTED and COMMAND are called by another fit, passed as
// the target, to receive this one's effects. Recursion stays bounded: only LOCAL runs projecting
// fits, and COMMAND runs no command fits. The longest chain is therefore LOCAL, then a projecting
// fit, then that fit's boosters, even if fits are linked in a circle.
void Fit::calculateModifiedAttributes(Fit* targetFit, CalcType type) {
    registerEffectsOnce();
    effects::resolveTableNamesOncePerLoad();
    if (memberIndex_) memberIndex_->renew(*this);  // the lists may have changed since the last calculation
    if (logs(spdlog::level::info)) fitLog()->info("Starting fit calculation on: {0}, calc: {1}", repr(), enumName(type));

    // A direct call means that this fit may have changed. Fits it boosts also reset their victims,
    // because a changed bonus alters what they lend. It also makes runLocal true below, so a call
    // without a target always recalculates.
    if (!targetFit) {
        resetDependentCalcs();
        for (const auto& [id, link] : boostedOnto)
            if (auto boosted = link->boosted_fit.lock()) boosted->resetDependentCalcs();
    }

    ProjectedFit* projectionInfo = nullptr;
    if (type == CalcType::PROJECTED && targetFit) {
        if (logs(spdlog::level::debug))
            fitLog()->debug("Calculating projections from {0} to target {1}", repr(), targetFit->repr());
        // Stays null without an identifier or a link, and then nothing is projected further down.
        if (targetFit->ID) projectionInfo = getProjectionInfo(*targetFit->ID);
    }

    // A source lends only its own and its command fits' effects: stores that also hold what
    // was projected onto it, or that hold nothing yet, are calculated afresh.
    const bool runLocal = type == CalcType::LOCAL ? !calculated_ : !sourceReady_;

    // Boosters run before this fit's passes, since their bonuses must be recorded by the time the
    // pass they belong to is reached.
    if (type != CalcType::COMMAND && runLocal && !boostedOf.empty() && ID) {
        for (const auto& boosterFit : commandFits()) {
            CommandFit* info = boosterFit->getCommandInfo(*ID);
            // A fit linked to itself is skipped; otherwise it would start calculating itself in
            // the middle of its own calculation.
            if (!info || !info->active || boosterFit.get() == this) continue;
            boosterFit->calculateModifiedAttributes(this, CalcType::COMMAND);
        }
    }

    Fit& target = targetFit ? *targetFit : *this;

    // Skipped for a source that is ready. If one fit projects onto two others, calculating the
    // first victim fills its stores, and the second can use them as they are.
    if (runLocal) {
        if (logs(spdlog::level::info)) fitLog()->info("Fit is not yet calculated; will be running local calcs for {}", repr());
        clear();
    }

    for (effects::RunTime runTime : kRunTimes) {
        runItems(target, runTime, type, runLocal);
        // The bonuses of a pass act right after the items of that pass, before the next begins. In
        // a COMMAND run, bonuses waiting on this fit are left alone.
        if (type != CalcType::COMMAND && !commandBonuses_.empty()) runCommandBoosts(runTime);
    }
    // All three passes of the source are done before its projected effects act, so that they
    // read its finished attributes (a range its hull lengthens in the normal pass included).
    if (type == CalcType::PROJECTED && projectionInfo)
        for (effects::RunTime runTime : kRunTimes) runProjectionEffects(runTime, target, *projectionInfo);

    if (runLocal) {
        // A command source does not run its own command fits: unless none boosts it, what it
        // holds is neither its full figures nor what it lends as a projection source.
        const bool holdsCommandFits = type != CalcType::COMMAND || !boostedByOthers();
        if (!holdsCommandFits && targetFit && targetFit->ID && boostedOf.count(*targetFit->ID) &&
            logs(spdlog::level::debug))
            fitLog()->debug("{} is in the command listing for COMMAND ({}), do not mark self as calculated (recursive)",
                            targetFit->repr(), repr());
        // A projecting fit that is itself projected on ends with sourceReady_ true and calculated_
        // false: it can lend again, but its own figures still lack that projection.
        sourceReady_ = holdsCommandFits;
        calculated_ = holdsCommandFits && (type == CalcType::LOCAL || !projectedOn());
    }

    if (type == CalcType::LOCAL && ID) {
        for (const auto& source : projectedFits()) {
            ProjectedFit* link = source->getProjectionInfo(*ID);
            if (!link || !link->active) continue;
            // From here on the stores also hold projected effects, so this fit must run afresh
            // before it can lend to another.
            sourceReady_ = false;
            // Self-projection works directly on the finished stores. A PROJECTED call on itself
            // would find sourceReady_ false and clear everything just calculated.
            if (source.get() == this) {
                if (logs(spdlog::level::debug)) fitLog()->debug("Running self-projection for {0}", repr());
                for (effects::RunTime runTime : kRunTimes) runProjectionEffects(runTime, *this, *link);
            } else {
                source->calculateModifiedAttributes(this, CalcType::PROJECTED);
            }
        }
    }
    // Must happen once per calculation and after the last projection: the impedance is multiplied
    // into the entries, and a second call would apply it twice.
    if (type == CalcType::LOCAL) settleReceivedEffects();
    if (logs(spdlog::level::debug)) fitLog()->debug("Done with fit calculation");
}

bool Fit::boostedByOthers() const {
    if (!ID) return false;
    // Uses the same conditions as the loop that runs the command fits, self-links excluded, so
    // both agree on whether bonuses were left out.
    for (const auto& boosterFit : commandFits()) {
        const CommandFit* info = boosterFit->getCommandInfo(*ID);
        if (info && info->active && boosterFit.get() != this) return true;
    }
    return false;
}

bool Fit::projectedOn() const {
    if (!ID) return false;
    for (const auto& source : projectedFits()) {
        // Unlike boostedByOthers, this counts a link from the fit to itself.
        const ProjectedFit* link = source->getProjectionInfo(*ID);
        if (link && link->active) return true;
    }
    return false;
}

void Fit::settleDrains() const {
    if (pendingDrains_.empty()) return;
    const double signature = ship_ ? ship_->getModifiedItemAttr("signatureRadius") : 0.0;
    for (auto& [drain, resolution] : pendingDrains_) {
        // With a signature of 40 against a resolution of 400, a drain of 100 becomes 10; a
        // signature of 500 leaves it at 100. A resolution of 0 means no scaling and avoids the
        // division.
        if (resolution > 0 && ship_) drain.amount *= std::min(1.0, signature / resolution);
        if (drain.amount != 0.0) drains_.push_back(drain);
    }
    // Emptied so that no drain is scaled twice, since drains() also comes through here.
    pendingDrains_.clear();
}

void Fit::settleReceivedEffects() {
    settleDrains();
    // The impedance scales what every remote repair gives this fit (0 receives nothing).
    const double impedance = ship_ ? ship_->getModifiedItemAttr("remoteRepairImpedance", 1.0) : 1.0;
    if (impedance == 1.0) return;
    // Only the amount changes, not the cycle time: at an impedance of 0.5, 300 per 5 seconds
    // becomes 150 per 5 seconds.
    for (auto* list : {&_hullRr, &_armorRr, &_armorRrPreSpool, &_armorRrFullSpool, &_shieldRr})
        for (auto& [amount, cycle] : *list) amount *= impedance;
}

// Runs one pass of this fit's drones, fighters and modules on the target. An amount of 3 runs each
// item three times, as if three such fits were projecting.
void Fit::runProjectionEffects(effects::RunTime runTime, Fit& targetFit, const ProjectedFit& link) {
    auto project = [&](auto& list, std::optional<double> range) {
        for (const auto& item : list) {
            if (!item) continue;
            for (int i = 0; i < link.amount; ++i) {
                // Registered on the target, because the handlers work there, with this fit as the
                // origin.
                targetFit.registerModifier(item.get(), this);
                item->calculateModifiedAttributes(targetFit, runTime, true, range);
            }
        }
    };
    // Drones and fighters act at range 0 whatever the link says; only modules use its projection
    // range.
    project(drones, 0.0);
    project(fighters, 0.0);
    for (const auto& module : modules) {
        if (!module) continue;
        for (int i = 0; i < link.amount; ++i) {
            targetFit.registerModifier(module.get(), this);
            module->calculateModifiedAttributes(targetFit, runTime, true, false, link.projectionRange);
        }
    }
}

// ---------------------------------------------------------------- what handlers use

ModifiedAttributeDict& Fit::extraAttributes() {
    if (!ship_) throw std::logic_error("a fit without a hull has no extra attributes");
    return *ship_->itemModifiedAttributes();
}

// Keeps one entry per buff: the value furthest from 0. After -10, a 12.5 replaces it; a later
// -12.5 is ignored, because a tie keeps the first.
void Fit::addCommandBonus(int warfareBuffID, double value, EffectCarrier* module, const gamedata::Effect* effect,
                          effects::RunTime runTime) {
    std::weak_ptr<EffectCarrier> carrier = module ? module->handle() : std::weak_ptr<EffectCarrier>();
    for (auto& [id, entry] : commandBonuses_) {
        if (id != warfareBuffID) continue;
        // The whole entry is replaced, so value, carrier, effect and run time always belong to the
        // same source.
        if (std::abs(value) > std::abs(entry.value)) entry = {runTime, value, std::move(carrier), effect};
        return;
    }
    commandBonuses_.emplace_back(warfareBuffID, CommandBonus{runTime, value, std::move(carrier), effect});
}

// The source's resolution is read now, but the scaling waits for settleDrains, as later effects
// may still change this fit's signature.
void Fit::addDrain(const EffectCarrier& source, double cycleTime, double capNeed, double clipSize, double reloadTime) {
    pendingDrains_.push_back({{cycleTime, capNeed, clipSize, reloadTime},
                              source.getModifiedItemAttr("energyNeutralizerSignatureResolution")});
}

// Only ties for the highest strength count. Strengths of 10, 10, 20 and 0 in table order give
// "Radar"; 0, 20, 20 and 0 give "Multispectral".
std::string Fit::scanType() const {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"scanMagnetometricStrength", "Magnetometric"},
        {"scanLadarStrength", "Ladar"},
        {"scanRadarStrength", "Radar"},
        {"scanGravimetricStrength", "Gravimetric"}};
    double best = 0.0;
    std::string_view name;
    int ties = 0;
    for (const auto& [attr, label] : kTypes) {
        double v = ship_ ? ship_->getModifiedItemAttr(attr) : 0.0;
        // The empty name makes the first sensor count even at 0. Without a hull all four are 0,
        // which is a tie and gives "Multispectral".
        if (name.empty() || v > best) {
            best = v;
            name = label;
            ties = 1;
        } else if (v == best) {
            ++ties;
        }
    }
    return ties > 1 ? std::string("Multispectral") : std::string(name);
}

double Fit::getPilotSecurity(double lowLimit, double highLimit) {
    double value = pilotSecurity ? *pilotSecurity : character().secStatus();
    // A status that cannot be read stays unreadable (NaN) instead of turning into a limit.
    if (std::isnan(value)) return value;
    // With the default limits, 7.2 gives 5 and -12 gives -10. Comparisons with NaN are false, so
    // without the check above it would come out as the high limit.
    return std::max(lowLimit, std::min(highLimit, value));
}

// ---------------------------------------------------------------- text forms

std::string Fit::repr() const {
    // The address tells apart two objects loaded from the same stored fit.
    return fmt::format("Fit(ID={}, ship={}, name={}) at {}", ID ? std::to_string(*ID) : std::string("None"),
                       ship_ ? ship_->name() : std::string("None"), name, static_cast<const void*>(this));
}

std::string Fit::displayName() const {
    return fmt::format("{} ({})", name, ship_ ? ship_->name() : std::string("None"));
}

// The saved-data rows of a fit are written in fitRows.cpp.

}  // namespace morvast
