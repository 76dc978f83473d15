// The lock of a save folder: a second holder is refused with the first one's process
// identifier and writes nothing; a file left by a program that is gone is taken over; letting
// go frees the folder. Whatever the modes of the folder and of the lock file, two starts never
// both hold it, and the holder is named only as the system's locks tell it, never as a number
// left in the file says.

#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/folderLock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using altrix::FolderInUse;
using altrix::FolderLock;
using altrix::FolderNotLockable;

namespace {

std::string content(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The identifier of a process that has ended.
pid_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

TEST(FolderLock, ASecondHolderIsRefusedWithTheFirstOnesIdentifierAndChangesNothing) {
    altrix::test::TempDir folder("altrix-lock");
    FolderLock first(folder.path(), "altrix.lock");
    ASSERT_TRUE(first.held());
    const std::string mine = std::to_string(getpid()) + "\n";
    EXPECT_EQ(content(folder / "altrix.lock"), mine);
    struct stat info {};
    ASSERT_EQ(stat((folder / "altrix.lock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto before = fs::last_write_time(folder / "altrix.lock");

    try {
        FolderLock second(folder.path(), "altrix.lock");
        FAIL() << "a second lock of the same folder was granted";
    } catch (const FolderInUse& e) {
        ASSERT_TRUE(e.holder);
        EXPECT_EQ(*e.holder, getpid());
        EXPECT_NE(std::string(e.what()).find("altrix is already running with the save folder " + folder.path().string() +
                                             " (process " + std::to_string(getpid()) + ")"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(content(folder / "altrix.lock"), mine);
    EXPECT_EQ(fs::last_write_time(folder / "altrix.lock"), before);
}

TEST(FolderLock, AFileLeftByAProgramThatIsGoneIsTakenOver) {
    altrix::test::TempDir folder("altrix-lock");
    const pid_t gone = endedProcess();
    ASSERT_FALSE(FolderLock::running(gone));
    std::ofstream(folder / "altrix.lock") << gone << "\n";
    FolderLock lock(folder.path(), "altrix.lock");
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(FolderLock::holderIn(folder / "altrix.lock"), getpid());
}

TEST(FolderLock, LettingGoFreesTheFolder) {
    altrix::test::TempDir folder("altrix-lock");
    { FolderLock first(folder.path(), "altrix.lock"); }
    EXPECT_EQ(content(folder / "altrix.lock"), "");
    FolderLock again(folder.path(), "altrix.lock");
    EXPECT_TRUE(again.held());
}

// Whatever stands at the lock file's name, the folder is held: a second holder is refused, and
// what stands there is left as it was (a link's target is not written through it).
TEST(FolderLock, WhateverStandsAtTheNameASecondHolderIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& lock, const fs::path& elsewhere)> place;
    };
    const Case cases[] = {
        {"a link to a file",
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere / "file") << "the player's";
             fs::create_symlink(elsewhere / "file", lock);
         }},
        {"a link to a file naming a running process",
         [](const fs::path& lock, const fs::path& elsewhere) {
             std::ofstream(elsewhere / "file") << getppid() << "\n";
             fs::create_symlink(elsewhere / "file", lock);
         }},
        {"a link to nothing", [](const fs::path& lock, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "none", lock); }},
        {"a link to a folder", [](const fs::path& lock, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, lock); }},
        {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
        {"a pipe", [](const fs::path& lock, const fs::path&) { ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir folder("altrix-lock");
        altrix::test::TempDir elsewhere("altrix-elsewhere");
        const fs::path lock = folder / "altrix.lock";
        c.place(lock, elsewhere.path());
        const auto before = fs::symlink_status(lock).type();
        const std::string targetBefore = content(elsewhere / "file");
        {
            FolderLock first(folder.path(), "altrix.lock");
            EXPECT_TRUE(first.held());
            try {
                FolderLock second(folder.path(), "altrix.lock");
                ADD_FAILURE() << "a second lock of the same folder was granted";
            } catch (const FolderInUse& e) {
                EXPECT_FALSE(e.holder);  // no identifier to tell: nothing at the name holds one of ours
                EXPECT_NE(std::string(e.what()).find("altrix is already running with the save folder " +
                                                     folder.path().string() + ". Use that window"),
                          std::string::npos)
                    << e.what();
            }
        }
        EXPECT_EQ(fs::symlink_status(lock).type(), before);
        EXPECT_EQ(content(elsewhere / "file"), targetBefore);
        // Let go, the folder is free again.
        EXPECT_NO_THROW(FolderLock again(folder.path(), "altrix.lock"));
    }
}

TEST(FolderLock, RunningKnowsTheLivingFromTheEnded) {
    EXPECT_TRUE(FolderLock::running(getpid()));
    EXPECT_FALSE(FolderLock::running(endedProcess()));
    EXPECT_FALSE(FolderLock::running(0));
}

// ---------------------------------------------------------------- starts in processes of their own

// Users who are not root, for the tests that run as root: the locks are then decided by the
// modes, as for a player.
constexpr uid_t kNobody = 65534;
constexpr uid_t kAnotherUser = 4242;

// What a start in a process of its own met.
struct Outcome {
    char kind = 'E';  // 'H' held the folder, 'U' told it in use, 'N' told it cannot be locked, 'E' failed
    pid_t holder = 0; // the holder it named ('U'), 0 for none
};

// A user's process that takes and lets go of folders' locks as the test tells it, and tells
// what it met: a start of the program (or one that could open the folder only) in a process
// of its own, as `user` when the test runs as root (else as the test's own user).
class Starter {
public:
    explicit Starter(std::optional<uid_t> user) {
        int command[2];
        int answer[2];
        if (pipe(command) != 0 || pipe(answer) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            ::close(command[1]);
            ::close(answer[0]);
            if (user && ::geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
                _exit(3);
            serve(command[0], answer[1]);
        }
        ::close(command[0]);
        ::close(answer[1]);
        command_ = command[1];
        answer_ = answer[0];
    }
    // Killed: a later process inherits the ends of this one's pipes, so closing them ends nothing.
    ~Starter() {
        if (command_ >= 0) ::close(command_);
        if (answer_ >= 0) ::close(answer_);
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Starter(const Starter&) = delete;
    Starter& operator=(const Starter&) = delete;

    pid_t pid() const { return pid_; }
    // Takes the folder's lock and keeps it.
    Outcome take(const fs::path& folder) { return ask('T', folder); }
    // Takes the folder's lock and lets it go at once.
    Outcome tryOnce(const fs::path& folder) { return ask('O', folder); }
    // Locks the folder itself only, as a holder that could not open the lock file, and keeps it.
    Outcome takeFolderOnly(const fs::path& folder) { return ask('F', folder); }
    // Lets go of what it keeps.
    void letGo() { ask('L', {}); }

private:
    static Outcome attempt(const fs::path& folder, std::optional<FolderLock>& slot) {
        Outcome outcome;
        try {
            slot.emplace(folder, "altrix.lock");
            outcome.kind = 'H';
        } catch (const FolderInUse& e) {
            outcome.kind = 'U';
            outcome.holder = e.holder.value_or(0);
        } catch (const FolderNotLockable&) {
            outcome.kind = 'N';
        } catch (...) {
        }
        return outcome;
    }
    [[noreturn]] static void serve(int command, int answer) {
        std::optional<FolderLock> kept;
        int keptFolder = -1;
        for (;;) {
            char op = 0;
            std::uint32_t size = 0;
            char path[4096] = {};
            if (::read(command, &op, 1) != 1 || ::read(command, &size, sizeof size) != sizeof size ||
                size >= sizeof path || (size && ::read(command, path, size) != static_cast<ssize_t>(size)))
                _exit(0);
            Outcome outcome;
            if (op == 'T') {
                outcome = attempt(path, kept);
            } else if (op == 'O') {
                std::optional<FolderLock> once;
                outcome = attempt(path, once);
            } else if (op == 'F') {
                keptFolder = ::open(path, O_RDONLY | O_DIRECTORY);
                if (keptFolder >= 0 && flock(keptFolder, LOCK_EX | LOCK_NB) == 0) outcome.kind = 'H';
            } else {
                kept.reset();
                if (keptFolder >= 0) ::close(keptFolder);
                keptFolder = -1;
                outcome.kind = 'H';
            }
            if (::write(answer, &outcome, sizeof outcome) != sizeof outcome) _exit(4);
        }
    }
    Outcome ask(char op, const fs::path& folder) {
        std::string message(1, op);
        const std::string path = folder.string();
        const auto size = static_cast<std::uint32_t>(path.size());
        message.append(reinterpret_cast<const char*>(&size), sizeof size);
        message += path;
        Outcome outcome;
        if (::write(command_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
            ADD_FAILURE() << "the process " << pid_ << " took no command";
            return outcome;
        }
        pollfd ready{answer_, POLLIN, 0};
        if (::poll(&ready, 1, 30000) != 1 || ::read(answer_, &outcome, sizeof outcome) != sizeof outcome)
            ADD_FAILURE() << "the process " << pid_ << " told nothing";
        return outcome;
    }

    pid_t pid_ = -1;
    int command_ = -1;
    int answer_ = -1;
};

std::string outcomeText(const Outcome& outcome) {
    return std::string(1, outcome.kind) + (outcome.holder ? " naming " + std::to_string(outcome.holder) : "");
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%03o", mode);
    return text;
}

void writeFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::trunc) << bytes; }

// The holder is named as the system's locks tell it: a number left in the lock file (by a
// program that is gone, which a holder that could not write the file left standing) is never
// told; a holder that could not open the lock file goes unnamed.
TEST(FolderLock, TheHolderIsNamedAsTheLocksTellItNeverAsTheFileSays) {
    struct Case {
        const char* name;
        bool inThisProcess;  // else in a process of its own
        bool folderOnly;     // the holder could open the folder only, not the lock file
    };
    const Case cases[] = {
        {"a holder in another process", false, false},
        {"a holder in this process", true, false},
        {"a holder in another process that could not open the lock file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir folder("altrix-lock");
        const fs::path lock = folder / "altrix.lock";
        std::optional<FolderLock> mine;
        Starter other(std::nullopt);
        if (c.inThisProcess) {
            mine.emplace(folder.path(), "altrix.lock");
        } else {
            ASSERT_EQ(outcomeText(c.folderOnly ? other.takeFolderOnly(folder.path()) : other.take(folder.path())), "H");
        }
        // What a holder that could not write the file leaves there: the number of one that is gone.
        writeFile(lock, "999999\n");
        const std::optional<pid_t> expected =
            c.inThisProcess ? std::optional(getpid()) : c.folderOnly ? std::nullopt : std::optional(other.pid());
        try {
            FolderLock second(folder.path(), "altrix.lock");
            ADD_FAILURE() << "a second lock of the same folder was granted";
        } catch (const FolderInUse& e) {
            EXPECT_EQ(e.holder, expected);
            EXPECT_EQ(std::string(e.what()).find("999999"), std::string::npos) << e.what();
        }
        EXPECT_EQ(content(lock), "999999\n");
    }
}

// A lock file as a case of the seeded test sets it up.
struct LockFileCase {
    bool present = false;
    unsigned mode = 0;
    bool anotherUsers = false;
    std::string bytes;
};

// Whatever the modes of the folder and of the lock file (present or not, the user's or another
// user's, empty or naming a process that is gone), two starts of one user never both hold the
// folder: where the user can open the folder or the lock file the first holds it and the second
// is told, naming the first exactly when the first holds the lock file; where neither can be
// opened, neither runs, and each says the folder cannot be locked. Once the first ends, a new
// start takes the folder over. The lock file is written only where the user may write it.
TEST(FolderLock, WhateverTheModesTwoStartsOfOneUserNeverBothHoldTheFolder) {
    const bool root = ::geteuid() == 0;
    const std::optional<uid_t> user = root ? std::optional(kNobody) : std::nullopt;
    // ALTRIX_TEST_SEED=<seed> runs the cases of a failed run again.
    const std::uint32_t seed = altrix::test::testSeed();
    std::mt19937 random(seed);
    altrix::test::TempDir parent("altrix-lock");
    ASSERT_EQ(::chmod(parent.path().c_str(), 0755), 0);
    Starter first(user);
    Starter second(user);
    for (int round = 0; round < 300; ++round) {
        const unsigned folderMode = random() % 01000;
        LockFileCase file;
        file.present = random() % 3 != 0;
        file.mode = random() % 01000;
        file.anotherUsers = root && random() % 2 == 0;
        file.bytes = random() % 2 ? "999999\n" : "";
        SCOPED_TRACE("seed " + std::to_string(seed) + " (" + altrix::test::kSeedVariable + "=" + std::to_string(seed) +
                     " runs it again), folder " + octal(folderMode) + ", lock file " +
                     (!file.present ? std::string("none")
                                    : octal(file.mode) + (file.anotherUsers ? " of another user" : " of the user") +
                                          (file.bytes.empty() ? ", empty" : ", naming a process that is gone")));
        const fs::path folder = parent / ("case-" + std::to_string(round));
        fs::create_directory(folder);
        const fs::path lock = folder / "altrix.lock";
        if (file.present) {
            writeFile(lock, file.bytes);
            ASSERT_EQ(::chmod(lock.c_str(), file.mode), 0);
        }
        if (root) {
            ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
            if (file.present) {
                const uid_t owner = file.anotherUsers ? kAnotherUser : kNobody;
                ASSERT_EQ(::chown(lock.c_str(), owner, owner), 0);
            }
        }
        ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);

        // What the modes let the user do: the owner's bits, or the others' of another user's file.
        const unsigned folderBits = folderMode >> 6;
        const unsigned fileBits = file.anotherUsers ? file.mode & 07 : file.mode >> 6;
        const bool listsFolder = folderBits & 04;
        const bool opensFile = (folderBits & 01) && (file.present ? (fileBits & 04) != 0 : (folderBits & 02) != 0);
        const bool writesFile = opensFile && (!file.present || (fileBits & 02));

        const Outcome held = first.take(folder);
        const Outcome refused = second.tryOnce(folder);
        if (listsFolder || opensFile) {
            EXPECT_EQ(outcomeText(held), "H");
            EXPECT_EQ(refused.kind, 'U') << outcomeText(refused);
            EXPECT_EQ(refused.holder, opensFile ? first.pid() : 0) << outcomeText(refused);
        } else {
            EXPECT_EQ(outcomeText(held), "N");
            EXPECT_EQ(outcomeText(refused), "N");
        }
        first.letGo();
        if (listsFolder || opensFile) {
            EXPECT_EQ(outcomeText(second.tryOnce(folder)), "H") << "not free once let go";
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        if (file.present && !writesFile) {
            // Opened for the test to read (a test that is not root could not read every mode).
            ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
            EXPECT_EQ(content(lock), file.bytes);
        }
        if (HasFailure()) break;
    }
}

// Two users on a folder both may use: the second user's start is told, as a second start of the
// first user's is, and names the first where it may read the lock file.
TEST(FolderLock, TwoUsersOnASharedFolderNeverBothHoldIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
    struct Case {
        const char* name;
        unsigned folderMode;
        std::optional<unsigned> lockMode;  // a lock file of the first user's, left there before
        bool named;
    };
    const Case cases[] = {
        {"a folder open to all, no lock file", 0777, std::nullopt, false},
        {"a folder open to all, a lock file all may read", 0777, 0644, true},
        {"a folder others may not list, a lock file all may write", 0733, 0666, true},
        {"a folder others may not list, a lock file all may read", 0733, 0644, true},
    };
    altrix::test::TempDir parent("altrix-lock");
    ASSERT_EQ(::chmod(parent.path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = parent / "shared";
        fs::create_directory(folder);
        if (c.lockMode) {
            writeFile(folder / "altrix.lock", "");
            ASSERT_EQ(::chown((folder / "altrix.lock").c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chmod((folder / "altrix.lock").c_str(), *c.lockMode), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        {
            Starter first(kNobody);
            Starter second(kAnotherUser);
            EXPECT_EQ(outcomeText(first.take(folder)), "H");
            EXPECT_EQ(outcomeText(second.tryOnce(folder)), c.named ? "U naming " + std::to_string(first.pid()) : "U");
        }
        fs::remove_all(folder);
    }
}

}  // namespace
