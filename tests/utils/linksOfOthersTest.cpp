// A link another user put in a folder open to all is never followed: nothing is read, opened,
// made, written or made private through it, and it stays where it is. The user's own links
// and root's are followed as ever. The user runs as a process of its own that is not root (uid
// 4242); the links are handed to "nobody", as if that user had made them. Needs the test to
// run as root (to hand files to two users).

#include "tests/support/tempDir.h"
#include "utils/atomicFile.h"
#include "utils/regularFile.h"
#include "tests/support/asUser.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace altrix {
namespace links_of_others_test {

namespace fs = std::filesystem;
using Kind = FileCheck::Kind;

constexpr uid_t kUser = 4242;      // runs the code under test
constexpr uid_t kNobody = 65534;   // made the links

const std::string kNotes = "the user's own notes\n";

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

uid_t linkOwner(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? info.st_uid : static_cast<uid_t>(-1);
}

// Runs `check` in a process of its own as `kUser`; what it answers (empty when all is well) is
// a failure of the test.
void asTheUser(const std::function<std::string()>& check) {
    EXPECT_EQ(altrix::test::answerAsUser(kUser, check), std::optional<std::string>(""));
}

// A folder open to all, the user's; beside it the user's own folder with a file of notes
// (mode 0644) and a folder (mode 0755).
class LinksOfOthers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "Two users need the test to run as root.";
        ::chmod(dir_.path().c_str(), 0755);
        fs::create_directories(own() / "docs");
        std::ofstream(notes()) << kNotes;
        ASSERT_EQ(::chmod(notes().c_str(), 0644), 0);
        fs::create_directories(open());
        for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chmod(open().c_str(), 0777), 0);
        ASSERT_EQ(::chmod(docs().c_str(), 0755), 0);
    }

    fs::path own() const { return dir_ / "own"; }
    fs::path open() const { return dir_ / "open"; }
    fs::path notes() const { return own() / "notes.txt"; }
    fs::path docs() const { return own() / "docs"; }
    fs::path missing() const { return own() / "new.txt"; }

    // A link at `name` in the open folder to `target`, made by `owner`.
    fs::path linkTo(const fs::path& target, const std::string& name, uid_t owner = kNobody) const {
        const fs::path link = open() / name;
        fs::create_symlink(target, link);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
        return link;
    }

    // The user's files as they were made, and the links still there, still another user's.
    void expectUntouched(const std::vector<fs::path>& links) const {
        EXPECT_EQ(bytesOf(notes()), kNotes);
        EXPECT_EQ(modeOf(notes()), 0644u);
        EXPECT_EQ(modeOf(docs()), 0755u);
        EXPECT_TRUE(fs::is_empty(docs()));
        EXPECT_FALSE(fs::exists(missing()));
        for (const auto& link : links) EXPECT_EQ(linkOwner(link), kNobody) << link;
    }

private:
    test::TempDir dir_{"altrix-links"};
};

// Each way the program reaches a file, on another user's link to a file, to nothing and (for
// folders) to a folder of the user's.
TEST_F(LinksOfOthers, NoWayOfReachingAFileFollowsThem) {
    struct Way {
        const char* name;
        std::function<std::string(const fs::path& link)> use;  // what went wrong, or empty
    };
    auto toldAsForeign = [](const FileCheck& check) -> std::string {
        if (check.kind != Kind::ForeignLink) return "not told as another user's link; told: " + check.why();
        if (check.why() != "it is a link that another user put there, which altrix does not follow")
            return "told as: " + check.why();
        return {};
    };
    const Way ways[] = {
        {"examined", [&](const fs::path& link) { return toldAsForeign(examineFile(link)); }},
        {"examined where no link will do",
         [&](const fs::path& link) { return toldAsForeign(examineUnfollowed(link)); }},
        {"read",
         [&](const fs::path& link) {
             const auto content = readRegularFile(link, 1 << 20);
             return content.bytes.empty() ? toldAsForeign(content.check) : "read: " + content.bytes;
         }},
        {"opened for appending",
         [&](const fs::path& link) {
             FileCheck check;
             const int fd = openRegularFile(link, O_WRONLY | O_APPEND, check);
             if (fd >= 0) {
                 ::close(fd);
                 return std::string("opened");
             }
             return toldAsForeign(check);
         }},
        {"made the user's own file", [](const fs::path& link) { createOwnFile(link); return std::string(); }},
        {"made private",
         [](const fs::path& link) {
             return restrictToOwner(link) || errno != EPERM ? std::string("not refused") : std::string();
         }},
        {"made the user's own folder",
         [](const fs::path& link) { return createOwnFolder(link) ? std::string("taken as a folder") : std::string(); }},
        {"replaced",
         [](const fs::path& link) {
             try {
                 writeFileAtomically(link, "written through\n");
             } catch (const std::system_error& e) {
                 return e.code().value() == EPERM ? std::string() : std::string(e.what());
             }
             return std::string("written");
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const std::vector<fs::path> links{linkTo(notes(), "to-notes"), linkTo(missing(), "to-nothing"),
                                          linkTo(docs(), "to-docs")};
        for (const auto& link : links) {
            SCOPED_TRACE(link.filename().string());
            asTheUser([&] { return way.use(link); });
        }
        expectUntouched(links);
        for (const auto& link : links) fs::remove(link);
    }
}

// The user's own link, and root's, lead where they lead: the file is read, and made the user's
// alone, and the missing target of one is made.
TEST_F(LinksOfOthers, TheUsersOwnLinksAndRootsAreFollowed) {
    for (const uid_t owner : {kUser, uid_t{0}}) {
        SCOPED_TRACE(owner == 0 ? "root's link" : "the user's link");
        const fs::path toNotes = linkTo(notes(), "to-notes", owner);
        const fs::path toNothing = linkTo(missing(), "to-nothing", owner);
        asTheUser([&]() -> std::string {
            if (linkOfAnotherUser(toNotes) || linkOfAnotherUser(toNothing)) return "taken as another user's";
            const auto content = readRegularFile(toNotes, 1 << 20);
            if (content.bytes != kNotes) return "not read: " + content.check.why();
            createOwnFile(toNotes);
            createOwnFile(toNothing);
            return {};
        });
        EXPECT_EQ(bytesOf(notes()), kNotes);
        EXPECT_EQ(modeOf(notes()), 0600u);
        EXPECT_TRUE(fs::is_regular_file(missing()));
        EXPECT_EQ(modeOf(missing()), 0600u);
        fs::remove(toNotes);
        fs::remove(toNothing);
        fs::remove(missing());
        ASSERT_EQ(::chmod(notes().c_str(), 0644), 0);
    }
}

// Where no link will do (a database's journal), the user's own link is told as a link, whether
// it leads to a file or to nothing; one that leads nowhere usable is told for where it leads.
TEST_F(LinksOfOthers, WhereNoLinkWillDoTheUsersOwnIsToldAsALink) {
    const fs::path toNotes = linkTo(notes(), "to-notes", kUser);
    const fs::path toNothing = linkTo(missing(), "to-nothing", kUser);
    const fs::path toDocs = linkTo(docs(), "to-docs", kUser);
    asTheUser([&]() -> std::string {
        for (const auto& link : {toNotes, toNothing}) {
            const auto found = examineUnfollowed(link);
            if (found.kind != Kind::Link || found.why() != "it is a link, not a file" || !found.notAFile())
                return link.filename().string() + " told as: " + found.why();
        }
        if (examineUnfollowed(toDocs).kind != Kind::Folder) return "the link to a folder not told as a folder";
        // What is no link there is told as ever.
        if (!examineUnfollowed(notes()).regular() || !examineUnfollowed(missing()).missing()) return "a file changed";
        return {};
    });
    EXPECT_EQ(bytesOf(notes()), kNotes);
    EXPECT_EQ(modeOf(notes()), 0644u);
    EXPECT_FALSE(fs::exists(missing()));
}

}  // namespace links_of_others_test
}  // namespace altrix
