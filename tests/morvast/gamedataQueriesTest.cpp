// The game-data queries against the fixture game database.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "tests/support/fixtureGameDb.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <thread>

using namespace morvast;
using morvast::gamedata::ItemPtr;

namespace {

// Sorts the identifiers so that a comparison does not depend on the order in which a query returns
// its rows; expected lists must therefore be ascending. Tests that care about order collect the
// identifiers themselves. A null pointer in the list is not tolerated.
std::vector<int> ids(const std::vector<ItemPtr>& items) {
    std::vector<int> out;
    for (const auto& i : items) out.push_back(i->ID);
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test its own opened fixture database. Most tests query it directly; the two that need
// other data build a second file, close the database and open it again on that file.
class GameDataQueries : public ::testing::Test {
protected:
    altrix::test::FixtureGameDb gamedb;
};

TEST_F(GameDataQueries, ItemByNameAndByIdentifierIsTheSameRecord) {
    auto byID = db::getItem(587);
    auto byName = db::getItem("Rifter");
    ASSERT_TRUE(byID);
    // The pointers must match, which is stricter than the equality below: both look-ups have to
    // reach one shared record, not two records that compare equal.
    EXPECT_EQ(byID.get(), byName.get());
    EXPECT_EQ(*byID, *byName);
    // The second look-up of a name goes through the name table to the same record.
    EXPECT_EQ(db::getItem("Rifter").get(), byID.get());
    EXPECT_EQ(byID->group().get(), db::getGroup("Frigate").get());
    EXPECT_EQ(byID->category().get(), db::getCategory(6).get());
    EXPECT_EQ(db::getCategory("Ship").get(), db::getCategory(6).get());
    EXPECT_EQ(byID->metaGroup().get(), db::getMetaGroup("Tech I").get());
}

TEST_F(GameDataQueries, MissingItemsAreNone) {
    EXPECT_EQ(db::getItem(123456789), nullptr);
    EXPECT_EQ(db::getItem("No Such Thing"), nullptr);
    EXPECT_EQ(db::getItem("No Such Thing"), nullptr);  // asked again, still nothing
    EXPECT_EQ(db::getGroup("No Such Group"), nullptr);
    EXPECT_EQ(db::getMarketGroup(424242), nullptr);
    EXPECT_EQ(db::getAttributeInfo("noSuchAttribute"), nullptr);
    // 587 exists as an item, so this shows that the dynamic look-up answers null for an ordinary
    // item as well as for an unknown identifier.
    EXPECT_EQ(db::getDynamicItem(587), nullptr);
    EXPECT_EQ(db::getAlphaClone(99), nullptr);
}

TEST_F(GameDataQueries, AttributeValuesAndDefaults) {
    auto rifter = db::getItem(587);
    EXPECT_DOUBLE_EQ(*rifter->getAttribute("hp"), 350);
    EXPECT_DOUBLE_EQ(*rifter->getAttribute("maxVelocity"), 365);
    EXPECT_FALSE(rifter->getAttribute("damageMultiplier"));  // not stored: the default lives on the definition
    // The caller's fallback of -1 comes back, not the 1.0 that the attribute's definition holds as
    // its default.
    EXPECT_DOUBLE_EQ(rifter->getAttribute("damageMultiplier", -1), -1);
    EXPECT_EQ(rifter->attributes().size(), 5u);
    const auto& hp = *rifter->attributes().find(std::string_view("hp"))->second;
    EXPECT_EQ(hp.ID(), 9);
    EXPECT_EQ(hp.displayName(), "Structure Hitpoints");
    EXPECT_EQ(hp.unit()->name, "Length");

    auto cap = db::getAttributeInfo("maxLockedTargetsSkill");
    ASSERT_TRUE(cap);
    EXPECT_DOUBLE_EQ(*cap->defaultValue, 2);
    auto capped = db::getAttributeInfo(192);
    EXPECT_EQ(capped->maxAttributeID, 797);
    // Compares the optional itself with 1.0, so an empty one would fail here. The next line shows
    // that a missing default stays empty and does not turn into 0.
    EXPECT_EQ(db::getAttributeInfo("damageMultiplier")->defaultValue, 1.0);
    EXPECT_FALSE(db::getAttributeInfo("canFitShipGroup01")->defaultValue);
    EXPECT_EQ(db::getAttributeInfo("maxLockedTargets").get(), capped.get());
}

TEST_F(GameDataQueries, EffectsComeInIdentifierOrderAndByName) {
    auto gun = db::getItem(484);
    std::vector<std::string> names;
    // Collected by hand and not through a sorting helper, because the order is the subject:
    // projectileFired (34) has to come before fixtureActiveWeapon, whose identifier is far higher.
    for (const auto& e : gun->effects()) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"hiPower", "projectileFired", "turretFitted", "fixtureActiveWeapon"}));
    EXPECT_EQ(gun->effects().find("projectileFired")->ID, 34);
    EXPECT_FALSE(gun->effects().contains("loPower"));
    // Effects are shared records: the T2 gun's hiPower is the same object.
    EXPECT_EQ(db::getItem(2873)->effects().find("hiPower").get(), gun->effects().find("hiPower").get());
}

TEST_F(GameDataQueries, NameSearches) {
    struct Case {
        const char* text;
        std::vector<int> found;
    };
    // Blanks split the text into words that must all occur, whatever their case. "gatling" finds
    // four items; adding "autocannon" drops 47408, because "Glorified Decayed Gatling Mutaplasmid"
    // does not contain that word. The percent and underscore cases guard the escaping of SQL
    // wildcards: unescaped, "%" would match each name instead of 9101 alone.
    const Case cases[] = {
        {"gatling", {484, 2873, 47255, 47408}},
        {"GATLING autocannon", {484, 2873, 47255}},
        {"125mm*II", {2873}},         // a star matches any run of characters
        {"autocannon  i", {484, 2873, 47255}},  // two blanks give an empty word, which matches everything
        {"50%", {9101}},              // percent and underscore match only themselves
        {"Mk_2", {9101}},
        {"Pilot's", {9103}},
        {"Back\\slash", {9104}},
        {"'; DROP TABLE invtypes; --", {}},
        {"%", {9101}},
        {"_", {9101}},
        {"nothing like this", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(db::searchItems(c.text)), c.found) << c.text;
    EXPECT_TRUE(db::getItem(587)) << "the game data is intact";
    EXPECT_EQ(db::getItem("Pilot's Flask")->ID, 9103);
    // The quotes are treated as part of the name, so the condition inside the text is not run and
    // no row matches.
    EXPECT_EQ(db::getItem("' OR '1'='1"), nullptr);
}

TEST_F(GameDataQueries, NameSearchWithWhereAndJoin) {
    // The condition names a column of invcategories, which is why the join is passed along with
    // it. It removes 47408, which plain "gatling" finds but which is not a module.
    auto modules = db::searchItems("gatling", db::Column("invcategories.name") == std::string("Module"),
                                   {db::ItemJoin::GroupCategory});
    EXPECT_EQ(ids(modules), (std::vector<int>{484, 2873, 47255}));
    // The column belongs to invtypes itself, so no join is needed. This filter removes 47255 and
    // keeps 47408, the reverse of the category filter above.
    auto published = db::searchItems("gatling", db::Column("invtypes.published") == std::int64_t{1});
    EXPECT_EQ(ids(published), (std::vector<int>{484, 2873, 47408}));
    EXPECT_EQ(ids(db::searchSkills("frigate")), (std::vector<int>{3328, 3329}));
    EXPECT_EQ(ids(db::searchSkills("gun")), (std::vector<int>{3300}));
}

TEST_F(GameDataQueries, RegularExpressionSearches) {
    struct Case {
        std::vector<std::string> tokens;
        std::vector<int> found;
    };
    // An item must match all tokens, without regard to case. "^125mm" with "cannon i$" leaves 484,
    // because the name of 2873 ends in "II" and has no "cannon i" at its end. One invalid token
    // empties the whole result, even beside a valid one such as "gatling".
    const Case cases[] = {
        {{"auto.*ii$"}, {2873}},
        {{"^125mm", "cannon i$"}, {484}},
        {{"("}, {}},  // not a valid expression: matches nothing, no failure
        {{"gatling", "("}, {}},
        {{"'; DROP TABLE invtypes; --"}, {}},
        {{"50%"}, {9101}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(db::searchItemsRegex(c.tokens)), c.found) << c.tokens.front();
    EXPECT_TRUE(db::getItem(587));
}

TEST_F(GameDataQueries, SearchesStopAtOneHundred) {
    altrix::test::TempDir dir;
    auto path = dir / "big.db";
    altrix::test::buildGameDb(path);
    {
        // The inner scope ends this writing connection before db::open() reads the file. The
        // statement is declared after the database, so it is destroyed first, as SQLite needs.
        SQLite::Database file(path.string(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(file, "INSERT INTO invtypes (typeID, typeName, groupID) VALUES (?, ?, 55)");
        for (int i = 0; i < 150; ++i) {
            insert.bind(1, 100000 + i);
            insert.bind(2, "Filler Gun " + std::to_string(i));
            insert.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // without this the second round would fail.
            insert.reset();
        }
    }
    // The order matters: close the fixture's database, change the path, then open. The queries
    // below thus run on the new file.
    db::closeForTests();
    config::gamedata_connectionstring = path.string();
    db::open();
    // 150 rows match, and 100 come back. The regular expression search has to keep the same limit
    // as the text search.
    EXPECT_EQ(db::searchItems("filler").size(), 100u);
    EXPECT_EQ(db::searchItemsRegex({"^Filler"}).size(), 100u);
}

TEST_F(GameDataQueries, MarketTreeWithALoopEnds) {
    altrix::test::TempDir dir;
    auto path = dir / "loop.db";
    altrix::test::buildGameDb(path);
    {
        SQLite::Database file(path.string(), SQLite::OPEN_READWRITE);
        file.exec("UPDATE invmarketgroups SET parentGroupID = 11 WHERE marketGroupID = 9");  // 9 -> 10 -> 11 -> 9
    }
    db::closeForTests();
    config::gamedata_connectionstring = path.string();
    db::open();
    // From 10 the walk reaches its child 11, then 9, whose child is 10 again. Since 10 is already
    // in the set, the walk ends there; without that check it would go round for ever.
    EXPECT_EQ(db::getMarketTreeNodeIds({10}), (std::set<int>{9, 10, 11}));
}

TEST_F(GameDataQueries, GetItemsKeepsTheOrderAsked) {
    // 999999 is not in the database. It is left out without a null in its place, so the result can
    // be shorter than the request and positions in the two lists need not correspond.
    auto items = db::getItems({3300, 587, 999999, 484});
    std::vector<int> got;
    for (const auto& i : items) got.push_back(i->ID);
    EXPECT_EQ(got, (std::vector<int>{3300, 587, 484}));
    // Memo hits and new loads mix in the order asked.
    got.clear();
    for (const auto& i : db::getItems({484, 178, 3300})) got.push_back(i->ID);
    EXPECT_EQ(got, (std::vector<int>{484, 178, 3300}));
    // The item loaded again is the record already held from the first request.
    EXPECT_EQ(db::getItems({484}).front().get(), items.back().get());
    EXPECT_TRUE(db::getItems({}).empty());
}

TEST_F(GameDataQueries, VariationsAndCategoriesAndMarketTree) {
    // The item asked about is not part of its own variations: 484 gives 2873 and 47255.
    EXPECT_EQ(ids(db::getVariations({484})), (std::vector<int>{2873, 47255}));
    // 3300 has no variations, yet naming 255 in the second argument brings back the item itself.
    // The next two lines show that neither argument gives a result without the other.
    EXPECT_EQ(ids(db::getVariations({3300}, {255})), (std::vector<int>{3300}));
    EXPECT_TRUE(db::getVariations({3300}).empty());
    EXPECT_TRUE(db::getVariations({}, {255}).empty());
    EXPECT_EQ(ids(db::getVariations({484}, {}, db::Column("invtypes.metaGroupID") == std::int64_t{2})),
              (std::vector<int>{2873}));

    EXPECT_EQ(ids(db::getItemsByCategory("Skill")), (std::vector<int>{3300, 3328, 3329}));
    // The category can be given by name or by identifier, and the extra condition narrows the
    // three skills to the one whose race identifier is 8.
    EXPECT_EQ(ids(db::getItemsByCategory(16, db::Column("invtypes.raceID") == std::int64_t{8})),
              (std::vector<int>{3328}));
    EXPECT_TRUE(db::getItemsByCategory("No Such Category").empty());

    EXPECT_EQ(db::getMarketTreeNodeIds({9}), (std::set<int>{9, 10, 11}));
    // The answer holds the starting nodes as well as what lies below them: 4 adds 1361, while 11
    // has no children and adds itself.
    EXPECT_EQ(db::getMarketTreeNodeIds({4, 11}), (std::set<int>{4, 11, 1361}));
    EXPECT_TRUE(db::getMarketTreeNodeIds({}).empty());
}

TEST_F(GameDataQueries, DirectAttributeRequest) {
    auto rows = db::directAttributeRequest({std::int64_t{484}, std::int64_t{2873}}, {std::int64_t{30}, std::int64_t{64}});
    // Sorting makes the positions dependable. Tuples compare by type, then attribute, then value,
    // so two types and two attributes give four rows from (484, 30) up to (2873, 64).
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], std::make_tuple(484, 30, 4.0));
    EXPECT_EQ(rows[3], std::make_tuple(2873, 64, 2.6));
    try {
        // The identifier lists hold variants, so text gets past the compiler and has to be refused
        // at run time, even where it reads as a number.
        db::directAttributeRequest({std::int64_t{484}}, {std::string("30")});
        // FAIL() records the failure and returns from the test; it throws nothing, so the handler
        // below does not swallow it.
        FAIL() << "text attribute identifier accepted";
    } catch (const db::TypeError& e) {
        EXPECT_STREQ(e.what(), "All attrIDs must be integer");
    }
    try {
        db::directAttributeRequest({std::string("484")}, {std::int64_t{30}});
        FAIL() << "text type identifier accepted";
    } catch (const db::TypeError& e) {
        EXPECT_STREQ(e.what(), "All itemIDs must be integer");
    }
}

TEST_F(GameDataQueries, SmallTables) {
    EXPECT_EQ(db::getMetaData("client_build")->field_value, "2500000");
    EXPECT_EQ(db::getMetaData("nothing"), nullptr);
    EXPECT_EQ(db::getMetaGroups().size(), 3u);
    EXPECT_EQ(db::getAlphaCloneList().size(), 1u);
    auto clone = db::getAlphaClone(1);
    EXPECT_EQ(clone->getSkillLevel(3300), 4);
    // The level can be asked for by identifier or by item record. A skill the clone does not list
    // gives nullopt, as the next line shows, and not level 0.
    EXPECT_EQ(clone->getSkillLevel(*db::getItem("Minmatar Frigate")), 4);
    EXPECT_EQ(clone->getSkillLevel(3328), std::nullopt);
    auto sets = db::getAllImplantSets();
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0]->fullName(), "High-grade Ascendancy");
    EXPECT_EQ(sets[1]->fullName(), "Genolution Core Augmentation");
    EXPECT_EQ(db::getAbyssalTypes(), (std::set<int>{47255}));
}

TEST_F(GameDataQueries, ItemWithBaseItemAttributesIsADetachedMerge) {
    // Builds a new record from the attributes of 484 overlaid with those of 47255. Where both have
    // an attribute, the one of 47255 stays: 2.3 and not 2.2.
    auto mutated = db::getItemWithBaseItemAttribute(47255, 484);
    ASSERT_TRUE(mutated);
    EXPECT_DOUBLE_EQ(*mutated->getAttribute("power"), 4);             // its own
    EXPECT_DOUBLE_EQ(*mutated->getAttribute("damageMultiplier"), 2.3);  // its own wins over the base's 2.2
    EXPECT_DOUBLE_EQ(*mutated->getAttribute("speed"), 2500);          // from the base
    EXPECT_EQ(mutated->group()->ID, 55);
    auto plain = db::getItem(47255);
    EXPECT_NE(plain.get(), mutated.get());
    EXPECT_FALSE(plain->getAttribute("speed"));  // the session's record is unchanged
    // Equality looks at the kind of record and its identifier, so the two are equal although their
    // attributes differ.
    EXPECT_EQ(*plain, *mutated);
}

TEST(GameDataSessions, OnePerThread) {
    altrix::test::FixtureGameDb gamedb;
    auto* mine = &db::get_gamedata_session();
    EXPECT_EQ(mine, &db::get_gamedata_session());
    EXPECT_EQ(mine, &db::gamedata_session());
    auto rifter = db::getItem(587);

    db::GameDataSession* theirs = nullptr;
    db::GameDataSession* theirsAgain = nullptr;
    ItemPtr theirRifter;
    // The worker captures the locals by reference. They may be read after join(), which also makes
    // the worker's writes visible to this thread.
    std::thread worker([&] {
        theirs = &db::get_gamedata_session();
        theirsAgain = &db::get_gamedata_session();
        theirRifter = db::getItem("Rifter");
        theirRifter->group();
    });
    worker.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirs, theirsAgain);
    // Each thread's session holds its own record; they are equal.
    EXPECT_NE(theirRifter.get(), rifter.get());
    EXPECT_EQ(*theirRifter, *rifter);
}

TEST(GameDataLanguage, FrenchTextsFallBackToEnglish) {
    // Opens the same fixture with French as the language. The checks pair the shown text with the
    // unchanged English one: name against typeName for items, displayName against name for groups.
    altrix::test::FixtureGameDb gamedb("fr");
    auto rifter = db::getItem(587);
    EXPECT_EQ(rifter->name, "Rifter (FR)");
    EXPECT_EQ(rifter->typeName, "Rifter");
    EXPECT_EQ(rifter->description(), "Une frégate minmatar.");
    EXPECT_EQ(rifter->traits()->display, "<b>Bonus de frégate minmatar</b>");
    EXPECT_EQ(rifter->group()->displayName, "Frégate");
    EXPECT_EQ(rifter->group()->name, "Frigate");
    EXPECT_EQ(rifter->attributes().find(std::string_view("hp"))->second->displayName(), "Points de structure");
    // "mass" has no French text, so the English one is shown. The fallback works text by text: the
    // same item shows "hp" in French.
    EXPECT_EQ(rifter->attributes().find(std::string_view("mass"))->second->displayName(), "Mass");
    EXPECT_EQ(db::getMarketGroup(4)->name, "Vaisseaux");
    EXPECT_EQ(db::getMarketGroup(4)->description(), "Vaisseaux.");
    EXPECT_EQ(db::getMarketGroup(1361)->name, "Frigates");

    auto gun = db::getItem(484);  // an empty French name
    EXPECT_EQ(gun->name, "125mm Gatling AutoCannon I");
    EXPECT_EQ(gun->description(), "An autocannon.");
    EXPECT_EQ(db::getItem(2873)->name, "125mm Gatling AutoCannon II");  // no French name at all

    // Look-ups by name need the English name; searches use the shown one.
    EXPECT_EQ(db::getItem("Rifter (FR)"), nullptr);
    EXPECT_EQ(db::getItem("Rifter").get(), rifter.get());
    EXPECT_EQ(ids(db::searchItems("(FR)")), (std::vector<int>{587}));
    // 3300 is Gunnery in English; the search finds it by its French name.
    EXPECT_EQ(ids(db::searchItems("Artillerie")), (std::vector<int>{3300}));
    // 484 has an empty French name, so the expression is matched against the English text that is
    // shown in its place.
    EXPECT_EQ(ids(db::searchItemsRegex({"gatling autocannon i$"})), (std::vector<int>{484}));
}

}  // namespace
