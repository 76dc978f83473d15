#pragma once
// The import/export service: turns pasted or opened texts into fits (or into an item for the
// open fit), imports fit files on a worker thread, and forwards to the readers and writers of
// each format.

#include "service/port/dna.h"
#include "service/port/eft.h"
#include "service/port/eftConfig.h"
#include "service/port/mutation.h"
#include "service/port/textExports.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Character;
class Fit;
}

namespace altrix {
class ProgressHelper;
}

namespace altrix::service {

// An import that cannot be done: nothing recognised, a text too large, a reader's failure.
struct PortError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// An import whose fits could not be written (a full disk, a locked file): its message tells the
// player so, in the words a failed save is told in, and none of its fits was kept.
struct FitsNotSaved : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A recognised format whose reader this build does not have yet.
struct FormatNotAvailable : PortError {
    using PortError::PortError;
};
// A text that announces XML but is not well-formed.
struct MalformedXml : PortError {
    using PortError::PortError;
};

class Port {
public:
    using FitPtr = std::shared_ptr<morvast::Fit>;
    using Pilot = std::shared_ptr<morvast::Character>;

    // Why a text (pasted, or a file's) that holds nothing of a fit is refused.
    static constexpr const char* kNotAFit = "The text is not a fit in any known format";

    // Larger texts and files are refused rather than read.
    static constexpr std::size_t kMaxTextBytes = 16 * 1024 * 1024;

    // A fit an import saved, as the import's report and the ship browser list it: an import
    // keeps no more of a fit than this, and the fit itself is loaded when it is opened.
    struct SavedFit {
        int ID = 0;
        std::string name;
        port::ItemPtr ship;
        std::string timestamp;  // when it was saved
        std::optional<std::string> notes;
    };

    struct AutoResult {
        std::string format;  // "EFT", "FittingItem", ...
        bool makesFits = true;
        // importAuto: the fits made, unsaved; entries may be null. importFitFromBuffer: the fit of
        // a text that holds one, saved and calculated (the window opens it at once); none for more.
        std::vector<FitPtr> fits;
        std::vector<SavedFit> saved;  // importFitFromBuffer: the fits saved, in the order read
        std::optional<port::Mutation> item;  // "FittingItem"
        port::Additions additions;           // "AdditionsDrones", "AdditionsFighters", ...
        std::string notes;                 // what the readers changed or left out, one a line
    };
    struct FilesResult {
        bool ok = false;
        std::vector<SavedFit> saved;  // in the order read
        std::string message;  // on failure the reason; on success the files that were skipped
        std::string notes;    // what the readers changed or left out, one a line under its file's name
    };

    static Port& getInstance();

    static void set_tag_replace(bool flag);
    static bool is_tag_replace();

    // Detects the format and runs its reader. `path` is the file the text came from (empty for
    // pasted text); `activeFit` is the fit shown, if any. None when nothing is recognised.
    static std::optional<AutoResult> importAuto(std::string_view text, const std::filesystem::path& path = {},
                                                std::optional<int> activeFit = std::nullopt,
                                                ProgressHelper* progress = nullptr);

    // Imports a pasted text: the fits made are given the new-fit settings, flown by `pilot` (the
    // fit service's current character when none), and saved together, all or none; the result
    // names them in `saved`. The fit of a text that holds one is kept in `fits`; the fits of a
    // larger text are each let go once written. Raises PortError when nothing is recognised or
    // the text cannot be read, with nothing saved.
    //
    // A failed write of the saved data raises FitsNotSaved, which tells it for the player.
    static AutoResult importFitFromBuffer(std::string_view text, std::optional<int> activeFit = std::nullopt,
                                          const Pilot& pilot = nullptr);

    // Imports files in order, the fits flown by `pilot` (the fit service's current character when
    // none), as a paste's are; the fits of all of them are saved together, all or none, each let
    // go once written (the result names them in `saved`). A file
    // that cannot be read or recognised, or a failed write, ends the import with nothing saved
    // and the reason in the message. A cancel through the progress record, seen between files,
    // between fits read and while the fits are written, ends it the same way ("Cancelled by
    // user"): none of its fits is saved.
    static FilesResult importFitFromFiles(const std::vector<std::filesystem::path>& paths,
                                          ProgressHelper* progress = nullptr, const Pilot& pilot = nullptr);
    // Runs importFitFromFiles on a worker thread; the result reaches the caller through the
    // progress record (its callback arguments: the fits saved, then the notes as text). The
    // process waits for the worker at exit.
    static void importFitsThreaded(std::vector<std::filesystem::path> paths, std::shared_ptr<ProgressHelper> progress,
                                   Pilot pilot = nullptr);

    // Writes every saved fit as one XML document to `path` on a worker thread (see writeBackup).
    static void backupFits(std::filesystem::path path, std::shared_ptr<ProgressHelper> progress);
    // The backup itself: the document goes to a temporary file beside `path` that takes its
    // place when complete, so a failed or cancelled backup leaves any earlier file as it was
    // and no part of a new one. A failure is set as the progress record's error; on every way
    // out `current` is raised by 1 and `workerWorking` cleared. True when a file was written.
    static bool writeBackup(const std::filesystem::path& path, ProgressHelper* progress);

    static port::ItemPtr fetchItem(std::string_view typeName);

    static FitPtr importEft(std::vector<std::string>& lines);
    static std::string exportEft(morvast::Fit& fit, const port::eft::ExportOptions& options,
                                 const std::function<void(const std::string&)>& callback = {});

    static std::vector<FitPtr> importEftCfg(std::string_view shipname, const std::vector<std::string>& lines,
                                            ProgressHelper* progress = nullptr);
    static FitPtr importDna(std::string_view text, const std::optional<std::string>& fitName = std::nullopt);
    static FitPtr importDnaAlt(std::string_view text, const std::optional<std::string>& fitName = std::nullopt);
    static std::string exportDna(morvast::Fit& fit, const port::dna::ExportOptions& options,
                                 const std::function<void(const std::string&)>& callback = {});
    static FitPtr importESI(std::string_view text);
    static std::string exportESI(morvast::Fit& fit, bool exportCharges, bool exportImplants, bool exportBoosters,
                                 const std::function<void(const std::string&)>& callback = {});
    static std::vector<FitPtr> importXml(std::string_view text, ProgressHelper* progress = nullptr);
    static std::optional<std::string> exportXml(const std::vector<FitPtr>& fits, ProgressHelper* progress = nullptr,
                                                const std::function<void(const std::string&)>& callback = {});

    static std::string exportMultiBuy(morvast::Fit& fit, const port::MultiBuyOptions& options,
                                      const std::function<void(const std::string&)>& callback = {});
    static std::string exportFitStats(morvast::Fit& fit, const std::function<void(const std::string&)>& callback = {});

    // The text of a file's or a paste's bytes, as UTF-8: well-formed UTF-8 as it stands (a
    // leading byte-order mark dropped); UTF-8 with a few broken parts (no more of them than
    // well-formed characters beyond ASCII) with each broken part as U+FFFD; other bytes in the
    // encoding the detector finds (a legacy code page, UTF-16), or, when it finds none but
    // UTF-8, with each broken part as U+FFFD. Where the detector finds one of the single-byte
    // Latin code pages, or none, and the bytes read as Western European text in Windows-1252
    // (readsAsWesternText), they are read as Windows-1252: the detector often takes a short
    // Western text for a Baltic or Central European one ("Ñoño" for "Ņoņo"). Such text is read
    // so also where a few of its bytes make well-formed UTF-8 characters by chance, none of them
    // from U+0080 to U+00FF. Both the file import and the buffer import read their bytes through
    // this one rule.
    struct DecodedText {
        std::string text;
        std::string charset;  // the code page the bytes were read in; empty for UTF-8
    };
    static DecodedText decodeBytes(std::string_view bytes);
    static std::string decodeText(std::string_view bytes) { return decodeBytes(bytes).text; }
    // The note of an import that read its text in another character set than UTF-8.
    static std::string charsetNote(std::string_view charset);

private:
    Port() = default;
};

}  // namespace altrix::service
