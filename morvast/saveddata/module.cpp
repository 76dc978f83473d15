/*
 * Builds modules from game items, loads their charges, runs their effects and stores them as rows.
 * Construction reads slot and hardpoint from the item's effect names and then fills the attribute
 * store. A calculation takes effect lists cached per item and per charge, and filters them by
 * module state, projection and gang. `clear` drops what an earlier calculation left, while a
 * charge change also drops the computed figures. Storing needs an owner fit that already has an
 * ID, and mutators follow the module's row.
 */
#include "morvast/saveddata/module.h"

#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/db/trackedRow.h"
#include "morvast/saveddata/fit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <array>
#include <stdexcept>

namespace morvast {
bool Module::isSystemGroup(std::string_view groupName) {
    static constexpr std::array<std::string_view, 6> kGroups{
        "Effect Beacon", "MassiveEnvironments", "Abyssal Hazards", "Non-Interactable Object",
        "Destructible Effect Beacon", "Sovereignty Hub System Effect Generator Upgrades"};
    for (auto g : kGroups)
        if (g == groupName) return true;
    return false;
}

// The table order decides when an item has several slot effects: one with both "loPower" and
// "hiPower" is LOW. The group is consulted after all slot effects have failed, so a beacon without
// any becomes SYSTEM.
std::optional<FittingSlot> Module::calculateSlot(const gamedata::Item* item) {
    if (!item) return std::nullopt;
    static constexpr std::pair<std::string_view, FittingSlot> kSlots[] = {
        {"rigSlot", FittingSlot::RIG},         {"loPower", FittingSlot::LOW},
        {"medPower", FittingSlot::MED},        {"hiPower", FittingSlot::HIGH},
        {"subSystem", FittingSlot::SUBSYSTEM}, {"serviceSlot", FittingSlot::SERVICE}};
    const auto& effects = item->effects();
    for (const auto& [name, slot] : kSlots)
        if (effects.contains(name)) return slot;
    auto group = item->group();
    if (group && isSystemGroup(group->name)) return FittingSlot::SYSTEM;
    return std::nullopt;
}

Module::Module(ItemPtr item, ItemPtr baseItem, MutaplasmidPtr mutaplasmid) {
    // Comes first because the validity check and everything after it read `item_`, which for a
    // mutated module is the item this call returns.
    item_ = setUpMutation(std::move(item), std::move(baseItem), std::move(mutaplasmid));
    if (!item_ || isInvalid()) throw std::invalid_argument("Passed item is not a Module");
    auto slot = calculateSlot(item_.get());
    hasSlot_ = slot.has_value();
    slot_ = slot.value_or(FittingSlot::SYSTEM);
    const auto& effects = item_->effects();
    if (effects.contains("turretFitted")) hardpoint_ = FittingHardpoint::TURRET;
    else if (effects.contains("launcherFitted")) hardpoint_ = FittingHardpoint::MISSILE;
    state_ = FittingModuleState::ONLINE;
    buildItemStore(baseValuesOf(item_.get()));
    // The mutators are handed to the item store, so the store has to be built before this.
    buildMutators();
}

std::shared_ptr<Module> Module::buildEmpty(FittingSlot slot) {
    // The default constructor is private, which rules out `make_shared` here.
    std::shared_ptr<Module> empty(new Module());
    empty->slot_ = slot;
    empty->hasSlot_ = true;
    empty->state_ = FittingModuleState::OFFLINE;
    return empty;
}

bool Module::setCharge(ItemPtr charge) {
    // A null charge skips the checks, so unloading succeeds even on an empty module.
    if (charge) {
        auto category = charge->category();
        if (!category || category->name != "Charge") return false;
        if (isEmpty() || !isValidCharge(charge.get())) return false;
    }
    loadChargeUnchecked(std::move(charge));
    return true;
}

void Module::loadChargeUnchecked(ItemPtr charge) {
    charge_ = std::move(charge);
    // From here on the module's charge is settled, so the stored ID of one that failed to load
    // must not be written back.
    unloadedChargeID_.reset();
    cache_.reset();
    // The item's modifications were made with the previous charge loaded.
    if (itemStore_) itemStore_->clear();
    if (charge_) buildChargeStore(baseValuesOf(charge_.get()));
    else dropChargeStore();
}

bool Module::isInvalid() const {
    if (isEmpty()) return false;
    auto category = item_->category();
    auto group = item_->group();
    const std::string categoryName = category ? category->name : std::string();
    const std::string groupName = group ? group->name : std::string();
    // Must precede the category test below, which would accept any "Structure Module".
    if (categoryName == "Structure Module" && groupName == "Quantum Cores") return true;
    if (isInvalidMutation()) return true;
    if (categoryName == "Module" || categoryName == "Subsystem" || categoryName == "Structure Module") return false;
    // Outside the three module categories, just the system groups pass: an "Effect Beacon" item is
    // valid, an ordinary charge is not.
    return !isSystemGroup(groupName);
}

// Counts effects that are not active by default as well, unlike the lists used for calculation.
bool Module::hasProjectedEffect() const {
    if (!item_) return false;
    for (const auto& effect : item_->effects())
        if (effect->isType("projected")) return true;
    return false;
}

double Module::reloadTime() const {
    if (item_ && item_->getAttribute("reloadTime")) return getModifiedItemAttr("reloadTime");
    return reloadTimeFallback_.value_or(0.0);
}

std::string Module::itemName() const { return item_ ? item_->name : std::string(); }

ModuleInfo Module::describe() const {
    ModuleInfo info;
    // An item ID of 0 marks an empty module.
    info.itemID = item_ ? item_->ID : 0;
    if (charge_) info.chargeID = charge_->ID;
    info.state = state_;
    info.spoolType = spoolType;
    info.spoolAmount = spoolAmount;
    if (isMutated()) {
        info.baseItemID = baseItemID;
        info.mutaplasmidID = mutaplasmidID;
        for (const auto& [attribute, value] : mutatorValues()) info.mutations[attribute->ID] = value;
    }
    return info;
}

namespace {
// One effect may match several words, so each word has its own bit: active and projected together
// give 4 | 16 = 20.
enum TypeBit : std::uint8_t {
    kOffline = 1,
    kPassive = 2,
    kActive = 4,
    kOverheat = 8,
    kProjected = 16,
    kGang = 32,
};
}  // namespace

const Module::RunEffects& Module::runEffectsOf(const ItemPtr& item, RunEffects& cache) {
    // Compares the pointer, not the contents. Because `of` owns the item, a different item cannot
    // turn up at the same address and pass for the cached one.
    if (cache.of == item) return cache;
    cache.of = item;
    for (auto& list : cache.byRunTime) list.clear();
    if (!item) return cache;
    static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 6> kWords{{
        {"offline", kOffline},
        {"passive", kPassive},
        {"active", kActive},
        {"overheat", kOverheat},
        {"projected", kProjected},
        {"gang", kGang},
    }};
    for (const auto& effect : item->effects()) {
        if (!effect->activeByDefault()) continue;
        std::uint8_t types = 0;
        for (const auto& [word, bit] : kWords)
            if (effect->isType(word)) types |= bit;
        // The run time serves as an index, so its values must stay within the three lists of
        // `byRunTime`.
        cache.byRunTime[static_cast<std::size_t>(effect->runTime())].push_back(RunEffect{effect.get(), types});
    }
    return cache;
}

// Overheat is not decided here: an effect with that bit alone (8) gets false and runs through the
// separate loop of the calculation. An effect with bits 20 is refused at ONLINE and allowed from
// ACTIVE up.
bool Module::stateAllows(std::uint8_t types) const {
    if (types & kOffline) return true;
    if ((types & kPassive) && atLeast(state_, FittingModuleState::ONLINE)) return true;
    if ((types & kActive) && atLeast(state_, FittingModuleState::ACTIVE)) return true;
    return false;
}

void Module::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected, bool gang,
                                         std::optional<std::optional<double>> forcedProjRange) {
    bool projectedMode = projected_ || forceProjected;
    effects::EffectContext context =
        projectedMode ? effects::EffectContext(context::kProjectedModule) : effects::EffectContext(context::kModule);
    // The outer optional tells whether a range was forced at all, the inner one may be none. A
    // forced none therefore gives no range instead of falling back to `projectionRange`.
    std::optional<double> range = forcedProjRange ? *forcedProjRange : projectionRange;
    const auto pass = static_cast<std::size_t>(runTime);

    // The charge counts for a module at home, for one marked projected, and in a gang run. With
    // `forceProjected` set and `gang` false it is skipped.
    if (charge_ && (!projectedMode || (projected_ && !forceProjected) || gang)) {
        for (const RunEffect& e : runEffectsOf(charge_, chargeEffects_).byRunTime[pass]) {
            if (!stateAllows(e.types)) continue;
            if (gang && !(e.types & kGang)) continue;
            runEffect(*e.effect, fit, context::kModuleCharge, range);
        }
    }
    if (!item_) return;
    const auto& effects = runEffectsOf(item_, itemEffects_).byRunTime[pass];
    // Overheat effects run ahead of the others and are left out under `forceProjected`. This loop
    // does not ask for the projected bit, so a module marked projected runs them without it.
    if (state_ == FittingModuleState::OVERHEATED && !forceProjected) {
        for (const RunEffect& e : effects) {
            if (!(e.types & kOverheat)) continue;
            if (gang && !(e.types & kGang)) continue;
            runEffect(*e.effect, fit, context, range);
        }
    }
    for (const RunEffect& e : effects) {
        if (!stateAllows(e.types)) continue;
        if (projectedMode && !(e.types & kProjected)) continue;
        if (gang && !(e.types & kGang)) continue;
        runEffect(*e.effect, fit, context, range);
    }
}

// Effects set the reload fallback and the forced reload, so both must go before a new calculation
// or they would outlast their cause. State and charge stay.
void Module::clear() {
    reloadTimeFallback_.reset();
    forceReload_ = false;
    cache_.reset();
    EffectCarrier::clear();
}

std::shared_ptr<Module> Module::copy() const {
    // ID, owner, position and the projected mark are not carried over; whoever places the copy has
    // to set them.
    std::shared_ptr<Module> out = item_ ? std::make_shared<Module>(item_, baseItem(), mutaplasmid()) : buildEmpty(slot_);
    if (charge_) {
        // Set directly, without the resets of `loadChargeUnchecked`, because the new module has no
        // earlier charge or figures to drop.
        out->charge_ = charge_;
        out->buildChargeStore(baseValuesOf(charge_.get()));
    }
    out->unloadedChargeID_ = unloadedChargeID_;
    out->state_ = state_;
    out->spoolType = spoolType;
    out->spoolAmount = spoolAmount;
    out->projectionRange = projectionRange;
    applyMutatorsTo(*out);
    return out;
}

std::string Module::repr() const {
    if (!item_) return fmt::format("EmptyModule() at {}", static_cast<const void*>(this));
    return fmt::format("Module(ID={}, name={}) at {}", item_->ID, item_->name, static_cast<const void*>(this));
}

void Module::flushTo(SQLite::Database& db) {
    // Without a stored owner there is no `fitID` to write, so the module is silently skipped; the
    // fit has to be stored first.
    if (!owner_ || !owner_->ID) return;
    static constexpr db::Column columns[] = {"fitID",     "itemID",   "baseItemID", "mutaplasmidID",
                                             "dummySlot", "chargeID", "state",      "projected",
                                             "position",  "spoolType", "spoolAmount", "projectionRange"};
    auto itemKey = [](const ItemPtr& item) -> db::SqlValue {
        if (!item) return nullptr;
        return static_cast<std::int64_t>(item->ID);
    };
    // Written for empty modules alone, since an item's slot can be worked out again from its
    // effects.
    const std::optional<int> dummySlot = item_ ? std::nullopt : std::optional<int>(toInt(slot_));
    const std::optional<int> spool = spoolType ? std::optional<int>(toInt(*spoolType)) : std::nullopt;
    // A projected module's place is its index in the fit's projected list, so that the list
    // loads back in its order.
    const std::optional<int> position = projected_ ? modPosition() : position_;
    // The values must follow the order of `columns`, twelve on each side.
    db::writeTrackedRow(db, "modules", "ID", columns,
                        {static_cast<std::int64_t>(*owner_->ID), itemKey(item_), db::optionalValue(baseItemID),
                         db::optionalValue(mutaplasmidID), db::optionalValue(dummySlot),
                         charge_ ? itemKey(charge_) : db::optionalValue(unloadedChargeID_),
                         static_cast<std::int64_t>(toInt(state_)),
                         static_cast<std::int64_t>(projected_ ? 1 : 0), db::optionalValue(position),
                         db::optionalValue(spool), db::optionalValue(spoolAmount), db::optionalValue(projectionRange)},
                        {ID, created, modified, *this});
    // Mutator rows refer to the module's ID, so they wait until its row is written.
    if (ID) flushMutators(db, "mutators", "moduleID", *ID);
}

void Module::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    deleteMutators(db, "mutators", "moduleID", *ID);
    SQLite::Statement q(db, "DELETE FROM modules WHERE ID = ?");
    q.bind(1, *ID);
    q.exec();
    // The ID is passed on before the reset empties it. After the reset, a second call returns at
    // the top.
    db::keepUntilCommit(*this, ID);
    ID.reset();
}

}  // namespace morvast
