// The Notes page of the additions pane on the real game data under a virtual X server: notes
// are stored in the fit they were typed for one second after the last change, at any change
// of the active fit and when another fit becomes active; Control+Backspace deletes a word.
// The save delay is driven by calling its handler.
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/gui/eventsSeen.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <chrono>

#include <optional>
#include <string>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// The notes as the saved data holds them.
std::optional<std::string> storedNotes(int fitID) {
    std::lock_guard lock(morvast::db::sd_lock());
    morvast::db::commit();
    auto fit = morvast::db::getFit(fitID, false);
    return fit ? fit->notes : std::nullopt;
}

class NotesViewRealData : public test::MainWindowFixture {
protected:
    NotesViewRealData() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        notes = frame->additionsPane->notes;
    }

    void open(int fitID) {
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return notes->lastFitId == fitID; }));
        test::settle();
    }

    // Control+Backspace as the editor receives it.
    void controlBackspace() {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = WXK_BACK;
        key.SetRawControlDown(true);
        key.SetEventObject(notes->editNotes);
        notes->editNotes->GetEventHandler()->ProcessEvent(key);
    }

    NotesView* notes = nullptr;
};

TEST_F(NotesViewRealData, NotesAreStoredInTheFitTheyWereTypedFor) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int first = fits.newFit(rifter->ID, std::string("Notes A"));
    const int second = fits.newFit(rifter->ID, std::string("Notes B"));
    fits.editNotes(first, std::string("Old notes"));

    open(first);
    EXPECT_EQ(notes->text(), "Old notes");
    EXPECT_TRUE(notes->IsEnabled());
    EXPECT_EQ(notes->getTabExtraText(), std::optional<std::string>(" (9)"));

    // Typing starts the delay; nothing is stored until it ends.
    notes->editNotes->SetValue("Tank first");
    EXPECT_TRUE(notes->changeTimer.IsRunning());
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Old notes"));
    wxTimerEvent tick(notes->changeTimer);
    notes->delayedSave(tick);
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Tank first"));
    EXPECT_EQ(notes->getTabExtraText(), std::optional<std::string>(" (10)"));

    // Typing, then another fit within the second: the text goes to the first fit at the switch,
    // the second fit's (empty) notes appear, and the delay no longer runs.
    notes->editNotes->SetValue("Tank first, then guns");
    ASSERT_TRUE(notes->changeTimer.IsRunning());
    open(second);
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Tank first, then guns"));
    EXPECT_EQ(notes->text(), "");
    EXPECT_FALSE(notes->changeTimer.IsRunning());
    EXPECT_FALSE(notes->getTabExtraText().has_value());
    EXPECT_NE(storedNotes(second), std::optional<std::string>("Tank first, then guns"));

    // Any change of the active fit stores the text at once.
    notes->editNotes->SetValue("B notes");
    wxPostEvent(frame, FitChanged({second}));
    ASSERT_TRUE(test::pumpUntil([&] { return storedNotes(second) == std::optional<std::string>("B notes"); }));
    EXPECT_FALSE(notes->changeTimer.IsRunning());
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Tank first, then guns"));

    // Control+Backspace after a word and two blanks takes the word and both blanks.
    notes->editNotes->ChangeValue("alpha beta  ");
    notes->editNotes->SetInsertionPointEnd();
    controlBackspace();
    EXPECT_EQ(notes->text(), "alpha ");
    EXPECT_EQ(notes->editNotes->GetInsertionPoint(), 6);

    // A blank tab: no active fit; the page is disabled and keeps its text, the fit keeps its notes.
    frame->fitMultiSwitch->AddPage();
    ASSERT_TRUE(test::pumpUntil([&] { return !notes->lastFitId.has_value(); }));
    EXPECT_FALSE(notes->IsEnabled());
    EXPECT_EQ(notes->text(), "alpha ");
    EXPECT_EQ(storedNotes(second), std::optional<std::string>("alpha "));
}

// The notes page stores only what was typed in it: a change of the active fit, or another fit
// shown, with no edit waiting stores nothing, so notes the fit got otherwise (an import of it)
// since the page showed them stay, and the fit keeps its date.
TEST_F(NotesViewRealData, NotesNotEditedAreNotStoredAgain) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int first = fits.newFit(rifter->ID, std::string("Kept notes A"));
    const int second = fits.newFit(rifter->ID, std::string("Kept notes B"));
    fits.editNotes(first, std::string("Shown notes"));
    open(first);
    ASSERT_EQ(notes->text(), "Shown notes");
    ASSERT_FALSE(notes->changeTimer.IsRunning());

    fits.editNotes(first, std::string("Notes given otherwise"));
    auto dated = [&] {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::commit();
        auto fit = morvast::db::getFit(first, false);
        return fit ? fit->modified : std::nullopt;
    };
    const auto date = dated();
    wxPostEvent(frame, FitChanged({first}));
    test::settle();
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Notes given otherwise"))
        << "the page stored its text with no edit waiting";
    open(second);
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Notes given otherwise"));
    EXPECT_EQ(dated(), date) << "the fit was dated anew";

    // An edit is stored as before.
    open(first);
    EXPECT_EQ(notes->text(), "Notes given otherwise");
    notes->editNotes->SetValue("Typed here");
    open(second);
    EXPECT_EQ(storedNotes(first), std::optional<std::string>("Typed here"));
}

// Words typed into the Notes and Control+Q pressed right after them, well within the save delay:
// the program stores them as it closes, and the next start shows them.
TEST_F(NotesViewRealData, NotesTypedJustBeforeQuittingAreKept) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Quitting notes"));
    auto reopen = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits");
    const auto reopenBefore = reopen->get("enabled");
    reopen->set("enabled", true);
    open(fitID);

    // The Notes page with its key, the pointer into the editor, the words typed.
    ASSERT_TRUE(test::pressKeyUntil(frame, '8', wxMOD_CONTROL,
                                    [&] { return frame->additionsPane->notebook->GetCurrentPage() == notes; },
                                    "Control+8 shows the Notes page"));
    ASSERT_TRUE(test::clickOn(notes->editNotes, [&] { return notes->editNotes->HasFocus(); }, "the notes take the keys"));
    const std::string words = "burn the webs first";
    wxUIActionSimulator sim;
    sim.Text(words.c_str());
    ASSERT_TRUE(test::pumpUntil([&] { return notes->text() == words; })) << notes->text();
    ASSERT_TRUE(notes->changeTimer.IsRunning()) << "the words wait for the save delay";
    test::EventsSeen delayedSaves(notes, wxEVT_TIMER);
    sim.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; }))
        << "Control+Q did not close the program's window";
    // A machine so slow that the save delay ran out before the key was handled saved the words
    // by the delay, not by the close: said, as the test then shows less.
    if (delayedSaves.count > 0) std::cerr << "the save delay ran out before Control+Q closed the window\n";
    EXPECT_EQ(storedNotes(fitID), std::optional<std::string>(words));

    // The next start reopens the fit with its notes on the page.
    frame = openMainWindow(test::guiSession(test::GameData::Real).options);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));
    notes = frame->additionsPane->notes;
    EXPECT_TRUE(test::pumpUntil([&] { return notes->lastFitId == fitID; }));
    EXPECT_EQ(notes->text(), words);
    reopen->set("enabled", reopenBefore);
}

}  // namespace
