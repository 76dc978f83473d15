// The market service over a small game database (tests/fixtures/market): look-ups with item
// renames, the override tables, the market tree, ship groups, variations and the recently
// used items.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/conversions/conversions.h"
#include "service/conversions/packs.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"
#include "utils/logging.h"
#include "tests/support/logCapture.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using altrix::service::Market;
using altrix::service::SettingsProvider;
namespace conversions = altrix::service::conversions;

namespace {

// The identifiers, names and counts expected in the MarketTest cases are tied to this data. An
// item added to it can change expected sets, such as the listing of market group 1039 or the
// variations of "Miner I".
const fs::path kFixture = fs::path(ALTRIX_TEST_FIXTURES) / "market" / "gamedata.json";

// Gathers the names in a set, so comparisons made through it check neither the order of a list nor
// whether an item came twice. It reads typeName, not the name field, which the French test shows
// translated.
std::set<std::string> names(const std::vector<Market::ItemPtr>& items) {
    std::set<std::string> out;
    for (const auto& item : items) out.insert(item->typeName);
    return out;
}

using altrix::test::LogCapture;

class MarketTest : public altrix::test::ServiceTest<Market> {
protected:
    // The language is a parameter so that a derived fixture can run the same helpers over
    // translated data; tests on MarketTest itself get English.
    explicit MarketTest(const std::string& lang = "en") : ServiceTest(kFixture, "altrix-market", lang) {}

    // Asks for the instance at each call instead of keeping a reference, so that item() also works
    // after a test has reset or restarted the service.
    Market& market() { return Market::getInstance(); }
    // The name has to lead to an item of the fixture. A missing one is recorded as a failure, but
    // the empty pointer is still returned, because the ASSERT macros of GoogleTest cannot be used
    // in a function that returns a value.
    Market::ItemPtr item(const char* name) {
        auto found = market().getItem(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
};

TEST(ItemConversions, PacksMergeIntoOneTableOfNewestNames) {
    // A set counts an old name once even when several packs list it, which is what the merged
    // table must do as well: one row for each distinct old name.
    std::set<std::string> oldNames;
    for (const auto& [name, table] : conversions::packs())
        for (const auto& [oldName, newName] : table) oldNames.insert(oldName);
    EXPECT_EQ(conversions::all().size(), oldNames.size());
    // This has to be an ASSERT, since at() on a missing pack would throw and hide the real reason
    // for the failure.
    ASSERT_TRUE(conversions::packs().contains("skinnedShips"));
    // These two sizes are exact, so adding a rename to either pack or taking one out means
    // changing the number here too.
    EXPECT_EQ(conversions::packs().at("skinnedShips").size(), 14u);
    EXPECT_EQ(conversions::packs().at("trigDread").size(), 4u);
    // The renames derived from the older game-data exports are embedded beside the written ones.
    ASSERT_TRUE(conversions::packs().contains("exportHistory"));
    // Only a lower bound, so the derived table may grow without a change to this test.
    EXPECT_GT(conversions::packs().at("exportHistory").size(), 800u);
    for (const auto& [oldName, newName] : conversions::all()) {
        EXPECT_NE(oldName, newName);
        // Every name leads to the end of its chain at once.
        EXPECT_FALSE(conversions::all().contains(newName)) << oldName << " -> " << newName;
    }
    // Packs that list the same old name agree once their chains are followed, so the merge does
    // not depend on the order the packs are found in.
    for (const auto& [name, table] : conversions::packs())
        for (const auto& [oldName, newName] : table)
            EXPECT_EQ(conversions::convert(oldName), conversions::convert(newName)) << name << ": " << oldName;
    // Renamed in April 2020 and again in May 2020.
    EXPECT_EQ(conversions::convert("Adaptive Invulnerability Field I"), "Multispectrum Shield Hardener I");
    // The middle name of the chain leads to the same end as the first one, so data saved under
    // either name finds the item.
    EXPECT_EQ(conversions::convert("Adaptive Invulnerability Shield Hardener I"), "Multispectrum Shield Hardener I");
    // A name without a rename comes back unchanged, so callers can convert any name without asking
    // first whether it is listed.
    EXPECT_EQ(conversions::convert("Rifter"), "Rifter");
}

TEST(ItemConversions, ChainsResolveToTheirLastNameAndLoopsStop) {
    const conversions::Table table = {
        {"A", "B"}, {"B", "C"}, {"C", "D"},  // a chain of three renames
        {"X", "Y"}, {"Y", "X"},              // a loop (a faulty table)
        {"P", "Q"},
    };
    // A leads to B, then C, then D, and stops there because D is no old name; B and C get the same
    // end. X leads to Y and back to X, which would rename X to itself, so both names of the loop
    // keep their direct partner.
    const conversions::Table expected = {
        {"A", "D"}, {"B", "D"}, {"C", "D"}, {"X", "Y"}, {"Y", "X"}, {"P", "Q"},
    };
    EXPECT_EQ(conversions::resolveChains(table), expected);
}

TEST(ItemConversions, TableTextsGivePacksOrNameTheFaultyLine) {
    // The first text mixes a remark line, a blank line and a line ending in "\r\n"; the second
    // opens the pack "first" again and ends without a line break. None of this may leave a trace
    // in the names.
    const conversions::TableSource good[] = {
        {"a.tbl", "# renames\n\n[first]\nOld One\tNew One\r\n[second]\nOld Two\tNew Two\n"},
        {"b.tbl", "[first]\nOld Three\tNew Three"},
    };
    // The packs come back as a list in the order in which their headers first appear, which is why
    // the checks below can use positions.
    auto packs = conversions::parseRenameTables(good);
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[0].name, "first");
    // Pairs from both sources land in one pack, in source order. "New One" must also have lost the
    // "\r" before its line break, or this comparison fails.
    EXPECT_EQ(packs[0].pairs, (std::vector<std::pair<std::string, std::string>>{{"Old One", "New One"},
                                                                                 {"Old Three", "New Three"}}));
    EXPECT_EQ(packs[1].pairs.size(), 1u);

    const std::pair<const char*, const char*> faults[] = {
        {"[first]\nOld without new\n", "x.tbl:2:"},
        {"Old\tNew\n", "x.tbl:1:"},
        {"[first]\nOld\tNew\tMore\n", "x.tbl:2:"},
        {"[first]\nSame\tSame\n", "x.tbl:2:"},
        {"[first\n", "x.tbl:1:"},
    };
    for (const auto& [text, where] : faults) {
        const conversions::TableSource source[] = {{"x.tbl", text}};
        try {
            conversions::parseRenameTables(source);
            // Reached only when the parser accepted the faulty text. An exception of another type
            // is not caught here and fails the test through GoogleTest.
            ADD_FAILURE() << text;
        } catch (const conversions::RenameTableError& e) {
            // Only the start is compared, so the wording after the position may change freely.
            EXPECT_TRUE(std::string(e.what()).starts_with(where)) << e.what();
        }
    }
}

TEST_F(MarketTest, ItemsByIdentifierAndByNameWithRenames) {
    struct Case {
        const char* lookFor;
        const char* expected;  // null: nothing found
    };
    const Case cases[] = {
        {"Rifter", "Rifter"},
        // A special edition the data publishes is found as itself; one it lacks as its base hull.
        {"Aliastra Catalyst", "Aliastra Catalyst"},
        {"Quafe Catalyst", "Catalyst"},
        {"Triglavian Dreadnought", "Zirnitra"},
        {"PLACEHOLDER TRIG DREAD", "Zirnitra"},
        {"triglavian dreadnought", nullptr},  // renames match exactly
        // A name renamed twice leads to the item's newest name.
        {"Adaptive Invulnerability Field I", "Multispectrum Shield Hardener I"},
        {"No Such Item", nullptr},
    };
    for (const auto& c : cases) {
        auto found = market().getItem(c.lookFor);
        if (c.expected) {
            // Stops the test before the next line would dereference an empty pointer.
            ASSERT_TRUE(found) << c.lookFor;
            EXPECT_EQ(found->typeName, c.expected);
        } else {
            EXPECT_FALSE(found) << c.lookFor;
        }
    }
    EXPECT_TRUE(market().getItem("Multispectrum Shield Hardener I"));
    EXPECT_EQ(market().getItem(587)->typeName, "Rifter");
    // A fractional identifier is cut off, not rounded: 587.9 finds 587, not 588. The JSON value
    // 587.2 further down follows the same path.
    EXPECT_EQ(market().getItem(587.9)->ID, 587);
    EXPECT_FALSE(market().getItem(999999));
    auto rifter = market().getItem(587);
    // Handing in an item gives back that same item, so code holding either an item or an
    // identifier can make the same call.
    EXPECT_EQ(market().getItem(rifter), rifter);
    EXPECT_EQ(market().getItemFromValue(nlohmann::json("Rifter"))->ID, 587);
    EXPECT_EQ(market().getItemFromValue(nlohmann::json(587.2))->ID, 587);
    // Unknown identifiers are left out and leave no empty pointer behind: three go in, 999999 is
    // missing from the data, two items come out.
    EXPECT_EQ(market().getItems({587, 999999, 670}).size(), 2u);
}

// A rename never applies to a name that a published item of the game data carries, whatever the
// market shows; it applies to the name of an unpublished item and to a name no item carries.
TEST_F(MarketTest, ARenameNeverTakesTheNameOfAPublishedItem) {
    // The table has a rename for each kind of name: published items, an item hidden by the market
    // alone, an unpublished item, and names no item carries. "Older Capsule" needs two steps, by
    // way of "Old Capsule", to reach "Capsule".
    const conversions::TableSource fixture[] = {{"fixture.tbl",
                                                 "[fixture]\n"
                                                 "Rifter\tCatalyst\n"
                                                 "Aliastra Catalyst\tCatalyst\n"
                                                 "Mobile Decoy Unit\tCapsule\n"
                                                 "Confessor Defense Mode\tCapsule\n"
                                                 "Old Capsule\tCapsule\n"
                                                 "Older Capsule\tOld Capsule\n"}};
    // Puts the fixture renames in force for the look-ups below, so it has to stay alive until the
    // end of the test; the last expectation, which converts "Rifter", depends on it as well.
    const conversions::ScopedTablesForTests tables(fixture);
    const struct {
        const char* lookFor;
        int expected;  // 0: nothing found
    } cases[] = {
        {"Rifter", 587},
        {"Aliastra Catalyst", 9010},
        {"Mobile Decoy Unit", 9000},       // published in the data, hidden by the market
        {"Confessor Defense Mode", 670},   // unpublished
        {"Old Capsule", 670},              // no item's name
        {"Older Capsule", 670},            // renamed twice
        {"rifter", 0},                     // names match exactly
    };
    for (const auto& c : cases) {
        const auto found = market().getItem(c.lookFor);
        EXPECT_EQ(found ? found->ID : 0, c.expected) << c.lookFor;
    }
    // The tables themselves still rename: only the look-up by name knows the game data.
    EXPECT_EQ(conversions::convert("Rifter"), "Catalyst");
}

TEST_F(MarketTest, UnsupportedLookUpIsAnErrorAndLogged) {
    // The capture has to exist before the call, otherwise the message logged during the look-up
    // would be missed.
    LogCapture log;
    try {
        // A list is refused as a whole, even though its single entry would be a valid identifier.
        market().getItemFromValue(nlohmann::json::array({587}));
        FAIL() << "a list is no item identity";
    } catch (const altrix::service::MarketTypeError& e) {
        EXPECT_STREQ(e.what(), "Need Item object, integer, float or string as argument");
    }
    // The log shows the rejected value as JSON text, which the exception message does not contain.
    EXPECT_NE(log.text().find("Could not get item: [587]"), std::string::npos) << log.text();
}

TEST_F(MarketTest, GroupsCategoriesAndTheCustomGroup) {
    // The custom group must be found by whole number, by floating-point number and by display
    // name, each time as the same group in the category "Ship".
    for (auto group : {market().getGroup(-1), market().getGroup(-1.0), market().getGroup("Limited Issue Ships")}) {
        ASSERT_TRUE(group);
        EXPECT_EQ(group->ID, Market::LIMITED_ISSUE_GROUP_ID);
        EXPECT_EQ(group->displayName, "Limited Issue Ships");
        EXPECT_EQ(group->category()->name, "Ship");
    }
    EXPECT_EQ(market().getGroup("Frigate")->ID, 25);
    EXPECT_FALSE(market().getGroup(424242));
    EXPECT_EQ(market().getCategory(6.7)->name, "Ship");
    EXPECT_EQ(market().getMetaGroup("Storyline")->ID, 3);
    EXPECT_EQ(market().getMarketGroup(1039)->name, "Mining Lasers");

    // "Capsule" is placed in "Shuttle" by an override matched on its name. ShipGroupsAndLists
    // checks the other direction: the group "Capsule" then lists nothing.
    EXPECT_EQ(market().getGroupByItem(item("Capsule"))->name, "Shuttle");
    // Items of the custom group report its identifier -1, and the category is still found from
    // there.
    EXPECT_EQ(market().getGroupByItem(item("Gold Magnate"))->ID, -1);
    EXPECT_EQ(market().getCategoryByItem(item("Gold Magnate"))->name, "Ship");
    EXPECT_EQ(market().getGroupByItem(item("Rifter"))->name, "Frigate");
}

TEST_F(MarketTest, PublicityOverrides) {
    EXPECT_FALSE(market().getPublicityByItem(item("Mobile Decoy Unit")));
    // A special-edition hull the data publishes is listed: a look-up by its name finds it as itself.
    EXPECT_TRUE(market().getPublicityByItem(market().getItem(9010)));  // "Aliastra Catalyst"
    EXPECT_TRUE(market().getPublicityByItem(item("Rifter")));
    EXPECT_FALSE(market().getPublicityByItem(item("Confessor Defense Mode")));
    EXPECT_FALSE(market().getPublicityByGroup(market().getGroup("Prototype Exploration Ship")));
    EXPECT_TRUE(market().getPublicityByGroup(market().getGroup("Frigate")));

    // The service is reset and debug mode switched on before the next getInstance(), so the check
    // runs on a service that starts in debug mode. There the unpublished item, refused a few lines
    // above, counts as public.
    Market::resetForTests();
    Market::setDebugMode(true);
    EXPECT_TRUE(Market::getInstance().getPublicityByItem(item("Confessor Defense Mode")));
}

TEST_F(MarketTest, MarketGroupOfAnItem) {
    struct Case {
        const char* item;
        // Tells whether an item without a market group of its own may take its parent's: "Miner I
        // Variant" gives 1039 with the check and nothing without it.
        bool parentcheck;
        int expected;  // 0: none
    };
    const Case cases[] = {
        {"Miner I", true, 1039},
        {"Miner I Variant", true, 1039},           // its parent's group
        {"Miner I Variant", false, 0},
        {"Outsider", true, 0},                     // its group lies outside the tree
        {"Outsider II", true, 0},                  // so does its parent's
        {"Standard Cerebral Accelerator", true, 2487},  // forced
        {"Civilian Hobgoblin", true, 0},           // forced into a group outside the tree
        {"Gold Magnate", true, 0},
    };
    for (const auto& c : cases) {
        auto mg = market().getMarketGroupByItem(item(c.item), c.parentcheck);
        // A missing group is mapped to 0, so one comparison covers both outcomes and no empty
        // pointer is read.
        EXPECT_EQ(mg ? mg->ID : 0, c.expected) << c.item << (c.parentcheck ? "" : " without parent check");
    }
}

TEST_F(MarketTest, MetaGroupsParentsAndTabs) {
    EXPECT_EQ(market().getMetaGroupIdByItem(item("Rifter")), 1);
    // An item without a meta group gives 0 unless the caller passes another fallback, as the next
    // line does with 7.
    EXPECT_EQ(market().getMetaGroupIdByItem(item("Capsule")), 0);
    EXPECT_EQ(market().getMetaGroupIdByItem(item("Capsule"), 7), 7);
    // "Storyline" is forced by the English name of the item. MarketInFrenchTest gets "Faction" for
    // the same item, and there it has no parent either.
    EXPECT_EQ(market().getMetaGroupByItem(item("'Habitat' Miner I"))->metaGroupName, "Storyline");
    EXPECT_EQ(market().getParentItemByItem(item("'Habitat' Miner I"))->typeName, "Miner I");
    EXPECT_EQ(market().getParentItemByItem(item("Miner II"))->typeName, "Miner I");
    // An item without a parent counts as its own parent by default. Callers that need to tell the
    // two cases apart pass false and get an empty pointer.
    EXPECT_EQ(market().getParentItemByItem(item("Miner I"))->typeName, "Miner I");
    EXPECT_FALSE(market().getParentItemByItem(item("Miner I"), false));

    // A vector keeps the order of iteration, and that order matters: the positions of the tabs
    // appear as numbers in META_MAP_REVERSE_GROUPED and in the sort key.
    std::vector<std::string> tabs;
    for (const auto& [name, ids] : market().META_MAP) tabs.push_back(name);
    EXPECT_EQ(tabs, (std::vector<std::string>{"normal", "faction", "complex", "officer"}));
    const std::pair<int, const char*> reverse[] = {{0, "normal"}, {1, "normal"}, {15, "normal"}, {14, "normal"},
                                                   {3, "faction"}, {4, "faction"}, {52, "faction"},
                                                   {6, "complex"},  {5, "officer"}};
    for (const auto& [id, tab] : reverse) EXPECT_EQ(market().META_MAP_REVERSE.at(id), tab) << id;
    // The position of the tab counted from 0: meta group 5 belongs to "officer", the fourth tab,
    // hence 3.
    EXPECT_EQ(market().META_MAP_REVERSE_GROUPED.at(5), 3);

    // "Storyline" has identifier 3, so the 'Habitat' item is dropped. "Capsule" has no meta group,
    // counts as 0 and stays because 0 is in the accepted set.
    auto filtered = market().filterItemsByMeta({item("Miner I"), item("'Habitat' Miner I"), item("Capsule")}, {0, 1});
    EXPECT_EQ(names(filtered), (std::set<std::string>{"Miner I", "Capsule"}));
}

TEST_F(MarketTest, SortKey) {
    LogCapture log;
    // The whole key is compared because the order of its fields decides how items sort: category
    // first, then market group, parent name and tab position, with the item's own name last to
    // separate items that are otherwise equal.
    EXPECT_EQ(market().itemSort(item("Miner II")),
              (Market::SortKey{"Module", 1039, "Miner I", 0, 5, "Miner II"}));
    EXPECT_EQ(std::get<1>(market().itemSort(item("Outsider"))), -1);
    // The second argument turns the sign of the market group round, which reverses the order of
    // the groups: 1039 becomes -1039, and the -1 that stands for no group becomes 1.
    EXPECT_EQ(std::get<1>(market().itemSort(item("Outsider"), true)), 1);
    EXPECT_EQ(std::get<1>(market().itemSort(item("Miner I"), true)), -1039);
    // Meta group 3 belongs to "faction", the second tab, so its position is 1.
    EXPECT_EQ(std::get<3>(market().itemSort(item("'Habitat' Miner I"))), 1);
    EXPECT_NE(log.text().find("unable to find market group for Outsider"), std::string::npos);
}

TEST_F(MarketTest, MarketTree) {
    std::set<int> roots;
    for (const auto& mg : market().getMarketRoot()) roots.insert(mg->ID);
    EXPECT_EQ(roots, (std::set<int>{9, 24, 1111}));
    // Being listed here does not make a group valid: 1494 is in the set, yet the validity check
    // below refuses it.
    EXPECT_TRUE(market().SHOWN_MARKET_GROUPS.contains(1494));
    EXPECT_FALSE(market().SHOWN_MARKET_GROUPS.contains(3000));

    struct Case {
        int id;
        bool valid;
        bool hasTypes;
    };
    // The two checks are independent. Groups 9 and 2001 are valid although the type check says no,
    // while 685 is refused although it has types.
    const Case cases[] = {
        {2527, true, false},  // forced shown although it lists nothing
        {685, false, true},   // forced hidden although it lists items
        {1039, true, true},   {9, true, false},  {2001, true, false}, {1494, false, false},
    };
    for (const auto& c : cases) {
        auto mg = market().getMarketGroup(c.id);
        EXPECT_EQ(market().marketGroupValidityCheck(mg), c.valid) << c.id;
        EXPECT_EQ(market().marketGroupHasTypesCheck(mg), c.hasTypes) << c.id << " has types";
    }

    // Starts after the loop above, so that the messages searched for below come from the checks on
    // group 1493 and not from the cases before it.
    LogCapture log;
    auto branch = market().getMarketGroup(1493);
    EXPECT_FALSE(market().marketGroupHasTypesCheck(branch));
    EXPECT_FALSE(market().marketGroupValidityCheck(branch));
    // The warning has to name both the table to update and the item concerned, so that whoever
    // reads the log can find the entry.
    EXPECT_NE(log.text().find("ITEMS_FORCEDMARKETGROUP is likely outdated"), std::string::npos);
    EXPECT_NE(log.text().find("Hardwiring - Zainou 'Sharpshooter' ZMX10"), std::string::npos);

    std::set<int> implantTree;
    for (const auto& mg : market().getImplantTree()) implantTree.insert(mg->ID);
    EXPECT_EQ(implantTree, (std::set<int>{28, 29}));
    EXPECT_EQ(market().getMarketGroupChildren(market().getMarketGroup(24)).size(), 3u);
}

TEST_F(MarketTest, MarketGroupIcons) {
    // The result is optional. It equals a plain number only when it holds a value, so a missing
    // icon fails this comparison too.
    EXPECT_EQ(market().getIconByMarketGroup(market().getMarketGroup(1361)), 1443);  // its own
    EXPECT_EQ(market().getIconByMarketGroup(market().getMarketGroup(29)), 3100);    // its item's
    EXPECT_EQ(market().getIconByMarketGroup(market().getMarketGroup(2000)), std::nullopt);
    EXPECT_EQ(market().getIconByMarketGroup(market().getMarketGroup(2001)), std::nullopt);
    // A forced group that turned into a branch takes an icon from its children, if any.
    EXPECT_EQ(market().getIconByMarketGroup(market().getMarketGroup(1494)), std::nullopt);
}

TEST_F(MarketTest, ItemsOfAMarketGroup) {
    // Variations are included by default. That brings in "Miner I Variant", which has no market
    // group of its own and is found through its parent.
    auto withVariations = names(market().getItemsByMarketGroup(market().getMarketGroup(1039)));
    EXPECT_EQ(withVariations, (std::set<std::string>{"Miner I", "Miner II", "Miner I Variant", "'Habitat' Miner I",
                                                      "'Wild' Miner I", "Old Gun", "Comma Gun", "Civilian Hobgoblin",
                                                      "Multispectrum Shield Hardener I"}));
    // With false, items that would come in only as variations are left out.
    auto plain = names(market().getItemsByMarketGroup(market().getMarketGroup(1039), false));
    EXPECT_FALSE(plain.contains("Miner I Variant"));
    EXPECT_FALSE(plain.contains("Mobile Decoy Unit"));  // never published
    // The forced item, and beside it a variation that has no market group of its own.
    EXPECT_EQ(names(market().getItemsByMarketGroup(market().getMarketGroup(2487))),
              (std::set<std::string>{"Standard Cerebral Accelerator", "Strong Blue Pill Booster"}));
}

TEST_F(MarketTest, ShipGroupsAndLists) {
    EXPECT_EQ(names(market().getItemsByGroup(market().getGroup("Shuttle"))),
              (std::set<std::string>{"Capsule", "Caldari Shuttle"}));
    EXPECT_TRUE(market().getItemsByGroup(market().getGroup("Capsule")).empty());
    // The custom group takes its ships out of the groups of the game data: "Gold Magnate" is
    // listed under -1 and must not show up in group 25 as well.
    EXPECT_EQ(names(market().getShipList(-1)), (std::set<std::string>{"Gold Magnate"}));
    EXPECT_FALSE(names(market().getShipList(25)).contains("Gold Magnate"));
    // A special-edition hull the data publishes is listed in its group.
    EXPECT_TRUE(names(market().getShipList(25)).contains("Aliastra Catalyst"));

    std::set<std::string> fromWorker;
    // Calls the service from a second thread, which has to see the same list as the main thread
    // did above. The join comes before the result is read, so fromWorker needs no lock.
    std::thread worker([&] { fromWorker = names(Market::getInstance().getShipList(-1)); });
    worker.join();
    EXPECT_EQ(fromWorker, (std::set<std::string>{"Gold Magnate"}));

    std::set<int> root;
    for (const auto& group : market().getShipRoot()) root.insert(group->ID);
    // The custom group -1 is part of the root, next to the groups that come from the data.
    EXPECT_EQ(root, (std::set<int>{-1, 25, 29, 31, 1657}));
}

TEST_F(MarketTest, Variations) {
    struct Case {
        std::vector<const char*> items;
        std::set<std::string> expected;
    };
    // "Miner I" and "Miner II" expect the same set: variations are gathered around the common
    // parent, so it does not matter which member of the family is asked for.
    const Case cases[] = {
        {{"Miner I"}, {"Miner I", "Miner II", "Miner I Variant", "'Habitat' Miner I", "'Wild' Miner I"}},
        {{"Miner II"}, {"Miner I", "Miner II", "Miner I Variant", "'Habitat' Miner I", "'Wild' Miner I"}},
        // An implant: its group, narrowed to the same implant without the grade marker.
        {{"High-grade Ascendancy Alpha"}, {"High-grade Ascendancy Alpha", "Mid-grade Ascendancy Alpha"}},
        // No other name holds "Basic Implant Gamma" without a marker: nothing is narrowed away.
        {{"Basic Implant Gamma"},
         {"High-grade Ascendancy Alpha", "Mid-grade Ascendancy Alpha", "High-grade Ascendancy Beta",
          "Basic Implant Gamma", "Hardwiring - Zainou 'Sharpshooter' ZMX10"}},
        // Boosters: same slot, and the first booster's market group or none.
        {{"Standard Blue Pill Booster"},
         {"Standard Blue Pill Booster", "Improved Blue Pill Booster", "Strong Blue Pill Booster",
          "Standard Cerebral Accelerator"}},
        // A drone without variation children brings its whole group.
        {{"Acolyte I"}, {"Acolyte I", "Hornet I", "Civilian Hobgoblin"}},
    };
    for (const auto& c : cases) {
        std::vector<Market::ItemPtr> items;
        for (const char* name : c.items) items.push_back(item(name));
        // The first name labels a failure, so a case must list at least one item.
        EXPECT_EQ(names(market().getVariationsByItems(items)), c.expected) << c.items.front();
    }
}

TEST_F(MarketTest, ReplacementsOverridesAndDirectAttributes) {
    // "Mobile Decoy Unit" is returned although the market hides it, so replacements are not
    // filtered by publicity.
    EXPECT_EQ(names(market().getReplacements(item("Old Gun"))),
              (std::set<std::string>{"Miner II", "Mobile Decoy Unit"}));
    EXPECT_TRUE(market().getReplacements(item("Comma Gun")).empty());
    EXPECT_TRUE(market().getReplacements(item("Rifter")).empty());

    {
        // The lock covers the direct use of the saved-data session, and the block gives it back
        // before the service is called.
        std::lock_guard lock(morvast::db::sd_lock());
        // Two rows belong to "Rifter"; the third names an item that the game data does not have.
        morvast::db::saveddata_session().db().exec(
            "INSERT INTO overrides (itemID, attrID, value) VALUES (587, 4, 1.0), (587, 9, 2.0), (999999, 4, 3.0)");
    }
    EXPECT_EQ(names(market().getItemsWithOverrides()), (std::set<std::string>{"Rifter"}));
    {
        std::lock_guard lock(morvast::db::sd_lock());
        // Asking for the items also deletes the overrides of unknown items: of three rows, the one
        // for 999999 is gone and the two for 587 remain.
        EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT count(*) FROM overrides").getInt(), 2);
    }

    auto implantness = morvast::db::getAttributeInfo(std::string_view("implantness"));
    ASSERT_TRUE(implantness);
    auto values = market().directAttrRequest(
        {item("High-grade Ascendancy Alpha"), item("High-grade Ascendancy Beta"), item("Rifter")}, {implantness});
    // "Rifter" was asked for too but lacks the attribute. It is absent from the map, not present
    // with 0, so callers must look it up before reading a value.
    EXPECT_EQ(values, (std::map<int, double>{{9101, 1.0}, {9103, 2.0}}));
}

TEST_F(MarketTest, RecentlyUsedItems) {
    std::vector<int> ids;
    {
        // Takes 21 items, one more than the list keeps. Item 47255 is excluded because the service
        // refuses to store it, which would spoil the count.
        SQLite::Statement q(morvast::db::gamedata_session().db(),
                            "SELECT typeID FROM invtypes WHERE typeID NOT IN (47255) ORDER BY typeID LIMIT 21");
        while (q.executeStep()) ids.push_back(q.getColumn(0).getInt());
    }
    ASSERT_EQ(ids.size(), 21u);
    for (int id : ids) market().storeRecentlyUsed(id);
    auto recent = market().getRecentlyUsed();
    ASSERT_EQ(recent.size(), 20u);
    // The newest item comes first. After 21 stores the list runs from ids[20] down to ids[1], and
    // ids[0] has been pushed out.
    EXPECT_EQ(recent.front()->ID, ids.back());
    EXPECT_EQ(recent.back()->ID, ids[1]);  // the oldest one fell out

    market().storeRecentlyUsed(ids[5]);  // already there: moves to the front
    recent = market().getRecentlyUsed();
    EXPECT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front()->ID, ids[5]);
    // Storing an item again must move its entry, not add a second one; the unchanged size alone
    // would not prove that, since the list is capped at 20.
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [&](const auto& i) { return i->ID == ids[5]; }), 1);

    market().storeRecentlyUsed(ids[6]);
    market().storeRecentlyUsed(47255);  // a mutated item stays out
    // Refusing the mutated item must leave the list as it was: ids[6] is still in front and
    // nothing has been pushed out.
    EXPECT_EQ(market().getRecentlyUsed().front()->ID, ids[6]);
    EXPECT_EQ(market().getRecentlyUsed().size(), 20u);

    // The settings are written before the restart, so that the new service can read the list back.
    // The first two entries then show that the order survives as well.
    SettingsProvider::getInstance().saveAll();
    restartServices();
    recent = Market::getInstance().getRecentlyUsed();
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front()->ID, ids[6]);
    EXPECT_EQ(recent[1]->ID, ids[5]);
}

TEST_F(MarketTest, VanishedRecentItemsAreDropped) {
    auto group = SettingsProvider::getInstance().getSettings("altrixMarketRecentlyUsedModules");
    // Writes the identifiers straight into the setting, past storeRecentlyUsed(). Two unknown ones
    // stand side by side and another stands last, so a removal that skips the next entry or misses
    // the end would show.
    group->set("altrixMarketRecentlyUsedModules", nlohmann::json::array({587, 999998, 999999, 670, 999997}));
    auto recent = market().getRecentlyUsed();
    EXPECT_EQ(names(recent), (std::set<std::string>{"Rifter", "Capsule"}));
    // Reading the list also cleans the stored setting: the unknown identifiers are gone, and the
    // rest keep their order.
    EXPECT_EQ(group->get("altrixMarketRecentlyUsedModules"), nlohmann::json::array({587, 670}));
}

TEST_F(MarketTest, PrintAllItems) {
    std::ostringstream out;
    market().printAllItems(out);
    std::string text = out.str();
    // Each market group appears as its full path from the root, joined with " > " and closed by a
    // line break, so the search also proves that nothing follows the last name.
    EXPECT_NE(text.find("Ship Equipment > Mining Lasers\n"), std::string::npos);
    EXPECT_NE(text.find("Implants & Boosters > Implants > Cyber Implants\n"), std::string::npos);
    EXPECT_NE(text.find("587"), std::string::npos);
}

class MarketInFrenchTest : public MarketTest {
protected:
    // Only the language differs; the data file and both helpers come from MarketTest.
    MarketInFrenchTest() : MarketTest("fr") {}
};

TEST_F(MarketInFrenchTest, ForcedMetaGroupsNeedEnglishGameData) {
    auto habitat = item("'Habitat' Miner I");  // looked up by English name in any language
    ASSERT_TRUE(habitat);
    // The name field is translated while typeName, which look-ups use, stays English.
    EXPECT_EQ(habitat->name, "'Habitat' Mineur I");
    // The forced "Storyline" of the English test does not apply here, so the item shows "Faction",
    // and the forced parent is missing too.
    EXPECT_EQ(market().getMetaGroupByItem(habitat)->metaGroupName, "Faction");
    EXPECT_FALSE(market().getParentItemByItem(habitat, false));
    // Names matched in English still apply.
    EXPECT_EQ(market().getGroupByItem(item("Capsule"))->name, "Shuttle");
}

}  // namespace
