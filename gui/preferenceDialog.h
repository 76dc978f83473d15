#pragma once
// The preference dialog and its page registry. Each page fills a scrolled panel that the
// dialog gives it every time the dialog opens, and stores its changes itself.

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxListbook;
class wxScrolledWindow;

namespace altrix::gui {

class PreferenceView {
public:
    virtual ~PreferenceView() = default;
    // The registered pages in display order; the built-in ones are registered on first use.
    static std::vector<std::unique_ptr<PreferenceView>>& views();
    // Appends a page instance to the registry.
    static void registerView(std::unique_ptr<PreferenceView> view);

    // Builds the page's controls on `panel` from the current settings and sets `title`.
    virtual void populatePanel(wxScrolledWindow* panel) = 0;
    // The page's 32 × 32 image; the null bitmap for none.
    virtual wxBitmap getImage() { return wxNullBitmap; }

    wxString title;
};

// Registers the built-in pages in their fixed order (done once).
void registerBuiltinPreferencePages();

class PreferenceDialog : public wxDialog {
public:
    explicit PreferenceDialog(wxWindow* parent);
    // OK, Escape and the close box: ends the modal loop (hides a dialog shown without one).
    void closeDialog(int code);
    wxListbook* listbook = nullptr;
    wxButton* btnOK = nullptr;
};

// Shows the preference dialog modally over `parent` and destroys it afterwards.
void showPreferences(wxWindow* parent);

}  // namespace altrix::gui
