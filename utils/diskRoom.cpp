/*
 * Asks the system what room a disk or this process's file-size limit leaves, and words it for the
 * player. The disk functions share one statvfs look, the limit comes from getrlimit. Nothing is
 * cached, so each answer describes the moment of the call.
 */
#include "utils/diskRoom.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

namespace altrix {
namespace {

// An empty folder, such as the parent of a bare file name, is looked at as the current one.
std::optional<struct statvfs> diskOf(const std::filesystem::path& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return std::nullopt;
    return disk;
}

}  // namespace

bool noFileEntriesLeft(const std::filesystem::path& folder) {
    const auto disk = diskOf(folder);
    // A file system that counts no entries reports 0 for both figures and would pass for exhausted
    // without the f_files test.
    return disk && disk->f_files > 0 && disk->f_favail == 0;
}

std::optional<std::uintmax_t> bytesFreeOn(const std::filesystem::path& folder) {
    const auto disk = diskOf(folder);
    if (!disk) return std::nullopt;
    // Free blocks are counted in units of f_frsize, not f_bsize.
    return static_cast<std::uintmax_t>(disk->f_bavail) * disk->f_frsize;
}

std::optional<NoRoom> noRoom(const std::filesystem::path& folder, int error) {
    if (error != ENOSPC && error != EDQUOT) return std::nullopt;
    const std::string disk = "the disk of " + folder.string();
    if (noFileEntriesLeft(folder))
        return NoRoom{true, "the disk has no file entries (inodes) left, so no file can be made on it",
                      "Remove files you do not need from " + disk + " to free file entries"};
    return NoRoom{false, "the disk is full", "Free some room on " + disk};
}

std::optional<FileSizeLimit> fileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    FileSizeLimit found{static_cast<std::uintmax_t>(limit.rlim_cur), std::nullopt};
    if (limit.rlim_max != RLIM_INFINITY) found.hard = static_cast<std::uintmax_t>(limit.rlim_max);
    return found;
}

// Raising is advised only if the rounded-up figure fits the hard limit: 2,500,000 bytes needed
// become 3 MB, so a hard limit of 2,900,000 gets no such advice although the file itself would
// fit.
std::string fileSizeLimitRemedy(const FileSizeLimit& limit, std::optional<std::uintmax_t> needed) {
    std::string remedy = "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says "
                         "\"unlimited\")";
    // Only the soft limit was set: the shell that started altrix may lift it again.
    if (!limit.hard) {
        remedy += ", or lift the limit in the shell that starts altrix (\"ulimit -f unlimited\")";
        if (needed) remedy += " or raise it to at least " + megabytesText(*needed);
    } else if (constexpr std::uintmax_t kMegabyte = 1'000'000;
               needed && (*needed + kMegabyte - 1) / kMegabyte * kMegabyte <= *limit.hard) {
        // The figures as typed: the one to raise to rounded up, the highest allowed rounded down.
        remedy += ", or raise the limit in the shell that starts altrix to at least " + megabytesText(*needed) +
                  " (it may be raised up to " + std::to_string(*limit.hard / kMegabyte) + " MB there)";
    }
    return remedy;
}

std::string fileSizeLimitRemedy(std::optional<std::uintmax_t> needed) {
    return fileSizeLimitRemedy(fileSizeLimit().value_or(FileSizeLimit{}), needed);
}

std::string megabytesText(std::uintmax_t bytes) {
    constexpr std::uintmax_t kMegabyte = 1'000'000;
    // Dividing before rounding up cannot overflow: 2,500,000 gives 2 + 1 = 3, and 0 is lifted to
    // 1.
    return std::to_string(std::max<std::uintmax_t>(1, bytes / kMegabyte + (bytes % kMegabyte != 0))) + " MB";
}

}  // namespace altrix
