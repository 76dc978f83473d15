// Fit > Optimize Fit Price on the real game data under a virtual X server, with prices from a
// stand-in market source on this machine.
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/price.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"
#include "tests/support/gate.h"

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
constexpr int kDamageControl = 2048;  // Damage Control II

class FitPriceWindow : public test::MainWindowFixture {
protected:
    FitPriceWindow() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service::Price::resetForTests(false);
        service::Price::clearPriceCache();
        // A fetch answers once the test opens the gate it found (`answer`), so that the waiting
        // can be seen; unlisted items cost 1,000 ISK.
        service::Price::registerSource({"stand-in market", "tranquility", [this](service::PriceMap& map, int, double) {
                                            currentAnswer().wait();
                                            ++fetches;
                                            std::lock_guard lock(mutex);
                                            for (int id : map.typeIDs())
                                                map.fill(id, prices.count(id) ? prices.at(id) : 1000.0);
                                        }});
    }
    void TearDown() override {
        currentAnswer().open();
        for (int id : made) service::Fit::getInstance().deleteFit(id);
        MainWindowFixture::TearDown();
        service::Price::resetForTests(true);
    }
    // A Rifter with one module of `typeID` (the Domination cannon unless told), shown in its own tab.
    int showRifterWith(int typeID = kDomination) {
        auto& fits = service::Fit::getInstance();
        const int fitID = fits.newFit(587, std::string("Price test"));
        made.push_back(fitID);
        auto fit = fits.getFit(fitID);
        auto module = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
        module->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(module);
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

    // The gate the next fetch waits at.
    test::Gate currentAnswer() {
        std::lock_guard lock(mutex);
        return answer;
    }
    // Shuts a new gate for the fetches to come.
    void holdFetches() {
        std::lock_guard lock(mutex);
        answer = test::Gate();
    }

    std::mutex mutex;
    test::Gate answer;
    std::map<int, double> prices;
    std::atomic<int> fetches{0};
    std::vector<int> made;
};

}  // namespace

// Ctrl+D: every window is disabled under a busy notice while the prices come, then the cannon
// is swapped for its replacement only when that is cheaper, as one step that Ctrl+Z takes back;
// when it is not, a notice says that nothing cheaper was found.
TEST_F(FitPriceWindow, CtrlDSwapsInACheaperReplacementAsOneUndoableStep) {
    test::ScopedRecordingBridge recording;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        {
            std::lock_guard lock(mutex);
            prices = {{kDomination, c.domination}, {kRepublicFleet, c.republicFleet}};
        }
        service::Price::clearPriceCache();
        holdFetches();
        const int fitID = showRifterWith();
        ASSERT_TRUE(bar->IsEnabled(bar->optimizeFitPrice));
        ASSERT_FALSE(bar->IsEnabled(wxID_UNDO)) << "a fresh fit has no history";
        const int before = fetches;
        recording.bridge->infos.clear();

        ASSERT_TRUE(test::pressKeyUntil(frame, 'd', wxMOD_CONTROL, [&] { return frame->waitDialog != nullptr; },
                                        "no busy notice after Ctrl+D"));
        EXPECT_FALSE(frame->IsEnabled()) << "the windows stay disabled while the prices come";
        currentAnswer().open();
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsEnabled() && !frame->waitDialog; }));
        EXPECT_GT(fetches.load(), before) << "the prices were asked of the market source";
        EXPECT_EQ(cannonOf(fitID), c.expected);
        if (c.expected == kDomination) {
            test::settle();
            EXPECT_FALSE(bar->IsEnabled(wxID_UNDO)) << "nothing swapped leaves no step in the history";
            ASSERT_EQ(recording.bridge->infos.size(), 1u) << "nothing swapped is told";
            EXPECT_NE(recording.bridge->infos[0].find("No item of this fit has a cheaper replacement"), std::string::npos)
                << recording.bridge->infos[0];
            continue;
        }
        EXPECT_TRUE(recording.bridge->infos.empty()) << recording.bridge->infos[0];
        ASSERT_TRUE(test::pumpUntil([&] { return bar->IsEnabled(wxID_UNDO); })) << "the swap is no undoable step";
        ASSERT_TRUE(test::pressKeyUntil(frame, 'z', wxMOD_CONTROL, [&] { return cannonOf(fitID) == kDomination; },
                                        "Ctrl+Z did not undo it"));
    }
}

// A fit whose items have no other kind on the market to take their place (a T2 module) is left
// as it was, and the notice says so instead of the busy notice going away without a word.
TEST_F(FitPriceWindow, AFitWithNothingToReplaceIsToldSo) {
    test::ScopedRecordingBridge recording;
    currentAnswer().open();
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Nothing to replace"));
    made.push_back(fitID);
    auto fit = fits.getFit(fitID);
    auto damageControl = std::make_shared<morvast::Module>(morvast::db::getItem(kDamageControl));
    ASSERT_TRUE(service::Market::getInstance().getReplacements(damageControl->item()).empty());
    fit->addModule(damageControl);
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));

    ASSERT_TRUE(test::pressKeyUntil(frame, 'd', wxMOD_CONTROL,
                                    [&] { return frame->waitDialog != nullptr || !recording.bridge->infos.empty(); },
                                    "Ctrl+D did nothing"));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsEnabled() && !frame->waitDialog && !recording.bridge->infos.empty(); }))
        << "nothing told";
    ASSERT_EQ(recording.bridge->infos.size(), 1u);
    EXPECT_EQ(recording.bridge->infos[0],
              "Optimize Fit Price: No item of this fit has a cheaper replacement on the market; the fit was not changed.");
    EXPECT_TRUE(recording.bridge->errors.empty());
    EXPECT_FALSE(frame->menuBar->IsEnabled(wxID_UNDO));
}

// On a blank tab the entry stays on and does nothing.
TEST_F(FitPriceWindow, WithoutAFitNothingIsAsked) {
    MainMenuBar* bar = frame->menuBar;
    ASSERT_EQ(frame->getActiveFit(), std::nullopt);
    EXPECT_TRUE(bar->IsEnabled(bar->optimizeFitPrice));
    frame->ProcessCommand(bar->optimizeFitPrice);
    EXPECT_EQ(frame->waitDialog, nullptr);
    EXPECT_TRUE(frame->IsEnabled());
    test::settle();
    EXPECT_EQ(fetches.load(), 0);
}

// Without a network no price comes: the fit stays as it was and the window says why, instead
// of the busy notice going away with nothing to show for it; also for a fit whose modules have
// nothing to be replaced by (a T2 module), which cannot be told to have no cheaper replacement
// when no price could be asked.
TEST_F(FitPriceWindow, PricesThatCannotBeFetchedAreToldInTheWindow) {
    test::ScopedRecordingBridge recording;
    service::Price::registerSource({"stand-in market", "tranquility", [this](service::PriceMap&, int, double) {
                                        ++fetches;
                                        throw std::runtime_error("network unreachable");
                                    }});
    ASSERT_TRUE(service::Market::getInstance().getReplacements(morvast::db::getItem(kDamageControl)).empty());
    for (const int module : {kDomination, kDamageControl}) {
        SCOPED_TRACE(morvast::db::getItem(module)->name);
        recording.bridge->errors.clear();
        recording.bridge->infos.clear();
        const int before = fetches;
        const int fitID = showRifterWith(module);
        ASSERT_TRUE(test::pressKeyUntil(frame, 'd', wxMOD_CONTROL, [&] { return fetches.load() > before; },
                                        "Ctrl+D asked no price"));
        ASSERT_TRUE(test::pumpUntil(
                        [&] { return frame->IsEnabled() && !frame->waitDialog && !recording.bridge->errors.empty(); }))
            << "nothing told";
        EXPECT_EQ(cannonOf(fitID), module);
        ASSERT_EQ(recording.bridge->errors.size(), 1u);
        EXPECT_TRUE(recording.bridge->infos.empty()) << recording.bridge->infos[0];
        EXPECT_NE(recording.bridge->errors[0].find("could not be fetched; the fit was not changed"), std::string::npos)
            << recording.bridge->errors[0];
        // And why: the source and what it met.
        EXPECT_NE(recording.bridge->errors[0].find("stand-in market: network unreachable"), std::string::npos)
            << recording.bridge->errors[0];
        EXPECT_FALSE(frame->menuBar->IsEnabled(wxID_UNDO));
    }
}
