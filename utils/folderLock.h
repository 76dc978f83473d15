#pragma once
// One program per folder: a lock file in the folder holds the process identifier of the
// program that uses it. The system's file locks on the folder and on that file say whether
// that program still runs (they end with the process), so a file left behind by a program that
// crashed is taken over; where the file system has no such locks, the identifier itself is
// checked. A start that finds the folder in use writes nothing, and names the program that
// holds it only when the system's locks say which one it is.

#include "utils/folderTrust.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace altrix {

// Another running program holds the folder; `holder` is its process identifier when known.
struct FolderInUse : std::runtime_error {
    FolderInUse(const std::filesystem::path& folder, std::optional<pid_t> holder);
    std::optional<pid_t> holder;
};

// No lock of the folder can be taken at all (the folder cannot be read and the lock file can
// be neither opened nor made), so a second program could not be kept out: none starts.
struct FolderNotLockable : std::runtime_error {
    FolderNotLockable(const std::filesystem::path& folder, const std::string& why);
};

// The folder at the name given is no longer the one the caller judged (moved or replaced
// meanwhile): nothing was made or locked in it.
struct FolderReplaced : std::runtime_error {
    explicit FolderReplaced(const std::filesystem::path& folder);
};

// Which lock files a lock opens.
enum class LockFiles {
    Anyones,   // whoever's file stands at the name (a folder several users share)
    UsersOwn,  // the user's alone (see utils/regularFile.h): another's is left unopened
};

class FolderLock {
public:
    // Takes the lock of `folder` through the folder itself and the file `name` in it, each one
    // this user can open (a file the user may not write is opened for reading: the lock needs
    // no more). Raises FolderInUse when another running program holds it, FolderNotLockable
    // when neither can be locked. Whatever stands at the name (a file the user may not write,
    // another user's, a link, a folder), one of the two holds the folder; the identifier is
    // written where the file can be. With `LockFiles::UsersOwn` a file another user owns or
    // others may write to is neither opened nor written (`othersFile` tells why). With `judged`
    // (a device and an inode), the folder at the name must be that one: the lock file is made
    // and opened in the folder found so, and FolderReplaced is raised, before anything is made,
    // when another stands at the name.
    FolderLock(const std::filesystem::path& folder, const char* name, LockFiles files = LockFiles::Anyones,
               std::optional<std::pair<dev_t, ino_t>> judged = std::nullopt);
    // Empties the file (where it was written) and lets the lock go.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0 || folderFd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }
    // Who else can change the lock file that `LockFiles::UsersOwn` left unopened; none when it
    // was not left so.
    const std::optional<Distrust>& othersFile() const { return othersFile_; }

    // The process identifier a lock file names, if any (none when the name is a link). What a
    // file says is not proof: a program that could not write it left another one's there.
    static std::optional<pid_t> holderIn(const std::filesystem::path& file);
    // The process that holds the lock of `folder` (whose lock file is `file`), as the system's
    // locks tell it; none when they do not say (the lock file cannot be read, or the holder
    // runs where its identifier means nothing here).
    static std::optional<pid_t> holderOf(const std::filesystem::path& folder, const std::filesystem::path& file);
    // Whether a process of that identifier runs (one of another user's counts as running).
    static bool running(pid_t pid);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool written_ = false;  // the identifier stands in the file (opened for writing)
    int folderFd_ = -1;
    // The folder as this process knows it held (its device and node), while it holds it.
    std::optional<std::pair<dev_t, ino_t>> heldFolder_;
    std::optional<Distrust> othersFile_;
};

}  // namespace altrix
