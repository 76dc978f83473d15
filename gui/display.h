#pragma once
// Base of every tabular list: a report-mode list control whose columns are column objects
// built from spec strings and whose rows show the entries the owning list hands in.

#include "gui/displayModel.h"
#include "gui/viewColumn.h"

#include <wx/imaglist.h>
#include <wx/listctrl.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace altrix::gui {

class MainFrame;

// An image list that loads each (name, location) once.
class CachingImageList : public wxImageList {
public:
    CachingImageList(int width, int height) : wxImageList(width, height) {}
    // -1 when the loader has no such image (not remembered: the next request tries again).
    int GetImageIndex(const std::string& name, const std::string& location);

private:
    std::map<std::pair<std::string, std::string>, int> map_;
};

class Display : public wxListCtrl {
public:
    Display(wxWindow* parent, const std::vector<std::string>& columnSpecs, wxSize size = wxDefaultSize, long style = 0);
    ~Display() override;

    void appendColumnBySpec(const std::string& spec);
    void insertColumnBySpec(int index, const std::string& spec);
    void addColumn(int index, std::unique_ptr<ViewColumn> column);
    // Removes the first active column of that column's class.
    void removeColumn(const ViewColumn& column);
    std::optional<int> getColIndex(const void* classKey) const;
    int getColumn(wxPoint point) const;
    std::tuple<long, int, int> HitTestSubItem(wxPoint point) const;
    long getRowByAbs(wxPoint screenPoint) const;
    // The window that draws the rows: hit tests take its coordinates, mouse events come from it.
    wxWindow* rowsWindow() const;
    wxPoint screenToClientFixed(wxPoint screenPoint) const;
    long getLastItem(int state = wxLIST_STATE_DONTCARE) const;
    std::vector<long> getSelectedRows() const;
    void selectAll();
    void unselectAll();
    void ensureSelection(long clickedRow);

    virtual void populate(const std::vector<Entry>* entries);
    virtual void refresh(const std::vector<Entry>* entries);
    void update(const std::vector<Entry>* entries);
    // The background of a cell: none for the list's own, `current` (the default) to keep it.
    virtual CellColour columnBackground(long row, int column, const Entry& entry, const CellColour& current);
    int getWidthProportion() const;

    // A cell image for the columns.
    int imageIndex(const std::string& name, const std::string& location);
    // Shows a cell's tooltip on the rows window, or takes it away for none or an empty text;
    // true when a tooltip now shows.
    static bool setCellToolTip(wxWindow* window, const std::optional<std::string>& tip);

    // One right click on the list may bring a second context event once its menu has closed:
    // true for that second event (same place, within 400 ms), which opens nothing.
    bool repeatedClick(const wxContextMenuEvent& event) const;
    // Pops the menu up and notes where and when it closed.
    void popupOnce(wxMenu& menu, const wxContextMenuEvent& event);

    std::vector<std::unique_ptr<ViewColumn>> activeColumns;
    std::vector<int> columnsMinWidth;
    std::unique_ptr<CachingImageList> imageList;
    // The main window (null before it exists), for the derived lists.
    MainFrame* mainFrame = nullptr;
    // Cell writes of the last refresh (for tests and tracing).
    std::size_t lastRefreshWrites = 0;

private:
    wxPoint lastMenuAt_{-1, -1};
    wxLongLong lastMenuClosed_ = 0;  // when the last menu closed (ms)
    void resizeChecker(wxListEvent& event);
    void resizeSkip(wxListEvent& event);
    class Surface;
    std::unique_ptr<Surface> surface_;
};

}  // namespace altrix::gui
