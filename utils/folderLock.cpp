#include "utils/folderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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
    std::ifstream in(file);
    long long pid = 0;
    if (!(in >> pid) || pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool FolderLock::running(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

FolderLock::FolderLock(const std::filesystem::path& folder, const char* name) : file_(folder / name) {
    int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        // A folder that cannot be written: a program that could write it holds it, or none.
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder))
            throw FolderInUse(folder, holder);
        return;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            auto holder = holderIn(file_);
            ::close(fd);
            throw FolderInUse(folder, holder);
        }
        // No file locks here: the identifier in the file decides.
        if (auto holder = holderIn(file_); holder && *holder != getpid() && running(*holder)) {
            ::close(fd);
            throw FolderInUse(folder, holder);
        }
    }
    // Ours now; what a program that is gone left in the file is replaced.
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // A full disk: the system's lock still holds the folder.
    }
    fd_ = fd;
}

FolderLock::~FolderLock() {
    if (fd_ < 0) return;
    // Emptied rather than removed: a program that opened the file meanwhile locks the same file.
    if (ftruncate(fd_, 0) != 0) {
    }
    ::close(fd_);
}

}  // namespace altrix
