// The tool windows as they open, on the real game data: each is laid out at its own size before
// it shows, so the toolkit reports no fault while it opens (a widget given less room than it
// needs is a "Gtk-CRITICAL" line on standard error); and a window opened by its key comes to the
// front with the keys, so that Escape pressed at once closes it instead of going to the main
// window. (The graph window lives in the graphs' library: its window tests do the same for it.)
#include "gui/characterEditor.h"
#include "gui/esiWindows.h"
#include "gui/attributeEditor.h"
#include "gui/fitDiffFrame.h"
#include "gui/globalEvents.h"
#include "gui/implantSetEditor.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/profileEditors.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/toolkitLog.h"
#include "tests/gui/windowManager.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <functional>
#include <string>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

constexpr int kRifter = 587;
constexpr int kDamageControl = 2048;  // Damage Control II

// A tool window: how the player opens it and the window it opens (null while none is open).
struct ToolWindow {
    std::string name;
    std::function<void()> open;
    std::function<wxTopLevelWindow*()> window;
};

class ToolWindowsOpening : public test::MainWindowFixture {
protected:
    ToolWindowsOpening() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A Rifter with a Damage Control II, in the selected tab: the item window shows the
        // module, the comparison its fit.
        auto& fits = service::Fit::getInstance();
        fitID = fits.newFit(kRifter, std::string("Tool windows"));
        fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(kDamageControl)));
        fits.recalc(fitID);
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        test::settle();
    }
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(fitID);
        MainWindowFixture::TearDown();
    }

    // A shortcut of the main window pressed as a player does, until the window it opens is there.
    // An editor with nothing to edit first asks for a name.
    std::function<void()> byKey(int key, std::function<wxTopLevelWindow*()> window) {
        return [this, key, window] {
            test::DialogTyper typer("Tool window");
            test::pressKeyUntil(frame, key, wxMOD_CONTROL, [&] { return window() != nullptr; },
                                "the key opened no window");
        };
    }
    // A menu entry chosen (by its command: the native menus do not answer the simulated pointer
    // under a virtual X server). An editor with nothing to edit first asks for a name.
    std::function<void()> byMenu(int id) {
        return [this, id] {
            test::DialogTyper typer("Tool window");
            frame->ProcessCommand(id);
        };
    }

    // The tool windows opened by their keys.
    std::vector<ToolWindow> keyed() {
        return {
            {"character editor (Ctrl+K)", byKey('K', [] { return CharacterEditor::liveInstance(); }),
             [] { return CharacterEditor::liveInstance(); }},
            {"implant set editor (Ctrl+I)", byKey('I', [] { return ImplantSetEditor::liveInstance(); }),
             [] { return ImplantSetEditor::liveInstance(); }},
            {"game-server fittings (Ctrl+B)", byKey('B', [] { return EveFittings::liveInstance(); }),
             [] { return EveFittings::liveInstance(); }},
            {"upload to the game server (Ctrl+E)", byKey('E', [] { return ExportToEve::liveInstance(); }),
             [] { return ExportToEve::liveInstance(); }},
        };
    }

    // Every tool window.
    std::vector<ToolWindow> all() {
        std::vector<ToolWindow> windows = keyed();
        MainMenuBar* bar = frame->menuBar;
        const std::vector<ToolWindow> more = {
            {"damage pattern editor", byMenu(bar->damagePatternEditorId), [] { return DmgPatternEditor::liveInstance(); }},
            {"target profile editor", byMenu(bar->targetProfileEditorId), [] { return TargetProfileEditor::liveInstance(); }},
            {"attribute editor", byMenu(bar->attrEditorId), [] { return AttributeEditor::liveInstance(); }},
            {"sign-on characters", byMenu(bar->ssoLoginId), [] { return SsoCharacterMgmt::liveInstance(); }},
            // As the fitting view's menu entries open them.
            {"item information",
             [this] {
                 auto fit = service::Fit::getInstance().getFit(fitID);
                 for (const auto& module : fit->modules)
                     if (module && !module->isEmpty()) {
                         itemWindow = ItemStatsFrame::open(MenuObject(module.get()), ContextPair("fittingModule", "Module"));
                         return;
                     }
             },
             [this]() -> wxTopLevelWindow* { return itemWindow.get(); }},
            {"fit comparison", [this] { diffWindow = new FitDiffFrame(frame, fitID); },
             [this]() -> wxTopLevelWindow* { return diffWindow.get(); }},
        };
        windows.insert(windows.end(), more.begin(), more.end());
        return windows;
    }

    int fitID = 0;
    wxWeakRef<ItemStatsFrame> itemWindow;
    wxWeakRef<FitDiffFrame> diffWindow;
};

// Each tool window opens, shows at its size and closes again without a fault of the toolkit.
TEST_F(ToolWindowsOpening, EachOpensWithoutAToolkitFault) {
    for (const ToolWindow& tool : all()) {
        SCOPED_TRACE(tool.name);
        test::ToolkitLog log;
        ASSERT_TRUE(log.watching()) << "standard error could not be watched";
        tool.open();
        wxTopLevelWindow* window = tool.window();
        ASSERT_NE(window, nullptr) << "it did not open";
        EXPECT_TRUE(test::awaitLaidOut(window)) << "it never showed laid out";
        test::settle();
        EXPECT_TRUE(log.faults().empty()) << "the toolkit reported while it opened:\n"
                                          << ::testing::PrintToString(log.faults());
        window->Close(true);
        ASSERT_TRUE(test::pumpUntil([&] { return tool.window() == nullptr; })) << "it did not close";
        test::settle();
    }
}

// Opened by its key under a window manager, each comes to the front with the keys: Escape
// pressed at once (the test brings nothing forward itself) closes it, and the main window has
// the keys again.
TEST_F(ToolWindowsOpening, EachOpenedByItsKeyTakesTheKeysAndEscapeClosesIt) {
    if (test::windowManagerName().empty())
        GTEST_SKIP() << "No window manager runs on this display: who gets the keys is its decision (run the window "
                        "tests under scripts/xvfb-session with XVFB_WM=openbox)";
    wxUIActionSimulator sim;
    for (const ToolWindow& tool : keyed()) {
        SCOPED_TRACE(tool.name);
        ASSERT_TRUE(test::activate(frame)) << "the main window never became active";
        tool.open();
        wxTopLevelWindow* window = tool.window();
        ASSERT_NE(window, nullptr) << "it did not open";
        wxWeakRef<wxTopLevelWindow> open(window);
        EXPECT_TRUE(test::pumpUntil([&] { return open && open->IsActive(); }))
            << "it came without the keys; the main window is " << (frame->IsActive() ? "" : "not ") << "active";
        sim.Char(WXK_ESCAPE);
        EXPECT_TRUE(test::pumpUntil([&] { return tool.window() == nullptr; })) << "Escape did not close it";
        if (tool.window()) {
            tool.window()->Close(true);
            ASSERT_TRUE(test::pumpUntil([&] { return tool.window() == nullptr; }));
        }
        EXPECT_TRUE(test::pumpUntil([&] { return frame->IsActive(); })) << "the main window did not get the keys back";
        test::settle();
    }
}

}  // namespace
