// The ship browser's row list in a small frame: the scroll that brings a row into view when
// the scroll unit is a whole row (as on GTK), a list rebuilt while one of its rows still
// holds the mouse (a ship list or an import arriving between a press and its release), and a
// long list that has windows only for the rows in view, and the row with the keys drawn with a
// frame.
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/rowFrame.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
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
    // Lists rows of these heights, each made as a plain browser row, and lays them out; row
    // `focusTo` (if any) takes the keys.
    void listRows(std::vector<int> heights, std::optional<std::size_t> focusTo = std::nullopt) {
        pane->SetRows(
            std::move(heights),
            [this](AXListPane* p, std::size_t index) -> wxWindow* {
                ++made;
                auto* row = new SFBrowserItem(p, wxID_ANY, wxDefaultPosition, wxSize(0, 1));
                row->SetName(wxString::Format("row %zu", index));
                return row;
            },
            focusTo);
        pane->RefreshList();
    }

    int made = 0;
    wxFrame* frame = nullptr;
    AXListPane* pane = nullptr;
};

TEST_F(ShipBrowserListPane, ScrollIntoViewMovesByTheFractionOfARowRounded) {
    listRows(std::vector<int>(10, 40));
    pane->SetScrollRate(0, 40);  // a whole row per unit
    ASSERT_EQ(pane->GetClientSize().GetHeight(), 100);

    // Row 3 spans 120..159 of a 100 pixels high view: its bottom is 60 pixels, one and a half
    // units, below the view, so the view moves on by two units (halves to even), and the row
    // shows in full.
    pane->Scroll(0, 0);
    pane->ScrollRowIntoView(3);
    int x = 0, y = 0;
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 2);
    ASSERT_NE(pane->rowWindow(3), nullptr);
    const wxRect rect = pane->rowWindow(3)->GetRect();
    EXPECT_EQ(rect, pane->rowRect(3));
    EXPECT_GE(rect.y, 0);
    EXPECT_LE(rect.GetBottom(), 99);

    // Half a unit below the view (row 2, 80..119): start + 0.5 rounds to the even start.
    pane->Scroll(0, 0);
    pane->ScrollChildIntoView(pane->rowWindow(2));
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 0);

    // A row above the view comes back to the top.
    pane->Scroll(0, 5);
    pane->ScrollRowIntoView(1);
    pane->GetViewStart(&x, &y);
    EXPECT_EQ(y, 1);
}

// A pane whose selected row is chosen by the test, as the browser's marks the active fit's.
class SelectingPane : public AXListPane {
public:
    using AXListPane::AXListPane;
    std::optional<std::size_t> SelectedRow() const override { return selectedIndex; }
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
    auto plainRow = [](AXListPane* p, std::size_t) -> wxWindow* {
        return new SFBrowserItem(p, wxID_ANY, wxDefaultPosition, wxSize(0, 1));
    };
    pane->SetRows(std::vector<int>(40, 16), plainRow);
    pane->RefreshList();

    pane->SetRows(std::vector<int>(50, 40), plainRow);
    pane->selectedIndex = 20;
    pane->RefreshList();
    wxWindow* row = pane->rowWindow(20);
    ASSERT_NE(row, nullptr) << "the selected row has no window";
    const wxRect rect = row->GetRect();
    const int height = pane->GetClientSize().GetHeight();
    EXPECT_GE(rect.y, 0) << "view height " << height;
    EXPECT_LE(rect.GetBottom(), height - 1) << "row at " << rect.y;
    frame->Destroy();
    test::settle();
}

TEST_F(ShipBrowserListPane, RebuildingTheListLetsGoOfTheMouseARowHolds) {
    listRows({40, 40});
    wxWindow* row = pane->rowWindow(0);
    ASSERT_NE(row, nullptr);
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
    EXPECT_EQ(pane->rowCount(), 0u);
}

// The windows made are those of the rows the view shows, each at its row's rectangle, top to
// bottom: checked at random scroll positions of a long list of mixed heights (seeded).
TEST_F(ShipBrowserListPane, OnlyTheRowsInViewHaveWindowsWhereverTheViewIs) {
    std::mt19937 random(20261216);
    std::vector<int> heights(50'000);
    for (int& h : heights) h = std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 16 : 40;
    // (How long the listing takes is measured by BM_ShipBrowserListBuild.)
    listRows(heights);
    std::vector<int> tops(heights.size() + 1, 0);
    for (std::size_t i = 0; i < heights.size(); ++i) tops[i + 1] = tops[i] + heights[i];

    const int viewHeight = pane->GetClientSize().GetHeight();
    int ppuX = 0, ppuY = 0;
    pane->GetScrollPixelsPerUnit(&ppuX, &ppuY);
    ASSERT_GT(ppuY, 0);
    const int lastStart = (tops.back() - viewHeight) / ppuY;
    for (int round = 0; round < 200; ++round) {
        const int start = round == 0 ? 0 : round == 1 ? lastStart + 10 : std::uniform_int_distribution<int>(0, lastStart)(random);
        pane->Scroll(0, start);
        int x = 0, y = 0;
        pane->GetViewStart(&x, &y);
        const int viewTop = y * ppuY;
        std::vector<std::size_t> expected;
        for (std::size_t i = static_cast<std::size_t>(std::upper_bound(tops.begin(), tops.end() - 1, viewTop) - tops.begin()) - 1;
             i < heights.size() && tops[i] < viewTop + viewHeight; ++i)
            expected.push_back(i);
        std::vector<std::size_t> shown;
        for (wxWindow* row : pane->rows()) {
            const auto index = pane->indexOf(row);
            ASSERT_TRUE(index.has_value());
            shown.push_back(*index);
            EXPECT_EQ(row->GetRect(), wxRect(0, tops[*index] - viewTop, pane->GetClientSize().GetWidth(), heights[*index]))
                << "row " << *index;
            EXPECT_EQ(row->GetName(), wxString::Format("row %zu", *index));
        }
        ASSERT_EQ(shown, expected) << "view at " << viewTop;
    }
    // A row made once per visit, not kept: the windows made stay few.
    EXPECT_LE(pane->rows().size(), static_cast<std::size_t>(viewHeight / 16 + 2));
}

// A row that holds the mouse (a press or a drag under way) keeps its window while the view
// scrolls away, placed where its row is; it goes once it lets go and the view moves again.
TEST_F(ShipBrowserListPane, ARowHoldingTheMouseKeepsItsWindowOutOfView) {
    listRows(std::vector<int>(1000, 40));
    wxWindow* held = pane->rowWindow(1);
    ASSERT_NE(held, nullptr);
    held->CaptureMouse();
    pane->ScrollRowIntoView(500);
    ASSERT_NE(pane->rowWindow(500), nullptr);
    EXPECT_EQ(pane->rowWindow(1), held);
    EXPECT_EQ(held->GetRect(), pane->rowRect(1));
    EXPECT_LT(held->GetRect().GetBottom(), 0);
    held->ReleaseMouse();
    pane->ScrollRowIntoView(600);
    EXPECT_EQ(pane->rowWindow(1), nullptr);
    EXPECT_EQ(pane->rowWindow(500), nullptr);
    wxWindow* last = pane->ShowRow(999);
    ASSERT_NE(last, nullptr);
    EXPECT_GE(last->GetRect().y, 0);
    EXPECT_LE(last->GetRect().GetBottom(), pane->GetClientSize().GetHeight() - 1);
}

using test::drawnFramed;

// A row clicked with the real pointer takes the keys and is drawn with a frame; Tab hands both
// to the next row, whatever the pointer is over.
TEST_F(ShipBrowserListPane, TheRowWithTheKeysIsDrawnWithAFrame) {
    listRows(std::vector<int>(30, 20));
    ASSERT_TRUE(test::activate(frame));
    auto rowAt = [&](std::size_t index) { return dynamic_cast<SFBrowserItem*>(pane->rowWindow(index)); };
    ASSERT_NE(rowAt(4), nullptr);
    const wxRect third = rowAt(2)->GetScreenRect();
    ASSERT_TRUE(test::clickAt({third.x + third.width / 2, third.y + third.height / 2},
                              [&] { return wxWindow::FindFocus() == rowAt(2); }, "a click on the third row"));
    EXPECT_TRUE(drawnFramed(rowAt(2)));
    EXPECT_FALSE(drawnFramed(rowAt(3)));
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_NONE, [&] { return wxWindow::FindFocus() == rowAt(3); },
                                    "Tab from the third row", 1));
    EXPECT_FALSE(drawnFramed(rowAt(2))) << "the row that let go of the keys";
    EXPECT_TRUE(drawnFramed(rowAt(3)));
    EXPECT_FALSE(drawnFramed(rowAt(4)));
    // The pointer still over the third row: both are highlighted, only the fourth has the frame.
    EXPECT_TRUE(rowAt(3)->GetState() & SB_ITEM_HIGHLIGHTED);
}

// The row with the keys is known while the keys are in it, and also while another window is in
// front (as a dialog over the window is), not once a window beside the list has them. A list
// listed anew gives the keys to the row it is told, scrolled into view and drawn with the frame.
TEST_F(ShipBrowserListPane, TheListKnowsTheRowWithTheKeysAndHandsThemOn) {
    frame->SetClientSize(200, 130);
    auto* field = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(0, 100), wxSize(200, 30));
    pane->SetSize(0, 0, 200, 100);
    listRows(std::vector<int>(100, 20));
    ASSERT_TRUE(test::activate(frame));
    auto rowAt = [&](std::size_t index) { return dynamic_cast<SFBrowserItem*>(pane->rowWindow(index)); };
    ASSERT_NE(rowAt(2), nullptr);
    EXPECT_EQ(pane->keyedRow(), std::nullopt);
    ASSERT_TRUE(test::clickAt(test::centreOf(rowAt(2)), [&] { return wxWindow::FindFocus() == rowAt(2); },
                              "a click on the third row"));
    EXPECT_EQ(pane->keyedRow(), 2u);

    // Another window in front: the row still has the keys for when the window is back.
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(300, 0), wxSize(200, 100));
    auto* otherField = new wxTextCtrl(other, wxID_ANY, "");
    other->Show();
    ASSERT_TRUE(test::activate(other));
    otherField->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == otherField; })) << "the other window never had the keys";
    EXPECT_EQ(pane->keyedRow(), 2u);

    // Listed anew meanwhile, with the keys for a row far down: it has them once the window is
    // back in front.
    listRows(std::vector<int>(99, 20), 80);
    other->Destroy();
    ASSERT_TRUE(test::activate(frame));
    ASSERT_TRUE(test::pumpUntil([&] { return rowAt(80) && wxWindow::FindFocus() == rowAt(80); }))
        << "the row told never took the keys";
    EXPECT_EQ(pane->keyedRow(), 80u);
    EXPECT_TRUE(pane->GetClientRect().Contains(rowAt(80)->GetRect())) << "the row with the keys is out of view";
    EXPECT_TRUE(drawnFramed(rowAt(80)));
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_NONE, [&] { return wxWindow::FindFocus() == rowAt(81); },
                                    "Tab from the row that took the keys", 1));

    // A field beside the list takes the keys: no row has them.
    ASSERT_TRUE(test::clickAt(test::centreOf(field), [&] { return wxWindow::FindFocus() == field; }, "a click on the field"));
    EXPECT_EQ(pane->keyedRow(), std::nullopt);
}

}  // namespace
