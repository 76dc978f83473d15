// Drag payloads and the decisions of drops on the fitting view.
#include "gui/dragDrop.h"

#include <gtest/gtest.h>

using namespace altrix::gui;

namespace {

TEST(DragPayload, ParsesOnlyWellFormedPayloads) {
    struct Case {
        const char* text;
        bool ok;
        const char* source;
        long value;
    };
    // The number must follow the colon directly and run to the end of the text, so a blank before
    // it, a trailing letter or a second colon rejects the payload. A number too large for long is
    // refused rather than clamped, and a source outside the known names fails even with a good
    // number.
    const Case cases[] = {
        {"fitting:3", true, "fitting", 3},
        {"market:587", true, "market", 587},
        {"cargo:2488", true, "cargo", 2488},
        {"drone:0", true, "drone", 0},
        {"fighter:1", true, "fighter", 1},
        {"fitting:", false, "", 0},
        {"fitting:3x", false, "", 0},
        {"fitting:3:4", false, "", 0},
        {"fitting: 3", false, "", 0},
        {"fitting:99999999999999999999999", false, "", 0},
        {"hello world", false, "", 0},
        {"ship:5", false, "", 0},
        {"", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = parsePayload(c.text);
        ASSERT_EQ(p.has_value(), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(p->source, c.source);
        EXPECT_EQ(p->value, c.value);
        // text() must rebuild the exact string that was parsed, because DragDropHelper takes and
        // hands on payloads in this text form.
        EXPECT_EQ(p->text(), c.text);
    }
}

TEST(DragDropHelper, ForeignTextNeverReplaysTheLastInternalDrag) {
    // The holder is static and outlives a test, so both members are reset to make the first check
    // independent of the order in which tests run.
    DragDropHelper::data.reset();
    DragDropHelper::dragging = false;
    EXPECT_FALSE(DragDropHelper::accept("fitting:2")) << "no drag was ever started";

    DragDropHelper::begin("fitting:2");
    auto own = DragDropHelper::accept("fitting:2");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->value, 2);
    // Refused although a drag is in progress: being inside a drag is not enough, the text must
    // also belong to it.
    EXPECT_FALSE(DragDropHelper::accept("some text from an editor")) << "text from another program during a drag";
    DragDropHelper::end();

    // The stored payload still equals the dropped text at this point, as the next check shows, so
    // comparing texts alone would accept it. The refusal depends on end() having finished the
    // drag.
    EXPECT_FALSE(DragDropHelper::accept("fitting:2")) << "the same text dropped after our drag ended";
    EXPECT_EQ(DragDropHelper::data, "fitting:2") << "the holder keeps the last payload";
}

using K = DropCommand::Kind;
using T = DropTarget::Kind;
using I = DropSubject::ItemKind;

constexpr int HIGH = 3, MED = 2, LOW = 1;

struct DropCase {
    const char* name;
    const char* payload;
    DropTarget target;
    DropSubject subject;
    Modifiers mods;
    // The commands are compared as an ordered list, so two commands in the wrong order fail the
    // case. An empty list means that the drop does nothing.
    std::vector<DropCommand> expected;
};

// Each case feeds one payload, target, subject and set of modifiers to decideFittingDrop(), which
// returns its commands as plain values, so no fit or window is needed. For a fitting payload the
// number is the source position; for cargo and market it is the item.
TEST(FittingViewDrop, DecisionTable) {
    // The positions in the fit, handed to each decision. They are both the full set that a charge
    // dropped on no module goes to and the range for a source position: 5 is the last one, so
    // "fitting:6" yields nothing.
    const std::vector<int> all{0, 1, 2, 3, 4, 5};
    // Position 1 is the row dropped on, and {0, 1} are the positions that Alt widens the drop to:
    // a market module replaces {1} without Alt and {0, 1} with it.
    const DropTarget highModule{T::Module, 1, HIGH, {0, 1}};
    const DropTarget highEmpty{T::EmptySlot, 2, HIGH, {}};
    const DropTarget lowModule{T::Module, 4, LOW, {4}};
    const DropTarget separator{T::Separator, std::nullopt, HIGH, {}};
    const DropTarget modeRow{T::Mode, std::nullopt, 6, {}};
    const DropTarget nothing{};
    // A module row without a position. Unlike a separator, which is ignored, it is answered with
    // LogMissingPosition.
    const DropTarget strayModule{T::Module, std::nullopt, HIGH, {}};
    const DropSubject highSource{I::Other, HIGH, 0};
    const DropSubject module{I::Module, 0, 2873};
    const DropSubject charge{I::Charge, 0, 21894};
    const DropSubject subsystem{I::Subsystem, 0, 45586};
    const DropSubject skill{I::Other, 0, 3300};
    // The members are in the order control, alt, shift. Combinations are cases of their own: a
    // market drop with control and alt acts as one without alt, and a cargo drop with control and
    // shift is a plain move of one, neither a copy nor a batch.
    const Modifiers none{}, ctrl{true, false, false}, alt{false, true, false}, shift{false, false, true},
        ctrlAlt{true, true, false}, ctrlShift{true, false, true};

    // For moves within the fit the position list holds the source first and then the destination,
    // so {0, 2} swaps or clones position 0 to 2. Filling with clones names the source alone. For
    // cargo the last member is true when the item is copied, which happens with control alone.
    const std::vector<DropCase> cases{
        // moves within the fit
        {"swap onto module", "fitting:0", highModule, highSource, none, {{K::SwapLocalModules, 0, {0, 1}}}},
        {"swap onto empty slot", "fitting:0", highEmpty, highSource, none, {{K::SwapLocalModules, 0, {0, 2}}}},
        {"other slot kind", "fitting:0", lowModule, highSource, none, {}},
        {"onto separator", "fitting:0", separator, highSource, none, {}},
        {"onto mode", "fitting:0", modeRow, highSource, none, {}},
        {"onto nothing", "fitting:0", nothing, highSource, none, {}},
        {"clone to empty slot", "fitting:0", highEmpty, highSource, ctrl, {{K::CloneLocalModule, 0, {0, 2}}}},
        {"clone onto occupied", "fitting:0", highModule, highSource, ctrl, {}},
        {"fill with clones", "fitting:0", highModule, highSource, ctrlAlt, {{K::FillWithClonedLocalModules, 0, {0}}}},
        {"shift does nothing", "fitting:0", highModule, highSource, shift, {}},
        {"not in fit", "fitting:0", strayModule, highSource, none, {{K::LogMissingPosition}}},
        {"source out of range", "fitting:6", highModule, highSource, none, {}},
        {"negative source", "fitting:-1", highModule, highSource, none, {}},
        // cargo to module
        {"cargo move", "cargo:2873", highModule, skill, none, {{K::CargoToLocalModule, 2873, {1}, false}}},
        {"cargo copy", "cargo:2873", highEmpty, skill, ctrl, {{K::CargoToLocalModule, 2873, {2}, true}}},
        {"cargo batch", "cargo:2873", highModule, skill, shift, {{K::BatchCargoToLocalModule, 2873, {1}, false}}},
        {"cargo ctrl+shift", "cargo:2873", highModule, skill, ctrlShift, {{K::CargoToLocalModule, 2873, {1}, false}}},
        {"cargo onto separator", "cargo:2873", separator, skill, none, {}},
        // market
        {"module onto module", "market:2873", highModule, module, none,
         {{K::ReplaceLocalModule, 2873, {1}}, {K::AddLocalModule, 2873}}},
        {"module onto module alt", "market:2873", highModule, module, alt,
         {{K::ReplaceLocalModule, 2873, {0, 1}}, {K::FillWithNewLocalModules, 2873}}},
        {"module onto empty slot", "market:2873", highEmpty, module, none, {{K::ReplaceLocalModule, 2873, {2}}}},
        {"module onto empty slot alt", "market:2873", highEmpty, module, alt, {{K::FillWithNewLocalModules, 2873}}},
        {"module onto nothing", "market:2873", nothing, module, none, {{K::AddLocalModule, 2873}}},
        {"module onto separator", "market:2873", separator, module, none, {{K::AddLocalModule, 2873}}},
        {"module with ctrl+alt is no alt", "market:2873", nothing, module, ctrlAlt, {{K::AddLocalModule, 2873}}},
        {"subsystem", "market:45586", highModule, subsystem, alt, {{K::AddLocalModule, 45586}}},
        {"charge onto nothing", "market:21894", nothing, charge, none, {{K::ChangeLocalModuleCharges, 21894, all}}},
        {"charge onto empty slot", "market:21894", highEmpty, charge, none, {{K::ChangeLocalModuleCharges, 21894, all}}},
        {"charge onto module", "market:21894", highModule, charge, none, {{K::ChangeLocalModuleCharges, 21894, {1}}}},
        {"charge onto module alt", "market:21894", highModule, charge, alt,
         {{K::ChangeLocalModuleCharges, 21894, {0, 1}}, {K::ChangeLocalModuleCharges, 21894, all}}},
        {"other item kind", "market:3300", highModule, skill, none, {}},
        // payloads the fitting view does not take
        {"drone payload", "drone:0", highModule, highSource, none, {}},
        {"fighter payload", "fighter:0", highModule, highSource, none, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto payload = parsePayload(c.payload);
        // Stops the test on a malformed payload, since the next line dereferences it. Drone and
        // fighter payloads pass here, because they parse well and are turned down only by the
        // decision.
        ASSERT_TRUE(payload);
        EXPECT_EQ(decideFittingDrop(*payload, c.target, c.subject, c.mods, all), c.expected);
    }
}

TEST(ModuleToCargoDrop, ShiftMovesAllLikeModulesControlCopiesTheOne) {
    struct Case {
        const char* name;
        Modifiers mods;
        ModuleToCargoDrop expected;
    };
    // The first expected flag takes all like modules and the second copies instead of moving.
    // Control and shift together set neither flag, so the two do not add up to copying all of
    // them; the drop falls back to moving the one module, as it does with no key or with alt.
    const std::vector<Case> cases = {
        {"none", {}, {false, false}},
        {"shift", {false, false, true}, {true, false}},
        {"control", {true, false, false}, {false, true}},
        {"control and shift", {true, false, true}, {false, false}},
        {"alt", {false, true, false}, {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decideModuleToCargoDrop(c.mods), c.expected);
    }
}

}  // namespace
