// The saved-data upgrade steps, each on a file of the version just before it.

#include "morvast/db/migrations/steps.h"
#include "tests/morvast/migrationFixture.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <set>

namespace {

namespace mig = morvast::db::migrations;
using altrix::test::insertRow;

// A file in the layout just before `step`, with one fit (ID 1).
class StepFile {
public:
    // The file must exist before it is opened, since OPEN_READWRITE without OPEN_CREATE fails on a
    // missing one. For step 25 it is made at version 24. The added fit gives later rows a fitID 1
    // to point at; its name carries its own quotes because the values are given as SQL text.
    explicit StepFile(int step) : step_(step) {
        altrix::test::makeSavedDataAtVersion(dir_ / "saveddata.db", step - 1);
        db_ = std::make_unique<SQLite::Database>((dir_ / "saveddata.db").string(), SQLite::OPEN_READWRITE);
        insertRow(*db_, "fits", {{"ID", "1"}, {"shipID", "587"}, {"name", "'f'"}, {"timestamp", "0"},
                                 {"implantLocation", "0"}});
    }
    SQLite::Database& db() { return *db_; }
    // Steps are numbered from 1 and the registry is indexed from 0, so step 25 sits at index 24.
    // Only this one upgrade runs, and a test may call run() again on the same file to see whether
    // a second pass changes anything.
    void run() { mig::registry().at(step_ - 1).upgrade(*db_); }
    // Gives the first column of the first row as text. SQL NULL comes back as the word NULL, which
    // is also the result for group_concat over no rows, so tests can tell it from an empty string.
    std::string value(const std::string& sql) {
        auto v = db_->execAndGet(sql);
        return v.isNull() ? "NULL" : v.getString();
    }
    int count(const std::string& sql) { return db_->execAndGet(sql).getInt(); }
    bool hasColumn(const std::string& table, const std::string& column) {
        return count("SELECT COUNT(*) FROM pragma_table_info('" + table + "') WHERE name = '" + column + "'") == 1;
    }

private:
    int step_;
    // Declared before db_, so it is destroyed after it: the connection closes while the folder
    // object still lives.
    altrix::test::TempDir dir_;
    std::unique_ptr<SQLite::Database> db_;
};

TEST(MigrationSteps, RegistryHoldsEveryStepInOrder) {
    const auto& steps = mig::registry();
    ASSERT_EQ(steps.size(), 50u);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].number, static_cast<int>(i) + 1);
        EXPECT_NE(steps[i].upgrade, nullptr);
    }
}

TEST(MigrationSteps, ConversionsReplaceRetiredItemsInTheirColumnsOnly) {
    struct Case {
        int step;
        std::vector<int> tables;  // whose first and last retired identifiers are tried
        bool itemID, baseItemID, chargeID, cargo, ship;
    };
    // A false flag is a check too: that column must still hold the retired identifier after the
    // run. Step 7 converts ships alone. Step 40 converts only baseItemID, and its samples come
    // from the tables of steps 36 and 39.
    const Case cases[] = {
        {1, {1}, true, false, false, true, false},       {4, {4}, true, false, false, true, false},
        {7, {7}, false, false, false, false, true},      {8, {8}, true, false, false, true, false},
        {11, {11}, true, false, false, true, false},     {12, {12}, true, false, false, true, false},
        {18, {18}, true, false, false, true, false},     {36, {36}, true, false, false, true, false},
        {37, {37}, true, false, false, true, false},     {38, {38}, true, false, false, true, false},
        {39, {39}, true, false, false, true, false},     {40, {36, 39}, false, true, false, false, false},
        {41, {41}, true, true, false, true, false},      {42, {42}, true, true, false, true, false},
        {43, {43}, true, true, false, true, false},      {44, {44}, true, true, false, true, false},
        {46, {46}, true, true, true, true, false},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<int, int>> samples;  // retired, replacement
        // The two ends of the table data are tried: the first retired identifier of the first row
        // and the last one of the last row. Several identifiers may share one replacement, so each
        // sample keeps the replacement of its own row.
        samples.emplace_back(mig::conversions(c.tables.front()).front().retired.front(),
                             mig::conversions(c.tables.front()).front().replacement);
        samples.emplace_back(mig::conversions(c.tables.back()).back().retired.back(),
                             mig::conversions(c.tables.back()).back().replacement);
        for (const auto& [retired, replacement] : samples) {
            StepFile f(c.step);
            const std::string r = std::to_string(retired);
            // The same retired identifier goes into every column that holds an item or ship,
            // whether or not it makes sense there. Only then does a step that converts one column
            // too many show up in the expectations below.
            f.db().exec("UPDATE fits SET shipID = " + r);
            insertRow(f.db(), "modules", {{"ID", "1"}, {"fitID", "1"}, {"itemID", r}, {"baseItemID", r},
                                          {"chargeID", r}, {"state", "1"}, {"projected", "1"}});
            insertRow(f.db(), "cargo", {{"ID", "1"}, {"fitID", "1"}, {"itemID", r}, {"amount", "1"}});
            insertRow(f.db(), "drones", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", r}, {"amount", "1"},
                                         {"amountActive", "1"}});
            f.run();
            auto expect = [&](bool converted) { return std::to_string(converted ? replacement : retired); };
            const auto where = "step " + std::to_string(c.step) + " item " + r;
            EXPECT_EQ(f.value("SELECT itemID FROM modules"), expect(c.itemID)) << where;
            if (f.hasColumn("modules", "baseItemID")) {
                EXPECT_EQ(f.value("SELECT baseItemID FROM modules"), expect(c.baseItemID)) << where;
            }
            EXPECT_EQ(f.value("SELECT chargeID FROM modules"), expect(c.chargeID)) << where;
            EXPECT_EQ(f.value("SELECT itemID FROM cargo"), expect(c.cargo)) << where;
            EXPECT_EQ(f.value("SELECT shipID FROM fits"), expect(c.ship)) << where;
            EXPECT_EQ(f.value("SELECT itemID FROM drones"), r) << where << ": drones are never converted";
        }
    }
}

TEST(MigrationSteps, NoIdentifierIsBothRetiredAndAReplacement) {
    // An identifier in both sets could be converted a second time by a later step or a repeated
    // run: with 1 to 2 and 2 to 3, the result would depend on which ran first and how often.
    // Adding a conversion whose target is retired elsewhere fails here.
    std::set<int> retired, replacements;
    for (int step : {1, 4, 7, 8, 11, 12, 18, 36, 37, 38, 39, 41, 42, 43, 44, 46})
        for (const auto& row : mig::conversions(step)) {
            replacements.insert(row.replacement);
            retired.insert(row.retired.begin(), row.retired.end());
        }
    for (const auto& row : mig::subsystemSingleConversions()) {
        retired.insert(row.from);
        replacements.insert(row.to);
    }
    for (int id : retired) EXPECT_FALSE(replacements.count(id)) << id;
}

// Old subsystem identifiers by family (A to D) and kind (1 to 5), four variants each.
std::vector<int> oldSubsystems(int family, int kind) {
    static const int first[4][5] = {{29964, 30036, 30076, 30117, 30169},
                                    {29969, 30046, 30086, 30122, 30139},
                                    {29974, 30066, 30106, 30132, 30159},
                                    {29979, 30056, 30096, 30127, 30149}};
    // The variants of kinds 0 and 3 have consecutive identifiers, the other kinds every second
    // one: oldSubsystems(0, 0) gives 29964 to 29967, oldSubsystems(0, 1) gives 30036, 30038, 30040
    // and 30042.
    const int step = (kind == 0 || kind == 3) ? 1 : 2;
    std::vector<int> out;
    for (int v = 0; v < 4; ++v) out.push_back(first[family][kind] + v * step);
    return out;
}

TEST(MigrationSteps, SubsystemTablesHaveTheirForm) {
    // New blocks by family and value position.
    const int blocks[4][4] = {{45622, 45586, 45598, 45610},
                              {45625, 45589, 45601, 45613},
                              {45631, 45595, 45607, 45619},
                              {45628, 45592, 45604, 45616}};
    // Five old kinds become four positions: kinds 1 and 4 both lead to position 0. In family 0,
    // 29964 is of kind 0, so its replacement must lie in the block at position 1, 45586 to 45588;
    // it is 45587.
    const int positionOfKind[5] = {1, 0, 3, 2, 0};
    auto inBlock = [&](int id, int family, int position) {
        return id >= blocks[family][position] && id < blocks[family][position] + 3;
    };
    ASSERT_EQ(mig::subsystemSingleConversions().size(), 89u);
    std::map<int, int> single;
    for (const auto& row : mig::subsystemSingleConversions()) single[row.from] = row.to;
    int configurations = 0;
    for (int f = 0; f < 4; ++f) {
        // at() throws when an old subsystem has no row, which fails the test. Four variants go
        // into a block of three, so at least two of them share a replacement and the old
        // identifier cannot be told from the new one.
        for (int k = 0; k < 5; ++k)
            for (int id : oldSubsystems(f, k)) EXPECT_TRUE(inBlock(single.at(id), f, positionOfKind[k])) << id;
        // Tries each way to pick one variant of every kind within a family: 4 to the power of 5,
        // or 1024, per family and 4096 in all.
        for (int a : oldSubsystems(f, 0))
            for (int b : oldSubsystems(f, 1))
                for (int c : oldSubsystems(f, 2))
                    for (int d : oldSubsystems(f, 3))
                        for (int e : oldSubsystems(f, 4)) {
                            auto value = mig::subsystemConfiguration({e, c, a, d, b});  // order-free
                            ASSERT_EQ(value.size(), 4u);
                            for (int p = 0; p < 4; ++p) EXPECT_TRUE(inBlock(value[p], f, p));
                            ++configurations;
                        }
    }
    EXPECT_EQ(configurations, 4096);

    using V = std::vector<int>;
    // The values stand in position order: 45624 lies in the block at position 0, 45587 in the one
    // at position 1, and so on. Five items give four values, so one old item leaves none of its
    // own: alone, 30169 would give 45623, which is not in this set.
    EXPECT_EQ(mig::subsystemConfiguration({29964, 30036, 30076, 30117, 30169}), (V{45624, 45587, 45599, 45611}));
    EXPECT_EQ(mig::subsystemConfiguration({29969, 30046, 30090, 30122, 30139}), (V{45627, 45590, 45601, 45615}));
    EXPECT_EQ(mig::subsystemConfiguration({29974, 30066, 30106, 30132, 30159}), (V{45633, 45596, 45607, 45620}));
    EXPECT_EQ(mig::subsystemConfiguration({29979, 30056, 30100, 30127, 30149}), (V{45630, 45593, 45604, 45617}));
    for (auto [from, to] : std::vector<std::pair<int, int>>{{29964, 45587}, {30036, 45624}, {30076, 45611},
                                                            {30117, 45599}, {30169, 45623}, {29965, 45588},
                                                            {30082, 45610}, {30326, 30325}, {30599, 30582}})
        EXPECT_EQ(single.at(from), to) << from;
    // Not configurations: a kind missing, a repeat, two families, another item.
    EXPECT_TRUE(mig::subsystemConfiguration({29964, 30036, 30076, 30117}).empty());
    EXPECT_TRUE(mig::subsystemConfiguration({29964, 29964, 30076, 30117, 30169}).empty());
    EXPECT_TRUE(mig::subsystemConfiguration({29969, 30036, 30076, 30117, 30169}).empty());
    EXPECT_TRUE(mig::subsystemConfiguration({30326, 30036, 30076, 30117, 30169}).empty());
}

TEST(MigrationSteps, Step25ConvertsWholeConfigurationsElseItemByItem) {
    StepFile f(25);
    for (int fit = 2; fit <= 6; ++fit)
        insertRow(f.db(), "fits", {{"ID", std::to_string(fit)}, {"shipID", "29986"}, {"name", "'t3'"},
                                   {"timestamp", "0"}, {"implantLocation", "0"}});
    auto modules = [&](int fit, int firstID, const std::vector<int>& items) {
        for (size_t i = 0; i < items.size(); ++i)
            insertRow(f.db(), "modules", {{"ID", std::to_string(firstID + i)}, {"fitID", std::to_string(fit)},
                                          {"itemID", std::to_string(items[i])}, {"state", "0"}, {"projected", "0"}});
    };
    modules(1, 10, {30169, 29964, 30117, 30036, 30076, 2048});  // a full family A configuration and a module
    modules(2, 20, {29964, 30036, 30076, 30117});                 // a kind missing
    modules(3, 30, {29964, 30036, 30076, 30117, 30169, 29965});   // six old subsystems
    modules(4, 40, {29964, 29964, 30076, 30117, 30169});          // a repeat
    modules(5, 50, {29969, 30036, 30076, 30117, 30169});          // two families
    modules(6, 60, {30326, 30036, 30076, 30117, 30169});          // another retired item among them
    insertRow(f.db(), "cargo", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "29964"}, {"amount", "1"}});
    f.run();
    auto items = [&](int fit) {
        // The inner query sorts by ID first, as group_concat itself promises no order.
        return f.value("SELECT group_concat(itemID) FROM (SELECT itemID FROM modules WHERE fitID = " +
                       std::to_string(fit) + " ORDER BY ID)");
    };
    // Row 10 held 30169, which alone would give 45623, but it takes 45624, the first value of the
    // set. The values follow the ID order of the rows, not the kinds they held. Row 15 with 2048
    // is no old subsystem and stays.
    EXPECT_EQ(items(1), "45624,45587,45599,45611,2048") << "rows 10 to 13 take the set, row 14 goes";
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM modules WHERE ID = 14"), 0);
    // Here each row keeps its place and takes its single replacement, 29964 to 45587, 30036 to
    // 45624, 30076 to 45611 and 30117 to 45599, and no row is deleted.
    EXPECT_EQ(items(2), "45587,45624,45611,45599");
    EXPECT_EQ(items(3), "45587,45624,45611,45599,45623,45588");
    EXPECT_EQ(items(4), "45587,45587,45611,45599,45623");
    EXPECT_EQ(items(5), "45590,45624,45611,45599,45623");
    EXPECT_EQ(items(6), "30325,45624,45611,45599,45623");
    // Cargo is converted item by item even though the modules of the same fit formed a
    // configuration.
    EXPECT_EQ(f.value("SELECT itemID FROM cargo"), "45587");

    const std::string once = altrix::test::dumpOf(f.db());
    f.run();
    EXPECT_EQ(altrix::test::dumpOf(f.db()), once);
}

TEST(MigrationSteps, ColumnStepsAddTheirColumnsAndFillThemOnlyWhenAdded) {
    {
        StepFile f(2);  // a file that has booster but not the character columns
        // Each missing column has to be found by itself: had the step taken booster as proof that
        // it already ran, the character columns would not appear.
        f.db().exec("ALTER TABLE fits ADD COLUMN booster BOOLEAN");
        f.run();
        EXPECT_TRUE(f.hasColumn("characters", "defaultChar"));
        EXPECT_TRUE(f.hasColumn("characters", "chars"));
    }
    for (auto [step, column] : std::vector<std::pair<int, std::string>>{{13, "implantLocation"}, {24, "ignoreRestrictions"}}) {
        StepFile f(step);
        f.run();
        // The fit existed before the column, so 0 shows that the step filled old rows; a column
        // added without a default would read NULL.
        EXPECT_EQ(f.value("SELECT " + column + " FROM fits"), "0") << step;
    }
    {
        StepFile f(10);
        insertRow(f.db(), "projectedFits", {{"sourceID", "1"}, {"victimID", "1"}, {"amount", "3"}});
        f.run();
        // Written as active/amount: the old row becomes active and its amount goes from 3 back to
        // 1.
        EXPECT_EQ(f.value("SELECT active || '/' || amount FROM projectedFits"), "1/1");
    }
    {
        StepFile f(10);
        f.db().exec("ALTER TABLE projectedFits ADD COLUMN active BOOLEAN");
        // With active in place the row must keep 0 and 3. If the fill ran regardless, running the
        // step again would overwrite values set since the first run.
        insertRow(f.db(), "projectedFits", {{"sourceID", "1"}, {"victimID", "1"}, {"amount", "3"}, {"active", "0"}});
        f.run();
        EXPECT_EQ(f.value("SELECT active || '/' || amount FROM projectedFits"), "0/3") << "column was there";
    }
    {
        // Stacks written before have no place: they load after the placed ones.
        StepFile f(50);
        insertRow(f.db(), "drones", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", "2488"}, {"amount", "5"},
                                     {"amountActive", "2"}});
        insertRow(f.db(), "fighters", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", "23057"}, {"amount", "9"}});
        f.run();
        for (const char* table : {"drones", "fighters"}) {
            EXPECT_TRUE(f.hasColumn(table, "position")) << table;
            EXPECT_EQ(f.value(std::string("SELECT position FROM ") + table), "NULL") << table;
        }
    }
}

TEST(MigrationSteps, DamagePatternCleanUps) {
    {
        StepFile f(5);
        f.db().exec("INSERT INTO damagePatterns (ID, name) VALUES (1, NULL), (2, ''), (3, 'x')");
        f.run();
        // Only the empty name goes; a NULL name stays, so the two must not be treated alike.
        EXPECT_EQ(f.value("SELECT group_concat(ID) FROM damagePatterns"), "1,3");
    }
    {
        StepFile f(6);
        // Rows 2 and 3 go because their name is Uniform when case is ignored. Row 1 becomes the
        // Uniform pattern although it held another one, and row 4 shows that other patterns stay.
        f.db().exec("INSERT INTO damagePatterns (ID, name, emAmount) VALUES (1, 'Mine', 3), (2, 'UNIFORM', 1), "
                    "(3, 'uniform', 1), (4, 'Kept', 1)");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(ID || ':' || name) FROM damagePatterns"), "1:Uniform,4:Kept");
        // Four amounts of 25 joined without a gap, then a dash for a NULL owner. Without ifnull
        // the NULL would turn the whole joined text into NULL.
        EXPECT_EQ(f.value("SELECT emAmount || thermalAmount || kineticAmount || explosiveAmount || "
                          "ifnull(ownerID, '-') FROM damagePatterns WHERE ID = 1"),
                  "25252525-");
    }
    {
        StepFile f(33);
        f.db().exec("INSERT INTO damagePatterns (ID, name, emAmount, thermalAmount, kineticAmount, explosiveAmount, "
                    "ownerID, created) VALUES (7, 'Mine', 1, 2, 3, 4, NULL, '2020-01-01 00:00:00.000000')");
        f.run();
        // The amount 1 reads back as 1.0, which shows that the column now stores real numbers; ID,
        // name and creation time come through unchanged. The expected text is the time ending in
        // six zeros, followed directly by 1.0.
        EXPECT_EQ(f.value("SELECT name || created || emAmount FROM damagePatterns WHERE ID = 7"),
                  "Mine2020-01-01 00:00:00.0000001.0");
        f.db().exec("UPDATE damagePatterns SET emAmount = 0.5");
        EXPECT_EQ(f.value("SELECT emAmount FROM damagePatterns"), "0.5");
    }
    {
        StepFile f(35);
        // Unlike step 6, names are compared here with their case, so Uniform goes and uniform
        // stays.
        f.db().exec("INSERT INTO damagePatterns (ID, name) VALUES (1, 'Uniform'), (2, '[Generic]EM'), (3, 'uniform'), "
                    "(4, '[Missiles][Structure) Standup Missile')");
        // The whole name has to match: Sleeper goes, while Sleepers, which only starts with it,
        // stays.
        f.db().exec("INSERT INTO targetResists (ID, name) VALUES (1, '[NPC][Other] Sleeper'), (2, '[NPC][Other] Sleepers')");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(name) FROM damagePatterns"), "uniform");
        EXPECT_EQ(f.value("SELECT group_concat(name) FROM targetResists"), "[NPC][Other] Sleepers");
        EXPECT_TRUE(f.hasColumn("fits", "builtinDamagePatternID"));
        EXPECT_TRUE(f.hasColumn("fits", "builtinTargetResistsID"));
    }
}

TEST(MigrationSteps, TablesOfOldLayoutsAreDroppedOrRebuilt) {
    {
        StepFile f(14);  // fighters of the first layout
        f.db().exec("INSERT INTO fighters (groupID, fitID, itemID, amount) VALUES (1, 1, 40362, 5)");
        f.run();
        EXPECT_FALSE(f.db().tableExists("fighters"));
        EXPECT_FALSE(f.db().tableExists("fightersAbilities"));
    }
    {
        StepFile f(15);  // fighters with active stay; so does a file without them
        StepFile g(15);
        g.db().exec("DROP TABLE fighters");
        for (auto* file : {&f, &g}) file->run();
        EXPECT_TRUE(f.db().tableExists("fighters"));
    }
    // The status column decides: a prices table without it is dropped along with its rows, one
    // with it is kept.
    for (bool withStatus : {false, true}) {
        StepFile f(30);
        if (withStatus) f.db().exec("ALTER TABLE prices ADD COLUMN status INTEGER");
        f.db().exec("INSERT INTO prices (typeID, price, time) VALUES (34, 5.0, 0)");
        f.run();
        EXPECT_EQ(f.db().tableExists("prices"), withStatus);
    }
    {
        StepFile f(9);
        f.db().exec("INSERT INTO boosters (ID, itemID, fitID, active) VALUES (1, 10151, 1, 1)");
        // Checks the starting point: the old table refuses the same item twice on one fit. Without
        // this, the insert after the run would prove nothing.
        EXPECT_THROW(f.db().exec("INSERT INTO boosters (ID, itemID, fitID, active) VALUES (2, 10151, 1, 1)"),
                     SQLite::Exception);
        f.run();
        f.db().exec("INSERT INTO boosters (ID, itemID, fitID, active) VALUES (2, 10151, 1, 1)");
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM boosters"), 2);
    }
    {
        StepFile f(47);
        f.db().exec("INSERT INTO ssoCharacter (ID, client, characterID, characterName, refreshToken, accessToken, "
                    "accessTokenExpires) VALUES (3, 'c', 9, 'Pilot', 'gAAAA-refresh', 'gAAAA-access', '2024')");
        f.run();
        // Existing characters get Tranquility as their server; ID and both tokens come through
        // exactly as stored.
        EXPECT_EQ(f.value("SELECT ID || characterName || refreshToken || accessToken || server FROM ssoCharacter"),
                  "3PilotgAAAA-refreshgAAAA-accessTranquility");
        const std::string once = altrix::test::dumpOf(f.db());
        f.run();
        EXPECT_EQ(altrix::test::dumpOf(f.db()), once) << "a table with server is left alone";
    }
}

TEST(MigrationSteps, StructuresLoseProjectedModulesOnly) {
    StepFile f(15);
    insertRow(f.db(), "fits", {{"ID", "2"}, {"shipID", "35832"}, {"name", "'Astrahus'"}, {"timestamp", "0"},
                               {"implantLocation", "0"}});
    // Row 1 is projected and sits on the structure, so it goes. Row 2 is on the structure but not
    // projected, and row 3 is projected but on fit 1, whose ship 587 is no structure, so both
    // stay.
    f.db().exec("INSERT INTO modules (ID, fitID, itemID, state, projected) VALUES "
                "(1, 2, 100, 0, 1), (2, 2, 101, 0, 0), (3, 1, 102, 0, 1)");
    f.run();
    EXPECT_EQ(f.value("SELECT group_concat(ID) FROM (SELECT ID FROM modules ORDER BY ID)"), "2,3");
}

TEST(MigrationSteps, FleetBoostsBecomeCommandLinks) {
    {
        StepFile f(17);
        for (int fit = 2; fit <= 4; ++fit)
            insertRow(f.db(), "fits", {{"ID", std::to_string(fit)}, {"shipID", "587"}, {"name", "'f'"},
                                       {"timestamp", "0"}, {"implantLocation", "0"}});
        f.db().exec("CREATE TABLE gangs (ID INTEGER PRIMARY KEY, leaderID INTEGER)");
        f.db().exec("CREATE TABLE wings (ID INTEGER PRIMARY KEY, gangID INTEGER, leaderID INTEGER)");
        f.db().exec("CREATE TABLE squads (ID INTEGER PRIMARY KEY, wingID INTEGER, leaderID INTEGER)");
        f.db().exec("CREATE TABLE squadmembers (squadID INTEGER, memberID INTEGER)");
        f.db().exec("INSERT INTO gangs VALUES (1, 4)");
        f.db().exec("INSERT INTO wings VALUES (1, 1, 2)");
        f.db().exec("INSERT INTO squads VALUES (1, 1, 2), (2, 9, 3)");  // squad 2's wing is missing
        // Fit 1 is a member of both squads. Through squad 1 it gets the squad leader 2, the wing
        // leader 2 and the gang leader 4, with 2 linked once although it leads twice. Squad 2
        // points to wing 9, which does not exist, and its leader 3 gives no link.
        f.db().exec("INSERT INTO squadmembers VALUES (1, 1), (2, 1)");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(boosterID || '>' || boostedID || ':' || active) FROM "
                          "(SELECT * FROM commandFits ORDER BY boosterID)"),
                  "2>1:1,4>1:1");
    }
    {
        StepFile f(17);  // no fleet tables at all
        EXPECT_NO_THROW(f.run());
        EXPECT_EQ(f.count("SELECT COUNT(*) FROM commandFits"), 0);
    }
}

TEST(MigrationSteps, OrphanedCommandLinksGo) {
    for (int step : {19, 26}) {
        StepFile f(step);
        insertRow(f.db(), "fits", {{"ID", "2"}, {"shipID", "587"}, {"name", "'f'"}, {"timestamp", "0"},
                                   {"implantLocation", "0"}});
        // The first link joins two existing fits. In the second the boosted fit 9 is missing, in
        // the third the booster, and either gap is enough for removal.
        f.db().exec("INSERT INTO commandFits (boosterID, boostedID, active) VALUES (1, 2, 1), (1, 9, 1), (9, 2, 1)");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(boosterID || '>' || boostedID) FROM commandFits"), "1>2") << step;
    }
}

TEST(MigrationSteps, DataResets) {
    {
        StepFile f(21);
        // A stack with some drones active becomes fully active, 2 of 5 to 5 of 5; one with none
        // active keeps 0, and a full one is unchanged.
        f.db().exec("INSERT INTO drones (groupID, fitID, itemID, amount, amountActive) VALUES "
                    "(1, 1, 2488, 5, 2), (2, 1, 2488, 5, 0), (3, 1, 2488, 3, 3)");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(amountActive) FROM drones"), "5,0,3");
    }
    {
        StepFile f(27);
        // A clone that was set, here 7, becomes 1, while NULL must stay NULL.
        f.db().exec("INSERT INTO characters (ID, name, alphaCloneID) VALUES (1, 'a', NULL), (2, 'b', 7)");
        f.run();
        EXPECT_EQ(f.value("SELECT group_concat(ifnull(alphaCloneID, '-')) FROM characters"), "-,1");
    }
}

TEST(MigrationSteps, ColumnStepsPassOverATableDroppedEarlierInTheRun) {
    for (int step : {22, 34}) {
        StepFile f(step);
        // Step 14 can leave a file without fighters. The step must pass over that table and still
        // add its column to modules, created in step 22 and projectionRange in step 34.
        f.db().exec("DROP TABLE fighters");
        EXPECT_NO_THROW(f.run()) << step;
        EXPECT_TRUE(f.hasColumn("modules", step == 22 ? "created" : "projectionRange")) << step;
    }
}

TEST(MigrationSteps, RunningAStepAgainChangesNothing) {
    // Step 9 rebuilds its table every time and is left out.
    for (int step = 1; step <= 50; ++step) {
        if (step == 9) continue;
        StepFile f(step);
        // The rows give steps something to change: step 27 turns clone 3 into 1, step 25 converts
        // 29964 in cargo, step 21 raises the active drones from 2 to 5, and step 10 resets the
        // projected amount to 1. With empty tables a repeated step could pass without proving
        // much.
        insertRow(f.db(), "characters", {{"ID", "1"}, {"name", "'All 5'"}, {"alphaCloneID", "3"}});
        insertRow(f.db(), "modules", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "6133"}, {"baseItemID", "16347"},
                                      {"state", "1"}, {"projected", "0"}});
        insertRow(f.db(), "cargo", {{"ID", "1"}, {"fitID", "1"}, {"itemID", "29964"}, {"amount", "1"}});
        insertRow(f.db(), "drones", {{"groupID", "1"}, {"fitID", "1"}, {"itemID", "2488"}, {"amount", "5"},
                                     {"amountActive", "2"}});
        insertRow(f.db(), "damagePatterns", {{"ID", "5"}, {"name", "'Uniform'"}, {"emAmount", "25"}});
        insertRow(f.db(), "projectedFits", {{"sourceID", "1"}, {"victimID", "1"}, {"amount", "2"}});
        f.run();
        // The first run may change anything; the text after it is compared with the text after the
        // second, so definitions, rows and user version all have to hold still.
        const std::string once = altrix::test::dumpOf(f.db());
        f.run();
        EXPECT_EQ(altrix::test::dumpOf(f.db()), once) << "step " << step;
    }
}

}  // namespace
