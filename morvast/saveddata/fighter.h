#pragma once
// A fighter squadron and its abilities: each effect of the fighter item is one ability that
// the user switches on or off. Abilities that spend charges make the whole squadron pause to
// refuel and rearm once the most limited of them runs out.

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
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
class Effect;
}  // namespace gamedata

class Fighter;

struct FighterAbility {
    using ProfilePtr = std::shared_ptr<const utils::DamageProfile>;

    // Switched off.
    explicit FighterAbility(std::shared_ptr<const gamedata::Effect> effect, Fighter* fighter = nullptr);

    std::shared_ptr<const gamedata::Effect> effect;
    int effectID = 0;
    bool active = false;
    Fighter* fighter = nullptr;

    // The definition's display name, else the effect's name.
    std::string name() const;
    // The definition's attribute prefix (empty when it has none).
    std::string attrPrefix() const;
    bool grouped() const;
    bool hasCharges() const;
    bool dealsDamage() const;
    // Milliseconds: the squadron's modified `<prefix>Duration`.
    double cycleTime() const;
    // Shots before rearming (0: unlimited); only abilities with charges are limited.
    int numShots() const;
    // Refuelling plus, for abilities with charges, rearming the spent shots (ms).
    double getReloadTime(std::optional<int> spentShots = std::nullopt) const;
    double reloadTime() const { return getReloadTime(); }
    utils::DmgTypes getVolley(ProfilePtr targetProfile = nullptr) const;
    // Zero for a volley without damage or a cycle time that is not positive.
    utils::DmgTypes getDps(ProfilePtr targetProfile = nullptr, std::optional<double> cycleTimeOverride = std::nullopt) const;
    void clear() {}
};

// A stored squadron as its rows hold it, for bringing it back.
struct FighterRow {
    int ID = 0;
    int itemID = 0;
    bool active = true;
    int amount = -1;
    bool projected = false;
    std::optional<double> projectionRange;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    std::vector<std::pair<int, bool>> abilities;  // effect identifier -> switched on
};

class Fighter : public EffectCarrier, public db::SavedRecord {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    using ProfilePtr = std::shared_ptr<const utils::DamageProfile>;
    using CyclePlans = std::map<int, std::shared_ptr<const utils::CycleBase>>;

    // Shots and rearm time per shot of abilities with charges, by squadron role.
    static int numShotsOfRole(int role);
    static double rearmTimeOfRole(int role);

    // std::invalid_argument "Passed item is not a Fighter" for anything else. The default
    // abilities are switched on.
    explicit Fighter(ItemPtr item);
    // A stored squadron brought back from its rows; none (logged) when its item is missing or
    // not a fighter. When the item's effects changed since it was saved, every ability starts
    // switched off.
    static std::shared_ptr<Fighter> fromStored(const FighterRow& row);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    // The bomb the squadron launches, or none.
    const ItemPtr& charge() const { return charge_; }
    const gamedata::Item* chargeItem() const override { return charge_.get(); }
    bool hasAmmo() const { return charge_ != nullptr; }
    int itemID() const;
    bool isInvalid() const;
    // The tube kind, from the squadron type; none when no type matches.
    std::optional<FittingSlot> slot() const { return slot_; }

    bool active = true;
    // The stored amount; -1 means a full squadron.
    int amountStored = -1;
    // The number of fighters: the maximum size for a full squadron, else the stored amount.
    int amount() const;
    // Stores the whole part, not below 0; -1 once it reaches the maximum size.
    void setAmount(double value);
    int fighterSquadronMaxSize() const;
    int carrierAmount() const override { return amount(); }
    std::vector<FighterAbility>& abilities() { return abilities_; }
    const std::vector<FighterAbility>& abilities() const { return abilities_; }

    bool projected() const { return projected_; }
    void setProjected(bool projected) { projected_ = projected; }
    bool hasProjectedEffect() const;
    std::optional<double> projectionRange;

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    // ------------------------------------------------------------ damage
    bool canDealDamage(bool ignoreState = false, bool ignoreAbilityState = false) const;
    bool isDealingDamage() const;
    // Ability effect identifier -> (offset ms -> volley); empty when inactive or empty.
    std::map<int, std::map<double, utils::DmgTypes>> getVolleyParametersPerEffect(ProfilePtr targetProfile = nullptr) const;
    std::map<int, utils::DmgTypes> getVolleyPerEffect(ProfilePtr targetProfile = nullptr) const;
    utils::DmgTypes getVolley(ProfilePtr targetProfile = nullptr) const;
    std::map<int, utils::DmgTypes> getDpsPerEffect(ProfilePtr targetProfile = nullptr) const;
    utils::DmgTypes getDps(ProfilePtr targetProfile = nullptr) const;

    // Ability effect identifier -> cycle plan (abilities with a positive cycle time only).
    CyclePlans getCycleParametersPerEffectInfinite() const;
    CyclePlans getCycleParametersPerEffect(std::optional<bool> reloadOverride = std::nullopt) const;
    CyclePlans getCycleParametersPerEffectOptimizedDps(ProfilePtr targetProfile = nullptr,
                                                       std::optional<bool> reloadOverride = std::nullopt) const;

    std::optional<double> maxRange() const;
    std::optional<double> falloff() const;
    std::map<std::string, double> hp() const;
    std::map<std::string, double> ehp() const;
    double calculateShieldRecharge() const;

    // The hull has a tube of the squadron's kind; whether the squadron may act on the fit.
    bool fits(const Fit& fit) const;
    bool canBeApplied(const Fit& projectedOnto) const;

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false,
                                     std::optional<std::optional<double>> forcedProjRange = std::nullopt);
    void clear() override;

    // A new squadron of the same item, amount, switches and range; not projected, no owner.
    std::shared_ptr<Fighter> copy() const;
    // Rebuilds the squadron on another item, keeping the amount, `active`, the range and the
    // switches of the abilities both items have.
    void rebase(ItemPtr item);

    std::string repr() const override;
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;  // column groupID
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    Fighter() = default;
    void init(ItemPtr item);
    void build();
    void switchOnDefaults();
    CyclePlans cyclePlansWithRefuel() const;
    static double totalDps(const Fighter& fighter, const CyclePlans& plans, const ProfilePtr& profile);
    std::map<int, utils::DmgTypes> dpsUnder(const CyclePlans& plans, const ProfilePtr& profile) const;

    ItemPtr item_;
    ItemPtr charge_;
    std::optional<FittingSlot> slot_;
    std::vector<FighterAbility> abilities_;
    std::vector<int> removedAbilities_;  // effect identifiers whose stored rows go with the next write
    bool projected_ = false;
    Fit* owner_ = nullptr;

    struct Caches {
        std::optional<std::map<int, utils::DmgTypes>> volleys;
        std::optional<std::map<std::string, double>> ehp;
    };
    mutable Caches caches_;
};

}  // namespace morvast
