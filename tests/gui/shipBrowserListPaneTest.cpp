// The ship browser's row list in a small frame: the scroll that brings a row into view when
// the scroll unit is a whole row (as on GTK), and a list rebuilt while one of its rows still
// holds the mouse (a ship list or an import arriving between a press and its release).
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// The toolkit's failed checks, recorded instead of shown while an object lives.
class AssertRecorder {
public:
    AssertRecorder() { previous_ = wxSetAssertHandler(&AssertRecorder::record); }
    ~AssertRecorder() { wxSetAssertHandler(previous_); }
    static std::vector<std::string>& failures() {
        static std::vector<std::string> list;
        return list;
    }

private:
    static void record(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg) {
        failures().push_back((cond + ": " + msg).utf8_string());
    }
    wxAssertHandler_t previous_ = nullptr;
};

class ShipBrowserListPane : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiSession();
        frame = new wxFrame(nullptr, wxID_ANY, "list");
        pane = new AXListPane(frame);
        frame->SetClientSize(200, 100);
        frame->Show();
        pane->SetSize(0, 0, 200, 100);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShownOnScreen(); })) << "the window never showed";
        test::settle();
    }
    void TearDown() override {
        frame->Destroy();
        test::settle();
    }
    SFBrowserItem* addRow(int height) {
        auto* row = new SFBrowserItem(pane, wxID_ANY, wxDefaultPosition, wxSize(0, height));
        pane->AddWidget(row);
        return row;
    }

    wxFrame* frame = nullptr;
    AXListPane* pane = nullptr;
};

TEST_F(ShipBrowserListPane, ScrollIntoViewMovesByTheFractionOfARowRounded) {
    std::vector<SFBrowserItem*> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(addRow(40));
    pane->RefreshList();
    pane->SetScrollRate(0, 40);  // a whole row per unit
    ASSERT_EQ(pane->GetClientSize().GetHeight(), 100);

    // Row 3 spans 120..159 of a 100 pixels high view: its bottom is 60 pixels, one and a half
    // units, below the view, so the view moves on by two units (halves to even), and the row
    // shows in full.
    pane->Scroll(0, 0);
    pane->ScrollChildIntoView(rows[3]);
    int x = 0, y = 0;
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 2);
    const wxRect rect = rows[3]->GetRect();
    EXPECT_GE(rect.y, 0);
    EXPECT_LE(rect.GetBottom(), 99);

    // Half a unit below the view (row 2, 80..119): start + 0.5 rounds to the even start.
    pane->Scroll(0, 0);
    pane->ScrollChildIntoView(rows[2]);
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 0);

    // A row above the view comes back to the top.
    pane->Scroll(0, 5);
    pane->ScrollChildIntoView(rows[1]);
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 1);
}

// A pane whose selected row is chosen by the test, as the browser's marks the active fit's.
class SelectingPane : public AXListPane {
public:
    using AXListPane::AXListPane;
    bool IsWidgetSelectedByContext(std::size_t index) const override { return index == selectedIndex; }
    std::size_t selectedIndex = 1000;
};

// The ship groups (16 pixels high rows) give way to a long list of 40 pixels high fit rows whose
// selected row lies in the middle: the layout brings that row into view, whatever unit the
// previous list left behind.
TEST(ShipBrowserListPaneRows, SelectedRowIsInViewAfterTheRowHeightChanges) {
    test::guiSession();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list");
    auto* pane = new SelectingPane(frame);
    frame->SetClientSize(200, 300);
    frame->Show();
    pane->SetSize(0, 0, 200, 300);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShownOnScreen(); })) << "the window never showed";
    test::settle();
    for (int i = 0; i < 40; ++i) pane->AddWidget(new SFBrowserItem(pane, wxID_ANY, wxDefaultPosition, wxSize(0, 16)));
    pane->RefreshList();

    pane->RemoveAllChildren();
    std::vector<wxWindow*> rows;
    for (int i = 0; i < 50; ++i) {
        rows.push_back(new SFBrowserItem(pane, wxID_ANY, wxDefaultPosition, wxSize(0, 40)));
        pane->AddWidget(rows.back());
    }
    pane->selectedIndex = 20;
    pane->RefreshList();
    const wxRect rect = rows[20]->GetRect();
    const int height = pane->GetClientSize().GetHeight();
    EXPECT_GE(rect.y, 0) << "view height " << height;
    EXPECT_LE(rect.GetBottom(), height - 1) << "row at " << rect.y;
    frame->Destroy();
    test::settle();
}

TEST_F(ShipBrowserListPane, RebuildingTheListLetsGoOfTheMouseARowHolds) {
    SFBrowserItem* row = addRow(40);
    addRow(40);
    pane->RefreshList();
    row->CaptureMouse();
    ASSERT_EQ(wxWindow::GetCapture(), row);

    AssertRecorder::failures().clear();
    {
        AssertRecorder recorder;
        pane->RemoveAllChildren();
    }
    EXPECT_TRUE(AssertRecorder::failures().empty()) << AssertRecorder::failures().front();
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
    EXPECT_TRUE(pane->rows().empty());
}

}  // namespace
