#include "gui/importReport.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/mainFrame.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/saveFailures.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <mutex>

namespace altrix::gui {

namespace {
// Lines of details shown before the field scrolls.
constexpr int kDetailLines = 6;
constexpr const char* kName = "importReport";
}  // namespace

ImportReportBar* ImportReportBar::of(wxWindow* frame) {
    return frame ? dynamic_cast<ImportReportBar*>(frame->FindWindow(kName)) : nullptr;
}

ImportReportBar::ImportReportBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, kName) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    headline = new wxStaticText(this, wxID_ANY, wxEmptyString);
    headline->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
    column->Add(headline, 0, wxEXPAND | wxBOTTOM, 4);
    details = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    details->SetMinSize(wxSize(-1, details->GetCharHeight() * kDetailLines + 8));
    column->Add(details, 0, wxEXPAND);
    row->Add(column, 1, wxEXPAND | wxALL, 6);
    dismissButton = new wxButton(this, wxID_CLOSE, _("Dismiss"));
    row->Add(dismissButton, 0, wxALIGN_TOP | wxALL, 6);
    SetSizer(row);
    dismissButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { dismiss(); });
    Hide();
    // Whatever runs a command of a fit (a menu, a key, a drop, a dialog), the main window's bar
    // tells what it says.
    static std::once_flag observing;
    std::call_once(observing, [] {
        fitCommands::onCommandRun([](const fitCommands::Command& command) {
            if (auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny())) bar->commandRan(command);
        });
    });
}

void ImportReportBar::report(ImportOutcome outcome) {
    // Saved data kept in memory for the run, or opened read-only, keeps the fits unsaved.
    outcome.saved = morvast::db::savedDataSavesToFile();
    if (!outcome.saved) outcome.notSavedWhy = service::sessionNotSavedReason().value_or(std::string());
    saysHoldOverfilled_ = outcome.saysHoldOverfilled;
    headline->SetLabel(wxString::FromUTF8(importHeadline(outcome)));
    const std::string text = importDetails(outcome);
    details->ChangeValue(wxString::FromUTF8(text));
    details->Show(!text.empty());
    Show();
    Layout();
    GetParent()->Layout();
}

void ImportReportBar::tell(const std::string& text) {
    saysHoldOverfilled_ = false;
    headline->SetLabel(wxString::FromUTF8(text));
    details->ChangeValue(wxString());
    details->Hide();
    Show();
    Layout();
    GetParent()->Layout();
}

void ImportReportBar::dismiss() {
    Hide();
    GetParent()->Layout();
}

void ImportReportBar::commandRan(const fitCommands::Command& command) {
    const auto* gui = dynamic_cast<const fitCommands::GuiCommand*>(&command);
    if (!gui) return;
    if (!gui->told().empty()) {
        tell(gui->told());
        saysHoldOverfilled_ = gui->toldHoldOverfilled();
        return;
    }
    if (saysHoldOverfilled_ && IsShown()) dismiss();
}

void tellInMainWindow(const std::string& text) {
    if (auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny())) bar->tell(text);
}

void tellFitMade(int fitID) {
    if (morvast::db::savedDataSavesToFile()) return;
    auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny());
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!bar || !fit) return;
    const auto* ship = fit->ship();
    const std::string shipName = ship && ship->item() ? ship->item()->name : std::string();
    bar->tell(notSavedLine(shipName + ": " + fit->name, service::sessionNotSavedReason().value_or(std::string())));
}

bool submitAndTell(std::optional<int> fitID, std::unique_ptr<fitCommands::Command> command) {
    if (!command) return false;
    return fitCommands::getCommandProcessor(fitID).Submit(std::move(command));
}

}  // namespace altrix::gui
