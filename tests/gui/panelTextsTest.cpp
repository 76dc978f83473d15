// The texts of the capacitor, firepower, mining-yield, remote-repairs, targeting and misc,
// bombing and price panels, from figures given as tables, without a display.
#include "gui/builtinStatsViews/panelTexts.h"
#include "gui/builtinViewColumns/priceText.h"
#include "morvast/saveddata/price.h"

#include <gtest/gtest.h>

#include <limits>

using namespace altrix::gui;

namespace altrix::gui {
// Defined with the other panels' tests.
void PrintTo(const LabelText& l, std::ostream* os);
}  // namespace altrix::gui

namespace {

// Stands for a figure that came out of a division by zero; the capacitor, firepower and lock-time
// tests expect a blank in its place.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns a scoped enumerator into the index of its figure or row. This holds only while the
// enumerators' values match the positions in the arrays.
template <class E>
constexpr std::size_t idx(E e) {
    return static_cast<std::size_t>(e);
}

// ---------------------------------------------------------------- capacitor

TEST(CapacitorPanel, WithoutAFit) {
    // A null pointer means that no fit is open. The panel then reads as a capacitor that lasts 0
    // seconds, not as a stable one.
    const CapacitorDisplay d = capacitorDisplay(nullptr);
    EXPECT_EQ(d.capacity, (LabelText{"0", "0.0"}));
    EXPECT_EQ(d.state, "Lasts ");
    EXPECT_EQ(d.time, "0s");
    EXPECT_EQ(d.delta, (LabelText{"0 GJ/s", "0.0"}));
    EXPECT_EQ(d.resistance, (LabelText{"0%", "Neutralizer resistance"}));
}

TEST(CapacitorPanel, StabilityAndTimeLeft) {
    // state has two meanings, chosen by stable: the percentage at which the capacitor settles, or
    // the seconds until it is empty.
    struct Case {
        bool stable;
        double state;
        const char* stateText;
        const char* time;
    };
    // Percentages are rounded to one decimal, while seconds are cut off: 59.9 gives 59s. Minutes
    // start only above 60, so exactly 60 stays 60s and 61.5 becomes 1m1s. There is no unit above
    // the minute: 3725 = 62 * 60 + 5 gives 62m5s.
    const Case cases[] = {
        {true, 100, "Stable: ", "100.0%"},
        {true, 45.67, "Stable: ", "45.7%"},
        {false, 60.0, "Lasts ", "60s"},
        {false, 59.9, "Lasts ", "59s"},
        {false, 61.5, "Lasts ", "1m1s"},
        {false, 3725, "Lasts ", "62m5s"},
        // A figure that came out of a division by zero: no figure.
        {false, kInf, "Lasts ", ""},
        {true, std::numeric_limits<double>::quiet_NaN(), "Stable: ", ""},
    };
    for (const auto& c : cases) {
        // A new object for each case: only the two fields under test are set, the others keep
        // their defaults.
        CapacitorFigures f;
        f.stable = c.stable;
        f.state = c.state;
        const CapacitorDisplay d = capacitorDisplay(&f);
        EXPECT_EQ(d.state, c.stateText) << c.state;
        EXPECT_EQ(d.time, c.time) << c.state;
    }
}

TEST(CapacitorPanel, DeltaAndNeutralizerResistance) {
    struct Case {
        const char* what;
        double capacity, recharge, used, resonance;
        LabelText capacityText, delta, resistance;
    };
    // Resonance is the share of a neutralizer's effect that gets through, so the resistance shown
    // is 1 - resonance. The effective figures divide by it: 2000 / 0.5 = 4k GJ, and a gain of 20 -
    // 12 = 8 becomes 8 / 0.5 = 16 GJ/s. They are left out when the resonance is 1 or 0, when the
    // capacity is 0 and, for the gain, when the delta is negative.
    const Case cases[] = {
        {"half of a neutralizer passes", 2000, 20, 12, 0.5, {"2k", "2000.0"},
         {"+8 GJ/s", "Capacitor delta:\n  +20 GJ/s\n  -12 GJ/s\n\nEffective excessive gain:\n  +16 GJ/s"},
         {"50%", "Neutralizer resistance\nEffective capacity: 4k GJ"}},
        {"a losing capacitor has no excessive gain", 2000, 12, 20, 0.5, {"2k", "2000.0"},
         {"-8 GJ/s", "Capacitor delta:\n  +12 GJ/s\n  -20 GJ/s"},
         {"50%", "Neutralizer resistance\nEffective capacity: 4k GJ"}},
        {"no resistance: no effective lines", 375, 3.2, 1, 1, {"375", "375.0"},
         {"+2.2 GJ/s", "Capacitor delta:\n  +3.2 GJ/s\n  -1 GJ/s"},
         {"0%", "Neutralizer resistance"}},
        {"a resonance of 0 divides nothing", 375, 3.2, 1, 0, {"375", "375.0"},
         {"+2.2 GJ/s", "Capacitor delta:\n  +3.2 GJ/s\n  -1 GJ/s"},
         {"100%", "Neutralizer resistance"}},
        {"no recharge and no use: the value alone", 0, 0, 0, 0.5, {"0", "0.0"}, {"0 GJ/s", "0.0"},
         {"50%", "Neutralizer resistance"}},
    };
    for (const auto& c : cases) {
        CapacitorFigures f;
        f.capacity = c.capacity;
        f.recharge = c.recharge;
        f.used = c.used;
        // delta is a field of its own beside recharge and used, so it has to be filled in to agree
        // with them.
        f.delta = c.recharge - c.used;
        f.resonance = c.resonance;
        const CapacitorDisplay d = capacitorDisplay(&f);
        EXPECT_EQ(d.capacity, c.capacityText) << c.what;
        EXPECT_EQ(d.delta, c.delta) << c.what;
        EXPECT_EQ(d.resistance, c.resistance) << c.what;
    }
}

// ---------------------------------------------------------------- firepower

DamageAmounts amounts(std::array<double, 5> a) {
    DamageAmounts d;
    d.amounts = a;
    for (double v : a) d.total += v;
    return d;
}

// A figure without spool-up: the current amounts and both ends of the range are the same. The five
// amounts run em, thermal, kinetic, explosive, pure.
DamageFigure steady(std::array<double, 5> a) { return {amounts(a), amounts(a), amounts(a)}; }

TEST(FirepowerPanel, WithoutAFitEveryFigureReadsZeroOnce) {
    // The model remembers what it last showed, and refresh() returns an empty optional for each
    // figure whose text is to stay. That is why the same call gives texts the first time and none
    // the second time.
    FirepowerModel model;
    const FirepowerUpdate first = model.refresh(nullptr);
    EXPECT_FALSE(first.effectiveShown);
    EXPECT_EQ(first.figures[idx(FirepowerFigure::Weapon)], (LabelText{"0 DPS", ""}));
    EXPECT_EQ(first.figures[idx(FirepowerFigure::Drone)], (LabelText{"0 DPS", ""}));
    EXPECT_EQ(first.figures[idx(FirepowerFigure::Volley)], (LabelText{"0", ""}));
    EXPECT_EQ(first.figures[idx(FirepowerFigure::Total)], (LabelText{"0", ""}));
    // Nothing changed since: nothing is rewritten.
    for (const auto& f : model.refresh(nullptr).figures) EXPECT_FALSE(f);
}

TEST(FirepowerPanel, SpoolUpMarkTooltipAndTargetProfile) {
    FirepowerFigures f;
    f.targetProfile = true;
    // The three members are the current amounts, then the low and the high end of the spool-up
    // range. Here 300 + 300 = 600 now, in a range from 300 to 600. The ends differ, so the text
    // gets the mark and the tooltip the range, and each of the two types has a share of 300 / 600
    // = 50 %. Types with an amount of 0 get no line.
    f.figures[idx(FirepowerFigure::Weapon)] = {amounts({0, 300, 300, 0, 0}), amounts({0, 150, 150, 0, 0}),
                                               amounts({0, 300, 300, 0, 0})};
    f.figures[idx(FirepowerFigure::Drone)] = steady({0, 0, 0, 0, 0});
    // Both ends are 300 at three significant digits: no mark.
    f.figures[idx(FirepowerFigure::Volley)] = {amounts({0, 0, 300, 0, 0}), amounts({0, 0, 299.6, 0, 0}),
                                               amounts({0, 0, 300.4, 0, 0})};
    // The amounts add up to 100, so each share in the tooltip equals its amount.
    f.figures[idx(FirepowerFigure::Total)] = {amounts({10, 20, 30, 40, 0}), amounts({5, 10, 15, 20, 0}),
                                              amounts({10, 20, 30, 40, 0})};
    FirepowerModel model;
    const FirepowerUpdate u = model.refresh(&f);
    // Follows targetProfile of the figures passed in.
    EXPECT_TRUE(u.effectiveShown);
    EXPECT_EQ(u.figures[idx(FirepowerFigure::Weapon)],
              (LabelText{"600ˢ DPS", "Spool up: 300-600\n\nCurrent: 600\n  Thermal: 50%\n  Kinetic: 50%"}));
    // The drone total 0 equals the starting memory: the placeholder stays.
    EXPECT_FALSE(u.figures[idx(FirepowerFigure::Drone)]);
    EXPECT_EQ(u.figures[idx(FirepowerFigure::Volley)], (LabelText{"300", "Kinetic: 100%"}));
    EXPECT_EQ(u.figures[idx(FirepowerFigure::Total)],
              (LabelText{"100ˢ", "Spool up: 50-100\n\nCurrent: 100\n  Em: 10%\n  Thermal: 20%\n  Kinetic: 30%\n"
                                 "  Explosive: 40%"}));

    // Ammunition of the same total in other types: the figures are left as they are.
    FirepowerFigures same = f;
    // effectiveShown is reported anew by each refresh, even when no figure is rewritten.
    same.targetProfile = false;
    // 150 em + 150 kinetic is again 300. Only the totals are compared, so a different split alone
    // changes neither the text nor the tooltip.
    same.figures[idx(FirepowerFigure::Volley)].current = amounts({150, 0, 150, 0, 0});
    const FirepowerUpdate again = model.refresh(&same);
    EXPECT_FALSE(again.effectiveShown);
    for (const auto& figure : again.figures) EXPECT_FALSE(figure);

    // The fit closed: zeros, empty tooltips.
    const FirepowerUpdate closed = model.refresh(nullptr);
    EXPECT_EQ(closed.figures[idx(FirepowerFigure::Weapon)], (LabelText{"0 DPS", ""}));
    // The drone figure is written now although its total was 0 all along: going from a fit to no
    // fit rewrites the figures whatever the remembered totals.
    EXPECT_EQ(closed.figures[idx(FirepowerFigure::Drone)], (LabelText{"0 DPS", ""}));
}

// The mark depends on the two ends of the range as they would be shown, at three significant
// digits: 299.6 and 300.4 both read 300 and get none. A missing end means that there is no range
// to mark.
TEST(FirepowerPanel, SpoolMark) {
    EXPECT_EQ(spoolMark(300, 600), "ˢ");
    EXPECT_EQ(spoolMark(299.6, 300.4), "");
    EXPECT_EQ(spoolMark(std::nullopt, 600), "");
}

TEST(FirepowerPanel, PureDamageAndAnInfiniteTotalShowNoShares) {
    FirepowerFigures f;
    f.figures[idx(FirepowerFigure::Weapon)] = steady({0, 0, 0, 0, 40});
    // The share would be infinity divided by infinity, which is not a number, so the tooltip stays
    // empty along with the text.
    f.figures[idx(FirepowerFigure::Total)] = steady({kInf, 0, 0, 0, 0});
    FirepowerModel model;
    const FirepowerUpdate u = model.refresh(&f);
    EXPECT_EQ(u.figures[idx(FirepowerFigure::Weapon)], (LabelText{"40 DPS", "Pure: 100%"}));
    EXPECT_EQ(u.figures[idx(FirepowerFigure::Total)], (LabelText{"", ""}));
}

// ---------------------------------------------------------------- mining yield

TEST(MiningYieldPanel, RowsTooltipsAndEfficiency) {
    MiningModel model;
    // The tooltip of a row with neither yield nor drain. Its efficiency is 0 %, where dividing 0
    // by 0 would give no number.
    const std::string zero = "0 m³ yield per second (0 m³ per hour)\n0 m³ drain per second (0 m³ per hour)\n"
                             "0% efficiency";
    // The first refresh writes every row, even without a fit.
    for (const auto& row : model.refresh(nullptr)) EXPECT_EQ(row, (LabelText{"0 m³/s", zero}));
    for (const auto& row : model.refresh(nullptr)) EXPECT_FALSE(row);

    MiningFigures f;
    // Each row holds the yield and the drain per second. The hourly values are 3600 times as
    // large, 2.5 giving 9000 and 3 giving 10800, and the efficiency is yield over drain: 2.5 / 3 =
    // 83.33 %.
    f.rows[idx(MiningRow::Miner)] = {2.5, 3.0};
    f.rows[idx(MiningRow::Total)] = {2.5, 3.0};
    const auto rows = model.refresh(&f);
    const LabelText miner{"2.5 m³/s",
                          "2.5 m³ yield per second (9000 m³ per hour)\n3 m³ drain per second (10800 m³ per hour)\n"
                          "83.33% efficiency"};
    EXPECT_EQ(rows[idx(MiningRow::Miner)], miner);
    EXPECT_FALSE(rows[idx(MiningRow::Drone)]);  // still 0 and 0
    EXPECT_EQ(rows[idx(MiningRow::Total)], miner);

    // A yield without drain (no division): 0% efficiency.
    f.rows[idx(MiningRow::Drone)] = {1, 0};
    // f keeps its miner row from the previous refresh, so only the drone row differs from what the
    // model remembers and the miner row is not written again.
    const auto drone = model.refresh(&f);
    EXPECT_EQ(drone[idx(MiningRow::Drone)],
              (LabelText{"1 m³/s", "1 m³ yield per second (3600 m³ per hour)\n0 m³ drain per second (0 m³ per hour)\n"
                                   "0% efficiency"}));
    EXPECT_FALSE(drone[idx(MiningRow::Miner)]);
}

// ---------------------------------------------------------------- remote repairs

TEST(RemoteRepairsPanel, FiguresSpoolUpAndReturnToZero) {
    // These are the texts the labels start with. The capacitor is measured in GJ/s, the hull in
    // HP/s.
    EXPECT_EQ(remoteRepairInitial(RepairFigure::Capacitor), (LabelText{"0 GJ/s", "Capacitor restored"}));
    EXPECT_EQ(remoteRepairInitial(RepairFigure::Hull), (LabelText{"0 HP/s", "Hull restored"}));

    // Unlike the firepower and mining models, this one writes nothing on a first refresh without a
    // fit. The labels therefore have to carry the texts of remoteRepairInitial() from the start.
    RemoteRepairModel model;
    // Every value 0, as remembered: nothing is written.
    for (const auto& figure : model.refresh(nullptr)) EXPECT_FALSE(figure);

    RemoteRepairFigures f;
    // Both ends equal the current value, so neither the mark nor a spool-up line appears. The
    // armour below it runs from 300 to 600 and gets both.
    f.figures[idx(RepairFigure::Shield)] = {150, 150, 150};
    f.figures[idx(RepairFigure::Armor)] = {600, 300, 600};
    const auto shown = model.refresh(&f);
    EXPECT_FALSE(shown[idx(RepairFigure::Capacitor)]);
    EXPECT_EQ(shown[idx(RepairFigure::Shield)], (LabelText{"150 HP/s", "Shield restored"}));
    EXPECT_EQ(shown[idx(RepairFigure::Armor)], (LabelText{"600ˢ HP/s", "Armor restored\nSpool up: 300-600"}));

    // Only the ends of the spool-up range changed: nothing is rewritten.
    f.figures[idx(RepairFigure::Armor)] = {600, 200, 800};
    for (const auto& figure : model.refresh(&f)) EXPECT_FALSE(figure);

    const auto closed = model.refresh(nullptr);
    EXPECT_EQ(closed[idx(RepairFigure::Shield)], (LabelText{"0 HP/s", "Shield restored"}));
    EXPECT_EQ(closed[idx(RepairFigure::Armor)], (LabelText{"0 HP/s", "Armor restored"}));
    // The hull figure was 0 in the fit as well, so closing the fit does not rewrite it; the
    // firepower model does so in the same situation.
    EXPECT_FALSE(closed[idx(RepairFigure::Hull)]);
}

// ---------------------------------------------------------------- targeting and misc

TEST(TargetingMiscPanel, TheFirstRefreshWithoutAFit) {
    // Each row of the result has a label and a tooltip that are set independently. An unset one
    // leaves the text on the panel alone, while an empty string clears it.
    TargetingModel model;
    const auto rows = model.refresh(nullptr);
    // Values equal to the initial ones: untouched.
    for (TargetingRow r : {TargetingRow::Targets, TargetingRow::Range, TargetingRow::ScanRes, TargetingRow::CtrlRange,
                           TargetingRow::Speed, TargetingRow::AlignTime}) {
        EXPECT_FALSE(rows[idx(r)].label) << idx(r);
        EXPECT_FALSE(rows[idx(r)].tooltip) << idx(r);
    }
    EXPECT_FALSE(rows[idx(TargetingRow::Signature)].label);
    // The tooltips of the signature and warp speed rows are written on each refresh, even when the
    // label stays, because they show figures that are not among the row's compared values.
    EXPECT_EQ(rows[idx(TargetingRow::Signature)].tooltip, "");
    EXPECT_FALSE(rows[idx(TargetingRow::WarpSpeed)].label);
    EXPECT_EQ(rows[idx(TargetingRow::WarpSpeed)].tooltip, "");
    // More aliases than the initial mapping: rewritten.
    EXPECT_EQ(rows[idx(TargetingRow::SensorStr)].label, "0");
    EXPECT_EQ(rows[idx(TargetingRow::SensorStr)].tooltip, "");
    EXPECT_EQ(rows[idx(TargetingRow::Cargo)].label, "0 m³");
    EXPECT_EQ(rows[idx(TargetingRow::Cargo)].tooltip, "");
    EXPECT_EQ(targetingRowInfo(TargetingRow::Signature).initial, std::string("0 m"));
}

// A fit with a value in every row. Each row maps names to numbers; main is the one every row has,
// and the sensor strength and cargo rows add further entries.
TargetingFigures frigate() {
    TargetingFigures f;
    auto main = [&](TargetingRow r, double v) { f.values[idx(r)]["main"] = v; };
    main(TargetingRow::Targets, 4);
    main(TargetingRow::Range, 22.5);
    main(TargetingRow::ScanRes, 500);
    main(TargetingRow::SensorStr, 12);
    // Already a percentage, not a fraction: 0.04 means 0.04 %.
    f.values[idx(TargetingRow::SensorStr)]["jamChance"] = 0.04;
    main(TargetingRow::CtrlRange, 20);
    main(TargetingRow::Speed, 365.625);
    main(TargetingRow::AlignTime, 3.21);
    main(TargetingRow::Signature, 1500);
    main(TargetingRow::WarpSpeed, 5);
    main(TargetingRow::Cargo, 27500);
    f.values[idx(TargetingRow::Cargo)]["generalMiningHoldCapacity"] = 10000;
    // A hold with capacity 0 appears neither in the cargo label nor in its tooltip.
    f.values[idx(TargetingRow::Cargo)]["fleetHangarCapacity"] = 0;
    // One time per class of the lock-time table, in the table's order from Pod to Carrier. The
    // times fall as the signature radius in brackets grows.
    f.lockTimes = {5.2, 4.6, 4.3, 3.1, 2.6, 2.0, 1.8, 1.1};
    f.scanType = "Ladar";
    f.maxWarpDistance = 12.345;
    f.mass = 1067000;
    f.agility = 3.2;
    f.cargoUsed = 0;
    f.probeSize = 375;
    return f;
}

TEST(TargetingMiscPanel, RowsOfAFit) {
    TargetingModel model;
    TargetingFigures f = frigate();
    const auto rows = model.refresh(&f);
    struct Case {
        TargetingRow row;
        const char* label;
        std::string tooltip;
    };
    // Labels use three significant digits and tooltips more: a speed of 365.625 reads 366 in the
    // label and 365.6 in the tooltip. The cargo label adds the hold to the cargohold, 27500 and
    // 10000 giving 27.5k+10k. warpScrambleStatus is left at its default, hence the warp core
    // strength of 0.0.
    const Case cases[] = {
        {TargetingRow::Targets, "4 ", "4.0"},
        {TargetingRow::Range, "22.5 km", "22.5"},
        {TargetingRow::ScanRes, "500 mm",
         "          Lock Times          \n 5.2s\tPod [25]\n 4.6s\tInterceptor [33]\n 4.3s\tFrigate [38]\n"
         " 3.1s\tDestroyer [83]\n 2.6s\tCruiser [130]\n 2.0s\tBattlecruiser [265]\n 1.8s\tBattleship [420]\n"
         " 1.1s\tCarrier [3000]\n"},
        // A jam chance of 0.04 % rounds to 0.0: the strength alone, the type alone.
        {TargetingRow::SensorStr, "12", "Type: Ladar"},
        {TargetingRow::CtrlRange, "20 km", "20.0"},
        {TargetingRow::Speed, "366 m/s", "365.6"},
        {TargetingRow::AlignTime, "3.21 s", "Align:\t3.210s\nMass:\t1,067,000kg\nAgility:\t3.200x"},
        {TargetingRow::Signature, "1.5k ", "Probe Size: 375.000"},
        {TargetingRow::WarpSpeed, "5 AU/s", "Max Warp Distance: 12.3 AU\nWarp Core Strength: 0.0"},
        {TargetingRow::Cargo, "27.5k+10k m³", "Cargohold: 0.00m³ / 27,500.00m³\nMining hold: 10,000.00m³"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows[idx(c.row)].label, c.label) << idx(c.row);
        EXPECT_EQ(rows[idx(c.row)].tooltip, c.tooltip) << idx(c.row);
    }

    // Cargo added: no row value changes, but the cargo tooltip follows the use, and the warp
    // tooltip is written again; a jam chance and a warp core strength.
    f.cargoUsed = 1234.5;
    // The sign is turned round for display: a status of -2 reads as a warp core strength of 2.0.
    f.warpScrambleStatus = -2;
    f.values[idx(TargetingRow::SensorStr)]["jamChance"] = 12.34;
    const auto again = model.refresh(&f);
    EXPECT_FALSE(again[idx(TargetingRow::Cargo)].label);
    EXPECT_EQ(again[idx(TargetingRow::Cargo)].tooltip, "Cargohold: 1,234.50m³ / 27,500.00m³\nMining hold: 10,000.00m³");
    EXPECT_FALSE(again[idx(TargetingRow::WarpSpeed)].label);
    EXPECT_EQ(again[idx(TargetingRow::WarpSpeed)].tooltip, "Max Warp Distance: 12.3 AU\nWarp Core Strength: 2.0");
    // The main value is still 12. A change in jamChance alone is enough to rewrite the row, since
    // all its entries are compared.
    EXPECT_EQ(again[idx(TargetingRow::SensorStr)].label, "12 (12.3%)");
    EXPECT_EQ(again[idx(TargetingRow::SensorStr)].tooltip, "Type: Ladar\n12.3% chance to be jammed");
    // The control case: neither the speed nor anything its tooltip shows has changed, so both stay
    // unset.
    EXPECT_FALSE(again[idx(TargetingRow::Speed)].label);
    EXPECT_FALSE(again[idx(TargetingRow::Speed)].tooltip);
    EXPECT_EQ(again[idx(TargetingRow::Signature)].tooltip, "Probe Size: 375.000");

    // The fit closed: zeros, empty tooltips.
    const auto closed = model.refresh(nullptr);
    EXPECT_EQ(closed[idx(TargetingRow::Speed)].label, "0 m/s");
    EXPECT_EQ(closed[idx(TargetingRow::Speed)].tooltip, "");
    EXPECT_EQ(closed[idx(TargetingRow::Cargo)].label, "0 m³");
    EXPECT_EQ(closed[idx(TargetingRow::Signature)].label, "0 ");
    EXPECT_EQ(closed[idx(TargetingRow::Signature)].tooltip, "");
}

TEST(TargetingMiscPanel, ALockTimeThatCannotBeComputedIsBlank) {
    // The braces leave every time empty, and the first is then made infinite.
    std::array<std::optional<double>, kLockClassCount> times{};
    times[0] = kInf;
    const std::string table = lockTimeTable(times);
    // The blank is five spaces, as wide as a time such as " 5.2s", so the class names stay in
    // line. The leading newline ties the match to the start of a row.
    EXPECT_NE(table.find("\n     \tPod [25]\n"), std::string::npos) << table;
}

// ---------------------------------------------------------------- bombing

BombingFigures bombTarget() {
    // A target with simple numbers: 2000 hull points, no armour or shield, and resonances of 1.
    // Each bomb does 1000 damage and has the ship's own signature radius of 400, so none of it is
    // lost and 2000 / 1000 = 2 bombs kill the ship at level 0.
    BombingFigures f;
    f.fitName = "My Fit";
    f.signatureRadius = 400;
    f.hp = {2000, 0, 0};
    for (auto& layer : f.resonance) layer = {1, 1, 1, 1};
    // The same bomb goes into all four damage types, so differences between the columns can come
    // only from the target's resonances.
    for (std::size_t t = 0; t < 4; ++t) f.bombs[t] = Bomb{"Electron Bomb", 1000, 400};
    return f;
}

TEST(BombingPanel, BombsToKillByLevel) {
    EXPECT_FALSE(bombingDisplay(nullptr));  // nothing changes without a fit

    BombingFigures f = bombTarget();
    f.hp = {2010, 0, 0};
    f.resonance[0][1] = 0.5;  // thermal: twice the hit points
    f.signatureRadius = 400;
    // The first index of the cells is the skill level, 0 to 5, the second the damage type. Each
    // level adds 5 % damage, which makes 1250 of the 1000 at level 5. Counts are rounded up to one
    // decimal, so that the number shown is never too small to kill.
    auto cells = bombingDisplay(&f);
    ASSERT_TRUE(cells);
    // 2010 / 1000 = 2.01 rounds up to 2.1; at level 5, 2010 / 1250 = 1.608 -> 1.7.
    EXPECT_EQ((*cells)[0][0].text, "2.1");
    EXPECT_EQ((*cells)[5][0].text, "1.7");
    EXPECT_EQ((*cells)[0][1].text, "4.1");  // 4020 / 1000 = 4.02
    EXPECT_EQ((*cells)[0][0].tooltip, "Number of Electron Bomb to kill a My Fit with Covert Ops level 0");
    // The tooltip at level 0 above names no ship. Those at levels 3 and 1 do: Nemesis for type 1,
    // Hound for type 3.
    EXPECT_EQ((*cells)[3][1].tooltip, "Number of Electron Bomb to kill a My Fit using a Nemesis with Covert Ops level 3");
    EXPECT_EQ((*cells)[1][3].tooltip, "Number of Electron Bomb to kill a My Fit using a Hound with Covert Ops level 1");

    // Exactly two bombs; then half the bomb's signature radius halves each bomb's damage.
    f.hp = {2000, 0, 0};
    f.resonance[0][1] = 1;
    // 2000 / 1000 is exactly 2, and rounding up must not turn that into 2.1.
    EXPECT_EQ((*bombingDisplay(&f))[0][0].text, "2.0");
    // 200 / 400 lets half of the damage through: 2000 / 500 = 4. The doubled environment below
    // brings each bomb back to 1000, and the count to 2.
    f.signatureRadius = 200;
    EXPECT_EQ((*bombingDisplay(&f))[0][0].text, "4.0");
    // An environment that doubles bomb damage.
    f.environment = 2;
    EXPECT_EQ((*bombingDisplay(&f))[0][0].text, "2.0");
}

TEST(BombingPanel, DivisionsByZeroAndMissingBombsShowNoFigure) {
    BombingFigures f = bombTarget();
    f.resonance[1][0] = 0;            // armour em resonance 0: infinite hit points
    // The armour needs some points for this case: 100 / 0 is infinite, whereas 0 / 0 would be no
    // number at all.
    f.hp[1] = 100;
    f.bombs[2].reset();               // no Concussion Bomb in the data
    f.bombs[3] = Bomb{"Shrapnel Bomb", 0, 400};  // no damage
    auto cells = bombingDisplay(&f);
    ASSERT_TRUE(cells);
    EXPECT_EQ((*cells)[0][0].text, "");
    EXPECT_EQ((*cells)[0][1].text, "2.1");  // (2000 + 100) / 1000
    // Without a bomb there is no name to put into the tooltip, so it is empty as well.
    EXPECT_EQ((*cells)[0][2], (LabelText{"", ""}));
    EXPECT_EQ((*cells)[2][3].text, "");
    // A ship without signature radius takes no damage from a bomb.
    f = bombTarget();
    f.signatureRadius = 0;
    EXPECT_EQ((*bombingDisplay(&f))[0][0].text, "");
}

// ---------------------------------------------------------------- price

TEST(PricePanel, ThousandsSeparators) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding comes before grouping: 999.999 becomes 1000.00 and only then gets its separator.
    // The minus sign does not count as a digit of a group.
    const Case cases[] = {{0, 2, "0.00"},           {1234567.891, 2, "1,234,567.89"}, {-1234.5, 2, "-1,234.50"},
                          {999.999, 2, "1,000.00"}, {1067000, 0, "1,067,000"},      {123, 0, "123"}};
    for (const auto& c : cases) EXPECT_EQ(withThousands(c.value, c.decimals), c.text) << c.value;
}

TEST(PricePanel, WithoutAFitEveryFigureIsZero) {
    // Without items no price is needed, so an empty price callback is accepted here.
    for (const auto& figure : priceDisplay(nullptr, {}, {})) EXPECT_EQ(figure, (LabelText{"0 ISK", "0.00 ISK"}));
}

TEST(PricePanel, FiguresAndTotalsBySwitches) {
    const std::map<int, double> prices{{1, 1234567.891}, {2, 999999}, {3, 10000}, {4, 50000}, {5, 12345},
                                       {6, 1.5e9},       {7, 100},    {8, 200}};
    // An id without a price gives an empty optional, not 0; the two are displayed differently.
    const PriceOf priceOf = [&](int id) -> std::optional<double> {
        auto it = prices.find(id);
        return it == prices.end() ? std::nullopt : std::optional<double>(it->second);
    };
    PriceItems items;
    items.ship = 1;
    items.modules = {2};
    // Pairs hold an id and a count: 5 drones at 10000 and 2 fighters at 50000 make the 150,000 of
    // the one figure they share.
    items.drones = {{3, 5}};
    items.fighters = {{4, 2}};
    items.cargo = {{5, 1}};
    items.boosters = {7};
    items.implants = {8};
    struct Case {
        const char* what;
        PriceSwitches switches;
        LabelText total;
    };
    // Ship 1,234,567.891 + fittings 999,999 = 2,234,566.891; drones and fighters 150,000;
    // cargo 12,345; implants and boosters 300.
    const Case cases[] = {
        {"defaults: drones and cargo count", {}, {"2.4M ISK", "2,396,911.89 ISK"}},
        {"everything", {true, true, true}, {"2.4M ISK", "2,397,211.89 ISK"}},
        {"hull and fittings only", {false, false, false}, {"2.23M ISK", "2,234,566.89 ISK"}},
    };
    // The switches decide only what enters the total, in the order drones, cargo, character; the
    // other figures are the same in every case. By default the character's 300 is left out:
    // 2,234,566.891 + 150,000 + 12,345 = 2,396,911.891.
    for (const auto& c : cases) {
        const auto d = priceDisplay(&items, priceOf, c.switches);
        EXPECT_EQ(d[idx(PriceFigure::Ship)], (LabelText{"1.23M ISK", "1,234,567.89 ISK"})) << c.what;
        EXPECT_EQ(d[idx(PriceFigure::Fittings)], (LabelText{"1M ISK", "999,999.00 ISK"})) << c.what;
        EXPECT_EQ(d[idx(PriceFigure::Drones)], (LabelText{"150k ISK", "150,000.00 ISK"})) << c.what;
        EXPECT_EQ(d[idx(PriceFigure::Cargo)], (LabelText{"12.3k ISK", "12,345.00 ISK"})) << c.what;
        EXPECT_EQ(d[idx(PriceFigure::Character)], (LabelText{"300 ISK", "300.00 ISK"})) << c.what;
        EXPECT_EQ(d[idx(PriceFigure::Total)], c.total) << c.what;
    }
    // The largest unit: 1.5e9 is shortened to billions.
    items.ship = 6;
    EXPECT_EQ(priceDisplay(&items, priceOf, {})[idx(PriceFigure::Ship)].text, "1.5B ISK");
}

TEST(PricePanel, MissingPricesAreShownAsMissingNotZero) {
    PriceItems items;
    items.ship = 1;
    items.modules = {2};
    items.drones = {{9, 3}};  // never priced
    const PriceOf priceOf = [](int id) -> std::optional<double> {
        if (id == 1) return 1000.0;
        if (id == 2) return 0.0;  // an item without a market group: priced at 0
        return std::nullopt;
    };
    const LabelText missing{"? ISK", "Price missing"};
    auto d = priceDisplay(&items, priceOf, {});
    EXPECT_EQ(d[idx(PriceFigure::Ship)], (LabelText{"1k ISK", "1,000.00 ISK"}));
    EXPECT_EQ(d[idx(PriceFigure::Fittings)], (LabelText{"0 ISK", "0.00 ISK"}));
    EXPECT_EQ(d[idx(PriceFigure::Drones)], missing);
    // One missing price is enough to make the whole total missing; a partial sum would look like a
    // complete price.
    EXPECT_EQ(d[idx(PriceFigure::Total)], missing);
    // The drones do not count: the total is known.
    d = priceDisplay(&items, priceOf, {false, true, false});
    EXPECT_EQ(d[idx(PriceFigure::Total)], (LabelText{"1k ISK", "1,000.00 ISK"}));
    // No price service at all: every figure with an item is missing; empty ones are 0.
    d = priceDisplay(&items, {}, {});
    EXPECT_EQ(d[idx(PriceFigure::Ship)], missing);
    EXPECT_EQ(d[idx(PriceFigure::Cargo)], (LabelText{"0 ISK", "0.00 ISK"}));
}

// A price whose fetch failed says why in the figure's tooltip, and so does every total it is
// missing from; a price that is only pending says no more than that it is missing.
TEST(PricePanel, AFailedFetchSaysWhyThePriceIsMissing) {
    // One item of each kind: 1 has a price, the fetch of 2 failed, and 3 is still pending.
    PriceItems items;
    items.ship = 1;
    items.modules = {2};
    items.cargo = {{3, 1}};
    const PriceOf priceOf = [](int id) -> std::optional<double> {
        if (id == 1) return 1000.0;
        return std::nullopt;
    };
    const PriceFailureOf failureOf = [](int id) -> std::optional<std::string> {
        if (id == 2) return std::string("fuzzwork market: cannot be reached (Could not resolve host)");
        return std::nullopt;  // 3 is pending
    };
    const auto d = priceDisplay(&items, priceOf, {}, failureOf);
    const LabelText failed{"? ISK", "Price missing: fuzzwork market: cannot be reached (Could not resolve host)"};
    EXPECT_EQ(d[idx(PriceFigure::Fittings)], failed);
    // Both 2 and 3 are missing from the total, and the reason of the failed one is shown, not the
    // plain text of the pending one.
    EXPECT_EQ(d[idx(PriceFigure::Total)], failed);
    EXPECT_EQ(d[idx(PriceFigure::Cargo)], (LabelText{"? ISK", "Price missing"}));
    EXPECT_EQ(d[idx(PriceFigure::Ship)], (LabelText{"1k ISK", "1,000.00 ISK"}));
}

TEST(PriceColumn, TheTooltipOfAFailedPriceSaysWhy) {
    using morvast::PriceStatus;
    // Also passed with a successful status, to show that the status decides: a reason is used only
    // when the fetch failed or timed out. Without a reason each of these two has a default text of
    // its own.
    const std::optional<std::string> why = "fuzzwork market: no answer in time";
    const struct {
        PriceStatus status;
        std::optional<std::string> why;
        std::string tip;
    } cases[] = {
        {PriceStatus::fetchSuccess, why, "Price"},
        {PriceStatus::initialized, std::nullopt, "Price"},
        {PriceStatus::fetchFail, why, "Price could not be fetched: fuzzwork market: no answer in time"},
        {PriceStatus::fetchTimeout, why, "Price could not be fetched: fuzzwork market: no answer in time"},
        {PriceStatus::fetchFail, std::nullopt, "Price could not be fetched: check the network connection"},
        {PriceStatus::fetchTimeout, std::nullopt, "Price could not be fetched: no answer in time"},
    };
    for (const auto& c : cases) {
        altrix::service::Price::Reading reading;
        reading.status = c.status;
        // The price is the same in every case, so the tooltip can differ only through the status
        // and the reason.
        reading.price = 5.0;
        EXPECT_EQ(columns::priceToolTip(reading, c.why), c.tip) << static_cast<int>(c.status);
    }
}

}  // namespace
