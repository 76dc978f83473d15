/*
 * Moves UTF-8 text to and from the desktop clipboard and asks yes/no questions. Both text
 * functions hold the clipboard through a scope object that closes it on early returns and
 * exceptions alike. Failures and standard exceptions become false or an empty optional, so callers
 * need no handler for them.
 */
#include "gui/utils/clipboard.h"

#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/msgdlg.h>

namespace altrix::gui {
namespace {

auto clipboardLog() { return logging::get("gui.utils.clipboard"); }

// Closes an opened clipboard on every way out.
class OpenClipboard {
public:
    OpenClipboard() {
        // The clipboard object is shared and keeps this mode, so it is set before each opening.
        wxTheClipboard->UsePrimarySelection(false);
        open_ = wxTheClipboard->Open();
    }
    ~OpenClipboard() {
        // Only a clipboard that was opened here is closed.
        if (open_) wxTheClipboard->Close();
    }
    // A copy would close the same clipboard a second time.
    OpenClipboard(const OpenClipboard&) = delete;
    OpenClipboard& operator=(const OpenClipboard&) = delete;
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

}  // namespace

bool toClipboard(const std::string& text) {
    try {
        OpenClipboard clipboard;
        if (!clipboard.isOpen()) {
            clipboardLog()->debug("Failed to open clipboard for writing");
            return false;
        }
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        return wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    } catch (const std::exception& e) {
        clipboardLog()->warn("Error writing to clipboard: {}", e.what());
        return false;
    }
}

std::optional<std::string> fromClipboard() {
    try {
        OpenClipboard clipboard;
        if (!clipboard.isOpen()) {
            clipboardLog()->debug("Failed to open clipboard for reading");
            return std::nullopt;
        }
        wxTextDataObject data;
        // A clipboard that holds only an image, for example, ends here with no text.
        if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || !wxTheClipboard->GetData(data)) {
            clipboardLog()->debug("Clipboard open but no CLIPBOARD data available");
            return std::nullopt;
        }
        return data.GetText().utf8_string();
    } catch (const std::exception& e) {
        clipboardLog()->warn("Error reading from clipboard: {}", e.what());
        return std::nullopt;
    }
}

bool YesNoDialog(const std::string& question, const std::string& caption) {
    wxMessageDialog dialog(nullptr, wxString::FromUTF8(question), wxString::FromUTF8(caption),
                           wxYES_NO | wxICON_QUESTION);
    return dialog.ShowModal() == wxID_YES;
}

}  // namespace altrix::gui
