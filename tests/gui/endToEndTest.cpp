// A newcomer's first fit, end to end on the real game data, with the pointer and the keys
// only: start the program, pick the Frigate group and the Rifter's New button in the ship
// browser, name the fit with Enter, switch to the market with Ctrl+Space, search for
// "200mm AutoCannon I" with Ctrl+F and typing, add it with two double clicks and Alt+n, open
// the Cargo page of the additions and read the statistics pane. Once every gauge has come to
// rest, a picture of the window is written to the build folder.
#include "gui/altrixApp.h"
#include "gui/additionsPane.h"
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/chromeTabs.h"
#include "gui/gauge.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/shipBrowser.h"
#include "gui/statsPane.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <filesystem>
#include <variant>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// The window of the first listed row of a kind that `wanted` picks, scrolled into view (a row
// has a window only while in view).
template <class Row, class Info>
Row* findRow(const ShipBrowser* browser, const std::function<bool(const Info&)>& wanted) {
    const auto& infos = browser->rowInfos();
    for (std::size_t i = 0; i < infos.size(); ++i)
        if (auto* info = std::get_if<Info>(&infos[i]); info && wanted(*info))
            return dynamic_cast<Row*>(browser->lpane->ShowRow(i));
    return nullptr;
}

// Clicks a browser row where a player would: scrolled into view, pointer on its body.
void clickRow(AXListPane* pane, wxWindow* row) {
    pane->ScrollChildIntoView(row);
    test::settle();
    wxRect rect = row->GetScreenRect();
    wxUIActionSimulator sim;
    test::movePointerTo(wxPoint(rect.x + rect.width / 3, rect.y + rect.height / 2));
    sim.MouseClick();
}

// Every gauge of the window brought to rest by ticking its animation.
void finishAnimations(wxWindow* top) {
    for (wxWindow* child : top->GetChildren()) {
        if (auto* gauge = dynamic_cast<PyGauge*>(child))
            for (int tick = 0; tick < 200 && gauge->model().animating(); ++tick) gauge->tick();
        finishAnimations(child);
    }
}

class FirstFitEndToEnd : public test::MainWindowFixture {
protected:
    FirstFitEndToEnd() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }

    std::optional<int> fitID;
};

TEST_F(FirstFitEndToEnd, RifterWithThreeAutocannons) {
    ShipBrowser* ships = frame->shipBrowser;
    ASSERT_NE(ships, nullptr);
    ASSERT_EQ(frame->notebookBrowsers->GetSelection(), std::optional<int>(1)) << "the Fittings page shows at start";

    // The ship groups, then a click on Frigate lists its ships once the ship-list worker answers.
    ASSERT_EQ(ships->GetActiveStage(), 1);
    auto* frigates =
        findRow<CategoryItem, CategoryRowInfo>(ships, [](const CategoryRowInfo& row) { return row.name == "Frigate"; });
    ASSERT_NE(frigates, nullptr);
    clickRow(ships->lpane, frigates);
    auto rifterRow = [&] {
        return findRow<ShipItem, ShipRowInfo>(ships, [](const ShipRowInfo& row) { return row.name == "Rifter"; });
    };
    ASSERT_TRUE(test::pumpUntil([&] { return ships->GetActiveStage() == 2 && rifterRow() != nullptr; }))
        << "the frigates never arrived";

    // The Rifter row's New button, where the row draws it: the name editor opens with the
    // proposed name, and Enter creates the fit, lists it at stage 3 and opens it.
    ShipItem* rifter = rifterRow();
    ships->lpane->ScrollChildIntoView(rifter);
    test::settle();
    ASSERT_FALSE(rifter->toolbar.buttons().empty());
    const wxSize button = rifter->toolbar.buttons().front()->GetSize();
    wxUIActionSimulator sim;
    test::movePointerTo(rifter->ClientToScreen(rifter->toolbar.GetPosition() + wxPoint(button.x / 2, button.y / 2)));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return rifter->editorShown(); })) << "the name editor did not open";
    ASSERT_TRUE(test::pumpUntil([&] { return rifter->tcFitName->HasFocus(); })) << "the name editor has not the keys";
    test::settle();
    ASSERT_TRUE(test::pressKeyUntil(rifter->tcFitName, WXK_RETURN, 0, [&] { return frame->getActiveFit().has_value(); },
                                    "the new fit never opened"));
    fitID = frame->getActiveFit();
    ASSERT_TRUE(test::pumpUntil([&] { return ships->GetActiveStage() == 3; }));
    auto fit = service::Fit::getInstance().getFit(fitID);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->name, "Rifter fit");

    // Ctrl+Space switches the browser notebook to the Market page; Ctrl+F puts the keys into
    // the search field, and the typed name with Enter lists the autocannon.
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    sim.Char(WXK_SPACE, wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->notebookBrowsers->GetSelection() == std::optional<int>(0); }));
    MarketBrowser* market = frame->marketBrowser;
    ASSERT_TRUE(test::pressKeyUntil(frame, 'f', wxMOD_CONTROL, [&] { return market->search->EditBox->HasFocus(); },
                                    "Ctrl+F did not put the keys into the market search"));
    ASSERT_TRUE(test::typeInto(market->search->EditBox, "200mm AutoCannon I"));
    sim.Char(WXK_RETURN);
    auto autocannonRow = [&]() -> long {
        const auto& listed = market->itemView->active;
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed[i]->name == "200mm AutoCannon I") return static_cast<long>(i);
        return -1;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return autocannonRow() >= 0; })) << "the search never answered";
    test::settle();

    auto fitted = [&] {
        int count = 0;
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty() && m->item()->name == "200mm AutoCannon I") ++count;
        return count;
    };
    // Two double clicks on its row (the pointer moved a little in between, as a hand does: ten
    // pixels, beyond the toolkit's double-click distance, so that the second pair never counts
    // as the end of a triple click), then Alt and its row number.
    for (int n = 1; n <= 3; ++n) {
        if (n < 3) {
            test::movePointerTo(test::cellOnScreen(market->itemView, autocannonRow(), 1) + wxPoint(n * 10, 0));
            sim.MouseDblClick();
        } else {
            sim.Char('0' + static_cast<int>(autocannonRow()) + 1, wxMOD_ALT);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return fitted() == n; })) << "autocannon " << n << " was not fitted";
    }

    // The Cargo tab of the additions, clicked where the strip draws it.
    TabsContainer* strip = frame->additionsPane->notebook->tabs_container;
    TabRenderer* cargo = strip->tabs.at(2).get();
    test::movePointerTo(strip->ClientToScreen(cargo->GetPosition() + wxPoint(cargo->GetSize().GetWidth() / 2, 11)));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return frame->additionsPane->notebook->GetSelection() == std::optional<int>(2); }))
        << "the Cargo page did not open";

    // The resources panel. Derivation ("All 5", the service's character at start): the cannon
    // uses 9 CPU and 4 MW in the export; Weapon Upgrades V takes 25 % off CPU (6.75) and
    // Advanced Weapon Upgrades V 10 % off power (3.6); three of them use 20.25 CPU and 10.8 MW.
    // The Rifter has 130 CPU and 41 MW, raised 25 % by CPU Management V and Power Grid
    // Management V to 162.5 and 51.25.
    auto* resources = dynamic_cast<ResourcesViewFull*>(frame->statsPane->nameViewMap.at("resourcesViewFull"));
    auto* resistances = dynamic_cast<ResistancesViewFull*>(frame->statsPane->nameViewMap.at("resistancesViewFull"));
    ASSERT_NE(resources, nullptr);
    ASSERT_NE(resistances, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return resources->usedText(Resource::Turret) == "3"; }));
    EXPECT_EQ(resources->totalText(Resource::Turret), "3");
    EXPECT_NEAR(fit->cpuUsed(), 20.25, 1e-9);
    EXPECT_NEAR(fit->pgUsed(), 10.8, 1e-9);
    EXPECT_EQ(resources->usedText(Resource::Cpu), "20.25");
    EXPECT_EQ(resources->totalText(Resource::Cpu), "162.5");
    EXPECT_EQ(resources->usedText(Resource::Power), "10.8");
    EXPECT_EQ(resources->totalText(Resource::Power), "51.25");

    // The resistances panel shows the hull's resonances as resistances: the Rifter's shield
    // EM resonance 1.0 is 0 %, its armor EM 0.4 and thermal 0.65 are 60 % and 35 %.
    finishAnimations(frame);
    EXPECT_EQ(resistances->gaugeText(0, 0), "0.0%");
    EXPECT_EQ(resistances->gaugeText(1, 0), "60.0%");
    EXPECT_EQ(resistances->gaugeText(1, 1), "35.0%");

    finishAnimations(frame);
    test::saveScreenshot(frame, std::filesystem::path(ALTRIX_BINARY_DIR) / "firstFit.png");
}

}  // namespace
