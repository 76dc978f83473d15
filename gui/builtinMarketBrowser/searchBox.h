#pragma once
// The self-drawn search field: a text edit box between a search button and a cancel button,
// drawn on a gradient with a separator line along the bottom. Its users bind its own four
// events on the field itself (they do not travel to parent windows): text typed, Enter,
// search button and cancel button.

#include "gui/builtinMarketBrowser/searchBoxLogic.h"
#include "gui/globalEvents.h"

#include <wx/bitmap.h>
#include <wx/geometry.h>
#include <wx/window.h>

#include <utility>

class wxTextCtrl;
class wxFocusEvent;

namespace altrix::gui {

wxDECLARE_EVENT(TextTyped, PlainEvent);
wxDECLARE_EVENT(TextEnter, PlainEvent);
wxDECLARE_EVENT(SearchButton, PlainEvent);
wxDECLARE_EVENT(CancelButton, PlainEvent);

class AXSearchBox : public wxWindow {
public:
    AXSearchBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& value = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, 24), long style = 0);

    // --- the text, forwarded to the edit box
    void Clear();
    void Focus();
    void SetValue(const wxString& value);     // raises TextTyped
    void ChangeValue(const wxString& value);  // does not
    wxString GetValue() const;
    wxString GetLineText(long lineNo) const;

    // --- the buttons
    void SetSearchBitmap(const wxBitmap& bitmap);
    void SetCancelBitmap(const wxBitmap& bitmap);
    // Visibility flags only: the layout follows at the next resize.
    void ShowSearchButton(bool show = true) { isSearchButtonVisible = show; }
    void ShowCancelButton(bool show = true) { isCancelButtonVisible = show; }
    bool IsSearchButtonVisible() const { return isSearchButtonVisible; }
    bool IsCancelButtonVisible() const { return isCancelButtonVisible; }
    void SetDescriptiveText(const wxString& text) { descriptiveText = text; }
    wxString GetDescriptiveText() const { return descriptiveText; }

    // --- geometry
    std::pair<wxPoint2DDouble, wxPoint2DDouble> GetButtonsPos() const;
    // From the images (0 x 0 without one), shown or not.
    std::pair<wxSize, wxSize> GetButtonsSize() const;
    using wxWindow::HitTest;
    // Strictly inside the area whose top-left corner is `target`.
    static bool HitTest(wxPoint2DDouble target, wxPoint2DDouble position, wxSize area);

    bool isSearchButtonVisible = false;
    bool isCancelButtonVisible = false;
    wxString descriptiveText = "Search";
    wxBitmap searchBitmap, cancelBitmap;
    int padding = 4;
    wxTextCtrl* EditBox = nullptr;
    // Which buttons are held down (for tests and painting).
    const searchbox::Presses& presses() const { return presses_; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnEditSetFocus(wxFocusEvent& event);
    void OnEditKillFocus(wxFocusEvent& event);
    void OnEditKeyDown(wxKeyEvent& event);
    void OnEditText(wxCommandEvent& event);
    void OnEditEnter(wxCommandEvent& event);
    void post(wxEventType type);
    void updateLayout();
    searchbox::Presses::Areas areas() const;

    wxBitmap searchShadow_, cancelShadow_, background_;
    bool resized_ = true;
    searchbox::Layout layout_;
    searchbox::Presses presses_;
};

// The field of the market browser (also used by the implant picker and the attribute override
// editor): search image "fsearch_small", cancel image "fit_delete_small", both buttons shown.
class SearchBox : public AXSearchBox {
public:
    explicit SearchBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& value = wxEmptyString,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(-1, 24), long style = 0);
};

}  // namespace altrix::gui
