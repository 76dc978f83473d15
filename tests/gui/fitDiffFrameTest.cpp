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
#include "tests/gui/nativeToolkit.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <optional>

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

// Whether the toolkit shows the whole width of the pane's text: its horizontal scrolling has
// nothing beyond what is in view (absent when the toolkit's functions cannot be found).
std::optional<bool> showsWholeLines(wxTextCtrl* text) {
    void* (*hadjustment)(void*) = nullptr;
    double (*upper)(void*) = nullptr;
    double (*pageSize)(void*) = nullptr;
    test::native::load(hadjustment, "gtk_scrolled_window_get_hadjustment");
    test::native::load(upper, "gtk_adjustment_get_upper");
    test::native::load(pageSize, "gtk_adjustment_get_page_size");
    if (!hadjustment || !upper || !pageSize) return std::nullopt;
    void* adjustment = hadjustment(text->GetHandle());
    return adjustment && upper(adjustment) <= pageSize(adjustment) + 0.5;
}

// Long names read whole in every pane: the window grows for the longest line, its panes of one
// width, when a fit with a long name and long module lines is pasted beside a short one.
TEST_F(FitDiffWindow, LongNamesReadWholeInEveryPane) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Short"));
    fits.recalc(fitID);
    auto* window = new FitDiffFrame(frame, fitID);
    wxWeakRef<FitDiffFrame> open(window);
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
    ASSERT_TRUE(showsWholeLines(window->fit1Text).has_value()) << "the toolkit's functions were not found";
    const int before = window->GetSize().x;

    toClipboard("[Drake, A fit whose name runs past a third of the window]\n\n"
                "Heavy Missile Launcher II, Caldari Navy Scourge Heavy Missile\n"
                "Heavy Missile Launcher II, Caldari Navy Scourge Heavy Missile\n");
    window->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsActive(); }));
    test::clickAt(test::centreOf(window->fit2Text));
    ASSERT_TRUE(test::pumpUntil([&] { return window->fit2Text->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char('V', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return !window->fit2Text->GetValue().empty(); }));
    auto allWhole = [&] {
        for (wxTextCtrl* text : {window->fit1Text, window->diffText, window->fit2Text})
            if (!showsWholeLines(text).value_or(false)) return false;
        return true;
    };
    EXPECT_TRUE(test::pumpUntil(allWhole)) << "a pane still cuts its lines";
    EXPECT_GT(window->GetSize().x, before) << "the window grew for the long lines";
    const int width = window->fit1Text->GetSize().x;
    EXPECT_EQ(window->diffText->GetSize().x, width);
    EXPECT_EQ(window->fit2Text->GetSize().x, width);

    ASSERT_TRUE(test::pressKeyUntil(window, WXK_ESCAPE, wxMOD_NONE, [&] { return !open; }, "Escape left the window open"));
    fits.deleteFit(fitID);
}

}  // namespace
}  // namespace altrix::gui
