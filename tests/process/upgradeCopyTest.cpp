// The real program, run by a user who is not root, on saved data of an older version whose copy
// cannot be kept before its upgrade (the disk is full, or the file-size limit is smaller than
// the file): it tells so in the start-up notice window, never in the error window; Escape or
// Return closes the notice and the main window has the keys; the session runs on the saved data
// upgraded in memory, the file keeps its bytes and nothing stands at a copy's name; SIGTERM ends
// the program with status 0.

#include "tests/process/programFolder.h"
#include "tests/process/smallDisk.h"
#include "tests/support/childProcess.h"
#include "tests/support/oldSavedData.h"
#include "tests/support/ownDisplay.h"
#include "tests/support/waits.h"
#include "tests/support/xClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::ChildProcess;
using altrix::test::fileBytes;
using altrix::test::kWaitLimit;
using altrix::test::OwnDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;
using altrix::test::XClient;

namespace upgrade_copy_process_test {

// The main window's title (the program folder's version.yml names 9.8.7), the start-up
// notices' and the error window's.
const std::string kTitle = "altrix 9.8.7 - Veltrane";
const std::string kNoticeTitle = "altrix";
const std::string kErrorTitle = "altrix error";

// What the notice says before what to do about it.
std::string toldOf(const fs::path& save, const std::string& reason) {
    return "Your saved data (" + (save / "saveddata.db").string() + ") could not be copied before its upgrade to "
           "this version of altrix: " + reason + ". It is left unchanged, and altrix works with it upgraded in "
           "memory: nothing you change in this session will be saved. ";
}

// The names in `folder` that a copy kept before an upgrade, or a part of one, would take.
std::vector<std::string> copiesIn(const fs::path& folder) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("saveddata_migration", 0) == 0)
            copies.push_back(entry.path().filename().string());
    return copies;
}

// Starts the program of `folder` behind `wrapper` (signals `ignored`) on a display of its own
// with a window manager; the notice that tells of the copy shows in its window, not in the
// error window; `key` closes it and the main window has the keys; the saved data, as the
// program sees its save folder (`seen`), keeps the bytes `original` and no copy stands beside
// it; SIGTERM ends the program with status 0. The end, for what it told.
ProcessEnd expectToldInANotice(const ProgramFolder& folder, const std::vector<std::string>& wrapper,
                               const std::vector<int>& ignored, const std::function<fs::path(pid_t)>& seen,
                               unsigned long key, const std::string& original) {
    OwnDisplay display;
    if (!display.startManaged()) {
        ADD_FAILURE() << "no X server with openbox";
        return {};
    }
    XClient x(display.name);
    auto env = folder.environmentOn(display.name);
    env["ALTRIX_DIALOG_TIMEOUT_MS"] = "";  // the boxes wait for the player
    ChildProcess child(folder.commandLine(altrix::test::kDebugLog, wrapper), env, ignored);
    const pid_t pid = child.pid();
    std::optional<XClient::Window> notice, error;
    if (!XClient::waitFor(
            [&] {
                error = x.find(pid, kErrorTitle);
                return error || (notice = x.find(pid, kNoticeTitle)).has_value();
            },
            kWaitLimit) ||
        error) {
        ADD_FAILURE() << (error ? "the error window showed" : "no notice showed");
        return child.wait(5s);
    }
    EXPECT_TRUE(XClient::waitFor([&] { return x.activeOf(pid) == notice; }, kWaitLimit))
        << "the notice never had the keys";
    // The key again when it did not land (the notice may take it only once it is laid out).
    auto pressed = std::chrono::steady_clock::now() - 1h;
    const bool closed = XClient::waitFor(
        [&] {
            if (!x.find(pid, kNoticeTitle)) return true;
            if (std::chrono::steady_clock::now() - pressed > 2s) {
                x.pressChord({key});
                pressed = std::chrono::steady_clock::now();
            }
            return false;
        },
        kWaitLimit);
    EXPECT_TRUE(closed) << "the key did not close the notice";
    EXPECT_TRUE(XClient::waitFor(
        [&] {
            const auto main = x.find(pid, kTitle);
            return main && x.activeOf(pid) == main;
        },
        kWaitLimit))
        << "the main window never had the keys";
    const fs::path save = seen(pid);
    EXPECT_TRUE(fileBytes(save / "saveddata.db") == original) << "the saved data changed";
    EXPECT_EQ(copiesIn(save), std::vector<std::string>{});
    child.sendSignal(SIGTERM);
    const ProcessEnd end = child.wait(60s);
    EXPECT_FALSE(end.signal) << end.describe();
    EXPECT_EQ(end.exitStatus, std::optional<int>(0)) << end.describe();
    // Nothing reached the error window: it logs every failure as critical.
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    return end;
}

// The disk holds the saved data and the start's small files, not the copy: a small file system
// of the program's own over its save folder, filled with the saved data. The notice says how
// much to free: the room of the copy and of the upgrade's journal, less what is free.
TEST(UpgradeCopy, OnAFullDiskIsToldInANoticeAndTheSavedDataIsLeft) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    folder.addGameDatabase();
    const fs::path stage = folder.root() / "stage";
    fs::create_directory(stage);
    const std::string original = altrix::test::writeLargeOldSavedData(stage / "saveddata.db");
    ASSERT_EQ(::chmod((stage / "saveddata.db").c_str(), 0600), 0);
    const auto user = folder.asPlainUser();
    if (!altrix::test::namespacesWork(user))
        GTEST_SKIP() << "no user and mount namespaces here: a small full tmpfs cannot be mounted without root";
    const auto [uid, gid] = altrix::test::plainUser();
    for (const fs::path& path : {stage, stage / "saveddata.db"}) {
        ASSERT_EQ(::chown(path.c_str(), uid, gid), 0) << path;
    }
    const std::string size = std::to_string((original.size() + 256 * 1024) / 1024) + "k";
    const auto wrapper = altrix::test::onASmallDisk(user, folder.save(), size, stage);

    const ProcessEnd end = expectToldInANotice(
        folder, wrapper, {}, [&](pid_t pid) { return altrix::test::seenBy(pid, folder.save()); },
        XClient::kEscape, original);
    const std::string told = toldOf(folder.save(), "the disk is full") + "Free at least ";
    const auto at = end.err.find(told);
    ASSERT_NE(at, std::string::npos) << end.describe();
    const std::string rest = end.err.substr(at + told.size(), end.err.find('\n', at) - at - told.size());
    const std::string tail = " MB on the disk of " + folder.save().string() +
                             ", and start altrix again to have it upgraded.";
    ASSERT_TRUE(rest.ends_with(tail)) << rest;
    const std::uintmax_t megabytes = std::stoull(rest.substr(0, rest.size() - tail.size()));
    // The disk had at most 256 KiB free for the copy and its journal.
    EXPECT_GE(megabytes * 1'000'000, 2 * original.size() - 256 * 1024) << rest;
    EXPECT_LT((megabytes - 1) * 1'000'000, 2 * original.size()) << rest;
}

// The file-size limit the program starts with lets it write its small files, not the copy. The
// program is started as a shell starts it, SIGXFSZ at its default: the write past the limit
// fails and is told rather than ending the program.
TEST(UpgradeCopy, UnderAFileSizeLimitIsToldInANoticeAndTheSavedDataIsLeft) {
    if (altrix::test::toolsMissing()) GTEST_SKIP() << "Xvfb or openbox is missing";
    ProgramFolder folder;
    folder.addGameDatabase();
    const std::string original = altrix::test::writeLargeOldSavedData(folder.save() / "saveddata.db");
    ASSERT_EQ(::chmod((folder.save() / "saveddata.db").c_str(), 0600), 0);
    auto wrapper = folder.asPlainUser();
    wrapper.insert(wrapper.end(), {"/usr/bin/prlimit", "--fsize=262144"});

    const ProcessEnd end = expectToldInANotice(
        folder, wrapper, {}, [&](pid_t) { return folder.save(); }, XClient::kReturn, original);
    EXPECT_NE(end.err.find(toldOf(folder.save(), "it is larger than the file-size limit altrix was started with") +
                           "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says "
                           "\"unlimited\"), and start altrix again to have it upgraded.\n"),
              std::string::npos)
        << end.describe();
    EXPECT_TRUE(fileBytes(folder.save() / "saveddata.db") == original) << "the saved data changed";
    EXPECT_EQ(copiesIn(folder.save()), std::vector<std::string>{});
}

}  // namespace upgrade_copy_process_test
