/*
 * Brings a list control into line with a vector of entries in two passes: first the number of
 * rows, then the contents of the cells. The second pass adds no rows and stops at the last one it
 * finds, so the first has to run before it with the same number of entries. Cells are read back
 * and compared before writing, which keeps an unchanged list free of cell writes.
 */
#include "gui/displayModel.h"

namespace altrix::gui {

PopulateKind populateRows(ListSurface& surface, std::size_t entries) {
    const auto want = static_cast<long>(entries);
    const long have = surface.rowCount();
    if (have < want) {
        for (long i = have; i < want; ++i) surface.appendRow();
        return PopulateKind::Appended;
    }
    if (have == want) return PopulateKind::Unchanged;
    const long surplus = have - want;
    // Clearing pays when few rows stay and many go: 45 rows for 10 entries take one clear and 10
    // appends instead of 35 deletions. With 45 rows for 25 entries the surplus of 20 is deleted
    // row by row.
    if (surplus > 20 && want < 20) {
        surface.deleteAllRows();
        for (long i = 0; i < want; ++i) surface.appendRow();
        return PopulateKind::ClearedAndRefilled;
    }
    for (long i = 0; i < surplus; ++i) surface.deleteRow(surface.rowCount() - 1);
    surface.repaint();
    return PopulateKind::DeletedFromEnd;
}

std::size_t refreshCells(ListSurface& surface, const std::vector<ViewColumn*>& columns, const std::vector<Entry>& entries,
                         Display* list, const BackgroundHook& background) {
    std::size_t writes = 0;
    const long rows = surface.rowCount();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const long row = static_cast<long>(i);
        if (row >= rows) break;  // the caller populates first; never write past the control
        const auto& entry = entries[i];
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int col = static_cast<int>(c);
            auto* column = columns[c];
            const CellContent current = surface.cell(row, col);
            auto answer = column->getText(entry);
            const bool pending = !answer.has_value();
            const std::string text = pending ? std::string(kPendingText) : *answer;
            const CellColour colour = background ? background(row, col, entry, current.background) : current.background;
            const int image = column->getImageId(entry);
            const bool textChanged = text != current.text;
            const bool imageChanged = image != current.image;
            if (textChanged || imageChanged) {
                surface.writeCell(row, col, textChanged ? std::optional<std::string>(text) : std::nullopt,
                                  imageChanged ? std::optional<int>(image) : std::nullopt);
                // Text, image and background changed together still count as one write.
                ++writes;
                if (colour != current.background) surface.writeBackground(row, col, colour);
            } else if (colour != current.background) {
                surface.writeBackground(row, col, colour);
                ++writes;
            }
            // Asked only after the mark is written, so that a text the column delivers at once is
            // not overwritten by it.
            if (pending) column->delayedText(entry, list, row, col);
        }
        surface.setRowData(row, row);
    }
    return writes;
}

}  // namespace altrix::gui
