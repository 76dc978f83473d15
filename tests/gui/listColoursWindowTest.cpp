// The row colours a list hands its list control, in a real window: whatever colours the rows
// had before, after a refresh each row is drawn on the colour its list asks for, and on the
// list's own background where it asks for none.
#include "gui/display.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <algorithm>
#include <random>

using namespace altrix;
using namespace altrix::gui;

namespace {

// A column of texts by entry number.
class TextColumn : public ViewColumn {
public:
    explicit TextColumn(Display* view) : ViewColumn(view) {}
    const std::string& name() const override {
        static const std::string n = "Text";
        return n;
    }
    const void* classKey() const override {
        static const char k = 0;
        return &k;
    }
    std::optional<std::string> getText(const Entry& entry) override {
        const auto number = static_cast<std::size_t>(std::any_cast<int>(entry));
        return number < texts.size() ? texts[number] : std::string();
    }
    std::vector<std::string> texts;
};

// A list whose rows take the colours the test gives them (none: the list's own).
class ColouredList : public Display {
public:
    explicit ColouredList(wxWindow* parent) : Display(parent, {}) {
        auto owned = std::make_unique<TextColumn>(this);
        column = owned.get();
        addColumn(0, std::move(owned));
    }
    CellColour columnBackground(long row, int, const Entry&, const CellColour&) override {
        return row < static_cast<long>(wanted.size()) ? wanted[static_cast<std::size_t>(row)] : CellColour{};
    }
    TextColumn* column = nullptr;
    std::vector<CellColour> wanted;
};

// Random row counts, texts and colours, refreshed one after the other as a list's changes come:
// after each refresh every row carries the colour asked for, or the list's own background, and
// a refresh that changes nothing writes nothing.
TEST(ListColoursWindow, EveryRowTakesTheColourAskedForWhateverItHadBefore) {
    test::guiSession();
    auto* window = new wxFrame(nullptr, wxID_ANY, "colours", wxDefaultPosition, wxSize(300, 400));
    auto* list = new ColouredList(window);
    window->Show();
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); })) << "the window never showed";

    const wxColour own = list->GetBackgroundColour();
    const std::vector<CellColour> palette{{}, {204, 51, 51, true}, {235, 204, 209, true}, {188, 215, 241, true}};
    std::mt19937 random(20261216);
    auto pick = [&](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const int rows = pick(4) == 0 ? pick(30) : std::max(1, list->GetItemCount());
        list->wanted.resize(static_cast<std::size_t>(rows));
        for (auto& colour : list->wanted)
            if (pick(3) == 0) colour = palette[static_cast<std::size_t>(pick(static_cast<int>(palette.size())))];
        list->column->texts.resize(static_cast<std::size_t>(rows));
        for (auto& text : list->column->texts)
            if (pick(5) == 0) text = pick(2) == 0 ? "" : "Heavy Missile Launcher II";
        std::vector<Entry> entries;
        for (int i = 0; i < rows; ++i) entries.emplace_back(i);
        list->update(&entries);

        ASSERT_EQ(list->GetItemCount(), rows);
        for (long row = 0; row < rows; ++row) {
            const CellColour& asked = list->wanted[static_cast<std::size_t>(row)];
            const wxColour expected = asked.valid ? wxColour(asked.r, asked.g, asked.b) : own;
            const wxColour given = list->GetItemBackgroundColour(row);
            EXPECT_EQ(given.IsOk() ? given : own, expected) << "row " << row;
        }
        list->refresh(&entries);
        EXPECT_EQ(list->lastRefreshWrites, 0u) << "a refresh that changes nothing wrote cells";
    }
    window->Destroy();
    test::settle();
}

}  // namespace
