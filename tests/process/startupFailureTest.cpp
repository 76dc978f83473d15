// The real program started as a process with a broken set-up: every failure before the main
// window ends it with a non-zero status and the error on standard error, never by a signal.
// With a display the error is shown in a window too (it closes by itself in these runs).

#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

struct BrokenSetUp {
    const char* name;
    std::function<void(const ProgramFolder&)> breakIt;
    const char* message;  // what standard error must tell
    bool keepsDatabases = false;  // the game and saved-data files are left exactly as they were
};

const std::vector<BrokenSetUp>& brokenSetUps() {
    static const std::vector<BrokenSetUp> cases{
        {"no game database and no dumps", [](const ProgramFolder&) {}, "cannot be opened"},
        {"a corrupted dump during the rebuild",
         [](const ProgramFolder& folder) {
             fs::create_directories(folder.root() / "staticdata" / "vorlane");
             fs::create_directories(folder.root() / "staticdata" / "fsd_built");
             std::ofstream(folder.root() / "staticdata" / "vorlane" / "metadata.0.json")
                 << R"([{"field_name": "client_build", "field_value": 123}, {"field_name": "dump_time", "field_value": 1}])";
             std::ofstream(folder.root() / "staticdata" / "fsd_built" / "types.0.json") << "{\"1\": {\"typeID\": 1,";
         },
         "parse error"},
        {"a failing saved-data upgrade",
         [](const ProgramFolder& folder) {
             folder.addGameDatabase();
             const fs::path file = folder.save() / "saveddata.db";
             morvast::db::prepareSavedData(file, folder.save());
             SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
             // Back before the damage-pattern step, with a table in its way.
             db.exec("PRAGMA user_version = 32");
             db.exec("CREATE TABLE damagePatternsTemp (x INTEGER)");
         },
         "damagePatternsTemp"},
        {"an empty game database without dumps",
         [](const ProgramFolder& folder) { std::ofstream(folder.root() / "eve.db"); },
         "is not a game database of altrix: it lacks the tables", true},
        {"a foreign database as the game database",
         [](const ProgramFolder& folder) {
             SQLite::Database foreign((folder.root() / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             foreign.exec("CREATE TABLE recipes (name TEXT); INSERT INTO recipes VALUES ('bread')");
         },
         "lacks the tables", true},
        {"garbage as the game database",
         [](const ProgramFolder& folder) {
             std::ofstream garbage(folder.root() / "eve.db", std::ios::binary);
             for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 37 + 11) % 251));
         },
         "cannot be read (file is not a database)", true},
        {"saved data of a newer version without the built-in characters",
         [](const ProgramFolder& folder) {
             folder.addGameDatabase();
             const fs::path file = folder.save() / "saveddata.db";
             morvast::db::prepareSavedData(file, folder.save());
             SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
             db.exec("DELETE FROM characters");
             db.exec("PRAGMA user_version = 999");
         },
         "lacks the built-in character \"All 0\", which cannot be added read-only", true},
    };
    return cases;
}

// The content of the two databases (empty for one that is missing).
std::map<std::string, std::string> databaseFiles(const ProgramFolder& folder) {
    std::map<std::string, std::string> files;
    for (const fs::path& file : {folder.root() / "eve.db", folder.save() / "saveddata.db"}) {
        std::ifstream in(file, std::ios::binary);
        files[file.filename().string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void expectReportedFailure(const ProcessEnd& end, const std::string& message, const std::string& label) {
    ASSERT_FALSE(end.timedOut) << label << ": " << end.describe();
    EXPECT_FALSE(end.signal) << label << ": " << end.describe();
    ASSERT_TRUE(end.exitStatus) << label << ": " << end.describe();
    EXPECT_EQ(*end.exitStatus, 1) << label << ": " << end.describe();
    EXPECT_NE(end.err.find(message), std::string::npos) << label << ": " << end.describe();
    // The report carries the error window's header on standard error too.
    EXPECT_NE(end.err.find("altrix 9.8.7"), std::string::npos) << label << ": " << end.describe();
}

TEST(StartupFailure, WithoutADisplayTheErrorGoesToStandardErrorAndTheProcessFails) {
    for (const auto& broken : brokenSetUps()) {
        ProgramFolder folder;
        broken.breakIt(folder);
        const auto before = databaseFiles(folder);
        auto end = folder.run(false);
        expectReportedFailure(end, broken.message, broken.name);
        if (broken.keepsDatabases) {
            EXPECT_EQ(databaseFiles(folder), before) << broken.name;
        }
        EXPECT_EQ(end.err.find("The error window closed by itself."), std::string::npos) << broken.name;
    }
}

TEST(StartupFailure, WithADisplayTheErrorWindowShowsAndTheProcessFails) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "No display to show the error window on (run under xvfb-run).";
    for (const auto& broken : brokenSetUps()) {
        ProgramFolder folder;
        broken.breakIt(folder);
        const auto before = databaseFiles(folder);
        auto end = folder.run(true);
        expectReportedFailure(end, broken.message, broken.name);
        if (broken.keepsDatabases) {
            EXPECT_EQ(databaseFiles(folder), before) << broken.name;
        }
        EXPECT_NE(end.err.find("The error window closed by itself."), std::string::npos)
            << broken.name << ": " << end.describe();
    }
}

}  // namespace
