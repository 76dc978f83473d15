// The column specs, the column registry and the rules by which a list keeps its rows and
// cells in step with its entries, on a plain table instead of a list control.
#include "gui/displayModel.h"
#include "gui/viewColumn.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace altrix::gui;

namespace {

// Order matters here: the text after the colon is split at commas and the fields fill these
// declarations by position. The third member is the default a field takes when it is left out or
// empty. So "attr:power,,,True" gives power, then the defaults false and true, then direct = true.
// Reordering the entries would shift the expected values in the test below.
const std::vector<ColumnParamDecl> kAttrParams{
    {"attribute", ColumnParamDecl::Type::Text, std::string()},
    {"displayName", ColumnParamDecl::Type::Bool, false},
    {"showIcon", ColumnParamDecl::Type::Bool, true},
    {"direct", ColumnParamDecl::Type::Bool, false},
};

struct SpecCase {
    const char* spec;
    const char* attribute;
    bool displayName, showIcon, direct;
};

TEST(ColumnSpec, ParametersFromPositionsDefaultsAndBooleans) {
    // A boolean field is false for "0" and for "false" in either case, while other text such as
    // "no" or "yes" turns it on. Fields beyond the four declared ones are dropped: in
    // "attr:cpu,1,0,yes,extra,more" only cpu, true, false and true are kept.
    const SpecCase cases[] = {
        {"attr:power", "power", false, true, false},
        {"attr:power,,,True", "power", false, true, true},
        {"attr:volume", "volume", false, true, false},
        {"attr:volume,,", "volume", false, true, false},
        {"attr:cpu,false", "cpu", false, true, false},
        {"attr:cpu,FALSE", "cpu", false, true, false},
        {"attr:cpu,0", "cpu", false, true, false},
        {"attr:cpu,no", "cpu", true, true, false},
        {"attr:cpu,1,0,yes,extra,more", "cpu", true, false, true},
        {"attr:a:b", "a:b", false, true, false},  // only the first colon separates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto spec = parseColumnSpec(c.spec, kAttrParams);
        EXPECT_EQ(spec.name, "attr");
        // An ASSERT rather than an EXPECT, because the lines below dereference params; it leaves
        // the test at the first spec that yields none.
        ASSERT_TRUE(spec.params.has_value());
        EXPECT_EQ(std::get<std::string>(spec.params->at("attribute")), c.attribute);
        EXPECT_EQ(std::get<bool>(spec.params->at("displayName")), c.displayName);
        EXPECT_EQ(std::get<bool>(spec.params->at("showIcon")), c.showIcon);
        EXPECT_EQ(std::get<bool>(spec.params->at("direct")), c.direct);
    }
}

// A spec without a colon leaves params as nullopt rather than a set filled with defaults.
// columnBool and columnText then return the fallback passed by the caller, so "maxRange" comes
// back here although kAttrParams declares a default of its own for attribute.
TEST(ColumnSpec, NameAloneHasNoParametersAndMayHoldBlanks) {
    auto spec = parseColumnSpec("Capacitor Usage", kAttrParams);
    EXPECT_EQ(spec.name, "Capacitor Usage");
    EXPECT_FALSE(spec.params.has_value());
    EXPECT_TRUE(columnBool(spec.params, "showIcon", true));
    EXPECT_EQ(columnText(spec.params, "attribute", "maxRange"), "maxRange");
}

// A column whose answers the test sets per entry (an int index into its tables).
class TableColumn : public ViewColumn {
public:
    explicit TableColumn(Display* view) : ViewColumn(view) {}
    const std::string& name() const override { static const std::string n = "Table"; return n; }
    // Only the address of k counts. A function-local static has one address for the whole run, so
    // columns of this class share the key and no other object can have it; the value 0 is never
    // read.
    const void* classKey() const override { static const char k = 0; return &k; }
    // Three answers are possible: a stored text, a stored nullopt meaning the text is still
    // pending, and an empty text for an entry the table lacks. A missing entry is therefore never
    // pending. The entry must hold an int, or any_cast throws.
    std::optional<std::string> getText(const Entry& entry) override {
        auto it = texts.find(std::any_cast<int>(entry));
        return it == texts.end() ? std::optional<std::string>(std::string()) : it->second;
    }
    // Returns -1, the value for no image, when the table has no entry. A fresh cell of FakeList
    // counts as already showing that, so such a cell costs no image write.
    int getImageId(const Entry& entry) override {
        auto it = images.find(std::any_cast<int>(entry));
        return it == images.end() ? -1 : it->second;
    }
    // Only records the request as entry, row and column, and never fills the cell in, so a test
    // can still see the pending mark afterwards.
    void delayedText(const Entry& entry, Display*, long row, int column) override {
        delayed.emplace_back(std::any_cast<int>(entry), row, column);
    }
    std::map<int, std::optional<std::string>> texts;
    std::map<int, int> images;
    std::vector<std::tuple<int, long, int>> delayed;
};

// The registry is shared by the whole process, so the entry made here stays registered for tests
// that run later. The two factories differ only in the columnText they set, which tells which of
// them build() called.
TEST(ColumnRegistry, LaterRegistrationReplacesAndUnknownNamesFail) {
    ViewColumn::registerColumn({"Test Column", [](Display* v, const std::optional<ColumnParams>&) {
                                    auto c = std::make_unique<TableColumn>(v);
                                    c->columnText = "first";
                                    return std::unique_ptr<ViewColumn>(std::move(c));
                                }, {}, nullptr});
    ViewColumn::registerColumn({"Test Column", [](Display* v, const std::optional<ColumnParams>&) {
                                    auto c = std::make_unique<TableColumn>(v);
                                    c->columnText = "second";
                                    return std::unique_ptr<ViewColumn>(std::move(c));
                                }, {}, nullptr});
    EXPECT_EQ(ViewColumn::build("Test Column", nullptr)->columnText, "second");
    EXPECT_THROW(ViewColumn::getColumn("No Such Column"), std::out_of_range);
    // The name is looked up without its parameters or with them, but neither form exists, so
    // build() throws instead of returning a null column.
    EXPECT_THROW(ViewColumn::build("No Such Column:1,2", nullptr), std::out_of_range);
}

// The columns are built with a null Display, so their constructors must not dereference it.
// Comparing name() with the spec catches a column registered under a name other than its own.
TEST(ColumnRegistry, BuiltinsBuildFromTheirSpecs) {
    ViewColumn::registerBuiltins();
    for (const char* spec : {"State", "Base Icon", "Base Name", "Ammo Icon", "Ammo"}) {
        SCOPED_TRACE(spec);
        auto column = ViewColumn::build(spec, nullptr);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->name(), spec);
    }
    EXPECT_EQ(ViewColumn::build("Base Name", nullptr)->proportionWidth(), 7);
}

// A plain table standing in for the list control, counting what is written.
class FakeList : public ListSurface {
public:
    long rowCount() const override { return static_cast<long>(rows.size()); }
    // A new row gets as many default cells as columns says at that moment. Set columns before
    // adding rows, because a later change does not widen the rows already there.
    void appendRow() override { rows.emplace_back(columns); ++appended; }
    // The row is not checked and must be below rowCount(). Its entry in rowData stays behind,
    // since that map is kept apart from the rows.
    void deleteRow(long row) override { rows.erase(rows.begin() + row); ++deleted; }
    void deleteAllRows() override { rows.clear(); ++cleared; }
    void repaint() override { ++repaints; }
    CellContent cell(long row, int column) const override { return rows[row][column]; }
    // A nullopt leaves that half of the cell alone and is not counted. This lets a test tell a
    // write of the image alone from one that also rewrote the text.
    void writeCell(long row, int column, const std::optional<std::string>& text, std::optional<int> image) override {
        if (text) { rows[row][column].text = *text; ++textWrites; }
        if (image) { rows[row][column].image = *image; ++imageWrites; }
    }
    void writeBackground(long row, int column, const CellColour& colour) override {
        rows[row][column].background = colour;
        ++backgroundWrites;
    }
    void setRowData(long row, long data) override { rowData[row] = data; }

    std::size_t columns = 1;
    std::vector<std::vector<CellContent>> rows;
    std::map<long, long> rowData;
    int appended = 0, deleted = 0, cleared = 0, repaints = 0;
    int textWrites = 0, imageWrites = 0, backgroundWrites = 0;
};

TEST(DisplayPopulate, RowCountFollowsTheEntries) {
    struct Case {
        long rows;
        std::size_t entries;
        PopulateKind kind;
        int appended, deleted, cleared;
    };
    // The choice rests on the surplus, rows minus entries. With 50 rows and 3 entries the surplus
    // is 47, over 20, and the entries are under 20, so the list is cleared and 3 rows are
    // appended. With 23 rows and 3 entries the surplus is only 20, so rows are deleted one by one.
    const Case cases[] = {
        {0, 3, PopulateKind::Appended, 3, 0, 0},
        {3, 3, PopulateKind::Unchanged, 0, 0, 0},
        {50, 3, PopulateKind::ClearedAndRefilled, 3, 0, 1},   // surplus over 20, fewer than 20 entries
        {25, 20, PopulateKind::DeletedFromEnd, 0, 5, 0},
        {45, 20, PopulateKind::DeletedFromEnd, 0, 25, 0},     // 20 entries is not fewer than 20
        {23, 3, PopulateKind::DeletedFromEnd, 0, 20, 0},      // a surplus of exactly 20
        {21, 0, PopulateKind::ClearedAndRefilled, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.entries << " entries");
        FakeList list;
        for (long i = 0; i < c.rows; ++i) list.appendRow();
        // The setup rows went through appendRow() too, so its counter is reset to leave only what
        // populateRows() adds.
        list.appended = 0;
        EXPECT_EQ(populateRows(list, c.entries), c.kind);
        EXPECT_EQ(list.rowCount(), static_cast<long>(c.entries));
        EXPECT_EQ(list.appended, c.appended);
        EXPECT_EQ(list.deleted, c.deleted);
        EXPECT_EQ(list.cleared, c.cleared);
    }
}

TEST(DisplayPopulate, DeletesFromTheEnd) {
    FakeList list;
    for (int i = 0; i < 25; ++i) {
        list.appendRow();
        // Each row is labelled with its first index, so the test can tell which rows survive and
        // not just how many.
        list.rows.back()[0].text = std::to_string(i);
    }
    populateRows(list, 20);
    ASSERT_EQ(list.rowCount(), 20);
    EXPECT_EQ(list.rows.front()[0].text, "0");
    EXPECT_EQ(list.rows.back()[0].text, "19");
    // Going from 25 to 20 rows takes five deletions but a single repaint, so the repaint belongs
    // to the whole call and not to each row.
    EXPECT_EQ(list.repaints, 1);
}

TEST(DisplayRefresh, WritesOnlyChangedCells) {
    TableColumn name(nullptr), icon(nullptr);
    name.texts = {{0, "Rifter"}, {1, "125mm Gatling AutoCannon II"}, {2, ""}};
    icon.images = {{0, 5}, {1, 7}};
    std::vector<ViewColumn*> columns{&name, &icon};
    std::vector<Entry> entries{0, 1, 2};
    FakeList list;
    // Must come before populateRows(), which creates the rows; otherwise they would have one cell
    // each and the icon column would index past their end.
    list.columns = 2;
    populateRows(list, entries.size());

    auto first = refreshCells(list, columns, entries);
    EXPECT_EQ(list.rows[0][0].text, "Rifter");
    EXPECT_EQ(list.rows[1][1].image, 7);
    EXPECT_EQ(list.rows[2][0].text, "");
    EXPECT_EQ(list.rowData[2], 2);
    EXPECT_EQ(first, 4u);  // two texts and two images; the empty cells were already right

    // The counters run on from the first refresh, so they are cleared before checking that a
    // second pass over unchanged data writes nothing.
    list.textWrites = list.imageWrites = list.backgroundWrites = 0;
    EXPECT_EQ(refreshCells(list, columns, entries), 0u);
    EXPECT_EQ(list.textWrites + list.imageWrites + list.backgroundWrites, 0);

    icon.images[1] = 8;  // only the image changed: only the image is written
    EXPECT_EQ(refreshCells(list, columns, entries), 1u);
    EXPECT_EQ(list.textWrites, 0);
    EXPECT_EQ(list.imageWrites, 1);
}

TEST(DisplayRefresh, BackgroundAloneIsWrittenWhenItChanges) {
    TableColumn name(nullptr);
    name.texts = {{0, "High Slot"}};
    std::vector<ViewColumn*> columns{&name};
    FakeList list;
    populateRows(list, 1);
    refreshCells(list, columns, {0});
    const CellColour red{224, 51, 51, true};
    // The hook's colour is the one that ends up in the cell. It returns red on both later
    // refreshes, but the second finds red there already and reports 0 changes, so colours are
    // compared with the cell just as texts and images are.
    BackgroundHook hook = [&](long, int, const Entry&, const CellColour&) { return red; };
    EXPECT_EQ(refreshCells(list, columns, {0}, nullptr, hook), 1u);
    EXPECT_EQ(list.backgroundWrites, 1);
    EXPECT_EQ(list.textWrites, 1);  // from the first refresh only
    EXPECT_EQ(refreshCells(list, columns, {0}, nullptr, hook), 0u);
}

// Entry 0 has a nullopt text, so its cell gets the mark and delayedText() is called with the
// entry, row and column needed to fill it in later. Entry 1 has an empty text, which is a finished
// answer.
TEST(DisplayRefresh, PendingTextShowsTheMarkAndAsksForTheDelayedText) {
    TableColumn price(nullptr);
    price.texts = {{0, std::nullopt}, {1, ""}};
    std::vector<ViewColumn*> columns{&price};
    FakeList list;
    populateRows(list, 2);
    refreshCells(list, columns, {0, 1});
    EXPECT_EQ(list.rows[0][0].text, kPendingText);
    EXPECT_EQ(list.rows[1][0].text, "");
    ASSERT_EQ(price.delayed.size(), 1u);  // the empty text is never pending
    EXPECT_EQ(price.delayed[0], std::make_tuple(0, 0L, 0));
}

// Two entries meet a list of one row, as when the entries grow before populateRows() runs again.
// FakeList indexes its rows unchecked, so a write for entry 1 would land outside the vector; the
// refresh has to stop at rowCount().
TEST(DisplayRefresh, NeverWritesPastTheRows) {
    TableColumn name(nullptr);
    name.texts = {{0, "a"}, {1, "b"}};
    FakeList list;
    populateRows(list, 1);
    refreshCells(list, {&name}, {0, 1});
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.rows[0][0].text, "a");
}

}  // namespace
