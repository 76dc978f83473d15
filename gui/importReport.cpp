#include "gui/importReport.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/mainFrame.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/saveFailures.h"
#include "service/uiBridge.h"
#include "utils/heldFolder.h"
#include "utils/logging.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <spdlog/spdlog.h>

#include <iostream>
#include <mutex>
#include <optional>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace altrix::gui {

namespace {

auto barLog() {
    static auto logger = logging::get("gui.importReport");
    return logger;
}

// The notice of a save folder found moved or replaced during the session, taken once: it goes to
// the log and to standard error as well as into the bar (a window may be where no one sees it).
std::optional<std::string> takeLostFolderNotice() {
    auto notice = heldFolder::takeNotice();
    if (!notice) return std::nullopt;
    barLog()->error("{}", *notice);
    std::cerr << *notice << std::endl;
    return notice;
}

// The fit as the bar names it ("Rifter: My fit"); none when it is gone.
std::optional<std::string> fitWords(int fitID) {
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) return std::nullopt;
    const auto* ship = fit->ship();
    const std::string shipName = ship && ship->item() ? ship->item()->name : std::string();
    return shipName + ": " + fit->name;
}

// Lines of details shown before the field scrolls.
constexpr int kDetailLines = 6;
constexpr const char* kName = "importReport";

#ifdef __WXGTK__
// The toolkit's own calls, looked up in the already loaded toolkit library (the program is not
// built against its headers). A static text's native handle is the toolkit's label.
void* nativeLabel(const wxWindow* text) {
    using TypeCheck = int (*)(void*, unsigned long);
    using TypeGetter = unsigned long (*)();
    static auto typeOf = reinterpret_cast<TypeGetter>(dlsym(RTLD_DEFAULT, "gtk_label_get_type"));
    static auto isA = reinterpret_cast<TypeCheck>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    void* handle = text ? text->GetHandle() : nullptr;
    return handle && typeOf && isA && isA(handle, typeOf()) ? handle : nullptr;
}
#endif

// Lets the label break its lines where its width ends: between words, and inside a word (a run of
// CJK characters or emoji has no blanks) where one does not fit. False when it cannot.
bool letWrap(wxStaticText* text) {
#ifdef __WXGTK__
    using SetWrap = void (*)(void*, int);
    static auto setWrap = reinterpret_cast<SetWrap>(dlsym(RTLD_DEFAULT, "gtk_label_set_line_wrap"));
    static auto setMode = reinterpret_cast<SetWrap>(dlsym(RTLD_DEFAULT, "gtk_label_set_line_wrap_mode"));
    void* label = nativeLabel(text);
    if (!label || !setWrap || !setMode) return false;
    setWrap(label, 1);
    setMode(label, 2);  // PANGO_WRAP_WORD_CHAR
    return true;
#else
    (void)text;
    return false;
#endif
}

// The height the label needs to show all its lines at `width`; none when the toolkit cannot say.
std::optional<int> heightAtWidth(wxStaticText* text, int width) {
#ifdef __WXGTK__
    using HeightForWidth = void (*)(void*, int, int*, int*);
    static auto ask = reinterpret_cast<HeightForWidth>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height_for_width"));
    void* label = nativeLabel(text);
    if (!label || !ask || width <= 0) return std::nullopt;
    int least = 0, natural = 0;
    ask(label, width, &least, &natural);
    return std::max(least, natural);
#else
    (void)text;
    (void)width;
    return std::nullopt;
#endif
}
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
    // A line wider than the bar goes on in the lines below it (a long fit name of wide characters
    // told whole): the bar is as tall as its lines at the width it has.
    headlineWraps_ = letWrap(headline);
    if (headlineWraps_) headline->SetMinSize(wxSize(FromDIP(40), -1));
    if (headlineWraps_)
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            CallAfter([this] { fitHeadlineHeight(); });
        });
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
    std::string head = importHeadline(outcome);
    if (!outcome.saved) head = withLostFolderNotice(std::move(head));
    lostFolderNotice_.clear();
    headline->SetLabel(wxString::FromUTF8(head));
    const std::string text = importDetails(outcome);
    barLog()->info("The bar tells: {}{}", head, text.empty() ? std::string() : "\n" + text);
    details->ChangeValue(wxString::FromUTF8(text));
    details->Show(!text.empty());
    Show();
    Layout();
    GetParent()->Layout();
    fitHeadlineHeight();
}

std::string ImportReportBar::withLostFolderNotice(std::string line) const {
    if (auto notice = takeLostFolderNotice()) return line + "\n" + *notice;
    // Told a moment ago on its own: kept under the line that replaces it.
    if (IsShown() && !lostFolderNotice_.empty()) return line + "\n" + lostFolderNotice_;
    return line;
}

void ImportReportBar::tellNotSaved(const std::string& line) { tell(withLostFolderNotice(line)); }

void ImportReportBar::tellLostFolder(const std::string& notice) {
    tell(notice);
    lostFolderNotice_ = notice;
}

void ImportReportBar::tell(const std::string& text) {
    barLog()->info("The bar tells: {}", text);
    lostFolderNotice_.clear();
    saysHoldOverfilled_ = false;
    headline->SetLabel(wxString::FromUTF8(text));
    details->ChangeValue(wxString());
    details->Hide();
    Show();
    Layout();
    GetParent()->Layout();
    fitHeadlineHeight();
}

void ImportReportBar::fitHeadlineHeight() {
    if (!headlineWraps_ || !IsShown()) return;
    const auto height = heightAtWidth(headline, headline->GetSize().GetWidth());
    if (!height) return;
    // Its width is the bar's: what the text would take on one line does not widen the window.
    const wxSize least(FromDIP(40), *height);
    if (headline->GetMinSize() == least) return;
    headline->SetMinSize(least);
    Layout();
    GetParent()->Layout();
}

void ImportReportBar::dismiss() {
    lostFolderNotice_.clear();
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
    // A change kept only in memory is told as not saved, as a fit made is.
    if (!morvast::db::savedDataSavesToFile()) {
        if (auto fit = fitWords(gui->fitID)) {
            tellNotSaved(notSavedLine(*fit, service::sessionNotSavedReason().value_or(std::string())));
            return;
        }
    }
    if (saysHoldOverfilled_ && IsShown()) dismiss();
}

void tellInMainWindow(const std::string& text) {
    if (auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny())) bar->tell(text);
}

void tellFitMade(int fitID) {
    if (morvast::db::savedDataSavesToFile()) return;
    auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny());
    const auto fit = fitWords(fitID);
    if (!bar || !fit) return;
    bar->tellNotSaved(notSavedLine(*fit, service::sessionNotSavedReason().value_or(std::string())));
}

void installLostFolderTelling() {
    static std::once_flag once;
    std::call_once(once, [] {
        heldFolder::onLost([] {
            service::uiBridge()->callAfter([] {
                // Told in the bar, which no key closes: a box would pop up under the player's typing.
                // What found the loss may have told it already, with what it did not save.
                auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny());
                if (!bar) return;  // told at the end of the session
                if (auto notice = takeLostFolderNotice()) bar->tellLostFolder(*notice);
            });
        });
    });
}

bool submitAndTell(std::optional<int> fitID, std::unique_ptr<fitCommands::Command> command) {
    if (!command) return false;
    return fitCommands::getCommandProcessor(fitID).Submit(std::move(command));
}

}  // namespace altrix::gui
