// The implant picker's description text, without a window: line-break tags become line
// breaks and every other tag goes.
#include "gui/implantPicker.h"

#include <gtest/gtest.h>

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
