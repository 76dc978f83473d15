#pragma once
// The session's save folder, held as the folder the session judged at start-up: its device and
// inode. Files in it are reached by name, and a name on the way to it may come to lead elsewhere
// during the session (another user who owns a folder above it may move it aside and put a
// folder of theirs at its name; the player may move it). Before each read or write by name in
// it, the name is looked up again; once it no longer leads to the held folder, nothing more is
// read or written there for the rest of the session: the session goes on in memory, and the
// player is told once (`takeNotice`). A look that cannot be made (a folder on the way that may not
// be searched, a disk error) is no move: what needed it is refused, the folder is not counted
// lost, and the next read or write looks again.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace altrix::heldFolder {

// Holds `folder` (a real path: absolute, through no link) as the folder with device `device`
// and inode `inode`, as it was judged. Replaces the folder held before, and forgets that it was
// lost.
void hold(const std::filesystem::path& folder, dev_t device, ino_t inode);
// Holds `folder` as it is now; false when it cannot be examined (nothing is held then).
bool hold(const std::filesystem::path& folder);
// Holds no folder: every path is admitted.
void release();
// The folder held, if any.
std::optional<std::filesystem::path> folder();

// Whether a read or a write by name at `path` may go ahead: true for a path outside the held
// folder (or with none held), and for one inside it while the folder's name still leads to the
// held folder. The first time it does not, the folder counts as lost for the rest of the
// session (even if it comes back), the notice is made, and the listeners are called.
bool admits(std::string_view path);
inline bool admits(const std::filesystem::path& path) { return admits(std::string_view(path.native())); }
// Whether the held folder's name still leads to it (as `admits` for a path inside it).
bool stillThere();
// Whether the held folder was found lost.
bool lost();

// A look at the held folder that could not be made: the system's error, and the folder.
struct LookFailure {
    int error = 0;
    std::string folder;
};
// What the last look at the held folder met when it could not be made; none once a look was
// made again (or the folder is lost).
std::optional<LookFailure> lookFailure();
// The failure in the player's words ("your save folder (/x) cannot be looked at: ..."), without
// a final stop.
std::string describe(const LookFailure& failure);

// What the player is to be told of the lost folder, once: none before it is lost, and after it
// was taken.
std::optional<std::string> takeNotice();
// Called once (on the thread that found it) when the held folder is found lost; listeners stay
// for the rest of the run.
void onLost(std::function<void()> listener);

}  // namespace altrix::heldFolder
