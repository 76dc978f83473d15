/*
 * Checks damage patterns, which split damage over four types: the fixed built-in table, the
 * reading of names, the effective amounts against an item's resonances, and the way through text
 * and saved data. The first tests need no database and supply resonances through FakeItem. The
 * DamagePatternSaved tests each start on a fresh saved-data file from their fixture, so row counts
 * begin at zero. They call reopen() where a value has to be read from the file instead of from the
 * record already held.
 */
#include "morvast/saveddata/damagePattern.h"

#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/damagePatternText.h"
#include "tests/morvast/damagePatternFixture.h"

#include <gtest/gtest.h>

#include <set>

using namespace morvast;

namespace {

// An item whose modified attributes are just the given base values.
struct FakeItem : ItemAttrShortcut {
    explicit FakeItem(const std::vector<std::pair<std::string_view, double>>& values) {
        attrs.setOriginal(BaseValues::fromNames(values));
    }
    // The method is const but hands out a pointer to a changeable dictionary, which is why attrs
    // is mutable. The pointer leads into this object, so it must not outlive the item.
    ModifiedAttributeDict* itemModifiedAttributes() const override { return &attrs; }
    mutable ModifiedAttributeDict attrs;
};

// With one resonance for all four types the mix cancels out: any shares that add up to 1 give a
// divider equal to that resonance.
FakeItem uniformShield(double resonance) {
    return FakeItem({{"shieldEmDamageResonance", resonance},
                     {"shieldThermalDamageResonance", resonance},
                     {"shieldKineticDamageResonance", resonance},
                     {"shieldExplosiveDamageResonance", resonance}});
}

// Builds a pattern that is not stored yet, so it has no ID until it is saved. The constructor
// takes no name, hence the separate step; the amounts come in the same order as in a text line:
// EM, thermal, kinetic, explosive.
std::shared_ptr<DamagePattern> userPattern(std::string name, double em, double th, double ki, double ex) {
    auto p = std::make_shared<DamagePattern>(em, th, ki, ex);
    p->rawName = std::move(name);
    return p;
}

}  // namespace

// --- built-in table

TEST(DamagePatternBuiltins, TableHasEveryIdentifierInOrder) {
    const auto& list = DamagePattern::getBuiltinList();
    ASSERT_EQ(list.size(), 118u);
    std::set<std::string> fullNames;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Built-in IDs count down from -1, so index 0 is -1 and index 117 is -118. Stored patterns
        // have positive IDs, which keeps the two kinds apart. Inserting a row anywhere but at the
        // end would shift the IDs after it.
        EXPECT_EQ(list[i]->ID, -static_cast<int>(i) - 1);
        EXPECT_TRUE(list[i]->builtin);
        EXPECT_EQ(DamagePattern::getBuiltinById(*list[i]->ID), list[i]);
        fullNames.insert(list[i]->fullName());
    }
    EXPECT_EQ(fullNames.size(), list.size()) << "every built-in pattern has its own full name";
    // Zero, one step past the last row, and a positive ID lie outside -1 to -118 and give a null
    // pointer instead of an exception.
    EXPECT_EQ(DamagePattern::getBuiltinById(0), nullptr);
    EXPECT_EQ(DamagePattern::getBuiltinById(-119), nullptr);
    EXPECT_EQ(DamagePattern::getBuiltinById(3), nullptr);
    // The list is handed out by reference and is the same object on each call, so its patterns can
    // be compared by pointer.
    EXPECT_EQ(&DamagePattern::getBuiltinList(), &list);
}

TEST(DamagePatternBuiltins, RowsCarryTheirNamesAndAmounts) {
    struct Case {
        int id;
        std::string rawName;
        std::vector<std::string> hierarchy;
        std::string shortName;
        double em, th, ki, ex;
    };
    // A bar straight after the categories ends the category path, which keeps a tag such as [T2]
    // in the short name. Without it, [T2] would be read as one more category.
    const Case cases[] = {
        {-1, "Uniform", {}, "Uniform", 25, 25, 25, 25},
        {-2, "[Generic]EM", {"Generic"}, "EM", 1, 0, 0, 0},
        {-6, "[Frequency Crystals]|[T2] Aurora", {"Frequency Crystals"}, "[T2] Aurora", 5, 3, 0, 0},
        {-17, "[Frequency Crystals]|[T2] Conflagration", {"Frequency Crystals"}, "[T2] Conflagration", 7.7, 7.7, 0, 0},
        {-52, "[Projectile Ammo]|[T2] Hail", {"Projectile Ammo"}, "[T2] Hail", 0, 0, 3.3, 12.1},
        {-77, "[NPC][Burner][Team]Enyo", {"NPC", "Burner", "Team"}, "Enyo", 0, 147, 147, 0},
        {-97, "[NPC][Invasion][Triglavian Entities]Subcaps w/missiles 0% spool up",
         {"NPC", "Invasion", "Triglavian Entities"}, "Subcaps w/missiles 0% spool up", 367, 155, 367, 112},
        {-117, "[NPC]Sansha Incursion", {"NPC"}, "Sansha Incursion", 1682, 1347, 3678, 3678},
        {-118, "[NPC]Sleepers", {"NPC"}, "Sleepers", 1472, 1472, 1384, 1384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto p = DamagePattern::getBuiltinById(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), c.rawName);
        EXPECT_EQ(p->hierarchy(), c.hierarchy);
        EXPECT_EQ(p->shortName(), c.shortName);
        EXPECT_EQ(p->emAmount, c.em);
        EXPECT_EQ(p->thermalAmount, c.th);
        EXPECT_EQ(p->kineticAmount, c.ki);
        EXPECT_EQ(p->explosiveAmount, c.ex);
    }
    // The full name is put together from the parsed parts, so the separating bar is gone.
    EXPECT_EQ(DamagePattern::getBuiltinById(-6)->fullName(), "[Frequency Crystals][T2] Aurora");
    EXPECT_EQ(DamagePattern::getDefaultBuiltin(), DamagePattern::getBuiltinById(-1));
}

// --- names

TEST(DamagePatternNames, RawNamesReadAsCategoryPathAndShortName) {
    struct Case {
        std::string raw;
        std::vector<std::string> hierarchy;
        std::string shortName;
        std::string fullName;
    };
    // Blanks around the parts are trimmed, and text before a bracketed category is dropped, as in
    // "pre[A]post". A bar separates just once, where the name part begins: "[A]|[B]|[C]" keeps
    // "[B]|[C]" as its short name, and the bar in "[A]a|b" stays. An unclosed "[A" is an ordinary
    // name, but "]x[y]z" yields an empty category ahead of "y".
    const Case cases[] = {
        {"Uniform", {}, "Uniform", "Uniform"},
        {"", {}, "", ""},
        {"  [A]  x  ", {"A"}, "x", "[A]x"},
        {"[A][B]C", {"A", "B"}, "C", "[A][B]C"},
        {"[A] [B] C", {"A", "B"}, "C", "[A][B]C"},
        {"[A]|[T2] B", {"A"}, "[T2] B", "[A][T2] B"},
        {"|[T2] B", {}, "[T2] B", "[T2] B"},
        {"[A]|[B]|[C]", {"A"}, "[B]|[C]", "[A][B]|[C]"},
        {"[A]", {"A"}, "", "[A]"},
        {"[A", {}, "[A", "[A"},
        {"A]", {}, "A]", "A]"},
        {"]x[y]z", {"", "y"}, "z", "[][y]z"},
        {"pre[A]post", {"A"}, "post", "[A]post"},
        {"[A]a|b", {"A"}, "a|b", "[A]a|b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        DamagePattern p;
        p.rawName = c.raw;
        EXPECT_EQ(p.hierarchy(), c.hierarchy);
        EXPECT_EQ(p.shortName(), c.shortName);
        EXPECT_EQ(p.fullName(), c.fullName);
        // Parsing leaves the stored text alone, blanks and bars included; name() is also what
        // imports and look-ups match on.
        EXPECT_EQ(p.name(), c.raw);
    }
}

// --- construction, update, copies

TEST(DamagePatternRecord, ConstructionUpdateOneTypeAndCopy) {
    DamagePattern fresh;
    EXPECT_FALSE(fresh.ID);
    EXPECT_FALSE(fresh.builtin);
    EXPECT_EQ(fresh.amount("em") + fresh.amount("thermal") + fresh.amount("kinetic") + fresh.amount("explosive"), 100);

    // With two arguments, the kinetic and explosive amounts read 25 afterwards, their share of an
    // even split.
    fresh.update(1, 2);
    EXPECT_EQ(fresh.emAmount, 1);
    EXPECT_EQ(fresh.thermalAmount, 2);
    EXPECT_EQ(fresh.kineticAmount, 25);
    EXPECT_EQ(fresh.explosiveAmount, 25);

    auto kinetic = DamagePattern::oneType("kinetic");
    EXPECT_EQ(kinetic->kineticAmount, 100);
    EXPECT_EQ(kinetic->emAmount + kinetic->thermalAmount + kinetic->explosiveAmount, 0);
    EXPECT_EQ(DamagePattern::oneType("em", 7)->emAmount, 7);
    // An unknown type is an error, not a zero amount, and the spelling is exact: "em" is a type,
    // "EM" is not.
    EXPECT_THROW(DamagePattern::oneType("plasma"), std::invalid_argument);
    EXPECT_THROW(fresh.amount("EM"), std::invalid_argument);

    // Copying is how a built-in pattern becomes one that can be changed and stored: the copy drops
    // the ID and the built-in flag. The suffix goes on the raw name, so it ends up in the short
    // name and the category stays.
    auto copy = DamagePattern::getBuiltinById(-6)->copy();
    EXPECT_EQ(copy->name(), "[Frequency Crystals]|[T2] Aurora copy");
    EXPECT_EQ(copy->shortName(), "[T2] Aurora copy");
    EXPECT_FALSE(copy->builtin);
    EXPECT_FALSE(copy->ID);
    EXPECT_EQ(copy->emAmount, 5);
    EXPECT_EQ(copy->thermalAmount, 3);
}

// --- effective amounts

TEST(DamagePatternEffective, EffectiveAmountsFollowTheMixAndResonances) {
    auto item = uniformShield(0.5);
    auto uniform = DamagePattern::getDefaultBuiltin();
    // The amount is divided by the sum of share times resonance, here four times 0.25 * 0.5 = 0.5,
    // so 1000 becomes 2000.
    EXPECT_DOUBLE_EQ(uniform->effectivify(item, 1000, "shield"), 2000);

    // All zeros: total and divider count as 1, so the raw amount comes back.
    DamagePattern zeros(0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(zeros.effectivify(item, 1000, "shield"), 1000);

    // Only the shares matter; each type meets its own resonance.
    FakeItem mixed({{"shieldEmDamageResonance", 1.0}, {"shieldThermalDamageResonance", 0.8},
                    {"shieldKineticDamageResonance", 0.6}, {"shieldExplosiveDamageResonance", 0.5}});
    // Shares of 3 and 1 are 0.75 and 0.25, which gives a divider of 0.95 and about 105.3 for 100.
    // The scaled pattern has the same shares and must give the same result.
    DamagePattern emHeavy(3, 1, 0, 0);
    DamagePattern emHeavyScaled(300, 100, 0, 0);
    EXPECT_DOUBLE_EQ(emHeavy.effectivify(mixed, 100, "shield"), 100 / (0.75 * 1.0 + 0.25 * 0.8));
    EXPECT_DOUBLE_EQ(emHeavyScaled.effectivify(mixed, 100, "shield"), emHeavy.effectivify(mixed, 100, "shield"));

    // Hull resonances carry no layer prefix; an item without resonances leaves amounts as they are.
    FakeItem hull({{"emDamageResonance", 0.25}, {"thermalDamageResonance", 0.25},
                   {"kineticDamageResonance", 0.25}, {"explosiveDamageResonance", 0.25},
                   {"armorEmDamageResonance", 0.5}});
    // The hull reads the unprefixed names, 10 / 0.25 = 40, while the armor call on the same item
    // reads the armor value, 10 / 0.5 = 20.
    EXPECT_DOUBLE_EQ(uniform->effectivify(hull, 10, "hull"), 40);
    EXPECT_DOUBLE_EQ(DamagePattern::oneType("em")->effectivify(hull, 10, "armor"), 20);
    EXPECT_DOUBLE_EQ(uniform->effectivify(FakeItem({}), 10, "armor"), 10);
    // Layer names are a closed set: "structure" is refused, not treated as a layer without
    // resonances.
    EXPECT_THROW(uniform->effectivify(hull, 10, "structure"), std::invalid_argument);
}

TEST(DamagePatternEffective, EhpAndTank) {
    FakeItem ship({{"shieldCapacity", 1000}, {"armorHP", 500}, {"hp", 300},
                   {"shieldEmDamageResonance", 0.5}, {"shieldThermalDamageResonance", 0.5},
                   {"shieldKineticDamageResonance", 0.5}, {"shieldExplosiveDamageResonance", 0.5},
                   {"armorEmDamageResonance", 0.25}, {"armorThermalDamageResonance", 0.25},
                   {"armorKineticDamageResonance", 0.25}, {"armorExplosiveDamageResonance", 0.25},
                   {"emDamageResonance", 1}, {"thermalDamageResonance", 1},
                   {"kineticDamageResonance", 1}, {"explosiveDamageResonance", 1}});
    auto uniform = DamagePattern::getDefaultBuiltin();
    // Each layer is divided on its own: 1000 / 0.5, 500 / 0.25 and 300 / 1. The different
    // resonances reveal a layer that is read with another layer's values.
    auto ehp = uniform->calculateEhp(ship);
    EXPECT_DOUBLE_EQ(ehp.at("shield"), 2000);
    EXPECT_DOUBLE_EQ(ehp.at("armor"), 2000);
    EXPECT_DOUBLE_EQ(ehp.at("hull"), 300);
    EXPECT_EQ(ehp.size(), 3u);

    // Each key is tied to a layer, so both shield values are doubled, the three armor ones
    // multiplied by 4 and the hull one left as it is. A key that is not a kind of tank, such as
    // "capacitor", is left out of the result.
    auto tank = uniform->calculateEffectiveTank(ship, {{"passiveShield", 10}, {"shieldRepair", 20},
                                                       {"armorRepair", 5}, {"armorRepairPreSpool", 6},
                                                       {"armorRepairFullSpool", 7}, {"hullRepair", 3},
                                                       {"capacitor", 99}});
    EXPECT_EQ(tank.size(), 6u);
    EXPECT_FALSE(tank.count("capacitor"));
    EXPECT_DOUBLE_EQ(tank.at("passiveShield"), 20);
    EXPECT_DOUBLE_EQ(tank.at("shieldRepair"), 40);
    EXPECT_DOUBLE_EQ(tank.at("armorRepair"), 20);
    EXPECT_DOUBLE_EQ(tank.at("armorRepairPreSpool"), 24);
    EXPECT_DOUBLE_EQ(tank.at("armorRepairFullSpool"), 28);
    EXPECT_DOUBLE_EQ(tank.at("hullRepair"), 3);
}

// --- text export

TEST(DamagePatternText, ExportWritesHeaderAndWholeAmounts) {
    const std::string header =
        "# Exported from altrix\n"
        "#\n"
        "# Values are in following format:\n"
        "# DamageProfile = [name],[EM amount],[Thermal amount],[Kinetic amount],[Explosive amount]";
    // With no patterns the text is the bare header, without a line break at its end.
    EXPECT_EQ(DamagePattern::exportPatterns({}), header);

    // Amounts are cut toward zero, not rounded: 7.7 gives 7 and 0.9 gives 0. The odd values check
    // that -0.4 does not come out as "-0" and that 1e12, too large for a 32-bit integer, is
    // written with all its digits.
    std::vector<std::shared_ptr<DamagePattern>> patterns{userPattern("[Ammo]|[T2] Void", 0, 7.7, 7.7, 0),
                                                         userPattern("Mine", 1, 2, 3, 4),
                                                         userPattern("Tiny", -0.4, 0.9, 1e12, 0)};
    EXPECT_EQ(DamagePattern::exportPatterns(patterns),
              header +
                  "\n\n"
                  "DamageProfile = [Ammo]|[T2] Void,0,7,7,0\n"
                  "DamageProfile = Mine,1,2,3,4\n"
                  "DamageProfile = Tiny,0,0,1000000000000,0");
}

// --- text import and the saved data

class DamagePatternSaved : public altrix::test::SavedDataTest {};

TEST_F(DamagePatternSaved, ImportCreatesThenUpdatesByName) {
    auto first = DamagePattern::importPatterns("DamageProfile = Mine,1,2,3,4");
    ASSERT_EQ(first.records.size(), 1u);
    EXPECT_EQ(first.lines, 1);
    EXPECT_EQ(first.linesRead, 1);
    EXPECT_TRUE(first.errors.empty());
    auto mine = first.records[0];
    EXPECT_EQ(mine->name(), "Mine");
    // Import stores what it reads, so the record already has its ID.
    EXPECT_TRUE(mine->ID);
    EXPECT_FALSE(mine->builtin);

    auto second = DamagePattern::importPatterns("DamageProfile = Mine,5,6,7,8\n");
    ASSERT_EQ(second.records.size(), 1u);
    // The match is by name, and the result holds the very object from the first import, so whoever
    // holds that pointer sees the new amounts.
    EXPECT_EQ(second.records[0], mine) << "the stored pattern is updated, not duplicated";
    EXPECT_EQ(mine->emAmount, 5);
    EXPECT_EQ(mine->explosiveAmount, 8);
    EXPECT_EQ(countRows("damagePatterns"), 1);

    // A built-in name gives a user pattern; the built-in one stays as it is.
    auto uniform = DamagePattern::importPatterns("DamageProfile = Uniform,1,0,0,0");
    ASSERT_EQ(uniform.records.size(), 1u);
    EXPECT_FALSE(uniform.records[0]->builtin);
    // Names are matched against stored patterns, not the built-in table, so "Uniform" becomes a
    // new row with a positive ID.
    EXPECT_GT(*uniform.records[0]->ID, 0);
    EXPECT_EQ(DamagePattern::getDefaultBuiltin()->emAmount, 25);
    EXPECT_EQ(countRows("damagePatterns"), 2);
}

TEST_F(DamagePatternSaved, ImportLineKinds) {
    struct Case {
        const char* line;
        int counted;       // pattern lines seen
        bool read;         // gave a pattern
        const char* name;  // its name, when read
        double amounts[4];
        const char* errorPart;  // part of the error message, when not read
    };
    // The first "=" ends the keyword, so a name may contain more of them. A "#" cuts the rest of
    // the line wherever it stands, which leaves "Cut#" with no amounts at all. Blanks and a plus
    // sign are accepted and a fifth amount is ignored; fractions, negative, empty and oversized
    // amounts are refused. A faulty DamageProfile line still counts as a pattern line, while
    // another keyword or loose words give an error without being counted.
    const Case cases[] = {
        {"DamageProfile = Mine,1,2,3,4", 1, true, "Mine", {1, 2, 3, 4}, nullptr},
        {"  DamageProfile  =  Padded , +1 , 2 ,3,4,99", 1, true, "Padded", {1, 2, 3, 4}, nullptr},
        {"DamageProfile = Commented,1,2,3,4 # 9,9,9,9", 1, true, "Commented", {1, 2, 3, 4}, nullptr},
        {"DamageProfile = a=b,1,2,3,4", 1, true, "a=b", {1, 2, 3, 4}, nullptr},
        {"DamageProfile = [Cat]|[T2] X,0,0,0,0", 1, true, "[Cat]|[T2] X", {0, 0, 0, 0}, nullptr},
        {"DamageProfile = Three,1,2,3", 1, false, nullptr, {}, "only 3 of the four amounts"},
        {"DamageProfile = Word,1,2,3,x", 1, false, nullptr, {}, "explosive amount \"x\" is not a whole number"},
        {"DamageProfile = Half,1.5,2,3,4", 1, false, nullptr, {}, "EM amount \"1.5\" is not a whole number"},
        {"DamageProfile = Neg,1,-2,3,4", 1, false, nullptr, {}, "thermal amount \"-2\" is negative"},
        {"DamageProfile = Huge,1,2,99999999999999999999,4", 1, false, nullptr, {}, "too large"},
        {"DamageProfile = Blank,1,,3,4", 1, false, nullptr, {}, "thermal amount is empty"},
        {"DamageProfile = ,1,2,3,4", 1, false, nullptr, {}, "no name"},
        {"DamageProfile = Cut#,1,2,3,4", 1, false, nullptr, {}, "only 0 of the four amounts"},
        {"TargetProfile = Other,1,2,3,4", 0, false, nullptr, {}, "\"TargetProfile\" lines are not damage patterns"},
        {"just words", 0, false, nullptr, {}, "not a \"DamageProfile"},
        {"# DamageProfile = Comment,1,2,3,4", 0, false, nullptr, {}, nullptr},
        {"   \t ", 0, false, nullptr, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto result = DamagePattern::importPatterns(c.line);
        EXPECT_EQ(result.lines, c.counted);
        EXPECT_EQ(result.linesRead, c.read ? 1 : 0);
        if (c.read) {
            ASSERT_EQ(result.records.size(), 1u);
            const auto& p = *result.records[0];
            EXPECT_EQ(p.name(), c.name);
            EXPECT_EQ(p.emAmount, c.amounts[0]);
            EXPECT_EQ(p.thermalAmount, c.amounts[1]);
            EXPECT_EQ(p.kineticAmount, c.amounts[2]);
            EXPECT_EQ(p.explosiveAmount, c.amounts[3]);
            EXPECT_TRUE(result.errors.empty());
        } else {
            EXPECT_TRUE(result.records.empty());
        }
        // Comments and blank lines have neither a pattern nor an error part; for them the second
        // branch checks that they pass silently.
        if (c.errorPart) {
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_EQ(result.errors[0].line, 1);
            EXPECT_NE(result.errors[0].message.find(c.errorPart), std::string::npos) << result.errors[0].message;
        } else if (!c.read) {
            EXPECT_TRUE(result.errors.empty());
        }
    }
    // The cases share one database. Five of them are read, each under its own name, so five rows
    // show that refused lines stored nothing.
    EXPECT_EQ(countRows("damagePatterns"), 5);
}

TEST_F(DamagePatternSaved, MalformedLineIsReportedAndTheOthersImport) {
    // Windows line ends are part of the case: the carriage return must not reach the names, the
    // last amount or the error text.
    auto result = DamagePattern::importPatterns(
        "# my patterns\r\n"
        "DamageProfile = Good one,1,2,3,4\r\n"
        "\r\n"
        "DamageProfile = Broken,1,two,3,4\r\n"
        "DamageProfile = Good two,4,3,2,1\r\n");
    EXPECT_EQ(result.lines, 3);
    EXPECT_EQ(result.linesRead, 2);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0]->name(), "Good one");
    EXPECT_EQ(result.records[1]->name(), "Good two");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0].line, 4);
    EXPECT_EQ(result.errors[0].text, "DamageProfile = Broken,1,two,3,4");
    EXPECT_EQ(result.errors[0].message, "the thermal amount \"two\" is not a whole number");
    EXPECT_EQ(countRows("damagePatterns"), 2);
}

TEST_F(DamagePatternSaved, NameRepeatedInOneTextGivesOnePattern) {
    auto result = DamagePattern::importPatterns("DamageProfile = Twice,1,1,1,1\nDamageProfile = Twice,2,2,2,2");
    EXPECT_EQ(result.lines, 2);
    EXPECT_EQ(result.linesRead, 2);
    // Both lines are read, but the second updates the pattern made by the first, so the record is
    // listed once and the last amounts win.
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0]->emAmount, 2);
    EXPECT_EQ(countRows("damagePatterns"), 1);
}

TEST_F(DamagePatternSaved, ExportedTextImportsToTheSameRecords) {
    // The amounts are whole numbers because export drops fractions; 7.7 would come back as 7. The
    // names cover categories, the bar and an equals sign, the parts that parsing could split
    // wrongly.
    std::vector<std::shared_ptr<DamagePattern>> originals{
        userPattern("Plain", 1, 2, 3, 4), userPattern("[NPC][Burner]Mine", 0, 147, 147, 0),
        userPattern("[Ammo]|[T2] Void", 0, 7, 7, 0), userPattern("x = y", 100, 0, 0, 0),
        userPattern("Zeros", 0, 0, 0, 0)};
    auto text = DamagePattern::exportPatterns(originals);

    auto result = DamagePattern::importPatterns(text);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(result.lines, 5);
    ASSERT_EQ(result.records.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i]->name());
        const auto& read = *result.records[i];
        EXPECT_EQ(read.name(), originals[i]->name());
        EXPECT_EQ(read.hierarchy(), originals[i]->hierarchy());
        EXPECT_EQ(read.emAmount, originals[i]->emAmount);
        EXPECT_EQ(read.thermalAmount, originals[i]->thermalAmount);
        EXPECT_EQ(read.kineticAmount, originals[i]->kineticAmount);
        EXPECT_EQ(read.explosiveAmount, originals[i]->explosiveAmount);
    }
    // Exporting the imported records again must give the same text, which also checks their order.
    EXPECT_EQ(DamagePattern::exportPatterns(result.records), text);
}

TEST_F(DamagePatternSaved, SavedPatternLoadsBackWithStamps) {
    auto pattern = userPattern("[Cat]Saved", 1, 2, 3, 4);
    db::save(pattern);
    ASSERT_TRUE(pattern->ID);
    int id = *pattern->ID;
    EXPECT_TRUE(pattern->created);
    // The first save sets the creation stamp alone; the modification stamp appears with the first
    // save after a change.
    EXPECT_FALSE(pattern->modified);

    // Look-ups answer the held record itself.
    EXPECT_EQ(db::getDamagePattern(id), pattern);
    EXPECT_EQ(db::getDamagePattern("[Cat]Saved"), pattern);
    EXPECT_EQ(db::getDamagePattern(id, false), pattern);
    EXPECT_EQ(db::getDamagePattern("Other"), nullptr);
    EXPECT_EQ(db::getDamagePattern(id + 100), nullptr);

    pattern->update(9, 8, 7, 6);
    db::save(pattern);
    EXPECT_TRUE(pattern->modified);
    auto created = *pattern->created;
    // The creation stamp is copied first, then the pointer is dropped, so that after reopen() the
    // values below can come only from the file.
    pattern.reset();

    reopen();
    auto loaded = db::getDamagePattern(id);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name(), "[Cat]Saved");
    EXPECT_EQ(loaded->emAmount, 9);
    EXPECT_EQ(loaded->thermalAmount, 8);
    EXPECT_EQ(loaded->kineticAmount, 7);
    EXPECT_EQ(loaded->explosiveAmount, 6);
    EXPECT_FALSE(loaded->builtin);
    EXPECT_EQ(loaded->created, created);
    EXPECT_TRUE(loaded->modified);
    // The length is 10 for the date, 1 for the blank, 8 for the time, 1 for the point and 6 for
    // the fraction. That puts the blank at index 10 and the point at index 19.
    ASSERT_EQ(created.size(), 26u);  // YYYY-MM-DD HH:MM:SS.ffffff
    EXPECT_EQ(created[10], ' ');
    EXPECT_EQ(created[19], '.');

    auto list = db::getDamagePatternList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], loaded);

    db::remove(loaded);
    EXPECT_EQ(countRows("damagePatterns"), 0);
    // The local pointer still holds the object, yet look-ups must no longer answer it once its row
    // is gone.
    EXPECT_EQ(db::getDamagePattern(id), nullptr);
    EXPECT_TRUE(db::getDamagePatternList().empty());
}

TEST_F(DamagePatternSaved, RolledBackInsertIsWrittenAgainOnTheNextSave) {
    auto pattern = userPattern("Again", 1, 2, 3, 4);
    db::add(pattern);
    // The flush writes the row inside the open transaction, which is what gives the pattern its ID
    // before anything is committed.
    db::flush();
    ASSERT_TRUE(pattern->ID);
    db::rollback();
    EXPECT_EQ(countRows("damagePatterns"), 0);

    // The object outlives the rollback while its row does not. Saving has to insert it again; an
    // update would find no row to change.
    db::save(pattern);
    EXPECT_EQ(countRows("damagePatterns"), 1);
    pattern.reset();
    reopen();
    auto list = db::getDamagePatternList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->name(), "Again");
}

TEST_F(DamagePatternSaved, BuiltinPatternsAreNeverStored) {
    auto fake = std::make_shared<DamagePattern>();
    // The flag alone marks the record as read-only: this object is not from the built-in table and
    // has no ID, yet saving it throws before a row is written.
    fake->builtin = true;
    fake->rawName = "Uniform";
    EXPECT_THROW(db::save(fake), db::ReadOnlyException);
    EXPECT_EQ(countRows("damagePatterns"), 0);
}
