#include "utils/diskRoom.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

namespace altrix {
namespace {

std::optional<struct statvfs> diskOf(const std::filesystem::path& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) != 0) return std::nullopt;
    return disk;
}

}  // namespace

bool noFileEntriesLeft(const std::filesystem::path& folder) {
    const auto disk = diskOf(folder);
    return disk && disk->f_files > 0 && disk->f_favail == 0;
}

std::optional<std::uintmax_t> bytesFreeOn(const std::filesystem::path& folder) {
    const auto disk = diskOf(folder);
    if (!disk) return std::nullopt;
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

std::string megabytesText(std::uintmax_t bytes) {
    constexpr std::uintmax_t kMegabyte = 1'000'000;
    return std::to_string(std::max<std::uintmax_t>(1, bytes / kMegabyte + (bytes % kMegabyte != 0))) + " MB";
}

}  // namespace altrix
