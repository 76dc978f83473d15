// Text to and from the desktop's clipboard under a virtual X server: text comes back as put,
// a picture alone reads as no text, and the mouse selection (X11's primary selection) is
// never what a paste reads.
#include "gui/utils/clipboard.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

using namespace altrix;

namespace {

class Clipboard : public test::MainWindowFixture {};

TEST_F(Clipboard, TextComesBackAsPut) {
    for (const std::string text : {"[Rifter, Copy]\n200mm AutoCannon I", "Fähre \xE2\x80\x93 \xE6\xB5\x8B", ""}) {
        ASSERT_TRUE(gui::toClipboard(text));
        EXPECT_EQ(gui::fromClipboard(), text);
    }
}

TEST_F(Clipboard, APictureAloneIsNoText) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxBitmapDataObject(wxBitmap(8, 8)));
    wxTheClipboard->Close();
    EXPECT_EQ(gui::fromClipboard(), std::nullopt);
}

TEST_F(Clipboard, ThePrimarySelectionIsNeverRead) {
    ASSERT_TRUE(gui::toClipboard("the clipboard"));
    wxTheClipboard->UsePrimarySelection(true);
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("the mouse selection"));
    wxTheClipboard->Close();
    EXPECT_EQ(gui::fromClipboard(), "the clipboard");
    ASSERT_TRUE(gui::toClipboard("again"));
    EXPECT_EQ(gui::fromClipboard(), "again");
}

}  // namespace
