// The session ends while the heat graph's burnout simulation runs behind its progress window:
// a logout or shut-down (SIGTERM, SIGHUP), Ctrl+C in the terminal (SIGINT) or the loss of the
// display stops the simulation, the session is stored as Quit stores it and the program ends
// with status 0. The program runs as a process of its own (this test program started again).

#include "graphs/data/fitHeat/graph.h"
#include "graphs/gui/graphFrame.h"
#include "gui/globalEvents.h"
#include "gui/graphOpener.h"
#include "gui/mainFrame.h"
#include "gui/orderlyClose.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/sessionEndChild.h"
#include "tests/support/gameTypes.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <iostream>
#include <thread>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSimulating = "the burnout simulation runs";
constexpr const char* kStopped = "the burnout simulation stopped after run ";

// A Rifter of three 200mm cannons, all overheated, flown by All 5: the heat graph's first curve
// runs the burnout simulation.
int overheatedRifter() {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(kRifter, std::string("Burning Rifter"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    auto fit = fits.getFit(fitID);
    for (int i = 0; i < 3; ++i) {
        auto gun = std::make_shared<morvast::Module>(morvast::db::getItem(kAutoCannon200));
        gun->setState(morvast::FittingModuleState::OVERHEATED);
        fit->addModule(gun);
    }
    fits.recalc(fitID);
    return fitID;
}

// The child: the graph window over the Rifter switches to the heat graph, whose simulation is
// held at its first run, its progress window updating as between runs, until the program has
// begun to end (at most a few seconds, should the end never come).
void simulateAndHold(gui::MainFrame& frame) {
    const int fitID = overheatedRifter();
    wxPostEvent(&frame, gui::FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame.getActiveFit() == fitID; }, 30s));
    graphs::GraphFrame* window = graphs::showGraphFrame(&frame);
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }, 30s));
    int heatIndex = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (auto* heat = dynamic_cast<graphs::FitHeatGraph*>(window->getView(i))) {
            heatIndex = i;
            heat->progressFactory = [window](int runs) -> graphs::BurnoutProgress {
                auto shown = graphs::burnoutProgressWindow(window, runs);
                auto held = std::make_shared<bool>(false);
                return [shown, held](int done) {
                    if (!*held) {
                        *held = true;
                        std::cout << kSimulating << std::endl;
                        const auto limit = std::chrono::steady_clock::now() + test::kWaitLimit;
                        while (!gui::sessionEnding() && std::chrono::steady_clock::now() < limit && shown(done))
                            std::this_thread::sleep_for(10ms);
                    }
                    const bool goOn = shown(done);
                    if (!goOn) std::cout << kStopped << done << std::endl;
                    return goOn;
                };
            };
        }
    ASSERT_GE(heatIndex, 0) << "no heat graph";
    graphs::clear_burnout_samples_cache();
    wxTheApp->CallAfter([window, heatIndex] { window->selectGraph(heatIndex); });
}

TEST(BurnoutSessionEnd, TheSessionEndingDuringTheBurnoutSimulationStopsItAndEndsAsQuit) {
    if (std::getenv(test::kChildVariable)) {
        gui::setGraphOpener([](wxWindow* parent, bool hidden) { graphs::showGraphFrame(parent, hidden); });
        test::runProgram(simulateAndHold, {"-d", "-l", "Warning"});
        return;
    }
    if (test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    // The heat attributes the simulation reads are those of the real game data.
    const fs::path realGameDb = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
    if (!fs::exists(realGameDb)) GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    for (const auto& end : test::sessionEnds()) {
        SCOPED_TRACE(end.name);
        test::ProgramFolders folders;
        fs::remove(folders.program / "eve.db");
        fs::create_symlink(realGameDb, folders.program / "eve.db");
        test::OwnDisplay display;
        ASSERT_TRUE(display.start()) << "no X server of its own";
        auto child = test::startChild(
            "BurnoutSessionEnd.TheSessionEndingDuringTheBurnoutSimulationStopsItAndEndsAsQuit", "", folders, display);
        ASSERT_TRUE(child->waitForOutput(kSimulating, 120s)) << child->wait(5s).describe();
        end.end(*child, display);
        const test::ProcessEnd ended = child->wait(60s);
        EXPECT_FALSE(ended.signal) << ended.describe();
        EXPECT_EQ(ended.exitStatus, std::optional<int>(0)) << ended.describe();
        // A signal stops the simulation where it stands; the lost display ends the program from
        // inside the progress window's update, before the simulation could go on.
        if (std::string(end.name) != "the display lost") {
            const auto stopped = ended.out.find(kStopped);
            ASSERT_NE(stopped, std::string::npos) << "the simulation ran on: " << ended.describe();
            EXPECT_LT(std::stoi(ended.out.substr(stopped + std::string(kStopped).size())), 10000) << ended.describe();
        }
        EXPECT_TRUE(fs::exists(folders.save / "settings" / "altrixMainWindowAttribs")) << ended.describe();
    }
}

}  // namespace
