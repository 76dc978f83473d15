#pragma once
// The fit service: the one way the interface, the importers and the fit commands reach saved
// fits. It loads and prepares a fit on first use, starts every calculation, fills free slots
// with placeholders, re-checks module states after a change, creates, copies and deletes fits,
// owns the fitting options group and applies the fit-wide choices that are not undoable
// (character, damage pattern, target profile, reload factoring, notes).
//
// Everything runs on the main thread, except `recalc`, `fill` and the reads of the current
// character, pattern and profile that the file-import worker makes on fits it builds.

#include "morvast/const.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvast::gamedata {
class Item;
}

namespace morvast {
class Fit;
class Module;
class Character;
class DamagePattern;
class TargetProfile;
struct RahPatternOverride;
class Ship;
class Drone;
class Fighter;
class Implant;
class Booster;
class Cargo;
class MutatorBase;
}  // namespace morvast

namespace altrix::service {

class Settings;

// What `checkStates` changed, for the commands to give back on undo: local module position to
// its previous state, projected module position to its previous state, projected drone
// position to its previous active amount.
struct StateCheck {
    std::map<int, morvast::FittingModuleState> modules;
    std::map<int, morvast::FittingModuleState> projectedModules;
    std::map<int, int> projectedDrones;

    bool empty() const { return modules.empty() && projectedModules.empty() && projectedDrones.empty(); }
    bool operator==(const StateCheck&) const = default;
};

// A stored fit of one ship, as the ship browser lists it; `timestamp` is the fit's
// `modifiedCoalesce`.
struct ShipFitEntry {
    int fitID = 0;
    std::string name;
    bool booster = false;
    std::string timestamp;
    std::optional<std::string> notes;
    std::optional<int> graphicID;  // of the fit's ship
};

// A fit found by name.
struct FoundFitEntry {
    int fitID = 0;
    std::string name;
    int shipID = 0;
    std::string shipName;
    bool booster = false;
    std::string timestamp;
    std::optional<std::string> notes;
};

// A recently changed fit, or a fit just imported.
struct RecentFitEntry {
    int fitID = 0;
    std::string name;
    std::string timestamp;
    std::shared_ptr<const morvast::gamedata::Item> ship;
    std::optional<std::string> notes;
};

// A stored fit as a plain row with its ship's names; nothing of the fit is loaded.
struct FitLiteEntry {
    int ID = 0;
    std::string name;
    int shipID = 0;
    std::string shipName;
    std::string shipNameShort;
};

// One object of a fit, as `fitObjectIter` hands it out.
using FitObject = std::variant<const morvast::Ship*, const morvast::Module*, const morvast::Drone*,
                               const morvast::Fighter*, const morvast::Implant*, const morvast::Booster*,
                               const morvast::Cargo*>;

class Fit {
public:
    using FitPtr = std::shared_ptr<morvast::Fit>;
    using FitID = std::optional<int>;

    // The area and defaults of the fitting options group.
    static constexpr const char* OPTIONS_AREA = "altrixServiceFittingOptions";
    static const nlohmann::json& fittingOptionDefaults();

    // The service, created on first use (both databases must be open).
    static Fit& getInstance();
    // Forgets the service, so tests can build it again over other data.
    static void resetForTests();

    // The interface keeps one command processor per fit; it installs here what drops the
    // processor of a deleted fit. Without one, deleting a fit drops nothing.
    static void setCommandProcessorDropper(std::function<void(int fitID)> dropper);

    // ------------------------------------------------------------ access and calculation
    // The saved fit, or none (no identifier, no such fit). The first full request prepares
    // the fit: the fits projected onto it are requested as projections, then it is
    // calculated, filled and its states re-checked; then the saved data is committed. A first
    // request as a projection only commits. With `basic` the fit comes back as stored.
    FitPtr getFit(FitID fitID, bool projected = false, bool basic = false);
    // Copies the reload option into the fit, clears it and calculates it (and what projects
    // onto it). An identifier goes through `getFit` first. No commit.
    void recalc(const FitPtr& fit);
    void recalc(FitID fitID);
    // Placeholders for every free slot; returns removed position -> slot kind.
    std::map<int, morvast::FittingSlot> fill(const FitPtr& fit);
    std::map<int, morvast::FittingSlot> fill(FitID fitID);
    // Re-validates module and projected-item states, leaving `base` (the module just changed)
    // alone but for a blocked activation: an active module the fit blocks goes online, the base
    // too. No recalculation.
    StateCheck checkStates(morvast::Fit& fit, const morvast::Module* base = nullptr);
    // A fit became the active one: applies the global character and pattern when the options
    // ask for them, commits, and calculates and fills the fit when it is not calculated.
    void switchFit(FitID fitID);
    // Commits, then recalculates and fills the fit.
    void refreshFit(FitID fitID);
    // Drops the fit's calculated results; returns the fit (none for no identifier).
    FitPtr clearFit(FitID fitID);
    // The module at that position of the fit's module list, or none.
    std::shared_ptr<morvast::Module> getModule(FitID fitID, int position);

    // ------------------------------------------------------------ creating, copying, deleting
    // A new saved fit on the ship or structure type with the current character, pattern,
    // profile and booster flag, calculated and filled; its identifier. The name is kept within
    // a fit name's limit (morvast::fitNameWithinLimit). std::invalid_argument for a type that is
    // neither ship nor structure.
    int newFit(int shipID, std::optional<std::string> name = std::nullopt);
    // Saves a copy named "<name> copy" (morvast::copyFitName) and returns its identifier; none
    // when there is no fit.
    FitID copyFit(FitID fitID);
    // Deletes the fit, drops its command processor and unlinks it from the fits it projected
    // onto or boosted. Nothing for an identifier that names no fit.
    void deleteFit(FitID fitID);

    // --- fit lists for the ship browser -----------------------------------------------------
    // (ship type identifier, number of stored fits) for every ship type that has fits.
    std::vector<std::pair<int, std::int64_t>> countAllFitsGroupedByShip();
    std::int64_t countFitsWithShip(int shipID);
    std::vector<ShipFitEntry> getFitsWithShip(int shipID);
    // Sorted by (ship group name, ship name, fit name).
    std::vector<FoundFitEntry> searchFits(std::string_view text);
    std::vector<RecentFitEntry> getRecentFits();
    // Stores the notes and commits; nothing when the fit does not exist or already has these notes
    // (no notes and empty ones read the same).
    void editNotes(FitID fitID, const std::optional<std::string>& notes);

    // ------------------------------------------------------------ fit-wide choices
    // Gives the fit the saved character (which becomes the current character), recalculates
    // and fills it; no commit. Without a character nothing changes; without a fit only the
    // current character changes.
    void changeChar(FitID fitID, FitID charID);
    std::shared_ptr<const morvast::DamagePattern> getDamagePattern(FitID fitID);
    std::shared_ptr<const morvast::TargetProfile> getTargetProfile(FitID fitID);
    // Sets the fit's pattern (which becomes the current pattern), commits, recalculates.
    void setDamagePattern(FitID fitID, std::shared_ptr<const morvast::DamagePattern> pattern);
    // Sets the fit's profile (none clears it), commits, recalculates; the current profile stays.
    void setTargetProfile(FitID fitID, std::shared_ptr<const morvast::TargetProfile> profile);
    // Sets the reload option (flips it without a value) and copies it into every loaded,
    // calculated fit, dropping their reload-dependent results; returns those fits' identifiers.
    std::set<int> toggleFactorReload(std::optional<bool> value = std::nullopt);
    // Recalculates every loaded, calculated fit (with a target profile, for the second).
    std::set<int> processOverrideToggle();
    std::set<int> processTargetProfileChange();
    // A saved damage pattern or target profile was edited, or characters (skills, implants,
    // clone, security status) may have been: the loaded, calculated fits that use one are
    // recalculated; returns their identifiers.
    std::set<int> processDamagePatternChange(int patternID);
    std::set<int> processTargetProfileChange(int profileID);
    std::set<int> processCharacterChange(const std::set<int>& charIDs);
    // After characters, damage patterns or target profiles were deleted: every saved fit that
    // used one gets the default (the "All 5" character, the default pattern, no profile), in
    // memory and in the saved data, and so do the current choices given to new fits. The
    // changed fits in memory that were calculated are calculated again; returns their
    // identifiers.
    std::set<int> releaseDeletedChoices();

    // Makes the fit's damage pattern the saved pattern "Selected Ammo" (a new one when there is
    // none) holding the charge's damage, recalculates, and stores the pattern and the fit's
    // choice of it. The current pattern stays.
    void setAsPattern(FitID fitID, const std::shared_ptr<const morvast::gamedata::Item>& ammo);
    // Sets the pattern a resistance-shifting hardener adapts to (none: the fit's own) and
    // recalculates the fit; no commit.
    void setRahPattern(FitID fitID, morvast::Module& module, std::shared_ptr<const morvast::DamagePattern> pattern);
    // The same with the whole choice: none (the fit's pattern), no adaptation, or a pattern.
    void setRahOverride(FitID fitID, morvast::Module& module, std::optional<morvast::RahPatternOverride> choice);
    // While the mutated-item window is open: sets one mutated value when it differs and flushes
    // the saved data (no commit, no recalculation); returns the value the mutator now holds
    // (kept within the mutaplasmid's range).
    double changeMutatedValuePrelim(morvast::MutatorBase& mutator, double value);

    // ------------------------------------------------------------ every stored fit
    // Every saved fit (fits whose ship type left the game data are left out). Loads them all.
    std::vector<FitPtr> getAllFits();
    // Plain rows of every fit with its ship's name and short name; rows whose ship type is not
    // in the game data are left out. Each ship type is looked up once; no fit is loaded.
    std::vector<FitLiteEntry> getAllFitsLite();
    // The saved fits holding a module (local or projected) of one of the types.
    std::vector<FitPtr> getFitsWithModules(const std::vector<int>& typeIDs);
    std::int64_t countAllFits();
    // The number of fits of any of the ship types; 0 for none.
    std::int64_t countFitsWithShip(const std::vector<int>& shipIDs);

    // ------------------------------------------------------------ iteration over a fit
    // The ship, each fitted module in list order, then the drones, fighters, implants (the
    // fit's own when forced, else those applied: the character's or the fit's), boosters and
    // cargo, each list in order.
    static void fitObjectIter(morvast::Fit& fit, const std::function<void(const FitObject&)>& visit,
                              bool forceFitImplants = false);
    // For each object of `fitObjectIter`: its game item, then its loaded charge when it has one.
    static void fitItemIter(morvast::Fit& fit,
                            const std::function<void(const std::shared_ptr<const morvast::gamedata::Item>&)>& visit,
                            bool forceFitImplants = false);

    // ------------------------------------------------------------ current choices
    // Given to new and imported fits; always objects of the data layer open now.
    const std::shared_ptr<morvast::Character>& character() {
        followDataLayer();
        return character_;
    }
    const std::shared_ptr<const morvast::DamagePattern>& pattern() {
        followDataLayer();
        return pattern_;
    }
    const std::shared_ptr<const morvast::TargetProfile>& targetProfile() {
        followDataLayer();
        return targetProfile_;
    }
    bool booster() const { return booster_; }
    // The fitting options group `altrixServiceFittingOptions`.
    const std::shared_ptr<Settings>& serviceFittingOptions() const { return options_; }

    // Every recalculation request is ignored while one lives; when it ends, its fit is
    // recalculated once.
    class DeferRecalc {
    public:
        explicit DeferRecalc(FitID fitID);
        ~DeferRecalc();
        DeferRecalc(const DeferRecalc&) = delete;
        DeferRecalc& operator=(const DeferRecalc&) = delete;

    private:
        FitID fitID_;
    };

private:
    Fit();
    struct Loaded;
    // The loaded-fit entry of the object (made on first sight).
    Loaded& remember(const FitPtr& fit);
    void forget(const morvast::Fit& fit);
    // A snapshot of the loaded fits.
    std::vector<FitPtr> loadedFits();
    bool option(const char* key) const;
    // Recalculates the loaded, calculated fits for which `uses` holds; their identifiers.
    std::set<int> recalcLoadedWhere(const std::function<bool(morvast::Fit&)>& uses);
    // After the data layer was opened again, the saved objects held here belong to the closed
    // one: the loaded fits are forgotten and the character is read again from the open saved
    // data (the same stored character, else "All 5"), with the skills of the open game data.
    void followDataLayer();

    std::uint64_t dataLoad_ = 0;
    std::shared_ptr<const morvast::DamagePattern> pattern_;
    std::shared_ptr<const morvast::TargetProfile> targetProfile_;
    std::shared_ptr<morvast::Character> character_;
    bool booster_ = false;
    std::shared_ptr<Settings> options_;
    std::vector<std::unique_ptr<Loaded>> loaded_;
    int deferDepth_ = 0;
};

}  // namespace altrix::service
