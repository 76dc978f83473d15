#pragma once
// Telling the player that a change was not saved. Every failed write of the saved data is
// reported by the data layer; this turns it into one plain message (what was not saved and
// why) for the window. The same reason is told once: later failures for it are only logged
// until a save goes through again.

#include "service/settings.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace altrix::service {

// Why a write failed, in the player's words: a read-only folder, a full disk, a file locked
// by another program, or the error's own text.
std::string writeFailureReason(const std::exception_ptr& error);

// What the player is told of work that failed on the saved data itself (SQLite's error, on a
// read as on a write): `what` ("The pasted text could not be imported") and why, in the words a
// failed save is told in; none for any other error.
std::optional<std::string> savedDataFailureMessage(const std::string& what, const std::exception_ptr& error);

// The message for a failed write of `what` (such as "Your last change") into `savedDataFile`.
std::string notSavedMessage(const std::string& what, const std::string& reason,
                            const std::filesystem::path& savedDataFile);

// What the player is told when settings groups could not be written at the end of a session:
// why, and what stays as it was last saved in `settingsFolder`. When every group written
// failed (`othersSaved` false) that is the whole: the window's place and size, the open fits
// and the other settings; else the groups that failed are named in the player's words and the
// others told as saved. The files that failed for the same reason in the same folder are told
// once, in plain words naming the folder (such as "the folder /x/settings may not be written"),
// never each file's own error.
std::string settingsNotSavedMessage(const std::vector<SettingsProvider::NotSaved>& failed, bool othersSaved,
                                    const std::filesystem::path& settingsFolder);

// A settings group in the player's words ("the open fits", "the graph options"), as named in
// what is told of it; a group of no known name is named by its file.
std::string settingsGroupWords(const std::string& area);

// Why nothing of this session reaches the saved-data file (the saved data is kept in memory for
// the run, or its file was opened read-only), in a few words for the player ("other users can
// change your save folder"); start-up sets it, none in a session that saves.
void setSessionNotSavedReason(std::optional<std::string> why);
std::optional<std::string> sessionNotSavedReason();

// Names what the player is saving on this thread while it lives (innermost wins), such as
// "The fit \"Rifter\" was not deleted"; without one the message speaks of the last change.
class SavingWhat {
public:
    explicit SavingWhat(std::string notSavedText);
    // For work that tells its own failed write in its own result (an import does): while it
    // lives, a failure is only logged here, and its reason may still be told to later work.
    static SavingWhat toldByCaller() { return SavingWhat(std::string()); }
    ~SavingWhat();
    SavingWhat(const SavingWhat&) = delete;
    SavingWhat& operator=(const SavingWhat&) = delete;
    static std::optional<std::string> current();

private:
    std::optional<std::string> previous_;
};

// Decides which failures are told: the first of each reason since the last write that went
// through. Used under the saved-data lock.
class SaveFailureNotices {
public:
    // The message to show for this failure, or none when its reason was told already.
    std::optional<std::string> failed(const std::exception_ptr& error, const std::filesystem::path& savedDataFile);
    // A write went through: every reason may be told again.
    void succeeded() { told_.clear(); }

private:
    std::vector<std::string> told_;
};

// Installs the reporting once: each failure that is to be told goes to the interface's error
// message (on the main thread), titled "Not saved".
void installSaveFailureReporting(std::filesystem::path savedDataFile);

}  // namespace altrix::service
