#include "utils/folderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace altrix {

namespace {

std::string inUseText(const std::filesystem::path& folder, std::optional<pid_t> holder) {
    std::string text = "altrix is already running with the save folder " + folder.string();
    if (holder) text += " (process " + std::to_string(*holder) + ")";
    return text + ". Use that window, or close it before starting altrix again.";
}

}  // namespace

FolderInUse::FolderInUse(const std::filesystem::path& folder, std::optional<pid_t> holder)
    : std::runtime_error(inUseText(folder, holder)), holder(holder) {}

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

bool FolderLock::running(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

FolderLock::FolderLock(const std::filesystem::path& folder, const char* name) : file_(folder / name) {
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        // A pipe or a device at the name: no file to keep the identifier in.
        ::close(fd);
        fd = -1;
    }
    // The folder's own lock holds it whatever stands at the name: a link, a folder, a file the
    // user may not write (read-only, another user's), or none where the folder itself cannot
    // be written.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto refuse = [&](std::optional<pid_t> holder) {
        if (fd >= 0) ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
        throw FolderInUse(folder, holder);
    };
    // Whether the system's locks told (taken, or refused as held): else the identifier decides.
    bool decided = false;
    for (const int lockFd : {folderFd, fd}) {
        if (lockFd < 0) continue;
        if (flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
            decided = true;
            continue;
        }
        if (errno == EWOULDBLOCK) refuse(holderIn(file_));
    }
    // No file locks here: a program whose identifier stands in the file holds the folder.
    if (!decided)
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder)) refuse(holder);
    folderFd_ = folderFd;
    if (fd < 0) return;
    // Ours now; what a program that is gone left in the file is replaced.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // A full disk: the system's lock still holds the folder.
    }
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        // Emptied rather than removed: a program that opened the file meanwhile locks the same file.
        if (ftruncate(fd_, 0) != 0) {
        }
        ::close(fd_);
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

}  // namespace altrix
