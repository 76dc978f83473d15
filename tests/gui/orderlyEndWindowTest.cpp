// The program ended by the session around it, right after the player typed: a note in the
// fit's Notes and an amount in the damage-pattern editor, both still waiting for the pause
// before they are stored, and a window size of the session. A logout or shut-down (SIGTERM,
// SIGHUP), Ctrl+C in its terminal (SIGINT) and the loss of the display each store all of it, as
// Quit does, and the program ends with status 0. So it does with a dialog open: the start-up
// notice of damaged saved data, or a native message box the program cannot end (it then ends by
// itself after a while); and in the middle of an import, which is then given up whole.
//
// The program runs as a process of its own (this test program started again), on an X server
// with a window manager of its own, so that the display can be taken away from it.

#include "config.h"
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/chromeTabs.h"
#include "gui/entityEditor.h"
#include "gui/fitTransfer.h"
#include "gui/floatBox.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/orderlyClose.h"
#include "gui/profileEditors.h"
#include "morvast/db/db.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/settings.h"
#include "startup.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/gui/sessionEndChild.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fileText.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/gameTypes.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/evtloop.h>
#include <wx/generic/msgdlgg.h>
#include <wx/msgdlg.h>
#include <wx/wx.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;
using test::kChildVariable;
using test::kModeVariable;
using test::kSaveVariable;
using test::OwnDisplay;
using test::ProgramFolders;
using test::runProgram;
using test::sessionEnds;
using test::startChild;
using test::toolsMissing;

namespace {

constexpr const char* kTyped = "typed, waiting for the pause";
constexpr const char* kReady = "ready for the end";
constexpr const char* kStuckWarning = "A dialog kept the program from closing";
constexpr const char* kImporting = "the import is writing its fits";
constexpr const char* kImportedName = "Held import";
const std::string kNote = "burn the webs first";

// A size of this session, kept once the window took it, and a new fit "Session end" shown in
// it; answers the fit.
int sizeAndOpenAFit(gui::MainFrame& frame) {
    frame.SetSize(wxSize(1234, 777));
    EXPECT_TRUE(test::pumpUntil(
        [&] { return frame.mainFrameAttribs->get("wnd_width") == nlohmann::json(frame.GetSize().GetWidth()); }, 30s));
    std::cout << "window width: " << frame.GetSize().GetWidth() << std::endl;

    const int fitID = service::Fit::getInstance().newFit(kRifter, std::string("Session end"));
    wxPostEvent(&frame, gui::FitSelected(fitID));
    EXPECT_TRUE(test::pumpUntil([&] { return frame.additionsPane->notes->lastFitId == fitID; }, 30s));
    return fitID;
}

// Once its window shows, a damage pattern's amount and the fit's notes are typed; then the
// child says so and runs on until its end.
void typeAndWait(gui::MainFrame& frame) {
    // A long pause before the pattern's amounts are stored: the end comes well within it.
    service::Fit::getInstance().serviceFittingOptions()->set("marketSearchDelay", 60000);
    auto pattern = service::DamagePattern::newPattern("Session end");
    auto* editor = gui::DmgPatternEditor::openOne(&frame);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }, 30s));
    ASSERT_TRUE(test::activate(editor));
    ASSERT_TRUE(test::chooseWithKeys(editor->entityEditor->entityChoices, "Session end"));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->selectedPattern() == pattern; }));
    gui::FloatBox* kinetic = editor->boxes[2];
    ASSERT_TRUE(test::clickOn(kinetic, [&] { return kinetic->HasFocus(); }, "the kinetic amount takes the keys"));
    ASSERT_TRUE(test::typeInto(kinetic, "37"));
    ASSERT_TRUE(editor->inputTimer.IsRunning());

    sizeAndOpenAFit(frame);
    auto* notes = frame.additionsPane->notes;
    ASSERT_TRUE(test::pressKeyUntil(&frame, '8', wxMOD_CONTROL,
                                    [&] { return frame.additionsPane->notebook->GetCurrentPage() == notes; },
                                    "Control+8 shows the Notes page"));
    ASSERT_TRUE(
        test::clickOn(notes->editNotes, [&] { return notes->editNotes->HasFocus(); }, "the notes take the keys"));
    ASSERT_TRUE(test::typeInto(notes->editNotes, kNote));
    ASSERT_TRUE(test::pumpUntil([&] { return notes->text() == kNote; })) << notes->text();
    ASSERT_TRUE(notes->changeTimer.IsRunning()) << "the words wait for the pause";

    // The window takes a new size right before the end, well within the pause before the
    // program keeps the sizes it takes.
    const int width = frame.GetSize().GetWidth() + 66;
    frame.SetSize(wxSize(width, frame.GetSize().GetHeight()));
    ASSERT_TRUE(test::pumpUntil([&] { return frame.GetSize().GetWidth() == width; }, 30s));
    std::cout << "window width: " << width << std::endl;
    std::cout << kTyped << std::endl;
}

// The notice the program shows at start in its window, once it is on screen; null when none
// came.
wxGenericMessageDialog* shownNotice() {
    wxGenericMessageDialog* notice = nullptr;
    test::pumpUntil(
        [&] {
            notice = test::modalDialog<wxGenericMessageDialog>();
            return notice && test::awaitLaidOut(notice, 1s);
        });
    return notice;
}

// The child on damaged saved data: the notice names the file as damaged; once the player
// closed it with OK the main window takes the keys (Ctrl+T opens a tab). The notice runs a loop
// of its own, which ends only once this step has returned: it is answered from a timer inside
// that loop, and the rest runs once the program is back in its main loop.
void closeTheNoticeAndWork(gui::MainFrame& frame) {
    static std::string message;
    static test::ModalHand<wxGenericMessageDialog> hand({[](wxGenericMessageDialog& notice) {
        message = notice.GetMessage().utf8_string();
        if (wxWindow* ok = notice.FindWindow(wxID_OK)) test::clickAt(test::centreOf(ok));
        return true;
    }});
    auto* after = new wxTimer();
    after->Bind(wxEVT_TIMER, [after, &frame](wxTimerEvent&) {
        const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!hand.finished() || test::modalDialog<wxDialog>() || !loop || !loop->IsMain()) return;
        after->Stop();
        ASSERT_FALSE(hand.gaveUp) << "OK did not close the notice";
        const std::string file = (fs::path(std::getenv(kSaveVariable)) / "saveddata.db").string();
        EXPECT_NE(message.find("Your saved data (" + file + ") is damaged"), std::string::npos) << message;
        const auto pages = frame.fitMultiSwitch->GetPageCount();
        ASSERT_TRUE(test::pressKeyUntil(&frame, 'T', wxMOD_CONTROL,
                                        [&] { return frame.fitMultiSwitch->GetPageCount() == pages + 1; },
                                        "Ctrl+T opened no tab after the notice"));
        std::cout << kReady << std::endl;
    });
    after->Start(20);
}

// The child on damaged saved data, its notice left open.
void leaveTheNoticeOpen(gui::MainFrame& frame) {
    ASSERT_TRUE(shownNotice()) << "no notice of the damaged saved data";
    sizeAndOpenAFit(frame);
    ASSERT_TRUE(test::modalDialog<wxGenericMessageDialog>()) << "the notice closed by itself";
    std::cout << kReady << std::endl;
}

// The child with a native message box open, which runs a loop of its own that the program
// cannot end.
void openANativeBox(gui::MainFrame& frame) {
    sizeAndOpenAFit(frame);
    wxTheApp->CallAfter([&frame] {
        int (*mapped)(void*) = nullptr;
        test::native::load(mapped, "gtk_widget_get_mapped");
        ASSERT_TRUE(mapped) << "the native toolkit's functions were not found";
        wxMessageDialog box(&frame, "Keep the fit?", "altrix", wxYES_NO);
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (!box.GetHandle() || !mapped(box.GetHandle())) return;
            watch.Stop();
            std::cout << kReady << std::endl;
        });
        watch.Start(20);
        box.ShowModal();
    });
}

// A record of another part of the program, tracked by the saved-data session: the first
// flush after it is made writes it, in the same transaction as what that flush writes. Its
// write says so on standard output and then holds the writer until the program has begun to
// end, so that the end reaches the writer in the middle of its transaction however fast the
// machine is (at most the tests' wait limit, should the end never come).
class HeldWrite : public morvast::db::SavedRecord {
public:
    void flushTo(SQLite::Database&) override {
        if (written.exchange(true)) return;
        std::cout << kImporting << std::endl;
        const auto limit = std::chrono::steady_clock::now() + test::kWaitLimit;
        while (!gui::sessionEnding() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    }
    void deleteFrom(SQLite::Database&) override {}
    std::atomic<bool> written{false};
};

// The child: fits in an XML file, imported once the window shows; the import's writer is held
// in the middle of writing them.
void importAndHold(gui::MainFrame& frame) {
    const fs::path file = fs::path(std::getenv(kSaveVariable)).parent_path() / "held.xml";
    {
        std::ofstream xml(file);
        xml << "<?xml version=\"1.0\" ?>\n<fittings>\n";
        for (int i = 0; i < 40; ++i)
            xml << "  <fitting name=\"" << kImportedName << " " << i << "\">\n    <description value=\"\"/>\n"
                << "    <shipType value=\"Rifter\"/>\n"
                << "  </fitting>\n";
        xml << "</fittings>\n";
    }
    auto held = std::make_shared<HeldWrite>();
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().track(
            held, [](morvast::db::SavedRecord& record) { return !static_cast<HeldWrite&>(record).written; });
    }
    // (The session tracks the record only while it lives: it lives as long as the import.)
    wxTheApp->CallAfter([&frame, file, held] { gui::importFitFiles(frame, {file}); });
}

// The fit "Session end" in the saved data, or 0 (with a failure).
int storedFit(const fs::path& save, const std::string& described) {
    if (!fs::exists(save / "saveddata.db")) {
        ADD_FAILURE() << "no saved data: " << described;
        return 0;
    }
    SQLite::Database saved((save / "saveddata.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement fit(saved, "SELECT ID FROM fits WHERE name = 'Session end'");
    if (fit.executeStep()) return fit.getColumn(0).getInt();
    ADD_FAILURE() << "the fit is not stored: " << described;
    return 0;
}

// The window's size the child printed last and its open fit are stored in the settings.
void expectSessionStored(const fs::path& save, const std::string& childOutput, int fitID) {
    const auto width = childOutput.rfind("window width: ");
    if (width == std::string::npos) {
        ADD_FAILURE() << "the child showed no window size";
        return;
    }
    const int shownWidth = std::stoi(childOutput.substr(width + 14));
    std::ifstream attribsFile(save / "settings" / "altrixMainWindowAttribs");
    const auto attribs = nlohmann::json::parse(attribsFile, nullptr, false);
    EXPECT_TRUE(attribs.is_object()) << "the window's settings are not stored";
    if (attribs.is_object()) {
        EXPECT_EQ(attribs.value("wnd_width", 0), shownWidth) << attribs.dump();
    }
    std::ifstream openFile(save / "settings" / "altrixPrevOpenFits");
    const auto open = nlohmann::json::parse(openFile, nullptr, false);
    EXPECT_TRUE(open.is_object()) << "the open fits are not stored";
    if (open.is_object()) {
        EXPECT_EQ(open.value("altrixOpenFits", nlohmann::json()), nlohmann::json::array({fitID})) << open.dump();
    }
}

TEST(OrderlyEndWindow, WhatWasTypedLastIsStoredWhenTheSessionEnds) {
    if (std::getenv(kChildVariable)) {
        runProgram(typeAndWait);
        return;
    }
    if (toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    for (const auto& end : sessionEnds()) {
        SCOPED_TRACE(end.name);
        ProgramFolders folders;
        OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        auto child = startChild("OrderlyEndWindow.WhatWasTypedLastIsStoredWhenTheSessionEnds", "", folders, display);
        ASSERT_TRUE(child->waitForOutput(kTyped, 180s)) << child->wait(5s).describe();
        end.end(*child, display);
        const test::ProcessEnd ended = child->wait(60s);
        EXPECT_FALSE(ended.signal) << ended.describe();
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        const int fitID = storedFit(folders.save, ended.describe());
        if (!fitID) continue;

        SQLite::Database saved((folders.save / "saveddata.db").string(), SQLite::OPEN_READONLY);
        SQLite::Statement notes(saved, "SELECT notes FROM fits WHERE ID = ?");
        notes.bind(1, fitID);
        ASSERT_TRUE(notes.executeStep());
        EXPECT_EQ(notes.getColumn(0).getString(), kNote);
        EXPECT_EQ(saved.execAndGet("SELECT kineticAmount FROM damagePatterns WHERE name = 'Session end'").getDouble(), 37);
        expectSessionStored(folders.save, child->output(), fitID);
    }
}

// On damaged saved data the window tells the player, naming the file; once the notice is
// closed the program works on new saved data, and ends in order.
TEST(OrderlyEndWindow, TheNoticeOfDamagedSavedDataNamesTheFileAndTheWindowWorksOnceItIsClosed) {
    if (std::getenv(kChildVariable)) {
        runProgram(closeTheNoticeAndWork);
        return;
    }
    if (toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolders folders;
    folders.damageSavedData();
    OwnDisplay display;
    ASSERT_TRUE(display.start()) << "no X server of its own";
    auto child = startChild("OrderlyEndWindow.TheNoticeOfDamagedSavedDataNamesTheFileAndTheWindowWorksOnceItIsClosed",
                            "", folders, display);
    ASSERT_TRUE(child->waitForOutput(kReady, 180s)) << child->wait(5s).describe();
    child->sendSignal(SIGTERM);
    const test::ProcessEnd ended = child->wait(60s);
    EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
    EXPECT_NE(ended.out.find("[  PASSED  ]"), std::string::npos) << ended.describe();
}

// A SIGTERM with a dialog open: the program's own (the start-up notice) ends at once and the
// session is stored; a native message box, which the program may not be able to end, holds the
// end up at most until the program ends by itself (after five seconds), the session stored all
// the same.
TEST(OrderlyEndWindow, ADialogOpenAtTheSessionEndDoesNotKeepTheProgramRunning) {
    if (std::getenv(kChildVariable)) {
        const std::string mode = std::getenv(kModeVariable);
        // Warnings logged to the console too, where the parent reads them.
        runProgram(mode == "notice" ? leaveTheNoticeOpen : openANativeBox, {"-d", "-l", "Warning"});
        return;
    }
    if (toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    struct Case {
        const char* mode;
        bool ownDialog;  // the program's own notice of damaged saved data (else a native box)
    };
    for (const Case& open : {Case{"notice", true}, Case{"native", false}}) {
        SCOPED_TRACE(open.mode);
        ProgramFolders folders;
        if (open.ownDialog) folders.damageSavedData();
        OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        auto child = startChild("OrderlyEndWindow.ADialogOpenAtTheSessionEndDoesNotKeepTheProgramRunning", open.mode,
                                folders, display);
        ASSERT_TRUE(child->waitForOutput(kReady, 180s)) << child->wait(5s).describe();
        const auto signalled = std::chrono::steady_clock::now();
        child->sendSignal(SIGTERM);
        const test::ProcessEnd ended = child->wait(60s);
        const auto took = std::chrono::steady_clock::now() - signalled;
        EXPECT_FALSE(ended.signal) << ended.describe();
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        // Its own dialog the program ends at once.
        if (open.ownDialog) {
            EXPECT_EQ((ended.out + ended.err).find(kStuckWarning), std::string::npos) << ended.describe();
        }
        // The five seconds the program waits for a dialog it cannot end, and time to store on a
        // loaded machine: an end that waited for the dialog itself would take the wait above.
        EXPECT_LT(took, 45s) << ended.describe();
        const int fitID = storedFit(folders.save, ended.describe());
        if (fitID) expectSessionStored(folders.save, ended.out, fitID);
    }
}

// The session ends while an import writes its fits behind its progress window: the import is
// given up whole (none of its fits is stored), the session is stored and the program ends with
// status 0.
TEST(OrderlyEndWindow, TheSessionEndingDuringAnImportGivesTheImportUp) {
    if (std::getenv(kChildVariable)) {
        // Warnings logged to the console too, where the parent shows them.
        runProgram(importAndHold, {"-d", "-l", "Warning"});
        return;
    }
    if (toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    for (const auto& end : sessionEnds()) {
        SCOPED_TRACE(end.name);
        ProgramFolders folders;
        OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        auto child = startChild("OrderlyEndWindow.TheSessionEndingDuringAnImportGivesTheImportUp", "", folders, display);
        ASSERT_TRUE(child->waitForOutput(kImporting, 180s)) << child->wait(5s).describe();
        end.end(*child, display);
        const test::ProcessEnd ended = child->wait(60s);
        EXPECT_FALSE(ended.signal) << ended.describe();
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        EXPECT_TRUE(fs::exists(folders.save / "settings" / "altrixMainWindowAttribs")) << ended.describe();
        // Opened for writing: a transaction the end cut off is rolled back, as at the next start.
        SQLite::Database saved((folders.save / "saveddata.db").string(), SQLite::OPEN_READWRITE);
        EXPECT_EQ(saved.execAndGet("SELECT count(*) FROM fits WHERE name LIKE '" + std::string(kImportedName) + " %'")
                      .getInt(),
                  0)
            << ended.describe();
    }
}

}  // namespace
