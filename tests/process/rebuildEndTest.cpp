// The real program asked to end while it rebuilds its game database at start, before its
// window exists: a logout or shut-down (SIGTERM, SIGHUP) or Ctrl+C in its terminal (SIGINT)
// gives the rebuild up. The scratch file goes, the previous game database is left exactly as
// it was, standard error tells why in one plain line, and the program ends with status 0.
// The rebuild reads the real game-data dumps of the build (scripts/setup-gamedata build),
// which take long enough to end the program in the middle of it.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

// What the program prints once the rebuild runs.
constexpr const char* kBuilding = "Building gamedata DB...";

fs::path realDumps() { return fs::path(ALTRIX_BINARY_DIR) / "staticdata"; }

TEST(RebuildEnd, ASignalDuringTheRebuildKeepsThePreviousGameDatabaseAndEndsCleanly) {
    if (!fs::exists(realDumps() / "vorlane" / "metadata.0.json"))
        GTEST_SKIP() << "No game-data dumps at " << realDumps().string() << "; run scripts/setup-gamedata build";
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        ProgramFolder folder;
        // An older game database than the dumps: the start rebuilds it.
        folder.addGameDatabase();
        const fs::path gameDb = folder.root() / "eve.db";
        const std::string before = fileBytes(gameDb);
        fs::create_directory_symlink(realDumps(), folder.root() / "staticdata");
        auto wrapper = folder.asPlainUser();
        // The rebuild writes beside the game database: the program folder is the user's.
        if (::geteuid() == 0) {
            for (const fs::path& path : {folder.root(), gameDb}) ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
        }

        auto child = folder.start(false, {}, wrapper);
        ASSERT_TRUE(child->waitForOutput(kBuilding, 60s)) << child->wait(5s).describe();
        child->sendSignal(signal);
        const ProcessEnd end = child->wait(120s);
        EXPECT_FALSE(end.signal) << end.describe();
        EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
        EXPECT_EQ(end.out.find("done"), std::string::npos) << "the rebuild ran to its end: " << end.describe();
        EXPECT_NE(end.err.find("altrix ended on signal " + std::to_string(signal) + " (" + strsignal(signal) +
                               ") during the game data rebuild; the previous game database is left as it was.\n"),
                  std::string::npos)
            << end.describe();
        EXPECT_FALSE(fs::exists(gameDb.string() + ".building")) << end.describe();
        EXPECT_TRUE(fileBytes(gameDb) == before) << "the previous game database changed";
    }
}

}  // namespace
