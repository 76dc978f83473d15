// The browser rows' toolbar: strict hit tests, hidden buttons taking no room, hover labels,
// and which button a press and release fire. Bitmaps need the toolkit, so the shared
// application is started; no window is shown.
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>

#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

TEST(ShipBrowserToolbar, HitTestIsStrictOnAllSides) {
    // A 16 x 16 button at (10, 5).
    const struct {
        wxPoint pointer;
        bool hit;
    } cases[] = {
        {{10, 10}, false}, {{11, 10}, true},  {{25, 10}, true},  {{26, 10}, false},
        {{15, 5}, false},  {{15, 6}, true},   {{15, 20}, true},  {{15, 21}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AXToolbar::HitTest({10, 5}, c.pointer, {16, 16}), c.hit) << c.pointer.x << "," << c.pointer.y;
}

class ShipBrowserToolbarButtons : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiSession();
        a = toolbar.AddButton(wxBitmap(16, 16), "A", [this] { fired.push_back("A"); });
        b = toolbar.AddButton(wxBitmap(20, 12), "B", [this] { fired.push_back("B"); });
        c = toolbar.AddButton(wxBitmap(16, 16), "C", [this] { fired.push_back("C"); });
        toolbar.SetPosition({100, 4});
    }
    // What a press at `down` and a release at `up` fire, as the row runs it.
    void pressAndRelease(wxPoint down, wxPoint up) {
        toolbar.MouseClick(down, true);
        auto click = toolbar.MouseClick(up, false);
        if (click.button && (click.button->GetState() & BTN_NORMAL)) click.button->DoCallback();
    }

    AXToolbar toolbar{nullptr};
    AXBaseButton *a = nullptr, *b = nullptr, *c = nullptr;
    std::vector<std::string> fired;
};

TEST_F(ShipBrowserToolbarButtons, SizesCountOnlyShownButtons) {
    EXPECT_EQ(toolbar.GetWidth(), 16 + 2 + 20 + 2 + 16 + 2);
    EXPECT_EQ(toolbar.GetHeight(), 16);
    b->Hide();
    EXPECT_EQ(toolbar.GetWidth(), 16 + 2 + 16 + 2);
    a->Hide();
    c->Hide();
    EXPECT_EQ(toolbar.GetWidth(), 0);
    EXPECT_EQ(toolbar.GetHeight(), 0);
}

TEST_F(ShipBrowserToolbarButtons, PressAndReleaseDecideWhatFires) {
    // Slots: A from x 100 (16 wide), B from 118 (20 wide, 12 high), C from 140.
    const struct {
        const char* what;
        wxPoint down, up;
        std::vector<std::string> fired;
    } cases[] = {
        {"press and release on A", {105, 10}, {106, 10}, {"A"}},
        {"press and release on C", {145, 10}, {145, 12}, {"C"}},
        {"press on B, release off it", {125, 10}, {125, 40}, {}},
        {"press on the body, release over B", {20, 10}, {125, 10}, {"B"}},
        {"press and release on a slot border", {100, 10}, {100, 10}, {}},
        {"press on A, release on C", {105, 10}, {145, 10}, {}},
    };
    for (const auto& k : cases) {
        fired.clear();
        pressAndRelease(k.down, k.up);
        EXPECT_EQ(fired, k.fired) << k.what;
        for (auto* button : {a, b, c}) EXPECT_FALSE(button->GetState() & BTN_PRESSED) << k.what;
    }
}

TEST_F(ShipBrowserToolbarButtons, HiddenButtonsGiveTheirSlotToTheNext) {
    b->Hide();
    // C now starts right after A.
    pressAndRelease({125, 10}, {125, 10});
    EXPECT_EQ(fired, std::vector<std::string>{"C"});
    b->Show();
    fired.clear();
    pressAndRelease({125, 10}, {125, 10});
    EXPECT_EQ(fired, std::vector<std::string>{"B"});
}

TEST_F(ShipBrowserToolbarButtons, HoverSetsTheLabelAndAsksForRepaintsOnlyOnChange) {
    EXPECT_TRUE(toolbar.MouseMove({105, 10}));
    EXPECT_EQ(toolbar.hoverLabel, "A");
    EXPECT_TRUE(a->GetState() & BTN_HOVER);
    EXPECT_FALSE(toolbar.MouseMove({106, 11}));  // still on A
    EXPECT_TRUE(toolbar.MouseMove({125, 10}));   // A left, B entered
    EXPECT_EQ(toolbar.hoverLabel, "B");
    EXPECT_FALSE(a->GetState() & BTN_HOVER);
    EXPECT_TRUE(toolbar.MouseMove({50, 10}));  // off every button
    EXPECT_EQ(toolbar.hoverLabel, "");
    EXPECT_FALSE(toolbar.MouseMove({40, 10}));
    toolbar.MouseMove({145, 10});
    toolbar.ClearState();
    EXPECT_EQ(c->GetState(), BTN_NORMAL);
    EXPECT_EQ(toolbar.hoverLabel, "");
}

TEST_F(ShipBrowserToolbarButtons, ReplacingTheBitmapRemakesTheShadow) {
    EXPECT_EQ(a->GetDropShadowBitmap().GetSize(), wxSize(16, 16));
    a->SetBitmap(wxBitmap(24, 10));
    EXPECT_EQ(a->GetDropShadowBitmap().GetSize(), wxSize(24, 10));
    EXPECT_EQ(a->GetSize(), wxSize(24, 10));
    // Without their own hover or disabled pictures, buttons show the normal one.
    EXPECT_EQ(a->GetHoverBitmap().GetSize(), wxSize(24, 10));
    EXPECT_EQ(a->GetDisabledBitmap().GetSize(), wxSize(24, 10));
}

}  // namespace
