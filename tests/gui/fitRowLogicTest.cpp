// The fit row's decisions without a window: when a drag begins, the width of its picture, the
// picture's fading, when a delete asks first, which typed names rename the fit and what a paste
// leaves in a name editor.
#include "gui/builtinShipBrowser/fitRowLogic.h"
#include "morvast/saveddata/fit.h"
#include "tests/support/testSeed.h"
#include "utils/text.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <random>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

TEST(FitRowDrag, BeginsOnTheSeventhMovementAndCountsAfreshAfterwards) {
    DragCountdown countdown;
    std::vector<bool> begins;
    for (int motion = 1; motion <= 14; ++motion) begins.push_back(countdown.motion());
    const std::vector<bool> expected{false, false, false, false, false, false, true,
                                     false, false, false, false, false, false, true};
    EXPECT_EQ(begins, expected);
    // A press released before the drag began leaves the count where it was: the next press
    // begins its drag sooner.
    DragCountdown short_;
    for (int motion = 0; motion < 4; ++motion) EXPECT_FALSE(short_.motion());
    EXPECT_FALSE(short_.motion());
    EXPECT_FALSE(short_.motion());
    EXPECT_TRUE(short_.motion());
}

TEST(FitRowDrag, PictureIsAsWideAsTheRowUpToItsToolbarAtMost200) {
    const struct {
        int toolbarX;
        int width;
    } cases[] = {{240, 200}, {150, 150}, {200, 200}, {201, 200}, {0, 1}};
    for (const auto& c : cases) EXPECT_EQ(dragImageWidth(c.toolbarX), c.width) << c.toolbarX;
}

TEST(FitRowDrag, PictureFadesInTo200AndOutUntilItIsDestroyed) {
    using S = Fade::Step;
    Fade fade;
    std::vector<int> seen;
    S step = S::Apply;
    while ((step = fade.tick()) == S::Apply) seen.push_back(fade.opacity);
    EXPECT_EQ(step, S::StopAt);
    EXPECT_EQ(fade.opacity, 200);
    EXPECT_EQ(seen, (std::vector<int>{20, 40, 60, 80, 100, 120, 140, 160, 180}));

    // A drag that ends during the fade-in fades out from where it got, without a jump.
    Fade early;
    for (int i = 0; i < 3; ++i) early.tick();
    ASSERT_EQ(early.opacity, 60);
    early.direction = -1;
    EXPECT_EQ(early.tick(), S::Apply);
    EXPECT_EQ(early.opacity, 40);
    EXPECT_EQ(early.tick(), S::Apply);
    EXPECT_EQ(early.tick(), S::Apply);
    EXPECT_EQ(early.opacity, 0);
    EXPECT_EQ(early.tick(), S::Destroy);
}

TEST(FitRowDelete, AsksFirstUnlessShiftAloneIsHeld) {
    const struct {
        int modifiers;
        bool asks;
    } cases[] = {{wxMOD_NONE, true},
                 {wxMOD_SHIFT, false},
                 {wxMOD_SHIFT | wxMOD_CONTROL, true},
                 {wxMOD_CONTROL, true},
                 {wxMOD_ALT, true}};
    for (const auto& c : cases) EXPECT_EQ(deleteAsksFirst(c.modifiers), c.asks) << c.modifiers;
}

TEST(FitRowRename, EmptyOrBlankNamesKeepTheOldName) {
    struct Case {
        const char* typed;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t ", std::nullopt},
        {"Brawler", "Brawler"},
        // A name with blanks around it is taken as typed.
        {"  Kite fit ", "  Kite fit "},
    };
    for (const auto& c : cases) EXPECT_EQ(acceptedFitName(c.typed), c.name) << '"' << c.typed << '"';
}

TEST(FitNamePaste, ReplacesTheSelectionAndCutsALongerNameTo47CharactersAndDots) {
    const std::string sixty(60, 'p');
    const std::string cutSixty = std::string(47, 'p') + "...";
    struct Case {
        const char* what;
        std::string text;
        std::size_t from, to;
        std::string pasted;
        std::string result;
        std::size_t caret;
        std::optional<std::size_t> cutFrom;
    };
    const Case cases[] = {
        {"a short paste over the whole name", "Old name", 0, 8, "Brawler", "Brawler", 7, std::nullopt},
        {"a short paste at the caret", "Old name", 4, 4, "new ", "Old new name", 8, std::nullopt},
        {"a paste over part of the name", "Old name", 0, 3, "New", "New name", 3, std::nullopt},
        {"exactly the limit", "", 0, 0, std::string(50, 'x'), std::string(50, 'x'), 50, std::nullopt},
        {"one over the limit", "", 0, 0, std::string(51, 'x'), std::string(47, 'x') + "...", 50, 51},
        {"a long paste over the whole name", "Old name", 0, 8, sixty, cutSixty, 50, 60},
        {"a long paste before the old text", "Old", 0, 0, sixty, cutSixty, 50, 63},
        {"old text before a paste that makes it long", std::string(45, 'o'), 45, 45, "pppppp",
         std::string(45, 'o') + "pp...", 50, 51},
        // Positions count characters: a selection after characters of several bytes.
        {"characters of several bytes", "\xc3\xa9t\xc3\xa9", 1, 2, "\xf0\x9f\x9a\x80",
         "\xc3\xa9\xf0\x9f\x9a\x80\xc3\xa9", 2, std::nullopt},
        // A selection beyond the text (the editor changed since) ends at the text's end.
        {"a selection past the end", "ab", 1, 9, "c", "ac", 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pasted = pasteIntoFitName(c.text, c.from, c.to, c.pasted);
        EXPECT_EQ(pasted.text, c.result);
        EXPECT_EQ(pasted.caret, c.caret);
        EXPECT_EQ(pasted.cutFrom, c.cutFrom);
    }
}

// Whatever the editor held, wherever its selection was and whatever was pasted: the editor
// holds the old text with the paste in place of the selection, or when that is longer than a
// fit's name may be, its first 47 characters and "..."; never more than the limit.
TEST(FitNamePaste, AnyPasteIsKeptWholeOrCutAsTheGameCutsANameAtAnySize) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::string> kCharacters = {"a", "Z", " ", ".", "\xc3\xa9", "\xd0\x96", "\xe4\xb8\xad",
                                                  "\xf0\x9f\x9a\x80"};
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    auto text = [&](std::size_t characters) {
        std::string out;
        for (std::size_t i = 0; i < characters; ++i) out += kCharacters[pick(random)];
        return out;
    };
    std::uniform_int_distribution<std::size_t> oldLength(0, morvast::kMaxFitNameLength);
    std::uniform_int_distribution<std::size_t> pasteLength(0, 3 * morvast::kMaxFitNameLength);
    for (int round = 0; round < 2000; ++round) {
        const std::string old = text(oldLength(random));
        const std::u32string oldCharacters = utf32(old);
        std::uniform_int_distribution<std::size_t> position(0, oldCharacters.size());
        std::size_t from = position(random), to = position(random);
        if (from > to) std::swap(from, to);
        const std::string paste = text(pasteLength(random));
        SCOPED_TRACE("old \"" + old + "\" [" + std::to_string(from) + ", " + std::to_string(to) + ") pasted \"" +
                     paste + "\"");

        const std::u32string whole =
            oldCharacters.substr(0, from) + utf32(paste) + oldCharacters.substr(to);
        const auto pasted = pasteIntoFitName(old, from, to, paste);
        const std::u32string got = utf32(pasted.text);
        ASSERT_LE(got.size(), morvast::kMaxFitNameLength);
        if (whole.size() <= morvast::kMaxFitNameLength) {
            ASSERT_EQ(got, whole);
            ASSERT_EQ(pasted.caret, from + utf32(paste).size());
            ASSERT_FALSE(pasted.cutFrom);
        } else {
            ASSERT_EQ(got, whole.substr(0, morvast::kMaxFitNameLength - 3) + U"...");
            ASSERT_EQ(pasted.caret, got.size());
            ASSERT_EQ(pasted.cutFrom, whole.size());
        }
    }
}

}  // namespace
