// Labels a player reads whole at the default window size (1000 by 700), on the real game data:
// the market browser's toggles, the rack labels of a new fit and the additions tabs, whose
// titles show as a tooltip where the strip is too narrow for them.
#include "gui/additionsPane.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class LabelsFit : public test::MainWindowFixture {
protected:
    LabelsFit() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }
    std::optional<int> fitID;
};

TEST_F(LabelsFit, MarketTogglesShowTheirWholeLabels) {
    ASSERT_EQ(frame->GetSize(), wxSize(1000, 700));
    frame->notebookBrowsers->SetSelection(0);
    MarketBrowser* market = frame->marketBrowser;
    ASSERT_TRUE(test::pumpUntil([&] { return market->IsShownOnScreen(); })) << "the market page never showed";
    const auto toggles = [&] {
        std::vector<MetaButton*> all(market->metaButtons.begin(), market->metaButtons.end());
        all.insert(all.end(), market->slotButtons.begin(), market->slotButtons.end());
        return all;
    }();
    ASSERT_FALSE(toggles.empty());
    // The toolkit's best size is the one that shows the label with the button's padding. A
    // busy machine may show the page before its rows are laid out again at their best sizes:
    // the test waits for that layout, and only a toggle that never gets its width fails.
    const auto wholeLabel = [](MetaButton* button) {
        return button->GetSize().GetWidth() >= button->GetBestSize().GetWidth();
    };
    for (MetaButton* button : toggles) EXPECT_TRUE(test::awaitLaidOut(button)) << button->GetLabel();
    test::pumpUntil([&] { return std::all_of(toggles.begin(), toggles.end(), wholeLabel); });
    for (MetaButton* button : toggles)
        EXPECT_GE(button->GetSize().GetWidth(), button->GetBestSize().GetWidth()) << button->GetLabel();
}

TEST_F(LabelsFit, RackLabelsOfANewFitAreNotCut) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Labels"));
    wxPostEvent(frame, FitSelected(*fitID));
    auto view = [&] { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); };
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    test::settle();
    FittingView* v = view();
    auto nameColumn = v->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());
    wxClientDC dc(v);
    int racks = 0;
    for (long row = 0; row < v->GetItemCount(); ++row) {
        if (!std::holds_alternative<Rack>(v->rows()[static_cast<std::size_t>(row)])) continue;
        ++racks;
        const wxString label = v->GetItemText(row, *nameColumn);
        dc.SetFont(v->GetItemFont(row));
        // The list draws a cell's text within the column width less 8 pixels of margins.
        EXPECT_LE(dc.GetTextExtent(label).GetWidth() + 8, v->GetColumnWidth(*nameColumn)) << label;
    }
    EXPECT_GE(racks, 3);
}

TEST_F(LabelsFit, AdditionsTabsShowTheirTitlesOrATooltip) {
    TabsContainer* strip = frame->additionsPane->notebook->tabs_container;
    ASSERT_EQ(strip->tabs.size(), 8u);
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    // Whether a tab is cut short is read off the strip as the player sees it.
    ASSERT_TRUE(test::awaitLaidOut(strip));
    for (const auto& tab : strip->tabs) {
        const bool whole = tab->GetSize().GetWidth() >= tab->GetMinSize().GetWidth();
        // The pointer over the middle of the tab's own part of the strip (tabs overlap by 14).
        const wxPoint at = tab->GetPosition() + wxPoint(std::max(16, tab->GetSize().GetWidth() / 2 - 7), 11);
        test::movePointerTo(strip->ClientToScreen(at));
        EXPECT_EQ(strip->FindTabAtPos(at.x, at.y), tab.get());
        // The strip sets its tooltip on the pointer's motion, which a busy X server may deliver
        // after the pointer already stands there.
        const wxString expected = whole ? wxString() : tab->text();
        test::pumpUntil([&] { return strip->GetToolTipText() == expected; }, 5s);
        EXPECT_EQ(strip->GetToolTipText(), expected) << tab->text();
    }
}

}  // namespace
