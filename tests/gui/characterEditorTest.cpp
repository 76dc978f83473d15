// The character editor on the real game data, with the pointer and the keys: a new pilot is
// made with the New button and its name dialog, Small Projectile Turret is found with the
// search field and set to level 3 with the number key, and a Rifter flown by that pilot
// shows the stronger turret afterwards.
#include "gui/characterEditor.h"
#include "gui/characterSelection.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "morvast/saveddata/implant.h"
#include "gui/mainFrame.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/skill.h"
#include "service/character.h"
#include "service/fit.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/notebook.h>
#include <wx/srchctrl.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;
using test::centreOf;
using test::clickAt;

namespace {

using test::DialogTyper;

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

class CharacterEditorRealData : public test::MainWindowFixture {
protected:
    CharacterEditorRealData() : MainWindowFixture(test::GameData::Real) {}
};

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
    auto* editor = showCharacterEditor(frame);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    editor->entityEditor->refreshEntityList();
    ASSERT_TRUE(editor->entityEditor->setActiveEntity(pilot));
    wxCommandEvent notice(wxEVT_CHOICE, editor->entityEditor->entityChoices->GetId());
    notice.SetEventObject(editor->entityEditor->entityChoices);
    editor->GetEventHandler()->ProcessEvent(notice);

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
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 1; }));
    auto plugged = chars.getImplants(pilotID);
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged.front()->item()->name, "Ocular Filter - Basic");
    EXPECT_EQ(implants->pluggedImplantsTree->GetItemText(0, 1), "Ocular Filter - Basic");

    // A double click on the plugged implant removes it.
    implants->pluggedImplantsTree->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    sim.MouseMove(test::cellOnScreen(implants->pluggedImplantsTree, 0, 1));
    test::pumpFor(50ms);
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return implants->pluggedImplantsTree->GetItemCount() == 0; }));
    EXPECT_TRUE(chars.getImplants(pilotID).empty());

    // "All 5": the page is disabled.
    editor->entityEditor->setActiveEntity(chars.all5());
    editor->GetEventHandler()->ProcessEvent(notice);
    EXPECT_FALSE(implants->IsEnabled());

    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return CharacterEditor::liveInstance() == nullptr; }));
    chars.deleteCharacter(chars.getCharacter(pilotID));
}
