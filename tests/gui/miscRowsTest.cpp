// The rows of the Miscellanea column, read from a plain description of a row (group,
// attributes, charge, statistics) instead of a fitted module: which row the dispatch picks,
// and each row's text and tooltip.
#include "gui/builtinViewColumns/miscRows.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

using namespace altrix::gui::columns;
using morvast::utils::SpoolOptions;

namespace {

// Everything a row can be asked, with defaults that describe a module without attributes, charge
// or output, so a case names only what matters to it. The cases use designated initializers, which
// C++ requires in declaration order: moving a member here stops the cases that name it out of
// order from compiling.
struct RowData {
    std::string group{};
    std::string category = "Module";
    std::set<std::string> effects{};
    // A name that is not listed reads as 0, which is how the cases express a missing bonus or
    // duration.
    std::map<std::string, double> attrs{};
    // Empty means no charge is loaded; a command burst then shows nothing.
    std::optional<std::string> chargeGroup{};
    std::map<std::string, double> chargeAttrs{};
    // Damage by time in milliseconds: volleys at 9000 and 15000 lie 6 seconds apart.
    std::map<double, double> volleys{};
    // In milliseconds, and empty for a module that does not cycle. An amount of 60 with 12000 here
    // gives 5 per second.
    std::optional<double> averageCycle{};
    // Seconds of spool-up for the given options. It is a function so that a case can answer
    // differently when no spool-up is forced.
    std::function<double(const SpoolOptions&)> spool{};
    // Repairs per second for the given options; left unset, the row repairs nothing.
    std::function<MiscRepairs(const std::optional<SpoolOptions>&)> reps{};
    // Both are per second: 10 becomes 36k per hour in the tooltip.
    double yield = 0, drain = 0;
    int stack = 1, shots = 0;
    // Milliseconds for one activation, without the reload: 8 shots of 6000 last 48 seconds.
    double cycleTime = 0, hpBeforeReload = 0;
    // Multiplies restored hit points into effective ones. When empty, the text stays in plain hit
    // points and the tooltip says HP instead of EHP.
    std::optional<double> effectiveRatio{};
    bool hasItem = true;
};

// Serves a RowData through the interface the column reads, with no fitted module behind it. Values
// are handed over as they stand, so all arithmetic and wording seen in the results comes from the
// code under test.
class FakeRow : public MiscSource {
public:
    explicit FakeRow(RowData d) : d_(std::move(d)) {}
    bool hasItem() const override { return d_.hasItem; }
    std::string group() const override { return d_.group; }
    std::string category() const override { return d_.category; }
    bool hasEffect(const std::string& e) const override { return d_.effects.contains(e); }
    double attr(const std::string& n) const override { return value(d_.attrs, n); }
    std::optional<std::string> chargeGroup() const override { return d_.chargeGroup; }
    double chargeAttr(const std::string& n) const override { return value(d_.chargeAttrs, n); }
    std::map<double, double> volleyTotals() const override { return d_.volleys; }
    std::optional<double> averageCycleTime() const override { return d_.averageCycle; }
    // Calling an empty std::function throws, so a case without one gets zero seconds here, and
    // zero repairs in remoteReps below.
    double spoolSeconds(const SpoolOptions& o) const override { return d_.spool ? d_.spool(o) : 0.0; }
    MiscRepairs remoteReps(const std::optional<SpoolOptions>& o) const override { return d_.reps ? d_.reps(o) : MiscRepairs{}; }
    double miningYield() const override { return d_.yield; }
    double miningDrain() const override { return d_.drain; }
    int stackSize() const override { return d_.stack; }
    int numShots() const override { return d_.shots; }
    double rawCycleTime() const override { return d_.cycleTime; }
    double hpBeforeReload() const override { return d_.hpBeforeReload; }
    // Only the fuel type used by the siege module cases has a name; any other type reads as an
    // empty one.
    std::string itemName(double typeID) const override { return typeID == 16275 ? "Strontium Clathrates" : ""; }
    std::optional<double> effectiveRatio(const std::string& layer) const override {
        // Kept so that a test can tell which layer's ratio was asked for, since the returned ratio
        // is the same for every layer.
        lastLayer = layer;
        return d_.effectiveRatio;
    }
    // Mutable because it is written from a const method. It holds the last layer asked for and
    // stays empty if no ratio was requested.
    mutable std::string lastLayer;

private:
    // Looks the name up without inserting it, as the map is const, and turns an absent entry into
    // 0.
    static double value(const std::map<std::string, double>& m, const std::string& n) {
        auto it = m.find(n);
        return it == m.end() ? 0.0 : it->second;
    }
    RowData d_;
};

// The tooltip is optional because no tooltip and an empty one are different results: a doomsday
// weapon without damage gives an empty string, while a row with nothing to show gives none.
struct Case {
    const char* what;
    RowData row;
    std::string text;
    std::optional<std::string> tooltip;
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // A new row for each case, so the recorded layer does not carry over. The expectations
        // below do not stop the loop, and `what` tells which case failed.
        FakeRow row(c.row);
        const auto cell = miscellaneaOf(row, 1.0);
        EXPECT_EQ(cell.first, c.text) << c.what;
        EXPECT_EQ(cell.second, c.tooltip) << c.what;
    }
}

const std::nullopt_t none = std::nullopt;

// The four fields are, in order, shield, armour, hull and capacitor, as the remote repair cases
// show.
MiscRepairs armor(double v) { return {0, v, 0, 0}; }

// The group chooses the row, and attributes alone are not enough: without an item, or for ship
// modifiers, a tracking speed is ignored. A burst projector also needs a known effect, so its
// neutralizer amount shows nothing here. A bomb launcher takes the radius from its charge rather
// than from its own attributes.
TEST(MiscellaneaRows, OffensiveRowsAndTheEmptyResult) {
    // Doomsday damage is the sum of the volleys, and its duration runs from the first volley to
    // the last: three times 25000 at 9000, 12000 and 15000 ms give 75k over 6s, leaving out the 9
    // seconds before the first. A single volley has no duration and reads as damage only. A
    // booster's 1800000 ms become 30 min, and a missing duration is still shown as 0 min.
    check({
        {"no item", {.group = "Energy Weapon", .attrs = {{"trackingSpeed", 1}}, .hasItem = false}, "", none},
        {"tactical mode", {.group = "Ship Modifiers", .attrs = {{"trackingSpeed", 1}}}, "", none},
        {"booster", {.group = "Booster", .attrs = {{"boosterDuration", 1800000}}}, "30 min", "Booster Duration"},
        {"booster without duration", {.group = "Booster"}, "0 min", "Booster Duration"},
        {"doomsday in one instant", {.group = "Super Weapon", .volleys = {{0, 50000}}}, "50k dmg", "Raw damage done"},
        {"doomsday over time",
         {.group = "Super Weapon", .volleys = {{9000, 25000}, {12000, 25000}, {15000, 25000}}},
         "75k over 6s", "Raw damage done over time"},
        {"doomsday without damage", {.group = "Structure Doomsday Weapon", .volleys = {{0, 0}}}, "", ""},
        {"precursor tracking and spool",
         {.group = "Precursor Weapon", .attrs = {{"trackingSpeed", 0.25}}, .spool = [](const SpoolOptions&) { return 30.0; }},
         "0.25 | 30s", "Tracking speed and spool up time"},
        {"vorton", {.group = "Vorton Projector", .attrs = {{"aoeCloudSize", 120}, {"aoeVelocity", 1500}}},
         "120m | 1.5km/s", "Explosion radius and explosion velocity"},
        {"fighter bomber", {.group = "Fighter Bomber", .attrs = {{"optimalSigRadius", 800}}}, "800m",
         "Optimal signature radius"},
        {"drone damage amplifier", {.group = "Drone Damage Modules", .attrs = {{"droneDamageBonus", 20}}}, "+20%",
         "Drone DPS boost"},
        {"burst projector without an area effect or charge",
         {.group = "Burst Projectors", .effects = {"somethingElse"}, .attrs = {{"energyNeutralizerAmount", 100}},
          .averageCycle = 1000},
         "", none},
        {"launcher with a bomb", {.group = "Missile Launcher Bomb", .chargeGroup = "Bomb",
                                  .chargeAttrs = {{"aoeCloudSize", 400}}},
         "400m", "Explosion radius"},
    });
}

// Neutralizing is amount over cycle in seconds, shown as negative: 60 over 12000 ms is -5/s, and
// without either value the row is empty. The drone uses its own duration attribute and counts one
// drone, so 30 over 5000 ms stays -6/s with a stack of five. Warp strength changes sign, as a
// scrambler's 1 takes strength away and a stabilizer's -1 adds it. A cloak without delay or a
// jammer without strengths still shows a zero.
TEST(MiscellaneaRows, ElectronicWarfareAndSensors) {
    // Where several bonuses compete, the largest by size is shown and those equal to it share the
    // tooltip: -20, -20 and -10 give -20% and name only the first two. Size ignores the sign, so
    // -15 and 15 count as a tie. A structure battery is told apart by its effect first, which is
    // why the painter battery ignores its tracking bonus. A warfare drone tries the signature
    // bonus before dampening, so +5% wins over -10%. For a signal amplifier the gravimetric value
    // stands for all sensors, even beside a larger ladar one.
    check({
        {"neutralizer that does not cycle", {.group = "Energy Neutralizer", .attrs = {{"energyNeutralizerAmount", 60}}},
         "", none},
        {"neutralizer without amount", {.group = "Energy Neutralizer", .averageCycle = 12000}, "", none},
        {"neutralizer", {.group = "Energy Neutralizer", .attrs = {{"energyNeutralizerAmount", 60}}, .averageCycle = 12000},
         "-5/s", "Energy neutralization per second"},
        {"burst projector with the neutralizing effect",
         {.group = "Structure Burst Projector", .effects = {"doomsdayAOENeut"},
          .attrs = {{"energyNeutralizerAmount", 600}}, .averageCycle = 10000},
         "-60/s", "Energy neutralization per second"},
        {"nosferatu", {.group = "Energy Nosferatu", .attrs = {{"powerTransferAmount", 24}}, .averageCycle = 6000},
         "-4/s", "Energy neutralization per second"},
        {"neutralizer drone, one drone",
         {.group = "Energy Neutralizer Drone", .attrs = {{"energyNeutralizerAmount", 30}, {"energyNeutralizerDuration", 5000}},
          .stack = 5},
         "-6/s", "Energy neutralization per second"},
        {"scrambler", {.group = "Warp Scrambler", .attrs = {{"warpScrambleStrength", 1}}}, "-1",
         "Warp core strength modification"},
        {"stabilizer", {.group = "Warp Core Stabilizer", .attrs = {{"warpScrambleStrength", -1}}}, "+1",
         "Warp core strength modification"},
        {"web", {.group = "Stasis Web", .attrs = {{"speedFactor", -60}}}, "-60%", "Speed reduction"},
        {"web factor shown without plus", {.group = "Stasis Grappler", .attrs = {{"speedFactor", 10}}}, "10%",
         "Speed reduction"},
        {"painter", {.group = "Target Painter", .attrs = {{"signatureRadiusBonus", 30}}}, "+30%",
         "Signature radius increase"},
        {"dampener, tie", {.group = "Sensor Dampener", .attrs = {{"maxTargetRangeBonus", -30}, {"scanResolutionBonus", -30}}},
         "-30%", "Lock range and scan resolution dampening"},
        {"dampener, scan resolution larger",
         {.group = "Sensor Dampener", .attrs = {{"maxTargetRangeBonus", -30}, {"scanResolutionBonus", -40}}}, "-40%",
         "Scan resolution dampening"},
        {"disruptor",
         {.group = "Weapon Disruptor",
          .attrs = {{"maxRangeBonus", -20}, {"falloffBonus", -20}, {"trackingSpeedBonus", -10}}},
         "-20%", "Optimal range and falloff range disruption"},
        {"disruption battery with both families",
         {.group = "Structure Disruption Battery",
          .attrs = {{"trackingSpeedBonus", -30}, {"aoeVelocityBonus", -15}, {"missileVelocityBonus", 15}}},
         "-30% | -15%", "Tracking speed disruption\nExplosion velocity and missile velocity disruption"},
        {"disruption battery with the painter effect",
         {.group = "Structure Disruption Battery", .effects = {"structureModuleEffectTargetPainter"},
          .attrs = {{"signatureRadiusBonus", 40}, {"trackingSpeedBonus", -30}}},
         "+40%", "Signature radius increase"},
        {"disruption battery with the dampener effect",
         {.group = "Structure Disruption Battery", .effects = {"structureModuleEffectRemoteSensorDampener"},
          .attrs = {{"scanResolutionBonus", -50}}},
         "-50%", "Scan resolution dampening"},
        {"jammer, equal strengths",
         {.group = "ECM", .attrs = {{"scanGravimetricStrengthBonus", 3}, {"scanLadarStrengthBonus", 3},
                                     {"scanRadarStrengthBonus", 3}, {"scanMagnetometricStrengthBonus", 3}}},
         "3", "ECM Jammer Strength:\n3 Gravimetric | 3 Ladar | 3 Magnetometric | 3 Radar"},
        {"jammer, magnetometric before radar in the tooltip",
         {.group = "Burst Jammer", .attrs = {{"scanGravimetricStrengthBonus", 4}, {"scanLadarStrengthBonus", 1},
                                              {"scanRadarStrengthBonus", 2}, {"scanMagnetometricStrengthBonus", 3}}},
         "4 | 1", "ECM Jammer Strength:\n4 Gravimetric | 1 Ladar | 3 Magnetometric | 2 Radar"},
        {"jammer without strengths", {.group = "Structure ECM Battery"}, "0",
         "ECM Jammer Strength:\n0 Gravimetric | 0 Ladar | 0 Magnetometric | 0 Radar"},
        {"sensor booster",
         {.group = "Sensor Booster", .attrs = {{"scanResolutionBonus", 25}, {"maxTargetRangeBonus", 20}}},
         "25% | 20%", "Applied bonuses:\n25% scan resolution | 20% lock range"},
        {"signal amplifier, gravimetric stands for strength",
         {.group = "Signal Amplifier", .attrs = {{"scanGravimetricStrengthPercent", 12}, {"scanLadarStrengthPercent", 30}}},
         "12%", "Applied bonuses:\n12% sensor strength"},
        {"sensor booster without bonus", {.group = "Remote Sensor Booster"}, "", none},
        {"ECCM, one kind", {.group = "ECCM", .attrs = {{"scanGravimetricStrengthPercent", 12}}}, "+12%",
         "Gravimetric strength bonus"},
        {"sensor backup array, all kinds",
         {.group = "Sensor Backup Array",
          .attrs = {{"scanGravimetricStrengthPercent", 12}, {"scanLadarStrengthPercent", 12},
                    {"scanRadarStrengthPercent", 12}, {"scanMagnetometricStrengthPercent", 12}}},
         "+12%", "Gravimetric, ladar, magnetometric and radar strengths bonus"},
        {"cloak", {.group = "Cloaking Device", .attrs = {{"cloakingTargetingDelay", 5000}}}, "5s",
         "Sensor recalibration time"},
        {"cloak without delay", {.group = "Cloaking Device"}, "0s", "Sensor recalibration time"},
        {"warfare drone, painter wins over dampening",
         {.group = "Electronic Warfare Drone", .attrs = {{"signatureRadiusBonus", 5}, {"scanResolutionBonus", -10}}},
         "+5%", "Signature radius increase"},
        {"warfare drone, dampening",
         {.group = "Electronic Warfare Drone", .attrs = {{"maxTargetRangeBonus", -8}}}, "-8%", "Lock range dampening"},
        {"warfare drone, disruption",
         {.group = "Electronic Warfare Drone", .attrs = {{"maxRangeBonus", -10}, {"falloffBonus", -10}}}, "-10%",
         "Optimal range and falloff range disruption"},
        {"warfare drone, jamming",
         {.group = "Electronic Warfare Drone", .attrs = {{"scanLadarStrengthBonus", 2}, {"scanRadarStrengthBonus", 2}}},
         "2", "Ladar and radar strengths"},
        {"warfare drone without anything", {.group = "Electronic Warfare Drone"}, "", none},
    });
}

// Zero is not treated alike everywhere: a micro jump drive without duration shows 0s, while damage
// control, a salvager or a siege module without its value shows nothing. A data miner needs both
// strength and coherence. The hardener turns each resonance into a resistance, one minus the
// value, so 0.85 reads 15% and 1 reads 0%, in the order EM, thermal, kinetic, explosive.
TEST(MiscellaneaRows, RepairCommandMiningAndUtility) {
    // Mining efficiency is yield over drain, 10 / 12.5 = 80%, and appears only when the two
    // differ. Logistic drones show the repairs of the whole stack and divide by its size in the
    // tooltip: 50 from five drones is 10 each. A command burst joins the buff number on the charge
    // with the value of the same slot on the module, so warfareBuff3ID names what
    // warfareBuff3Value measures. The buff decides sign and unit: -10 of resistance reads +10%,
    // while virus coherence has no percent sign.
    check({
        {"salvager", {.group = "Salvager", .attrs = {{"accessDifficultyBonus", 5}}}, "5%", "Item retrieval chance"},
        {"salvage drone without bonus", {.group = "Salvage Drone"}, "", none},
        {"data miner", {.group = "Data Miners", .attrs = {{"virusStrength", 40}, {"virusCoherence", 100}}}, "40 | 100",
         "Virus strength and coherence"},
        {"data miner without coherence", {.group = "Data Miners", .attrs = {{"virusStrength", 40}}}, "", none},
        {"damage control", {.group = "Damage Control", .attrs = {{"duration", 30000}}}, "30s", "Assault ability duration"},
        {"damage control without duration", {.group = "Damage Control"}, "", none},
        {"remote armour", {.group = "Remote Armor Repairer", .reps = [](auto&) { return armor(40); }}, "+40/s",
         "Armor repaired per second"},
        {"remote shield", {.group = "Remote Shield Booster", .reps = [](auto&) { return MiscRepairs{55, 0, 0, 0}; }},
         "+55/s", "Shield transferred per second"},
        {"remote capacitor",
         {.group = "Remote Capacitor Transmitter", .reps = [](auto&) { return MiscRepairs{0, 0, 0, 12}; }}, "+12/s",
         "Energy transferred per second"},
        {"remote hull", {.group = "Remote Hull Repairer", .reps = [](auto&) { return MiscRepairs{0, 0, 7, 0}; }}, "+7/s",
         "Structure repaired per second"},
        {"remote repairer that repairs nothing", {.group = "Remote Armor Repairer"}, "", none},
        {"gang coordinator, hidden bonus", {.group = "Gang Coordinator", .attrs = {{"commandBonusHidden", 5}}}, "+5%",
         "Gang bonus strength"},
        {"micro jump drive without duration", {.group = "Micro Jump Drive"}, "0s", "Spoolup time"},
        {"micro jump field", {.group = "Micro Jump Field Generators", .attrs = {{"duration", 12000}}}, "12s",
         "Spoolup time"},
        {"siege module without consumption", {.group = "Siege Module", .attrs = {{"consumptionType", 16275}}}, "", none},
        {"siege module", {.group = "Siege Module", .attrs = {{"consumptionQuantity", 150}, {"consumptionType", 16275}}},
         "150 units", "Strontium Clathrates"},
        {"ship scanner", {.group = "Ship Scanner", .attrs = {{"duration", 5000}}}, "5s", "Scan duration"},
        {"reactive hardener",
         {.group = "Armor Resistance Shift Hardener",
          .attrs = {{"armorEmDamageResonance", 0.85}, {"armorThermalDamageResonance", 0.7},
                    {"armorKineticDamageResonance", 0.85}, {"armorExplosiveDamageResonance", 1}}},
         "15% | 30% | 15% | 0%", "Resistances shifted to damage profile:\n15% EM | 30% Therm | 15% Kin | 0% Exp"},
        {"mining laser without waste",
         {.group = "Mining Laser", .yield = 10, .drain = 10}, "10 m\xC2\xB3/s",
         "10 m\xC2\xB3 mining yield per second (36k m\xC2\xB3 per hour)\n"
         "10 m\xC2\xB3 mining drain per second (36k m\xC2\xB3 per hour)"},
        {"strip miner with waste",
         {.group = "Strip Miner", .yield = 10, .drain = 12.5}, "10 m\xC2\xB3/s | 80%",
         "10 m\xC2\xB3 mining yield per second (36k m\xC2\xB3 per hour)\n"
         "12.5 m\xC2\xB3 mining drain per second (45k m\xC2\xB3 per hour)\n80% mining efficiency"},
        {"mining drone that mines nothing", {.group = "Mining Drone"}, "", none},
        {"logistic drones",
         {.group = "Logistic Drone", .reps = [](auto&) { return MiscRepairs{50, 0, 0, 0}; }, .stack = 5}, "50/s",
         "Shield HP repaired per second\n10 HP/s per drone"},
        {"armour logistic drone",
         {.group = "Logistic Drone", .reps = [](auto&) { return armor(20); }, .stack = 2}, "20/s",
         "Armor HP repaired per second\n10 HP/s per drone"},
        {"command burst",
         {.group = "Command Burst", .attrs = {{"warfareBuff1Value", -10}, {"warfareBuff2Value", 10}},
          .chargeGroup = "Shield Command Burst Charges", .chargeAttrs = {{"warfareBuff1ID", 10}, {"warfareBuff2ID", 12}}},
         "+10% | +10%", "Shield resistance | shield HP bonus"},
        {"command burst keeps the case of its labels",
         {.group = "Command Burst", .attrs = {{"warfareBuff3Value", 25}, {"warfareBuff4Value", 4}},
          .chargeGroup = "Charges",
          .chargeAttrs = {{"warfareBuff3ID", 22}, {"warfareBuff4ID", 2468}, {"warfareBuff1ID", 9999}}},
         "+25% | +4", "AB/MWD speed increase | virus coherence bonus"},
        {"command burst without a charge", {.group = "Command Burst", .attrs = {{"warfareBuff1Value", 10}}}, "", none},
    });
}

// The row asks for repairs and spool time both at full spool-up and with none forced, so the two
// functions must agree on which options mean no spool-up.
TEST(MiscellaneaRows, MutadaptiveRepairerSpoolsUp) {
    // Only a forced amount of 0 gives the starting 50; any other options, or none at all, give the
    // full 100. These two numbers are the range in the tooltip.
    auto reps = [](const std::optional<SpoolOptions>& o) { return armor(o && o->force && o->spoolAmount == 0 ? 50 : 100); };
    // Nothing to wait for at a forced amount of 0, otherwise 30 seconds.
    auto spool = [](const SpoolOptions& o) { return o.force && o.spoolAmount == 0 ? 0.0 : 30.0; };
    // The cell shows the full value and the tooltip the range. With no spool time the row reads
    // like an ordinary remote repairer, and with no repairs it is empty even though a spool time
    // exists.
    check({
        {"spooling", {.group = "Mutadaptive Remote Armor Repairer", .spool = spool, .reps = reps}, "+100/s | 30s",
         "Armor repaired per second and spool up time\nSpool up: 50-100 over 30s"},
        {"no spool-up", {.group = "Mutadaptive Remote Armor Repairer", .reps = [](auto&) { return armor(80); }}, "+80/s",
         "Armor repaired per second"},
        {"repairs nothing", {.group = "Mutadaptive Remote Armor Repairer", .spool = spool}, "", none},
    });
}

// With charges loaded, the row shows the amount one load restores, how long it lasts and the
// reload. Without them, a remote repairer falls back to its repairs per second, and a capacitor
// booster shows nothing.
TEST(MiscellaneaRows, AncillaryRepairersCountChargesAndReloads) {
    // A cycle here is one whole load with its reload, not one activation: 8 shots of 6 seconds
    // plus 60 seconds of reload make 108 seconds. The supplies are 25, 10 and 5 loads, so 200
    // charges last 25 x 108 = 2700 seconds, 80 last 1080 and 40 last 540.
    const std::string endurance = "\n200 charges lasts 2.7k seconds (25 cycles)"
                                  "\n80 charges lasts 1.08k seconds (10 cycles)"
                                  "\n40 charges lasts 540 seconds (5 cycles)";
    // One load restores 100 x 3 over 8 shots, which is the 2.4k expected below.
    const std::map<std::string, double> armourRepairer{
        {"armorDamageAmount", 100}, {"chargedArmorDamageMultiplier", 3}, {"reloadTime", 60000}};
    // An effective ratio of 2 doubles the local repairer to 4.8k, but the remote one keeps 2.4k,
    // as it repairs another ship. The capacitor booster uses 10 seconds whatever its reloadTime
    // says: 12 + 10 seconds for each single-charge load, so 25 charges last 550 seconds.
    check({
        {"remote armour without paste",
         {.group = "Ancillary Remote Armor Repairer", .attrs = armourRepairer, .reps = [](auto&) { return armor(30); }},
         "+30/s", "Armor repaired per second"},
        {"remote shield without charges",
         {.group = "Ancillary Remote Shield Booster", .reps = [](auto&) { return MiscRepairs{45, 0, 0, 0}; }}, "+45/s",
         "Shield transferred per second"},
        {"armour repairer with paste",
         {.group = "Ancillary Armor Repairer", .attrs = armourRepairer, .shots = 8, .cycleTime = 6000, .hpBeforeReload = 800},
         "2.4k / 48s (+60s)", "HP restored over duration using charges (plus reload)" + endurance},
        {"armour repairer with effective hit points: armour ratio and paste",
         {.group = "Ancillary Armor Repairer", .attrs = armourRepairer, .shots = 8, .cycleTime = 6000,
          .hpBeforeReload = 800, .effectiveRatio = 2},
         "4.8k / 48s (+60s)", "EHP restored over duration using charges (plus reload)" + endurance},
        {"remote armour with paste never effective",
         {.group = "Ancillary Remote Armor Repairer", .attrs = armourRepairer, .shots = 8, .cycleTime = 6000,
          .hpBeforeReload = 800, .effectiveRatio = 2},
         "2.4k / 48s (+60s)", "HP restored over duration using charges (plus reload)" + endurance},
        {"capacitor booster counts ten seconds of reload",
         {.group = "Capacitor Booster", .attrs = {{"reloadTime", 60000}}, .chargeGroup = "Capacitor Booster Charge",
          .chargeAttrs = {{"capacitorBonus", 400}}, .shots = 1, .cycleTime = 12000},
         "400 / 12s (+10s)",
         "Cap restored over duration using charges (plus reload)\n25 charges lasts 550 seconds (25 cycles)"
         "\n10 charges lasts 220 seconds (10 cycles)\n5 charges lasts 110 seconds (5 cycles)"},
        {"booster without charges", {.group = "Capacitor Booster", .cycleTime = 12000}, "", none},
    });

    // The shield booster scales by the shield layer, the armour repairer by the armour layer.
    FakeRow shield({.group = "Ancillary Shield Booster", .attrs = {{"shieldBonus", 200}, {"reloadTime", 60000}},
                    .shots = 9, .cycleTime = 5000, .effectiveRatio = 1.5});
    const auto cell = miscellaneaOf(shield, 1.0);
    // 200 x 9 shots x 1.5 gives 2.7k, and 9 shots of 5 seconds last 45 seconds.
    EXPECT_EQ(cell.first, "2.7k / 45s (+60s)");
    EXPECT_EQ(cell.second->substr(0, 4), "EHP ");
    // Filled while the cell was computed, so it has to be read after the call above.
    EXPECT_EQ(shield.lastLayer, "shield");
    FakeRow armour({.group = "Ancillary Armor Repairer", .attrs = armourRepairer, .shots = 8, .cycleTime = 6000,
                    .effectiveRatio = 1.5});
    // Called only to record the layer; the resulting text is covered by the table above.
    miscellaneaOf(armour, 1.0);
    EXPECT_EQ(armour.lastLayer, "armor");
}

}  // namespace
