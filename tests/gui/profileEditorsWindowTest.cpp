// The damage-pattern and target-profile editors as a player uses them: the first name typed
// into the dialog that opens with an empty list, amounts typed into the boxes.

#include "gui/entityEditor.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/floatBox.h"
#include "gui/globalEvents.h"
#include "gui/utils/clipboard.h"
#include "gui/implantSetEditor.h"
#include "gui/mainFrame.h"
#include "gui/profileEditors.h"
#include "gui/statsPane.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/settings.h"
#include "service/implantSet.h"
#include "service/targetProfile.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/heldBackLogFile.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cmath>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

// Replaces a box's text the way a player does: a click into it, select all, the new text.
void typeInto(wxTopLevelWindow* window, FloatBox* box, const std::string& text) {
    window->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsActive(); }));
    test::clickAt(test::centreOf(box));
    ASSERT_TRUE(test::pumpUntil([&] { return box->HasFocus(); }));
    // Select all and the text, typed again when keys were lost.
    ASSERT_TRUE(test::typeInto(box, text)) << text;
}

class ProfileEditorsWindow : public test::MainWindowFixture {};

// The saved data as a new player's: no damage pattern of their own ("Uniform" included, which a
// test before may have stored), so that the editor asks for the first name.
void startWithNoPatterns() {
    for (const auto& pattern : service::DamagePattern::getUserDamagePatternList())
        service::DamagePattern::deletePattern(pattern);
}

TEST_F(ProfileEditorsWindow, DamagePatternEditorStoresTypedAmountsWithTheirShares) {
    startWithNoPatterns();

    DmgPatternEditor* editor = nullptr;
    {
        // With no pattern of their own, the player is asked for the first name.
        test::DialogTyper typer("Alpha");
        editor = DmgPatternEditor::openOne(frame);
        ASSERT_TRUE(typer.done);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_EQ(DmgPatternEditor::openOne(frame), editor) << "a second request raises the open window";
    auto* entities = editor->entityEditor;
    ASSERT_TRUE(editor->selectedPattern());
    EXPECT_EQ(editor->selectedPattern()->rawName, "Alpha");
    EXPECT_EQ(entities->entityChoices->GetStringSelection(), "Alpha");

    struct Step {
        std::array<std::string, 4> typed;
        std::array<double, 4> stored;
        std::array<std::string, 4> shares;
    };
    const std::vector<Step> steps = {
        {{"10", "10", "0", "0"}, {10, 10, 0, 0}, {"50.0%", "50.0%", "0.0%", "0.0%"}},
        {{"10", "10", "12.5", "0"}, {10, 10, 12.5, 0}, {"30.8%", "30.8%", "38.5%", "0.0%"}},
        {{"0", "0", "0", "."}, {0, 0, 0, 0}, {"0.0%", "0.0%", "0.0%", "0.0%"}},
    };
    for (const auto& step : steps) {
        for (std::size_t i = 0; i < 4; ++i)
            if (editor->boxes[i]->GetValue().utf8_string() != step.typed[i]) typeInto(editor, editor->boxes[i], step.typed[i]);
        ASSERT_TRUE(editor->inputTimer.IsRunning()) << "typing waits for a pause before storing";
        editor->inputTimer.Stop();
        editor->OnInputTimer();
        auto stored = service::DamagePattern::getDamagePattern("Alpha");
        ASSERT_TRUE(stored);
        const double amounts[] = {stored->emAmount, stored->thermalAmount, stored->kineticAmount, stored->explosiveAmount};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(amounts[i], step.stored[i]) << step.typed[i];
            EXPECT_EQ(editor->shares[i]->GetLabel(), step.shares[i]) << step.typed[i];
        }
    }

    // A typed 12.5 shows as 12 when the pattern is shown again.
    typeInto(editor, editor->boxes[2], "12.5");
    editor->inputTimer.Stop();
    editor->OnInputTimer();
    editor->patternChanged();
    EXPECT_EQ(editor->boxes[2]->GetValue(), "12");

    // "Uniform" is shown but not editable; New and Copy stay.
    if (!service::DamagePattern::getDamagePattern("Uniform")) service::DamagePattern::newPattern("Uniform");
    entities->refreshEntityList();
    const int uniform = entities->entityChoices->FindString("Uniform");
    ASSERT_NE(uniform, wxNOT_FOUND);
    entities->entityChoices->SetSelection(uniform);
    editor->patternChanged();
    for (auto* box : editor->boxes) EXPECT_FALSE(box->IsEnabled());
    EXPECT_FALSE(entities->btnRename->IsEnabled());
    EXPECT_FALSE(entities->btnDelete->IsEnabled());
    EXPECT_TRUE(entities->btnNew->IsEnabled());
    EXPECT_TRUE(entities->btnCopy->IsEnabled());
    // Another pattern is editable again.
    entities->entityChoices->SetSelection(entities->entityChoices->FindString("Alpha"));
    editor->patternChanged();
    for (auto* box : editor->boxes) EXPECT_TRUE(box->IsEnabled());
    EXPECT_TRUE(entities->btnRename->IsEnabled());
    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return DmgPatternEditor::liveInstance() == nullptr; }));
}

// An amount typed just before Escape closes the editor is stored as the window closes, not
// dropped with the pause the editor waits for.
TEST_F(ProfileEditorsWindow, AnAmountTypedJustBeforeClosingIsStored) {
    startWithNoPatterns();
    // A long pause before storing: the window closes well within it.
    auto options = service::Fit::getInstance().serviceFittingOptions();
    const auto delayBefore = options->get("marketSearchDelay");
    options->set("marketSearchDelay", 10000);
    DmgPatternEditor* editor = nullptr;
    {
        test::DialogTyper typer("Closing");
        editor = DmgPatternEditor::openOne(frame);
        ASSERT_TRUE(typer.done);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    FloatBox* kinetic = editor->boxes[2];
    ASSERT_TRUE(test::clickOn(kinetic, [&] { return kinetic->HasFocus(); }, "the kinetic box takes the keys"));
    wxUIActionSimulator sim;
    sim.Char('a', wxMOD_CONTROL);
    sim.Text("37");
    ASSERT_TRUE(test::pumpUntil([&] { return kinetic->GetValue() == "37"; })) << kinetic->GetValue();
    ASSERT_TRUE(editor->inputTimer.IsRunning());
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(test::pumpUntil([] { return DmgPatternEditor::liveInstance() == nullptr; }))
        << "Escape did not close the editor";
    auto stored = service::DamagePattern::getDamagePattern("Closing");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kineticAmount, 37);
    options->set("marketSearchDelay", delayBefore);
}

// The import button pressed with text that holds no pattern: the editor's notice says so, and
// the refusal, logged at error level through the editor's own logger, reaches the log file.
TEST_F(ProfileEditorsWindow, ARefusedImportIsToldAndReachesTheLogFile) {
    startWithNoPatterns();
    test::HeldBackLogFile log;
    DmgPatternEditor* editor = nullptr;
    {
        test::DialogTyper typer("Alpha");
        editor = DmgPatternEditor::openOne(frame);
        ASSERT_TRUE(typer.done);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    wxBitmapButton* importButton = nullptr;
    for (wxWindow* child : editor->GetChildren())
        if (auto* button = dynamic_cast<wxBitmapButton*>(child);
            button && button->GetToolTipText() == "Import patterns from clipboard")
            importButton = button;
    ASSERT_NE(importButton, nullptr);

    toClipboard("Dear diary, no pattern here");
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    ASSERT_TRUE(test::clickOn(importButton, [&] { return !editor->stNotice->GetLabel().empty(); },
                              "the import button did nothing"));
    EXPECT_EQ(editor->stNotice->GetLabel(), "No patterns found for import");
    EXPECT_NE(log.text().find("[gui.profileEditors] [error] No patterns found for import"), std::string::npos)
        << log.text();
    editor->Close(true);
    ASSERT_TRUE(test::pumpUntil([] { return DmgPatternEditor::liveInstance() == nullptr; }));
}

TEST_F(ProfileEditorsWindow, DeclinedFirstNameLeavesNoEditor) {
    for (const auto& profile : service::TargetProfile::getUserTargetProfileList())
        service::TargetProfile::deletePattern(profile);
    {
        test::DialogTyper typer("");
        TargetProfileEditor::openOne(frame);
        ASSERT_TRUE(typer.done);
    }
    ASSERT_TRUE(test::pumpUntil([&] { return TargetProfileEditor::liveInstance() == nullptr; }));
    EXPECT_TRUE(service::TargetProfile::getUserTargetProfileList().empty());
}

TEST_F(ProfileEditorsWindow, TargetProfileEditorRefusesAResistOutOfRange) {
    for (const auto& profile : service::TargetProfile::getUserTargetProfileList())
        service::TargetProfile::deletePattern(profile);
    auto profile = service::TargetProfile::newPattern("Frigate");
    TargetProfileEditor* editor = TargetProfileEditor::openOn(frame, profile);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_EQ(editor->selectedProfile(), profile);

    typeInto(editor, editor->resistBoxes[0], "57.5");
    typeInto(editor, editor->attributeBoxes[1], "35");
    editor->inputTimer.Stop();
    editor->OnInputTimer();
    EXPECT_DOUBLE_EQ(profile->emAmount, 0.575);
    EXPECT_EQ(profile->signatureRadius(), 35);
    EXPECT_EQ(editor->stNotice->GetLabel(), "");

    typeInto(editor, editor->resistBoxes[1], "150");
    editor->inputTimer.Stop();
    editor->OnInputTimer();
    EXPECT_EQ(editor->stNotice->GetLabel(), "Incorrect range (must be 0-100)");
    EXPECT_EQ(profile->thermalAmount, 0) << "a refused resist is not taken";

    // Shown again: the stored resist in percent, an empty hit-point box for unlimited.
    typeInto(editor, editor->resistBoxes[1], "");
    editor->inputTimer.Stop();
    editor->OnInputTimer();
    editor->patternChanged();
    EXPECT_EQ(editor->resistBoxes[0]->GetValue(), "57.5");
    EXPECT_EQ(editor->attributeBoxes[3]->GetValue(), "");
    EXPECT_TRUE(std::isinf(profile->hp()));
    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return TargetProfileEditor::liveInstance() == nullptr; }));
}

class ImplantSetEditorWindow : public test::MainWindowFixture {
protected:
    ImplantSetEditorWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(ImplantSetEditorWindow, ASetFromImplantsKeepsTheLaterOfOneSlotAndOpensOnce) {
    for (const auto& set : service::ImplantSets::getImplantSetList()) service::ImplantSets::deleteSet(set);
    auto implant = [](const char* name) {
        auto item = morvast::db::getItem(std::string_view(name));
        EXPECT_TRUE(item) << name;
        return std::make_shared<morvast::Implant>(item);
    };
    // Two of slot 1, then one of slot 2.
    std::vector<std::shared_ptr<morvast::Implant>> implants = {
        implant("Ocular Filter - Basic"), implant("Ocular Filter - Standard"), implant("Memory Augmentation - Basic")};
    auto* editor = ImplantSetEditor::openOne(frame, ImplantSetToAdd{{"From fit", implants}});
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    auto set = editor->entityEditor->activeSet();
    ASSERT_TRUE(set && set->ID);
    EXPECT_EQ(set->name, "From fit");
    ASSERT_TRUE(test::pumpUntil([&] { return editor->implantView->implants.size() == 2u; }));
    std::vector<std::string> names;
    for (const auto& held : service::ImplantSets::getImplants(*set->ID)) names.push_back(held->item()->name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Memory Augmentation - Basic", "Ocular Filter - Standard"}));

    // A second request with a set only raises the window: nothing is created.
    EXPECT_EQ(ImplantSetEditor::openOne(frame, ImplantSetToAdd{{"Another", implants}}), editor);
    EXPECT_EQ(service::ImplantSets::getImplantSetList().size(), 1u);

    // The remove button takes the selected implant out of the set.
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    test::clickAt(test::cellOnScreen(editor->implantView->pluggedImplantsTree, 0, 0));
    ASSERT_TRUE(test::pumpUntil([&] { return !editor->implantView->pluggedImplantsTree->getSelectedRows().empty(); }));
    test::clickAt(test::centreOf(editor->implantView->btnRemove));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->implantView->implants.size() == 1u; }));
    EXPECT_EQ(service::ImplantSets::getImplants(*set->ID).size(), 1u);
    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return ImplantSetEditor::liveInstance() == nullptr; }));
}

// The pattern a Rifter flown by "All 5" uses, edited and then deleted in the editor: the fit's
// effective hit points follow each at once. Rifter layers at All 5: shield 562.5 (resonances
// 1.0/0.8/0.6/0.5), armour 562.5 (0.4/0.65/0.75/0.9), hull 437.5 (0.67 each); each layer's hit
// points are divided by its resonances weighed by the pattern's amounts.
class ProfileEditorsRealData : public test::MainWindowFixture {
protected:
    ProfileEditorsRealData() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(ProfileEditorsRealData, EditedAndDeletedPatternShowInTheFitsFiguresAtOnce) {
    auto pattern = service::DamagePattern::newPattern("Three Kinds");
    pattern->emAmount = pattern->thermalAmount = pattern->kineticAmount = 100;
    service::DamagePattern::saveChanges(pattern);
    auto spare = service::DamagePattern::newPattern("Spare");
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(kRifter, std::string("Pattern test"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    fits.setDamagePattern(fitID, pattern);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    auto* resistances = dynamic_cast<ResistancesViewFull*>(frame->statsPane->nameViewMap["resistancesViewFull"]);
    ASSERT_TRUE(resistances);
    // Em, thermal and kinetic alike: 562.5 / 0.8 + 562.5 / 0.6 + 437.5 / 0.67 = 2293.6.
    ASSERT_TRUE(test::pumpUntil([&] { return resistances->headerText() == "(Effective HP: 2.29k)"; }))
        << resistances->headerText();

    auto* editor = DmgPatternEditor::openOne(frame);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    ASSERT_TRUE(test::activate(editor));
    ASSERT_TRUE(test::chooseWithKeys(editor->entityEditor->entityChoices, "Three Kinds"));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->selectedPattern() == pattern; }));

    struct Step {
        std::size_t box;
        const char* typed;
        const char* header;
    };
    const Step steps[] = {
        // All four alike: 562.5 / 0.725 + 562.5 / 0.675 + 437.5 / 0.67 = 2262.2.
        {3, "100", "(Effective HP: 2.26k)"},
        // No em: 562.5 / 0.6333 + 562.5 / 0.7667 + 437.5 / 0.67 = 2274.9.
        {0, "0", "(Effective HP: 2.27k)"},
    };
    for (const auto& step : steps) {
        typeInto(editor, editor->boxes[step.box], step.typed);
        EXPECT_TRUE(test::pumpUntil([&] { return resistances->headerText() == step.header; }))
            << step.typed << ": " << resistances->headerText();
    }

    // Deleted: the fit goes back to the default pattern (uniform), in the window and in the
    // saved data.
    {
        test::MessageBoxAnswers boxes(wxID_YES);
        ASSERT_TRUE(test::activate(editor));
        test::clickAt(test::centreOf(editor->entityEditor->btnDelete));
        ASSERT_TRUE(test::pumpUntil([&] { return !service::DamagePattern::getDamagePattern("Three Kinds"); }))
            << "Delete did not delete the pattern";
    }
    EXPECT_TRUE(test::pumpUntil([&] { return resistances->headerText() == "(Effective HP: 2.26k)"; }))
        << resistances->headerText();
    {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement row(morvast::db::saveddata_session().db(), "SELECT damagePatternID FROM fits WHERE ID = ?");
        row.bind(1, fitID);
        ASSERT_TRUE(row.executeStep());
        EXPECT_TRUE(row.getColumn(0).isNull()) << "the saved fit still names the deleted pattern";
    }
    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return DmgPatternEditor::liveInstance() == nullptr; }));
    fits.deleteFit(fitID);
    service::DamagePattern::deletePattern(spare);
}

}  // namespace
}  // namespace altrix::gui
