/*
 * Computes every answer from the arguments alone and keeps no state, so the functions can be
 * called in any order and again whenever the program state changes. The shortcut table and
 * editingKey overlap: Ctrl+C is CopyDirectEft in the one and Copy in the other, so a focused text
 * field has to be asked through editingKey first.
 */
#include "gui/menuRules.h"

namespace altrix::gui::menu {

bool enabled(Action action, const State& state, const std::set<Action>& available) {
    // Checked before the switch, so the default of true reaches only actions with a handler; a new
    // action without a case of its own is then enabled in every state.
    if (!available.count(action)) return false;
    switch (action) {
        case Action::Export:
        case Action::CopyDirectEft:
        case Action::CopyWithDialog:
        case Action::ExportSkillsNeeded:
        case Action::CopySkillsNeeded:
        case Action::ToggleIgnoreRestriction:
            return state.fitActive;
        case Action::Undo:
            return state.canUndo;
        case Action::Redo:
            return state.canRedo;
        case Action::SaveChar:
            return !state.charReadOnly && state.charDirty;
        case Action::SaveCharAs:
        case Action::RevertChar:
            // charReadOnly plays no part here: a changed read-only character can be saved under
            // another name or reverted, though SaveChar stays disabled.
            return state.charDirty;
        case Action::Graphs:
        case Action::GraphsHidden:
            return state.graphsAvailable;
        default:
            return true;
    }
}

std::string restrictionLabel(bool fitIgnoresRestrictions) {
    // The label names what choosing the item will do, the opposite of the present state.
    return fitIgnoresRestrictions ? "Enable Fitting Re&strictions" : "Disable Fitting Re&strictions";
}

std::string overridesLabel(bool overridesOn) { return overridesOn ? "&Turn Overrides Off" : "&Turn Overrides On"; }

std::vector<Shortcut> shortcutTable(int additionPages) {
    std::vector<Shortcut> table;
    // Ctrl keys are listed a second time with the Command modifier.
    auto both = [&](unsigned modifiers, int key, Action action, int index = 0) {
        // For example, both(Shift, Tab, ...) adds modifiers 5 (Ctrl and Shift) and 12 (Cmd and
        // Shift).
        table.push_back({Ctrl | modifiers, key, action, index});
        table.push_back({Cmd | modifiers, key, action, index});
    };
    both(None, 'T', Action::AddPage);
    both(None, 'F', Action::SearchBox);
    both(None, 'W', Action::ClosePage);
    table.push_back({Ctrl, F4, Action::ClosePage});
    both(Alt, 'W', Action::CloseAllPages);
    table.push_back({Ctrl | Alt, F4, Action::CloseAllPages});
    both(Alt, 'G', Action::GraphsHidden);
    both(None, Space, Action::ToggleShipMarket);
    both(None, Tab, Action::TabNext);
    both(None, PageDown, Action::TabNext);
    both(Shift, Tab, Action::TabPrev);
    both(None, PageUp, Action::TabPrev);
    table.push_back({Cmd | Shift, 'Z', Action::Redo});
    both(None, 'C', Action::CopyDirectEft);
    both(Shift, 'C', Action::CopyWithDialog);
    // Differs from TabPrev only by the missing Ctrl or Cmd, so a lookup has to compare the
    // modifiers exactly.
    table.push_back({Shift, Tab, Action::SelectPreviousCharacter});
    // Digits count from 1 and indexes from 0: three pages give the keys 1 to 3 with indexes 0 to
    // 2, and pages past the ninth get no key.
    for (int page = 0; page < additionPages && page < 9; ++page) both(None, '1' + page, Action::AdditionsPage, page);
    for (int entry = 0; entry < 9; ++entry) table.push_back({Alt, '1' + entry, Action::MarketItem, entry});
    return table;
}

std::optional<TextEdit> editingKey(unsigned modifiers, int key) {
    const bool control = (modifiers & (Ctrl | Cmd)) != 0;
    if (!control || (modifiers & Alt)) return std::nullopt;
    const bool shift = (modifiers & Shift) != 0;
    switch (key) {
        // With Shift the key is left to the window, where Ctrl+Shift+C is CopyWithDialog.
        case 'C': return shift ? std::nullopt : std::optional(TextEdit::Copy);
        case 'X': return shift ? std::nullopt : std::optional(TextEdit::Cut);
        case 'V': return shift ? std::nullopt : std::optional(TextEdit::Paste);
        case 'A': return shift ? std::nullopt : std::optional(TextEdit::SelectAll);
        case 'Z': return shift ? TextEdit::Redo : TextEdit::Undo;
        default: return std::nullopt;
    }
}

}  // namespace altrix::gui::menu
