#include "utils/folderTrust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace altrix {
namespace fs = std::filesystem;

namespace {

// The most links followed on the way, as the system allows.
constexpr int kMostLinks = 40;

std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

// Whether a user other than `user` and root may belong to group `gid`: one of its members, or
// one whose primary group it is. A group, or a member, that cannot be looked up counts as such.
bool othersInGroup(gid_t gid, uid_t user) {
    const group* entry = ::getgrgid(gid);
    if (!entry) return true;
    auto other = [user](uid_t uid) { return uid != user && uid != 0; };
    for (char** member = entry->gr_mem; member && *member; ++member) {
        const passwd* account = ::getpwnam(*member);
        if (!account || other(account->pw_uid)) return true;
    }
    bool found = false;
    ::setpwent();
    while (const passwd* account = ::getpwent())
        if (account->pw_gid == gid && other(account->pw_uid)) {
            found = true;
            break;
        }
    ::endpwent();
    return found;
}

std::string groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// Whether the folder has an access list beyond its mode (whose group bits are then the most
// that the users and groups the list names may do).
bool hasAccessList(const fs::path& folder) {
    return ::getxattr(folder.c_str(), "system.posix_acl_access", nullptr, 0) > 0;
}

// The first number in a file of the kernel's, if it holds one.
std::optional<unsigned long long> numberIn(const char* file) {
    std::FILE* in = std::fopen(file, "re");
    if (!in) return std::nullopt;
    unsigned long long number = 0;
    const bool read = std::fscanf(in, "%llu", &number) == 1;
    std::fclose(in);
    return read ? std::optional(number) : std::nullopt;
}

std::atomic<unsigned long> namespaceReadings{0};

// The owner number that stands for the owners the process's user namespace does not map: the
// kernel's overflow user, in any namespace but the initial one (which maps every user, as the
// one line "0 0 4294967295" of its map says); none there, or where /proc cannot tell. A map that
// covers the overflow number (as a rootless container's range of subordinate users does) does
// not make the owners shown so mapped ones: the files of every user outside the map still show
// as that number.
std::optional<uid_t> readUnmappedOwner() {
    ++namespaceReadings;
    const auto overflow = numberIn("/proc/sys/kernel/overflowuid").value_or(65534);
    std::FILE* map = std::fopen("/proc/self/uid_map", "re");
    if (!map) return std::nullopt;
    unsigned long long first = 0, outside = 0, count = 0;
    int lines = 0;
    bool whole = false;
    while (std::fscanf(map, "%llu %llu %llu", &first, &outside, &count) == 3) {
        ++lines;
        whole = first == 0 && outside == 0 && count == 4294967295ULL;
    }
    std::fclose(map);
    if (lines == 0 || (lines == 1 && whole)) return std::nullopt;
    return static_cast<uid_t>(overflow);
}

// `readUnmappedOwner` as `user` finds it, read once for each namespace and user. A process may
// make a user namespace of its own after a look (`unshare`), and have its map written after that
// (its user then turns from the overflow user to the one mapped): the answer is kept with the
// namespace's number, which a look at /proc/self/ns/user gives without opening a file, and the
// user's. Only a process of one thread can change its namespace, so threads that fill the cache
// at once all find the same answer.
std::optional<uid_t> unmappedOwner(uid_t user) {
    static std::atomic<std::uint64_t> cachedFor{0};  // the namespace's number and the user's; 0: none
    static std::atomic<std::int64_t> cachedAnswer{-1};  // -1: none
    struct stat space {};
    const bool known = ::stat("/proc/self/ns/user", &space) == 0 && space.st_ino != 0 && space.st_ino <= UINT32_MAX;
    const std::uint64_t key = known ? (static_cast<std::uint64_t>(space.st_ino) << 32) | user : 0;
    if (key != 0 && cachedFor.load(std::memory_order_acquire) == key) {
        const std::int64_t answer = cachedAnswer.load(std::memory_order_relaxed);
        return answer < 0 ? std::nullopt : std::optional(static_cast<uid_t>(answer));
    }
    const auto answer = readUnmappedOwner();
    if (key != 0) {
        cachedAnswer.store(answer ? static_cast<std::int64_t>(*answer) : -1, std::memory_order_relaxed);
        cachedFor.store(key, std::memory_order_release);
    }
    return answer;
}

// Whose files the program may take as its own or root's: the program's effective user's, and
// root's; in a user namespace also the overflow user's, which is how the files of the users the
// namespace does not map (root's among them) show there. Where the user is that number in the
// namespace, what shows so is taken for the user's own.
class TrustedOwners {
public:
    TrustedOwners() : user_(::geteuid()), unmapped_(unmappedOwner(user_)) {
        if (unmapped_ && *unmapped_ == user_) unmapped_.reset();
    }
    uid_t user() const { return user_; }
    bool usersOwn(uid_t owner) const { return owner == user_; }
    // An owner the namespace does not map: root, or any other user.
    bool unmapped(uid_t owner) const { return unmapped_ && owner == *unmapped_; }
    bool roots(uid_t owner) const { return owner == 0 || unmapped(owner); }
    // Why the folder or link at `path`, owned by `owner` (another user, or one the namespace does
    // not map), is not the user's.
    Distrust ownedBy(const fs::path& path, uid_t owner) const {
        Distrust distrust{path, Distrust::By::Owner, userName(owner)};
        distrust.unmapped = unmapped(owner);
        return distrust;
    }

private:
    uid_t user_;
    std::optional<uid_t> unmapped_;
};

// Why the folder at `path` (examined as `info`) lets another user change it; `above` when it
// stands on the way to the folder asked about, a name being looked up in it.
std::optional<Distrust> judge(const fs::path& path, const struct stat& info, const TrustedOwners& owners, bool above) {
    const bool usersOwn = owners.usersOwn(info.st_uid);
    if (!usersOwn && !owners.roots(info.st_uid)) return owners.ownedBy(path, info.st_uid);
    // A sticky folder lets no one but its owner (the user or root) and root remove or rename
    // what another user keeps in it.
    if (above && (info.st_mode & S_ISVTX)) return std::nullopt;
    if (info.st_mode & S_IWOTH) return Distrust{path, Distrust::By::Others, {}, usersOwn};
    if (info.st_mode & S_IWGRP) {
        if (hasAccessList(path)) return Distrust{path, Distrust::By::AccessList, {}, usersOwn};
        if (othersInGroup(info.st_gid, owners.user()))
            return Distrust{path, Distrust::By::Group, groupName(info.st_gid), usersOwn};
    }
    // What the user keeps is the user's or root's: an owner the namespace does not map may be
    // any user.
    if (!above && owners.unmapped(info.st_uid)) return owners.ownedBy(path, info.st_uid);
    return std::nullopt;
}

}  // namespace

std::string Distrust::owner() const {
    return unmapped ? "a user this user namespace does not map (shown as " + name + ")" : "user " + name;
}

std::string Distrust::who() const {
    switch (by) {
        case By::Owner: return owner() + " owns " + folder.string();
        case By::Others: return "others may write to " + folder.string();
        case By::Group: return "the group " + name + " may write to " + folder.string();
        case By::AccessList: return "users named in the access list of " + folder.string() + " may write to it";
    }
    return {};
}

std::optional<Distrust> othersCanChange(const fs::path& path, const struct stat& info) {
    return judge(path, info, TrustedOwners(), false);
}

FolderLook lookAtFolder(const fs::path& folder) {
    const TrustedOwners owners;
    // The parts still to go, the next one last; each folder reached is looked at as the system
    // reaches it, a link's own parts taking its place.
    std::vector<fs::path> toGo;
    auto pushParts = [&toGo](const fs::path& path) {
        std::vector<fs::path> parts;
        for (const auto& part : path.relative_path())
            if (!part.empty() && part != ".") parts.push_back(part);
        toGo.insert(toGo.end(), parts.rbegin(), parts.rend());
    };
    pushParts(fs::absolute(folder));
    // Where the walk stands (a real path), as examined, and whether it was looked at as a folder
    // on the way (its owner could change what a name in it leads to).
    fs::path reached = "/";
    struct stat info {};
    if (::stat("/", &info) != 0) return {};
    bool lookedAt = false;
    int links = 0;
    while (!toGo.empty()) {
        const fs::path part = toGo.back();
        toGo.pop_back();
        if (part == "..") {
            // The system goes to the real parent of what was reached, whoever owns that: the
            // folder left is not looked at (no name is looked up in it); the parent is, when a
            // name is looked up in it or it is the folder asked about.
            reached = reached.parent_path();
            if (::stat(reached.c_str(), &info) != 0) return {};
            lookedAt = false;
            continue;
        }
        if (!lookedAt) {
            if (auto distrust = judge(reached, info, owners, true)) return {std::move(distrust), {}};
            lookedAt = true;
        }
        const fs::path next = reached / part;
        const bool inSticky = info.st_mode & S_ISVTX;
        if (::lstat(next.c_str(), &info) != 0) return {};  // missing, or cannot be looked at
        if (S_ISLNK(info.st_mode)) {
            // Another user's link may be turned to lead anywhere (the system's protected links
            // refuse to follow such a link in a sticky folder for the same reason). Root keeps
            // no links in a sticky folder: there an owner the namespace does not map is another.
            if (!owners.usersOwn(info.st_uid) &&
                (!owners.roots(info.st_uid) || (inSticky && owners.unmapped(info.st_uid))))
                return {owners.ownedBy(next, info.st_uid), {}};
            if (++links > kMostLinks) return {};
            std::error_code error;
            const fs::path target = fs::read_symlink(next, error);
            if (error) return {};
            if (target.is_absolute()) {
                reached = "/";
                if (::stat("/", &info) != 0) return {};
                lookedAt = false;
            } else {
                // Back at the link's folder, already looked at.
                if (::stat(reached.c_str(), &info) != 0) return {};
            }
            pushParts(target);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) return {};
        reached = next;
        lookedAt = false;
    }
    if (auto distrust = judge(reached, info, owners, false)) return {std::move(distrust), {}};
    return {std::nullopt, reached, info.st_dev, info.st_ino};
}

unsigned long userNamespaceReadings() { return namespaceReadings.load(); }

std::optional<Distrust> whyNotTrusted(const fs::path& folder) { return lookAtFolder(folder).distrust; }

}  // namespace altrix
