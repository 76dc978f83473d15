#pragma once
// The ship browser's list: a scrolling stack of rows as wide as the pane (`AXListPane`), the
// browser's version of it with a loading animation and the active fit's row kept in view
// (`AXWidgetsContainer`), and the plain message row (`AXStaticText`).
//
// The pane keeps the heights of its rows, not a window per row: a row's window is made when
// the row scrolls into view and destroyed when it leaves it, so that a list of tens of
// thousands of fits is built, scrolled and rebuilt as fast as one of a dozen. A row window that
// holds the mouse or the keyboard focus (a press or a drag under way, its name editor open)
// stays made until it lets go. A click gives the row the keyboard focus; from the focused row,
// Tab and Shift+Tab go to the next and previous row, Home and End to the first and last, Page
// Up and Page Down a page of rows on, through the whole list, each row scrolled into view as it
// takes the focus. When the list is listed anew while a row has the keys (a fit renamed, deleted
// or added), they stay with that row wherever it now is, or go to the next row (the previous one
// at the end) when it is gone. When none of its rows is listed any more (the only one deleted,
// another list shown), the list keeps the keys: its first row in view takes them, and a list
// without rows holds them itself, from where Tab and Shift+Tab go on to the window's fields.

#include "gui/builtinShipBrowser/listKeys.h"
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

class LoadAnimation;

// The kind of a row window: 1 ship group, 2 ship, 3 fit, -1 anything else.
int rowType(const wxWindow* row);

class AXListPane : public wxScrolledWindow {
public:
    // Makes the window of row `index` as a child of `pane`.
    using RowMaker = std::function<wxWindow*(AXListPane* pane, std::size_t index)>;

    explicit AXListPane(wxWindow* parent);

    // Lists rows of these heights (pixels), one under the other; the windows of those in view
    // are made by `make` at the next RefreshList (and whenever the view moves), which also gives
    // row `focusTo` (if any) the keyboard focus. `keysStay`: the keys were in the list, and
    // where no row takes them the list keeps them (SetFocus).
    void SetRows(std::vector<int> heights, RowMaker make, std::optional<std::size_t> focusTo = std::nullopt,
                 bool keysStay = false);
    // Destroys every row window, lists no row and scrolls back to the top.
    void RemoveAllChildren();
    // Sizes the list, brings the selected row (if any) into view and places the windows of
    // the rows in view at the pane's width; `doRefresh` repaints them. The row to take the focus
    // after SetRows takes it, scrolled into view (else the list, when the keys stay in it).
    void RefreshList(bool doRefresh = false, bool doFocus = false);
    // The row that must be in view after the list is laid out, if any.
    virtual std::optional<std::size_t> SelectedRow() const { return std::nullopt; }

    // Scrolls the least that shows the whole row (as far as the view is high).
    void ScrollRowIntoView(std::size_t index);
    void ScrollChildIntoView(wxWindow* row);
    // Scrolls the row into view and answers its window (none past the end).
    wxWindow* ShowRow(std::size_t index);
    // Gives the keyboard focus to the row, scrolled into view; false past the end or when the
    // row takes no focus.
    bool FocusRow(std::size_t index);
    // The pane handed the focus gives it to a row: the one that had it last while it is in
    // view, else the first row in view. Without rows the pane keeps it.
    void SetFocus() override;
    // How many rows Page Up and Page Down move the focus from this row.
    std::size_t pageRows(std::size_t index) const;
    // The row that has the keys: the one that holds the focus (itself or its name editor), or,
    // while the window is not active (a dialog over it, another program's window in front), the
    // one that had it when the window let go of it. None while a window outside the list has them.
    std::optional<std::size_t> keyedRow() const;

    std::size_t rowCount() const { return heights_.size(); }
    // The row's rectangle in the pane's client coordinates (it may lie outside the view).
    wxRect rowRect(std::size_t index) const;
    // The row's window, none while the row is not in view.
    wxWindow* rowWindow(std::size_t index) const { return index < windows_.size() ? windows_[index] : nullptr; }
    std::optional<std::size_t> indexOf(const wxWindow* row) const;
    // The row windows now made, top to bottom.
    const std::vector<wxWindow*>& rows() const { return made_; }
    int itemsHeight = 1;

    // Every move of the view (the program's, the scroll bar's, the keys' and the wheel's)
    // places the rows anew.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

protected:
    void DoScroll(int x, int y) override;

private:
    // Makes the windows of the rows in view, destroys those of the rows out of view and places
    // the rest.
    void placeRows(bool refresh);
    bool keepsWindow(wxWindow* row) const;
    void OnLineScroll(wxScrollWinEvent& event);
    void OnThumbRelease(wxScrollWinEvent& event);
    void OnRowKey(wxKeyEvent& event);
    void OnRowLeftDown(wxMouseEvent& event);
    void OnRowFocus(wxFocusEvent& event);
    void OnRowKillFocus(wxFocusEvent& event);
    void OnPaneFocus(wxFocusEvent& event);
    // The row the pane hands the focus to, made and in view; none without rows.
    wxWindow* focusTarget();
    bool inView(std::size_t index) const;

    std::vector<int> heights_;
    std::vector<int> tops_;  // the top of each row, then the height of the whole list
    std::vector<wxWindow*> windows_;
    std::vector<wxWindow*> made_;
    std::vector<std::size_t> madeRows_;  // the rows of made_, in the same order
    RowMaker make_;
    bool placing_ = false;
    std::optional<std::size_t> lastFocused_;  // the row that had the keyboard focus last
    // A row had the focus last among the windows of this top-level window.
    bool keysInList_ = false;
    std::optional<std::size_t> focusTo_;  // the row that takes the focus at the next RefreshList
    bool keysStay_ = false;               // the list keeps the keys at the next RefreshList
};

class AXWidgetsContainer : public AXListPane {
public:
    explicit AXWidgetsContainer(wxWindow* parent);
    // Lists the rows; their windows are made as they come into view. The keys stay with the
    // row that has them (by the fit, ship or group it shows), or go to the next one listed, or
    // stay in the list when none of its rows is listed any more.
    void SetRowInfos(std::vector<RowInfo> rows, RowMaker make);
    const std::vector<RowInfo>& rowInfos() const { return infos_; }
    // The listed fit's new name (a rename made anywhere), for the row made afterwards.
    void fitRenamed(int fitID, const std::string& name);
    // Shows the loading animation centred in the pane and starts it; false stops and hides it.
    void ShowLoading(bool mode = true);
    // At the fit stages: the fit whose name editor opens next, else the active fit.
    std::optional<std::size_t> SelectedRow() const override;
    LoadAnimation* anim = nullptr;

private:
    std::vector<RowInfo> infos_;
};

// The height of a row of the browser's list of this kind in a pane of this height.
int rowHeight(const RowInfo& row, int paneHeight);
// What tells the row from the others listed: its kind with its fit, ship or group.
RowIdentity rowIdentity(const RowInfo& row);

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
