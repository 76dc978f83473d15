// The program ended by the session around it, right after the player typed: a note in the
// fit's Notes and an amount in the damage-pattern editor, both still waiting for the pause
// before they are stored, and a window size of the session. A logout or shut-down (SIGTERM,
// SIGHUP) and the loss of the display each store all of it, as Quit does, and the program ends
// with status 0.
//
// The program runs as a process of its own (this test program started again), on an X server
// with a window manager of its own, so that the display can be taken away from it.

#include "config.h"
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/chromeTabs.h"
#include "gui/entityEditor.h"
#include "gui/floatBox.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/profileEditors.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/settings.h"
#include "startup.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/childProcess.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;

namespace {

constexpr const char* kChildVariable = "ALTRIX_ORDERLY_END_CHILD";
constexpr const char* kTyped = "typed, waiting for the pause";
const std::string kNote = "burn the webs first";
constexpr int kFitShip = 587;  // the Rifter of the fixture game data

// The child: the program on the given folders. Once its window shows, a damage pattern's
// amount and the fit's notes are typed; then it says so and runs on until its end.
void runTypingProgram(const fs::path& program, const fs::path& save) {
    config::ForcedConfig forced;
    forced.altrixPath = program;
    config::setConfigForced(forced);
    Options options = parseOptions({"-s", save.string()});
    char arg0[] = "altrix";
    char* argv[] = {arg0, nullptr};
    const int status = gui::run(1, argv, options, [](gui::MainFrame& frame) {
        // A long pause before the pattern's amounts are stored: the end comes well within it.
        service::Fit::getInstance().serviceFittingOptions()->set("marketSearchDelay", 60000);
        service::DamagePattern::newPattern("Session end");
        auto* editor = gui::DmgPatternEditor::openOne(&frame);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }, 30s));
        auto* choices = editor->entityEditor->entityChoices;
        choices->SetSelection(choices->FindString("Session end"));
        editor->patternChanged();
        ASSERT_TRUE(test::activate(editor));
        gui::FloatBox* kinetic = editor->boxes[2];
        ASSERT_TRUE(test::clickOn(kinetic, [&] { return kinetic->HasFocus(); }, "the kinetic amount takes the keys"));
        ASSERT_TRUE(test::typeInto(kinetic, "37"));
        ASSERT_TRUE(editor->inputTimer.IsRunning());

        // A size of this session, kept once the window took it.
        frame.SetSize(wxSize(1234, 777));
        ASSERT_TRUE(test::pumpUntil(
            [&] { return frame.mainFrameAttribs->get("wnd_width") == nlohmann::json(frame.GetSize().GetWidth()); }, 30s));
        std::cout << "window width: " << frame.GetSize().GetWidth() << std::endl;

        const int fitID = service::Fit::getInstance().newFit(kFitShip, std::string("Session end"));
        wxPostEvent(&frame, gui::FitSelected(fitID));
        auto* notes = frame.additionsPane->notes;
        ASSERT_TRUE(test::pumpUntil([&] { return notes->lastFitId == fitID; }, 30s));
        ASSERT_TRUE(test::pressKeyUntil(&frame, '8', wxMOD_CONTROL,
                                        [&] { return frame.additionsPane->notebook->GetCurrentPage() == notes; },
                                        "Control+8 shows the Notes page"));
        ASSERT_TRUE(
            test::clickOn(notes->editNotes, [&] { return notes->editNotes->HasFocus(); }, "the notes take the keys"));
        wxUIActionSimulator().Text(kNote.c_str());
        ASSERT_TRUE(test::pumpUntil([&] { return notes->text() == kNote; }, 10s)) << notes->text();
        ASSERT_TRUE(notes->changeTimer.IsRunning()) << "the words wait for the pause";
        std::cout << kTyped << std::endl;
    });
    EXPECT_EQ(status, 0);
}

// An X server and a window manager of their own, ended with the test.
struct OwnDisplay {
    std::unique_ptr<test::ChildProcess> server, windowManager;
    std::string name;

    bool start() {
        server = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        if (!server->waitForOutput("\n", 30s)) return false;
        name = ":" + server->output().substr(0, server->output().find('\n'));
        windowManager =
            std::make_unique<test::ChildProcess>(std::vector<std::string>{"/usr/bin/openbox"}, std::map<std::string, std::string>{{"DISPLAY", name}});
        return true;
    }
};

struct SessionEnd {
    const char* name;
    // Ends the session under the running program.
    std::function<void(test::ChildProcess& program, OwnDisplay& display)> end;
};

TEST(OrderlyEndWindow, WhatWasTypedLastIsStoredWhenTheSessionEnds) {
    if (const char* child = std::getenv(kChildVariable)) {
        runTypingProgram(child, std::getenv("ALTRIX_ORDERLY_END_SAVE"));
        return;
    }
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/openbox"})
        if (!fs::exists(tool)) GTEST_SKIP() << tool << " is missing";
    const std::vector<SessionEnd> ends{
        {"SIGTERM", [](test::ChildProcess& program, OwnDisplay&) { program.sendSignal(SIGTERM); }},
        {"SIGHUP", [](test::ChildProcess& program, OwnDisplay&) { program.sendSignal(SIGHUP); }},
        {"the display lost", [](test::ChildProcess&, OwnDisplay& display) { display.server->sendSignal(SIGTERM); }},
    };
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        test::TempDir program("altrix-program");
        test::TempDir home("altrix-home");
        const fs::path save = home / "save";
        std::ofstream(program / "version.yml") << "version: 9.8.7\n";
        test::buildGameDb(program / "eve.db");
        fs::copy(fs::path(ALTRIX_BINARY_DIR) / "imgs", program / "imgs", fs::copy_options::recursive);
        // Nothing leaves the machine.
        fs::create_directories(save / "settings");
        std::ofstream(save / "settings" / "altrixServiceNetworkSettings") << R"({"access": 0})";

        OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        test::ChildProcess child({fs::read_symlink("/proc/self/exe").string(),
                                  "--gtest_filter=OrderlyEndWindow.WhatWasTypedLastIsStoredWhenTheSessionEnds"},
                                 {{kChildVariable, program.path().string()},
                                  {"ALTRIX_ORDERLY_END_SAVE", save.string()},
                                  {"DISPLAY", display.name},
                                  {"ALTRIX_TEST_DISPLAY_HELD", "1"},
                                  {"HOME", home.path().string()},
                                  {"GSETTINGS_BACKEND", "memory"}});
        ASSERT_TRUE(child.waitForOutput(kTyped, 180s)) << child.wait(5s).describe();
        end.end(child, display);
        const test::ProcessEnd ended = child.wait(60s);
        EXPECT_FALSE(ended.signal) << ended.describe();
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        if (!fs::exists(save / "saveddata.db")) {
            ADD_FAILURE() << "no saved data: " << ended.describe();
            continue;
        }

        SQLite::Database saved((save / "saveddata.db").string(), SQLite::OPEN_READONLY);
        SQLite::Statement notes(saved, "SELECT ID, notes FROM fits WHERE name = 'Session end'");
        if (!notes.executeStep()) {
            ADD_FAILURE() << "the fit is not stored: " << ended.describe();
            continue;
        }
        const int fitID = notes.getColumn(0).getInt();
        EXPECT_EQ(notes.getColumn(1).getString(), kNote);
        EXPECT_EQ(saved.execAndGet("SELECT kineticAmount FROM damagePatterns WHERE name = 'Session end'").getDouble(), 37);

        const auto width = child.output().find("window width: ");
        if (width == std::string::npos) {
            ADD_FAILURE() << ended.describe();
            continue;
        }
        const int shownWidth = std::stoi(child.output().substr(width + 14));
        std::ifstream attribsFile(save / "settings" / "altrixMainWindowAttribs");
        const auto attribs = nlohmann::json::parse(attribsFile, nullptr, false);
        EXPECT_TRUE(attribs.is_object()) << "the window's settings are not stored";
        if (attribs.is_object()) EXPECT_EQ(attribs.value("wnd_width", 0), shownWidth) << attribs.dump();
        std::ifstream openFile(save / "settings" / "altrixPrevOpenFits");
        const auto open = nlohmann::json::parse(openFile, nullptr, false);
        EXPECT_TRUE(open.is_object()) << "the open fits are not stored";
        if (open.is_object())
            EXPECT_EQ(open.value("altrixOpenFits", nlohmann::json()), nlohmann::json::array({fitID})) << open.dump();
    }
}

}  // namespace
