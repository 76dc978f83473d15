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
//
// The program's own files (those below the save folder) are the user's alone, by the rule a
// folder is judged by (utils/folderTrust.h): owned by the user or root, and writable by no
// other user. A regular file another user owns, or one others may write to, may have been left
// by another user while the folder was open to all: what it holds is not the user's, and what
// is written to it is read by others. It is told as such and left as it is, unread. A file the
// player chose (a file to import) may be anyone's: `Owners::Anyone` takes it.

#include "utils/folderTrust.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
        OthersMayChange,  // a regular file another user owns or others may write to (`distrust`): not used
    };
    Kind kind = Kind::Missing;
    int error = 0;             // errno of a failure (Denied, Failed)
    std::uintmax_t size = 0;   // the size of a regular file
    std::uintmax_t limit = 0;  // the bound a file was found larger than (TooLarge)
    bool writing = false;      // whether it was to be written (Denied)
    std::optional<Distrust> distrust{};  // who else can change the file (OthersMayChange)

    bool regular() const { return kind == Kind::Regular; }
    bool missing() const { return kind == Kind::Missing; }
    // Neither a usable regular file nor missing: something the program cannot use stands there.
    bool unusable() const { return !regular() && !missing(); }
    // Whether what stands there is no file at all (a folder, pipe, device, socket, loop of
    // links, or a link that is not followed), as opposed to a file that cannot be read or is
    // too large.
    bool notAFile() const;
    // Whether it is a file that another user owns or others may write to: not used, nor moved.
    bool othersMayChange() const { return kind == Kind::OthersMayChange; }
    // Whether it is such a file of the user's own, which the user can make private with
    // `chmod go-w` (what it holds is theirs, and is used again then).
    bool mendedByChmod() const { return othersMayChange() && distrust && distrust->mendedByChmod(); }
    // What is wrong, for the player: "it is a pipe, not a file", "it cannot be read (Permission
    // denied)", "it is larger than 4 MiB", "it belongs to another user (bob)"; empty for a
    // regular or missing file.
    std::string why() const;
};

// Whose files a function takes.
enum class Owners {
    UsersOwn,  // the program's own files: only the user's alone (see above)
    Anyone,    // a file the player chose
};

// What to tell of a file or folder that `othersCanChange` judged.
FileCheck othersMayChange(const Distrust& distrust);

// Whether a symbolic link that another user made stands at `path`: a link owned by neither
// the user the program runs as nor root. Only the last part of the path is looked at.
bool linkOfAnotherUser(const std::filesystem::path& path);

// What stands at `path`, following links (but not another user's), without opening it.
FileCheck examineFile(const std::filesystem::path& path, Owners owners = Owners::UsersOwn);
// The same for a name where no link will do (a database's journal): a link there, of whatever
// user, that leads to a file or to nothing is told as a link (`Kind::Link`).
FileCheck examineUnfollowed(const std::filesystem::path& path);

// Opens `path` when it is a regular file, with the access of `flags` (O_RDONLY, O_WRONLY or
// O_RDWR, and O_APPEND; O_CREAT and O_TRUNC are not taken). Never waits on a pipe or device:
// the open does not block, and the opened file is checked to be a regular one before it is
// handed back in blocking mode. Another user's link is not followed: the name is looked at
// again once the file is open, so that a link put there meanwhile is caught too; so is the
// opened file's owner and mode (`owners`). A descriptor (close-on-exec) or -1 with `check`
// saying why.
int openRegularFile(const std::filesystem::path& path, int flags, FileCheck& check,
                    Owners owners = Owners::UsersOwn);

// The whole content of a regular file of at most `limit` bytes.
struct FileContent {
    FileCheck check;    // Regular when `bytes` holds the content
    std::string bytes;
};
FileContent readRegularFile(const std::filesystem::path& path, std::size_t limit,
                            Owners owners = Owners::UsersOwn);

// A path as the shell takes it back word for word: quoted when it holds anything but plain
// letters, digits and / . _ -.
std::string shellWord(const std::string& path);

// Where a text begins: a sentence (with a capital letter), or a clause after a semicolon.
enum class Begins { Sentence, Clause };

// What the player is to do of a file of the program's that holds nothing of theirs (the lock,
// a log, the web cache) and that `found` refused as not theirs alone (`othersMayChange()`), for
// each notice to end in its own words: for the user's own file the command that makes it
// private, so that it is used again ("Make it private with \"chmod go-w '/home/me/my
// fits/altrix.lock'\""); for another user's, or root's, which only its owner or the
// administrator can change, "Remove it".
std::string othersFileAdvice(const FileCheck& found, const std::filesystem::path& file,
                             Begins begins = Begins::Sentence);

// The name of the user the program runs as, as the system outside any user namespace knows it
// (the user number the namespace maps this one to): the name `chown` takes there. The number
// where the system has no name for it.
std::string outsideUserName();

// Whether the user the program runs as owns what stands at `path` (a link itself, not followed).
bool ownedByUser(const std::filesystem::path& path);

// Whether the user may move what stands at `path` out of the folder it is in, as a shell of
// theirs would: they may write to and search the folder, and where the folder is sticky (as the
// temporary folder is) they own the folder or the entry.
bool movableByUser(const std::filesystem::path& path);

// The command that moves those of `entries` that stand there aside into a new folder of a free
// name beside the first, where they stay together as they are, each name quoted for the shell
// ("mkdir '/home/me/.altrix/saveddata.db.aside-20240101-120000' && mv ... '...aside-.../'"). A
// single folder is renamed beside itself instead ("mv '/x/settings' '/x/settings.aside-...'"):
// a folder the user cannot write to cannot be moved into another one. With it, where the entries
// stay once it ran: the new folder, or the single folder's new name.
struct MoveAside {
    std::string command;
    std::filesystem::path stays;
};
MoveAside moveAside(const std::vector<std::filesystem::path>& entries);
// What a notice tells after the command that moves another owner's files aside (`stays`: where
// they go): they keep their owner and mode there, so that the player may not open them (a file
// only its owner reads, a journal SQLite cannot roll back as another user's), and altrix reads
// them only once they are handed over. Opens with a space: " (it then stays as it is in
// /home/me/.altrix/settings.aside-20240101-120000, and needs handing over to you before altrix
// can read it)".
std::string movedAsideStays(const std::filesystem::path& stays);

// The command with which the administrator gives `entries` to the user (`outsideUserName`):
// "sudo chown me '/home/me/.altrix/saveddata.db'", naming those the user does not own (all, where
// the user owns each); a single folder with all it holds ("chown -R").
std::string handOverCommand(const std::vector<std::filesystem::path>& entries);

// What the player is to do of `file`, which may hold their own data (saved data and its
// journals, a settings file or folder, the key file, the jargon file), found not to be theirs to
// use (`found`: not theirs alone, or not readable), for each notice to end in its own words. It
// is never to be removed, whoever owns it: it may hold what the player saved while altrix ran as
// another user (under sudo, from a second account, or a copy). For the user's own file that
// others may write to, the command that makes it private; for any other, the command with which
// the administrator hands it over (`handOverCommand`, outside the user namespace where the owner
// is one the namespace does not map) and, where the user may move them, the command that moves
// it aside together with the files that belong with it (`together`, in the order they are named;
// those that stand there) into a new folder beside them (`moveAside`), with where they then
// stay and that they need handing over still (`movedAsideStays`). `holds` says what
// it may hold, in the player's words ("your fits").
std::string othersDataAdvice(const FileCheck& found, const std::filesystem::path& file,
                             const std::vector<std::filesystem::path>& together, const std::string& holds,
                             Begins begins = Begins::Sentence);

// "64 KiB", "4 MiB", "1 GiB", "300 bytes": a size as the player reads it (rounded down).
std::string sizeText(std::uintmax_t bytes);

}  // namespace altrix
