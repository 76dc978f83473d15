#include <gtest/gtest.h>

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

}  // namespace
}  // namespace altrix
