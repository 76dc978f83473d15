// The market browser's rules without a window: the mode and its effect on the toggles, the
// meta and slot toggle clicks, the jump tab, the toggles' availability, the filters and their
// order, the sources of the tree's nodes, the search field's decisions and late results.
#include "config.h"
#include "gui/builtinMarketBrowser/marketModel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace altrix::gui::market;
using morvast::FittingSlot;

namespace {

// A game item as the rules see it.
struct FakeItem {
    // Matched against the id sets of metaMap() to decide the item's tab: 4 puts it under Faction,
    // while the default 0 puts it under Normal.
    int meta = 0;
    // Empty for an item that takes no slot, such as the stocked ammunition. Such an item enables
    // no slot toggle and does not pass the Fits filter.
    std::optional<FittingSlot> slot;
    // The one part of the sort key that differs between fake items, so sorted listings come out in
    // name order.
    std::string name;
    // The slot inside is overwritten by needsOf() with the item's own slot, so tests can leave it
    // as nullopt here.
    ItemNeeds needs;
};

// An in-memory source whose public fields the tests change between calls; the model reads the new
// values the next time it asks. Searches are only recorded, so a test decides when, in which order
// and whether each one is answered.
class FakeSource : public MarketSource {
public:
    std::map<int, FakeItem> items;
    // Keyed by group id. groupItems() reads it with operator[], so an id that was not stocked
    // gives an empty group, whereas an unknown item id throws through at().
    std::map<int, std::vector<int>> groups;
    std::vector<int> recent;
    std::vector<int> charges;
    // Stands for the active fit as a whole: empty means that no fit is active, and even a default
    // FitRoom counts as one.
    std::optional<FitRoom> room;
    // Every setting starts at 0, so a test changes only the one it is about. setting() reads with
    // at(), so a key the model asks for that is not listed here throws instead of quietly reading
    // as 0.
    std::map<std::string, int> settings{{"marketMGSearchMode", 0},
                                        {"marketMGJumpMode", 0},
                                        {"marketMGEmptyMode", 0},
                                        {"marketMGMarketSelectMode", 0}};
    // One request as the model sent it, with the callback the test runs by hand to play the
    // answer.
    struct Search {
        std::string text;
        SearchCallback callback;
    };
    // Grows by one for each search sent and is never emptied, so index 0 stays the first search
    // and older answers can be delivered after newer requests.
    std::vector<Search> searches;

    std::vector<std::pair<std::string, std::set<int>>> metaMap() override {
        // The order of the pairs is the order of the tab row, which the Tab enumerators below rely
        // on as indexes.
        return {{"normal", {0, 1, 2, 14}}, {"faction", {4, 3, 52}}, {"complex", {6}}, {"officer", {5}}};
    }
    int metaGroupOf(int id) override { return items.at(id).meta; }
    std::optional<FittingSlot> slotOf(int id) override { return items.at(id).slot; }
    // All fields but the last are equal for every item, which leaves the name to decide the order.
    SortKey sortKey(int id) override { return {"", 0, "", 0, 0, items.at(id).name}; }
    bool hasActiveFit() override { return room.has_value(); }
    std::optional<FitRoom> fitRoom() override { return room; }
    ItemNeeds needsOf(int id) override {
        // Works on a copy, so filling in the slot leaves the stocked item unchanged.
        ItemNeeds needs = items.at(id).needs;
        needs.slot = items.at(id).slot;
        return needs;
    }
    std::vector<int> groupItems(int id) override { return groups[id]; }
    std::vector<int> recentlyUsed() override { return recent; }
    std::vector<int> chargesForActiveFit() override { return charges; }
    int setting(const std::string& key) override { return settings.at(key); }
    void search(const std::string& text, SearchCallback callback) override {
        // Nothing is answered here: the callback is kept until the test calls it, which lets it
        // outlive a newer search or even the model.
        searches.push_back({text, std::move(callback)});
    }
};

// Unscoped, so that the names serve directly as indexes into metaButtons; the values must follow
// the order of metaMap().
enum Tab { NORMAL = 0, FACTION = 1, COMPLEX = 2, OFFICER = 3 };
// Indexes into slotButtons and into the five-element vectors of the tests. Fits comes first, so
// the slot toggles start at 1.
enum Row2 { FITS = 0, HIGH = 1, MED = 2, LOW = 3, RIG = 4 };

// The rules over a fake source, with the hooks recording what the windows would see.
struct Browser {
    // The hooks capture this, so a Browser must stay where it was built; a copy or a move would
    // leave the model calling into the old object.
    explicit Browser(bool unpressDisabled = false) {
        model = MarketModel::create(source, unpressDisabled);
        model->show = [this](const std::vector<int>& rows) {
            shown = rows;
            // Counted apart from the rows, so that a test can tell a listing shown again with the
            // same rows from one that was not shown at all.
            ++shows;
        };
        model->showFromTop = [this] { ++fromTop; };
        // Asked for at the time of the call, so a test has to set the tree before it tells the
        // model of a selection.
        model->treeSelection = [this] { return tree; };
        model->clearTreeSelection = [this] {
            tree.reset();
            // Counts the calls, not the changes: it goes up even when no node was selected, as in
            // the mode tests, which never set a tree.
            ++treeClears;
        };
    }
    // Which meta toggles the user has selected, in row order.
    std::vector<bool> metas() const {
        // Reads the remembered choice, not the pressed look; the two can differ on a disabled tab.
        std::vector<bool> out;
        for (const auto& t : model->metaButtons) out.push_back(t.state.userSelected);
        return out;
    }
    std::vector<bool> row2() const {
        std::vector<bool> out;
        for (const auto& t : model->slotButtons) out.push_back(t.state.userSelected);
        return out;
    }
    void selectMetas(std::vector<bool> selected) {
        // Changes the remembered choices without filtering again, so what is shown stays as it was
        // until something else filters. The vector must not be longer than the row of tabs.
        for (std::size_t i = 0; i < selected.size(); ++i) model->metaButtons[i].state.setUserSelection(selected[i]);
    }
    // Selects a tree node and lets the list reload from it.
    void selectNode(std::optional<int> data, bool hasChildren = false) {
        // Set before the model is told, because selectionMade() reads the node back through the
        // treeSelection hook.
        tree = TreeNode{data, hasChildren};
        model->selectionMade("tree");
    }

    // Declared before the model, so it is built first and destroyed last; the model works on this
    // very object, which must outlive it.
    FakeSource source;
    std::shared_ptr<MarketModel> model;
    // What the fake tree has selected; empty when nothing is, which is also the state after the
    // model clears it.
    std::optional<TreeNode> tree;
    std::vector<int> shown;
    int shows = 0;
    int fromTop = 0;  // listings shown from their first row
    int treeClears = 0;
};

// A group of items covering every tab, with a fit that has room for all of them.
void stockGroup(Browser& b) {
    // Ids are out of name order on purpose of the sort checks: by name they run 6, 1, 5, 2, 3, 4.
    // Normal holds 1, 4 and 6, Faction 2, Officer 3 and Complex 5. No rig is stocked, and an
    // active fit has to be set by the test through source.room.
    b.source.items = {
        {1, {0, FittingSlot::HIGH, "Autocannon", {}}},       {2, {4, FittingSlot::HIGH, "Faction Autocannon", {}}},
        {3, {5, FittingSlot::MED, "Officer Booster", {}}},   {4, {0, FittingSlot::LOW, "Plate", {}}},
        {5, {6, FittingSlot::LOW, "Complex Plate", {}}},     {6, {0, std::nullopt, "Ammo", {}}},
    };
    b.source.groups[100] = {1, 2, 3, 4, 5, 6};
}

TEST(MarketMode, ModeChangesMoveTheTogglesAsTheSearchModeSettingSays) {
    struct Case {
        const char* what;
        int searchMode;
        std::vector<Mode> steps;
        // In the order Normal, Faction, Complex, Officer. Each case starts from Faction alone.
        std::vector<bool> metas;  // after the steps
        bool fits;
        int treeClears;
    };
    // In mode 1 leaving Normal remembers the toggles and coming back restores them. For Recent,
    // Search, Normal the choice is remembered at the first step only; remembering again at Search
    // would bring back four selected tabs instead of Faction alone. The tree is cleared by each
    // change to Search and by no other step, so Search twice counts 2 and Charges counts 0.
    const Case cases[] = {
        {"mode 1: a search selects every tab and drops Fits", 1, {Mode::Search}, {true, true, true, true}, false, 1},
        {"mode 1: back to normal restores the snapshot", 1, {Mode::Search, Mode::Normal}, {false, true, false, false}, true, 1},
        {"mode 1: recent then search takes no new snapshot", 1,
         {Mode::Recent, Mode::Search, Mode::Normal}, {false, true, false, false}, true, 1},
        {"mode 1: charges leaves the tree alone", 1, {Mode::Charges}, {true, true, true, true}, false, 0},
        {"mode 2: every change selects every tab", 2, {Mode::Recent}, {true, true, true, true}, true, 0},
        {"mode 2: nothing is restored on the way back", 2, {Mode::Search, Mode::Normal}, {true, true, true, true}, true, 1},
        {"mode 2: normal while normal changes nothing", 2, {Mode::Normal}, {false, true, false, false}, true, 0},
        {"mode 0: no toggle moves", 0, {Mode::Search, Mode::Recent, Mode::Normal}, {false, true, false, false}, true, 1},
        {"search while searching runs again", 0, {Mode::Search, Mode::Search}, {false, true, false, false}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        // An active fit keeps the Fits toggle enabled even though the store is empty, so the cases
        // can tell whether a mode change drops it.
        b.source.room = FitRoom{};
        b.source.settings["marketMGSearchMode"] = c.searchMode;
        b.model->setToggles();
        // The starting choice, made after setToggles() and before the first step, so that this is
        // what mode 1 remembers and restores.
        b.selectMetas({false, true, false, false});
        b.model->slotButtons[FITS].state.setUserSelection(true);
        for (Mode m : c.steps) b.model->setMode(m);
        EXPECT_EQ(b.model->mode(), c.steps.back());
        EXPECT_EQ(b.metas(), c.metas);
        EXPECT_EQ(b.model->getFitsFilter(), c.fits);
        EXPECT_EQ(b.treeClears, c.treeClears);
    }
}

TEST(MarketMode, ATreeSelectionAfterASearchBringsBackTheChoicesBeforeIt) {
    Browser b;
    stockGroup(b);
    b.source.room = FitRoom{1000, 1000, std::nullopt, 0};
    // The slot is left out because needsOf() supplies it. Needing 1 of each against 1000 left,
    // every item with a slot passes Fits, so only the tabs and slots decide what is listed.
    for (auto& [id, item] : b.source.items) item.needs = {std::nullopt, 1.0, 1.0, std::nullopt, std::nullopt, true};
    b.source.settings["marketMGSearchMode"] = 1;
    b.selectNode(100);
    // Chosen after the node is loaded, so that the group's Medium items already have that toggle
    // enabled when it is selected below.
    b.selectMetas({false, true, false, false});
    b.model->slotButtons[FITS].state.setUserSelection(true);
    b.model->slotButtons[MED].state.setUserSelection(true);  // the group has a medium slot item

    // Never answered in this test: sending the search is already enough to change the mode and the
    // toggles.
    b.model->scheduleSearch("autocannon");
    EXPECT_EQ(b.metas(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(b.row2(), (std::vector<bool>{false, false, false, false, false}));

    // A group with high slot items only: Faction and Fits come back, the medium slot goes.
    b.source.groups[200] = {1, 2};
    b.selectNode(200);
    EXPECT_EQ(b.model->mode(), Mode::Normal);
    EXPECT_EQ(b.metas(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(b.row2(), (std::vector<bool>{true, false, false, false, false}));
    // Item 1 is under Normal and is filtered out by the restored Faction tab; item 2 has meta 4,
    // which is Faction, and fits, so it alone remains.
    EXPECT_EQ(b.shown, (std::vector<int>{2}));
}

TEST(MarketToggles, MetaClicksFollowTheControlKeyRule) {
    struct Case {
        const char* what;
        std::vector<bool> before;
        std::size_t clicked;
        bool control;
        std::vector<bool> after;
        bool refiltered;
    };
    // A plain click leaves exactly the clicked tab selected. A control-click toggles just that
    // tab, except that the last selected one cannot be switched off: with Faction alone, the click
    // changes nothing and does not filter again.
    const Case cases[] = {
        {"control-click on the only pressed tab keeps it", {false, true, false, false}, FACTION, true,
         {false, true, false, false}, false},
        {"control-click adds a tab", {false, true, false, false}, OFFICER, true, {false, true, false, true}, true},
        {"control-click removes one of several", {true, true, false, false}, NORMAL, true, {false, true, false, false}, true},
        {"plain click on a pressed tab among others leaves it alone", {true, true, true, false}, FACTION, false,
         {false, true, false, false}, true},
        {"plain click on an unpressed tab", {true, false, false, false}, COMPLEX, false, {false, false, true, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        b.selectMetas(c.before);
        // The store is empty here, so the rows cannot show whether the list was filtered again;
        // the number of shows can.
        const int showsBefore = b.shows;
        // The button's pressed state flips before the handler runs.
        b.model->metaClicked(c.clicked, !c.before[c.clicked], c.control);
        EXPECT_EQ(b.metas(), c.after);
        // The pressed look has to agree with the choice afterwards. In the first case the click
        // arrives with Faction already released, so the handler must press it again.
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(b.model->metaButtons[i].state.pressed, c.after[i]) << i;
        EXPECT_EQ(b.shows > showsBefore, c.refiltered);
    }
}

TEST(MarketToggles, SlotClicksAreIndependent) {
    Browser b;
    stockGroup(b);
    b.selectNode(100);
    b.model->slotClicked(HIGH, true);
    b.model->slotClicked(LOW, true);
    EXPECT_EQ(b.row2(), (std::vector<bool>{false, true, false, true, false}));
    // Several slots widen the listing: High lets in 1 and 2, Low lets in 4 and 5. Item 3 is a
    // Medium one and item 6 has no slot, so both drop out.
    EXPECT_EQ(b.shown, (std::vector<int>{1, 5, 2, 4}));  // by name: Autocannon, Complex Plate, Faction..., Plate
    b.model->slotClicked(HIGH, false);
    EXPECT_EQ(b.shown, (std::vector<int>{5, 4}));
}

TEST(MarketToggles, JumpTabFollowsTheJumpModeSetting) {
    struct Case {
        const char* what;
        int jumpMode;
        int itemMeta;
        std::vector<bool> before;
        // Written straight into the toggles, without a store behind them, to set up a tab that is
        // disabled yet still remembered as selected.
        std::vector<bool> enabled;
        std::vector<bool> after;
    };
    const std::vector<bool> allOn{true, true, true, true};
    // Metas 4, 5 and 6 lead to Faction, Officer and Complex. In the fourth case Faction is both
    // selected and disabled; mode 2 must still drop it, or it would come back selected once a
    // later group enables it.
    const Case cases[] = {
        {"mode 0 changes nothing", 0, 4, {true, false, false, false}, allOn, {true, false, false, false}},
        {"mode 1 adds the item's tab", 1, 4, {true, false, false, false}, allOn, {true, true, false, false}},
        {"mode 2 keeps only the item's tab", 2, 5, {true, false, false, false}, allOn, {false, false, false, true}},
        {"mode 2 drops disabled remembered tabs too", 2, 6, {true, true, false, false}, {true, false, true, true},
         {false, false, true, false}},
        {"mode 3 selects every tab", 3, 0, {false, false, true, false}, allOn, allOn},
        {"an item without a meta group jumps to Normal", 2, 0, {false, true, true, false}, allOn,
         {true, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        b.source.settings["marketMGJumpMode"] = c.jumpMode;
        b.selectMetas(c.before);
        for (std::size_t i = 0; i < c.enabled.size(); ++i) b.model->metaButtons[i].state.enabled = c.enabled[i];
        b.model->jumpTab(c.itemMeta);
        EXPECT_EQ(b.metas(), c.after);
    }
}

TEST(MarketToggles, AvailabilityFollowsTheStoreAndTheActiveFit) {
    struct Case {
        const char* what;
        std::vector<int> store;
        bool fit;
        std::vector<bool> metasEnabled;
        std::vector<bool> row2Enabled;
    };
    // A tab or slot is enabled when at least one stored item belongs to it, while Fits depends on
    // the active fit alone. Items 1, 2 and 4 give Normal and Faction with High and Low; items 6
    // and 3 give Normal and Officer with only Medium, as 6 has no slot.
    const Case cases[] = {
        {"an empty store disables every tab and slot", {}, false, {false, false, false, false},
         {false, false, false, false, false}},
        {"an empty store with a fit leaves Fits on", {}, true, {false, false, false, false},
         {true, false, false, false, false}},
        {"tabs and slots of the stored items", {1, 2, 4}, true, {true, true, false, false},
         {true, true, false, true, false}},
        {"an item without a slot adds no slot", {6, 3}, false, {true, false, false, true},
         {false, false, true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        stockGroup(b);
        if (c.fit) b.source.room = FitRoom{};
        // The store comes first, as setToggles() works out the availability from what it holds.
        b.model->updateItemStore(c.store);
        b.model->setToggles();
        for (std::size_t i = 0; i < c.metasEnabled.size(); ++i) {
            EXPECT_EQ(b.model->metaButtons[i].state.enabled, c.metasEnabled[i]) << i;
            // A tab kept its selection whether it is available or not.
            EXPECT_TRUE(b.model->metaButtons[i].state.userSelected) << i;
        }
        for (std::size_t i = 0; i < c.row2Enabled.size(); ++i)
            EXPECT_EQ(b.model->slotButtons[i].state.enabled, c.row2Enabled[i]) << i;
    }
}

TEST(MarketToggles, ASlotToggleLosesItsSelectionOnAGroupWithoutThatSlot) {
    Browser b;
    stockGroup(b);
    // Items 4 and 5 are Plate and Complex Plate, so listing both gives 5 before 4.
    b.source.groups[200] = {4, 5};  // low slots only
    b.selectNode(100);
    b.model->slotClicked(MED, true);
    EXPECT_EQ(b.shown, (std::vector<int>{3}));
    b.selectNode(200);
    EXPECT_FALSE(b.model->slotButtons[MED].state.enabled);
    // Unlike a tab, which keeps its choice while disabled, a slot toggle forgets it. The group is
    // then listed in full instead of through a Medium filter that no item could pass.
    EXPECT_FALSE(b.model->slotButtons[MED].state.userSelected);
    EXPECT_EQ(b.shown, (std::vector<int>{5, 4}));
}

TEST(MarketToggles, DisabledTabsShowUnpressedOnlyWherePlatformsDoSo) {
    for (bool unpress : {false, true}) {
        SCOPED_TRACE(unpress ? "Windows" : "elsewhere");
        Browser b(unpress);
        stockGroup(b);
        b.selectNode(100);
        b.source.groups[200] = {1};
        b.selectNode(200);  // no officer items
        // A reference to the live state, so the checks after reset() see the change made through
        // the model.
        const auto& officer = b.model->metaButtons[OFFICER].state;
        EXPECT_FALSE(officer.enabled);
        EXPECT_TRUE(officer.userSelected);
        EXPECT_EQ(officer.pressed, !unpress);
        // Enables the toggle again and brings the pressed look back in line with the remembered
        // choice, which was kept while the tab was disabled.
        b.model->metaButtons[OFFICER].state.reset();
        EXPECT_TRUE(officer.enabled);
        EXPECT_TRUE(officer.pressed);
    }
}

TEST(MarketFilter, FitsRoomDecidesWhatTheFitsFilterKeeps) {
    // CPU left, power left, calibration left and rig size, in that order.
    const FitRoom room{50, 100, 150, 1};
    // Nothing left, as opposed to noCalibration, where there is no value at all.
    const FitRoom usedUp{50, 100, 0, 1};
    const FitRoom overrun{50, 100, -25, 1};
    const FitRoom noCalibration{50, 100, std::nullopt, 1};
    using S = FittingSlot;
    struct Case {
        const char* what;
        ItemNeeds needs;
        FitRoom room;
        bool fits;
    };
    // The limits include their end: needs of 50, 100 and 150 pass, while 50.5, 100.5 and 151 do
    // not. A module may lack one of CPU and power but not both. Calibration limits a rig only
    // while some remains: 151 fails against 150 yet passes against 0, -25 or no value. A missing
    // rig size is not compared, and a hull that cannot carry the item rules it out whatever the
    // room.
    const Case cases[] = {
        {"module within CPU and power", {S::HIGH, 50, 100, {}, {}, true}, room, true},
        {"module over CPU", {S::HIGH, 50.5, 10, {}, {}, true}, room, false},
        {"module over power", {S::MED, 1, 100.5, {}, {}, true}, room, false},
        {"module with CPU only", {S::LOW, 10, {}, {}, {}, true}, room, true},
        {"module with neither CPU nor power", {S::LOW, {}, {}, {}, {}, true}, room, false},
        {"module the hull cannot carry", {S::HIGH, 1, 1, {}, {}, false}, room, false},
        {"item without a slot", {std::nullopt, 1, 1, {}, {}, true}, room, false},
        {"rig of the right size within calibration", {S::RIG, {}, {}, 1, 150, true}, room, true},
        {"rig of the wrong size", {S::RIG, {}, {}, 2, 50, true}, room, false},
        {"rig needing more calibration than remains", {S::RIG, {}, {}, 1, 151, true}, room, false},
        {"rig on a ship whose calibration is used up", {S::RIG, {}, {}, 1, 151, true}, usedUp, true},
        {"rig on a ship whose calibration is overrun", {S::RIG, {}, {}, 1, 151, true}, overrun, true},
        {"rig on a hull without calibration", {S::RIG, {}, {}, 1, 400, true}, noCalibration, true},
        {"rig without a size", {S::RIG, {}, {}, {}, 10, true}, room, true},
        {"rig the hull cannot carry", {S::RIG, {}, {}, 1, 10, false}, room, false},
    };
    for (const auto& c : cases) EXPECT_EQ(fitsRoom(c.needs, c.room), c.fits) << c.what;
}

TEST(MarketFilter, TheTogglesFilterTheStoreAndTheListIsSortedByName) {
    struct Case {
        const char* what;
        std::vector<bool> metas;
        // Fits, High, Medium, Low, Rig; all off means that neither room nor slot restricts the
        // listing.
        std::vector<bool> row2;
        bool fit;
        std::vector<int> shown;
    };
    const std::vector<bool> allMetas{true, true, true, true};
    const std::vector<bool> noRow2{false, false, false, false, false};
    // Tabs widen one another, as do slots, but the groups narrow each other. With Fits and Low,
    // item 4 has the right slot but needs 60 CPU against 50, so only item 5 is left.
    const Case cases[] = {
        {"everything", allMetas, noRow2, false, {6, 1, 5, 2, 3, 4}},
        {"one tab", {false, true, false, false}, noRow2, false, {2}},
        {"two tabs", {true, false, false, true}, noRow2, false, {6, 1, 3, 4}},
        {"two slots", allMetas, {false, true, false, true, false}, false, {1, 5, 2, 4}},
        // Item 4 needs more CPU than the fit has; item 6 has no slot.
        {"fits the active fit", allMetas, {true, false, false, false, false}, true, {1, 5, 2, 3}},
        {"fits and a slot", allMetas, {true, false, false, true, false}, true, {5}},
        {"Fits without an active fit is disabled and passes everything", allMetas, {true, false, false, false, false},
         false, {6, 1, 5, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        stockGroup(b);
        for (auto& [id, item] : b.source.items) item.needs = {std::nullopt, 10.0, 10.0, std::nullopt, std::nullopt, true};
        // Raised after the loop, which would otherwise set it back to 10.
        b.source.items[4].needs.cpu = 60;
        if (c.fit) b.source.room = FitRoom{50, 50, std::nullopt, 0};
        // Loads the store and enables its toggles first; the choices below are then made on
        // toggles in their final state.
        b.selectNode(100);
        b.selectMetas(c.metas);
        // Remembered choices apply only where the toggle is enabled.
        for (std::size_t i = 0; i < c.row2.size(); ++i) b.model->slotButtons[i].state.userSelected = c.row2[i];
        // Needed because the choices above were written directly, which does not filter by itself.
        b.model->filterItemStore();
        EXPECT_EQ(b.shown, c.shown);
        // The model's own list must match what was handed to the window, since lookups by row such
        // as nth() depend on it.
        EXPECT_EQ(b.model->active(), c.shown);
    }
}

TEST(MarketFilter, AnEmptyResultFollowsTheEmptyModeSetting) {
    struct Case {
        const char* what;
        int emptyMode;
        std::vector<int> group;
        bool fitIsFull;  // the Fits filter is on and nothing fits
        std::vector<bool> metasAfter;
        std::vector<int> shown;
    };
    // Every case starts with Officer alone, which none of the groups has. Modes 1 and 2 add tabs
    // to that choice rather than replace it, so Officer stays selected though disabled. For {1, 2,
    // 4} mode 1 adds Normal and lists 1 and 4; mode 2 adds Faction as well but leaves out Complex,
    // which no item enables.
    const Case cases[] = {
        {"mode 0 leaves the list empty", 0, {1, 2, 4}, false, {false, false, false, true}, {}},
        {"mode 1 takes the first enabled tab", 1, {1, 2, 4}, false, {true, false, false, true}, {1, 4}},
        {"mode 1 skips disabled tabs", 1, {2}, false, {false, true, false, true}, {2}},
        {"mode 1 may still find nothing", 1, {1, 2, 4}, true, {true, false, false, true}, {}},
        {"mode 2 takes every enabled tab", 2, {1, 2, 4}, false, {true, true, false, true}, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        stockGroup(b);
        b.source.settings["marketMGEmptyMode"] = c.emptyMode;
        b.source.groups[300] = c.group;
        if (c.fitIsFull) {
            // Each item needs 10 CPU and 10 power against 0 left, so adding a tab cannot help.
            // Normal is still selected in that case, and the list stays empty.
            b.source.room = FitRoom{0, 0, std::nullopt, 0};
            for (auto& [id, item] : b.source.items) item.needs = {std::nullopt, 10.0, 10.0, std::nullopt, std::nullopt, true};
            b.model->slotButtons[FITS].state.setUserSelection(true);
        }
        // Selected before the node, because loading the node runs the filter, and with it the
        // empty mode.
        b.selectMetas({false, false, false, true});  // Officer only
        b.selectNode(300);
        EXPECT_EQ(b.metas(), c.metasAfter);
        EXPECT_EQ(b.shown, c.shown);
    }
}

TEST(MarketFilter, AnEmptySourceLeavesTheTabsAlone) {
    Browser b;
    stockGroup(b);
    // The mode that adds the most tabs, so that any change made on an empty store would show.
    b.source.settings["marketMGEmptyMode"] = 2;
    b.selectMetas({false, false, false, true});
    b.selectNode(100, true);  // a group with child groups lists nothing
    EXPECT_TRUE(b.shown.empty());
    EXPECT_EQ(b.metas(), (std::vector<bool>{false, false, false, true}));
}

TEST(MarketSources, TheTreeNodeDecidesTheItemsAndTheMode) {
    struct Case {
        const char* what;
        std::optional<int> data;
        bool hasChildren;
        Mode mode;
        std::vector<int> shown;
    };
    // Two special values of the node's data stand for lists instead of groups. The recent list 4,
    // 1, 3 is kept as given, where sorting by name would make it 1, 3, 4. A group with children is
    // empty even though group 100 has items stocked.
    const Case cases[] = {
        {"a group that holds items", 100, false, Mode::Normal, {6, 1, 5, 2, 3, 4}},
        {"a group with child groups", 100, true, Mode::Normal, {}},
        {"a node without data", std::nullopt, false, Mode::Normal, {}},
        {"recently used items keep their order", RECENTLY_USED_MODULES, false, Mode::Recent, {4, 1, 3}},
        {"charges for the active fit", CHARGES_FOR_FIT, false, Mode::Charges, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        stockGroup(b);
        b.source.recent = {4, 1, 3};
        b.source.charges = {6};
        b.source.room = FitRoom{};
        b.selectNode(c.data, c.hasChildren);
        EXPECT_EQ(b.model->mode(), c.mode);
        EXPECT_EQ(b.shown, c.shown);
    }
}

TEST(MarketSources, WithoutATreeSelectionTheListKeepsItsRows) {
    Browser b;
    stockGroup(b);
    b.selectNode(100);
    const int shows = b.shows;
    b.model->setMode(Mode::Search);  // clears the tree's selection
    b.model->selectionMade("search");
    // The mode goes back to Normal although there is no node to load from; the six rows are left
    // in place and are not shown again.
    EXPECT_EQ(b.model->mode(), Mode::Normal);
    EXPECT_EQ(b.shows, shows);
    EXPECT_EQ(b.model->active().size(), 6u);
}

TEST(MarketSources, MarketSelectModeOneSelectsEveryTabOnATreeSelectionOnly) {
    for (const char* context : {"tree", "jump", "search"}) {
        SCOPED_TRACE(context);
        Browser b;
        stockGroup(b);
        b.source.settings["marketMGMarketSelectMode"] = 1;
        // Set directly instead of through selectNode(), which always passes "tree" and could not
        // try the other contexts.
        b.tree = TreeNode{100, false};
        b.selectMetas({false, true, false, false});
        b.model->selectionMade(context);
        const bool all = std::string(context) == "tree";
        // Faction was selected beforehand and stays so either way; the other three tabs follow
        // only for "tree".
        EXPECT_EQ(b.metas(), (std::vector<bool>{all, true, all, all}));
    }
}

TEST(MarketSources, AltDigitsPickTheFirstNineRows) {
    Browser b;
    for (int id = 1; id <= 12; ++id) b.source.items[id] = {0, FittingSlot::HIGH, "item " + std::to_string(100 + id), {}};
    // Runs against the name order, so a list that was sorted would give item 1 in the first row
    // instead of 12.
    b.source.recent = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    b.selectNode(RECENTLY_USED_MODULES);
    struct Case {
        std::size_t n;
        std::optional<int> item;
    };
    // Rows count from 1, so 0 names none. The lookup itself does not stop at nine: 10 gives the
    // tenth row, item 3.
    const Case cases[] = {{1, 12}, {9, 4}, {0, std::nullopt}, {10, 3}};
    for (const auto& c : cases) EXPECT_EQ(b.model->nth(c.n), c.item) << c.n;
    b.source.recent = {7, 8};
    b.selectNode(RECENTLY_USED_MODULES);
    EXPECT_EQ(b.model->nth(2), 8);
    // Past the end of the shorter list there is no item, rather than one left over from the twelve
    // before.
    EXPECT_EQ(b.model->nth(3), std::nullopt);
}

TEST(MarketSearch, WildcardsAloneReloadFromTheTreeAndAnythingElseIsSentUnchanged) {
    struct Case {
        const char* line;
        MarketModel::SearchStep step;
    };
    // Only * and ? count as wildcards. A single space is neither empty nor a wildcard, so it is
    // sent.
    const Case cases[] = {
        {"", MarketModel::SearchStep::ReloadedFromTree},
        {"*?*", MarketModel::SearchStep::ReloadedFromTree},
        {"ab", MarketModel::SearchStep::Sent},
        {" ", MarketModel::SearchStep::Sent},
        {"200mm*cannon", MarketModel::SearchStep::Sent},
        {"re:^Rifter$", MarketModel::SearchStep::Sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Browser b;
        stockGroup(b);
        // Gives the reload a node to read from, and the sent searches a selection to clear.
        b.selectNode(100);
        const auto step = b.model->scheduleSearch(c.line);
        EXPECT_EQ(step, c.step);
        if (c.step == MarketModel::SearchStep::Sent) {
            ASSERT_EQ(b.source.searches.size(), 1u);
            EXPECT_EQ(b.source.searches[0].text, c.line);
            EXPECT_EQ(b.model->mode(), Mode::Search);
            EXPECT_FALSE(b.tree.has_value());
        } else {
            EXPECT_TRUE(b.source.searches.empty());
            EXPECT_EQ(b.model->mode(), Mode::Normal);
        }
    }
}

TEST(MarketSearch, ResultsShowOnlyWhileTheirSearchIsTheNewest) {
    Browser b;
    stockGroup(b);
    b.model->scheduleSearch("ab");
    // An empty answer is still an answer: the browser stays in Search with nothing listed instead
    // of going back to the tree.
    b.source.searches[0].callback({});
    EXPECT_EQ(b.model->mode(), Mode::Search);
    EXPECT_TRUE(b.shown.empty());

    b.model->scheduleSearch("plate");
    b.model->scheduleSearch("plates");
    // The older answer arrives after the newer search went out: dropped.
    b.source.searches[1].callback({1, 2});
    // Checks the store before filtering, since an empty list alone could also come from the
    // toggles.
    EXPECT_TRUE(b.model->unfilteredStore().empty());
    b.source.searches[2].callback({5, 4});
    EXPECT_EQ(b.shown, (std::vector<int>{5, 4}));
    // The availability follows the accepted answer: item 5 enables Complex. Item 2 of the dropped
    // answer would have enabled Faction.
    EXPECT_TRUE(b.model->metaButtons[COMPLEX].state.enabled);
    EXPECT_FALSE(b.model->metaButtons[FACTION].state.enabled);
}

// A new search's results and another group's items show from their first row; a fit's change
// that filters the same listing again keeps where the player scrolled to.
TEST(MarketSearch, ANewListingShowsFromItsFirstRow) {
    Browser b;
    stockGroup(b);
    b.source.room = FitRoom{};
    b.selectNode(100);
    EXPECT_EQ(b.fromTop, 1);
    b.model->scheduleSearch("plate");
    EXPECT_EQ(b.fromTop, 1) << "nothing new shown before the results arrive";
    b.source.searches[0].callback({1, 2});
    EXPECT_EQ(b.fromTop, 2);
    b.model->scheduleSearch("plates");
    b.source.searches[1].callback({5, 4});
    EXPECT_EQ(b.fromTop, 3);
    b.model->slotClicked(FITS, true);
    b.model->fitChanged(true);
    // Both the Fits click and the fit's change filter again without loading a new listing, so the
    // count stays where the last results left it.
    EXPECT_EQ(b.fromTop, 3);
}

TEST(MarketSearch, AResultAfterTheBrowserLeftSearchingDoesNothing) {
    struct Case {
        const char* what;
        std::function<void(Browser&)> leave;
        Mode mode;
    };
    // Each way out changes the mode without sending another search, so searches[0] is still the
    // latest one sent. Being the newest is therefore not enough for an answer to be accepted; the
    // browser must also still be searching.
    const Case cases[] = {
        {"cancel button", [](Browser& b) { b.model->clearSearch(); }, Mode::Normal},
        {"a tree selection", [](Browser& b) { b.selectNode(100); }, Mode::Normal},
        {"recently used items", [](Browser& b) { b.selectNode(RECENTLY_USED_MODULES); }, Mode::Recent},
        {"wildcards only", [](Browser& b) { b.model->scheduleSearch("**"); }, Mode::Normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Browser b;
        stockGroup(b);
        b.source.recent = {3};
        b.model->scheduleSearch("autocannon");
        c.leave(b);
        // Taken after leaving, because leaving may itself show rows; only what the late answer
        // does is measured.
        const auto shown = b.shown;
        const int shows = b.shows;
        b.source.searches[0].callback({1, 2});
        EXPECT_EQ(b.model->mode(), c.mode);
        EXPECT_EQ(b.shows, shows);
        EXPECT_EQ(b.shown, shown);
    }
}

TEST(MarketSearch, AResultAfterTheBrowserClosedDoesNothingAndKeepsNothingAlive) {
    // Declared outside the block, so that it outlives the model and still holds the callback when
    // the model is gone.
    FakeSource source;
    source.items = {{1, {0, FittingSlot::HIGH, "x", {}}}};
    int shows = 0;
    std::weak_ptr<MarketModel> watch;
    {
        auto model = MarketModel::create(source);
        model->show = [&shows](const std::vector<int>&) { ++shows; };
        // Watches without owning, so that the end of the block drops the last reference held by
        // the test.
        watch = model;
        model->scheduleSearch("autocannon");
    }
    // The pending callback does not hold the closed browser's rules alive.
    EXPECT_TRUE(watch.expired());
    ASSERT_EQ(source.searches.size(), 1u);
    // Must notice that its model is gone and return without touching it.
    source.searches[0].callback({1});
    EXPECT_EQ(shows, 0);
}

TEST(MarketSearch, CancelEmptiesTheListOnlyWhileSearching) {
    Browser b;
    stockGroup(b);
    b.selectNode(100);
    b.model->clearSearch();
    // In Normal mode the call leaves the six tree items alone.
    EXPECT_EQ(b.model->active().size(), 6u);

    b.model->scheduleSearch("plate");
    b.source.searches[0].callback({4, 5});
    ASSERT_EQ(b.shown.size(), 2u);
    b.model->clearSearch();
    EXPECT_EQ(b.model->mode(), Mode::Normal);
    EXPECT_TRUE(b.shown.empty());
    EXPECT_TRUE(b.model->unfilteredStore().empty());
    // Clearing empties the store as well as the rows, so the tabs lose their availability too;
    // items 4 and 5 had enabled Normal and Complex.
    EXPECT_FALSE(b.model->metaButtons[NORMAL].state.enabled);
}

TEST(MarketFitChange, ChargesFollowTheFitAndTheFitsFilterRefilters) {
    Browser b;
    stockGroup(b);
    b.source.room = FitRoom{};
    b.source.charges = {6};
    b.selectNode(CHARGES_FOR_FIT);
    ASSERT_EQ(b.shown, (std::vector<int>{6}));
    b.source.charges = {6, 1};
    // The charges have changed in the source, yet the list must not read them again for a fit that
    // is not the active one.
    b.model->fitChanged(false);  // another fit changed
    EXPECT_EQ(b.shown, (std::vector<int>{6}));
    b.model->fitChanged(true);
    EXPECT_EQ(b.shown, (std::vector<int>{6, 1}));

    Browser g;
    stockGroup(g);
    g.source.room = FitRoom{100, 100, std::nullopt, 0};
    // With 10 needed against 100 left, all five items with a slot fit, and only item 6 is dropped
    // for lack of one.
    for (auto& [id, item] : g.source.items) item.needs = {std::nullopt, 10.0, 10.0, std::nullopt, std::nullopt, true};
    g.selectNode(100);
    const int shows = g.shows;
    g.model->fitChanged(true);
    EXPECT_EQ(g.shows, shows);  // Fits off: nothing to redo
    g.model->slotClicked(FITS, true);
    ASSERT_EQ(g.shown.size(), 5u);
    // Now below the 10 CPU each item needs, so filtering again leaves nothing.
    g.source.room->cpuLeft = 5;  // the fit filled up
    g.model->fitChanged(true);
    EXPECT_TRUE(g.shown.empty());
}

// The input runs from the starting group upwards and the result from the root down.
TEST(MarketHelpers, JumpChainsEndAtTheFirstRootGroup) {
    const std::vector<int> roots{9, 1111, 157, 11};
    struct Case {
        std::vector<int> upwards;
        std::vector<int> chain;
    };
    // The chain is cut at the root nearest to the starting group. For 10, 11, 9, 40 both 9 and 11
    // are roots: cutting at 9 drops 40, cutting at 11 then drops 9, and 11, 10 remains.
    const Case cases[] = {
        {{10, 20, 11}, {11, 20, 10}},
        {{10, 157, 30}, {157, 10}},          // a parent above the root is cut off
        {{10, 11, 9, 40}, {11, 10}},         // each root in the chain cuts it in turn
        {{}, {}},
        {{10, 20}, {20, 10}},                // no root in the chain: walked as it stands
    };
    for (const auto& c : cases) EXPECT_EQ(jumpChain(c.upwards, roots), c.chain);
}

TEST(MarketHelpers, LabelsColoursAndShortcuts) {
    EXPECT_EQ((MetaToggle{"faction", {}, {}}.label()), "Faction");
    // The whole name is put in one case, not just its first letter.
    EXPECT_EQ((MetaToggle{"OFFICER", {}, {}}.label()), "Officer");
    EXPECT_EQ(withoutWildcards("*a?b*"), "ab");
    // The digit is written as three bytes in front of the name, and only the last byte changes
    // with it: 0x81 for 1 and 0x89 for 9.
    EXPECT_EQ(shortcutName(1, "Rifter"), "\xE2\x82\x81 Rifter");
    EXPECT_EQ(shortcutName(9, "x"), "\xE2\x82\x89 x");

    struct Case {
        FittingSlot slot;
        bool dark;
        // Empty where the slot has no colour of its own, which is a valid answer and not a
        // failure.
        std::optional<altrix::config::Rgb> colour;
    };
    using altrix::config::Rgb;
    // Low, Medium and High each have a light and a dark colour; rigs, subsystems and services have
    // none in the theme checked here.
    const Case cases[] = {
        {FittingSlot::LOW, false, Rgb{250, 235, 204}}, {FittingSlot::MED, false, Rgb{188, 215, 241}},
        {FittingSlot::HIGH, false, Rgb{235, 204, 209}}, {FittingSlot::LOW, true, Rgb{44, 36, 19}},
        {FittingSlot::MED, true, Rgb{28, 39, 51}},      {FittingSlot::HIGH, true, Rgb{53, 31, 34}},
        {FittingSlot::RIG, false, std::nullopt},        {FittingSlot::SUBSYSTEM, true, std::nullopt},
        {FittingSlot::SERVICE, false, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(altrix::config::slotColour(c.slot, c.dark), c.colour) << static_cast<int>(c.slot);
}

}  // namespace
