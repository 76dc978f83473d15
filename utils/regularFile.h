#pragma once
// Reading the program's own files without being held up by what stands at their names. The
// player (or another program) may leave anything there: a pipe, which an open for reading
// waits on until a writer comes; a folder; a link that leads round in a loop; a device such as
// /dev/zero, which never ends; a file of a gigabyte. Only a regular file is opened, never
// waiting on the way (the open does not block, and what was opened is checked again), and no
// more than a bound is read. What stands there otherwise is told in plain words.
//
// A symbolic link that another user made (one owned by neither this user nor root) is never
// followed: in a folder others may write, such a link could lead the program to change the
// user's own files elsewhere. It is told as what stands there, and left as it is.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace altrix {

// What was found at a file's name.
struct FileCheck {
    enum class Kind {
        Regular,   // a regular file (through links too): usable
        Missing,   // nothing there (or a link that leads to nothing)
        Folder,
        Pipe,
        Device,    // a character or block device
        Socket,
        LinkLoop,  // links that lead round without reaching a file
        Denied,    // a regular file (or the way to it) this user may not read or write as asked
        Failed,    // examining or opening it failed otherwise (`error`)
        TooLarge,  // a regular file larger than the bound (`size` bytes)
        ForeignLink,  // a link that another user made: not followed
        Link,      // a link where only a file will do (`examineUnfollowed`)
    };
    Kind kind = Kind::Missing;
    int error = 0;             // errno of a failure (Denied, Failed)
    std::uintmax_t size = 0;   // the size of a regular file
    std::uintmax_t limit = 0;  // the bound a file was found larger than (TooLarge)
    bool writing = false;      // whether it was to be written (Denied)

    bool regular() const { return kind == Kind::Regular; }
    bool missing() const { return kind == Kind::Missing; }
    // Neither a usable regular file nor missing: something the program cannot use stands there.
    bool unusable() const { return !regular() && !missing(); }
    // Whether what stands there is no file at all (a folder, pipe, device, socket, loop of
    // links, or a link that is not followed), as opposed to a file that cannot be read or is
    // too large.
    bool notAFile() const;
    // What is wrong, for the player: "it is a pipe, not a file", "it cannot be read (Permission
    // denied)", "it is larger than 4 MiB"; empty for a regular or missing file.
    std::string why() const;
};

// Whether a symbolic link that another user made stands at `path`: a link owned by neither
// the user the program runs as nor root. Only the last part of the path is looked at.
bool linkOfAnotherUser(const std::filesystem::path& path);

// What stands at `path`, following links (but not another user's), without opening it.
FileCheck examineFile(const std::filesystem::path& path);
// The same for a name where no link will do (a database's journal): a link there, of whatever
// user, that leads to a file or to nothing is told as a link (`Kind::Link`).
FileCheck examineUnfollowed(const std::filesystem::path& path);

// Opens `path` when it is a regular file, with the access of `flags` (O_RDONLY, O_WRONLY or
// O_RDWR, and O_APPEND; O_CREAT and O_TRUNC are not taken). Never waits on a pipe or device:
// the open does not block, and the opened file is checked to be a regular one before it is
// handed back in blocking mode. Another user's link is not followed: the name is looked at
// again once the file is open, so that a link put there meanwhile is caught too. A descriptor
// (close-on-exec) or -1 with `check` saying why.
int openRegularFile(const std::filesystem::path& path, int flags, FileCheck& check);

// The whole content of a regular file of at most `limit` bytes.
struct FileContent {
    FileCheck check;    // Regular when `bytes` holds the content
    std::string bytes;
};
FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit);

// "64 KiB", "4 MiB", "1 GiB", "300 bytes": a size as the player reads it (rounded down).
std::string sizeText(std::uintmax_t bytes);

}  // namespace altrix
