// Skill levels set from a module's right-click menu while the fit is flown by the built-in
// "All 5", on the real game data: the figures follow them for this run, and the bar across the
// main window tells at once that a built-in character keeps no levels.
#include "gui/builtinViews/fittingView.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/character.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/menuDriver.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <string>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace builtinPilotSkills {

class BuiltinPilotSkills : public test::MainWindowFixture {
protected:
    BuiltinPilotSkills() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        // Skipped without the real game data: nothing was changed.
        if (!frame) return MainWindowFixture::TearDown();
        // "All 5" is every test's pilot: its levels go back to its own.
        auto& characters = service::Character::getInstance();
        characters.revertCharacter(characters.all5ID());
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }
    FittingView* view() const { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }

    std::optional<int> fitID;
    wxUIActionSimulator sim;
};

TEST_F(BuiltinPilotSkills, LevelsSetForAllFiveAreToldAsNotSaved) {
    auto& fits = service::Fit::getInstance();
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto cannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && cannon);
    fitID = fits.newFit(rifter->ID, std::string("Built-in pilot skills"));
    fits.changeChar(*fitID, service::Character::getInstance().all5ID());
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, cannon->ID)));
    wxPostEvent(frame, FitSelected(*fitID));
    auto cannonRow = [&]() -> long {
        if (!view() || view()->getActiveFit() != fitID) return -1;
        const auto& rows = view()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&rows[i]); m && *m && !(*m)->isEmpty()) return long(i);
        return -1;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return cannonRow() >= 0; })) << "the autocannon's row never showed";
    auto fit = fits.getFit(*fitID);
    morvast::Module* fitted = nullptr;
    for (const auto& m : fit->modules)
        if (!m->isEmpty()) fitted = m.get();
    ASSERT_TRUE(fitted);
    const double damageAt5 = fitted->getModifiedItemAttr("damageMultiplier");
    ImportReportBar* bar = ImportReportBar::of(frame);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsShown());

    // Change Module Skills > All > Level 4, with the pointer and the keys.
    const auto nameColumn = view()->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());
    test::MenuDriver driver(frame, sim, [](wxMenu& menu) {
        return test::pathThrough(menu, {"Change Module Skills", "All"},
                                 [](wxMenuItem& item) { return item.GetItemLabelText() == "Level 4"; });
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), cannonRow(), *nameColumn))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;

    ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); })) << "nothing was told";
    EXPECT_EQ(bar->headline->GetLabel(),
              "\"All 5\" is a built-in character: the skill levels set here last until the program closes and are "
              "not saved. To keep them, save the character under another name in the character editor.");
    // For this run the figures follow the levels chosen.
    EXPECT_LT(fitted->getModifiedItemAttr("damageMultiplier"), damageAt5);
    test::clickOn(bar->dismissButton, [&] { return !bar->IsShown(); }, "Dismiss left the bar");
}

}  // namespace builtinPilotSkills
