// The fit service on the real game data: a new Rifter (typeDogma 587) is saved as
// "New Rifter" with one empty placeholder per slot of the hull, flown by "All 5", and its
// first full request calculates it once.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/support/tempDir.h"
#include "utils/logging.h"

#include "tests/realdata/realGameData.h"
#include "tests/support/logCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using FitService = altrix::service::Fit;

namespace {

class FitServiceRealData : public altrix::test::RealGameDataTest {
protected:
    void SetUp() override {
        RealGameDataTest::SetUp();
        if (!opened()) return;
        altrix::service::SettingsProvider::resetForTests();
        altrix::service::SettingsProvider::setSaveFolder(savedDir());
        FitService::resetForTests();
    }
    void TearDown() override {
        if (opened()) {
            FitService::resetForTests();
            altrix::service::SettingsProvider::resetForTests();
        }
        RealGameDataTest::TearDown();
    }
};

TEST_F(FitServiceRealData, NewRifterIsSavedWithTheHullsEmptySlotsAndCalculatedOnceWhenOpened) {
    altrix::test::LogCapture logs;
    auto& service = FitService::getInstance();
    const int id = service.newFit(587);
    logs.clear();

    auto fit = service.getFit(id);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "New Rifter");
    EXPECT_EQ(fit->character().savedName(), "All 5");
    std::map<morvast::FittingSlot, int> slots;
    for (const auto& m : fit->modules) {
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->isEmpty());
        ++slots[m->slot()];
    }
    // The hull's own slot counts, and no slot kinds it lacks.
    std::map<morvast::FittingSlot, int> expected;
    for (const auto& [kind, attribute] : {std::pair{morvast::FittingSlot::HIGH, "hiSlots"},
                                          std::pair{morvast::FittingSlot::MED, "medSlots"},
                                          std::pair{morvast::FittingSlot::LOW, "lowSlots"},
                                          std::pair{morvast::FittingSlot::RIG, "rigSlots"}})
        expected[kind] = static_cast<int>(fit->ship()->item()->getAttribute(attribute, 0.0));
    EXPECT_EQ(expected.at(morvast::FittingSlot::RIG), 3);
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(fit->modules.size(), 13u);

    // Calculated once, with Navigation V on the hull's 365 m/s.
    const std::string log = logs.text();
    const std::string line = "==========recalc: New Rifter==========";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + line.size()), std::string::npos);
    EXPECT_TRUE(fit->calculated());
    EXPECT_NEAR(fit->ship()->getModifiedItemAttr("maxVelocity"), 365.0 * 1.25, 1e-6);
}

// A fit's calculation let go (as a file import does with the thousands of fits it holds until
// they are saved) leaves no figure in any store the calculation wrote, and the fit calculates to
// the same figures again.
TEST_F(FitServiceRealData, ReleasedCalculationLeavesNoStoreFilled) {
    auto& service = FitService::getInstance();
    auto fit = service.getFit(service.newFit(587));
    ASSERT_TRUE(fit);
    auto afterburner = std::make_shared<morvast::Module>(morvast::db::getItem("1MN Afterburner I"));
    afterburner->setState(morvast::FittingModuleState::ACTIVE);
    fit->addModule(afterburner);
    auto webifier = std::make_shared<morvast::Module>(morvast::db::getItem("Stasis Webifier I"));
    webifier->setState(morvast::FittingModuleState::ACTIVE);
    fit->addProjectedModule(webifier);
    service.recalc(fit);
    ASSERT_TRUE(fit->calculated());

    auto afflicted = [&] {
        std::vector<std::string> stores;
        auto look = [&](const char* name, const morvast::EffectCarrier* carrier) {
            auto* store = carrier->itemModifiedAttributes();
            if (store && !store->iterAfflictions().empty()) stores.emplace_back(name);
        };
        look("ship", fit->ship());
        for (const auto& module : fit->modules)
            if (module) look("module", module.get());
        look("projected webifier", webifier.get());
        return stores;
    };
    // The web and the afterburner change the hull's speed; the pilot's skills the afterburner's.
    ASSERT_EQ(afflicted(), (std::vector<std::string>{"ship", "module"}));
    const double speed = fit->ship()->getModifiedItemAttr("maxVelocity");
    const double boost = afterburner->getModifiedItemAttr("speedFactor");
    EXPECT_NE(speed, 365.0);
    EXPECT_GT(boost, afterburner->item()->getAttribute("speedFactor", 0.0));

    fit->releaseCalculation();
    EXPECT_FALSE(fit->calculated());
    EXPECT_TRUE(afflicted().empty());
    EXPECT_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), 365.0);
    EXPECT_EQ(afterburner->getModifiedItemAttr("speedFactor"), afterburner->item()->getAttribute("speedFactor", 0.0));

    service.recalc(fit);
    EXPECT_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), speed);
    EXPECT_EQ(afterburner->getModifiedItemAttr("speedFactor"), boost);
}

}  // namespace
