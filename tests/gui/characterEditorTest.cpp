// The character editor on the real game data, with the pointer and the keys: a new pilot is
// made with the New button and its name dialog, Small Projectile Turret is found with the
// search field and set to level 3 with the number key, and a Rifter flown by that pilot
// shows the stronger turret afterwards.
#include "gui/characterEditor.h"
#include "gui/characterSelection.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "morvast/saveddata/implant.h"
#include "gui/additionsPane.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/builtinStatsViews/panelViews.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/statsPane.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/skill.h"
#include "service/character.h"
#include "service/esiCache.h"
#include "service/settings.h"
#include "service/fit.h"
#include "service/implantSet.h"
#include "morvast/saveddata/implantSet.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "tests/gui/messageBoxCloser.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/gui/recordingBridge.h"
#include "tests/gui/webApiStubSession.h"
#include "tests/gui/windowManager.h"
#include "tests/support/gameTypes.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/srchctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/spinctrl.h>
#include <wx/treectrl.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <filesystem>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;
using test::centreOf;
using test::chooseWithKeys;
using test::clickAt;
using test::nodeOnScreen;

namespace {

using test::DialogTyper;

using test::MessageBoxAnswers;

wxTreeListItem findRow(wxTreeListCtrl* tree, const wxString& text) {
    for (wxTreeListItem item = tree->GetFirstItem(); item.IsOk(); item = tree->GetNextItem(item))
        if (tree->GetItemText(item) == text) return item;
    return {};
}

// Where a player points at a row of the tree list: from the rectangle its data view reports.
wxPoint rowOnScreen(wxTreeListCtrl* tree, const wxTreeListItem& item) {
    wxDataViewCtrl* view = tree->GetDataView();
    const wxDataViewItem dvItem(item.GetID());
    view->EnsureVisible(dvItem);
    test::settle();
    const wxRect rect = view->GetItemRect(dvItem, view->GetColumn(0));
    return view->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

double turretDamageMultiplier(int fitID) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) return 0.0;
    for (const auto& module : fit->modules)
        if (module && !module->isEmpty() && module->item()->ID == kAutoCannon200) return module->getModifiedItemAttr("damageMultiplier");
    return 0.0;
}

// Once a popup menu of `window` has opened, types `keys` into it one by one from a timer of the
// menu's own loop; Escape closes it should it still be open long after the last key.
class MenuKeys : public wxTimer {
public:
    // The keys worked out from the menu once it has opened.
    using Plan = std::function<std::deque<int>(wxMenu& menu)>;
    MenuKeys(wxWindow* window, std::deque<int> keys) : window_(window), keys_(std::move(keys)) {
        window_->Bind(wxEVT_MENU_OPEN, &MenuKeys::opened, this);
    }
    MenuKeys(wxWindow* window, Plan plan) : window_(window), plan_(std::move(plan)) {
        window_->Bind(wxEVT_MENU_OPEN, &MenuKeys::opened, this);
    }
    ~MenuKeys() override { window_->Unbind(wxEVT_MENU_OPEN, &MenuKeys::opened, this); }
    void Notify() override {
        wxUIActionSimulator sim;
        if (keys_.empty()) {
            if (++idle_ > 10) {
                sim.Char(WXK_ESCAPE);
                Stop();
            }
            return;
        }
        sim.Char(keys_.front());
        keys_.pop_front();
    }
    bool menuOpened = false;
    std::vector<std::string> topLabels;

private:
    void opened(wxMenuEvent& event) {
        event.Skip();
        if (menuOpened || !event.GetMenu()) return;
        menuOpened = true;
        for (wxMenuItem* item : event.GetMenu()->GetMenuItems())
            if (!item->IsSeparator()) topLabels.push_back(item->GetItemLabelText().utf8_string());
        if (plan_) keys_ = plan_(*event.GetMenu());
        Start(300);
    }
    wxWindow* window_;
    std::deque<int> keys_;
    Plan plan_;
    int idle_ = 0;
};

class CharacterEditorRealData : public test::MainWindowFixture {
protected:
    CharacterEditorRealData() : MainWindowFixture(test::GameData::Real) {}

    // Opens the editor and chooses `character` in its drop-down.
    CharacterEditor* openOn(const std::shared_ptr<morvast::Character>& character) {
        auto* editor = showCharacterEditor(frame);
        EXPECT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
        choose(editor, character);
        EXPECT_TRUE(test::activate(editor));
        return editor;
    }
    // Chooses `character` in the editor's drop-down with the keys, as a player does, and waits
    // until the editor works on it.
    static void choose(CharacterEditor* editor, const std::shared_ptr<morvast::Character>& character) {
        ASSERT_TRUE(character);
        auto* entities = editor->entityEditor;
        const wxString name = wxString::FromUTF8(character->name());
        ASSERT_TRUE(test::pumpUntil([&] { return entities->entityChoices->FindString(name) != wxNOT_FOUND; }))
            << character->name() << " is not offered";
        ASSERT_TRUE(chooseWithKeys(entities->entityChoices, name));
        EXPECT_TRUE(test::pumpUntil([&] {
            auto active = entities->activeCharacter();
            return active && active->ID == character->ID;
        })) << "the editor does not work on " << character->name();
    }
    static void closeEditor(CharacterEditor* editor) {
        editor->Close();
        EXPECT_TRUE(test::pumpUntil([&] { return CharacterEditor::liveInstance() == nullptr; }));
    }
};

// A skill's level as (level, pending); a skill not learned reads -1.
std::pair<int, bool> levelOf(int charID, int skillID) {
    auto [level, pending] = service::Character::getInstance().getSkillLevel(charID, skillID);
    const int* number = std::get_if<int>(&level);
    return {number ? *number : -1, pending};
}

// The lines of a skill export by skill name: the level word after the last blank.
std::map<std::string, std::string> exportedLevels(const std::string& text) {
    std::map<std::string, std::string> levels;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto blank = line.rfind(' ');
        if (blank != std::string::npos) levels[line.substr(0, blank)] = line.substr(blank + 1);
    }
    return levels;
}

}  // namespace

TEST_F(CharacterEditorRealData, NewPilotWithSmallProjectileTurretThreeFliesAStrongerRifter) {
    // A Rifter with a 200mm AutoCannon I, flown by "All 0", picked in the main window's
    // character choice with the keyboard as a player would.
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(kRifter, std::string("Character editor test"));
    {
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(kAutoCannon200));
        cannon->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(cannon);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    wxChoice* choice = frame->charSelection->charChoice;
    auto chooseCharacter = [&](const wxString& name) {
        ASSERT_TRUE(test::pumpUntil([&] { return choice->IsEnabled() && choice->FindString(name) != wxNOT_FOUND; }))
            << name << " is not offered";
        ASSERT_TRUE(chooseWithKeys(choice, name));
    };
    chooseCharacter("All 0");
    ASSERT_TRUE(test::pumpUntil([&] { return fits.getFit(fitID)->character().ID == morvast::Character::getAll0()->ID; }));
    const double before = turretDamageMultiplier(fitID);
    ASSERT_GT(before, 0.0);

    auto* editor = showCharacterEditor(frame);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_EQ(showCharacterEditor(frame), editor) << "a second request raises the open window";
    auto* entities = editor->entityEditor;
    ASSERT_GE(entities->entityChoices->GetCount(), 2u);
    EXPECT_EQ(entities->entityChoices->GetString(0), "All 0");
    EXPECT_EQ(entities->entityChoices->GetString(1), "All 5");
    EXPECT_EQ(entities->btnNew->GetToolTipText(), "New Character");

    // A new pilot: the New button, the name typed into its dialog, Enter.
    {
        DialogTyper typer("  Rifter Pilot ");
        // Once the window manager has placed the editor: aimed where the button stands then.
        ASSERT_TRUE(test::activate(editor)) << "the character editor never became active";
        test::clickOn(entities->btnNew, [&] { return typer.began() || typer.done; }, "the New button opened no name dialog");
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && entities->activeCharacter() &&
                                                 entities->activeCharacter()->name() == "Rifter Pilot"; }));
    }
    auto pilot = entities->activeCharacter();
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    EXPECT_EQ(entities->entityChoices->GetStringSelection(), "Rifter Pilot");
    // The selection notice arrives after the action: Rename and Delete are offered for a pilot.
    EXPECT_TRUE(test::pumpUntil([&] { return entities->btnRename->IsEnabled() && entities->btnDelete->IsEnabled(); }));

    // The skill found by name: a click into the search field, the words typed.
    auto* skills = editor->sview;
    // (Without a window manager under Xvfb, the test brings the editor forward as one would.)
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    clickAt(centreOf(skills->searchInput), [&] { return skills->searchInput->HasFocus(); },
            "the click did not put the keys into the skill search");
    wxUIActionSimulator sim;
    sim.Text("Projectile Turret");
    ASSERT_TRUE(test::pumpUntil([&] { return skills->searchInput->GetValue() == "Projectile Turret"; }));
    EXPECT_TRUE(skills->searchPending());
    ASSERT_TRUE(test::pumpUntil([&] { return !skills->searchPending(); })) << "the search never ran";
    auto* tree = skills->skillTreeListCtrl;
    wxTreeListItem row = findRow(tree, "Small Projectile Turret");
    ASSERT_TRUE(row.IsOk());
    EXPECT_EQ(tree->GetItemText(row, 1), "Not learned");

    // The row picked with the pointer, the level given with the key 3.
    clickAt(rowOnScreen(tree, row));
    ASSERT_TRUE(test::pumpUntil([&] { return tree->GetSelection() == row; }));
    sim.Char('3');
    ASSERT_TRUE(test::pumpUntil([&] { return tree->GetItemText(row, 1) == "Level 3"; }));
    EXPECT_EQ(skills->searchInput->GetValue(), "Projectile Turret") << "the key set the level and typed nothing";
    auto& chars = service::Character::getInstance();
    auto [level, pending] = chars.getSkillLevel(pilotID, 3302);
    EXPECT_EQ(std::get<int>(level), 3);
    EXPECT_FALSE(pending) << "a level set in the tree is stored at once";
    // Its prerequisite Gunnery I came with it.
    EXPECT_EQ(std::get<int>(chars.getSkillLevel(pilotID, 3300).first), 1);

    test::saveScreenshot(editor, std::filesystem::path(ALTRIX_BINARY_DIR) / "characterEditor.png");

    // OK closes the editor, which tells the main window; the pilot is then offered in its
    // character choice and flies the fit. Against "All 0", Small Projectile Turret 3 raises the
    // turret's damage by 5 % a level (its prerequisite Gunnery 1 changes the rate of fire only).
    clickAt(centreOf(editor->btnOK));
    ASSERT_TRUE(test::pumpUntil([&] { return CharacterEditor::liveInstance() == nullptr; }));
    chooseCharacter("Rifter Pilot");
    ASSERT_TRUE(test::pumpUntil([&] { return fits.getFit(fitID)->character().ID == pilotID; }));
    const double after = turretDamageMultiplier(fitID);
    EXPECT_NEAR(after, before * 1.15, 1e-9);

    // The pilot leaves; new fits of later tests are flown by "All 5" again.
    fits.deleteFit(fitID);
    fits.changeChar(std::nullopt, chars.all5ID());
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// The Implants page: an implant found by name and added with a double click, removed with a
// double click on the plugged list; the page is disabled for the built-in characters.
TEST_F(CharacterEditorRealData, ImplantsPageAddsAnImplantFoundByName) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Implant Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* editor = openOn(pilot);

    auto* implants = editor->iview;
    editor->notebook->SetSelection(1);
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive() && implants->IsShownOnScreen(); }));
    EXPECT_TRUE(implants->IsEnabled());
    EXPECT_EQ(implants->pluggedImplantsTree->GetItemCount(), 0);

    clickAt(centreOf(implants->searchBox), [&] { return implants->searchBox->EditBox->HasFocus(); },
            "the click did not put the keys into the implant search");
    wxUIActionSimulator sim;
    sim.Text("Ocular Filter - Basic");
    ASSERT_TRUE(test::pumpUntil([&] { return implants->itemView->IsShown() && !implants->itemView->items.empty(); }))
        << "the search never answered";
    EXPECT_FALSE(implants->availableImplantsTree->IsShown());
    long row = -1;
    for (std::size_t i = 0; i < implants->itemView->items.size(); ++i)
        if (implants->itemView->items[i]->name == "Ocular Filter - Basic") row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    test::movePointerTo(test::cellOnScreen(implants->itemView, row, 1));
    // The pointer on a result shows the implant's description, its markup stripped.
    const auto& found = implants->itemView->items[static_cast<std::size_t>(row)];
    const wxString description = wxString::FromUTF8(BaseImplantEditorView::stripHtml(found->description()));
    ASSERT_FALSE(description.empty());
    EXPECT_TRUE(test::pumpUntil([&] { return implants->itemView->GetToolTipText() == description; }));
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 1; }));
    auto plugged = chars.getImplants(pilotID);
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged.front()->item()->name, "Ocular Filter - Basic");
    EXPECT_EQ(implants->pluggedImplantsTree->GetItemText(0, 1), "Ocular Filter - Basic");
    // And on the plugged implant too.
    test::movePointerTo(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
    sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1) + wxPoint(2, 0));
    EXPECT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetToolTipText() == description; }));

    // A double click on the plugged implant removes it.
    implants->pluggedImplantsTree->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    test::movePointerTo(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 0; }));
    EXPECT_TRUE(chars.getImplants(pilotID).empty());

    // "All 5": the page is disabled.
    choose(editor, chars.all5());
    EXPECT_FALSE(implants->IsEnabled());

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// "Apply Implant Set" from the plugged list's context menu: a saved set is chosen with the keys
// (the entry, its submenu, up to the last entry "Saved Sets", its first set); its implants
// are added to the pilot, replacing the implant of the same slot, and the list shows them.
TEST_F(CharacterEditorRealData, ImplantSetAppliedFromTheContextMenu) {
    auto& chars = service::Character::getInstance();
    auto& sets = service::ImplantSets::getInstance();
    ASSERT_TRUE(sets.getImplantSetList().empty()) << "the saved set is to be the only one";
    auto set = sets.newSet("Pilot Set");
    ASSERT_TRUE(set && set->ID);
    sets.addImplants(*set->ID, {10216, 9941});  // Ocular Filter - Standard, Memory Augmentation - Basic
    auto pilot = chars.newCharacter("Set Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    chars.addImplant(pilotID, 9899);  // Ocular Filter - Basic, the same slot as the Standard one

    auto* editor = openOn(pilot);
    auto* implants = editor->iview;
    editor->notebook->SetSelection(1);
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive() && implants->IsShownOnScreen(); }));
    ASSERT_EQ(implants->pluggedImplantsTree->GetItemCount(), 1);

    {
        MenuKeys keys(implants, {WXK_DOWN, WXK_RIGHT, WXK_UP, WXK_RIGHT, WXK_RETURN});
        wxUIActionSimulator sim;
        test::movePointerTo(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 2; }))
            << "menu opened: " << keys.menuOpened;
        EXPECT_EQ(keys.topLabels, std::vector<std::string>{"Apply Implant Set"});
    }
    std::set<std::string> names;
    for (const auto& implant : chars.getImplants(pilotID)) names.insert(implant->item()->name);
    EXPECT_EQ(names, (std::set<std::string>{"Ocular Filter - Standard", "Memory Augmentation - Basic"}));
    std::set<std::string> shown;
    for (long row = 0; row < implants->pluggedImplantsTree->GetItemCount(); ++row)
        shown.insert(implants->pluggedImplantsTree->GetItemText(row, 1).utf8_string());
    EXPECT_EQ(shown, names);

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
    sets.deleteSet(set);
}

// Export writes one line per skill with the character's level; the security status dialog
// stores the typed status on OK.
TEST_F(CharacterEditorRealData, ExportAndSecurityStatus) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Clone Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    chars.changeLevel(pilotID, 3302, 5, true);  // Small Projectile Turret, Gunnery raised on the way
    auto* editor = openOn(pilot);
    auto* view = editor->sview;
    auto exportNow = [&] {
        toClipboard("nothing yet");
        clickAt(centreOf(view->exportBtn));
        EXPECT_TRUE(test::pumpUntil([&] { return fromClipboard().value_or("") != "nothing yet"; }));
        return exportedLevels(fromClipboard().value_or(""));
    };
    auto levels = exportNow();
    EXPECT_EQ(levels.size(), morvast::Character::getSkillList().size());
    EXPECT_EQ(levels["Small Projectile Turret"], "5");
    EXPECT_EQ(levels["Gunnery"], std::to_string(levelOf(pilotID, 3300).first));
    EXPECT_EQ(levels["Large Projectile Turret"], "0") << "not learned";

    // The security status.
    EXPECT_EQ(view->btnSecStatus->GetLabel(), "Sec Status: 0.00");
    {
        // The value typed into the field (Tab leaves it), then a click on OK.
        wxUIActionSimulator sim;
        test::ModalHand<SecStatusDialog> hand({
            [](SecStatusDialog& dialog) {
                dialog.floatSpin->SetFocus();
                return true;
            },
            [&](SecStatusDialog&) {
                sim.Char('a', wxMOD_CONTROL);
                sim.Text("-3.5");
                sim.Char(WXK_TAB);
                return true;
            },
            [&](SecStatusDialog& dialog) {
                sim.MouseMove(centreOf(dialog.FindWindow(wxID_OK)));
                return true;
            },
            [&](SecStatusDialog&) { return sim.MouseClick(); },
        });
        clickAt(centreOf(view->btnSecStatus));
        EXPECT_TRUE(test::pumpUntil([&] { return view->btnSecStatus->GetLabel() == "Sec Status: -3.50"; }))
            << view->btnSecStatus->GetLabel();
        EXPECT_FALSE(hand.gaveUp) << "the dialog was not answered";
    }
    EXPECT_DOUBLE_EQ(chars.getCharacter(pilotID)->secStatus(), -3.5);

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// An alpha clone chosen in the clone choice caps the levels the tree shows and the export
// writes; "Omega Clone" lifts the cap again.
TEST_F(CharacterEditorRealData, AlphaCloneCapsTheLevelsShownAndExported) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Clone Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    chars.changeLevel(pilotID, 3302, 5, true);
    auto* editor = openOn(pilot);
    auto* view = editor->sview;
    EXPECT_EQ(view->clonesChoice->GetString(0), "Omega Clone");
    EXPECT_EQ(view->clonesChoice->GetStringSelection(), "Omega Clone");
    if (view->clonesChoice->GetCount() < 2) {
        closeEditor(editor);
        chars.deleteCharacter(chars.getCharacter(pilotID));
        GTEST_SKIP() << "the game database holds no alpha clones (its alphaClones table is empty)";
    }
    const wxString clone = view->clonesChoice->GetString(1);
    chooseWithKeys(view->clonesChoice, clone);
    ASSERT_TRUE(test::pumpUntil([&] { return pilot->alphaCloneID().has_value(); })) << clone;
    const int capped = levelOf(pilotID, 3302).first;
    EXPECT_LT(capped, 5) << clone << " caps Small Projectile Turret";
    auto* tree = view->skillTreeListCtrl;
    tree->Expand(findRow(tree, "Gunnery"));
    const wxTreeListItem row = findRow(tree, "Small Projectile Turret");
    ASSERT_TRUE(row.IsOk());
    EXPECT_EQ(tree->GetItemText(row, 1), wxString::Format("Level %d", capped));
    toClipboard("nothing yet");
    clickAt(centreOf(view->exportBtn));
    ASSERT_TRUE(test::pumpUntil([&] { return fromClipboard().value_or("") != "nothing yet"; }));
    EXPECT_EQ(exportedLevels(fromClipboard().value_or(""))["Small Projectile Turret"], std::to_string(capped));
    chooseWithKeys(view->clonesChoice, "Omega Clone");
    ASSERT_TRUE(test::pumpUntil([&] { return !pilot->alphaCloneID().has_value(); }));
    EXPECT_EQ(levelOf(pilotID, 3302).first, 5);

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// The implant tree: a group opened with the keys is filled on the way down; the add button
// adds nothing while a group is selected and adds the implant of the selected leaf.
TEST_F(CharacterEditorRealData, ImplantFromTheTreeAddedWithTheAddButton) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Tree Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* editor = openOn(pilot);
    auto* implants = editor->iview;
    editor->notebook->SetSelection(1);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive() && implants->IsShownOnScreen(); }));
    wxTreeCtrl* tree = implants->availableImplantsTree;
    wxTreeItemIdValue cookie;
    wxTreeItemId node = tree->GetFirstChild(implants->availableRoot, cookie);
    ASSERT_TRUE(node.IsOk());
    wxUIActionSimulator sim;
    bool groupTried = false;
    for (int depth = 0; depth < 8; ++depth) {
        clickAt(nodeOnScreen(tree, node));
        ASSERT_TRUE(test::pumpUntil([&] { return tree->GetSelection() == node; })) << tree->GetItemText(node);
        if (!tree->ItemHasChildren(node)) break;
        if (!groupTried) {
            clickAt(centreOf(implants->btnAdd));
            test::settle();
            EXPECT_EQ(implants->pluggedImplantsTree->GetItemCount(), 0) << "a group adds nothing";
            groupTried = true;
            clickAt(nodeOnScreen(tree, node));
        }
        sim.Char(WXK_RIGHT);  // opens the group
        ASSERT_TRUE(test::pumpUntil([&] { return tree->IsExpanded(node); })) << tree->GetItemText(node);
        node = tree->GetFirstChild(node, cookie);
        ASSERT_TRUE(node.IsOk());
        EXPECT_NE(tree->GetItemText(node), "dummy");
        EXPECT_NE(tree->GetItemText(node), "itemdummy");
    }
    ASSERT_FALSE(tree->ItemHasChildren(node));
    const std::string leaf = tree->GetItemText(node).utf8_string();
    clickAt(centreOf(implants->btnAdd));
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 1; })) << leaf;
    const auto plugged = chars.getImplants(pilotID);
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged[0]->item()->name, leaf);

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// A skill row's menu begins with the context menus' own entries for the skill: its statistics
// open from there. The level entries follow and set the level.
TEST_F(CharacterEditorRealData, SkillRowMenuOffersTheSkillStatsThenTheLevels) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Menu Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* editor = openOn(pilot);
    auto* tree = editor->sview->skillTreeListCtrl;
    const wxTreeListItem group = findRow(tree, "Gunnery");
    ASSERT_TRUE(group.IsOk());
    wxUIActionSimulator sim;
    test::movePointerTo(rowOnScreen(tree, group));
    sim.MouseDblClick();  // opens the group
    ASSERT_TRUE(test::pumpUntil([&] { return findRow(tree, "Small Projectile Turret").IsOk(); }));
    const wxTreeListItem row = findRow(tree, "Small Projectile Turret");
    auto statsWindows = [] {
        int count = 0;
        for (wxWindow* top : wxTopLevelWindows) count += dynamic_cast<ItemStatsFrame*>(top) && !top->IsBeingDeleted();
        return count;
    };
    const int statsBefore = statsWindows();
    auto rightClick = [&] {
        test::movePointerTo(rowOnScreen(tree, row));
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
    };
    {
        MenuKeys keys(editor->sview, {WXK_DOWN, WXK_RETURN});
        rightClick();
        ASSERT_TRUE(test::pumpUntil([&] { return statsWindows() == statsBefore + 1; })) << "menu opened: " << keys.menuOpened;
        EXPECT_EQ(keys.topLabels, (std::vector<std::string>{"Skill Stats", "Unlearn", "Level 0", "Level 1", "Level 2",
                                                            "Level 3", "Level 4", "Level 5"}));
    }
    for (wxWindow* top : wxTopLevelWindows)
        if (dynamic_cast<ItemStatsFrame*>(top)) top->Close(true);
    test::settle();
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    {
        // Past the statistics entry and Unlearn to "Level 2".
        MenuKeys keys(editor->sview, {WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_RETURN});
        rightClick();
        ASSERT_TRUE(test::pumpUntil([&] { return levelOf(pilotID, 3302).first == 2; })) << "menu opened: " << keys.menuOpened;
    }
    EXPECT_EQ(levelOf(pilotID, 3302), std::make_pair(2, false));
    EXPECT_EQ(tree->GetItemText(row, 1), "Level 2");
    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// The same entry on the additions pane's implant list, for a fit with its own implants: the
// saved set goes to the fit through one undoable command, replacing the implant of its slot.
TEST_F(CharacterEditorRealData, ImplantSetAppliedToTheFitFromTheAdditionsPane) {
    auto& sets = service::ImplantSets::getInstance();
    ASSERT_TRUE(sets.getImplantSetList().empty()) << "the saved set is to be the only one";
    auto set = sets.newSet("Fit Set");
    ASSERT_TRUE(set && set->ID);
    sets.addImplants(*set->ID, {10216, 9941});  // Ocular Filter - Standard, Memory Augmentation - Basic
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(kRifter, std::string("Implant set fit"));
    fits.getFit(fitID)->setImplantSource(morvast::ImplantLocation::FIT);
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(std::make_unique<fitCommands::GuiAddImplantCommand>(fitID, 9899)));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    frame->additionsPane->select("Implants");
    auto* list = frame->additionsPane->implantPage->implantDisplay;
    ASSERT_TRUE(test::pumpUntil([&] { return list->IsShownOnScreen() && list->GetItemCount() == 1; }));
    auto fitImplants = [&] {
        std::set<std::string> names;
        for (const auto& implant : fits.getFit(fitID)->implants) names.insert(implant->item()->name);
        return names;
    };

    {
        // Down to "Apply Implant Set" among the entries a player can reach, into its submenu,
        // up to its last entry "Saved Sets", into it and the first set.
        MenuKeys keys(list, [](wxMenu& menu) {
            std::deque<int> path{WXK_DOWN};
            for (wxMenuItem* item : menu.GetMenuItems()) {
                if (item->GetItemLabelText() == "Apply Implant Set") break;
                if (!item->IsSeparator() && item->IsEnabled()) path.push_back(WXK_DOWN);
            }
            path.insert(path.end(), {WXK_RIGHT, WXK_UP, WXK_RIGHT, WXK_RETURN});
            return path;
        });
        frame->Raise();
        wxUIActionSimulator sim;
        test::movePointerTo(test::cellOnScreen(list, 0, 3));
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemCount() == 2; })) << "menu opened: " << keys.menuOpened;
        EXPECT_NE(std::find(keys.topLabels.begin(), keys.topLabels.end(), "Apply Implant Set"), keys.topLabels.end());
    }
    EXPECT_EQ(fitImplants(), (std::set<std::string>{"Ocular Filter - Standard", "Memory Augmentation - Basic"}));
    EXPECT_EQ(fitCommands::getCommandProcessor(fitID).GetCurrentCommand()->GetName(), "Add Implant Set");
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Undo());
    EXPECT_EQ(fitImplants(), (std::set<std::string>{"Ocular Filter - Basic"}));

    fits.deleteFit(fitID);
    sets.deleteSet(set);
}

// Rename, Copy and Delete through their dialogs: a blank or taken name is refused with the
// reason and the dialog stays open for another; the copy keeps the levels; Delete asks first
// and a No keeps the character.
TEST_F(CharacterEditorRealData, RenameCopyAndDeleteThroughTheirDialogs) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Edit Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    chars.changeLevel(pilotID, 3300, 4, true);  // Gunnery 4
    auto* editor = openOn(pilot);
    auto* entities = editor->entityEditor;
    EXPECT_TRUE(test::pumpUntil([&] { return entities->btnRename->IsEnabled() && entities->btnDelete->IsEnabled(); }));
    MessageBoxAnswers boxes(wxID_OK);

    {
        DialogTyper typer({"   ", "All 5", "  Renamed Pilot "});
        clickAt(centreOf(entities->btnRename));
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharName(pilotID) == "Renamed Pilot"; }))
            << chars.getCharName(pilotID);
    }
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{"You must supply a name for the Character!",
                                                        "Character name already in use, please choose another."}));
    EXPECT_TRUE(test::pumpUntil([&] { return entities->entityChoices->GetStringSelection() == "Renamed Pilot"; }));

    {
        DialogTyper typer("Pilot Copy");
        clickAt(centreOf(entities->btnCopy));
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharacter(std::string_view("Pilot Copy")); }));
    }
    auto copy = chars.getCharacter(std::string_view("Pilot Copy"));
    ASSERT_TRUE(copy && copy->ID && *copy->ID != pilotID);
    EXPECT_EQ(levelOf(*copy->ID, 3300), std::make_pair(4, false)) << "the copy keeps the levels";
    EXPECT_TRUE(test::pumpUntil([&] { return entities->entityChoices->GetStringSelection() == "Pilot Copy"; }));

    // Delete asks; No keeps the copy, Yes deletes it.
    boxes.messages.clear();
    boxes.answer = wxID_NO;
    clickAt(centreOf(entities->btnDelete));
    ASSERT_TRUE(test::pumpUntil([&] { return !boxes.messages.empty(); })) << "Delete asked nothing";
    test::settle();
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Do you really want to delete the Pilot Copy Character?"});
    EXPECT_TRUE(chars.getCharacter(std::string_view("Pilot Copy")));
    boxes.answer = wxID_YES;
    clickAt(centreOf(entities->btnDelete));
    ASSERT_TRUE(test::pumpUntil([&] { return !chars.getCharacter(std::string_view("Pilot Copy")); }));
    EXPECT_EQ(entities->entityChoices->FindString("Pilot Copy"), wxNOT_FOUND);
    EXPECT_NE(entities->entityChoices->FindString("Renamed Pilot"), wxNOT_FOUND);

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// Levels imported from the clipboard are pending: Revert drops them, Save stores them, and
// Save As stores them under a new name while the first character goes back to its saved levels.
TEST_F(CharacterEditorRealData, ImportedLevelsAreRevertedSavedAndSavedAs) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Plan Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* editor = openOn(pilot);
    MessageBoxAnswers boxes(wxID_OK);
    EXPECT_FALSE(editor->btnRevert->IsEnabled());
    EXPECT_FALSE(editor->btnSaveChar->IsEnabled());
    auto import = [&](const std::string& text) {
        ASSERT_TRUE(toClipboard(text));
        boxes.messages.clear();
        clickAt(centreOf(editor->sview->importBtn));
        ASSERT_TRUE(test::pumpUntil([&] { return !boxes.messages.empty() && editor->btnRevert->IsEnabled(); }));
        EXPECT_NE(boxes.messages.front().find("set the skill levels as pending"), std::string::npos);
    };

    ASSERT_NO_FATAL_FAILURE(import("Gunnery 2\nSmall Projectile Turret I"));
    EXPECT_EQ(levelOf(pilotID, 3300), std::make_pair(2, true));
    EXPECT_EQ(levelOf(pilotID, 3302), std::make_pair(1, true));
    EXPECT_TRUE(editor->btnSaveChar->IsEnabled());
    EXPECT_TRUE(editor->btnSaveAs->IsEnabled());

    clickAt(centreOf(editor->btnRevert));
    ASSERT_TRUE(test::pumpUntil([&] { return levelOf(pilotID, 3300) == std::make_pair(-1, false); }));
    EXPECT_EQ(levelOf(pilotID, 3302), std::make_pair(-1, false));
    EXPECT_TRUE(test::pumpUntil([&] { return !editor->btnRevert->IsEnabled() && !editor->btnSaveChar->IsEnabled(); }));

    ASSERT_NO_FATAL_FAILURE(import("Gunnery 2"));
    clickAt(centreOf(editor->btnSaveChar));
    ASSERT_TRUE(test::pumpUntil([&] { return levelOf(pilotID, 3300) == std::make_pair(2, false); }));
    EXPECT_TRUE(test::pumpUntil([&] { return !editor->btnSaveChar->IsEnabled(); }));

    ASSERT_NO_FATAL_FAILURE(import("Gunnery 3"));
    {
        DialogTyper typer("Planned Pilot");
        clickAt(centreOf(editor->btnSaveAs));
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharacter(std::string_view("Planned Pilot")); }));
    }
    auto saved = chars.getCharacter(std::string_view("Planned Pilot"));
    ASSERT_TRUE(saved && saved->ID);
    EXPECT_EQ(levelOf(*saved->ID, 3300), std::make_pair(3, false));
    EXPECT_EQ(levelOf(pilotID, 3300), std::make_pair(2, false)) << "the first character keeps its saved level";

    closeEditor(editor);
    chars.deleteCharacter(saved);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// A level changed elsewhere (a skill plan import through the main window) shows in the open
// editor's skill tree once the main window announces the change of the character list.
TEST_F(CharacterEditorRealData, SkillTreeFollowsAChangeMadeElsewhere) {
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Elsewhere Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* editor = openOn(pilot);
    auto* tree = editor->sview->skillTreeListCtrl;
    // The level the tree shows for the skill, its group opened first when it is closed.
    auto levelShown = [&] {
        wxTreeListItem row = findRow(tree, "Small Projectile Turret");
        if (!row.IsOk()) {
            const wxTreeListItem group = findRow(tree, "Gunnery");
            if (!group.IsOk()) return wxString("(no Gunnery group)");
            tree->Expand(group);
            row = findRow(tree, "Small Projectile Turret");
        }
        return row.IsOk() ? tree->GetItemText(row, 1) : wxString("(no row)");
    };
    ASSERT_TRUE(test::pumpUntil([&] { return levelShown() == "Not learned"; })) << levelShown();

    chars.changeLevel(pilotID, 3302, 4, true);
    test::settle();
    EXPECT_EQ(levelShown(), "Not learned") << "nothing told the editor yet";
    wxPostEvent(frame, CharListUpdated());
    EXPECT_TRUE(test::pumpUntil([&] { return levelShown() == "Level 4"; })) << levelShown();

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

// A Rifter with three autocannons loaded with EMP S flown by a pilot without skills, in the
// first tab; the character editor is used from a second tab with another fit. A skill given to
// the pilot there, and then the pilot's deletion, show in the first tab's figures as soon as the
// player goes back to it: the deleted pilot's fit flies "All 5", in the window and in the
// saved data.
TEST_F(CharacterEditorRealData, PilotChangedOrDeletedFromAnotherTabLeavesNoOldFigures) {
    auto& chars = service::Character::getInstance();
    auto& fits = service::Fit::getInstance();
    auto pilot = chars.newCharacter("Tmp Two");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    const int rifterID = fits.newFit(kRifter, std::string("Pilot tab test"));
    fits.changeChar(rifterID, chars.all5ID());
    {
        auto fit = fits.getFit(rifterID);
        ASSERT_TRUE(fit);
        for (int i = 0; i < 3; ++i) {
            auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(kAutoCannon200));
            cannon->setState(morvast::FittingModuleState::ACTIVE);
            EXPECT_TRUE(cannon->setCharge(morvast::db::getItem(185)));
            fit->addModule(cannon);
        }
        fits.recalc(rifterID);
    }
    const int otherID = fits.newFit(kRifter, std::string("Other tab"));
    wxPostEvent(frame, CharListUpdated());
    wxPostEvent(frame, FitSelected(rifterID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(rifterID); }));

    auto& views = frame->statsPane->nameViewMap;
    auto* firepower = dynamic_cast<FirepowerViewFull*>(views["firepowerViewFull"]);
    auto* resources = dynamic_cast<ResourcesViewFull*>(views["resourcesViewFull"]);
    ASSERT_TRUE(firepower && resources);
    auto dps = [&] { return firepower->labels[static_cast<std::size_t>(FirepowerFigure::Weapon)]->GetLabel(); };
    auto cpu = [&] { return resources->totalText(Resource::Cpu); };
    auto shown = [&] { return dps() + " / CPU " + cpu(); };
    // "All 5": CPU 130 x 1.25.
    ASSERT_TRUE(test::pumpUntil([&] { return cpu() == "162.5"; })) << shown();
    const wxString all5Dps = dps();
    wxChoice* choice = frame->charSelection->charChoice;
    ASSERT_TRUE(test::pumpUntil([&] { return choice->IsEnabled() && choice->FindString("Tmp Two") != wxNOT_FOUND; }));
    ASSERT_TRUE(chooseWithKeys(choice, "Tmp Two"));
    ASSERT_TRUE(test::pumpUntil([&] { return cpu() == "130" && dps() != all5Dps; })) << shown();
    const wxString untrainedDps = dps();

    // A second tab (Ctrl+T) takes the other fit.
    const int pages = frame->fitMultiSwitch->GetPageCount();
    ASSERT_TRUE(test::pressKeyUntil(frame, 'T', wxMOD_CONTROL,
                                    [&] { return frame->fitMultiSwitch->GetPageCount() == pages + 1; },
                                    "Ctrl+T opened no tab"));
    wxPostEvent(frame, FitSelected(otherID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(otherID); }));
    // The keys go to the fit tabs: a click into the fit shown (the ship browser's list would
    // take Ctrl+Page Up for itself).
    auto keysInTheTabs = [&] {
        ASSERT_TRUE(test::activate(frame));
        ASSERT_TRUE(test::clickOn(frame->fitMultiSwitch->GetCurrentPage(), [&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == frame->fitMultiSwitch || frame->fitMultiSwitch->IsDescendant(focus));
        }, "the click into the fit did not give the fit tabs the keys"));
    };
    auto backToTheRifter = [&] {
        keysInTheTabs();
        ASSERT_TRUE(test::pressKeyUntil(frame, WXK_PAGEUP, wxMOD_CONTROL,
                                        [&] { return frame->getActiveFit() == FitID(rifterID); },
                                        "Ctrl+Page Up did not go back to the Rifter's tab"));
    };

    // Small Projectile Turret 3 for the pilot: found with the search field, set with the key 3.
    {
        auto* editor = openOn(pilot);
        auto* skills = editor->sview;
        clickAt(centreOf(skills->searchInput), [&] { return skills->searchInput->HasFocus(); },
                "the click did not put the keys into the skill search");
        wxUIActionSimulator sim;
        sim.Text("Projectile Turret");
        ASSERT_TRUE(test::pumpUntil([&] { return skills->searchInput->GetValue() == "Projectile Turret"; }));
        ASSERT_TRUE(test::pumpUntil([&] { return !skills->searchPending(); })) << "the search never ran";
        auto* tree = skills->skillTreeListCtrl;
        wxTreeListItem row = findRow(tree, "Small Projectile Turret");
        ASSERT_TRUE(row.IsOk());
        clickAt(rowOnScreen(tree, row));
        ASSERT_TRUE(test::pumpUntil([&] { return tree->GetSelection() == row; }));
        sim.Char('3');
        ASSERT_TRUE(test::pumpUntil([&] { return tree->GetItemText(row, 1) == "Level 3"; }));
        clickAt(centreOf(editor->btnOK));
        ASSERT_TRUE(test::pumpUntil([&] { return CharacterEditor::liveInstance() == nullptr; }));
    }
    backToTheRifter();
    EXPECT_TRUE(test::pumpUntil([&] { return dps() != untrainedDps && dps() != all5Dps && cpu() == "130"; }))
        << "the Rifter's tab still shows " << shown();

    // The pilot deleted from the other tab.
    keysInTheTabs();
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_PAGEDOWN, wxMOD_CONTROL,
                                    [&] { return frame->getActiveFit() == FitID(otherID); },
                                    "Ctrl+Page Down did not go to the other tab"));
    {
        auto* editor = openOn(chars.getCharacter(pilotID));
        MessageBoxAnswers boxes(wxID_YES);
        clickAt(centreOf(editor->entityEditor->btnDelete));
        ASSERT_TRUE(test::pumpUntil([&] { return !chars.getCharacter(std::string_view("Tmp Two")); }))
            << "Delete did not delete the pilot";
        clickAt(centreOf(editor->btnOK));
        ASSERT_TRUE(test::pumpUntil([&] { return CharacterEditor::liveInstance() == nullptr; }));
    }
    backToTheRifter();
    EXPECT_TRUE(test::pumpUntil([&] { return choice->GetStringSelection() == "All 5" && cpu() == "162.5" && dps() == all5Dps; }))
        << choice->GetStringSelection() << ": " << shown();
    {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement row(morvast::db::saveddata_session().db(), "SELECT characterID FROM fits WHERE ID = ?");
        row.bind(1, rifterID);
        ASSERT_TRUE(row.executeStep());
        EXPECT_EQ(row.getColumn(0).getInt(), chars.all5ID()) << "the saved fit still names the deleted pilot";
    }

    fits.deleteFit(rifterID);
    fits.deleteFit(otherID);
}

// ---- the EVE SSO page against a stub sign-on server and web API on 127.0.0.1

class CharacterEditorSignOn : public CharacterEditorRealData {
protected:
    void SetUp() override {
        CharacterEditorRealData::SetUp();
        if (IsSkipped()) return;
        recording = std::make_unique<test::ScopedRecordingBridge>();
        session = std::make_unique<test::WebApiStubSession>(folder.path());
        stub = session->stub.get();
        // Signed on earlier: a token the web API knows, valid for an hour.
        std::string token;
        {
            std::lock_guard lock(stub->mutex);
            stub->accessToken = token = stub->key.sign(stub->claims());
        }
        signedOn = std::make_shared<morvast::SsoCharacter>(test::kCharacterID, "Test Pilot", session->info.clientHash,
                                                           "Tranquility", token, "refresh-0");
        signedOn->setExpiresIn(3600);
        morvast::db::save(signedOn);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            if (auto* editor = CharacterEditor::liveInstance()) editor->Close(true);
            test::settle();
            session.reset();
            recording.reset();
        }
        CharacterEditorRealData::TearDown();
    }

    // Opens the editor on `character` with its EVE SSO page shown.
    APIView* signOnPage(const std::shared_ptr<morvast::Character>& character) {
        auto* editor = openOn(character);
        editor->notebook->SetSelection(2);
        EXPECT_TRUE(test::pumpUntil([&] { return editor->aview->IsShownOnScreen(); }));
        return editor->aview;
    }

    test::TempDir folder{"altrix-sign-on-page"};
    std::unique_ptr<test::ScopedRecordingBridge> recording;
    std::unique_ptr<test::WebApiStubSession> session;
    test::SsoStub* stub = nullptr;
    std::shared_ptr<morvast::SsoCharacter> signedOn;
};

TEST_F(CharacterEditorSignOn, LinkedCharacterGetsItsSkillsFromTheWebApi) {
    {
        std::lock_guard lock(stub->mutex);
        stub->skills = nlohmann::json{{"skills", nlohmann::json::array({nlohmann::json{{"skill_id", 3300}, {"trained_skill_level", 4}},
                                                                       nlohmann::json{{"skill_id", 3302}, {"trained_skill_level", 3}}})},
                                      {"total_sp", 1000}};
        stub->characterSheet = nlohmann::json{{"name", "Test Pilot"}, {"security_status", -2.5}};
    }
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Signed Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    auto* page = signOnPage(pilot);
    auto* editor = CharacterEditor::liveInstance();
    ASSERT_EQ(page->charChoice->GetCount(), 2u);
    EXPECT_EQ(page->charChoice->GetString(0), "None");
    EXPECT_EQ(page->charChoice->GetString(1), "Test Pilot [Tranquility]");
    EXPECT_EQ(page->charChoice->GetSelection(), 0);
    EXPECT_FALSE(page->fetchButton->IsEnabled()) << "nothing linked yet";
    EXPECT_FALSE(page->noCharactersTip->IsShown());

    // Linked by choosing the sign-on character, then fetched with "Get Skills".
    chooseWithKeys(page->charChoice, "Test Pilot [Tranquility]");
    ASSERT_TRUE(test::pumpUntil([&] { return page->fetchButton->IsEnabled(); }));
    ASSERT_TRUE(chars.getSsoCharacter(pilotID));
    EXPECT_EQ(chars.getSsoCharacter(pilotID)->ID, signedOn->ID);
    EXPECT_EQ(page->getActiveCharacter(), signedOn->ID);
    clickAt(centreOf(page->fetchButton));
    ASSERT_TRUE(test::pumpUntil([&] { return !recording->bridge->infos.empty() || !recording->bridge->errors.empty(); }));
    EXPECT_EQ(recording->bridge->infos, std::vector<std::string>{"Success: Successfully fetched skills"});
    EXPECT_TRUE(recording->bridge->errors.empty());

    // The skills page shows the fetched levels, and the security status button the status.
    editor->notebook->SetSelection(0);
    auto* tree = editor->sview->skillTreeListCtrl;
    // The level shown in the skill's row of the Gunnery group (the group opened first).
    auto levelShown = [&](const wxString& skill) {
        const wxTreeListItem group = findRow(tree, "Gunnery");
        if (!group.IsOk()) return wxString("(no Gunnery group)");
        tree->Expand(group);
        for (wxTreeListItem row = tree->GetFirstChild(group); row.IsOk(); row = tree->GetNextSibling(row))
            if (tree->GetItemText(row) == skill) return tree->GetItemText(row, 1);
        return wxString("(no row)");
    };
    EXPECT_TRUE(test::pumpUntil([&] { return levelShown("Gunnery") == "Level 4"; })) << levelShown("Gunnery");
    EXPECT_EQ(levelShown("Small Projectile Turret"), "Level 3");
    EXPECT_EQ(editor->sview->btnSecStatus->GetLabel(), "Sec Status: -2.50");
    EXPECT_EQ(levelOf(pilotID, 3302), std::make_pair(3, false)) << "stored, not pending";

    // "None" removes the link and disables "Get Skills".
    editor->notebook->SetSelection(2);
    ASSERT_TRUE(test::pumpUntil([&] { return page->IsShownOnScreen(); }));
    chooseWithKeys(page->charChoice, "None");
    ASSERT_TRUE(test::pumpUntil([&] { return !page->fetchButton->IsEnabled(); }));
    EXPECT_FALSE(chars.getSsoCharacter(pilotID));

    // A sign-in completed elsewhere links the new sign-on character to the chosen character.
    auto second = std::make_shared<morvast::SsoCharacter>(90000002, "Second Pilot", "hash-of-this-installation",
                                                          "Tranquility", "unknown-token", "no-refresh");
    second->setExpiresIn(3600);
    morvast::db::save(second);
    ASSERT_TRUE(second->ID);
    wxQueueEvent(frame, new SsoLogin(std::any(*second->ID)));
    ASSERT_TRUE(test::pumpUntil([&] { return page->charChoice->GetCount() == 3u; }));
    EXPECT_EQ(page->charChoice->GetStringSelection(), "Second Pilot [Tranquility]");
    EXPECT_TRUE(page->fetchButton->IsEnabled());
    ASSERT_TRUE(chars.getSsoCharacter(pilotID));
    EXPECT_EQ(chars.getSsoCharacter(pilotID)->ID, second->ID);

    // Its token is not one the web API knows: the fetch fails with the error message, and the
    // skills stay as they were.
    clickAt(centreOf(page->fetchButton));
    ASSERT_TRUE(test::pumpUntil([&] { return !recording->bridge->errors.empty(); }));
    EXPECT_EQ(recording->bridge->errors, std::vector<std::string>{"Error: Error fetching skill information"});
    EXPECT_EQ(recording->bridge->infos.size(), 1u);
    EXPECT_EQ(levelOf(pilotID, 3302), std::make_pair(3, false));

    // The built-in characters cannot be linked: the page is disabled with its hint.
    choose(editor, chars.all5());
    EXPECT_FALSE(page->IsEnabled());
    EXPECT_TRUE(page->noCharactersTip->IsShown());
    EXPECT_FALSE(page->fetchButton->IsEnabled());

    closeEditor(editor);
    // Once the editor is gone a sign-in still reaches the main window's other listeners.
    bool reached = false;
    auto listener = [&](SsoLogin& event) {
        reached = true;
        event.Skip();
    };
    frame->Bind(EVT_SSO_LOGIN, listener);
    wxQueueEvent(frame, new SsoLogin(std::any(*second->ID)));
    EXPECT_TRUE(test::pumpUntil([&] { return reached; }));
    frame->Unbind(EVT_SSO_LOGIN, listener);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}


using test::MessageBoxCloser;

// The top-level windows that received the Escape key, in order.
class EscapeLandings : public wxEventFilter {
public:
    EscapeLandings() { wxEvtHandler::AddFilter(this); }
    ~EscapeLandings() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_CHAR_HOOK && static_cast<wxKeyEvent&>(event).GetKeyCode() == WXK_ESCAPE)
            if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()))
                windows.push_back(wxGetTopLevelParent(window));
        return Event_Skip;
    }
    std::vector<wxWindow*> windows;
};

// Whether the top-level window holds the keys: the program knows it as the active one, and so
// does its toolkit (which learns it from the display as the window manager hands the keys on).
bool holdsTheKeys(wxTopLevelWindow* window) {
    static int (*nativeActive)(void*) = [] {
        int (*found)(void*) = nullptr;
        test::native::load(found, "gtk_window_is_active");
        return found;
    }();
    return window->IsActive() && (!nativeActive || (window->GetHandle() && nativeActive(window->GetHandle())));
}

// "Add Character" with the sign-on server out of reach says so in a box over the editor. Once
// the player closes the box, the keys are back in the editor, not in the main window: Escape
// closes the editor.
TEST_F(CharacterEditorSignOn, SignOnErrorBoxGivesTheKeysBackToTheEditor) {
    if (test::windowManagerName().empty()) GTEST_SKIP() << "no window manager runs on this display (XVFB_WM=openbox)";
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Offline Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    auto* page = signOnPage(pilot);
    auto* editor = CharacterEditor::liveInstance();
    ASSERT_TRUE(page->btnAdd->IsEnabled());
    // Offline as on a fresh save folder: nothing answers where the sign-on server was, and no
    // earlier answer is kept. The box is the program's own.
    session->stub.reset();
    service::Esi::resetForTests();
    std::filesystem::remove(*service::SettingsProvider::getInstance().saveFolder() / service::ESI_CACHE_NAME);
    recording.reset();

    MessageBoxCloser closer;
    ASSERT_TRUE(closer.nativeFound()) << "the native toolkit's functions were not found";
    ASSERT_TRUE(test::activate(editor));
    clickAt(centreOf(page->btnAdd));
    ASSERT_TRUE(test::pumpUntil([&] { return closer.closed == 1; }, 30s)) << "the box never closed";
    EXPECT_EQ(closer.seen, std::vector<std::string>{"SSO Error: " + service::signOnUnreachableText("Tranquility")});

    // The window manager hands the keys back once the box has gone.
    test::pumpUntil([&] { return holdsTheKeys(editor) || holdsTheKeys(frame); });
    test::settle();
    EXPECT_TRUE(holdsTheKeys(editor)) << "the keys went to " << (holdsTheKeys(frame) ? "the main window" : "no window");
    EscapeLandings landings;
    for (int press = 0; press < 3 && landings.windows.empty(); ++press) {
        wxUIActionSimulator().Char(WXK_ESCAPE);
        test::pumpUntil([&] { return !landings.windows.empty(); }, test::tryWait(press, 3));
    }
    ASSERT_FALSE(landings.windows.empty()) << "Escape reached no window; the keys are " << test::whereTheKeysAre();
    EXPECT_EQ(landings.windows.front(), static_cast<wxWindow*>(editor));
    EXPECT_TRUE(test::pumpUntil([] { return CharacterEditor::liveInstance() == nullptr; }))
        << "Escape did not close the editor";
    chars.deleteCharacter(chars.getCharacter(*pilot->ID));
}

// Once the box of the editor's New, Rename, Copy or Delete button closes (a name typed and
// Return, or Return on the question), the keys are back in the editor, not in the main window:
// Escape closes the editor. Each button is pressed with the pointer in a freshly opened editor.
TEST_F(CharacterEditorRealData, EachNameOrDeleteBoxGivesTheKeysBackToTheEditor) {
    if (test::windowManagerName().empty()) GTEST_SKIP() << "no window manager runs on this display (XVFB_WM=openbox)";
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Keys Pilot");
    auto doomed = chars.newCharacter("Keys Doomed");
    ASSERT_TRUE(pilot && pilot->ID && doomed && doomed->ID);
    const int pilotID = *pilot->ID;
    struct Case {
        const char* button;
        std::shared_ptr<morvast::Character> on;
        std::string typed;  // empty: the Delete question, answered with Return
        std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {"New", pilot, "Keys New", [&] { return chars.getCharacter(std::string_view("Keys New")) != nullptr; }},
        {"Rename", pilot, "Keys Renamed", [&] { return chars.getCharName(pilotID) == "Keys Renamed"; }},
        {"Copy", pilot, "Keys Copy", [&] { return chars.getCharacter(std::string_view("Keys Copy")) != nullptr; }},
        {"Delete", doomed, "", [&] { return chars.getCharacter(std::string_view("Keys Doomed")) == nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* editor = openOn(chars.getCharacter(*c.on->ID));
        auto* entities = editor->entityEditor;
        wxWindow* button = std::string(c.button) == "New"      ? entities->btnNew
                           : std::string(c.button) == "Rename" ? entities->btnRename
                           : std::string(c.button) == "Copy"   ? static_cast<wxWindow*>(entities->btnCopy)
                                                               : entities->btnDelete;
        ASSERT_TRUE(test::pumpUntil([&] { return button->IsEnabled(); }));
        {
            std::optional<DialogTyper> typer;
            std::optional<MessageBoxCloser> closer;
            if (c.typed.empty()) closer.emplace();
            else typer.emplace(c.typed);
            clickAt(centreOf(button));
            ASSERT_TRUE(test::pumpUntil([&] { return (typer ? typer->done : closer->closed == 1) && c.done(); }, 30s))
                << "the box did not do its work";
            ASSERT_FALSE(typer && typer->failed) << typer->why;
        }
        // The window manager hands the keys on once the box has gone: the editor's own window,
        // as its toolkit knows it (the program's note of the active window may still be the one
        // from before the box), or the main window's.
        test::pumpUntil([&] { return holdsTheKeys(editor) || holdsTheKeys(frame); });
        test::settle();
        EXPECT_TRUE(holdsTheKeys(editor)) << "the keys went to "
                                          << (holdsTheKeys(frame) ? "the main window" : "no window");
        // Escape, pressed again while it reached no window (a key pressed while the keys are
        // handed from the box to the editor goes nowhere).
        EscapeLandings landings;
        for (int press = 0; press < 3 && landings.windows.empty(); ++press) {
            wxUIActionSimulator().Char(WXK_ESCAPE);
            test::pumpUntil([&] { return !landings.windows.empty(); }, test::tryWait(press, 3));
        }
        ASSERT_FALSE(landings.windows.empty()) << "Escape reached no window; the keys are " << test::whereTheKeysAre();
        EXPECT_EQ(landings.windows.front(), static_cast<wxWindow*>(editor)) << "Escape went elsewhere";
        if (!test::pumpUntil([] { return CharacterEditor::liveInstance() == nullptr; })) {
            ADD_FAILURE() << "Escape did not close the editor";
            closeEditor(editor);
        }
    }
    for (const char* name : {"Keys New", "Keys Copy"})
        if (auto made = chars.getCharacter(std::string_view(name))) chars.deleteCharacter(made);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}

TEST_F(CharacterEditorSignOn, MainWindowRefreshFetchesTheLinkedSkillsAndShowsAFailure) {
    {
        std::lock_guard lock(stub->mutex);
        stub->skills = nlohmann::json{{"skills", nlohmann::json::array({nlohmann::json{{"skill_id", 3300}, {"trained_skill_level", 2}}})},
                                      {"total_sp", 500}};
        stub->characterSheet = nlohmann::json{{"name", "Test Pilot"}, {"security_status", 1.0}};
    }
    auto& chars = service::Character::getInstance();
    auto pilot = chars.newCharacter("Refreshed Pilot");
    ASSERT_TRUE(pilot && pilot->ID);
    const int pilotID = *pilot->ID;
    chars.setSsoCharacter(pilotID, signedOn->ID);
    const int fitID = service::Fit::getInstance().newFit(kRifter, std::string("Refreshed pilot's Rifter"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    wxPostEvent(frame, CharListUpdated());
    auto* strip = frame->charSelection;
    ASSERT_TRUE(test::pumpUntil(
        [&] { return strip->charChoice->IsEnabled() && strip->charChoice->FindString("Refreshed Pilot") != wxNOT_FOUND; }));
    frame->Raise();

    // Chosen in the main window's strip: the refresh button takes the linked sign-on character.
    chooseWithKeys(strip->charChoice, "Refreshed Pilot");
    ASSERT_TRUE(test::pumpUntil([&] { return strip->btnRefresh->IsEnabled(); }));
    clickAt(centreOf(strip->btnRefresh));
    ASSERT_TRUE(test::pumpUntil([&] { return levelOf(pilotID, 3300) == std::make_pair(2, false); }));
    EXPECT_TRUE(test::pumpUntil([&] { return strip->btnRefresh->IsEnabled(); }));
    EXPECT_TRUE(recording->bridge->errors.empty());

    // Linked to a sign-on character whose token the web API refuses: the failure is shown as
    // the character editor shows it, the skills stay, and the button can be pressed again.
    auto refused = std::make_shared<morvast::SsoCharacter>(90000003, "Refused Pilot", "hash-of-this-installation",
                                                           "Tranquility", "unknown-token", "no-refresh");
    refused->setExpiresIn(3600);
    morvast::db::save(refused);
    chars.setSsoCharacter(pilotID, refused->ID);
    clickAt(centreOf(strip->btnRefresh));
    ASSERT_TRUE(test::pumpUntil([&] { return !recording->bridge->errors.empty(); }));
    EXPECT_EQ(recording->bridge->errors, std::vector<std::string>{"Error: Error fetching skill information"});
    EXPECT_TRUE(test::pumpUntil([&] { return strip->btnRefresh->IsEnabled(); }));
    EXPECT_EQ(levelOf(pilotID, 3300), std::make_pair(2, false));
    chars.deleteCharacter(chars.getCharacter(pilotID));
}
