#pragma once
// The dialog that announces a newer release: its notes as a page, the download button, and the
// choice to skip this release in later checks.

#include "gui/releaseNotes.h"

#include <nlohmann/json.hpp>
#include <wx/dialog.h>

class wxCheckBox;
class wxWebView;

namespace altrix::service {
class ReleaseVersion;
}

namespace altrix::gui {

class UpdateDialog : public wxDialog {
public:
    UpdateDialog(wxWindow* parent, const nlohmann::json& release, const service::ReleaseVersion& version,
                 release::Links links = {});

    // The check box: remembers the release's tag as the one to skip, or forgets it.
    void SuppressChange(bool checked);
    // Opens the release page of the shown tag and closes the dialog.
    void OnDownload();

    // Whether a page has loaded.
    bool loaded() const { return loaded_; }
    // The page shown, and the addresses handed to the web browser.
    std::string page;
    std::string tag;
    // The notes' page; none when the web page module could not be loaded.
    wxWebView* browser = nullptr;
    wxCheckBox* suppressCheckbox = nullptr;

private:
    // A click on a link: web addresses go to the user's browser; the page never navigates
    // (false stops the navigation).
    bool OnNavigating(const std::string& url);
    static void OnNewWindow(const std::string& url);
    release::Links links_;
    bool loaded_ = false;
};

// Shows the dialog modally over the main window.
void ShowUpdateBox(wxWindow* parent, const nlohmann::json& release, const service::ReleaseVersion& version);

}  // namespace altrix::gui
