// Colour maths, small helpers, tab layout, window geometry, the image cache and the progress
// record: the logic of the interface that needs no window.
#include "gui/imageCache.h"
#include "gui/tabLayout.h"
#include "gui/utils/color.h"
#include "gui/utils/helpers.h"
#include "utils/progressHelper.h"
#include "gui/windowGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <thread>

using namespace altrix::gui;
using altrix::ProgressHelper;

namespace {

TEST(Colours, TableOfExamples) {
    struct Case {
        const char* what;
        Rgba got, expected;
    };
    const Case cases[] = {
        {"suitable of light", GetSuitable({200, 200, 200}, 0.1), {180, 180, 180}},
        {"suitable of dark, ties to even", GetSuitable({30, 30, 30}, 0.1), {52, 52, 52}},
        {"suitable text on 129.3", GetSuitable({130, 129, 129}, 1), {0, 0, 0}},
        {"suitable text on dark", GetSuitable({40, 40, 40}, 1), {255, 255, 255}},
        {"brighten above 1", Brighten({10, 20, 30, 40}, 3), {255, 255, 255, 40}},
        {"brighten below 0", Brighten({10, 20, 30, 40}, -1), {10, 20, 30, 40}},
        {"darken above 1", Darken({10, 20, 30, 40}, 2), {0, 0, 0, 40}},
        {"darken below 0", Darken({10, 20, 30, 40}, -2), {10, 20, 30, 40}},
        {"transition", CalculateTransition({0, 100, 200, 255}, {100, 200, 0, 0}, 0.5), {50, 150, 100, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
    EXPECT_NEAR(brightness({130, 129, 129}), 129.3, 0.01);
}

TEST(Colours, GradientBandsRoundTiesToEven) {
    EXPECT_EQ(gradientBands(10, 4).top, 2);
    EXPECT_EQ(gradientBands(10, 4).bottom, 8);
    EXPECT_EQ(gradientBands(8, 4).top, 2);
    EXPECT_EQ(gradientBands(8, 4).bottom, 6);
    EXPECT_EQ(gradientBands(9, 4).top + gradientBands(9, 4).bottom, 9);
}

TEST(SmallHelpers, SmartSortOrdersNumbersAsNumbers) {
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return smartSort(a) < smartSort(b); });
        return names;
    };
    EXPECT_EQ(sorted({"a2", "a10", "a1b"}), (std::vector<std::string>{"a1b", "a2", "a10"}));
    EXPECT_EQ(sorted({"10", "9"}), (std::vector<std::string>{"9", "10"}));
    EXPECT_EQ(sorted({"Pattern 10", "Pattern 2"}), (std::vector<std::string>{"Pattern 2", "Pattern 10"}));
    // Digit runs longer than any machine number still compare as numbers.
    EXPECT_LT(smartSort("x99999999999999999999999"), smartSort("x100000000000000000000000"));
    // A superscript two is text, not a digit.
    auto key = smartSort("a\xc2\xb2");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::string>(key[0]));
}

TEST(SmallHelpers, FormatList) {
    EXPECT_EQ(formatList({}), "");
    EXPECT_EQ(formatList({"a"}), "a");
    EXPECT_EQ(formatList({"a", "b"}), "a and b");
    EXPECT_EQ(formatList({"a", "b", "c"}), "a, b and c");
}

TEST(SmallHelpers, DeleteWordBefore) {
    auto first = deleteWordBefore("find  this", 10);
    EXPECT_EQ(first.text, "find  ");
    EXPECT_EQ(first.cursor, 6);
    auto second = deleteWordBefore(first.text, first.cursor);
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(second.cursor, 0);
    auto atStart = deleteWordBefore("find  this", 0);
    EXPECT_EQ(atStart.text, "find  this");
    EXPECT_EQ(atStart.cursor, 0);
    // The cursor counts characters, not bytes.
    auto wide = deleteWordBefore("\xc3\xa9t\xc3\xa9 ok", 3);
    EXPECT_EQ(wide.text, " ok");
}

TEST(SmallHelpers, PartialTextCutsToWidth) {
    auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };  // ASCII only here
    EXPECT_EQ(partialText("", 50, "...", width), "");
    EXPECT_EQ(partialText("abc", 60, "...", width), "abc");
    // A text that fits only without the ellipsis still makes room for it.
    EXPECT_EQ(partialText("abc", 30, "...", width), "...");
    EXPECT_EQ(partialText("abcdef", 50, "...", width), "ab...");
    EXPECT_EQ(partialText("abcdef", 30, "", width), "abc");
    EXPECT_EQ(partialText("abcdef", 5, "...", width), "");
    EXPECT_EQ(partialText("abcdef", 25, "...", width), "..");
}

// A tab title that does not fit is never a stub cut mid-word without a sign ("Implants ("):
// it keeps the count whole behind an ellipsis, or the count alone, or nothing (the tooltip then
// tells the title). Every character is 7 pixels wide here; the ellipsis counts as one.
TEST(TabLayout, FittedTitleNeverCutsWithoutASign) {
    auto width = [](const std::string& s) {
        int n = 0;
        for (unsigned char c : s)
            if ((c & 0xC0) != 0x80) ++n;
        return 7 * n;
    };
    const std::string dots = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::string base, extra;
        int room;
        std::string shown;
    };
    const Case cases[] = {
        {"whole, with room to spare", "Implants", " (3)", 200, "Implants (3)"},
        {"whole, exactly", "Implants", " (3)", 12 * 7, "Implants (3)"},
        {"one pixel short: the title gives way, not the count", "Implants", " (3)", 12 * 7 - 1, "Implan" + dots + " (3)"},
        {"one letter and the count", "Implants", " (3)", 6 * 7, "I" + dots + " (3)"},
        {"the count alone", "Implants", " (3)", 5 * 7, "(3)"},
        {"not even the count", "Implants", " (3)", 2 * 7, ""},
        {"no count: the title cut with its ellipsis", "Fighters", "", 5 * 7, "Figh" + dots},
        {"no count: two letters at least", "Fighters", "", 3 * 7, "Fi" + dots},
        {"no count, no room", "Fighters", "", 2 * 7, ""},
        {"empty title", "", "", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string shown = tabs::fittedTitle(c.base, c.extra, c.room, width);
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_LE(width(shown), c.room) << c.what;
    }
}

TEST(TabLayout, ModeZeroSharesTheStrip) {
    int available = tabs::tabContainerWidth(628, true);
    EXPECT_EQ(available, 580);
    auto widths = tabs::fitWidths({50, 120, 80}, available, 0);
    for (double w : widths) EXPECT_DOUBLE_EQ(w, 120);  // the widest want, below the share
    auto crowded = tabs::fitWidths({300, 300, 300}, available, 0);
    for (double w : crowded) EXPECT_DOUBLE_EQ(w, 580.0 / 3 + 14);
    EXPECT_EQ(tabs::tabContainerWidth(628, false), 600);
}

TEST(TabLayout, ModeOneClipsOnlyTheWidest) {
    // Room: 300 + 14 per tab. Natural widths that fit stay as they are.
    auto fits = tabs::fitWidths({60.2, 80, 100}, 300, 1);
    EXPECT_EQ(fits, (std::vector<double>{61, 80, 100}));
    // 4 tabs: room 300 + 56 = 356. 50 + 60 + 200 + 200 = 510 is too much: the two widest are
    // clipped to floor((356 - 110) / 2) = 123, and nothing is left over.
    auto clipped = tabs::fitWidths({50, 200, 60, 200}, 300, 1);
    EXPECT_EQ(clipped, (std::vector<double>{50, 123, 60, 123}));
    // Leftover pixels go to the first clipped tabs: room 301 + 42 = 343; 343 - 40 = 303
    // over two clipped tabs is 151 each with 1 left, handed to the first.
    auto leftover = tabs::fitWidths({40, 300, 300}, 301, 1);
    EXPECT_DOUBLE_EQ(leftover[0], 40);
    EXPECT_DOUBLE_EQ(leftover[1] + leftover[2], 303);
    EXPECT_DOUBLE_EQ(leftover[1], 152);
    EXPECT_DOUBLE_EQ(leftover[2], 151);
    EXPECT_TRUE(tabs::fitWidths({}, 300, 1).empty());
}

TEST(TabLayout, PositionsDragAndSwaps) {
    std::vector<double> widths{100, 120, 80};
    EXPECT_EQ(tabs::positions(widths), (std::vector<double>{0, 86, 192}));
    EXPECT_DOUBLE_EQ(tabs::addButtonX(widths), 258 + 14);
    EXPECT_DOUBLE_EQ(tabs::dragX(-50, 10, 100, 580), 0);
    EXPECT_DOUBLE_EQ(tabs::dragX(2000, 10, 100, 580), 580 - 100 + 14);
    auto xs = tabs::positions(widths);
    // The middle tab dragged left past its left neighbour's centre less 14 swaps.
    EXPECT_EQ(tabs::dragSwapTarget(xs, widths, 1, 35), 0);
    EXPECT_EQ(tabs::dragSwapTarget(xs, widths, 1, 36), std::nullopt);
    // Dragged right until its right edge passes the right neighbour's centre plus 14.
    EXPECT_EQ(tabs::dragSwapTarget(xs, widths, 1, 127), 2);
    EXPECT_EQ(tabs::dragSwapTarget(xs, widths, 1, 126), std::nullopt);
}

// Tabs kept at least as wide as the start of their titles run past the strip's end; the
// scroll offset then shows any tab asked for whole, and never scrolls past the last tab. Over
// random strips, tab counts, widths, earlier offsets and tabs asked for.
TEST(TabLayout, LeastWidthsOverflowAndTheScrollShowsTheTabAskedFor) {
    // Room 300 + 14 per tab: eight tabs that want 150 each share 412 when they may shrink, and
    // get their least width of 110 when they may not.
    const std::vector<double> wants(8, 150), least(8, 110);
    EXPECT_EQ(tabs::fitWidths(wants, 300, 1), (std::vector<double>{52, 52, 52, 52, 51, 51, 51, 51}));
    const auto kept = tabs::fitWidths(wants, 300, 1, least);
    for (double w : kept) EXPECT_DOUBLE_EQ(w, 110);
    // A tab that fits keeps its own width; a least width above the want changes nothing.
    EXPECT_EQ(tabs::fitWidths({60, 80}, 300, 1, {110, 70}), (std::vector<double>{110, 80}));
    const double visible = tabs::visibleExtent(300);
    EXPECT_DOUBLE_EQ(visible, 314);
    EXPECT_DOUBLE_EQ(tabs::tabsExtent(kept), 8 * 96 + 14);
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, 0, 200, visible), 0) << "the first tab: back to the start";
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, 7, 0, visible), 8 * 96 + 14 - 314) << "the last tab: to the end";
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, 3, 240, visible), 240) << "shown already: no move";
    // Moving to a tab leaves 40 pixels of the next one on that side in sight.
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, 2, 250, visible), 2 * 96 - 40);
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, 5, 0, visible), 5 * 96 + 110 + 40 - 314);
    EXPECT_DOUBLE_EQ(tabs::scrollToShow(kept, std::nullopt, 5000, visible), 8 * 96 + 14 - 314);
    EXPECT_DOUBLE_EQ(tabs::scrollToShow({100, 100}, 1, 40, visible), 0) << "every tab fits: no scroll";

    std::mt19937 random(20261216);
    for (int round = 0; round < 2000; ++round) {
        const int count = std::uniform_int_distribution<int>(1, 14)(random);
        const double available = std::uniform_int_distribution<int>(150, 900)(random);
        std::vector<double> want, atLeast;
        for (int i = 0; i < count; ++i) {
            want.push_back(std::uniform_int_distribution<int>(40, 260)(random));
            atLeast.push_back(std::uniform_int_distribution<int>(30, 140)(random));
        }
        const auto widths = tabs::fitWidths(want, available, 1, atLeast);
        const double room = tabs::visibleExtent(available);
        const double furthest = std::max(0.0, tabs::tabsExtent(widths) - room);
        const double before = std::uniform_int_distribution<int>(-200, 3000)(random);
        const int index = std::uniform_int_distribution<int>(0, count - 1)(random);
        const double offset = tabs::scrollToShow(widths, index, before, room);
        const auto xs = tabs::positions(widths);
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << count << " tabs on " << available);
        for (int i = 0; i < count; ++i) EXPECT_GE(widths[i], std::ceil(atLeast[i]));
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, furthest);
        if (furthest == 0) {
            EXPECT_EQ(offset, 0);
        }
        if (widths[index] <= room) {
            EXPECT_GE(xs[index] - offset, 0) << "tab " << index << " starts before the strip";
            EXPECT_LE(xs[index] + widths[index] - offset, room) << "tab " << index << " ends past the strip";
        }
    }
}

TEST(WindowGeometry, RestoreAndLocate) {
    std::vector<geometry::Rect> displays{{0, 0, 1920, 1050}, {1920, 0, 1280, 1000}};
    auto first = geometry::restore({}, displays);
    EXPECT_EQ(first.rect, (geometry::Rect{0, 0, 1000, 700}));
    EXPECT_FALSE(first.maximize);

    geometry::Stored onSecond{1, 100, 50, 800, 600, false};
    EXPECT_EQ(geometry::restore(onSecond, displays).rect, (geometry::Rect{2020, 50, 800, 600}));
    geometry::Stored gone{5, 100, 50, 800, 600, false};
    EXPECT_EQ(geometry::restore(gone, displays).rect, (geometry::Rect{100, 50, 800, 600}));
    geometry::Stored farAway{0, 5000, 5000, 1200, 900, false};
    EXPECT_EQ(geometry::restore(farAway, displays).rect, (geometry::Rect{1440, 787, 1200, 900}));
    geometry::Stored maximized{1, 300, 300, 1500, 900, true};
    auto max = geometry::restore(maximized, displays);
    EXPECT_EQ(max.rect, (geometry::Rect{1920, 0, 1000, 700}));
    EXPECT_TRUE(max.maximize);

    EXPECT_EQ(geometry::locate(2000, 10, displays), (geometry::Stored{1, 80, 10, 1000, 700, false}));
    EXPECT_EQ(geometry::locate(-20, 10, displays).display, 0);
    EXPECT_EQ(geometry::locate(-20, 10, displays).x, 0);
    EXPECT_EQ(geometry::locate(4000, 4000, displays).y, 0);
}

TEST(ImageCache, FullCacheDropsTheFirstInsertedBeforeEachLookUp) {
    InsertionCache<int> cache(images::kMaxCachedBitmaps);
    int loads = 0;
    auto load = [&] { return ++loads; };
    for (int i = 0; i < 500; ++i) cache.get("n" + std::to_string(i), load);
    EXPECT_EQ(cache.size(), 500u);
    // A cached picture asked for now still drops the oldest entry.
    EXPECT_EQ(cache.get("n10", load), 11);
    EXPECT_EQ(cache.size(), 499u);
    EXPECT_FALSE(cache.contains("n0"));
    EXPECT_EQ(loads, 500);
    cache.get("new1", load);
    cache.get("new2", load);
    EXPECT_FALSE(cache.contains("n1"));
    EXPECT_TRUE(cache.contains("n2"));
    EXPECT_EQ(loads, 502);
}

TEST(ImageCache, NamesAndFiles) {
    EXPECT_EQ(images::fileName("ship_small", 0), "ship_small.png");
    EXPECT_EQ(images::fileName("ship_small", 2), "ship_small@2x.png");
    EXPECT_EQ(images::cacheKey("ship_small", "gui"), "ship_smallgui");
    EXPECT_EQ(images::memberName("icons", "74.png"), "icons/74.png");
    for (const char* ok : {"ship_small", "down-arrow2", "1391", "0"}) EXPECT_TRUE(images::isSafeName(ok)) << ok;
    for (const char* bad : {"", "../secret", "a/b", "a\\b", "x.png", "a b", "..", "na\xc3\xafve"})
        EXPECT_FALSE(images::isSafeName(bad)) << bad;
}

TEST(ProgressRecord, ProtocolBetweenWorkerAndDialog) {
    std::vector<std::any> received;
    int calls = 0;
    ProgressHelper done("Importing", 3, [&](const std::vector<std::any>& args) {
        ++calls;
        received = args;
    });
    EXPECT_TRUE(done.working());
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i) {
            done.setMessage("step " + std::to_string(i));
            done.current = i;
        }
        done.addCbArg(std::vector<int>{7, 8});
        done.workerWorking = false;
    });
    worker.join();
    EXPECT_FALSE(done.working());
    EXPECT_EQ(done.current, 3);
    EXPECT_EQ(done.message(), "step 3");
    EXPECT_TRUE(done.finish());
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::any_cast<std::vector<int>>(received[0]), (std::vector<int>{7, 8}));

    ProgressHelper failed("Backup", std::nullopt, [&](const std::vector<std::any>&) { ++calls; });
    failed.setError("disk full");
    EXPECT_FALSE(failed.working());  // an error stops the loop before the worker is done
    EXPECT_FALSE(failed.finish());

    ProgressHelper cancelled("Import", std::nullopt, [&](const std::vector<std::any>&) { ++calls; });
    cancelled.dlgWorking = false;
    EXPECT_TRUE(cancelled.userCancelled());
    EXPECT_FALSE(cancelled.working());
    EXPECT_FALSE(cancelled.finish());
    EXPECT_EQ(calls, 1);
}

}  // namespace
