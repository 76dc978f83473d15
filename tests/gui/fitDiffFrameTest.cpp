// The fit comparison window: the open fit in the first pane, a second fit pasted into the
// other with Ctrl+V, the differences following, Flip swapping the panes, Escape closing it.

#include "gui/fitDiffFrame.h"
#include "gui/mainFrame.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

class FitDiffWindow : public test::MainWindowFixture {
protected:
    FitDiffWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(FitDiffWindow, PastedFitIsComparedAndFlipped) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Compared"));
    for (int i = 0; i < 2; ++i) fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(2048)));
    fits.recalc(fitID);

    auto* window = new FitDiffFrame(frame, fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
    EXPECT_TRUE(window->fit1Text->GetValue().StartsWith("[Rifter, Compared]"));
    EXPECT_EQ(window->diffText->GetValue(), "") << "nothing to compare yet";

    toClipboard("[Rifter, Other]\n\nDamage Control II\n\n\n\nWarrior II x3\n");
    window->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsActive(); }));
    test::clickAt(test::centreOf(window->fit2Text));
    ASSERT_TRUE(test::pumpUntil([&] { return window->fit2Text->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char('V', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return !window->fit2Text->GetValue().empty(); }));
    EXPECT_EQ(window->diffText->GetValue(), "Warrior II x3\n\n\nDamage Control II x-1");

    test::clickAt(test::centreOf(window->flipButton));
    ASSERT_TRUE(test::pumpUntil([&] { return window->fit1Text->GetValue().StartsWith("[Rifter, Other]"); }));
    EXPECT_EQ(window->diffText->GetValue(), "Damage Control II x1\n\n\nWarrior II x-3");

    // Escape closes it, as it does every other tool window.
    wxWeakRef<FitDiffFrame> open(window);
    ASSERT_TRUE(test::pressKeyUntil(window, WXK_ESCAPE, wxMOD_NONE, [&] { return !open; }, "Escape left the window open"));
    fits.deleteFit(fitID);
}

}  // namespace
}  // namespace altrix::gui
