// The fit row's decisions without a window: when a drag begins, the width of its picture, the
// picture's fading, when a delete asks first and which typed names rename the fit.
#include "gui/builtinShipBrowser/fitRowLogic.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <vector>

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

}  // namespace
