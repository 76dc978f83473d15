// Whole fits projected onto a real fit: the figures they give do not depend on what was
// calculated before, on the order of the projected fits or on a fresh load of the game data,
// and what they change is credited to the module that changes it. Each expected figure is
// derived by hand from the game's export, written beside the test.

#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvast {
namespace {

class ProjectedFitsRealData : public altrix::test::RealGameDataTest {
protected:
    static int typeID(const char* name) {
        auto item = db::getItem(std::string_view(name));
        EXPECT_TRUE(item) << name;
        return item ? item->ID : 0;
    }
    // A fit of the named hull at All 5, with the identifier given, and the named modules active.
    static std::shared_ptr<Fit> fit(int id, const char* hull, const std::vector<const char*>& modules = {}) {
        auto made = newFit(typeID(hull), Character::getAll5());
        made->ID = id;
        for (const char* module : modules) add(*made, typeID(module), FittingModuleState::ACTIVE);
        made->fill();
        return made;
    }
    // The game data closed and opened again, with every cache read from it dropped.
    void loadAfresh() {
        db::closeForTests();
        db::clearGameDataCachesForTests();
        db::open();
        registerEffectsOnce();
    }
    // The fits `build` makes (the target first; the others are held here, the links only point
    // to them) calculated for the first time, calculated again, and made and calculated anew
    // over a fresh load: `read` gives the same figure each time.
    using Fits = std::vector<std::shared_ptr<Fit>>;
    void expectSameEachTime(const std::function<Fits()>& build, const std::function<double(Fit&)>& read,
                            double expected, double tolerance) {
        {
            const Fits fits = build();
            fits[0]->calculateModifiedAttributes();
            EXPECT_NEAR(read(*fits[0]), expected, tolerance) << "first calculation";
            fits[0]->calculateModifiedAttributes();
            EXPECT_NEAR(read(*fits[0]), expected, tolerance) << "calculated again";
        }
        loadAfresh();
        const Fits fits = build();
        fits[0]->calculateModifiedAttributes();
        EXPECT_NEAR(read(*fits[0]), expected, tolerance) << "after a fresh load";
    }
    static double outsideDrain(Fit& target) {
        double total = 0.0;
        for (const CapacitorDrain& drain : target.drains()) total += drain.amount;
        return total;
    }
};

// Warp Scrambler II (448): maxRange 9,000 m, warpScrambleStrength 2. The Arazu's (11969) 1922,
// eliteReconScramblerRangeBonus2, is LocationGroupModifier of maxRange (54) of the ship's modules
// of group Warp Scrambler (52) by eliteBonusReconShip2 (963: 20), operation 6, which Recon Ships
// multiplies by its level: +100 %, 9,000 x 2 = 18,000 m, in the normal pass. The scrambler's
// projected 5934 runs in the early pass and acts only when that range reaches the target: at
// 12 km it adds its strength, 2, unresisted, to the Rifter's (587) warpScrambleStatus (default
// 0); at 19 km it adds nothing.
TEST_F(ProjectedFitsRealData, AnArazusScramblerReachesAsFarAsItsHullBonusTakesItEveryTime) {
    struct Case {
        double range;
        double status;
    };
    for (const Case& c : {Case{12000.0, 2.0}, Case{19000.0, 0.0}}) {
        SCOPED_TRACE(c.range);
        expectSameEachTime(
            [&] {
                auto target = fit(1, "Rifter");
                auto arazu = fit(2, "Arazu", {"Warp Scrambler II"});
                target->addProjectedFit(arazu, 1, true, c.range);
                return Fits{target, arazu};
            },
            [](Fit& target) { return shipAttr(target, "warpScrambleStatus"); }, c.status, 0.0);
    }
}

// Capital Energy Neutralizer II (40662): energyNeutralizerAmount 4,400 GJ every 48 s,
// energyNeutralizerSignatureResolution 8,000 m; no skill changes either. Target Painter II
// (19806): signatureRadiusBonus 30 %, which Signature Focusing's 1550 raises by its
// scanSkillTargetPaintStrengthBonus (832: 5) per level on the modules needing Target Painting:
// 30 x 1.25 = 37.5 %. The Rifter (587): signatureRadius 35 m, painted 35 x 1.375 = 48.125 m;
// its energyWarfareResistance and targetPainterResistance are 1. Without a distance the range
// factors are 1. The drain reads the painted signature, whichever fit is projected first:
// 4,400 x 48.125 / 8,000 = 26.46875 GJ a cycle (the unpainted 35 m would give 19.25).
TEST_F(ProjectedFitsRealData, ANeutralisersDrainReadsThePaintedSignatureInEitherOrder) {
    for (const bool neutraliserFirst : {true, false}) {
        SCOPED_TRACE(neutraliserFirst ? "neutraliser first" : "painter first");
        // The projected fits act in the order of their identifiers.
        const int neutraliserID = neutraliserFirst ? 2 : 3;
        const int painterID = neutraliserFirst ? 3 : 2;
        auto build = [&] {
            auto target = fit(1, "Rifter");
            auto neutraliser = fit(neutraliserID, "Rifter");
            auto module = std::make_shared<Module>(db::getItem(typeID("Capital Energy Neutralizer II")));
            module->setState(FittingModuleState::ACTIVE);
            neutraliser->addModule(module);
            neutraliser->fill();
            auto painter = fit(painterID, "Rifter", {"Target Painter II"});
            target->addProjectedFit(neutraliser);
            target->addProjectedFit(painter);
            return Fits{target, neutraliser, painter};
        };
        expectSameEachTime(build, [](Fit& target) { return shipAttr(target, "signatureRadius"); }, 48.125, 1e-9);
        expectSameEachTime(build, outsideDrain, 4400 * 48.125 / 8000, 1e-9);
    }
}

// Small Remote Armor Repairer II (26912): armorDamageAmount 64 every 3 s, which no skill
// changes. The Golem (28710) has no remoteRepairImpedance: the attribute's default, 1. Bastion
// Module I (33400), active: its 6658 is ItemModifier of the ship's remoteRepairImpedance (2116)
// by remoteRepairImpedanceBonus (2342: -99.9999), operation 6: 1 x (1 - 0.999999) = 1e-6. Without
// a distance the range factor is 1. The Golem receives 64 x its impedance a cycle: 64 with the
// module online, 64 x 1e-6 with it active.
TEST_F(ProjectedFitsRealData, AGolemInBastionReceivesRemoteRepairsScaledByItsImpedance) {
    struct Case {
        FittingModuleState bastion;
        double received;
    };
    for (const Case& c : {Case{FittingModuleState::ONLINE, 64.0}, Case{FittingModuleState::ACTIVE, 64 * 1e-6}}) {
        SCOPED_TRACE(c.received);
        expectSameEachTime(
            [&] {
                auto golem = fit(1, "Golem");
                add(*golem, typeID("Bastion Module I"), c.bastion);
                golem->fill();
                auto repairer = fit(2, "Rifter", {"Small Remote Armor Repairer II"});
                golem->addProjectedFit(repairer);
                return Fits{golem, repairer};
            },
            [](Fit& golem) {
                EXPECT_EQ(golem._armorRr.size(), 1u);
                EXPECT_EQ(golem._armorRrPreSpool, golem._armorRr);
                EXPECT_EQ(golem._armorRrFullSpool, golem._armorRr);
                return golem._armorRr.empty() ? -1.0 : golem._armorRr[0].first;
            },
            c.received, 1e-12);
    }
}

// Stasis Webifier II (527): speedFactor -60 %, so the Rifter's (587) maxVelocity is multiplied by
// 0.4 (its stasisWebifierResistance is 1; no distance, range factor 1). The projecting Rifter
// holds the web and then a Damage Control II and a Small Energy Metastasis Adjuster I, which act
// on their own fit only. What the target lists for its speed under the projecting fit is the
// web's change, credited to the web.
TEST_F(ProjectedFitsRealData, AProjectedWebIsCreditedToTheWebOnTheTarget) {
    auto target = fit(1, "Rifter");
    auto source = fit(2, "Rifter", {"Stasis Webifier II"});
    add(*source, typeID("Damage Control II"), FittingModuleState::ACTIVE);
    add(*source, typeID("Small Energy Metastasis Adjuster I"), FittingModuleState::ONLINE);
    source->fill();
    target->addProjectedFit(source);
    target->calculateModifiedAttributes();
    const Afflictor* web = source->modules[0].get();
    ASSERT_EQ(source->modules[0]->item()->name, "Stasis Webifier II");

    std::vector<Affliction> bySource;
    for (const auto& [fitSource, afflictions] : target->ship()->itemModifiedAttributes()->getAfflictions("maxVelocity"))
        if (fitSource == source.get()) bySource = afflictions;
    ASSERT_EQ(bySource.size(), 1u);
    EXPECT_EQ(bySource[0].modifier, web);
    EXPECT_NEAR(bySource[0].amountAfterResistance, 0.4, 1e-12);
    auto unwebbed = fit(3, "Rifter");
    unwebbed->calculateModifiedAttributes();
    EXPECT_NEAR(shipAttr(*target, "maxVelocity"), 0.4 * shipAttr(*unwebbed, "maxVelocity"), 1e-9);
}

}  // namespace
}  // namespace morvast
