// The statistics pane in the main window under a virtual X server: the default panels, their
// empty state, the gauge drawn by its timer and the effective/raw hit-point switch.
#include "gui/additionsPane.h"
#include "gui/altrixApp.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/contextMenu.h"
#include "gui/gauge.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/statsPane.h"
#include "gui/togglePanel.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/logCapture.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/settings.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>
#include <wx/wx.h>

#include <algorithm>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// The main window with a look-up of the statistics pane's panels by name.
class StatsPaneWindow : public test::MainWindowFixture {
protected:
    using MainWindowFixture::MainWindowFixture;
    template <class T>
    T* view(const char* name) {
        auto it = frame->statsPane->nameViewMap.find(name);
        return it == frame->statsPane->nameViewMap.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
};

class StatsPaneWindowTest : public StatsPaneWindow {};

// Runs every gauge animation of the panels to its end, a tick at a time as the timer would.
void finishAnimations(std::initializer_list<PyGauge*> gauges) {
    for (PyGauge* g : gauges)
        for (int tick = 0; tick < 100 && g->model().animating(); ++tick) g->tick();
}

void finishAnimations(const ResourcesViewFull& resources, const ResistancesViewFull& resistances) {
    for (PyGauge* g : resources.gauges) finishAnimations({g});
    for (const auto& row : resistances.gauges)
        for (PyGauge* g : row) finishAnimations({g});
}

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
    ASSERT_TRUE(test::pumpUntil([&] {
        return std::none_of(resources->gauges.begin(), resources->gauges.end(),
                            [](PyGauge* gauge) { return gauge->model().animating(); });
    })) << "the gauges never came to rest";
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
    test::settle();
    EXPECT_TRUE(resistances->showEffective);
    EXPECT_EQ(resistances->stEHPs->GetLabel(), "EHP");
    EXPECT_EQ(recharge->sustainedUnits[1]->GetLabel(), " EHP/s");
}

// A panel that records the fits it is refreshed with.
class SpyView : public StatsView {
public:
    static constexpr const char* name = "spyViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* header) override {
        panel = contentPanel;
        headerPanel = header;
    }
    std::string getHeaderText(const morvast::Fit*) const override { return "Spy"; }
    void refreshPanel(morvast::Fit* fit) override { refreshes.push_back(fit); }
    std::vector<morvast::Fit*> refreshes;
};

void registerSpy() {
    StatsView::registerView(SpyView::name, [](StatsPane* p) { return std::make_unique<SpyView>(p); });
}

template <class T>
int directChildren(wxWindow* parent) {
    int n = 0;
    for (wxWindow* child : parent->GetChildren())
        if (dynamic_cast<T*>(child)) ++n;
    return n;
}

TEST_F(StatsPaneWindowTest, PanesOfChosenPanelsWithLinesBetween) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> built;
        int lines;
    };
    const Case cases[] = {
        {"nothing chosen", {}, {}, 0},
        {"one panel", {"rechargeViewFull"}, {"rechargeViewFull"}, 0},
        {"a name without a panel is skipped",
         {"resourcesViewFull", "resourcesViewMinimal", "rechargeViewFull"},
         {"resourcesViewFull", "rechargeViewFull"},
         1},
        {"three panels", {"resourcesViewFull", "resistancesViewFull", "rechargeViewFull"},
         {"resourcesViewFull", "resistancesViewFull", "rechargeViewFull"}, 2},
    };
    for (const auto& c : cases) {
        auto* pane = new StatsPane(frame, c.names);
        std::vector<std::string> built;
        for (StatsView* v : pane->views) {
            for (const auto& [name, view] : pane->nameViewMap)
                if (view == v) built.push_back(name);
        }
        EXPECT_EQ(built, c.built) << c.what;
        EXPECT_EQ(pane->nameViewMap.size(), c.built.size()) << c.what;
        EXPECT_EQ(directChildren<TogglePanel>(pane), static_cast<int>(c.built.size())) << c.what;
        EXPECT_EQ(directChildren<wxStaticLine>(pane), c.lines) << c.what;
        // The panels' width and room for the scroll bar beside them.
        const int scrollBar = std::max(9, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, pane) + 2);
        EXPECT_EQ(pane->GetMinSize().GetWidth(), pane->GetSize().GetWidth() + scrollBar) << c.what;
        pane->Destroy();
    }
}

// A panel the settings may choose but no build offers yet is left out at debug level, so a
// normal start writes no error; a name nobody knows stays an error.
TEST_F(StatsPaneWindowTest, PanelsNotBuiltYetAreSkippedQuietlyAndUnknownNamesAreErrors) {
    test::LogCapture logs;
    auto* pane = new StatsPane(frame, {"resourcesViewMinimal", "capacitorViewMinimal", "rechargeViewFull", "warpViewFull"});
    EXPECT_EQ(pane->views.size(), 1u);
    pane->Destroy();
    EXPECT_EQ(logs.count("Attempted to load an invalid view"), 1) << logs.text();
    EXPECT_NE(logs.text().find("Attempted to load an invalid view: warpViewFull"), std::string::npos) << logs.text();
    EXPECT_NE(logs.text().find("[debug] Statistics panel not built yet, skipped: resourcesViewMinimal"), std::string::npos)
        << logs.text();
    EXPECT_NE(logs.text().find("[debug] Statistics panel not built yet, skipped: capacitorViewMinimal"),
              std::string::npos)
        << logs.text();
    EXPECT_EQ(logs.count("[error]"), 1) << logs.text();
    EXPECT_TRUE(StatsPane::isPlannedViewName("capacitorViewMinimal"));
    EXPECT_FALSE(StatsPane::isPlannedViewName("warpViewFull"));
}

TEST_F(StatsPaneWindowTest, BlankTabRefreshesEveryPanelWithNoFitOnAnyFitChanged) {
    registerSpy();
    auto* pane = new StatsPane(frame, {SpyView::name, SpyView::name});
    auto* spy = dynamic_cast<SpyView*>(pane->nameViewMap.at(SpyView::name));
    ASSERT_TRUE(spy);
    // Built in its empty state.
    EXPECT_EQ(spy->refreshes, (std::vector<morvast::Fit*>{nullptr}));
    ASSERT_FALSE(frame->getActiveFit());
    wxPostEvent(frame, FitChanged({12345}));
    ASSERT_TRUE(test::pumpUntil([&] { return spy->refreshes.size() == 2; }));
    EXPECT_EQ(spy->refreshes.back(), nullptr);
    pane->Destroy();
}

// A menu item offered for the spy panel only.
class SpyMenu : public ContextMenu {
public:
    bool display(wxWindow*, const std::string& srcContext, const MenuObject&, const std::vector<MenuObject>&) override {
        return srcContext == SpyView::name;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {"Spy option"};
    }
};

// Whether the header of the panel's toggle panel carries the menu mark.
bool hasMenuMark(const StatsView& view) {
    for (wxWindow* child : view.headerPanel->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabel() == wxString::FromUTF8("☰"))
            return true;
    return false;
}

TEST_F(StatsPaneWindowTest, MenuMarkOnlyOnPanelsWithAMenu) {
    registerSpy();
    const auto saved = ContextMenu::menus();
    ContextMenu::registerMenu([] { return std::make_unique<SpyMenu>(); });
    auto* pane = new StatsPane(frame, {SpyView::name, "rechargeViewFull"});
    ContextMenu::menus() = saved;
    ASSERT_EQ(pane->views.size(), 2u);
    EXPECT_TRUE(hasMenuMark(*pane->nameViewMap.at(SpyView::name)));
    EXPECT_FALSE(hasMenuMark(*pane->nameViewMap.at("rechargeViewFull")));
    pane->Destroy();
}

TEST_F(StatsPaneWindowTest, BayFollowsTheAdditionsPage) {
    auto* resources = view<ResourcesViewFull>("resourcesViewFull");
    ASSERT_TRUE(resources);
    ASSERT_TRUE(frame->additionsPane);
    struct Case {
        const char* page;
        bool droneBay, fighterBay, cargoBay, drones, fighters;
    };
    const Case cases[] = {
        {"Fighters", false, true, false, false, true},
        {"Implants", true, false, false, true, false},
        {"Cargo", false, false, true, true, false},
        {"Drones", true, false, false, true, false},
    };
    for (const auto& c : cases) {
        frame->additionsPane->select(c.page, false);
        ASSERT_TRUE(test::pumpUntil([&] { return resources->isShown(Resource::FighterBay) == c.fighterBay &&
                                                  resources->isShown(Resource::CargoBay) == c.cargoBay; }))
            << c.page;
        EXPECT_EQ(resources->isShown(Resource::DroneBay), c.droneBay) << c.page;
        EXPECT_EQ(resources->isShown(Resource::Drones), c.drones) << c.page;
        EXPECT_EQ(resources->isShown(Resource::Fighters), c.fighters) << c.page;
        // CPU, powergrid and bandwidth are always there.
        EXPECT_TRUE(resources->isShown(Resource::Cpu) && resources->isShown(Resource::Power) &&
                    resources->isShown(Resource::Bandwidth))
            << c.page;
    }
}

TEST_F(StatsPaneWindowTest, GaugeAnimatesOnItsTicksAndKeepsAnUnchangedValue) {
    auto* gauge = new PyGauge(frame, wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL), 1);
    EXPECT_EQ(gauge->GetToolTipText(), "0.00/100.00");
    gauge->SetFractionDigits(2);
    gauge->SetValueRange(410, 400);
    EXPECT_EQ(gauge->GetToolTipText(), "410.00/400.00");
    EXPECT_EQ(gauge->currentText(), "0.00%");  // the first frame starts from the old percentage
    gauge->tick();
    gauge->tick();
    const double midway = gauge->model().drawnPercentage();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 102.5);
    finishAnimations({gauge});
    EXPECT_EQ(gauge->currentText(), "102.50%");

    // The same value again: nothing moves and the tooltip stays.
    gauge->SetValue(410);
    EXPECT_FALSE(gauge->model().animating());
    // No range: the infinity sign, the range shown as 0.
    gauge->SetValueRange(5, 0);
    finishAnimations({gauge});
    EXPECT_EQ(gauge->currentText(), wxString::FromUTF8("∞"));
    EXPECT_EQ(gauge->GetToolTipText(), "5.00/0.00");
    gauge->Destroy();
}

// The pane in the main window on the real game database: a Rifter flown by "All 5".
class StatsPaneRealData : public StatsPaneWindow {
protected:
    StatsPaneRealData() : StatsPaneWindow(test::GameData::Real) {}
};

// Rifter (587) base values of the export: cpuOutput 130, powerOutput 41, turretSlotsLeft 3,
// launcherSlotsLeft 2, upgradeCapacity 400, shield 450, armour 450, hull 350; resonances
// shield 1.0/0.8/0.6/0.5, armour 0.4/0.65/0.75/0.9, hull 0.67 each. At All 5: CPU Management
// (cpuOutputBonus2 5 % a level) 130 x 1.25 = 162.5 tf; Power Grid Management
// (powerEngineeringOutputBonus 5 % a level) 41 x 1.25 = 51.25 MW; Shield Management, Hull
// Upgrades and Mechanics (5 % a level each) make the layers 562.5, 562.5 and 437.5. No skill
// touches the resonances. 200mm AutoCannon I (486) takes a turret hardpoint.
TEST_F(StatsPaneRealData, RifterFlownByAllFive) {
    auto* resources = view<ResourcesViewFull>("resourcesViewFull");
    auto* resistances = view<ResistancesViewFull>("resistancesViewFull");
    auto* recharge = view<RechargeViewFull>("rechargeViewFull");
    ASSERT_TRUE(resources && resistances && recharge);

    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Stats pane test"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    {
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(486));
        cannon->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(cannon);
        fits.recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return resources->totalText(Resource::Cpu) != "0"; }));
    finishAnimations(*resources, *resistances);

    EXPECT_EQ(resources->usedText(Resource::Turret), "1");
    EXPECT_EQ(resources->totalText(Resource::Turret), "3");
    EXPECT_EQ(resources->totalText(Resource::Launcher), "2");
    EXPECT_EQ(resources->totalText(Resource::Calibration), "400");
    EXPECT_EQ(resources->totalText(Resource::Cpu), "162.5");
    EXPECT_EQ(resources->totalText(Resource::Power), "51.25");
    EXPECT_EQ(resources->totalLabels[static_cast<std::size_t>(Resource::Cpu)]->GetToolTipText(), "162.5");
    EXPECT_EQ(resources->totalLabels[static_cast<std::size_t>(Resource::Power)]->GetToolTipText(), "51.2");
    // The cannon's CPU 9 x 0.75 (Weapon Upgrades, cpuNeedBonus -5 % a level) and power
    // 4 x 0.9 (Advanced Weapon Upgrades, powerNeedBonus -2 % a level).
    EXPECT_EQ(resources->usedText(Resource::Cpu), "6.75");
    EXPECT_EQ(resources->usedText(Resource::Power), "3.6");
    EXPECT_EQ(resources->gaugeText(Resource::Cpu), "4.15%");  // 6.75 / 162.5
    EXPECT_EQ(resources->usedLabels[static_cast<std::size_t>(Resource::Turret)]->GetForegroundColour(),
              wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));

    // Resistance = (1 - resonance) x 100 with one decimal.
    const char* expected[3][4] = {{"0.0%", "20.0%", "40.0%", "50.0%"},
                                  {"60.0%", "35.0%", "25.0%", "10.0%"},
                                  {"33.0%", "33.0%", "33.0%", "33.0%"}};
    for (std::size_t layer = 0; layer < 3; ++layer)
        for (std::size_t type = 0; type < 4; ++type)
            EXPECT_EQ(resistances->gaugeText(layer, type), expected[layer][type]) << layer << "/" << type;
    // The uniform pattern: a quarter each.
    for (std::size_t type = 0; type < 4; ++type) EXPECT_EQ(resistances->gaugeText(3, type), "25.0%");

    // Effective hit points under the uniform pattern: 562.5 / 0.725 = 775.86,
    // 562.5 / 0.675 = 833.33, 437.5 / 0.67 = 652.99; 2262.18 in all.
    EXPECT_EQ(resistances->layerText(0), "776");
    EXPECT_EQ(resistances->layerText(1), "833");
    EXPECT_EQ(resistances->layerText(2), "653");
    EXPECT_EQ(resistances->layerTooltip(0), "Shield: 775\nResist Multiplier: 1.38x");
    EXPECT_EQ(resistances->headerText(), "(Effective HP: 2.26k)");
    EXPECT_EQ(resistances->totalLabel->GetToolTipText(), "Effective: 2262 HP");
    // Passive shield recharge: shield 562.5 recharging in 625 s x 0.75 (Shield Operation,
    // rechargeratebonus -5 % a level) = 468.75 s; peak 10 x 562.5 / 468.75 x 0.25 = 3 HP/s,
    // 3 / 0.725 = 4.138 EHP/s. Nothing repairs.
    EXPECT_EQ(recharge->passiveText(), "4.14 EHP/s");
    EXPECT_EQ(recharge->passive->GetToolTipText(), "4.138");
    EXPECT_EQ(recharge->cellText(0, 1), "0.0 EHP/s");

    // Raw hit points: button, EffectiveHpToggled, FitChanged, every panel refreshed.
    wxCommandEvent click(wxEVT_BUTTON, resistances->stEHPs->GetId());
    click.SetEventObject(resistances->stEHPs);
    resistances->stEHPs->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(test::pumpUntil([&] { return resistances->headerText() == "(Raw HP: 1.56k)"; }));
    finishAnimations(*resources, *resistances);
    EXPECT_EQ(resistances->stEHPs->GetLabel(), "HP");
    EXPECT_EQ(resistances->layerTooltip(0), "Shield: 562\nResist Multiplier: 1.38x");
    EXPECT_EQ(resistances->layerText(2), "438");
    EXPECT_EQ(resistances->totalLabel->GetToolTipText(), "Raw: 1562 HP");
    for (std::size_t type = 0; type < 4; ++type) EXPECT_EQ(resistances->gaugeText(3, type), "0.0%");
    EXPECT_EQ(recharge->passiveText(), "3 HP/s");
    EXPECT_EQ(recharge->cellText(1, 2), "0.0 HP/s");
    // The resistances stay: they do not depend on the hit-point mode.
    EXPECT_EQ(resistances->gaugeText(1, 0), "60.0%");

    // Back to effective.
    resistances->stEHPs->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(test::pumpUntil([&] { return resistances->headerText() == "(Effective HP: 2.26k)"; }));
    EXPECT_EQ(recharge->passiveUnit->GetLabel(), " EHP/s");

    // A blank tab while raw hit points are shown: the program goes back to effective ones.
    resistances->stEHPs->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(test::pumpUntil([&] { return !resistances->showEffective; }));
    frame->fitMultiSwitch->AddPage();
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->getActiveFit() && resistances->showEffective; }));
    ASSERT_TRUE(test::pumpUntil([&] { return recharge->passiveUnit->GetLabel() == " EHP/s"; }));
    EXPECT_EQ(resistances->headerText(), "(Effective HP: 0)");
    EXPECT_EQ(resistances->stEHPs->GetLabel(), "EHP");
    EXPECT_EQ(resources->totalText(Resource::Cpu), "0");
}

// Four cannons on the Rifter's three turret hardpoints: both turret figures in the warning
// colour; CPU 4 x 6.75 and power 4 x 3.6 after All 5's skills (see above).
TEST_F(StatsPaneRealData, MoreTurretsThanHardpoints) {
    auto* resources = view<ResourcesViewFull>("resourcesViewFull");
    ASSERT_TRUE(resources);
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Four cannons"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    {
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        for (int i = 0; i < 4; ++i) {
            auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(486));
            cannon->setState(morvast::FittingModuleState::ONLINE);
            fit->addModule(cannon);
        }
        fits.recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return resources->usedText(Resource::Turret) == "4"; }));
    EXPECT_EQ(resources->totalText(Resource::Turret), "3");
    const std::size_t turret = static_cast<std::size_t>(Resource::Turret);
    EXPECT_EQ(resources->usedLabels[turret]->GetForegroundColour(), wxColour(204, 51, 51));
    EXPECT_EQ(resources->totalLabels[turret]->GetForegroundColour(), wxColour(204, 51, 51));
    EXPECT_EQ(resources->usedText(Resource::Cpu), "27");
    EXPECT_EQ(resources->usedText(Resource::Power), "14.4");
    // The launcher counter stays in the normal colour.
    EXPECT_EQ(resources->usedLabels[static_cast<std::size_t>(Resource::Launcher)]->GetForegroundColour(),
              wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

// Only a FitChanged that names the active fit (among others or alone) refreshes the panels,
// once each, with that fit.
TEST_F(StatsPaneRealData, OnlyChangesOfTheActiveFitRefresh) {
    registerSpy();
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Active"));
    const int otherID = fits.newFit(587, std::string("Other"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    test::settle();

    auto* pane = new StatsPane(frame, {SpyView::name});
    auto* spy = dynamic_cast<SpyView*>(pane->nameViewMap.at(SpyView::name));
    ASSERT_TRUE(spy);
    spy->refreshes.clear();
    wxPostEvent(frame, FitChanged({otherID}));
    test::settle();
    EXPECT_TRUE(spy->refreshes.empty());
    wxPostEvent(frame, FitChanged({otherID, fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return !spy->refreshes.empty(); }));
    test::settle();
    EXPECT_EQ(spy->refreshes, (std::vector<morvast::Fit*>{fits.getFit(fitID).get()}));
    pane->Destroy();
}

}  // namespace
