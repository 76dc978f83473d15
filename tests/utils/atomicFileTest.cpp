#include <gtest/gtest.h>

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/asUser.h"
#include "tests/support/tempDir.h"
#include "utils/atomicFile.h"

namespace altrix {
namespace {

// Sets the process's file creation mask for one test and puts the old one back.
class ScopedMask {
public:
    explicit ScopedMask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedMask() { ::umask(old_); }

private:
    mode_t old_;
};

unsigned modeOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return static_cast<unsigned>(st.st_mode) & 0777u;
}

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files made to be passed on follow the user's mask; private files stay the owner's, whatever
// the mask allows. Replacing a file takes the new mode too.
TEST(WriteFileAtomically, SharedFilesFollowTheMaskPrivateFilesStayTheOwners) {
    struct Case {
        mode_t mask;
        FileAccess access;
        unsigned expected;
    };
    const Case cases[] = {
        {022, FileAccess::Shared, 0644},  {027, FileAccess::Shared, 0640}, {077, FileAccess::Shared, 0600},
        {002, FileAccess::Shared, 0664},  {022, FileAccess::Private, 0600}, {002, FileAccess::Private, 0600},
    };
    test::TempDir folder("altrix-atomic");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + (c.access == FileAccess::Shared ? " shared" : " private"));
        ScopedMask mask(c.mask);
        EXPECT_EQ(sharedFileMode(), 0666u & ~static_cast<unsigned>(c.mask));
        const auto file = folder / ("file" + std::to_string(n++) + ".txt");
        writeFileAtomically(file, "first", FileAccess::Private);
        writeFileAtomically(file, "second", c.access);
        EXPECT_EQ(modeOf(file), c.expected);
        EXPECT_EQ(contentOf(file), "second");
    }
    // Nothing but the written files is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              std::size(cases));
}

// A write that cannot happen throws with the file's name and leaves the old content.
TEST(WriteFileAtomically, AFailedWriteThrowsAndKeepsTheOldFile) {
    test::TempDir folder("altrix-atomic");
    EXPECT_THROW(writeFileAtomically(folder / "missing" / "fit.xml", "x", FileAccess::Shared), std::runtime_error);
    // The system's error comes with it, for the reason to be told in plain words.
    try {
        writeFileAtomically(folder / "missing" / "fit.xml", "x", FileAccess::Shared);
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.what();
        EXPECT_NE(std::string(e.what()).find((folder / "missing" / "fit.xml").string()), std::string::npos) << e.what();
    }

    const auto file = folder / "fit.xml";
    writeFileAtomically(file, "kept", FileAccess::Shared);
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(folder.path().c_str(), W_OK) == 0) {
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore folder modes";
    }
    try {
        writeFileAtomically(file, "lost", FileAccess::Shared);
        ADD_FAILURE() << "a write into a read-only folder succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("fit.xml"), std::string::npos) << e.what();
    }
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(contentOf(file), "kept");
}

// A file its owner made read-only is refused as a whole: content and mode stay.
TEST(WriteFileAtomically, AFileMadeReadOnlyIsNeverReplaced) {
    test::TempDir folder("altrix-atomic-ro");
    for (const FileAccess access : {FileAccess::Private, FileAccess::Shared}) {
        const auto file = folder / "settings.json";
        writeFileAtomically(file, "kept", access);
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
        try {
            writeFileAtomically(file, "lost", access);
            ADD_FAILURE() << "a read-only file was replaced";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
        }
        EXPECT_EQ(contentOf(file), "kept");
        EXPECT_EQ(modeOf(file), 0444u);
        // Nothing left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
        ::chmod(file.c_str(), 0600);
        std::filesystem::remove(file);
    }
}

// Making a file or folder private takes the access of group and others away and never adds a
// bit: one the owner made read-only stays so (and keeps its mode), the owner's execute bit and
// a folder's set-group bit stay as they were.
// Leftovers of writes cut short are the regular files named as the writer names its temporary
// files; whatever else stands beside the file (what is no regular file, the names of other
// files, names that only look alike) is kept, and a link is kept with what it leads to.
TEST(RemoveLeftoverTemporaries, RemovesOnlyTheRegularFilesNamedAsTheWriterNamesThem) {
    namespace fs = std::filesystem;
    test::TempDir folder("altrix-atomic");
    test::TempDir elsewhere("altrix-atomic-player");
    const fs::path file = folder / "group";
    const fs::path playerFile = elsewhere / "notes.txt";
    std::ofstream(playerFile) << "the player's";
    auto regular = [](const fs::path& p) { std::ofstream(p) << "left"; };
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool removed;
    };
    const Case cases[] = {
        {"group.tmp-Ab12Cd", regular, true},
        {"group.tmp-000000", regular, true},
        {"group.tmp-zzzzzz", regular, true},
        {"group.tmp-Ab12C", regular, false},      // one letter short
        {"group.tmp-Ab12Cde", regular, false},    // one letter more
        {"group.tmp-Ab_2Cd", regular, false},     // not a letter or digit
        {"group.tmp-Ab-2Cd", regular, false},
        {"group.tmp-Ab12Cd.bak", regular, false},
        {"group.TMP-Ab12Cd", regular, false},
        {"group-tmp-Ab12Cd", regular, false},
        {"group.tmpAb12Cd1", regular, false},
        {"groups.tmp-Ab12Cd", regular, false},    // another file's
        {"grou.tmp-Ab12Cd", regular, false},
        {"other.tmp-Ab12Cd", regular, false},
        {"group.tmp-Ab12Cd.tmp-Ef34Gh", regular, false},  // a leftover of "group.tmp-Ab12Cd"
        {"group", regular, false},
        {"group.unreadable-1700000000", regular, false},
        {"group.tmp-Fo1der",
         [](const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "inside") << "kept";
         },
         false},
        {"group.tmp-Pipe01", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"group.tmp-Link01", [&](const fs::path& p) { fs::create_symlink(playerFile, p); }, false},
        {"group.tmp-Link02", [&](const fs::path& p) { fs::create_symlink(elsewhere.path(), p); }, false},
        {"group.tmp-Dangle", [&](const fs::path& p) { fs::create_symlink(elsewhere / "nothing", p); }, false},
    };
    for (const auto& c : cases) c.make(folder / c.name);
    std::vector<fs::path> expected;
    for (const auto& c : cases)
        if (c.removed) expected.push_back(folder / c.name);
    auto removed = removeLeftoverTemporaries(file);
    std::sort(removed.begin(), removed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !c.removed);
    }
    EXPECT_EQ(contentOf(folder / "group.tmp-Fo1der" / "inside"), "kept");
    EXPECT_EQ(contentOf(playerFile), "the player's");
    EXPECT_TRUE(fs::is_directory(elsewhere.path()));
    // Nothing is left to remove, and a file in a folder that does not exist has none.
    EXPECT_TRUE(removeLeftoverTemporaries(file).empty());
    EXPECT_TRUE(removeLeftoverTemporaries(folder / "missing" / "group").empty());
}

// A file named as the writer names its temporary files but owned by another user is no leftover
// of this user's writes: it is kept, whole.
TEST(RemoveLeftoverTemporaries, KeepsAnotherUsersFileNamedAsTheWritersAre) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root; this test runs as user " << ::geteuid();
    test::TempDir folder("altrix-atomic");
    const fs::path file = folder / "group";
    const fs::path theirs = folder / "group.tmp-Th3irs";
    const fs::path mine = folder / "group.tmp-M1ne00";
    std::ofstream(theirs) << "theirs";
    std::ofstream(mine) << "left";
    ASSERT_EQ(::chown(theirs.c_str(), test::kNobody, test::kNobody), 0);
    EXPECT_EQ(removeLeftoverTemporaries(file), std::vector<fs::path>{mine});
    EXPECT_EQ(contentOf(theirs), "theirs");
    EXPECT_FALSE(fs::exists(mine));
}

// Whatever names stand in the folder, exactly the regular files named "<file>.tmp-" and six
// letters or digits go: names made by changing, adding or removing a character of such a name
// are kept unless they match the pattern themselves.
TEST(RemoveLeftoverTemporaries, AnyNameIsRemovedExactlyWhenItIsTheWritersName) {
    namespace fs = std::filesystem;
    test::TempDir folder("altrix-atomic");
    const fs::path file = folder / "group";
    const std::regex writers("group\\.tmp-[A-Za-z0-9]{6}");
    const std::string alphabet = "abcXYZ019.-_ tmpgroupTMP\xc3\xa9";
    std::mt19937 random(20261217);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 60; ++round) {
        std::map<std::string, bool> names;  // name -> to be removed
        for (int n = 0; n < 12; ++n) {
            std::string name = "group.tmp-";
            for (int i = 0; i < 6; ++i) name += "aZ09qQ"[pick(6)];
            // Changes of a writer's name: a character replaced, added or removed, anywhere.
            const int changes = static_cast<int>(pick(3));
            for (int k = 0; k < changes; ++k) {
                const std::size_t at = pick(name.size());
                switch (pick(3)) {
                    case 0: name[at] = alphabet[pick(alphabet.size())]; break;
                    case 1: name.insert(name.begin() + static_cast<std::ptrdiff_t>(at), alphabet[pick(alphabet.size())]); break;
                    default: name.erase(at, 1); break;
                }
            }
            if (name.empty() || name == "." || name == ".." || name == "group") continue;
            names[name] = std::regex_match(name, writers);
        }
        for (const auto& [name, gone] : names) std::ofstream(folder / name) << name;
        auto removed = removeLeftoverTemporaries(file);
        std::sort(removed.begin(), removed.end());
        std::vector<fs::path> expected;
        for (const auto& [name, gone] : names)
            if (gone) expected.push_back(folder / name);
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(removed, expected) << "round " << round;
        for (const auto& [name, gone] : names) {
            ASSERT_EQ(fs::exists(folder / name), !gone) << name;
            if (!gone) {
                ASSERT_EQ(contentOf(folder / name), name);
            }
            fs::remove(folder / name);
        }
    }
}

// Writes of a file running in other threads while its leftovers are removed: a write's own
// temporary file is never taken from under it, so every write ends with the file replaced.
TEST(RemoveLeftoverTemporaries, KeepsTheTemporaryFileOfAWriteRunningNow) {
    namespace fs = std::filesystem;
    test::TempDir folder("altrix-atomic");
    const fs::path file = folder / "group";
    std::atomic<int> failures{0};
    std::atomic<int> writersLeft{2};
    std::string firstFailure;
    std::mutex failureLock;
    auto writer = [&](char fill) {
        for (int i = 0; i < 40; ++i) {
            try {
                writeFileAtomically(file, std::string(2000 + i, fill));
            } catch (const std::exception& e) {
                if (failures++ == 0) {
                    std::lock_guard lock(failureLock);
                    firstFailure = e.what();
                }
            }
            // A store clears the leftovers of its file before it writes, as the settings do.
            removeLeftoverTemporaries(file);
        }
        --writersLeft;
    };
    std::thread one(writer, 'a');
    std::thread two(writer, 'b');
    // And a third thread clears them all the while.
    std::size_t removedMeanwhile = 0;
    while (writersLeft > 0) removedMeanwhile += removeLeftoverTemporaries(file).size();
    one.join();
    two.join();
    EXPECT_EQ(failures, 0) << firstFailure;
    EXPECT_EQ(removedMeanwhile, 0u);
    const std::string last = contentOf(file);
    EXPECT_TRUE(last == std::string(last.size(), 'a') || last == std::string(last.size(), 'b'));
    // No temporary file stays behind.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"group"});
}

TEST(RestrictToOwner, TakesBitsAwayAndNeverAddsOne) {
    struct Case {
        unsigned before;
        unsigned after;
    };
    const Case cases[] = {
        {0644, 0600}, {0640, 0600}, {0666, 0600}, {0600, 0600}, {0755, 0700}, {0711, 0700},
        {0700, 0700}, {0500, 0500}, {0400, 0400}, {0604, 0600}, {0744, 0700},
        // Read-only to the owner: the player's own set-up, kept as it is.
        {0444, 0444}, {0555, 0555}, {0505, 0505},
    };
    test::TempDir folder("altrix-restrict");
    for (const Case& c : cases) {
        for (const bool isFolder : {false, true}) {
            SCOPED_TRACE(std::to_string(c.before) + (isFolder ? " folder" : " file"));
            const auto path = folder / ((isFolder ? "d" : "f") + std::to_string(c.before));
            if (isFolder)
                std::filesystem::create_directory(path);
            else
                std::ofstream(path) << "content";
            ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
            EXPECT_TRUE(restrictToOwner(path));
            EXPECT_EQ(modeOf(path), c.after) << std::oct << modeOf(path);
            if (!isFolder) {
                EXPECT_EQ(contentOf(path), "content");
            }
            ::chmod(path.c_str(), 0700);
        }
    }
    // A folder handed on to its group's members keeps its set-group bit.
    const auto shared = folder / "shared";
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    EXPECT_TRUE(restrictToOwner(shared));
    struct stat info {};
    ASSERT_EQ(::stat(shared.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 02700u);
    // Nothing there: nothing to restrict.
    EXPECT_TRUE(restrictToOwner(folder / "missing"));
}

// A private file that exists is restricted, never widened or emptied.
TEST(RestrictToOwner, CreateOwnFileKeepsAReadOnlyFileAndItsContent) {
    test::TempDir folder("altrix-ownfile");
    const auto made = folder / "made";
    createOwnFile(made);
    EXPECT_EQ(modeOf(made), 0600u);
    const auto readOnly = folder / "readonly";
    std::ofstream(readOnly) << "kept";
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    createOwnFile(readOnly);
    EXPECT_EQ(modeOf(readOnly), 0444u);
    EXPECT_EQ(contentOf(readOnly), "kept");
    const auto open = folder / "open";
    std::ofstream(open) << "kept";
    ASSERT_EQ(::chmod(open.c_str(), 0664), 0);
    createOwnFile(open);
    EXPECT_EQ(modeOf(open), 0600u);
}

// A link whose target is missing: the target is made, the user's alone; the link stays a link.
TEST(RestrictToOwner, CreateOwnFileMakesTheMissingTargetOfALinkTheUsersAlone) {
    test::TempDir folder("altrix-ownfile");
    std::filesystem::create_directory(folder / "elsewhere");
    const auto target = folder / "elsewhere" / "saveddata.db";
    const auto link = folder / "saveddata.db";
    std::filesystem::create_symlink(target, link);
    ScopedMask mask(022);
    createOwnFile(link);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

}  // namespace
}  // namespace altrix
