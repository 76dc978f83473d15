/*
 * Builds the preference window from a list of page objects that outlives it: the list is a static
 * local, while the window and its panels are made anew for each showing. The constructor hands
 * each page a scrolled panel to fill and adds the panel to the listbook, then sizes the window to
 * its contents. OK and Escape both end in closeDialog.
 */
#include "gui/preferenceDialog.h"

#include "gui/bitmapLoader.h"

#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/listbook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include <algorithm>

namespace altrix::gui {

std::vector<std::unique_ptr<PreferenceView>>& PreferenceView::views() {
    static std::vector<std::unique_ptr<PreferenceView>> list;
    static bool builtins = false;
    if (!builtins) {
        // The flag is set before the call, since registering a page comes back into views(); set
        // afterwards, the call would repeat without end.
        builtins = true;
        registerBuiltinPreferencePages();
    }
    return list;
}

void PreferenceView::registerView(std::unique_ptr<PreferenceView> view) { views().push_back(std::move(view)); }

PreferenceDialog::PreferenceDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, wxString("altrix - ") + _("Preferences")) {
    wxIcon icon;
    icon.CopyFromBitmap(BitmapLoader::getBitmap("preferences_small", "gui"));
    if (icon.IsOk()) SetIcon(icon);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    listbook = new wxListbook(this, wxID_ANY);
    auto* images = new wxImageList(32, 32);
    listbook->AssignImageList(images);
    sizer->Add(listbook, 1, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 5);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddStretchSpacer();
    btnOK = new wxButton(this, wxID_OK, _("OK"));
    row->Add(btnOK, 0, wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);
    SetSizer(sizer);
    Centre();

    for (const auto& page : PreferenceView::views()) {
        auto* panel = new wxScrolledWindow(listbook);
        panel->SetScrollRate(15, 15);
        const wxBitmap image = page->getImage();
        int index = -1;
        // An index of -1 adds the page without an image.
        if (image.IsOk()) index = images->Add(image.ConvertToImage().Scale(32, 32, wxIMAGE_QUALITY_HIGH));
        // populatePanel also sets the page's title, so it has to run before AddPage reads it.
        page->populatePanel(panel);
        listbook->AddPage(panel, page->title, false, index);
    }

#ifdef __WXGTK__
    const int minWidth = 800;
#else
    const int minWidth = 650;
#endif
    const wxSize best = GetBestVirtualSize();
    // A best size of 500 × 700 becomes 650 × 700 outside GTK.
    SetSize(std::max(best.GetWidth(), minWidth), std::max(best.GetHeight(), 550));
    Layout();

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
            closeDialog(wxID_CANCEL);
            return;
        }
        event.Skip();
    });
    btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { closeDialog(wxID_OK); });
}

void PreferenceDialog::closeDialog(int code) {
    if (IsModal())
        EndModal(code);
    else
        Hide();
}

void showPreferences(wxWindow* parent) {
    PreferenceDialog dlg(parent);
    dlg.ShowModal();
}

}  // namespace altrix::gui
