/*
 * Hands out shared fit objects from the saved data and keeps them calculated, filled with slot
 * placeholders and in states they can hold. `getFit` remembers an object in `loaded_` and prepares
 * it once. Calculations started here go through `recalc`, which does nothing while `deferDepth_`
 * is above zero. Objects held from an earlier data load are dealt with by `followDataLayer`, so it
 * must run before they are used. The current character, pattern and profile are shared state that
 * new fits receive and that several setters replace.
 */
#include "service/fit.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/damagePattern.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace altrix::service {

using morvast::FittingModuleState;

namespace {

const std::shared_ptr<spdlog::logger>& fitLog() {
    static const auto logger = logging::get("service.fit");
    return logger;
}

// The slot is a function-local static so that it exists by the time of its first use, and so that
// `resetForTests` can empty it and `getInstance` can fill it again.
std::unique_ptr<Fit>& instanceSlot() {
    static std::unique_ptr<Fit> instance;
    return instance;
}

std::function<void(int)>& processorDropper() {
    static std::function<void(int)> dropper;
    return dropper;
}

// Where the service finds a stored fit: the saved-data query, which answers the same object
// while it stays in memory.
Fit::FitPtr lookUpFit(int fitID) { return morvast::db::getFit(fitID); }

// A new, unsaved fit holding copies of everything the original holds, linked to the same
// fits that project onto it or boost it (the links are made once the copy has an identifier).
std::shared_ptr<morvast::Fit> copyContents(const morvast::Fit& source) {
    // The ship, mode and item entries are copied into objects of their own, while the character,
    // damage pattern and target profile are handed over as the same shared objects.
    auto copy = std::make_shared<morvast::Fit>(source.ship() ? source.ship()->copy() : nullptr,
                                               morvast::copyFitName(source.name));
    if (source.mode()) copy->setMode(source.mode()->copy());
    copy->characterID = source.characterID;
    if (source.rawCharacter()) copy->setCharacter(source.rawCharacter());
    // The pattern is taken over when the source has an identifier for it, stored or built-in;
    // otherwise the copy keeps what it was constructed with.
    if (source.damagePatternID || source.builtinDamagePatternID) copy->setDamagePattern(source.damagePattern());
    copy->setTargetProfile(source.targetProfile());
    copy->implantLocation = source.implantLocation;
    copy->systemSecurity = source.systemSecurity;
    copy->pilotSecurity = source.pilotSecurity;
    copy->notes = source.notes;

    for (const auto& m : source.modules) {
        if (!m) continue;
        // An empty slot is rebuilt from its slot kind because there is no item to copy. The owner
        // is set before the entry joins the list, since the new entry must refer to the copy and
        // not to the source.
        auto entry = m->isEmpty() ? morvast::Module::buildEmpty(m->slot()) : m->copy();
        entry->setOwner(copy.get());
        copy->modules.appendIgnoreEmpty(std::move(entry));
    }
    for (const auto& d : source.drones)
        if (d) copy->addDrone(d->copy());
    for (const auto& f : source.fighters)
        if (f) copy->addFighter(f->copy());
    for (const auto& c : source.cargo)
        if (c) copy->addCargo(c->copy());
    for (const auto& i : source.implants)
        if (i) copy->addImplant(i->copy());
    for (const auto& b : source.boosters)
        if (b) copy->addBooster(b->copy());
    for (const auto& m : source.projectedModules)
        if (m) copy->addProjectedModule(m->copy());
    for (const auto& d : source.projectedDrones)
        if (d) copy->addProjectedDrone(d->copy());
    for (const auto& f : source.projectedFighters)
        if (f) copy->addProjectedFighter(f->copy());
    return copy;
}

}  // namespace

// One fit object handed out by `getFit`, with its in-memory preparation mark. The service holds
// it: the saved-data layer keeps records only while something holds them, and a fit dropped
// between two requests would lose what is not committed yet and be prepared again.
struct Fit::Loaded {
    std::shared_ptr<morvast::Fit> fit;
    // Set by `getFit` at the end of its first request without `basic`; later requests then return
    // the object without preparing it again.
    bool inited = false;
};

const nlohmann::json& Fit::fittingOptionDefaults() {
    static const nlohmann::json defaults = {
        {"useGlobalCharacter", false},
        {"useCharacterImplantsByDefault", true},
        {"useGlobalDamagePattern", false},
        {"defaultCharacter", nullptr},  // the "All 5" character's identifier, filled in at creation
        {"useGlobalForceReload", false},
        {"colorFitBySlot", false},
        {"rackSlots", true},
        {"rackLabels", true},
        {"compactSkills", true},
        {"showTooltip", true},
        {"showMarketShortcuts", false},
        {"enableGaugeAnimation", true},
        {"openFitInNew", false},
        {"priceSystem", "Jita"},
        {"priceSource", "fuzzwork market"},
        {"showShipBrowserTooltip", true},
        {"marketSearchDelay", 250},
        {"ammoChangeAll", false},
        {"additionsLabels", 1},
        {"expandedMutantNames", false},
    };
    return defaults;
}

Fit& Fit::getInstance() {
    auto& slot = instanceSlot();
    // The slot is filled after the constructor has returned. A constructor that called
    // `getInstance`, even indirectly, would still find it empty and start building another service
    // without end.
    if (!slot) slot.reset(new Fit());
    return *slot;
}

void Fit::resetForTests() {
    // References obtained from `getInstance` dangle after this. The dropper lives outside the
    // service object, so it has to be cleared separately.
    instanceSlot().reset();
    processorDropper() = nullptr;
}

void Fit::setCommandProcessorDropper(std::function<void(int fitID)> dropper) {
    processorDropper() = std::move(dropper);
}

Fit::Fit() {
    // Recorded at construction so that the first `followDataLayer` sees no change and leaves the
    // character read below in place.
    dataLoad_ = morvast::db::gameDataLoadCount();
    pattern_ = DamagePattern::getDamagePattern(std::string_view("Uniform"));
    character_ = morvast::Character::getAll5();
    // The shared defaults are constant, so the character's identifier goes into a copy. When "All
    // 5" has no identifier, the entry stays null.
    nlohmann::json defaults = fittingOptionDefaults();
    if (character_ && character_->ID) defaults["defaultCharacter"] = *character_->ID;
    options_ = SettingsProvider::getInstance().getSettings(OPTIONS_AREA, defaults);
}

// Reads an option as a yes or no. A number counts as on when it is not zero, so 1 is true and 0 is
// false; null and text count as off. A key found neither in the group nor in the defaults makes
// `at` throw.
bool Fit::option(const char* key) const {
    // A group first requested elsewhere with fewer keys falls back to this service's defaults.
    nlohmann::json value = options_->contains(key) ? options_->get(key) : fittingOptionDefaults().at(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    return false;
}

// Compares the load counter with the one last seen, so the usual call costs one comparison. After
// a new load the remembered fits go, and their preparation marks with them, so the next request
// prepares newly loaded objects.
void Fit::followDataLayer() {
    const std::uint64_t load = morvast::db::gameDataLoadCount();
    if (load == dataLoad_) return;
    dataLoad_ = load;
    loaded_.clear();
    // The identifier alone is not enough: another saved-data file may use the same number for a
    // different character. The stored one is taken only when its saved name matches too; otherwise
    // "All 5" replaces it.
    std::shared_ptr<morvast::Character> character;
    if (character_ && character_->ID)
        if (auto stored = morvast::Character::getCharacter(*character_->ID);
            stored && stored->savedName() == character_->savedName())
            character = stored;
    character_ = character ? character : morvast::Character::getAll5();
}

// Entries are matched by object, not by identifier. Each is allocated on its own, so the returned
// reference survives growth of the vector; `getFit` relies on this, as its nested calls may add
// entries while it still holds one.
Fit::Loaded& Fit::remember(const FitPtr& fit) {
    for (auto& entry : loaded_)
        if (entry->fit == fit) return *entry;
    loaded_.push_back(std::make_unique<Loaded>(Loaded{fit, false}));
    return *loaded_.back();
}

void Fit::forget(const morvast::Fit& fit) {
    std::erase_if(loaded_, [&fit](const auto& entry) { return entry->fit.get() == &fit; });
}

// Callers loop over this copy because the work they do on a fit may add or drop entries in
// `loaded_`. The copied pointers also keep the fits alive during the loop.
std::vector<Fit::FitPtr> Fit::loadedFits() {
    std::vector<FitPtr> fits;
    fits.reserve(loaded_.size());
    for (const auto& entry : loaded_) fits.push_back(entry->fit);
    return fits;
}

// ---------------------------------------------------------------- access and calculation

Fit::FitPtr Fit::getFit(FitID fitID, bool projected, bool basic) {
    followDataLayer();
    if (!fitID) return nullptr;
    FitPtr fit = lookUpFit(*fitID);
    if (!fit) return nullptr;
    // Remembered before the `basic` check, so a fit fetched as stored is held in memory too,
    // though its mark stays unset and a later full request still prepares it.
    Loaded& entry = remember(fit);
    if (basic || entry.inited) return fit;

    // The nested calls below pass `projected`, skip this block and therefore do not follow further
    // links. Two fits projected onto each other thus end after one step instead of recursing
    // forever.
    if (!projected) {
        // One level deep: the fits projected onto this one are loaded, not prepared.
        for (const auto& source : fit->projectedFits())
            if (source->ID) getFit(source->ID, true);
        recalc(fit);
        fill(fit);
        if (fit->ignoreRestrictions) {
            // The answers are not needed: asking marks the modules whose restrictions are overridden.
            for (const auto& module : fit->modules)
                if (module && !module->isEmpty()) module->fits(*fit);
        }
        // States the fit cannot hold are lowered; its figures then follow them.
        if (!checkStates(*fit, nullptr).empty()) recalc(fit);
    }
    // The mark follows the commit. If the calculation or the commit throws, the fit stays unmarked
    // and the next request prepares it again.
    morvast::db::commit();
    entry.inited = true;
    return fit;
}

void Fit::recalc(const FitPtr& fit) {
    if (!fit) return;
    // The request is dropped, not queued, and the fit keeps its earlier results. When the scope
    // ends, only the fit named by the scope is recalculated, so a change to another fit needs its
    // own request afterwards.
    if (deferDepth_ > 0) {
        fitLog()->debug("Deferred Recalc");
        return;
    }
    const bool logged = logging::enabled(spdlog::level::info);
    if (logged) fitLog()->info("==========recalc: {0}==========", fit->name);
    const auto start = logged ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // The option is copied in before the calculation, which works from the fit's own flag. Earlier
    // results are then cleared, so that the calculation does not start from them.
    fit->factorReload = option("useGlobalForceReload");
    fit->clear();
    fit->calculateModifiedAttributes();
    if (logged) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        fitLog()->info("==========recalc time: {}==========", took.count());
    }
}

// On a fit's first request `getFit` already calculates it during preparation, and this then
// calculates it once more.
void Fit::recalc(FitID fitID) { recalc(getFit(fitID)); }

std::map<int, morvast::FittingSlot> Fit::fill(const FitPtr& fit) {
    if (!fit) return {};
    return fit->fill();
}

std::map<int, morvast::FittingSlot> Fit::fill(FitID fitID) { return fill(getFit(fitID)); }

// Records the state before each change and then sets the new one, so undo can write the recorded
// values back. An active module at position 3 that may only be online is recorded as 3 with the
// active state and set online. Positions count null entries, which are skipped but not removed.
StateCheck Fit::checkStates(morvast::Fit& fit, const morvast::Module* base) {
    StateCheck changes;
    for (std::size_t i = 0; i < fit.modules.size(); ++i) {
        const auto& module = fit.modules[i];
        if (!module) continue;
        const FittingModuleState state = module->state();
        if (module.get() == base) {
            // The module the user just changed keeps its state against the others of its group,
            // but not against a block from outside: a drive fitted under a warp scrambler goes
            // online as one fitted before the scrambler came does, whatever the order.
            if (state >= FittingModuleState::ACTIVE && module->activationBlocked()) {
                changes.modules.emplace(static_cast<int>(i), state);
                module->setState(FittingModuleState::ONLINE);
            }
            continue;
        }
        // A value from `canHaveState` is the state to use instead, and none means there is no
        // objection. Validity is then checked separately, with online as the fallback for fitted
        // modules.
        if (auto allowed = module->canHaveState(state)) {
            changes.modules.emplace(static_cast<int>(i), state);
            module->setState(*allowed);
        } else if (!module->isValidState(state)) {
            changes.modules.emplace(static_cast<int>(i), state);
            module->setState(FittingModuleState::ONLINE);
        }
    }
    for (std::size_t i = 0; i < fit.projectedModules.size(); ++i) {
        const auto& module = fit.projectedModules[i];
        if (!module) continue;
        const FittingModuleState state = module->state();
        // A projected module is judged against the fit it acts on, so that fit is passed along.
        // Its fallback is offline, where fitted modules fall back to online.
        if (auto allowed = module->canHaveState(state, &fit)) {
            changes.projectedModules.emplace(static_cast<int>(i), state);
            module->setState(*allowed);
        } else if (!module->isValidState(state)) {
            changes.projectedModules.emplace(static_cast<int>(i), state);
            module->setState(FittingModuleState::OFFLINE);
        }
    }
    for (std::size_t i = 0; i < fit.projectedDrones.size(); ++i) {
        const auto& drone = fit.projectedDrones[i];
        // Drones already inactive are skipped, so undo has nothing to restore for them. A stack
        // with 5 active that cannot be applied is recorded as 5 and set to 0.
        if (!drone || drone->amountActive <= 0 || drone->canBeApplied(fit)) continue;
        changes.projectedDrones.emplace(static_cast<int>(i), drone->amountActive);
        drone->amountActive = 0;
    }
    return changes;
}

void Fit::switchFit(FitID fitID) {
    // Fetched without preparation, but kept like every fit handed out.
    FitPtr fit = getFit(fitID, false, true);
    if (!fit) return;
    // The character is replaced only when both the object and the identifier differ. The same
    // stored character held as another object therefore does not cause a recalculation.
    if (option("useGlobalCharacter") && character_ && fit->rawCharacter() != character_ &&
        fit->characterID != character_->ID) {
        // The setter alone is not relied on to mark the results as outdated; the check of
        // `calculated` at the end depends on this flag to start the recalculation.
        fit->setCalculated(false);
        fit->setCharacter(character_);
    }
    // `setDamagePattern` accepts a null pattern and makes it the current one, so there may be
    // nothing to apply here.
    if (option("useGlobalDamagePattern") && fit->damagePattern() != pattern_ && pattern_) {
        fit->setCalculated(false);
        fit->setDamagePattern(pattern_);
    }
    morvast::db::commit();
    if (!fit->calculated()) {
        recalc(fit);
        fill(fit);
    }
}

void Fit::refreshFit(FitID fitID) {
    if (!fitID) return;
    morvast::db::commit();
    // Fetched without preparation because the calculation follows at once; a full request on an
    // unprepared fit would calculate it twice.
    FitPtr fit = getFit(fitID, false, true);
    if (!fit) return;
    recalc(fit);
    fill(fit);
}

Fit::FitPtr Fit::clearFit(FitID fitID) {
    FitPtr fit = getFit(fitID, false, true);
    // The preparation mark is left alone, so a later `getFit` returns an already prepared fit
    // without results. Whoever clears a fit has to ask for its recalculation.
    if (fit) fit->clear();
    return fit;
}

std::shared_ptr<morvast::Module> Fit::getModule(FitID fitID, int position) {
    FitPtr fit = getFit(fitID);
    if (!fit || position < 0 || static_cast<std::size_t>(position) >= fit->modules.size()) return nullptr;
    return fit->modules[static_cast<std::size_t>(position)];
}

// ---------------------------------------------------------------- creating, copying, deleting

int Fit::newFit(int shipID, std::optional<std::string> name) {
    // The members are read directly below, not through the accessors that check the data load, so
    // the check is made here.
    followDataLayer();
    auto fit = morvast::Fit::create(morvast::db::getItem(shipID));
    // Without a name, a ship called "Rifter" gives "New Rifter". An empty string counts as a given
    // name and does not bring in the default.
    fit->name = morvast::fitNameWithinLimit(name ? *name : "New " + fit->ship()->name());
    fit->setDamagePattern(pattern_);
    fit->setTargetProfile(targetProfile_);
    fit->setCharacter(character_);
    fit->booster = booster_;
    fit->implantLocation =
        option("useCharacterImplantsByDefault") ? morvast::ImplantLocation::CHARACTER : morvast::ImplantLocation::FIT;
    // Saved before the calculation, and before the identifier is read at the end: dereferencing it
    // needs a fit that has been given one.
    morvast::db::save(fit);
    recalc(fit);
    fill(fit);
    return *fit->ID;
}

Fit::FitID Fit::copyFit(FitID fitID) {
    FitPtr fit = getFit(fitID, false, true);
    if (!fit) return std::nullopt;
    // Held until the return, so that adding the copy, making its links and committing are not
    // interleaved with other work under the same lock.
    std::lock_guard lock(morvast::db::sd_lock());
    auto copy = copyContents(*fit);
    morvast::db::add(copy);
    // The links need the copy's identifier.
    morvast::db::flush();
    // Links whose source is no longer in memory are skipped. So is a fit projected onto itself: if
    // fit 4 is hit by 4 and 9, the copy is linked to 9 and not to the original.
    for (const auto& [sourceID, link] : fit->victimOf)
        if (auto source = link->source_fit.lock(); source && source != fit)
            copy->addProjectedFit(source, link->amount, link->active, link->projectionRange);
    for (const auto& [boosterID, link] : fit->boostedOf)
        if (auto booster = link->booster_fit.lock(); booster && booster != fit) copy->addCommandFit(booster, link->active);
    morvast::db::add(copy);
    morvast::db::commit();
    return copy->ID;
}

void Fit::deleteFit(FitID fitID) {
    if (!fitID) return;
    // Looked up directly, since `getFit` would calculate and remember a fit that is about to go.
    FitPtr fit = lookUpFit(*fitID);
    if (!fit) return;
    const int deletedID = *fit->ID;

    // The fits that must forget this one: those it projects onto and those it boosts.
    std::vector<FitPtr> touched;
    // Collected before the removal, which may take the links away. A fit that is both projected
    // onto and boosted is listed once, and the deleted fit itself is left out.
    auto collect = [&](const std::shared_ptr<morvast::Fit>& other) {
        if (!other || other == fit || !other->ID) return;
        if (std::find(touched.begin(), touched.end(), other) == touched.end()) touched.push_back(other);
    };
    for (const auto& [id, link] : fit->projectedOnto) collect(link->victim_fit.lock());
    for (const auto& [id, link] : fit->boostedOnto) collect(link->boosted_fit.lock());

    {
        // A delete that fails leaves the fit as it is stored; it is told, and never carried out later.
        SavingWhat what("The fit \"" + fit->name + "\" was not deleted");
        morvast::db::remove(fit);
    }
    // Done after the removal, so a removal that throws leaves the service still holding the fit.
    // The local pointer keeps the object alive until the end of this method.
    forget(*fit);
    // Called before the lock below is taken, so the callback does not run under it. The identifier
    // was saved as a plain number earlier because it is needed after the removal.
    if (auto& dropper = processorDropper()) dropper(deletedID);

    fitLog()->debug("{0} fits to refresh after deleting fit {1}", touched.size(), deletedID);
    std::lock_guard lock(morvast::db::sd_lock());
    for (const auto& other : touched) {
        // Their collections must no longer hold the deleted fit, whether or not the removal
        // already unlinked it in memory.
        other->removeProjectedFit(deletedID);
        other->removeCommandFit(deletedID);
        // Dependent results are only reset here; nothing in this method calculates the touched
        // fits again.
        other->resetDependentCalcs();
    }
    morvast::db::commit();
}

void Fit::editNotes(FitID fitID, const std::optional<std::string>& notes) {
    FitPtr fit = getFit(fitID, false, true);
    if (!fit) return;
    // Notes that read the same (none and empty alike) leave the fit, and its date, alone.
    if (fit->notes.value_or(std::string()) == notes.value_or(std::string())) return;
    fit->notes = notes;
    morvast::db::add(fit);
    morvast::db::commit();
}

// ---------------------------------------------------------------- fit-wide choices

void Fit::changeChar(FitID fitID, FitID charID) {
    // Done before the new choice is stored: a data load noticed later, inside `getFit`, would read
    // `character_` again and could replace what was just chosen.
    followDataLayer();
    if (!charID) return;
    auto character = morvast::Character::getCharacter(*charID);
    if (!character) return;
    // With no fit open the chosen character still becomes the one new fits receive.
    character_ = character;
    FitPtr fit = getFit(fitID);
    if (!fit) return;
    fit->setCharacter(character);
    recalc(fit);
    fill(fit);
}

std::shared_ptr<const morvast::DamagePattern> Fit::getDamagePattern(FitID fitID) {
    // This read has side effects: a fit not yet prepared is calculated, filled and committed on
    // the way.
    FitPtr fit = getFit(fitID);
    return fit ? fit->damagePattern() : nullptr;
}

std::shared_ptr<const morvast::TargetProfile> Fit::getTargetProfile(FitID fitID) {
    FitPtr fit = getFit(fitID);
    return fit ? fit->targetProfile() : nullptr;
}

void Fit::setDamagePattern(FitID fitID, std::shared_ptr<const morvast::DamagePattern> pattern) {
    FitPtr fit = getFit(fitID);
    if (!fit) return;
    // The pointer is copied here and moved into the current choice on the next line; swapping the
    // two would hand the fit an empty pointer.
    fit->setDamagePattern(pattern);
    pattern_ = std::move(pattern);
    morvast::db::add(fit);
    morvast::db::commit();
    recalc(fit);
}

void Fit::setTargetProfile(FitID fitID, std::shared_ptr<const morvast::TargetProfile> profile) {
    FitPtr fit = getFit(fitID);
    if (!fit) return;
    fit->setTargetProfile(std::move(profile));
    morvast::db::add(fit);
    morvast::db::commit();
    recalc(fit);
}

std::set<int> Fit::toggleFactorReload(std::optional<bool> value) {
    const bool on = value ? *value : !option("useGlobalForceReload");
    // Stored before the fits are touched, so a later `recalc`, which reads the option again,
    // arrives at the same value.
    options_->set("useGlobalForceReload", on);
    std::set<int> touched;
    for (const auto& fit : loadedFits()) {
        // Fits without results need no update now, because `recalc` copies the option into them
        // before calculating.
        if (!fit->calculated()) continue;
        fit->factorReload = on;
        fit->clearFactorReloadDependentData();
        if (fit->ID) touched.insert(*fit->ID);
    }
    return touched;
}

std::set<int> Fit::processOverrideToggle() {
    return recalcLoadedWhere([](morvast::Fit&) { return true; });
}

std::set<int> Fit::processTargetProfileChange() {
    return recalcLoadedWhere([](morvast::Fit& fit) { return fit.targetProfile() != nullptr; });
}

// Shared by the handlers that react to edited patterns, profiles, characters and overrides. Fits
// without current results are passed over, and a fit without an identifier is recalculated but
// cannot be reported.
std::set<int> Fit::recalcLoadedWhere(const std::function<bool(morvast::Fit&)>& uses) {
    std::set<int> touched;
    for (const auto& fit : loadedFits()) {
        if (!fit->calculated() || !uses(*fit)) continue;
        recalc(fit);
        if (fit->ID) touched.insert(*fit->ID);
    }
    return touched;
}

std::set<int> Fit::processDamagePatternChange(int patternID) {
    return recalcLoadedWhere([patternID](morvast::Fit& fit) { return fit.damagePatternID == patternID; });
}

std::set<int> Fit::processTargetProfileChange(int profileID) {
    return recalcLoadedWhere([profileID](morvast::Fit& fit) { return fit.targetResistsID == profileID; });
}

std::set<int> Fit::processCharacterChange(const std::set<int>& charIDs) {
    // The set is captured by reference, which works because the predicate is called only while
    // `recalcLoadedWhere` runs. A character without an identifier matches nothing.
    return recalcLoadedWhere([&charIDs](morvast::Fit& fit) {
        const auto flown = fit.character().ID;
        return flown && charIDs.count(*flown) > 0;
    });
}

std::set<int> Fit::releaseDeletedChoices() {
    followDataLayer();
    // The saved fits are released from the deleted choices first, then the current choices are
    // replaced, and the calculations come last so that they work with the replacements.
    const auto released = morvast::db::releaseRemovedChoices();
    if (character_ && character_->ID && !morvast::Character::getCharacter(*character_->ID))
        character_ = morvast::Character::getAll5();
    // Asked of the file: a pattern or profile cleared with its whole table may still be held.
    if (pattern_ && !pattern_->builtin && pattern_->ID && !morvast::db::getDamagePattern(*pattern_->ID, false))
        pattern_ = DamagePattern::getDamagePattern(std::string_view("Uniform"));
    // Built-in profiles and those without an identifier have no stored row to look for. There is
    // no default profile, so a deleted one gives way to none.
    if (targetProfile_ && !targetProfile_->builtin && targetProfile_->ID &&
        !morvast::db::getTargetProfile(*targetProfile_->ID, false))
        targetProfile_.reset();
    std::set<int> touched;
    for (const auto& fit : released) {
        if (!fit->calculated()) continue;
        recalc(fit);
        if (fit->ID) touched.insert(*fit->ID);
    }
    fitLog()->debug("{0} fits recalculated after a deletion", touched.size());
    return touched;
}

// ---------------------------------------------------------------- deferred recalculation

Fit::DeferRecalc::DeferRecalc(FitID fitID) : fitID_(fitID) { ++getInstance().deferDepth_; }

// The depth is lowered first, or the recalculation below would itself be dropped. With nested
// scopes, the inner one goes from 2 to 1 and its request is still ignored; the outer one reaches 0
// and recalculates its own fit.
Fit::DeferRecalc::~DeferRecalc() {
    auto& service = getInstance();
    --service.deferDepth_;
    // A destructor is noexcept by default, so an exception leaving it would end the program; a
    // failed calculation is logged instead.
    try {
        service.recalc(fitID_);
    } catch (const std::exception& e) {
        fitLog()->error("Recalculation after a deferred scope failed: {0}", e.what());
    }
}

}  // namespace altrix::service
