// Whether a folder is the user's alone, as the user (a process that is not root, uid 4242)
// finds it: folders of set owners, groups and modes, reached directly, through links and "..",
// or missing; named in random spellings; and looked at in a user namespace. The table of owners
// needs the test to run as root (to hand folders to several users); the spellings and the
// namespace run as any user, with fewer owners where the test is not root.

#include "tests/support/asUser.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/folderTrust.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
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

// A check's answer as the tests compare it: who else can change the folder (and whether chmod
// mends it), or "trusted".
std::string told(const std::optional<Distrust>& distrust) {
    return distrust ? distrust->who() + (distrust->mendedByChmod() ? "" : " (not by chmod)") : "trusted";
}

// What `whyNotTrusted(folder)` answers as `user`: who else can change it, or "trusted".
std::string answerFor(const fs::path& folder, uid_t user = kUser) {
    const auto answer = test::answerAsUser(user, [&] { return told(whyNotTrusted(folder)); });
    return answer.value_or("the check did not answer");
}

// What `answerFor` gives for a folder another user can change; `usersOwn` where the user owns
// it (and so may make it private with chmod).
std::string expected(const fs::path& folder, By by, const std::string& name, bool usersOwn) {
    return told(Distrust{folder, by, name, usersOwn});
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
    // The folder (or link) another user can change (none: trusted), who, the name told, and
    // whether it is the user's own (and so mended by chmod).
    constexpr bool kUsers = true, kNotUsers = false;
    struct Told {
        const char* folder;
        By by;
        std::string name;
        bool usersOwn;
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
        {"0777, the user's", {{"save", kUser, kUser, 0777}}, "save", Told{"save", By::Others, {}, kUsers}},
        {"1777, the user's", {{"save", kUser, kUser, 01777}}, "save", Told{"save", By::Others, {}, kUsers}},
        {"0703, the user's: others may write but not read", {{"save", kUser, kUser, 0703}}, "save",
         Told{"save", By::Others, {}, kUsers}},
        {"1777, root's, as the folder itself", {{"save", 0, 0, 01777}}, "save",
         Told{"save", By::Others, {}, kNotUsers}},
        {"0755, root's", {{"save", 0, 0, 0755}}, "save", std::nullopt},
        {"0700 in a sticky folder of root's open to all, as the temporary folder",
         {{"tmp", 0, 0, 01777}, {"tmp/save"}}, "tmp/save", std::nullopt},
        {"0700 in a sticky folder of the user's open to all", {{"tmp", kUser, kUser, 01777}, {"tmp/save"}},
         "tmp/save", std::nullopt},
        {"0700 in a folder open to all (0777)", {{"open", kUser, kUser, 0777}, {"open/save"}}, "open/save",
         Told{"open", By::Others, {}, kUsers}},
        {"0700 two folders below one of root's open to all",
         {{"open", 0, 0, 0777}, {"open/home", kUser, kUser, 0755}, {"open/home/save"}}, "open/home/save",
         Told{"open", By::Others, {}, kNotUsers}},
        {"0700 in a folder of root's its group may write, the primary group of another user",
         {{"shared", 0, nobodysGroup, 0775}, {"shared/save"}}, "shared/save",
         Told{"shared", By::Group, nobodysGroupName, kNotUsers}},
        {"0770, its group the primary group of another user", {{"save", kUser, nobodysGroup, 0770}}, "save",
         Told{"save", By::Group, nobodysGroupName, kUsers}},
        {"0770, its group one the group database does not name", {{"save", kUser, unnamed, 0770}}, "save",
         Told{"save", By::Group, std::to_string(unnamed), kUsers}},
        {"0750, its group another user's: the group may only read", {{"save", kUser, nobodysGroup, 0750}}, "save",
         std::nullopt},
        {"0755, another user's", {{"save", kNobody, kNobody, 0755}}, "save",
         Told{"save", By::Owner, nobodysName, kNotUsers}},
        {"0700, the user's, in a folder of another user's", {{"theirs", kNobody, kNobody, 0755}, {"theirs/save"}},
         "theirs/save", Told{"theirs", By::Owner, nobodysName, kNotUsers}},
        {"missing, in a private folder", {{"home"}}, "home/a/save", std::nullopt},
        {"missing, in a folder open to all", {{"open", kUser, kUser, 0777}}, "open/save",
         Told{"open", By::Others, {}, kUsers}},
        {"missing, in the temporary folder", {{"tmp", 0, 0, 01777}}, "tmp/save", std::nullopt},
        {"a link of the user's to a folder open to all",
         {{"home"}, {"open", kUser, kUser, 0777}, {"home/save", kUser, kUser, 0, "open"}}, "home/save",
         Told{"open", By::Others, {}, kUsers}},
        {"a link in a folder open to all, to a private folder",
         {{"open", kUser, kUser, 0777}, {"private"}, {"open/save", kUser, kUser, 0, "../private"}}, "open/save",
         Told{"open", By::Others, {}, kUsers}},
        {"two links, the second in a folder open to all",
         {{"home"}, {"open", kUser, kUser, 0777}, {"private"}, {"open/link", kUser, kUser, 0, "../private"},
          {"home/save", kUser, kUser, 0, "../open/link"}},
         "home/save", Told{"open", By::Others, {}, kUsers}},
        {"two links to a private folder through private folders",
         {{"home"}, {"other", kUser, kUser, 0755}, {"private"}, {"other/link", kUser, kUser, 0, "../private"},
          {"home/save", kUser, kUser, 0, "../other/link"}},
         "home/save", std::nullopt},
        // Links in the temporary folder: another user's may be turned to lead anywhere.
        {"another user's link in the temporary folder, to the user's private folder",
         {{"tmp", 0, 0, 01777}, {"private"}, {"tmp/olink", kNobody, kNobody, 0, "../private"}}, "tmp/olink",
         Told{"tmp/olink", By::Owner, nobodysName, kNotUsers}},
        {"another user's link in the temporary folder, on the way to the folder",
         {{"tmp", 0, 0, 01777}, {"private"}, {"private/save"}, {"tmp/olink", kNobody, kNobody, 0, "../private"}},
         "tmp/olink/save", Told{"tmp/olink", By::Owner, nobodysName, kNotUsers}},
        {"another user's link in the user's private folder",
         {{"home"}, {"private"}, {"home/save", kNobody, kNobody, 0, "../private"}}, "home/save",
         Told{"home/save", By::Owner, nobodysName, kNotUsers}},
        {"the user's link in the temporary folder, to the user's private folder",
         {{"tmp", 0, 0, 01777}, {"private"}, {"tmp/link", kUser, kUser, 0, "../private"}}, "tmp/link", std::nullopt},
        {"root's link in the temporary folder, to the user's private folder",
         {{"tmp", 0, 0, 01777}, {"private"}, {"tmp/link", 0, 0, 0, "../private"}}, "tmp/link", std::nullopt},
        // A folder left by "..": its owner cannot change where ".." leads.
        {"the temporary folder itself, reached through '..'", {{"tmp", 0, 0, 01777}, {"tmp/mine"}}, "tmp/mine/..",
         Told{"tmp", By::Others, {}, kNotUsers}},
        {"0700, reached through a folder open to all and '..'", {{"sub", kUser, kUser, 0777}, {"save"}},
         "sub/../save", std::nullopt},
        {"0700, reached through another user's folder and '..'", {{"theirs", kNobody, kNobody, 0755}, {"save"}},
         "theirs/../save", std::nullopt},
        {"0700, reached through two folders open to all and '../..'",
         {{"sub", kUser, kUser, 0777}, {"sub/deeper", kUser, kUser, 0777}, {"save"}}, "sub/deeper/../../save",
         Told{"sub", By::Others, {}, kUsers}},
        {"a link in a folder open to all, followed and left by '..'",
         {{"open", kUser, kUser, 0777}, {"private"}, {"private/save"},
          {"open/link", kUser, kUser, 0, "../private/save"}},
         "open/link/..", Told{"open", By::Others, {}, kUsers}},
        {"a link of the user's to a folder open to all, left by '..'",
         {{"private"}, {"private/open", kUser, kUser, 0777}, {"private/link", kUser, kUser, 0, "../private/open"}},
         "private/link/..", std::nullopt},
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
        EXPECT_EQ(answerFor(b / c.asked),
                  c.told ? expected(b / c.told->folder, c.told->by, c.told->name, c.told->usersOwn) : "trusted");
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

// An access list may let a user write whatever the folder's group is: here the group is one
// the user is alone in, which by itself may write.
TEST_F(FolderTrust, AnAccessListLettingOthersWriteIsNotTrusted) {
    const auto alone = userAloneInTheirGroup();
    if (!alone) GTEST_SKIP() << "No user of this system is alone in their group.";
    const auto [user, group] = *alone;
    const fs::path save = base() / "save";
    makeFolder(save, user, group, 0770);
    ASSERT_EQ(answerFor(save, user), "trusted");
    if (!letUserWrite(save, kNobody)) GTEST_SKIP() << "The file system keeps no access lists.";
    EXPECT_EQ(answerFor(save, user), expected(save, By::AccessList, {}, true));
}

// ---- however the folder is named

// The folders of a random tree, each with folders beside the way that other users can change;
// the folder asked about is named by random spellings that leave those (and folders off the
// way) by "..", or step through ".": whatever the spelling, the answer is that of the folders
// the real path runs through (private, or one of them open to all), and the real path found is
// the one the system resolves. Run as root, the folders are the plain user's and the look is
// theirs; the folders beside the way are then another user's too.
TEST(FolderTrustSpellings, OnlyTheFoldersOfTheRealPathCountWhateverTheSpelling) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? kUser : ::geteuid();
    test::TempDir dir{"altrix-trust-spellings"};
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path base = fs::canonical(dir.path());
    auto make = [&](const fs::path& folder, uid_t owner, mode_t mode) {
        fs::create_directory(folder);
        if (root) {
            ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0) << folder;
        }
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path top = base / "t";
        fs::remove_all(top);
        // The tree: folder 0 is `top`, each other a child of an earlier one.
        const int count = std::uniform_int_distribution<int>(2, 10)(random);
        std::vector<int> parent(count, -1);
        std::vector<fs::path> path(count, top);
        for (int i = 1; i < count; ++i) {
            parent[i] = std::uniform_int_distribution<int>(0, i - 1)(random);
            path[i] = path[parent[i]] / ("d" + std::to_string(i));
        }
        // At most one folder of the tree open to all.
        const int open = chance(50) ? std::uniform_int_distribution<int>(0, count - 1)(random) : -1;
        for (int i = 0; i < count; ++i) {
            make(path[i], user, i == open ? 0777 : chance(50) ? 0700 : 0755);
            // Beside the way: open to all, or (as root) another user's.
            const bool theirs = root && chance(50);
            make(path[i] / "side", theirs ? kNobody : user, theirs ? 0755 : 0777);
        }
        std::vector<std::string> spellings, expectedAnswers;
        for (int asked = 0; asked < 12; ++asked) {
            const int target = std::uniform_int_distribution<int>(0, count - 1)(random);
            std::vector<int> way;
            for (int i = target; i >= 0; i = parent[i]) way.insert(way.begin(), i);
            // Wanders from folder `at` of the way and back: names looked up in it alone.
            auto wander = [&](int at) {
                std::string detour;
                for (int steps = std::uniform_int_distribution<int>(0, 2)(random); steps > 0; --steps) {
                    std::vector<int> children;
                    for (int i = 1; i < count; ++i)
                        if (parent[i] == at) children.push_back(i);
                    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                        case 0: detour += "/."; break;
                        case 1: detour += "/side/.."; break;
                        case 2:
                            if (!children.empty())
                                detour += "/d" + std::to_string(children[std::uniform_int_distribution<std::size_t>(
                                    0, children.size() - 1)(random)]) + "/..";
                            break;
                        case 3: detour += "/../" + path[at].filename().string(); break;
                    }
                }
                return detour;
            };
            std::string spelled = top.string() + wander(0);
            for (std::size_t i = 1; i < way.size(); ++i)
                spelled += "/" + path[way[i]].filename().string() + wander(way[i]);
            spellings.push_back(spelled);
            const bool throughOpen = std::find(way.begin(), way.end(), open) != way.end();
            expectedAnswers.push_back(throughOpen ? expected(path[open], By::Others, {}, true)
                                                  : "trusted at " + path[target].string());
            ASSERT_EQ(fs::canonical(spelled), path[target]) << spelled;
        }
        auto lookAtAll = [&] {
            std::string all;
            for (const auto& spelled : spellings) {
                const auto look = lookAtFolder(spelled);
                all += (look.distrust ? told(look.distrust) : "trusted at " + look.real.string()) + "\n";
            }
            return all;
        };
        const auto answers = root ? test::answerAsUser(user, lookAtAll) : std::optional(lookAtAll());
        std::string wanted;
        for (const auto& answer : expectedAnswers) wanted += answer + "\n";
        ASSERT_EQ(answers.value_or("the check did not answer"), wanted);
    }
}

// ---- in a user namespace

// Folders looked at in a user namespace that maps the user alone (as `unshare --user
// --map-current-user` makes it), where root's folders show as the kernel's overflow user. Run as
// root, the test makes root's folders and hands the others to a plain user, who looks; run as
// another user, that user's own folders and the system's (the root folder, the temporary
// folder) are looked at.
class FolderTrustInANamespace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::userNamespacesAllowed(plain()))
            GTEST_SKIP() << "This system lets no plain user make a user namespace (as unshare --user does).";
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    }
    static bool root() { return ::geteuid() == 0; }
    // Who looks: a plain user.
    static uid_t plain() { return root() ? kUser : ::geteuid(); }
    fs::path base() const { return fs::canonical(dir_.path()); }

private:
    test::TempDir dir_{"altrix-trust-namespace"};
};

// The user number of the kernel's overflow user: how the owners a namespace does not map show.
uid_t overflowUser() {
    std::ifstream in("/proc/sys/kernel/overflowuid");
    uid_t uid = kNobody;
    in >> uid;
    return uid;
}

// Seen from a namespace that maps the user alone, by another number than the overflow user's,
// root's folders (the root folder among them) show as the overflow user's: they are root's to
// the check, so the user's private folder below them is the user's, as in the temporary folder.
// A folder open to all stays refused there, root's as well as the user's. Where the user is the
// overflow user in the namespace, root's folders show as the user's own: a sticky folder of the
// user's on the way is as good as root's.
TEST_F(FolderTrustInANamespace, RootsFoldersAreRootsAndOpenOnesStayRefused) {
    const uid_t overflow = overflowUser();
    // The user's number in the namespace: another than the overflow user's, or that one.
    struct Namespace {
        const char* name;
        uid_t inside;
    };
    const Namespace namespaces[] = {
        {"the user mapped as a number of its own", plain() == overflow ? kUser : plain()},
        {"the user mapped as the overflow user", overflow},
    };
    constexpr uid_t kRoot = 0;
    struct Made {
        const char* path;
        uid_t owner;  // kRoot: root's (made where the test runs as root), else the plain user's
        mode_t mode;
    };
    struct Case {
        const char* name;
        std::vector<Made> made;
        const char* asked;
        // Who else can change it, as answered; by namespace kind where the two differ (root's
        // folders look like the user's own where the user is the overflow user).
        std::function<std::string(const fs::path& b, bool asOverflow)> told;
    };
    auto trusted = [](const fs::path&, bool) { return std::string("trusted"); };
    const std::vector<Case> cases{
        {"the user's private folder", {{"save", kUser, 0700}}, "save", trusted},
        {"the user's private folder, missing", {}, "save", trusted},
        {"the user's private folder in a sticky folder of the user's open to all",
         {{"tmp", kUser, 01777}, {"tmp/save", kUser, 0700}}, "tmp/save", trusted},
        {"the user's private folder in a folder of the user's open to all",
         {{"open", kUser, 0777}, {"open/save", kUser, 0700}}, "open/save",
         [](const fs::path& b, bool) { return expected(b / "open", By::Others, {}, true); }},
        {"a sticky folder of the user's open to all, as the folder itself", {{"tmp", kUser, 01777}}, "tmp",
         [](const fs::path& b, bool) { return expected(b / "tmp", By::Others, {}, true); }},
        {"the user's private folder in root's sticky folder open to all",
         {{"tmp", kRoot, 01777}, {"tmp/save", kUser, 0700}}, "tmp/save", trusted},
        {"the user's private folder in root's folder open to all",
         {{"open", kRoot, 0777}, {"open/save", kUser, 0700}}, "open/save",
         [](const fs::path& b, bool asOverflow) { return expected(b / "open", By::Others, {}, asOverflow); }},
        {"root's sticky folder open to all, as the folder itself", {{"tmp", kRoot, 01777}}, "tmp",
         [](const fs::path& b, bool asOverflow) { return expected(b / "tmp", By::Others, {}, asOverflow); }},
    };
    for (const Namespace& space : namespaces) {
        const bool asOverflow = space.inside == overflow;
        for (const Case& c : cases) {
            const bool needsRoot =
                std::any_of(c.made.begin(), c.made.end(), [](const Made& made) { return made.owner == kRoot; });
            if (needsRoot && !root()) continue;
            SCOPED_TRACE(std::string(space.name) + ": " + c.name);
            const fs::path b = base() / "case";
            fs::create_directory(b);
            ASSERT_EQ(::chmod(b.c_str(), 0755), 0);
            for (const Made& made : c.made) {
                const fs::path at = b / made.path;
                fs::create_directory(at);
                if (root()) {
                    const uid_t owner = made.owner == kRoot ? 0 : plain();
                    ASSERT_EQ(::chown(at.c_str(), owner, owner), 0) << at;
                }
                ASSERT_EQ(::chmod(at.c_str(), made.mode), 0) << at;
            }
            const auto answer =
                test::answerInUserNamespace(plain(), space.inside, [&] { return told(whyNotTrusted(b / c.asked)); });
            EXPECT_EQ(answer.value_or("the check did not answer"), c.told(b, asOverflow));
            fs::remove_all(b);
        }
    }
}


// What a look from the namespace tells of a folder (or link) owned by an owner it does not map.
std::string toldUnmapped(const fs::path& folder, By by) {
    const passwd* overflow = ::getpwuid(overflowUser());
    Distrust distrust{folder, by, overflow ? overflow->pw_name : std::to_string(overflowUser())};
    distrust.unmapped = true;
    return told(distrust);
}

// A rootless container's map of users covers the overflow number: podman's sends 0 to the user
// and 1 to 65536 to subordinate users, a toolbox-style one keeps the user's number and sends the
// other numbers below 65536 to subordinate users. The files of every user the map leaves out,
// root's among them, still show as the overflow user there, as do those of the subordinate user
// mapped at that number: such an owner is never the user's, and counts as root's on the way.
// The user's private folder below root's folders is the user's; the root folder itself, and a
// folder of the subordinate user shown as the overflow user, are not.
TEST_F(FolderTrustInANamespace, UnderARootlessContainersMapTheOverflowUserIsNoMappedOwner) {
    if (!root()) GTEST_SKIP() << "Only root may write a map of several users for a namespace, as newuidmap does.";
    const uid_t overflow = overflowUser();
    const uid_t me = plain();
    ASSERT_LT(me, overflow) << "the user's number must lie below the overflow number for these maps";
    constexpr uid_t kSubordinate = 100000;
    struct Map {
        const char* name;
        std::string lines;
        uid_t overflowOutside;  // who shows as the overflow user through the map
    };
    auto line = [](uid_t inside, uid_t outside, uid_t count) {
        return std::to_string(inside) + " " + std::to_string(outside) + " " + std::to_string(count) + "\n";
    };
    const Map maps[] = {
        {"podman's map: the user as 0, 1 to 65536 subordinate", line(0, me, 1) + line(1, kSubordinate, 65536),
         kSubordinate + overflow - 1},
        {"a toolbox-style map: the user keeps its number",
         line(me, me, 1) + line(0, kSubordinate, me) + line(me + 1, kSubordinate + me + 1, 65536 - me - 1),
         kSubordinate + overflow},
    };
    for (const Map& map : maps) {
        SCOPED_TRACE(map.name);
        const fs::path b = base() / "case";
        makeFolder(b, 0, 0, 0755);
        makeFolder(b / "save", me, me, 0700);
        makeFolder(b / "theirs", map.overflowOutside, map.overflowOutside, 0700);
        const auto answer = test::answerInMappedUserNamespace(me, map.lines, map.lines, [&] {
            return told(whyNotTrusted(b / "save")) + "\n" + told(lookAtFolder(b / "save").distrust) + "\n" +
                   told(whyNotTrusted("/")) + "\n" + told(whyNotTrusted(b / "theirs"));
        });
        if (!answer && map.lines == maps[0].lines)
            GTEST_SKIP() << "This system lets the test make no user namespace with a map of several users.";
        EXPECT_EQ(answer.value_or("the check did not answer"),
                  "trusted\ntrusted\n" + toldUnmapped("/", By::Owner) + "\n" + toldUnmapped(b / "theirs", By::Owner));
        fs::remove_all(b);
    }
}

// Seen from a namespace that maps the user alone, another user's folders and links show as the
// overflow user, as root's do. On the way to the folder such an owner counts as root (the
// system's folders show so), except for a link in a sticky folder: there it is taken for
// another user's, as outside a namespace. The folder itself is never the user's when such an
// owner owns it, root or not. The user's private folder in a folder of theirs (sticky or not) is
// the user's: such an owner could move it aside during a session and put a folder of theirs at
// its name, which the session's hold on the folder it judged finds (HeldFolder tests), so the
// look at the whole path, as a session's start makes it, answers as a look for the moment does.
// Folders of the user's own in the user's home, below root's, stay the user's.
TEST_F(FolderTrustInANamespace, AnOwnerItDoesNotMapIsNeverTheUsers) {
    if (!root()) GTEST_SKIP() << "Folders and links of root's and of another user need the test to run as root.";
    constexpr uid_t kRoot = 0;
    struct Made {
        const char* path;
        uid_t owner;
        mode_t mode = 0700;
        const char* linkTo = nullptr;  // a link to that path, from the link's own folder
    };
    // Where another owner stands, and how; none: the user's alone.
    struct Refused {
        const char* at;
        By by;
    };
    struct Case {
        const char* name;
        std::vector<Made> made;
        const char* asked;
        std::optional<Refused> refused;
    };
    const Refused itself{"folder", By::Owner}, link{"tmp/olink", By::Owner};
    const Case cases[] = {
        {"another user's folder, as the folder itself", {{"folder", kNobody, 0755}}, "folder", itself},
        {"root's folder, as the folder itself", {{"folder", kRoot, 0755}}, "folder", itself},
        {"the user's private folder in another user's folder",
         {{"theirs", kNobody, 0755}, {"theirs/save", kUser}}, "theirs/save", std::nullopt},
        {"the user's private folder two levels below another user's folder",
         {{"theirs", kNobody, 0755}, {"theirs/mine", kUser, 0755}, {"theirs/mine/save", kUser}}, "theirs/mine/save",
         std::nullopt},
        {"the user's private folder in root's sticky folder open to all, as the temporary folder",
         {{"tmp", kRoot, 01777}, {"tmp/save", kUser}}, "tmp/save", std::nullopt},
        {"the user's private folder in another user's sticky folder open to all",
         {{"tmp", kNobody, 01777}, {"tmp/save", kUser}}, "tmp/save", std::nullopt},
        {"another user's link in root's sticky folder, to a folder of theirs",
         {{"tmp", kRoot, 01777}, {"theirs", kNobody, 0755}, {"tmp/olink", kNobody, 0, "../theirs"}}, "tmp/olink",
         link},
        {"another user's link in root's sticky folder, to the user's folder in their home",
         {{"tmp", kRoot, 01777}, {"home", kUser, 0755}, {"home/save", kUser}, {"tmp/olink", kNobody, 0, "../home/save"}},
         "tmp/olink", link},
        {"another user's link in root's sticky folder, on the way to the folder",
         {{"tmp", kRoot, 01777}, {"home", kUser, 0755}, {"home/save", kUser}, {"tmp/olink", kNobody, 0, "../home"}},
         "tmp/olink/save", link},
        {"another user's link in a sticky folder of the user's",
         {{"tmp", kUser, 01777}, {"home", kUser, 0755}, {"home/save", kUser}, {"tmp/olink", kNobody, 0, "../home/save"}},
         "tmp/olink", link},
        {"the user's private folder in their home", {{"home", kUser, 0755}, {"home/save", kUser}}, "home/save",
         std::nullopt},
        {"the user's link in root's sticky folder, to the user's folder in their home",
         {{"tmp", kRoot, 01777}, {"home", kUser, 0755}, {"home/save", kUser}, {"tmp/link", kUser, 0, "../home/save"}},
         "tmp/link", std::nullopt},
        {"root's link in root's folder, to the user's folder in their home",
         {{"sys", kRoot, 0755}, {"home", kUser, 0755}, {"home/save", kUser}, {"sys/link", kRoot, 0, "../home/save"}},
         "sys/link", std::nullopt},
        {"the user's folder in their home, reached through another user's folder and '..'",
         {{"theirs", kNobody, 0755}, {"home", kUser, 0755}, {"home/save", kUser}}, "theirs/../home/save",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path b = base() / "case";
        makeFolder(b, 0, 0, 0755);
        for (const Made& made : c.made) {
            if (made.linkTo) makeLink(made.linkTo, b / made.path, made.owner);
            else makeFolder(b / made.path, made.owner, made.owner, made.mode);
        }
        auto expect = [&](const std::optional<Refused>& refused) {
            return refused ? toldUnmapped(b / refused->at, refused->by) : std::string("trusted");
        };
        const auto answers = test::answerInUserNamespace(plain(), plain(), [&] {
            return told(whyNotTrusted(b / c.asked)) + "\n" + told(lookAtFolder(b / c.asked).distrust);
        });
        EXPECT_EQ(answers.value_or("the check did not answer"), expect(c.refused) + "\n" + expect(c.refused));
        fs::remove_all(b);
    }
}

// In the user's private folder, seen from a namespace that maps the user alone: a file of
// root's or of another user's is not the user's (both show as the overflow user), nor is the
// user's own that others may write to; the user's private file is.
TEST_F(FolderTrustInANamespace, FilesOfAnOwnerItDoesNotMapAreNotTheUsers) {
    if (!root()) GTEST_SKIP() << "Files of root's and of another user need the test to run as root.";
    const fs::path save = base() / "save";
    makeFolder(save, plain(), plain(), 0700);
    const struct {
        const char* name;
        uid_t owner;
        mode_t mode;
    } files[] = {{"own", kUser, 0600}, {"roots", 0, 0644}, {"theirs", kNobody, 0644}, {"open", kUser, 0666}};
    for (const auto& file : files) {
        std::ofstream(save / file.name) << "settings\n";
        ASSERT_EQ(::chown((save / file.name).c_str(), file.owner, file.owner), 0);
        ASSERT_EQ(::chmod((save / file.name).c_str(), file.mode), 0);
    }
    const auto answers = test::answerInUserNamespace(plain(), plain(), [&] {
        std::string all;
        for (const auto& file : files) {
            struct stat info {};
            if (::lstat((save / file.name).c_str(), &info) != 0) return std::string("cannot examine ") + file.name;
            all += told(othersCanChange(save / file.name, info)) + "\n";
        }
        return all;
    });
    EXPECT_EQ(answers.value_or("the check did not answer"),
              "trusted\n" + toldUnmapped(save / "roots", By::Owner) + "\n" + toldUnmapped(save / "theirs", By::Owner) +
                  "\n" + expected(save / "open", By::Others, {}, true) + "\n");
}

// The kernel's account of the namespace (the overflow user, the map of users) is read once for
// each namespace a process looks from, however many looks of every kind it makes: a process
// that looked before it made a namespace of its own (its user the same number there) reads it
// again there, once, and judges by the namespace it is in: root's folder is root's outside, and
// of an owner the namespace does not map inside.
TEST_F(FolderTrustInANamespace, TheNamespaceIsReadOnceForEachOneLookedFrom) {
    struct stat top {};
    ASSERT_EQ(::stat("/", &top), 0);
    if (top.st_uid != 0 || (top.st_mode & (S_IWGRP | S_IWOTH)))
        GTEST_SKIP() << "The root folder is not root's alone here.";
    // Looks of every kind at the root folder, twice over: what the first answered, and how many
    // times the namespace was read for the first round and for the second.
    auto look = [] {
        std::string first;
        unsigned long read[2] = {};
        for (unsigned long& reads : read) {
            const auto before = userNamespaceReadings();
            for (int i = 0; i < 10; ++i) {
                struct stat info {};
                if (::stat("/", &info) != 0) return std::string("cannot examine /");
                const std::string answer = told(whyNotTrusted("/"));
                lookAtFolder("/");
                othersCanChange("/", info);
                if (first.empty()) first = answer;
            }
            reads = userNamespaceReadings() - before;
        }
        return first + ", read " + std::to_string(read[0]) + " then " + std::to_string(read[1]) + " time(s)";
    };
    // The test's own process has looked: its child, the same user where the test is not root,
    // has no need to read the namespace again before it makes one.
    whyNotTrusted("/");
    const auto answer = test::answerInChild([] { return !root() || test::becomeUser(plain()); },
                                            [&] {
                                                const std::string outside = look();
                                                if (!test::enterUserNamespace(plain())) return std::string("no namespace");
                                                return outside + "\n" + look();
                                            });
    // Outside, once where the child is another user than the test (run as root).
    const std::string readOutside = root() ? "1" : "0";
    EXPECT_EQ(answer.value_or("the check did not answer"),
              "trusted, read " + readOutside + " then 0 time(s)\n" + toldUnmapped("/", By::Owner) +
                  ", read 1 then 0 time(s)");
}

}  // namespace folder_trust_test
}  // namespace altrix
