// The ship browser in the main window on the real game data under a virtual X server: the
// ship groups at start, the frigates after choosing their group, a new Rifter fit made from
// its row, the search field, the recent fits, the Back button and the rows' name editors.
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinStatsViews/panelViews.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/statsPane.h"
#include "gui/utils/clipboard.h"
#include "gui/viewColumn.h"
#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/builtinShipBrowser/raceSelector.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "tests/gui/rowButtons.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// The date the saved data holds for a fit (when it was last changed), and its notes.
struct StoredFit {
    bool stored = false;
    std::string modified;  // empty while the fit was never changed after it was made
    std::optional<std::string> notes;
};
StoredFit storedFit(int fitID) {
    std::lock_guard lock(morvast::db::sd_lock());
    morvast::db::commit();
    SQLite::Statement query(morvast::db::saveddata_session().db(), "SELECT modified, notes FROM fits WHERE ID = ?");
    query.bind(1, fitID);
    StoredFit out;
    if (!query.executeStep()) return out;
    out.stored = true;
    out.modified = query.getColumn(0).isNull() ? std::string() : query.getColumn(0).getString();
    if (!query.getColumn(1).isNull()) out.notes = query.getColumn(1).getString();
    return out;
}

class ShipBrowserRealData : public test::MainWindowFixture {
protected:
    ShipBrowserRealData() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        browser = frame->shipBrowser;
        ASSERT_NE(browser, nullptr);
        frame->Bind(FIT_SELECTED, &ShipBrowserRealData::onFitSelected, this);
    }
    void TearDown() override {
        for (int fitID : made) service::Fit::getInstance().deleteFit(fitID);
        if (MainFrame::getInstanceIfAny()) frame->Unbind(FIT_SELECTED, &ShipBrowserRealData::onFitSelected, this);
        MainWindowFixture::TearDown();
    }
    void onFitSelected(FitSelected& event) {
        if (event.fitID) selected.push_back(*event.fitID);
        event.Skip();
    }

    // What the listed rows of a kind show, top to bottom (a row has a window only in view).
    template <class Info>
    std::vector<Info> infosOf() const {
        std::vector<Info> out;
        for (const RowInfo& row : browser->rowInfos())
            if (auto* info = std::get_if<Info>(&row)) out.push_back(*info);
        return out;
    }
    // The window of the last listed row of a kind that `wanted` picks, scrolled into view.
    template <class Row, class Info, class Wanted>
    Row* showRow(Wanted wanted) const {
        const auto& infos = browser->rowInfos();
        for (std::size_t i = infos.size(); i-- > 0;)
            if (auto* info = std::get_if<Info>(&infos[i]); info && wanted(*info))
                return dynamic_cast<Row*>(browser->lpane->ShowRow(i));
        return nullptr;
    }
    CategoryItem* group(const std::string& name) const {
        return showRow<CategoryItem, CategoryRowInfo>([&](const CategoryRowInfo& row) { return row.name == name; });
    }
    ShipItem* ship(const std::string& name) const {
        return showRow<ShipItem, ShipRowInfo>([&](const ShipRowInfo& row) { return row.name == name; });
    }
    FitItem* fitRow(int fitID) const {
        return showRow<FitItem, FitRowInfo>([&](const FitRowInfo& row) { return row.fitID == fitID; });
    }
    // Chooses the Frigate group and waits for its ships.
    void showFrigates() {
        CategoryItem* frigates = group("Frigate");
        ASSERT_NE(frigates, nullptr);
        frigates->selectCategory();
        ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }))
            << "the frigates never arrived";
    }

    // Makes a new Rifter fit of that name (deleted after the test) and lists it at stage 3 with
    // the window active.
    void listNewRifterFit(const std::string& name, int& fitID) {
        auto rifter = morvast::db::getItem(std::string_view("Rifter"));
        ASSERT_TRUE(rifter);
        fitID = service::Fit::getInstance().newFit(rifter->ID, name);
        made = {fitID};
        ASSERT_TRUE(test::activate(frame)) << "the window never became active";
        wxQueueEvent(browser, new Stage3Selected(rifter->ID));
        ASSERT_TRUE(test::pumpUntil([&] { return fitRow(fitID) != nullptr; })) << "the fit was never listed";
    }
    // A click of the real pointer on the row's pencil, until its rename editor is open with the
    // keys.
    void openRenameEditor(FitItem* row) {
        clickRowButton(row, row->renameBtn, [&] { return row->editorShown() && row->tcFitName->HasFocus(); },
                       "a click on the pencil");
    }
    // A click of the real pointer on one of a row's buttons where the window shows it now (the
    // main window's bar may just have come or gone), until `landed` holds.
    static void clickRowButton(SFBrowserItem* row, const AXBaseButton* button, const std::function<bool()>& landed,
                               const std::string& what) {
        test::settle();
        ASSERT_TRUE(test::awaitLaidOut(row)) << "the row was never laid out";
        const auto at = test::rowButtonOnScreen(row, button);
        ASSERT_TRUE(at) << "the row never drew its buttons";
        ASSERT_TRUE(test::clickAt(*at, landed, what));
    }

    // Sends a mouse or key event to a row as the toolkit would.
    static void send(wxWindow* row, wxEventType type, wxPoint position = {60, 20}) {
        wxMouseEvent event(type);
        event.SetEventObject(row);
        event.SetPosition(position);
        row->GetEventHandler()->ProcessEvent(event);
    }
    static void sendKey(wxWindow* row, int keyCode) {
        wxKeyEvent event(wxEVT_KEY_UP);
        event.SetEventObject(row);
        event.m_keyCode = keyCode;
        row->GetEventHandler()->ProcessEvent(event);
    }
    // The FitSelected events handled from now on, once as many as `expected` holds have come
    // and the queue has run (so that one too many is seen too).
    std::vector<int> selectionsAfter(const std::vector<int>& expected) {
        test::pumpUntil([&] { return selected.size() >= expected.size(); });
        test::settle();
        return selected;
    }

    // The real pointer presses on a fit row, moves onto `target` and lets go there.
    void dragRowOnto(FitItem* row, wxWindow* target) {
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        const wxPoint start = row->ClientToScreen(wxPoint(60, row->GetClientSize().GetHeight() / 2));
        const wxPoint end = test::centreOf(target);
        test::movePointerTo(start);
        sim.MouseDown();
        test::settle();
        for (int step = 1; step <= 12; ++step) {
            test::movePointerTo(start + (end - start) * step / 12);
        }
        sim.MouseUp();
        test::settle();
    }

    // The fit opened with the fit browser's page shown, listing the fits of the ship until the
    // rows of `listed` are there.
    void openBesideTheBrowser(int fitID, int shipID, const std::vector<int>& listed) {
        frame->notebookBrowsers->SetSelection(1);
        wxQueueEvent(frame, new FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
        wxQueueEvent(browser, new Stage3Selected(shipID));
        ASSERT_TRUE(test::pumpUntil([&] {
            return std::all_of(listed.begin(), listed.end(), [&](int id) { return fitRow(id) != nullptr; });
        }));
    }
    // A click of the real pointer on a fit row, left of its buttons: the fit opens in the
    // active tab.
    void openByClick(int fitID) {
        FitItem* row = fitRow(fitID);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(test::activate(frame)) << "the window never became active";
        test::clickAt(row->ClientToScreen(wxPoint(60, row->GetClientSize().GetHeight() / 2)),
                      [&] { return frame->getActiveFit() == fitID; }, "the click did not open the fit");
        test::settle();
    }

    ShipBrowser* browser = nullptr;
    std::vector<int> selected;
    std::vector<int> made;
    wxUIActionSimulator sim;
};

TEST_F(ShipBrowserRealData, StartListsShipGroupsThenFrigatesThenANewRifterFit) {
    // Stage 1: the ship groups, by name, the race bar hidden.
    EXPECT_EQ(browser->GetActiveStage(), 1);
    ASSERT_NE(group("Frigate"), nullptr);
    ASSERT_NE(group("Cruiser"), nullptr);
    for (wxWindow* row : browser->rows()) EXPECT_EQ(rowType(row), 1);
    EXPECT_EQ(infosOf<CategoryRowInfo>().size(), browser->rowInfos().size());
    const auto groups = infosOf<CategoryRowInfo>();
    EXPECT_TRUE(std::is_sorted(groups.begin(), groups.end(),
                               [](const CategoryRowInfo& a, const CategoryRowInfo& b) { return a.name < b.name; }));
    EXPECT_FALSE(browser->raceselect->IsShown());
    EXPECT_EQ(browser->model().browseHist.size(), 1u);

    // Stage 2 through the posted event: the frigates, Minmatar among the races shown.
    CategoryItem* frigates = group("Frigate");
    ASSERT_NE(frigates, nullptr);
    const int frigateGroup = frigates->categoryID;
    wxQueueEvent(browser, new Stage2Selected(frigateGroup));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }))
        << "the frigates never arrived";
    EXPECT_TRUE(browser->raceselect->IsShown());
    const auto& races = browser->raceselect->raceNames;
    EXPECT_NE(std::find(races.begin(), races.end(), Race("minmatar")), races.end());
    for (wxWindow* row : browser->rows()) EXPECT_EQ(rowType(row), 2);
    EXPECT_EQ(infosOf<ShipRowInfo>().size(), browser->rowInfos().size());

    // The Rifter row's new fit: named as the editor says, listed at stage 3 and opened.
    ShipItem* rifter = ship("Rifter");
    ASSERT_NE(rifter, nullptr);
    const int rifterID = rifter->shipID;
    // New opens the name editor with the ship's name; New again accepts it.
    EXPECT_FALSE(rifter->newBtnCB().has_value());
    ASSERT_TRUE(rifter->editorShown());
    EXPECT_EQ(rifter->tcFitName->GetValue(), "Rifter fit");
    const auto fitID = rifter->newBtnCB();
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
    test::settle();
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
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 2 && ship("Rifter") != nullptr; }));
}

TEST_F(ShipBrowserRealData, ClicksAndKeysOnFitRows) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const int active = service::Fit::getInstance().newFit(rifter->ID, std::string("Click A"));
    const int other = service::Fit::getInstance().newFit(rifter->ID, std::string("Click B"));
    made = {active, other};
    wxQueueEvent(frame, new FitSelected(active));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == active; }));
    wxQueueEvent(browser, new Stage3Selected(rifter->ID));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(active) && fitRow(other); }));
    EXPECT_TRUE(fitRow(active)->GetState() & SB_ITEM_SELECTED);
    EXPECT_FALSE(fitRow(other)->GetState() & SB_ITEM_SELECTED);

    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"a click on the active fit's row posts nothing", [&] { send(fitRow(active), wxEVT_LEFT_UP); }, {}},
        {"a click on another fit's row opens it", [&] { send(fitRow(other), wxEVT_LEFT_UP); }, {other}},
        {"Space on the active fit's row opens it", [&] { sendKey(fitRow(active), WXK_SPACE); }, {active}},
        {"Return opens it too", [&] { sendKey(fitRow(other), WXK_RETURN); }, {other}},
        {"other keys do nothing", [&] { sendKey(fitRow(other), 'A'); }, {}},
        {"a middle click opens it", [&] { send(fitRow(other), wxEVT_MIDDLE_UP); }, {other}},
        {"after a confirmed file dialog the first release is swallowed",
         [&] {
             frame->supress_left_up = true;
             send(fitRow(other), wxEVT_LEFT_UP);
         },
         {}},
        {"and the next one acts", [&] { send(fitRow(other), wxEVT_LEFT_UP); }, {other}},
    };
    std::vector<std::optional<int>> startups;
    auto recordStartup = [&](FitSelected& e) {
        startups.push_back(e.startup);
        e.Skip();
    };
    frame->Bind(FIT_SELECTED, recordStartup);
    for (const Case& c : cases) {
        // The selected fit stays the active one, so that each case starts alike.
        if (frame->getActiveFit() != active) {
            wxQueueEvent(frame, new FitSelected(active));
            ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == active; })) << c.what;
        }
        ASSERT_TRUE(test::pumpUntil([&] { return fitRow(active) && fitRow(other); })) << c.what;
        selected.clear();
        startups.clear();
        c.act();
        EXPECT_EQ(selectionsAfter(c.expected), c.expected) << c.what;
    }
    EXPECT_FALSE(frame->supress_left_up);

    // A rename anywhere reaches the fit's row, and only that row.
    auto renamed = service::Fit::getInstance().getFit(other);
    ASSERT_TRUE(renamed);
    renamed->name = "Click B renamed";
    wxQueueEvent(frame, new FitEvent(FitRenamed(other)));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(other)->fitName == "Click B renamed"; }));
    EXPECT_EQ(fitRow(active)->fitName, "Click A");

    // A change of another fit leaves the rows alone while a fit is active; a change of the
    // active fit gives its row the fit's time stamp.
    wxQueueEvent(frame, new FitSelected(active));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == active && fitRow(active); }));
    test::settle();  // the selection's own change notices
    fitRow(active)->timestamp = "stale";
    wxQueueEvent(frame, new FitChanged({other}));
    test::settle();
    EXPECT_EQ(fitRow(active)->timestamp, "stale");
    wxQueueEvent(frame, new FitChanged({active}));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(active)->timestamp != "stale"; }));
    EXPECT_EQ(fitRow(active)->timestamp, service::Fit::getInstance().getFit(active)->modifiedCoalesce());
    // The middle click asks for a new tab.
    selected.clear();
    startups.clear();
    send(fitRow(other), wxEVT_MIDDLE_UP);
    test::pumpUntil([&] { return !startups.empty(); });
    test::settle();
    ASSERT_EQ(startups.size(), 1u);
    EXPECT_EQ(startups[0], std::optional<int>(2));
    frame->Unbind(FIT_SELECTED, recordStartup);
}

TEST_F(ShipBrowserRealData, RaceIconsFilterTheShipsOfTheGroup) {
    showFrigates();
    auto& races = browser->raceselect->raceNames;
    const auto minmatar = std::find(races.begin(), races.end(), Race("minmatar"));
    ASSERT_NE(minmatar, races.end());
    const auto index = static_cast<std::size_t>(minmatar - races.begin());
    const auto all = infosOf<ShipRowInfo>().size();

    browser->raceselect->clickIcon(index);
    EXPECT_TRUE(browser->GetRaceFilterState("minmatar"));
    // Only what is listed is asked for while the list is waited for: a row scrolled into view
    // at each look keeps the event loop busy with the list's own layout.
    auto listed = [&](const std::string& name) {
        const auto rows = infosOf<ShipRowInfo>();
        return std::any_of(rows.begin(), rows.end(), [&](const ShipRowInfo& row) { return row.name == name; });
    };
    ASSERT_TRUE(test::pumpUntil([&] { return listed("Rifter") && !listed("Punisher"); }));
    EXPECT_LT(infosOf<ShipRowInfo>().size(), all);
    EXPECT_NE(ship("Rifter"), nullptr);
    for (const auto& row : infosOf<ShipRowInfo>()) EXPECT_TRUE(!row.race || row.race == Race("minmatar")) << row.name;

    browser->raceselect->clickIcon(index);
    EXPECT_FALSE(browser->GetRaceFilterState("minmatar"));
    ASSERT_TRUE(test::pumpUntil([&] { return infosOf<ShipRowInfo>().size() == all; }));
}

TEST_F(ShipBrowserRealData, EmptyGroupsSwitchAndShipsWithoutFits) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    made.push_back(service::Fit::getInstance().newFit(rifter->ID, std::string("Keeps frigates listed")));
    showFrigates();  // the group's flag follows its ships' fits
    const auto allShips = infosOf<ShipRowInfo>().size();

    // A ship without fits opens its name editor instead of listing fits.
    ShipItem* empty = showRow<ShipItem, ShipRowInfo>([](const ShipRowInfo& row) { return row.fits == 0; });
    ASSERT_NE(empty, nullptr);
    empty->selectShip();
    test::settle();
    EXPECT_EQ(browser->GetActiveStage(), 2);
    ASSERT_TRUE(empty->editorShown());
    EXPECT_EQ(empty->tcFitName->GetValue(), wxString::FromUTF8(empty->shipName + " fit"));
    empty->selectShip();  // a click on the row body cancels
    EXPECT_FALSE(empty->editorShown());
    // A scrolled list of ship rows places its rows without complaint from the toolkit.
    browser->lpane->Scroll(0, 200);
    test::settle();
    browser->lpane->Scroll(0, 0);

    // At stage 2 the switch hides ships without fits.
    browser->navpanel->ToggleEmptyGroupsView();
    EXPECT_EQ(browser->navpanel->btnSwitch->GetLabel(), "Show empty ship groups");
    ASSERT_TRUE(test::pumpUntil([&] { return infosOf<ShipRowInfo>().size() < allShips && ship("Rifter"); }));
    for (const auto& row : infosOf<ShipRowInfo>()) EXPECT_GT(row.fits, 0) << row.name;

    // At stage 1 it hides the groups without fits.
    browser->navpanel->OnHistoryReset();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 1 && group("Frigate"); }));
    for (const auto& row : infosOf<CategoryRowInfo>())
        EXPECT_TRUE(browser->model().categoryFitCache[row.groupID]) << row.name;
    const auto shown = infosOf<CategoryRowInfo>().size();
    browser->navpanel->ToggleEmptyGroupsView();
    EXPECT_EQ(browser->navpanel->btnSwitch->GetLabel(), "Hide empty ship groups");
    ASSERT_TRUE(test::pumpUntil([&] { return infosOf<CategoryRowInfo>().size() > shown; }));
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
    test::settle();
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

// A fit dragged with the real pointer from its browser row onto the projected page of the
// additions pane is projected onto the active fit: it shows in the projected list, and its
// stasis webifier slows the active fit as the statistics pane shows. The picture that followed
// the pointer is gone afterwards.
TEST_F(ShipBrowserRealData, FitDraggedOntoTheProjectedPageIsProjected) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto webifier = morvast::db::getItem(std::string_view("Stasis Webifier I"));
    ASSERT_TRUE(rifter && webifier);
    auto& fits = service::Fit::getInstance();
    const int target = fits.newFit(rifter->ID, std::string("Drag target"));
    const int webber = fits.newFit(rifter->ID, std::string("Drag webber"));
    made = {target, webber};
    ASSERT_TRUE(fitCommands::getCommandProcessor(webber).Submit(
        std::make_unique<fitCommands::GuiAddLocalModuleCommand>(webber, webifier->ID)));

    ASSERT_NO_FATAL_FAILURE(openBesideTheBrowser(target, rifter->ID, {webber, target}));
    auto* pane = frame->additionsPane;
    pane->select("Projected");
    auto* projected = pane->projectedPage;
    // Nothing projected yet: the list shows its hint.
    ASSERT_TRUE(test::pumpUntil([&] { return projected->GetItemCount() == 1; }));
    const int name = *projected->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    EXPECT_EQ(projected->objectCount(), 0u);
    EXPECT_EQ(projected->GetItemText(0, name).utf8_string(),
              "Drag an item or fit, or use right-click menu for wormhole effects");
    EXPECT_FALSE(projected->getTabExtraText().has_value());

    auto* misc = dynamic_cast<TargetingMiscViewMinimal*>(frame->statsPane->nameViewMap.at("targetingMiscViewMinimal"));
    ASSERT_NE(misc, nullptr);
    auto speed = [&] { return misc->labels[static_cast<std::size_t>(TargetingRow::Speed)]->GetLabel(); };
    ASSERT_TRUE(test::pumpUntil([&] { return !speed().empty() && speed() != "0 m/s"; }));
    const wxString before = speed();

    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    FitItem* row = fitRow(webber);
    const wxPoint start = row->ClientToScreen(wxPoint(60, row->GetClientSize().GetHeight() / 2));
    const wxPoint end = test::centreOf(projected);
    EXPECT_TRUE(test::pressAndCarry(start, end, [&] { return fitRow(webber)->dragWindow != nullptr; }))
        << "no picture followed the pointer";
    ASSERT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 1; })) << "the fit was not projected";
    EXPECT_EQ(projected->GetItemText(0, name).utf8_string(), "1x Drag webber (Rifter)");
    EXPECT_TRUE(test::pumpUntil([&] { return speed() != before; })) << "the speed stayed " << before;
    EXPECT_EQ(projected->getTabExtraText(), std::optional<std::string>(" (1)"));
    EXPECT_EQ(fitRow(webber)->dragWindow, nullptr);
    EXPECT_FALSE(fitRow(webber)->dragging);
    // The drop changed only the target: the dragged fit is not opened.
    EXPECT_EQ(frame->getActiveFit(), target);

    // Undo takes the projection away and the speed comes back.
    ASSERT_TRUE(fitCommands::getCommandProcessor(target).Undo());
    EXPECT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 0 && speed() == before; }));
}

// Renaming in the row's editor goes through the undoable rename; an empty or blank name keeps
// the fit's name. Deleting asks first even with the middle button held.
TEST_F(ShipBrowserRealData, FitRowRenamesAndAsksBeforeDeleting) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(rifter->ID, std::string("Rename me"));
    made = {fitID};
    wxQueueEvent(frame, new FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    wxQueueEvent(browser, new Stage3Selected(rifter->ID));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(fitID) != nullptr; }));

    // A blank name is refused, said in the main window's bar.
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);
    const std::string refused = "A fit's name cannot be blank: the fit keeps the name it had.";
    struct Case {
        const char* typed;
        const char* name;
        bool told;
    };
    const Case cases[] = {{"", "Rename me", true}, {"   ", "Rename me", true}, {"Brawler", "Brawler", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        bar->dismiss();
        FitItem* row = fitRow(fitID);
        row->renameBtnCB();
        ASSERT_TRUE(row->editorShown());
        EXPECT_EQ(row->tcFitName->GetValue().utf8_string(), row->fitName);
        row->tcFitName->ChangeValue(wxString::FromUTF8(c.typed));
        row->renameBtnCB();
        EXPECT_FALSE(row->editorShown());
        ASSERT_TRUE(test::pumpUntil([&] { return fitRow(fitID) && fitRow(fitID)->fitName == c.name; }));
        EXPECT_EQ(fits.getFit(fitID)->name, c.name);
        EXPECT_EQ(bar->IsShown() && bar->headline->GetLabel().utf8_string() == refused, c.told);
    }
    ASSERT_TRUE(frame->command().Undo());
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(fitID) && fitRow(fitID)->fitName == "Rename me"; }));

    // The confirmation comes whatever button is held; No keeps the fit.
    int asked = 0;
    class Answer : public wxModalDialogHook {
    public:
        explicit Answer(int& asked) : asked_(asked) {}
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                ++asked_;
                EXPECT_EQ(box->GetMessage(), "Do you really want to delete this fit?");
                return wxID_NO;
            }
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}

    private:
        int& asked_;
    } answer(asked);
    answer.Register();
    test::movePointerTo(test::centreOf(fitRow(fitID)));
    sim.MouseDown(wxMOUSE_BTN_MIDDLE);
    test::settle();
    fitRow(fitID)->deleteBtnCB();
    sim.MouseUp(wxMOUSE_BTN_MIDDLE);
    answer.Unregister();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(fits.getFit(fitID)) << "the fit was deleted without asking";
}

// The row's name editor takes no more characters than a fit's name may have: keys typed beyond
// them are refused (the toolkit tells each one, so the test knows they arrived), and Return
// renames the fit to what the editor holds.
TEST_F(ShipBrowserRealData, FitRowEditorTakesNoLongerName) {
    auto& fits = service::Fit::getInstance();
    int fitID = 0;
    ASSERT_NO_FATAL_FAILURE(listNewRifterFit("Long name", fitID));
    FitItem* row = fitRow(fitID);
    ASSERT_NO_FATAL_FAILURE(openRenameEditor(row));
    const std::string longest(morvast::kMaxFitNameLength, 'n');
    ASSERT_TRUE(test::typeInto(row->tcFitName, longest));
    int refused = 0;
    row->tcFitName->Bind(wxEVT_TEXT_MAXLEN, [&](wxCommandEvent& event) {
        ++refused;
        event.Skip();
    });
    wxUIActionSimulator sim;
    sim.Text("more");
    ASSERT_TRUE(test::pumpUntil([&] { return refused > 0 || row->tcFitName->GetValue().length() > longest.size(); },
                                test::kWaitLimit))
        << "the keys typed beyond the limit never reached the editor";
    EXPECT_EQ(row->tcFitName->GetValue().utf8_string(), longest);
    ASSERT_TRUE(test::pressKeyUntil(
        frame, WXK_RETURN, wxMOD_NONE, [&] { return fits.getFit(fitID)->name == longest && !row->editorShown(); },
        "Return in the name editor", 1));
}

// The ship row's New editor left empty or blank makes no fit: Return closes it and the main
// window's bar says why, as the rename editor does for a fit it leaves as it was.
TEST_F(ShipBrowserRealData, NewEditorMakesNoFitOfABlankName) {
    showFrigates();
    ASSERT_TRUE(test::activate(frame)) << "the window never became active";
    auto& fits = service::Fit::getInstance();
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);
    for (const char* typed : {"", "   "}) {
        SCOPED_TRACE(std::string("typed \"") + typed + "\"");
        bar->dismiss();
        ShipItem* rifter = ship("Rifter");
        ASSERT_NE(rifter, nullptr);
        const int rifterID = rifter->shipID;
        const auto before = fits.getFitsWithShip(rifterID).size();
        ASSERT_NO_FATAL_FAILURE(clickRowButton(
            rifter, rifter->newBtn, [&] { return rifter->editorShown() && rifter->tcFitName->HasFocus(); }, "a click on New"));
        ASSERT_TRUE(test::typeInto(rifter->tcFitName, typed));
        ASSERT_TRUE(test::pressKeyUntil(frame, WXK_RETURN, wxMOD_NONE, [&] { return !rifter->editorShown(); },
                                        "Return in the New editor", 1));
        test::settle();
        for (const auto& entry : fits.getFitsWithShip(rifterID))
            if (std::find(made.begin(), made.end(), entry.fitID) == made.end()) made.push_back(entry.fitID);
        EXPECT_EQ(fits.getFitsWithShip(rifterID).size(), before) << "a fit was made of a blank name";
        EXPECT_TRUE(bar->IsShown());
        EXPECT_EQ(bar->headline->GetLabel().utf8_string(), "A fit's name cannot be blank: no fit was made.");
        EXPECT_EQ(browser->GetActiveStage(), 2) << "the ships stay listed";
    }
}

// A name pasted (Ctrl+V) over the rename editor's selected old name that is longer than a fit's
// name may be: the editor holds its first 47 characters and "...", the main window's bar says so,
// and Return renames the fit to it. A paste that keeps within the limit goes in as the toolkit
// pastes it.
TEST_F(ShipBrowserRealData, RenameEditorCutsAPastedLongName) {
    auto& fits = service::Fit::getInstance();
    int fitID = 0;
    ASSERT_NO_FATAL_FAILURE(listNewRifterFit("Paste over me", fitID));
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);

    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += static_cast<char>('a' + i % 26);
    const std::string cut = sixty.substr(0, 47) + "...";
    // Wide characters: a note about them is wider than the bar, and still shows the new name.
    std::string cjk, cjkCut, emoji, emojiCut;
    for (int i = 0; i < 60; ++i) {
        const std::string han = wxString(wxUniChar(0x6230 + i)).utf8_string();  // 戰 and its neighbours
        const std::string face = wxString(wxUniChar(0x1F600 + i % 40)).utf8_string();
        cjk += han;
        emoji += face;
        if (i < 47) {
            cjkCut += han;
            emojiCut += face;
        }
    }
    cjkCut += "...";
    emojiCut += "...";
    auto told = [](const std::string& name, int length) {
        return "The fit name was cut to \"" + name + "\": it had " + std::to_string(length) +
               " characters, more than the 50 the game allows";
    };
    struct Case {
        std::string pasted;
        std::string name;
        std::string told;  // empty: the bar stays hidden
    };
    const Case cases[] = {
        {"Brawler", "Brawler", ""},
        {sixty, cut, told(cut, 60)},
        {cjk, cjkCut, told(cjkCut, 60)},
        {emoji, emojiCut, told(emojiCut, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        bar->dismiss();
        FitItem* row = fitRow(fitID);
        ASSERT_NE(row, nullptr);
        ASSERT_NO_FATAL_FAILURE(openRenameEditor(row));
        wxTextCtrl* editor = row->tcFitName;
        long from = 0, to = 0;
        editor->GetSelection(&from, &to);
        ASSERT_EQ(to - from, static_cast<long>(editor->GetLastPosition())) << "the old name is not all selected";
        ASSERT_TRUE(toClipboard(c.pasted));
        ASSERT_TRUE(test::pressKeyUntil(frame, 'V', wxMOD_CONTROL,
                                        [&] { return editor->GetValue() != wxString::FromUTF8(fits.getFit(fitID)->name); },
                                        "Ctrl+V in the rename editor", 1));
        test::settle();
        EXPECT_EQ(editor->GetValue().utf8_string(), c.name);
        EXPECT_EQ(bar->IsShown(), !c.told.empty());
        if (!c.told.empty()) {
            EXPECT_EQ(bar->headline->GetLabel().utf8_string(), c.told);
            // The whole note is seen, the new name in it: the headline lies inside the bar and
            // the window, and is as tall as the lines the note takes at its width.
            ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); }));
            wxStaticText* line = bar->headline;
            wxClientDC dc(line);
            dc.SetFont(line->GetFont());
            const wxSize oneLine = dc.GetTextExtent(wxString::FromUTF8(c.told));
            auto linesShown = [&] { return line->GetSize().y / std::max(oneLine.y, 1); };
            auto linesNeeded = [&] { return (oneLine.x + line->GetSize().x - 1) / std::max(line->GetSize().x, 1); };
            EXPECT_TRUE(test::pumpUntil([&] { return linesShown() >= linesNeeded(); }))
                << "the note takes " << oneLine.x << " pixels on one line, the headline is " << line->GetSize().x
                << " wide and shows " << linesShown() << " lines of " << oneLine.y << " pixels";
            const wxRect seen = bar->GetScreenRect().Intersect(frame->GetScreenRect());
            EXPECT_TRUE(seen.Contains(line->GetScreenRect()))
                << "the headline reaches past the bar or the window: " << line->GetScreenRect().x << ","
                << line->GetScreenRect().y << " " << line->GetSize().x << "x" << line->GetSize().y;
        }
        ASSERT_TRUE(test::pressKeyUntil(
            frame, WXK_RETURN, wxMOD_NONE, [&] { return fits.getFit(fitID)->name == c.name && !row->editorShown(); },
            "Return in the rename editor", 1));
        ASSERT_TRUE(test::pumpUntil([&] { return fitRow(fitID) && fitRow(fitID)->fitName == c.name; }));
    }
}

// The projected and command pages as a player uses them: a fit dropped three times is one row
// of three copies; a double click takes one copy away, with Alt all of them. A fit dropped on
// the command page gives its bonuses; its state icon switches them off and Delete removes it;
// dropping it again while it is there changes nothing.
TEST_F(ShipBrowserRealData, ProjectedAndCommandPagesTakeDroppedFits) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int target = fits.newFit(rifter->ID, std::string("Pages target"));
    const int other = fits.newFit(rifter->ID, std::string("Pages other"));
    made = {target, other};
    ASSERT_NO_FATAL_FAILURE(openBesideTheBrowser(target, rifter->ID, {other, target}));
    auto* pane = frame->additionsPane;
    auto* projected = pane->projectedPage;
    auto* command = pane->gangPage;
    auto names = [](AdditionListView* list) {
        const int column = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
        std::vector<std::string> out;
        for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(list->GetItemText(row, column).utf8_string());
        return out;
    };
    using Names = std::vector<std::string>;

    pane->select("Projected");
    for (int copies = 1; copies <= 3; ++copies) {
        dragRowOnto(fitRow(other), projected);
        ASSERT_TRUE(test::pumpUntil([&] { return names(projected) == Names{std::to_string(copies) + "x Pages other (Rifter)"}; }))
            << "drop " << copies << ": " << ::testing::PrintToString(names(projected));
    }
    const int name = *projected->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    test::movePointerTo(test::cellOnScreen(projected, 0, name));
    sim.MouseDblClick();
    EXPECT_TRUE(test::pumpUntil([&] { return names(projected) == Names{"2x Pages other (Rifter)"}; }))
        << ::testing::PrintToString(names(projected));
    // The next pair a few pixels aside, as a hand moves: further than the toolkit's double-click
    // distance (5 pixels), so that it does not take the first click for the third of the pair
    // before, however soon it comes.
    test::movePointerTo(test::cellOnScreen(projected, 0, name) + wxPoint(12, 0));
    sim.KeyDown(WXK_ALT);
    EXPECT_TRUE(test::pumpUntil([] { return wxGetKeyState(WXK_ALT); })) << "Alt never went down";
    test::settle();
    sim.MouseDblClick();
    // Alt is held until the double click has done what it does.
    EXPECT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 0; })) << "Alt left copies behind";
    sim.KeyUp(WXK_ALT);
    test::pumpUntil([] { return !wxGetKeyState(WXK_ALT); });
    test::settle();
    EXPECT_EQ(names(projected), (Names{"Drag an item or fit, or use right-click menu for wormhole effects"}));

    pane->select("Command");
    ASSERT_TRUE(test::pumpUntil([&] { return names(command) == Names{"Drag a fit to this area"}; }));
    dragRowOnto(fitRow(other), command);
    ASSERT_TRUE(test::pumpUntil([&] { return names(command) == Names{"Pages other (Rifter)"}; }))
        << ::testing::PrintToString(names(command));
    EXPECT_EQ(command->getTabExtraText(), std::optional<std::string>(" (1)"));
    auto link = [&] { return fits.getFit(other)->getCommandInfo(target); };
    ASSERT_NE(link(), nullptr);
    EXPECT_TRUE(link()->active);
    // Dropped again: refused, still one row.
    dragRowOnto(fitRow(other), command);
    test::settle();
    EXPECT_EQ(names(command), (Names{"Pages other (Rifter)"}));

    const int state = *command->getColIndex(ViewColumn::getColumn("State").classKey);
    test::movePointerTo(test::cellOnScreen(command, 0, state));
    sim.MouseClick();
    EXPECT_TRUE(test::pumpUntil([&] { return link() && !link()->active; })) << "the state icon left the bonuses on";
    EXPECT_TRUE(test::pumpUntil([&] { return !command->getTabExtraText().has_value(); }));

    test::movePointerTo(test::cellOnScreen(command, 0, *command->getColIndex(ViewColumn::getColumn("Base Name").classKey)));
    sim.MouseClick();
    // (The keys of a list go to its inner window.)
    auto keysInList = [&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == command || focus->GetParent() == command);
    };
    ASSERT_TRUE(test::pumpUntil([&] { return command->GetSelectedItemCount() == 1 && keysInList(); }))
        << "the click did not select the command fit's row";
    test::settle();
    sim.Char(WXK_DELETE);
    EXPECT_TRUE(test::pumpUntil([&] { return command->objectCount() == 0; })) << "Delete left the command fit";
    EXPECT_EQ(link(), nullptr);
}

// A fit pasted with Ctrl+V keeps its date when another fit is opened into its tab with a click
// on the other's browser row, and the browser lists it with that date; notes typed into it are
// stored, and date it, when the other fit is opened again.
TEST_F(ShipBrowserRealData, OpeningAnotherFitInItsTabLeavesAPastedFitsDate) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int other = fits.newFit(rifter->ID, std::string("Dated other"));
    made = {other};
    ASSERT_NO_FATAL_FAILURE(openBesideTheBrowser(other, rifter->ID, {other}));

    ASSERT_TRUE(toClipboard("[Rifter, Dated paste]\nDamage Control I\n\n1MN Afterburner I\n\n200mm AutoCannon I\n"));
    ASSERT_TRUE(test::activate(frame)) << "the window never became active";
    frame->fitMultiSwitch->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == frame->fitMultiSwitch || frame->fitMultiSwitch->IsDescendant(focus));
    })) << "the fit tabs never got the keys";
    sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() && *frame->getActiveFit() != other; }))
        << "the pasted fit did not open";
    const int pasted = *frame->getActiveFit();
    made.push_back(pasted);
    ASSERT_TRUE(test::settle());
    const StoredFit before = storedFit(pasted);
    ASSERT_TRUE(before.stored) << "the pasted fit was not stored";

    wxQueueEvent(browser, new Stage3Selected(rifter->ID));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(pasted) && fitRow(other); }));
    const std::string listed = fitRow(pasted)->timestamp;
    ASSERT_NO_FATAL_FAILURE(openByClick(other));
    EXPECT_EQ(storedFit(pasted).modified, before.modified) << "opening another fit dated the pasted one";
    EXPECT_EQ(storedFit(pasted).notes, before.notes);
    wxQueueEvent(browser, new Stage3Selected(rifter->ID));
    ASSERT_TRUE(test::pumpUntil([&] { return fitRow(pasted) && fitRow(other); }));
    EXPECT_EQ(fitRow(pasted)->timestamp, listed) << "the browser lists the pasted fit with another date";

    // Notes typed into the pasted fit are an edit: stored and dated at the next switch.
    ASSERT_NO_FATAL_FAILURE(openByClick(pasted));
    NotesView* notes = frame->additionsPane->notes;
    frame->additionsPane->select("Notes");
    ASSERT_TRUE(test::clickOn(notes->editNotes, [&] { return notes->editNotes->HasFocus(); }, "the notes take the keys"));
    sim.Text("webs first");
    ASSERT_TRUE(test::pumpUntil([&] { return notes->text() == "webs first"; })) << notes->text();
    ASSERT_NO_FATAL_FAILURE(openByClick(other));
    const StoredFit edited = storedFit(pasted);
    EXPECT_EQ(edited.notes, std::optional<std::string>("webs first"));
    EXPECT_NE(edited.modified, before.modified) << "the notes' edit left the pasted fit's date";
}

// The Projected tab counts what is projected onto the active fit. A fit dragged onto it with
// the real pointer beside a projected stasis webifier counts one more; deleted with its browser
// row's button, it leaves the list and the tab's count goes down again.
TEST_F(ShipBrowserRealData, DeletingAProjectedFitLowersTheProjectedTabsCount) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto webifier = morvast::db::getItem(std::string_view("Stasis Webifier I"));
    ASSERT_TRUE(rifter && webifier);
    auto& fits = service::Fit::getInstance();
    const int target = fits.newFit(rifter->ID, std::string("Count target"));
    const int projectedFit = fits.newFit(rifter->ID, std::string("Count projected"));
    made = {target, projectedFit};
    ASSERT_TRUE(fitCommands::getCommandProcessor(target).Submit(
        std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(target, webifier->ID)));

    ASSERT_NO_FATAL_FAILURE(openBesideTheBrowser(target, rifter->ID, {projectedFit, target}));
    AdditionsPane* pane = frame->additionsPane;
    pane->select("Projected");
    ProjectedView* projected = pane->projectedPage;
    const auto projectedTab = std::find(AdditionsPane::PANES.begin(), AdditionsPane::PANES.end(), "Projected") -
                              AdditionsPane::PANES.begin();
    auto tabLabel = [&] {
        return pane->notebook->tabs_container->tabs[static_cast<std::size_t>(projectedTab)]->text().utf8_string();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return tabLabel() == "Projected (1)"; })) << tabLabel();

    dragRowOnto(fitRow(projectedFit), projected);
    ASSERT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 2; })) << "the fit was not projected";
    ASSERT_TRUE(test::pumpUntil([&] { return tabLabel() == "Projected (2)"; })) << tabLabel();

    test::MessageBoxAnswers answers(wxID_YES);
    FitItem* row = fitRow(projectedFit);
    const auto bin = test::rowButtonOnScreen(row, row->deleteBtn);
    ASSERT_TRUE(bin) << "the row never drew its buttons";
    ASSERT_TRUE(test::clickAt(*bin, [&] { return !fits.getFit(projectedFit); }, "a click on the row's delete button"));
    EXPECT_EQ(answers.messages, std::vector<std::string>{"Do you really want to delete this fit?"});
    EXPECT_TRUE(test::pumpUntil([&] { return projected->objectCount() == 1; })) << "the deleted fit is still listed";
    EXPECT_TRUE(test::pumpUntil([&] { return tabLabel() == "Projected (1)"; })) << tabLabel();
    EXPECT_EQ(frame->getActiveFit(), target);
}

}  // namespace
