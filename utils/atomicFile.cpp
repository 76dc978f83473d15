#include "utils/atomicFile.h"

#include "utils/folderTrust.h"
#include "utils/heldFolder.h"
#include "utils/pausePoint.h"
#include "utils/regularFile.h"
#include "utils/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace altrix {
namespace {

// Thrown with the system's error, so that its reason (a full disk, a read-only folder) can be
// told in plain words.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int error,
                       FileWriteError::Refusal refusal = FileWriteError::Refusal::None) {
    throw FileWriteError(error, file, what, refusal);
}

// What refused the replacing of `file` with `error`: a folder that lets only a file's owner
// replace it (the sticky bit) refuses another user's file.
FileWriteError::Refusal refusalOfReplacing(const std::filesystem::path& file, int error) {
    struct stat info {};
    if (error == EPERM && ::lstat(file.c_str(), &info) == 0 && info.st_uid != ::geteuid())
        return FileWriteError::Refusal::OthersFile;
    return FileWriteError::Refusal::None;
}

// Flushes the folder's entries, so that a rename in it survives a crash.
void syncFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file creation mask as the kernel reports it, without changing it (setting the mask to
// read it back would race with files other threads create meanwhile).
std::optional<unsigned> reportedMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        try {
            return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8)) & 0777u;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The temporary files of the writes running now in this program, by device and inode, so that
// removing the leftovers of earlier writes never takes one away from under its writer. A file
// is made and entered, and a leftover looked up and removed, under the same lock. An inode may
// be entered twice: a write that has renamed its file is still entered while a file that
// replaced it frees the inode for the next write's temporary file.
std::mutex writingLock;
std::multiset<std::pair<dev_t, ino_t>> writing;

// Holds a temporary file in `writing` while its write runs.
class WriteInProgress {
public:
    explicit WriteInProgress(int fd) {
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0) id_ = {info.st_dev, info.st_ino};
        if (id_) writing.insert(*id_);  // under writingLock, held by the caller
    }
    ~WriteInProgress() {
        if (!id_) return;
        std::lock_guard lock(writingLock);
        writing.erase(writing.find(*id_));
    }
    WriteInProgress(const WriteInProgress&) = delete;
    WriteInProgress& operator=(const WriteInProgress&) = delete;

private:
    std::optional<std::pair<dev_t, ino_t>> id_;
};

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kTemporaryLetters = 6;  // the XXXXXX that mkostemp fills in

// Whether `name` is one the writer gives a temporary file of the file named `base`.
bool temporaryNameOf(std::string_view name, std::string_view base) {
    if (name.size() != base.size() + kTemporaryMark.size() + kTemporaryLetters) return false;
    if (name.substr(0, base.size()) != base || name.substr(base.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (char c : name.substr(base.size() + kTemporaryMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

namespace {

// Why the held save folder admits no write (utils/heldFolder.h): moved or replaced, or not to be
// looked at now.
struct NotAdmitted {
    std::string what;
    int error = ENOENT;
    FileWriteError::Refusal refusal = FileWriteError::Refusal::FolderReplaced;
};
NotAdmitted notAdmitted() {
    if (const auto failure = heldFolder::lookFailure())
        return {heldFolder::describe(*failure), failure->error, FileWriteError::Refusal::FolderUnreachable};
    return {"the save folder was moved or replaced during this session"};
}

}  // namespace

FileWriteError::FileWriteError(int error, std::filesystem::path file, const std::string& what, Refusal refusal)
    : std::system_error(error, std::generic_category(), "Cannot write " + file.string() + ": " + what),
      file_(std::move(file)),
      refusal_(refusal) {}

std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> removed;
    if (!heldFolder::admits(file)) return removed;
    const std::filesystem::path folder = file.parent_path();
    const std::string base = file.filename().string();
    if (base.empty()) return removed;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder.empty() ? "." : folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!temporaryNameOf(name, base)) continue;
        const std::filesystem::path leftover = folder / name;
        std::lock_guard lock(writingLock);
        // Not followed: a link of that name is not the writer's, nor is what it leads to; nor is
        // a file of another user's.
        struct stat info {};
        if (::lstat(leftover.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (writing.count({info.st_dev, info.st_ino})) continue;
        if (::unlink(leftover.c_str()) == 0) removed.push_back(leftover);
    }
    return removed;
}

unsigned sharedFileMode() {
    std::optional<unsigned> mask = reportedMask();
    if (!mask) {
        // Older kernels: read the mask once by setting it, under a lock for this program's own
        // readers.
        static std::mutex lock;
        std::lock_guard guard(lock);
        const mode_t old = ::umask(077);
        ::umask(old);
        mask = static_cast<unsigned>(old) & 0777u;
    }
    return 0666u & ~*mask;
}

bool ownerMadeReadOnly(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

bool writeRefused(int error) { return error == EROFS || error == EACCES || error == EPERM; }

void writeFileAtomically(const std::filesystem::path& file, std::string_view content, FileAccess access) {
    // Nothing is written by name in a save folder that was moved or replaced, nor in one that
    // cannot be looked at now.
    if (!heldFolder::admits(file)) {
        const auto why = notAdmitted();
        fail(why.what, file, why.error, why.refusal);
    }
    // Another user's link is not the program's to replace.
    if (linkOfAnotherUser(file))
        fail("the name is a link that another user put there", file, EPERM, FileWriteError::Refusal::ForeignLink);
    // A private file that is not the user's alone (nor one the user's own link there leads to)
    // is left as it stands: it is not the user's to replace (another user's key or settings,
    // left while the folder was open to all). Nor is another user's pipe, socket or folder there.
    if (access == FileAccess::Private) {
        struct stat info {};
        if (::stat(file.c_str(), &info) == 0)
            if (auto distrust = othersCanChange(file, info);
                distrust && (S_ISREG(info.st_mode) || distrust->by == Distrust::By::Owner))
                fail(othersMayChange(*distrust).why(), file, EPERM, FileWriteError::Refusal::OthersMayChange);
    }
    // A file its owner made read-only keeps its content.
    if (ownerMadeReadOnly(file)) fail("the file is read-only", file, EACCES, FileWriteError::Refusal::FileReadOnly);
    // mkstemp creates the file with O_EXCL and mode 0600, under a name no other file has.
    std::string name = file.string() + std::string(kTemporaryMark) + std::string(kTemporaryLetters, 'X');
    std::unique_lock made(writingLock);
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail("cannot create a temporary file", file, errno);
    const WriteInProgress inProgress(fd);
    made.unlock();
    const std::filesystem::path temporary = name;
    auto abandon = [&](const std::string& what, int error,
                       FileWriteError::Refusal refusal = FileWriteError::Refusal::None) {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        fail(what, file, error, refusal);
    };
    for (std::size_t written = 0; written < content.size();) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) abandon("writing failed", n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    if (access == FileAccess::Shared && ::fchmod(fd, static_cast<mode_t>(sharedFileMode())) != 0)
        abandon("setting the file's mode failed", errno);
    if (::fsync(fd) != 0) abandon("flushing failed", errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) abandon("closing failed", errno);
    pausePoint("file-written-aside");
    if (!heldFolder::admits(file)) {
        const auto why = notAdmitted();
        abandon(why.what, why.error, why.refusal);
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        abandon("replacing the file failed", error, refusalOfReplacing(file, error));
    }
    syncFolder(file.parent_path());
}

namespace {

// Takes the access of group and others away from the file open as `fd` (see restrictToOwner).
bool restrictOpenToOwner(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return false;
    if ((info.st_mode & S_IWUSR) == 0 || (info.st_mode & 077) == 0) return true;
    return ::fchmod(fd, info.st_mode & 07700) == 0;
}

}  // namespace

bool restrictToOwner(const std::filesystem::path& path) {
    if (!heldFolder::admits(path)) {
        errno = ENOENT;
        return false;
    }
    // What another user's link leads to is not changed through it.
    if (linkOfAnotherUser(path)) {
        errno = EPERM;
        return false;
    }
    struct stat info {};
    if (ownerMadeReadOnly(path) || ::stat(path.c_str(), &info) != 0 || (info.st_mode & 077) == 0) return true;
    return ::chmod(path.c_str(), info.st_mode & 07700) == 0;
}

void createOwnFile(const std::filesystem::path& file) {
    // Without O_EXCL, so that the missing target of the user's own link is made here with this
    // mode rather than later by whoever writes it first (SQLite would give it 0644). Without
    // waiting for a writer when the name is a pipe. A link is first refused, so that another
    // user's link is never followed (nor its missing target made).
    constexpr int kFlags = O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (!heldFolder::admits(file) || linkOfAnotherUser(file)) return;
    int fd = ::open(file.c_str(), kFlags | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP && !linkOfAnotherUser(file)) fd = ::open(file.c_str(), kFlags, 0600);
    if (fd < 0) return;
    // What is no file (a folder, a pipe) is not the program's to change; nor is what a link
    // another user put there meanwhile leads to, nor a file that is not the user's alone.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !linkOfAnotherUser(file) && !othersCanChange(file, info))
        restrictOpenToOwner(fd);
    ::close(fd);
}

bool createOwnFolder(const std::filesystem::path& folder) {
    if (!heldFolder::admits(folder)) return false;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    if (linkOfAnotherUser(folder)) return false;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && othersCanChange(folder, info)) return false;
    restrictToOwner(folder);
    return true;
}

std::filesystem::path freeNameBeside(const std::filesystem::path& file, std::string_view mark) {
    const std::string stamp = "." + std::string(mark) + "-" + localTimeText(std::time(nullptr), "%Y%m%d-%H%M%S");
    std::filesystem::path name = file;
    name += stamp;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name)); ++n) {
        name = file;
        name += stamp + "-" + std::to_string(n);
    }
    return name;
}

}  // namespace altrix
