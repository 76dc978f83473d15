// A fit's skills run, from its second calculation on, only what they ran the time before, as
// long as the fit's items and the character are the same. Each case changes one of those on a
// calculated fit and compares the figures with those of a new fit calculated once.

#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "tests/realdata/realGameData.h"

#include <gtest/gtest.h>

#include <memory>

namespace morvast {
namespace {

constexpr int kVexor = 626, kHammerhead = 2183;

class SkillRunPlanRecalc : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Drone> addHammerheads(Fit& fit) {
        auto drones = std::make_shared<Drone>(db::getItem(kHammerhead));
        drones->setAmount(5);
        drones->setAmountActive(5);
        fit.addDrone(drones);
        return drones;
    }
    static std::shared_ptr<Fit> vexor(std::shared_ptr<Character> character) {
        auto fit = Fit::create(db::getItem(kVexor), "plan");
        fit->setCharacter(std::move(character));
        return fit;
    }
    static void recalc(Fit& fit) {
        fit.clear();
        fit.calculateModifiedAttributes();
    }
};

// The drone skills' lines find no drone on the first calculation; a drone added afterwards
// gets their bonuses, as on a fit that had it from the start.
TEST_F(SkillRunPlanRecalc, DroneAddedAfterTheFirstCalculation) {
    auto fit = vexor(Character::getAll5());
    fit->calculateModifiedAttributes();
    recalc(*fit);  // the second calculation runs from the plan
    auto drones = addHammerheads(*fit);
    recalc(*fit);

    auto fresh = vexor(Character::getAll5());
    auto freshDrones = addHammerheads(*fresh);
    fresh->calculateModifiedAttributes();

    ASSERT_GT(freshDrones->getDps().total(), 64.0);  // skills raise the unskilled 64
    EXPECT_DOUBLE_EQ(drones->getDps().total(), freshDrones->getDps().total());
    EXPECT_EQ(drones->maxRange(), freshDrones->maxRange());
}

// Another character on a calculated fit: its own levels apply.
TEST_F(SkillRunPlanRecalc, CharacterChangedAfterTheFirstCalculation) {
    auto fit = vexor(Character::getAll5());
    auto drones = addHammerheads(*fit);
    fit->calculateModifiedAttributes();
    recalc(*fit);
    const double all5 = drones->getDps().total();
    fit->setCharacter(Character::getAll0());
    recalc(*fit);
    EXPECT_NEAR(drones->getDps().total(), 64.0, 1e-9);
    fit->setCharacter(Character::getAll5());
    recalc(*fit);
    EXPECT_DOUBLE_EQ(drones->getDps().total(), all5);
}

}  // namespace
}  // namespace morvast
