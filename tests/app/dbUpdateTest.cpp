// The game database's check against the dumps and its rebuild, on the small dump set in
// tests/fixtures/staticdata.

#include "db_update.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tests never write here: ProgramFolder copies this tree into a temporary folder, and each
// case edits its copy.
const fs::path fixture = fs::path(ALTRIX_TEST_FIXTURES) / "staticdata";

// Creates the parent folders if needed and replaces the whole file. Binary mode keeps the bytes as
// given. The stream is a temporary, so it is closed when the statement ends and the text can be
// read by the next call.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Reads the raw bytes, so that two reads can be compared for an unchanged file. A file that can't
// be opened gives an empty string, not an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program folder with a copy of the fixture dumps.
class ProgramFolder {
public:
    // The recursive option is needed because the dumps sit in subfolders such as fsd_built and
    // fsd_lite; without it only the files directly in staticdata would be copied.
    ProgramFolder() { fs::copy(fixture, dir_.path() / "staticdata", fs::copy_options::recursive); }
    const fs::path& path() const { return dir_.path(); }
    // Only names the path. No database exists there until a test makes one or rebuild() runs,
    // which is what the DatabaseMissing case relies on.
    fs::path gameDB() const { return dir_.path() / "eve.db"; }
    // Takes the path below staticdata with the part number and extension, such as
    // "fsd_built/types.1.json".
    fs::path dump(const std::string& relative) const { return dir_.path() / "staticdata" / relative; }

    // The data layer is global to the process and a rebuild leaves it open, so an earlier test's
    // connection is closed first. The saved-data path must point into this folder before update_db
    // runs, as that call opens the data layer. Nothing is closed afterwards; that is left to the
    // caller.
    void rebuild() {
        morvast::db::closeForTests();
        morvast::config::saveddata_connectionstring = (dir_.path() / "saveddata.db").string();
        altrix::update_db(path(), gameDB());
    }

    // Rebuilds and returns what it printed.
    std::string rebuildPrinting() {
        testing::internal::CaptureStdout();
        try {
            rebuild();
        } catch (...) {
            // The capture has to be ended on this path too: googletest allows one stdout capture
            // at a time, so a leftover one would abort the next test that starts its own. The text
            // is dropped and the exception goes on to the caller.
            testing::internal::GetCapturedStdout();
            throw;
        }
        return testing::internal::GetCapturedStdout();
    }

    // Runs the check with stdout captured. The answer has three states: true for a rebuild, false
    // for a current database, and no value when the dumps give no usable client build. The output
    // is thrown away unless the caller passes `printed`.
    std::optional<bool> needsUpdate(std::string* printed = nullptr) {
        testing::internal::CaptureStdout();
        auto answer = altrix::db_needs_update(path(), gameDB());
        std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return answer;
    }

private:
    // Initialised before the constructor body runs, so the copy already has a folder to go into.
    altrix::test::TempDir dir_{"altrix-dbupdate"};
};

// Runs one query on a database file and returns its rows, each column as text ("NULL" for null).
std::vector<std::vector<std::string>> rows(const fs::path& db, const std::string& sql) {
    // A separate read-only connection, independent of the data layer. It can't create a missing
    // file, so a wrong path throws instead of giving an empty database.
    SQLite::Database database(db.string(), SQLite::OPEN_READONLY);
    SQLite::Statement query(database, sql);
    std::vector<std::vector<std::string>> out;
    while (query.executeStep()) {
        std::vector<std::string> row;
        // Null is tested first because getString() gives an empty string for it, which would look
        // like empty text. Other values come as SQLite's own text form, so an integer reads "25"
        // and a real column reads "50.0"; the expected rows below are written that way.
        for (int i = 0; i < query.getColumnCount(); ++i)
            row.push_back(query.getColumn(i).isNull() ? "NULL" : query.getColumn(i).getString());
        out.push_back(std::move(row));
    }
    return out;
}

// Returns the first column of the first row. No row gives nullopt, while a row holding null gives
// "NULL", and the tests use this to tell a type that was dropped from one that was kept with an
// empty column.
std::optional<std::string> scalar(const fs::path& db, const std::string& sql) {
    auto result = rows(db, sql);
    if (result.empty()) return std::nullopt;
    return result.front().front();
}

// Makes a database with nothing but the metadata table, which is enough for the check. The file
// must not have that table yet, and a name may be given once only, since field_name is the primary
// key; otherwise SQLite's error is thrown.
void makeMetadataDB(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& metadata) {
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE metadata (field_name VARCHAR NOT NULL PRIMARY KEY, field_value VARCHAR)");
    for (const auto& [name, value] : metadata) {
        SQLite::Statement insert(db, "INSERT INTO metadata VALUES (?, ?)");
        insert.bind(1, name);
        insert.bind(2, value);
        insert.exec();
    }
}

// ---- The check ---------------------------------------------------------------------------------

struct CheckCase {
    // Becomes part of the googletest name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // Runs on a fresh copy of the fixture, with all dumps present and no database, and changes
    // only what the case is about.
    std::function<void(ProgramFolder&)> prepare;
    // No value means that the check can't tell, which is not the same as false, "no update
    // needed".
    std::optional<bool> expected;
    const char* printed;  // expected output, exactly
};

class DbNeedsUpdate : public testing::TestWithParam<CheckCase> {};

// Both the answer and the full output are compared, so a case with an empty `printed` also proves
// that the check stays silent.
TEST_P(DbNeedsUpdate, AnswersAndReports) {
    const CheckCase& c = GetParam();
    ProgramFolder folder;
    c.prepare(folder);
    std::string printed;
    // This call fills `printed`, so it has to come before the comparison of the output.
    EXPECT_EQ(folder.needsUpdate(&printed), c.expected);
    EXPECT_EQ(printed, c.printed);
}

// The metadata of a database that matches the fixture dumps and the present layout version.
// expectFailure() uses it as well, as the old database that must survive. When the layout version
// changes, the "5" here, in the cases below and in RecordsTheDumpsVersionAndTheLayoutVersion has
// to change with it.
const std::vector<std::pair<std::string, std::string>> current{{"client_build", "2500000"},
                                                               {"dump_time", "1700000000"},
                                                               {"schema_version", "5"}};

// The first three cases have no database either, yet expect no output: the dumps are judged before
// the database, or "Gamedata DB not found" would appear. Each later case breaks a single thing, so
// that its message can't come from another mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbNeedsUpdate,
    testing::Values(
        CheckCase{"NoDumps", [](ProgramFolder& f) { fs::remove_all(f.path() / "staticdata"); }, std::nullopt, ""},
        CheckCase{"BrokenMetadataDump",
                  [](ProgramFolder& f) { writeFile(f.dump("vorlane/metadata.0.json"), "[{\"field_name\": "); },
                  std::nullopt, ""},
        CheckCase{"MetadataDumpWithoutClientBuild",
                  [](ProgramFolder& f) {
                      // Valid JSON that only lacks the needed field; it must give the same silent
                      // non-answer as a dump that can't be parsed.
                      writeFile(f.dump("vorlane/metadata.0.json"), R"([{"field_name": "dump_time", "field_value": 1}])");
                  },
                  std::nullopt, ""},
        CheckCase{"DatabaseMissing", [](ProgramFolder&) {}, true, "Gamedata DB not found\n"},
        CheckCase{"DatabaseNotSQLite", [](ProgramFolder& f) { writeFile(f.gameDB(), "this is no database at all"); },
                  true, "Error when fetching gamedata DB metadata\n"},
        CheckCase{"DatabaseWithoutMetadataTable",
                  [](ProgramFolder& f) {
                      // A real SQLite file without the metadata table, unlike the plain text file
                      // of the case before; both must end in the same message. The connection
                      // closes when the lambda returns, before the check opens the file.
                      SQLite::Database db(f.gameDB().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                      db.exec("CREATE TABLE invtypes (typeID INTEGER)");
                  },
                  true, "Error when fetching gamedata DB metadata\n"},
        CheckCase{"ClientBuildNotAnInteger",
                  [](ProgramFolder& f) { makeMetadataDB(f.gameDB(), {{"client_build", "abc"}, {"schema_version", "5"}}); },
                  true, "Error when fetching gamedata DB metadata\n"},
        CheckCase{"OlderClientBuild",
                  [](ProgramFolder& f) {
                      // The layout version is right here, so only the build differs: 2400000
                      // against the dump's 2500000. In the next cases a value missing from the
                      // database is printed as nothing after "DB has ".
                      makeMetadataDB(f.gameDB(), {{"client_build", "2400000"}, {"schema_version", "5"}});
                  },
                  true, "Gamedata DB data version mismatch: needed 2500000, DB has 2400000\n"},
        CheckCase{"NoClientBuildInDatabase",
                  [](ProgramFolder& f) { makeMetadataDB(f.gameDB(), {{"schema_version", "5"}}); }, true,
                  "Gamedata DB data version mismatch: needed 2500000, DB has \n"},
        CheckCase{"NoSchemaVersion",
                  [](ProgramFolder& f) { makeMetadataDB(f.gameDB(), {{"client_build", "2500000"}}); }, true,
                  "Gamedata DB schema version mismatch: needed 5, DB has \n"},
        CheckCase{"OlderSchemaVersion",
                  [](ProgramFolder& f) {
                      makeMetadataDB(f.gameDB(), {{"client_build", "2500000"}, {"schema_version", "4"}});
                  },
                  true, "Gamedata DB schema version mismatch: needed 5, DB has 4\n"},
        CheckCase{"Current", [](ProgramFolder& f) { makeMetadataDB(f.gameDB(), current); }, false, ""},
        CheckCase{"ClientBuildGivenAsTextInTheDump",
                  [](ProgramFolder& f) {
                      // The build is a JSON string here. It must still count as equal to the
                      // database's 2500000, so the answer is false. The dump has no dump_time
                      // either, and the check doesn't ask for it.
                      writeFile(f.dump("vorlane/metadata.0.json"),
                                R"([{"field_name": "client_build", "field_value": "2500000"}])");
                      makeMetadataDB(f.gameDB(), current);
                  },
                  false, ""}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// ---- The rebuild -------------------------------------------------------------------------------

class DbRebuild : public testing::Test {
protected:
    // Rebuilds once for the whole suite, since the tests below only read the result. A test that
    // changed the folder or the database would affect the others.
    static void SetUpTestSuite() {
        folder_ = new ProgramFolder();
        printed_ = new std::string(folder_->rebuildPrinting());
        // Copied at once, because the setting is global and a later rebuild or opening of the data
        // layer could change it before the test looks.
        version_ = new std::string(morvast::config::gamedata_version);
    }
    // The data layer still has files of this folder open after the rebuild, so it is closed before
    // the folder object goes.
    static void TearDownTestSuite() {
        morvast::db::closeForTests();
        delete folder_;
        delete printed_;
        delete version_;
    }
    static fs::path db() { return folder_->gameDB(); }
    // Follows scalar(): nullopt for no row, "NULL" for a null column.
    static std::optional<std::string> value(const std::string& sql) { return scalar(db(), sql); }

    // Static because googletest makes a new fixture object for each test, while these results must
    // last from SetUpTestSuite to TearDownTestSuite.
    static ProgramFolder* folder_;
    static std::string* printed_;
    static std::string* version_;
};

ProgramFolder* DbRebuild::folder_ = nullptr;
std::string* DbRebuild::printed_ = nullptr;
std::string* DbRebuild::version_ = nullptr;

TEST_F(DbRebuild, PrintsItsProgressAndLeavesTheDataLayerOpen) {
    // Each line is searched for on its own, so neither their order nor further output matters.
    for (const char* line :
         {"Building gamedata DB...\n", "processing evetypes\n", "processing traits\n", "processing metadata\n",
          "finding item replacements\n", "composing implant sets\n", "Removing Category: Apparel\n", "done\n"})
        EXPECT_NE(printed_->find(line), std::string::npos) << line;
    EXPECT_TRUE(morvast::db::isOpen());
    // The run that rebuilt the database reports no game-data version; the next one does.
    EXPECT_EQ(*version_, "");
    // The new database is built under this scratch name beside the real one; after a success it
    // must be gone.
    EXPECT_FALSE(fs::exists(db().string() + ".building"));
}

// Ties the two halves together: the metadata that the rebuild writes must satisfy the check that
// asks for a rebuild.
TEST_F(DbRebuild, IsCurrentAfterwards) { EXPECT_EQ(folder_->needsUpdate(), false); }

TEST_F(DbRebuild, RecordsTheDumpsVersionAndTheLayoutVersion) {
    // Compares the whole table, so an extra or a missing row fails too.
    EXPECT_EQ(rows(db(), "SELECT field_name, field_value FROM metadata ORDER BY field_name"),
              (std::vector<std::vector<std::string>>{
                  {"client_build", "2500000"}, {"dump_time", "1700000000"}, {"schema_version", "5"}}));
}

TEST_F(DbRebuild, AppliesThePublishingRules) {
    struct Expect {
        int type;
        const char* published;  // "1", "0", or nullptr when the type is not kept
    };
    // These are the final states, after all steps of the rebuild. A type can end in three ways:
    // kept and published, kept and unpublished, or not in the table at all.
    const Expect cases[] = {
        {587, "1"},     // published in the dump
        {9010, "1"},    // "Civilian" without "Shuttle"
        {9011, nullptr},  // "Civilian ... Shuttle" keeps the dump's unpublished state, so it is dropped
        {9012, "1"},    // "Capsule"
        {9013, "1"},    // group 4033
        {82941, "1"},   // the one listed type
        {9014, "1"},    // "AIR ...Booster..."
        {9015, nullptr},  // "Limited Synth "
        {9016, nullptr},  // "Expired "
        {9017, nullptr},  // "Mining Blitz ... Booster Dose ..."
        {9018, nullptr},  // a filament of no listed kind
        {9019, "1"},    // a 'Pochven' filament keeps the dump's state
        {9020, "0"},    // group 1306 is kept unpublished
        {41549, "0"},   // one of the four kept types
        {9021, "0"},    // group 1882 is kept unpublished
        {9022, nullptr},  // unpublished, nothing keeps it
        {9023, "0"},    // "abyssal" in the name
        {9029, "0"},    // ... in any letter case
        {9024, "1"},    // "Mutated Drone Specialization" stays
        {9025, "1"},    // "mutated" together with "Asteroid Mining Crystal" stays
        {9026, "0"},    // something before "PLACEHOLDER"
        {9027, "1"},    // nothing before it
        {9028, "0"},    // one of the Lux names
    };
    for (const auto& c : cases) {
        auto published = value("SELECT published FROM invtypes WHERE typeID = " + std::to_string(c.type));
        // The null pointer must be caught before a string is made from it. It stands for "no row",
        // which value() reports as nullopt, so a dropped type is not confused with an unpublished
        // one, whose value is "0".
        if (c.published) EXPECT_EQ(published, std::optional<std::string>(c.published)) << c.type;
        else EXPECT_EQ(published, std::nullopt) << c.type;
    }
}

TEST_F(DbRebuild, ReadsSplitDumpsUpToTheFirstGap) {
    // Parts are read by rising number until one is missing. Type 9101 shows that reading goes on
    // past part 0.
    EXPECT_EQ(value("SELECT typeName FROM invtypes WHERE typeID = 9101"), "High-grade Snake Alpha");  // types.1
    // Part 3 exists but is never reached, so its type must not have a row.
    EXPECT_EQ(value("SELECT typeName FROM invtypes WHERE typeID = 9301"), std::nullopt);  // types.3, after the gap
}

TEST_F(DbRebuild, MapsTheDumpFieldsOntoColumns) {
    // The name has no Japanese text and the type no icon, and both columns must be null rather
    // than empty or 0. The meta level, in contrast, is stored as 0.
    EXPECT_EQ(rows(db(), "SELECT typeName, typeName_fr, typeName_ja, typeDescription, typeDescription_fr, groupID, "
                         "marketGroupID, metaGroupID, raceID, factionID, metaLevel, iconID FROM invtypes WHERE typeID = 587"),
              (std::vector<std::vector<std::string>>{{"Rifter", "Rifter FR", "NULL", "The Rifter.", "Le Rifter.", "25",
                                                      "64", "1", "2", "500002", "0", "NULL"}}));
    EXPECT_EQ(rows(db(), "SELECT name, name_fr, categoryID FROM invgroups WHERE groupID = 25"),
              (std::vector<std::vector<std::string>>{{"Frigate", "Frégate", "6"}}));
    EXPECT_EQ(rows(db(), "SELECT name, name_fr FROM invcategories WHERE categoryID = 6"),
              (std::vector<std::vector<std::string>>{{"Ship", "Vaisseau"}}));
    EXPECT_EQ(rows(db(), "SELECT attributeName, displayName, displayName_fr, description, unitID FROM dgmattribs "
                         "WHERE attributeID = 4"),
              (std::vector<std::vector<std::string>>{{"mass", "Mass", "Mass FR", "mass description", "2"}}));
    EXPECT_EQ(rows(db(), "SELECT effectName, isOffensive, resistanceID, effectCategory FROM dgmeffects "
                         "WHERE effectID = 2000"),
              (std::vector<std::vector<std::string>>{{"beaconEffect", "1", "2469", "7"}}));
    // The modifier list is kept as the dump gives it, as JSON text.
    auto modifiers = value("SELECT modifierInfo FROM dgmeffects WHERE effectID = 2000");
    // Stops the test here if the row is missing, since the next line dereferences the optional.
    ASSERT_TRUE(modifiers);
    // Both sides are parsed, so that key order and spacing in the stored text don't matter.
    EXPECT_EQ(nlohmann::json::parse(*modifiers),
              nlohmann::json::parse(R"([{"domain": "shipID", "func": "ItemModifier", "modifiedAttributeID": 37,
                                         "modifyingAttributeID": 1138, "operation": 6}])"));
    // "NULL" rather than nullopt: the effect has its row, but no modifier list is stored for it.
    EXPECT_EQ(value("SELECT modifierInfo FROM dgmeffects WHERE effectID = 11"), "NULL");
    EXPECT_EQ(rows(db(), "SELECT unitName, displayName, displayName_zh FROM dgmunits WHERE unitID = 105"),
              (std::vector<std::vector<std::string>>{{"Percentage", "%", "%"}}));
    EXPECT_EQ(rows(db(), "SELECT marketGroupName, marketGroupName_fr, marketGroupDescription, hasTypes, parentGroupID "
                         "FROM invmarketgroups WHERE marketGroupID = 64"),
              (std::vector<std::vector<std::string>>{{"Standard Frigates", "Frégates standard", "Small ships", "1", "4"}}));
    EXPECT_EQ(rows(db(), "SELECT metaGroupName, metaGroupName_fr FROM invmetagroups WHERE metaGroupID = 1"),
              (std::vector<std::vector<std::string>>{{"Tech I", "Tech I FR"}}));
}

// The full list is compared, so a second row for attribute 30 would show. The order of loading
// decides the result: what is already there stays, and the type row only fills gaps. That is why
// the Rifter's 1067000.0 comes from its type row, while the Reaper keeps the 1200000.0 of its
// dogma.
TEST_F(DbRebuild, LoadsAttributeValuesFirstEntryFirstAndFillsSizesFromTheTypeRow) {
    // Rifter: attribute 30 listed twice (the first wins), capacity from its dogma, mass, volume
    // and radius from its type row.
    EXPECT_EQ(rows(db(), "SELECT attributeID, value FROM dgmtypeattribs WHERE typeID = 587 ORDER BY attributeID"),
              (std::vector<std::vector<std::string>>{
                  {"4", "1067000.0"}, {"30", "50.0"}, {"38", "135.0"}, {"161", "27289.0"}, {"162", "31.0"}}));
    // Reaper: attribute 4 in its dogma wins over the mass of its type row.
    EXPECT_EQ(value("SELECT value FROM dgmtypeattribs WHERE typeID = 588 AND attributeID = 4"), "1200000.0");
    // Types that are not kept get no values.
    EXPECT_EQ(value("SELECT count(*) FROM dgmtypeattribs WHERE typeID = 9022"), "0");
}

TEST_F(DbRebuild, CorrectsAttribute1367) {
    // The column holds reals, so the number 4 reads "4.0".
    EXPECT_EQ(value("SELECT value FROM dgmtypeattribs WHERE typeID = 2048 AND attributeID = 1367"), "4.0");
}

TEST_F(DbRebuild, LinksTheEffectsOfKeptTypes) {
    // Type 9022 was dropped by the publishing rules, so its effects must not be linked; the count
    // below proves that no orphan rows stay.
    EXPECT_EQ(rows(db(), "SELECT effectID FROM dgmtypeeffects WHERE typeID = 587 ORDER BY effectID"),
              (std::vector<std::vector<std::string>>{{"11"}, {"16"}}));
    EXPECT_EQ(value("SELECT count(*) FROM dgmtypeeffects WHERE typeID = 9022"), "0");
}

TEST_F(DbRebuild, LoadsTheFirstMappingOfEachMutaplasmid) {
    // There is no WHERE, so a second mapping loaded for the same mutaplasmid would add a row and
    // fail the test. The item and attribute tables must likewise hold only what belongs to the
    // first mapping.
    EXPECT_EQ(rows(db(), "SELECT typeID, resultingTypeID FROM mutaplasmids"),
              (std::vector<std::vector<std::string>>{{"9500", "9501"}}));
    EXPECT_EQ(rows(db(), "SELECT applicableTypeID FROM mutaplasmidItems WHERE typeID = 9500 ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"2048"}, {"9001"}}));
    EXPECT_EQ(rows(db(), "SELECT attributeID, min, max FROM mutaplasmidAttributes ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"30", "0.8", "1.2"}, {"50", "0.9", "1.1"}}));
}

TEST_F(DbRebuild, KeepsGradeOneAsTheAlphaClone) {
    // A single clone is stored although the dump may list several grades. That works because the
    // grades must be equal, which CloneGradesThatDiffer checks from the other side.
    EXPECT_EQ(rows(db(), "SELECT alphaCloneID, alphaCloneName FROM alphaClones"),
              (std::vector<std::vector<std::string>>{{"1", "Alpha Clone"}}));
    EXPECT_EQ(rows(db(), "SELECT typeID, level FROM alphaCloneSkills ORDER BY typeID"),
              (std::vector<std::vector<std::string>>{{"3300", "2"}, {"3329", "4"}}));
}

TEST_F(DbRebuild, ComposesTraitTexts) {
    // Each skill section is a bold header, its bonus lines and an empty line; the role section
    // comes last, without a closing break. A whole number shows no fraction (5%), others keep it
    // (7.5%), and a line without a number gets a bullet. The bullet is written as its three UTF-8
    // bytes, and the space after \xA2 matters: a hex escape takes in all hex digits that follow,
    // so a "C" right behind it would become part of it.
    const std::string expected =
        "<b>Amarr Frigate bonuses (per skill level):</b><br />\n5% bonus to damage<br />\n<br />\n"
        "<b>Minmatar Frigate bonuses (per skill level):</b><br />\n7.5% bonus to rate of fire _en-us<br />\n<br />\n"
        "<b>Role Bonus:</b><br />\n\xE2\x80\xA2 Can fit one thing";
    EXPECT_EQ(value("SELECT traitText FROM invtraits WHERE typeID = 587"), expected);
    auto french = value("SELECT traitText_fr FROM invtraits WHERE typeID = 587");
    // Needed before the dereference below. Only a fragment of the French text is checked, enough
    // to show that it is composed from the French parts.
    ASSERT_TRUE(french);
    EXPECT_NE(french->find("rate of fire _fr"), std::string::npos);
    // The Reaper's row lacks one language and is skipped.
    EXPECT_EQ(value("SELECT count(*) FROM invtraits WHERE typeID = 588"), "0");
}

TEST_F(DbRebuild, StoresRequiredSkillsAndTheirDependants) {
    // The JSON is compared as plain text, so spacing and key order count. The second type lists
    // 3329 before 3300, so the keys are not sorted.
    EXPECT_EQ(value("SELECT reqskills FROM invtypes WHERE typeID = 587"), R"({"3329": 1})");
    EXPECT_EQ(value("SELECT reqskills FROM invtypes WHERE typeID = 9001"), R"({"3329": 2, "3300": 1})");
    // 9022 is not kept, so it is not among the dependants.
    EXPECT_EQ(value("SELECT requiredfor FROM invtypes WHERE typeID = 3329"), R"({"587": 1, "9001": 2})");
    // The reverse view of the same data: type 9001 needs skill 3300 at level 1, so 3300 lists 9001
    // with 1.
    EXPECT_EQ(value("SELECT requiredfor FROM invtypes WHERE typeID = 3300"), R"({"9001": 1})");
    // A type without required skills has null here, not an empty object.
    EXPECT_EQ(value("SELECT reqskills FROM invtypes WHERE typeID = 588"), "NULL");
}

TEST_F(DbRebuild, FindsInterchangeableTypes) {
    // A and B differ only in meta level, mass and skill level; C in power; D in its effects.
    EXPECT_EQ(value("SELECT replacements FROM invtypes WHERE typeID = 9001"), "9002");
    // The relation holds both ways, and a type never lists itself. One without a partner has null.
    EXPECT_EQ(value("SELECT replacements FROM invtypes WHERE typeID = 9002"), "9001");
    EXPECT_EQ(value("SELECT replacements FROM invtypes WHERE typeID = 9003"), "NULL");
    EXPECT_EQ(value("SELECT replacements FROM invtypes WHERE typeID = 9004"), "NULL");
}

TEST_F(DbRebuild, ComposesImplantSets) {
    // Grade and set come from the type names: "High-grade Snake Alpha" gives grade "High-grade"
    // and set "Snake". The grade's spelling counts, so "High-grade" and "high-grade" make two
    // sets, and a set without a grade has null. Set numbers start at 1, and the implants are type
    // IDs joined by commas.
    EXPECT_EQ(rows(db(), "SELECT setID, setName, gradeName, implants FROM implantsets ORDER BY setID"),
              (std::vector<std::vector<std::string>>{{"1", "Snake", "High-grade", "9101,9102"},
                                                     {"2", "Snake", "high-grade", "9103,9104"},
                                                     {"3", "Genolution", "NULL", "9106,9107"}}));
}

TEST_F(DbRebuild, RemovesCategory30WithEverythingOnIt) {
    // count(*) returns one row even for an empty table, so the expected value is "0" and not
    // nullopt.
    EXPECT_EQ(value("SELECT count(*) FROM invcategories WHERE categoryID = 30"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM invgroups WHERE categoryID = 30"), "0");
    // The hat, and its variation in another group.
    EXPECT_EQ(value("SELECT count(*) FROM invtypes WHERE typeID IN (9201, 9202)"), "0");
    // The rows that refer to the removed types must go as well, or values and effects would be
    // left for types that no longer exist.
    EXPECT_EQ(value("SELECT count(*) FROM dgmtypeattribs WHERE typeID IN (9201, 9202)"), "0");
    EXPECT_EQ(value("SELECT count(*) FROM dgmtypeeffects WHERE typeID IN (9201, 9202)"), "0");
}

TEST_F(DbRebuild, GivesTheSuppressionBeaconItsBuffAndOnlyEffect) {
    // Joins the names because the test fixes the buff attributes by name, not by ID. The list
    // isn't filtered, so any other attribute left on the type would fail the test.
    EXPECT_EQ(rows(db(), "SELECT a.attributeName, v.value FROM dgmtypeattribs v JOIN dgmattribs a USING (attributeID) "
                         "WHERE v.typeID = 79839 ORDER BY a.attributeName"),
              (std::vector<std::vector<std::string>>{{"warfareBuff1ID", "2405.0"}, {"warfareBuff1Value", "10.0"}}));
    EXPECT_EQ(rows(db(), "SELECT effectID FROM dgmtypeeffects WHERE typeID = 79839"),
              (std::vector<std::vector<std::string>>{{"100000"}}));
    // The effect is added by the rebuild with little more than its name; the columns it doesn't
    // set stay null.
    EXPECT_EQ(rows(db(), "SELECT effectName, published, description FROM dgmeffects WHERE effectID = 100000"),
              (std::vector<std::vector<std::string>>{{"altrixCustomSuppressionTackleRange", "NULL", "NULL"}}));
}

TEST_F(DbRebuild, GivesSovereigntyUpgradesTheirBuffsBesideTheirEffects) {
    // Filters by name, as these types may have other attributes too. The buffs come in numbered
    // pairs of ID and value: buff 2 is 2434 with 10.0.
    EXPECT_EQ(rows(db(), "SELECT a.attributeName, v.value FROM dgmtypeattribs v JOIN dgmattribs a USING (attributeID) "
                         "WHERE v.typeID = 87815 AND a.attributeName LIKE 'warfareBuff%' ORDER BY a.attributeName"),
              (std::vector<std::vector<std::string>>{{"warfareBuff1ID", "2433.0"},
                                                     {"warfareBuff1Value", "5.0"},
                                                     {"warfareBuff2ID", "2434.0"},
                                                     {"warfareBuff2Value", "10.0"},
                                                     {"warfareBuff3ID", "2441.0"},
                                                     {"warfareBuff3Value", "5.0"}}));
    // Effect 16 stays and 100001 is added, unlike the beacon above, which is left with the added
    // effect alone.
    EXPECT_EQ(rows(db(), "SELECT effectID FROM dgmtypeeffects WHERE typeID = 87815 ORDER BY effectID"),
              (std::vector<std::vector<std::string>>{{"16"}, {"100001"}}));
    // The upgrades that the data lacks are skipped with a warning; the rebuild goes on.
    for (const char* type : {"87949", "87950", "87951"})
        EXPECT_NE(printed_->find(std::string("Warning: type ") + type + " is not in the game data"), std::string::npos);
}

// ---- Failures ----------------------------------------------------------------------------------

class DbRebuildFailure : public testing::Test {
protected:
    // Runs even when an assertion ends the test early, so an open data layer doesn't reach the
    // next test.
    void TearDown() override { morvast::db::closeForTests(); }

    // Rebuilds over an existing database and expects the failure `message`, with the old
    // database left as it was and no scratch file behind.
    void expectFailure(ProgramFolder& folder, const std::string& message) {
        // The caller has already broken a dump; the database must not exist yet. Its metadata is
        // current, but rebuild() doesn't ask the check first, so update_db runs all the same and
        // has something to lose.
        makeMetadataDB(folder.gameDB(), current);
        const std::string before = readFile(folder.gameDB());
        try {
            folder.rebuildPrinting();
            ADD_FAILURE() << "the rebuild did not fail";
        } catch (const std::exception& e) {
            // Looks for a part of the text only, so the error may carry more detail around it.
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        // Compares the bytes, so even a change that left the metadata readable would be noticed.
        EXPECT_EQ(readFile(folder.gameDB()), before);
        EXPECT_FALSE(fs::exists(folder.gameDB().string() + ".building"));
    }
};

TEST_F(DbRebuildFailure, MissingDump) {
    ProgramFolder folder;
    // Without part 0 the whole dump counts as missing. The error names it without number or
    // extension.
    fs::remove(folder.dump("fsd_built/groups.0.json"));
    expectFailure(folder, "Missing game-data dump: fsd_built/groups");
}

TEST_F(DbRebuildFailure, MissingRequiredSkillsDump) {
    ProgramFolder folder;
    fs::remove(folder.dump("fsd_built/requiredskillsfortypes.0.json"));
    expectFailure(folder, "Missing game-data dump: fsd_built/requiredskillsfortypes");
}

TEST_F(DbRebuildFailure, BrokenJson) {
    ProgramFolder folder;
    // Cut off inside an object: the file is there but can't be parsed, which must give a different
    // error from a missing one.
    writeFile(folder.dump("fsd_built/dogmaeffects.0.json"), "{\"11\": {");
    expectFailure(folder, "broken game-data dump");
}

TEST_F(DbRebuildFailure, MissingTypeName) {
    ProgramFolder folder;
    // Replaces the second part only, so part 0 still loads well and the failure comes in the
    // middle of the types. The entry has its group and published state and lacks just the name.
    writeFile(folder.dump("fsd_built/types.1.json"), R"({"9999": {"groupID": 60, "published": true}})");
    expectFailure(folder, "lacks the field typeName_en-us");
}

TEST_F(DbRebuildFailure, CloneGradesThatDiffer) {
    ProgramFolder folder;
    // Both grades list the same skill, at level 4 and level 3, so the comparison has to cover
    // levels as well as skill IDs.
    writeFile(folder.dump("fsd_lite/clonegrades.0.json"),
              R"({"1": {"skills": [{"typeID": 3329, "level": 4}]}, "2": {"skills": [{"typeID": 3329, "level": 3}]}})");
    expectFailure(folder, "Alpha Clones not all equal");
}

TEST_F(DbRebuildFailure, CloneGradeOneWithoutSkills) {
    ProgramFolder folder;
    // A grade that is present but empty is an error, while a dump with no grades at all is
    // accepted, as BuildsWithoutAnAlphaClone shows.
    writeFile(folder.dump("fsd_lite/clonegrades.0.json"), R"({"1": {"skills": []}})");
    expectFailure(folder, "Alpha Clone processing failed");
}

TEST_F(DbRebuildFailure, NoCategory30) {
    ProgramFolder folder;
    // The removal step needs its category: when there is nothing to remove, the rebuild must fail
    // rather than pass over it.
    writeFile(folder.dump("fsd_built/categories.0.json"), R"({"6": {"categoryName_en-us": "Ship"}})");
    expectFailure(folder, "Category 30");
}

TEST_F(DbRebuildFailure, MissingBuffAttributeDefinition) {
    ProgramFolder folder;
    // Leaves a single attribute definition. The buff attributes are looked up by name, and the
    // error has to say which one wasn't found.
    writeFile(folder.dump("fsd_built/dogmaattributes.0.json"), R"({"4": {"attributeName": "mass"}})");
    expectFailure(folder, "warfareBuff1ID");
}

TEST(DbRebuildWithoutCloneGrades, BuildsWithoutAnAlphaClone) {
    ProgramFolder folder;
    writeFile(folder.dump("fsd_lite/clonegrades.0.json"), "{}");
    std::string printed = folder.rebuildPrinting();
    // This test has no fixture to close the data layer, so it does so itself before it opens the
    // file for its own queries.
    morvast::db::closeForTests();
    EXPECT_NE(printed.find("done\n"), std::string::npos);
    EXPECT_EQ(scalar(folder.gameDB(), "SELECT count(*) FROM alphaClones"), "0");
    EXPECT_EQ(folder.needsUpdate(), false);
}

TEST(DbRebuildReplacing, ReplacesAnOutdatedDatabase) {
    ProgramFolder folder;
    makeMetadataDB(folder.gameDB(), {{"client_build", "1"}, {"schema_version", "5"}});
    // Proves the starting point: build 1 against 2500000 in the dumps. Without it, the answer
    // after the rebuild would show nothing.
    ASSERT_EQ(folder.needsUpdate(), true);
    folder.rebuildPrinting();
    morvast::db::closeForTests();
    EXPECT_EQ(folder.needsUpdate(), false);
    // The old file had no invtypes table at all, so this row can only come from the new database.
    EXPECT_EQ(scalar(folder.gameDB(), "SELECT typeName FROM invtypes WHERE typeID = 587"), "Rifter");
}

}  // namespace
