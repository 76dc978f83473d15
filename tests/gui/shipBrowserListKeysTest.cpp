// Which row of the ship browser's list takes the keyboard focus on a key, without a window: the
// keys the list takes (and those it leaves alone), the named moves at the ends of the list, and
// random key sequences over lists of random sizes checked against a row-by-row model.
#include "gui/builtinShipBrowser/listKeys.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <optional>
#include <random>
#include <string>

using namespace altrix::gui;

namespace {

TEST(ShipBrowserListKeyRules, KeysTheListTakesAndThoseItLeaves) {
    const struct {
        int code;
        int modifiers;
        std::optional<ListKey> key;
    } cases[] = {
        {WXK_TAB, wxMOD_NONE, ListKey::Next},
        {WXK_TAB, wxMOD_SHIFT, ListKey::Previous},
        {WXK_HOME, wxMOD_NONE, ListKey::First},
        {WXK_NUMPAD_HOME, wxMOD_NONE, ListKey::First},
        {WXK_END, wxMOD_NONE, ListKey::Last},
        {WXK_NUMPAD_END, wxMOD_NONE, ListKey::Last},
        {WXK_PAGEUP, wxMOD_NONE, ListKey::PageUp},
        {WXK_NUMPAD_PAGEUP, wxMOD_NONE, ListKey::PageUp},
        {WXK_PAGEDOWN, wxMOD_NONE, ListKey::PageDown},
        {WXK_NUMPAD_PAGEDOWN, wxMOD_NONE, ListKey::PageDown},
        // Shift does not change the page keys.
        {WXK_END, wxMOD_SHIFT, ListKey::Last},
        // Ctrl+Tab belongs to the notebooks, Alt to the menus.
        {WXK_TAB, wxMOD_CONTROL, std::nullopt},
        {WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT, std::nullopt},
        {WXK_HOME, wxMOD_ALT, std::nullopt},
        {WXK_PAGEDOWN, wxMOD_CONTROL, std::nullopt},
        // Return and Space open the row; the row takes them, not the list.
        {WXK_RETURN, wxMOD_NONE, std::nullopt},
        {WXK_SPACE, wxMOD_NONE, std::nullopt},
        {WXK_DOWN, wxMOD_NONE, std::nullopt},
        {'A', wxMOD_NONE, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listKeyOf(c.code, c.modifiers), c.key) << "key " << c.code << " modifiers " << c.modifiers;
}

TEST(ShipBrowserListKeyRules, FocusMovesFromTheFocusedRowAndStopsAtTheEnds) {
    using K = ListKey;
    const struct {
        const char* what;
        K key;
        std::size_t focused, count, page;
        std::optional<std::size_t> next;
    } cases[] = {
        {"Tab from the third row goes to the fourth", K::Next, 2, 300, 10, 3},
        {"Shift+Tab from the third row goes to the second", K::Previous, 2, 300, 10, 1},
        {"Tab from a row far down", K::Next, 9'876, 10'000, 12, 9'877},
        {"Tab on the last row leaves the list", K::Next, 299, 300, 10, std::nullopt},
        {"Shift+Tab on the first row leaves the list", K::Previous, 0, 300, 10, std::nullopt},
        {"Tab in a list of one row leaves it", K::Next, 0, 1, 10, std::nullopt},
        {"Home from far down", K::First, 9'876, 10'000, 12, 0},
        {"End from the top", K::Last, 0, 10'000, 12, 9'999},
        {"End on the last row stays", K::Last, 9'999, 10'000, 12, 9'999},
        {"Page Down moves a page", K::PageDown, 100, 10'000, 12, 112},
        {"Page Up moves a page", K::PageUp, 100, 10'000, 12, 88},
        {"Page Down stops at the last row", K::PageDown, 9'990, 10'000, 12, 9'999},
        {"Page Up stops at the first row", K::PageUp, 5, 10'000, 12, 0},
        {"Page Up exactly a page from the top", K::PageUp, 12, 10'000, 12, 0},
        {"Page Down exactly a page from the end", K::PageDown, 9'987, 10'000, 12, 9'999},
        {"a page of no rows still moves one", K::PageDown, 4, 10, 0, 5},
        {"an empty list takes no focus", K::First, 0, 0, 12, std::nullopt},
        {"a focus past the end counts as on the last row", K::Previous, 50, 10, 3, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(focusAfterKey(c.key, c.focused, c.count, c.page), c.next) << c.what;
}

TEST(ShipBrowserListKeyRules, PageHoldsTheRowsTheViewShowsInFull) {
    const struct {
        int view, row;
        std::size_t rows;
    } cases[] = {{400, 40, 10}, {439, 40, 10}, {440, 40, 11}, {39, 40, 1}, {0, 40, 1}, {400, 0, 1}, {-5, 16, 1}};
    for (const auto& c : cases) EXPECT_EQ(rowsInPage(c.view, c.row), c.rows) << c.view << " / " << c.row;
}

// Whatever keys come in whatever order, on a list of any size and any page: the focused row is
// where a model that moves one row at a time puts it.
TEST(ShipBrowserListKeyRules, AnyKeySequenceMatchesARowByRowModel) {
    std::mt19937 random(41017);
    const ListKey keys[] = {ListKey::Next, ListKey::Previous, ListKey::First, ListKey::Last, ListKey::PageUp, ListKey::PageDown};
    for (int list = 0; list < 400; ++list) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, list % 4 == 0 ? 5 : 20'000)(random);
        const std::size_t page = std::uniform_int_distribution<std::size_t>(1, 40)(random);
        std::size_t model = std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        std::string trail;
        for (int press = 0; press < 200; ++press) {
            const ListKey key = keys[std::uniform_int_distribution<int>(0, 5)(random)];
            trail += std::to_string(static_cast<int>(key));
            // The model: Home and End go to the ends; the others single steps, as many as the key
            // moves, none beyond an end.
            std::optional<std::size_t> expected;
            int steps = 0, direction = 0;
            switch (key) {
                case ListKey::Next: steps = 1, direction = 1; break;
                case ListKey::Previous: steps = 1, direction = -1; break;
                case ListKey::First:
                case ListKey::Last: break;
                case ListKey::PageUp: steps = static_cast<int>(page), direction = -1; break;
                case ListKey::PageDown: steps = static_cast<int>(page), direction = 1; break;
            }
            std::size_t at = key == ListKey::First ? 0 : key == ListKey::Last ? count - 1 : model;
            for (int step = 0; step < steps; ++step) {
                if (direction > 0 && at + 1 < count) ++at;
                if (direction < 0 && at > 0) --at;
            }
            expected = at;
            // Tab that finds no row in its direction takes the focus out of the list.
            const bool tab = key == ListKey::Next || key == ListKey::Previous;
            if (tab && at == model) expected = std::nullopt;
            const auto got = focusAfterKey(key, model, count, page);
            ASSERT_EQ(got, expected) << "list of " << count << " rows, page " << page << ", from row " << model
                                     << ", keys " << trail;
            // Out of the list: the player comes back to some row.
            model = got ? *got : std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
        }
    }
}

}  // namespace
