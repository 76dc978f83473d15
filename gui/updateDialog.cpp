/*
 * Shows the notes of a newer release in a modal dialog and remembers whether to skip it. The
 * constructor turns the release's JSON into a page, hands it to a web view with hooks back into
 * the dialog, and clears any stored skip. The hooks keep the view on that page and pass accepted
 * links to the user's browser. The check box writes the stored skip directly, so the way the
 * dialog is closed does not matter to it.
 */
#include "gui/updateDialog.h"

#include "gui/webPageLoader.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "service/update.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/statline.h>
#include <wx/webview.h>  // the class only: its library is the web page module's
#include <wx/wx.h>

namespace altrix::gui {
namespace {

auto updateDialogLog() { return logging::get("gui.updateDialog"); }

// A missing key or a value that is no string, such as null, gives an empty string instead of an
// exception.
std::string text(const nlohmann::json& release, const char* key) {
    auto found = release.find(key);
    return found != release.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

UpdateDialog::UpdateDialog(wxWindow* parent, const nlohmann::json& release, const service::ReleaseVersion& version,
                           release::Links links)
    : wxDialog(parent, wxID_ANY, "altrix: " + wxString::FromUTF8(text(release, "tag_name")) + " " + _("Update Available"),
               wxDefaultPosition, wxSize(550, 450)),
      tag(text(release, "tag_name")),
      links_(std::move(links)) {
    // Reads links_, because the parameter links has already been moved from.
    page = release::releasePage(tag, text(release, "published_at"), version.is_prerelease(), text(release, "body"), links_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    WebPageHooks hooks;
    hooks.navigating = [this](const std::string& url) { return OnNavigating(url); };
    hooks.newWindow = [](const std::string& url) { OnNewWindow(url); };
    hooks.loaded = [this] { loaded_ = true; };
    browser = makeWebPage(this, page, hooks);
    // Without a web view the dialog still offers the check box and the download.
    if (browser) sizer->Add(browser, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    suppressCheckbox = new wxCheckBox(this, wxID_ANY, _("Don't remind me again for this release"));
    sizer->Add(suppressCheckbox, 0, wxALL, 5);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* download = new wxButton(this, wxID_ANY, _("Download"));
    buttons->Add(download, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    auto* close = new wxButton(this, wxID_CLOSE);
    buttons->Add(close, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);
    SetSizer(sizer);
    Layout();
    CentreOnParent();

    suppressCheckbox->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { SuppressChange(event.IsChecked()); });
    download->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDownload(); });
    close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); });
    // Showing the dialog forgets an earlier skip.
    service::UpdateSettings::getInstance().set("version", nullptr);
}

void UpdateDialog::SuppressChange(bool checked) {
    service::UpdateSettings::getInstance().set("version", checked ? nlohmann::json(tag) : nlohmann::json(nullptr));
}

// The tag is appended without a separator, so links_.release has to end with whatever belongs
// before it. EndModal is valid only while the dialog runs modally, hence the Close for the other
// case.
void UpdateDialog::OnDownload() {
    service::uiBridge()->openInBrowser(links_.release + tag);
    if (IsModal())
        EndModal(wxID_OK);
    else
        Close();
}

// True lets the view load the address, false cancels it. A web link is opened outside and
// cancelled; a link that opensInBrowser refuses is cancelled and logged.
bool UpdateDialog::OnNavigating(const std::string& url) {
    updateDialogLog()->debug("Release notes navigate to '{}' (page loaded: {})", url, loaded_);
    // The notes are loaded as a page without address; the notes hold no link of that kind
    // (only web links are kept), so every other navigation is a click on a link.
    if (url.empty() || url == "about:blank") return true;
    if (release::opensInBrowser(url))
        service::uiBridge()->openInBrowser(url);
    else
        updateDialogLog()->info("Not opening a link of the release notes that is no web address");
    return false;
}

// Links that ask for a new window come here instead of OnNavigating; refused ones are dropped
// without a log line.
void UpdateDialog::OnNewWindow(const std::string& url) {
    if (release::opensInBrowser(url)) service::uiBridge()->openInBrowser(url);
}

void ShowUpdateBox(wxWindow* parent, const nlohmann::json& release, const service::ReleaseVersion& version) {
    UpdateDialog dialog(parent, release, version);
    dialog.ShowModal();
}

}  // namespace altrix::gui
