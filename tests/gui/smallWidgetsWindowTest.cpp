// The number boxes typed into, the attribute gauge and the waiting dialog, in real windows.
#include "gui/attributeGauge.h"
#include "gui/floatBox.h"
#include "gui/builtinShipBrowser/loadAnimation.h"
#include "gui/waitDialog.h"
#include "tests/gui/eventsSeen.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/settings.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstring>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class AtMost100 : public InputValidator {
protected:
    std::pair<bool, std::string> _validateWithReason(const std::string& value) const override {
        auto v = strToFloat(value);
        if (v && *v > 100) return {false, "Value must be between 0 and 100"};
        return {true, ""};
    }
};

class SmallWidgetsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiSession();
        window = new wxFrame(nullptr, wxID_ANY, "widgets", wxDefaultPosition, wxSize(400, 200));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        box = new FloatBox(window, 100.0 / 3, wxID_ANY, 0, std::make_shared<AtMost100>());
        range = new FloatRangeBox(window, {5.0, std::nullopt, 2.0});
        gauge = new AttributeGauge(window, 100, true, true, true, false, wxSize(102, 8));
        for (wxWindow* w : std::initializer_list<wxWindow*>{box, range, gauge}) sizer->Add(w, 0, wxALL, 4);
        window->SetSizer(sizer);
        window->Show();
        box->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
            ++textEvents;
            e.Skip();
        });
        ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); })) << "the window never showed";
        test::settle();
    }
    void TearDown() override {
        window->Destroy();
        test::settle();
    }
    // Types the keys at the end of the field, as a player with the keys in it does. The field
    // refuses some of them, so what landed is known from the keys it received: each one
    // released. When some never arrived the field is put back and the keys typed again.
    void typeInto(wxTextCtrl* ctrl, const char* keys) {
        const wxString before = ctrl->GetValue();
        const int wanted = static_cast<int>(std::strlen(keys));
        for (int attempt = 0; attempt < 3; ++attempt) {
            ctrl->ChangeValue(before);
            if (!test::activate(ctrl)) continue;
            ctrl->SetFocus();
            if (!test::pumpUntil([&] { return ctrl->HasFocus(); }, test::tryWait(attempt, 3, 3s))) continue;
            ctrl->SetInsertionPointEnd();
            test::settle();
            test::EventsSeen released(ctrl, wxEVT_KEY_UP);
            sim.Text(keys);
            if (test::pumpUntil([&] { return released.count >= wanted; }, test::tryWait(attempt, 3))) {
                test::settle();
                return;
            }
        }
        ADD_FAILURE() << "the keys \"" << keys << "\" never all reached the field";
    }
    wxFrame* window = nullptr;
    FloatBox* box = nullptr;
    FloatRangeBox* range = nullptr;
    AttributeGauge* gauge = nullptr;
    int textEvents = 0;
    wxUIActionSimulator sim;
};

}  // namespace

TEST_F(SmallWidgetsWindow, FloatBoxRefusesWhatIsNoNumber) {
    EXPECT_EQ(box->GetValue(), "33.33333");
    EXPECT_EQ(range->GetValue(), "2-5");
    box->ChangeValue("");
    EXPECT_EQ(textEvents, 0) << "a text set by the program raises no event";
    typeInto(box, "1a2.-.5");
    EXPECT_EQ(box->GetValue(), "12.5") << "the letter, the minus sign and the second point are refused";
    EXPECT_EQ(box->GetValueFloat(), 12.5);
    box->ChangeValue("");
    typeInto(box, "150");
    EXPECT_EQ(box->GetValue(), "150");
    EXPECT_FALSE(box->isValid());
    EXPECT_EQ(box->GetForegroundColour(), *wxRED);
    EXPECT_EQ(box->getInvalidationReason(), "Value must be between 0 and 100");
    box->ChangeValueFloat(3.0);
    EXPECT_EQ(box->GetValue(), "3");
    EXPECT_TRUE(box->isValid());
    EXPECT_EQ(box->GetForegroundColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));

    range->ChangeValue("");
    typeInto(range, "4-x-6");
    EXPECT_EQ(range->GetValue(), "4-6");
    EXPECT_EQ(range->GetValueRange(), std::make_pair(std::optional<double>(4.0), std::optional<double>(6.0)));
}

TEST_F(SmallWidgetsWindow, GaugeMovesOnItsTicksAndTheWaitDialogHoldsAnIndicator) {
    gauge->SetValue(50);
    EXPECT_EQ(gauge->GetToolTipText(), "50.00/100.00");
    for (int tick = 0; tick < 30 && gauge->model.animating(); ++tick) gauge->OnTimer();
    EXPECT_FALSE(gauge->model.animating());
    EXPECT_DOUBLE_EQ(gauge->model.drawn(), 50);
    // The borderless waiting dialog holds an indicator as wide as itself.
    auto* wait = new WaitDialog(window, "Please wait");
    EXPECT_EQ(wait->GetSize(), wxSize(300, 30));
    EXPECT_EQ(wait->progress->GetSize(), wxSize(300, 30));
    wait->Destroy();
}

// The busy indicator's highlight runs to the last bar, rests there a tick, and runs back; Play
// starts again from the first bar. The test gives the ticks; Stop stops the timer.
TEST_F(SmallWidgetsWindow, LoadAnimationBouncesOnItsTicks) {
    auto* anim = new LoadAnimation(window, wxID_ANY, "Loading", wxDefaultPosition, wxSize(100, 12));
    EXPECT_TRUE(anim->running()) << "it starts when it is made";
    EXPECT_EQ(anim->position(), 0);
    std::vector<int> seen;
    for (int tick = 0; tick < 22; ++tick) {
        anim->Tick();
        seen.push_back(anim->position());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 1, 2}));
    anim->Play();
    EXPECT_EQ(anim->position(), 0);
    EXPECT_TRUE(anim->running());
    anim->Tick();
    EXPECT_EQ(anim->position(), 1);
    anim->Stop();
    EXPECT_FALSE(anim->running());
    EXPECT_EQ(anim->GetSize(), wxSize(100, 12));
}
