// The damage-pattern editor on the real game data: a pattern only looked at is left as stored,
// and the fits flying it are not calculated again; an amount typed changes them.
#include "gui/entityEditor.h"
#include "gui/floatBox.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/profileEditors.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/eventfilter.h>
#include <wx/stattext.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace patternShownUnchanged {

// Counts the posted changes that concern one fit, whichever handler takes them.
class FitChangesSeen : public wxEventFilter {
public:
    explicit FitChangesSeen(int fitID) : fitID_(fitID) { wxEvtHandler::AddFilter(this); }
    ~FitChangesSeen() override { wxEvtHandler::RemoveFilter(this); }
    FitChangesSeen(const FitChangesSeen&) = delete;
    FitChangesSeen& operator=(const FitChangesSeen&) = delete;

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == FIT_CHANGED && static_cast<FitChanged&>(event).concerns(FitID(fitID_))) ++count;
        return Event_Skip;
    }
    int count = 0;

private:
    int fitID_;
};

class PatternShownUnchanged : public test::MainWindowFixture {
protected:
    PatternShownUnchanged() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(PatternShownUnchanged, ChoosingAPatternRecalculatesNoFitButTypingAnAmountDoes) {
    auto pattern = service::DamagePattern::newPattern("Looked At");
    pattern->emAmount = pattern->thermalAmount = pattern->kineticAmount = 100;
    service::DamagePattern::saveChanges(pattern);
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Pattern shown test"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    fits.setDamagePattern(fitID, pattern);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    ASSERT_TRUE(test::settle());

    FitChangesSeen changes(fitID);
    auto* editor = DmgPatternEditor::openOne(frame);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    ASSERT_TRUE(test::activate(editor));
    ASSERT_TRUE(test::chooseWithKeys(editor->entityEditor->entityChoices, "Looked At"));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->selectedPattern() == pattern; }));
    // The pause after a change of the boxes is over once the shares show the chosen pattern's.
    ASSERT_TRUE(test::pumpUntil([&] {
        return !editor->inputTimer.IsRunning() && editor->shares[0]->GetLabel() == "33.3%" &&
               editor->shares[3]->GetLabel() == "0.0%";
    })) << editor->shares[0]->GetLabel();
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(changes.count, 0) << "the fit was calculated again for a pattern only looked at";

    // An amount typed is stored and the fit follows it.
    ASSERT_TRUE(test::activate(editor));
    test::clickAt(test::centreOf(editor->boxes[3]));
    ASSERT_TRUE(test::typeInto(editor->boxes[3], "100"));
    EXPECT_TRUE(test::pumpUntil([&] { return changes.count > 0; })) << "the typed amount changed no fit";
    EXPECT_EQ(service::DamagePattern::getDamagePattern("Looked At")->explosiveAmount, 100.0);

    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return DmgPatternEditor::liveInstance() == nullptr; }));
    fits.deleteFit(fitID);
    service::DamagePattern::deletePattern(pattern);
}

}  // namespace patternShownUnchanged
}  // namespace altrix::gui
