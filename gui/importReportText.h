#pragma once
// What the window tells the player after an import from the clipboard or from files: the fits
// made (opened or listed), every note of the readers, or why nothing was imported. Texts only;
// the bar that shows them is in importReport.h.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

struct ImportOutcome {
    enum class Source { Clipboard, Files };
    Source source = Source::Clipboard;
    std::string format;              // "EFT", "XML", ... (clipboard only; may be empty)
    std::vector<std::string> fits;   // "ship: fit name" of every fit saved, in order
    bool addedToOpenFit = false;     // the text held items, and they went into the open fit
    std::string notes;               // the readers' notes, one a line
    std::optional<std::string> failure;  // why nothing was imported
    // The notes tell that the open fit's cargo hold is overfilled (what went into it): the bar
    // stops saying so once a later change leaves the hold within its capacity.
    bool saysHoldOverfilled = false;
    std::size_t files = 0;           // files read (file import)
    // The fits reached the saved-data file; false in a session that saves nothing (read-only).
    bool saved = true;
    // Why the session saves nothing, in a few words ("your save folder cannot be written");
    // empty when that is not known.
    std::string notSavedWhy;
};

// The first line: what was imported, or that nothing was.
std::string importHeadline(const ImportOutcome& outcome);
// The lines under it: why nothing was imported, the fits (the first `kListedFits`, then how
// many more, each as saved or as not saved) and the notes.
std::string importDetails(const ImportOutcome& outcome);

// The line that tells a fit ("ship: fit name") made in a session that saves nothing, and why
// (left out when empty): "Not saved (why): ship: fit name".
std::string notSavedLine(const std::string& fit, const std::string& why);

inline constexpr std::size_t kListedFits = 10;
// The fits of an import the Fittings browser lists: the first ones by ship and fit name.
inline constexpr std::size_t kMaxListedImports = 100;

}  // namespace altrix::gui
