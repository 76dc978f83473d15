#pragma once
// A module of a fit (or an empty placeholder of a slot), with its charge. A module lies in
// the fit's module list or, marked projected, in its projected-module list (system effects,
// beacons, other ships' modules).

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/utils/spoolSupport.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class DynamicItem;
}  // namespace gamedata
class DamagePattern;  // the adaptive armor hardener's pattern choice
namespace utils {
class CycleBase;
class DamageProfile;
class DmgTypes;
struct RRTypes;
}  // namespace utils

class Module : public EffectCarrier, public db::SavedRecord, public MutatedMixin {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    using MutaplasmidPtr = std::shared_ptr<const gamedata::DynamicItem>;
    // The item groups of celestials that only ever act as system effects.
    static bool isSystemGroup(std::string_view groupName);
    // The slot kind an item takes; none for an item that fits no slot.
    static std::optional<FittingSlot> calculateSlot(const gamedata::Item* item);
    // The highest state a newly added module of the item takes: active when the item can be
    // activated and its `activationBlocked` is not above 0, else online.
    static FittingModuleState activeStateLimit(const gamedata::Item* item);

    // A module of the item, online (std::invalid_argument "Passed item is not a Module" for an
    // item outside the module, subsystem and structure-module categories and the system
    // groups, and for a quantum core). With a base item and mutaplasmid the module is mutated:
    // its item is `item` merged over the base item, with one mutator per mutated attribute.
    explicit Module(ItemPtr item, ItemPtr baseItem = nullptr, MutaplasmidPtr mutaplasmid = nullptr);
    // ---- mutated modules: a stored module of `item` brought back with its mutation; none
    // (logged) when the base item is missing or the module is invalid. Stored mutator values
    // are clamped to the present ranges.
    static std::shared_ptr<Module> fromStored(ItemPtr item, std::optional<int> baseItemID,
                                              std::optional<int> mutaplasmidID,
                                              const std::vector<MutatorRow>& mutators = {});
    // ---- end mutated modules
    // An empty placeholder of a slot.
    static std::shared_ptr<Module> buildEmpty(FittingSlot slot);

    const ItemPtr& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    const ItemPtr& charge() const { return charge_; }
    const gamedata::Item* chargeItem() const override { return charge_.get(); }
    // Loads a charge (none unloads). A charge the module does not take (outside the "Charge"
    // category, or refused by `isValidCharge`) is refused: false, and nothing changes.
    bool setCharge(ItemPtr charge);
    // Loads a charge without asking whether the module takes it: a module rebuilt from a record
    // gets its recorded charge back, and the command that rebuilt it checks the charge itself.
    void loadChargeUnchecked(ItemPtr charge);
    // The stored charge that did not load (its type left the game data, or the module no longer
    // takes it): written back as stored until the charge is set, so it loads again once the
    // game data has it.
    const std::optional<int>& unloadedChargeID() const { return unloadedChargeID_; }
    void keepUnloadedCharge(int chargeID) { unloadedChargeID_ = chargeID; }

    bool isEmpty() const { return !item_; }
    bool isInvalid() const;
    // The slot kind; an item with none of the slot effects has no slot kind (`hasSlot` false)
    // and reports SYSTEM here, which no hull has slots of.
    FittingSlot slot() const { return slot_; }
    bool hasSlot() const { return hasSlot_; }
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
    // Puts another item (a variant) in this module's place: same identity, position and owner;
    // the state, spool choice and range stay, the charge only when the new item takes it.
    // std::invalid_argument "Passed item is not a Module" (nothing changed) for a non-module.
    void rebase(ItemPtr item);
    std::string repr() const override;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<SpoolType> spoolType;
    std::optional<double> spoolAmount;

    // ---- adaptive armor hardener pattern choice (read by effect 4928, set by the fit service)
    // None: adapt to the fit's damage pattern. `disable`: keep the module's own resonances.
    // Otherwise adapt to `pattern`. Not stored with the fit: a module loaded again starts with
    // none (the fit commands carry it in the module record when they rebuild a module).
    using RahPatternOverride = morvast::RahPatternOverride;
    std::optional<RahPatternOverride> rahPatternOverride;
    // ---- end adaptive armor hardener pattern choice
    std::optional<std::string> created;
    std::optional<std::string> modified;

protected:
    // ---- mutated modules
    const gamedata::Item* mutationHostItem() const override { return item_.get(); }
    std::unique_ptr<MutatorBase> newMutator() const override { return std::make_unique<MutatorModule>(); }
    void mutatorsChanged() override;
    // ---- end mutated modules

private:
    Module() = default;
    // Hands the mutators to the item store and completes the set for the mutaplasmid.
    void buildMutators();

    // ------------------------------------------------ slots, states and fitting checks
public:
    FittingHardpoint hardpoint() const { return hardpoint_; }
    // The modified `volume` is at least 4000.
    bool isCapitalSize() const;
    // Whether the owner's projected-module list holds the module (false without owner).
    bool isProjected() const;
    // The index in the fit's projected-module list when projected, else in its module list;
    // none when there is no fit or the list does not hold the module.
    std::optional<int> getModPosition(const Fit* fit) const;
    std::optional<int> modPosition() const { return getModPosition(owner_); }

    // Whether the module alone may take the state (a value outside -1 to 2 never).
    bool isValidState(int state) const;
    bool isValidState(FittingModuleState state) const { return isValidState(toInt(state)); }
    // The highest valid state, not above `proposedState` when one is given.
    FittingModuleState getMaxState(std::optional<FittingModuleState> proposedState = std::nullopt) const;
    // Whether the fit as calculated blocks the module's activation (its modified
    // `activationBlocked` is above 0: a scrambled microwarpdrive, say).
    bool activationBlocked() const;
    // None when the state is allowed next to the fit's other modules (or, with `projectedOnto`,
    // on that target); otherwise the highest state the module may keep.
    std::optional<FittingModuleState> canHaveState(FittingModuleState state, const Fit* projectedOnto = nullptr) const;
    // The state a click ("right", "ctrl", anything else is a plain click) or a proposed state
    // gives the module.
    static FittingModuleState getProposedState(const Module& module, std::string_view click,
                                               std::optional<FittingModuleState> proposedState = std::nullopt);
    // The first check that keeps the module off the fit (None when it may sit there): its slot,
    // the slot count, then (unless the fit ignores restrictions) hull, size, subsystem, rig
    // size, group and hardpoint limits. A module the fit holds already counts as placed.
    FitRefusal refusal(Fit& fit, bool hardpointLimit = true);
    // Whether the module may sit on the fit: nothing refuses it.
    bool fits(Fit& fit, bool hardpointLimit = true) { return refusal(fit, hardpointLimit) == FitRefusal::None; }
    // Set by `refusal` (and `fits`) on a fit that ignores restrictions: whether a restriction
    // was overridden.
    std::optional<bool> restrictionOverridden;

    // ------------------------------------------------ charges, cycles and output
    // Whether the module takes the charge (true for none).
    bool isValidCharge(const gamedata::Item* charge) const;
    // The published charges the module takes, by identifier.
    std::vector<ItemPtr> getValidCharges() const;
    int getNumCharges(const gamedata::Item* charge) const;
    int numCharges() const { return getNumCharges(charge_.get()); }
    // Shots before a reload; 0 means the module never reloads.
    int numShots() const;
    // Hit points an ancillary repairer restores before it reloads.
    double hpBeforeReload() const;

    double rawCycleTime() const;
    double reactivationDelay() const;
    double disallowRepeatingAction() const;
    // The figures the cycle plan is made of, each read once (milliseconds).
    struct CycleTiming {
        double active = 0.0;    // 0: the module has no cycle
        double inactive = 0.0;  // reactivation delay
        double reload = 0.0;
        int shots = 0;          // `numShots()`
        bool factorReload = false;
        // The plan's mean time per cycle, as `getCycleParameters()->averageTime()` gives it;
        // 0 without a plan.
        double averageTime() const;
        // `amount` spread over the mean cycle, per second; 0 without a plan.
        double perSecond(double amount) const;
    };
    CycleTiming cycleTiming(std::optional<bool> reloadOverride = std::nullopt) const;
    // The cycle plan (none for a module without a cycle). `reloadOverride` decides whether
    // reloads count; else the forced reload, else the owner fit's choice.
    std::shared_ptr<const utils::CycleBase> getCycleParameters(std::optional<bool> reloadOverride = std::nullopt) const;
    std::shared_ptr<const utils::CycleBase> getCycleParametersForDps(std::optional<bool> reloadOverride = std::nullopt) const;

    using Profile = std::shared_ptr<const utils::DamageProfile>;
    bool isBreacher() const;
    // Time offset (ms) -> damage; a zero entry at 0 below active unless `ignoreState`.
    std::map<double, utils::DmgTypes> getVolleyParameters(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt,
                                                          Profile targetProfile = nullptr, bool ignoreState = false) const;
    utils::DmgTypes getVolley(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt,
                              Profile targetProfile = nullptr, bool ignoreState = false) const;
    utils::DmgTypes getDps(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt,
                           Profile targetProfile = nullptr, bool ignoreState = false) const;
    bool isDealingDamage(bool ignoreState = false) const;
    bool canDealDamage(bool ignoreState = false) const;
    std::map<double, utils::RRTypes> getRepAmountParameters(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt,
                                                            bool ignoreState = false) const;
    utils::RRTypes getRemoteReps(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt,
                                 bool ignoreState = false, std::optional<bool> reloadOverride = std::nullopt) const;
    bool isRemoteRepping(bool ignoreState = false) const;
    // (cycles, seconds) to reach the spool-up level the options select.
    std::pair<double, double> getSpoolData(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt) const;
    // Capacitor per second (negative for a capacitor booster).
    double capUse() const;
    // The same at timings already read (`cycleTiming()`).
    double capUse(const CycleTiming& timing) const;
    // Mined volume per second, and volume drained from the source per second (waste included).
    double getMiningYPS(bool ignoreState = false) const;
    double getMiningDPS(bool ignoreState = false) const;
    // Ranges in metres; none where the module has none.
    std::optional<double> maxRange() const;
    struct MissileRange {
        double lower = 0.0;
        double higher = 0.0;
        double higherChance = 0.0;
    };
    std::optional<MissileRange> missileMaxRangeData() const;
    std::optional<double> falloff() const;

private:
    struct OutputCache;
    OutputCache& cache() const;
    const std::map<double, utils::DmgTypes>& baseVolleys() const;
    const std::map<double, utils::RRTypes>& baseRepairs() const;
    void computeMining() const;
    double spoolBonus(const std::optional<utils::SpoolOptions>& spoolOptions, std::string_view maxAttr,
                      std::string_view stepAttr) const;
    bool hasEffect(std::string_view name) const;

    // The item's and the charge's effects that run (active by default), per pass, with their
    // type words as bits; made again when the item or the charge is another one.
    struct RunEffect {
        const gamedata::Effect* effect;
        std::uint8_t types;
    };
    struct RunEffects {
        ItemPtr of;
        std::array<std::vector<RunEffect>, 3> byRunTime;
    };
    static const RunEffects& runEffectsOf(const ItemPtr& item, RunEffects& cache);
    bool stateAllows(std::uint8_t types) const;

    ItemPtr item_;
    ItemPtr charge_;
    RunEffects itemEffects_, chargeEffects_;
    std::optional<int> unloadedChargeID_;
    FittingSlot slot_ = FittingSlot::LOW;
    bool hasSlot_ = true;
    FittingHardpoint hardpoint_ = FittingHardpoint::NONE;
    // Computed figures, dropped by `clear` and on a new charge.
    mutable std::shared_ptr<OutputCache> cache_;
    std::optional<int> position_;
    FittingModuleState state_ = FittingModuleState::ONLINE;
    bool projected_ = false;
    std::optional<double> reloadTimeFallback_;
    bool forceReload_ = false;
    Fit* owner_ = nullptr;
};

}  // namespace morvast
