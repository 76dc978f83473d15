// Which row of the ship browser's list takes the keyboard focus on a key, without a window: the
// keys the list takes (and those it leaves alone), the named moves at the ends of the list, and
// random key sequences over lists of random sizes checked against a row-by-row model. And which
// row keeps the focus when the list is listed anew after a rename, a deletion or an addition:
// named cases, and random keys, renames, deletions and additions against the same kind of model.
#include "gui/builtinShipBrowser/listKeys.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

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

TEST(ShipBrowserListKeyRules, FocusStaysWithItsRowWhenTheListIsListedAnew) {
    using Rows = std::vector<RowIdentity>;
    const struct {
        const char* what;
        Rows before;
        std::size_t focused;
        Rows after;
        std::optional<std::size_t> focus;
    } cases[] = {
        {"a rename that keeps the order keeps the row", {1, 2, 3, 4, 5}, 2, {1, 2, 3, 4, 5}, 2},
        {"a rename that sorts the row further down", {1, 2, 3, 4, 5}, 1, {1, 3, 4, 2, 5}, 3},
        {"a rename that sorts the row to the top", {1, 2, 3, 4, 5}, 3, {4, 1, 2, 3, 5}, 0},
        {"a rename that sorts the row to the end", {1, 2, 3, 4, 5}, 0, {2, 3, 4, 5, 1}, 4},
        {"another row renamed past the focused one", {1, 2, 3, 4, 5}, 2, {2, 3, 1, 4, 5}, 1},
        {"the focused row deleted: the next row takes it", {1, 2, 3, 4, 5}, 2, {1, 2, 4, 5}, 2},
        {"the first row deleted with the focus", {1, 2, 3, 4, 5}, 0, {2, 3, 4, 5}, 0},
        {"the last row deleted: the previous row takes it", {1, 2, 3, 4, 5}, 4, {1, 2, 3, 4}, 3},
        {"the only row deleted: no row takes it", {7}, 0, {}, std::nullopt},
        {"a row above the focused one deleted", {1, 2, 3, 4, 5}, 3, {1, 3, 4, 5}, 2},
        {"a row below the focused one deleted", {1, 2, 3, 4, 5}, 1, {1, 2, 3, 5}, 1},
        {"the focused row and the next deleted together", {1, 2, 3, 4, 5}, 1, {1, 4, 5}, 1},
        {"the focused row and all below it deleted", {1, 2, 3, 4, 5}, 2, {1, 2}, 1},
        {"a row added above the focused one", {1, 2, 3}, 1, {9, 1, 2, 3}, 2},
        {"a row added below the focused one", {1, 2, 3}, 1, {1, 2, 9, 3}, 1},
        {"the focused row deleted and the rest re-sorted", {1, 2, 3, 4}, 1, {4, 3, 1}, 1},
        {"another list altogether", {1, 2, 3}, 1, {7, 8, 9}, std::nullopt},
        {"a focus past the end of the list before", {1, 2, 3}, 3, {1, 2, 3}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(focusAfterRelist(c.before, c.focused, c.after), c.focus) << c.what;
}

// Whatever keys, renames, deletions and additions come in whatever order, on lists of any size:
// the focused row after each new listing is where a model puts it that moves rows one place at a
// time (the focus going with its row) and deletes them one at a time (the focus going to the
// next row, the previous one at the end). The seed is printed; ALTRIX_TEST_SEED sets another.
TEST(ShipBrowserListKeyRules, FocusAfterRenamesAndDeletionsMatchesARowByRowModel) {
    const std::uint32_t seed = altrix::test::testSeed(20261217);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](std::size_t low, std::size_t high) { return std::uniform_int_distribution<std::size_t>(low, high)(random); };
    const ListKey keys[] = {ListKey::Next, ListKey::Previous, ListKey::First, ListKey::Last, ListKey::PageUp, ListKey::PageDown};
    for (int list = 0; list < 300; ++list) {
        // Identities as the browser's: a kind in the high half, fit numbers in the low half.
        RowIdentity nextFit = (RowIdentity{3} << 32) + 1;
        std::vector<RowIdentity> rows(pick(1, list % 3 == 0 ? 4 : 300));
        for (RowIdentity& row : rows) row = nextFit++;
        std::shuffle(rows.begin(), rows.end(), random);
        std::optional<std::size_t> model = pick(0, rows.size() - 1);
        const std::size_t page = pick(1, 30);
        std::string trail;
        for (int step = 0; step < 120 && model; ++step) {
            const std::vector<RowIdentity> before = rows;
            const std::size_t focused = *model;
            const int what = static_cast<int>(pick(0, 9));
            if (what < 3) {
                // A key moves the focus; one that leaves the list is followed by a click on a row.
                const ListKey key = keys[pick(0, 5)];
                trail += " key" + std::to_string(static_cast<int>(key));
                const auto got = focusAfterKey(key, focused, rows.size(), page);
                model = got ? *got : pick(0, rows.size() - 1);
                continue;
            }
            if (what < 6) {
                // A rename sorts one row (often the focused one) to another place: the model
                // walks it there one neighbour at a time, the focus going with its row.
                std::size_t from = pick(0, 1) ? focused : pick(0, rows.size() - 1);
                const std::size_t to = pick(0, rows.size() - 1);
                trail += " move" + std::to_string(from) + ">" + std::to_string(to);
                while (from != to) {
                    const std::size_t other = from < to ? from + 1 : from - 1;
                    std::swap(rows[from], rows[other]);
                    if (*model == from)
                        model = other;
                    else if (*model == other)
                        model = from;
                    from = other;
                }
            } else if (what < 9) {
                // One to three rows deleted (the focused one, the last, or any), one at a time in
                // the model.
                std::vector<RowIdentity> gone;
                const std::size_t count = std::min(rows.size(), pick(1, 3));
                const std::size_t kind = pick(0, 2);
                gone.push_back(kind == 0 ? rows[focused] : kind == 1 ? rows.back() : rows[pick(0, rows.size() - 1)]);
                while (gone.size() < count) {
                    const RowIdentity more = rows[pick(0, rows.size() - 1)];
                    if (std::find(gone.begin(), gone.end(), more) == gone.end()) gone.push_back(more);
                }
                trail += " delete" + std::to_string(gone.size());
                for (RowIdentity row : gone) {
                    const auto at = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
                    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
                    if (rows.empty())
                        model.reset();
                    else if (at < *model || *model == rows.size())
                        model = *model - 1;
                }
            } else {
                // A fit added (a copy, a paste) anywhere.
                const std::size_t at = pick(0, rows.size());
                trail += " add" + std::to_string(at);
                rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), nextFit++);
                if (at <= *model) model = *model + 1;
            }
            ASSERT_EQ(focusAfterRelist(before, focused, rows), model)
                << "seed " << seed << ", list " << list << " of " << before.size() << " rows, focus on row " << focused
                << ", steps" << trail;
        }
    }
}

}  // namespace
