// The additions pane on the real game data under a virtual X server: a Rifter fit with two
// drone stacks and cargo opened in a tab; after the fit changes the pane's drone and cargo
// pages list what the fit holds and the tab titles carry their counts.
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/fitCommands/command.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class AdditionsPaneRealData : public test::MainWindowFixture {
protected:
    AdditionsPaneRealData() : MainWindowFixture(test::GameData::Real) {}

    // The texts of the "Base Name" column of a page, row by row.
    static std::vector<std::string> names(AdditionListView* page) {
        std::vector<std::string> out;
        auto column = page->getColIndex(ViewColumn::getColumn("Base Name").classKey);
        EXPECT_TRUE(column.has_value());
        if (!column) return out;
        EXPECT_EQ(page->GetItemCount(), static_cast<int>(page->rows().size()));
        for (long row = 0; row < page->GetItemCount(); ++row)
            out.push_back(page->GetItemText(row, *column).utf8_string());
        return out;
    }

};

TEST_F(AdditionsPaneRealData, DroneAndCargoPagesShowTheActiveFit) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto warrior = morvast::db::getItem(std::string_view("Warrior I"));
    auto hobgoblin = morvast::db::getItem(std::string_view("Hobgoblin I"));
    auto ammo = morvast::db::getItem(std::string_view("EMP S"));
    ASSERT_TRUE(rifter && warrior && hobgoblin && ammo);

    auto* pane = frame->additionsPane;
    ASSERT_NE(pane, nullptr);
    // The fixed page names, in tab order, whatever the titles say.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pane->getName(i), AdditionsPane::PANES[static_cast<std::size_t>(i)]);
    EXPECT_EQ(pane->getName(8), "");
    // Without a fit the drone page is disabled, and the pane shows the first page that is not:
    // the cargo, which every fit has.
    EXPECT_EQ(pane->notebook->GetSelection(), 2);

    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Additions test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    test::settle();
    EXPECT_TRUE(pane->drone->rows().empty());
    EXPECT_TRUE(pane->cargo->rows().empty());
    EXPECT_FALSE(pane->drone->getTabExtraText().has_value());

    {
        auto fit = service::Fit::getInstance().getFit(fitID);
        ASSERT_TRUE(fit);
        auto stack = std::make_shared<morvast::Drone>(warrior);
        stack->amount = 2;
        stack->amountActive = 2;
        fit->addDrone(stack);
        auto idle = std::make_shared<morvast::Drone>(hobgoblin);
        idle->amount = 3;
        idle->amountActive = 0;
        fit->addDrone(idle);
        fit->addCargo(std::make_shared<morvast::Cargo>(ammo, 1000));
    }
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return pane->drone->rows().size() == 2; }));

    // Both are light scout drones: by name.
    EXPECT_EQ(names(pane->drone), (std::vector<std::string>{"3x Hobgoblin I", "2x Warrior I"}));
    EXPECT_EQ(names(pane->cargo), (std::vector<std::string>{"1000x EMP S"}));
    // The state column: the launched stack shows the active image, the idle one the offline
    // image; the drone list has no item icon column.
    {
        auto* page = pane->drone;
        const int state = *page->getColIndex(ViewColumn::getColumn("State").classKey);
        EXPECT_FALSE(page->getColIndex(ViewColumn::getColumn("Base Icon").classKey).has_value());
        auto imageAt = [&](long row, int column) {
            wxListItem item;
            item.SetId(row);
            item.SetColumn(column);
            item.SetMask(wxLIST_MASK_IMAGE);
            page->GetItem(item);
            return item.GetImage();
        };
        EXPECT_EQ(imageAt(1, state), page->imageIndex("state_active_small", "gui"));
        EXPECT_EQ(imageAt(0, state), page->imageIndex("state_offline_small", "gui"));
        EXPECT_NE(imageAt(0, state), imageAt(1, state));
    }
    EXPECT_TRUE(pane->fighter->rows().empty());
    // Counts of active items by default: two launched drones, one cargo entry, no fighters.
    EXPECT_EQ(pane->drone->getTabExtraText(), std::optional<std::string>(" (2)"));
    EXPECT_EQ(pane->cargo->getTabExtraText(), std::optional<std::string>(" (1)"));
    EXPECT_FALSE(pane->fighter->getTabExtraText().has_value());
    EXPECT_FALSE(pane->notes->getTabExtraText().has_value());

    // Selecting by page name; the Cargo page is the third tab.
    pane->select("Cargo", false);
    EXPECT_EQ(pane->notebook->GetSelection(), 2);
    pane->select("Projected", false);
    EXPECT_EQ(pane->notebook->GetSelection(), 5);
    pane->select("Nothing", false);
    EXPECT_EQ(pane->notebook->GetSelection(), 5);
}

// The player clicks a drone stack and presses Delete: the stack leaves the fit through the
// undoable removal, and its undo brings it back.
TEST_F(AdditionsPaneRealData, DeleteOnTheDronePageRemovesTheClickedStack) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto warrior = morvast::db::getItem(std::string_view("Warrior I"));
    auto hobgoblin = morvast::db::getItem(std::string_view("Hobgoblin I"));
    ASSERT_TRUE(rifter && warrior && hobgoblin);
    auto* pane = frame->additionsPane;
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Delete test"));
    {
        auto fit = service::Fit::getInstance().getFit(fitID);
        for (const auto& item : {warrior, hobgoblin}) {
            auto stack = std::make_shared<morvast::Drone>(item);
            stack->amount = 2;
            fit->addDrone(stack);
        }
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    pane->select("Drones", false);
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return pane->drone->rows().size() == 2; }));
    test::settle();

    auto* page = pane->drone;
    const int nameColumn = *page->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    wxUIActionSimulator sim;
    test::clickAt(test::cellOnScreen(page, 1, nameColumn), [&] { return page->getSelectedRows() == std::vector<long>{1}; },
                  "the click did not select the second stack");
    ASSERT_EQ(page->getSelectedRows(), std::vector<long>{1});
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(test::pumpUntil([&] { return page->rows().size() == 1; })) << "Delete did not remove the stack";
    // The second row is the Warrior stack (rows are ordered by name within the class).
    EXPECT_EQ(names(page), std::vector<std::string>{"2x Hobgoblin I"});
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Undo());
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return page->rows().size() == 2; }));
}

// Every page binds handlers on the main window; a page made and destroyed while the main window
// lives leaves none of them behind (they would call into the destroyed page), and the events
// they took still reach the main window's other handlers afterwards.
TEST_F(AdditionsPaneRealData, PagesLeaveNoHandlerOnTheMainWindow) {
    // Each page's handler on the main window, taken off (true when it was there) or put on.
    struct Case {
        const char* what;
        std::function<wxWindow*(wxWindow*)> make;
        std::function<bool(wxWindow*, bool)> handler;
    };
    auto market = [&](wxWindow* w, bool on) {
        auto* list = static_cast<AdditionListView*>(static_cast<wxListCtrl*>(w));
        if (on) frame->Bind(ITEM_SELECTED, &AdditionListView::onMarketChoice, list);
        return on || frame->Unbind(ITEM_SELECTED, &AdditionListView::onMarketChoice, list);
    };
    auto cargo = [&](wxWindow* w, bool on) {
        auto* list = static_cast<CargoView*>(static_cast<wxListCtrl*>(w));
        if (on) frame->Bind(ITEM_SELECTED, &CargoView::addItem, list);
        return on || frame->Unbind(ITEM_SELECTED, &CargoView::addItem, list);
    };
    auto fitRemoved = [&](wxWindow* w, bool on) {
        auto* pane = static_cast<AdditionsPane*>(w);
        if (on) frame->Bind(FIT_REMOVED, &AdditionsPane::onFitRemoved, pane);
        return on || frame->Unbind(FIT_REMOVED, &AdditionsPane::onFitRemoved, pane);
    };
    auto notes = [&](wxWindow* w, bool on) {
        auto* page = static_cast<NotesView*>(static_cast<wxPanel*>(w));
        if (on) frame->Bind(FIT_CHANGED, &NotesView::fitChanged, page);
        return on || frame->Unbind(FIT_CHANGED, &NotesView::fitChanged, page);
    };
    const Case cases[] = {
        {"drones", [](wxWindow* p) { return static_cast<wxListCtrl*>(new DroneView(p)); }, market},
        {"fighters", [](wxWindow* p) { return static_cast<wxListCtrl*>(new FighterView(p)); }, market},
        {"implants", [](wxWindow* p) { return static_cast<wxListCtrl*>(new ImplantView(p)); }, market},
        {"boosters", [](wxWindow* p) { return static_cast<wxListCtrl*>(new BoosterView(p)); }, market},
        {"cargo", [](wxWindow* p) { return static_cast<wxListCtrl*>(new CargoView(p)); }, cargo},
        {"notes", [](wxWindow* p) { return static_cast<wxPanel*>(new NotesView(p)); }, notes},
        {"the pane of them all", [](wxWindow* p) { return static_cast<wxWindow*>(new AdditionsPane(p)); }, fitRemoved},
    };
    auto* parent = new wxPanel(frame);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wxWindow* page = c.make(parent);
        // While the page lives its handler is there (taken off to look, and put back).
        ASSERT_TRUE(c.handler(page, false));
        c.handler(page, true);
        delete page;
        // The handler went with the page: there is nothing left to take off.
        EXPECT_FALSE(c.handler(page, false));
    }
    // The events those handlers took still go on to the main window's other handlers.
    int passedOn = 0;
    auto count = [&](wxEvent& event) {
        ++passedOn;
        event.Skip();
    };
    frame->Bind(ITEM_SELECTED, count);
    frame->Bind(FIT_REMOVED, count);
    wxPostEvent(frame, ItemSelected(587));
    wxPostEvent(frame, FitRemoved(123456));
    EXPECT_TRUE(test::pumpUntil([&] { return passedOn == 2; }));
    frame->Unbind(ITEM_SELECTED, count);
    frame->Unbind(FIT_REMOVED, count);
    parent->Destroy();
}

// A Thanatos has three light and one support tube and no heavy one. Four launched light
// squadrons overfill the light tubes, which the counters show in red; the others keep the
// window text colour.
TEST_F(AdditionsPaneRealData, FighterTubeCountersFollowTheFit) {
    auto thanatos = morvast::db::getItem(std::string_view("Thanatos"));
    auto templar = morvast::db::getItem(std::string_view("Templar I"));
    ASSERT_TRUE(thanatos && templar);
    const int fitID = service::Fit::getInstance().newFit(thanatos->ID, std::string("Tubes test"));
    {
        auto fit = service::Fit::getInstance().getFit(fitID);
        for (int n = 0; n < 4; ++n) {
            auto squadron = std::make_shared<morvast::Fighter>(templar);
            squadron->active = true;
            fit->addFighter(squadron);
        }
        service::Fit::getInstance().recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    auto* page = frame->additionsPane->fighterPage;
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID && page->fighterDisplay->objectCount() == 4; }));
    const wxColour red(204, 51, 51), text = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    const struct {
        const char* kind;
        const char* used;
        const char* total;
        wxColour colour;
    } cases[] = {{"light", "4", "3", red}, {"heavy", "0", "0", text}, {"support", "0", "1", text}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(page->used[i]->GetLabel(), cases[i].used);
        EXPECT_EQ(page->total[i]->GetLabel(), cases[i].total);
        EXPECT_EQ(page->used[i]->GetForegroundColour(), cases[i].colour);
    }
    EXPECT_EQ(page->getTabExtraText(), std::optional<std::string>(" (4)"));
    service::Fit::getInstance().deleteFit(fitID);
}

// The implant page's radio buttons follow the fit's implant source, and choosing the other one
// switches the fit to it through the undoable command.
TEST_F(AdditionsPaneRealData, ImplantSourceButtons) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto* page = frame->additionsPane->implantPage;
    EXPECT_FALSE(page->rbFit->IsEnabled()) << "no fit: no choice";
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Implant source test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID && page->rbFit->IsEnabled(); }));
    auto source = [&] { return service::Fit::getInstance().getFit(fitID)->implantSource(); };
    EXPECT_EQ(page->rbFit->GetValue(), source() == morvast::ImplantLocation::FIT);
    EXPECT_EQ(page->rbChar->GetValue(), source() == morvast::ImplantLocation::CHARACTER);
    const auto before = source();
    frame->additionsPane->select("Implants");
    ASSERT_TRUE(test::pumpUntil([&] { return page->IsShownOnScreen(); })) << "the implant page never showed";
    test::settle();
    wxRadioButton* other = before == morvast::ImplantLocation::FIT ? page->rbChar : page->rbFit;
    ASSERT_TRUE(test::clickAt(test::centreOf(other), [&] { return source() != before; }, "the choice did not reach the fit"));
    EXPECT_TRUE(other->GetValue());
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Undo());
    EXPECT_TRUE(test::pumpUntil([&] { return source() == before && !other->GetValue(); }));
    service::Fit::getInstance().deleteFit(fitID);
}

TEST(AdditionsCountText, FollowsTheLabelOption) {
    struct Case {
        const char* what;
        int option;
        std::optional<double> active;
        double all;
        bool formatted;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"active items", 1, 5, 10, false, " (5)"},
        {"all items", 2, 5, 10, false, " (10)"},
        {"no label", 0, 5, 10, false, std::nullopt},
        {"nothing active", 1, 0, 10, false, std::nullopt},
        {"nothing at all", 2, 0, 0, false, std::nullopt},
        {"notes length", 1, 1500, 1500, true, " (1.5k)"},
        {"unknown option", 7, 5, 10, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(additionsCountText(c.option, c.active, c.all, c.formatted), c.text) << c.what;
}

}  // namespace
