// The Rifter flown by "All 0" on the real game data: hit points, resonances and effective hit
// points under the uniform pattern, passive recharge, and the capacitor and tank with a few
// T1 modules, derived by hand from the export's base values (typeDogma of type 587 and of
// each module; no skill changes any of them at level 0).

#include "morvast/capSim.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace morvast {
namespace {

constexpr int kSmallArmorRepairer = 523;  // 69 armour per 6 s for 40 GJ
constexpr int kAfterburner = 439;         // 20 GJ per 10 s
constexpr int kStasisWebifier = 526;      // 5 GJ per 5 s

class RifterTank : public altrix::test::RealGameDataTest {
protected:

    // A Rifter flown by All 0 with the given modules active, calculated.
    std::shared_ptr<Fit> rifter(std::initializer_list<int> activeModules = {}) {
        auto fit = Fit::create(db::getItem(kRifter), "Rifter");
        fit->setCharacter(Character::getAll0());
        for (int id : activeModules) {
            auto m = std::make_shared<Module>(db::getItem(id));
            m->setState(FittingModuleState::ACTIVE);
            fit->addModule(m);
        }
        fit->clear();
        fit->calculateModifiedAttributes();
        return fit;
    }

    // The Rifter's capacitor (250 GJ, 125 s) played directly over these activations.
    static altrix::CapSimulator simulate(std::vector<altrix::CapActivation> activations) {
        altrix::CapSimulator sim;
        sim.init(std::move(activations));
        sim.capacitorCapacity = 250;
        sim.capacitorRecharge = 125000;
        sim.startingCapacity = 250;
        sim.run();
        return sim;
    }

};

// typeDogma 587: shield 450 (resonances EM 1.0, thermal 0.8, kinetic 0.6, explosive 0.5),
// armour 450 (0.4, 0.65, 0.75, 0.9), hull 350 (0.67 each).
TEST_F(RifterTank, HitPointsResonancesAndUniformEhp) {
    auto fit = rifter();
    const auto hp = fit->hp();
    EXPECT_DOUBLE_EQ(hp.at("shield"), 450.0);
    EXPECT_DOUBLE_EQ(hp.at("armor"), 450.0);
    EXPECT_DOUBLE_EQ(hp.at("hull"), 350.0);

    struct Resonance {
        const char* attribute;
        double value;
    };
    const Resonance resonances[] = {
        {"shieldEmDamageResonance", 1.0},  {"shieldThermalDamageResonance", 0.8},
        {"shieldKineticDamageResonance", 0.6}, {"shieldExplosiveDamageResonance", 0.5},
        {"armorEmDamageResonance", 0.4},   {"armorThermalDamageResonance", 0.65},
        {"armorKineticDamageResonance", 0.75}, {"armorExplosiveDamageResonance", 0.9},
        {"emDamageResonance", 0.67},       {"thermalDamageResonance", 0.67},
        {"kineticDamageResonance", 0.67},  {"explosiveDamageResonance", 0.67},
    };
    for (const auto& r : resonances) {
        SCOPED_TRACE(r.attribute);
        EXPECT_NEAR(fit->ship()->getModifiedItemAttr(r.attribute), r.value, 1e-12);
    }

    // Uniform: each layer's hit points over the mean of its four resonances.
    ASSERT_EQ(fit->damagePattern()->name(), DamagePattern::getDefaultBuiltin()->name());
    const auto& ehp = fit->ehp();
    EXPECT_NEAR(ehp.at("shield"), 450.0 / ((1.0 + 0.8 + 0.6 + 0.5) / 4), 1e-9);    // 620.69
    EXPECT_NEAR(ehp.at("armor"), 450.0 / ((0.4 + 0.65 + 0.75 + 0.9) / 4), 1e-9);   // 666.67
    EXPECT_NEAR(ehp.at("hull"), 350.0 / 0.67, 1e-9);                               // 522.39

    // Passive shield: 10 / 625 s x 0.25 x 450; capacitor: 2.5 x 250 GJ / 125 s, nothing used.
    EXPECT_NEAR(fit->tank().at("passiveShield"), 1.8, 1e-9);
    EXPECT_TRUE(fit->capStable());
    EXPECT_EQ(fit->capState(), 100.0);
    EXPECT_NEAR(fit->capRecharge(), 5.0, 1e-9);
}

TEST_F(RifterTank, AfterburnerIsCapacitorStable) {
    auto fit = rifter({kAfterburner});  // 2 GJ/s against 5
    const auto sim = simulate({{10000, 20, 0, false, 0, false}});
    EXPECT_TRUE(fit->capStable());
    EXPECT_NEAR(fit->capState(), (sim.cap_stable_low + sim.cap_stable_high) / 500.0 * 100.0, 1e-9);
    EXPECT_GT(fit->capState(), 50.0);
    EXPECT_LT(fit->capState(), 100.0);
    EXPECT_NEAR(fit->capUsed(), 2.0, 1e-9);
}

// Repairer 40 GJ per 6 s and web 1 GJ/s against 5 GJ/s: the capacitor runs dry, and the
// repairer is sustained on the 4 GJ/s the web leaves, 4 / (40 / 6) = 0.6 of its 11.5 hp/s.
TEST_F(RifterTank, ArmorRepairerRunsTheCapacitorDry) {
    auto fit = rifter({kSmallArmorRepairer, kStasisWebifier});
    const auto sim = simulate({{6000, 40, 0, false, 0, false}, {5000, 5, 0, false, 0, false}});
    EXPECT_FALSE(fit->capStable());
    EXPECT_DOUBLE_EQ(fit->capState(), sim.t / 1000.0);
    EXPECT_GT(fit->capState(), 30.0);
    EXPECT_LT(fit->capState(), 300.0);
    EXPECT_NEAR(fit->capUsed(), 40.0 / 6.0 + 1.0, 1e-9);
    EXPECT_NEAR(fit->tank().at("armorRepair"), 69.0 / 6.0, 1e-9);
    EXPECT_NEAR(fit->sustainableTank().at("armorRepair"), 0.6 * 69.0 / 6.0, 1e-9);
}

}  // namespace
}  // namespace morvast
