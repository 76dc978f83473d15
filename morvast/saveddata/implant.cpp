/*
 * Builds implants and boosters from game items, applies their effects to a fit and keeps them in
 * the SQLite database. Both check the item before taking it over, then fill the attribute store
 * and read the slot from an attribute of the item. A booster also carries a list of side effects
 * with switches, and a list of effect identifiers whose stored rows must go; building the booster
 * keeps the two lists apart, and saving works through both. Objects can come from a new item, from
 * stored values, from a copy or from a rebase onto another item. Saving a booster requires an
 * owning fit that already has an ID.
 */
#include "morvast/saveddata/implant.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/db/trackedRow.h"
#include "morvast/saveddata/fit.h"
#include "morvast/utils/float.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace morvast {
namespace {

auto implantLog() {
    static auto logger = altrix::logging::get("saveddata.implant");
    return logger;
}

// The implants row of an implant (its link to a fit, character or set is its owner's).
void writeImplantRow(SQLite::Database& db, const db::SavedRecord& owner, std::optional<int>& ID,
                     std::optional<std::string>& created, std::optional<std::string>& modified, int itemID,
                     bool active) {
    static constexpr db::Column columns[] = {"itemID", "active"};
    db::writeTrackedRow(db, "implants", "ID", columns,
                        {static_cast<std::int64_t>(itemID), static_cast<std::int64_t>(active ? 1 : 0)},
                        {ID, created, modified, owner});
}

}  // namespace

// ---------------------------------------------------------------- implants

Implant::Implant(ItemPtr item) { build(std::move(item)); }

// Shared by the constructor, fromStored and rebase. Both checks come before the first assignment,
// so an unsuitable item throws and leaves the implant as it was.
void Implant::build(ItemPtr item) {
    if (!item || !item->categoryNamed("Implant")) throw std::invalid_argument("Passed item is not an Implant");
    auto implantness = item->getAttribute("implantness");
    if (!implantness) throw std::invalid_argument("Passed item is not an implant");
    item_ = std::move(item);
    itemID_ = item_->ID;
    slot_ = static_cast<int>(*implantness);
    buildItemStore(baseValuesOf(item_.get()));
    // Groups the effects by run time once per item, so that calculateModifiedAttributes can go
    // straight to the group it is asked for. It has to be redone whenever item_ changes.
    effects_ = EffectsByRunTime::of(item_.get());
}

std::shared_ptr<Implant> Implant::fromStored(int ID, int itemID, bool active, std::optional<std::string> created,
                                             std::optional<std::string> modified) {
    auto item = db::getItem(itemID);
    if (!item) {
        implantLog()->error("Item (id: {0}) does not exist", itemID);
        return nullptr;
    }
    // The default constructor is private, which rules out std::make_shared here.
    std::shared_ptr<Implant> implant(new Implant());
    try {
        implant->build(std::move(item));
    } catch (const std::invalid_argument&) {
        implantLog()->error("Item (id: {0}) is not an Implant", itemID);
        return nullptr;
    }
    implant->ID = ID;
    implant->active = active;
    implant->created = std::move(created);
    implant->modified = std::move(modified);
    return implant;
}

bool Implant::isInvalid() const { return !item_ || !item_->categoryNamed("Implant"); }

// The twin gets no ID and no timestamps, so it does not stand for the stored row of the original.
std::shared_ptr<Implant> Implant::copy() const {
    auto twin = std::make_shared<Implant>(item_);
    twin->active = active;
    return twin;
}

void Implant::rebase(ItemPtr item) { build(std::move(item)); }

std::string Implant::itemName() const { return item_ ? item_->name : std::string(); }

void Implant::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    // An implant acts on its own pilot's fit and has no projected form, so a projected run does
    // nothing.
    if (forceProjected || !active) return;
    for (const gamedata::Effect* effect : effects_[runTime])
        if (effect->isType("passive") && effect->activeByDefault())
            runEffect(*effect, fit, context::kImplant, std::nullopt);
}

std::string Implant::repr() const {
    return fmt::format("Implant(ID={}, name={}) at {}", itemID_, itemName(), static_cast<const void*>(this));
}

void Implant::flushTo(SQLite::Database& db) { writeImplantRow(db, *this, ID, created, modified, itemID_, active); }

void Implant::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    // The rows that link to the implant go before the implant's own row, so no link is left
    // pointing at a missing implant. All four statements take the same single parameter.
    for (const char* sql : {"DELETE FROM fitImplants WHERE implantID = ?", "DELETE FROM charImplants WHERE implantID = ?",
                            "DELETE FROM implantSetMap WHERE implantID = ?", "DELETE FROM implants WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    // Has to come before the reset, while ID still holds the value to be kept.
    db::keepUntilCommit(*this, ID);
    ID.reset();
}

// ---------------------------------------------------------------- boosters

BoosterSideEffect::BoosterSideEffect(std::shared_ptr<const gamedata::Effect> e, Booster* owner)
    : effect(std::move(e)), effectID(effect ? effect->ID : 0), booster(owner) {}

// An empty string means there is no effect, no such setting, or a setting that is not text.
std::string BoosterSideEffect::attr() const {
    if (!effect) return {};
    auto setting = effect->getattr("attr");
    if (setting && std::holds_alternative<std::string>(*setting)) return std::get<std::string>(*setting);
    return {};
}

std::string BoosterSideEffect::name() const {
    // Without a booster to read from, the penalty shows as 0.
    double penalty = booster ? booster->getModifiedItemAttr(attr()) : 0.0;
    penalty = utils::roundToPrec(penalty, 5);
    std::string label;
    if (effect) {
        const effects::EffectHandlerDef* def = effect->definition();
        label = def && def->displayName ? *def->displayName : effect->name;
    }
    // Whole numbers print without decimals ("-10"), others in their shortest form ("-12.5").
    return fmt::format("{}% {}", penalty, label);
}

Booster::Booster(ItemPtr item) { init(std::move(item)); }

void Booster::init(ItemPtr item) {
    if (!item || !item->groupNamed("Booster")) throw std::invalid_argument("Passed item is not a Booster");
    if (!item->getAttribute("boosterness")) throw std::invalid_argument("Passed item is not a booster");
    item_ = std::move(item);
    itemID_ = item_->ID;
    // Marks all old side effects for removal; build then strikes out those the new item has as
    // well. Going from effects 10 and 11 to 11 and 12, the list holds 10 and 11 first and just 10
    // after build.
    for (const auto& side : sideEffects_) removedSideEffects_.push_back(side.effectID);
    // Must be done before build, which compares the size of this list with the item's side
    // effects.
    sideEffects_ = freshSideEffects();
    build();
}

std::vector<BoosterSideEffect> Booster::freshSideEffects() {
    std::vector<BoosterSideEffect> fresh;
    // Each side effect points back to this booster, from which name reads the penalty. The list
    // therefore cannot simply be handed to another booster.
    for (const auto& effect : item_->effects())
        if (effect->isType("boosterSideEffect")) fresh.emplace_back(effect, this);
    return fresh;
}

// Expects item_ to be set and checked, as it does no checking of its own; init and fromStored both
// see to that.
void Booster::build() {
    buildItemStore(baseValuesOf(item_.get()));
    slot_ = static_cast<int>(item_->getAttribute("boosterness", 0.0));
    // When the item's side effects changed since they were stored, start again, all off.
    std::size_t count = 0;
    for (const auto& effect : item_->effects())
        if (effect->isType("boosterSideEffect")) ++count;
    // After init the numbers agree, so this matters for stored boosters. With two stored switches
    // and an item that now has three side effects, the two are marked for removal and three new
    // ones begin switched off.
    if (count != sideEffects_.size()) {
        for (const auto& side : sideEffects_) removedSideEffects_.push_back(side.effectID);
        sideEffects_ = freshSideEffects();
    }
    // A side effect still in use must not stay marked, or flushTo would delete its row just before
    // writing it again.
    for (const auto& side : sideEffects_) std::erase(removedSideEffects_, side.effectID);
}

std::shared_ptr<Booster> Booster::fromStored(int ID, int itemID, bool active,
                                             const std::vector<std::pair<int, bool>>& sideEffects,
                                             std::optional<std::string> created, std::optional<std::string> modified) {
    auto item = db::getItem(itemID);
    if (!item) {
        implantLog()->error("Item (id: {0}) does not exist", itemID);
        return nullptr;
    }
    // Checked here because init is bypassed: it would replace the stored switches with new ones
    // that are off.
    if (!item->groupNamed("Booster") || !item->getAttribute("boosterness")) {
        implantLog()->error("Item (id: {0}) is not a Booster", itemID);
        return nullptr;
    }
    std::shared_ptr<Booster> booster(new Booster());
    booster->item_ = std::move(item);
    booster->itemID_ = itemID;
    booster->ID = ID;
    booster->active = active;
    booster->created = std::move(created);
    booster->modified = std::move(modified);
    for (const auto& [effectID, on] : sideEffects) {
        std::shared_ptr<const gamedata::Effect> effect;
        for (const auto& e : booster->item_->effects())
            if (e->ID == effectID) effect = e;
        // A stored effect the item no longer has is logged but still added, so it counts in
        // build's comparison and its identifier is known if its row has to be deleted.
        if (!effect) implantLog()->error("Effect (id: {0}) does not exist", effectID);
        BoosterSideEffect side(effect, booster.get());
        // Set again because the constructor leaves 0 when there is no effect.
        side.effectID = effectID;
        side.active = on;
        booster->sideEffects_.push_back(std::move(side));
    }
    // Has to follow the loop: with the stored switches not yet in place, the count would differ
    // and they would all be lost.
    booster->build();
    return booster;
}

bool Booster::isInvalid() const { return !item_ || !item_->groupNamed("Booster"); }

std::vector<const gamedata::Effect*> Booster::activeSideEffectEffects() const {
    std::vector<const gamedata::Effect*> out;
    for (const auto& side : sideEffects_)
        if (side.active && side.effect) out.push_back(side.effect.get());
    return out;
}

std::shared_ptr<Booster> Booster::copy() const {
    auto twin = std::make_shared<Booster>(item_);
    twin->active = active;
    // The twin's constructor has made its own side effects pointing to the twin, so only the
    // switches are carried over, matched by effect identifier. The owner is not copied, and until
    // one is set flushTo writes nothing.
    for (auto& side : twin->sideEffects_)
        for (const auto& mine : sideEffects_)
            if (mine.effectID == side.effectID) side.active = mine.active;
    return twin;
}

void Booster::rebase(ItemPtr item) {
    // Saved before init, which replaces the list. If effect 11 was on and the new item has it too,
    // it is on again afterwards; side effects that are new stay off.
    std::map<int, bool> switches;
    for (const auto& side : sideEffects_) switches[side.effectID] = side.active;
    init(std::move(item));
    for (auto& side : sideEffects_)
        if (auto it = switches.find(side.effectID); it != switches.end()) side.active = it->second;
}

std::string Booster::itemName() const { return item_ ? item_->name : std::string(); }

BoosterInfo Booster::describe() const {
    BoosterInfo info{itemID_, active, {}};
    for (const auto& side : sideEffects_) info.sideEffects[side.effectID] = side.active;
    return info;
}

void Booster::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    if (forceProjected || !active || !item_) return;
    for (const auto& effect : item_->effects()) {
        if (effect->runTime() != runTime) continue;
        bool side = effect->isType("boosterSideEffect");
        if (!side && !effect->isType("passive")) continue;
        // A side effect runs only when its switch is on, and need not be passive. Other effects
        // need to be passive and have no switch.
        if (side) {
            bool on = false;
            for (const auto& s : sideEffects_)
                if (s.effectID == effect->ID) on = s.active;
            if (!on) continue;
        }
        runEffect(*effect, fit, context::kBooster, std::nullopt);
    }
}

std::string Booster::repr() const {
    if (!item_) return fmt::format("Booster(ID={}) at {}", itemID_, static_cast<const void*>(this));
    return fmt::format("Booster(ID={}, name={}) at {}", itemID_, itemName(), static_cast<const void*>(this));
}

void Booster::flushTo(SQLite::Database& db) {
    // The row holds the fit's ID, so the fit must have been saved before its boosters.
    if (!owner_ || !owner_->ID) return;
    static constexpr db::Column columns[] = {"itemID", "fitID", "active"};
    db::writeTrackedRow(db, "boosters", "ID", columns,
                        {static_cast<std::int64_t>(itemID_), static_cast<std::int64_t>(*owner_->ID),
                         static_cast<std::int64_t>(active ? 1 : 0)},
                        {ID, created, modified, *this});
    for (int effectID : removedSideEffects_) {
        SQLite::Statement drop(db, "DELETE FROM boosterSideEffects WHERE boosterID = ? AND effectID = ?");
        // ID is read without a check from here on, so writeTrackedRow must have left it set, also
        // for a booster saved for the first time.
        drop.bind(1, *ID);
        drop.bind(2, effectID);
        drop.exec();
    }
    // Handed over before the list is cleared, while the identifiers are still in it.
    db::keepUntilCommit(*this, removedSideEffects_);
    removedSideEffects_.clear();
    if (sideEffects_.empty()) return;
    // The upsert lets a repeated save change the switch in an existing row instead of failing on
    // the duplicate. It needs a unique key over boosterID and effectID.
    auto side = db::reusedStatement(db, "INSERT INTO boosterSideEffects (boosterID, effectID, active) VALUES (?, ?, ?) "
                                        "ON CONFLICT (boosterID, effectID) DO UPDATE SET active = excluded.active");
    for (const auto& s : sideEffects_) {
        // SQLite accepts new bindings only after a reset, and the statement may also have been
        // used before. All three parameters are bound anew each time, so no old value carries
        // over.
        side->reset();
        side->bind(1, *ID);
        side->bind(2, s.effectID);
        side->bind(3, s.active ? 1 : 0);
        side->exec();
    }
}

void Booster::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    // The side-effect rows refer to the booster and therefore go first.
    for (const char* sql : {"DELETE FROM boosterSideEffects WHERE boosterID = ?", "DELETE FROM boosters WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    db::keepUntilCommit(*this, ID);
    ID.reset();
}

}  // namespace morvast
