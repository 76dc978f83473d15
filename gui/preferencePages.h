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

namespace altrix::gui {

class AXGeneralPref : public PreferenceView {
public:
    void populatePanel(wxScrolledWindow* panel) override;
    wxBitmap getImage() override;
    std::vector<wxCheckBox*> checks;  // in the order of prefs::generalChecks()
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
    void setPathLinkCtrlValues(const std::string& path);
    wxHyperlinkCtrl* stPath = nullptr;
    wxButton* fileSelectButton = nullptr;
    wxCheckBox* exportMinimal = nullptr;
    wxFileDialog* dirDialog = nullptr;
};

// The registered page of a class, or null.
template <class Page>
Page* preferencePage() {
    for (const auto& view : PreferenceView::views())
        if (auto* page = dynamic_cast<Page*>(view.get())) return page;
    return nullptr;
}

}  // namespace altrix::gui
