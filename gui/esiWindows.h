#pragma once
// The windows around the game's web API: the sign-on dialog, the sign-on characters window, the
// fit upload window, the game-server fittings browser, and the notice that explains a web API
// error. Every web API call runs on a worker (with the network's time-outs); the window shows
// that it is busy until the answer is back on the main thread.

#include "gui/auxWindow.h"
#include "gui/display.h"

#include <nlohmann/json.hpp>
#include <wx/busyinfo.h>
#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxStatusBar;
class wxTextCtrl;

namespace morvast {
class Cargo;
}

namespace altrix::service {
class APIException;
}

namespace altrix::gui {

class SsoLogin;

// The host of the page that shows the login token after a login on the main server.
extern const char* const kTokenPageHost;

// The web API error notice: an invalid token offers the sign-on characters window, a time-out
// is explained; any other error is thrown again.
void handleEsiError(const service::APIException& error);

// Runs `work` on a worker thread; `done` gets its failure (null on success) on the main thread,
// only while `window` still exists.
void runWebCall(wxWindow* window, std::function<void()> work, std::function<void(std::exception_ptr)> done);

class SsoLoginDialog : public wxDialog {
public:
    SsoLoginDialog(wxWindow* parent, const std::string& serverName, bool startLocalServer = true);
    ~SsoLoginDialog() override;
    std::string pastedText() const;

    wxTextCtrl* ssoInfoCtrl = nullptr;
    wxButton* okBtn = nullptr;
    // The login address opened in the browser.
    std::string loginUri;

private:
    void cleanup();
    void onLogin(SsoLogin& event);
    bool cleaned_ = false;
    wxWindow* listened_ = nullptr;
};

// One entry per sign-on character: its display text and record identifier.
struct SsoCharacterEntry {
    std::string display;
    int id;
};
std::vector<SsoCharacterEntry> ssoCharacterEntries();

class SsoCharacterMgmt : public AuxiliaryFrame<SsoCharacterMgmt> {
public:
    explicit SsoCharacterMgmt(wxWindow* parent);
    ~SsoCharacterMgmt() override;
    void popCharList();
    void addChar();
    void delChar();
    void ssoLogin(SsoLogin& event);

    wxListCtrl* lcCharacters = nullptr;
    wxButton* addButton = nullptr;
    wxButton* deleteButton = nullptr;
    std::vector<int> rowIDs;

private:
    wxWindow* mainFrame_ = nullptr;
};

class ExportToEve : public AuxiliaryFrame<ExportToEve> {
public:
    explicit ExportToEve(wxWindow* parent);
    void exportFitting();
    std::optional<int> activeCharacter() const;
    bool busy() const { return busy_; }

    wxChoice* charChoice = nullptr;
    wxButton* exportButton = nullptr;
    wxCheckBox* exportChargesCb = nullptr;
    wxCheckBox* exportImplantsCb = nullptr;
    wxCheckBox* exportBoostersCb = nullptr;
    wxStatusBar* statusbar = nullptr;
    std::vector<int> charIDs;

private:
    // Shows the message (with "ERROR" or nothing in the flag field) whole: the window is
    // widened for it, as far as its display allows.
    void tell(const wxString& message, const wxString& flag = wxString());
    void widenFor(const wxString& text);
    bool busy_ = false;
};

// The items of one fit as cargo rows.
class FitView : public Display {
public:
    explicit FitView(wxWindow* parent);
    void show(std::vector<std::shared_ptr<morvast::Cargo>> cargo);
    std::vector<std::shared_ptr<morvast::Cargo>> cargo;
};

class EveFittings : public AuxiliaryFrame<EveFittings> {
public:
    explicit EveFittings(wxWindow* parent);
    void updateCharList();
    std::optional<int> activeCharacter() const;
    void fetchFittings();
    void populateSkillTree(const nlohmann::json& records);
    void displayFit();
    void importFitting();
    void deleteFitting();
    void deleteAllFittings();
    bool busy() const { return busy_; }
    // The fitting record of a fit node, none for any other node.
    std::optional<nlohmann::json> recordOf(const wxTreeItemId& node) const;

    wxChoice* charChoice = nullptr;
    wxButton* fetchButton = nullptr;
    wxButton* importButton = nullptr;
    wxButton* deleteButton = nullptr;
    wxButton* deleteAllButton = nullptr;
    wxTreeCtrl* fitTree = nullptr;
    wxTreeItemId root;
    FitView* fitView = nullptr;
    wxStatusBar* statusbar = nullptr;
    std::vector<int> charIDs;
    nlohmann::json fittings = nlohmann::json::array();
    // The sign-on character whose fits the tree shows: every import and deletion acts for it.
    std::optional<int> fittingsCharacter;
    wxTreeItemId fitSelection;
    // The busy notice over the window while a fetch runs.
    std::unique_ptr<wxBusyInfo> busyInfo;

private:
    void setBusy(bool busy, const wxString& text = wxString());
    bool busy_ = false;
};

}  // namespace altrix::gui
