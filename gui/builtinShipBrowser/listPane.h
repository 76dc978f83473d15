#pragma once
// The ship browser's list: a scrolling stack of row windows as wide as the pane
// (`AXListPane`), the browser's version of it with a loading animation and the active fit's
// row kept in view (`AXWidgetsContainer`), and the plain message row (`AXStaticText`).

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <vector>

namespace altrix::gui {

class LoadAnimation;

// The kind of a row window: 1 ship group, 2 ship, 3 fit, -1 anything else.
int rowType(const wxWindow* row);

class AXListPane : public wxScrolledWindow {
public:
    explicit AXListPane(wxWindow* parent);

    // Appends the row (made a child of the pane); it is placed at the next RefreshList.
    void AddWidget(wxWindow* row);
    // Destroys every row and scrolls back to the top.
    void RemoveAllChildren();
    // Places the rows one under the other at the pane's width.
    void RefreshList(bool doRefresh = false, bool doFocus = false);
    virtual bool IsWidgetSelectedByContext(std::size_t index) const;
    void ScrollChildIntoView(wxWindow* row);

    const std::vector<wxWindow*>& rows() const { return widgets_; }
    int itemsHeight = 1;

protected:
    std::vector<wxWindow*> widgets_;

private:
    void OnLineScroll(wxScrollWinEvent& event);
    void OnThumbRelease(wxScrollWinEvent& event);
};

class AXWidgetsContainer : public AXListPane {
public:
    explicit AXWidgetsContainer(wxWindow* parent);
    // Shows the loading animation centred in the pane and starts it; false stops and hides it.
    void ShowLoading(bool mode = true);
    bool IsWidgetSelectedByContext(std::size_t index) const override;
    LoadAnimation* anim = nullptr;
};

// The message row: one centred line of text.
class AXStaticText : public wxPanel {
public:
    AXStaticText(wxWindow* parent, const wxString& label);
    int GetType() const { return -1; }
    wxString text() const;

private:
    wxWindow* label_ = nullptr;
};

}  // namespace altrix::gui
