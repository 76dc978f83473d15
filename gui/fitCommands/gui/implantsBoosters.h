/*
 * Declares five command templates that take a kind tag and derives a booster class and an implant
 * class from each, alongside three commands that stand outside the templates. A constructor takes
 * the fit and the targets; perform() applies the edit and revert() takes it back, each answering
 * with a bool. The template members are only declared here, so their definitions have to be
 * instantiated for both tags somewhere, or users of the named classes fail to link.
 */
#pragma once
// Interface-level commands on a fit's boosters and its own implants (positions in their
// lists). Each closes fully: flush, recalculate, fill, commit and a plain FitChanged; the
// variation swaps also post ItemChangedInplace.

#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/const.h"

#include <optional>
#include <set>
#include <vector>

namespace altrix::fitCommands {

namespace detail {
// Tags that select the booster or the implant variant. They can stay incomplete here because no
// template holds a Kind or needs its size.
struct BoosterKind;
struct ImplantKind;

template <class Kind>
class GuiAddSlotItemCommand : public GuiCommand {
public:
    GuiAddSlotItemCommand(int fitID, int itemID);
    bool perform() override;
    bool revert() override;

private:
    int itemID_;
};

template <class Kind>
class GuiRemoveSlotItemsCommand : public GuiCommand {
public:
    GuiRemoveSlotItemsCommand(int fitID, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    std::vector<int> positions_;
};

template <class Kind>
class GuiToggleSlotItemStatesCommand : public GuiCommand {
public:
    GuiToggleSlotItemStatesCommand(int fitID, int mainPosition, std::vector<int> positions);
    bool perform() override;
    bool revert() override;

private:
    int mainPosition_;
    std::vector<int> positions_;
};

template <class Kind>
class GuiChangeSlotItemMetaCommand : public GuiCommand {
public:
    GuiChangeSlotItemMetaCommand(int fitID, int position, int newItemID);
    bool perform() override;
    bool revert() override;

    // Empty after construction. Being optional, it keeps "no position" apart from position 0,
    // which is a valid index.
    std::optional<int> newPosition;

private:
    int position_;
    int newItemID_;
};

template <class Kind>
class GuiImportSlotItemsCommand : public GuiCommand {
public:
    GuiImportSlotItemsCommand(int fitID, const std::vector<ImportedItem>& items);
    bool perform() override;
    bool revert() override;

private:
    // Only item IDs are kept of the imported items, sorted and without repeats: items 20, 10, 20
    // can leave no more than 10 and 20 here.
    std::set<int> itemIDs_;
};
}  // namespace detail

// Makes a real derived class, not an alias, so other headers can forward-declare it by its plain
// name. The inherited constructors are named through the base's injected class name, which is why
// Base needs no template argument there.
#define ALTRIX_SLOT_COMMAND(Name, Base, Kind) \
    class Name : public detail::Base<detail::Kind> { \
    public: \
        using Base::Base; \
    };
// Expands to a class GuiAddBoosterCommand deriving from
// detail::GuiAddSlotItemCommand<detail::BoosterKind>, constructed with (fitID, itemID).
ALTRIX_SLOT_COMMAND(GuiAddBoosterCommand, GuiAddSlotItemCommand, BoosterKind)
ALTRIX_SLOT_COMMAND(GuiRemoveBoostersCommand, GuiRemoveSlotItemsCommand, BoosterKind)
ALTRIX_SLOT_COMMAND(GuiToggleBoosterStatesCommand, GuiToggleSlotItemStatesCommand, BoosterKind)
ALTRIX_SLOT_COMMAND(GuiChangeBoosterMetaCommand, GuiChangeSlotItemMetaCommand, BoosterKind)
ALTRIX_SLOT_COMMAND(GuiImportBoostersCommand, GuiImportSlotItemsCommand, BoosterKind)
ALTRIX_SLOT_COMMAND(GuiAddImplantCommand, GuiAddSlotItemCommand, ImplantKind)
ALTRIX_SLOT_COMMAND(GuiRemoveImplantsCommand, GuiRemoveSlotItemsCommand, ImplantKind)
ALTRIX_SLOT_COMMAND(GuiToggleImplantStatesCommand, GuiToggleSlotItemStatesCommand, ImplantKind)
ALTRIX_SLOT_COMMAND(GuiChangeImplantMetaCommand, GuiChangeSlotItemMetaCommand, ImplantKind)
ALTRIX_SLOT_COMMAND(GuiImportImplantsCommand, GuiImportSlotItemsCommand, ImplantKind)
#undef ALTRIX_SLOT_COMMAND

class GuiToggleBoosterSideEffectStateCommand : public GuiCommand {
public:
    GuiToggleBoosterSideEffectStateCommand(int fitID, int position, int effectID);
    bool perform() override;
    bool revert() override;

private:
    int position_;
    int effectID_;
};

// Adds the implants in order; the implant source is left as it is.
class GuiAddImplantSetCommand : public GuiCommand {
public:
    GuiAddImplantSetCommand(int fitID, std::vector<int> itemIDs);
    bool perform() override;
    bool revert() override;

private:
    // A vector rather than a set, so order and repeated IDs survive.
    std::vector<int> itemIDs_;
};

class GuiChangeImplantLocationCommand : public GuiCommand {
public:
    GuiChangeImplantLocationCommand(int fitID, morvast::ImplantLocation source);
    bool perform() override;
    bool revert() override;

private:
    morvast::ImplantLocation source_;
};

}  // namespace altrix::fitCommands
