#pragma once
// Whether a folder is the user's to keep files in: whether another user could change what it
// holds, or what any folder on the way to it holds (and so put files or links of theirs where
// the program reads and writes). No check of single names can stand against such a user; the
// folder as a whole is either the user's or not used at all.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace altrix {

// A folder another user can change, and who.
struct Distrust {
    enum class By {
        Owner,       // another user owns it (a folder, or a link on the way to it)
        Others,      // every user may write to it
        Group,       // its group, which has other members (or whose members are unknown), may write to it
        AccessList,  // its access list may let other users write to it
    };
    std::filesystem::path folder;  // the folder asked about, or one (or a link) on the way to it
    By by = By::Others;
    std::string name;  // the owner's name (Owner) or the group's (Group); a number where it has none
    bool usersOwn = false;  // the user owns it, and so may change its mode
    // The owner is one the user namespace does not map: every such owner shows as the kernel's
    // overflow user (`name`), root as well as any other.
    bool unmapped = false;

    // Who else can change the folder, in the player's words: "others may write to /srv/x",
    // "the group staff may write to /srv/x", "user bob owns /srv/x".
    std::string who() const;
    // The owner (Owner), in the player's words: "user bob", or "a user this user
    // namespace does not map (shown as nobody)".
    std::string owner() const;
    // Whether the user can make the folder private with `chmod go-w`: not so for a folder of
    // root's or of another user's.
    bool mendedByChmod() const { return usersOwn && by != By::Owner; }
};

// A folder as a look at it found it: who else can change it, and where it is.
struct FolderLook {
    std::optional<Distrust> distrust;
    // The folder's real path (absolute, through no link, no "." or ".."), as the look reached
    // it; empty where another user can change it, or the look did not reach it (missing, no
    // folder, or cannot be looked at).
    std::filesystem::path real;
    // The folder at `real` as the look examined it (where `real` is set): a session that uses
    // the folder holds it by these (utils/heldFolder.h).
    dev_t device = 0;
    ino_t inode = 0;
};

// Looks at `folder` and at every folder on the way to it, as the system goes there (through
// links, leaving a folder by ".."). The folder is the user's alone when it is owned by the user
// (the program's effective user) or by root, and writable by no other user; so is every folder
// a name is looked up in on the way, and every link followed is the user's or root's. A folder
// left by ".." is not looked at: its owner cannot change where ".." leads. A group may write
// where no user but this one (and root) belongs to it, as a member or by its primary group; a
// group that cannot be looked up counts as others. A sticky folder (the temporary folder) of
// root's or of the user's may stand on the way, not be the folder itself: no other user can
// remove or rename what the user keeps in it.
// In a user namespace (a container, `unshare --user`, `podman unshare`) the owners it does not
// map show as the kernel's overflow user, root's folders among them (`/`, `/home`, `/tmp`). In
// any namespace but the initial one an owner of that number counts as one the namespace does
// not map, even where its map of users covers the number (a rootless container's map, which
// sends a range of subordinate users there): that is how every unmapped owner shows, so such an
// owner is never the user (unless the user is that very number in the namespace) and counts as
// root for the folders and links on the way (in the initial namespace every user is mapped, and
// "nobody" is a user like any other). It may be any other user all the same: the folder itself
// is not the user's alone when such an owner owns it, and no more is a link of theirs in a
// sticky folder (as the system's protected links would not follow another user's there). Such
// an owner of a folder above may still move the folder aside during a session and put one of
// theirs at its name: a session holds the folder it judged (utils/heldFolder.h).
// Where the folder is missing the folders on the way that exist are looked at; where what stands
// on the way is no folder, or cannot be looked at, the look ends there (the folder cannot be
// used, for its own reason).
FolderLook lookAtFolder(const std::filesystem::path& folder);

// Why `folder` is no folder of the user's alone (`lookAtFolder`), or none when it is.
std::optional<Distrust> whyNotTrusted(const std::filesystem::path& folder);

// Why what stands at `path` (a file or folder, examined as `info` without following a link)
// is not the user's alone, by the same rule as a folder: owned by the user or root (in a user
// namespace, by no owner it does not map) and writable by no other user; none when it is.
std::optional<Distrust> othersCanChange(const std::filesystem::path& path, const struct stat& info);

// How many times this process has read the kernel's account of its user namespace (the overflow
// user and the namespace's map of users): once for each namespace, and user, it was looked from.
unsigned long userNamespaceReadings();

}  // namespace altrix
