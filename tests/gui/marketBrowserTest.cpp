// The market browser on the real game data under a virtual X server: the tree's top level,
// its lazy expansion, a search typed into the field and answered by the search worker, a
// jump to an item's group, and the hand-over of an item to the active fit by activating its
// row and by the Alt+digit shortcut. Also the search field's own events.
#include "gui/altrixApp.h"
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinMarketBrowser/marketTree.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/utils/draw.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class MarketBrowserRealData : public test::MainWindowFixture {
protected:
    MarketBrowserRealData() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        browser = frame->marketBrowser;
        ASSERT_NE(browser, nullptr);
        frame->Bind(ITEM_SELECTED, &MarketBrowserRealData::record, this);
    }
    void TearDown() override {
        if (MainFrame::getInstanceIfAny()) frame->Unbind(ITEM_SELECTED, &MarketBrowserRealData::record, this);
        MainWindowFixture::TearDown();
    }

    void record(ItemSelected& event) {
        selected.push_back({event.itemID, event.allowBatch});
        event.Skip();
    }

    // The row of the list that shows the item (-1 when none does).
    long rowOf(int itemID) const {
        const auto& active = browser->itemView->active;
        for (std::size_t i = 0; i < active.size(); ++i)
            if (active[i]->ID == itemID) return static_cast<long>(i);
        return -1;
    }

    std::vector<int> shownIDs() const {
        std::vector<int> ids;
        for (const auto& item : browser->itemView->active) ids.push_back(item->ID);
        return ids;
    }

    // Searches the way the field does when Enter is pressed, and waits for the worker's answer.
    long searchFor(const std::string& text, int itemID) {
        browser->sendSearch(wxString::FromUTF8(text));
        EXPECT_EQ(browser->mode(), market::Mode::Search);
        EXPECT_TRUE(test::pumpUntil([&] { return rowOf(itemID) >= 0; })) << text;
        return rowOf(itemID);
    }

    // Activates a row as a double click or Enter does.
    void activate(long row) {
        auto* list = browser->itemView;
        list->unselectAll();
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = row;
        list->GetEventHandler()->ProcessEvent(event);
    }

    struct Selected {
        int itemID;
        bool allowBatch;
        bool operator==(const Selected&) const = default;
    };

    MarketBrowser* browser = nullptr;
    std::vector<Selected> selected;
};

TEST_F(MarketBrowserRealData, TheTreeListsTheRootGroupsByNameThenTheTwoSpecialEntries) {
    auto* tree = browser->marketView;
    std::vector<std::string> names;
    std::vector<std::optional<int>> data;
    wxTreeItemIdValue cookie;
    for (auto node = tree->GetFirstChild(tree->root, cookie); node.IsOk(); node = tree->GetNextChild(tree->root, cookie)) {
        names.push_back(tree->GetItemText(node).utf8_string());
        data.push_back(tree->nodeData(node));
    }
    auto roots = service::Market::getInstance().getMarketRoot();
    ASSERT_FALSE(roots.empty());
    ASSERT_EQ(names.size(), roots.size() + 2);
    EXPECT_EQ(names[names.size() - 2], "Recently Used Items");
    EXPECT_EQ(names.back(), "Charges For Active Fit");
    EXPECT_EQ(data[data.size() - 2], market::RECENTLY_USED_MODULES);
    EXPECT_EQ(data.back(), market::CHARGES_FOR_FIT);
    std::vector<std::string> groupNames(names.begin(), names.end() - 2);
    EXPECT_TRUE(std::is_sorted(groupNames.begin(), groupNames.end()));
    std::vector<int> shownRoots, expectedRoots;
    for (std::size_t i = 0; i + 2 < data.size(); ++i) shownRoots.push_back(data[i].value_or(0));
    for (const auto& g : roots) expectedRoots.push_back(g->ID);
    std::sort(shownRoots.begin(), shownRoots.end());
    std::sort(expectedRoots.begin(), expectedRoots.end());
    EXPECT_EQ(shownRoots, expectedRoots);

    // Every root group waits with a placeholder; its first expansion reads its children once.
    auto first = tree->GetFirstChild(tree->root, cookie);
    wxTreeItemIdValue inner;
    EXPECT_TRUE(tree->isPlaceholder(tree->GetFirstChild(first, inner)));
    tree->Expand(first);
    const auto children = tree->GetChildrenCount(first, false);
    EXPECT_GT(children, 0u);
    EXPECT_FALSE(tree->isPlaceholder(tree->GetFirstChild(first, inner)));
    tree->Collapse(first);
    tree->Expand(first);
    EXPECT_EQ(tree->GetChildrenCount(first, false), children);

    // An open group below it is closed again after its parent is collapsed and reopened.
    wxTreeItemId deeper;
    for (auto node = tree->GetFirstChild(first, inner); node.IsOk(); node = tree->GetNextChild(first, inner))
        if (tree->ItemHasChildren(node)) deeper = node;
    ASSERT_TRUE(deeper.IsOk());
    tree->Expand(deeper);
    EXPECT_TRUE(tree->IsExpanded(deeper));
    tree->Collapse(first);
    tree->Expand(first);
    EXPECT_FALSE(tree->IsExpanded(deeper));
}

TEST_F(MarketBrowserRealData, ASearchListsTheItemAndActivatingItsRowHandsItToTheActiveFit) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && autocannon);

    const long row = searchFor("200mm AutoCannon I", autocannon->ID);
    ASSERT_GE(row, 0);

    // No fit is active in the blank tab: activation posts nothing, Alt+1 posts regardless.
    ASSERT_FALSE(frame->getActiveFit().has_value());
    activate(row);
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(selected.empty());
    ASSERT_TRUE(browser->selectNth(1));
    ASSERT_TRUE(test::pumpUntil([&] { return !selected.empty(); }));
    EXPECT_EQ(selected, (std::vector<Selected>{{browser->itemView->active[0]->ID, false}}));
    EXPECT_FALSE(browser->selectNth(static_cast<int>(browser->itemView->active.size()) + 1));
    selected.clear();

    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Market test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    activate(rowOf(autocannon->ID));
    ASSERT_TRUE(test::pumpUntil([&] { return !selected.empty(); }));
    EXPECT_EQ(selected, (std::vector<Selected>{{autocannon->ID, true}}));

    // The fitting view took it: the fit now carries the turret.
    auto hasTurret = [&] {
        auto fit = service::Fit::getInstance().getFit(fitID);
        if (!fit) return false;
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty() && m->gameItem()->ID == autocannon->ID) return true;
        return false;
    };
    EXPECT_TRUE(test::pumpUntil(hasTurret));
    EXPECT_EQ(browser->itemView->dragPayload(rowOf(autocannon->ID)), "market:" + std::to_string(autocannon->ID));

    // With the shortcut and slot-colour options on, the first rows carry their Alt number and
    // a turret row the high-slot colour.
    auto options = service::Fit::getInstance().serviceFittingOptions();
    options->set("showMarketShortcuts", true);
    options->set("colorFitBySlot", true);
    browser->model->filterItemStore();
    const long turretRow = rowOf(autocannon->ID);
    auto nameColumn = browser->itemView->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());
    EXPECT_EQ(browser->itemView->GetItemText(0, *nameColumn).utf8_string(),
              market::shortcutName(1, browser->itemView->active[0]->name));
    if (turretRow < 9) {
        EXPECT_EQ(browser->itemView->GetItemText(turretRow, *nameColumn).utf8_string(),
                  market::shortcutName(static_cast<int>(turretRow) + 1, autocannon->name));
    }
    if (!isDark()) {
        EXPECT_EQ(browser->itemView->GetItemBackgroundColour(turretRow), wxColour(235, 204, 209));
    }
    options->set("showMarketShortcuts", false);
    options->set("colorFitBySlot", false);
    browser->model->filterItemStore();
    EXPECT_EQ(browser->itemView->GetItemText(0, *nameColumn).utf8_string(), browser->itemView->active[0]->name);

    // The cancel button ends the search: the list empties and late answers are ignored.
    wxQueueEvent(browser->search, new PlainEvent(CancelButton));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->mode() == market::Mode::Normal; }));
    EXPECT_TRUE(browser->itemView->active.empty());
    EXPECT_TRUE(browser->search->GetValue().IsEmpty());
}

TEST_F(MarketBrowserRealData, TypedTextIsSearchedAfterTheDelayAndTwoLettersFindNothing) {
    browser->search->SetValue("20");
    ASSERT_TRUE(test::pumpUntil([&] { return browser->mode() == market::Mode::Search; }));
    ASSERT_TRUE(test::settle());
    EXPECT_TRUE(browser->itemView->active.empty());

    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(autocannon);
    browser->search->SetValue("200mm AutoCannon");
    EXPECT_TRUE(test::pumpUntil([&] { return rowOf(autocannon->ID) >= 0; }));
}

// The player scrolled down a long list of results and typed a new search: its results show
// from the first row.
TEST_F(MarketBrowserRealData, ANewSearchShowsItsResultsFromTheFirstRow) {
    frame->notebookBrowsers->SetSelection(0);
    auto* list = browser->itemView;
    auto plate = morvast::db::getItem(std::string_view("1600mm Steel Plates I"));
    ASSERT_TRUE(plate);
    ASSERT_TRUE(test::typeInto(browser->search->EditBox, "plate"));
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf(plate->ID) >= 0; }));
    ASSERT_GT(list->GetItemCount(), list->GetCountPerPage() + 5) << "a list longer than the view";
    list->EnsureVisible(list->GetItemCount() - 1);
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetTopItem() > 0; }));

    auto shield = morvast::db::getItem(std::string_view("Large Shield Extender I"));
    ASSERT_TRUE(shield);
    ASSERT_TRUE(test::typeInto(browser->search->EditBox, "shield"));
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf(shield->ID) >= 0; }));
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(list->GetTopItem(), 0);
}

// A jargon term with a tech level typed as players type it: "hml" lists the heavy missile
// launchers of both levels, "hml 2" the Heavy Missile Launcher II alone and "hml 1" the first;
// the level is a word of its own, so "ac 2" lists no autocannon with a 2 inside a word of its
// name ("200mm", "125mm") that is of the first level.
TEST_F(MarketBrowserRealData, TypedTechLevelsFindTheirItems) {
    frame->notebookBrowsers->SetSelection(0);
    struct Case {
        const char* typed;
        std::vector<std::string> listed, notListed;
    };
    const std::string first = "Heavy Missile Launcher I", second = "Heavy Missile Launcher II";
    const std::vector<std::string> firstLevelCannons = {"200mm AutoCannon I", "200mm Light 'Scout' Autocannon I",
                                                        "200mm Light 'Jolt' Autocannon I", "125mm Gatling AutoCannon I"};
    const Case cases[] = {
        {"hml", {first, second}, {}},
        {"hml 2", {second}, {first}},
        {"hml 1", {first}, {second}},
        {"HML II", {second}, {first}},
        {"ac 2", {"200mm AutoCannon II", "125mm Gatling AutoCannon II"}, firstLevelCannons},
        {"200mm ac 2", {"200mm AutoCannon II"}, firstLevelCannons},
    };
    auto idOf = [](const std::string& name) {
        auto item = morvast::db::getItem(std::string_view(name));
        EXPECT_TRUE(item) << name;
        return item ? item->ID : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<int> listed, notListed;
        for (const auto& name : c.listed) listed.push_back(idOf(name));
        for (const auto& name : c.notListed) notListed.push_back(idOf(name));
        auto shown = [&](const std::vector<int>& ids, bool wanted) {
            return std::all_of(ids.begin(), ids.end(), [&](int id) { return (rowOf(id) >= 0) == wanted; });
        };
        ASSERT_TRUE(test::typeInto(browser->search->EditBox, c.typed));
        // The list answers the text typed: what it must show is there (no earlier list holds
        // all of it), and then nothing it must not show.
        EXPECT_TRUE(test::pumpUntil([&] { return shown(listed, true) && shown(notListed, false); }))
            << [&] {
                   std::string why;
                   for (std::size_t i = 0; i < listed.size(); ++i)
                       if (rowOf(listed[i]) < 0) why += "not listed: " + c.listed[i] + "\n";
                   for (std::size_t i = 0; i < notListed.size(); ++i)
                       if (rowOf(notListed[i]) >= 0) why += "listed: " + c.notListed[i] + "\n";
                   return why;
               }();
    }
}

TEST_F(MarketBrowserRealData, AJumpOpensTheItemsGroupAndListsIt) {
    auto autocannon = service::Market::getInstance().getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(autocannon);
    auto group = service::Market::getInstance().getMarketGroupByItem(autocannon);
    ASSERT_TRUE(group);

    browser->jump(autocannon);
    auto selection = browser->marketView->selectedNode();
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->data, group->ID);
    EXPECT_FALSE(selection->hasChildren);
    EXPECT_EQ(browser->mode(), market::Mode::Normal);
    EXPECT_GE(rowOf(autocannon->ID), 0);
    // Every group on the way down is open.
    for (auto node = browser->marketView->GetItemParent(browser->marketView->GetSelection());
         node.IsOk() && node != browser->marketView->root; node = browser->marketView->GetItemParent(node))
        EXPECT_TRUE(browser->marketView->IsExpanded(node));

    // A plain click on another tab shows only that tab's items, and the buttons say so.
    MetaButton* other = nullptr;
    for (auto* button : browser->metaButtons)
        if (button != browser->normal && button->IsEnabled()) other = button;
    ASSERT_NE(other, nullptr) << "the turret's group has variants of several tabs";
    other->SetValue(!other->GetValue());
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, other->GetId());
    click.SetEventObject(other);
    other->GetEventHandler()->ProcessEvent(click);
    for (auto* button : browser->metaButtons) {
        EXPECT_EQ(button->GetValue(), button == other) << button->metaName;
        EXPECT_EQ(button->userSelected(), button == other) << button->metaName;
    }
    const auto& market = service::Market::getInstance();
    const auto& tabs = market.META_MAP;
    auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const auto& t) { return t.first == other->metaName; });
    ASSERT_NE(tab, tabs.end());
    EXPECT_FALSE(browser->itemView->active.empty());
    for (const auto& item : browser->itemView->active)
        EXPECT_TRUE(tab->second.count(market.getMetaGroupIdByItem(item))) << item->name;
    EXPECT_EQ(rowOf(autocannon->ID), -1);

    // A tree selection of the recently used items switches the mode.
    wxTreeItemIdValue cookie;
    wxTreeItemId recent;
    for (auto node = browser->marketView->GetFirstChild(browser->marketView->root, cookie); node.IsOk();
         node = browser->marketView->GetNextChild(browser->marketView->root, cookie))
        if (browser->marketView->nodeData(node) == market::RECENTLY_USED_MODULES) recent = node;
    ASSERT_TRUE(recent.IsOk());
    browser->marketView->SelectItem(recent);
    EXPECT_EQ(browser->mode(), market::Mode::Recent);
}

TEST_F(MarketBrowserRealData, ASearchLeavesTheTreeWithoutASelectionSoWildcardsKeepTheResults) {
    auto autocannon = service::Market::getInstance().getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(autocannon);
    browser->jump(autocannon);
    const wxTreeItemId groupNode = browser->marketView->GetSelection();
    ASSERT_TRUE(groupNode.IsOk());

    ASSERT_GE(searchFor("200mm AutoCannon I", autocannon->ID), 0);
    EXPECT_FALSE(browser->marketView->selectedNode().has_value());
    const auto results = shownIDs();

    // Only wildcards: the list reloads from the tree, which has nothing selected, so the
    // search results stay.
    browser->sendSearch("**");
    EXPECT_EQ(browser->mode(), market::Mode::Normal);
    EXPECT_EQ(shownIDs(), results);

    // Choosing the group it showed before the search lists that group again.
    browser->sendSearch("200mm AutoCannon I");
    EXPECT_EQ(browser->mode(), market::Mode::Search);
    browser->marketView->SelectItem(groupNode);
    EXPECT_EQ(browser->mode(), market::Mode::Normal);
    auto selection = browser->marketView->selectedNode();
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->data, service::Market::getInstance().getMarketGroupByItem(autocannon)->ID);
}

// ---- the search field's events --------------------------------------------------------------

class SearchFieldEvents : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiSession();
        window = new wxFrame(nullptr, wxID_ANY, "search field");
        field = new SearchBox(window);
        window->Show();
        for (auto type : {TextTyped, TextEnter, SearchButton, CancelButton})
            field->Bind(type, [this, type](PlainEvent&) { ++counts[type]; });
        test::settle();
        counts.clear();
    }
    void TearDown() override {
        window->Destroy();
        test::settle();
    }

    wxFrame* window = nullptr;
    SearchBox* field = nullptr;
    std::map<wxEventType, int> counts;
};

TEST_F(SearchFieldEvents, SettingTheTextRaisesTextTypedButChangingItDoesNot) {
    struct Case {
        const char* what;
        std::function<void(SearchBox&)> act;
        int typed;
    };
    const Case cases[] = {
        {"SetValue", [](SearchBox& f) { f.SetValue("rifter"); }, 1},
        {"ChangeValue", [](SearchBox& f) { f.ChangeValue("rifter"); }, 0},
        {"Clear", [](SearchBox& f) { f.Clear(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        field->ChangeValue("x");
        ASSERT_TRUE(test::settle());
        counts.clear();
        c.act(*field);
        ASSERT_TRUE(test::settle());
        EXPECT_EQ(counts[TextTyped], c.typed);
    }
    EXPECT_TRUE(field->IsSearchButtonVisible());
    EXPECT_TRUE(field->IsCancelButtonVisible());
    EXPECT_EQ(field->GetDescriptiveText(), "Search");
}

TEST_F(SearchFieldEvents, AClickOnAButtonPostsItsEvent) {
    const auto sizes = field->GetButtonsSize();
    if (sizes.first.GetWidth() == 0 || sizes.second.GetWidth() == 0)
        GTEST_SKIP() << "The button images are missing from the image folder";
    window->SetClientSize(300, 40);
    field->SetSize(0, 0, 300, 24);
    field->Refresh();
    field->Update();
    ASSERT_TRUE(test::settle());
    struct Case {
        const char* what;
        bool search;  // else the cancel button
        wxEventType posted;
    };
    const Case cases[] = {
        {"search button", true, SearchButton},
        {"cancel button", false, CancelButton},
    };
    wxUIActionSimulator sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        counts.clear();
        // The button where it is now: the frame fills its client area with its only child, so a
        // window manager that sizes the frame late moves the cancel button (at the right end).
        ASSERT_TRUE(test::awaitLaidOut(field));
        const auto [searchAt, cancelAt] = field->GetButtonsPos();
        const wxPoint2DDouble at = c.search ? searchAt : cancelAt;
        const wxSize size = c.search ? sizes.first : sizes.second;
        const wxPoint centre(static_cast<int>(at.m_x) + size.GetWidth() / 2,
                             static_cast<int>(at.m_y) + size.GetHeight() / 2);
        test::movePointerTo(field->ClientToScreen(centre));
        sim.MouseClick();
        EXPECT_TRUE(test::pumpUntil([&] { return counts[c.posted] == 1; }))
            << "clicked at " << centre.x << ", " << centre.y << " of a field " << field->GetSize().x << " wide";
        EXPECT_EQ(counts[SearchButton] + counts[CancelButton], 1);
        EXPECT_FALSE(field->presses().searchPressed || field->presses().cancelPressed);
    }
}

TEST_F(SearchFieldEvents, LosingTheMouseWhileAButtonIsHeldUnpressesItAndPostsNothing) {
    const auto sizes = field->GetButtonsSize();
    if (sizes.first.GetWidth() == 0) GTEST_SKIP() << "The button images are missing from the image folder";
    window->SetClientSize(300, 40);
    field->SetSize(0, 0, 300, 24);
    field->Refresh();
    field->Update();
    ASSERT_TRUE(test::settle());
    const wxPoint2DDouble at = field->GetButtonsPos().first;
    const wxPoint centre(static_cast<int>(at.m_x) + sizes.first.GetWidth() / 2,
                         static_cast<int>(at.m_y) + sizes.first.GetHeight() / 2);

    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(centre);
    down.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(down);
    ASSERT_TRUE(field->presses().searchPressed);

    // Another window takes the mouse (a dialog, a window switch): the field must answer the
    // loss, or the toolkit complains, and the button must not stay down.
    wxMouseCaptureLostEvent lost(field->GetId());
    lost.SetEventObject(field);
    EXPECT_TRUE(field->GetEventHandler()->ProcessEvent(lost));
    EXPECT_FALSE(field->presses().searchPressed);
    if (field->HasCapture()) field->ReleaseMouse();

    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(centre);
    up.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(up);
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(counts[SearchButton], 0);
}

TEST_F(SearchFieldEvents, CtrlBackspaceDeletesTheWordBeforeTheCaret) {
    field->ChangeValue("200mm autocannon  ");
    field->EditBox->SetInsertionPointEnd();
    field->EditBox->SetFocus();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_BACK;
    key.SetRawControlDown(true);
    key.SetControlDown(true);
    key.SetEventObject(field->EditBox);
    field->EditBox->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(field->GetValue(), "200mm ");
    EXPECT_EQ(field->EditBox->GetInsertionPoint(), 6);
}

}  // namespace

namespace {

// The pointer on a market row whose name the column cuts: the row's tooltip holds the whole
// name, its own (the Gunslinger rows differ only past the cut); on a name that fits, no tooltip.
TEST_F(MarketBrowserRealData, ThePointerOnACutNameShowsTheWholeName) {
    if (frame->IsMaximized()) frame->Maximize(false);
    frame->SetSize(1000, 700);  // the window's default size
    ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == wxSize(1000, 700); }));
    frame->notebookBrowsers->SetSelection(0);
    ItemView* list = browser->itemView;
    const auto nameColumn = list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn);
    wxWindow* rows = list->rowsWindow();
    // Whether the row's name is cut (with the cell's margins): by its column, or by the list's
    // right edge where the column reaches past it.
    auto cut = [&](long row) {
        wxRect cell;
        EXPECT_TRUE(list->GetSubItemRect(row, *nameColumn, cell));
        const int left = list->ClientToScreen(cell.GetPosition()).x;
        const int right = rows->GetScreenPosition().x + rows->GetClientSize().x;
        const int room = std::min(cell.width, right - left);
        return rows->GetTextExtent(list->GetItemText(row, *nameColumn)).x + 10 > room;
    };
    // The pointer over the row's name cell until the rows show `tip` (a first motion into a new
    // cell may only take the old tooltip away).
    auto hoverShows = [&](long row, const wxString& tip) {
        const wxPoint cell = test::cellOnScreen(list, row, *nameColumn);
        for (int step = 0; step < 6; ++step) {
            test::movePointerTo(cell + wxPoint(step % 3, 0));
            if (test::pumpUntil([&] { return rows->GetToolTipText() == tip; }, test::tryWait(step, 6, 1s))) return true;
        }
        return false;
    };
    struct Case {
        const char* search;
        const char* listed;  // a name the search lists
        bool cutNames;
    };
    const Case cases[] = {
        {"Eifyr and Co. 'Gunslinger'", "Eifyr and Co. 'Gunslinger' Small Projectile Turret SP-601", true},
        {"200mm AutoCannon", "200mm AutoCannon I", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        browser->sendSearch(wxString::FromUTF8(c.search));
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                return list->GetItemCount() == static_cast<int>(list->active.size()) &&
                       std::any_of(list->active.begin(), list->active.end(),
                                   [&](const auto& item) { return item->name == c.listed; });
            }));
        test::settle();
        ASSERT_TRUE(test::activate(list));
        int checked = 0;
        std::set<wxString> tips;
        for (long row = 0; row < list->GetItemCount() && checked < 3; ++row) {
            wxRect rect;
            if (!list->GetItemRect(row, rect) || rect.GetBottom() >= list->GetClientSize().y) break;  // out of sight
            const wxString name = wxString::FromUTF8(list->active[static_cast<std::size_t>(row)]->name);
            if (cut(row) != c.cutNames) continue;
            ++checked;
            const wxString expected = c.cutNames ? name : wxString();
            EXPECT_TRUE(hoverShows(row, expected))
                << "over \"" << list->GetItemText(row, *nameColumn) << "\" the tooltip is \"" << rows->GetToolTipText()
                << "\", not \"" << expected << "\"";
            if (c.cutNames) tips.insert(rows->GetToolTipText());
        }
        EXPECT_GT(checked, 0) << (c.cutNames ? "no name is cut at this width" : "every name is cut at this width");
        if (c.cutNames) {
            EXPECT_EQ(tips.size(), static_cast<std::size_t>(checked)) << "two rows show the same tooltip";
        }
    }
}

}  // namespace

