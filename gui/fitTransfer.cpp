#include "gui/fitTransfer.h"

#include "gui/builtinShipBrowser/events.h"
#include "gui/characterChoice.h"
#include "gui/characterSelection.h"
#include "gui/fitCommands/command.h"
#include "gui/additionsPane.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/gui/pasted.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/orderlyClose.h"
#include "gui/shipBrowser.h"
#include "gui/utils/clipboard.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/skill.h"
#include "morvast/saveddata/ship.h"
#include "service/character.h"
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/port/detect.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/atomicFile.h"
#include "utils/logging.h"
#include "utils/progressHelper.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>
#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/weakref.h>
#include <wx/progdlg.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <algorithm>
#include <ctime>
#include <map>

namespace altrix::gui {
namespace {

auto fitTransferLog() { return logging::get("gui.mainFrame"); }

std::string shipName(const morvast::Fit& fit) {
    auto* ship = fit.ship();
    return ship && ship->item() ? ship->item()->name : std::string();
}
std::string shipName(const service::Port::SavedFit& fit) { return fit.ship ? fit.ship->name : std::string(); }

}  // namespace

service::port::eft::ExportOptions storedEftOptions() {
    auto options = service::port::eft::allOptions();
    const nlohmann::json defaults = {{"format", 0}, {"options", nlohmann::json::object()}};
    auto settings = service::SettingsProvider::getInstance().getSettings("altrixExport", defaults);
    const nlohmann::json stored = settings->get("options");
    if (!stored.is_object()) return options;
    // The options of the EFT format (format 0), by option number.
    auto eft = stored.find("0");
    if (eft == stored.end() || !eft->is_object()) return options;
    for (auto& [option, on] : options) {
        auto value = eft->find(std::to_string(static_cast<int>(option)));
        if (value != eft->end() && value->is_boolean()) on = value->get<bool>();
    }
    return options;
}

namespace {

// Pasted texts this long are read on a worker behind the progress window: the fits of a long
// text take a while to build and save.
constexpr std::size_t kWorkerPasteBytes = 16 * 1024;

std::string fitLabel(const service::Port::SavedFit& fit) { return shipName(fit) + ": " + fit.name; }

void showOutcome(MainFrame& frame, const ImportOutcome& outcome) {
    if (auto* bar = ImportReportBar::of(&frame)) bar->report(outcome);
}

// Puts what a paste read into the main window and into `outcome`: new fits open, anything else
// goes into the fit `active`. PortError when that fit cannot take it.
void applyPaste(MainFrame& frame, service::Port::AutoResult& result, FitID active, ImportOutcome& outcome) {
    outcome.format = result.format;
    outcome.notes = result.notes;
    if (result.makesFits) {
        for (const auto& fit : result.saved) outcome.fits.push_back(fitLabel(fit));
        openAfterImport(frame, result.saved);
        return;
    }
    if (!active) throw service::PortError("No fit is open to take the pasted " + result.format + " text.");
    auto pasted = fitCommands::pastedImport(result, *active);
    if (!pasted) throw service::PortError("Nothing in the text can be added to the open fit.");
    const auto* gui = dynamic_cast<const fitCommands::GuiCommand*>(pasted->command.get());
    if (!frame.getCommandForFit(active).Submit(std::move(pasted->command)))
        throw service::PortError("The open fit did not take what the text holds.");
    // Kept by the processor now: what it put elsewhere than asked joins the notes.
    if (gui && !gui->told().empty()) {
        outcome.notes += (outcome.notes.empty() ? "" : "\n") + gui->told();
        outcome.saysHoldOverfilled = gui->toldHoldOverfilled();
    }
    outcome.addedToOpenFit = true;
    if (!pasted->page.empty()) frame.additionsPane->select(pasted->page);
}

// A failed import is logged as a warning when the text (or what was read for it) was at fault,
// as an error when the program was.
spdlog::level::level_enum importFailureLevel(const std::exception& e) {
    return dynamic_cast<const service::PortError*>(&e) ? spdlog::level::warn : spdlog::level::err;
}

// A chat link to a dynamic item: its mutation is read from the game's web API on a worker,
// and the item goes into the fit that was active when the link was pasted. What was done, and
// what went wrong, is told in the import bar.
void importDynamicItemLink(MainFrame& frame, std::string text, int fitID) {
    CrossThreadRef<MainFrame> target(&frame);
    wxBeginBusyCursor();
    startWorker("PasteDynamicItem", [text = std::move(text), fitID, target](std::stop_token) {
        auto result = std::make_shared<std::optional<service::Port::AutoResult>>();
        std::string failure;
        try {
            *result = service::Port::importFitFromBuffer(text, fitID);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        wxTheApp->CallAfter([result, failure, fitID, target, length = text.size()] {
            wxEndBusyCursor();
            if (!target) return;
            ImportOutcome outcome;
            try {
                if (!failure.empty()) throw service::PortError(failure);
                applyPaste(*target, **result, fitID, outcome);
            } catch (const std::exception& e) {
                // Told in the window; logged as an error only when it is no fault of the link
                // or of the web API's answer.
                fitTransferLog()->log(importFailureLevel(e), "Attempt to import failed: clipboard text of {} characters",
                                      length);
                outcome.failure = std::string("The linked item could not be added to the fit: ") + e.what();
            }
            showOutcome(*target, outcome);
        });
    });
}

// The character the window shows (the active fit's pilot; "All 5" on a blank tab): the pilot of
// the fits a paste or a file import makes. None when the window has no character choice.
service::Port::Pilot shownPilot(const MainFrame& frame) {
    const auto id = frame.charSelection ? frame.charSelection->getActiveCharacter() : std::nullopt;
    return id ? morvast::Character::getCharacter(*id) : nullptr;
}

// Imports a pasted text on a worker while the progress window shows; the buffer import's
// failure passes on as a PortError.
service::Port::AutoResult importOnWorker(MainFrame& frame, const std::string& text, FitID active,
                                         const service::Port::Pilot& pilot) {
    auto progress = std::make_shared<ProgressHelper>("Reading the pasted text" + std::string(60, ' '));
    auto result = std::make_shared<std::optional<service::Port::AutoResult>>();
    handleProgress(
        frame, _("Importing fits"), wxPD_SMOOTH | wxPD_APP_MODAL | wxPD_AUTO_HIDE,
        [&text, active, &pilot, progress, result] {
            auto binding = logging::bound();
            startWorker("ImportPaste", [text, active, pilot, progress, result, binding](std::stop_token) {
                logging::ScopedBinding bound(binding);
                try {
                    *result = service::Port::importFitFromBuffer(text, active, pilot);
                } catch (const std::exception& e) {
                    progress->setError(e.what());
                }
                progress->workerWorking = false;
            });
        },
        progress, wxEmptyString);
    // Given up at the end of the session: the worker may still be writing the result.
    if (progress->userCancelled()) throw service::PortError("The import was given up: the program is closing");
    if (auto error = progress->error()) throw service::PortError(*error);
    if (!*result) throw service::PortError("The import ended without a result");
    return std::move(**result);
}

}  // namespace

void importFromClipboard(MainFrame& frame) {
    const std::string text = fromClipboard().value_or(std::string());
    const FitID active = frame.getActiveFit();
    ImportOutcome outcome;
    // The text may hold anything the player copied, and a reader's message may quote it: only
    // its length goes to the log. The player is told why in the window. A text that is no fit
    // is the player's mistake, no error of the program: a warning, which does not write the
    // records held back for an error into the log file.
    auto fail = [&](const std::string& why, spdlog::level::level_enum level = spdlog::level::warn) {
        fitTransferLog()->log(level, "Attempt to import failed: clipboard text of {} characters", text.size());
        outcome.failure = why;
        showOutcome(frame, outcome);
    };
    if (service::port::isBlank(text)) {
        fail("The clipboard holds no text.");
        return;
    }
    if (active && text.size() <= service::Port::kMaxTextBytes) {
        auto detection = service::port::detectFormat(text, {}, true);
        if (detection && detection->format == service::port::TextFormat::DynamicItemLink) {
            importDynamicItemLink(frame, text, *active);
            return;
        }
    }
    try {
        const auto pilot = shownPilot(frame);
        auto result = text.size() >= kWorkerPasteBytes ? importOnWorker(frame, text, active, pilot)
                                                       : service::Port::importFitFromBuffer(text, active, pilot);
        applyPaste(frame, result, active, outcome);
    } catch (const std::exception& e) {
        // The saved data may fail before the fits are read (loading the pilot): told as a failed
        // save is, not in SQLite's words alone.
        if (auto told = service::savedDataFailureMessage("The pasted text could not be imported",
                                                         std::current_exception()))
            fail(*told, spdlog::level::err);
        else
            fail(e.what(), importFailureLevel(e));
        return;
    }
    showOutcome(frame, outcome);
}

void exportToClipboardDirectEft(MainFrame& frame) {
    const FitID active = frame.getActiveFit();
    if (!active) return;
    auto fit = morvast::db::getFit(*active);
    if (!fit) return;
    service::Port::exportEft(*fit, storedEftOptions(), [](const std::string& text) { toClipboard(text); });
}

void handleProgress(MainFrame& frame, const wxString& title, int style, const std::function<void()>& call,
                    const std::shared_ptr<ProgressHelper>& progress, const wxString& errorTitle,
                    std::chrono::milliseconds poll) {
    const int range = progress->maximum.value_or(100);
    {
        // The end of the session, met inside this loop's event handling, cancels the work as
        // Cancel does; the main window closes once the dialog is gone.
        LongWork running([progress] { progress->dlgWorking = false; });
        auto dialog =
            std::make_unique<wxProgressDialog>(title, wxString::FromUTF8(progress->message()), range, &frame, style);
        call();
        while (progress->working()) {
            wxMilliSleep(static_cast<unsigned long>(poll.count()));
            wxYield();
            if (!progress->working()) break;
            const int value = progress->maximum ? std::min(progress->current.load(), range) : progress->current.load();
            if (!dialog->Update(value, wxString::FromUTF8(progress->message()))) progress->dlgWorking = false;
        }
    }
    // Nothing is told to a player who is leaving.
    if (sessionEnding()) return;
    if (auto error = progress->error()) {
        fitTransferLog()->warn("{} ended with an error: {}", title.utf8_string(), *error);
        if (!errorTitle.empty())
            service::uiBridge()->showError(
                errorTitle.utf8_string(), (_("The following error was generated") + "\n\n" + wxString::FromUTF8(*error) +
                                           "\n\n" + _("Be aware that already processed fits were not saved"))
                                              .utf8_string());
        return;
    }
    progress->finish();
}

void fileImportDialog(MainFrame& frame) {
    wxFileDialog dialog(&frame, _("Open One Or More Fitting Files"), wxEmptyString, wxEmptyString,
                        _("EVE XML fitting files") + " (*.xml)|*.xml|" + _("EFT text fitting files") + " (*.cfg)|*.cfg|" +
                            _("All Files") + " (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::filesystem::path> paths;
    for (const auto& path : chosen) paths.emplace_back(path.utf8_string());
    importFitFiles(frame, std::move(paths));
}

namespace {

// After a Cancel the progress window closes at once; the import's worker may still be ending
// (it stops at its next fit, or rolls its writes back). Once it has, the player is told what
// was kept: nothing, in the window's bar; or, when the Cancel came after the fits were being
// committed, the fits saved, as an import that went through is told.
void tellCancelledImport(MainFrame& frame, const std::shared_ptr<ProgressHelper>& progress) {
    auto* watch = new wxTimer();
    wxWeakRef<MainFrame> weak(&frame);
    watch->Bind(wxEVT_TIMER, [watch, weak, progress](wxTimerEvent&) {
        if (progress->workerWorking && weak && !sessionEnding()) return;
        watch->Stop();
        wxTheApp->CallAfter([watch] { delete watch; });
        if (!weak || sessionEnding()) return;
        if (const auto kept = progress->cbArgs(); !kept.empty() && progress->callback) {
            progress->callback(kept);
            return;
        }
        if (auto* bar = ImportReportBar::of(weak.get()))
            bar->tell(_("The import was cancelled: none of its fits was saved.").utf8_string());
    });
    watch->Start(50);
}

}  // namespace

void importFitFiles(MainFrame& frame, std::vector<std::filesystem::path> paths) {
    // The blanks widen the dialog for the file names to come.
    const std::size_t files = paths.size();
    auto progress = std::make_shared<ProgressHelper>(
        std::string(100, ' '), std::nullopt, [&frame, files](const std::vector<std::any>& args) {
            if (args.empty()) return;
            const auto* fits = std::any_cast<std::vector<service::Port::SavedFit>>(&args.front());
            if (!fits) return;
            ImportOutcome outcome;
            outcome.source = ImportOutcome::Source::Files;
            outcome.files = files;
            for (const auto& fit : *fits) outcome.fits.push_back(fitLabel(fit));
            if (args.size() > 1)
                if (const auto* notes = std::any_cast<std::string>(&args[1])) outcome.notes = *notes;
            openAfterImport(frame, *fits);
            showOutcome(frame, outcome);
        });
    handleProgress(
        frame, _("Importing fits"), wxPD_CAN_ABORT | wxPD_SMOOTH | wxPD_APP_MODAL | wxPD_AUTO_HIDE,
        [paths = std::move(paths), progress, pilot = shownPilot(frame)] {
            service::Port::importFitsThreaded(paths, progress, pilot);
        },
        progress,
        _("Import Error"));
    if (progress->userCancelled() && !sessionEnding()) tellCancelledImport(frame, progress);
}

void exportSkillsNeeded(MainFrame& frame) {
    wxFileDialog dialog(&frame, _("Export Skills Needed As..."), wxEmptyString, wxEmptyString,
                        _("EVEMon skills training file") + " (*.emp)|*.emp|" + _("EVEMon skills training XML file") +
                            " (*.xml)|*.xml|" + _("Text skills training file") + " (*.txt)|*.txt",
                        wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    // The question about an existing file is asked of the name that will be written, with
    // its extension.
    const int filter = dialog.GetFilterIndex();
    const auto path = withExtension(std::filesystem::path(dialog.GetPath().utf8_string()), skillPlanFormat(filter));
    if (!mayReplace(path)) return;
    writeSkillsNeeded(frame, path, filter);
}

bool mayReplace(const std::filesystem::path& path) {
    return !std::filesystem::exists(path) ||
           service::uiBridge()->askYesNo(
               _("Confirm").utf8_string(),
               wxString::Format(_("%s already exists.\nDo you want to replace it?"), wxString::FromUTF8(path.string()))
                   .utf8_string());
}

std::string proposedExportName(const morvast::Fit& fit) { return shipName(fit) + " - " + fit.name + ".xml"; }

std::filesystem::path exportFitToFile(const std::shared_ptr<morvast::Fit>& fit, std::filesystem::path path) {
    path = withExtension(std::move(path), "xml");
    auto document = service::Port::exportXml({fit});
    if (!document) throw std::runtime_error("the fit could not be written as XML");
    writeFileAtomically(path, *document, FileAccess::Shared);
    return path;
}

std::string proposedBackupName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &utc);
    return std::string("altrix-fits-") + stamp + ".xml";
}

void backupToXml(MainFrame& frame) {
    // No question in the dialog: it is asked below of the name that will be written.
    wxFileDialog dialog(&frame, _("Save Backup As..."), wxEmptyString,
                        wxString::FromUTF8(proposedBackupName(std::chrono::system_clock::now())),
                        _("EVE XML fitting file") + " (*.xml)|*.xml", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    const auto path = withExtension(std::filesystem::path(dialog.GetPath().utf8_string()), "xml");
    if (!mayReplace(path)) return;
    backupFitsTo(frame, path);
}

void backupFitsTo(MainFrame& frame, std::filesystem::path path) {
    path = withExtension(std::move(path), "xml");
    const auto count = service::Fit::getInstance().countAllFits();
    auto progress = std::make_shared<ProgressHelper>(fmt::format("Backing up {} fits to: {}", count, path.string()),
                                                     static_cast<int>(count) + 1);
    handleProgress(
        frame, _("Backup fits"),
        wxPD_CAN_ABORT | wxPD_SMOOTH | wxPD_ELAPSED_TIME | wxPD_APP_MODAL | wxPD_AUTO_HIDE,
        [path, progress] { service::Port::backupFits(path, progress); }, progress, _("Export Error"));
}

void exportHtml(MainFrame& frame) {
    auto& settings = service::HTMLExportSettings::getInstance();
    if (settings.getPath().empty()) {
        // No place for the page yet (the home is open to other users, so none is offered there):
        // the player is asked, in the folder the toolkit opens on; the answer holds from then on.
        wxFileDialog dialog(&frame, _("Export All Fittings to HTML"), wxEmptyString, "altrixFits.html",
                            _("EVE IGB HTML fitting file") + " (*.html)|*.html", wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK) return;
        frame.supress_left_up = true;
        const auto chosen = withExtension(std::filesystem::path(dialog.GetPath().utf8_string()), "html");
        if (!mayReplace(chosen)) return;
        settings.setPath(chosen.string());
    }
    const std::filesystem::path path = settings.getPath();
    const auto folder = path.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        service::uiBridge()->showError(
            _("Error").utf8_string(),
            (_("Invalid Path") + "\n\n" + _("The following path is invalid or does not exist:") + "\n" +
             wxString::FromUTF8(path.string()) + "\n\n" + _("Please verify path location altrix's preferences."))
                .utf8_string());
        return;
    }
    const auto count = service::Fit::getInstance().countAllFits();
    auto progress = std::make_shared<ProgressHelper>(fmt::format("Generating HTML file at: {}", path.string()),
                                                     static_cast<int>(count) + 1);
    handleProgress(
        frame, _("Backup fits"), wxPD_ELAPSED_TIME | wxPD_APP_MODAL | wxPD_AUTO_HIDE,
        [progress] { service::HtmlExport::getInstance().refreshFittingHtml(true, progress); }, progress, wxEmptyString);
    if (sessionEnding()) return;
    // The player is told where the page went, or why it did not.
    const wxString where = wxString::FromUTF8(path.string());
    if (auto error = progress->error())
        service::uiBridge()->showError(
            _("Export Error").utf8_string(),
            (wxString::Format(_("The HTML page could not be written to %s"), where) + "\n\n" + wxString::FromUTF8(*error))
                .utf8_string());
    else
        service::uiBridge()->showInfo(_("Export All Fittings to HTML").utf8_string(),
                                      wxString::Format(_("The fits were exported to %s"), where).utf8_string());
}

void exportFitDialog(MainFrame& frame) {
    auto fit = service::Fit::getInstance().getFit(frame.getActiveFit());
    if (!fit) return;
    // No question in the dialog: it is asked below of the name that will be written.
    wxFileDialog dialog(&frame, _("Save Fitting As..."), wxEmptyString, wxString::FromUTF8(proposedExportName(*fit)),
                        _("EVE XML fitting files") + " (*.xml)|*.xml", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    frame.supress_left_up = true;
    const auto path = withExtension(std::filesystem::path(dialog.GetPath().utf8_string()), "xml");
    if (!mayReplace(path)) return;
    try {
        exportFitToFile(fit, path);
    } catch (const std::exception& error) {
        fitTransferLog()->error("Fit export to {} failed: {}", path.string(), error.what());
        service::uiBridge()->showError(_("Export Error").utf8_string(), error.what());
    }
}

std::string skillPlanFormat(int filterIndex) { return filterIndex == 0 ? "emp" : filterIndex == 1 ? "xml" : "txt"; }

std::filesystem::path withExtension(std::filesystem::path path, const std::string& extension) {
    if (path.filename().string().find('.') == std::string::npos) path += "." + extension;
    return path;
}

void writeSkillsNeeded(MainFrame& frame, std::filesystem::path path, int filterIndex) {
    const std::string format = skillPlanFormat(filterIndex);
    path = withExtension(std::move(path), format);
    frame.waitDialog = std::make_unique<wxBusyInfo>(_("Exporting skills needed..."), &frame);
    CrossThreadRef<MainFrame> weak(&frame);
    service::Character::getInstance().backupSkills(path, format, [weak] {
        if (weak) weak->closeWaitDialog();
    });
}

void copySkillsNeeded(MainFrame& frame) {
    const FitID active = frame.getActiveFit();
    if (!active) return;
    auto& fits = service::Fit::getInstance();
    auto fit = fits.getFit(active);
    if (!fit) return;
    if (!fit->calculated()) fits.recalc(fit);
    morvast::Character* pilot = &fit->character();
    std::map<std::string, int> levels;
    auto walk = [&](morvast::ModifiedAttributeDict* store) {
        if (!store) return;
        for (const auto& key : store->iterAfflictions())
            for (const auto& [source, afflictions] : store->getAfflictions(key))
                for (const auto& affliction : afflictions) {
                    auto* skill = dynamic_cast<morvast::Skill*>(affliction.modifier);
                    if (!skill || &skill->character() != pilot || !skill->item()) continue;
                    int& level = levels[skill->item()->name];
                    level = std::max(level, skill->level());
                }
    };
    for (const auto& module : fit->modules) {
        walk(module->itemModifiedAttributes());
        walk(module->chargeModifiedAttributes());
    }
    for (const auto& drone : fit->drones) {
        walk(drone->itemModifiedAttributes());
        walk(drone->chargeModifiedAttributes());
    }
    for (const auto& fighter : fit->fighters) walk(fighter->itemModifiedAttributes());
    for (const auto& implant : fit->appliedImplants()) walk(implant->itemModifiedAttributes());
    for (const auto& booster : fit->boosters) walk(booster->itemModifiedAttributes());
    for (const auto& cargo : fit->cargo) walk(cargo->itemModifiedAttributes());
    std::vector<characters::SkillLevel> skills;
    for (const auto& [name, level] : levels) skills.push_back({name, level, 0});
    const std::string plan = characters::skillPlanText(std::move(skills));
    // Untrained skills give no line: a fit they alone act on leaves nothing to copy.
    if (plan.empty()) {
        service::uiBridge()->showInfo(_("Copy Skills Needed").utf8_string(),
                                      _("No trained skill of the character acts on this fit, so there are no skills to "
                                        "copy; the clipboard was not changed.")
                                          .utf8_string());
        return;
    }
    toClipboard(plan);
}

void importCharacter(MainFrame& frame) {
    wxFileDialog dialog(&frame, _("Open One Or More Character Files"), wxEmptyString, wxEmptyString,
                        _("EVE API XML character files") + " (*.xml)|*.xml|" + _("All Files") + " (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    if (dialog.ShowModal() != wxID_OK) return;
    frame.supress_left_up = true;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::filesystem::path> paths;
    for (const auto& path : chosen) paths.emplace_back(path.utf8_string());
    frame.waitDialog = std::make_unique<wxBusyInfo>(_("Importing Character..."), &frame);
    CrossThreadRef<MainFrame> weak(&frame);
    service::Character::getInstance().importCharacter(std::move(paths), [weak](const auto& refused) {
        if (!weak) return;
        weak->closeWaitDialog();
        wxPostEvent(weak.get(), CharListUpdated());
        if (refused.empty() || sessionEnding()) return;
        std::string lines;
        for (const auto& line : refused) lines += "\n" + line;
        service::uiBridge()->showError(
            _("Import Character File").utf8_string(),
            (wxPLURAL("This file is not a character sheet that can be read; no character was made from it:",
                      "These files are not character sheets that can be read; no character was made from them:",
                      refused.size()) +
             "\n" + wxString::FromUTF8(lines))
                .utf8_string());
    });
}

void openAfterImport(MainFrame& frame, const std::vector<service::Port::SavedFit>& fits) {
    if (fits.empty()) return;
    if (fits.size() == 1) {
        const auto& fit = fits.front();
        wxPostEvent(&frame, FitSelected(fit.ID, std::nullopt, true));
        if (frame.shipBrowser && fit.ship) wxQueueEvent(frame.shipBrowser, new Stage3Selected(fit.ship->ID, true));
        return;
    }
    // Only the first ones by ship and fit name are listed.
    std::vector<const service::Port::SavedFit*> shown;
    for (const auto& fit : fits) shown.push_back(&fit);
    const auto listed = std::min(shown.size(), kMaxListedImports);
    std::partial_sort(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(listed), shown.end(),
                      [&](const auto* a, const auto* b) {
                          const auto shipA = shipName(*a);
                          const auto shipB = shipName(*b);
                          if (shipA != shipB) return shipA < shipB;
                          if (a->name != b->name) return a->name < b->name;
                          return a < b;  // equal keys keep the order read
                      });
    shown.resize(listed);
    auto list = std::make_shared<FitList>();
    for (const auto* fit : shown) {
        service::RecentFitEntry entry;
        entry.fitID = fit->ID;
        entry.name = fit->name;
        entry.timestamp = fit->timestamp;
        entry.ship = fit->ship;
        entry.notes = fit->notes;
        list->push_back(std::move(entry));
    }
    if (frame.shipBrowser) wxQueueEvent(frame.shipBrowser, new ImportSelected(list, true));
}

}  // namespace altrix::gui
