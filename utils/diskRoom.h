#pragma once
// What a write that found no room on its disk lacks, in the player's words. A disk runs out of
// space, or of file entries (inodes): then no file can be made, however much space is left.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace altrix {

struct NoRoom {
    bool entries = false;  // no file entries left, rather than space
    // What is full, as the end of a sentence: "the disk is full".
    std::string what;
    // What the player can free, as a sentence without its full stop:
    // "Free some room on the disk of /home/ann/.altrix".
    std::string remedy;
};

// Whether the disk of `folder` has no file entries left for this user. A file system that
// counts none (btrfs) never runs out of them.
bool noFileEntriesLeft(const std::filesystem::path& folder);

// The bytes free for this user on the disk of `folder`; none when that cannot be told.
std::optional<std::uintmax_t> bytesFreeOn(const std::filesystem::path& folder);

// Whether the system's error `error` of a write in `folder` means its disk has no room (ENOSPC,
// EDQUOT), and what it lacks then: file entries when none is left, else space. None for any
// other error.
std::optional<NoRoom> noRoom(const std::filesystem::path& folder, int error);

// The file-size limit this process was started with (`ulimit -f`, RLIMIT_FSIZE), in bytes: the
// limit a write meets (`soft`) and the highest the player's shell may raise it to (`hard`, none
// when unlimited). None when there is no limit.
struct FileSizeLimit {
    std::uintmax_t soft = 0;
    std::optional<std::uintmax_t> hard;
};
std::optional<FileSizeLimit> fileSizeLimit();

// What the player can do about the file-size limit `limit`, as a sentence without its full stop,
// for a file of `needed` bytes (none: a size not known). Every command it gives works as typed in
// the shell that set the limit: a plain `ulimit -f N` sets the hard limit too, which a user who
// is not root cannot raise again, so raising is advised only within the hard limit.
std::string fileSizeLimitRemedy(const FileSizeLimit& limit, std::optional<std::uintmax_t> needed);

// The same for the limit this process runs under (a limit of 0 bytes when it has none).
std::string fileSizeLimitRemedy(std::optional<std::uintmax_t> needed);

// A size as the player frees it: whole megabytes of 1,000,000 bytes, as file managers and
// `df -H` count them, rounded up (one at least): "3 MB".
std::string megabytesText(std::uintmax_t bytes);

}  // namespace altrix
