// The fit service over whole stored fits on the real game data: every fit, light rows, counts
// by ship type, fits holding a module, the items of a fit in order (for prices), the
// "Selected Ammo" pattern of a charge and the hardener pattern choice.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/realdata/realServices.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace altrix::test {
namespace {

using FitService = service::Fit;

class RealWholeFits : public RealServicesTest {
protected:
    static std::shared_ptr<const morvast::gamedata::Item> item(const char* name) {
        auto found = morvast::db::getItem(std::string_view(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
};

TEST_F(RealWholeFits, ListsAndCountsOfEveryStoredFit) {
    auto& service = FitService::getInstance();
    const int rifterA = service.newFit(587, std::string("Tackle"));
    service.newFit(587, std::string("Kite"));
    service.newFit(626, std::string("Drones"));
    auto fit = service.getFit(rifterA);
    auto gun = std::make_shared<morvast::Module>(item("200mm AutoCannon I"));
    fit->addModule(gun);
    morvast::db::commit();
    // A stored fit whose hull left the game data is left out of the light rows.
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().db().exec("INSERT INTO fits (shipID, name, timestamp, booster, implantLocation) VALUES (999999, 'Gone', 0, 0, 0)");
    }

    EXPECT_EQ(service.countAllFits(), 4);
    EXPECT_EQ(service.countFitsWithShip(std::vector<int>{587, 626}), 3);
    EXPECT_EQ(service.countFitsWithShip(std::vector<int>{626}), 1);
    EXPECT_EQ(service.countFitsWithShip(std::vector<int>{}), 0);

    auto lite = service.getAllFitsLite();
    ASSERT_EQ(lite.size(), 3u);
    for (const auto& row : lite) {
        EXPECT_EQ(row.shipName, row.shipID == 587 ? "Rifter" : "Vexor") << row.name;
        EXPECT_FALSE(row.shipNameShort.empty());
    }

    auto withGun = service.getFitsWithModules({gun->item()->ID});
    ASSERT_EQ(withGun.size(), 1u);
    EXPECT_EQ(withGun.front()->ID, rifterA);
    EXPECT_TRUE(service.getFitsWithModules({item("Damage Control II")->ID}).empty());
    EXPECT_EQ(service.getAllFits().size(), 3u);
}

TEST_F(RealWholeFits, ItemsOfAFitInOrderWithCharges) {
    auto& service = FitService::getInstance();
    auto fit = service.getFit(service.newFit(587));
    auto gun = std::make_shared<morvast::Module>(item("200mm AutoCannon I"));
    ASSERT_TRUE(gun->setCharge(item("EMP S")));
    fit->addModule(gun);
    fit->addModule(std::make_shared<morvast::Module>(item("Damage Control II")));
    auto drone = std::make_shared<morvast::Drone>(item("Warrior II"));
    drone->amount = 2;
    fit->addDrone(drone);
    fit->implantLocation = morvast::ImplantLocation::FIT;
    fit->addImplant(std::make_shared<morvast::Implant>(item("Inherent Implants 'Squire' Capacitor Management EM-801")));
    fit->addCargo(std::make_shared<morvast::Cargo>(item("Nanite Repair Paste"), 50));

    std::vector<std::string> names;
    FitService::fitItemIter(*fit, [&](const auto& i) { names.push_back(i ? i->typeName : "(none)"); });
    // Modules in list order: the hull's low slots come before its high slots.
    EXPECT_EQ(names, (std::vector<std::string>{"Rifter", "Damage Control II", "200mm AutoCannon I", "EMP S",
                                               "Warrior II", "Inherent Implants 'Squire' Capacitor Management EM-801",
                                               "Nanite Repair Paste"}));

    // The applied implants are the character's when the fit uses them; forced, the fit's own.
    fit->implantLocation = morvast::ImplantLocation::CHARACTER;
    std::size_t objects = 0;
    FitService::fitObjectIter(*fit, [&](const service::FitObject&) { ++objects; });
    EXPECT_EQ(objects, 5u);  // the "All 5" character has no implants
    objects = 0;
    FitService::fitObjectIter(*fit, [&](const service::FitObject&) { ++objects; }, true);
    EXPECT_EQ(objects, 6u);
}

TEST_F(RealWholeFits, SelectedAmmoPatternAndHardenerPattern) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(587);
    auto fit = service.getFit(fitID);
    auto emp = item("EMP S");
    service.setAsPattern(fitID, emp);
    auto pattern = fit->damagePattern();
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->rawName, "Selected Ammo");
    EXPECT_DOUBLE_EQ(pattern->emAmount, emp->getAttribute("emDamage", 0.0));
    EXPECT_DOUBLE_EQ(pattern->kineticAmount, emp->getAttribute("kineticDamage", 0.0));
    EXPECT_DOUBLE_EQ(pattern->explosiveAmount, emp->getAttribute("explosiveDamage", 0.0));
    EXPECT_GT(pattern->emAmount, 0.0);
    EXPECT_TRUE(fit->calculated());
    service.setAsPattern(std::nullopt, emp);  // nothing for no fit

    auto hardener = std::make_shared<morvast::Module>(item("Reactive Armor Hardener"));
    fit->addModule(hardener);
    auto kinetic = morvast::DamagePattern::oneType("kinetic");
    service.setRahPattern(fitID, *hardener, kinetic);
    ASSERT_TRUE(hardener->rahPatternOverride);
    EXPECT_EQ(hardener->rahPatternOverride->pattern, kinetic);
    EXPECT_TRUE(fit->calculated());
    service.setRahPattern(fitID, *hardener, nullptr);
    EXPECT_FALSE(hardener->rahPatternOverride);
    // Not adapting at all; a choice of neither kind is the fit's pattern again.
    service.setRahOverride(fitID, *hardener, morvast::RahPatternOverride{true, nullptr});
    ASSERT_TRUE(hardener->rahPatternOverride);
    EXPECT_TRUE(hardener->rahPatternOverride->disable);
    service.setRahOverride(fitID, *hardener, morvast::RahPatternOverride{false, nullptr});
    EXPECT_FALSE(hardener->rahPatternOverride);
    // Without a fit nothing is set.
    service.setRahOverride(std::nullopt, *hardener, morvast::RahPatternOverride{true, nullptr});
    EXPECT_FALSE(hardener->rahPatternOverride);
}

// A charge's damage chosen as the fit's pattern is stored with the fit's choice of it: read
// again from the saved data (as at the next start) the fit has the "Selected Ammo" pattern with
// the charge's damage and the same effective hit points. A second charge changes that one
// pattern; no second pattern of the name is made.
TEST_F(RealWholeFits, TheSelectedAmmoPatternAndTheFitsChoiceOfItAreStored) {
    const int fitID = FitService::getInstance().newFit(item("Drake")->ID, std::string("Pattern kept"));
    auto scourge = item("Scourge Fury Heavy Missile");
    ASSERT_EQ(scourge->getAttribute("emDamage", 0.0), 0.0);
    ASSERT_GT(scourge->getAttribute("kineticDamage", 0.0), 0.0);
    auto ehpTotal = [](morvast::Fit& fit) {
        double total = 0;
        for (const auto& [layer, hp] : fit.ehp()) total += hp;
        return total;
    };
    double uniformEhp = 0;
    {
        auto fit = FitService::getInstance().getFit(fitID);
        uniformEhp = ehpTotal(*fit);
    }
    for (const char* charge : {"Inferno Fury Heavy Missile", "Scourge Fury Heavy Missile"})
        FitService::getInstance().setAsPattern(fitID, item(charge));
    double chosenEhp = 0;
    {
        auto fit = FitService::getInstance().getFit(fitID);
        chosenEhp = ehpTotal(*fit);
    }
    ASSERT_GT(chosenEhp, uniformEhp * 1.05) << "a Drake tanks kinetic damage better than uniform damage";

    // The saved data as the next start reads it.
    service::Fit::resetForTests();
    morvast::db::closeForTests();
    morvast::db::open();
    {
        SQLite::Database file((savedDir() / "saveddata.db").string());
        SQLite::Statement q(file, "SELECT COUNT(*) FROM damagePatterns WHERE name = 'Selected Ammo'");
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), 1);
    }
    auto fit = FitService::getInstance().getFit(fitID);
    ASSERT_TRUE(fit);
    auto pattern = fit->damagePattern();
    ASSERT_TRUE(pattern);
    EXPECT_FALSE(pattern->builtin);
    EXPECT_EQ(pattern->rawName, "Selected Ammo");
    EXPECT_EQ(pattern->emAmount, 0);
    EXPECT_EQ(pattern->thermalAmount, scourge->getAttribute("thermalDamage", 0.0));
    EXPECT_EQ(pattern->kineticAmount, scourge->getAttribute("kineticDamage", 0.0));
    EXPECT_EQ(pattern->explosiveAmount, scourge->getAttribute("explosiveDamage", 0.0));
    EXPECT_NEAR(ehpTotal(*fit), chosenEhp, 1e-6 * chosenEhp);
}

}  // namespace
}  // namespace altrix::test
