// Reading a file of the program's whatever stands at its name: only a regular file is read, to
// a bound; a pipe, a folder, a device, a socket or a loop of links is told, never waited on.

#include "tests/support/tempDir.h"
#include "utils/regularFile.h"
#include "tests/support/asUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <future>
#include <random>
#include <string>

namespace altrix {
namespace regular_file_test {

namespace fs = std::filesystem;
using Kind = FileCheck::Kind;
using namespace std::chrono_literals;

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `read` on another thread; when it has not returned in time (it waits on the pipe at
// `pipe`), a writer opens the pipe and closes it so that it returns, and the test fails.
FileContent readWithoutWaiting(const std::function<FileContent()>& read, const fs::path& pipe) {
    auto pending = std::async(std::launch::async, read);
    if (pending.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the read waited on " << pipe;
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    return pending.get();
}

struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;  // given the file's path
    Kind kind;
    const char* why;
};

TEST(ReadRegularFile, OnlyARegularFileIsReadAndWhatElseStandsThereIsTold) {
    test::TempDir dir{"altrix-regular-file"};
    const std::size_t limit = 1000;
    const Case cases[] = {
        {"a file", [](const fs::path& f) { writeBytes(f, "key\n"); }, Kind::Regular, ""},
        {"an empty file", [](const fs::path& f) { writeBytes(f, ""); }, Kind::Regular, ""},
        {"a file of the bound", [&](const fs::path& f) { writeBytes(f, std::string(limit, 'x')); }, Kind::Regular,
         ""},
        {"a file one byte past the bound", [&](const fs::path& f) { writeBytes(f, std::string(limit + 1, 'x')); },
         Kind::TooLarge, "it is larger than 1000 bytes"},
        {"a file of a gigabyte (sparse)",
         [](const fs::path& f) {
             writeBytes(f, "");
             fs::resize_file(f, std::uintmax_t{1} << 30);
         },
         Kind::TooLarge, "it is larger than 1000 bytes"},
        {"a link to a file",
         [&](const fs::path& f) {
             writeBytes(dir / "target", "through a link");
             fs::create_symlink(dir / "target", f);
         },
         Kind::Regular, ""},
        {"nothing", [](const fs::path&) {}, Kind::Missing, ""},
        {"a link to nothing", [&](const fs::path& f) { fs::create_symlink(dir / "nowhere", f); }, Kind::Missing, ""},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, Kind::Folder, "it is a folder, not a file"},
        {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, Kind::Pipe,
         "it is a pipe, not a file"},
        {"a link to a pipe",
         [&](const fs::path& f) {
             ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
             fs::create_symlink(dir / "fifo", f);
         },
         Kind::Pipe, "it is a pipe, not a file"},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, Kind::Device,
         "it is a device, not a file"},
        {"a link loop",
         [&](const fs::path& f) {
             fs::create_symlink(dir / "other", f);
             fs::create_symlink(f, dir / "other");
         },
         Kind::LinkLoop, "it is a link that leads round in a loop, not to a file"},
        {"a socket",
         [](const fs::path& f) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, f.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
             ::close(fd);
         },
         Kind::Socket, "it is a socket, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        const fs::path file = dir / "file";
        c.make(file);
        const std::string expected = c.kind == Kind::Regular ? contentOf(file) : std::string();
        const auto content = readWithoutWaiting([&] { return readRegularFile(file, limit); }, file);
        EXPECT_EQ(content.check.kind, c.kind);
        EXPECT_EQ(content.check.why(), c.why);
        EXPECT_EQ(content.bytes, expected);
        EXPECT_EQ(content.check.regular(), c.kind == Kind::Regular);
        EXPECT_EQ(content.check.unusable(), c.kind != Kind::Regular && c.kind != Kind::Missing);
        // Looking without opening finds the same, but for the size (which it does not bound).
        const auto found = examineFile(file);
        EXPECT_EQ(found.kind, c.kind == Kind::TooLarge ? Kind::Regular : c.kind);
    }
}

// A file this user may not read: told, not read. As root (who may read anything) the read is
// made by a process of its own as the "nobody" user.
TEST(ReadRegularFile, AFileThatMayNotBeReadIsTold) {
    test::TempDir dir{"altrix-regular-file"};
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path file = dir / "secret";
    writeBytes(file, "not for reading");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    auto check = [&] {
        const auto content = readRegularFile(file, 1000);
        return content.check.kind == Kind::Denied && content.bytes.empty() &&
               content.check.why() == "you have no permission to read it";
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    EXPECT_EQ(altrix::test::answerAsUser(altrix::test::kNobody, [&] { return check() ? "" : "not told"; }),
              std::optional<std::string>(""));
}

// Any content of any size is read exactly when it is within the bound, and told too large
// otherwise, whatever the bound.
TEST(ReadRegularFile, AnySizeIsReadExactlyWithinTheBound) {
    test::TempDir dir{"altrix-regular-file"};
    std::mt19937 random(20261216);
    const fs::path file = dir / "file";
    for (int round = 0; round < 300; ++round) {
        const std::size_t limit = std::uniform_int_distribution<std::size_t>(0, 20000)(random);
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 2 * limit + 10)(random);
        std::string bytes(size, '\0');
        for (auto& byte : bytes) byte = static_cast<char>(random());
        writeBytes(file, bytes);
        const auto content = readRegularFile(file, limit);
        SCOPED_TRACE("size " + std::to_string(size) + ", bound " + std::to_string(limit));
        if (size <= limit) {
            ASSERT_EQ(content.check.kind, Kind::Regular);
            ASSERT_EQ(content.bytes, bytes);
            ASSERT_EQ(content.check.size, size);
        } else {
            ASSERT_EQ(content.check.kind, Kind::TooLarge);
            ASSERT_TRUE(content.bytes.empty());
        }
    }
}

// A file opened for writing is the one at the name, in blocking mode; a pipe there is not
// opened (an open for writing would fail, or wait with a reader that never reads).
TEST(OpenRegularFile, OpensARegularFileInBlockingModeAndNothingElse) {
    test::TempDir dir{"altrix-regular-file"};
    const fs::path file = dir / "log";
    writeBytes(file, "one\n");
    FileCheck check;
    const int fd = openRegularFile(file, O_WRONLY | O_APPEND, check);
    ASSERT_GE(fd, 0) << check.why();
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(::write(fd, "two\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(contentOf(file), "one\ntwo\n");

    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader waits on the pipe, as a program reading the log might.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(openRegularFile(pipe, O_WRONLY | O_APPEND, check), -1);
    EXPECT_EQ(check.kind, Kind::Pipe);
    ::close(reader);
    EXPECT_EQ(openRegularFile(dir / "missing", O_WRONLY, check), -1);
    EXPECT_EQ(check.kind, Kind::Missing);
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(SizeText, RoundsDownToTheLargestUnit) {
    EXPECT_EQ(sizeText(0), "0 bytes");
    EXPECT_EQ(sizeText(1), "1 byte");
    EXPECT_EQ(sizeText(1023), "1023 bytes");
    EXPECT_EQ(sizeText(1024), "1 KiB");
    EXPECT_EQ(sizeText(64 * 1024 + 5), "64 KiB");
    EXPECT_EQ(sizeText(4u * 1024 * 1024), "4 MiB");
    EXPECT_EQ(sizeText(std::uintmax_t{3} << 30), "3 GiB");
}

}  // namespace regular_file_test
}  // namespace altrix

// What the player is told to do of a file that may hold their data and is root's: never to
// remove it; the administrator's command that hands it over, naming the player; and, where the
// player may rename entries of the folder (their own, even with root's file in it), the command
// that moves it aside whole. In a sticky folder of root's the player may not move root's file:
// only the hand-over is offered. Each command runs with /bin/sh as the player as told.
TEST(OthersDataAdvice, NeverRemovesAndMovesAsideOnlyWhereThePlayerMay) {
    if (::geteuid() != 0) GTEST_SKIP() << "Root's files and a player who is not root need the test to run as root.";
    constexpr uid_t kPlayer = 4242;
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        bool movable;
    };
    const Case cases[] = {
        {"the player's own folder", 0700, kPlayer, true},
        {"the player's own sticky folder", 01700, kPlayer, true},
        {"a sticky folder of root's open to all", 01777, 0, false},
        {"a folder of root's the player may only read", 0755, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir top("altrix-advice");
        ASSERT_EQ(::chmod(top.path().c_str(), 0755), 0);
        const std::filesystem::path folder = top / "it's mine";
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::filesystem::path file = folder / "saved data.db", journal = folder / "saved data.db-journal";
        std::ofstream(file) << "fits";
        std::ofstream(journal) << "journal";
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        const auto advice = altrix::test::answerAsUser(kPlayer, [&] {
            altrix::FileCheck found;
            found.kind = altrix::FileCheck::Kind::Denied;
            return altrix::othersDataAdvice(found, file, {file, journal}, "your fits");
        });
        ASSERT_TRUE(advice);
        EXPECT_EQ(advice->find("Remove it"), std::string::npos) << *advice;
        EXPECT_EQ(advice->rfind("Do not remove it: it may hold your fits. Ask the administrator to hand it over to you "
                                "(\"sudo chown 4242 " + altrix::shellWord(file.string()) + " " +
                                    altrix::shellWord(journal.string()) + "\")",
                                0),
                  0u)
            << *advice;
        const auto move = advice->find(", or move it aside, together with the files that belong beside it, with \"mkdir ");
        EXPECT_EQ(move != std::string::npos, c.movable) << *advice;
        if (move == std::string::npos) continue;
        const auto start = advice->find('"', move) + 1;
        const std::string command = advice->substr(start, advice->find('"', start) - start);
        const auto ran = altrix::test::answerAsUser(kPlayer, [&] { return std::to_string(std::system(command.c_str())); });
        EXPECT_EQ(ran, std::optional<std::string>("0")) << command;
        EXPECT_FALSE(std::filesystem::exists(file));
        std::vector<std::filesystem::path> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u) << command;
        // The notice names where the files then stay, still not the player's to read.
        EXPECT_NE(advice->find("\" (it then stays as it is in " + aside[0].string() +
                               ", and needs handing over to you before altrix can read it)"),
                  std::string::npos)
            << *advice;
        std::ifstream moved(aside[0] / "saved data.db");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(moved), {}), "fits");
        EXPECT_TRUE(std::filesystem::exists(aside[0] / "saved data.db-journal"));
    }
}
