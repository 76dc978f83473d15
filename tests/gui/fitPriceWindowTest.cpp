// Fit > Optimize Fit Price on the real game data under a virtual X server, with prices from a
// stand-in market source on this machine.
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/price.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"

#include <gtest/gtest.h>
#include <wx/busyinfo.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// In the game data, the Domination 200mm Autocannon names the Republic Fleet 200mm Autocannon
// as its market replacement (and the other way round).
constexpr int kDomination = 13777;
constexpr int kRepublicFleet = 16050;

class FitPriceWindow : public test::MainWindowFixture {
protected:
    FitPriceWindow() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service::Price::resetForTests(false);
        service::Price::clearPriceCache();
        // Half a second per fetch, so that the waiting can be seen; unlisted items cost 1,000 ISK.
        service::Price::registerSource({"stand-in market", "tranquility", [this](service::PriceMap& map, int, double) {
                                            std::this_thread::sleep_for(500ms);
                                            ++fetches;
                                            std::lock_guard lock(mutex);
                                            for (int id : map.typeIDs())
                                                map.fill(id, prices.count(id) ? prices.at(id) : 1000.0);
                                        }});
    }
    void TearDown() override {
        for (int id : made) service::Fit::getInstance().deleteFit(id);
        MainWindowFixture::TearDown();
        service::Price::resetForTests(true);
    }
    // A Rifter with the Domination cannon, shown in its own tab.
    int showRifterWithCannon() {
        auto& fits = service::Fit::getInstance();
        const int fitID = fits.newFit(587, std::string("Price test"));
        made.push_back(fitID);
        auto fit = fits.getFit(fitID);
        auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(kDomination));
        cannon->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(cannon);
        fits.recalc(fitID);
        wxPostEvent(frame, FitSelected(fitID));
        EXPECT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        return fitID;
    }
    int cannonOf(int fitID) {
        auto fit = service::Fit::getInstance().getFit(fitID);
        for (const auto& module : fit->modules)
            if (!module->isEmpty()) return module->item()->ID;
        return 0;
    }

    std::mutex mutex;
    std::map<int, double> prices;
    std::atomic<int> fetches{0};
    std::vector<int> made;
};

}  // namespace

// Ctrl+D: every window is disabled under a busy notice while the prices come, then the cannon
// is swapped for its replacement only when that is cheaper, as one step that Ctrl+Z takes back.
TEST_F(FitPriceWindow, CtrlDSwapsInACheaperReplacementAsOneUndoableStep) {
    struct Case {
        const char* label;
        double domination, republicFleet;
        int expected;
    };
    const Case cases[] = {
        {"the replacement is cheaper", 5'000'000, 1'000'000, kRepublicFleet},
        {"the replacement costs more", 1'000'000, 5'000'000, kDomination},
        {"the replacement has no price", 1'000'000, 0, kDomination},
    };
    MainMenuBar* bar = frame->menuBar;
    wxUIActionSimulator sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            std::lock_guard lock(mutex);
            prices = {{kDomination, c.domination}, {kRepublicFleet, c.republicFleet}};
        }
        service::Price::clearPriceCache();
        const int fitID = showRifterWithCannon();
        ASSERT_TRUE(bar->IsEnabled(bar->optimizeFitPrice));
        ASSERT_FALSE(bar->IsEnabled(wxID_UNDO)) << "a fresh fit has no history";
        const int before = fetches;

        frame->Raise();
        test::pumpFor(50ms);
        sim.Char('d', wxMOD_CONTROL);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->waitDialog != nullptr; })) << "no busy notice";
        EXPECT_FALSE(frame->IsEnabled()) << "the windows stay disabled while the prices come";
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsEnabled() && !frame->waitDialog; }, 10s));
        EXPECT_GT(fetches.load(), before) << "the prices were asked of the market source";
        EXPECT_EQ(cannonOf(fitID), c.expected);
        if (c.expected == kDomination) {
            test::pumpFor(100ms);
            EXPECT_FALSE(bar->IsEnabled(wxID_UNDO)) << "nothing swapped leaves no step in the history";
            continue;
        }
        ASSERT_TRUE(test::pumpUntil([&] { return bar->IsEnabled(wxID_UNDO); })) << "the swap is no undoable step";
        frame->Raise();
        test::pumpFor(50ms);
        sim.Char('z', wxMOD_CONTROL);
        ASSERT_TRUE(test::pumpUntil([&] { return cannonOf(fitID) == kDomination; })) << "Ctrl+Z did not undo it";
    }
}

// On a blank tab the entry stays on and does nothing.
TEST_F(FitPriceWindow, WithoutAFitNothingIsAsked) {
    MainMenuBar* bar = frame->menuBar;
    ASSERT_EQ(frame->getActiveFit(), std::nullopt);
    EXPECT_TRUE(bar->IsEnabled(bar->optimizeFitPrice));
    frame->ProcessCommand(bar->optimizeFitPrice);
    EXPECT_EQ(frame->waitDialog, nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    test::pumpFor(700ms);
    EXPECT_EQ(fetches.load(), 0);
}

// Without a network no price comes: the fit stays as it was and the window says why, instead
// of the busy notice going away with nothing to show for it.
TEST_F(FitPriceWindow, PricesThatCannotBeFetchedAreToldInTheWindow) {
    test::ScopedRecordingBridge recording;
    service::Price::registerSource({"stand-in market", "tranquility", [this](service::PriceMap&, int, double) {
                                        ++fetches;
                                        throw std::runtime_error("network unreachable");
                                    }});
    const int fitID = showRifterWithCannon();
    frame->ProcessCommand(frame->menuBar->optimizeFitPrice);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsEnabled() && !frame->waitDialog && !recording.bridge->errors.empty(); },
                                10s))
        << "nothing told";
    EXPECT_GT(fetches.load(), 0);
    EXPECT_EQ(cannonOf(fitID), kDomination);
    ASSERT_EQ(recording.bridge->errors.size(), 1u);
    EXPECT_NE(recording.bridge->errors[0].find("could not be fetched; the fit was not changed"), std::string::npos)
        << recording.bridge->errors[0];
    EXPECT_FALSE(frame->menuBar->IsEnabled(wxID_UNDO));
}
