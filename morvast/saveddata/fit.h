#pragma once
// The saved fit: one hull with everything fitted to it, the pilot, the fit-wide choices that
// shape the numbers, and the links to fits that project onto it or give it command bonuses.
// It is stored as a `fits` row with its contents in their own tables; everything the
// calculation produces lives only in memory.
//
// The calculation (`calculateModifiedAttributes`) clears every attribute store of the fit and
// runs each item's effects in three passes (early, normal, late); fits that give this fit
// command bonuses are calculated onto it first, projected fits afterwards.

#include "morvast/const.h"
#include "morvast/db/db.h"
#include "morvast/effectHandlerHelpers.h"
#include "morvast/effects/handler.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/tankFigures.h"
#include "morvast/utils/spoolSupport.h"
#include "morvast/utils/stats.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class Effect;
}  // namespace gamedata

// The longest name a fit is given, in characters: the game's own limit for a fitting's name.
// Wherever a fit is named (typed, read from a text, made for a new fit or a copy) its name keeps
// within it, so that every format the fit is written in carries the name whole.
inline constexpr std::size_t kMaxFitNameLength = 50;
// The name as given when it keeps within the limit; a longer one cut to its first 47
// characters and "...", as the game's fittings export cuts it.
std::string fitNameWithinLimit(std::string_view name);
// The name of a fit's copy: the fit's name and " copy", the fit's name cut first where the two
// would be longer than the limit.
std::string copyFitName(std::string_view name);

class Ship;
class Mode;
class Module;
class Drone;
class Fighter;
class Cargo;
class Implant;
class Booster;
class Character;
class DamagePattern;
class TargetProfile;
class EffectCarrier;
class Fit;
struct FighterAbility;

// Fit `source` projects onto fit `victim`.
struct ProjectedFit {
    std::weak_ptr<Fit> source_fit;
    std::weak_ptr<Fit> victim_fit;
    int sourceID = 0;
    int victimID = 0;
    int amount = 1;  // a stored 0 or null reads as 1
    bool active = true;
    std::optional<double> projectionRange;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

// Fit `booster` gives command bonuses to fit `boosted`.
struct CommandFit {
    std::weak_ptr<Fit> booster_fit;
    std::weak_ptr<Fit> boosted_fit;
    int boosterID = 0;
    int boostedID = 0;
    bool active = true;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

// A command bonus waiting for the pass of its run time.
struct CommandBonus {
    effects::RunTime runTime = effects::RunTime::Normal;
    double value = 0.0;
    // The module or beacon that recorded it; empty once that has left its fit or is gone, and
    // then the bonus applies nothing.
    std::weak_ptr<EffectCarrier> carrier;
    const gamedata::Effect* effect = nullptr;
};

// A capacitor drain (or, with a negative amount, energy given) from outside the fit.
struct CapacitorDrain {
    double cycleTime = 0.0;  // milliseconds
    double amount = 0.0;
    double clipSize = 0.0;
    double reloadTime = 0.0;
};

// A received remote repair: amount per cycle and cycle time in seconds.
using RepairEntry = std::pair<double, double>;

// A row of the fits table, for building a stored fit.
struct FitRow {
    int ID = 0;
    std::optional<int> ownerID;
    int shipID = 0;
    std::string name;
    std::int64_t timestamp = 0;
    std::optional<int> characterID;
    std::optional<int> damagePatternID;
    std::optional<int> builtinDamagePatternID;
    bool booster = false;
    std::optional<int> targetResistsID;
    std::optional<int> builtinTargetResistsID;
    std::optional<int> modeID;
    int implantLocation = 0;
    std::optional<std::string> notes;
    bool ignoreRestrictions = false;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    std::optional<int> systemSecurity;
    std::optional<double> pilotSecurity;
};

// The time of a fit's last change as stored: `modified`, else `created`, else the row's time
// stamp (seconds) as local time, "YYYY-MM-DD HH:MM:SS".
std::string lastChangeText(const std::optional<std::string>& modified, const std::optional<std::string>& created,
                           std::int64_t timestamp);

namespace effects {
class MemberIndex;
}
struct SkillRunPlan;

class Fit : public CalcFit, public db::SavedRecord, public std::enable_shared_from_this<Fit> {
public:
    // A new fit with the hull (optional) and name; it holds the hull's default mode.
    explicit Fit(std::unique_ptr<Ship> ship = nullptr, std::string name = {});
    // A new fit on a hull item: a ship, else a structure (std::invalid_argument for neither).
    static std::shared_ptr<Fit> create(std::shared_ptr<const gamedata::Item> hullItem, std::string name = {});
    // A stored fit rebuilt from its row (contents are added by the loader afterwards). A
    // missing or wrong hull item is logged and leaves the fit invalid and unbuilt.
    static std::shared_ptr<Fit> fromRow(const FitRow& row);
    ~Fit() override;
    Fit(const Fit&) = delete;
    Fit& operator=(const Fit&) = delete;

    // ------------------------------------------------------------ stored fields
    std::optional<int> ID;
    std::optional<int> ownerID;
    std::optional<int> shipID;
    std::string name;
    std::int64_t timestamp = 0;
    std::optional<int> characterID;
    std::optional<int> damagePatternID;
    std::optional<int> builtinDamagePatternID;
    bool booster = false;
    std::optional<int> targetResistsID;
    std::optional<int> builtinTargetResistsID;
    std::optional<int> modeID;
    ImplantLocation implantLocation = ImplantLocation::FIT;
    std::optional<std::string> notes;
    bool ignoreRestrictions = false;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    std::optional<FitSystemSecurity> systemSecurity;
    std::optional<double> pilotSecurity;

    // ------------------------------------------------------------ contents
    HandledModuleList<Module> modules;
    HandledDroneCargoList<Drone> drones;
    HandledDroneCargoList<Fighter> fighters;
    HandledDroneCargoList<Cargo> cargo;
    HandledImplantList<Implant> implants;
    HandledBoosterList<Booster> boosters;
    HandledProjectedModList<Module> projectedModules;
    HandledProjectedDroneList<Drone> projectedDrones;
    HandledProjectedDroneList<Fighter> projectedFighters;

    // Add a member and make this fit its owner.
    void addModule(std::shared_ptr<Module> module);
    void addDrone(std::shared_ptr<Drone> drone);
    void addFighter(std::shared_ptr<Fighter> fighter);
    void addCargo(std::shared_ptr<Cargo> cargo);
    void addImplant(std::shared_ptr<Implant> implant);
    void addBooster(std::shared_ptr<Booster> booster);
    void addProjectedModule(std::shared_ptr<Module> module);
    void addProjectedDrone(std::shared_ptr<Drone> drone);
    void addProjectedFighter(std::shared_ptr<Fighter> fighter);

    // ------------------------------------------------------------ hull, mode, pilot
    Ship* ship() const { return ship_.get(); }
    // Releases the previous hull; a hull brings its default mode and its store becomes the
    // extra-attribute store.
    void setShip(std::unique_ptr<Ship> ship);
    Mode* mode() const { return mode_.get(); }
    void setMode(std::unique_ptr<Mode> mode);
    bool isStructure() const;
    bool isInvalid() const { return !ship_; }

    // The character, or the built-in "All 0" when none is set (the stored reference stays null).
    Character& character();
    const std::shared_ptr<Character>& rawCharacter() const { return character_; }
    void setCharacter(std::shared_ptr<Character> character);

    // The user pattern, else the built-in pattern stored, else the default built-in pattern.
    std::shared_ptr<const DamagePattern> damagePattern() const;
    void setDamagePattern(std::shared_ptr<const DamagePattern> pattern);
    // The user profile, else the built-in profile stored, else none.
    std::shared_ptr<const TargetProfile> targetProfile() const;
    void setTargetProfile(std::shared_ptr<const TargetProfile> profile);

    ImplantLocation implantSource() const { return implantLocation; }
    void setImplantSource(ImplantLocation location) { implantLocation = location; }
    // The character's implants with the CHARACTER location, else the fit's own.
    HandledImplantList<Implant>& appliedImplants();
    // The members of the lists by needed skill and group, for the effect handlers; made on
    // first use in a calculation, dropped when the next calculation of this fit starts.
    effects::MemberIndex& memberIndex();
    // What the character's skills ran in this fit's last calculation (see SkillRunPlan).
    SkillRunPlan& skillRunPlan();

    // Whether the fit's figures are those of its own full calculation (its command fits and the
    // fits projected onto it included).
    bool calculated() const { return calculated_; }
    void setCalculated(bool calculated) {
        calculated_ = calculated;
        if (!calculated) sourceReady_ = false;
    }
    // The time of the last change as the fit lists show it (see lastChangeText).
    std::string modifiedCoalesce() const;

    // ------------------------------------------------------------ links between fits
    std::map<int, std::shared_ptr<ProjectedFit>> projectedOnto;  // victim ID -> link
    std::map<int, std::shared_ptr<ProjectedFit>> victimOf;       // source ID -> link
    std::map<int, std::shared_ptr<CommandFit>> boostedOnto;      // boosted ID -> link
    std::map<int, std::shared_ptr<CommandFit>> boostedOf;        // booster ID -> link

    // Makes `source` project onto this fit (amount 1, active); both fits need identifiers.
    ProjectedFit& addProjectedFit(const std::shared_ptr<Fit>& source, int amount = 1, bool active = true,
                                  std::optional<double> projectionRange = std::nullopt);
    // Makes `booster` boost this fit.
    CommandFit& addCommandFit(const std::shared_ptr<Fit>& booster, bool active = true);
    void removeProjectedFit(int sourceID);
    void removeCommandFit(int boosterID);
    // The valid fits that project onto this fit / boost it, in identifier order.
    std::vector<std::shared_ptr<Fit>> projectedFits() const;
    std::vector<std::shared_ptr<Fit>> commandFits() const;
    ProjectedFit* getProjectionInfo(int fitID) const;
    CommandFit* getCommandInfo(int fitID) const;

    // ------------------------------------------------------------ calculation
    void calculateModifiedAttributes(Fit* targetFit = nullptr, CalcType type = CalcType::LOCAL);
    void runProjectionEffects(effects::RunTime runTime, Fit& targetFit, const ProjectedFit& link);
    void resetDependentCalcs();
    void clear();
    // As `clear`, and every store cleared also gives back the memory it kept for the next
    // calculation: for a fit held long before it is calculated again.
    void releaseCalculation();
    // Makes the item the current modifier (its stores get `origin`, or this fit, as their
    // calculation's fit). `register` in the model's own words.
    void registerModifier(EffectCarrier* modifier, Fit* origin = nullptr);
    Afflictor* getModifier() const override;
    CalcFit* getOrigin() const override;
    ModifiedAttributeDict* shipAttributes() const override;
    SkillLookup getSkill(const SkillRef& skill) override;
    void clearFactorReloadDependentData();
    bool factorReload = false;

    // ------------------------------------------------------------ what handlers use
    // The hull's store: item attributes with the pseudo-attributes laid over them.
    ModifiedAttributeDict& extraAttributes();
    void addCommandBonus(int warfareBuffID, double value, EffectCarrier* module, const gamedata::Effect* effect,
                         effects::RunTime runTime = effects::RunTime::Normal);
    const std::vector<std::pair<int, CommandBonus>>& commandBonuses() const { return commandBonuses_; }
    // Records a drain; when the calculation is done it is scaled down for a small signature and
    // kept when the amount is not 0.
    void addDrain(const EffectCarrier& source, double cycleTime, double capNeed, double clipSize,
                  double reloadTime = 0.0);
    void addProjectedEcm(double strength) { ecmProjectedStr_.push_back(strength); }
    const std::vector<CapacitorDrain>& drains() const {
        settleDrains();
        return drains_;
    }
    const std::vector<double>& projectedEcm() const { return ecmProjectedStr_; }
    std::vector<RepairEntry> _hullRr, _armorRr, _armorRrPreSpool, _armorRrFullSpool, _shieldRr;
    // "Magnetometric", "Ladar", "Radar", "Gravimetric", or "Multispectral" on a tie.
    std::string scanType() const;
    // The pilot security status (the fit's own, else the character's) limited to the bounds.
    double getPilotSecurity(double lowLimit = -10.0, double highLimit = 5.0);
    FitSystemSecurity getSystemSecurity() const { return systemSecurity.value_or(FitSystemSecurity::NULLSEC); }

    // ------------------------------------------------------------ slots, resources and fitting limits
    // Computed from the current attribute values on every call; never cached.
    // The hull attribute that gives the slot count of each kind (MODE and SYSTEM have none).
    static const std::vector<std::pair<FittingSlot, std::string_view>>& slots();
    int getNumSlots(FittingSlot kind) const;
    int getSlotsUsed(FittingSlot kind, bool countDummies = false) const;
    // Negative when the fit holds more than the hull has; 0 for MODE and SYSTEM.
    int getSlotsFree(FittingSlot kind, bool countDummies = false) const;
    int getHardpointsUsed(FittingHardpoint kind) const;
    int getHardpointsFree(FittingHardpoint kind) const;
    int modCount() const;
    double cpuUsed() const;
    double pgUsed() const;
    double calibrationUsed() const;
    // Sums of a modified attribute over the modules that are online or higher / over all.
    static double getItemAttrOnlineSum(const HandledModuleList<Module>& members, AttrRef attribute);
    static double getItemAttrSum(const HandledModuleList<Module>& members, AttrRef attribute);
    double droneBandwidthUsed() const;
    double droneBayUsed() const;
    double fighterBayUsed() const;
    double cargoBayUsed() const;
    int fighterTubesUsed() const;
    double fighterTubesTotal() const;
    int activeDrones() const;
    int getReleaseLimitForDrone(const gamedata::Item& item) const;
    int getStoreLimitForDrone(const gamedata::Item& item) const;
    // Whether a game item may go on this hull at all.
    bool canFit(const gamedata::Item& item) const;
    // Every non-empty module passes its fitting check on this fit.
    bool fits();
    // Pads the module list with empty placeholders to the hull's slot counts; returns
    // position -> slot kind of the placeholders it removed.
    std::map<int, FittingSlot> fill();
    void unfill();
    std::map<int, FittingSlot> clearTail();

    // ------------------------------------------------------------ firepower and mining
    // Cached until the next `clear` (damage also until the target profile or reload choice
    // changes); damage sums carry the fit's target profile.
    utils::DmgTypes getWeaponDps(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt);
    utils::DmgTypes getWeaponVolley(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt);
    utils::DmgTypes getDroneDps();
    utils::DmgTypes getDroneVolley();
    utils::DmgTypes getTotalDps(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt);
    utils::DmgTypes getTotalVolley(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt);
    double minerYield();
    double minerDrain();
    double droneYield();
    double droneDrain();
    double totalYield() { return droneYield() + minerYield(); }
    double totalDrain() { return droneDrain() + minerDrain(); }
    std::vector<Module*> activeModulesIter() const;
    std::vector<Drone*> activeDronesIter() const;
    std::vector<Fighter*> activeFightersIter() const;
    std::vector<std::pair<Fighter*, FighterAbility*>> activeFighterAbilityIter() const;
    // The fit's target profile as damage values see it (none without a profile).
    std::shared_ptr<const utils::DamageProfile> damageProfile() const;

    // ------------------------------------------------------------ navigation and targeting
    // Computed from the current attribute values on every call; never cached.
    int maxTargets() const;
    double maxTargetRange() const;
    double scanStrength() const;
    // Percent chance that at least one recorded jam succeeds.
    double jamChance() const;
    std::optional<double> probeSize() const;
    // Seconds to lock a target of that signature radius (none for a zero radius).
    std::optional<double> calculateLockTime(double radius) const;
    // The multiplier this fit's active dampening applies to a target's scan resolution.
    double getDampMultScanRes() const;
    double maxSpeed() const;
    double alignTime() const;
    double warpSpeed() const;
    double maxWarpDistance() const;

    // ------------------------------------------------------------ capacitor statistics
    // Results are computed on first request and cached until the next `clear` or
    // `clearFactorReloadDependentData`.
    static constexpr double PEAK_RECHARGE = 0.25;  // capacitor fraction of the fastest recharge
    void removeDrain(std::size_t index);
    const std::vector<CapacitorDrain>& iterDrains() const { return drains(); }
    // Passive recharge per second at that fraction; capacity and recharge time (seconds)
    // default to the hull's modified values.
    double calculateCapRecharge(double percent = PEAK_RECHARGE, std::optional<double> capacity = std::nullopt,
                                std::optional<double> rechargeRate = std::nullopt) const;
    double capUsed();      // capacitor used per second
    double capRecharge();  // peak passive recharge plus feeds, per second
    bool capStable();
    double capState();     // stable percentage (0 to 100) when stable, else seconds until empty
    // Cached recharge minus cached use, each 0 while not computed; starts no simulation.
    double capDelta() const;
    void simulateCap();
    // The capacitor trace (seconds, GJ) over at most an hour from `startingCap`; empty when
    // nothing uses the capacitor.
    const std::vector<std::pair<double, double>>& getCapSimData(double startingCap);
    // The peak recharge per second that the module's modifications add.
    double getCapRegenGainFromMod(Module& module) const;
    // ------------------------------------------------------------ end capacitor statistics

    // ------------------------------------------------------------ tank, effective hit points and repairs
    // Layer keys "shield", "armor", "hull"; tank keys "passiveShield", "shieldRepair",
    // "armorRepair", "armorRepairPreSpool", "armorRepairFullSpool", "hullRepair" (hit points per
    // second).
    static constexpr double RR_ADDITION = 7000.0;
    static constexpr double RR_MULTIPLIER = 20.0;
    // Each figure also as plain numbers (`...Figures`), which the map functions are made from.
    std::map<std::string, double> hp() const;
    LayerFigures hpFigures() const;
    const std::map<std::string, double>& ehp();  // cached
    const LayerFigures& ehpFigures();            // cached
    double calculateShieldRecharge(double percent = PEAK_RECHARGE) const;
    std::map<std::string, double> tank() const;
    TankFigures tankFigures() const;
    // `tankFigures()` kept in the statistic caches, for the figures derived from it.
    const TankFigures& cachedTank();
    const std::map<std::string, double>& effectiveTank();             // cached
    const TankFigures& effectiveTankFigures();                        // cached
    const std::map<std::string, double>& sustainableTank();           // cached
    const TankFigures& sustainableTankFigures();                      // cached
    const std::map<std::string, double>& effectiveSustainableTank();  // cached
    const TankFigures& effectiveSustainableTankFigures();             // cached
    std::map<std::string, double> calculateSustainableTank();
    TankFigures calculateSustainableTankFigures();
    // Outgoing remote repairs of the modules and drone stacks (cached per spool options).
    utils::RRTypes getRemoteReps(const std::optional<utils::SpoolOptions>& spoolOptions = std::nullopt);
    // Received remote repair per second after diminishing returns.
    static double getAppliedRr(const std::vector<RepairEntry>& entries);
    double _getAppliedShieldRr() const { return getAppliedRr(_shieldRr); }
    double _getAppliedArmorRr() const { return getAppliedRr(_armorRr); }
    double _getAppliedArmorPreSpoolRr() const { return getAppliedRr(_armorRrPreSpool); }
    double _getAppliedArmorFullSpoolRr() const { return getAppliedRr(_armorRrFullSpool); }
    double _getAppliedHullRr() const { return getAppliedRr(_hullRr); }
    // ------------------------------------------------------------ end tank

    // ------------------------------------------------------------ statistic caches
    // Slots of the lazily computed statistics; filled by the statistics, dropped by `clear`
    // and the setters named with each.
    struct StatCaches {
        std::map<std::string, utils::DmgTypes> weaponDpsMap;     // spool key -> sum (clear, profile, reload)
        std::map<std::string, utils::DmgTypes> weaponVolleyMap;  // (clear, profile)
        std::optional<utils::DmgTypes> droneDps;     // (clear, profile, reload)
        std::optional<utils::DmgTypes> droneVolley;  // (clear, profile)
        std::map<std::string, utils::RRTypes> remoteRepMap;  // (clear, reload)
        std::optional<double> minerYield, minerDrain, droneYield, droneDrain;  // (clear)
        std::optional<TankFigures> tank;  // (clear); read by the effective and sustainable tanks
        // Each figure and its map, dropped together.
        std::optional<LayerFigures> ehpFigures;
        std::optional<std::map<std::string, double>> ehp;                    // (clear, pattern)
        std::optional<TankFigures> effectiveTankFigures;
        std::optional<std::map<std::string, double>> effectiveTank;          // (clear, pattern)
        std::optional<TankFigures> sustainableTankFigures;
        std::optional<std::map<std::string, double>> sustainableTank;        // (clear, reload)
        std::optional<TankFigures> effectiveSustainableTankFigures;
        std::optional<std::map<std::string, double>> effectiveSustainableTank;  // (clear, reload, pattern)
        std::optional<bool> capStable;
        std::optional<double> capState, capUsed, capRecharge;  // (clear, reload)
        std::map<double, std::vector<std::pair<double, double>>> savedCapSimData;  // (clear, reload)
    };
    StatCaches stats;

    // "Fit(ID=.., ship=.., name=..) at 0x.." and "name (hull name)".
    std::string repr() const;
    std::string displayName() const;

    // Saved-data unit of work: the fit row, its contents and its incoming links.
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;
    // Remembers what failed to be written, so that later commits try again only once the fit
    // changes again (or it is saved explicitly).
    void writeFailed() override;

private:
    void clearCalculation(bool release);
    void build();
    void loadHull(int shipID);
    void runCommandBoosts(effects::RunTime runTime);
    void runItems(Fit& target, effects::RunTime runTime, CalcType type, bool local);
    // Whether another fit's active command link boosts this fit.
    bool boostedByOthers() const;
    // Whether an active projection link from a fit (this one included) acts on this fit.
    bool projectedOn() const;
    // Turns what the projected effects recorded into what this fit receives, once every
    // projected modifier has acted: the drains scaled by the final signature radius, the
    // repairs by the final remote repair impedance.
    void settleReceivedEffects();
    // The drains recorded since they were last read, scaled by the signature radius as it is now.
    void settleDrains() const;

    std::unique_ptr<Ship> ship_;
    std::unique_ptr<Mode> mode_;
    std::unique_ptr<effects::MemberIndex> memberIndex_;
    std::unique_ptr<SkillRunPlan> skillRunPlan_;
    std::shared_ptr<Character> character_;
    std::shared_ptr<Character> defaultCharacter_;
    std::shared_ptr<const DamagePattern> userDamagePattern_;
    std::shared_ptr<const TargetProfile> userTargetProfile_;
    bool calculated_ = false;
    // The stores hold this fit's own and its command fits' effects and nothing projected onto
    // it: what it lends as a projection or command source.
    bool sourceReady_ = false;
    bool built_ = false;
    Afflictor* currentModifier_ = nullptr;
    Fit* currentOrigin_ = nullptr;
    std::vector<std::pair<int, CommandBonus>> commandBonuses_;
    mutable std::vector<CapacitorDrain> drains_;
    // Drains recorded with their source's signature resolution, not yet settled.
    mutable std::vector<std::pair<CapacitorDrain, double>> pendingDrains_;
    std::vector<double> ecmProjectedStr_;
};

}  // namespace morvast
