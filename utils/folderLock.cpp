#include "utils/folderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <string>

namespace altrix {

namespace {

std::string inUseText(const std::filesystem::path& folder, std::optional<pid_t> holder) {
    std::string text = "altrix is already running with the save folder " + folder.string();
    if (holder) text += " (process " + std::to_string(*holder) + ")";
    return text + ". Use that window, or close it before starting altrix again.";
}

// The folders this process holds through their lock file. The system's record locks do not
// tell a process of its own locks, so a second lock taken in the same process learns its holder
// here, on the terms another process learns it (the holder holds the lock file).
// Never destroyed: a lock that is let go as the process exits (a static of its own) still
// finds it.
struct HeldHere {
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> folders;
};
HeldHere& heldHere() {
    static auto* held = new HeldHere;
    return *held;
}

bool isHeldHere(const std::pair<dev_t, ino_t>& folder) {
    std::lock_guard lock(heldHere().mutex);
    return heldHere().folders.count(folder) != 0;
}

std::optional<std::pair<dev_t, ino_t>> identity(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    return std::pair(info.st_dev, info.st_ino);
}

// Opens the lock file with `access`, never through a link and never waiting on a pipe; -1
// unless a regular file stands there. With `othersFile` (the user's own files only) a file
// that is not the user's alone is not kept open either: `othersFile` tells who else can change it.
// With `folder` (an open folder, or -1 for the name alone) the file is found in that folder by its
// last name.
int openLockFile(const std::filesystem::path& file, int access, std::optional<Distrust>* othersFile = nullptr,
                 int folder = -1) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int fd = folder >= 0 ? ::openat(folder, file.filename().c_str(), access | kFlags, 0600)
                               : ::open(file.c_str(), access | kFlags, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A pipe or a device at the name: no file to lock or to keep the identifier in.
        ::close(fd);
        return -1;
    }
    if (othersFile && (*othersFile = othersCanChange(file, info))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FolderInUse::FolderInUse(const std::filesystem::path& folder, std::optional<pid_t> holder)
    : std::runtime_error(inUseText(folder, holder)), holder(holder) {}

FolderReplaced::FolderReplaced(const std::filesystem::path& folder)
    : std::runtime_error("The folder " + folder.string() + " was moved or replaced before it was locked") {}

FolderNotLockable::FolderNotLockable(const std::filesystem::path& folder, const std::string& why)
    : std::runtime_error("altrix cannot lock the save folder " + folder.string() + ": " + why +
                         ". Without the lock it cannot keep a second altrix off the folder, so it does not start. "
                         "Make the folder readable to you, or give another save folder with -s.") {}

std::optional<pid_t> FolderLock::holderIn(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[32] = {};
    const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    if (read <= 0) return std::nullopt;
    char* end = nullptr;
    const long long pid = std::strtoll(text, &end, 10);
    if (end == text || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::optional<pid_t> FolderLock::holderOf(const std::filesystem::path& folder, const std::filesystem::path& file) {
    if (auto id = identity(folder); id && isHeldHere(*id)) return getpid();
    // The holder keeps a shared record lock on the lock file; asking whether a write lock could
    // be had tells the process that holds it.
    const int fd = openLockFile(file, O_RDONLY);
    if (fd < 0) return std::nullopt;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;  // from the start, to the end: the whole file
    const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    // No record lock (a holder that could not open the file), or one of a process whose
    // identifier means nothing here (another machine, another process namespace).
    if (!asked || probe.l_type == F_UNLCK || probe.l_pid <= 0) return std::nullopt;
    return probe.l_pid;
}

bool FolderLock::running(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

FolderLock::FolderLock(const std::filesystem::path& folder, const char* name, LockFiles files,
                       std::optional<std::pair<dev_t, ino_t>> judged)
    : file_(folder / name) {
    // The folder the name leads to now, found once: the lock file is made in it, never in one
    // put at the name later. One that is not the folder judged gets nothing.
    const int base = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat found {};
    const bool foundBase = base >= 0 && ::fstat(base, &found) == 0;
    if (judged && (!foundBase || found.st_dev != judged->first || found.st_ino != judged->second)) {
        if (base >= 0) ::close(base);
        throw FolderReplaced(folder);
    }
    const int in = foundBase ? base : -1;
    // The lock file is written where the user may; one the user may only read (read-only,
    // another user's, in a folder that cannot be written) is locked all the same, unless only
    // the user's own will do.
    std::optional<Distrust>* othersFile = files == LockFiles::UsersOwn ? &othersFile_ : nullptr;
    int fd = openLockFile(file_, O_RDWR | O_CREAT, othersFile, in);
    const bool writable = fd >= 0;
    if (fd < 0 && !othersFile_) fd = openLockFile(file_, O_RDONLY, othersFile, in);
    // Another user's file that this user may not even read is theirs all the same: it is told
    // as one that could be opened is.
    if (struct stat info {}; fd < 0 && othersFile && !othersFile_ &&
                             (in >= 0 ? ::fstatat(in, name, &info, AT_SYMLINK_NOFOLLOW) : ::lstat(file_.c_str(), &info)) == 0 &&
                             S_ISREG(info.st_mode))
        othersFile_ = othersCanChange(file_, info);
    // The folder's own lock holds it whatever stands at the name: a link, a folder, a file the
    // user may not open at all, or none where the folder itself cannot be written. A folder the
    // user may not list cannot be opened: then the file's lock holds it.
    // Opened by its name (a folder the user may list but not search has no "." to open), and
    // kept only while it is the folder found above.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (struct stat opened {}; folderFd >= 0 && foundBase &&
                               (::fstat(folderFd, &opened) != 0 || opened.st_dev != found.st_dev ||
                                opened.st_ino != found.st_ino)) {
        ::close(folderFd);
        folderFd = -1;
    }
    if (base >= 0) ::close(base);
    auto release = [&] {
        if (fd >= 0) ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
    };
    auto refuse = [&](std::optional<pid_t> holder) {
        release();
        throw FolderInUse(folder, holder);
    };
    // Every start of every user locks all it can open, so any two share one of the locks.
    bool locked = false;
    for (const int lockFd : {folderFd, fd}) {
        if (lockFd < 0) continue;
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            locked = true;
            continue;
        }
        if (errno == EWOULDBLOCK) refuse(holderOf(folder, file_));
    }
    if (!locked) {
        if (!writable) {
            // Nothing to lock and nowhere to leave the identifier: two could run.
            release();
            throw FolderNotLockable(
                folder, fd < 0 && folderFd < 0
                            ? "the folder cannot be read, and " + file_.string() + " can be neither opened nor made"
                            : "its file system takes no locks, and " + file_.string() + " cannot be written");
        }
        // No file locks on this file system: a program whose identifier stands in the file
        // holds the folder.
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder)) refuse(holder);
    }
    // Tells a later start which process holds the folder: a shared record lock, which ends
    // with the process as the locks above do. Best effort: without it the holder goes unnamed.
    if (fd >= 0) {
        struct flock mine {};
        mine.l_type = F_RDLCK;
        mine.l_whence = SEEK_SET;
        (void)::fcntl(fd, F_SETLK, &mine);
        heldFolder_ = foundBase ? std::optional(std::pair(found.st_dev, found.st_ino)) : identity(folder);
        if (heldFolder_) {
            std::lock_guard lock(heldHere().mutex);
            heldHere().folders.insert(*heldFolder_);
        }
    }
    folderFd_ = folderFd;
    fd_ = fd;
    if (!writable) return;
    // Ours now; what a program that is gone left in the file is replaced.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // A full disk: the system's locks still hold the folder.
    }
    written_ = true;
}

FolderLock::~FolderLock() {
    if (heldFolder_) {
        std::lock_guard lock(heldHere().mutex);
        heldHere().folders.erase(*heldFolder_);
    }
    if (fd_ >= 0) {
        // Emptied rather than removed: a program that opened the file meanwhile locks the same file.
        if (written_ && ftruncate(fd_, 0) != 0) {
        }
        ::close(fd_);
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

}  // namespace altrix
