// The implant picker's description text, without a window: line-break tags become line
// breaks and every other tag goes.
#include "gui/implantPicker.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using altrix::gui::BaseImplantEditorView;

TEST(ImplantPickerText, MarkupIsStripped) {
    const std::pair<const char*, const char*> cases[] = {
        {"one<br>two", "one\ntwo"},
        {"one< br />two<BR>", "one\ntwo"},  // "<BR>" is not a line break but goes as a tag
        {"<b>Bold</b> and <font color=\"red\">red</font>", "Bold and red"},
        {"plain", "plain"},
        {"a<br/>b<br >c", "a\nb\nc"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(BaseImplantEditorView::stripHtml(in), out) << in;
}

// The tooltips follow the pointer: a change of what is under it first removes the shown
// tooltip, the next motion sets the new one; the tree forgets its implant over empty space.
TEST(ImplantPickerTooltips, TreeAndListSteps) {
    using altrix::gui::HoverTooltip;
    using altrix::gui::TooltipStep;
    struct Motion {
        std::optional<int> under;
        bool shown;
        TooltipStep step;
    };
    const std::vector<std::pair<const char*, std::vector<Motion>>> treeCases = {
        {"first implant, then the same again",
         {{5, false, TooltipStep::Set}, {5, true, TooltipStep::Keep}}},
        {"another implant: remove first, set on the next motion",
         {{5, false, TooltipStep::Set}, {6, true, TooltipStep::Remove}, {6, false, TooltipStep::Set}}},
        {"back to the remembered implant after leaving the tree: nothing until something else",
         {{5, false, TooltipStep::Set}, {5, false, TooltipStep::Keep}, {6, false, TooltipStep::Set}}},
        {"empty space or a group forgets the implant",
         {{5, false, TooltipStep::Set}, {std::nullopt, true, TooltipStep::Remove}, {5, false, TooltipStep::Set}}},
    };
    for (const auto& [what, motions] : treeCases) {
        HoverTooltip<int> hover;
        for (std::size_t i = 0; i < motions.size(); ++i)
            EXPECT_EQ(hover.overTree(motions[i].under, motions[i].shown), motions[i].step) << what << ", motion " << i;
    }
    const std::vector<std::pair<const char*, std::vector<Motion>>> listCases = {
        {"first row, then the same row", {{0, false, TooltipStep::Set}, {0, true, TooltipStep::Keep}}},
        {"next row: remove, then set",
         {{0, false, TooltipStep::Set}, {1, true, TooltipStep::Remove}, {1, false, TooltipStep::Set}}},
        {"off the rows: the same two steps, the second sets no tooltip",
         {{0, false, TooltipStep::Set}, {std::nullopt, true, TooltipStep::Remove}, {std::nullopt, false, TooltipStep::Set},
          {std::nullopt, false, TooltipStep::Keep}}},
        {"empty area before any row: nothing", {{std::nullopt, false, TooltipStep::Keep}}},
    };
    for (const auto& [what, motions] : listCases) {
        HoverTooltip<int> hover;
        for (std::size_t i = 0; i < motions.size(); ++i)
            EXPECT_EQ(hover.overList(motions[i].under, motions[i].shown), motions[i].step) << what << ", motion " << i;
    }
}
