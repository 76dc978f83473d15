// Assembling right-click menus from the registered items, the identifier pool and the
// escaping of user-given names in labels.
#include "gui/contextMenu.h"

#include <gtest/gtest.h>

using namespace altrix::gui;

namespace {

TEST(MenuLabel, AmpersandsAndTabsShowAsWritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"Fit", "Fit"},
        {"Armor & Shield", "Armor && Shield"},
        {"&&", "&&&&"},
        {"Ctrl\tA", "Ctrl A"},
        {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(escapeMenuLabel(in), out) << in;
}

// A menu item that shows for one source context with fixed labels.
class FakeItem : public ContextMenu {
public:
    FakeItem(std::string ctx, std::vector<std::string> labels, std::optional<std::string> key = std::nullopt)
        : ctx_(std::move(ctx)), labels_(std::move(labels)), key_(std::move(key)) {}
    std::optional<std::string> visibilitySetting() const override { return key_; }
    bool display(wxWindow*, const std::string& src, const MenuObject&, const std::vector<MenuObject>&) override {
        return src == ctx_;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itm, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        seenItemContext = itm;
        return labels_;
    }
    static inline std::optional<std::string> seenItemContext;

private:
    std::string ctx_;
    std::vector<std::string> labels_;
    std::optional<std::string> key_;
};

class ContextMenuPlan : public testing::Test {
protected:
    void SetUp() override {
        saved_ = ContextMenu::menus();
        ContextMenu::menus().clear();
        ContextMenu::overrideHeld = [this] { return override_; };
        ContextMenu::visibilityLookup = [this](const std::string& key) { return key != "hidden"; };
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
        reg("A", {"a1"});
        reg("A", {"a2", "a3"});
        reg("B", {"b1"});
        reg("A", {"secret"}, "hidden");
    }
    void TearDown() override { ContextMenu::menus() = saved_; }
    void reg(std::string ctx, std::vector<std::string> labels, std::optional<std::string> key = std::nullopt) {
        ContextMenu::registerMenu([=] { return std::make_unique<FakeItem>(ctx, labels, key); });
    }
    std::vector<std::string> labels(const std::vector<ContextPair>& pairs) {
        ContextMenu::resetIDs();
        std::vector<std::string> out;
        for (const auto& e : ContextMenu::plan(nullptr, {}, {}, pairs)) out.push_back(e.separator ? "--" : e.label);
        return out;
    }
    bool override_ = false;
    int lastID_ = 1000;
    std::vector<ContextMenu::Factory> saved_;
};

TEST_F(ContextMenuPlan, GroupsBySeparatorsInPairOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(labels({{"A", "x"}, {"B", "y"}}), (V{"a1", "a2", "a3", "--", "b1"}));
    EXPECT_EQ(labels({{"B"}, {"A"}}), (V{"b1", "--", "a1", "a2", "a3"}));
    EXPECT_EQ(labels({{"A"}, {"C"}}), (V{"a1", "a2", "a3", "--"})) << "a trailing separator after A's items";
    EXPECT_EQ(labels({{"C"}, {"B"}}), (V{"b1"})) << "no separator before B when C shows nothing";
    EXPECT_EQ(labels({{"C"}}), V{}) << "nothing applies: no menu";
}

TEST_F(ContextMenuPlan, ItemContextAndSharedInstanceForSeveralLabels) {
    ContextMenu::resetIDs();
    auto entries = ContextMenu::plan(nullptr, {}, {}, {{"A"}});
    EXPECT_FALSE(FakeItem::seenItemContext.has_value()) << "a pair of one element has no item context";
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].item, entries[2].item) << "two labels of one item share its instance";
    EXPECT_EQ(entries[1].index, 0);
    EXPECT_EQ(entries[2].index, 1);
    EXPECT_NE(entries[1].id, entries[2].id);
}

TEST_F(ContextMenuPlan, OverrideShowsItemsSwitchedOff) {
    override_ = true;
    EXPECT_EQ(labels({{"A"}}), (std::vector<std::string>{"a1", "a2", "a3", "secret"}));
    ContextMenu::overrideHeld = [] { return false; };
    EXPECT_EQ(labels({{"A"}}), (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST_F(ContextMenuPlan, IdentifierPoolGrowsOnlyToTheLargestMenu) {
    const auto before = ContextMenu::poolSize();  // the pool lives as long as the program
    labels({{"A"}, {"B"}});                        // 4 entries
    EXPECT_EQ(ContextMenu::poolSize(), std::max<std::size_t>(before, 4));
    const auto size = ContextMenu::poolSize();
    labels({{"B"}});  // 1 entry: reuses the first identifier
    EXPECT_EQ(ContextMenu::poolSize(), size);
    override_ = true;
    labels({{"A"}, {"B"}});  // 5 entries
    EXPECT_EQ(ContextMenu::poolSize(), std::max<std::size_t>(before, 5));
    EXPECT_EQ(static_cast<std::size_t>(lastID_ - 1000), ContextMenu::poolSize() - before)
        << "a fresh identifier only for each entry beyond the pool";
}

TEST_F(ContextMenuPlan, HasMenuIgnoresVisibilitySwitches) {
    ContextMenu::menus().clear();
    reg("firepowerViewFull", {"x"}, "hidden");
    EXPECT_TRUE(ContextMenu::hasMenu(nullptr, {}, {}, {{"firepowerViewFull"}}));
    EXPECT_FALSE(ContextMenu::hasMenu(nullptr, {}, {}, {{"capacitorViewFull"}}));
    EXPECT_FALSE(ContextMenu::hasMenu(nullptr, {}, {}, {}));
}

}  // namespace
