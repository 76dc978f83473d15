// The program's own files are the user's alone: a regular file another user owns, or one others
// may write to (root's too), is told as such by every way the program reaches a file, and left
// as it is: not read, written, replaced, made private or locked. The user's own files and
// root's that no one else may write are used as ever, and a file the player chose may be
// anyone's. The user runs as a process of its own that is not root (uid 4242) where the test
// runs as root; the other user is "nobody".

#include "tests/support/asUser.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/atomicFile.h"
#include "utils/folderLock.h"
#include "utils/regularFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace altrix {
namespace others_files_test {

namespace fs = std::filesystem;
using Kind = FileCheck::Kind;

constexpr uid_t kUser = 4242;     // runs the code under test (where the test runs as root)
constexpr uid_t kNobody = 65534;  // the other user
constexpr gid_t kNoGroup = 4343;  // a group no account names: who is in it is unknown

const std::string kTheirs = "{\"path\": \"/home/owner/docs/notes.txt\"}\n";

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Entry {
    uid_t owner;
    gid_t group;
    unsigned mode;
    bool operator==(const Entry&) const = default;
};

Entry entryOf(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0};
    return {info.st_uid, info.st_gid, static_cast<unsigned>(info.st_mode & 07777)};
}

bool asRoot() { return ::geteuid() == 0; }

// The user the code under test runs as.
uid_t theUser() { return asRoot() ? kUser : ::geteuid(); }

// Runs `check` as the user (a process of its own where the test is root); what it answers
// (empty when all is well) is a failure of the test.
void asTheUser(const std::function<std::string()>& check) {
    if (asRoot())
        EXPECT_EQ(test::answerAsUser(kUser, check), std::optional<std::string>(""));
    else
        EXPECT_EQ(check(), "");
}

// What stands at a name: a file with its owner, group and mode, reached through a link of the
// user's own or root's when `linkedBy` is set.
struct Stands {
    const char* name;
    uid_t owner;  // kUser stands for the user who runs the code
    gid_t group;
    unsigned mode;
    std::optional<uid_t> linkedBy = std::nullopt;
    // What the file is told as; none when it is the user's to use.
    std::optional<std::string> why = std::nullopt;
};

const std::vector<Stands>& othersFiles() {
    static const std::vector<Stands> table{
        {"another user's, others may only read", kNobody, kNobody, 0644, {}, "it belongs to another user (nobody)"},
        {"another user's, read-only", kNobody, kNobody, 0444, {}, "it belongs to another user (nobody)"},
        {"another user's, private", kNobody, kNobody, 0600, {}, "it belongs to another user (nobody)"},
        {"another user's, all may write", kNobody, kNobody, 0666, {}, "it belongs to another user (nobody)"},
        {"the user's own, all may write", kUser, kUser, 0666, {}, "other users may write to it"},
        {"the user's own, all may write but not read", kUser, kUser, 0622, {}, "other users may write to it"},
        {"root's, all may write", 0, 0, 0666, {}, "other users may write to it"},
        {"the user's own, a group of unknown members may write", kUser, kNoGroup, 0664, {},
         "the group " + std::to_string(kNoGroup) + " may write to it"},
        {"another user's, through the user's own link", kNobody, kNobody, 0644, kUser,
         "it belongs to another user (nobody)"},
        {"another user's, through root's link", kNobody, kNobody, 0644, 0, "it belongs to another user (nobody)"},
    };
    return table;
}

const std::vector<Stands>& usersFiles() {
    static const std::vector<Stands> table{
        {"the user's own, others may read", kUser, kUser, 0644},
        {"the user's own, private", kUser, kUser, 0600},
        {"root's, others may read", 0, 0, 0644},
        {"root's, through the user's own link", 0, 0, 0644, kUser},
    };
    return table;
}

// A folder of the user's (mode 0755) in which the test puts what stands at a name.
class OthersFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        fs::create_directories(folder());
        fs::create_directories(elsewhere());
        if (!asRoot()) return;
        for (const fs::path& path : {folder(), elsewhere()}) {
            ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
        }
    }

    fs::path folder() const { return dir_ / "save"; }
    fs::path elsewhere() const { return dir_ / "elsewhere"; }

    // Whether the case can be made here: another owner than the test's needs root.
    static bool canMake(const Stands& stands) {
        if (asRoot()) return true;
        const bool otherOwner = stands.owner != kUser || stands.group != kUser || stands.linkedBy.value_or(kUser) != kUser;
        return !otherOwner;
    }

    // Puts what the case names at `name` in the folder; the name reached (the link, or the file).
    fs::path place(const Stands& stands, const std::string& name, const std::string& bytes = kTheirs) const {
        const fs::path file = (stands.linkedBy ? elsewhere() : folder()) / name;
        std::ofstream(file, std::ios::binary) << bytes;
        if (asRoot()) {
            const uid_t owner = stands.owner == kUser ? theUser() : stands.owner;
            const gid_t group = stands.group == kUser ? theUser() : stands.group;
            EXPECT_EQ(::lchown(file.c_str(), owner, group), 0);
        }
        EXPECT_EQ(::chmod(file.c_str(), stands.mode), 0);
        if (!stands.linkedBy) return file;
        const fs::path link = folder() / name;
        fs::create_symlink(file, link);
        if (asRoot()) {
            const uid_t by = *stands.linkedBy == kUser ? theUser() : *stands.linkedBy;
            EXPECT_EQ(::lchown(link.c_str(), by, by), 0);
        }
        return link;
    }

private:
    test::TempDir dir_{"altrix-others-files"};
};

// What a way of reaching a file answered: what went wrong (empty when it did as it should).
using Way = std::function<std::string(const fs::path& at, const std::optional<std::string>& why)>;

std::string toldAs(const FileCheck& check, const std::optional<std::string>& why) {
    if (!why) return check.regular() ? std::string() : "not taken: " + check.why();
    if (!check.othersMayChange()) return "not told as not the user's alone; told: " + check.why();
    if (check.why() != *why) return "told as: " + check.why();
    if (check.notAFile()) return "told as no file";
    return {};
}

const std::vector<std::pair<const char*, Way>>& ways() {
    static const std::vector<std::pair<const char*, Way>> table{
        {"examined", [](const fs::path& at, const auto& why) { return toldAs(examineFile(at), why); }},
        {"examined where no link will do",
         [](const fs::path& at, const auto& why) {
             // The user's own link there is a link first (see examineUnfollowed).
             const FileCheck found = examineUnfollowed(at);
             if (fs::is_symlink(at) && found.kind == Kind::Link) return std::string();
             return toldAs(found, why);
         }},
        {"read",
         [](const fs::path& at, const auto& why) {
             const auto content = readRegularFile(at, 1 << 20);
             if (why && !content.bytes.empty()) return "read: " + content.bytes;
             if (!why && content.bytes != kTheirs) return "not read: " + content.check.why();
             return toldAs(content.check, why);
         }},
        {"opened for appending",
         [](const fs::path& at, const auto& why) {
             FileCheck check;
             const int fd = openRegularFile(at, O_WRONLY | O_APPEND, check);
             if (fd >= 0) ::close(fd);
             if (why && fd >= 0) return std::string("opened");
             // Root's file the user may only read is refused for its permissions, as ever.
             if (!why) return check.regular() || check.kind == Kind::Denied ? std::string() : "not opened: " + check.why();
             return toldAs(check, why);
         }},
        {"made the user's own file",
         [](const fs::path& at, const auto&) {
             createOwnFile(at);
             return std::string();
         }},
        {"replaced as a private file",
         [](const fs::path& at, const auto& why) -> std::string {
             try {
                 writeFileAtomically(at, "the user's settings\n");
             } catch (const FileWriteError& e) {
                 if (!why) return std::string("refused: ") + e.what();
                 if (e.code().value() != EPERM || e.refusal() != FileWriteError::Refusal::OthersMayChange)
                     return std::string("refused otherwise: ") + e.what();
                 return {};
             }
             return why ? "replaced" : std::string();
         }},
    };
    return table;
}

// Each way the program reaches its own files tells a file that is not the user's alone, and
// leaves it as it was: its bytes, owner, group and mode.
TEST_F(OthersFiles, EveryWayOfReachingAFileTellsOneThatIsNotTheUsersAloneAndLeavesIt) {
    for (const auto& [wayName, way] : ways()) {
        for (const Stands& stands : othersFiles()) {
            if (!canMake(stands)) continue;
            SCOPED_TRACE(std::string(wayName) + ", " + stands.name);
            const fs::path at = place(stands, "group");
            const fs::path file = stands.linkedBy ? fs::read_symlink(at) : at;
            const Entry before = entryOf(file);
            asTheUser([&] { return way(at, stands.why); });
            EXPECT_EQ(bytesOf(file), kTheirs);
            EXPECT_TRUE(entryOf(file) == before) << std::oct << entryOf(file).mode;
            if (stands.linkedBy) {
                EXPECT_TRUE(fs::is_symlink(at));
            }
            fs::remove(at);
            fs::remove(file);
        }
    }
}

// The user's own files, and root's that no one else may write, are used as ever.
TEST_F(OthersFiles, TheUsersOwnFilesAndRootsAreUsed) {
    for (const auto& [wayName, way] : ways()) {
        for (const Stands& stands : usersFiles()) {
            if (!canMake(stands)) continue;
            SCOPED_TRACE(std::string(wayName) + ", " + stands.name);
            const fs::path at = place(stands, "group");
            asTheUser([&] { return way(at, std::nullopt); });
            fs::remove(at);
            if (stands.linkedBy) fs::remove(elsewhere() / "group");
        }
    }
    // What the user's own file is made: private, and replaced by a private file.
    const Stands own{"the user's own", kUser, kUser, 0644};
    const fs::path mine = place(own, "mine");
    asTheUser([&] {
        createOwnFile(mine);
        return std::string();
    });
    EXPECT_EQ(entryOf(mine).mode, 0600u);
}

// A file the player chose (one to import) may be anyone's.
TEST_F(OthersFiles, AFileThePlayerChoseMayBeAnyones) {
    for (const Stands& stands : othersFiles()) {
        if (!canMake(stands)) continue;
        SCOPED_TRACE(stands.name);
        const fs::path at = place(stands, "sheet.xml");
        // One the user may read.
        if ((stands.mode & (stands.owner == kUser ? 0400u : 04u)) == 0) {
            fs::remove(at);
            continue;
        }
        asTheUser([&]() -> std::string {
            const auto content = readRegularFile(at, 1 << 20, Owners::Anyone);
            if (content.bytes != kTheirs) return "not read: " + content.check.why();
            if (!examineFile(at, Owners::Anyone).regular()) return "not examined as a file";
            return {};
        });
        fs::remove(at);
        if (stands.linkedBy) fs::remove(elsewhere() / "sheet.xml");
    }
}

// A private folder: one another user owns or others may write to is neither taken nor made
// private; the user's own is.
TEST_F(OthersFiles, AFolderThatIsNotTheUsersAloneIsNotTaken) {
    struct Case {
        const char* name;
        uid_t owner;
        unsigned mode;
        bool taken;
        unsigned after;
    };
    const Case cases[] = {
        {"another user's, open to all", kNobody, 0777, false, 0777},
        {"another user's, others may only read", kNobody, 0755, false, 0755},
        {"the user's own, open to all", kUser, 0777, false, 0777},
        {"the user's own, open to all but sticky", kUser, 01777, false, 01777},
        {"root's, open to all", 0, 0777, false, 0777},
        {"the user's own, others may read", kUser, 0755, true, 0700},
        {"root's, others may read", 0, 0755, true, 0755},
    };
    for (const Case& c : cases) {
        if (!asRoot() && c.owner != kUser) continue;
        SCOPED_TRACE(c.name);
        const fs::path settings = folder() / "settings";
        fs::create_directory(settings);
        std::ofstream(settings / "group") << kTheirs;
        if (asRoot()) {
            const uid_t owner = c.owner == kUser ? theUser() : c.owner;
            ASSERT_EQ(::chown(settings.c_str(), owner, owner), 0);
        }
        ASSERT_EQ(::chmod(settings.c_str(), c.mode), 0);
        asTheUser([&] {
            return createOwnFolder(settings) == c.taken ? std::string() : std::string(c.taken ? "not taken" : "taken");
        });
        EXPECT_EQ(entryOf(settings).mode, c.after) << std::oct << entryOf(settings).mode;
        EXPECT_EQ(bytesOf(settings / "group"), kTheirs);
        fs::remove_all(settings);
    }
}

// The save folder's lock: a lock file that is not the user's alone is neither opened nor
// written, and told; the folder is held all the same. Without asking for the user's own, a
// shared folder's lock file is used whoever's it is.
TEST_F(OthersFiles, TheLockLeavesALockFileThatIsNotTheUsersAlone) {
    for (const Stands& stands : othersFiles()) {
        if (!canMake(stands) || stands.linkedBy) continue;
        SCOPED_TRACE(stands.name);
        const fs::path at = place(stands, "altrix.lock", "4\n");
        const Entry before = entryOf(at);
        asTheUser([&]() -> std::string {
            const FolderLock lock(folder(), "altrix.lock", LockFiles::UsersOwn);
            if (!lock.held()) return "not held";
            if (!lock.othersFile()) return "not told";
            if (othersMayChange(*lock.othersFile()).why() != *stands.why)
                return "told as: " + othersMayChange(*lock.othersFile()).why();
            try {
                const FolderLock second(folder(), "altrix.lock", LockFiles::UsersOwn);
                return "a second lock was granted";
            } catch (const FolderInUse&) {
            }
            return {};
        });
        EXPECT_EQ(bytesOf(at), "4\n");
        EXPECT_TRUE(entryOf(at) == before);
        fs::remove(at);
    }
    // The user's own: written, and nothing told.
    const fs::path own = place({"own", kUser, kUser, 0600}, "altrix.lock", "");
    asTheUser([&]() -> std::string {
        const FolderLock lock(folder(), "altrix.lock", LockFiles::UsersOwn);
        if (lock.othersFile()) return "told: " + othersMayChange(*lock.othersFile()).why();
        return bytesOf(own) == std::to_string(::getpid()) + "\n" ? std::string() : "not written: " + bytesOf(own);
    });
}

// Whatever took the name meanwhile, what was opened is judged as it was opened: the user's own
// file and another user's take turns at the name, and no read ever hands back the other's bytes.
TEST_F(OthersFiles, AFileThatTakesTheNameWhileItIsOpenedIsJudgedToo) {
    if (!asRoot()) GTEST_SKIP() << "Two users need the test to run as root.";
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const fs::path at = folder() / "group";
    const fs::path mine = folder() / "mine";
    const fs::path theirs = folder() / "theirs";
    const std::string myBytes = "{\"the user's\": true}\n";
    // Each swap puts a fresh file at the name: one of the two, in a seeded order.
    auto fresh = [&](bool own) {
        const fs::path made = own ? mine : theirs;
        std::ofstream(made, std::ios::binary) << (own ? myBytes : kTheirs);
        EXPECT_EQ(::chown(made.c_str(), own ? kUser : kNobody, own ? kUser : kNobody), 0);
        EXPECT_EQ(::chmod(made.c_str(), 0644), 0);
        EXPECT_EQ(::rename(made.c_str(), at.c_str()), 0);
    };
    fresh(true);
    std::atomic<bool> reading{true};
    std::thread swapper([&] {
        while (reading) fresh(random() % 2 == 0);
    });
    asTheUser([&]() -> std::string {
        int mineRead = 0, refused = 0;
        for (int i = 0; i < 20000; ++i) {
            const auto content = readRegularFile(at, 1 << 20);
            if (content.check.regular()) {
                if (content.bytes != myBytes) return "read another user's file: " + content.bytes;
                ++mineRead;
            } else if (content.check.othersMayChange()) {
                ++refused;
            } else if (!content.check.missing()) {
                return "told as: " + content.check.why();
            }
        }
        // Both files stood there at times.
        return mineRead > 0 && refused > 0 ? std::string() : "one file only: " + std::to_string(mineRead) + " read";
    });
    reading = false;
    swapper.join();
}

}  // namespace others_files_test
}  // namespace altrix
