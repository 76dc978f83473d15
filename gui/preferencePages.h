#pragma once
// The built-in preference pages (their controls are public for the window tests).

#include "gui/preferenceDialog.h"

#include "gui/preferenceSettings.h"

#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxHyperlinkCtrl;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;
class wxFileDialog;
class wxSizer;

namespace altrix::service {
class SettingsWrapper;
}

namespace altrix::gui {

class AXGeneralPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    std::vector<wxCheckBox*> checks;  // in the order of prefs::generalChecks()
    wxChoice* chLang = nullptr;       // none when no interface language is available
    wxHyperlinkCtrl* hlTranslations = nullptr;
    wxStaticText* stLangDisabled = nullptr;
    wxChoice* chDataLang = nullptr;
    wxRadioBox* rbAddLabels = nullptr;
};

class AXNetworkPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxCheckBox* cbEnableNetwork = nullptr;
    wxCheckBox* cbEve = nullptr;
    wxCheckBox* cbPricing = nullptr;
    wxCheckBox* cbUpdate = nullptr;
    wxChoice* chProxyType = nullptr;
    wxTextCtrl* editProxySettingsAddr = nullptr;
    wxTextCtrl* editProxySettingsPort = nullptr;
    wxTextCtrl* editProxySettingsLogin = nullptr;
    wxTextCtrl* editProxySettingsPassword = nullptr;
    wxStaticText* stPSAutoDetected = nullptr;
    wxButton* btnApply = nullptr;
    prefs::ProxyPending pending;
    bool changed = false;

private:
    void enableProxyFields(bool on);
    std::vector<wxWindow*> proxyFields_;
};

class AXHTMLExportPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    // Shows the page's path as a link that opens it, or without one what the export does
    // instead, as plain text.
    void showPath(const std::string& path);
    wxHyperlinkCtrl* stPath = nullptr;
    wxStaticText* stNoPath = nullptr;
    wxButton* fileSelectButton = nullptr;
    wxCheckBox* exportMinimal = nullptr;
    wxFileDialog* dirDialog = nullptr;
};

// A page of radio boxes in rows, each writing its choice's index to its key at once.
class RadioGridPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    std::vector<wxRadioBox*> boxes;  // in row order

protected:
    virtual const prefs::RadioRows& rows() const = 0;
    virtual std::vector<wxString> choices() const = 0;
    virtual wxString pageTitle() const = 0;
    virtual wxString note() const = 0;
    virtual service::SettingsWrapper& settings() const = 0;
    virtual int fallback() const = 0;
    int noteBorder = 5;
};

class AXContextMenuPref : public RadioGridPref {
public:
    wxBitmap getImage() override;

protected:
    const prefs::RadioRows& rows() const override { return prefs::contextMenuRows(); }
    std::vector<wxString> choices() const override;
    wxString pageTitle() const override;
    wxString note() const override;
    service::SettingsWrapper& settings() const override;
    int fallback() const override { return 1; }
};

class AXStatViewPref : public RadioGridPref {
public:
    AXStatViewPref() { noteBorder = 3; }
    wxBitmap getImage() override;

protected:
    const prefs::RadioRows& rows() const override { return prefs::statViewRows(); }
    std::vector<wxString> choices() const override;
    wxString pageTitle() const override;
    wxString note() const override;
    service::SettingsWrapper& settings() const override;
    int fallback() const override { return 2; }
};

class AXUpdatePref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxCheckBox* suppressPrerelease = nullptr;
    wxStaticText* versionTitle = nullptr;  // null without a suppressed release
    wxButton* resetButton = nullptr;
    wxButton* downloadButton = nullptr;
    wxSizer* versionSizer = nullptr;
    // The release page of a release tag.
    static std::string releaseAddress(const std::string& tag);
};

class AXFittingEnginePref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxCheckBox* cbGlobalForceReload = nullptr;
    wxCheckBox* cbStrictSkillLevels = nullptr;
    wxStaticText* spool_up_label = nullptr;
    wxTextCtrl* spoolup_value = nullptr;
};

class AXEsiPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxCheckBox* enforceJwtExpiration = nullptr;
    wxCheckBox* ssoMode = nullptr;
    wxChoice* chESIserver = nullptr;
    // True while a server switch runs on its worker.
    bool switching = false;
};

class AXMarketPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxTextCtrl* intDelay = nullptr;
    wxCheckBox* cbMarketShortcuts = nullptr;
    wxChoice* chPriceSource = nullptr;
    wxChoice* chPriceSystem = nullptr;
    std::vector<wxCheckBox*> totalChecks;  // in the order of prefs::priceTotalChecks()
    std::vector<wxRadioBox*> metaRadios;   // in the order of prefs::metaRuleRadios()
};

// The "Database" page: where the data lives, and the clean-ups of saved data.
class AXDatabasePref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxCheckBox* cbsaveInRoot = nullptr;
    wxTextCtrl* inputUserPath = nullptr;
    wxTextCtrl* inputFitDB = nullptr;
    wxTextCtrl* inputGameDB = nullptr;
    wxButton* btnDeleteDamagePatterns = nullptr;
    wxButton* btnDeleteTargetProfiles = nullptr;
    wxButton* btnPrices = nullptr;
};

// The "Logging" page: the log and certificate files and the debug state, shown only.
class AXLoggingPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    wxTextCtrl* inputLogPath = nullptr;
    wxTextCtrl* certPath = nullptr;
    wxCheckBox* cbdebugEnabled = nullptr;
    wxButton* btnDump = nullptr;
};

// The registered page of a class, or null.
template <class Page>
Page* preferencePage() {
    for (const auto& view : PreferenceView::views())
        if (auto* page = dynamic_cast<Page*>(view.get())) return page;
    return nullptr;
}

}  // namespace altrix::gui
