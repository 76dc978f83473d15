/*
 * Provides the windows that work with the EVE web API: the sign-on dialog, the list of signed-on
 * characters, the upload of the active fit, and the browser for fits kept on the game server.
 * Uploads, fetches and deletions started here go through runWebCall, which does the request on a
 * worker and hands the outcome to a callback, so that widgets are touched only there. A finished
 * sign-on arrives as EVT_SSO_LOGIN on the main window, to which the dialog and the character list
 * both listen. Failures are sorted in the callbacks: handleEsiError knows a bad token and a
 * timeout, ordinary failures go to the status bar, and the browser passes the rest to the error
 * window.
 */
#include "gui/esiWindows.h"

#include "gui/characterEditor.h"
#include "gui/errorHandler.h"
#include "gui/fitTransfer.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/serviceBridge.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/character.h"
#include "service/esi.h"
#include "service/esiFittings.h"
#include "service/fit.h"
#include "service/httpClient.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/workers.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace altrix::gui {
namespace {

// The logger is a local static, so it is fetched at the first message rather than during static
// initialisation, and that first fetch is thread-safe.
auto& esiWindowsLog() {
    static auto logger = logging::get("gui.esi");
    return logger;
}

using service::APIException;
using service::Esi;
namespace esifits = service::esifits;

// The record of a fit node.
class FitNodeData : public wxTreeItemData {
public:
    // The node is handed to the tree control, which owns it and deletes it together with its item.
    explicit FitNodeData(std::string text) : json(std::move(text)) {}
    // Kept as dumped text and parsed again by recordOf each time the fit is shown, imported or
    // deleted.
    std::string json;
};

// Fills the choice and ids in step: row n of the choice belongs to ids[n], which is what
// chosenCharacter relies on. Both are emptied first, so a refill leaves no stale rows. Without any
// character the choice stays empty and nothing is selected.
void fillCharacterChoice(wxChoice* choice, std::vector<int>& ids) {
    choice->Clear();
    ids.clear();
    for (const auto& entry : ssoCharacterEntries()) {
        choice->Append(wxString::FromUTF8(entry.display));
        ids.push_back(entry.id);
    }
    if (!ids.empty()) choice->SetSelection(0);
}

// Maps the selected row back to its saved character ID. With nothing selected GetSelection gives
// -1, which falls out through the range check as nullopt, so callers must handle the empty case.
std::optional<int> chosenCharacter(const wxChoice* choice, const std::vector<int>& ids) {
    const int selection = choice->GetSelection();
    if (selection < 0 || selection >= static_cast<int>(ids.size())) return std::nullopt;
    return ids[static_cast<std::size_t>(selection)];
}

// A missing or non-boolean value counts as switched on; only a stored false turns the option off.
bool optionSetting(const char* key) {
    const auto value = service::EsiSettings::getInstance().get(key);
    return value.is_boolean() ? value.get<bool>() : true;
}


// A failure the web API calls ordinary (no network, a refusal, a sign-on that no longer holds) is
// told in the window's bar; any other is a fault of the program, for the error window. Called
// while `e` is being handled.
void tellFailure(wxStatusBar* bar, const std::exception_ptr& failure, const std::exception& e) {
    // The text decides the route: if there is one, the failure is logged as a warning and shown in
    // the bar, and no window opens.
    if (const auto told = esifits::ordinaryFailureText(failure)) {
        esiWindowsLog()->warn("{}", e.what());
        bar->SetStatusText(wxString::FromUTF8(*told));
    } else {
        // Reads the exception in flight, not the arguments, which is why this function may only be
        // called from inside a catch block.
        ErrorHandler::HandleCurrentException();
    }
}

// The upload window's bar: a narrow field for "ERROR" and one for the message.
constexpr int kFlagFieldWidth = 100;

// The client width the upload window needs to show `text` whole in its message field: the flag
// field, the text with the bar's margins on both sides, and the size grip the toolkit draws
// in the last field of a resizeable window (as wide as the bar is high).
int clientWidthForBarText(wxStatusBar* bar, const wxString& text) {
    constexpr int kMargins = 12;
    // With a text 300 pixels wide and a bar 22 high this gives 100 + 300 + 22 + 12 = 434 pixels.
    return kFlagFieldWidth + bar->GetTextExtent(text).x + bar->GetBestSize().y + kMargins;
}

}  // namespace

const char* const kTokenPageHost = "altrix-planner.github.io";

// Deals with the API errors that have a notice of their own and returns normally after showing it.
// Any other error is thrown again, so a caller needs a try block around the call and must decide
// there what to tell the user.
void handleEsiError(const APIException& error) {
    const std::string text = esifits::errorText(error);
    // The first test is on the beginning only, so further detail may follow that phrase; the two
    // short codes must match exactly.
    if (text.starts_with("Token is not valid") || text == "invalid_token" || text == "invalid_grant") {
        esiWindowsLog()->error("{}", error.what());
        bool manage = false;
        {
            KeysGoBack keys;
            wxMessageDialog box(keys.window(),
                                _("There was an error validating characters' SSO token. Please try logging into the "
                                  "character again to reset the token."),
                                _("Invalid Token"), wxOK | wxCANCEL | wxICON_ERROR);
            // The first label replaces the text of the OK button, so wxID_OK below means that the
            // user chose to manage characters.
            box.SetOKCancelLabels("Manage ESI Characters", wxID_CANCEL);
            manage = box.ShowModal() == wxID_OK;
        }
        // Opened once the keys went back, so that it takes them.
        if (manage) SsoCharacterMgmt::openOne(MainFrame::getInstanceIfAny());
        return;
    }
    if (text.starts_with("Timeout contacting")) {
        // The game server out of reach behind the web API: no fault of the program.
        esiWindowsLog()->warn("{}", error.what());
        KeysGoBack keys;
        wxMessageBox(wxString::FromUTF8(fmt::format("HTTP {}: {}\n\n", error.status_code, text)) +
                         _("The server took too long to response. Please try again in a moment."),
                     _("Timeout"), wxOK | wxICON_ERROR, keys.window());
        return;
    }
    // Neither notice fits. This throws a copy of the argument, so it also works when the caller is
    // not inside a catch block.
    throw error;
}

// Runs work on a worker thread and then done through the bridge's callAfter, with the exception
// that work threw or null on success. Since the window may be closed meanwhile, work must not use
// it or its controls: callers capture plain copies and pass results back in a shared_ptr. The
// worker writes that result before done is queued and done reads it afterwards, so the two do not
// overlap.
void runWebCall(wxWindow* window, std::function<void()> work, std::function<void(std::exception_ptr)> done) {
    // Made on the main thread; the worker carries it along.
    CrossThreadRef<wxWindow> alive(window);
    // The lambda is mutable because it moves alive and done onward into the callback; a const
    // closure would copy them instead.
    startWorker("EsiCall", [work = std::move(work), done = std::move(done), alive](std::stop_token) mutable {
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            // Catches everything, since an exception leaving a thread's function would end the
            // process. The pointer carries it to the callback with its type intact, where it can
            // be rethrown and sorted.
            failure = std::current_exception();
        }
        service::uiBridge()->callAfter([alive = std::move(alive), done = std::move(done), failure] {
            // If the window was destroyed during the call the outcome is dropped, which is what
            // lets the callbacks capture a bare this.
            if (alive) done(failure);
        });
    });
}

// ---- sign-on dialog ----

SsoLoginDialog::SsoLoginDialog(wxWindow* parent, const std::string& serverName, bool startLocalServer)
    : wxDialog(parent, wxID_ANY, _("SSO Login"), wxDefaultPosition,
#ifdef __WXGTK__
               wxSize(450, 240)
#else
               wxSize(400, 240)
#endif
      ) {
    // The text at the top depends on how the token comes back. With a local server the sign-on can
    // finish by itself and pasting is the fallback; without one, "Serenity" asks for the whole url
    // and the other servers for the token.
    auto* main = new wxBoxSizer(wxVERTICAL);
    const wxString tokenText = _("Please copy and paste the token provided by ") + kTokenPageHost;
    if (startLocalServer) {
        main->Add(new wxStaticText(this, wxID_ANY, _("Waiting for character login through EVE Single Sign-On.")), 0,
                  wxALL | wxEXPAND, 10);
        main->Add(new wxStaticLine(this), 0, wxEXPAND);
        main->Add(new wxStaticText(this, wxID_ANY, _("If auto-login fails, copy and paste the token provided by ") +
                                                       kTokenPageHost),
                  0, wxALL | wxEXPAND, 10);
    } else if (serverName == "Serenity") {
        main->Add(new wxStaticText(this, wxID_ANY, _("Please copy and paste the url when your authorization is completed")),
                  0, wxALL | wxEXPAND, 10);
    } else {
        main->Add(new wxStaticText(this, wxID_ANY, tokenText), 0, wxALL | wxEXPAND, 10);
    }
    ssoInfoCtrl = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
    ssoInfoCtrl->SetFont(wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    main->Add(ssoInfoCtrl, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 5);
    SetSizer(main);
    Layout();
    Centre();

    // The button is made by CreateStdDialogButtonSizer above, so it can be looked up only after
    // that call.
    okBtn = dynamic_cast<wxButton*>(FindWindow(wxID_OK));
    if (okBtn) {
        // Starts disabled because the text field is empty; the text handler below enables it.
        okBtn->Disable();
        okBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            cleanup();
            // Skipping lets wxDialog's own OK handling run next, which ends the dialog; without it
            // the button would clean up and leave the dialog open.
            event.Skip();
        });
    }
    ssoInfoCtrl->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // GetValue returns a copy, so trimming it leaves the field as typed. Input of blanks and
        // line breaks alone trims to nothing and keeps OK disabled.
        wxString text = ssoInfoCtrl->GetValue();
        if (okBtn) okBtn->Enable(!text.Trim(true).Trim(false).empty());
        event.Skip();
    });
    loginUri = Esi::getInstance().openLoginPage(startLocalServer);
    listened_ = MainFrame::getInstanceIfAny();
    if (listened_) listened_->Bind(EVT_SSO_LOGIN, &SsoLoginDialog::onLogin, this);
}

SsoLoginDialog::~SsoLoginDialog() { cleanup(); }

// Reached from the OK button and again from the destructor. The flag makes the second call do
// nothing, so the handler is unbound and the server stopped once.
void SsoLoginDialog::cleanup() {
    if (cleaned_) return;
    cleaned_ = true;
    if (listened_) listened_->Unbind(EVT_SSO_LOGIN, &SsoLoginDialog::onLogin, this);
    Esi::getInstance().stopServer();
}

void SsoLoginDialog::onLogin(SsoLogin& event) {
    // A sign-on that completed by itself closes the dialog with the same result as Cancel, so the
    // caller does not take the paste field for an answer. EndModal is valid only while the dialog
    // runs modally, hence the test.
    if (IsModal()) EndModal(wxID_CANCEL);
    // Passes the event on to the other listeners of the main window, such as the character list,
    // which would otherwise miss the sign-on.
    event.Skip();
}

// Returned exactly as typed, surrounding blanks included; the trimming in the text handler only
// decides whether OK is enabled.
std::string SsoLoginDialog::pastedText() const { return ssoInfoCtrl->GetValue().utf8_string(); }

// ---- sign-on characters ----

std::vector<SsoCharacterEntry> ssoCharacterEntries() {
    std::vector<SsoCharacterEntry> entries;
    // Null entries and characters without an ID are left out, because the ID is dereferenced here
    // and later identifies the chosen row.
    for (const auto& character : Esi::getInstance().getSsoCharacters())
        if (character && character->ID) entries.push_back({character->characterDisplay(), *character->ID});
    return entries;
}

SsoCharacterMgmt::SsoCharacterMgmt(wxWindow* parent)
    : AuxiliaryFrame<SsoCharacterMgmt>(parent, wxID_ANY, _("SSO Character Management"), wxDefaultPosition,
                                       wxSize(550, 250), 0, wxASCII_STR(wxFrameNameStr), true),
      mainFrame_(parent) {
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    lcCharacters = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    lcCharacters->InsertColumn(0, _("Character"));
    lcCharacters->InsertColumn(1, _("Character ID"));
    lcCharacters->InsertColumn(2, _("Server"));
    main->Add(lcCharacters, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    addButton = new wxButton(this, wxID_ANY, _("Add Character"));
    deleteButton = new wxButton(this, wxID_ANY, _("Remove Character"));
    buttons->Add(addButton, 0, wxALL | wxEXPAND, 5);
    buttons->Add(deleteButton, 0, wxALL | wxEXPAND, 5);
    main->Add(buttons, 0, wxEXPAND);
    SetSizer(main);
    popCharList();
    Layout();
    // The starting size becomes the smallest one the user can shrink the window to.
    SetMinSize(GetSize());
    Centre();
    addButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addChar(); });
    deleteButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { delChar(); });
    // The sign-on event is delivered to the main window, not to this one, so the handler is bound
    // there. The destructor unbinds it with the same event, method and object, which Unbind needs
    // to find it.
    if (mainFrame_) mainFrame_->Bind(EVT_SSO_LOGIN, &SsoCharacterMgmt::ssoLogin, this);
    closeOnEscape(this);
}

SsoCharacterMgmt::~SsoCharacterMgmt() {
    if (mainFrame_) mainFrame_->Unbind(EVT_SSO_LOGIN, &SsoCharacterMgmt::ssoLogin, this);
}

// Rebuilds the list and rowIDs together, so that row n belongs to rowIDs[n]. Entries are skipped
// before either is touched; skipping later would shift the rows against the IDs and make Remove
// hit the wrong character.
void SsoCharacterMgmt::popCharList() {
    lcCharacters->DeleteAllItems();
    rowIDs.clear();
    for (const auto& character : Esi::getInstance().getSsoCharacters()) {
        if (!character || !character->ID) continue;
        const long row = lcCharacters->InsertItem(lcCharacters->GetItemCount(), wxString::FromUTF8(character->characterName));
        lcCharacters->SetItem(row, 1, wxString::Format("%d", character->characterID));
        lcCharacters->SetItem(row, 2, character->server.empty() ? wxString("<unknown>") : wxString::FromUTF8(character->server));
        // This is the ID of the saved record, not the characterID displayed in the second column;
        // deletion works with the former.
        rowIDs.push_back(*character->ID);
    }
    for (int column = 0; column < 3; ++column) lcCharacters->SetColumnWidth(column, wxLIST_AUTOSIZE);
}

// Only starts the sign-on. The new row appears later, when the login event reaches ssoLogin and
// the list is rebuilt.
void SsoCharacterMgmt::addChar() { Esi::getInstance().login(); }

void SsoCharacterMgmt::delChar() {
    // Gives -1 when no row is selected, so Remove then does nothing.
    const long row = lcCharacters->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= static_cast<long>(rowIDs.size())) return;
    Esi::getInstance().delSsoCharacter(rowIDs[static_cast<std::size_t>(row)]);
    popCharList();
}

// Refreshes the list for each login event, then ties the new sign-on to a saved character of the
// same name, creating that character if there is none, and starts fetching its data.
void SsoCharacterMgmt::ssoLogin(SsoLogin& event) {
    event.Skip();
    popCharList();
    // The pointer form of any_cast gives null instead of throwing when the event holds something
    // other than an int; the refreshed list is then all that happens.
    const int* id = std::any_cast<int>(&event.character);
    if (!id) return;
    auto sso = Esi::getInstance().getSsoCharacter(*id);
    if (!sso) return;
    auto& characters = service::Character::getInstance();
    auto saved = characters.getCharacter(std::string_view(sso->characterName));
    if (!saved) saved = characters.newCharacter(sso->characterName);
    if (!saved || !saved->ID) return;
    // The link is set before the fetch, which receives only the saved character's ID and not the
    // sign-on itself.
    characters.setSsoCharacter(*saved->ID, sso->ID);
    characters.apiFetch(*saved->ID, service::Character::ApiFailureCallback(&APIView::fetchCallback));
    // Posted rather than processed at once, so listeners run after this handler has returned.
    if (mainFrame_) wxPostEvent(mainFrame_, CharListUpdated());
}

// ---- fit upload ----

ExportToEve::ExportToEve(wxWindow* parent)
    : AuxiliaryFrame<ExportToEve>(parent, wxID_ANY, _("Export fit to EVE"), wxDefaultPosition,
#ifdef __WXGTK__
                                  wxSize(400, 175),
#else
                                  wxSize(350, 145),
#endif
                                  0, wxASCII_STR(wxFrameNameStr), true) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    charChoice = new wxChoice(this, wxID_ANY);
    row->Add(charChoice, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    exportButton = new wxButton(this, wxID_ANY, _("Export Fit"));
    row->Add(exportButton, 0, wxALL, 5);
    main->Add(row, 0, wxEXPAND);
    // The table holds the addresses of the member pointers because the boxes do not exist yet; the
    // loop creates each one and stores it through its address.
    const std::pair<wxCheckBox**, std::pair<const char*, wxString>> boxes[] = {
        {&exportChargesCb, {"exportCharges", _("Export Loaded Charges")}},
        {&exportImplantsCb, {"exportImplants", _("Export Implants")}},
        {&exportBoostersCb, {"exportBoosters", _("Export Boosters")}}};
    for (const auto& [box, setting] : boxes) {
        *box = new wxCheckBox(this, wxID_ANY, setting.second);
        (*box)->SetValue(optionSetting(setting.first));
        // Copied into a string that the handler owns, since the handler runs long after this table
        // is gone. Each click is written to the settings straight away, so the choice does not
        // depend on an export following.
        const std::string key = setting.first;
        (*box)->Bind(wxEVT_CHECKBOX, [key](wxCommandEvent& event) {
            service::EsiSettings::getInstance().set(key, event.IsChecked());
        });
        main->Add(*box, 0, wxLEFT | wxRIGHT, 5);
    }
    statusbar = new wxStatusBar(this);
    statusbar->SetFieldsCount(2);
    // The width of -1 gives the message field all the space that the fixed flag field leaves.
    const int widths[] = {kFlagFieldWidth, -1};
    statusbar->SetStatusWidths(2, widths);
    SetStatusBar(statusbar);
    SetSizer(main);
    fillCharacterChoice(charChoice, charIDs);
    // Wide enough from the start for every message of its own.
    for (const wxString& text : {_("Please select an active fitting in the main window"),
                                 _("Sending request and awaiting response"), _("Failed to generate export data"),
                                 _("Need at least one ESI character to export"), _(esifits::kConnectionError)})
        widenFor(text);
    Layout();
    // Taken after the widening above, so the user cannot shrink the window below the width worked
    // out for its messages.
    SetMinSize(GetSize());
    Centre();
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exportFitting(); });
    closeOnEscape(this);
}

std::optional<int> ExportToEve::activeCharacter() const { return chosenCharacter(charChoice, charIDs); }

// Grows the window so that the text fits, but never shrinks it and never goes past the display.
// The whole-screen width serves when the window is on no known display.
void ExportToEve::widenFor(const wxString& text) {
    const int wanted = clientWidthForBarText(statusbar, text);
    const int display = wxDisplay::GetFromWindow(this) == wxNOT_FOUND
                            ? wxGetDisplaySize().x
                            : wxDisplay(static_cast<unsigned>(wxDisplay::GetFromWindow(this))).GetClientArea().width;
    // The difference between window and client width is the frame. On a display 1920 wide, a
    // window of 400 with a client area of 390 has room for 1920 - 10 = 1910 client pixels.
    const int room = display - (GetSize().x - GetClientSize().x);
    const int width = std::min(wanted, room);
    if (width > GetClientSize().x) SetClientSize(width, GetClientSize().y);
}

// Writes both fields every time, so the flag of an earlier message is replaced along with its
// text.
void ExportToEve::tell(const wxString& message, const wxString& flag) {
    statusbar->SetStatusText(flag, 0);
    statusbar->SetStatusText(message, 1);
    widenFor(message);
}

// Checks the fit, builds the export data, then checks the character, and reports the first of
// these that fails. Only after that does the window become busy, so the early returns have no
// state to undo.
void ExportToEve::exportFitting() {
    if (busy_) return;
    MainFrame* main = MainFrame::getInstanceIfAny();
    const auto fitID = main ? main->getActiveFit() : std::nullopt;
    auto fit = fitID ? service::Fit::getInstance().getFit(fitID) : nullptr;
    if (!fit) {
        tell(_("Please select an active fitting in the main window"));
        return;
    }
    tell(_("Sending request and awaiting response"));
    std::string data;
    try {
        // The data is built here, before the worker starts, because it reads the fit and the
        // checkboxes; the worker gets only the finished string.
        data = service::Port::exportESI(*fit, exportChargesCb->GetValue(), exportImplantsCb->GetValue(),
                                        exportBoostersCb->GetValue());
    } catch (const std::exception& e) {
        const std::string message = e.what();
        esiWindowsLog()->warn("{}", message);
        tell(message.empty() ? _("Failed to generate export data") : wxString::FromUTF8(message));
        return;
    }
    const auto character = activeCharacter();
    if (!character) {
        esiWindowsLog()->warn("Need at least one ESI character to export");
        tell(_("Need at least one ESI character to export"));
        return;
    }
    busy_ = true;
    exportButton->Disable();
    // Shared by both lambdas: the worker stores the server's reason in it and the callback shows
    // it.
    auto reason = std::make_shared<std::string>();
    runWebCall(
        this, [character = *character, data, reason] { *reason = Esi::getInstance().postFitting(character, data).reason; },
        [this, reason](std::exception_ptr failure) {
            // Undone before the outcome is looked at, so every path below leaves the button usable
            // for another try.
            busy_ = false;
            exportButton->Enable();
            if (!failure) {
                tell(wxString::FromUTF8(*reason));
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const APIException& e) {
                esiWindowsLog()->warn("{}", e.what());
                // A refusal with status 403 and the text "x" reads "HTTP 403 - x". It is set
                // before handleEsiError, which may hold the callback in a message box.
                tell(wxString::FromUTF8(fmt::format("HTTP {} - {}", e.status_code, esifits::errorText(e))), "ERROR");
                try {
                    // Called only for its notices. Errors without one are thrown back and dropped
                    // here, as the bar already shows them.
                    handleEsiError(e);
                } catch (...) {
                }
            } catch (const service::HttpConnectionError& e) {
                esiWindowsLog()->warn("{}", e.what());
                tell(_(esifits::kConnectionError), "ERROR");
            } catch (const std::exception& e) {
                esiWindowsLog()->warn("{}", e.what());
                const auto told = esifits::ordinaryFailureText(failure);
                // Unlike the fittings browser, this window does not open the error window for an
                // unexpected failure; it shows "Unknown error" and leaves the detail to the log.
                tell(told ? wxString::FromUTF8(*told) : wxString("Unknown error"), "ERROR");
            }
        });
}

// ---- game-server fittings browser ----

FitView::FitView(wxWindow* parent) : Display(parent, {"Base Icon", "Base Name"}, wxDefaultSize, wxLC_SINGLE_SEL) {}

// The list entries are made from raw pointers, so the rows are moved into the cargo member first
// to keep them alive while they are displayed. An empty vector clears the view.
void FitView::show(std::vector<std::shared_ptr<morvast::Cargo>> rows) {
    cargo = std::move(rows);
    std::vector<Entry> entries;
    for (const auto& stack : cargo) entries.emplace_back(stack.get());
    update(&entries);
}

EveFittings::EveFittings(wxWindow* parent)
    : AuxiliaryFrame<EveFittings>(parent, wxID_ANY, _("Browse EVE Fittings"), wxDefaultPosition, wxSize(750, 450), 0,
                                  wxASCII_STR(wxFrameNameStr), true) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    charChoice = new wxChoice(this, wxID_ANY);
    top->Add(charChoice, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    fetchButton = new wxButton(this, wxID_ANY, _("Fetch Fits"));
    top->Add(fetchButton, 0, wxALL, 5);
    main->Add(top, 0, wxEXPAND);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);

    auto* content = new wxBoxSizer(wxHORIZONTAL);
    fitTree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(200, -1),
                             wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    root = fitTree->AddRoot(_("Fits"));
    content->Add(fitTree, 0, wxALL | wxEXPAND, 5);
    auto* right = new wxBoxSizer(wxVERTICAL);
    fitView = new FitView(this);
    right->Add(fitView, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxGridSizer(1, 3, 0, 0);
    importButton = new wxButton(this, wxID_ANY, _("Import to altrix"));
    deleteButton = new wxButton(this, wxID_ANY, _("Delete from EVE"));
    deleteAllButton = new wxButton(this, wxID_ANY, "Delete all from Eve");
    for (auto* button : {importButton, deleteButton, deleteAllButton}) buttons->Add(button, 0, wxALL | wxEXPAND, 5);
    right->Add(buttons, 0, wxEXPAND);
    content->Add(right, 1, wxEXPAND);
    main->Add(content, 1, wxEXPAND);
    statusbar = new wxStatusBar(this);
    SetStatusBar(statusbar);
    SetSizer(main);
    Layout();
    SetMinSize(GetSize());
    Centre();

    updateCharList();
    fetchButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { fetchFittings(); });
    importButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { importFitting(); });
    deleteButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { deleteFitting(); });
    deleteAllButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { deleteAllFittings(); });
    fitTree->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        event.Skip();
        displayFit();
    });
    closeOnEscape(this);
}

void EveFittings::updateCharList() { fillCharacterChoice(charChoice, charIDs); }

std::optional<int> EveFittings::activeCharacter() const { return chosenCharacter(charChoice, charIDs); }

// Marks a web call as running and blocks the controls that could start another or change the
// character. The tree stays enabled, so the selection can still move during a call. The text is
// used only when becoming busy; on the way back the caller sets the bar itself.
void EveFittings::setBusy(bool busy, const wxString& text) {
    busy_ = busy;
    for (auto* control : std::initializer_list<wxWindow*>{fetchButton, importButton, deleteButton, deleteAllButton,
                                                          charChoice})
        control->Enable(!busy);
    if (busy) statusbar->SetStatusText(text);
}

// Replaces the records and the tree only on success; after a failure the earlier fits stay shown
// and usable, together with the character they belong to.
void EveFittings::fetchFittings() {
    if (busy_) return;
    const auto character = activeCharacter();
    if (!character) {
        esiWindowsLog()->warn("Need at least one ESI character to fetch");
        statusbar->SetStatusText(_("Need at least one ESI character to fetch"));
        return;
    }
    setBusy(true, _("Fetching fits, please wait..."));
    // Held in a member because the notice must outlast this function and stay up until the
    // callback removes it.
    busyInfo = std::make_unique<wxBusyInfo>(_("Fetching fits, please wait..."), this);
    auto answer = std::make_shared<nlohmann::json>();
    runWebCall(
        this, [character = *character, answer] { *answer = Esi::getInstance().getFittings(character); },
        [this, character = *character, answer](std::exception_ptr failure) {
            // The notice goes before any message box of the fetch.
            busyInfo.reset();
            setBusy(false);
            statusbar->SetStatusText("");
            if (!failure) {
                // An answer that is not an array is treated as no fits, so the code that walks the
                // records can count on an array.
                fittings = answer->is_array() ? *answer : nlohmann::json::array();
                // Remembered next to the records because the user may choose another character
                // later; deletions must go to the one these fits came from.
                fittingsCharacter = character;
                populateSkillTree(fittings);
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const service::HttpConnectionError& e) {
                esiWindowsLog()->warn("{}", e.what());
                statusbar->SetStatusText(_(esifits::kConnectionError));
            } catch (const APIException& e) {
                esiWindowsLog()->warn("{}", e.what());
                try {
                    // Returns normally if it showed a notice; the bar is then left empty and the
                    // inner handler is not entered.
                    handleEsiError(e);
                } catch (const APIException&) {
                    // An answer the notice does not explain: the server's own words.
                    statusbar->SetStatusText(wxString::FromUTF8("Failed to fetch fits: " + esifits::answerText(e)));
                }
            } catch (const std::exception& e) {
                tellFailure(statusbar, failure, e);
            } catch (...) {
                ErrorHandler::HandleCurrentException();
            }
        });
}

// Rebuilds the tree from the records, with one node per ship and its fits below. It also runs
// after deletions with the same stored records: these are not edited, and the grouping is given
// Esi's fittings_deleted() beside them.
void EveFittings::populateSkillTree(const nlohmann::json& records) {
    fitTree->DeleteChildren(root);
    // The remembered item went with the deleted children, so its id must not be used again. Until
    // another fit is selected, recordOf finds nothing and import and delete do nothing.
    fitSelection = wxTreeItemId();
    const auto groups = esifits::groupFittings(records, Esi::getInstance().fittings_deleted(),
                                               [](int typeID) -> std::optional<std::string> {
                                                   auto item = morvast::db::getItem(typeID);
                                                   // An unknown ship type gives the grouping no name,
                                                   // and is only noted in the debug log.
                                                   if (!item) {
                                                       esiWindowsLog()->debug("Cannot find ship type id: {}", typeID);
                                                       return std::nullopt;
                                                   }
                                                   return item->name;
                                               });
    for (const auto& group : groups) {
        // Ship nodes get no data attached, which is how recordOf tells them from fits.
        const auto ship = fitTree->AppendItem(root, wxString::FromUTF8(group.shipName));
        for (const auto& record : group.fits)
            fitTree->AppendItem(ship, wxString::FromUTF8(record.value("name", std::string())), -1, -1,
                                new FitNodeData(record.dump()));
    }
}

// Gives the stored record of a fit node, or nullopt for an invalid id, a ship node or text that
// does not parse. Callers treat all three as nothing to act on.
std::optional<nlohmann::json> EveFittings::recordOf(const wxTreeItemId& node) const {
    if (!node.IsOk()) return std::nullopt;
    auto* data = dynamic_cast<FitNodeData*>(fitTree->GetItemData(node));
    if (!data) return std::nullopt;
    auto parsed = readJson(data->json, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Shows the items of the selected fit and makes it the target of import and delete. Selecting a
// ship node returns early, so the fit shown before stays both visible and the target.
void EveFittings::displayFit() {
    const auto node = fitTree->GetSelection();
    const auto record = recordOf(node);
    if (!record) return;
    std::vector<std::shared_ptr<morvast::Cargo>> rows;
    if (record->contains("items") && (*record)["items"].is_array())
        for (const auto& item : (*record)["items"]) {
            // The try block is inside the loop, so an unknown type or a malformed item is logged
            // and skipped while the remaining items still appear.
            try {
                auto type = morvast::db::getItem(item.value("type_id", 0));
                if (!type) throw std::runtime_error(fmt::format("no item type {}", item.value("type_id", 0)));
                rows.push_back(std::make_shared<morvast::Cargo>(type, item.value("quantity", 0LL)));
            } catch (const std::exception& e) {
                esiWindowsLog()->critical("Exception caught in displayFit: {}", e.what());
            }
        }
    // Set only once a record was found, so the buttons act on the fit in the view rather than on
    // whatever node is highlighted.
    fitSelection = node;
    fitView->show(std::move(rows));
}

void EveFittings::importFitting() {
    const auto record = recordOf(fitSelection);
    if (!record) return;
    try {
        // The record goes through the general import as JSON text, the same way as a fit from
        // another source, and the saved fits are then opened in the main window if there is one.
        auto result = service::Port::importFitFromBuffer(record->dump());
        if (auto* main = MainFrame::getInstanceIfAny()) openAfterImport(*main, result.saved);
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

void EveFittings::deleteFitting() {
    if (busy_) return;
    statusbar->SetStatusText("");
    const auto record = recordOf(fitSelection);
    if (!record) return;
    auto hull = morvast::db::getItem(record->value("ship_type_id", 0));
    // The format string is translated at run time, so fmt cannot check it while compiling and
    // needs fmt::runtime. A hull that is not found leaves the parentheses empty, as in "Name ()".
    const std::string question = fmt::format(fmt::runtime(_("Do you really want to delete {} ({}) from EVE?").utf8_string()),
                                             record->value("name", std::string()), hull ? hull->name : std::string());
    if (!service::uiBridge()->askYesNo(_("Confirm Delete").utf8_string(), question)) return;
    // The character whose fits the tree shows, whatever the choice says now.
    if (!fittingsCharacter) return;
    // Read before the call starts, so selecting another fit meanwhile does not change what is
    // deleted.
    const long long fittingID = record->value("fitting_id", 0LL);
    setBusy(true, _("Deleting fit, please wait..."));
    runWebCall(
        this, [character = *fittingsCharacter, fittingID] { Esi::getInstance().delFitting(character, fittingID); },
        [this](std::exception_ptr failure) {
            setBusy(false);
            statusbar->SetStatusText("");
            if (!failure) {
                // Rebuilding also resets fitSelection, so the view is emptied with it; otherwise
                // it would show a fit that the buttons no longer act on.
                populateSkillTree(fittings);
                fitView->show({});
                return;
            }
            try {
                std::rethrow_exception(failure);
            } catch (const APIException& e) {
                esiWindowsLog()->warn("{}", e.what());
                // Written first, so the reason is already in the bar while handleEsiError may be
                // showing its message box.
                statusbar->SetStatusText(wxString::FromUTF8("Failed to delete fit: " + esifits::esiErrorText(e)));
                try {
                    handleEsiError(e);
                } catch (...) {
                }
            } catch (const service::HttpConnectionError& e) {
                esiWindowsLog()->warn("{}", e.what());
                statusbar->SetStatusText(_(esifits::kConnectionError));
            } catch (const std::exception& e) {
                tellFailure(statusbar, failure, e);
            } catch (...) {
                ErrorHandler::HandleCurrentException();
            }
        });
}

void EveFittings::deleteAllFittings() {
    if (busy_) return;
    statusbar->SetStatusText("");
    if (!fittingsCharacter && !activeCharacter()) return;
    const int character = fittingsCharacter.value_or(*activeCharacter());
    auto sso = Esi::getInstance().getSsoCharacter(character);
    const std::string question = fmt::format("Do you really want to delete all fits from {} in EVE?",
                                             sso ? sso->characterName : std::string());
    // Declining still rebuilds the tree and empties the view, which also drops the current
    // selection.
    if (!service::uiBridge()->askYesNo("Confirm Delete", question)) {
        populateSkillTree(fittings);
        fitView->show({});
        return;
    }
    // Copied out so that the worker uses its own list and leaves the fittings member to the
    // callbacks.
    std::vector<long long> ids;
    for (const auto& record : fittings) ids.push_back(record.value("fitting_id", 0LL));
    auto result = std::make_shared<esifits::DeleteAllResult>();
    setBusy(true, "Deleting fits, please wait...");
    runWebCall(
        this,
        [character, ids, result] {
            *result = esifits::deleteAll(ids, [character](long long id) { Esi::getInstance().delFitting(character, id); });
        },
        [this, result](std::exception_ptr failure) {
            setBusy(false);
            // Without a status text this clears the waiting message.
            statusbar->SetStatusText(result->status ? wxString::FromUTF8(*result->status) : wxString());
            if (result->apiError) {
                try {
                    std::rethrow_exception(result->apiError);
                } catch (const APIException& e) {
                    esiWindowsLog()->warn("{}", e.what());
                    try {
                        handleEsiError(e);
                    } catch (...) {
                    }
                }
            }
            if (failure) {
                if (const auto told = esifits::ordinaryFailureText(failure)) {
                    esiWindowsLog()->warn("{}", *told);
                    statusbar->SetStatusText(wxString::FromUTF8(*told));
                } else {
                    try {
                        // Thrown again only to have an exception in flight, which
                        // HandleCurrentException needs.
                        std::rethrow_exception(failure);
                    } catch (...) {
                        ErrorHandler::HandleCurrentException();
                    }
                }
            }
            // Done on success and failure alike, since some fits may be gone even if a later
            // deletion failed.
            populateSkillTree(fittings);
            fitView->show({});
        });
}

}  // namespace altrix::gui
