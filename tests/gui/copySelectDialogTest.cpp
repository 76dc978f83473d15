// The "Select a format" dialog as a player uses it: the format chosen and an option box
// unticked with the pointer, OK pressed, the fit on the clipboard; the choice remembered.

#include "gui/copySelectDialog.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <functional>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

wxPoint centre(wxWindow* window) {
    return window->ClientToScreen(wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
}

// Runs the steps, one a tick, inside the dialog's own loop; a step answers false to be tried
// again at the next tick.
class DialogSteps : public wxTimer {
public:
    explicit DialogSteps(std::vector<std::function<bool(CopySelectDialog&)>> steps) : steps_(std::move(steps)) {
        Start(60);
    }
    void Notify() override {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<CopySelectDialog*>(top);
            if (!dialog || !dialog->IsModal()) continue;
            if (!dialog->IsActive()) {
                // (Without a window manager under Xvfb, brought forward as a player would.)
                dialog->Raise();
                return;
            }
            if (next_ < steps_.size() && steps_[next_](*dialog)) ++next_;
            if (next_ == steps_.size()) Stop();
            return;
        }
    }
    bool done() const { return next_ == steps_.size(); }

private:
    std::vector<std::function<bool(CopySelectDialog&)>> steps_;
    std::size_t next_ = 0;
};

bool clickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(centre(window));
    sim.MouseClick();
    return true;
}

class CopySelectWindow : public test::MainWindowFixture {
protected:
    CopySelectWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(CopySelectWindow, DnaWithoutFormattingIsCopiedAndRemembered) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Copy test"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(486)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(frame->menuBar->IsEnabled(frame->menuBar->copyWithDialogId));
    toClipboard("before");

    {
        DialogSteps steps({
            [](CopySelectDialog& d) {
                // Nothing stored yet: EFT chosen, only its boxes enabled.
                EXPECT_EQ(d.GetSelected(), service::copyformat::Eft);
                EXPECT_TRUE(d.boxes.at({0, 3})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({2, 1})->IsEnabled());
                EXPECT_TRUE(d.boxes.at({2, 1})->GetValue());
                EXPECT_FALSE(d.boxes.at({4, 1})->GetValue());
                return clickOn(d.radios.at(service::copyformat::Dna));
            },
            [](CopySelectDialog& d) { return d.boxes.at({2, 1})->IsEnabled() && clickOn(d.boxes.at({2, 1})); },
            [](CopySelectDialog& d) { return !d.boxes.at({2, 1})->GetValue() && clickOn(d.FindWindow(wxID_OK)); },
        });
        frame->ProcessCommand(frame->menuBar->copyWithDialogId);
        ASSERT_TRUE(test::pumpUntil([&] { return steps.done(); }));
    }
    const auto copied = fromClipboard();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->starts_with("587:")) << *copied;
    EXPECT_EQ(copied->find("<url="), std::string::npos);
    auto settings = service::SettingsProvider::getInstance().getSettings("altrixExport", nlohmann::json::object());
    EXPECT_EQ(settings->get("format"), 2);
    EXPECT_EQ(settings->get("options")["2"]["1"], false);
    EXPECT_EQ(settings->get("options")["0"]["3"], true);

    // Opened again: DNA chosen with its box unticked and enabled; Cancel copies nothing.
    toClipboard("untouched");
    {
        DialogSteps steps({
            [](CopySelectDialog& d) {
                EXPECT_EQ(d.GetSelected(), service::copyformat::Dna);
                EXPECT_TRUE(d.radios.at(service::copyformat::Dna)->GetValue());
                EXPECT_TRUE(d.boxes.at({2, 1})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({2, 1})->GetValue());
                EXPECT_FALSE(d.boxes.at({0, 3})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({4, 3})->IsEnabled());
                return clickOn(d.FindWindow(wxID_CANCEL));
            },
        });
        frame->ProcessCommand(frame->menuBar->copyWithDialogId);
        ASSERT_TRUE(test::pumpUntil([&] { return steps.done(); }));
    }
    EXPECT_EQ(fromClipboard(), std::optional<std::string>("untouched"));
    fits.deleteFit(fitID);
}

}  // namespace
}  // namespace altrix::gui
