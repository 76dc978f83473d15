// The fit tabs' keys right after a tab is added (Ctrl+T) or closed (Ctrl+W) while the keys were
// in the tab shown, an empty one or a fit's (a click on its first row, on the real game data):
// the first Ctrl+Tab or Ctrl+Shift+Tab pressed then already switches the tab. The keys are the
// real ones, and each press is seen to reach the program before its effect is waited for.
#include "gui/builtinViews/fittingView.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <optional>
#include <string>

using namespace altrix;
using namespace altrix::gui;

namespace {

// Counts the presses of Ctrl+Tab (Shift or not) the native toolkit hands to the program, before
// any window of it sees them, for as long as it lives.
class CtrlTabsReceived {
public:
    CtrlTabsReceived() {
        test::native::load(install_, "gtk_key_snooper_install");
        test::native::load(remove_, "gtk_key_snooper_remove");
        test::native::load(type_, "gdk_event_get_event_type");
        test::native::load(keyval_, "gdk_event_get_keyval");
        test::native::load(state_, "gdk_event_get_state");
        if (install_ && remove_ && type_ && keyval_ && state_) id_ = install_(&CtrlTabsReceived::onKey, this);
    }
    ~CtrlTabsReceived() {
        if (id_) remove_(id_);
    }
    CtrlTabsReceived(const CtrlTabsReceived&) = delete;
    CtrlTabsReceived& operator=(const CtrlTabsReceived&) = delete;

    bool watching() const { return id_ != 0; }
    int presses = 0;

private:
    static int onKey(void* /*grab*/, void* event, void* self) {
        auto* me = static_cast<CtrlTabsReceived*>(self);
        unsigned key = 0, state = 0;
        constexpr int kKeyPress = 8;          // GDK_KEY_PRESS
        constexpr unsigned kControl = 1 << 2;  // GDK_CONTROL_MASK
        if (me->type_(event) == kKeyPress && me->keyval_(event, &key) && me->state_(event, &state) &&
            (key == 0xff09 || key == 0xfe20) && (state & kControl))  // GDK_KEY_Tab, GDK_KEY_ISO_Left_Tab
            ++me->presses;
        return 0;  // the program handles it as ever
    }
    unsigned (*install_)(int (*)(void*, void*, void*), void*) = nullptr;
    void (*remove_)(unsigned) = nullptr;
    int (*type_)(void*) = nullptr;
    int (*keyval_)(void*, unsigned*) = nullptr;
    int (*state_)(void*, unsigned*) = nullptr;
    unsigned id_ = 0;
};

// What the player did with the keys in the tab shown, and the key that then switches the tab.
struct TabChange {
    const char* name;
    bool fitShown;        // the tab shown holds a fit (else it is empty)
    int pagesBefore;      // fit tabs open before it
    int changeKey;        // 'T' adds a tab, 'W' closes the one shown
    int switchModifiers;  // Ctrl (next tab) or Ctrl+Shift (previous tab)
};

std::ostream& operator<<(std::ostream& out, const TabChange& c) { return out << c.name; }

class FitTabKeys : public test::MainWindowFixture, public ::testing::WithParamInterface<TabChange> {
protected:
    FitTabKeys() : MainWindowFixture(GetParam().fitShown ? test::GameData::Real : test::GameData::Empty) {}
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }
    FitID fitID;
};

TEST_P(FitTabKeys, TheFirstSwitchAfterATabIsAddedOrClosedSwitches) {
    const TabChange& c = GetParam();
    MultiSwitch* tabs = frame->fitMultiSwitch;
    if (c.fitShown) {
        fitID = service::Fit::getInstance().newFit(kRifter, std::string("Tab keys"));
        wxPostEvent(frame, FitSelected(*fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; })) << "the fit never opened";
    }
    const int fitTab = tabs->GetSelection().value_or(0);
    while (tabs->GetPageCount() < c.pagesBefore) tabs->AddPage();
    tabs->SetSelection(fitTab);
    ASSERT_TRUE(test::settle());
    CtrlTabsReceived received;
    if (!received.watching()) GTEST_SKIP() << "the native toolkit's key snooper is not there to see the keys land";

    // The keys in the tab shown, as after a click into it (on a fit's first row).
    ASSERT_TRUE(test::activate(frame));
    wxWindow* page = tabs->GetCurrentPage();
    auto inPage = [&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == page || page->IsDescendant(focus));
    };
    if (auto* view = dynamic_cast<FittingView*>(page))
        ASSERT_TRUE(test::clickAt(test::cellOnScreen(view, 0, 1), inPage, "the click on the fit's first row"));
    else
        ASSERT_TRUE(test::clickOn(page, inPage, "the click into the tab shown did not give it the keys"));
    const int pages = tabs->GetPageCount();
    const int expectedPages = c.changeKey == 'T' ? pages + 1 : pages - 1;
    ASSERT_TRUE(test::pressKeyUntil(frame, c.changeKey, wxMOD_CONTROL,
                                    [&] { return tabs->GetPageCount() == expectedPages; },
                                    std::string("Ctrl+") + char(c.changeKey) + " did not change the tabs", 1));
    ASSERT_TRUE(test::settle());
    const int shown = tabs->GetSelection().value_or(-1);
    const int step = c.switchModifiers & wxMOD_SHIFT ? expectedPages - 1 : 1;
    const int wanted = (shown + step) % expectedPages;
    const std::string keysBefore = test::whereTheKeysAre();

    // Pressed once: seen to reach the program, then its switch waited for.
    ASSERT_TRUE(test::activate(frame));
    wxUIActionSimulator sim;
    sim.Char(WXK_TAB, c.switchModifiers);
    ASSERT_TRUE(test::pumpUntil([&] { return received.presses > 0; })) << "the program never received the key";
    EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetSelection() == std::optional<int>(wanted); }))
        << "the first press left tab " << tabs->GetSelection().value_or(-1) << " of " << expectedPages
        << " shown instead of tab " << wanted << "; the keys were in " << keysBefore << " and are in "
        << test::whereTheKeysAre();
}

INSTANTIATE_TEST_SUITE_P(
    AfterTheTabsChanged, FitTabKeys,
    ::testing::Values(TabChange{"CtrlTAndCtrlTab", false, 1, 'T', wxMOD_CONTROL},
                      TabChange{"CtrlTAndCtrlShiftTab", false, 2, 'T', wxMOD_CONTROL | wxMOD_SHIFT},
                      TabChange{"CtrlWAndCtrlTab", false, 3, 'W', wxMOD_CONTROL},
                      TabChange{"CtrlWAndCtrlShiftTab", false, 3, 'W', wxMOD_CONTROL | wxMOD_SHIFT},
                      TabChange{"FitCtrlTAndCtrlTab", true, 1, 'T', wxMOD_CONTROL},
                      TabChange{"FitCtrlWAndCtrlTab", true, 3, 'W', wxMOD_CONTROL}),
    [](const ::testing::TestParamInfo<TabChange>& info) { return std::string(info.param.name); });

}  // namespace
