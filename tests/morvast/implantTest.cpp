// Implants, boosters with their side effects, and user implant sets on the small drone game
// database.

#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "tests/morvast/droneFixture.h"

#include <SQLiteCpp/Database.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace morvast {
namespace {

using test::DroneFixture;

// The saved-data query in StoredBoostersCheckTheirSideEffects spells the first of these numbers
// out in its SQL text, so a change here must be made there too.
constexpr int kShieldPenalty = 2737, kSpeedPenalty = 2746;

// Adds nothing to DroneFixture; it only gives these tests a suite name of their own.
class ImplantTest : public DroneFixture {};

// The two messages differ in one capital letter and are compared exactly, so each row pins down
// which of two refusals was met, not merely that the item was refused.
TEST_F(ImplantTest, ConstructionRefusesOtherItems) {
    struct Row {
        int typeID;
        const char* message;
    } rows[] = {{9301, "Passed item is not an Implant"}, {9603, "Passed item is not an implant"}};
    for (const auto& row : rows) {
        try {
            Implant bad(item(row.typeID));
            // A non-fatal failure, so the loop still tries the next row. An exception of another
            // type would leave the try block and fail the test.
            ADD_FAILURE() << row.typeID << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    Implant implant(item(9601));
    EXPECT_EQ(implant.slot(), 6);
    EXPECT_TRUE(implant.active);
    EXPECT_FALSE(implant.isInvalid());
}

// Each pass builds a fresh fit, so the second result cannot contain the first pass's bonus. The
// active implant lifts the shield from 1000 to 1100, a gain of 10 %; the inactive one leaves it at
// 1000.
TEST_F(ImplantTest, ActiveImplantsRunTheirPassiveEffects) {
    for (bool active : {true, false}) {
        auto fit = newFit(9001);
        auto implant = std::make_shared<Implant>(item(9601));
        implant->active = active;
        fit->addImplant(implant);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), active ? 1100.0 : 1000.0);
    }
}

TEST_F(ImplantTest, CopyRebaseAndStoredImplants) {
    Implant implant(item(9601));
    implant.active = false;
    auto twin = implant.copy();
    EXPECT_EQ(twin->itemID(), 9601);
    EXPECT_FALSE(twin->active);
    // Rebasing swaps the item, and the slot with it (6 becomes 7), but leaves the user's switch
    // alone. An item that is no implant is refused with the constructor's exception type.
    implant.rebase(item(9602));
    EXPECT_EQ(implant.slot(), 7);
    EXPECT_FALSE(implant.active);
    EXPECT_THROW(implant.rebase(item(9301)), std::invalid_argument);

    auto stored = Implant::fromStored(3, 9602, false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored->ID, 3);
    EXPECT_FALSE(stored->active);
    // Loading reports an unusable type ID by returning null where the constructor throws, so
    // callers have to test the result.
    EXPECT_EQ(Implant::fromStored(3, 424242, true), nullptr);
    EXPECT_EQ(Implant::fromStored(3, 9501, true), nullptr) << "a booster is no implant";
}

TEST_F(ImplantTest, BoosterSideEffectsApplyOnlyWhenSwitchedOn) {
    // The side effect boosts the hull's shield by the booster's -10 %, in the late pass.
    struct Row {
        // Of the four combinations the table leaves out both switches off. The row with both on
        // gives 1000 * 0.9 = 900; the last row shows that a side effect does nothing while its
        // booster is off.
        bool booster, side;
        double shield;
    } rows[] = {{true, false, 1000.0}, {true, true, 900.0}, {false, true, 1000.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.booster ? "active" : "inactive") + (row.side ? ", side effect on" : ""));
        auto fit = newFit(9001);
        auto booster = std::make_shared<Booster>(item(9501));
        // Fatal on purpose: the lines below index element 0, which must exist.
        ASSERT_EQ(booster->sideEffects().size(), 1u);
        EXPECT_FALSE(booster->sideEffects()[0].active) << "new side effects start off";
        booster->active = row.booster;
        booster->sideEffects()[0].active = row.side;
        fit->addBooster(booster);
        fit->calculateModifiedAttributes();
        EXPECT_DOUBLE_EQ(shipAttr(*fit, "shieldCapacity"), row.shield);
        // This list follows the side effect's own switch alone. In the third row it holds one
        // effect although the booster is inactive and the shield stays at 1000, so the booster's
        // switch has to be heeded elsewhere.
        EXPECT_EQ(booster->activeSideEffectEffects().size(), row.side ? 1u : 0u);
    }
}

// The name is made from the item's own value and the penalised attribute: the same shield side
// effect reads -10% on one booster and -12.5% on the other, with decimals shown only where there
// are some.
TEST_F(ImplantTest, SideEffectNames) {
    Booster plain(item(9501)), improved(item(9502));
    EXPECT_EQ(plain.sideEffects()[0].attr(), "boosterShieldCapacityPenalty");
    EXPECT_EQ(plain.sideEffects()[0].name(), "-10% Shield Capacity");
    ASSERT_EQ(improved.sideEffects().size(), 2u);
    EXPECT_EQ(improved.sideEffects()[0].name(), "-12.5% Shield Capacity");
    EXPECT_EQ(improved.sideEffects()[1].name(), "-20% Velocity");
    EXPECT_EQ(plain.slot(), 1);
    try {
        Booster slotless(item(9503));
        // Ends the whole test, unlike ADD_FAILURE, so the implant check after the try block would
        // not run.
        FAIL() << "a booster without boosterness was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Passed item is not a booster");
    }
    EXPECT_THROW(Booster(item(9601)), std::invalid_argument);
}

TEST_F(ImplantTest, BoosterCopyAndRebaseKeepSharedSwitches) {
    // One switch is on and the other off, so a copy that reset the switches or mixed up their
    // order would be noticed.
    Booster booster(item(9502));
    booster.sideEffects()[1].active = true;  // velocity
    booster.active = false;
    auto twin = booster.copy();
    EXPECT_FALSE(twin->active);
    EXPECT_FALSE(twin->sideEffects()[0].active);
    EXPECT_TRUE(twin->sideEffects()[1].active);

    Booster variant(item(9501));
    variant.sideEffects()[0].active = true;
    // Switches are carried over by effect, not by taking the old list whole: the shield penalty is
    // on both items and stays on, while the velocity penalty is new and starts off.
    variant.rebase(item(9502));
    ASSERT_EQ(variant.sideEffects().size(), 2u);
    EXPECT_EQ(variant.sideEffects()[0].effectID, kShieldPenalty);
    EXPECT_TRUE(variant.sideEffects()[0].active) << "both items have it";
    EXPECT_EQ(variant.sideEffects()[1].effectID, kSpeedPenalty);
    EXPECT_FALSE(variant.sideEffects()[1].active) << "new to the item";
}

TEST_F(ImplantTest, StoredBoostersCheckTheirSideEffects) {
    auto fit = newFit(9001);
    // Clears the ID the fit came with before it is saved.
    fit->ID.reset();
    auto booster = std::make_shared<Booster>(item(9501));
    booster->sideEffects()[0].active = true;
    fit->addBooster(booster);
    {
        std::lock_guard lock(db::sd_lock());
        db::save(fit);
    }
    ASSERT_TRUE(booster->ID);
    // The fit has one booster with one side effect, so the effect ID is enough to find the row.
    EXPECT_EQ(savedDb().execAndGet("SELECT active FROM boosterSideEffects WHERE effectID = 2737").getInt(), 1);

    // The stored side effects are compared with those the item has now. Only when both name the
    // same effects are the stored switches used; one too few or one too many gives a list rebuilt
    // from the item with everything off. This is stricter than rebase, which keeps the switches
    // both items share.
    auto same = Booster::fromStored(*booster->ID, 9501, true, {{kShieldPenalty, true}});
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->sideEffects()[0].active);
    // The item gained a side effect since it was saved: everything starts off.
    auto grown = Booster::fromStored(*booster->ID, 9502, true, {{kShieldPenalty, true}});
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->sideEffects().size(), 2u);
    EXPECT_FALSE(grown->sideEffects()[0].active);
    EXPECT_FALSE(grown->sideEffects()[1].active);
    // A stored side effect whose effect is gone is dropped with the rebuilt list.
    auto lost = Booster::fromStored(*booster->ID, 9501, true, {{kShieldPenalty, true}, {9999, true}});
    ASSERT_TRUE(lost);
    ASSERT_EQ(lost->sideEffects().size(), 1u);
    EXPECT_EQ(lost->sideEffects()[0].effectID, kShieldPenalty);
    EXPECT_FALSE(lost->sideEffects()[0].active);
    EXPECT_EQ(Booster::fromStored(1, 9601, true), nullptr) << "an implant is no booster";
    EXPECT_EQ(Booster::fromStored(1, 424242, true), nullptr);
}

// The text ends without a line break. Each exported set brings its own leading blank line, so an
// export of no sets equals this header exactly.
std::string header() {
    return "# Exported from altrix\n#\n# Values are in following format:\n# [Implant Set name]\n# [Implant name]\n"
           "# [Implant name]\n# ...";
}

TEST_F(ImplantTest, ImplantSetText) {
    auto full = std::make_shared<ImplantSet>("Shield set");
    full->append(std::make_shared<Implant>(item(9601)));
    full->append(std::make_shared<Implant>(item(9602)));
    // A set without implants still gets its name line, and nothing follows the last line of the
    // export.
    auto empty = std::make_shared<ImplantSet>("Empty");
    std::vector<std::shared_ptr<ImplantSet>> both{full, empty};
    std::string expected = header();
    expected += "\n\n[Shield set]\nTest Shield Implant\nTest Other Implant\n\n[Empty]";
    EXPECT_EQ(ImplantSet::exportSets(both), expected);
    EXPECT_EQ(ImplantSet::exportSets({}), header());
}

TEST_F(ImplantTest, ImplantSetsRoundTripThroughTheSavedData) {
    auto set = std::make_shared<ImplantSet>("Travel");
    set->append(std::make_shared<Implant>(item(9601)));
    auto second = std::make_shared<Implant>(item(9602));
    second->active = false;
    set->append(second);
    // Slot 6 is already taken by the first implant, so append returns false and the set keeps two
    // implants, as the size check after loading confirms.
    EXPECT_FALSE(set->append(std::make_shared<Implant>(item(9601)))) << "one implant per slot";
    {
        std::lock_guard lock(db::sd_lock());
        db::save(set);
    }
    ASSERT_TRUE(set->ID);
    const std::string before = ImplantSet::exportSets(std::vector{set});
    int id = *set->ID;
    // The text and ID are taken first, because the test then lets go of its own set and implant
    // before asking for the set again.
    set.reset();
    second.reset();
    auto back = db::getImplantSet(id);
    ASSERT_TRUE(back);
    EXPECT_EQ(ImplantSet::exportSets(std::vector{back}), before);
    ASSERT_EQ(back->implants().size(), 2u);
    // The exported text lists names only, so the switch has to be checked separately.
    EXPECT_FALSE(back->implants()[1]->active);

    auto copied = back->copy();
    EXPECT_EQ(copied->name, "Travel copy");
    EXPECT_EQ(ImplantSet::exportSets(std::vector{copied}), header() + "\n\n[Travel copy]\nTest Shield Implant\nTest Other Implant");
}

}  // namespace
}  // namespace morvast
