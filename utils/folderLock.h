#pragma once
// One program per folder: a lock file in the folder holds the process identifier of the
// program that uses it. The system's file lock on it says whether that program still runs (it
// ends with the process), so a file left behind by a program that crashed is taken over; where
// the file system has no such locks, the identifier itself is checked. A start that finds the
// folder in use writes nothing.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace altrix {

// Another running program holds the folder.
struct FolderInUse : std::runtime_error {
    FolderInUse(const std::filesystem::path& folder, std::optional<pid_t> holder);
    std::optional<pid_t> holder;
};

class FolderLock {
public:
    // Takes the lock of `folder` through the folder itself and the file `name` in it. Raises
    // FolderInUse when another running program holds it. Whatever stands at the name (a file
    // the user may not write, a link, a folder), and where the file cannot be made (a read-only
    // folder), the folder's own lock holds it; the identifier is written where the file can be.
    FolderLock(const std::filesystem::path& folder, const char* name);
    // Empties the file and lets the lock go.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0 || folderFd_ >= 0; }
    const std::filesystem::path& file() const { return file_; }

    // The process identifier a lock file names, if any (none when the name is a link).
    static std::optional<pid_t> holderIn(const std::filesystem::path& file);
    // Whether a process of that identifier runs (one of another user's counts as running).
    static bool running(pid_t pid);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    int folderFd_ = -1;
};

}  // namespace altrix
