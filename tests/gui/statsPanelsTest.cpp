/*
 * Checks the functions that turn a StatsSnapshot into the texts, tooltips and gauge settings of
 * the resources, resistances and recharge panels. Each test passes a snapshot, or null for no fit,
 * and compares the returned display values, so no window is opened. Most figures come from
 * rifterLike(), which tests alter for their own case; the expected strings therefore depend on its
 * numbers, and changing one there means working out those strings again.
 */
#include "gui/builtinStatsViews/statsSnapshot.h"

#include <gtest/gtest.h>

#include <limits>

using namespace altrix::gui;

namespace altrix::gui {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print. Without them a failed comparison would not show the values in
// this readable form.
void PrintTo(const LabelText& l, std::ostream* os) { *os << '"' << l.text << "\" / \"" << l.tooltip << '"'; }
void PrintTo(const GaugeSetting& g, std::ostream* os) { *os << g.value << "/" << g.range; }
}  // namespace altrix::gui

namespace {

// The arrays of the snapshot and of the display are both indexed by the enum's value.
constexpr std::size_t idx(Resource r) { return static_cast<std::size_t>(r); }

// The hit points are chosen for round ratios: shield 5000 / 2500 = 2, armor 1500 / 1000 = 1.5 and
// hull 750 / 750 = 1. The effective total is 7250 and the raw one 4250.
StatsSnapshot rifterLike() {
    StatsSnapshot s;
    s.used[idx(Resource::Turret)] = 3;
    s.total[idx(Resource::Turret)] = 3;
    s.used[idx(Resource::Launcher)] = 0;
    s.total[idx(Resource::Launcher)] = 2;
    s.used[idx(Resource::Cpu)] = 410;
    s.total[idx(Resource::Cpu)] = 400;
    s.used[idx(Resource::Power)] = 37.5;
    s.total[idx(Resource::Power)] = 45.6;
    s.used[idx(Resource::DroneBay)] = 0;
    s.total[idx(Resource::DroneBay)] = 0;
    s.used[idx(Resource::CargoBay)] = 12345.6;
    s.total[idx(Resource::CargoBay)] = 140;
    // A resonance of 1 means no resistance. Every layer gets it first, then only the shield row is
    // replaced, so the other layers read 0 per cent.
    for (auto& layer : s.resonance) layer = {1, 1, 1, 1};
    s.resonance[0] = {0.4, 0.8, 0.6, 0.5};
    s.hp = {.shield = 2500, .armor = 1000, .hull = 750};
    s.ehp = {.shield = 5000, .armor = 1500, .hull = 750};
    s.damagePattern = {25, 25, 25, 25};
    return s;
}

// ---------------------------------------------------------------- resources

TEST(ResourcesPanel, WithoutAFitEverythingReadsZero) {
    const ResourcesDisplay d = resourcesDisplay(nullptr);
    for (std::size_t i = 0; i < kResourceCount; ++i) {
        EXPECT_EQ(d.used[i], (LabelText{"0", "0.0"})) << i;
        EXPECT_EQ(d.total[i], (LabelText{"0", "0.0"})) << i;
    }
    for (bool over : d.over) EXPECT_FALSE(over);
    for (const auto& g : d.gauges) EXPECT_EQ(g, (GaugeSetting{0, 0}));
}

TEST(ResourcesPanel, LabelsTooltipsAndWarnings) {
    // One snapshot serves all the cases. Each case overwrites only its own resource and checks
    // only that one, so values left by earlier cases do not matter.
    StatsSnapshot s = rifterLike();
    struct Case {
        const char* what;
        Resource r;
        double used, total;
        LabelText usedLabel, totalLabel;
        bool over;
    };
    // Labels keep about three significant digits above a thousand (12345.6 reads 12.3k), while
    // tooltips give one decimal. The tooltip for 37.55 is 37.5 because the nearest double lies
    // just below 37.55. The last column counts only for counters; the CPU row says false although
    // 410 exceeds 400, and that value is never compared.
    const Case cases[] = {
        {"four of four turrets is no warning", Resource::Turret, 4, 4, {"4", "4.0"}, {"4", "4.0"}, false},
        {"five turrets on four hardpoints", Resource::Turret, 5, 4, {"5", "5.0"}, {"4", "4.0"}, true},
        {"launchers", Resource::Launcher, 3, 2, {"3", "3.0"}, {"2", "2.0"}, true},
        {"calibration", Resource::Calibration, 250, 400, {"250", "250.0"}, {"400", "400.0"}, false},
        {"fighter tubes", Resource::Fighters, 2, 3, {"2", "2.0"}, {"3", "3.0"}, false},
        {"CPU over its output", Resource::Cpu, 410, 400, {"410", "410.0"}, {"400", "400.0"}, false},
        {"powergrid with decimals", Resource::Power, 37.55, 45.6, {"37.55", "37.5"}, {"45.6", "45.6"}, false},
        {"a large cargo", Resource::CargoBay, 12345.6, 140, {"12.3k", "12345.6"}, {"140", "140.0"}, false},
    };
    for (const auto& c : cases) {
        s.used[idx(c.r)] = c.used;
        s.total[idx(c.r)] = c.total;
        const ResourcesDisplay d = resourcesDisplay(&s);
        EXPECT_EQ(d.used[idx(c.r)], c.usedLabel) << c.what;
        EXPECT_EQ(d.total[idx(c.r)], c.totalLabel) << c.what;
        // The first kCounterCount resources are counters with a warning flag; the later ones have
        // a gauge instead, stored from index 0, hence the subtraction. The gauge receives the
        // plain figures, so 410 of 400 is passed on uncapped.
        if (idx(c.r) < kCounterCount) {
            EXPECT_EQ(d.over[idx(c.r)], c.over) << c.what;
        } else {
            EXPECT_EQ(d.gauges[idx(c.r) - kCounterCount], (GaugeSetting{c.used, c.total})) << c.what;
        }
    }
}

TEST(ResourcesPanel, BayContextOfTheAdditionsPage) {
    struct Case {
        const char* page;
        const char* context;
    };
    // Only the cargo and fighter pages have a context of their own besides drones; other pages,
    // and an empty name, fall back to "drone".
    const Case cases[] = {{"Cargo", "cargo"},     {"Fighters", "fighter"}, {"Drones", "drone"},
                          {"Implants", "drone"},  {"Notes", "drone"},      {"", "drone"}};
    for (const auto& c : cases) EXPECT_EQ(bayContextOf(c.page), c.context) << c.page;
}

TEST(ResourcesPanel, FiguresShownInEachBayContext) {
    struct Case {
        Resource figure;
        bool drone, fighter, cargo;
    };
    // Drones stay visible in the cargo context, where the drone bay gives way to the cargo bay.
    // Fighters and their bay appear in the fighter context alone.
    const Case cases[] = {
        {Resource::DroneBay, true, false, false},  {Resource::FighterBay, false, true, false},
        {Resource::CargoBay, false, false, true},  {Resource::Drones, true, false, true},
        {Resource::Fighters, false, true, false},  {Resource::Cpu, true, true, true},
        {Resource::Power, true, true, true},       {Resource::Bandwidth, true, true, true},
        {Resource::Turret, true, true, true},      {Resource::Calibration, true, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownInContext(c.figure, "drone"), c.drone) << idx(c.figure);
        EXPECT_EQ(shownInContext(c.figure, "fighter"), c.fighter) << idx(c.figure);
        EXPECT_EQ(shownInContext(c.figure, "cargo"), c.cargo) << idx(c.figure);
    }
}

// ---------------------------------------------------------------- resistances

TEST(ResistancesPanel, WithoutAFit) {
    const ResistancesDisplay d = resistancesDisplay(nullptr, true);
    EXPECT_FALSE(d.returnToEffective);
    EXPECT_EQ(d.button, "EHP");
    for (const auto& layer : d.resist)
        for (double r : layer) EXPECT_EQ(r, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.layerText[i], "0");
        EXPECT_FALSE(d.layerTooltip[i]);  // the label keeps its tooltip
    }
    EXPECT_EQ(d.headerPrefix, "(Effective HP: ");
    EXPECT_EQ(d.total, (LabelText{"0", "Effective: 0 HP"}));
    for (const auto& p : d.pattern) EXPECT_FALSE(p);  // SetValue(0)
}

TEST(ResistancesPanel, WithoutAFitWhileRawReturnsToEffective) {
    // The second argument is the effective mode. Raw mode with no fit yields a request to switch
    // back, and the button text is left empty.
    const ResistancesDisplay d = resistancesDisplay(nullptr, false);
    EXPECT_TRUE(d.returnToEffective);
    EXPECT_EQ(d.button, "");  // nothing else changes
}

TEST(ResistancesPanel, EffectiveAndRawSwitch) {
    const StatsSnapshot s = rifterLike();
    struct Case {
        bool effective;
        std::string button, shieldText, shieldTooltip, prefix;
        LabelText total;
        bool patternShown;
    };
    // The multiplier is effective over raw hit points, so it reads 2.00x for the shield in both
    // modes while the hit points beside it change. The totals add the three layers: 5000 + 1500 +
    // 750 = 7250 and 2500 + 1000 + 750 = 4250.
    const Case cases[] = {
        {true, "EHP", "5k", "Shield: 5000\nResist Multiplier: 2.00x", "(Effective HP: ",
         {"7.25k", "Effective: 7250 HP"}, true},
        {false, "HP", "2.5k", "Shield: 2500\nResist Multiplier: 2.00x", "(Raw HP: ", {"4.25k", "Raw: 4250 HP"},
         false},
    };
    for (const auto& c : cases) {
        const ResistancesDisplay d = resistancesDisplay(&s, c.effective);
        EXPECT_EQ(d.button, c.button);
        EXPECT_EQ(d.layerText[0], c.shieldText);
        EXPECT_EQ(d.layerTooltip[0], c.shieldTooltip);
        EXPECT_EQ(d.layerTooltip[1], (c.effective ? "Armor: 1500" : "Armor: 1000") +
                                         std::string("\nResist Multiplier: 1.50x"));
        EXPECT_EQ(d.headerPrefix, c.prefix);
        EXPECT_EQ(d.total, c.total);
        for (const auto& p : d.pattern) {
            // Raw mode leaves the pattern entries empty rather than zero. In effective mode each
            // holds its share of the sum, here 25 of 100.
            ASSERT_EQ(p.has_value(), c.patternShown);
            if (p) {
                EXPECT_EQ(*p, (GaugeSetting{25, 100}));
            }
        }
        // Resonance 0.4 reads as 60 per cent resistance, whatever the HP mode.
        EXPECT_DOUBLE_EQ(d.resist[0][0], 60);
        // 1 - 0.8 is not exact in binary, so this one is compared with a tolerance.
        EXPECT_NEAR(d.resist[0][1], 20, 1e-9);
        EXPECT_EQ(d.resist[2][3], 0);
    }
}

TEST(ResistancesPanel, ZeroRawHitPointsAndZeroResonanceShowNoFigure) {
    StatsSnapshot s = rifterLike();
    const double inf = std::numeric_limits<double>::infinity();
    // With no raw armor the ratio would divide by zero, so the multiplier line has to be dropped.
    s.hp.armor = 0;
    s.ehp.armor = 0;
    s.ehp.hull = inf;  // a hull resonance of 0
    // The infinite hull makes the effective total infinite too, so both read as empty text.
    const ResistancesDisplay d = resistancesDisplay(&s, true);
    EXPECT_EQ(d.layerText[1], "0");
    EXPECT_EQ(d.layerTooltip[1], "Armor: 0");  // no multiplier line
    EXPECT_EQ(d.layerText[2], "");
    EXPECT_EQ(d.layerTooltip[2], "Hull: ");
    EXPECT_EQ(d.total, (LabelText{"", "Effective:  HP"}));
    // Raw mode does not touch the infinite value: 2500 + 0 + 750 = 3250, shown as 3.25k.
    const ResistancesDisplay raw = resistancesDisplay(&s, false);
    EXPECT_EQ(raw.layerText[2], "750");
    EXPECT_EQ(raw.total.text, "3.25k");
}

TEST(ResistancesPanel, DamagePatternShares) {
    StatsSnapshot s = rifterLike();
    // The shares now have a sum of zero. The entries must still hold a value, 0 of 0, unlike the
    // empty ones without a fit.
    s.damagePattern = {0, 0, 0, 0};
    const ResistancesDisplay d = resistancesDisplay(&s, true);
    for (const auto& p : d.pattern) EXPECT_EQ(p, (GaugeSetting{0, 0}));
}

// ---------------------------------------------------------------- recharge

TEST(RechargePanel, WithoutAFit) {
    const RechargeDisplay d = rechargeDisplay(nullptr, true);
    EXPECT_EQ(d.unit, " EHP/s");
    for (const auto& cell : d.reinforced) EXPECT_EQ(cell, (LabelText{"0.0", ""}));
    for (const auto& cell : d.sustained) EXPECT_EQ(cell, (LabelText{"0.0", ""}));
    EXPECT_EQ(d.passive, (LabelText{"0", "0.000"}));
}

TEST(RechargePanel, RatesSpoolMarkAndUnits) {
    StatsSnapshot s;
    // The full-spool rate of 30.04 differs from 30 but prints as 30.0 at one decimal, which is the
    // case where the spool mark must not appear.
    s.tank = {.passiveShield = 10.25, .shieldRepair = 20, .armorRepair = 30, .armorRepairPreSpool = 30,
              .armorRepairFullSpool = 30.04, .hullRepair = 0};
    s.effectiveTank = {.passiveShield = 15.5, .shieldRepair = 40, .armorRepair = 120,
                       .armorRepairPreSpool = 100, .armorRepairFullSpool = 150, .hullRepair = 5};
    s.sustainableTank = s.tank;
    s.sustainableTank.shieldRepair = 12.34;
    s.effectiveSustainableTank = s.effectiveTank;
    // Only the sustained armor rate drops. The spool rates copied with it stay at 100 and 150, so
    // the cell reads 60.0 with the same tooltip as the reinforced one.
    s.effectiveSustainableTank.armorRepair = 60;
    struct Case {
        bool effective;
        std::string unit;
        std::array<LabelText, 3> reinforced, sustained;
        LabelText passive;
    };
    // Cells run shield, armor, hull, and only armor has spool rates. The passive label keeps three
    // significant digits, so 10.25 reads 10.2, while its tooltip has three decimals.
    const Case cases[] = {
        {true, " EHP/s",
         {{{"40.0", ""}, {"120.0ˢ", "Spool up: 100.0-150.0"}, {"5.0", ""}}},
         {{{"40.0", ""}, {"60.0ˢ", "Spool up: 100.0-150.0"}, {"5.0", ""}}},
         {"15.5", "15.500"}},
        // Pre- and full-spool rates equal at one decimal: no mark, no tooltip.
        {false, " HP/s",
         {{{"20.0", ""}, {"30.0", ""}, {"0.0", ""}}},
         {{{"12.3", ""}, {"30.0", ""}, {"0.0", ""}}},
         {"10.2", "10.250"}},
    };
    for (const auto& c : cases) {
        const RechargeDisplay d = rechargeDisplay(&s, c.effective);
        EXPECT_EQ(d.unit, c.unit);
        EXPECT_EQ(d.reinforced, c.reinforced) << c.unit;
        EXPECT_EQ(d.sustained, c.sustained) << c.unit;
        EXPECT_EQ(d.passive, c.passive) << c.unit;
    }
}

TEST(RechargePanel, InfiniteRatesShowNoFigure) {
    StatsSnapshot s;
    s.effectiveTank.passiveShield = std::numeric_limits<double>::infinity();
    s.effectiveTank.hullRepair = std::numeric_limits<double>::infinity();
    // An infinite passive rate blanks both the label and its tooltip.
    const RechargeDisplay d = rechargeDisplay(&s, true);
    EXPECT_EQ(d.reinforced[2].text, "");
    EXPECT_EQ(d.passive, (LabelText{"", ""}));
}

}  // namespace
