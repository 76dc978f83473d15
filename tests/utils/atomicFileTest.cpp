#include <gtest/gtest.h>

#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
