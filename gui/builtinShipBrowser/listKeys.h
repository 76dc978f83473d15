#pragma once
// Which row of the ship browser's list takes the keyboard focus on a key, without a window:
// Tab and Shift+Tab go to the next and previous row, Home and End to the first and last,
// Page Up and Page Down a page of rows up or down.

#include <cstddef>
#include <optional>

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

}  // namespace altrix::gui
