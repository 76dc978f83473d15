// The statistics pane in the main window under a virtual X server: the default panels, their
// empty state, the gauge drawn by its timer and the effective/raw hit-point switch.
#include "gui/altrixApp.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/errorHandler.h"
#include "gui/gauge.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/wx.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class StatsPaneWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = openMainWindow(test::guiSession().options);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));
        test::pumpFor(100ms);
    }
    void TearDown() override {
        if (MainFrame::getInstanceIfAny()) {
            frame->Close(true);
            test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
        }
        ErrorHandler::SetParent(nullptr);
    }
    template <class T>
    T* view(const char* name) {
        auto it = frame->statsPane->nameViewMap.find(name);
        return it == frame->statsPane->nameViewMap.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
    MainFrame* frame = nullptr;
};

TEST(StatsPaneChoice, SettingsChooseFullMinimalOrNoPanel) {
    const std::map<std::string, int> defaults{{"resources", 2}, {"resistances", 2}, {"recharge", 2},
                                              {"firepower", 2}, {"outgoing", 2},    {"capacitor", 2},
                                              {"targetingMisc", 1}, {"bombing", 0}, {"price", 2}};
    EXPECT_EQ(StatsPane::chooseViews(defaults),
              (std::vector<std::string>{"resourcesViewFull", "resistancesViewFull", "rechargeViewFull",
                                        "firepowerViewFull", "outgoingViewFull", "capacitorViewFull",
                                        "targetingMiscViewMinimal", "priceViewFull"}));
    auto minimal = defaults;
    minimal["price"] = 1;
    minimal["outgoing"] = 1;
    minimal["resources"] = 7;  // not a known value: left out
    EXPECT_EQ(StatsPane::chooseViews(minimal),
              (std::vector<std::string>{"resistancesViewFull", "rechargeViewFull", "firepowerViewFull",
                                        "outgoingViewMinimal", "capacitorViewFull", "targetingMiscViewMinimal",
                                        "priceViewMinimal"}));
    EXPECT_TRUE(StatsPane::chooseViews({}).empty());
}

TEST(StatsViewRegistry, KnowsTheBuiltInPanelsOnly) {
    EXPECT_NE(StatsView::getView("resourcesViewFull"), nullptr);
    EXPECT_NE(StatsView::getView("resistancesViewFull"), nullptr);
    EXPECT_NE(StatsView::getView("rechargeViewFull"), nullptr);
    EXPECT_EQ(StatsView::getView("resourcesViewMinimal"), nullptr);
}

TEST_F(StatsPaneWindowTest, BlankTabShowsTheEmptyState) {
    auto* resources = view<ResourcesViewFull>("resourcesViewFull");
    auto* resistances = view<ResistancesViewFull>("resistancesViewFull");
    auto* recharge = view<RechargeViewFull>("rechargeViewFull");
    ASSERT_TRUE(resources && resistances && recharge);
    EXPECT_EQ(frame->statsPane->views.front(), resources);
    for (auto* label : resources->usedLabels) EXPECT_EQ(label->GetLabel(), "0");
    test::pumpFor(600ms);  // gauge animations end
    for (auto* gauge : resources->gauges) EXPECT_EQ(gauge->currentText(), "0.00%");
    EXPECT_EQ(resistances->stEHPs->GetLabel(), "EHP");
    EXPECT_EQ(resistances->headerPrefix->GetLabel(), "(Effective HP: ");
    EXPECT_EQ(resistances->gauges[0][0]->currentText(), "0.0%");
    EXPECT_EQ(recharge->passive->GetLabel(), "0");
    EXPECT_EQ(recharge->reinforcedUnits[0]->GetLabel(), " EHP/s");
}

TEST_F(StatsPaneWindowTest, RawHitPointsOnABlankTabReturnToEffective) {
    auto* resistances = view<ResistancesViewFull>("resistancesViewFull");
    auto* recharge = view<RechargeViewFull>("rechargeViewFull");
    ASSERT_TRUE(resistances && recharge);
    // A click on the button asks for raw hit points; with no fit shown the pane goes back.
    wxCommandEvent click(wxEVT_BUTTON, resistances->stEHPs->GetId());
    click.SetEventObject(resistances->stEHPs);
    resistances->stEHPs->GetEventHandler()->ProcessEvent(click);
    bool sawRaw = false;
    frame->Bind(EFFECTIVE_HP_TOGGLED, [&](EffectiveHpToggled& e) {
        if (!e.effective) sawRaw = true;
        e.Skip();
    });
    ASSERT_TRUE(test::pumpUntil([&] { return sawRaw && resistances->showEffective; }));
    test::pumpFor(100ms);
    EXPECT_TRUE(resistances->showEffective);
    EXPECT_EQ(resistances->stEHPs->GetLabel(), "EHP");
    EXPECT_EQ(recharge->sustainedUnits[1]->GetLabel(), " EHP/s");
}

}  // namespace
