// The ammo service's charge arrangements over the ammo fixture game database.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/module.h"
#include "service/ammo.h"
#include "service/market.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using altrix::service::Ammo;
using altrix::service::Market;

namespace {

using Groups = std::vector<std::pair<std::string, std::vector<int>>>;

// The tests call Ammo's static methods on bare modules built from the fixture database and compare
// plain type IDs, so a failure prints numbers rather than pointers. Market is handed to the base
// fixture as the type to reset.
class AmmoServiceTest : public altrix::test::ServiceTest<Market> {
protected:
    AmmoServiceTest() : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "ammo.json", "altrix-ammo-service") {}

    static std::shared_ptr<morvast::Module> module(int typeID) {
        return std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
    }
    static std::vector<int> ids(const std::vector<Ammo::ItemPtr>& items) {
        std::vector<int> out;
        for (const auto& item : items) out.push_back(item->ID);
        return out;
    }
    // Order is kept at both levels, of the groups and of the charges in them, so one comparison
    // with the expected pair checks the sorting as well as the grouping.
    static std::pair<std::string, Groups> arranged(int moduleID) {
        auto s = Ammo::getModuleStructuredAmmo(*module(moduleID));
        Groups groups;
        for (const auto& [key, charges] : s.groups) groups.emplace_back(key, ids(charges));
        return {s.kind, groups};
    }
};

TEST_F(AmmoServiceTest, FlatAmmoIsThePublishedValidCharges) {
    EXPECT_TRUE(Ammo::getModuleFlatAmmo(nullptr).empty());
    EXPECT_TRUE(Ammo::getModuleFlatAmmo(morvast::Module::buildEmpty(morvast::FittingSlot::HIGH).get()).empty());
    // The civilian round is in the flat set; the unpublished one is not.
    EXPECT_EQ(ids(Ammo::getModuleFlatAmmo(module(9001).get())),
              (std::vector<int>{8001, 8002, 8003, 8004, 8005, 8006, 8007}));
    EXPECT_EQ(&Ammo::getInstance(), &Ammo::getInstance());
}

TEST_F(AmmoServiceTest, TurretChargesGroupByRangeMultiplierAndNameBase) {
    // Charge 8002 is in the flat set of this same module but in none of these groups.
    const Groups expected{{"Alpha Lead S", {8001, 8003}},  // one name base and multiplier; less damage first
                          {"Beta Lead S", {8004}},
                          {"Fusion Plasma S", {8005}},    // another multiplier between it and ...
                          {"Hail Plasma S", {8006}},
                          {"Quake Plasma S", {8007}}};   // ... this one splits them
    EXPECT_EQ(arranged(9001), std::make_pair(std::string("ddTurret"), expected));
}

TEST_F(AmmoServiceTest, MissilesGroupByDamageKindWithMixedLast) {
    // A damage kind that no charge has gets no group. 7004 comes after 7005 because mixed damage
    // goes last whatever the ID.
    const Groups expected{{"em", {7002, 7001}}, {"thermal", {7003}}, {"explosive", {7005}}, {"mixed", {7004}}};
    EXPECT_EQ(arranged(9002), std::make_pair(std::string("ddMissile"), expected));
}

TEST_F(AmmoServiceTest, CrystalsGroupByOreThenTypeAndTech) {
    auto [kind, groups] = arranged(9003);
    EXPECT_EQ(kind, "miner");
    // The map drops the order of the groups, so only their keys and the order of the charges
    // within each are compared here.
    std::map<std::string, std::vector<int>> byKey(groups.begin(), groups.end());
    const std::map<std::string, std::vector<int>> expected{
        {"a1", {6004, 6002, 6001, 6003}}, {"misc", {6005, 6006}}, {"r64", {6007}}};
    EXPECT_EQ(byKey, expected);
    EXPECT_EQ(Ammo::oreKind(859), "err");
    EXPECT_EQ(Ammo::oreKind(259.5), "misc");
    EXPECT_EQ(Ammo::oreKind(std::nullopt), "misc");
}

TEST_F(AmmoServiceTest, OtherChargesSortByNameWithNumbersAsNumbers) {
    EXPECT_EQ(arranged(9004), std::make_pair(std::string("general"), Groups{{"general", {5002, 5001, 5003}}}));
    // A module with no charge to offer still gives the one general group, holding an empty list,
    // and not an empty list of groups.
    EXPECT_EQ(arranged(9005), std::make_pair(std::string("general"), Groups{{"general", {}}}));
    // A given charge list is arranged as it is.
    auto launcher = module(9002);
    // The launcher has five charges of its own, as the missile test shows, but the list passed in
    // takes their place: one charge gives one group.
    auto given = Ammo::getModuleStructuredAmmo(*launcher, std::vector<Ammo::ItemPtr>{morvast::db::getItem(7003)});
    ASSERT_EQ(given.groups.size(), 1u);
    EXPECT_EQ(given.groups[0].first, "thermal");
}

}  // namespace
