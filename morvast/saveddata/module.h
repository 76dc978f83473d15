#pragma once
// A module of a fit (or an empty placeholder of a slot), with its charge. A module lies in
// the fit's module list or, marked projected, in its projected-module list (system effects,
// beacons, other ships' modules).

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"

#include <memory>
#include <optional>
#include <string>

namespace morvast {

namespace gamedata { class Item; }
class DamagePattern;  // the adaptive armor hardener's pattern choice

class Module : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    // The item groups of celestials that only ever act as system effects.
    static bool isSystemGroup(std::string_view groupName);
    // The slot kind an item takes; none for an item that fits no slot.
    static std::optional<FittingSlot> calculateSlot(const gamedata::Item* item);

    // A module of the item (std::invalid_argument when it fits no slot), online when it has a
    // passive or active effect, else offline.
    explicit Module(ItemPtr item);
    // An empty placeholder of a slot.
    static std::shared_ptr<Module> buildEmpty(FittingSlot slot);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    const ItemPtr& charge() const { return charge_; }
    const gamedata::Item* chargeItem() const override { return charge_.get(); }
    // Loads a charge (none unloads); a charge item outside the "Charge" category is refused.
    void setCharge(ItemPtr charge);

    bool isEmpty() const { return !item_; }
    bool isInvalid() const;
    FittingSlot slot() const { return slot_; }
    std::optional<int> position() const { return position_; }
    void setPosition(std::optional<int> position) { position_ = position; }

    FittingModuleState state() const { return state_; }
    void setState(FittingModuleState state) { state_ = state; }
    FittingModuleState carrierState() const override { return state_; }

    bool projected() const { return projected_; }
    void setProjected(bool projected) { projected_ = projected; }
    bool hasProjectedEffect() const;
    bool isExclusiveSystemEffect() const { return false; }
    std::optional<double> projectionRange;

    // Reload: the item's `reloadTime` when the item has it, else what an effect set.
    double reloadTime() const;
    void setReloadTimeFallback(double milliseconds) override { reloadTimeFallback_ = milliseconds; }
    bool forceReload() const { return forceReload_; }
    void setForceReload(bool force) override { forceReload_ = force; }

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    std::string itemName() const;
    ModuleInfo describe() const;

    // `forcedProjRange`: given (possibly as none) by a projecting fit; not given, the module's
    // own projection range applies.
    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false,
                                     bool gang = false,
                                     std::optional<std::optional<double>> forcedProjRange = std::nullopt);
    void clear() override;

    std::shared_ptr<Module> copy() const;
    std::string repr() const override;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<SpoolType> spoolType;
    std::optional<double> spoolAmount;

    // ---- adaptive armor hardener pattern choice (read by effect 4928, set by the fit service)
    // None: adapt to the fit's damage pattern. `disable`: keep the module's own resonances.
    // Otherwise adapt to `pattern`. Not stored: a module built again starts with none.
    struct RahPatternOverride {
        bool disable = false;
        std::shared_ptr<const DamagePattern> pattern;
    };
    std::optional<RahPatternOverride> rahPatternOverride;
    // ---- end adaptive armor hardener pattern choice
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    Module() = default;
    bool stateAllows(const gamedata::Effect& effect) const;

    ItemPtr item_;
    ItemPtr charge_;
    FittingSlot slot_ = FittingSlot::LOW;
    std::optional<int> position_;
    FittingModuleState state_ = FittingModuleState::ONLINE;
    bool projected_ = false;
    std::optional<double> reloadTimeFallback_;
    bool forceReload_ = false;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
