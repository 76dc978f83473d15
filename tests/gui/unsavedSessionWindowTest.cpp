// The program in a session whose saved data is not kept, as the player meets it: started on a
// save folder other users can change (given with -s, or the default one in a home open to all),
// or on saved data the player made read-only. Once the start-up notice is closed, a fit pasted
// with Ctrl+V is told in the window's bar as not saved, with the reason start-up met in a few
// words. In a home open to all, File > Export All Fittings to HTML offers no place in it: it
// asks where, and the page goes where the player typed; the page's place is in the save folder
// in use, or else in a home of the user's own, as ever.
//
// The program runs as a process of its own (this test program started again) on an X server
// with a window manager of its own, so that its start-up is the real one.

#include "config.h"
#include "gui/altrixApp.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/multiSwitch.h"
#include "gui/utils/clipboard.h"
#include "service/htmlExport.h"
#include "service/settings.h"
#include "startup.h"
#include "tests/gui/filePathTyper.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/recordingBridge.h"
#include "tests/gui/sessionEndChild.h"
#include "tests/support/childProcess.h"
#include "tests/support/damagedSavedData.h"
#include "tests/support/fileText.h"
#include "tests/support/folderEntries.h"
#include "tests/support/ownDisplay.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/generic/msgdlgg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <map>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;
using test::kChildVariable;
using test::kModeVariable;
using test::kSaveVariable;
using test::OwnDisplay;
using test::ProgramFolders;
using test::toolsMissing;

namespace {

constexpr const char* kReady = "the session was looked at";
constexpr const char* kPasted = "[Rifter, Not kept]\n\n";

// How the session comes to save nothing.
struct Unsaved {
    const char* mode;
    const char* name;
    bool givesSaveFolder;  // -s names the save folder, else the default one in the home is used
    const char* why;       // what the bar tells of each fit
};

const Unsaved kSessions[] = {
    {"open folder", "a save folder open to all, given with -s", true, "other users can change your save folder"},
    {"open home", "the default save folder in a home open to all", false, "other users can change your save folder"},
    {"read-only saved data", "saved data the player made read-only", true, "your saved data is read-only"},
};

const Unsaved& session(const std::string& mode) {
    for (const auto& s : kSessions)
        if (s.mode == mode) return s;
    throw std::invalid_argument("no session " + mode);
}

// The child: the program on the folders its parent gave it, `onShown` run once its window shows.
void runSession(const Unsaved& unsaved, const std::function<void(gui::MainFrame&)>& onShown) {
    config::ForcedConfig forced;
    forced.altrixPath = std::getenv(kChildVariable);
    config::setConfigForced(forced);
    std::vector<std::string> arguments;
    if (unsaved.givesSaveFolder) arguments = {"-s", std::getenv(kSaveVariable)};
    char arg0[] = "altrix";
    char* argv[] = {arg0, nullptr};
    EXPECT_EQ(gui::run(1, argv, parseOptions(arguments), onShown), 0);
}

// The bar's details once it shows (empty when it never does).
std::string barDetails(gui::MainFrame& frame) {
    auto* bar = gui::ImportReportBar::of(&frame);
    if (!bar || !test::pumpUntil([&] { return bar->IsShownOnScreen(); })) return {};
    return bar->details->GetValue().utf8_string();
}

// Once the notice is closed: a fit pasted with Ctrl+V (the keys in the fit tabs) is told as not
// saved, and why; the HTML export's place is looked at, and in a home open to all the export
// asked where.
void pasteAndExport(gui::MainFrame& frame) {
    // Said however the checks end, so that the parent goes on to end the program.
    struct SaidDone {
        ~SaidDone() { std::cout << kReady << std::endl; }
    } done;
    const Unsaved& unsaved = session(std::getenv(kModeVariable));
    const fs::path home = std::getenv("HOME");
    ASSERT_TRUE(gui::toClipboard(kPasted));
    auto* bar = gui::ImportReportBar::of(&frame);
    ASSERT_TRUE(bar);
    frame.fitMultiSwitch->SetFocus();
    ASSERT_TRUE(test::pressKeyUntil(&frame, 'v', wxMOD_CONTROL, [&] { return bar->IsShownOnScreen(); },
                                    "Ctrl+V showed no import report"));
    EXPECT_EQ(barDetails(frame), std::string("Not saved (") + unsaved.why + "): Rifter: Not kept");

    auto& settings = service::HTMLExportSettings::getInstance();
    if (std::string(unsaved.mode) != "open home") {
        // The save folder in use, or else a home of the user's own, is the page's place, as ever.
        const fs::path place = unsaved.givesSaveFolder && std::string(unsaved.mode) != "open folder"
                                   ? fs::path(std::getenv(kSaveVariable))
                                   : home;
        EXPECT_EQ(settings.getPath(), (place / "altrixFits.html").string());
        return;
    }
    EXPECT_EQ(settings.getPath(), "") << "a place in a home open to all is offered";
    const fs::path page = fs::path(std::getenv(kChildVariable)) / "pages" / "fits.html";
    fs::create_directories(page.parent_path());
    test::ScopedRecordingBridge recording;
    std::string folderShown;
    {
        test::FilePathTyper typer(page.string());
        frame.ProcessCommand(frame.menuBar->exportHtmlId);
        ASSERT_TRUE(typer.opened) << "the export asked nowhere";
        ASSERT_FALSE(typer.gaveUp) << "the file dialog never took the path";
        folderShown = typer.folderAtOpen;
    }
    // No folder given: the dialog opens where the toolkit puts it, not in the home.
    EXPECT_EQ(folderShown, "") << "the file dialog was given a folder";
    ASSERT_TRUE(service::HtmlExport::getInstance().waitIdle(test::kWaitLimit));
    EXPECT_TRUE(fs::is_regular_file(page)) << "no page written where the player typed";
    EXPECT_EQ(settings.getPath(), page.string()) << "the place typed is not kept for the session";
    ASSERT_EQ(recording.bridge->infos.size(), 1u) << ::testing::PrintToString(recording.bridge->errors);
    EXPECT_NE(recording.bridge->infos[0].find(page.string()), std::string::npos) << recording.bridge->infos[0];
    EXPECT_FALSE(fs::exists(home / "altrixFits.html")) << "a page was written into the home open to all";
}

// The child: the start-up notice of the session closed with its OK, as the player does; the rest
// runs once the program is back in its main loop.
void closeTheNoticeThenLook(gui::MainFrame& frame) {
    static test::ModalHand<wxGenericMessageDialog> hand({[](wxGenericMessageDialog& notice) {
        std::cout << "notice: " << notice.GetMessage().utf8_string() << std::endl;
        if (wxWindow* ok = notice.FindWindow(wxID_OK)) test::clickAt(test::centreOf(ok));
        return true;
    }});
    auto* after = new wxTimer();
    after->Bind(wxEVT_TIMER, [after, &frame](wxTimerEvent&) {
        const wxEventLoopBase* loop = wxEventLoopBase::GetActive();
        if (!hand.finished() || test::modalDialog<wxDialog>() || !loop || !loop->IsMain()) return;
        after->Stop();
        EXPECT_FALSE(hand.gaveUp) << "OK did not close the notice";
        pasteAndExport(frame);
    });
    after->Start(20);
}

TEST(UnsavedSessionWindow, FitsAreToldNotSavedWithWhyAndNoPlaceOfOthersIsOffered) {
    if (const char* mode = std::getenv(kModeVariable); std::getenv(kChildVariable) && mode) {
        runSession(session(mode), closeTheNoticeThenLook);
        return;
    }
    if (toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    for (const Unsaved& unsaved : kSessions) {
        SCOPED_TRACE(unsaved.name);
        ProgramFolders folders;
        const std::string mode = unsaved.mode;
        const fs::path home = folders.home.path();
        fs::path save = folders.save;
        if (mode == "open folder") {
            fs::permissions(save, fs::perms::all);
        } else if (mode == "open home") {
            save = home / ".altrix";
            fs::permissions(home, fs::perms::all);
        } else {
            test::writeSavedDataWithFits(save / "saveddata.db", 2);
            fs::permissions(save / "saveddata.db", fs::perms::owner_read | fs::perms::group_read);
        }
        using Entries = std::map<std::string, std::string>;
        auto entries = [&] { return fs::exists(save) ? test::entriesOf(save) : Entries{}; };
        const Entries before = entries();
        const std::string savedBefore = test::readFileBytes(save / "saveddata.db");
        OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        auto child = test::startChild("UnsavedSessionWindow.FitsAreToldNotSavedWithWhyAndNoPlaceOfOthersIsOffered",
                                      mode, folders, display);
        ASSERT_TRUE(child->waitForOutput(kReady, 180s)) << child->wait(5s).describe();
        child->sendSignal(SIGTERM);
        const test::ProcessEnd ended = child->wait(60s);
        fs::permissions(home, fs::perms::owner_all);
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        EXPECT_NE(ended.out.find("[  PASSED  ]"), std::string::npos) << ended.describe();
        // The session's fits were kept in memory; a folder not used is as it was.
        EXPECT_EQ(test::readFileBytes(save / "saveddata.db"), savedBefore);
        if (mode != "read-only saved data") {
            EXPECT_EQ(entries(), before);
        }
    }
}

}  // namespace
