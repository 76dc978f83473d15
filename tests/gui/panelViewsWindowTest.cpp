// The capacitor, firepower, mining-yield, remote-repairs, targeting and misc, bombing and price
// panels in the main window under a virtual X server: their empty state, the swap between
// firepower and mining yield by the player's click, and a Rifter flown by "All 5" on the real
// game data with its figures derived by hand from the exported game data.
#include "gui/builtinStatsViews/panelViews.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/gauge.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "gui/togglePanel.h"
#include "gui/utils/numberFormatter.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "service/price.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/gate.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

template <class E>
constexpr std::size_t idx(E e) {
    return static_cast<std::size_t>(e);
}

class PanelViewsWindow : public test::MainWindowFixture {
protected:
    using MainWindowFixture::MainWindowFixture;
    StatsPane* pane() const { return frame->statsPane; }
    template <class T>
    T* view(const char* name) {
        auto it = pane()->nameViewMap.find(name);
        return it == pane()->nameViewMap.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
    template <class T>
    T* live() {
        for (StatsView* v : pane()->views)
            if (auto* t = dynamic_cast<T*>(v)) return t;
        return nullptr;
    }
    // The panels of the default pane that the tests read.
    struct Panels {
        FirepowerViewFull* firepower;
        CapacitorViewFull* capacitor;
        OutgoingViewFull* outgoing;
        TargetingMiscViewMinimal* targeting;
        PriceViewFull* price;
        bool all() const { return firepower && capacitor && outgoing && targeting && price; }
    };
    Panels panels() {
        return {view<FirepowerViewFull>("firepowerViewFull"), view<CapacitorViewFull>("capacitorViewFull"),
                view<OutgoingViewFull>("outgoingViewFull"),
                view<TargetingMiscViewMinimal>("targetingMiscViewMinimal"), view<PriceViewFull>("priceViewFull")};
    }
    // A click of the player's pointer in the middle of the window.
    static void click(wxWindow* window) { test::clickAt(test::centreOf(window)); }
};

class PanelViewsWindowTest : public PanelViewsWindow {};

// No gauge below `window` is still easing towards its value.
bool gaugesAtRest(wxWindow* window) {
    if (auto* gauge = dynamic_cast<PyGauge*>(window); gauge && gauge->model().animating()) return false;
    for (wxWindow* child : window->GetChildren())
        if (!gaugesAtRest(child)) return false;
    return true;
}

// Writes the whole pane, its scrolled-away parts too, to `path` as a PNG picture: the pane is
// scrolled a screenful at a time and each view copied to its place.
void saveWholePane(StatsPane* pane, const std::filesystem::path& path) {
    EXPECT_TRUE(test::activate(wxGetTopLevelParent(pane))) << "the window never became active";
    const wxSize client = pane->GetClientSize();
    const wxSize whole = pane->GetVirtualSize();
    ASSERT_GT(client.y, 0);
    int unitX = 0, unitY = 0;
    pane->GetScrollPixelsPerUnit(&unitX, &unitY);
    ASSERT_GT(unitY, 0);
    wxBitmap shot(client.x, std::max(whole.y, client.y));
    {
        wxMemoryDC target(shot);
        for (int top = 0;;) {
            pane->Scroll(0, top / unitY);
            test::settle();
            pane->Update();
            int startX = 0, startY = 0;
            pane->GetViewStart(&startX, &startY);
            const int shown = startY * unitY;
            wxClientDC source(pane);
            target.Blit(0, shown, client.x, client.y, &source, 0, 0);
            if (shown + client.y >= whole.y || shown < top - unitY) break;
            top = shown + client.y;
        }
    }
    pane->Scroll(0, 0);
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::cerr << "screenshot: " << path.string() << "\n";
}

wxString label(const wxStaticText* text) { return text->GetLabel(); }

TEST(PanelViewsRegistry, KnowsEveryPanelByName) {
    for (const char* name : {"capacitorViewFull", "firepowerViewFull", "miningyieldViewFull", "outgoingViewFull",
                             "outgoingViewMinimal", "targetingMiscViewMinimal", "bombingViewFull", "priceViewFull",
                             "priceViewMinimal"})
        EXPECT_NE(StatsView::getView(name), nullptr) << name;
    for (const char* name : {"capacitorViewMinimal", "firepowerViewMinimal", "targetingMiscViewFull", "bombingViewMinimal"})
        EXPECT_EQ(StatsView::getView(name), nullptr) << name;
}

TEST_F(PanelViewsWindowTest, TheDefaultPaneOnABlankTab) {
    std::vector<std::string> order;
    for (StatsView* v : pane()->views)
        for (const auto& [name, view] : pane()->nameViewMap)
            if (view == v) order.push_back(name);
    EXPECT_EQ(order, (std::vector<std::string>{"resourcesViewFull", "resistancesViewFull", "rechargeViewFull",
                                               "firepowerViewFull", "outgoingViewFull", "capacitorViewFull",
                                               "targetingMiscViewMinimal", "priceViewFull"}));

    const Panels p = panels();
    ASSERT_TRUE(p.all());
    auto [firepower, capacitor, outgoing, targeting, price] = p;

    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Weapon)]), "0 DPS");
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Volley)]), "0");
    EXPECT_EQ(tooltipOf(firepower->labels[idx(FirepowerFigure::Weapon)]), "");
    EXPECT_FALSE(firepower->effective->IsShown());

    EXPECT_EQ(label(capacitor->capacity), "0");
    EXPECT_EQ(label(capacitor->state) + label(capacitor->time), "Lasts 0s");
    EXPECT_EQ(label(capacitor->delta), "0 GJ/s");
    EXPECT_EQ(tooltipOf(capacitor->delta), "0.0");
    EXPECT_EQ(label(capacitor->resistance), "0%");
    EXPECT_EQ(tooltipOf(capacitor->resistance), "Neutralizer resistance");

    EXPECT_EQ(label(outgoing->labels[idx(RepairFigure::Capacitor)]), "0 GJ/s");
    EXPECT_EQ(tooltipOf(outgoing->labels[idx(RepairFigure::Capacitor)]), "Capacitor restored");
    EXPECT_EQ(label(outgoing->labels[idx(RepairFigure::Hull)]), "0 HP/s");

    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Targets)]), "0 ");
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Signature)]), "0 m");
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::SensorStr)]), "0");
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Cargo)]), wxString::FromUTF8("0 m³"));

    for (wxStaticText* figure : price->labels) {
        ASSERT_TRUE(figure);
        EXPECT_EQ(label(figure), "0 ISK");
        EXPECT_EQ(tooltipOf(figure), "0.00 ISK");
    }
    EXPECT_EQ(label(price->labelEMStatus), "");
}

TEST_F(PanelViewsWindowTest, MiningYieldAndBackByThePlayersClicks) {
    auto* firepower = view<FirepowerViewFull>("firepowerViewFull");
    ASSERT_TRUE(firepower);
    auto* slot = dynamic_cast<TogglePanel*>(firepower->panel->GetParent());
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->header_label->GetLabel(), "Firepower");
    const std::size_t panels = pane()->views.size();

    click(firepower->miningButton);
    ASSERT_TRUE(test::pumpUntil([&] { return live<MiningYieldViewFull>() != nullptr; })) << "no swap after the click";
    auto* mining = live<MiningYieldViewFull>();
    EXPECT_EQ(pane()->views.back(), mining);  // refreshed after the others from now on
    EXPECT_EQ(pane()->views.size(), panels);
    EXPECT_EQ(live<FirepowerViewFull>(), nullptr);
    EXPECT_EQ(slot->header_label->GetLabel(), "Mining Yield");
    // The name map still holds the detached firepower panel; its header mark is gone.
    EXPECT_EQ(pane()->nameViewMap.at("firepowerViewFull"), firepower);
    EXPECT_EQ(firepower->effective, nullptr);
    for (wxWindow* w : slot->GetHeaderPanel()->GetChildren())
        EXPECT_NE(w->GetLabel(), "( Effective )");
    // Refreshed with no fit at once: every row written.
    for (wxStaticText* row : mining->labels) EXPECT_EQ(label(row), wxString::FromUTF8("0 m³/s"));
    EXPECT_EQ(tooltipOf(mining->labels[0]),
              wxString::FromUTF8("0 m³ yield per second (0 m³ per hour)\n0 m³ drain per second (0 m³ per hour)\n"
                                 "0% efficiency"));
    EXPECT_EQ(mining->panel, firepower->panel);

    test::settle();
    click(mining->firepowerButton);
    ASSERT_TRUE(test::pumpUntil([&] { return live<FirepowerViewFull>() != nullptr; })) << "no swap back";
    auto* fresh = live<FirepowerViewFull>();
    EXPECT_NE(fresh, firepower);
    EXPECT_EQ(live<MiningYieldViewFull>(), nullptr);
    EXPECT_EQ(slot->header_label->GetLabel(), "Firepower");
    // A new firepower panel on a blank tab writes its zeros at once.
    EXPECT_EQ(label(fresh->labels[idx(FirepowerFigure::Weapon)]), "0 DPS");
    EXPECT_EQ(label(fresh->labels[idx(FirepowerFigure::Total)]), "0");
    ASSERT_TRUE(fresh->effective);
    EXPECT_FALSE(fresh->effective->IsShown());
    EXPECT_EQ(slot->GetHeaderContentSizer()->GetItem(std::size_t{0})->GetWindow(), fresh->effective);
    // A FitChanged refreshes the live panels only.
    wxPostEvent(frame, FitChanged({12345}));
    test::settle();
    EXPECT_EQ(label(fresh->labels[idx(FirepowerFigure::Drone)]), "0 DPS");
}

// The swap runs after the click handler has returned: while the handler runs, the button and
// its panel are still in place.
TEST_F(PanelViewsWindowTest, TheSwapWaitsUntilTheClickHasBeenHandled) {
    auto* firepower = view<FirepowerViewFull>("firepowerViewFull");
    ASSERT_TRUE(firepower);
    bool buttonAliveAfterHandler = false;
    firepower->miningButton->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        e.Skip();  // the panel's own handler runs after this one
        buttonAliveAfterHandler = true;
    });
    click(firepower->miningButton);
    ASSERT_TRUE(test::pumpUntil([&] { return live<MiningYieldViewFull>() != nullptr; }));
    EXPECT_TRUE(buttonAliveAfterHandler);
    // Clicked twice quickly: one swap, no second one for the detached panel.
    auto* mining = live<MiningYieldViewFull>();
    wxCommandEvent first(wxEVT_BUTTON, mining->firepowerButton->GetId());
    first.SetEventObject(mining->firepowerButton);
    mining->firepowerButton->GetEventHandler()->ProcessEvent(first);
    EXPECT_EQ(live<MiningYieldViewFull>(), mining) << "swapped while the click was handled";
    mining->firepowerButton->GetEventHandler()->ProcessEvent(first);
    ASSERT_TRUE(test::pumpUntil([&] { return live<FirepowerViewFull>() != nullptr; }));
    test::settle();
    EXPECT_EQ(live<MiningYieldViewFull>(), nullptr);
    int firepowers = 0;
    for (StatsView* v : pane()->views) firepowers += dynamic_cast<FirepowerViewFull*>(v) ? 1 : 0;
    EXPECT_EQ(firepowers, 1);
}

// Panels that bind handlers on the main window unbind them when their pane goes.
TEST_F(PanelViewsWindowTest, HandlersOnTheMainWindowGoWithThePanel) {
    auto* extra = new StatsPane(frame, {"resourcesViewFull", "resistancesViewFull", "rechargeViewFull"});
    auto* recharge = dynamic_cast<RechargeViewFull*>(extra->nameViewMap.at("rechargeViewFull"));
    auto* resistances = dynamic_cast<ResistancesViewFull*>(extra->nameViewMap.at("resistancesViewFull"));
    ASSERT_TRUE(recharge && resistances);
    extra->Destroy();
    test::settle();
    // Nothing of the destroyed panels is left to unbind.
    EXPECT_FALSE(frame->Unbind(EFFECTIVE_HP_TOGGLED, &RechargeViewFull::toggleEffective, recharge));
    EXPECT_FALSE(frame->Unbind(EFFECTIVE_HP_TOGGLED, &ResistancesViewFull::ehpSwitch, resistances));
    // The main window's own panels still answer: asked for raw hit points on a blank tab,
    // the resistances panel goes back to effective ones.
    bool backToEffective = false;
    auto listener = [&](EffectiveHpToggled& e) {
        if (e.effective) backToEffective = true;
        e.Skip();
    };
    frame->Bind(EFFECTIVE_HP_TOGGLED, listener);
    wxPostEvent(frame, EffectiveHpToggled(false));
    EXPECT_TRUE(test::pumpUntil([&] { return backToEffective; }));
    frame->Unbind(EFFECTIVE_HP_TOGGLED, listener);
}

// The minimal remote-repairs and price panels: captions instead of pictures, three prices.
TEST_F(PanelViewsWindowTest, MinimalPanels) {
    auto* extra = new StatsPane(frame, {"outgoingViewMinimal", "priceViewMinimal"});
    auto* outgoing = dynamic_cast<OutgoingViewMinimal*>(extra->nameViewMap.at("outgoingViewMinimal"));
    auto* price = dynamic_cast<PriceViewMinimal*>(extra->nameViewMap.at("priceViewMinimal"));
    ASSERT_TRUE(outgoing && price);
    std::vector<wxString> texts;
    for (wxWindow* w : outgoing->panel->GetChildren())
        if (auto* t = dynamic_cast<wxStaticText*>(w)) texts.push_back(t->GetLabel());
    EXPECT_EQ(texts, (std::vector<wxString>{"Capacitor:", "0 GJ/s", "Shield:", "0 HP/s", "Armor:", "0 HP/s", "Hull:",
                                            "0 HP/s"}));
    EXPECT_EQ(price->getHeaderText(nullptr), "Price");
    EXPECT_EQ(price->labels[idx(PriceFigure::Character)], nullptr);
    EXPECT_EQ(price->labels[idx(PriceFigure::Drones)], nullptr);
    EXPECT_EQ(price->labels[idx(PriceFigure::Cargo)], nullptr);
    for (PriceFigure f : {PriceFigure::Ship, PriceFigure::Fittings, PriceFigure::Total}) {
        ASSERT_TRUE(price->labels[idx(f)]);
        EXPECT_EQ(label(price->labels[idx(f)]), "0 ISK");  // refreshed without a fit when built
    }
    extra->Destroy();
}

// ---------------------------------------------------------------- real game data

// Prices come from a stand-in market source on this machine: the Rifter 1,234,567.891 ISK,
// every other item 1,000 ISK, a fetch that answers once the test opens `prices` (at the end of
// the test at the latest). Stored prices are cleared first.
class PanelViewsRealData : public PanelViewsWindow {
protected:
    PanelViewsRealData() : PanelViewsWindow(test::GameData::Real) {}
    void SetUp() override {
        PanelViewsWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        service::Price::resetForTests(false);
        service::Price::clearPriceCache();  // prices earlier tests failed to fetch are asked again
        service::Price::registerSource({"stand-in market", "tranquility", [gate = prices](service::PriceMap& map, int, double) {
                                            gate.wait();
                                            for (int id : map.typeIDs()) map.fill(id, id == 587 ? 1234567.891 : 1000);
                                        }});
    }
    void TearDown() override {
        prices.open();
        PanelViewsWindow::TearDown();
        service::Price::resetForTests(true);
    }
    test::Gate prices;
};

std::shared_ptr<morvast::Module> module(int typeID, morvast::FittingModuleState state, std::optional<int> charge = {}) {
    auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
    m->setState(state);
    if (charge) {
        EXPECT_TRUE(m->setCharge(morvast::db::getItem(*charge)));
    }
    return m;
}

// The exported game data (eve.db of the build folder, from staticdata/fsd_built) holds:
//   Rifter (587): capacitorCapacity 250, rechargeRate 125000 ms, maxVelocity 365, mass 1067000,
//     agility 3.2, signatureRadius 35, baseWarpSpeed 1, warpSpeedMultiplier 5, shipBonusMF -7.5
//     (shipPBonusROFMF: rate of fire of small projectile turrets, per Minmatar Frigate level).
//   200mm AutoCannon I (486): damageMultiplier 2.8875, speed 3750 ms.
//   EMP S (185): emDamage 9, thermalDamage 0, kineticDamage 1, explosiveDamage 2.
//   1MN Afterburner I (439): capacitorNeed 20, duration 10000 ms, speedFactor 115,
//     speedBoostFactor 1500000, massAddition 500000.
//   Damage Control I (2046): no capacitor need, no speed or mass effect on the ship.
// Skills at level 5 ("All 5"):
//   Surgical Strike +3 % turret damage a level, Small Projectile Turret +5 % a level;
//   Gunnery -2 % turret cycle a level, Rapid Firing -4 % a level;
//   Capacitor Management +5 % capacity a level; Capacitor Systems Operation -5 % recharge time;
//   Afterburner -5 % afterburner duration and -10 % capacitor need a level; Fuel Conservation
//   -10 % afterburner capacitor need a level; Acceleration Control +5 % speed factor a level;
//   Navigation +5 % maximum velocity a level; Evasive Maneuvering -5 % and Spaceship Command
//   -2 % agility a level (Advanced Spaceship Command does not touch agility).
namespace rifter {
constexpr double kShots = 9 + 0 + 1 + 2;  // EMP S damage per shot before the multiplier
constexpr double kDamageMultiplier = 2.8875 * (1 + 0.03 * 5) * (1 + 0.05 * 5);
constexpr double kVolley = 3 * kShots * kDamageMultiplier;                              // 149.428125
constexpr double kCycle = 3.750 * (1 - 0.02 * 5) * (1 - 0.04 * 5) * (1 - 0.075 * 5);  // 1.6875 s
constexpr double kDps = kVolley / kCycle;                                              // 88.55
constexpr double kCapacity = 250 * (1 + 0.05 * 5);           // 312.5 GJ
constexpr double kRechargeTime = 125 * (1 - 0.05 * 5);       // 93.75 s
constexpr double kAbNeed = 20 * (1 - 0.10 * 5) * (1 - 0.10 * 5);  // 5 GJ
constexpr double kAbCycle = 10 * (1 - 0.05 * 5);               // 7.5 s
constexpr double kMass = 1067000 + 500000;                     // afterburner running
constexpr double kSpeedFactor = 115 * (1 + 0.05 * 5);          // 143.75 %
constexpr double kMaxSpeed = 365 * (1 + 0.05 * 5) * (1 + kSpeedFactor / 100 * 1500000 / kMass);
constexpr double kAgility = 3.2 * (1 - 0.05 * 5) * (1 - 0.02 * 5);  // 2.16
}  // namespace rifter

// The capacitor level the afterburner settles at: the capacitor recharges as
// C(t) = Cmax (1 + (sqrt(c0) - 1) e^(-5t/T))^2, so between two activations (period P, need E)
// sqrt(high) = 1 - a e^(-5P/T) with a = 1 - sqrt(low), and high - low = E / Cmax. The stable
// figure is the mean of the level right after and right before an activation.
double stableLevel(double capacity, double rechargeTime, double need, double period) {
    const double k = std::exp(-5 * period / rechargeTime);
    const double drop = need / capacity;
    double a = drop / (2 * (1 - k));
    for (int i = 0; i < 100; ++i) a = drop / ((1 - k) * (2 - a * (1 + k)));
    const double low = (1 - a) * (1 - a);
    return (low + low + drop) / 2 * 100;
}

TEST_F(PanelViewsRealData, RifterFlownByAllFive) {
    const Panels p = panels();
    ASSERT_TRUE(p.all());
    auto [firepower, capacitor, outgoing, targeting, price] = p;

    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Rifter"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    {
        auto fit = fits.getFit(fitID);
        ASSERT_TRUE(fit);
        for (int i = 0; i < 3; ++i) fit->addModule(module(486, morvast::FittingModuleState::ACTIVE, 185));
        fit->addModule(module(439, morvast::FittingModuleState::ACTIVE));
        fit->addModule(module(2046, morvast::FittingModuleState::ACTIVE));
        fits.recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return label(capacitor->capacity) != "0"; }));
    // The prices are asked for; until they come, they are missing rather than zero.
    EXPECT_EQ(label(price->labelEMStatus), "Updating prices...");
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Ship)]), "? ISK");
    EXPECT_EQ(tooltipOf(price->labels[idx(PriceFigure::Ship)]), "Price missing");
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Total)]), "? ISK");
    prices.open();

    // Firepower: three cannons, no drones. 88.55 lies on the rounding boundary of three
    // significant digits, so the label is checked against the fit's figure, and that figure
    // against the one derived here.
    auto fit = fits.getFit(fitID);
    const double dps = fit->getWeaponDps().total();
    EXPECT_NEAR(dps, rifter::kDps, 1e-9);
    EXPECT_NEAR(fit->getTotalDps().total(), rifter::kDps, 1e-9);
    EXPECT_NEAR(fit->getTotalVolley().total(), rifter::kVolley, 1e-9);
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Weapon)]), formatAmount(dps, 3, 0, 0) + " DPS");
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Volley)]), "149");  // 149.43
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Total)]), formatAmount(dps, 3, 0, 0));
    // The blank tab before left nothing remembered: the drones' 0 is written.
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Drone)]), "0 DPS");
    // The shares of EMP S: 9 em, 1 kinetic, 2 explosive of 12.
    EXPECT_EQ(tooltipOf(firepower->labels[idx(FirepowerFigure::Volley)]), "Em: 75%\nKinetic: 8.33%\nExplosive: 16.7%");
    EXPECT_FALSE(firepower->effective->IsShown());

    // Capacitor: 312.5 GJ; peak recharge 10 x 312.5 / 93.75 x 0.25 = 8.333 GJ/s; the
    // afterburner takes 5 GJ every 7.5 s = 0.667 GJ/s; stable.
    const double recharge = 10 * rifter::kCapacity / rifter::kRechargeTime * 0.25;
    const double use = rifter::kAbNeed / rifter::kAbCycle;
    EXPECT_EQ(label(capacitor->capacity), "312");  // three significant digits
    EXPECT_EQ(tooltipOf(capacitor->capacity), "312.5");
    EXPECT_EQ(label(capacitor->state), "Stable: ");
    char level[16];
    std::snprintf(level, sizeof level, "%.1f%%",
                  stableLevel(rifter::kCapacity, rifter::kRechargeTime, rifter::kAbNeed, rifter::kAbCycle));
    EXPECT_EQ(label(capacitor->time), level);  // 95.9%
    EXPECT_EQ(label(capacitor->delta), formatAmount(recharge - use, 3, 0, 0, false, true) + " GJ/s");  // +7.67
    EXPECT_EQ(tooltipOf(capacitor->delta), "Capacitor delta:\n  +" + formatAmount(recharge, 3, 0, 3) + " GJ/s\n  -" +
                                               formatAmount(use, 3, 0, 3) + " GJ/s");
    EXPECT_EQ(label(capacitor->resistance), "0%");  // energyWarfareResistance 1

    // Navigation.
    const double align = -std::log(0.25) * rifter::kAgility * rifter::kMass / 1e6;  // 4.69 s
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Speed)]), formatAmount(rifter::kMaxSpeed, 3, 0, 0) + " m/s");
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.1f", rifter::kMaxSpeed);  // 1084.1
    EXPECT_EQ(tooltipOf(targeting->labels[idx(TargetingRow::Speed)]), speed);
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::AlignTime)]), formatAmount(align, 3, 0, 0) + " s");
    char alignTip[128];
    std::snprintf(alignTip, sizeof alignTip, "Align:\t%.3fs\nMass:\t1,567,000kg\nAgility:\t%.3fx", align,
                  rifter::kAgility);
    EXPECT_EQ(tooltipOf(targeting->labels[idx(TargetingRow::AlignTime)]), alignTip);
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Signature)]), "35 ");
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::WarpSpeed)]), "5 AU/s");  // 1 x 5
    // Targeting: maxTargetRange 22500 x 1.25 (Long Range Targeting) = 28.125 km;
    // scanResolution 660 x 1.25 (Signature Analysis) = 825 mm; a pod (25 m) is locked in
    // 40000 / (825 x asinh(25)^2) seconds.
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::Range)]), "28.1 km");
    EXPECT_EQ(label(targeting->labels[idx(TargetingRow::ScanRes)]), "825 mm");
    char podTime[16], pod[64];
    std::snprintf(podTime, sizeof podTime, "%.1fs", 40000 / (825 * std::pow(std::asinh(25.0), 2)));  // 3.2s
    std::snprintf(pod, sizeof pod, "\n%5s\tPod [25]\n", podTime);
    EXPECT_NE(tooltipOf(targeting->labels[idx(TargetingRow::ScanRes)]).utf8_string().find(pod), std::string::npos)
        << tooltipOf(targeting->labels[idx(TargetingRow::ScanRes)]) << " lacks " << pod;

    // Nothing repairs others.
    EXPECT_EQ(label(outgoing->labels[idx(RepairFigure::Armor)]), "0 HP/s");

    // Prices: missing (not zero) until the market answers, then shown. The ship, five modules
    // of 1,000 ISK (the charges are asked for but not counted), nothing else:
    // 1,234,567.891 + 5,000 = 1,239,567.891.
    ASSERT_TRUE(test::pumpUntil([&] { return label(price->labelEMStatus).empty(); }));
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Ship)]), "1.23M ISK");
    EXPECT_EQ(tooltipOf(price->labels[idx(PriceFigure::Ship)]), "1,234,567.89 ISK");
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Fittings)]), "5k ISK");
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Drones)]), "0 ISK");  // nothing to price
    EXPECT_EQ(label(price->labels[idx(PriceFigure::Total)]), "1.24M ISK");
    EXPECT_EQ(tooltipOf(price->labels[idx(PriceFigure::Total)]), "1,239,567.89 ISK");

    ASSERT_TRUE(test::pumpUntil([&] { return gaugesAtRest(pane()); })) << "the gauges never came to rest";
    const auto path = std::filesystem::path(ALTRIX_BINARY_DIR) / "statsPane.png";
    saveWholePane(pane(), path);

    // Against a target that resists half of the em damage, the figures are effective: the
    // header says so and the volley keeps 9 x 0.5 + 1 + 2 of each 12 = 62.5 %.
    fits.setTargetProfile(fitID, std::make_shared<morvast::TargetProfile>(0.5));
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return firepower->effective->IsShown(); }));
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Volley)]),
              formatAmount(rifter::kVolley * (4.5 + 1 + 2) / 12, 3, 0, 0));  // 93.4
    fits.setTargetProfile(fitID, nullptr);
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return !firepower->effective->IsShown(); }));
    EXPECT_EQ(label(firepower->labels[idx(FirepowerFigure::Volley)]), "149");
}

// The bombing panel is off by default: a pane of its own on an empty Rifter at All 5. The
// export: shieldCapacity 450, armorHP 450, hp 350, shield em resonance 1, armour em 0.4, hull
// em 0.67, signatureRadius 35; Shield Management, Hull Upgrades and Mechanics add 5 % a level,
// so the layers hold 562.5, 562.5 and 437.5.
TEST_F(PanelViewsRealData, BombsToKillARifter) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Bombed"));
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    fits.recalc(fitID);
    auto fit = fits.getFit(fitID);
    ASSERT_TRUE(fit);

    auto* extra = new StatsPane(frame, {"bombingViewFull"});
    auto* bombing = dynamic_cast<BombingViewFull*>(extra->nameViewMap.at("bombingViewFull"));
    ASSERT_TRUE(bombing);
    for (const auto& row : bombing->labels)
        for (wxStaticText* cell : row) EXPECT_EQ(label(cell), "0.0");
    bombing->refreshPanel(fit.get());

    const auto electron = morvast::db::getItem(27920);
    ASSERT_TRUE(electron);
    const double damage = electron->getAttribute("emDamage", 0.0) + electron->getAttribute("thermalDamage", 0.0) +
                          electron->getAttribute("kineticDamage", 0.0) + electron->getAttribute("explosiveDamage", 0.0);
    const double bombRadius = electron->getAttribute("signatureRadius", 0.0);
    ASSERT_GT(damage, 0);
    ASSERT_GT(bombRadius, 0);
    // Em: hull 437.5 / 0.67 + armour 562.5 / 0.4 + shield 562.5 / 1; the Rifter's 35 m
    // signature against the bomb's radius.
    const double ehp = 437.5 / 0.67 + 562.5 / 0.4 + 562.5 / 1.0;
    for (int levelOf : {0, 5}) {
        const double applied = damage * (1 + 0.05 * levelOf) * std::min(1.0, 35 / bombRadius);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%.1f", std::ceil(ehp / applied * 10) / 10);
        EXPECT_EQ(label(bombing->labels[static_cast<std::size_t>(levelOf)][0]), expected) << levelOf;
    }
    // A projected "Class 4 Red Giant Effects" (smartbombDamageMultiplier 1.72 in the export)
    // makes each bomb hit harder while it is online, not while it is active.
    auto redGiant = module(30872, morvast::FittingModuleState::ONLINE);
    fit->addProjectedModule(redGiant);
    fits.recalc(fitID);
    bombing->refreshPanel(fit.get());
    char boosted[32];
    std::snprintf(boosted, sizeof boosted, "%.1f",
                  std::ceil(ehp / (damage * 1.72 * std::min(1.0, 35 / bombRadius)) * 10) / 10);
    EXPECT_EQ(label(bombing->labels[0][0]), boosted);
    redGiant->setState(morvast::FittingModuleState::ACTIVE);
    bombing->refreshPanel(fit.get());
    char plain[32];
    std::snprintf(plain, sizeof plain, "%.1f", std::ceil(ehp / (damage * std::min(1.0, 35 / bombRadius)) * 10) / 10);
    EXPECT_EQ(label(bombing->labels[0][0]), plain);
    EXPECT_NE(std::string(boosted), std::string(plain));

    EXPECT_EQ(tooltipOf(bombing->labels[0][0]), "Number of Electron Bomb to kill a Bombed with Covert Ops level 0");
    EXPECT_EQ(tooltipOf(bombing->labels[5][2]),
              "Number of Concussion Bomb to kill a Bombed using a Manticore with Covert Ops level 5");
    // Without a fit the figures stay.
    const wxString before = label(bombing->labels[5][0]);
    bombing->refreshPanel(nullptr);
    EXPECT_EQ(label(bombing->labels[5][0]), before);
    extra->Destroy();
}

}  // namespace
