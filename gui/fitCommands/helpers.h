#pragma once
// The records and restore helpers the fit commands share: module records to and from saved
// modules, the start state of a newly fitted module, and the two helpers that undo the side
// effects of the fit service's state check and fill step.

#include "morvast/const.h"
#include "morvast/effectHandlerHelpers.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace morvast {
class Fit;
class Module;
namespace gamedata { class Item; }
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

// Puts back what the fit service's state check changed, except the local positions listed.
void restoreCheckedStates(morvast::Fit& fit, const std::optional<service::StateCheck>& stateInfo,
                          const std::set<int>& ignoreModPoss = {});
// Puts back, in ascending position order, the empty placeholders the fill step removed.
void restoreRemovedDummies(morvast::Fit& fit, const std::map<int, morvast::FittingSlot>& dummyInfo);

}  // namespace altrix::fitCommands
