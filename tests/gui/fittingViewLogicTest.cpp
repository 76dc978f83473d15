// Decisions of the fitting view that need no window: what it says of a module that was not
// fitted, row colours, when a tooltip is only taken away, the layout of the tab snapshot and the
// contexts of the right-click menu.
#include "gui/builtinViews/fittingViewRows.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/module.h"
#include "tests/gui/fixtureFitTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace altrix::gui;
using morvast::FittingSlot;

namespace {

// The text names the check that refused the module.
TEST(FittingViewNotFitted, NamesTheCheckThatRefused) {
    using R = morvast::FitRefusal;
    // Only a full rack names the slot, and SYSTEM, which has no wording of its own, falls back to
    // the general sentence, as do Hull, NoSlot and None. The group limit changes the grammar: 1
    // gives "only one module", 3 gives "only 3 modules".
    const struct {
        R refusal;
        std::optional<FittingSlot> slot;
        int groupLimit;
        const char* text;
    } cases[] = {
        {R::SlotsFull, FittingSlot::HIGH, 0, "Gun was not fitted: the fit has no free high slot."},
        {R::SlotsFull, FittingSlot::MED, 0, "Gun was not fitted: the fit has no free medium slot."},
        {R::SlotsFull, FittingSlot::LOW, 0, "Gun was not fitted: the fit has no free low slot."},
        {R::SlotsFull, FittingSlot::RIG, 0, "Gun was not fitted: the fit has no free rig slot."},
        {R::SlotsFull, FittingSlot::SUBSYSTEM, 0, "Gun was not fitted: the fit has no free subsystem slot."},
        {R::SlotsFull, FittingSlot::SERVICE, 0, "Gun was not fitted: the fit has no free service slot."},
        {R::SlotsFull, FittingSlot::SYSTEM, 0, "Gun was not fitted: the ship cannot fit it."},
        {R::LauncherHardpoints, FittingSlot::HIGH, 0, "Gun was not fitted: the fit has no launcher hardpoint left."},
        {R::TurretHardpoints, FittingSlot::HIGH, 0, "Gun was not fitted: the fit has no turret hardpoint left."},
        {R::GroupLimit, FittingSlot::LOW, 1, "Gun was not fitted: the fit may hold only one module of its group."},
        {R::GroupLimit, FittingSlot::LOW, 3, "Gun was not fitted: the fit may hold only 3 modules of its group."},
        {R::CapitalSize, FittingSlot::HIGH, 0, "Gun was not fitted: only a capital-sized hull can fit it."},
        {R::RigSize, FittingSlot::RIG, 0, "Gun was not fitted: its rig size is not the ship's."},
        {R::SubsystemTaken, FittingSlot::SUBSYSTEM, 0, "Gun was not fitted: another subsystem holds its subsystem slot."},
        {R::Hull, FittingSlot::HIGH, 0, "Gun was not fitted: the ship cannot fit it."},
        {R::NoSlot, std::nullopt, 0, "Gun was not fitted: the ship cannot fit it."},
        {R::None, FittingSlot::HIGH, 0, "Gun was not fitted: the ship cannot fit it."},
    };
    for (const auto& c : cases) EXPECT_EQ(notFittedText("Gun", c.refusal, c.slot, c.groupLimit), c.text);
}

// One more module of an item on a fixture frigate (three high slots, two turret hardpoints, one
// launcher hardpoint): the text names the check that refuses it there.
class FittingNotFittedOnAFit : public altrix::test::FixtureFitTest {
protected:
    static constexpr int kFrigate = 9001, kAutoCannon = 9101, kLauncher = 9102, kDamageControl = 9103;
    FittingNotFittedOnAFit() : FixtureFitTest("modules.json", kFrigate, "refusals") {}
    // This overload takes the fit and the item and finds the refusing check itself, whereas the
    // test above hands the reason in.
    std::string told(int typeID) { return notFittedText(*fit_, morvast::db::getItem(typeID)); }
};

TEST_F(FittingNotFittedOnAFit, NamesTheCheckThatRefusesOneMore) {
    // Uses the only launcher hardpoint but just one of the three high slots, so the hardpoint is
    // the reason told next.
    fitted(kLauncher);
    EXPECT_EQ(told(kLauncher), "Test Light Launcher was not fitted: the fit has no launcher hardpoint left.");
    // With the launcher, two guns fill the three high slots and both turret hardpoints. Two checks
    // would now refuse a third gun, which makes the order of the checks visible.
    fitted(kAutoCannon);
    fitted(kAutoCannon);
    EXPECT_EQ(told(kAutoCannon), "Test AutoCannon was not fitted: the fit has no free high slot.")
        << "a full rack is told before the hardpoints";
    fitted(kDamageControl);
    EXPECT_EQ(told(kDamageControl), "Test Damage Control was not fitted: the fit may hold only one module of its group.");
}

TEST(FittingViewColours, ErrorBeforeSlotColourAndNoneWithoutOne) {
    struct Case {
        const char* what;
        FittingSlot slot;
        bool overfull, marked, bySlot, dark;
        // No value means that the row gets no colour, which is not the same as black or white.
        std::optional<RowRgb> colour;
    };
    // An error colour wins over the slot colour and does not depend on bySlot: the over-full low
    // rack is {204, 51, 51} and not {250, 235, 204}, and it stays so with slot colours switched
    // off. The dark flag selects another shade for errors and slots alike.
    const Case cases[] = {
        {"plain low slot", FittingSlot::LOW, false, false, true, false, RowRgb{250, 235, 204}},
        {"plain medium slot, dark", FittingSlot::MED, false, false, true, true, RowRgb{28, 39, 51}},
        {"plain high slot", FittingSlot::HIGH, false, false, true, false, RowRgb{235, 204, 209}},
        {"high slot, dark", FittingSlot::HIGH, false, false, true, true, RowRgb{53, 31, 34}},
        {"slot colours switched off", FittingSlot::LOW, false, false, false, false, std::nullopt},
        {"rigs have no colour of their own", FittingSlot::RIG, false, false, true, false, std::nullopt},
        {"subsystems neither", FittingSlot::SUBSYSTEM, false, false, true, true, std::nullopt},
        {"over-full rack", FittingSlot::LOW, true, false, true, false, RowRgb{204, 51, 51}},
        {"over-full rack without slot colours", FittingSlot::MED, true, false, false, false, RowRgb{204, 51, 51}},
        {"restriction mark, dark", FittingSlot::RIG, false, true, false, true, RowRgb{70, 20, 20}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moduleRowColour(c.slot, c.overfull, c.marked, c.bySlot, c.dark), c.colour) << c.what;
}

TEST(FittingViewTooltips, LeavingTheShownCellOnlyRemovesTheTooltip) {
    using A = HoverTracker::Action;
    // One tracker goes through all steps, so each step starts from the cell the previous one
    // remembered, and their order must not be changed.
    HoverTracker tracker;
    const HoverCell first{3, 0}, second{4, 0};
    struct Step {
        const char* what;
        std::optional<HoverCell> cell;
        bool showing;
        A action;
        std::optional<HoverCell> remembered;
    };
    // In the third step the pointer reaches the second cell while the first one's tooltip shows:
    // the answer is only to remove it, and the first cell stays remembered. That lets the fourth
    // step, the same cell with nothing showing, still count as a move to a new cell and decide
    // about its tooltip.
    const Step steps[] = {
        {"first cell", first, false, A::Decide, first},
        {"same cell while its tooltip shows", first, true, A::Decide, first},
        {"next cell while a tooltip shows", second, true, A::RemoveOnly, first},
        {"the following motion decides", second, false, A::Decide, second},
        {"outside the cells with nothing showing", std::nullopt, false, A::Decide, std::nullopt},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(tracker.move(s.cell, s.showing), s.action) << s.what;
        EXPECT_EQ(tracker.hovered, s.remembered) << s.what;
    }
    // The last step left no cell remembered, so one is set again; otherwise the check after
    // leave() would hold without leave() doing anything.
    tracker.move(first, false);
    tracker.leave();
    EXPECT_FALSE(tracker.hovered.has_value());
}

TEST(FittingViewSnapshot, LayoutFromCellsAndHeaders) {
    constexpr int m = SnapshotLayout::margin;
    const SnapshotCell image{true, std::nullopt};
    const SnapshotCell nothing{false, std::nullopt};
    // The pair is the width and height of the text as measured, before any margin is added.
    auto text = [](int w, int h) { return SnapshotCell{false, std::make_pair(w, h)}; };
    auto both = [](int w, int h) { return SnapshotCell{true, std::make_pair(w, h)}; };

    struct Case {
        const char* what;
        std::vector<std::vector<SnapshotCell>> rows;
        std::vector<int> headers;
        int letter;
        std::vector<int> widths;
        int rowHeight, headerHeight;
    };
    // An image column takes 16 + m, a text w + 4m, and both together the sum of the two; a cell
    // with nothing is as wide as an image. The header's width counts without a margin, and the
    // widest wins. Rows are at least 16 high, so a text of 14 gives 16 and one of 18 gives 18; the
    // header is the larger of 16 and the letter height, plus 2m.
    const Case cases[] = {
        {"image, text, image and text, nothing",
         {{image, text(40, 12), both(30, 14), nothing}},
         {10, 10, 10, 10},
         9,
         {16 + m, 40 + 4 * m, 16 + m + 30 + 4 * m, 16 + m},
         16,
         16 + 2 * m},
        {"widest cell of each column, tallest text",
         {{text(20, 18), image}, {text(60, 12), nothing}},
         {0, 0},
         20,
         {60 + 4 * m, 16 + m},
         18,
         20 + 2 * m},
        {"a header wider than every cell", {{text(20, 12)}}, {90}, 10, {90}, 16, 16 + 2 * m},
        {"no rows: the headers alone", {}, {30, 40}, 10, {30, 40}, 16, 16 + 2 * m},
    };
    for (const auto& c : cases) {
        const auto layout = snapshotLayout(c.rows, c.headers, c.letter);
        EXPECT_EQ(layout.columnWidths, c.widths) << c.what;
        EXPECT_EQ(layout.rowHeight, c.rowHeight) << c.what;
        EXPECT_EQ(layout.headerHeight, c.headerHeight) << c.what;
        // Columns adjoin without gaps, beginning one margin from the left. In the second case they
        // start at m and 60 + 5m, the width is 76 + 7m, and the height is 2 * 18 + 4m + 20 + 2m =
        // 56 + 6m.
        int x = m, sum = 0;
        for (std::size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(layout.columnX[i], x) << c.what << " column " << i;
            x += c.widths[i];
            sum += c.widths[i];
        }
        EXPECT_EQ(layout.width, 2 * m + sum) << c.what;
        EXPECT_EQ(layout.height, c.rowHeight * static_cast<int>(c.rows.size()) + 4 * m + c.headerHeight) << c.what;
    }
}

// The menu's contexts name the categories as the game data names them in the chosen language
// (the fixture's Russian names here), not by their English names.
class FittingMenuContexts : public altrix::test::FixtureFitTest {
protected:
    static constexpr int kFrigate = 9001, kLightLauncher = 9104, kLightMissile = 9201;
    FittingMenuContexts() : FixtureFitTest("columns.json", kFrigate, "contexts", "ru") {}
};

TEST_F(FittingMenuContexts, ModuleChargeModeAndShipPairs) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const std::string module = "\u041c\u043e\u0434\u0443\u043b\u044c", charge = "\u0417\u0430\u0440\u044f\u0434";
    const FittingRow loaded = fitted(kLightLauncher, morvast::FittingModuleState::ONLINE, kLightMissile);
    const FittingRow unloaded = fitted(kLightLauncher);
    // Kept in a variable of its own because the row below only borrows the pointer.
    auto emptySlot = morvast::Module::buildEmpty(FittingSlot::LOW);
    const FittingRow empty = emptySlot.get();
    // The cast gives the null pointer the type that makes this a mode row. The kind of row alone
    // decides the contexts, so the pointer must not be followed.
    const FittingRow mode = static_cast<morvast::Mode*>(nullptr);
    const FittingRow rack = Rack{FittingSlot::HIGH, 2};

    // The row's own contexts come first and the ship's last. The charge pair appears only for a
    // module that holds a charge.
    EXPECT_EQ(menuContexts(&loaded, false),
              (Pairs{{"fittingModule", module}, {"fittingCharge", charge}, {"fittingShip", "Ship"}}));
    // The flag changes only the name in the ship pair, from "Ship" to "Citadel"; the key stays
    // "fittingShip".
    EXPECT_EQ(menuContexts(&unloaded, true), (Pairs{{"fittingModule", module}, {"fittingShip", "Citadel"}}));
    EXPECT_EQ(menuContexts(&mode, false), (Pairs{{"fittingMode", "Tactical Mode"}, {"fittingShip", "Ship"}}));
    // An empty slot is a module pointer too, yet it gets no module pair, just like a rack heading
    // or a click on no row. The null needs its cast because the elements of the list must share
    // one type.
    for (const FittingRow* shipOnly : {&empty, &rack, static_cast<const FittingRow*>(nullptr)})
        EXPECT_EQ(menuContexts(shipOnly, false), (Pairs{{"fittingShip", "Ship"}}));
}

}  // namespace
