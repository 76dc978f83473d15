// The character editor on the real game data, with the pointer and the keys: a new pilot is
// made with the New button and its name dialog, Small Projectile Turret is found with the
// search field and set to level 3 with the number key, and a Rifter flown by that pilot
// shows the stronger turret afterwards.
#include "gui/characterEditor.h"
#include "gui/characterSelection.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "morvast/saveddata/implant.h"
#include "gui/mainFrame.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/skill.h"
#include "service/character.h"
#include "service/fit.h"
#include "service/implantSet.h"
#include "morvast/saveddata/implantSet.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/srchctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdlib>
#include <deque>
#include <set>
#include <filesystem>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;
using test::centreOf;
using test::clickAt;

namespace {

using test::DialogTyper;

// Answers every message box as the player would with `answer`, without showing it, and keeps
// what each box said.
struct MessageBoxAnswers : wxModalDialogHook {
    explicit MessageBoxAnswers(int answerWith) : answer(answerWith) { Register(); }
    ~MessageBoxAnswers() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        messages.push_back(box->GetMessage().utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
    int answer;
    std::vector<std::string> messages;
};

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
    test::pumpFor(50ms);
    const wxRect rect = view->GetItemRect(dvItem, view->GetColumn(0));
    return view->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

double turretDamageMultiplier(int fitID) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) return 0.0;
    for (const auto& module : fit->modules)
        if (module && !module->isEmpty() && module->item()->ID == 486) return module->getModifiedItemAttr("damageMultiplier");
    return 0.0;
}

// Once a popup menu of `window` has opened, types `keys` into it one by one from a timer of the
// menu's own loop; Escape closes it should it still be open long after the last key.
class MenuKeys : public wxTimer {
public:
    MenuKeys(wxWindow* window, std::deque<int> keys) : window_(window), keys_(std::move(keys)) {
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
        Start(300);
    }
    wxWindow* window_;
    std::deque<int> keys_;
    int idle_ = 0;
};

class CharacterEditorRealData : public test::MainWindowFixture {
protected:
    CharacterEditorRealData() : MainWindowFixture(test::GameData::Real) {}

    // Opens the editor with `character` chosen, as its drop-down announces a choice.
    CharacterEditor* openOn(const std::shared_ptr<morvast::Character>& character) {
        auto* editor = showCharacterEditor(frame);
        EXPECT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
        editor->entityEditor->refreshEntityList();
        EXPECT_TRUE(editor->entityEditor->setActiveEntity(character));
        announceChoice(editor);
        editor->Raise();
        EXPECT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
        return editor;
    }
    static void announceChoice(CharacterEditor* editor) {
        wxCommandEvent notice(wxEVT_CHOICE, editor->entityEditor->entityChoices->GetId());
        notice.SetEventObject(editor->entityEditor->entityChoices);
        editor->GetEventHandler()->ProcessEvent(notice);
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

}  // namespace

TEST_F(CharacterEditorRealData, NewPilotWithSmallProjectileTurretThreeFliesAStrongerRifter) {
    // A Rifter with a 200mm AutoCannon I, flown by "All 0", picked in the main window's
    // character choice with the keyboard as a player would.
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Character editor test"));
    {
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(486));
        cannon->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(cannon);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    wxChoice* choice = frame->charSelection->charChoice;
    auto chooseCharacter = [&](const wxString& name) {
        ASSERT_TRUE(test::pumpUntil([&] { return choice->IsEnabled() && choice->FindString(name) != wxNOT_FOUND; }))
            << name << " is not offered";
        frame->Raise();
        choice->SetFocus();
        test::pumpFor(100ms);
        wxUIActionSimulator keys;
        const int steps = choice->FindString(name) - choice->GetSelection();
        for (int i = 0; i < std::abs(steps); ++i) {
            keys.Char(steps > 0 ? WXK_DOWN : WXK_UP);
            test::pumpFor(50ms);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return choice->GetStringSelection() == name; }))
            << choice->GetStringSelection();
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
        clickAt(centreOf(entities->btnNew));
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
    clickAt(centreOf(skills->searchInput));
    test::pumpFor(100ms);
    wxUIActionSimulator sim;
    sim.Text("Projectile Turret");
    ASSERT_TRUE(test::pumpUntil([&] { return skills->searchInput->GetValue() == "Projectile Turret"; }));
    EXPECT_TRUE(skills->searchPending());
    skills->searchTimerTick();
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

    clickAt(centreOf(implants->searchBox));
    test::pumpFor(100ms);
    wxUIActionSimulator sim;
    sim.Text("Ocular Filter - Basic");
    ASSERT_TRUE(test::pumpUntil([&] { return implants->itemView->IsShown() && !implants->itemView->items.empty(); }, 10s))
        << "the search never answered";
    EXPECT_FALSE(implants->availableImplantsTree->IsShown());
    long row = -1;
    for (std::size_t i = 0; i < implants->itemView->items.size(); ++i)
        if (implants->itemView->items[i]->name == "Ocular Filter - Basic") row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    sim.MouseMove(test::cellOnScreen(implants->itemView, row, 1));
    test::pumpFor(50ms);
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
    sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
    test::pumpFor(50ms);
    sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1) + wxPoint(2, 0));
    EXPECT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetToolTipText() == description; }));

    // A double click on the plugged implant removes it.
    implants->pluggedImplantsTree->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
    test::pumpFor(50ms);
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 0; }));
    EXPECT_TRUE(chars.getImplants(pilotID).empty());

    // "All 5": the page is disabled.
    editor->entityEditor->setActiveEntity(chars.all5());
    announceChoice(editor);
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
        sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
        test::pumpFor(50ms);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 2; }, 10s))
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
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharName(pilotID) == "Renamed Pilot"; }, 10s))
            << chars.getCharName(pilotID);
    }
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{"You must supply a name for the Character!",
                                                        "Character name already in use, please choose another."}));
    EXPECT_TRUE(test::pumpUntil([&] { return entities->entityChoices->GetStringSelection() == "Renamed Pilot"; }));

    {
        DialogTyper typer("Pilot Copy");
        clickAt(centreOf(entities->btnCopy));
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharacter(std::string_view("Pilot Copy")); }, 10s));
    }
    auto copy = chars.getCharacter(std::string_view("Pilot Copy"));
    ASSERT_TRUE(copy && copy->ID && *copy->ID != pilotID);
    EXPECT_EQ(levelOf(*copy->ID, 3300), std::make_pair(4, false)) << "the copy keeps the levels";
    EXPECT_TRUE(test::pumpUntil([&] { return entities->entityChoices->GetStringSelection() == "Pilot Copy"; }));

    // Delete asks; No keeps the copy, Yes deletes it.
    boxes.messages.clear();
    boxes.answer = wxID_NO;
    clickAt(centreOf(entities->btnDelete));
    test::pumpFor(300ms);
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
        ASSERT_TRUE(test::pumpUntil([&] { return typer.done && chars.getCharacter(std::string_view("Planned Pilot")); }, 10s));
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
    test::pumpFor(100ms);
    EXPECT_EQ(levelShown(), "Not learned") << "nothing told the editor yet";
    wxPostEvent(frame, CharListUpdated());
    EXPECT_TRUE(test::pumpUntil([&] { return levelShown() == "Level 4"; })) << levelShown();

    closeEditor(editor);
    chars.deleteCharacter(chars.getCharacter(pilotID));
}
