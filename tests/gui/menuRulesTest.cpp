// The menu's enable rules over program states, the relabelled toggles, the shortcut table and
// the editing keys a focused text field keeps. No window.
#include "gui/menuRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace altrix::gui::menu;

namespace {

// Every action as if each had a handler.
std::set<Action> everyAction() {
    std::set<Action> all;
    // The loop walks the underlying integers from AddPage to MarketItem inclusive. An action
    // declared outside that span would be missing from the set, and the rules would then treat it
    // as having no handler.
    for (int a = static_cast<int>(Action::AddPage); a <= static_cast<int>(Action::MarketItem); ++a)
        all.insert(static_cast<Action>(a));
    return all;
}

// One program state with the answers expected in it. Actions left out of `expected` are not
// checked for that state, so a new rule needs its own entries here.
struct RuleCase {
    const char* name;
    State state;
    std::map<Action, bool> expected;
};

}  // namespace

TEST(MenuRules, EnableRulesOverProgramStates) {
    const auto all = everyAction();
    State blank;  // a blank tab: no fit, the fit service's "All 5"
    State fit;
    fit.fitActive = true;
    fit.canUndo = true;
    // Copied from `fit`, so the fit stays active and only the two history flags trade places.
    State undone = fit;
    undone.canUndo = false;
    undone.canRedo = true;
    State all0Imported = fit;  // a read-only character with pending skills
    all0Imported.charReadOnly = true;
    all0Imported.charDirty = true;
    State ownDirty = fit;
    ownDirty.charReadOnly = false;
    ownDirty.charDirty = true;
    // charDirty stays as `fit` has it, which is the state where saving, saving as and reverting
    // have nothing to do.
    State ownClean = fit;
    ownClean.charReadOnly = false;
    // Built on the blank tab to show that the graph entries depend on the graph window alone and
    // not on an active fit.
    State graphs = blank;
    graphs.graphsAvailable = true;

    // The three character rows together fix the save rules: SaveChar needs pending skills and a
    // writable character, while SaveCharAs and RevertChar need only the pending skills. With a
    // read-only character and pending skills the answers are therefore false, true, true.
    const RuleCase cases[] = {
        {"blank tab", blank,
         {{Action::Export, false}, {Action::CopyDirectEft, false}, {Action::CopyWithDialog, false},
          {Action::ExportSkillsNeeded, false}, {Action::CopySkillsNeeded, false},
          {Action::ToggleIgnoreRestriction, false}, {Action::OptimizeFitPrice, true}, {Action::EveFittings, true},
          {Action::ExportToEve, true}, {Action::Undo, false}, {Action::Redo, false}, {Action::Graphs, false},
          {Action::SaveChar, false}, {Action::SaveCharAs, false}, {Action::RevertChar, false},
          {Action::Paste, true}, {Action::AddPage, true}}},
        {"fit with history", fit,
         {{Action::Export, true}, {Action::CopyDirectEft, true}, {Action::CopyWithDialog, true},
          {Action::ExportSkillsNeeded, true}, {Action::CopySkillsNeeded, true},
          {Action::ToggleIgnoreRestriction, true}, {Action::Undo, true}, {Action::Redo, false}}},
        {"last command undone", undone, {{Action::Undo, false}, {Action::Redo, true}}},
        {"read-only character with pending skills", all0Imported,
         {{Action::SaveChar, false}, {Action::SaveCharAs, true}, {Action::RevertChar, true}}},
        {"own character with pending skills", ownDirty,
         {{Action::SaveChar, true}, {Action::SaveCharAs, true}, {Action::RevertChar, true}}},
        {"own character saved", ownClean,
         {{Action::SaveChar, false}, {Action::SaveCharAs, false}, {Action::RevertChar, false}}},
        {"graph window present", graphs, {{Action::Graphs, true}, {Action::GraphsHidden, true}}},
    };
    // The full handler set is passed each time, so a wrong answer can only come from the state
    // rules.
    for (const auto& c : cases)
        for (const auto& [action, on] : c.expected)
            EXPECT_EQ(enabled(action, c.state, all), on) << c.name << ", action " << static_cast<int>(action);
}

TEST(MenuRules, AnActionWithoutHandlerStaysDisabledWhateverTheState) {
    State fit;
    fit.fitActive = true;
    fit.canUndo = true;
    const std::set<Action> some = {Action::AddPage, Action::Undo};
    EXPECT_TRUE(enabled(Action::AddPage, fit, some));
    EXPECT_TRUE(enabled(Action::Undo, fit, some));
    // The same state enables this action in the table above when every handler is present, so here
    // only the missing handler turns it off.
    EXPECT_FALSE(enabled(Action::CopyDirectEft, fit, some));
    EXPECT_FALSE(enabled(Action::Preferences, fit, some));
}

TEST(MenuRules, TogglesAreRelabelled) {
    // Each label names what choosing the entry will do next, not the present state. The ampersand,
    // which marks the mnemonic letter in wxWidgets menus, is part of the compared text.
    EXPECT_EQ(restrictionLabel(false), "Disable Fitting Re&strictions");
    EXPECT_EQ(restrictionLabel(true), "Enable Fitting Re&strictions");
    EXPECT_EQ(overridesLabel(false), "&Turn Overrides On");
    EXPECT_EQ(overridesLabel(true), "&Turn Overrides Off");
}

TEST(MenuRules, ShortcutTable) {
    const auto table = shortcutTable(8);
    // `index` stays 0 for actions that carry no number; the page and market checks below pass
    // their own.
    auto has = [&](unsigned modifiers, int key, Action action, int index = 0) {
        return std::find(table.begin(), table.end(), Shortcut{modifiers, key, action, index}) != table.end();
    };
    // `alsoCmd` tells whether the table repeats the row with Cmd in place of Ctrl.
    struct Row {
        unsigned modifiers;
        int key;
        Action action;
        bool alsoCmd;
    };
    const Row rows[] = {
        {Ctrl, 'T', Action::AddPage, true},
        {Ctrl, 'F', Action::SearchBox, true},
        {Ctrl, 'W', Action::ClosePage, true},
        {Ctrl, F4, Action::ClosePage, false},
        {Ctrl | Alt, 'W', Action::CloseAllPages, true},
        {Ctrl | Alt, F4, Action::CloseAllPages, false},
        {Ctrl | Alt, 'G', Action::GraphsHidden, true},
        {Ctrl, Space, Action::ToggleShipMarket, true},
        {Ctrl, Tab, Action::TabNext, true},
        {Ctrl, PageDown, Action::TabNext, true},
        {Ctrl | Shift, Tab, Action::TabPrev, true},
        {Ctrl, PageUp, Action::TabPrev, true},
        {Ctrl, 'C', Action::CopyDirectEft, true},
        {Ctrl | Shift, 'C', Action::CopyWithDialog, true},
        {Shift, Tab, Action::SelectPreviousCharacter, false},
    };
    for (const auto& row : rows) {
        EXPECT_TRUE(has(row.modifiers, row.key, row.action)) << row.key;
        // Ctrl is taken out and Cmd put in while the other modifiers stay: Ctrl+Shift+Tab becomes
        // Cmd+Shift+Tab. Shift+Tab has no Ctrl to replace, so this asks for Cmd+Shift+Tab on
        // SelectPreviousCharacter, which must be absent.
        const unsigned cmd = (row.modifiers & ~Ctrl) | Cmd;
        EXPECT_EQ(has(cmd, row.key, row.action), row.alsoCmd) << row.key;
    }
    // Redo by Ctrl+Shift+Z only with the Command modifier.
    EXPECT_TRUE(has(Cmd | Shift, 'Z', Action::Redo));
    EXPECT_FALSE(has(Ctrl | Shift, 'Z', Action::Redo));
    // Ctrl+1..8 for the eight additions pages (Ctrl+8: Notes), Alt+1..9 for the market list.
    for (int page = 0; page < 8; ++page) {
        // The key is counted from '1' but the index from 0, so page 7 is reached by Ctrl+8.
        EXPECT_TRUE(has(Ctrl, '1' + page, Action::AdditionsPage, page));
        EXPECT_TRUE(has(Cmd, '1' + page, Action::AdditionsPage, page));
    }
    EXPECT_FALSE(has(Ctrl, '9', Action::AdditionsPage, 8));
    // The lookups up to here find 53 different rows, so the size check that follows also rules out
    // duplicates and unexpected extra shortcuts. A new shortcut has to be added to both.
    for (int entry = 0; entry < 9; ++entry) EXPECT_TRUE(has(Alt, '1' + entry, Action::MarketItem, entry));
    // 15 rows, 12 of them twice, Cmd+Shift+Z, 8 pages twice, 9 entries.
    EXPECT_EQ(table.size(), 15u + 12u + 1u + 16u + 9u);
    // The digit keys follow the number of pages.
    const auto fewer = shortcutTable(3);
    // Three pages, each bound once with Ctrl and once with Cmd.
    EXPECT_EQ(std::count_if(fewer.begin(), fewer.end(), [](const Shortcut& s) { return s.action == Action::AdditionsPage; }),
              6);
}

TEST(MenuRules, EditingKeysBelongToTheTextField) {
    // An empty `edit` means the text field does not claim the key, which leaves it to the window's
    // shortcuts.
    struct Case {
        unsigned modifiers;
        int key;
        std::optional<TextEdit> edit;
    };
    // Modifiers have to match exactly: Ctrl+C copies text, but with Shift or Alt added, or with no
    // modifier, C is no editing key.
    const Case cases[] = {
        {Ctrl, 'C', TextEdit::Copy},       {Cmd, 'C', TextEdit::Copy},       {Ctrl, 'X', TextEdit::Cut},
        {Ctrl, 'V', TextEdit::Paste},      {Ctrl, 'A', TextEdit::SelectAll}, {Ctrl, 'Z', TextEdit::Undo},
        {Cmd | Shift, 'Z', TextEdit::Redo}, {Ctrl | Shift, 'C', std::nullopt}, {Ctrl, 'T', std::nullopt},
        {None, 'C', std::nullopt},          {Ctrl | Alt, 'C', std::nullopt},  {Alt, '1', std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(editingKey(c.modifiers, c.key), c.edit) << c.modifiers << " " << c.key;
    // Of the window's own keys exactly Ctrl+C (twice) and Cmd+Shift+Z are editing keys.
    int editing = 0;
    // has_value() adds 0 or 1 per row. Cut, paste, select all and undo add nothing, since the
    // table has no rows for those keys.
    for (const auto& s : shortcutTable(8)) editing += editingKey(s.modifiers, s.key).has_value();
    EXPECT_EQ(editing, 3);
}
