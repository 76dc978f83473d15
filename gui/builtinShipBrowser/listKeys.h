#pragma once
// Which row of the ship browser's list takes the keyboard focus on a key, without a window:
// Tab and Shift+Tab go to the next and previous row, Home and End to the first and last,
// Page Up and Page Down a page of rows up or down. And which row keeps the focus when the list
// is listed anew (a fit renamed, deleted or added).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace altrix::gui {

enum class ListKey { Next, Previous, First, Last, PageUp, PageDown };

// The list's meaning of a key (toolkit key code and modifier bits), none for a key the list
// leaves to others (Ctrl+Tab, Alt+Home, a letter, ...).
std::optional<ListKey> listKeyOf(int keyCode, int modifiers);

// The row that takes the focus when `key` is pressed on row `focused` of a list of `count` rows
// whose view holds `pageRows` rows. None when the focus leaves the list instead (Tab on the
// last row, Shift+Tab on the first) or the list is empty. A page key stops at either end.
std::optional<std::size_t> focusAfterKey(ListKey key, std::size_t focused, std::size_t count, std::size_t pageRows);

// The rows of this height that a view of this height holds in full, at least one.
std::size_t rowsInPage(int viewHeight, int rowHeight);

// What tells a listed row from the others (the fit, ship or group it shows).
using RowIdentity = std::int64_t;

// The row of the list listed anew (`after`, each row by its identity) that takes the focus
// from row `focused` of the list before (`before`). The focused row keeps it wherever the new
// list puts it (a rename moves it by its new name); when it is no longer listed (deleted), the
// next row of the list before that still is takes it, else the nearest one above it. None when
// no row of the list before is listed any more, or `focused` lies past its end.
std::optional<std::size_t> focusAfterRelist(const std::vector<RowIdentity>& before, std::size_t focused,
                                            const std::vector<RowIdentity>& after);

}  // namespace altrix::gui
