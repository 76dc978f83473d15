/*
 * Shows entries as a table whose columns are objects that supply the contents, while this code
 * keeps the list control in step with them. An update first matches the number of rows to the
 * entries, then rewrites cells through a small adapter, Surface, and lastly adjusts the column
 * widths. activeColumns, columnsMinWidth and the control's own columns are addressed by the same
 * index. The rest covers finding the cell under a point, selection, limits on dragging column
 * edges, and context menus.
 */
#include "gui/display.h"

#include "gui/bitmapLoader.h"
#include "gui/mainFrame.h"

#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/time.h>
#include <wx/settings.h>

namespace altrix::gui {

// The remembered index is a position in this image list, so it holds only as long as no image is
// removed or reordered.
int CachingImageList::GetImageIndex(const std::string& name, const std::string& location) {
    auto key = std::make_pair(name, location);
    if (auto it = map_.find(key); it != map_.end()) return it->second;
    wxBitmap bitmap = BitmapLoader::getBitmap(name, location);
    if (!bitmap.IsOk()) return -1;
    int index = Add(bitmap);
    map_[key] = index;
    return index;
}

// The list control seen as the rows and cells the refresh rules work on.
class Display::Surface : public ListSurface {
public:
    explicit Surface(Display& list) : list_(list) {}
    long rowCount() const override { return list_.GetItemCount(); }
    // The index equal to the current count is one past the last row, so the new row goes to the
    // end.
    void appendRow() override { list_.InsertItem(list_.GetItemCount(), wxString()); }
    void deleteRow(long row) override { list_.DeleteItem(row); }
    void deleteAllRows() override { list_.DeleteAllItems(); }
    void repaint() override { list_.Refresh(); }
    CellContent cell(long row, int column) const override {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(column);
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE);
        list_.GetItem(item);
        CellContent content;
        content.text = item.GetText().utf8_string();
        content.image = item.GetImage();
        // The control keeps one background per row, so cells of a row report the same colour
        // whatever their column. Without a colour of its own the background stays at its default
        // value.
        wxColour bg = list_.GetItemBackgroundColour(row);
        if (bg.IsOk()) content.background = {bg.Red(), bg.Green(), bg.Blue(), true};
        return content;
    }
    // An absent text or image means "leave as it is": only the parts named in the mask are
    // changed, so a new image does not wipe the text.
    void writeCell(long row, int column, const std::optional<std::string>& text, std::optional<int> image) override {
        wxListItem item;
        item.SetId(row);
        item.SetColumn(column);
        long mask = 0;
        if (text) {
            mask |= wxLIST_MASK_TEXT;
            item.SetText(wxString::FromUTF8(*text));
        }
        if (image) {
            mask |= wxLIST_MASK_IMAGE;
            item.SetImage(*image);
        }
        item.SetMask(mask);
        list_.SetItem(item);
    }
    // The column is ignored because the colour applies to the whole row; when several columns
    // write one, the last write stands.
    void writeBackground(long row, int, const CellColour& colour) override {
        list_.SetItemBackgroundColour(row, colour.valid ? wxColour(colour.r, colour.g, colour.b) : wxNullColour);
    }
    void setRowData(long row, long data) override { list_.SetItemData(row, data); }

private:
    Display& list_;
};

Display::Display(wxWindow* parent, const std::vector<std::string>& columnSpecs, wxSize size, long style)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, size, wxLC_REPORT | style),
      imageList(std::make_unique<CachingImageList>(16, 16)),
      mainFrame(MainFrame::getInstanceIfAny()),
      surface_(std::make_unique<Surface>(*this)) {
    EnableSystemTheme(false);
    // SetImageList does not take ownership, unlike AssignImageList; imageList stays the owner.
    SetImageList(imageList.get(), wxIMAGE_LIST_SMALL);
    Bind(wxEVT_LIST_COL_END_DRAG, &Display::resizeChecker, this);
    Bind(wxEVT_LIST_COL_BEGIN_DRAG, &Display::resizeSkip, this);
    // The built-in column kinds are registered before the loop below builds columns from their
    // specs.
    ViewColumn::registerBuiltins();
    for (const auto& spec : columnSpecs) insertColumnBySpec(static_cast<int>(activeColumns.size()), spec);
}

// Members are destroyed before the wxListCtrl base, so the control must let go of the image list
// first or it would be left with a dangling pointer.
Display::~Display() { SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void Display::appendColumnBySpec(const std::string& spec) { insertColumnBySpec(GetColumnCount(), spec); }

void Display::insertColumnBySpec(int index, const std::string& spec) {
    addColumn(index, ViewColumn::build(spec, this));
    // Read after addColumn, when the control has the column and its starting width. resizeChecker
    // uses these widths as lower limits.
    columnsMinWidth.push_back(GetColumnWidth(index));
}

// Takes ownership of the column. The reference `col` stays valid after the move, since only the
// pointer moves and not the object.
void Display::addColumn(int index, std::unique_ptr<ViewColumn> column) {
    ViewColumn& col = *column;
    activeColumns.push_back(std::move(column));
    wxListItem info;
    info.SetMask(col.mask | wxLIST_MASK_FORMAT | wxLIST_MASK_TEXT | (col.imageId != -1 ? wxLIST_MASK_IMAGE : 0));
    if (col.imageId != -1) info.SetImage(col.imageId);
    info.SetText(wxString::FromUTF8(col.columnText));
    info.SetWidth(-1);
    info.SetAlign(wxLIST_FORMAT_LEFT);
    InsertColumn(index, info);
    col.resized = false;
    // The first column gets 4 pixels more, stored in the column so that refresh keeps to the same
    // width: 20 becomes 24. The autosize marker is a negative code, not a width, and adding to it
    // would turn it into a tiny real width.
    if (index == 0 && col.size != wxLIST_AUTOSIZE_USEHEADER) col.size += 4;
    SetColumnWidth(index, col.size);
}

// Columns are matched by class key, not by address. `column` may be the very object that the erase
// destroys, so nothing reads it after that.
void Display::removeColumn(const ViewColumn& column) {
    for (std::size_t i = 0; i < activeColumns.size(); ++i) {
        if (activeColumns[i]->classKey() == column.classKey()) {
            activeColumns.erase(activeColumns.begin() + static_cast<long>(i));
            if (i < columnsMinWidth.size()) columnsMinWidth.erase(columnsMinWidth.begin() + static_cast<long>(i));
            DeleteColumn(static_cast<int>(i));
            return;
        }
    }
}

std::optional<int> Display::getColIndex(const void* classKey) const {
    for (std::size_t i = 0; i < activeColumns.size(); ++i)
        if (activeColumns[i]->classKey() == classKey) return static_cast<int>(i);
    return std::nullopt;
}

int Display::getColumn(wxPoint point) const { return std::get<2>(HitTestSubItem(point)); }

// Returns row, hit flags and column, with -1 for a row or column that was not hit. The point is in
// the coordinates of the window that draws the rows.
std::tuple<long, int, int> Display::HitTestSubItem(wxPoint point) const {
#ifdef __WXMSW__
    int flags = 0;
    long col = -1;
    long row = HitTest(point, flags, &col);
    return {row, flags, static_cast<int>(col)};
#else
    int flags = 0;
    long row = const_cast<Display*>(this)->HitTest(point, flags);
    if (row == wxNOT_FOUND) return {-1, 0, -1};
    if (!InReportView()) return {row, wxLIST_HITTEST_ONITEM, 0};
    int x = point.x + GetScrollPos(wxHORIZONTAL) * wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y);
    int left = 0;
    // Walks the column edges from the left. With widths 100 and 50, x = 110 passes the first edge
    // and lies before the second at 150, so the column is 1. It is 10 pixels into that cell, less
    // than the 16 of an image, and so counts as the icon. An x of exactly 100 already belongs to
    // column 1.
    for (int c = 0; c < GetColumnCount(); ++c) {
        int right = left + GetColumnWidth(c);
        if (right > x) return {row, x - left < 16 ? wxLIST_HITTEST_ONITEMICON : wxLIST_HITTEST_ONITEMLABEL, c};
        left = right;
    }
    // The point is on a row but to the right of the last column.
    return {row, 0, -1};
#endif
}

wxWindow* Display::rowsWindow() const {
    // The generic list draws its rows in a window of its own below the header and scrolls that
    // window; the native list draws them itself.
    auto* self = const_cast<Display*>(this);
    if (auto* scroller = dynamic_cast<wxScrollHelper*>(static_cast<wxListCtrl*>(self)))
        if (wxWindow* rows = scroller->GetTargetWindow(); rows && rows != self) return rows;
    return self;
}

wxPoint Display::screenToClientFixed(wxPoint screenPoint) const {
    // (-1, -1) is wxWidgets' "no position", as sent by a context menu opened from the keyboard.
    // Converting it would make it look like a real point.
    if (screenPoint == wxPoint(-1, -1)) return screenPoint;
    return rowsWindow()->ScreenToClient(screenPoint);
}

long Display::getRowByAbs(wxPoint screenPoint) const {
    if (screenPoint == wxPoint(-1, -1)) return -1;
    return std::get<0>(HitTestSubItem(screenToClientFixed(screenPoint)));
}

// Follows the matches forward until there are none left: matches at rows 0, 2 and 5 give 5, and no
// match gives -1.
long Display::getLastItem(int state) const {
    long last = -1;
    while (true) {
        long next = GetNextItem(last, wxLIST_NEXT_ALL, state);
        if (next == -1) return last;
        last = next;
    }
}

std::vector<long> Display::getSelectedRows() const {
    std::vector<long> rows;
    for (long r = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r != -1;
         r = GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(r);
    return rows;
}

void Display::selectAll() {
    for (long r = 0; r < GetItemCount(); ++r) SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void Display::unselectAll() {
    // The selected rows are gathered first, so clearing them does not disturb the search for the
    // next one.
    for (long r : getSelectedRows()) SetItemState(r, 0, wxLIST_STATE_SELECTED);
}

// Makes a clicked row the only selected one, unless it is already part of the selection, which is
// then kept whole. On Windows this happens only with Control as the sole modifier held; on
// platforms other than macOS and Windows it does nothing.
void Display::ensureSelection(long clickedRow) {
#if defined(__WXMAC__) || defined(__WXMSW__)
#ifdef __WXMSW__
    if (wxGetMouseState().GetModifiers() != wxMOD_CONTROL) return;
#endif
    if (clickedRow == -1) return;
    auto sel = getSelectedRows();
    if (std::find(sel.begin(), sel.end(), clickedRow) != sel.end()) return;
    unselectAll();
    SetItemState(clickedRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
#else
    (void)clickedRow;
#endif
}

// Null leaves the rows alone, whereas an empty vector asks for zero rows.
void Display::populate(const std::vector<Entry>* entries) {
    if (entries) populateRows(*surface_, entries->size());
}

// Each column sees the full entry list in beforeRefresh before any cell is written. Widths come
// last, because automatic ones are measured from the new contents. Null entries change nothing.
void Display::refresh(const std::vector<Entry>* entries) {
    if (!entries) return;
    std::vector<ViewColumn*> columns;
    for (auto& c : activeColumns) {
        c->beforeRefresh(*entries);
        columns.push_back(c.get());
    }
    // The list control keeps an item's colour when given none: a row that has one takes the
    // list's own background instead.
    auto background = [this](long row, int column, const Entry& entry, const CellColour& current) {
        const CellColour wanted = columnBackground(row, column, entry, current);
        if (wanted.valid || !current.valid) return wanted;
        const wxColour plain = GetBackgroundColour();
        return CellColour{plain.Red(), plain.Green(), plain.Blue(), true};
    };
    lastRefreshWrites = refreshCells(*surface_, columns, *entries, this, background);
    for (std::size_t i = 0; i < activeColumns.size(); ++i) {
        auto& col = *activeColumns[i];
        // A width the user has dragged is left alone from then on.
        if (col.resized) continue;
        const int c = static_cast<int>(i);
        // The control can fit a column to its header or to its contents, so both are tried and the
        // wider one is kept: header 60 and contents 85 give 85.
        if (col.size == wxLIST_AUTOSIZE_USEHEADER) {
            SetColumnWidth(c, wxLIST_AUTOSIZE_USEHEADER);
            int header = GetColumnWidth(c);
            SetColumnWidth(c, wxLIST_AUTOSIZE);
            int contents = GetColumnWidth(c);
            SetColumnWidth(c, std::max(header, contents));
        } else if (GetColumnWidth(c) != col.size) {
            SetColumnWidth(c, col.size);
        }
    }
}

// The rows must exist before refresh can write into them, hence this order. Both calls are
// virtual, so overrides in derived lists take part.
void Display::update(const std::vector<Entry>* entries) {
    populate(entries);
    refresh(entries);
}

CellColour Display::columnBackground(long, int, const Entry&, const CellColour& current) { return current; }

int Display::getWidthProportion() const {
    int sum = 0;
    for (const auto& c : activeColumns) sum += c->proportionWidth();
    return sum;
}

int Display::imageIndex(const std::string& name, const std::string& location) {
    return imageList->GetImageIndex(name, location);
}

void Display::resizeChecker(wxListEvent& event) {
    const int column = event.GetColumn();
    // Runs after the current event, once the dragged width is in place. The column number is
    // copied because the event is gone by then, and checked because the columns may have changed
    // meanwhile. With a minimum of 40, a drag to 25 springs back to 40 and one to 90 stays.
    CallAfter([this, column] {
        if (column < 0 || column >= static_cast<int>(activeColumns.size())) return;
        if (GetColumnWidth(column) < columnsMinWidth[static_cast<std::size_t>(column)])
            SetColumnWidth(column, columnsMinWidth[static_cast<std::size_t>(column)]);
        activeColumns[static_cast<std::size_t>(column)]->resized = true;
    });
    event.Skip();
}

// Vetoing the start of a drag prevents it. That happens for a column with no column object, which
// is also folded to zero width, and for one with a `maxsize` other than -1.
void Display::resizeSkip(wxListEvent& event) {
    const int column = event.GetColumn();
    if (column >= static_cast<int>(activeColumns.size())) {
        SetColumnWidth(column, 0);
        event.Veto();
        return;
    }
    if (activeColumns[static_cast<std::size_t>(column)]->maxsize != -1) {
        event.Veto();
        return;
    }
    event.Skip();
}

bool Display::setCellToolTip(wxWindow* window, const std::optional<std::string>& tip) {
    if (tip && !tip->empty()) {
        window->SetToolTip(wxString::FromUTF8(*tip));
        return true;
    }
    window->UnsetToolTip();
    return false;
}

// Meant to be asked before popupOnce, which overwrites the noted place and time. If a menu closed
// at 10000 ms, an event at the same place counts as repeated at 10399 but not at 10400. The
// initial time of 0 lies so far back that a first event is not taken for a repeat.
bool Display::repeatedClick(const wxContextMenuEvent& event) const {
    return event.GetPosition() == lastMenuAt_ && wxGetLocalTimeMillis() - lastMenuClosed_ < 400;
}

void Display::popupOnce(wxMenu& menu, const wxContextMenuEvent& event) {
    // PopupMenu returns only when the menu has closed, so the time must be taken afterwards; taken
    // before, it would count the time the menu stood open.
    PopupMenu(&menu);
    lastMenuAt_ = event.GetPosition();
    lastMenuClosed_ = wxGetLocalTimeMillis();
}

}  // namespace altrix::gui
