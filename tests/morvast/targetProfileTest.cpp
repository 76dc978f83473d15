/*
 * Checks target profiles: four resists kept as fractions from 0 to 1, with optional speed,
 * signature radius, radius and hit points. The stored optionals are raw, while the accessors read
 * an empty speed or radius as 0 and an empty signature radius or hit points as infinity. Built-in
 * profiles come from a fixed list under negative identifiers and need no database. Importing text
 * writes user profiles straight to the saved data, so those tests run on a database fixture and
 * count the rows of targetResists. The text gives resists in percent with one decimal, which
 * limits what survives an export and import.
 */
#include "morvast/saveddata/targetProfile.h"

#include "morvast/db/saveddata/profileQueries.h"
#include "tests/morvast/damagePatternFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace morvast;

namespace {

// What an unset signature radius or unset hit points read as. Two infinities compare equal, so
// EXPECT_EQ works on it.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Makes a profile that is not saved. The name is set separately because the values do not include
// one; trailing values left out of the braces keep their defaults, which are empty for speed,
// signature radius, radius and hit points.
std::shared_ptr<TargetProfile> userProfile(std::string name, const TargetProfile::Values& values) {
    auto p = std::make_shared<TargetProfile>(values);
    p->rawName = std::move(name);
    return p;
}

}  // namespace

// --- built-in table

TEST(TargetProfileBuiltins, TableHasEveryIdentifierInOrder) {
    const auto& list = TargetProfile::getBuiltinList();
    ASSERT_EQ(list.size(), 195u);
    std::set<std::string> fullNames;
    int withMotion = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The identifier follows from the position: index 0 is -1 and index 194 is -195. Inserting
        // a profile in the middle of the table would renumber those after it.
        EXPECT_EQ(list[i]->ID, -static_cast<int>(i) - 1);
        EXPECT_TRUE(list[i]->builtin);
        EXPECT_EQ(TargetProfile::getBuiltinById(*list[i]->ID), list[i]);
        EXPECT_EQ(list[i]->hp(), kInf);
        for (double r : {list[i]->emAmount, list[i]->thermalAmount, list[i]->kineticAmount, list[i]->explosiveAmount}) {
            EXPECT_GE(r, 0);
            EXPECT_LE(r, 1);
        }
        // Tests the stored optional, not maxVelocity(), which reads 0 for an unset speed and so
        // could not tell the two apart.
        if (list[i]->storedMaxVelocity) ++withMotion;
        fullNames.insert(list[i]->fullName());
    }
    EXPECT_EQ(withMotion, 18);
    EXPECT_EQ(fullNames.size(), list.size()) << "every built-in profile has its own full name";
    // Just outside both ends of the range: 0 belongs to the ideal target, which this lookup does
    // not return, and -196 is one past the last entry.
    EXPECT_EQ(TargetProfile::getBuiltinById(0), nullptr);
    EXPECT_EQ(TargetProfile::getBuiltinById(-196), nullptr);
}

TEST(TargetProfileBuiltins, RowsCarryTheirNamesAndValues) {
    struct Case {
        int id;
        std::string rawName;
        double em, th, ki, ex;
        double speed, signature, radius;
    };
    // Samples from the whole table, with each computed Abyssal series checked at several places.
    // For example, -84 is -63 - 7*3 - 0, the Drones of group 3, and -170 is -154 - 3*5 - 1, the
    // Sansha of group 5. Rows without motion values expect what the accessors return for unset
    // ones: speed 0, infinite signature radius, radius 0.
    const Case cases[] = {
        {-1, "Uniform (25%)", 0.25, 0.25, 0.25, 0.25, 0, kInf, 0},
        {-9, "[T1 Resist]Armor (+T2 DCU)", 0.575, 0.532, 0.363, 0.235, 0, kInf, 0},
        {-14, "[T2 Resist]Caldari (Armor)", 0.5, 0.8625, 0.625, 0.1, 0, kInf, 0},
        {-40, "[NPC][Burner][Team]Enyo", 0.575, 0.724, 0.862, 0.235, 1020, 37, 39},
        {-47, "[NPC][Burner][Team]Inquisitor", 0.681, 0.586, 0.522, 0.49, 920, 29, 20.5},
        {-57, "[NPC][Burner]Mantis", 0.6, 0.52, 0.71, 0.71, 900, 25, 35},
        {-62, "[NPC][Invasion]Minmatar EDENCOM Entities", 0.62, 0.422, 0.355, 0.399, 0, kInf, 0},
        // Abyssal: -63 - 7k - j for Drones..All, -154 - 3k - j for Concord, Sansha, Angel.
        {-63, "[NPC][Abyssal][Dark Matter All Tiers]Drones", 0.439, 0.522, 0.529, 0.435, 0, kInf, 0},
        {-69, "[NPC][Abyssal][Dark Matter All Tiers]All", 0.508, 0.474, 0.495, 0.488, 0, kInf, 0},
        {-70, "[NPC][Abyssal][Electrical T0/T1/T2]Drones", 0.323, 0.522, 0.529, 0.435, 0, kInf, 0},
        {-84, "[NPC][Abyssal][Electrical T4/T5/T6]Drones", 0.193, 0.522, 0.529, 0.435, 0, kInf, 0},
        {-79, "[NPC][Abyssal][Electrical T3 (Some T5 Rooms)]Seeker", 0, 0.082, 0.082, 0.0822, 0, kInf, 0},
        {-118, "[NPC][Abyssal][Exotic T0/T1/T2]All", 0.508, 0.474, 0.359, 0.488, 0, kInf, 0},
        {-153, "[NPC][Abyssal][Gamma T4/T5/T6]All", 0.493, 0.468, 0.492, 0.196, 0, kInf, 0},
        {-154, "[NPC][Abyssal][Dark Matter All Tiers]Concord", 0.324, 0.318, 0.369, 0.372, 0, kInf, 0},
        {-170, "[NPC][Abyssal][Firestorm T3 (Some T5 Rooms)]Sansha", 0.148, 0.14, 0.329, 0.328, 0, kInf, 0},
        {-192, "[NPC][Abyssal][Gamma T4/T5/T6]Angel", 0.59, 0.528, 0.477, 0.126, 0, kInf, 0},
        {-193, "[NPC][Invasion]Drifter Entities", 0.128, 0.375, 0.383, 0.383, 0, kInf, 0},
        {-195, "[NPC][Invasion]Sleeper Entities", 0.563, 0.563, 0.563, 0.563, 0, kInf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto p = TargetProfile::getBuiltinById(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), c.rawName);
        // Exact equality holds because the table gives these same fractions. Values computed from
        // percentages could differ in the last bit.
        EXPECT_EQ(p->emAmount, c.em);
        EXPECT_EQ(p->thermalAmount, c.th);
        EXPECT_EQ(p->kineticAmount, c.ki);
        EXPECT_EQ(p->explosiveAmount, c.ex);
        EXPECT_EQ(p->maxVelocity(), c.speed);
        EXPECT_EQ(p->signatureRadius(), c.signature);
        EXPECT_EQ(p->radius(), c.radius);
    }
    auto tier = TargetProfile::getBuiltinById(-170);
    // Each bracketed part at the front of the raw name is one level of the hierarchy, and the text
    // after the last bracket is the short name.
    EXPECT_EQ(tier->hierarchy(), (std::vector<std::string>{"NPC", "Abyssal", "Firestorm T3 (Some T5 Rooms)"}));
    EXPECT_EQ(tier->shortName(), "Sansha");
}

TEST(TargetProfileBuiltins, IdealTarget) {
    auto ideal = TargetProfile::getIdeal();
    // Repeated calls return one shared object, so callers can recognise the ideal target by
    // comparing pointers.
    EXPECT_EQ(ideal, TargetProfile::getIdeal());
    EXPECT_EQ(ideal->ID, 0);
    EXPECT_EQ(ideal->name(), "Ideal Target");
    EXPECT_TRUE(ideal->builtin);
    EXPECT_EQ(ideal->emAmount + ideal->thermalAmount + ideal->kineticAmount + ideal->explosiveAmount, 0);
    EXPECT_EQ(ideal->maxVelocity(), 0);
    EXPECT_EQ(ideal->signatureRadius(), kInf);
    EXPECT_EQ(ideal->radius(), 0);
    EXPECT_EQ(ideal->hp(), kInf);
}

// --- the record

TEST(TargetProfileRecord, OptionalValuesReadAndWriteThroughProperties) {
    struct Case {
        std::optional<double> stored;
        double readSignature;  // signatureRadius and hp read alike
    };
    // Empty and -1 both mean unlimited, but 0 is a real value and must stay 0, so the accessors
    // cannot simply treat a zero as unset.
    for (const auto& c : {Case{std::nullopt, kInf}, Case{-1.0, kInf}, Case{0.0, 0}, Case{125.5, 125.5},
                          Case{kInf, kInf}}) {
        TargetProfile p;
        p.storedSignatureRadius = c.stored;
        p.storedHp = c.stored;
        EXPECT_EQ(p.signatureRadius(), c.readSignature);
        EXPECT_EQ(p.hp(), c.readSignature);
    }
    TargetProfile p;
    EXPECT_EQ(p.maxVelocity(), 0);
    EXPECT_EQ(p.radius(), 0);
    p.setMaxVelocity(250);
    p.setRadius(40);
    p.setSignatureRadius(kInf);
    p.setHp(kInf);
    EXPECT_EQ(p.storedMaxVelocity, 250);
    EXPECT_EQ(p.storedRadius, 40);
    EXPECT_FALSE(p.storedSignatureRadius) << "an infinite value is stored as empty";
    EXPECT_FALSE(p.storedHp);
    // The setter empties only the infinite value. A -1 is stored as it is and becomes infinite on
    // reading.
    p.setSignatureRadius(-1.0);
    EXPECT_EQ(p.storedSignatureRadius, -1.0);
    EXPECT_EQ(p.signatureRadius(), kInf);
}

TEST(TargetProfileRecord, ConstructionUpdateAndCopy) {
    // The constructor stores what it is given, an infinite signature radius included.
    TargetProfile given(0.1, 0.2, 0.3, 0.4, 100, kInf, 50, 3000);
    EXPECT_EQ(given.storedSignatureRadius, kInf);
    EXPECT_EQ(given.signatureRadius(), kInf);
    EXPECT_EQ(given.hp(), 3000);
    EXPECT_EQ(given.resist("kinetic"), 0.3);
    // The names of the damage types are matched exactly, in lower case, and an unknown one throws.
    EXPECT_THROW(given.resist("Kinetic"), std::invalid_argument);
    EXPECT_FALSE(given.builtin);
    EXPECT_FALSE(given.ID);

    given.rawName = "[Mine]Target";
    // The copy keeps the category in brackets and adds " copy" to the end of the name.
    auto copy = given.copy();
    EXPECT_EQ(copy->name(), "[Mine]Target copy");
    EXPECT_EQ(copy->explosiveAmount, 0.4);
    EXPECT_EQ(copy->storedMaxVelocity, 100);
    EXPECT_EQ(copy->storedSignatureRadius, kInf);
    EXPECT_EQ(copy->storedRadius, 50);
    EXPECT_FALSE(copy->storedHp) << "hit points are not copied";
    EXPECT_FALSE(copy->builtin);

    // An update replaces the whole set of values and does not merge: whatever the braces leave out
    // returns to its default, so the thermal resist drops from 0.2 to 0 and the optionals become
    // empty.
    given.update({.emAmount = 0.5});
    EXPECT_EQ(given.emAmount, 0.5);
    EXPECT_EQ(given.thermalAmount, 0);
    EXPECT_FALSE(given.storedMaxVelocity);
    EXPECT_FALSE(given.storedSignatureRadius);
    EXPECT_FALSE(given.storedRadius);
    EXPECT_FALSE(given.storedHp);

    // A copy of a built-in profile is an ordinary one with the same values, and so free of the
    // flag that stops a profile from being saved.
    auto builtinCopy = TargetProfile::getBuiltinById(-40)->copy();
    EXPECT_FALSE(builtinCopy->builtin);
    EXPECT_EQ(builtinCopy->maxVelocity(), 1020);
}

// --- text export

TEST(TargetProfileText, ExportWritesHeaderAndOneDecimal) {
    const std::string header =
        "# Exported from altrix\n"
        "#\n"
        "# Values are in following format:\n"
        "# TargetProfile = [name],[EM %],[Thermal %],[Kinetic %],[Explosive %],[Max velocity m/s],"
        "[Signature radius m],[Radius m]";
    // With no profiles the text is the header alone, without a line break at the end.
    EXPECT_EQ(TargetProfile::exportPatterns({}), header);
    // Covers the rounding and the unset values: 0.125 becomes 12.5 percent, 1234.56 becomes 1234.6
    // and 40.04 becomes 40.0. 35.25 is an exact tie and goes to the even digit, 35.2. The stored
    // -1 is written as inf because the export shows the value as read, and an empty speed or
    // radius is written as 0.0.
    std::vector<std::shared_ptr<TargetProfile>> profiles{
        userProfile("Mine", {0.1, 0.2, 0.3, 0.4}),
        userProfile("[NPC]Fast", {0.125, 0.5, 0.0, 1.0, 1234.56, 35.25, 40.04}),
        userProfile("Minus one", {0, 0, 0, 0, std::nullopt, -1.0, std::nullopt})};
    EXPECT_EQ(TargetProfile::exportPatterns(profiles),
              header +
                  "\n\n"
                  "TargetProfile = Mine,10.0,20.0,30.0,40.0,0.0,inf,0.0\n"
                  "TargetProfile = [NPC]Fast,12.5,50.0,0.0,100.0,1234.6,35.2,40.0\n"
                  "TargetProfile = Minus one,0.0,0.0,0.0,0.0,0.0,inf,0.0");
}

// --- text import and the saved data

class TargetProfileSaved : public altrix::test::SavedDataTest {};

TEST_F(TargetProfileSaved, ImportCreatesUpdatesAndClearsMotion) {
    auto first = TargetProfile::importPatterns("TargetProfile = Mine,10,20,30,40");
    ASSERT_EQ(first.records.size(), 1u);
    auto mine = first.records[0];
    EXPECT_EQ(mine->name(), "Mine");
    // The percentages are converted on import, so these are compared with a tolerance of a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(mine->emAmount, 0.1);
    EXPECT_DOUBLE_EQ(mine->thermalAmount, 0.2);
    EXPECT_DOUBLE_EQ(mine->kineticAmount, 0.3);
    EXPECT_DOUBLE_EQ(mine->explosiveAmount, 0.4);
    EXPECT_EQ(mine->maxVelocity(), 0);
    EXPECT_EQ(mine->signatureRadius(), kInf);
    EXPECT_EQ(mine->radius(), 0);

    auto second = TargetProfile::importPatterns("TargetProfile = Mine,10,20,30,40,1000,100,50");
    ASSERT_EQ(second.records.size(), 1u);
    // A name already stored is updated in place. The import returns the same object, so the checks
    // through mine see the new values.
    EXPECT_EQ(second.records[0], mine);
    EXPECT_EQ(mine->maxVelocity(), 1000);
    EXPECT_EQ(mine->signatureRadius(), 100);
    EXPECT_EQ(mine->radius(), 50);

    // The other keyword, TargetResists, is read the same way. A line with resists alone clears the
    // motion values set before instead of keeping them.
    TargetProfile::importPatterns("TargetResists = Mine,10,20,30,40");
    EXPECT_EQ(mine->maxVelocity(), 0);
    EXPECT_EQ(mine->signatureRadius(), kInf);
    EXPECT_EQ(mine->radius(), 0);
    EXPECT_EQ(countRows("targetResists"), 1);
}

TEST_F(TargetProfileSaved, ImportLineKinds) {
    struct Case {
        const char* line;
        // Whether the line counts as a profile line. One with the right keyword counts even if it
        // cannot be read; other keywords, comments and blank lines do not.
        int counted;
        bool read;
        const char* name;
        double resists[4];
        double motion[3];  // speed, signature radius, radius as read
        // Part of the one error expected, or null where no error may be reported.
        const char* errorPart;
    };
    // Motion values are used only when all three are present: with one or two, even a valid speed
    // of 500 is dropped. Empty fields count as 0, so "Empties" has a signature radius of 0, not
    // infinity. An infinite resist, speed or radius reads as 0, and anything after the seventh
    // value is ignored. The name begins after the first equals sign, so it may contain another, as
    // in "a=b".
    const Case cases[] = {
        {"TargetProfile = Short,10,20,30,40", 1, true, "Short", {.1, .2, .3, .4}, {0, kInf, 0}, nullptr},
        {"TargetResists = Old,10,20,30,40", 1, true, "Old", {.1, .2, .3, .4}, {0, kInf, 0}, nullptr},
        {"TargetProfile = OneMotion,10,20,30,40,500", 1, true, "OneMotion", {.1, .2, .3, .4}, {0, kInf, 0}, nullptr},
        {"TargetProfile = TwoMotion,10,20,30,40,500,60", 1, true, "TwoMotion", {.1, .2, .3, .4}, {0, kInf, 0},
         nullptr},
        {"TargetProfile = Full, 0 ,100, 50.5 ,+25,500,60,70,ignored", 1, true, "Full", {0, 1, .505, .25},
         {500, 60, 70}, nullptr},
        {"TargetProfile = Empties,,20,,40,,,", 1, true, "Empties", {0, .2, 0, .4}, {0, 0, 0}, nullptr},
        {"TargetProfile = Infinite,inf,20,30,40,inf,inf,inf", 1, true, "Infinite", {0, .2, .3, .4}, {0, kInf, 0},
         nullptr},
        {"TargetProfile = Sci,1e1,2E1,30,40,1e3,1e2,5e1", 1, true, "Sci", {.1, .2, .3, .4}, {1000, 100, 50},
         nullptr},
        {"TargetProfile = a=b,10,20,30,40", 1, true, "a=b", {.1, .2, .3, .4}, {0, kInf, 0}, nullptr},
        {"TargetProfile = Over,120,20,30,40", 1, false, nullptr, {}, {}, "EM resist \"120\" is outside 0 to 100"},
        {"TargetProfile = Under,10,20,-5,40", 1, false, nullptr, {}, {}, "kinetic resist \"-5\" is outside 0 to 100"},
        {"TargetProfile = NaN,10,20,30,nan", 1, false, nullptr, {}, {}, "explosive resist \"nan\" is outside"},
        {"TargetProfile = Word,10,twenty,30,40", 1, false, nullptr, {}, {}, "thermal resist \"twenty\" is not a number"},
        {"TargetProfile = Three,10,20,30", 1, false, nullptr, {}, {}, "only 3 of the four resists"},
        {"TargetProfile = BadSpeed,10,20,30,40,fast,1,2", 1, false, nullptr, {}, {}, "speed \"fast\" is not a number"},
        {"TargetProfile = NanSig,10,20,30,40,1,nan,2", 1, false, nullptr, {}, {},
         "signature radius \"nan\" is not a number"},
        {"TargetProfile = ,10,20,30,40", 1, false, nullptr, {}, {}, "no name"},
        {"DamageProfile = Other,1,2,3,4", 0, false, nullptr, {}, {}, "\"DamageProfile\" lines are not target profiles"},
        {"no equals sign", 0, false, nullptr, {}, {}, "not a \"TargetProfile"},
        {"   # TargetProfile = Comment,1,2,3,4", 0, false, nullptr, {}, {}, nullptr},
        {"  ", 0, false, nullptr, {}, {}, nullptr},
    };
    // All cases share one database and the readable ones have different names, so each of them
    // adds one row, and a rejected line must add none.
    int stored = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto result = TargetProfile::importPatterns(c.line);
        EXPECT_EQ(result.lines, c.counted);
        EXPECT_EQ(result.linesRead, c.read ? 1 : 0);
        if (c.read) {
            ++stored;
            ASSERT_EQ(result.records.size(), 1u);
            const auto& p = *result.records[0];
            EXPECT_EQ(p.name(), c.name);
            EXPECT_DOUBLE_EQ(p.emAmount, c.resists[0]);
            EXPECT_DOUBLE_EQ(p.thermalAmount, c.resists[1]);
            EXPECT_DOUBLE_EQ(p.kineticAmount, c.resists[2]);
            EXPECT_DOUBLE_EQ(p.explosiveAmount, c.resists[3]);
            EXPECT_EQ(p.maxVelocity(), c.motion[0]);
            EXPECT_EQ(p.signatureRadius(), c.motion[1]);
            EXPECT_EQ(p.radius(), c.motion[2]);
            EXPECT_TRUE(result.errors.empty());
        } else {
            EXPECT_TRUE(result.records.empty());
        }
        if (c.errorPart) {
            ASSERT_EQ(result.errors.size(), 1u);
            EXPECT_NE(result.errors[0].message.find(c.errorPart), std::string::npos) << result.errors[0].message;
        } else if (!c.read) {
            // Comments and blank lines are skipped silently; only the lines with an errorPart may
            // report something.
            EXPECT_TRUE(result.errors.empty());
        }
    }
    EXPECT_EQ(countRows("targetResists"), stored);
}

TEST_F(TargetProfileSaved, MalformedLineIsReportedAndTheOthersImport) {
    // A word where a number belongs no longer stops the whole text.
    auto result = TargetProfile::importPatterns(
        "TargetProfile = Before,10,20,30,40\n"
        "TargetProfile = Broken,10,abc,30,40\n"
        "\n"
        "TargetProfile = After,40,30,20,10,100,50,25\n");
    // The blank line is not counted, and the broken one is, so lines minus linesRead gives the
    // number of failed profile lines.
    EXPECT_EQ(result.lines, 3);
    EXPECT_EQ(result.linesRead, 2);
    ASSERT_EQ(result.records.size(), 2u);
    EXPECT_EQ(result.records[0]->name(), "Before");
    EXPECT_EQ(result.records[1]->name(), "After");
    ASSERT_EQ(result.errors.size(), 1u);
    // Line numbers in errors start at 1.
    EXPECT_EQ(result.errors[0].line, 2);
    EXPECT_EQ(result.errors[0].text, "TargetProfile = Broken,10,abc,30,40");
    EXPECT_EQ(result.errors[0].message, "the thermal resist \"abc\" is not a number");
    EXPECT_EQ(countRows("targetResists"), 2);
}

TEST_F(TargetProfileSaved, NameRepeatedInOneTextGivesOneProfile) {
    auto result = TargetProfile::importPatterns("TargetProfile = Twice,1,1,1,1\nTargetResists = Twice,2,2,2,2");
    EXPECT_EQ(result.linesRead, 2);
    // Both lines are read, but they lead to the same profile, which is listed once and carries the
    // values of the later line: 2 percent, or 0.02.
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_DOUBLE_EQ(result.records[0]->emAmount, 0.02);
    EXPECT_EQ(countRows("targetResists"), 1);
}

TEST_F(TargetProfileSaved, ExportedTextImportsToTheSameRecords) {
    // The originals are never saved, so the import has to create all four. They cover nested
    // categories, brackets and an equals sign inside a name, a signature radius of 0 as opposed to
    // an unset one, and the limits 0 and 1 of the resists.
    std::vector<std::shared_ptr<TargetProfile>> originals{
        userProfile("Plain", {0.1, 0.2, 0.3, 0.4}),
        userProfile("[NPC][Burner]Fast", {0.575, 0.724, 0.862, 0.235, 1020, 37, 39}),
        userProfile("[Cat]|[T2] Bracketed", {1, 0, 0.5, 0.25, 0, 0, 0}),
        userProfile("x = y", {0.333, 0.5, 0.5, 0.5, 12.5, std::nullopt, 7.5})};
    auto text = TargetProfile::exportPatterns(originals);
    auto result = TargetProfile::importPatterns(text);
    EXPECT_TRUE(result.errors.empty());
    ASSERT_EQ(result.records.size(), originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        SCOPED_TRACE(originals[i]->name());
        const auto& read = *result.records[i];
        const auto& original = *originals[i];
        EXPECT_EQ(read.name(), original.name());
        // Values survive to one decimal of their written unit.
        EXPECT_NEAR(read.emAmount, original.emAmount, 0.0005);
        EXPECT_NEAR(read.thermalAmount, original.thermalAmount, 0.0005);
        EXPECT_NEAR(read.kineticAmount, original.kineticAmount, 0.0005);
        EXPECT_NEAR(read.explosiveAmount, original.explosiveAmount, 0.0005);
        // The motion values chosen above have at most one decimal, so they come back exactly.
        EXPECT_EQ(read.maxVelocity(), original.maxVelocity());
        EXPECT_EQ(read.signatureRadius(), original.signatureRadius());
        EXPECT_EQ(read.radius(), original.radius());
    }
    // Exporting what was read gives the same text again, so repeated round trips do not drift.
    EXPECT_EQ(TargetProfile::exportPatterns(result.records), text);
}

TEST_F(TargetProfileSaved, SavedProfileLoadsBackWithOptionalColumns) {
    auto full = userProfile("Full", {0.1, 0.2, 0.3, 0.4, 1000, 100, 50, 2500});
    auto bare = userProfile("Bare", {0.5, 0.5, 0.5, 0.5});
    auto infinite = userProfile("Infinite", {0, 0, 0, 0, std::nullopt, kInf, std::nullopt});
    for (const auto& p : {full, bare, infinite}) db::save(p);
    const int fullID = *full->ID, bareID = *bare->ID, infiniteID = *infinite->ID;
    EXPECT_TRUE(full->created);
    // Saving for the first time sets only the creation time; the modification time appears with
    // the first later change, checked further down.
    EXPECT_FALSE(full->modified);
    EXPECT_EQ(db::getTargetProfile(fullID), full);
    EXPECT_EQ(db::getTargetProfile("Bare"), bare);
    // The test lets go of its records before reopening, so that the lookups below have to read
    // them from the file. The identifiers were copied out above for that reason.
    full.reset();
    bare.reset();
    infinite.reset();

    reopen();
    auto loadedFull = db::getTargetProfile(fullID);
    ASSERT_NE(loadedFull, nullptr);
    EXPECT_EQ(loadedFull->name(), "Full");
    EXPECT_EQ(loadedFull->kineticAmount, 0.3);
    EXPECT_EQ(loadedFull->maxVelocity(), 1000);
    EXPECT_EQ(loadedFull->signatureRadius(), 100);
    EXPECT_EQ(loadedFull->radius(), 50);
    EXPECT_EQ(loadedFull->hp(), 2500);
    EXPECT_FALSE(loadedFull->builtin);

    auto loadedBare = db::getTargetProfile(bareID);
    ASSERT_NE(loadedBare, nullptr);
    // Unset values must come back as empty, not as the 0 or infinity that the accessors show for
    // them.
    EXPECT_FALSE(loadedBare->storedMaxVelocity);
    EXPECT_FALSE(loadedBare->storedSignatureRadius);
    EXPECT_FALSE(loadedBare->storedRadius);
    EXPECT_FALSE(loadedBare->storedHp);
    EXPECT_EQ(db::getTargetProfile(infiniteID)->signatureRadius(), kInf);

    auto list = db::getTargetProfileList();
    ASSERT_EQ(list.size(), 3u);
    // The list follows the order in which the profiles were saved.
    EXPECT_EQ(list[0], loadedFull);
    EXPECT_EQ(list[1], loadedBare);

    loadedBare->setMaxVelocity(300);
    db::save(loadedBare);
    EXPECT_TRUE(loadedBare->modified);
    db::remove(loadedFull);
    EXPECT_EQ(db::getTargetProfile(fullID), nullptr);
    EXPECT_EQ(countRows("targetResists"), 2);
    loadedBare.reset();
    loadedFull.reset();
    // The list holds the records too, so resetting the two pointers alone would keep them alive
    // across the reopening.
    list.clear();

    reopen();
    EXPECT_EQ(db::getTargetProfile("Bare")->maxVelocity(), 300);
}

TEST_F(TargetProfileSaved, BuiltinProfilesAreNeverStored) {
    // The flag alone is enough for the refusal: this profile has no identifier and is not in the
    // built-in table.
    auto fake = std::make_shared<TargetProfile>();
    fake->builtin = true;
    EXPECT_THROW(db::save(fake), db::ReadOnlyException);
    EXPECT_EQ(countRows("targetResists"), 0);
}
