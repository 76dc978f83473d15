// The electronic warfare, remote repairs and heat graphs, the tackling of the damage graph
// and the target wrappers on real fits (skipped without the real game database).

#include "graphs/data/capacitor/graph.h"
#include "graphs/data/fitDamageStats/calc/projected.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/data/fitEwarStats/graph.h"
#include "graphs/data/fitHeat/graph.h"
#include "graphs/data/fitRemoteReps/graph.h"
#include "graphs/data/shieldRegen/graph.h"
#include "morvast/saveddata/damagePattern.h"
#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/float.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/settings.h"
#include "tests/graphcalc/graphRealData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace altrix::graphs {
namespace {

using morvast::FittingModuleState;

constexpr int kAutoCannonII = 2889;
constexpr int kEmpS = 185;
constexpr int kMwd5II = 440;
constexpr int kWebII = 527;
constexpr int kScramII = 448;
constexpr int kPainterII = 19806;
constexpr int kLargeRemoteArmorII = 26914;
constexpr int kHeavyNeutII = 12271;
constexpr int kScorpion = 640;
constexpr int kMultispectralEcmII = 2567;
constexpr int kLargeAncillaryRemoteShield = 41482;
constexpr int kCapBooster100 = 3554, kCapBooster150 = 11283, kCapBooster200 = 11285, kCapBooster400 = 11287,
              kCapBooster3200 = 41489;

class RealFitTools : public test::GraphRealDataTest {
protected:
    std::shared_ptr<morvast::Fit> fitOf(int hull, int id, std::initializer_list<std::pair<int, FittingModuleState>> mods,
                                        int charge = 0) {
        auto fit = newFit(hull, morvast::Character::getAll5());
        fit->ID = id;
        for (auto [type, state] : mods) add(*fit, type, state, type == kAutoCannonII ? charge : 0);
        calculate(*fit);
        return fit;
    }
};

TEST_F(RealFitTools, WebAndPainterStrengthOverDistance) {
    auto fit = fitOf(kRifter, 1, {{kWebII, FittingModuleState::ACTIVE}, {kPainterII, FittingModuleState::ACTIVE}});
    SourceWrapper src(fit, service::GraphColor::red);
    auto* web = fit->activeModulesIter()[0];
    auto* painter = fit->activeModulesIter()[1];
    const auto webs = collectEwarEntries(EwarKind::web, src);
    ASSERT_EQ(webs.size(), 1u);
    const double speedFactor = web->getModifiedItemAttr("speedFactor");
    ASSERT_LT(speedFactor, 0);
    EXPECT_NEAR(ewarStrengthAt(EwarKind::web, webs, src, 0.0, 0), -speedFactor, 1e-9);
    EXPECT_NEAR(ewarStrengthAt(EwarKind::web, webs, src, *web->maxRange(), 0.5), -speedFactor / 2, 1e-9);
    // A web without falloff stops at its range.
    EXPECT_EQ(ewarStrengthAt(EwarKind::web, webs, src, *web->maxRange() + 1, 0), 0);
    // The painter falls off: half its bonus one falloff beyond optimal, none past three.
    const auto tps = collectEwarEntries(EwarKind::tp, src);
    const double bonus = painter->getModifiedItemAttr("signatureRadiusBonus");
    const double optimal = *painter->maxRange(), falloff = *painter->falloff();
    EXPECT_NEAR(ewarStrengthAt(EwarKind::tp, tps, src, optimal, 0), bonus, 1e-9);
    EXPECT_NEAR(ewarStrengthAt(EwarKind::tp, tps, src, optimal + falloff, 0), bonus / 2, 1e-9);
    EXPECT_EQ(ewarStrengthAt(EwarKind::tp, tps, src, optimal + 3 * falloff + 1, 0), 0);
    // Through the graph: a resistance of 150 % is held at 100 %.
    FitEwarStatsGraph graph;
    const Line line = graph.getPlotPoints({"distance", "km", {0.0, 20.0}, {}}, {{"resist", "%", {}, 150.0}},
                                          graph.xDefs()[0], graph.yDefs()[1], src);
    for (const auto& y : line.ys) EXPECT_EQ(*y, 0);
    // Two jams of half the sensor strength: 75 %.
    EXPECT_DOUBLE_EQ(jamChance({5, 5}, 10), 75);
    EXPECT_EQ(jamChance({}, 10), 0);
    EXPECT_EQ(jamChance({1}, 0), 100);
}

TEST_F(RealFitTools, NeutralizerAndJammer) {
    auto fit = fitOf(kScorpion, 1, {{kHeavyNeutII, FittingModuleState::ACTIVE}, {kMultispectralEcmII, FittingModuleState::ACTIVE}});
    SourceWrapper src(fit, service::GraphColor::red);
    auto* neut = fit->activeModulesIter()[0];
    auto* ecm = fit->activeModulesIter()[1];
    const auto neuts = collectEwarEntries(EwarKind::neut, src);
    ASSERT_EQ(neuts.size(), 1u);
    const double perSecond =
        neut->getModifiedItemAttr("energyNeutralizerAmount") / (neut->getCycleParameters()->averageTime() / 1000);
    EXPECT_NEAR(ewarStrengthAt(EwarKind::neut, neuts, src, 0.0, 0), perSecond, 1e-9);
    EXPECT_NEAR(ewarStrengthAt(EwarKind::neut, neuts, src, *neut->maxRange() + *neut->falloff(), 0.25), perSecond * 0.75 / 2,
                1e-9);
    // Against a Rifter (ladar sensors only) the jammer's ladar strength against its sensors.
    auto target = fitOf(kRifter, 2, {});
    TargetWrapper tgt(target);
    const double sensors = target->ship()->getModifiedItemAttr("scanLadarStrength");
    const double jam = ecm->getModifiedItemAttr("scanLadarStrengthBonus");
    ASSERT_GT(sensors, 0);
    FitEwarStatsGraph graph;
    const std::vector<InputData> misc = {{"resist", "%", {}, 0.0}};
    const auto chance = graph.getPoint(0, misc, graph.xDefs()[0], graph.yDefs()[3], src, &tgt);
    EXPECT_NEAR(*chance, std::min(1.0, jam / sensors) * 100, 1e-9);
    // A target profile has no sensors to jam.
    TargetWrapper profile(morvast::TargetProfile::getIdeal());
    EXPECT_EQ(*graph.getPoint(0, misc, graph.xDefs()[0], graph.yDefs()[3], src, &profile), 0);
    // The combined strength is the jammer's greatest.
    const double greatest = std::max({ecm->getModifiedItemAttr("scanGravimetricStrengthBonus"), jam,
                                      ecm->getModifiedItemAttr("scanMagnetometricStrengthBonus"),
                                      ecm->getModifiedItemAttr("scanRadarStrengthBonus")});
    EXPECT_NEAR(*graph.getPoint(0, misc, graph.xDefs()[0], graph.yDefs()[2], src, &tgt), greatest, 1e-9);
}

TEST_F(RealFitTools, WebAndScramblerTackleATargetFit) {
    auto attacker = fitOf(kRifter, 1, {{kWebII, FittingModuleState::ACTIVE}, {kScramII, FittingModuleState::ACTIVE}});
    auto target = fitOf(kRifter, 2, {{kMwd5II, FittingModuleState::ACTIVE}});
    SourceWrapper src(attacker, service::GraphColor::red);
    TargetWrapper tgt(target);
    const double withMwd = *tgt.getMaxVelocity();
    auto* mwd = target->activeModulesIter()[0];
    mwd->setState(FittingModuleState::ONLINE);
    target->clear();
    target->calculateModifiedAttributes();
    const double withoutMwd = *tgt.getMaxVelocity();
    mwd->setState(FittingModuleState::ACTIVE);
    target->clear();
    target->calculateModifiedAttributes();
    ASSERT_GT(withMwd, 2 * withoutMwd);
    ProjectedDataCache cache;
    const auto& mods = cache.getProjModData(src);
    ASSERT_EQ(mods.webs.size(), 1u);
    const auto scramRange = getScramRange(src);
    ASSERT_TRUE(scramRange);
    const auto scrammables = getScrammables(tgt);
    ASSERT_EQ(scrammables.size(), 1u);
    const double factor = 1 + mods.webs[0].boost / 100;
    // Within scrambler range the microwarpdrive is off and the web slows what is left.
    const double near = getTackledSpeed(src, tgt, withMwd, scramRange, scrammables, mods.webs, {}, {}, 5000.0);
    EXPECT_NEAR(near, withoutMwd * factor, 1e-3);
    // Beyond the scrambler but within the web: the microwarpdrive stays.
    const double far = getTackledSpeed(src, tgt, withMwd, scramRange, scrammables, mods.webs, {}, {}, *scramRange + 500);
    ASSERT_LT(*scramRange + 500, mods.webs[0].optimal);
    EXPECT_NEAR(far, withMwd * factor, 1e-3);
    // Half the target's speed to start with stays half.
    EXPECT_NEAR(getTackledSpeed(src, tgt, withMwd / 2, scramRange, scrammables, mods.webs, {}, {}, 5000.0),
                withoutMwd * factor / 2, 1e-3);
    // Without a microwarpdrive running, the scrambler also takes away its signature bloom.
    const double sigMult = getSigRadiusMult(src, tgt, near, scramRange, scrammables, {}, {}, {}, 5000.0);
    EXPECT_LT(sigMult, 1);
    // A target profile is never scrambled.
    TargetWrapper profile(std::make_shared<morvast::TargetProfile>(0, 0, 0, 0, 1000.0, 100.0, 50.0));
    EXPECT_TRUE(getScrammables(profile).empty());
    EXPECT_NEAR(getTackledSpeed(src, profile, 1000, scramRange, {}, mods.webs, {}, {}, 5000.0), 1000 * factor, 1e-3);
}

// The damage graph's web on a target slowed less by it: the web's own effect names no
// resistance, so the module's remoteResistanceID picks the target attribute that scales it.
// From the game data:
//   Stasis Webifier II (527): speedFactor -60 %, maxRange 10 000 m, falloffEffectiveness 0,
//     remoteResistanceID 2115 (stasisWebifierResistance); its effect remoteWebifierFalloff (6426)
//     has no resistanceID. No skill of the all-V character changes speedFactor.
//   Target speed: the hull's maxVelocity (37) times 1.25 (Navigation V, velocityBonus 5 % a level;
//     none of these hulls has a bonus of its own to velocity).
//   Webbed: speed * (1 + (-60 %) * stasisWebifierResistance).
//     Rifter (587): 365 m/s, resistance 1.0:   456.25 * 0.40 = 182.5 m/s
//     Nyx (23913):   80 m/s, resistance 0.5:   100    * 0.70 =  70   m/s
//     Erebus (671):  70 m/s, resistance 0.2:    87.5  * 0.88 =  77   m/s
// Beyond 10 km the web (without falloff) does nothing.
TEST_F(RealFitTools, ProjectedWebIsScaledByTheTargetsWebResistance) {
    constexpr int kNyx = 23913, kErebus = 671;
    struct Case {
        int hull;
        double untackled, webbed;
    };
    auto attacker = fitOf(kRifter, 1, {{kWebII, FittingModuleState::ACTIVE}});
    SourceWrapper src(attacker, service::GraphColor::red);
    ProjectedDataCache cache;
    const auto& webs = cache.getProjModData(src).webs;
    ASSERT_EQ(webs.size(), 1u);
    EXPECT_EQ(webs[0].resAttrID, 2115);
    int id = 2;
    for (const Case& c : {Case{kRifter, 456.25, 182.5}, Case{kNyx, 100, 70}, Case{kErebus, 87.5, 77}}) {
        SCOPED_TRACE(c.hull);
        auto target = fitOf(c.hull, id++, {});
        TargetWrapper tgt(target);
        ASSERT_NEAR(*tgt.getMaxVelocity(), c.untackled, 1e-9);
        EXPECT_NEAR(getTackledSpeed(src, tgt, c.untackled, std::nullopt, {}, webs, {}, {}, 0.0), c.webbed, 1e-9);
        EXPECT_NEAR(getTackledSpeed(src, tgt, c.untackled, std::nullopt, {}, webs, {}, {}, 10001.0), c.untackled, 1e-9);
    }
}

TEST_F(RealFitTools, RemoteArmorRepairOverDistanceAndTime) {
    auto fit = fitOf(kMegathron, 1, {{kLargeRemoteArmorII, FittingModuleState::ACTIVE}});
    SourceWrapper src(fit, service::GraphColor::red);
    auto* rep = fit->activeModulesIter()[0];
    const double perSecond = rep->getRemoteReps().armor;
    ASSERT_GT(perSecond, 0);
    FitRemoteRepsGraph graph;
    const std::vector<InputData> misc = {{"time", "s", {}, std::nullopt}, {"ancReload", std::nullopt, {}, 1.0}};
    const Line line = graph.getPlotPoints({"distance", "km", {0.0, 20.0}, {}}, misc, graph.xDefs()[0], graph.yDefs()[0], src);
    EXPECT_NEAR(*line.ys.front(), perSecond, 1e-9);
    for (std::size_t i = 0; i < line.size(); ++i)
        EXPECT_NEAR(*line.ys[i],
                    perSecond * morvast::utils::floatUnerr(morvast::calculateRangeFactor(
                                    *rep->maxRange(), rep->falloff().value_or(0), line.xs[i] * 1000)),
                    1e-9);
    // The total lands at the end of each cycle.
    const double cycle = rep->getCycleParameters()->averageTime() / 1000;
    const double amount = perSecond * cycle;
    const std::vector<InputData> atRange = {{"distance", "km", {}, std::nullopt}, {"ancReload", std::nullopt, {}, 1.0}};
    const XDef timeAxis = graph.xDefs()[1];
    const YDef totalAxis = graph.yDefs()[1];
    EXPECT_EQ(*graph.getPoint(cycle / 2, atRange, timeAxis, totalAxis, src), 0);
    EXPECT_NEAR(*graph.getPoint(cycle, atRange, timeAxis, totalAxis, src), amount, 1e-6);
    EXPECT_NEAR(*graph.getPoint(3.5 * cycle, atRange, timeAxis, totalAxis, src), 3 * amount, 1e-6);
    // The rate over time is flat from 10 to 80 s.
    const Line rate = graph.getPlotPoints({"time", "s", {10.0, 80.0}, {}}, atRange, timeAxis, graph.yDefs()[0], src);
    EXPECT_EQ(rate.xs.front(), 10);
    EXPECT_EQ(rate.xs.back(), 80);
    for (const auto& y : rate.ys) EXPECT_NEAR(*y, perSecond, 1e-9);
    // The total at a distance needs a time.
    EXPECT_THROW(graph.getPlotPoints({"distance", "km", {0.0, 20.0}, {}}, misc, graph.xDefs()[0], totalAxis, src), GraphError);
}

TEST_F(RealFitTools, AncillaryShieldBoosterReloadsOnlyWhenAsked) {
    auto fit = newFit(kScorpion, morvast::Character::getAll5());
    fit->ID = 1;
    auto booster = add(*fit, kLargeAncillaryRemoteShield, FittingModuleState::ACTIVE);
    // The largest cap booster it takes.
    for (int charge : {kCapBooster3200, kCapBooster400, kCapBooster200, kCapBooster150, kCapBooster100})
        if (booster->setCharge(morvast::db::getItem(charge))) break;
    ASSERT_TRUE(booster->charge());
    calculate(*fit);
    SourceWrapper src(fit, service::GraphColor::red);
    FitRemoteRepsGraph graph;
    auto rateLine = [&](bool reload) {
        graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
        const std::vector<InputData> misc = {{"distance", "km", {}, std::nullopt},
                                             {"ancReload", std::nullopt, {}, reload ? 1.0 : 0.0}};
        return graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, misc, graph.xDefs()[1], graph.yDefs()[0], src);
    };
    auto pauses = [](const Line& line) {
        // Zero repair after the first cycle has started: a reload.
        return std::count_if(line.ys.begin() + 2, line.ys.end(), [](const auto& y) { return *y == 0; });
    };
    const Line withReload = rateLine(true);
    const Line without = rateLine(false);
    EXPECT_GT(pauses(withReload), 0);
    EXPECT_EQ(pauses(without), 0);
}

TEST_F(RealFitTools, RackHeatAndFirstBurnout) {
    auto fit = fitOf(kRifter, 5,
                     {{kAutoCannonII, FittingModuleState::OVERHEATED}, {kAutoCannonII, FittingModuleState::OVERHEATED}},
                     kEmpS);
    const auto rack = morvast::FittingSlot::HIGH;
    const double capacity = fit->ship()->getModifiedItemAttr("heatCapacityHi");
    const double g = fit->ship()->getModifiedItemAttr("heatGenerationMultiplier");
    double absorption = 0;
    for (auto* m : iter_rack_modules(*fit, rack)) absorption += m->getModifiedItemAttr("heatAbsorbtionRateModifier");
    for (double t : {0.0, 10.0, 60.0})
        EXPECT_NEAR(get_rack_heat_value(*fit, rack, t), capacity / 100 - std::exp(-t * g * absorption), 1e-12);
    // The medium rack has nothing overheated: no distribution.
    EXPECT_THROW(get_first_burnout_samples(*fit, morvast::FittingSlot::MED, 3600, 10), GraphError);
    EXPECT_THROW(get_first_burnout_samples(*fit, rack, 0, 10), GraphError);
    clear_burnout_samples_cache();
    // Stopped by its progress after ten runs (the session ending under it): the ten samples
    // come back, and none stands in the table for the fifty runs asked for.
    int reports = 0;
    const auto stopped = get_first_burnout_samples(*fit, rack, 3600, 50, [&](int done) {
        ++reports;
        return done < 10;
    });
    EXPECT_EQ(stopped.size(), 10u);
    EXPECT_EQ(reports, 10);
    EXPECT_FALSE(has_burnout_samples(*fit, rack, 3600, 50)) << "the stopped runs were kept as the full count's";
    const auto samples = get_first_burnout_samples(*fit, rack, 3600, 50);
    ASSERT_EQ(samples.size(), 50u);
    for (double s : samples) {
        EXPECT_GT(s, 0);
        EXPECT_LE(s, 3600);
    }
    EXPECT_TRUE(has_burnout_samples(*fit, rack, 3600, 50));
    EXPECT_EQ(get_first_burnout_samples(*fit, rack, 3600, 50), samples) << "the stored samples come back";
    FitHeatGraph graph;
    SourceWrapper src(fit, service::GraphColor::red);
    const Line cdf = graph.getPlotPoints({"time", "s", {0.0, 3600.0}, {}}, {{"iterations", std::nullopt, {}, 50.0}},
                                         graph.xDefs()[0], graph.yDefs()[0], src);
    EXPECT_EQ(*cdf.ys.back(), 1.0);
    for (std::size_t i = 1; i < cdf.size(); ++i) EXPECT_GE(*cdf.ys[i], *cdf.ys[i - 1]);
    graph.clearCache(service::GraphCacheCleanupReason::fitChanged, 5);
    EXPECT_FALSE(has_burnout_samples(*fit, rack, 3600, 50));
}

TEST_F(RealFitTools, CapacitorTraceEdges) {
    auto fit = fitOf(kRifter, 3, {});
    SourceWrapper src(fit, service::GraphColor::red);
    const double c = fit->ship()->getModifiedItemAttr("capacitorCapacity");
    FitCapacitorGraph graph;
    const XDef timeAxis = graph.xDefs()[0];
    const YDef amountAxis = graph.yDefs()[0];
    // No module uses the capacitor: the plain recharge curve even with the simulator on.
    const std::vector<InputData> empty = {{"capAmountT0", "%", {}, std::nullopt}, {"useCapsim", std::nullopt, {}, 1.0}};
    const Line plain = graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, empty, timeAxis, amountAxis, src);
    ASSERT_EQ(plain.size(), 201u);
    EXPECT_EQ(*plain.ys.front(), 0);
    // A trace that runs dry at 100 s, with an activation at 10 s from 0.9 C to 0.8 C.
    fit->stats.savedCapSimData[c] = {{10.0, 0.8 * c}, {100.0, 0.0}};
    graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
    const std::vector<InputData> full = {{"capAmountT0", "%", {}, 100.0}, {"useCapsim", std::nullopt, {}, 1.0}};
    const Line dry = graph.getPlotPoints({"time", "s", {0.0, 300.0}, {}}, full, timeAxis, amountAxis, src);
    EXPECT_EQ(dry.xs.back(), 100);
    EXPECT_EQ(*dry.ys.back(), 0);
    const auto step = std::find(dry.xs.begin(), dry.xs.end(), 10.0) - dry.xs.begin();
    ASSERT_LT(step + 1, static_cast<long>(dry.size()));
    EXPECT_EQ(dry.xs[step + 1], 10.0);
    EXPECT_NEAR(*dry.ys[step], c, 1e-9) << "a full capacitor before the activation";
    EXPECT_NEAR(*dry.ys[step + 1], 0.8 * c, 1e-9);
    // A range after the trace ends: nothing; a value mark there: no value.
    graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
    EXPECT_TRUE(graph.getPlotPoints({"time", "s", {120.0, 200.0}, {}}, full, timeAxis, amountAxis, src).empty());
    EXPECT_FALSE(graph.getPoint(150, full, timeAxis, amountAxis, src));
    // A time range of 0 to 5000 is held at 3600.
    graph.clearCache(service::GraphCacheCleanupReason::inputChanged);
    const std::vector<InputData> off = {{"capAmountT0", "%", {}, 0.0}, {"useCapsim", std::nullopt, {}, 0.0}};
    EXPECT_EQ(graph.getPlotPoints({"time", "s", {0.0, 5000.0}, {}}, off, timeAxis, amountAxis, src).xs.back(), 3600);
}

TEST_F(RealFitTools, AutomaticLayerChoiceScoresTheLayers) {
    // Shield 5000 HP at a mean resonance of 0.5, armor 1000 HP at 0.5, hull 1000 HP at 1.0, a
    // passive shield recharge of 10 HP/s (2.5 × 5000 / 1250 s) and no repairers: shield
    // scores about 100.16, armor 31.03, hull 10.97.
    auto target = fitOf(kRifter, 2, {});
    auto* ship = target->ship();
    auto set = [&](const char* attr, double value) { ship->itemModifiedAttributes()->force(attr, value); };
    set("shieldCapacity", 5000);
    set("armorHP", 1000);
    set("hp", 1000);
    set("shieldRechargeRate", 1250000);
    for (const char* type : {"Em", "Thermal", "Kinetic", "Explosive"}) {
        set((std::string("shield") + type + "DamageResonance").c_str(), 0.5);
        set((std::string("armor") + type + "DamageResonance").c_str(), 0.5);
        std::string hull = std::string(type) + "DamageResonance";
        hull[0] = static_cast<char>(std::tolower(hull[0]));
        set(hull.c_str(), 1.0);
    }
    ASSERT_NEAR(target->tank().at("passiveShield"), 10, 1e-9);
    TargetWrapper tgt(target);
    const auto chosen = tgt.getResists();
    EXPECT_EQ(chosen.layer, "shield");
    EXPECT_NEAR(chosen.resists[0], 0.5, 1e-12);
    // 100 HP/s of armor repair lifts armor to about 184.88, above the shield.
    set("armorRepair", 100);
    const auto repaired = tgt.getResists();
    EXPECT_EQ(repaired.layer, "armor");
}

TEST_F(RealFitTools, ShieldRegenerationInHitPointsAndEffective) {
    auto fit = fitOf(kRifter, 4, {});
    SourceWrapper src(fit, service::GraphColor::red);
    const double m = fit->ship()->getModifiedItemAttr("shieldCapacity");
    const double t = fit->ship()->getModifiedItemAttr("shieldRechargeRate") / 1000;
    FitShieldRegenGraph raw(false);
    EXPECT_EQ(raw.yDefs()[0].unit, "HP");
    const std::vector<InputData> empty = {{"shieldAmountT0", "%", {}, 0.0}};
    const Line line = raw.getPlotPoints({"time", "s", {0.0, t}, {}}, empty, raw.xDefs()[0], raw.yDefs()[0], src);
    EXPECT_NEAR(*line.ys.back() / m, std::pow(1 - std::exp(-5.0), 2), 1e-12);
    // Effective: every amount through the fit's damage pattern.
    FitShieldRegenGraph effective(true);
    EXPECT_EQ(effective.yDefs()[0].unit, "EHP");
    const Line ehp = effective.getPlotPoints({"time", "s", {0.0, t}, {}}, empty, effective.xDefs()[0], effective.yDefs()[0], src);
    EXPECT_NEAR(*ehp.ys.back(), fit->damagePattern()->effectivify(*fit->ship(), *line.ys.back(), "shield"), 1e-9);
    EXPECT_EQ(FitShieldRegenGraph(true).yDefs()[0], effective.yDefs()[0]) << "definitions built again are equal";
    // The rate peaks at a quarter of the shield: 2.5 × M / T.
    const Line rate = raw.getPlotPoints({"shieldAmount", "%", {0.0, 100.0}, {}}, {}, raw.xDefs()[2], raw.yDefs()[1], src);
    EXPECT_NEAR(*rate.ys[50], 2.5 * m / t, 1e-9);
    EXPECT_NEAR(rate.xs[50], 25, 1e-12);
    // Time is not limited in this graph.
    EXPECT_EQ(raw.getPlotPoints({"time", "s", {0.0, 5000.0}, {}}, empty, raw.xDefs()[0], raw.yDefs()[1], src).xs.back(), 5000);
}

TEST_F(RealFitTools, TargetFitResistsByMode) {
    auto target = fitOf(kRifter, 2, {});
    TargetWrapper tgt(target);
    auto* ship = target->ship();
    const auto hp = target->hp();
    tgt.resistMode = service::TargetResistMode::armor;
    EXPECT_NEAR(tgt.getResists().resists[0], 1 - ship->getModifiedItemAttr("armorEmDamageResonance"), 1e-12);
    tgt.resistMode = service::TargetResistMode::weightedAverage;
    const double s = hp.at("shield"), a = hp.at("armor"), h = hp.at("hull");
    const double expected = 1 - (s + a + h) / (s / ship->getModifiedItemAttr("shieldEmDamageResonance") +
                                               a / ship->getModifiedItemAttr("armorEmDamageResonance") +
                                               h / ship->getModifiedItemAttr("emDamageResonance"));
    EXPECT_NEAR(tgt.getResists().resists[0], expected, 1e-12);
    tgt.resistMode = service::TargetResistMode::auto_;
    const auto chosen = tgt.getResists();
    EXPECT_FALSE(chosen.layer.empty());
    EXPECT_NEAR(tgt.getFullHp(), s + a + h, 1e-9);
}

}  // namespace
}  // namespace altrix::graphs
