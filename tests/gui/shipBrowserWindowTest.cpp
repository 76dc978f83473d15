// The ship browser in the main window on the real game data under a virtual X server: the
// ship groups at start, the frigates after choosing their group, a new Rifter fit made from
// its row, the search field, the recent fits and the Back button.
#include "gui/altrixApp.h"
#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/builtinShipBrowser/raceSelector.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/serviceBridge.h"
#include "gui/shipBrowser.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/wx.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class ShipBrowserRealData : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::realGameDatabase())
            GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
        auto& session = test::guiSession(test::GameData::Real);
        frame = openMainWindow(session.options);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));
        test::pumpFor(100ms);
        // Ship lists come back through the services' deferred calls; another test may have
        // taken the bridge away.
        installServiceBridge();
        browser = frame->shipBrowser;
        ASSERT_NE(browser, nullptr);
        frame->Bind(FIT_SELECTED, &ShipBrowserRealData::onFitSelected, this);
    }
    void TearDown() override {
        for (int fitID : made) service::Fit::getInstance().deleteFit(fitID);
        if (MainFrame::getInstanceIfAny()) {
            frame->Unbind(FIT_SELECTED, &ShipBrowserRealData::onFitSelected, this);
            frame->Close(true);
            test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
        }
        if (test::realGameDatabase()) test::guiSession(test::GameData::Empty);
    }
    void onFitSelected(FitSelected& event) {
        if (event.fitID) selected.push_back(*event.fitID);
        event.Skip();
    }

    template <class Row>
    std::vector<Row*> rowsOf() const {
        std::vector<Row*> out;
        for (wxWindow* w : browser->rows())
            if (auto row = dynamic_cast<Row*>(w)) out.push_back(row);
        return out;
    }
    CategoryItem* group(const std::string& name) const {
        for (auto* row : rowsOf<CategoryItem>())
            if (row->name == name) return row;
        return nullptr;
    }
    ShipItem* ship(const std::string& name) const {
        for (auto* row : rowsOf<ShipItem>())
            if (row->shipName == name) return row;
        return nullptr;
    }
    FitItem* fitRow(int fitID) const {
        for (auto* row : rowsOf<FitItem>())
            if (row->fitID == fitID) return row;
        return nullptr;
    }
    // Chooses the Frigate group and waits for its ships.
    void showFrigates() {
        CategoryItem* frigates = group("Frigate");
        ASSERT_NE(frigates, nullptr);
        frigates->selectCategory();
        ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }, 15s))
            << "the frigates never arrived";
    }

    MainFrame* frame = nullptr;
    ShipBrowser* browser = nullptr;
    std::vector<int> selected;
    std::vector<int> made;
};

TEST_F(ShipBrowserRealData, StartListsShipGroupsThenFrigatesThenANewRifterFit) {
    // Stage 1: the ship groups, by name, the race bar hidden.
    EXPECT_EQ(browser->GetActiveStage(), 1);
    ASSERT_NE(group("Frigate"), nullptr);
    ASSERT_NE(group("Cruiser"), nullptr);
    for (wxWindow* row : browser->rows()) EXPECT_EQ(rowType(row), 1);
    const auto groups = rowsOf<CategoryItem>();
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end(),
                               [](const CategoryItem* a, const CategoryItem* b) { return a->name < b->name; }));
    EXPECT_FALSE(browser->raceselect->IsShown());
    EXPECT_EQ(browser->model().browseHist.size(), 1u);

    // Stage 2 through the posted event: the frigates, Minmatar among the races shown.
    CategoryItem* frigates = group("Frigate");
    ASSERT_NE(frigates, nullptr);
    const int frigateGroup = frigates->categoryID;
    wxQueueEvent(browser, new Stage2Selected(frigateGroup));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }, 15s))
        << "the frigates never arrived";
    EXPECT_TRUE(browser->raceselect->IsShown());
    const auto& races = browser->raceselect->raceNames;
    EXPECT_NE(std::find(races.begin(), races.end(), Race("minmatar")), races.end());
    for (wxWindow* row : browser->rows()) EXPECT_EQ(rowType(row), 2);

    // The Rifter row's new fit: named as the editor says, listed at stage 3 and opened.
    ShipItem* rifter = ship("Rifter");
    ASSERT_NE(rifter, nullptr);
    const int rifterID = rifter->shipID;
    EXPECT_EQ(rifter->tcFitName->GetValue(), "Rifter fit");
    const auto fitID = rifter->createNewFit();
    ASSERT_TRUE(fitID.has_value());
    made.push_back(*fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 3 && fitRow(*fitID) != nullptr; }));
    ASSERT_TRUE(test::pumpUntil([&] { return std::count(selected.begin(), selected.end(), *fitID) > 0; }));
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Rifter fit");
    FitItem* row = fitRow(*fitID);
    EXPECT_EQ(row->fitName, "Rifter fit");
    EXPECT_EQ(row->shipName, "Rifter");
    EXPECT_EQ(row->shipID, rifterID);
    EXPECT_EQ(browser->GetStage3ShipName(), "Rifter");
    EXPECT_FALSE(browser->raceselect->IsShown());
    // The ship row asked for stage 3 without recording the ship list.
    EXPECT_EQ(browser->model().browseHist.size(), 1u);

    // The new fit is the active one: its row looks selected.
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == *fitID; }));
    wxQueueEvent(frame, new FitChanged({*fitID}));
    test::pumpFor(50ms);
    EXPECT_TRUE(fitRow(*fitID)->GetState() & SB_ITEM_SELECTED);

    // Back returns to the ship groups.
    browser->navpanel->OnHistoryBack();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 1 && group("Frigate") != nullptr; }));
}

TEST_F(ShipBrowserRealData, FitRowsOpenTheirFitAndBackReturnsToTheShips) {
    showFrigates();
    ShipItem* rifter = ship("Rifter");
    ASSERT_NE(rifter, nullptr);
    const int rifterID = rifter->shipID;
    const int first = service::Fit::getInstance().newFit(rifterID, std::string("Browser A"));
    const int second = service::Fit::getInstance().newFit(rifterID, std::string("Browser B"));
    made = {first, second};

    // Choosing the ship records the group and lists its fits.
    wxQueueEvent(browser, new Stage3Selected(rifterID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(first) && fitRow(second); }));
    ASSERT_FALSE(browser->model().browseHist.empty());
    EXPECT_EQ(browser->model().browseHist.back().stage, 2);
    EXPECT_TRUE(browser->navpanel->btnNew->IsVisible());
    EXPECT_FALSE(browser->navpanel->btnSwitch->IsVisible());

    // A fit row opens its fit; the middle-click path asks for a new tab.
    selected.clear();
    fitRow(first)->selectFit();
    ASSERT_TRUE(test::pumpUntil([&] { return std::count(selected.begin(), selected.end(), first) > 0; }));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == first; }));

    // Copy lists the copy under the ship and opens it; deleting it lists the ship's fits again.
    selected.clear();
    const auto copy = fitRow(first)->copyBtnCB();
    ASSERT_TRUE(copy.has_value());
    made.push_back(*copy);
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(*copy) != nullptr; }));
    EXPECT_EQ(fitRow(*copy)->fitName, "Browser A copy");
    ASSERT_TRUE(test::pumpUntil([&] { return std::count(selected.begin(), selected.end(), *copy) > 0; }));
    const auto historyBefore = browser->model().browseHist.size();
    fitRow(*copy)->deleteFit();
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(*copy) == nullptr && fitRow(first) != nullptr; }));
    EXPECT_FALSE(service::Fit::getInstance().getFit(*copy));
    EXPECT_EQ(browser->GetActiveStage(), 3);
    EXPECT_EQ(browser->model().browseHist.size(), historyBefore);

    // The navigation bar's new fit is named after the ship.
    selected.clear();
    const auto created = browser->navpanel->OnNewFitting();
    ASSERT_TRUE(created.has_value());
    made.push_back(*created);
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(*created) != nullptr; }));
    EXPECT_EQ(fitRow(*created)->fitName, "Rifter fit");
    ASSERT_TRUE(test::pumpUntil([&] { return std::count(selected.begin(), selected.end(), *created) > 0; }));
    EXPECT_EQ(browser->model().fitIDMustEditName, -1);

    // Back shows the frigates again.
    browser->navpanel->OnHistoryBack();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }, 15s));
}

TEST_F(ShipBrowserRealData, SearchFieldAndRecentFits) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Searchable Zebra"));
    made.push_back(fitID);
    NavigationPanel* nav = browser->navpanel;

    nav->ToggleSearchBox();
    EXPECT_TRUE(nav->BrowserSearchBox->IsShown());
    // Two letters do not search; the third does, at once.
    nav->BrowserSearchBox->SetValue("Ze");
    test::pumpFor(50ms);
    EXPECT_EQ(browser->GetActiveStage(), 1);
    nav->BrowserSearchBox->SetValue("Zebra");
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 4 && fitRow(fitID) != nullptr; }));
    EXPECT_EQ(nav->lastSearch(), "Zebra");

    nav->BrowserSearchBox->SetValue("Rifter");
    ASSERT_TRUE(test::pumpUntil([&] { return ship("Rifter") != nullptr; }));

    nav->BrowserSearchBox->SetValue("qqqxxzz");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& rows = browser->rows();
        return rows.size() == 1 && dynamic_cast<AXStaticText*>(rows[0]) != nullptr;
    }));
    EXPECT_EQ(dynamic_cast<AXStaticText*>(browser->rows()[0])->text(), "No matching results.");

    // Recent fits from the search results, then Back repeats the search.
    nav->ToggleRecentShips();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 5 && fitRow(fitID) != nullptr; }));
    EXPECT_EQ(nav->btnRecent->GetLabel(), "Hide Recent Fits");
    nav->OnHistoryBack();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 4 && !browser->rows().empty() &&
                                             dynamic_cast<AXStaticText*>(browser->rows()[0]) != nullptr; }));
    EXPECT_EQ(nav->btnRecent->GetLabel(), "Recent Fits");

    // Switching recent fits on and off again shows the ship groups.
    nav->ToggleRecentShips();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 5; }));
    nav->ToggleRecentShips();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 1 && group("Frigate") != nullptr; }));

    // Deleting a fit from the recent list shows the same list without it, recording nothing.
    nav->ToggleRecentShips();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 5 && fitRow(fitID) != nullptr; }));
    const auto shown = std::get<FitListPtr>(browser->model().lastdata);
    const auto historyBefore = browser->model().browseHist.size();
    fitRow(fitID)->deleteFit();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 5 && fitRow(fitID) == nullptr; }));
    EXPECT_EQ(std::get<FitListPtr>(browser->model().lastdata), shown);
    EXPECT_TRUE(std::none_of(shown->begin(), shown->end(), [&](const auto& e) { return e.fitID == fitID; }));
    EXPECT_EQ(browser->model().browseHist.size(), historyBefore);
}

}  // namespace
