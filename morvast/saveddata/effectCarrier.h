#pragma once
// The common base of every fit content object that runs effects (skill, hull, tactical mode,
// module, drone stack, fighter squadron, implant, booster), and the game effect as the
// attribute store sees it.
//
// A carrier owns (up to) two attribute stores: its item's and its charge's. The fit
// registers a carrier before it runs the carrier's effects; registering hands the stores the
// fit whose calculation is current.

#include "morvast/const.h"
#include "morvast/effectHandlerHelpers.h"
#include "morvast/effects/handler.h"
#include "morvast/modifiedAttributeDict.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class Effect;
}  // namespace gamedata

class Fit;

// A game effect record seen through the store's eyes (resistance of projected effects).
class GameEffectIdentity final : public EffectIdentity {
public:
    explicit GameEffectIdentity(const gamedata::Effect& effect) : effect_(&effect) {}
    int effectID() const override;
    bool isProjected() const override;
    int resistanceID() const override;
    std::string_view resistancePrefix() const override;
    const gamedata::Effect& effect() const { return *effect_; }

private:
    const gamedata::Effect* effect_;
};

// The context words handed to handlers.
namespace context {
inline constexpr std::string_view kSkill[] = {"skill"};
inline constexpr std::string_view kShip[] = {"ship"};
inline constexpr std::string_view kModule[] = {"module"};
inline constexpr std::string_view kModuleCharge[] = {"moduleCharge"};
inline constexpr std::string_view kDrone[] = {"drone"};
inline constexpr std::string_view kDroneCharge[] = {"droneCharge"};
inline constexpr std::string_view kFighter[] = {"fighter"};
inline constexpr std::string_view kImplant[] = {"implant"};
inline constexpr std::string_view kBooster[] = {"booster"};
inline constexpr std::string_view kProjectedModule[] = {"projected", "module"};
inline constexpr std::string_view kProjectedDrone[] = {"projected", "drone"};
inline constexpr std::string_view kProjectedFighter[] = {"projected", "fighter"};
}  // namespace context

// Whether the context holds `word`.
bool contextHas(effects::EffectContext context, std::string_view word);

// The base values of an item's store: its attributes, then `extra` laid over them.
std::shared_ptr<const BaseValues> baseValuesOf(const gamedata::Item* item,
                                               const std::vector<std::pair<AttrKey, double>>& extra = {});

// An item's effects sorted by pass, each list in the item's effect order.
struct EffectsByRunTime {
    std::array<std::vector<const gamedata::Effect*>, 3> lists;
    const std::vector<const gamedata::Effect*>& operator[](effects::RunTime runTime) const {
        return lists[static_cast<std::size_t>(runTime)];
    }
    static EffectsByRunTime of(const gamedata::Item* item);
};

class EffectCarrier : public Afflictor,
                      public HandledItem,
                      public HandledCharge,
                      public ItemAttrShortcut,
                      public ChargeAttrShortcut {
public:
    EffectCarrier() = default;
    EffectCarrier(const EffectCarrier&) = delete;
    EffectCarrier& operator=(const EffectCarrier&) = delete;
    ~EffectCarrier() override = default;

    // The stores; none where the carrier keeps none (a skill, a module without charge).
    ModifiedAttributeDict* itemModifiedAttributes() const override { return itemStore_.get(); }
    ModifiedAttributeDict* chargeModifiedAttributes() const override { return chargeStore_.get(); }

    // The game item and the loaded charge, or none.
    virtual const gamedata::Item* gameItem() const = 0;
    virtual const gamedata::Item* chargeItem() const { return nullptr; }

    // carrier.`a` as handlers read it: the modified value, `dflt` when absent. Skills answer
    // their item's own value (they keep no store).
    virtual double carrierAttr(AttrRef attr, double dflt = 0.0) const { return getModifiedItemAttr(attr, dflt); }
    // The game item's own value of the attribute (no modification), none when it lacks it.
    virtual std::optional<double> itemBaseValue(AttrKey attr) const;
    // The effective level of a skill carrier; none for every other carrier.
    virtual std::optional<int> carrierLevel() const { return std::nullopt; }
    // The module fields that reload handlers set (other carriers ignore them).
    virtual void setReloadTimeFallback(double /*milliseconds*/) {}
    virtual void setForceReload(bool /*force*/) {}
    // Module state; every other carrier counts as active.
    virtual FittingModuleState carrierState() const { return FittingModuleState::ACTIVE; }
    // Fighters: the squadron size; every other carrier 1.
    virtual int carrierAmount() const { return 1; }
    // The fit that holds the carrier, or none.
    virtual Fit* ownerFit() const { return nullptr; }

    // Drops every modification of both stores.
    virtual void clear();
    // "Kind(ID=.., name=..) at 0x.."
    virtual std::string repr() const = 0;

    // Afflictor
    std::optional<int> afflictorItemID() const override;
    ModifiedAttributeDict* afflictorItemAttributes() const override { return itemStore_.get(); }
    CalcFit* afflictorOwner() const override;

    // Hands both stores the fit whose calculation runs now (the fit's `register`).
    void setCalcFit(CalcFit* fit);

    // A handle on this carrier for what outlives one calculation (a fit's pending command
    // bonuses). It reads empty once the carrier has left its fit list or has been destroyed.
    std::weak_ptr<EffectCarrier> handle() const;
    // Empties every handle given out so far: the carrier has left its fit list. A handle
    // taken afterwards is a new one.
    void retireHandles() const { handle_.reset(); }

protected:
    // Runs one effect's handler with this carrier.
    void runEffect(const gamedata::Effect& effect, Fit& fit, effects::EffectContext context,
                   std::optional<double> projectionRange);
    // New stores over the item (and charge) base values; an absent item leaves none.
    void buildItemStore(std::shared_ptr<const BaseValues> base);
    void buildChargeStore(std::shared_ptr<const BaseValues> base);
    void dropChargeStore() { chargeStore_.reset(); }

    std::unique_ptr<ModifiedAttributeDict> itemStore_;
    std::unique_ptr<ModifiedAttributeDict> chargeStore_;

private:
    // Points at this carrier without owning it: its weak handles expire when it is reset,
    // which the carrier's destruction does too.
    mutable std::shared_ptr<EffectCarrier> handle_;
};

// The effect definitions are registered once per process, before any effect record binds its
// handler. Cheap to call again.
void registerEffectsOnce();

}  // namespace morvast
