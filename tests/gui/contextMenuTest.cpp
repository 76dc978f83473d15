// Assembling right-click menus from the registered items, the identifier pool and the
// escaping of user-given names in labels.
#include "gui/contextMenu.h"

#include "service/settings.h"

#include <gtest/gtest.h>

namespace morvast {
// A declaration is enough because the tests only form pointers to this type and never look inside
// an object.
class Module;
}

using namespace altrix::gui;

namespace {

// In a menu label, wxWidgets reads "&" as the mark of a shortcut letter and a tab as the start of
// the accelerator text. Doubling each ampersand keeps it visible, so "&&" becomes four of them,
// and a tab turns into a space.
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
class FakeItem : public ContextMenuUnconditional {
public:
    FakeItem(std::string ctx, std::vector<std::string> labels, std::optional<std::string> key = std::nullopt)
        : ctx_(std::move(ctx)), labels_(std::move(labels)), key_(std::move(key)) {}
    std::optional<std::string> visibilitySetting() const override { return key_; }
    bool display(wxWindow*, const std::string& src) override { return src == ctx_; }
    // Called by plan() after display() has accepted the item. It notes the item context it was
    // given, so a test can check what reached the item.
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itm) override {
        seenItemContext = itm;
        return labels_;
    }
    // Static because plan() creates the items through their factories and a test has no instance
    // to ask beforehand. It holds the value of the latest getText() call.
    static inline std::optional<std::string> seenItemContext;

private:
    std::string ctx_;
    std::vector<std::string> labels_;
    std::optional<std::string> key_;
};

// The menu registry and its hooks are shared by the whole program. The fixture saves them, puts
// controllable ones in their place and restores them afterwards, so the tests need no keyboard,
// settings or toolkit identifiers.
class ContextMenuPlan : public testing::Test {
protected:
    void SetUp() override {
        // The registrations must be saved before clear(), or TearDown would have nothing to
        // restore.
        saved_ = ContextMenu::menus();
        savedOverride_ = ContextMenu::overrideHeld;
        savedLookup_ = ContextMenu::visibilityLookup;
        savedNewID_ = ContextMenu::newToolkitID;
        ContextMenu::menus().clear();
        // The hooks capture this fixture and read override_ when called, so a test can flip the
        // flag between two menus. They must be gone before the fixture is destroyed, which
        // TearDown sees to.
        ContextMenu::overrideHeld = [this] { return override_; };
        ContextMenu::visibilityLookup = [this](const std::string& key) { return key != "hidden"; };
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
        reg("A", {"a1"});
        reg("A", {"a2", "a3"});
        reg("B", {"b1"});
        reg("A", {"secret"}, "hidden");
    }
    void TearDown() override {
        ContextMenu::menus() = saved_;
        ContextMenu::overrideHeld = savedOverride_;
        ContextMenu::visibilityLookup = savedLookup_;
        ContextMenu::newToolkitID = savedNewID_;
        // Identifiers made during the test come from a plain counter, not the toolkit, so the pool
        // is emptied before anything else can take them for real ones.
        ContextMenu::clearIDPool();
    }
    // All items register under the same name and still show side by side, since a repeated name
    // adds an entry and does not replace one. The lambda copies its arguments, so the factory can
    // run after reg() has returned.
    void reg(std::string ctx, std::vector<std::string> labels, std::optional<std::string> key = std::nullopt) {
        ContextMenu::registerMenu("FakeItem", [=] { return std::make_unique<FakeItem>(ctx, labels, key); });
    }
    // Rewinding the identifiers first makes each menu start again at the beginning of the pool.
    // The selection is a named variable because plan() may add to it.
    std::vector<std::string> labels(const std::vector<ContextPair>& pairs) {
        ContextMenu::resetIDs();
        std::vector<std::string> out;
        std::vector<MenuObject> selection;
        for (const auto& e : ContextMenu::plan(nullptr, {}, selection, pairs)) out.push_back(e.separator ? "--" : e.label);
        return out;
    }
    bool override_ = false;
    int lastID_ = 1000;
    std::vector<ContextMenu::Registration> saved_;
    std::function<bool()> savedOverride_;
    std::function<bool(const std::string&)> savedLookup_;
    std::function<int()> savedNewID_;
};

// A separator follows a pair that showed something as long as another pair comes after it, even
// one that then shows nothing. That is why A with C ends in "--", while C with B has none. The
// brackets around V{...} keep its commas from splitting the macro's arguments.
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
    std::vector<MenuObject> selection;
    auto entries = ContextMenu::plan(nullptr, {}, selection, {{"A"}});
    EXPECT_FALSE(FakeItem::seenItemContext.has_value()) << "a pair of one element has no item context";
    ASSERT_EQ(entries.size(), 3u);
    // Entry 0 is "a1" from the first item, entries 1 and 2 are "a2" and "a3" from the second. The
    // index counts within an item, so it starts again at 0, and together with the shared instance
    // it tells which label was chosen.
    EXPECT_EQ(entries[1].item, entries[2].item) << "two labels of one item share its instance";
    EXPECT_EQ(entries[1].index, 0);
    EXPECT_EQ(entries[2].index, 1);
    EXPECT_NE(entries[1].id, entries[2].id);
}

TEST_F(ContextMenuPlan, OverrideShowsItemsSwitchedOff) {
    override_ = true;
    EXPECT_EQ(labels({{"A"}}), (std::vector<std::string>{"a1", "a2", "a3", "secret"}));
    // Replaces the hook itself while override_ is still true, so "secret" disappears only because
    // the hook is asked anew for each menu.
    ContextMenu::overrideHeld = [] { return false; };
    EXPECT_EQ(labels({{"A"}}), (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST_F(ContextMenuPlan, IdentifierPoolGrowsOnlyToTheLargestMenu) {
    const auto before = ContextMenu::poolSize();  // the pool lives as long as the program
    // The menu is a1, a2, a3, a separator and b1: five lines but four identifiers, since the
    // separator takes none. With the override on, "secret" joins and the need rises to five.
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

// The item's switch is off in this fixture, so plan() would leave it out, yet hasMenu() still
// answers true. It answers false when no item accepts the context or no pair is given.
TEST_F(ContextMenuPlan, HasMenuIgnoresVisibilitySwitches) {
    ContextMenu::menus().clear();
    reg("firepowerViewFull", {"x"}, "hidden");
    EXPECT_TRUE(ContextMenu::hasMenu(nullptr, {}, {}, {{"firepowerViewFull"}}));
    EXPECT_FALSE(ContextMenu::hasMenu(nullptr, {}, {}, {{"capacitorViewFull"}}));
    EXPECT_FALSE(ContextMenu::hasMenu(nullptr, {}, {}, {}));
}

// Items that record the selection they were shown.
template <class Adapter>
class SeeingItem;

// The base class decides what an item is shown: the clicked object, the selection, or both. Each
// specialisation overrides the matching signatures and accepts every context.
template <>
class SeeingItem<ContextMenuSingle> : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string&, const MenuObject&) override { return true; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {"single"};
    }
};

template <>
class SeeingItem<ContextMenuSelection> : public ContextMenuSelection {
public:
    bool display(wxWindow*, const std::string&, const std::vector<MenuObject>& sel) override {
        // display() runs once for each context pair, so the list holds one size per pair in the
        // order they were planned.
        seen.push_back(sel.size());
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&,
                                     const std::vector<MenuObject>&) override {
        return {"selection"};
    }
    static inline std::vector<std::size_t> seen;
};

template <>
class SeeingItem<ContextMenuCombined> : public ContextMenuCombined {
public:
    bool display(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>& sel) override {
        seen.push_back(sel.size());
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {"combined"};
    }
    static inline std::vector<std::size_t> seen;
};

TEST_F(ContextMenuPlan, SelectionItemsSeeTheClickedItemAddedOnce) {
    ContextMenu::menus().clear();
    ContextMenu::registerMenu("Single", [] { return std::make_unique<SeeingItem<ContextMenuSingle>>(); });
    ContextMenu::registerMenu("Selection", [] { return std::make_unique<SeeingItem<ContextMenuSelection>>(); });
    ContextMenu::registerMenu("Combined", [] { return std::make_unique<SeeingItem<ContextMenuCombined>>(); });
    EXPECT_NE(ContextMenu::getRegistered("Combined"), nullptr);
    EXPECT_EQ(ContextMenu::getRegistered("Missing"), nullptr);

    // Objects are compared by address only; these stand for two modules of a fit.
    alignas(8) static char storage[2];
    auto* selected = reinterpret_cast<morvast::Module*>(&storage[0]);
    auto* clicked = reinterpret_cast<morvast::Module*>(&storage[1]);

    struct Case {
        const char* what;
        MenuObject mainItem;
        std::vector<MenuObject> selection;
        std::size_t seenSize, finalSize;
    };
    const Case cases[] = {
        {"an unselected clicked item joins the selection", clicked, {selected}, 2, 2},
        {"a selected clicked item is not added twice", selected, {selected}, 1, 1},
        {"no clicked item", MenuObject{}, {selected}, 1, 1},
    };
    for (const auto& c : cases) {
        SeeingItem<ContextMenuSelection>::seen.clear();
        SeeingItem<ContextMenuCombined>::seen.clear();
        // Works on a copy because plan() takes the selection by reference and may extend it, while
        // the table row is const.
        auto selection = c.selection;
        ContextMenu::resetIDs();
        // Three items accept both pairs, which makes 2 x 3 entries and one separator, 7 in all. An
        // unselected clicked item raises the size from 1 to 2 for the first pair, and the second
        // pair must see 2 again, not 3.
        auto entries = ContextMenu::plan(nullptr, c.mainItem, selection, {{"A"}, {"B"}});
        EXPECT_EQ(entries.size(), 7u) << c.what;
        EXPECT_EQ(SeeingItem<ContextMenuSelection>::seen, (std::vector<std::size_t>{c.seenSize, c.seenSize})) << c.what;
        EXPECT_EQ(SeeingItem<ContextMenuCombined>::seen, (std::vector<std::size_t>{c.seenSize, c.seenSize})) << c.what;
        EXPECT_EQ(selection.size(), c.finalSize) << c.what << ": the menu's own selection grows in place";
    }
}

}  // namespace

namespace {

// The switches a user sets on the Context Menus preference page hide their items: the
// program's own lookup reads them from the context-menu settings group.
TEST(ContextMenuVisibility, SwitchesComeFromTheContextMenuSettings) {
    auto& settings = altrix::service::ContextMenuSettings::getInstance();
    // The settings object is shared by the program, so the old value is kept and written back
    // after the loop.
    const auto before = settings.get("metaSwap");
    struct Case {
        nlohmann::json value;
        bool shown;
    };
    // The switch may be stored as a number or as a boolean, and both forms have to be understood.
    for (const auto& c : {Case{0, false}, Case{1, true}, Case{false, false}, Case{true, true}}) {
        settings.set("metaSwap", c.value);
        EXPECT_EQ(ContextMenu::visibilityLookup("metaSwap"), c.shown) << c.value.dump();
    }
    settings.set("metaSwap", before);
    EXPECT_TRUE(ContextMenu::visibilityLookup("noSuchSwitch")) << "a key the group lacks counts as on";
}

}  // namespace
