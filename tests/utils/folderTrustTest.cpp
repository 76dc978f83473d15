// Whether a folder is the user's alone, as the user (a process that is not root, uid 4242)
// finds it: folders of set owners, groups and modes, reached directly, through links, or
// missing. Needs the test to run as root (to hand folders to several users).

#include "tests/support/asUser.h"
#include "tests/support/tempDir.h"
#include "utils/folderTrust.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace altrix {
namespace folder_trust_test {

namespace fs = std::filesystem;
using By = Distrust::By;

constexpr uid_t kUser = 4242;
constexpr uid_t kNobody = 65534;

void makeFolder(const fs::path& folder, uid_t owner, gid_t group, mode_t mode) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, group), 0) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

void makeLink(const fs::path& target, const fs::path& link, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
}

// A group no entry of the group database names.
gid_t unnamedGroup() {
    gid_t gid = 4343;
    while (::getgrgid(gid)) ++gid;
    return gid;
}

// A user who is not root and is the only one in their primary group (no member listed, no
// other user's primary group); none where the system has no such user.
std::optional<std::pair<uid_t, gid_t>> userAloneInTheirGroup() {
    std::vector<std::pair<uid_t, gid_t>> accounts;
    ::setpwent();
    while (const passwd* account = ::getpwent()) accounts.emplace_back(account->pw_uid, account->pw_gid);
    ::endpwent();
    for (const auto& [uid, gid] : accounts) {
        if (uid == 0) continue;
        const group* entry = ::getgrgid(gid);
        if (!entry || (entry->gr_mem && *entry->gr_mem)) continue;
        bool shared = false;
        for (const auto& [otherUid, otherGid] : accounts) shared = shared || (otherGid == gid && otherUid != uid);
        if (!shared) return std::pair{uid, gid};
    }
    return std::nullopt;
}

// Gives the folder an access list that lets user `named` write to it, as setfacl does; false
// where the file system keeps no access lists.
bool letUserWrite(const fs::path& folder, uid_t named) {
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t kNone = 0xffffffff;
    const Entry entries[] = {{0x01, 7, kNone}, {0x02, 7, named}, {0x04, 5, kNone}, {0x10, 7, kNone}, {0x20, 5, kNone}};
    std::string bytes(4, '\0');
    const std::uint32_t version = 2;
    bytes.replace(0, 4, reinterpret_cast<const char*>(&version), 4);
    bytes.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(folder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

class FolderTrust : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "Folders of several users need the test to run as root.";
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }
    // The test's folder (root's, mode 0755, in the temporary folder), as the system names it.
    fs::path base() const { return fs::canonical(dir_.path()); }

private:
    test::TempDir dir_{"altrix-trust"};
};

// What `whyNotTrusted(folder)` answers as `user`: who else can change it, or "trusted".
std::string answerFor(const fs::path& folder, uid_t user = kUser) {
    const auto answer = test::answerAsUser(user, [&] {
        const auto distrust = whyNotTrusted(folder);
        return distrust ? distrust->who() + (distrust->mendedByChmod() ? "" : " (not by chmod)") : "trusted";
    });
    return answer.value_or("the check did not answer");
}

std::string expected(const fs::path& folder, By by, const std::string& name = {}) {
    const Distrust distrust{folder, by, name};
    return distrust.who() + (distrust.mendedByChmod() ? "" : " (not by chmod)");
}

TEST_F(FolderTrust, OnlyFoldersNoOtherUserCanChangeAreTrusted) {
    const passwd* nobody = ::getpwuid(kNobody);
    const gid_t nobodysGroup = nobody ? nobody->pw_gid : kNobody;
    const std::string nobodysName = nobody ? nobody->pw_name : std::to_string(kNobody);
    const group* nobodysGroupEntry = ::getgrgid(nobodysGroup);
    const std::string nobodysGroupName = nobodysGroupEntry ? nobodysGroupEntry->gr_name : std::to_string(nobodysGroup);
    const gid_t unnamed = unnamedGroup();
    // A folder made in the case's folder, in order; or with `linkTo`, the user's link there (to
    // that folder of the case's, or where a path from "../" leads from the link's own folder).
    struct Made {
        const char* path;
        uid_t owner = kUser;
        gid_t group = kUser;
        mode_t mode = 0700;
        const char* linkTo = nullptr;
    };
    // The folder another user can change (none: trusted), who, and the name told.
    struct Told {
        const char* folder;
        By by;
        std::string name;
    };
    struct Case {
        const char* name;
        std::vector<Made> made;
        const char* asked;
        std::optional<Told> told;
    };
    const Case cases[] = {
        {"0700, the user's", {{"save"}}, "save", std::nullopt},
        {"0755, the user's: others may only read", {{"save", kUser, kUser, 0755}}, "save", std::nullopt},
        {"0777, the user's", {{"save", kUser, kUser, 0777}}, "save", Told{"save", By::Others, {}}},
        {"1777, the user's", {{"save", kUser, kUser, 01777}}, "save", Told{"save", By::Others, {}}},
        {"0703, the user's: others may write but not read", {{"save", kUser, kUser, 0703}}, "save",
         Told{"save", By::Others, {}}},
        {"1777, root's, as the folder itself", {{"save", 0, 0, 01777}}, "save", Told{"save", By::Others, {}}},
        {"0755, root's", {{"save", 0, 0, 0755}}, "save", std::nullopt},
        {"0700 in a sticky folder of root's open to all, as the temporary folder",
         {{"tmp", 0, 0, 01777}, {"tmp/save"}}, "tmp/save", std::nullopt},
        {"0700 in a sticky folder of the user's open to all", {{"tmp", kUser, kUser, 01777}, {"tmp/save"}},
         "tmp/save", Told{"tmp", By::Others, {}}},
        {"0700 in a folder open to all (0777)", {{"open", kUser, kUser, 0777}, {"open/save"}}, "open/save",
         Told{"open", By::Others, {}}},
        {"0700 two folders below one of root's open to all",
         {{"open", 0, 0, 0777}, {"open/home", kUser, kUser, 0755}, {"open/home/save"}}, "open/home/save",
         Told{"open", By::Others, {}}},
        {"0770, its group the primary group of another user", {{"save", kUser, nobodysGroup, 0770}}, "save",
         Told{"save", By::Group, nobodysGroupName}},
        {"0770, its group one the group database does not name", {{"save", kUser, unnamed, 0770}}, "save",
         Told{"save", By::Group, std::to_string(unnamed)}},
        {"0750, its group another user's: the group may only read", {{"save", kUser, nobodysGroup, 0750}}, "save",
         std::nullopt},
        {"0755, another user's", {{"save", kNobody, kNobody, 0755}}, "save", Told{"save", By::Owner, nobodysName}},
        {"0700, the user's, in a folder of another user's", {{"theirs", kNobody, kNobody, 0755}, {"theirs/save"}},
         "theirs/save", Told{"theirs", By::Owner, nobodysName}},
        {"missing, in a private folder", {{"home"}}, "home/a/save", std::nullopt},
        {"missing, in a folder open to all", {{"open", kUser, kUser, 0777}}, "open/save",
         Told{"open", By::Others, {}}},
        {"missing, in the temporary folder", {{"tmp", 0, 0, 01777}}, "tmp/save", std::nullopt},
        {"a link of the user's to a folder open to all",
         {{"home"}, {"open", kUser, kUser, 0777}, {"home/save", kUser, kUser, 0, "open"}}, "home/save",
         Told{"open", By::Others, {}}},
        {"a link in a folder open to all, to a private folder",
         {{"open", kUser, kUser, 0777}, {"private"}, {"open/save", kUser, kUser, 0, "../private"}}, "open/save",
         Told{"open", By::Others, {}}},
        {"two links, the second in a folder open to all",
         {{"home"}, {"open", kUser, kUser, 0777}, {"private"}, {"open/link", kUser, kUser, 0, "../private"},
          {"home/save", kUser, kUser, 0, "../open/link"}},
         "home/save", Told{"open", By::Others, {}}},
        {"two links to a private folder through private folders",
         {{"home"}, {"other", kUser, kUser, 0755}, {"private"}, {"other/link", kUser, kUser, 0, "../private"},
          {"home/save", kUser, kUser, 0, "../other/link"}},
         "home/save", std::nullopt},
        {"the temporary folder itself, reached through '..'", {{"tmp", 0, 0, 01777}, {"tmp/mine"}}, "tmp/mine/..",
         Told{"tmp", By::Others, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path b = base() / "case";
        makeFolder(b, 0, 0, 0755);
        for (const Made& made : c.made) {
            const bool relative = made.linkTo && std::string(made.linkTo).rfind("../", 0) == 0;
            if (made.linkTo) makeLink(relative ? fs::path(made.linkTo) : b / made.linkTo, b / made.path, made.owner);
            else makeFolder(b / made.path, made.owner, made.group, made.mode);
        }
        EXPECT_EQ(answerFor(b / c.asked), c.told ? expected(b / c.told->folder, c.told->by, c.told->name) : "trusted");
        fs::remove_all(b);
    }
}

// A group may write where no user but this one belongs to it.
TEST_F(FolderTrust, AGroupOfTheUserAloneMayWrite) {
    const auto alone = userAloneInTheirGroup();
    if (!alone) GTEST_SKIP() << "No user of this system is alone in their group.";
    const auto [user, group] = *alone;
    const fs::path save = base() / "save";
    makeFolder(save, user, group, 0770);
    EXPECT_EQ(answerFor(save, user), "trusted");
    // Root in the group too changes nothing: root may write anywhere.
    ASSERT_EQ(::chown(save.c_str(), user, 0), 0);
    EXPECT_EQ(answerFor(save, user), "trusted");
}

// An access list may let a user write whatever the folder's group is.
TEST_F(FolderTrust, AnAccessListLettingOthersWriteIsNotTrusted) {
    const fs::path save = base() / "save";
    makeFolder(save, kUser, kUser, 0700);
    if (!letUserWrite(save, kNobody)) GTEST_SKIP() << "The file system keeps no access lists.";
    EXPECT_EQ(answerFor(save), expected(save, By::AccessList));
}

}  // namespace folder_trust_test
}  // namespace altrix
