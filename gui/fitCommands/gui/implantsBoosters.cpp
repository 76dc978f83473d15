#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/lookups.h"

#include "gui/fitCommands/calc/implantsBoosters.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/uiBridge.h"

#include <memory>

namespace altrix::fitCommands {
namespace detail {

template <class Kind>
struct GuiOps;

template <>
struct GuiOps<BoosterKind> {
    using Add = CalcAddBoosterCommand;
    using Remove = CalcRemoveBoosterCommand;
    using Toggle = CalcToggleBoosterStatesCommand;
    static constexpr const char* add = "Add Booster";
    static constexpr const char* remove = "Remove Boosters";
    static constexpr const char* toggle = "Toggle Booster States";
    static constexpr const char* meta = "Change Booster Meta";
    static constexpr const char* import = "Import Boosters";
    // Adding a booster leaves the implant source alone.
    static constexpr bool usesOwnImplants = false;
    static auto& list(morvast::Fit& fit) { return fit.boosters; }
    static std::optional<BoosterInfo> record(const morvast::Booster* b) { return fromBooster(b); }
    static BoosterInfo itemOnly(int itemID) {
        BoosterInfo info;
        info.itemID = itemID;
        return info;
    }
};

template <>
struct GuiOps<ImplantKind> {
    using Add = CalcAddImplantCommand;
    using Remove = CalcRemoveImplantCommand;
    using Toggle = CalcToggleImplantStatesCommand;
    static constexpr const char* add = "Add Implant";
    static constexpr const char* remove = "Remove Implants";
    static constexpr const char* toggle = "Toggle Implant States";
    static constexpr const char* meta = "Change Implant Meta";
    static constexpr const char* import = "Import Implants";
    // An implant added to a fit that uses its character's implants switches it to its own.
    static constexpr bool usesOwnImplants = true;
    static auto& list(morvast::Fit& fit) { return fit.implants; }
    static std::optional<ImplantInfo> record(const morvast::Implant* i) { return fromImplant(i); }
    static ImplantInfo itemOnly(int itemID) {
        ImplantInfo info;
        info.itemID = itemID;
        return info;
    }
};

namespace {
// Switches the fit to its own implants first when it uses its character's; whether it did.
template <class Kind>
bool useOwnImplants(InternalCommandHistory& history, int fitID) {
    if constexpr (!GuiOps<Kind>::usesOwnImplants) {
        return false;
    } else {
        auto fit = fitOf(fitID);
        if (!fit || fit->implantSource() == morvast::ImplantLocation::FIT) return false;
        return history.submit(std::make_shared<CalcChangeImplantLocationCommand>(fitID, morvast::ImplantLocation::FIT));
    }
}

template <class Kind>
std::any objectAt(int fitID, std::optional<int> position) {
    auto fit = fitOf(fitID);
    if (!fit || !position) return {};
    auto& list = GuiOps<Kind>::list(*fit);
    if (*position < 0 || static_cast<std::size_t>(*position) >= list.size()) return {};
    return list[static_cast<std::size_t>(*position)];
}
}  // namespace

template <class Kind>
GuiAddSlotItemCommand<Kind>::GuiAddSlotItemCommand(int fitID, int itemID)
    : GuiCommand(GuiOps<Kind>::add, fitID), itemID_(itemID) {}

template <class Kind>
bool GuiAddSlotItemCommand<Kind>::perform() {
    const bool switched = useOwnImplants<Kind>(internalHistory, fitID);
    const bool added = internalHistory.submit(
        std::make_shared<typename GuiOps<Kind>::Add>(fitID, GuiOps<Kind>::itemOnly(itemID_)));
    service::Market::getInstance().storeRecentlyUsed(itemID_);
    finish(true, true, false, std::nullopt);
    return switched || added;
}

template <class Kind>
bool GuiAddSlotItemCommand<Kind>::revert() {
    return undoFully();
}

template <class Kind>
GuiRemoveSlotItemsCommand<Kind>::GuiRemoveSlotItemsCommand(int fitID, std::vector<int> positions)
    : GuiCommand(GuiOps<Kind>::remove, fitID), positions_(std::move(positions)) {}

template <class Kind>
bool GuiRemoveSlotItemsCommand<Kind>::perform() {
    bool success = false;
    for (int position : highestFirst(positions_)) {
        auto command = std::make_shared<typename GuiOps<Kind>::Remove>(fitID, position);
        if (internalHistory.submit(command)) {
            success = true;
            service::Market::getInstance().storeRecentlyUsed(command->savedInfo->itemID);
        }
    }
    finish(true, true, false, std::nullopt);
    return success;
}

template <class Kind>
bool GuiRemoveSlotItemsCommand<Kind>::revert() {
    return undoFully();
}

template <class Kind>
GuiToggleSlotItemStatesCommand<Kind>::GuiToggleSlotItemStatesCommand(int fitID, int mainPosition,
                                                                     std::vector<int> positions)
    : GuiCommand(GuiOps<Kind>::toggle, fitID), mainPosition_(mainPosition), positions_(std::move(positions)) {}

template <class Kind>
bool GuiToggleSlotItemStatesCommand<Kind>::perform() {
    bool success =
        internalHistory.submit(std::make_shared<typename GuiOps<Kind>::Toggle>(fitID, mainPosition_, positions_));
    finish(true, true, false, std::nullopt);
    return success;
}

template <class Kind>
bool GuiToggleSlotItemStatesCommand<Kind>::revert() {
    return undoFully();
}

template <class Kind>
GuiChangeSlotItemMetaCommand<Kind>::GuiChangeSlotItemMetaCommand(int fitID, int position, int newItemID)
    : GuiCommand(GuiOps<Kind>::meta, fitID), position_(position), newItemID_(newItemID) {}

template <class Kind>
bool GuiChangeSlotItemMetaCommand<Kind>::perform() {
    auto fit = fitOf(fitID);
    if (!fit) return false;
    auto& list = GuiOps<Kind>::list(*fit);
    if (position_ < 0 || static_cast<std::size_t>(position_) >= list.size()) return false;
    auto old = list[static_cast<std::size_t>(position_)];
    if (old->itemID() == newItemID_) return false;
    auto info = *GuiOps<Kind>::record(old.get());
    info.itemID = newItemID_;
    auto command = std::make_shared<typename GuiOps<Kind>::Add>(fitID, info);
    bool success = internalHistory.submit(command);
    finish(true, true, false, std::nullopt);
    newPosition = command->newPosition;
    if (success) service::uiBridge()->postItemChangedInplace(fitID, old, objectAt<Kind>(fitID, newPosition));
    return success;
}

template <class Kind>
bool GuiChangeSlotItemMetaCommand<Kind>::revert() {
    const std::any variation = objectAt<Kind>(fitID, newPosition);
    bool success = undoFully();
    if (success) service::uiBridge()->postItemChangedInplace(fitID, variation, objectAt<Kind>(fitID, position_));
    return success;
}

template <class Kind>
GuiImportSlotItemsCommand<Kind>::GuiImportSlotItemsCommand(int fitID, const std::vector<ImportedItem>& items)
    : GuiCommand(GuiOps<Kind>::import, fitID) {
    for (const auto& item : items) itemIDs_.insert(item.itemID);
}

template <class Kind>
bool GuiImportSlotItemsCommand<Kind>::perform() {
    if (GuiOps<Kind>::usesOwnImplants && itemIDs_.empty()) return false;
    bool success = useOwnImplants<Kind>(internalHistory, fitID);
    for (int itemID : itemIDs_)
        success = internalHistory.submit(std::make_shared<typename GuiOps<Kind>::Add>(fitID, GuiOps<Kind>::itemOnly(itemID))) ||
                  success;
    finish(true, true, false, std::nullopt);
    return success;
}

template <class Kind>
bool GuiImportSlotItemsCommand<Kind>::revert() {
    return undoFully();
}

template class GuiAddSlotItemCommand<BoosterKind>;
template class GuiAddSlotItemCommand<ImplantKind>;
template class GuiRemoveSlotItemsCommand<BoosterKind>;
template class GuiRemoveSlotItemsCommand<ImplantKind>;
template class GuiToggleSlotItemStatesCommand<BoosterKind>;
template class GuiToggleSlotItemStatesCommand<ImplantKind>;
template class GuiChangeSlotItemMetaCommand<BoosterKind>;
template class GuiChangeSlotItemMetaCommand<ImplantKind>;
template class GuiImportSlotItemsCommand<BoosterKind>;
template class GuiImportSlotItemsCommand<ImplantKind>;

}  // namespace detail

GuiToggleBoosterSideEffectStateCommand::GuiToggleBoosterSideEffectStateCommand(int fitID, int position, int effectID)
    : GuiCommand("Toggle Booster Side Effect State", fitID), position_(position), effectID_(effectID) {}

bool GuiToggleBoosterSideEffectStateCommand::perform() {
    bool success =
        internalHistory.submit(std::make_shared<CalcToggleBoosterSideEffectStateCommand>(fitID, position_, effectID_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiToggleBoosterSideEffectStateCommand::revert() { return undoFully(); }

GuiAddImplantSetCommand::GuiAddImplantSetCommand(int fitID, std::vector<int> itemIDs)
    : GuiCommand("Add Implant Set", fitID), itemIDs_(std::move(itemIDs)) {}

bool GuiAddImplantSetCommand::perform() {
    bool success = false;
    for (int itemID : itemIDs_) {
        ImplantInfo info;
        info.itemID = itemID;
        success = internalHistory.submit(std::make_shared<CalcAddImplantCommand>(fitID, info)) || success;
    }
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiAddImplantSetCommand::revert() { return undoFully(); }

GuiChangeImplantLocationCommand::GuiChangeImplantLocationCommand(int fitID, morvast::ImplantLocation source)
    : GuiCommand("Change Implant Location", fitID), source_(source) {}

bool GuiChangeImplantLocationCommand::perform() {
    bool success = internalHistory.submit(std::make_shared<CalcChangeImplantLocationCommand>(fitID, source_));
    finish(true, true, false, std::nullopt);
    return success;
}

bool GuiChangeImplantLocationCommand::revert() { return undoFully(); }

}  // namespace altrix::fitCommands
