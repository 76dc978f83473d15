#include "utils/folderLock.h"

#include "utils/atomicFile.h"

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
    int error = errno;
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        // A pipe or a device at the name: no file to keep the identifier in.
        ::close(fd);
        fd = -1;
        error = EINVAL;
    }
    if (fd < 0 && writeRefused(error)) {
        // A folder that cannot be written: a program that could write it holds it, or none.
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder))
            throw FolderInUse(folder, holder);
        return;
    }
    // The folder's own lock holds it whatever stands at the name (a link, a folder).
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto refuse = [&](std::optional<pid_t> holder) {
        if (fd >= 0) ::close(fd);
        if (folderFd >= 0) ::close(folderFd);
        throw FolderInUse(folder, holder);
    };
    if (folderFd >= 0 && flock(folderFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) refuse(holderIn(file_));
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) refuse(holderIn(file_));
        // No file locks here: the identifier in the file decides.
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder)) refuse(holder);
    }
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
