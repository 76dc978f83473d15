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
        Owner,       // another user owns it
        Others,      // every user may write to it
        Group,       // its group, which has other members (or whose members are unknown), may write to it
        AccessList,  // its access list may let other users write to it
    };
    std::filesystem::path folder;  // the folder asked about, or one on the way to it
    By by = By::Others;
    std::string name;  // the owner's name (Owner) or the group's (Group); a number where it has none

    // Who else can change the folder, in the player's words: "others may write to /srv/x",
    // "the group staff may write to /srv/x", "user bob owns /srv/x".
    std::string who() const;
    // Whether `chmod go-w` on the folder makes it private (not so for another user's folder).
    bool mendedByChmod() const { return by != By::Owner; }
};

// Why `folder` is no folder of the user's alone, or none when it is: it and every folder on
// the way to it (through links, as the system follows them) is owned by the user (the
// program's effective user) or by root, and writable by no other user. A group may write where
// no user but this one (and root) belongs to it, as a member or by its primary group; a group
// that cannot be looked up counts as others. A folder owned by root that is sticky (the
// temporary folder) may stand on the way, not be the folder itself. Where the folder is missing
// the folders on the way that exist are looked at; where what stands on the way is no folder,
// or cannot be looked at, the look ends there (the folder cannot be used, for its own reason).
std::optional<Distrust> whyNotTrusted(const std::filesystem::path& folder);

// Why what stands at `path` (a file or folder, examined as `info` without following a link)
// is not the user's alone, by the same rule as a folder: owned by the user or root and
// writable by no other user; none when it is.
std::optional<Distrust> othersCanChange(const std::filesystem::path& path, const struct stat& info);

}  // namespace altrix
