/*
 * Works out keyboard movement in the browser's list from plain numbers. listKeyOf turns a key
 * press into a ListKey, and focusAfterKey turns that into a row, using a page size such as
 * rowsInPage gives. focusAfterRelist works separately, matching rows by identity after the list
 * has changed.
 */
#include "gui/builtinShipBrowser/listKeys.h"

#include <wx/defs.h>

#include <algorithm>
#include <unordered_map>

namespace altrix::gui {

std::optional<ListKey> listKeyOf(int keyCode, int modifiers) {
    // Ctrl and Alt (and the Mac's Cmd) make other keys of these: the notebook's Ctrl+Tab, a
    // menu's Alt+key.
    if (modifiers & (wxMOD_CONTROL | wxMOD_ALT | wxMOD_META | wxMOD_RAW_CONTROL)) return std::nullopt;
    const bool shift = (modifiers & wxMOD_SHIFT) != 0;
    switch (keyCode) {
        case WXK_TAB: return shift ? ListKey::Previous : ListKey::Next;
        case WXK_HOME:
        case WXK_NUMPAD_HOME: return ListKey::First;
        case WXK_END:
        case WXK_NUMPAD_END: return ListKey::Last;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP: return ListKey::PageUp;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN: return ListKey::PageDown;
        default: return std::nullopt;
    }
}

std::optional<std::size_t> focusAfterKey(ListKey key, std::size_t focused, std::size_t count, std::size_t pageRows) {
    if (count == 0) return std::nullopt;
    // A focused row past the end counts as the last one, which also keeps the subtractions below
    // from wrapping.
    focused = std::min(focused, count - 1);
    const std::size_t page = std::max<std::size_t>(1, pageRows);
    switch (key) {
        case ListKey::Next: return focused + 1 < count ? std::optional(focused + 1) : std::nullopt;
        case ListKey::Previous: return focused > 0 ? std::optional(focused - 1) : std::nullopt;
        case ListKey::First: return 0;
        case ListKey::Last: return count - 1;
        // Compared before subtracting because the values are unsigned: from row 3 with a page of 5
        // the result is 0, not a huge number.
        case ListKey::PageUp: return focused > page ? focused - page : 0;
        case ListKey::PageDown: return count - 1 - focused > page ? focused + page : count - 1;
    }
    return std::nullopt;
}

std::size_t rowsInPage(int viewHeight, int rowHeight) {
    if (viewHeight <= 0 || rowHeight <= 0) return 1;
    return std::max<std::size_t>(1, static_cast<std::size_t>(viewHeight / rowHeight));
}

std::optional<std::size_t> focusAfterRelist(const std::vector<RowIdentity>& before, std::size_t focused,
                                            const std::vector<RowIdentity>& after) {
    if (focused >= before.size() || after.empty()) return std::nullopt;
    // Each identity's first row in the new list.
    std::unordered_map<RowIdentity, std::size_t> listed;
    listed.reserve(after.size());
    // try_emplace keeps the first row when an identity is listed twice.
    for (std::size_t i = 0; i < after.size(); ++i) listed.try_emplace(after[i], i);
    auto at = [&](std::size_t index) -> std::optional<std::size_t> {
        auto found = listed.find(before[index]);
        if (found == listed.end()) return std::nullopt;
        return found->second;
    };
    // Searches from the focused row downwards, then upwards from the one above it. With before {7,
    // 8, 9}, focus on 8 and after {9, 7}, 8 is gone, so 9 takes the focus at row 0.
    for (std::size_t i = focused; i < before.size(); ++i)
        if (auto row = at(i)) return row;
    for (std::size_t i = focused; i-- > 0;)
        if (auto row = at(i)) return row;
    return std::nullopt;
}

}  // namespace altrix::gui
