// The services reach the main window through the bridge: events, deferred calls, translations.
#include "gui/altrixApp.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/serviceBridge.h"
#include "service/uiBridge.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <thread>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// Checks that what a worker thread posts through the service bridge arrives at handlers bound on
// the main window. The handlers and the deferred call write into locals, which the test compares
// once it has pumped the event loop.
TEST(ServiceBridge, EventsAndDeferredCallsFromAnyThreadReachTheMainWindow) {
    auto& session = test::guiSession();
    MainFrame* frame = openMainWindow(session.options);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown(); }));
    installServiceBridge();

    std::vector<FitID> changed;
    std::optional<std::string> action;
    std::vector<int> typeIDs;
    FitID renamed;
    frame->Bind(FIT_CHANGED, [&](FitChanged& e) {
        // Both kinds of post arrive as FIT_CHANGED; splitting on the action keeps {3} from the
        // "modadd" post from overwriting the {3, 5} expected in `changed`.
        if (e.action) {
            action = e.action;
            typeIDs = e.typeIDs;
        } else {
            changed = e.fitIDs;
        }
        e.Skip();
    });
    frame->Bind(FIT_RENAMED, [&](FitEvent& e) {
        renamed = e.fitID;
        e.Skip();
    });
    bool calledOnMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    std::thread worker([&] {
        service::uiBridge()->postEvent("FitChanged", {3, 5});
        service::uiBridge()->postEvent("FitRenamed", {7});
        // No handler is bound for this name; the posts after it must still arrive.
        service::uiBridge()->postEvent("NoSuchEvent", {1});
        service::uiBridge()->postFitChanged({3}, "modadd", {2873});
        service::uiBridge()->callAfter([&] { calledOnMainThread = std::this_thread::get_id() == mainThread; });
    });
    // Joining before pumping means the posts must return without waiting for the main thread, or
    // this would deadlock.
    worker.join();
    EXPECT_TRUE(test::pumpUntil([&] { return calledOnMainThread && renamed.has_value() && action.has_value(); }));
    EXPECT_EQ(changed, (std::vector<FitID>{3, 5}));
    EXPECT_EQ(renamed, FitID(7));
    EXPECT_EQ(action, "modadd");
    EXPECT_EQ(typeIDs, std::vector<int>{2873});

    frame->Close(true);
    // The bound handlers refer to this test's locals, so the window should be gone before they
    // are.
    test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
}

}  // namespace
