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
#include "gui/tabLayout.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <random>
#include <sstream>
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
        for (int id : moreFits) service::Fit::getInstance().deleteFit(id);
        MainWindowFixture::TearDown();
    }
    std::optional<int> fitID;
    std::vector<int> moreFits;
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

// The browsers as narrow or as wide as the player leaves them, in any order: every market toggle
// keeps its whole label (a row too narrow for them goes on in a further line), no toggle covers
// another, and each lies inside the panel under the item list. Over a seeded run of widths.
TEST_F(LabelsFit, MarketTogglesKeepTheirLabelsAtAnyBrowserWidth) {
    frame->notebookBrowsers->SetSelection(0);
    MarketBrowser* market = frame->marketBrowser;
    ASSERT_TRUE(test::pumpUntil([&] { return market->IsShownOnScreen(); })) << "the market page never showed";
    std::vector<MetaButton*> toggles(market->metaButtons.begin(), market->metaButtons.end());
    toggles.insert(toggles.end(), market->slotButtons.begin(), market->slotButtons.end());
    ASSERT_FALSE(toggles.empty());
    wxWindow* panel = toggles.front()->GetParent();
    wxSplitterWindow* split = frame->browser_fitting_split;
    // Where the layout fails, if it does: empty when every toggle is whole and in its place.
    const auto fault = [&] {
        std::ostringstream why;
        const wxRect inside(wxPoint(0, 0), panel->GetClientSize());
        for (MetaButton* button : toggles) {
            const wxRect rect = button->GetRect();
            if (rect.width < button->GetBestSize().GetWidth())
                why << button->GetLabel() << " is " << rect.width << " wide for " << button->GetBestSize().GetWidth() << "; ";
            if (!inside.Contains(rect)) why << button->GetLabel() << " lies outside the panel; ";
            for (MetaButton* other : toggles)
                if (other < button && other->GetRect().Intersects(rect))
                    why << button->GetLabel() << " covers " << other->GetLabel() << "; ";
        }
        if (market->splitter->GetScreenRect().GetBottom() >= panel->GetScreenRect().GetTop())
            why << "the panel covers the item list; ";
        return why.str();
    };
    std::mt19937 random(1216);
    std::vector<int> widths{300, 220, 260, split->GetMinimumPaneSize()};
    for (int i = 0; i < 8; ++i) widths.push_back(std::uniform_int_distribution<int>(split->GetMinimumPaneSize(), 460)(random));
    for (int width : widths) {
        split->SetSashPosition(width);
        ASSERT_TRUE(test::pumpUntil([&] { return split->GetSashPosition() == width; })) << width;
        for (MetaButton* button : toggles) EXPECT_TRUE(test::awaitLaidOut(button)) << button->GetLabel();
        test::pumpUntil([&] { return fault().empty(); });
        EXPECT_EQ(fault(), "") << "browsers " << width << " wide";
    }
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
        test::pumpUntil([&] { return strip->GetToolTipText() == expected; });
        EXPECT_EQ(strip->GetToolTipText(), expected) << tab->text();
    }
}

// Eight fits open at the default size: every fit tab shows the start of its title (the ship and
// the first letters of the fit's name), cut with an ellipsis, or its whole title; the tabs that
// do not fit run past the strip's end. Opening a fit shows its tab; a click on the part of a
// neighbour left in sight at the strip's start brings that one forward, back to the first.
TEST_F(LabelsFit, FitTabsShowTheStartOfTheirTitlesWithManyFitsOpen) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    for (const char* name : {"Armor brawler", "Shield kiter", "Ratting", "Exploration", "Fleet tackle", "Solo frigate",
                             "Test", "Another long fit name"}) {
        const int id = service::Fit::getInstance().newFit(rifter->ID, std::string(name));
        moreFits.push_back(id);
        wxPostEvent(frame, FitSelected(id, 2));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == id; })) << name;
    }
    TabsContainer* strip = frame->fitMultiSwitch->tabs_container;
    ASSERT_EQ(strip->tabs.size(), moreFits.size());
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    ASSERT_TRUE(test::awaitLaidOut(strip));
    const int stripEnd = static_cast<int>(tabs::visibleExtent(strip->tab_container_width));
    wxClientDC dc(strip);
    const wxString ellipsis = wxString::FromUTF8("\xE2\x80\xA6");
    for (const auto& tab : strip->tabs) {
        const wxString shown = tab->titleShown(dc);
        const wxString start = tab->text().Left(10);
        EXPECT_TRUE(shown == tab->text() || (shown.StartsWith(start) && shown.EndsWith(ellipsis)))
            << "\"" << tab->text() << "\" shows as \"" << shown << "\"";
    }
    // The fit opened last is in sight.
    auto inSight = [&](const TabRenderer* tab) {
        return tab->GetPosition().x >= 0 && tab->GetPosition().x + tab->GetSize().GetWidth() <= stripEnd;
    };
    EXPECT_TRUE(inSight(strip->tabs.back().get()));
    EXPECT_FALSE(inSight(strip->tabs.front().get()));

    // Back to the first fit with the pointer, a tab at a time.
    const wxPoint nearStart(tabs::kScrollMargin / 2, strip->GetClientSize().GetHeight() / 2);
    for (std::size_t clicks = 0; clicks < strip->tabs.size() && strip->GetSelected() != 0; ++clicks) {
        const int before = strip->GetSelected().value_or(-1);
        test::clickAt(strip->ClientToScreen(nearStart), [&] { return strip->GetSelected().value_or(-1) < before; },
                      "the click near the strip's start brought no earlier tab forward");
        const int selected = strip->GetSelected().value_or(-1);
        ASSERT_GE(selected, 0);
        EXPECT_TRUE(inSight(strip->tabs[static_cast<std::size_t>(selected)].get())) << "tab " << selected;
        EXPECT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == moreFits[static_cast<std::size_t>(selected)]; }));
    }
    EXPECT_EQ(strip->GetSelected(), std::optional<int>(0));
    EXPECT_EQ(strip->tabs.front()->GetPosition().x, 0);
}

}  // namespace
