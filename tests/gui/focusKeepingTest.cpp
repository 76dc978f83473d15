// The main window never takes the keys from a window the player works in: a fit change handled
// while a dialog is open, which disables the additions page the pane shows and so moves the
// pane to another page, leaves the dialog active with the keys in its field.
#include "gui/additionsPane.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class FocusKeeping : public test::MainWindowFixture {};

TEST_F(FocusKeeping, DialogKeepsTheKeysWhenAFitChangeDisablesTheShownAdditionsPage) {
    auto* pane = frame->additionsPane;
    ASSERT_NE(pane, nullptr);
    // Without a fit every page but the cargo is disabled and the pane shows the cargo. The
    // drones page is put in front, as it is when the player had a fit with drones open.
    ASSERT_EQ(pane->notebook->GetSelection(), std::optional<int>(2));
    pane->notebook->SetSelection(0, false);
    ASSERT_EQ(pane->notebook->GetSelection(), std::optional<int>(0));

    // A dialog of the player's, with the keys in its field.
    wxWeakRef<wxDialog> dialog = new wxDialog(frame, wxID_ANY, "Focus keeping");
    auto* field = new wxTextCtrl(dialog, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(field, 0, wxEXPAND | wxALL, 10);
    dialog->SetSizerAndFit(sizer);
    dialog->Show();
    ASSERT_TRUE(test::activate(dialog)) << "the dialog never became the active window";
    ASSERT_TRUE(test::typeInto(field, "before"));

    // The fit change comes while the dialog is open; the pane leaves the disabled drones page.
    wxPostEvent(frame, FitChanged());
    ASSERT_TRUE(test::pumpUntil([&] { return pane->notebook->GetSelection() == std::optional<int>(2); }))
        << "the refresh never ran";
    // Whatever the refresh posted is handled.
    test::settle();

    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->IsActive()) << "the dialog lost the active window to the main window";
    EXPECT_FALSE(frame->IsActive());
    EXPECT_TRUE(field->HasFocus());
    EXPECT_EQ(wxWindow::FindFocus(), field);
    // The player's next keys still reach the field (a key goes through the X server after
    // anything the program asked of it and the window manager before).
    wxUIActionSimulator keys;
    keys.Text("x");
    EXPECT_TRUE(test::pumpUntil([&] { return field->GetValue() == "beforex"; }))
        << "the field shows \"" << field->GetValue() << "\"";

    dialog->Destroy();
    EXPECT_TRUE(test::pumpUntil([&] { return !dialog; }));
}

}  // namespace
