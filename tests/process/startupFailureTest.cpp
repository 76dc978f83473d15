// The real program started as a process with a broken set-up: every failure before the main
// window ends it with a non-zero status and the error on standard error, never by a signal.
// With a display the error is shown in a window too (it closes by itself in these runs).

#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "tests/support/childProcess.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::ProcessEnd;

namespace {

// A program folder of its own beside the build's program (so the program file can be linked
// there), with a save folder and a home inside it.
class ProgramFolder {
public:
    ProgramFolder() {
        std::random_device random;
        root_ = fs::path(ALTRIX_BINARY_DIR) / ("process-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        fs::create_directories(root_ / "home");
        fs::create_directories(save());
        std::error_code linked;
        fs::create_hard_link(fs::path(ALTRIX_BINARY_DIR) / "altrix", program(), linked);
        if (linked) fs::copy_file(fs::path(ALTRIX_BINARY_DIR) / "altrix", program());
        std::ofstream(root_ / "version.yml") << "version: 9.8.7\n";
    }
    ~ProgramFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    fs::path program() const { return root_ / "altrix"; }
    fs::path save() const { return root_ / "save"; }

    // A small but sound game database.
    void addGameDatabase() const {
        SQLite::Database game((root_ / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
        game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
    }

    ProcessEnd run(bool withDisplay) const {
        std::map<std::string, std::string> env{{"HOME", (root_ / "home").string()},
                                               {"ALTRIX_DIALOG_TIMEOUT_MS", "300"}};
        if (!withDisplay) {
            env["DISPLAY"] = "";
            env["WAYLAND_DISPLAY"] = "";
        }
        ChildProcess child({program().string(), "-s", save().string()}, env);
        return child.wait(60s);
    }

private:
    fs::path root_;
};

struct BrokenSetUp {
    const char* name;
    std::function<void(const ProgramFolder&)> breakIt;
    const char* message;  // what standard error must tell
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
        {"a key file holding a wrong key",
         [](const ProgramFolder& folder) {
             folder.addGameDatabase();
             std::ofstream(folder.save() / ".secret") << "not a key";
         },
         "does not hold a valid Fernet key"},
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
    };
    return cases;
}

void expectReportedFailure(const ProcessEnd& end, const std::string& message, const std::string& label) {
    ASSERT_FALSE(end.timedOut) << label << ": " << end.describe();
    EXPECT_FALSE(end.signal) << label << ": " << end.describe();
    ASSERT_TRUE(end.exitStatus) << label << ": " << end.describe();
    EXPECT_NE(*end.exitStatus, 0) << label << ": " << end.describe();
    EXPECT_NE(end.err.find(message), std::string::npos) << label << ": " << end.describe();
    // The report carries the error window's header on standard error too.
    EXPECT_NE(end.err.find("altrix 9.8.7"), std::string::npos) << label << ": " << end.describe();
}

TEST(StartupFailure, WithoutADisplayTheErrorGoesToStandardErrorAndTheProcessFails) {
    for (const auto& broken : brokenSetUps()) {
        ProgramFolder folder;
        broken.breakIt(folder);
        auto end = folder.run(false);
        expectReportedFailure(end, broken.message, broken.name);
        EXPECT_EQ(end.err.find("The error window closed by itself."), std::string::npos) << broken.name;
    }
}

TEST(StartupFailure, WithADisplayTheErrorWindowShowsAndTheProcessFails) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "No display to show the error window on (run under xvfb-run).";
    for (const auto& broken : brokenSetUps()) {
        ProgramFolder folder;
        broken.breakIt(folder);
        auto end = folder.run(true);
        expectReportedFailure(end, broken.message, broken.name);
        EXPECT_NE(end.err.find("The error window closed by itself."), std::string::npos)
            << broken.name << ": " << end.describe();
    }
}

}  // namespace
