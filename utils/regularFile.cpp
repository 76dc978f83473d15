/*
 * Finds out what stands at a path, opens and reads regular files within a size bound, and words
 * what the user is told about a file that is refused. Each look ends in a `FileCheck`:
 * `openRegularFile` examines the name, opens it and examines the descriptor, and `readRegularFile`
 * reads through that. The advice functions turn a refused check into shell commands: a chmod, a
 * hand-over by the administrator or a move aside. The commands are only put into text, not run.
 */
#include "utils/regularFile.h"

#include "utils/atomicFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace altrix {
namespace {

using Kind = FileCheck::Kind;

FileCheck ofMode(mode_t mode, std::uintmax_t size) {
    FileCheck check;
    if (S_ISREG(mode)) {
        check.kind = Kind::Regular;
        check.size = size;
    } else if (S_ISDIR(mode)) {
        check.kind = Kind::Folder;
    } else if (S_ISFIFO(mode)) {
        check.kind = Kind::Pipe;
    } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
        check.kind = Kind::Device;
    } else if (S_ISSOCK(mode)) {
        check.kind = Kind::Socket;
    } else {
        // No system call failed here, so there is no errno to pass on; EINVAL gives `why` an error
        // to word.
        check.kind = Kind::Failed;
        check.error = EINVAL;
    }
    return check;
}

// A regular file examined as `info`, judged as one of the program's own files when `owners`
// asks so.
FileCheck ofRegular(const std::filesystem::path& path, const struct stat& info, Owners owners) {
    FileCheck check = ofMode(info.st_mode, static_cast<std::uintmax_t>(info.st_size));
    // Ownership is asked about for regular files only, so a folder or a pipe is still reported as
    // what it is.
    if (check.regular() && owners == Owners::UsersOwn)
        if (auto distrust = othersCanChange(path, info)) return othersMayChange(*distrust);
    return check;
}

// What a failed stat or open of `path` (its errno) says stands there.
FileCheck ofError(const std::filesystem::path& path, int error) {
    FileCheck check;
    switch (error) {
        case ENOENT: {
            // Nothing there, or a link to nothing (which a writer may make its file through).
            struct stat link {};
            // `lstat` looks at the entry itself. For a link whose target is gone it succeeds, but
            // the entry is a link, so the check stays as constructed, just as when nothing is
            // there.
            if (::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode)) {
                check.kind = Kind::Failed;  // it came back meanwhile: not what the open met
                check.error = error;
            }
            return check;
        }
        case ELOOP: check.kind = Kind::LinkLoop; break;
        case EACCES:
        case EPERM: check.kind = Kind::Denied; break;
        // Opening a folder for writing fails with this error, as when a folder took the name after
        // the first look.
        case EISDIR: check.kind = Kind::Folder; break;
        default: check.kind = Kind::Failed; break;
    }
    check.error = error;
    return check;
}

}  // namespace

// True where the entry is something other than a plain file. A file that is denied, too large or
// open to changes by others gives false, as does a failed look.
bool FileCheck::notAFile() const {
    switch (kind) {
        case Kind::Folder:
        case Kind::Pipe:
        case Kind::Device:
        case Kind::Socket:
        case Kind::LinkLoop:
        case Kind::ForeignLink:
        case Kind::Link: return true;
        default: return false;
    }
}

std::string FileCheck::why() const {
    switch (kind) {
        case Kind::Regular:
        case Kind::Missing: return {};
        case Kind::Folder: return "it is a folder, not a file";
        case Kind::Pipe: return "it is a pipe, not a file";
        case Kind::Device: return "it is a device, not a file";
        case Kind::Socket: return "it is a socket, not a file";
        case Kind::LinkLoop: return "it is a link that leads round in a loop, not to a file";
        case Kind::Denied:
            return writing ? "you have no permission to write to it" : "you have no permission to read it";
        case Kind::TooLarge: return "it is larger than " + sizeText(limit);
        case Kind::ForeignLink: return "it is a link that another user put there, which altrix does not follow";
        case Kind::Link: return "it is a link, not a file";
        case Kind::OthersMayChange:
            // Without the details of who may change the file, the text comes from the last line,
            // which words the EPERM set in `othersMayChange`.
            if (!distrust) break;
            switch (distrust->by) {
                case Distrust::By::Owner:
                    return "it belongs to " +
                           (distrust->unmapped ? distrust->owner() : "another user (" + distrust->name + ")");
                case Distrust::By::Others: return "other users may write to it";
                case Distrust::By::Group: return "the group " + distrust->name + " may write to it";
                case Distrust::By::AccessList: return "its access list may let other users write to it";
            }
            break;
        case Kind::Failed: break;
    }
    return std::string("it cannot be opened (") + std::strerror(error) + ")";
}

FileCheck othersMayChange(const Distrust& distrust) {
    FileCheck check;
    check.kind = Kind::OthersMayChange;
    check.error = EPERM;
    check.distrust = distrust;
    return check;
}

// Links owned by the user or by root are accepted. Only the last part of the path is looked at,
// and a failed `lstat` gives false, leaving the error to the caller's own look.
bool linkOfAnotherUser(const std::filesystem::path& path) {
    struct stat link {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() &&
           link.st_uid != 0;
}

FileCheck examineFile(const std::filesystem::path& path, Owners owners) {
    // Comes before `stat`, which follows the link and would describe the target instead.
    if (linkOfAnotherUser(path)) {
        FileCheck check;
        check.kind = Kind::ForeignLink;
        return check;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return ofError(path, errno);
    return ofRegular(path, info, owners);
}

FileCheck examineUnfollowed(const std::filesystem::path& path) {
    FileCheck check = examineFile(path);
    // What is unusable through the link (a loop, a device) is told as such.
    if (!check.regular() && !check.missing()) return check;
    // A regular file or nothing is left at this point. If the entry itself is a link, to a file or
    // to nothing, the answer becomes `Link`, and the fresh check drops the target's size.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        check = FileCheck{};
        check.kind = Kind::Link;
    }
    return check;
}

// Returns a descriptor that the caller must close, or -1 with the reason in `check`. Of `flags`
// only the access mode and O_APPEND are used: O_CREAT and O_TRUNC are dropped, so a missing file
// is not created and no content is cut before the file has been judged.
int openRegularFile(const std::filesystem::path& path, int flags, FileCheck& check, Owners owners) {
    // The access mode is a value under a mask, not a set of single bits: O_RDONLY is 0 and cannot
    // be tested with `&` alone.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    // Nothing but a regular file is opened: opening a device may do something of its own. Nor
    // is a file that is not the user's alone, which is not to be read or written.
    check = examineFile(path, owners);
    check.writing = writing;
    if (!check.regular()) return -1;
    // Without blocking: what stands there may have changed since, to a pipe without a writer.
    int fd;
    do {
        // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
        // descriptor out of programs started later.
        fd = ::open(path.c_str(), (flags & (O_ACCMODE | O_APPEND)) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        check = ofError(path, errno);
        check.writing = writing;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        check = ofError(path, errno);
    } else {
        // What was opened is judged again: another file may have taken the name meanwhile.
        check = ofRegular(path, info, owners);
        // Non-blocking mode was needed for the open alone, so it is cleared before the caller gets
        // the descriptor. The status is tested first, because -1 is no set of flags to write back.
        const int status = ::fcntl(fd, F_GETFL);
        if (check.regular() && (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
            check.kind = Kind::Failed;
            check.error = errno;
        }
    }
    // A link another user put at the name while it was opened: what was opened is not used.
    if (check.regular() && linkOfAnotherUser(path)) check = FileCheck{Kind::ForeignLink};
    // Set again because the check was replaced since; `why` needs it to choose between the words
    // for reading and for writing.
    check.writing = writing;
    if (check.regular()) return fd;
    ::close(fd);
    return -1;
}

// On success `bytes` holds exactly what was read; on any failure it is empty and `check` tells
// why. The bound is inclusive: a file of exactly `limit` bytes is accepted.
FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit, Owners owners) {
    FileContent content;
    const int fd = openRegularFile(path, O_RDONLY, content.check, owners);
    if (fd < 0) return content;
    // Also gives back the buffer's memory, so a refused file leaves no partial content behind.
    auto tooLarge = [&](std::uintmax_t size) {
        content.check.kind = Kind::TooLarge;
        content.check.size = size;
        content.check.limit = limit;
        content.bytes.clear();
        content.bytes.shrink_to_fit();
    };
    if (content.check.size > limit) {
        tooLarge(content.check.size);
        ::close(fd);
        return content;
    }
    // The size it had when opened; a file that grows meanwhile is read up to the bound, and
    // one byte more tells that it went past it.
    content.bytes.resize(static_cast<std::size_t>(content.check.size) + 1);
    // With a limit of 10 and a file of 4 bytes, the buffer has 5: one read fills 4, the next
    // returns 0, and the buffer is cut to 4. Should the file grow and fill all 5, the buffer
    // becomes min(11, max(10, 4096)) = 11, and once 11 bytes are filled the file is refused.
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.bytes.size()) {
            if (filled > limit) {
                tooLarge(filled);
                break;
            }
            // `filled` is at most `limit` here, so the buffer really grows. Without room, `read`
            // would be asked for 0 bytes and its 0 would pass for the end of the file.
            content.bytes.resize(std::min<std::size_t>(limit + 1, std::max<std::size_t>(filled * 2, 4096)));
        }
        const ssize_t n = ::read(fd, content.bytes.data() + filled, content.bytes.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            content.check.kind = Kind::Failed;
            content.check.error = errno;
            content.bytes.clear();
            break;
        }
        if (n == 0) {
            content.bytes.resize(filled);
            // The count read replaces the size found at opening, since the file may have grown or
            // shrunk meanwhile.
            content.check.size = filled;
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return content;
}

// Gives the path as one word for a POSIX shell. Inside single quotes a quote cannot be escaped, so
// the quoting is closed, an escaped quote added and the quoting opened again: it's becomes
// 'it'\''s'. An empty path becomes '', as it would otherwise vanish from the command.
std::string shellWord(const std::string& path) {
    const bool plain = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-';
    });
    if (plain && !path.empty()) return path;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string othersFileAdvice(const FileCheck& found, const std::filesystem::path& file, Begins begins) {
    std::string advice = found.mendedByChmod() ? "Make it private with \"chmod go-w " + shellWord(file.string()) + "\""
                                               : "Remove it";
    // Lets the advice continue a sentence: "Remove it" becomes "remove it".
    if (begins == Begins::Clause) advice[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(advice[0])));
    return advice;
}

std::string outsideUserName() {
    uid_t user = ::geteuid();
    // In a user namespace the map tells the number this user has in the namespace it was made in.
    if (std::FILE* map = std::fopen("/proc/self/uid_map", "re")) {
        unsigned long long inside = 0, outside = 0, count = 0;
        // Each line gives the first number inside, the first outside and how many follow on. With
        // "0 1000 1" and user 0, the test 0 - 0 < 1 holds and the user becomes 1000 + 0.
        // Subtracting before comparing avoids an overflow of `inside + count`.
        while (std::fscanf(map, "%llu %llu %llu", &inside, &outside, &count) == 3)
            if (user >= inside && user - inside < count) {
                user = static_cast<uid_t>(outside + (user - inside));
                break;
            }
        std::fclose(map);
    }
    const passwd* entry = ::getpwuid(user);
    // A user without a name is given as a number, which chown accepts too. The name is copied into
    // the result, because `getpwuid` may reuse its storage on a later call.
    return entry && entry->pw_name && *entry->pw_name ? entry->pw_name : std::to_string(user);
}

// A link is judged by its own owner, not its target's. A path that cannot be examined counts as
// not owned.
bool ownedByUser(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// Moving an entry changes its folder, so write and search permission on the folder decide, tested
// with the effective ids; the mode of the entry itself is not asked.
bool movableByUser(const std::filesystem::path& path) {
    // A bare name such as "fits.json" has no parent part, so the current folder is examined.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat within {}, entry {};
    if (::stat(folder.c_str(), &within) != 0 || ::lstat(path.c_str(), &entry) != 0) return false;
    // In a sticky folder only the folder's owner and the entry's may move the entry.
    return (within.st_mode & S_ISVTX) == 0 || within.st_uid == ::geteuid() || entry.st_uid == ::geteuid();
}

namespace {

// The link itself is looked at, so a link to nothing still counts as standing there. Errors are
// put in `error`, not thrown.
bool standsThere(const std::filesystem::path& entry) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(entry, error));
}

// Those of `entries` that stand there, in their order.
std::vector<std::filesystem::path> standing(const std::vector<std::filesystem::path>& entries) {
    std::vector<std::filesystem::path> present;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(present), standsThere);
    return present;
}

}  // namespace

// Returns the command and the path under which the data then stays. `entries` must not be empty,
// because its first element names that path.
MoveAside moveAside(const std::vector<std::filesystem::path>& entries) {
    std::vector<std::filesystem::path> present = standing(entries);
    std::error_code error;
    // With nothing standing there, the command still names the first entry, so it is never left
    // without one.
    if (present.empty()) present.push_back(entries.front());
    // Named after the first entry named, whether or not it stands there (a journal without its saved data).
    const std::filesystem::path aside = freeNameBeside(entries.front(), "aside");
    // A lone real folder is simply renamed. A link to a folder is not followed, so it takes the
    // other way, into a new folder.
    if (present.size() == 1 && std::filesystem::is_directory(std::filesystem::symlink_status(present.front(), error)))
        return {"mv " + shellWord(present.front().string()) + " " + shellWord(aside.string()), aside};
    // For /d/a and /d/b this gives "mkdir X && mv /d/a /d/b X/", where X is the quoted new name.
    // `&&` keeps mv from running if the folder could not be made, and the final slash makes mv
    // take X as a folder, not as a new name.
    std::string command = "mkdir " + shellWord(aside.string()) + " && mv";
    for (const auto& entry : present) command += " " + shellWord(entry.string());
    return {command + " " + shellWord(aside.string() + "/"), aside};
}

std::string movedAsideStays(const std::filesystem::path& aside) {
    return " (it then stays as it is in " + aside.string() +
           ", and needs handing over to you before altrix can read it)";
}

std::string handOverCommand(const std::vector<std::filesystem::path>& entries) {
    std::error_code error;
    // Only a single real folder gets -R, which hands over its contents as well.
    const bool folder = entries.size() == 1 && std::filesystem::is_directory(std::filesystem::symlink_status(entries[0], error));
    std::string command = std::string("sudo chown ") + (folder ? "-R " : "") + shellWord(outsideUserName());
    std::string named;
    // Only the administrator gives a file to another user; what is the user's already stays as it is.
    for (const auto& entry : entries) {
        struct stat info {};
        if (::lstat(entry.c_str(), &info) == 0 && info.st_uid != ::geteuid()) named += " " + shellWord(entry.string());
    }
    // If no entry belongs to someone else, those standing there are named after all, so that chown
    // has something to work on.
    if (named.empty())
        for (const auto& entry : standing(entries)) named += " " + shellWord(entry.string());
    return command + named;
}

// Advice for data that must not be lost, so removal is not offered. If chmod is enough, that is
// the whole advice; otherwise it is the hand-over, with the move aside as a second choice.
std::string othersDataAdvice(const FileCheck& found, const std::filesystem::path& file,
                             const std::vector<std::filesystem::path>& together, const std::string& holds,
                             Begins begins) {
    if (found.mendedByChmod()) return othersFileAdvice(found, file, begins);
    std::vector<std::filesystem::path> present = standing(together);
    // `file` takes part even if `together` leaves it out or it no longer stands there. This also
    // keeps `present` from being empty, which `moveAside` relies on.
    if (std::find(present.begin(), present.end(), file) == present.end()) present.insert(present.begin(), file);
    const bool unmapped = found.distrust && found.distrust->unmapped;
    std::string advice = "Do not remove it: it may hold " + holds + ". Ask the administrator to hand it over to you" +
                         (unmapped ? " outside this user namespace" : "") + " (\"" + handOverCommand(present) + "\")";
    // Offered only if the user can move every entry, since moving some would part files that
    // belong together.
    if (std::all_of(present.begin(), present.end(), [](const auto& entry) { return movableByUser(entry); })) {
        const MoveAside move = moveAside(present);
        advice += std::string(", or move it aside") +
                  (present.size() > 1 ? ", together with the files that belong beside it," : "") + " with \"" +
                  move.command + "\"" + movedAsideStays(move.stays);
    }
    if (begins == Begins::Clause) advice[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(advice[0])));
    return advice;
}

std::string sizeText(std::uintmax_t bytes) {
    constexpr std::uintmax_t kKiB = 1024;
    const struct {
        std::uintmax_t unit;
        const char* name;
    } units[] = {{kKiB * kKiB * kKiB, "GiB"}, {kKiB * kKiB, "MiB"}, {kKiB, "KiB"}};
    // Units run from the largest down, so the first that fits is taken, and the division drops the
    // rest: 1536 bytes give "1 KiB", 1023 give "1023 bytes".
    for (const auto& [unit, name] : units)
        if (bytes >= unit) return std::to_string(bytes / unit) + " " + name;
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace altrix
