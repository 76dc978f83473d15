#pragma once
// The records and restore helpers the fit commands share: module records to and from saved
// modules, the start state of a newly fitted module, and the two helpers that undo the side
// effects of the fit service's state check and fill step.

#include "morvast/const.h"
#include "morvast/effectHandlerHelpers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morvast {
class Fit;
class Module;
class Drone;
class Fighter;
class Implant;
class Booster;
class Cargo;
namespace gamedata {
class Item;
class DynamicItem;
}  // namespace gamedata
}  // namespace morvast

namespace altrix::service { struct StateCheck; }

namespace altrix::fitCommands {

using morvast::ModuleInfo;

// The record of a module (none for none). With `unmutate`, a mutated module is described as
// its plain base item.
std::optional<ModuleInfo> fromModule(const morvast::Module* module, bool unmutate = false);
// A new module, not in any fit, built from the record; none (with the warning "Invalid item: {}"
// or "Cannot set charge {}") when it cannot be built. A recorded state the module does not
// allow is lowered; without one, `fallbackState` applies when the module allows it.
std::shared_ptr<morvast::Module> toModule(const ModuleInfo& info,
                                          std::optional<morvast::FittingModuleState> fallbackState = std::nullopt);
// "<ModuleInfo(itemID=.., ...)>", for log lines.
std::string describeRecord(const ModuleInfo& info);

// The state a newly fitted module of the item starts in: ACTIVE when the item has an "active"
// effect and its `activationBlocked` is not above 0, else ONLINE.
morvast::FittingModuleState activeStateLimit(const std::shared_ptr<const morvast::gamedata::Item>& item);
morvast::FittingModuleState activeStateLimit(int itemID);

// Everything of the fit the service's state check may change, in its form: the state of each
// fitted and projected module and the active amount of each projected drone stack, by position.
service::StateCheck checkedStates(const morvast::Fit& fit);
// Puts back what the fit service's state check changed, except the local positions listed.
void restoreCheckedStates(morvast::Fit& fit, const std::optional<service::StateCheck>& stateInfo,
                          const std::set<int>& ignoreModPoss = {});
// What the window says when a module of the item was not fitted, naming the check that refused
// it: no free slot of its kind (`slot`), no turret or launcher hardpoint left, as many of its
// group as the group allows (`groupLimit`), the hull's size or rig size, a subsystem slot taken,
// or else that the ship cannot fit it.
std::string notFittedText(const std::string& itemName, morvast::FitRefusal refusal,
                          std::optional<morvast::FittingSlot> slot, int groupLimit);
// The same for one more module of the item on the fit as it is now.
std::string notFittedText(morvast::Fit& fit, const std::shared_ptr<const morvast::gamedata::Item>& item);
// Puts back, in ascending position order, the empty placeholders the fill step removed.
void restoreRemovedDummies(morvast::Fit& fit, const std::map<int, morvast::FittingSlot>& dummyInfo);

// The order of a fit's module list: each entry's slot kind and record (none for an empty slot).
using ModuleLayout = std::vector<std::pair<morvast::FittingSlot, std::optional<ModuleInfo>>>;
ModuleLayout moduleLayout(const morvast::Fit& fit);
// Puts the module list back in the recorded order when it holds the recorded entries, in
// another order; true when anything moved. Entries with equal records are interchangeable.
bool restoreModuleLayout(morvast::Fit& fit, const ModuleLayout& layout);


// ---- records of drones, fighters, implants, boosters and cargo
// Implant and booster records are the engine's own (their lists build them when they make
// room); an implant record's state is the active flag, a booster's side effects map effect
// identifier to active flag (empty: the new booster keeps its defaults).
using morvast::BoosterInfo;
using morvast::ImplantInfo;

struct DroneInfo {
    int amount = 0;
    int amountActive = 0;
    int itemID = 0;
    std::optional<int> baseItemID;
    std::optional<int> mutaplasmidID;
    std::map<int, double> mutations;  // attribute identifier -> mutated value (empty: defaults)
    std::optional<double> projectionRange;  // of a projected stack (none: no range set)
};

struct FighterInfo {
    int itemID = 0;
    std::optional<int> amount;                // number of fighters
    std::optional<bool> state;                // the squadron's active flag
    std::optional<std::map<int, bool>> abilities;  // ability effect identifier -> active
    std::optional<double> projectionRange;         // of a projected squadron (none: no range set)
};

struct CargoInfo {
    int itemID = 0;
    std::int64_t amount = 0;
};

// One line of a pasted additions list: the item, the amount and, for a mutated item, the
// mutaplasmid (none when the pasted block named an unknown one) with the mutated values.
struct ImportedItem {
    int itemID = 0;
    std::int64_t amount = 0;
    struct Mutated {
        std::shared_ptr<const morvast::gamedata::DynamicItem> mutaplasmid;
        std::map<int, double> values;
    };
    std::optional<Mutated> mutation;
};

// Records of saved objects (none for none).
std::optional<DroneInfo> fromDrone(const morvast::Drone* drone);
std::optional<FighterInfo> fromFighter(const morvast::Fighter* fighter);
std::optional<ImplantInfo> fromImplant(const morvast::Implant* implant);
std::optional<BoosterInfo> fromBooster(const morvast::Booster* booster);
std::optional<CargoInfo> fromCargo(const morvast::Cargo* cargo);

// New saved objects, not in any fit, built from the records; none (with the warning
// "Invalid item: {}") when the item is missing or not of the record's kind.
std::shared_ptr<morvast::Drone> toDrone(const DroneInfo& info);
std::shared_ptr<morvast::Fighter> toFighter(const FighterInfo& info);
std::shared_ptr<morvast::Implant> toImplant(const ImplantInfo& info);
std::shared_ptr<morvast::Booster> toBooster(const BoosterInfo& info);
std::shared_ptr<morvast::Cargo> toCargo(const CargoInfo& info);

// "<DroneInfo(itemID=.., ...)>" and the like, for log lines; a projection range, when the record
// carries one, comes last.
std::string describeRecord(const DroneInfo& info);
std::string describeRecord(const FighterInfo& info);
std::string describeRecord(const ImplantInfo& info);
std::string describeRecord(const BoosterInfo& info);
std::string describeRecord(const CargoInfo& info);

// The largest drone stack of the item on the fit: the hull's active-drone limit (at least 5),
// lowered to how many its bandwidth can release when that is known.
int droneStackLimit(const morvast::Fit& fit, int itemID);
int droneStackLimit(const morvast::Fit& fit, const std::shared_ptr<const morvast::gamedata::Item>& item);

// Positions in `mods` of the modules like `mainMod`: itself, the same item, or the same group
// and market group with the same effects. Empty slots never count.
std::vector<int> getSimilarModPositions(std::span<const std::shared_ptr<morvast::Module>> mods,
                                        const morvast::Module& mainMod);
// The fighters of the sequence like `mainFighter`, in order: itself, the same item, or the same
// group with the same (non-empty) set of abilities.
std::vector<std::shared_ptr<morvast::Fighter>> getSimilarFighters(
    std::span<const std::shared_ptr<morvast::Fighter>> fighters, const morvast::Fighter& mainFighter);
// ---- end records of drones, fighters, implants, boosters and cargo

}  // namespace altrix::fitCommands
