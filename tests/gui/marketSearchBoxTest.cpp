// The search field's geometry and button presses without a window: where the buttons and the
// edit box go, the strict hit test, and which press-and-release makes a click.
#include "gui/builtinMarketBrowser/searchBoxLogic.h"

#include <gtest/gtest.h>

using namespace altrix::gui::searchbox;

namespace {

// Works out by hand what layout must return for a 20-high edit box and a gap of 4. In the first
// case search sits at x 4, cancel at 200 - 16 - 4 = 180, and the edit box starts at 4 + 16 + 4 =
// 24 and is 180 - 4 - 24 = 152 wide.
TEST(SearchBoxLayout, ButtonsSitAtTheEdgesAndTheEditBoxBetween) {
    struct Case {
        const char* what;
        Extent window;
        // A missing button counts as zero-sized but still gets a position: without search its y is
        // 24 / 2 = 12, and the edit box starts at 4 + 0 + 4 = 8.
        std::optional<Extent> search, cancel;
        Layout expected;
    };
    const Case cases[] = {
        {"both buttons", {200, 24}, Extent{16, 16}, Extent{16, 16}, {{4, 4}, {180, 4}, {24, 2}, 152}},
        {"no search button", {200, 24}, std::nullopt, Extent{16, 16}, {{4, 12}, {180, 4}, {8, 2}, 168}},
        {"no buttons", {100, 30}, std::nullopt, std::nullopt, {{4, 15}, {96, 15}, {8, 5}, 84}},
        {"odd heights centre on half pixels", {120, 25}, Extent{16, 15}, Extent{10, 10}, {{4, 5}, {106, 7.5}, {24, 2.5}, 78}},
    };
    for (const auto& c : cases) EXPECT_EQ(layout(c.window, c.search, c.cancel, 20, 4), c.expected) << c.what;
}

// With the corner at 4 and a size of 16, a point is inside only when 4 < x < 20 and 4 < y < 20, so
// points on an edge miss.
TEST(SearchBoxLayout, HitTestIsStrictOnEverySide) {
    const Point corner{4, 4};
    const Extent size{16, 16};
    struct Case {
        Point at;
        bool inside;
    };
    const Case cases[] = {
        {{12, 12}, true}, {{4, 12}, false},  {{20, 12}, false}, {{12, 4}, false},
        {{12, 20}, false}, {{4.5, 19.5}, true}, {{3, 3}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(hitTest(corner, c.at, size), c.inside) << c.at.x << "," << c.at.y;
}

TEST(SearchBoxPresses, AClickNeedsPressAndReleaseOnTheSameButton) {
    const Presses::Areas both{Point{4, 4}, Point{180, 4}, {16, 16}, {16, 16}};
    // The hidden button keeps its size and lacks only its corner, so the missing corner alone must
    // stop the press.
    const Presses::Areas cancelHidden{Point{4, 4}, std::nullopt, {16, 16}, {16, 16}};
    const Point onSearch{10, 10}, onCancel{188, 12}, elsewhere{100, 12}, searchEdge{4, 10};
    struct Case {
        const char* what;
        Presses::Areas areas;
        Point down, up;
        // Expected both from down() and, after the release, in `changed`.
        bool pressedBetween;
        std::optional<Button> clicked;
    };
    const Case cases[] = {
        {"search button", both, onSearch, onSearch, true, Button::Search},
        {"cancel button", both, onCancel, onCancel, true, Button::Cancel},
        {"pressed on search, released elsewhere", both, onSearch, elsewhere, true, std::nullopt},
        {"pressed on cancel, released on search", both, onCancel, onSearch, true, std::nullopt},
        {"pressed on the edge of the search button", both, searchEdge, onSearch, false, std::nullopt},
        {"pressed elsewhere", both, elsewhere, elsewhere, false, std::nullopt},
        {"a hidden button takes no press", cancelHidden, onCancel, onCancel, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so no press carries over.
        Presses presses;
        EXPECT_EQ(presses.down(c.down, c.areas), c.pressedBetween);
        bool changed = false;
        EXPECT_EQ(presses.up(c.up, c.areas, changed), c.clicked);
        EXPECT_EQ(changed, c.pressedBetween);  // a pressed button is drawn up again
        EXPECT_FALSE(presses.searchPressed);
        EXPECT_FALSE(presses.cancelPressed);
    }
}

TEST(SearchBoxPresses, APressedButtonIsNotPressedTwice) {
    const Presses::Areas areas{Point{4, 4}, Point{180, 4}, {16, 16}, {16, 16}};
    Presses presses;
    EXPECT_TRUE(presses.down({10, 10}, areas));
    EXPECT_TRUE(presses.searchPressed);
    // The second point is also inside the button, so it is the press still held, not the position,
    // that makes down() return false.
    EXPECT_FALSE(presses.down({11, 11}, areas));
}

}  // namespace
