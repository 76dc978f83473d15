// The market list's right-click menu on the real game data: an addition the fit takes otherwise
// than the entry asked is told in the bar across the main window, and a charge's damage chosen
// as the fit's pattern is stored and shown ticked.
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/statsPane.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/menuDriver.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace marketMenuTells {

class MarketMenuTells : public test::MainWindowFixture {
protected:
    MarketMenuTells() : MainWindowFixture(test::GameData::Real) {}

    // A new fit of the hull, active in the main window.
    int newActiveFit(const char* hull) {
        auto ship = morvast::db::getItem(std::string_view(hull));
        EXPECT_TRUE(ship) << hull;
        if (!ship) return 0;
        const int fitID = service::Fit::getInstance().newFit(ship->ID, std::string("Market menu test"));
        wxPostEvent(frame, FitSelected(fitID));
        EXPECT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
        return fitID;
    }

    // The name typed into the market search and Enter pressed; the row that lists it once the
    // search answered (-1 when it never did).
    long searchedRow(const std::string& name) {
        frame->notebookBrowsers->SetSelection(0);
        wxTextCtrl* field = frame->marketBrowser->search->EditBox;
        if (!test::typeInto(field, name)) return -1;
        sim.Char(WXK_RETURN);
        ItemView* list = frame->marketBrowser->itemView;
        auto rowOf = [&]() -> long {
            for (std::size_t i = 0; i < list->active.size(); ++i)
                if (list->active[i]->name == name) return static_cast<long>(i);
            return -1;
        };
        EXPECT_TRUE(test::pumpUntil([&] { return rowOf() >= 0; })) << "the search never listed " << name;
        test::settle();
        return rowOf();
    }

    // A menu that opens again after the driver's choice (a right click the machine handed on
    // twice) is closed, so that the test goes on; for as long as the answer is held.
    std::shared_ptr<void> closeReopenedMenus(wxWindow* window, const test::MenuDriver& driver) {
        auto closer = std::make_shared<wxTimer>();
        closer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { sim.Char(WXK_ESCAPE); });
        auto reopened = [closer, &driver](wxMenuEvent& event) {
            event.Skip();
            if (event.IsPopup() && driver.done) closer->StartOnce(300);
        };
        window->Bind(wxEVT_MENU_OPEN, reopened);
        wxWeakRef<wxWindow> bound(window);
        return std::shared_ptr<void>(nullptr, [closer, bound, reopened](void*) {
            if (bound) bound->Unbind(wxEVT_MENU_OPEN, reopened);
            closer->Stop();
        });
    }

    wxUIActionSimulator sim;
};

// A Rifter has no drone bay: the market menu's "Add Drone to Drone Bay" puts the drones in its
// cargo, and the bar says so.
TEST_F(MarketMenuTells, DronesAddedToAHullWithoutADroneBayGoIntoTheCargoAndThatIsTold) {
    const int fitID = newActiveFit("Rifter");
    ASSERT_NE(fitID, 0);
    auto fit = service::Fit::getInstance().getFit(fitID);
    ASSERT_TRUE(fit);
    ImportReportBar* bar = ImportReportBar::of(frame);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsShown());

    const long row = searchedRow("Hobgoblin I");
    ASSERT_GE(row, 0);
    ItemView* list = frame->marketBrowser->itemView;
    const auto nameColumn = list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());

    std::string chosen;
    test::MenuDriver driver(list, sim, [&](wxMenu& menu) {
        return test::pathTo(menu, [&](const std::string& label) {
            if (label.rfind("Add Drone to Drone Bay", 0) != 0) return false;
            chosen = label;
            return true;
        });
    });
    // A menu that opens again after the choice (a right click the machine handed on twice) is
    // closed, so that the test goes on.
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { sim.Char(WXK_ESCAPE); });
    auto reopened = [&](wxMenuEvent& event) {
        event.Skip();
        if (event.IsPopup() && driver.done) closer.StartOnce(300);
    };
    list->Bind(wxEVT_MENU_OPEN, reopened);
    struct Unbound {
        std::function<void()> unbind;
        ~Unbound() { unbind(); }
    } unbound{[&] { list->Unbind(wxEVT_MENU_OPEN, reopened); }};
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(list, row, *nameColumn))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    EXPECT_EQ(chosen, "Add Drone to Drone Bay (x5)");

    auto cargo = [&] {
        std::map<std::string, std::int64_t> out;
        for (const auto& c : fit->cargo) out[c->item()->name] += c->amount;
        return out;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return cargo() == std::map<std::string, std::int64_t>{{"Hobgoblin I", 5}}; }))
        << "the drones did not reach the cargo";
    EXPECT_TRUE(fit->drones.empty());
    ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); })) << "nothing was told";
    EXPECT_EQ(bar->headline->GetLabel(), "Hobgoblin I: the Rifter has no drone bay; put in the cargo");

    test::clickOn(bar->dismissButton, [&] { return !bar->IsShown(); }, "Dismiss left the bar");
}

// "Set Charge as Damage Pattern" on a heavy missile in the market list: the Drake's pattern menu
// then lists the stored "Selected Ammo", ticked, with the missile's damage.
TEST_F(MarketMenuTells, AChargeSetAsDamagePatternIsStoredAndTickedInThePatternMenu) {
    const int fitID = newActiveFit("Drake");
    ASSERT_NE(fitID, 0);
    const long row = searchedRow("Scourge Fury Heavy Missile");
    ASSERT_GE(row, 0);
    ItemView* list = frame->marketBrowser->itemView;
    const auto nameColumn = list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());
    {
        test::MenuDriver driver(list, sim, [&](wxMenu& menu) {
            return test::pathTo(menu, [](const std::string& label) { return label == "Set Charge as Damage Pattern"; });
        });
        const auto closing = closeReopenedMenus(list, driver);
        ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(list, row, *nameColumn))) << "the menu never opened";
        ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        ASSERT_FALSE(driver.failed) << driver.why;
    }
    auto fit = service::Fit::getInstance().getFit(fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return fit->damagePattern()->rawName == "Selected Ammo"; }))
        << "the fit's pattern is " << fit->damagePattern()->rawName;

    // Stored, with the missile's damage.
    auto stored = service::DamagePattern::getDamagePattern("Selected Ammo");
    ASSERT_TRUE(stored && stored->ID) << "no \"Selected Ammo\" pattern is stored";
    auto missile = morvast::db::getItem(std::string_view("Scourge Fury Heavy Missile"));
    EXPECT_EQ(stored->kineticAmount, missile->getAttribute("kineticDamage", 0.0));
    EXPECT_EQ(stored->emAmount, missile->getAttribute("emDamage", 0.0));
    EXPECT_EQ(fit->damagePatternID, stored->ID);

    // The resistances panel's menu ticks it; choosing it again keeps it.
    auto* resists = dynamic_cast<ResistancesViewFull*>(frame->statsPane->nameViewMap.at(ResistancesViewFull::name));
    ASSERT_TRUE(resists);
    // The panel pops its menu up itself: its menu events go to it.
    wxWindow* panel = resists->layerLabels[0]->GetParent();
    std::vector<std::string> ticked;
    test::MenuDriver driver(panel, sim, [&](wxMenu& menu) {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->IsCheckable() && item->IsChecked()) ticked.push_back(item->GetItemLabelText().utf8_string());
        return test::pathTo(menu, [](const std::string& label) { return label == "Selected Ammo"; });
    });
    const auto closing = closeReopenedMenus(panel, driver);
    ASSERT_TRUE(driver.rightClickAt(test::centreOf(resists->layerLabels[0]))) << "the pattern menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    EXPECT_EQ(ticked, std::vector<std::string>{"Selected Ammo"});
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(fit->damagePattern()->rawName, "Selected Ammo");
}

}  // namespace marketMenuTells
