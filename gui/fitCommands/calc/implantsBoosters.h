/*
 * Declares paired Do and Undo steps for a fit's boosters and implants, with whatever an Undo needs
 * kept in the command object itself. Adding, removing and toggling share one template each, and a
 * Kind tag gives the template its Info type. The named booster and implant classes only bind a
 * template to a tag and inherit its constructors, so a change to a template reaches both. The
 * public optional members are results to read after Do, and they start out empty.
 */
#pragma once
// Calculation-level commands on a fit's boosters and its own implants: one per slot, so an add
// to a taken slot replaces the occupant (which the undo puts back). Positions are indexes of
// the fit's booster or implant list.

#include "gui/fitCommands/calc/calcCommand.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/const.h"

#include <map>
#include <optional>
#include <vector>

namespace altrix::fitCommands {

namespace detail {
// A tag with no data. It selects the Info type at compile time and keeps booster commands and
// implant commands distinct types.
struct BoosterKind {
    using Info = BoosterInfo;
};
struct ImplantKind {
    using Info = ImplantInfo;
};

template <class Kind>
class CalcAddSlotItemCommand : public CalcCommand {
public:
    using Info = typename Kind::Info;
    CalcAddSlotItemCommand(int fitID, Info info, std::optional<int> position = std::nullopt);
    bool Do() override;
    bool Undo() override;

    // Optional because 0 is a valid index: an empty value cannot be mistaken for the first place
    // in the list.
    std::optional<int> newPosition;
    std::optional<int> oldPosition;  // of the item the add displaced
    std::optional<Info> oldInfo;

private:
    Info info_;
    std::optional<int> position_;
};

template <class Kind>
class CalcRemoveSlotItemCommand : public CalcCommand {
public:
    using Info = typename Kind::Info;
    CalcRemoveSlotItemCommand(int fitID, int position);
    bool Do() override;
    bool Undo() override;

    std::optional<Info> savedInfo;

private:
    int position_;
};

template <class Kind>
class CalcToggleSlotItemStatesCommand : public CalcCommand {
public:
    CalcToggleSlotItemStatesCommand(int fitID, int mainPosition, std::vector<int> positions,
                                    std::optional<std::map<int, bool>> forceStates = std::nullopt);
    bool Do() override;
    bool Undo() override;

    // Keyed by position, so a position listed twice still has a single saved state.
    std::map<int, bool> savedStates;

private:
    int mainPosition_;
    std::vector<int> positions_;
    std::optional<std::map<int, bool>> forceStates_;
};
}  // namespace detail

// The using-declaration stands in a private section, but inherited constructors keep the access
// they have in the base, so they remain public here.
class CalcAddBoosterCommand : public detail::CalcAddSlotItemCommand<detail::BoosterKind> {
    using CalcAddSlotItemCommand::CalcAddSlotItemCommand;
};
class CalcRemoveBoosterCommand : public detail::CalcRemoveSlotItemCommand<detail::BoosterKind> {
public:
    using CalcRemoveSlotItemCommand::CalcRemoveSlotItemCommand;
    // Returns a reference into the command, so a caller that outlives the command must copy the
    // value.
    const std::optional<BoosterInfo>& savedBoosterInfo() const { return this->savedInfo; }
};
class CalcToggleBoosterStatesCommand : public detail::CalcToggleSlotItemStatesCommand<detail::BoosterKind> {
    using CalcToggleSlotItemStatesCommand::CalcToggleSlotItemStatesCommand;
};
class CalcAddImplantCommand : public detail::CalcAddSlotItemCommand<detail::ImplantKind> {
    using CalcAddSlotItemCommand::CalcAddSlotItemCommand;
};
class CalcRemoveImplantCommand : public detail::CalcRemoveSlotItemCommand<detail::ImplantKind> {
public:
    using CalcRemoveSlotItemCommand::CalcRemoveSlotItemCommand;
    const std::optional<ImplantInfo>& savedImplantInfo() const { return this->savedInfo; }
};
class CalcToggleImplantStatesCommand : public detail::CalcToggleSlotItemStatesCommand<detail::ImplantKind> {
    using CalcToggleSlotItemStatesCommand::CalcToggleSlotItemStatesCommand;
};

// Flips (or forces) one side effect of the booster at the position.
class CalcToggleBoosterSideEffectStateCommand : public CalcCommand {
public:
    // An absent forceState, true and false are three different requests, so forcing false is not
    // the same as leaving the argument out.
    CalcToggleBoosterSideEffectStateCommand(int fitID, int position, int effectID,
                                            std::optional<bool> forceState = std::nullopt);
    bool Do() override;
    bool Undo() override;

    std::optional<bool> savedState;

private:
    int position_;
    int effectID_;
    std::optional<bool> forceState_;
};

// Whether the fit's own implants or its character's apply.
class CalcChangeImplantLocationCommand : public CalcCommand {
public:
    CalcChangeImplantLocationCommand(int fitID, morvast::ImplantLocation source);
    bool Do() override;
    bool Undo() override;

    // Empty until a source has been recorded, so no enum value has to stand for "nothing saved".
    std::optional<morvast::ImplantLocation> savedSource;

private:
    morvast::ImplantLocation source_;
};

}  // namespace altrix::fitCommands
