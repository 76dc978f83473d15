// The game-data records: derived values, relations and unit conversions.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "tests/support/fixtureGameDb.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace morvast;
using namespace morvast::gamedata;

namespace {

// Makes an item that belongs to no session, with the name alone filled in. The short and custom
// names are derived from that, so these tests run without a database.
Item named(const std::string& name) {
    Item item;
    item.name = name;
    return item;
}

TEST(GameDataRecordsOffline, ShortNames) {
    struct Case {
        const char* name;
        std::size_t limit;
        const char* shortName;
    };
    const Case cases[] = {
        {"Large Shield Extender II", 12, "LSEI"},
        {"Rifter", 12, "Rifter"},
        {"Twelve chars", 12, "Twelve chars"},            // exactly at the limit
        {"Thirteen char", 12, "TC"},
        {"Supercalifragilistic", 12, "Supercalifragilistic"},  // a single word of any length
        {"large  shield extender", 12, "LSE"},           // empty words add nothing
        {"Large Shield Extender II", 30, "Large Shield Extender II"},
        {"Éclat de bouclier géant", 12, "ÉDBG"},
    };
    // Initials replace a name only when it is longer than the limit and has more than one word.
    // "Large Shield Extender II" has 24 characters: at limit 12 it becomes "LSEI", at 30 it stays
    // whole. Initials are upper-cased, and "É" must survive as one character, not as its first
    // UTF-8 byte.
    for (const auto& c : cases) EXPECT_EQ(named(c.name).getShortName(c.limit), c.shortName) << c.name;
    // Both occurrences of the word are replaced, not just the first.
    EXPECT_EQ(named("Caustic Caustic Crystal").customName(), "Tachyon Tachyon Crystal");
}

TEST(GameDataRecordsOffline, EqualityByKindAndIdentifier) {
    Item a, b;
    a.ID = b.ID = 25;
    Group g;
    g.ID = 25;
    EXPECT_EQ(a, b);
    // The casts select the comparison of the common base, where records of different classes can
    // meet. The shared number 25 is not enough; the class has to agree as well.
    EXPECT_FALSE(static_cast<const EqBase&>(a) == static_cast<const EqBase&>(g));
    b.ID = 26;
    EXPECT_FALSE(a == b);
    // The hash takes in the class too, so an item and a group numbered 25 give two different
    // values.
    std::unordered_set<std::size_t> hashes{EqBaseHash{}(a), EqBaseHash{}(g)};
    EXPECT_EQ(hashes.size(), 2u);
    // Records without an identifier compare equal within their class.
    MetaData m1, m2;
    m1.field_name = "x";
    // Equal although one field_name is set and the other is not: contents take no part in the
    // comparison.
    EXPECT_EQ(m1, m2);
}

TEST(GameDataRecordsOffline, UnitConversions) {
    struct Case {
        const char* unit;
        double value;
        DisplayValue shown;
        std::string unitText;
    };
    // Modifier percentages show the distance from 1 with a sign: 1.5 gives "+50" and 0.925 gives
    // "-7.50". The text for 1.05 keeps its decimals; unlike 1.5, that number has no exact binary
    // form. The inverse percentage is taken from 1, so 0.75 shows as 25.
    const Case cases[] = {
        {"Modifier Percent", 1.5, std::string("+50"), "%"},
        {"Modifier Percent", 0.925, std::string("-7.50"), "%"},
        {"Modifier Percent", 1.05, std::string("+5.00"), "%"},
        {"Inverse Absolute Percent", 0.75, 25.0, "%"},
        {"Absolute Percent", 0.5, 50.0, "%"},
        {"Milliseconds", 2500, 2.5, "%"},
        {"Sizeclass", 2, std::string("Medium"), ""},
        {"Sizeclass", 4, std::string("X-Large"), ""},
        {"Boolean", 0, std::string("No"), ""},
        {"Boolean", 1, std::string("Yes"), ""},
        {"Volume", 5, 5.0, "m\u00b3"},
        {"Length", 7, 7.0, "%"},  // no conversion: unchanged
    };
    for (const auto& c : cases) {
        Unit u;
        u.name = c.unit;
        // Each case starts with "%" as its unit text, which makes the three outcomes visible: kept
        // as it is, emptied for sizes and booleans, or replaced by the cubic metre sign for
        // volumes.
        u.displayName = "%";
        auto [shown, text] = u.PreformatValue(c.value);
        EXPECT_EQ(shown, c.shown) << c.unit << " " << c.value;
        EXPECT_EQ(text, c.unitText) << c.unit;
    }
    Unit percent;
    percent.name = "Modifier Percent";
    // Gives the plain number where PreformatValue gives signed text. ComplicateValue on the next
    // line goes the other way, from 25 back to 1.25.
    EXPECT_DOUBLE_EQ(std::get<double>(percent.SimplifyValue(1.25)), 25);
    EXPECT_DOUBLE_EQ(*percent.ComplicateValue(25.0), 1.25);
    Unit inverse;
    inverse.name = "Inversed Modifier Percent";
    // The inverse unit subtracts: 1 - 25 / 100 = 0.75.
    EXPECT_DOUBLE_EQ(*inverse.ComplicateValue(25.0), 0.75);
    Unit ms;
    ms.name = "Milliseconds";
    EXPECT_DOUBLE_EQ(*ms.ComplicateValue(2.5), 2500);
    Unit boolean;
    boolean.name = "Boolean";
    // 2 counts as true, so the conversion does not depend on the value being exactly 1.
    EXPECT_EQ(boolean.SimplifyValue(2), DisplayValue(true));
    EXPECT_EQ(boolean.ComplicateValue(std::string("Yes")), 1.0);
    EXPECT_EQ(boolean.ComplicateValue(std::string("No")), 0.0);
    Unit bare;  // outside the database: no name, values unchanged
    EXPECT_EQ(bare.PreformatValue(3), (std::pair<DisplayValue, std::string>(3.0, "")));
}

// Opens the fixture database for the tests that follow relations from one record to another, or
// that need names behind identifiers.
class GameDataRecords : public ::testing::Test {
protected:
    altrix::test::FixtureGameDb gamedb;
};

TEST_F(GameDataRecords, IdentifierUnitsNameWhatTheyPointAt) {
    struct Case {
        const char* unit;
        double value;
        const char* text;
    };
    // A known identifier is shown as its name with the number in brackets. When nothing has that
    // number, as with 12345, 4242 or 0, the number stands alone and the text has no gap or error
    // mark.
    const Case cases[] = {
        {"typeID", 3300, "Gunnery (3300)"},  {"typeID", 12345, "12345"},
        {"groupID", 25, "Frigate (25)"},     {"attributeID", 37, "Maxvelocity (37)"},
        {"attributeID", 0, "0"},             {"attributeID", 4242, "4242"},
    };
    for (const auto& c : cases) {
        Unit u;
        u.name = c.unit;
        EXPECT_EQ(u.PreformatValue(c.value), (std::pair<DisplayValue, std::string>(std::string(c.text), "")))
            << c.unit << " " << c.value;
    }
    auto unit = db::getAttributeInfo("requiredSkill1")->unit();
    EXPECT_EQ(unit->name, "typeID");
    // The way back from such a text is not offered: the result is empty, although the number could
    // be read from the brackets.
    EXPECT_FALSE(unit->ComplicateValue(std::string("Gunnery (3300)")));
}

TEST_F(GameDataRecords, RequiredSkills) {
    auto t1 = db::getItem(484), t2 = db::getItem(2873), gunnery = db::getItem("Gunnery");
    // Asserted and not just expected, because the following lines index the first element.
    ASSERT_EQ(t2->requiredSkills().size(), 1u);
    EXPECT_EQ(t2->requiredSkills()[0].first.get(), gunnery.get());
    EXPECT_EQ(t2->requiredSkills()[0].second, 5);
    EXPECT_TRUE(t2->requiresSkill("Gunnery", 5));
    // 484 needs the skill at level 1, so the question with level 5 fails; the next line asks
    // without a level and holds.
    EXPECT_FALSE(t1->requiresSkill("Gunnery", 5));
    EXPECT_TRUE(t1->requiresSkill("Gunnery"));
    EXPECT_TRUE(t1->requiresSkill(3300, 1));
    EXPECT_TRUE(t1->requiresSkill(*gunnery));
    // The database is open in English here, so the French name of the same skill finds no match.
    EXPECT_FALSE(t1->requiresSkill("Artillerie"));
    EXPECT_FALSE(db::getItem(178)->requiresSkill("Gunnery"));

    std::vector<std::pair<int, int>> needs;
    // The reverse relation, with the level each item asks for. The list is compared unsorted, so
    // its order is part of the check.
    for (const auto& [item, level] : gunnery->requiredFor()) needs.emplace_back(item->ID, level);
    EXPECT_EQ(needs, (std::vector<std::pair<int, int>>{{484, 1}, {2873, 5}}));
}

TEST_F(GameDataRecords, Races) {
    struct Case {
        int typeID;
        std::optional<std::string> race;
    };
    const Case cases[] = {
        {9001, "angel"},     // skill races 2 then 8
        {9002, "serpentis"}, // 8 then 2
        {9003, "caldari"},   // the faction wins over the race identifier
        {587, "minmatar"},   // from its skill
        {3329, "minmatar"},  // from its own race identifier
        {484, std::nullopt}, // a skill race of 0 counts for nothing
    };
    // The first two cases hold the same pair of skill races, 2 and 8, in opposite order and expect
    // different answers. Code that collected the races into a set would lose that difference.
    for (const auto& c : cases) EXPECT_EQ(db::getItem(c.typeID)->race(), c.race) << c.typeID;
}

TEST_F(GameDataRecords, CategoryTests) {
    auto rifter = db::getItem(587), gun = db::getItem(484), ammo = db::getItem(178), drone = db::getItem(2203),
         booster = db::getItem(10151), implant = db::getItem(13219), mutaplasmid = db::getItem(47408);
    EXPECT_FALSE(rifter->isModule());
    EXPECT_TRUE(gun->isModule());
    EXPECT_TRUE(ammo->isCharge());
    EXPECT_TRUE(drone->isDrone());
    // Boosters and implants are kept apart in both directions, so each kind is tested against the
    // other as well.
    EXPECT_TRUE(booster->isBooster());
    EXPECT_FALSE(booster->isImplant());
    EXPECT_TRUE(implant->isImplant());
    EXPECT_FALSE(implant->isBooster());
    EXPECT_TRUE(mutaplasmid->isCommodity());
    EXPECT_FALSE(gun->isStandup());
    EXPECT_TRUE(drone->assistive());
    EXPECT_FALSE(drone->offensive());
    EXPECT_TRUE(gun->offensive());
    EXPECT_TRUE(db::getItem(47255)->isAbyssal());
    EXPECT_FALSE(gun->isAbyssal());
}

TEST_F(GameDataRecords, RelationsLoadOnceAndAnswerTheSessionsRecords) {
    auto rifter = db::getItem(587);
    EXPECT_EQ(rifter->group().get(), rifter->group().get());
    EXPECT_EQ(rifter->group().get(), db::getGroup(25).get());
    // Follows two relations in a row, from the item to its market group and on to that group's
    // parent.
    EXPECT_EQ(rifter->marketGroup()->parent()->name, "Ships");
    EXPECT_EQ(rifter->description(), "A Minmatar frigate.");
    ASSERT_TRUE(rifter->traits());
    EXPECT_EQ(rifter->traits()->display, "<b>Minmatar Frigate bonuses</b>");
    EXPECT_EQ(db::getItem(484)->traits(), nullptr);

    auto gun = db::getItem(484);
    // Collected without sorting, so the order of the variations is checked too. The parent is not
    // among its own children and, as the line with nullptr shows, has no parent itself.
    std::vector<int> children;
    for (const auto& c : gun->varChildren()) children.push_back(c->ID);
    EXPECT_EQ(children, (std::vector<int>{2873, 47255}));
    EXPECT_EQ(db::getItem(2873)->varParent().get(), gun.get());
    EXPECT_EQ(gun->varParent(), nullptr);

    auto group = db::getGroup("Projectile Weapon");
    EXPECT_EQ(group->items().size(), 5u);
    EXPECT_EQ(group->category()->name, "Module");
    EXPECT_EQ(db::getCategory("Skill")->groups().size(), 2u);
    auto turrets = db::getMarketGroup(10);
    EXPECT_EQ(turrets->children().size(), 1u);
    EXPECT_EQ(turrets->children()[0]->items().size(), 2u);
    // The text ends in the object's address, which changes from run to run, so the test looks for
    // the part before it.
    EXPECT_NE(turrets->repr().find("MarketGroup(ID=10, name=Turrets & Launchers, parent=Ship Equipment) at 0x"),
              std::string::npos);
    EXPECT_NE(db::getMarketGroup(9)->repr().find("parent=None"), std::string::npos);
    EXPECT_EQ(db::getMetaGroup(2)->items().size(), 2u);
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    EXPECT_EQ(rifter->repr().rfind("Item(ID=587, name=Rifter, display=Rifter) at 0x", 0), 0u);
}

TEST_F(GameDataRecords, Mutaplasmids) {
    auto decayed = db::getMutaplasmid(47408);
    ASSERT_TRUE(decayed);
    EXPECT_EQ(decayed->item()->name, "Glorified Decayed Gatling Mutaplasmid");
    EXPECT_EQ(decayed->resultingItem()->ID, 47255);
    // Traced on the name above, "Glorified Decayed Gatling Mutaplasmid": the first word shrinks to
    // "Gl.", the second stays, and the last two are dropped.
    EXPECT_EQ(decayed->shortName(), "Gl. Decayed");
    EXPECT_EQ(db::getMutaplasmid(47409)->shortName(), "Exigent Firepower");
    ASSERT_EQ(decayed->attributes().size(), 2u);
    const auto& power = decayed->attributes()[0];
    EXPECT_EQ(power.name(), "power");
    EXPECT_DOUBLE_EQ(power.min, 0.8);
    EXPECT_DOUBLE_EQ(power.max, 1.3);
    EXPECT_EQ(decayed->attributes()[1].displayName(), "Damage Modifier");
    EXPECT_EQ(decayed->applicableItems().size(), 2u);
    auto gun = db::getItem(484);
    // The relation also has to work from the item's side and lead back to the same mutaplasmid
    // record.
    ASSERT_EQ(gun->mutaplasmids().size(), 1u);
    EXPECT_EQ(gun->mutaplasmids()[0].get(), decayed.get());
    // Filled by hand and not loaded from the database, the link still finds the session's
    // mutaplasmid through its typeID.
    DynamicItemItem link;
    link.typeID = 47408;
    link.applicableTypeID = 484;
    EXPECT_EQ(link.mutaplasmid().get(), decayed.get());
}

}  // namespace
