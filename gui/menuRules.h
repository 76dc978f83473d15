#pragma once
// What the main window's menu items and keyboard shortcuts do, without a window: which items
// are enabled in a given program state, the labels of the two toggles, the keyboard table and
// the editing keys that a focused text field keeps for itself.

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace altrix::gui::menu {

// Every action of the menu bar and of the window's own shortcut table.
enum class Action {
    // File
    AddPage, ClosePage, CloseAllPages, BackupFits, ExportHtml, Exit,
    // Fit
    Undo, Redo, CopyDirectEft, CopyWithDialog, Paste, Import, Export, OptimizeFitPrice, Graphs,
    ToggleIgnoreRestriction, EveFittings, ExportToEve,
    // Character
    SaveChar, SaveCharAs, RevertChar, ImportCharacter, ExportSkillsNeeded, CopySkillsNeeded, SsoLogin,
    // Global
    AttrEditor, ToggleOverrides, Preferences,
    // Editors
    CharacterEditor, ImplantSetEditor, DamagePatternEditor, TargetProfileEditor,
    // Help
    Wiki, Forums, About, WidgetInspect, DevTools,
    // Keys without a menu item
    SearchBox, GraphsHidden, ToggleShipMarket, TabNext, TabPrev, SelectPreviousCharacter, AdditionsPage,
    MarketItem,
};

// The program state the enable rules read.
struct State {
    bool fitActive = false;
    bool canUndo = false;
    bool canRedo = false;
    // The character of the character selection.
    bool charReadOnly = true;
    bool charDirty = false;
    bool fitIgnoresRestrictions = false;
    bool graphsAvailable = false;
    bool overridesOn = false;
};

// Whether the item of `action` is enabled in `state`. `available` holds the actions that have
// a handler in this build: the others are always disabled.
bool enabled(Action action, const State& state, const std::set<Action>& available);

// Labels of the two relabelled items.
std::string restrictionLabel(bool fitIgnoresRestrictions);
std::string overridesLabel(bool overridesOn);

// Modifier bits of a shortcut. Ctrl is the Control key (Command on macOS); Cmd is the
// toolkit's Command modifier, the same key as Ctrl except on macOS.
enum Modifier : unsigned { None = 0, Ctrl = 1, Alt = 2, Shift = 4, Cmd = 8 };

// Keys that are not characters.
enum Key : int { Tab = 0x10000, Space, PageUp, PageDown, F4 };

struct Shortcut {
    unsigned modifiers;
    int key;  // an upper-case letter or digit, or a Key
    Action action;
    int index = 0;  // for AdditionsPage and MarketItem: the page or entry, from 0
    bool operator==(const Shortcut&) const = default;
};

// The window's own shortcut table; the Ctrl+digit keys follow the number of pages of the
// additions pane.
std::vector<Shortcut> shortcutTable(int additionPages);

// What a text field does with an editing key.
enum class TextEdit { Copy, Cut, Paste, SelectAll, Undo, Redo };

// The text field's own meaning of the keys, when they are one of its editing keys: these keys
// belong to a focused text field before any shortcut of the window.
std::optional<TextEdit> editingKey(unsigned modifiers, int key);

}  // namespace altrix::gui::menu
