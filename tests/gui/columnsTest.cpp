// The figure and Miscellanea columns read without a window: modules of a small fixture game
// database fitted to a frigate, each column built from its spec and asked for its cell text
// and tooltip the way the list asks.
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/viewColumn.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/price.h"
#include "tests/gui/fixtureFitTest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

using namespace altrix::gui;

namespace {

namespace ids {
// These numbers are the type IDs the tests pass to fitted() and getItem(), so each one needs an
// item in the fixture data named by the constructor below. Changing one here without changing the
// data breaks every table row that uses it.
constexpr int kFrigate = 9001, kAutoCannon = 9101, kShortFalloffGun = 9102, kFalloffOnlyGun = 9103,
              kLightLauncher = 9104, kProbeLauncher = 9105, kShieldBooster = 9106, kPowerRelay = 9107,
              kGyrostabilizer = 9108, kBallisticControl = 9109, kRatelessGyrostabilizer = 9110,
              kOffensiveSubsystem = 9111, kPlainSubsystem = 9112, kLightMissile = 9201, kWholeSecondMissile = 9202,
              kScannerProbe = 9203, kDrone = 9301, kSturdyDrone = 9302;
}

class ColumnsTest : public altrix::test::FixtureFitTest {
protected:
    // The constructor registers the built-in columns because build() finds a column by its spec.
    // GoogleTest makes a new fixture object for each test, so registration runs again for every
    // test in the same process and has to tolerate the repetition.
    ColumnsTest() : FixtureFitTest("columns.json", ids::kFrigate, "columns") { ViewColumn::registerBuiltins(); }

    // (text, tooltip) of a column for a module row.
    static std::pair<std::string, std::string> cell(const std::string& spec, morvast::Module* module) {
        // Each call builds a new column, so no state carries over from one table row to the next.
        // The null second argument means there is no list window behind the column.
        auto column = ViewColumn::build(spec, nullptr);
        const Entry entry = module;
        // Both getters return optionals, and the two placeholders keep a missing value apart from
        // an empty one. A cell expected to be "" therefore fails with "<pending>" if the column
        // reports that its text is not ready yet.
        return {column->getText(entry).value_or("<pending>"), column->getToolTip(entry).value_or("<none>")};
    }

};

TEST_F(ColumnsTest, CapacitorUsageShowsTheBalanceWithItsSign) {
    struct Case {
        const char* what;
        int typeID;
        morvast::FittingModuleState state;
        std::string text, tooltip;
    };
    const Case cases[] = {
        // 14 GJ every 4 s: 3.5 GJ/s drawn, a negative balance.
        {"active booster", ids::kShieldBooster, morvast::FittingModuleState::ACTIVE, "-3.5", "Capacitor usage"},
        {"overheated booster", ids::kShieldBooster, morvast::FittingModuleState::OVERHEATED, "-3.5",
         "Capacitor usage"},
        {"booster only online", ids::kShieldBooster, morvast::FittingModuleState::ONLINE, "", ""},
        {"passive upgrade", ids::kGyrostabilizer, morvast::FittingModuleState::ONLINE, "", ""},
        // A regeneration module without any bonus changes nothing, but says what it would show.
        {"power relay", ids::kPowerRelay, morvast::FittingModuleState::ONLINE, "",
         "Effect on peak capacitor regeneration"},
    };
    for (const auto& c : cases) {
        auto* m = fitted(c.typeID, c.state);
        // Text and tooltip are compared as one pair, so a mismatch in either fails the row, and
        // the label in c.what tells which row it was.
        EXPECT_EQ(cell("Capacitor Usage", m), std::make_pair(c.text, c.tooltip)) << c.what;
    }
}

TEST_F(ColumnsTest, MaxRangeJoinsRangeAndFalloff) {
    struct Case {
        const char* what;
        int typeID;
        std::optional<int> charge;
        std::string text;
    };
    const Case cases[] = {
        {"optimal and falloff", ids::kAutoCannon, std::nullopt, "5km+10km"},
        {"falloff below 5 left out", ids::kShortFalloffGun, std::nullopt, "1.2km"},
        {"falloff alone", ids::kFalloffOnlyGun, std::nullopt, "+3km"},
        // Average flight: 11.5 km with 60%, 12.5 km with 40%.
        {"missile flight", ids::kLightLauncher, ids::kLightMissile, "11.9km"},
        {"launcher without charge", ids::kLightLauncher, std::nullopt, ""},
        {"probes have no flight range", ids::kProbeLauncher, ids::kScannerProbe, ""},
    };
    for (const auto& c : cases) {
        // The charge is optional because a launcher's range comes from its missile: the same
        // launcher type gives "11.9km" with a light missile and an empty cell without one.
        auto* m = fitted(c.typeID, morvast::FittingModuleState::ACTIVE, c.charge);
        EXPECT_EQ(cell("Max Range", m).first, c.text) << c.what;
    }
}

// The cell has room for the mean only, so the tooltip lists both outcomes with their chances. When
// the flight time is a whole number of seconds there is one outcome, and the tooltip shrinks to
// its first line with no percentages.
TEST_F(ColumnsTest, MissileRangeTooltipGivesBothFlightsOnlyForAFractionalFlight) {
    auto* fractional = fitted(ids::kLightLauncher, morvast::FittingModuleState::ACTIVE, ids::kLightMissile);
    EXPECT_EQ(cell("Max Range", fractional).second,
              "Missile flight range\n60% chance to fly 11.5km\n40% chance to fly 12.5km");

    // 12 s of flight, the first second accelerating: 11.5 km, always.
    auto* whole = fitted(ids::kLightLauncher, morvast::FittingModuleState::ACTIVE, ids::kWholeSecondMissile);
    EXPECT_EQ(cell("Max Range", whole), std::make_pair(std::string("11.5km"), std::string("Missile flight range")));

    // Fitted without a state or charge, so the helper's defaults apply. The tooltip depends on the
    // module in the row: the same column that explained a missile flight now names optimal and
    // falloff.
    auto* gun = fitted(ids::kAutoCannon);
    EXPECT_EQ(cell("Max Range", gun).second, "Optimal + Falloff");
}

// One column shows a different figure for each kind of module, and the tooltip says which one it
// is. When two boosts apply they are joined with " | " in the text and with "and" in the tooltip.
// A module with nothing to show has an empty text and no tooltip at all.
TEST_F(ColumnsTest, MiscellaneaRows) {
    struct Case {
        const char* what;
        int typeID;
        std::optional<int> charge;
        std::string text, tooltip;
    };
    // A subsystem without modifiers still shows its prefix, so the expected text is "+ " with the
    // trailing space. Trimming it would fail that row. The turret row shows the gun's own
    // tracking, while the launcher rows take their figures from the loaded charge.
    const Case cases[] = {
        {"gyrostabilizer", ids::kGyrostabilizer, std::nullopt, "+22.2%", "Projectile weapon DPS boost"},
        {"ballistic control with a drone bonus", ids::kBallisticControl, std::nullopt, "+22.2% | +5%",
         "Missile DPS boost and drone DPS boost"},
        {"upgrade without a rate multiplier", ids::kRatelessGyrostabilizer, std::nullopt, "", "<none>"},
        {"subsystem with modifiers", ids::kOffensiveSubsystem, std::nullopt, "+ 2H, 1L", "Slot Modifiers"},
        {"subsystem without modifiers", ids::kPlainSubsystem, std::nullopt, "+ ", "Slot Modifiers"},
        {"turret tracking, not its charge", ids::kAutoCannon, std::nullopt, "0.5", "Tracking speed"},
        {"missile charge", ids::kLightLauncher, ids::kLightMissile, "40m | 170m/s",
         "Explosion radius and explosion velocity"},
        {"missile without explosion figures", ids::kLightLauncher, ids::kWholeSecondMissile, "", "<none>"},
        {"scanner probe", ids::kProbeLauncher, ids::kScannerProbe, "40", "Scan strength at 8 AU scan range"},
        {"empty launcher", ids::kLightLauncher, std::nullopt, "", "<none>"},
    };
    for (const auto& c : cases) {
        // The modules are only online here, not active as in the range test, so these figures must
        // not depend on the module running.
        auto* m = fitted(c.typeID, morvast::FittingModuleState::ONLINE, c.charge);
        EXPECT_EQ(cell("Miscellanea", m), std::make_pair(c.text, c.tooltip)) << c.what;
    }
}

// The name carries the stack size, and the volume gives one unit first and the whole stack in
// brackets: 5 drones of 5 m3 make 25 m3, 3 missiles of 0.1 m3 make 0.3 m3. A single probe has no
// bracket because the total would repeat the unit figure.
TEST_F(ColumnsTest, StacksAndCargoCountTheirAmountAndChargesTheirShots) {
    auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kDrone));
    drones->amount = 5;
    // The active count differs from the amount on purpose: the expected "5x" can then come only
    // from the amount. The bandwidth row also stays at 5, the figure of one drone, where five
    // drones would give 25 and two active ones 10.
    drones->amountActive = 2;
    auto missiles = std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kLightMissile), 3);
    auto probe = std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kScannerProbe), 1);
    auto* launcher = fitted(ids::kLightLauncher, morvast::FittingModuleState::ACTIVE, ids::kLightMissile);
    auto* gun = fitted(ids::kAutoCannon);

    struct Case {
        const char* what;
        const char* spec;
        Entry entry;
        std::string text;
    };
    // The entries are made from raw pointers, so the shared pointers above have to stay alive
    // until the loop has finished.
    const Case cases[] = {
        {"drone stack name", "Base Name", drones.get(), "5x Column Drone"},
        {"drone stack volume, unit and stack", "attr:volume", drones.get(), "5 m\xC2\xB3 (25 m\xC2\xB3)"},
        {"drone bandwidth", "attr:droneBandwidthUsed", drones.get(), "5"},
        {"drone without ranges", "Max Range", drones.get(), ""},
        {"cargo name", "Base Name", missiles.get(), "3x Column Light Missile"},
        {"cargo volume of three", "attr:volume", missiles.get(), "0.1 m\xC2\xB3 (0.3 m\xC2\xB3)"},
        {"cargo volume of one", "attr:volume", probe.get(), "1 m\xC2\xB3"},
        // 2.3 m3 of 0.1 m3 missiles, one per shot: as many shots as charges.
        {"launcher charges", "Ammo", launcher, "Column Light Missile (23)"},
        {"gun without charge", "Ammo", gun, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewColumn::build(c.spec, nullptr)->getText(c.entry).value_or("<pending>"), c.text) << c.what;
}

// The price column: the unit price times the stack for drones and cargo, in the currency form
// whose billions end in "B"; "(!)" after a failed or timed-out fetch; nothing for rows the
// market does not price; pending for a price never fetched or too old.
TEST_F(ColumnsTest, PriceCountsTheStackAndMarksFailedFetches) {
    using morvast::PriceStatus;
    // The time is read once, so all price ages are measured from the same moment.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // Overwrites the price record reached through the item itself, so a price belongs to the type
    // and not to one drone or module. ASSERT_TRUE needs a function that returns void, and when it
    // fails it leaves only this lambda, not the test.
    auto setPrice = [&](int typeID, double price, PriceStatus status, std::int64_t age = 0) {
        auto record = morvast::db::getItem(typeID)->price();
        ASSERT_TRUE(record);
        record->price = price;
        record->status = status;
        record->time = now - age;
    };
    auto drones = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kDrone));
    drones->amount = 10;
    auto missiles = std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kLightMissile), 3);
    auto* gun = fitted(ids::kAutoCannon);
    auto* launcher = fitted(ids::kLightLauncher);
    auto* relay = fitted(ids::kPowerRelay);
    auto* booster = fitted(ids::kShieldBooster);
    auto* gyro = fitted(ids::kGyrostabilizer);
    // A bare game item is a row kind of its own, with neither a fitted module nor a stack around
    // it, so its price is shown undivided and unmultiplied.
    const morvast::gamedata::Item* plainItem = morvast::db::getItem(ids::kBallisticControl).get();
    auto empty = morvast::Module::buildEmpty(morvast::FittingSlot::LOW);

    setPrice(ids::kDrone, 1500, PriceStatus::fetchSuccess);
    setPrice(ids::kLightMissile, 12.5, PriceStatus::fetchSuccess);
    setPrice(ids::kAutoCannon, 1.5e9, PriceStatus::fetchSuccess);
    setPrice(ids::kLightLauncher, 2000, PriceStatus::fetchFail);       // kept its old price
    setPrice(ids::kPowerRelay, 0, PriceStatus::fetchTimeout);          // never had one
    // Two days is past the one-day limit, so even a successful fetch counts as pending again.
    setPrice(ids::kShieldBooster, 900, PriceStatus::fetchSuccess, 2 * 86400);  // a day old and more
    setPrice(ids::kGyrostabilizer, 0, PriceStatus::notSupported);
    setPrice(ids::kBallisticControl, 250000, PriceStatus::fetchSuccess);

    struct Case {
        const char* what;
        Entry entry;
        // The optional is compared directly, without a placeholder: std::nullopt means the price
        // is pending, while "" means the row has no price to show. The empty slot and the missing
        // entry expect "", the unsupported item expects std::nullopt.
        std::optional<std::string> text;  // none: pending
    };
    // Stacks multiply before formatting: 10 x 1,500 = 15,000 gives "15k" and 3 x 12.5 gives
    // "37.5". The failure mark is added to an old price if there is one, as in "2k (!)", and
    // stands alone when the price is 0.
    const Case cases[] = {
        {"ten drones at 1,500", drones.get(), "15k"},
        {"three missiles at 12.5", missiles.get(), "37.5"},
        {"a billion and a half", gun, "1.5B"},
        {"failed fetch with an old price", launcher, "2k (!)"},
        {"timed-out fetch without a price", relay, "(!)"},
        {"price older than a day", booster, std::nullopt},
        {"item the market does not sell", gyro, std::nullopt},
        {"game item of the market list", plainItem, "250k"},
        {"empty slot", empty.get(), ""},
        {"no entry", Entry(), ""},
    };
    // A single column serves all rows here, so the result for one row must not depend on the row
    // asked before it.
    auto column = ViewColumn::build("Price", nullptr);
    for (const auto& c : cases) EXPECT_EQ(column->getText(c.entry), c.text) << c.what;
    EXPECT_EQ(column->getToolTip(gun), std::optional<std::string>("Price"));
}

// The columns of the drone, booster and projected lists. Without a statistics pane the hit
// points read as effective; a stack that belongs to no fit has no damage pattern, so its
// effective hit points are its raw ones.
TEST_F(ColumnsTest, DroneHitPointsRegenerationProjectionRangeAndProperty) {
    auto sturdy = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kSturdyDrone));
    sturdy->amount = 5;
    auto plain = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kDrone));
    auto projected = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kSturdyDrone));
    // The range is stored in metres and shown in kilometres: 10000 reads "10 km" and 2500 reads
    // "2.5 km". The sturdy stack leaves it unset and gets an empty cell, though the tooltip
    // remains.
    projected->projectionRange = 10000;
    auto near = std::make_shared<morvast::Drone>(morvast::db::getItem(ids::kSturdyDrone));
    near->projectionRange = 2500;
    auto missiles = std::make_shared<morvast::Cargo>(morvast::db::getItem(ids::kLightMissile), 3);
    auto* gun = fitted(ids::kAutoCannon);

    struct Case {
        const char* what;
        const char* spec;
        Entry entry;
        std::string text, tooltip;
    };
    // Hit points ignore the stack: 300 + 200 + 100 = 600, where five drones would give 3000. A
    // drone without a recharge time reads "0/s", so the division by that time must not be reached
    // with zero. The property column differs again and leaves a value of 0 blank.
    const Case cases[] = {
        // 300 shield + 200 armour + 100 hull for one drone, whatever the stack size.
        {"hit points of one drone of five", "Drone HP", sturdy.get(), "600", "Effective HP"},
        {"drone without hit points", "Drone HP", plain.get(), "0", "Effective HP"},
        {"hit points of cargo", "Drone HP", missiles.get(), "", ""},
        {"hit points of a module", "Drone HP", gun, "", ""},
        // 2.5 x 300 / 100 s.
        {"shield regeneration", "Drone Regen", sturdy.get(), "7.5/s", "Effective Shield Regeneration"},
        {"no recharge time", "Drone Regen", plain.get(), "0/s", "Effective Shield Regeneration"},
        {"regeneration of cargo", "Drone Regen", missiles.get(), "", ""},
        {"projected 10 km away", "Projection Range", projected.get(), "10 km", "Projection Range"},
        {"projected 2.5 km away", "Projection Range", near.get(), "2.5 km", "Projection Range"},
        {"projected without range", "Projection Range", sturdy.get(), "", "Projection Range"},
        {"property of a drone", "prop:droneBandwidthUsed", sturdy.get(), "5", "<none>"},
        {"property that is 0", "prop:shieldRechargeRate", plain.get(), "", "<none>"},
        {"property of cargo", "prop:droneBandwidthUsed", missiles.get(), "", "<none>"},
        {"side effects of a drone", "Side Effects", sturdy.get(), "", "<none>"},
    };
    for (const auto& c : cases) {
        auto column = ViewColumn::build(c.spec, nullptr);
        EXPECT_EQ(column->getText(c.entry).value_or("<pending>"), c.text) << c.what;
        EXPECT_EQ(column->getToolTip(c.entry).value_or("<none>"), c.tooltip) << c.what;
    }
    // Headers: the shield capacity attribute has no icon here, so the hit point column says
    // what it holds (not the borrowed attribute's name); the regeneration column likewise.
    EXPECT_EQ(ViewColumn::build("Drone HP", nullptr)->columnText, "HP");
    // The part after the colon is a parameter of the column, and the header has to be the same
    // with it as without it.
    EXPECT_EQ(ViewColumn::build("Drone HP:True", nullptr)->columnText, "HP");
    EXPECT_EQ(ViewColumn::build("Drone Regen", nullptr)->columnText, "Shield Regen");
    EXPECT_EQ(ViewColumn::build("Side Effects", nullptr)->columnText, "Active Side Effects");
}

// A row can lack a module in two ways: a default entry holds nothing, while the entry below is of
// the module kind but carries a null pointer. Both must give "", so knowing the kind is not enough
// for a column to use the pointer.
TEST_F(ColumnsTest, RowsWithoutAModuleStayEmpty) {
    const Entry nothing;
    for (const char* spec : {"Capacitor Usage", "Max Range", "Miscellanea"}) {
        auto column = ViewColumn::build(spec, nullptr);
        EXPECT_EQ(column->getText(nothing).value_or("<pending>"), "") << spec;
    }
    const Entry empty = static_cast<morvast::Module*>(nullptr);
    EXPECT_EQ(ViewColumn::build("Miscellanea", nullptr)->getText(empty).value_or("<pending>"), "");
}

}  // namespace
