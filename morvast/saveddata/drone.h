#pragma once
// A stack of identical drones; `amountActive` of them are launched. A stack may be mutated
// (a mutaplasmid applied to its drones).

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/stats.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class DynamicItem;
}  // namespace gamedata

// A stored drone stack as its rows hold it, for bringing it back.
struct DroneRow {
    int ID = 0;
    int itemID = 0;
    std::optional<int> baseItemID;
    std::optional<int> mutaplasmidID;
    int amount = 0;
    int amountActive = 0;
    bool projected = false;
    std::optional<double> projectionRange;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

class Drone : public EffectCarrier, public db::SavedRecord, public MutatedMixin {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    using MutaplasmidPtr = std::shared_ptr<const gamedata::DynamicItem>;
    using ProfilePtr = std::shared_ptr<const utils::DamageProfile>;

    // std::invalid_argument "Passed item is not a Drone" for anything else. With a base item
    // and mutaplasmid the stack is mutated: its item is `item` merged over the base item, with
    // one mutator per mutated attribute.
    explicit Drone(ItemPtr item, ItemPtr baseItem = nullptr, MutaplasmidPtr mutaplasmid = nullptr);
    // A stored stack brought back from its rows; none (logged) when its item or base item is
    // missing or it is not a drone. Stored mutator values are clamped to the present ranges.
    static std::shared_ptr<Drone> fromStored(const DroneRow& row, const std::vector<MutatorRow>& mutators = {});

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    // The missile the drone launches (its `entityMissileTypeID`), or none.
    const ItemPtr& charge() const { return charge_; }
    const gamedata::Item* chargeItem() const override { return charge_.get(); }
    int itemID() const;
    bool isInvalid() const;

    // Drones in the bay and launched. Assigned directly by the fit's own code; the checked
    // setters refuse out-of-range values with std::invalid_argument
    // ("<value> is not a valid value for amount").
    int amount = 0;
    int amountActive = 0;
    void setAmount(int value);
    void setAmountActive(int value);

    bool projected() const { return projected_; }
    void setProjected(bool projected) { projected_ = projected; }
    bool hasProjectedEffect() const;
    std::optional<double> projectionRange;

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    // ------------------------------------------------------------ what the stack does
    // Milliseconds: the missile launch duration with a charge, else the first non-zero of
    // speed, duration, durationHighisGood; never below 0.
    double cycleTime() const;
    bool dealsDamage() const;
    bool mines() const;
    bool hasAmmo() const { return charge_ != nullptr; }
    // None when the cycle time is 0; drones never reload (the argument is ignored).
    std::optional<utils::CycleInfo> getCycleParameters(std::optional<bool> reloadOverride = std::nullopt) const;

    // Offset (ms) -> damage of one volley of the launched drones.
    std::map<double, utils::DmgTypes> getVolleyParameters(ProfilePtr targetProfile = nullptr) const;
    utils::DmgTypes getVolley(ProfilePtr targetProfile = nullptr) const;
    utils::DmgTypes getDps(ProfilePtr targetProfile = nullptr) const;
    bool isDealingDamage() const;
    bool canDealDamage(bool ignoreState = false) const;

    // Offset (ms) -> repair amounts per cycle; per second.
    std::map<double, utils::RRTypes> getRepAmountParameters(bool ignoreState = false) const;
    utils::RRTypes getRemoteReps(bool ignoreState = false) const;
    bool isRemoteRepping(bool ignoreState = false) const;

    // Units per second mined and drained (the whole stack mines).
    double getMiningYPS(bool ignoreState = false) const;
    double getMiningDPS(bool ignoreState = false) const;

    std::optional<double> maxRange() const;
    std::optional<double> falloff() const;
    std::map<std::string, double> hp() const;
    std::map<std::string, double> ehp() const;
    // Peak passive shield recharge per second; 0 when the recharge rate is 0.
    double calculateShieldRecharge() const;

    // Whether the hull accepts drones of this group; whether the stack may act on the fit.
    bool fits(const Fit& fit) const;
    bool canBeApplied(const Fit& projectedOnto) const;
    // The rule shared with fighter squadrons: an offensive item (other than a capacitor drain)
    // may not act on a hull that disallows offensive modifiers, an assistive one not on a hull
    // that disallows assistance.
    static bool itemCanBeApplied(const gamedata::Item* item, const Fit& projectedOnto);

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false,
                                     std::optional<std::optional<double>> forcedProjRange = std::nullopt);
    void clear() override;

    // A new stack of the same item, mutation, amounts, range and mutator values; not projected,
    // no owner.
    std::shared_ptr<Drone> copy() const;
    // Rebuilds the stack on another item, keeping amounts, range, mutation and mutator values.
    void rebase(ItemPtr item);

    std::string repr() const override;
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;  // column groupID
    std::optional<std::string> created;
    std::optional<std::string> modified;

protected:
    const gamedata::Item* mutationHostItem() const override { return item_.get(); }
    std::unique_ptr<MutatorBase> newMutator() const override { return std::make_unique<MutatorDrone>(); }
    void mutatorsChanged() override;

private:
    Drone() = default;
    void build(const std::vector<MutatorRow>& storedMutators = {});
    const utils::DmgTypes& baseVolley() const;
    struct RepAmounts {
        std::optional<double> shield;
        std::optional<std::pair<double, double>> armorHull;
    };
    const RepAmounts& baseRepAmounts(bool ignoreState) const;
    const std::pair<double, double>& miningStats(bool ignoreState) const;

    ItemPtr item_;
    ItemPtr charge_;
    bool projected_ = false;
    Fit* owner_ = nullptr;

    // Computed on first request after a calculation; dropped by clear().
    struct Caches {
        std::optional<utils::DmgTypes> volley;
        std::optional<RepAmounts> reps[2];                   // by ignoreState
        std::optional<std::pair<double, double>> mining[2];  // yield, drain; by ignoreState
        std::optional<std::map<std::string, double>> ehp;
    };
    mutable Caches caches_;
};

}  // namespace morvast
