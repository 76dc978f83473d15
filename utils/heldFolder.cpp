/*
 * Remembers one folder by path, device and inode, and compares these with a fresh `stat` of the
 * path before files in it are used. `admits` lets paths outside the folder through and leaves the
 * others to `stillThere`, which tells a folder still in place from a failed look and from a lost
 * folder. The held folder, the notice and the last failed look are shared under one mutex, which
 * is released before `stat`, logging or listeners run. Once set, the lost flag is cleared by the
 * next `hold` or `release`.
 */
#include "utils/heldFolder.h"

#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace altrix::heldFolder {
namespace {

struct Held {
    std::string path;  // without a trailing separator ("/" for the root folder)
    // An inode number is unique only within its device, so the two identify the folder together.
    dev_t device = 0;
    ino_t inode = 0;
};

std::mutex heldMutex;
std::optional<Held> held;
// Atomic because `lost` and `stillThere` read it without taking the mutex.
std::atomic<bool> folderLost{false};
std::optional<std::string> notice;
bool toldAlready = false;
std::optional<LookFailure> failedLook;
// Callers hold `heldMutex` while they touch the vector. As a local static it is built on first
// use, so it is ready even for a listener added during static initialisation.
std::vector<std::function<void()>>& listeners() {
    static std::vector<std::function<void()>> all;
    return all;
}

// Compares text only. With "/a/fit" held, "/a/fits/x" shares the prefix but has 's' at index 6, so
// it is outside; "/a/fit/x" has the separator there and is inside. The root already ends in the
// separator and needs no such test.
bool inside(std::string_view path, const std::string& folder) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    if (path.size() == folder.size()) return true;
    return folder == "/" || path[folder.size()] == '/';
}

// Marks the folder lost, once; true for the call that did.
bool markLost(const Held& was) {
    {
        std::lock_guard lock(heldMutex);
        // Several threads may find the folder gone at once; the exchange lets one of them go on to
        // the notice, the log and the listeners.
        if (folderLost.exchange(true)) return false;
        notice = "Your save folder (" + was.path +
                 ") was moved or replaced during this session: nothing more is saved there, nor read from it. "
                 "altrix goes on with your fits and settings kept in memory: what you change from now on is not "
                 "saved. Start altrix again to use the folder at that name (it is looked at again then).";
    }
    logging::get("heldFolder")->error("The save folder {} was moved or replaced: the session goes on in memory",
                                      was.path);
    std::vector<std::function<void()>> toCall;
    {
        // Copied under the lock and called after it: a listener that calls back into this module
        // would otherwise lock a non-recursive mutex twice.
        std::lock_guard lock(heldMutex);
        toCall = listeners();
    }
    for (const auto& listener : toCall) listener();
    return true;
}

}  // namespace

void hold(const std::filesystem::path& folder, dev_t device, ino_t inode) {
    // `inside` looks for the separator just past the folder's length, so "/a/b/" is stored as
    // "/a/b".
    std::string path = folder.native();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::lock_guard lock(heldMutex);
    held = Held{std::move(path), device, inode};
    folderLost = false;
    notice.reset();
    toldAlready = false;
    failedLook.reset();
}

bool hold(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        // A failed look also lets go of the folder held before.
        release();
        return false;
    }
    hold(folder, info.st_dev, info.st_ino);
    return true;
}

void release() {
    std::lock_guard lock(heldMutex);
    held.reset();
    folderLost = false;
    notice.reset();
    toldAlready = false;
    failedLook.reset();
}

std::optional<std::filesystem::path> folder() {
    std::lock_guard lock(heldMutex);
    return held ? std::optional<std::filesystem::path>(held->path) : std::nullopt;
}

bool stillThere() {
    std::optional<Held> now;
    {
        std::lock_guard lock(heldMutex);
        // Works on a copy, so that a slow `stat` does not keep other threads waiting for the
        // mutex.
        now = held;
    }
    if (!now) return true;
    if (folderLost) return false;
    struct stat info {};
    const bool looked = ::stat(now->path.c_str(), &info) == 0;
    const int error = looked ? 0 : errno;
    // Nothing at the name, or a file, or a loop of links on the way: the folder was moved away
    // or replaced. Any other failure tells nothing of where the folder is: the look is made
    // again next time.
    if (!looked && error != ENOENT && error != ENOTDIR && error != ELOOP) {
        bool first = false;
        {
            std::lock_guard lock(heldMutex);
            // A repeated EACCES is logged once; a different error, or the same one after a look
            // that got an answer, is logged again.
            first = !failedLook || failedLook->error != error;
            failedLook = LookFailure{error, now->path};
        }
        if (first)
            logging::get("heldFolder")->error("The save folder {} cannot be looked at ({}): nothing is read from it "
                                              "nor written to it until it can",
                                              now->path, std::strerror(error));
        return false;
    }
    {
        std::lock_guard lock(heldMutex);
        failedLook.reset();
    }
    if (looked && S_ISDIR(info.st_mode) && info.st_dev == now->device && info.st_ino == now->inode) return true;
    markLost(*now);
    return false;
}

bool admits(std::string_view path) {
    {
        std::lock_guard lock(heldMutex);
        // The lock ends with this block, because `stillThere` takes the same mutex.
        if (!held || !inside(path, held->path)) return true;
    }
    return stillThere();
}

bool lost() { return folderLost; }

std::optional<LookFailure> lookFailure() {
    std::lock_guard lock(heldMutex);
    return failedLook;
}

std::string describe(const LookFailure& failure) {
    const std::string why = failure.error == EACCES ? "a folder on the way to it may not be searched"
                                                    : std::string(std::strerror(failure.error));
    return "your save folder (" + failure.folder + ") cannot be looked at (" + why +
           "), and nothing is saved there until it can";
}

std::optional<std::string> takeNotice() {
    std::lock_guard lock(heldMutex);
    // The notice itself stays set; `toldAlready` is what keeps it from being given twice.
    if (!notice || toldAlready) return std::nullopt;
    toldAlready = true;
    return notice;
}

// A listener added after a loss is not called for that loss, but stays for one found after a later
// `hold`.
void onLost(std::function<void()> listener) {
    std::lock_guard lock(heldMutex);
    listeners().push_back(std::move(listener));
}

}  // namespace altrix::heldFolder
