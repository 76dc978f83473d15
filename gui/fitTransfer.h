#pragma once
// Fits between the program and the clipboard: the clipboard text imported into the active
// fit or as new fits, the active fit copied as EFT text.

#include "service/port/eft.h"
#include "service/port/port.h"

#include <wx/string.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix {
class ProgressHelper;
}

namespace altrix::gui {

class MainFrame;

// The EFT options stored with the export settings (every option on by default).
service::port::eft::ExportOptions storedEftOptions();

// Imports the clipboard's text: an item goes into the active fit, fits are stored and shown.
// A long text is read on a worker behind the progress window. The import report bar tells the
// fits made and the readers' notes, or why nothing was imported (also logged, without the text).
void importFromClipboard(MainFrame& frame);
// Puts the active fit on the clipboard as EFT text (nothing without an active fit).
void exportToClipboardDirectEft(MainFrame& frame);
// The modal progress loop: a progress dialog over the window while `call` runs its work on a
// worker; every `poll` the dialog shows the record's progress and message and its Cancel
// reaches the record, as does the end of the session. Afterwards an error is shown under
// `errorTitle` (none: not shown), or the record's callback runs unless the work was cancelled;
// when the session ends, neither.
void handleProgress(MainFrame& frame, const wxString& title, int style, const std::function<void()>& call,
                    const std::shared_ptr<ProgressHelper>& progress, const wxString& errorTitle,
                    std::chrono::milliseconds poll = std::chrono::milliseconds(250));
// Fit > Import Fittings: asks for fit files and imports them.
void fileImportDialog(MainFrame& frame);
// Imports the files on a worker behind the progress dialog and shows the fits made; the import
// report bar tells them and the readers' notes.
void importFitFiles(MainFrame& frame, std::vector<std::filesystem::path> paths);
// Character > Export Skills Needed: asks for a plan file and writes the skills the active fit
// still needs; `writeSkillsNeeded` is the part after the dialog (filter 0 EVEMon, 1 EVEMon
// XML, else text; ".emp", ".xml" or ".txt" appended to a name without a dot).
void exportSkillsNeeded(MainFrame& frame);
void writeSkillsNeeded(MainFrame& frame, std::filesystem::path path, int filterIndex);
// The plan format of a filter of the skills dialog, and a file name with the extension added
// when it has no dot.
std::string skillPlanFormat(int filterIndex);
std::filesystem::path withExtension(std::filesystem::path path, const std::string& extension);
// Asks before an existing file is replaced (nothing to ask when there is none); true to go on.
bool mayReplace(const std::filesystem::path& path);
// File > Export All Fittings to HTML: asks for a file when the settings name none, checks that
// the folder exists, then writes the page of all fits on a worker behind the progress dialog.
void exportHtml(MainFrame& frame);
// Fit > Export Fitting: asks for a file and writes the active fit there as an XML document.
void exportFitDialog(MainFrame& frame);
// The file name proposed for a fit's export: ship name, " - ", fit name, ".xml".
std::string proposedExportName(const morvast::Fit& fit);
// Writes the fit as an XML document to `path`, ".xml" appended to a name without a dot; the
// file is replaced whole (an earlier file stays as it was on failure). Returns the path
// written; throws when the document or the file cannot be written.
std::filesystem::path exportFitToFile(const std::shared_ptr<morvast::Fit>& fit, std::filesystem::path path);
// File > Backup All Fittings: asks for a file and writes every saved fit there as one XML
// document behind the progress dialog; `backupFitsTo` is the part after the dialog (".xml"
// appended to a name without a dot).
void backupToXml(MainFrame& frame);
void backupFitsTo(MainFrame& frame, std::filesystem::path path);
// The file name proposed for a backup made at `now` (UTC).
std::string proposedBackupName(std::chrono::system_clock::time_point now);
// Character > Copy Skills Needed: the skills of the active fit's character that act on its
// items, as skill-plan text on the clipboard (nothing without an active fit).
void copySkillsNeeded(MainFrame& frame);
// Character > Import Character File: asks for character sheets and imports them.
void importCharacter(MainFrame& frame);
// Shows freshly imported fits: one opens in a new tab and the ship browser lists its ship's
// fits; several are listed in the ship browser (the first 100 by ship and fit name).
void openAfterImport(MainFrame& frame, const std::vector<service::Port::SavedFit>& fits);

}  // namespace altrix::gui
