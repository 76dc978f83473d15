/*
 * Turns modules into plain records and back, and puts a fit's module list and states back as they
 * were recorded. Going out, `fromModule` describes a module and `moduleLayout` applies it to a
 * whole list; going in, `toModule` builds a fresh module through the market lookup. State checks,
 * placeholders and layouts are keyed by list position, so a restore is right only once the list
 * has the arrangement it had when the positions were taken. The rest words refusals and log lines.
 */
#include "gui/fitCommands/helpers.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace altrix::fitCommands {

using morvast::FittingModuleState;

namespace {
auto& helpersLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.helpers");
    return logger;
}

// Text of an optional for log lines, "None" when it is empty. Enums take the `toInt` branch, so a
// state or spool type shows as its number; `if constexpr` keeps the stream branch from being
// compiled for enums.
template <class T>
std::string optionalText(const std::optional<T>& value) {
    if (!value) return "None";
    std::ostringstream out;
    if constexpr (std::is_enum_v<T>)
        out << morvast::toInt(*value);
    else
        out << *value;
    return out.str();
}
}  // namespace

// Takes the module's own description and adjusts the copy, so the module itself is not touched.
// The charge, state and spool values in the description survive `unmutate`; only the item identity
// and the mutation data are rewritten.
std::optional<ModuleInfo> fromModule(const morvast::Module* module, bool unmutate) {
    if (!module) return std::nullopt;
    ModuleInfo info = module->describe();
    // Both identifiers must be present for the record to count as mutated, the same test
    // `toModule` makes. All three mutation fields are cleared together, so that the result reads
    // as a plain module of the base item.
    if (unmutate && info.baseItemID && info.mutaplasmidID) {
        info.itemID = *info.baseItemID;
        info.baseItemID.reset();
        info.mutaplasmidID.reset();
        info.mutations.clear();
    }
    // The hardener's pattern choice is not part of the module's stored description; the record
    // carries it as it is (the very pattern object, or no adaptation).
    info.rahPatternOverride = module->rahPatternOverride;
    return info;
}

// Works in a fixed order: construct, mutate, spool, pattern, state, charge. Both failure paths
// return null, and since the new module belongs to no fit, giving up halfway leaves nothing to
// undo.
std::shared_ptr<morvast::Module> toModule(const ModuleInfo& info, std::optional<FittingModuleState> fallbackState) {
    auto& market = service::Market::getInstance();
    auto item = market.getItem(info.itemID);
    std::shared_ptr<morvast::Module> module;
    // ---- mutated modules: built on their base item and mutaplasmid, then given the recorded values
    std::shared_ptr<const morvast::gamedata::Item> baseItem;
    std::shared_ptr<const morvast::gamedata::DynamicItem> mutaplasmid;
    // With only one of the two identifiers recorded, both pointers stay null and the module is
    // built as a plain one of `itemID`.
    if (info.baseItemID && info.mutaplasmidID) {
        baseItem = market.getItem(*info.baseItemID);
        mutaplasmid = morvast::db::getDynamicItem(*info.mutaplasmidID);
    }
    try {
        // A missing item and a constructor that throws `std::invalid_argument` both end with
        // `module` null, so the single check below handles both.
        if (item) module = std::make_shared<morvast::Module>(item, baseItem, mutaplasmid);
    } catch (const std::invalid_argument&) {
        module.reset();
    }
    if (!module) {
        helpersLog()->warn("Invalid item: {}", info.itemID);
        return nullptr;
    }
    // A recorded attribute for which the new module has no mutator is skipped rather than treated
    // as an error.
    for (const auto& [attrID, value] : info.mutations)
        if (auto* mutator = module->mutator(attrID)) mutator->setValue(value);
    // ---- end mutated modules
    if (info.spoolType && info.spoolAmount) {
        // Spool type and amount are applied as a pair; a record holding just one of them leaves
        // the module's own spool settings as constructed.
        module->spoolType = info.spoolType;
        module->spoolAmount = info.spoolAmount;
    }
    module->rahPatternOverride = info.rahPatternOverride;
    // A recorded state takes precedence and is replaced by `getMaxState` of it when not valid. The
    // fallback is applied only if valid, never lowered; otherwise the module keeps the state it
    // was constructed with.
    if (info.state) {
        module->setState(module->isValidState(*info.state) ? *info.state : module->getMaxState(*info.state));
    } else if (fallbackState && module->isValidState(*fallbackState)) {
        module->setState(*fallbackState);
    }
    if (info.chargeID) {
        auto charge = market.getItem(*info.chargeID);
        if (!charge) {
            helpersLog()->warn("Cannot set charge {}", *info.chargeID);
            return nullptr;
        }
        // Not checked against the module here: the commands check it (and unload or refuse).
        module->loadChargeUnchecked(std::move(charge));
    }
    return module;
}

std::string describeRecord(const ModuleInfo& info) {
    std::ostringstream out;
    out << "<ModuleInfo(itemID=" << info.itemID << ", baseItemID=" << optionalText(info.baseItemID)
        << ", mutaplasmidID=" << optionalText(info.mutaplasmidID) << ", mutations={";
    bool first = true;
    for (const auto& [attrID, value] : info.mutations) {
        out << (first ? "" : ", ") << attrID << ": " << value;
        first = false;
    }
    out << "}, chargeID=" << optionalText(info.chargeID) << ", state=" << optionalText(info.state)
        << ", spoolType=" << optionalText(info.spoolType) << ", spoolAmount=" << optionalText(info.spoolAmount) << ", rahPattern=";
    // `disable` is tested first, so a record that has it set prints "disable" even if it also
    // carries a pattern.
    if (info.rahPatternOverride && info.rahPatternOverride->disable) {
        out << "disable";
    } else if (info.rahPatternOverride && info.rahPatternOverride->pattern) {
        const auto& p = *info.rahPatternOverride->pattern;
        out << "(" << p.emAmount << ", " << p.thermalAmount << ", " << p.kineticAmount << ", " << p.explosiveAmount << ")";
    } else {
        out << "None";
    }
    out << ")>";
    return out.str();
}

FittingModuleState activeStateLimit(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    return morvast::Module::activeStateLimit(item.get());
}

FittingModuleState activeStateLimit(int itemID) {
    return activeStateLimit(service::Market::getInstance().getItem(itemID));
}

// Keys are indexes into the fit's lists at the time of the call. Empty local slots get no entry,
// which is why the keys of `modules` can have gaps: with slot 1 empty in a list of three, only 0
// and 2 are recorded.
service::StateCheck checkedStates(const morvast::Fit& fit) {
    service::StateCheck states;
    for (std::size_t i = 0; i < fit.modules.size(); ++i)
        if (!fit.modules[i]->isEmpty()) states.modules.emplace(static_cast<int>(i), fit.modules[i]->state());
    for (std::size_t i = 0; i < fit.projectedModules.size(); ++i)
        states.projectedModules.emplace(static_cast<int>(i), fit.projectedModules[i]->state());
    for (std::size_t i = 0; i < fit.projectedDrones.size(); ++i)
        states.projectedDrones.emplace(static_cast<int>(i), fit.projectedDrones[i]->amountActive);
    return states;
}

// Without a recorded check nothing happens. Positions beyond the present lists are skipped, so a
// shortened list is no error, but a shifted one would give states to the wrong modules.
// `ignoreModPoss` holds back local modules only; projected modules and drones are restored
// regardless.
void restoreCheckedStates(morvast::Fit& fit, const std::optional<service::StateCheck>& stateInfo,
                          const std::set<int>& ignoreModPoss) {
    if (!stateInfo) return;
    for (const auto& [position, state] : stateInfo->modules) {
        if (ignoreModPoss.contains(position)) continue;
        if (position >= 0 && static_cast<std::size_t>(position) < fit.modules.size())
            fit.modules[static_cast<std::size_t>(position)]->setState(state);
    }
    for (const auto& [position, state] : stateInfo->projectedModules) {
        if (position >= 0 && static_cast<std::size_t>(position) < fit.projectedModules.size())
            fit.projectedModules[static_cast<std::size_t>(position)]->setState(state);
    }
    for (const auto& [position, amount] : stateInfo->projectedDrones) {
        if (position >= 0 && static_cast<std::size_t>(position) < fit.projectedDrones.size())
            fit.projectedDrones[static_cast<std::size_t>(position)]->setAmountActive(amount);
    }
}

// Starts from a general reason and replaces it only when the refusal has a more exact one. Full
// slots without a known slot kind, or a group limit of 0 or less, therefore keep the general
// wording. A limit of 1 reads "only one module of its group", a limit of 3 "only 3 modules of its
// group".
std::string notFittedText(const std::string& itemName, morvast::FitRefusal refusal,
                          std::optional<morvast::FittingSlot> slot, int groupLimit) {
    using R = morvast::FitRefusal;
    auto slotKind = [&]() -> const char* {
        using S = morvast::FittingSlot;
        if (slot) switch (*slot) {
                case S::HIGH: return "high";
                case S::MED: return "medium";
                case S::LOW: return "low";
                case S::RIG: return "rig";
                case S::SUBSYSTEM: return "subsystem";
                case S::SERVICE: return "service";
                default: break;
            }
        return nullptr;
    };
    std::string why = "the ship cannot fit it";
    switch (refusal) {
        case R::SlotsFull:
            if (const char* kind = slotKind()) why = std::string("the fit has no free ") + kind + " slot";
            break;
        case R::TurretHardpoints: why = "the fit has no turret hardpoint left"; break;
        case R::LauncherHardpoints: why = "the fit has no launcher hardpoint left"; break;
        case R::GroupLimit:
            if (groupLimit > 0)
                why = "the fit may hold only " +
                      (groupLimit == 1 ? std::string("one module") : std::to_string(groupLimit) + " modules") +
                      " of its group";
            break;
        case R::CapitalSize: why = "only a capital-sized hull can fit it"; break;
        case R::RigSize: why = "its rig size is not the ship's"; break;
        case R::SubsystemTaken: why = "another subsystem holds its subsystem slot"; break;
        case R::None:
        case R::NoSlot:
        case R::Hull: break;
    }
    return itemName + " was not fitted: " + why + ".";
}

// Builds a temporary module and asks it for its refusal, so the answer reflects the fit at the
// time of the call and the module list gains nothing. A null item gives an empty text. An item
// without `maxGroupFitted` passes 0 as the limit, which selects the general wording.
std::string notFittedText(morvast::Fit& fit, const std::shared_ptr<const morvast::gamedata::Item>& item) {
    if (!item) return {};
    auto refusal = morvast::FitRefusal::NoSlot;
    try {
        // The question put to one more module of the item, as adding one puts it.
        morvast::Module probe(item);
        refusal = probe.refusal(fit);
    } catch (const std::invalid_argument&) {
        // No module can be made of the item: it takes no slot.
    }
    return notFittedText(item->name, refusal, morvast::Module::calculateSlot(item.get()),
                         static_cast<int>(item->getAttribute("maxGroupFitted", 0.0)));
}

// Each recorded position is an index in the full list, so lower ones must go in first. With
// placeholders recorded at 2 and 4, inserting at 2 shifts the later modules up by one, and only
// then does index 4 mean the recorded place.
void restoreRemovedDummies(morvast::Fit& fit, const std::map<int, morvast::FittingSlot>& dummyInfo) {
    // std::map walks in ascending position order.
    for (const auto& [position, slot] : dummyInfo)
        fit.modules.insert(static_cast<std::size_t>(position), morvast::Module::buildEmpty(slot));
}

// An empty slot is stored without a record, so two empty slots compare equal whenever their slot
// kinds match.
ModuleLayout moduleLayout(const morvast::Fit& fit) {
    ModuleLayout layout;
    layout.reserve(fit.modules.size());
    for (const auto& module : fit.modules)
        layout.emplace_back(module->slot(), module->isEmpty() ? std::nullopt : fromModule(module.get()));
    return layout;
}

// Only ever permutes the existing modules, never creating or removing one. The whole order is
// worked out before the list is touched, so a layout that does not match leaves the fit unchanged
// and returns false.
bool restoreModuleLayout(morvast::Fit& fit, const ModuleLayout& layout) {
    const ModuleLayout present = moduleLayout(fit);
    if (present.size() != layout.size() || present == layout) return false;
    // Each recorded entry takes the first entry of the list equal to it not taken yet.
    std::vector<std::size_t> order;
    // Marks entries already matched, so that duplicates each get a place of their own. For a
    // recorded A, B, A and a present A, A, B, the order becomes 0, 2, 1.
    std::vector<bool> taken(present.size(), false);
    for (const auto& entry : layout) {
        std::size_t i = 0;
        while (i < present.size() && (taken[i] || present[i] != entry)) ++i;
        // A recorded entry has no free equal left, for instance because a module's charge or state
        // differs from its record.
        if (i == present.size()) return false;
        taken[i] = true;
        order.push_back(i);
    }
    fit.modules.reorder(order);
    return true;
}

}  // namespace altrix::fitCommands
