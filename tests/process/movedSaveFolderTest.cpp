// The save folder moved away by the player while the program runs (`mv ~/.altrix
// ~/altrix-old`), as a user who is not root meets it: fits pasted from then on are told in the
// window's bar as not saved, with why, never as saved; nothing is made at the folder's old
// name, and the moved folder's saved data stays as the move left it, whole. The bar's words are
// read where the program logs what the bar tells (debug mode); the clipboard is served by xclip.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/xClient.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::XClient;

namespace {

constexpr const char* kXclip = "/usr/bin/xclip";
constexpr const char* kWhy = "your save folder was moved or replaced during this session";

// The clipboard of `display` holding `text`, served by xclip until the process ends; none when
// it never held it.
std::unique_ptr<ChildProcess> clipboardHolding(const std::string& display, const fs::path& scratch,
                                               const std::string& text) {
    std::ofstream(scratch) << text;
    const std::map<std::string, std::string> env{{"DISPLAY", display}};
    auto server = std::make_unique<ChildProcess>(
        std::vector<std::string>{kXclip, "-quiet", "-selection", "clipboard", "-i", scratch.string()}, env);
    const bool held = XClient::waitFor(
        [&] {
            return ChildProcess({kXclip, "-o", "-selection", "clipboard"}, env).wait(30s).out == text;
        },
        60s);
    if (!held) return nullptr;
    return server;
}

// The tables' rows of the saved data at `file`, read without writing, with its integrity check.
std::string savedDataRows(const fs::path& file) {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    std::string rows = db.execAndGet("PRAGMA integrity_check").getString() + "\n";
    SQLite::Statement fits(db, "SELECT ID, name FROM fits ORDER BY ID");
    while (fits.executeStep()) rows += fits.getColumn(0).getString() + " " + fits.getColumn(1).getString() + "\n";
    return rows;
}

TEST(MovedSaveFolder, FitsPastedAfterTheMoveAreToldAsNotSavedAndNothingIsWritten) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    if (!fs::exists(kXclip)) GTEST_SKIP() << "xclip is missing (scripts/install-deps installs it)";
    ProgramFolder folder;
    altrix::test::buildGameDb(folder.root() / "eve.db");
    const auto user = folder.asPlainUser();
    OwnDisplay display;
    ASSERT_TRUE(display.startManaged()) << "no X server with openbox";
    XClient x(display.name);
    ASSERT_TRUE(x.open());
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, user), folder.environmentOn(display.name));
    ASSERT_TRUE(child.waitForOutput(altrix::test::kRunning, 90s)) << child.wait(5s).describe();
    ASSERT_TRUE(XClient::waitFor([&] { return x.activeOf(child.pid()).has_value(); }, 60s))
        << child.wait(5s).describe();
    ASSERT_TRUE(child.waitUntilIdle(1500ms, 60s)) << child.wait(5s).describe();
    ASSERT_TRUE(fs::is_regular_file(folder.save() / "saveddata.db"));

    // The player moves the folder away.
    const fs::path aside = folder.save().parent_path() / (folder.save().filename().string() + "-old");
    fs::rename(folder.save(), aside);
    const std::string kept = altrix::test::fileBytes(aside / "saveddata.db");
    const std::string keptRows = savedDataRows(aside / "saveddata.db");

    const fs::path scratch = folder.root() / "clipboard.txt";
    for (const char* name : {"Six HML", "Second"}) {
        SCOPED_TRACE(name);
        auto clipboard = clipboardHolding(display.name, scratch, std::string("[Rifter, ") + name + "]\n");
        ASSERT_TRUE(clipboard) << "the clipboard never held the fit";
        ASSERT_TRUE(XClient::waitFor([&] { return x.activeOf(child.pid()).has_value(); }, 60s))
            << "the main window does not have the keys";
        ASSERT_TRUE(x.pressChord({XClient::kControl, 'v'}));
        const std::string told = std::string("Not saved (") + kWhy + "): Rifter: " + name;
        EXPECT_TRUE(child.waitForOutput(told, 60s)) << child.wait(5s).describe();
    }

    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    EXPECT_EQ(end.out.find("Saved: Rifter"), std::string::npos) << end.describe();
    // The loss told once, in the bar (and on standard error), in no box.
    const std::string notice = "Your save folder (" + folder.save().string() + ") was moved or replaced during this session";
    const auto first = end.err.find(notice);
    EXPECT_NE(first, std::string::npos) << end.describe();
    if (first != std::string::npos) EXPECT_EQ(end.err.find(notice, first + 1), std::string::npos) << end.describe();
    EXPECT_NE(end.out.find("The bar tells: Imported 1 fit from the clipboard (EFT); it opens in a tab.\n" + notice),
              std::string::npos)
        << end.describe();

    EXPECT_FALSE(fs::exists(folder.save())) << "something was made at the folder's old name";
    EXPECT_EQ(altrix::test::fileBytes(aside / "saveddata.db"), kept) << "the moved saved data was written";
    EXPECT_EQ(savedDataRows(aside / "saveddata.db"), keptRows);
    EXPECT_EQ(keptRows.rfind("ok\n", 0), 0u) << keptRows;
    for (const char* journal : {"saveddata.db-journal", "saveddata.db-wal"})
        EXPECT_FALSE(fs::exists(aside / journal)) << journal;
}

}  // namespace
