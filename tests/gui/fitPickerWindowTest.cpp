// The fit picker as a player uses it: words typed into the search, a fit moved right by a
// double click and another by selecting it and pressing ">>".

#include "gui/fitPicker.h"
#include "gui/mainFrame.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

class FitPickerWindow : public test::MainWindowFixture {
protected:
    FitPickerWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(FitPickerWindow, SearchedFitsMovedRightAreTheFitsToAdd) {
    auto& fits = service::Fit::getInstance();
    const int brawler = fits.newFit(587, std::string("Picker Brawler"));
    const int kiter = fits.newFit(587, std::string("Picker Kiter"));
    const int hidden = fits.newFit(587, std::string("Picker Hidden"));

    auto* dialog = new FitBrowserLiteDialog(frame, "", {hidden});
    dialog->Show();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->IsShownOnScreen(); }));
    // (Without a window manager under Xvfb, brought forward as a player would.)
    dialog->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->IsActive(); }));
    EXPECT_EQ(dialog->GetTitle(), "Add Fits");
    for (const auto& fit : dialog->fromList->fits) EXPECT_NE(fit->ID, hidden) << "left out by the caller";

    test::clickAt(test::centreOf(dialog->searchText));
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->searchText->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Text("rifter PICKER");
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->fromList->fits.size() == 2u; }));
    EXPECT_EQ(dialog->fromList->GetItemText(0), "Picker Brawler (Rifter)");
    EXPECT_EQ(dialog->fromList->GetItemText(1), "Picker Kiter (Rifter)");

    // ">>" with nothing selected changes nothing.
    test::clickAt(test::centreOf(dialog->addButton));
    test::settle();
    EXPECT_TRUE(dialog->toList->fits.empty());

    // A double click on the second row moves the kiter.
    const wxPoint second = test::cellOnScreen(dialog->fromList, 1, 0);
    test::movePointerTo(second);
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->toList->fits.size() == 1u; }));
    EXPECT_EQ(dialog->getFitIDsToAdd(), std::vector<int>{kiter});

    // The brawler selected and moved with ">>": the right list stays in ship, fit order.
    test::clickAt(test::cellOnScreen(dialog->fromList, 0, 0));
    ASSERT_TRUE(test::pumpUntil([&] { return !dialog->fromList->GetSelectedFits().empty(); }));
    test::clickAt(test::centreOf(dialog->addButton));
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->toList->fits.size() == 2u; }));
    EXPECT_EQ(dialog->getFitIDsToAdd(), (std::vector<int>{brawler, kiter}));
    dialog->Destroy();
    for (int id : {brawler, kiter, hidden}) fits.deleteFit(id);
}

}  // namespace
}  // namespace altrix::gui
