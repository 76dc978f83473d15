#pragma once
// How a list keeps its rows and cells in step with its entries, apart from the list control:
// the control is reached through `ListSurface`, so the rules also run on a plain table.

#include "gui/viewColumn.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

// The pending mark shown until a column writes a delayed text.
inline constexpr const char* kPendingText = "\xE2\x86\xBB";  // U+21BB

struct CellColour {
    unsigned char r = 0, g = 0, b = 0;
    bool valid = false;
    bool operator==(const CellColour&) const = default;
};

struct CellContent {
    std::string text;
    int image = -1;
    CellColour background;
};

// The rows and cells of a report-mode list.
class ListSurface {
public:
    virtual ~ListSurface() = default;
    virtual long rowCount() const = 0;
    virtual void appendRow() = 0;
    virtual void deleteRow(long row) = 0;
    virtual void deleteAllRows() = 0;
    virtual void repaint() = 0;
    virtual CellContent cell(long row, int column) const = 0;
    // Writes the text and/or image (each only when given).
    virtual void writeCell(long row, int column, const std::optional<std::string>& text, std::optional<int> image) = 0;
    virtual void writeBackground(long row, int column, const CellColour& colour) = 0;
    virtual void setRowData(long row, long data) = 0;
};

// How `populateRows` changed the row count.
enum class PopulateKind { Unchanged, Appended, DeletedFromEnd, ClearedAndRefilled };

// Makes the row count equal to `entries`: appends rows, deletes the surplus from the end, or
// (a surplus over 20 rows with fewer than 20 entries) clears the list and inserts them anew.
PopulateKind populateRows(ListSurface& surface, std::size_t entries);

// The list's background hook: the colour of a cell for an entry (none: keep the current one).
using BackgroundHook = std::function<CellColour(long row, int column, const Entry& entry, const CellColour& current)>;

// Writes every cell from the columns, touching a cell only when its text, image or background
// changed; a pending text shows the pending mark and asks the column for the delayed text.
// The surface must hold at least as many rows as there are entries. Answers the number of
// cell writes (text, image or background).
std::size_t refreshCells(ListSurface& surface, const std::vector<ViewColumn*>& columns, const std::vector<Entry>& entries,
                         Display* list = nullptr, const BackgroundHook& background = nullptr);

}  // namespace altrix::gui
