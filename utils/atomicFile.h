#pragma once
// Replacing a file's whole content so that a reader sees the old file or the new one, never a
// part: the content goes to a new temporary file beside it (created exclusively, readable and
// writable by the owner only from its creation), is flushed to the disk with the folder, and
// then takes the file's place. A failure removes the temporary file and throws a
// FileWriteError (a std::system_error with the system's error: ENOSPC for a full disk). A file
// its owner made read-only (no write bit for the owner) is never replaced, nor is a link that
// another user put at the name (EPERM), nor, for a private file, a file that is not the user's
// alone (another user's, or one others may write to: see utils/regularFile.h), nor another
// user's pipe, socket or folder, which is left as it stands (EPERM). Nothing is written in the
// session's save folder once it was moved or replaced (utils/heldFolder.h); nor is anything made,
// changed or removed there by the functions below.
//
// Private files (settings, keys) keep the owner-only mode. Shared files (exports made for the
// player to pass on: fits, backups, skill plans, web pages) get the mode the user's file
// creation mask allows for a new file (0644 under the usual mask).

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace altrix {

// Why a file could not be written: the system's error, the file, and what stood at the file's
// name when that, rather than the folder or the disk, refused the write.
class FileWriteError : public std::system_error {
public:
    enum class Refusal {
        None,         // the folder's or the disk's error
        FileReadOnly, // a file its owner made read-only (EACCES, though its folder may be writable)
        ForeignLink,  // a link that another user put there, which is not followed (EPERM)
        OthersFile,   // another user's file, which the folder lets only its owner replace (EPERM)
        OthersMayChange,  // a private file another user owns or others may write to, left as it is (EPERM)
        FolderReplaced,   // the save folder it is in was moved or replaced during the session (ENOENT)
        FolderUnreachable,  // the save folder it is in cannot be looked at now (the look's error)
    };
    FileWriteError(int error, std::filesystem::path file, const std::string& what, Refusal refusal = Refusal::None);
    const std::filesystem::path& file() const { return file_; }
    Refusal refusal() const { return refusal_; }

private:
    std::filesystem::path file_;
    Refusal refusal_;
};

enum class FileAccess { Private, Shared };

void writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         FileAccess access = FileAccess::Private);

// Removes what writes of `file` that were cut short (the program killed between making its
// temporary file and the rename) left beside it: the user's own regular files named
// "<file name>.tmp-" and six letters or digits, as the writer above names them. Everything else
// is kept: other files' temporary files, names that only look alike, whatever is no regular file
// (a folder, a pipe, a link and what it leads to), another user's file, and the temporary file
// of a write running now in this program. The names removed; one that cannot be removed stays, without an error.
std::vector<std::filesystem::path> removeLeftoverTemporaries(const std::filesystem::path& file);

// The mode a new file gets under the process's file creation mask (0666 less the mask).
unsigned sharedFileMode();

// Whether the owner of an existing file or folder took its write bit away: the player's sign
// that it is not to be written, which holds even for a user allowed to write anything.
bool ownerMadeReadOnly(const std::filesystem::path& path);
// Whether a failure to create or write a file (its errno) means the place refuses writes (a
// read-only file system, or not this user's to write) rather than a passing trouble such as a
// full disk.
bool writeRefused(int error);

// The program's own files and folders in the save folder are the user's alone.
// Takes the access of group and others away from a file or folder; no bit is ever added. One
// the owner made read-only (no write bit for the owner) is the player's set-up and keeps its
// mode. True when it has no such access left, is read-only to its owner or does not exist,
// false when its mode could not be changed (errno), or the name is a link another user put
// there (EPERM: what it leads to is not the program's to change).
bool restrictToOwner(const std::filesystem::path& path);
// A private file: made empty with mode 0600 when missing, else restricted when it is a file
// (what is no file there, such as a folder or a pipe, is left as it is). The user's own link
// whose target is missing is followed: the target is made, with mode 0600 too. A link another
// user put there is left as it is, and nothing is made or changed through it; so is a file
// another user owns or others may write to (restricting it would pass it off as the user's).
void createOwnFile(const std::filesystem::path& file);
// A private folder: made with mode 0700 when missing (its parent must exist), else restricted;
// false when it neither exists nor could be made, is a link another user put there, or is a
// folder another user owns or others may write to (left as it is).
bool createOwnFolder(const std::filesystem::path& folder);

// A name beside `file` that nothing stands at: the file's name followed by "." `mark` "-" and
// the local time, numbered when that name is taken already.
std::filesystem::path freeNameBeside(const std::filesystem::path& file, std::string_view mark);
// The name a damaged file of the player's is kept under, beside it: the file's name followed by
// ".damaged-" and the local time it was found, numbered when that name is taken already.
inline std::filesystem::path damagedCopyName(const std::filesystem::path& file) {
    return freeNameBeside(file, "damaged");
}

}  // namespace altrix
