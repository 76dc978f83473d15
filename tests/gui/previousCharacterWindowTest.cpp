// Shift+Tab gives the active fit the character shown before, on the real game data under a
// virtual X server: after a fresh start that reopens the last run's fit, "All 0" and then
// "All 5" are picked in the character choice with the keys, and Shift+Tab pressed with the real
// keys after a click of the real pointer on several places of the window goes to "All 0" and
// back to "All 5", whichever character the reopened fit flew.
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/characterSelection.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/statsPane.h"
#include "gui/statsView.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

// A place of the main window the player clicks before pressing Shift+Tab: its name and the
// point on screen, taken from the toolkit's own rectangles when the click is made.
struct Place {
    const char* name;
    std::function<wxPoint(MainFrame*)> at;
};

FittingView* fittingView(MainFrame* frame) { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }

// The module's row of the fitting view, in its name column.
wxPoint moduleRow(MainFrame* frame) {
    FittingView* view = fittingView(frame);
    const auto& rows = view->rows();
    long row = -1;
    for (std::size_t i = 0; i < rows.size() && row < 0; ++i)
        if (auto* const* m = std::get_if<morvast::Module*>(&rows[i]); m && *m && !(*m)->isEmpty()) row = static_cast<long>(i);
    EXPECT_GE(row, 0) << "the fitting view shows no module";
    const int column = view->getColIndex(ViewColumn::getColumn("Base Name").classKey).value_or(0);
    return test::cellOnScreen(view, row, column);
}

// The middle of the statistics pane's first panel.
wxPoint statistics(MainFrame* frame) {
    wxWindow* panel = frame->statsPane->views.empty() ? static_cast<wxWindow*>(frame->statsPane)
                                                      : frame->statsPane->views.front()->panel;
    return test::centreOf(panel);
}

// The tab of the fit shown, where the strip draws it.
wxPoint fitTab(MainFrame* frame) {
    TabsContainer* strip = frame->fitMultiSwitch->tabs_container;
    const int index = frame->fitMultiSwitch->GetSelection().value_or(0);
    TabRenderer* tab = strip->tabs.at(static_cast<std::size_t>(index)).get();
    test::awaitLaidOut(strip);
    return strip->ClientToScreen(tab->GetPosition() + wxPoint(tab->GetSize().GetWidth() / 3, 11));
}

// The cargo's first row, in its name column.
wxPoint cargoRow(MainFrame* frame) {
    CargoView* cargo = frame->additionsPane->cargo;
    EXPECT_GT(cargo->GetItemCount(), 0) << "the cargo list is empty";
    return test::cellOnScreen(cargo, 0, 1);
}

const std::vector<Place>& places() {
    static const std::vector<Place> table = {
        {"a module row", moduleRow},
        {"the statistics", statistics},
        {"the fit tab", fitTab},
        {"the cargo list", cargoRow},
    };
    return table;
}

// The character the fit flew when the last run ended, which the fresh start reopens.
struct Start {
    const char* flown;
};

std::ostream& operator<<(std::ostream& out, const Start& start) { return out << start.flown; }

class PreviousCharacter : public test::MainWindowFixture, public ::testing::WithParamInterface<Start> {
protected:
    PreviousCharacter() : MainWindowFixture(test::GameData::Real) {}

    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto& fits = service::Fit::getInstance();
        fitID = fits.newFit(kRifter, std::string("Previous character"));
        {
            auto fit = fits.getFit(fitID);
            ASSERT_TRUE(fit);
            auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(std::string_view("200mm AutoCannon I")));
            fit->addModule(cannon);
            fit->addCargo(std::make_shared<morvast::Cargo>(morvast::db::getItem(std::string_view("EMP S")), 100));
        }
        const auto flown = std::string(GetParam().flown) == "All 0" ? morvast::Character::getAll0() : morvast::Character::getAll5();
        fits.changeChar(fitID, flown->ID);
        fits.recalc(*fitID);

        // The last run ended with the fit open: the fresh start reopens it.
        frame->Close(true);
        ASSERT_TRUE(test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; }));
        reopen_ = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits");
        reopen_->set("enabled", true);
        reopen_->set("altrixOpenFits", nlohmann::json::array({*fitID}));
        frame = openMainWindow(test::guiSession(test::GameData::Real).options);
        ASSERT_TRUE(test::pumpUntil([&] {
            FittingView* view = fittingView(frame);
            return !frame->waitDialog && frame->getActiveFit() == fitID && view && !view->rows().empty() &&
                   frame->charSelection->charChoice->IsEnabled();
        })) << "the last run's fit was not reopened";
        EXPECT_TRUE(test::activate(frame));
        test::settle();
        frame->additionsPane->select("Cargo", false);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->additionsPane->cargo->GetItemCount() == 1; }));
        test::settle();
        std::cerr << "after the fresh start the keys are in " << test::whereTheKeysAre() << "\n";
    }

    void TearDown() override {
        if (reopen_) {
            reopen_->set("enabled", false);
            reopen_->set("altrixOpenFits", nlohmann::json::array());
        }
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }

    // The character the choice shows, and the one the fit flies.
    std::string shown() const { return frame->charSelection->charChoice->GetStringSelection().utf8_string(); }
    std::string flown() const {
        auto fit = service::Fit::getInstance().getFit(fitID);
        return fit ? fit->character().name() : std::string();
    }

    FitID fitID;

private:
    std::shared_ptr<service::Settings> reopen_;
};

TEST_P(PreviousCharacter, ShiftTabAfterAClickAnywhereGoesBackToTheCharacterPickedBefore) {
    wxChoice* choice = frame->charSelection->charChoice;
    ASSERT_TRUE(test::chooseWithKeys(choice, "All 0"));
    ASSERT_TRUE(test::pumpUntil([&] { return flown() == "All 0"; })) << flown();
    ASSERT_TRUE(test::chooseWithKeys(choice, "All 5"));
    ASSERT_TRUE(test::pumpUntil([&] { return flown() == "All 5"; })) << flown();

    for (const Place& place : places()) {
        for (const char* wanted : {"All 0", "All 5"}) {
            test::clickAt(place.at(frame));
            const std::string keys = test::whereTheKeysAre();
            std::cerr << "after a click on " << place.name << " the keys are in " << keys << "\n";
            // Shift+Tab swaps the character back and forth: pressed once, its effect waited for.
            EXPECT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_SHIFT, [&] { return shown() == wanted; },
                                            std::string("Shift+Tab after a click on ") + place.name + " (keys in " +
                                                keys + ") did not choose " + wanted,
                                            1))
                << "the choice shows " << shown();
            EXPECT_TRUE(test::pumpUntil([&] { return flown() == wanted; })) << "the fit flies " << flown();
            if (HasFailure()) return;
        }
    }
}

// Shift+Tab on the fits browser's first row leaves the list backwards: the list keeps the key,
// so the character stays.
TEST_P(PreviousCharacter, ShiftTabOnTheBrowsersFirstRowLeavesTheListAndKeepsTheCharacter) {
    wxChoice* choice = frame->charSelection->charChoice;
    ASSERT_TRUE(test::chooseWithKeys(choice, "All 0"));
    ASSERT_TRUE(test::chooseWithKeys(choice, "All 5"));
    ASSERT_TRUE(test::pumpUntil([&] { return flown() == "All 5"; })) << flown();

    ShipBrowser* browser = frame->shipBrowser;
    wxQueueEvent(browser, new Stage3Selected(kRifter));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& rows = browser->rowInfos();
        return browser->GetActiveStage() == 3 && !rows.empty() && std::holds_alternative<FitRowInfo>(rows.front());
    })) << "the Rifter's fits were never listed";
    wxWindow* first = browser->lpane->ShowRow(0);
    ASSERT_NE(first, nullptr);
    const wxRect rect = first->GetScreenRect();
    ASSERT_TRUE(test::clickAt({rect.x + rect.width / 3, rect.y + rect.height / 2},
                              [&] { return wxWindow::FindFocus() == first; }, "the click on the first fit row"));
    EXPECT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_SHIFT,
                                    [&] { return !browser->lpane->keyedRow() && wxWindow::FindFocus() != first; },
                                    "Shift+Tab on the first row did not leave the list", 1))
        << "the keys are in " << test::whereTheKeysAre();
    test::settle();
    EXPECT_EQ(shown(), "All 5");
    EXPECT_EQ(flown(), "All 5");
}

INSTANTIATE_TEST_SUITE_P(ReopenedFitFlew, PreviousCharacter, ::testing::Values(Start{"All 5"}, Start{"All 0"}),
                         [](const ::testing::TestParamInfo<Start>& info) {
                             return std::string(info.param.flown) == "All 0" ? std::string("All0") : std::string("All5");
                         });

}  // namespace
