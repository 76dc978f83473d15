#include "utils/folderTrust.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

// Why the folder at `path` (examined as `info`) lets another user change it; `above` when it
// stands on the way to the folder asked about.
std::optional<Distrust> judge(const fs::path& path, const struct stat& info, uid_t user, bool above) {
    if (info.st_uid != user && info.st_uid != 0) return Distrust{path, Distrust::By::Owner, userName(info.st_uid)};
    // A sticky folder of root's lets no one remove or rename what another user keeps in it.
    if (above && info.st_uid == 0 && (info.st_mode & S_ISVTX)) return std::nullopt;
    if (info.st_mode & S_IWOTH) return Distrust{path, Distrust::By::Others, {}};
    if (!(info.st_mode & S_IWGRP)) return std::nullopt;
    if (hasAccessList(path)) return Distrust{path, Distrust::By::AccessList, {}};
    if (othersInGroup(info.st_gid, user)) return Distrust{path, Distrust::By::Group, groupName(info.st_gid)};
    return std::nullopt;
}

}  // namespace

std::string Distrust::who() const {
    switch (by) {
        case By::Owner: return "user " + name + " owns " + folder.string();
        case By::Others: return "others may write to " + folder.string();
        case By::Group: return "the group " + name + " may write to " + folder.string();
        case By::AccessList: return "users named in the access list of " + folder.string() + " may write to it";
    }
    return {};
}

std::optional<Distrust> othersCanChange(const fs::path& path, const struct stat& info) {
    return judge(path, info, ::geteuid(), false);
}

std::optional<Distrust> whyNotTrusted(const fs::path& folder) {
    const uid_t user = ::geteuid();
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
    fs::path reached = "/";
    struct stat info {};
    if (::stat("/", &info) != 0) return std::nullopt;
    if (auto distrust = judge(reached, info, user, !toGo.empty())) return distrust;
    int links = 0;
    while (!toGo.empty()) {
        const fs::path part = toGo.back();
        toGo.pop_back();
        if (part == "..") {
            // What was reached is a folder as the system resolved it: its parent is the real one,
            // looked at again should it be the folder asked about.
            reached = reached.parent_path();
            if (::stat(reached.c_str(), &info) != 0) return std::nullopt;
            if (auto distrust = judge(reached, info, user, !toGo.empty())) return distrust;
            continue;
        }
        const fs::path next = reached / part;
        if (::lstat(next.c_str(), &info) != 0) return std::nullopt;  // missing, or cannot be looked at
        if (S_ISLNK(info.st_mode)) {
            // The link stands in a folder already found to be the user's: only where it leads is
            // to be looked at.
            if (++links > kMostLinks) return std::nullopt;
            std::error_code error;
            const fs::path target = fs::read_symlink(next, error);
            if (error) return std::nullopt;
            if (target.is_absolute()) reached = "/";
            pushParts(target);
            continue;
        }
        if (!S_ISDIR(info.st_mode)) return std::nullopt;
        reached = next;
        if (auto distrust = judge(reached, info, user, !toGo.empty())) return distrust;
    }
    return std::nullopt;
}

}  // namespace altrix
