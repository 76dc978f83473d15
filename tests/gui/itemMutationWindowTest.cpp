// The Mutations page of the item information window on a mutated drone of the small drone
// database (the real game data holds no mutaplasmid ranges): its sliders moved with the real
// keys and pointer store the values, closing the window makes them one undoable command. The
// main window runs on that database meanwhile; the last test checks that the real game data
// opened afterwards gives new fits their skills again.

#include "gui/altrixApp.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/attributeGauge.h"
#include "gui/errorHandler.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/globalEvents.h"
#include "gui/itemStats/attributeSlider.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/itemStats/itemStatsPages.h"
#include "gui/mainFrame.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/skill.h"
#include "service/fit.h"
#include "service/market.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/itemStatsWindow.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <filesystem>
#include <mutex>
#include <optional>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

constexpr int kHull = 9001;        // Test Drone Cruiser
constexpr int kMutated = 9311;     // Test Mutated Drone
constexpr int kBase = 9310;        // Test Mutable Drone: maxVelocity 100
constexpr int kMutaplasmid = 9320;  // maxVelocity x0.8 .. x1.2
constexpr int kVelocity = 37;

// The main window on the drone database with a fit holding one mutated drone, shown; the
// window tests' own data layer is put back afterwards.
class MutationWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto& session = test::guiSession();
        gameConnection_ = morvast::config::gamedata_connectionstring;
        savedConnection_ = morvast::config::saveddata_connectionstring;
        gameDb_.emplace("en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "drones.json");
        morvast::registerEffectsOnce();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        service::Market::resetForTests();
        frame = openMainWindow(session.options);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));

        auto& fits = service::Fit::getInstance();
        fitID = fits.newFit(kHull, std::string("Mutation test"));
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        auto item = [](int id) { return morvast::db::getItem(id); };
        fit->addDrone(std::make_shared<morvast::Drone>(item(kMutated), item(kBase), morvast::db::getDynamicItem(kMutaplasmid)));
        morvast::db::commit();
        fits.recalc(fitID);
        wxPostEvent(frame, FitSelected(*fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
        test::settle();
    }
    void TearDown() override {
        if (fitID) {
            fitCommands::dropCommandProcessor(fitID);
            service::Fit::getInstance().deleteFit(*fitID);
        }
        if (MainFrame::getInstanceIfAny()) {
            frame->Close(true);
            test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
        }
        ErrorHandler::SetParent(nullptr);
        gameDb_.reset();
        morvast::config::gamedata_connectionstring = gameConnection_;
        morvast::config::saveddata_connectionstring = savedConnection_;
        morvast::db::open();
        service::Market::resetForTests();
    }

    morvast::Drone& drone() { return *service::Fit::getInstance().getFit(fitID)->drones[0]; }
    double velocity() { return drone().mutator(kVelocity)->value(); }
    fitCommands::CommandProcessor& history() { return frame->getCommandForFit(fitID); }

    // The drone's item window on its Mutations page, clicked open; the velocity slider.
    AttributeSlider* openMutations() {
        const std::size_t open = frame->statsWnds.size();
        stats = ItemStatsFrame::open(MenuObject(&drone()), ContextPair("droneItem", "Drone"));
        if (!stats) return nullptr;
        EXPECT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == open + 1 && stats->IsShownOnScreen(); }));
        test::settle();
        test::clickTab(stats, "Mutations");
        page = dynamic_cast<ItemMutatorPanel*>(stats->container->page("Mutations"));
        if (!page) return nullptr;
        for (auto& row : page->sliders)
            if (row.data.attrID == kVelocity) return row.slider;
        return nullptr;
    }

    // Clicks into the slider's number field, as a player does before typing.
    void clickInto(AttributeSlider* slider) {
        // The keys go to the active window only.
        ASSERT_TRUE(test::activate(slider)) << "the item window never became active";
        const wxRect field = slider->ctrl->GetScreenRect();
        test::clickAt(field.GetPosition() + wxPoint(12, field.height / 2), [&] { return slider->ctrl->HasFocus(); },
                      "the click did not put the keys into the slider's field");
    }

    void clickButton(const wxString& label) {
        for (wxButton* button : page->buttons)
            if (button->GetLabel() == label) {
                test::clickAt(test::centreOf(button));
                return;
            }
        ADD_FAILURE() << "no button " << label;
    }

    // Escape closes the item window; the close hook submits the page's command.
    void closeWithEscape() {
        stats->SetFocus();
        const std::size_t open = frame->statsWnds.size();
        ASSERT_TRUE(test::pressKeyUntil(stats, WXK_ESCAPE, 0, [&] { return frame->statsWnds.size() == open - 1; },
                                        "Escape left it open"));
        stats = nullptr;
        page = nullptr;
    }

    MainFrame* frame = nullptr;
    FitID fitID;
    ItemStatsFrame* stats = nullptr;
    ItemMutatorPanel* page = nullptr;
    wxUIActionSimulator sim;

private:
    std::string gameConnection_, savedConnection_;
    std::optional<test::FixtureGameDb> gameDb_;
};

}  // namespace

// The Up key in the velocity field moves one step towards the better end; a typed value with
// Enter is stored at once; closing the window makes one command whose undo brings the opening
// value back.
TEST_F(MutationWindow, SliderKeysStoreTheValueAndClosingMakesOneUndoableCommand) {
    AttributeSlider* slider = openMutations();
    ASSERT_NE(slider, nullptr);
    ASSERT_EQ(page->sliders.size(), 3u) << "armorHP has a base value of 0 and no row";
    EXPECT_DOUBLE_EQ(slider->GetValue(), 100);
    EXPECT_DOUBLE_EQ(slider->increment(), 2) << "a range of 40 moves in steps of 2";
    const std::size_t steps = history().GetCommands().size();

    ASSERT_NO_FATAL_FAILURE(clickInto(slider));
    sim.Char(WXK_UP);
    ASSERT_TRUE(test::pumpUntil([&] { return velocity() == 102; })) << "the Up key stored " << velocity();
    EXPECT_TRUE(page->isModified);
    EXPECT_TRUE(page->refreshPending()) << "the fit is recalculated a second after the last change";
    EXPECT_DOUBLE_EQ(slider->gauge->GetValue(), 10) << "2 of the 20 up to the better end";

    sim.Char('a', wxMOD_CONTROL);
    sim.Text("117.5");
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(test::pumpUntil([&] { return velocity() == 117.5; })) << "the typed value stored " << velocity();
    EXPECT_DOUBLE_EQ(slider->gauge->GetValue(), 87.5);
    EXPECT_EQ(history().GetCommands().size(), steps) << "nothing is undoable before the window closes";

    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    ASSERT_EQ(history().GetCommands().size(), steps + 1);
    auto* command = dynamic_cast<fitCommands::GuiChangeLocalDroneMutationCommand*>(history().GetCurrentCommand());
    EXPECT_NE(command, nullptr) << "the close submits the drone's mutation change";
    EXPECT_DOUBLE_EQ(velocity(), 117.5);

    ASSERT_TRUE(history().Undo());
    EXPECT_DOUBLE_EQ(velocity(), 100);
    ASSERT_TRUE(history().Redo());
    EXPECT_DOUBLE_EQ(velocity(), 117.5);
}

// A value moved and then "Revert changes" pressed: the opening value is back and closing adds
// no undo step; "Reset defaults" sets the base value, and closing then adds one.
TEST_F(MutationWindow, RevertAddsNoStepAndResetDefaultsAddsOne) {
    drone().mutator(kVelocity)->setValue(110);
    AttributeSlider* slider = openMutations();
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->GetValue(), 110);
    const std::size_t steps = history().GetCommands().size();
    ASSERT_NO_FATAL_FAILURE(clickInto(slider));
    sim.Char(WXK_DOWN);
    ASSERT_TRUE(test::pumpUntil([&] { return velocity() == 108; })) << velocity();
    clickButton("Revert changes");
    ASSERT_TRUE(test::pumpUntil([&] { return velocity() == 110 && slider->GetValue() == 110; })) << velocity();
    EXPECT_FALSE(page->isModified);
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    EXPECT_EQ(history().GetCommands().size(), steps) << "reverted: no undo step";

    slider = openMutations();
    ASSERT_NE(slider, nullptr);
    clickButton("Reset defaults");
    ASSERT_TRUE(test::pumpUntil([&] { return velocity() == 100 && slider->GetValue() == 100; })) << velocity();
    ASSERT_NO_FATAL_FAILURE(closeWithEscape());
    ASSERT_EQ(history().GetCommands().size(), steps + 1);
    ASSERT_TRUE(history().Undo());
    EXPECT_DOUBLE_EQ(velocity(), 110);
}

// The slider on its own: the gauge follows a value on the ticks the test gives it, an inverse
// slider shows a value above its base on the bad side, and once its window closes the gauge
// shows a new value at once.
TEST(AttributeSliderWindow, GaugeAnimatesOnTicksAndStopsWhenTheWindowCloses) {
    test::guiSession();
    auto* window = new wxFrame(nullptr, wxID_ANY, "slider", wxDefaultPosition, wxSize(520, 120));
    auto* panel = new wxPanel(window);
    auto* slider = new AttributeSlider(panel, 100, 80, 120);
    auto* inverse = new AttributeSlider(panel, 100, 80, 120, true);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(slider, 0, wxEXPAND);
    sizer->Add(inverse, 0, wxEXPAND);
    panel->SetSizer(sizer);
    window->Show();
    int events = 0;
    std::optional<double> posted;
    bool counted = true;
    slider->Bind(EVT_VALUE_CHANGED, [&](ValueChanged& e) {
        ++events;
        posted = e.Percentage;
        counted = e.AffectsModifiedFlag;
    });

    slider->SetValue(110, true, false);
    EXPECT_TRUE(slider->gauge->model.animating());
    EXPECT_DOUBLE_EQ(slider->gauge->model.drawn(), 0) << "the bar starts where it was";
    slider->gauge->OnTimer();  // the first tick is the animation's start
    slider->gauge->OnTimer();
    const double first = slider->gauge->model.drawn();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 50);
    for (int tick = 0; tick < 30 && slider->gauge->model.animating(); ++tick) slider->gauge->OnTimer();
    EXPECT_DOUBLE_EQ(slider->gauge->model.drawn(), 50);
    EXPECT_TRUE(test::pumpUntil([&] { return events == 1; }));
    EXPECT_EQ(posted, std::optional<double>(50));
    EXPECT_FALSE(counted);

    inverse->SetValue(110, false);
    EXPECT_DOUBLE_EQ(inverse->gauge->GetValue(), -50) << "above the base is the worse side";
    EXPECT_DOUBLE_EQ(inverse->increment(), -2);

    slider->OnWindowClose();
    slider->SetValue(90, false);
    EXPECT_FALSE(slider->gauge->model.animating());
    EXPECT_DOUBLE_EQ(slider->gauge->model.drawn(), -50);
    window->Destroy();
    test::settle();
}

// After the drone database's window tests the real game data is open again: a new fit flies
// "All 5" with the real skills.
class AfterTheDroneDatabase : public test::MainWindowFixture {
protected:
    AfterTheDroneDatabase() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(AfterTheDroneDatabase, NewFitsHaveTheirSkillsAgain) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    const int id = fits.newFit(rifter->ID, std::string("Skills test"));
    auto fit = fits.getFit(id);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->character().savedName(), "All 5");
    EXPECT_EQ(fit->character().getSkill(std::string_view("Gunnery")).level(), 5);
    EXPECT_GT(fit->character().skills().size(), 100u);
    fits.deleteFit(id);
}
