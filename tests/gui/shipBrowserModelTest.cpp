// The ship browser's stages, history, race filter, sorting and row texts on a small fake
// market and fit store; no window.
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include "morvast/gamedata.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace altrix::gui;
using altrix::service::FoundFitEntry;
using altrix::service::RecentFitEntry;
using altrix::service::ShipFitEntry;
using morvast::gamedata::Group;
using morvast::gamedata::Item;

namespace {

// A little game: groups of ships with races, traits and stored fits.
class FakeData {
public:
    // The names go in out of alphabetical order, so a sorted list of groups can only come from the
    // model. The data covers distinct cases: Frigate mixes ships with and without fits, Cruiser
    // holds a published and an unpublished ship with one fit each, Battleship has a ship without
    // fits, and destroyer has no ships at all.
    FakeData() {
        group(25, "Frigate");
        group(26, "Cruiser");
        group(27, "destroyer");  // lower case sorts after every capital
        group(28, "Battleship");
        ship(601, "Punisher", "amarr", 25, "<b>Amarr</b> Frigate bonus");
        ship(602, "Executioner", "amarr", 25);
        ship(603, "Merlin", "caldari", 25);
        ship(604, "Zephyr", std::nullopt, 25);
        ship(605, "Atron", std::nullopt, 25);
        ship(620, "Maller", "amarr", 26);
        ship(640, "Apocalypse", "amarr", 28);
        // The unpublished ship still owns a fit (number 5, below), so the tests can tell counts
        // that include unpublished ships from row lists that must leave them out.
        ship(650, "Hidden Hull", "jove", 26, "", false);
        fit(1, 601, "Brawler");
        fit(2, 601, "Arty kiter");
        fit(3, 605, "Tackle");
        fit(4, 620, "Armor");
        fit(5, 650, "Secret");
    }

    void group(int id, const std::string& name) {
        auto g = std::make_shared<Group>();
        g->ID = id;
        g->displayName = name;
        groups.push_back(g);
    }
    // Fills both views of a ship: the Item the market hands out and the ShipInfo that describe
    // returns. They must share the same ID, because describe looks the item's ID up in infos. The
    // graphic ID is derived as ID + 10000, so 601 gives 10601. The race lives only in ShipInfo.
    void ship(int id, const std::string& name, Race race, int groupID, const std::string& trait = "",
              bool published = true) {
        auto item = std::make_shared<Item>();
        item->ID = id;
        item->name = name;
        item->groupID = groupID;
        item->published = published;
        items[id] = item;
        infos[id] = ShipInfo{id, name, trait, race, id + 10000, groupID};
    }
    // The ship must have been added first: searchFits reads its name through items[shipID], which
    // for an unknown ID would insert a null pointer and then dereference it. Fits keep the order
    // in which they are added, which is what the unsorted search results rely on.
    void fit(int fitID, int shipID, const std::string& name) {
        fits[shipID].push_back(ShipFitEntry{fitID, name, false, "2024-03-07 09:05:00", std::nullopt, shipID + 10000});
    }

    // The callbacks capture this and read the maps at call time. So fits or groups changed after a
    // model was built are seen by its next call, and the FakeData must outlive each model made
    // from it and stay at the same address.
    ShipBrowserSource source() {
        ShipBrowserSource s;
        s.shipRoot = [this] { return std::vector<ShipGroupPtr>(groups.begin(), groups.end()); };
        // Returns unpublished ships too, in ascending ID order from the map.
        s.itemsByGroup = [this](const ShipGroupPtr& g) {
            std::vector<ShipItemPtr> out;
            for (const auto& [id, item] : items)
                if (item->groupID == g->ID) out.push_back(item);
            return out;
        };
        // Ships without fits do not appear in the result rather than appearing with 0, and the
        // unpublished ship 650 is counted. After fits.clear() the list is empty.
        s.countAllFitsGroupedByShip = [this] {
            std::vector<std::pair<int, std::int64_t>> out;
            for (const auto& [shipID, list] : fits) out.emplace_back(shipID, static_cast<std::int64_t>(list.size()));
            return out;
        };
        s.countFitsWithShip = [this](int shipID) { return static_cast<std::int64_t>(fitsOf(shipID).size()); };
        s.fitsWithShip = [this](int shipID) { return fitsOf(shipID); };
        s.item = [this](int id) -> ShipItemPtr {
            auto it = items.find(id);
            return it == items.end() ? nullptr : it->second;
        };
        // A case-sensitive substring match in ID order. Published ships alone are returned here,
        // unlike in searchFits below.
        s.searchShips = [this](std::string_view text) {
            std::vector<ShipItemPtr> out;
            for (const auto& [id, item] : items)
                if (item->published && item->name.find(text) != std::string::npos) out.push_back(item);
            return out;
        };
        // Does not look at the published flag, so a search for "Secret" does return the fit of
        // ship 650 and leaves it to the model to drop it. The order is ship ID first, then the
        // order the fits were added.
        s.searchFits = [this](std::string_view text) {
            std::vector<FoundFitEntry> out;
            for (const auto& [shipID, list] : fits)
                for (const auto& f : list)
                    if (f.name.find(text) != std::string::npos)
                        out.push_back(FoundFitEntry{f.fitID, f.name, shipID, items[shipID]->name, false, f.timestamp,
                                                    std::nullopt});
            return out;
        };
        s.published = [](const ShipItemPtr& item) { return item->published; };
        // at() throws for an ID that has no ShipInfo, so a model asking about an unknown ship
        // fails the test loudly instead of getting made-up data.
        s.describe = [this](const ShipItemPtr& item) { return infos.at(item->ID); };
        return s;
    }

    // Stands in for the list that arrives after stage2 has asked for it. Like itemsByGroup it
    // includes unpublished ships and is sorted by ID, not by race or name.
    std::vector<ShipItemPtr> shipsOfGroup(int groupID) {
        std::vector<ShipItemPtr> out;
        for (const auto& [id, item] : items)
            if (item->groupID == groupID) out.push_back(item);
        return out;
    }

    // Uses find instead of operator[], because merely asking about a ship would otherwise leave an
    // empty entry in fits, and countAllFitsGroupedByShip would then report that ship with 0 fits.
    std::vector<ShipFitEntry> fitsOf(int shipID) {
        auto it = fits.find(shipID);
        return it == fits.end() ? std::vector<ShipFitEntry>{} : it->second;
    }

    std::vector<std::shared_ptr<Group>> groups;
    std::map<int, std::shared_ptr<Item>> items;
    std::map<int, ShipInfo> infos;
    // A ship without a key has no fits. Tests erase a key to act out the deletion of a ship's last
    // fit.
    std::map<int, std::vector<ShipFitEntry>> fits;
};

// A row as one short text: "group:Frigate", "ship:Punisher(2 fits)", "fit:Rifter/Brawler", "msg:...".
std::string describeRow(const RowInfo& row) {
    // One overload for each row type, so a row type added to the variant stops this from compiling
    // until it gets a text here.
    struct V {
        std::string operator()(const CategoryRowInfo& r) const { return "group:" + r.name; }
        std::string operator()(const ShipRowInfo& r) const { return "ship:" + r.name + "(" + fitCountText(r.fits) + ")"; }
        std::string operator()(const FitRowInfo& r) const { return "fit:" + r.shipName + "/" + r.fitName; }
        std::string operator()(const MessageRowInfo& r) const { return "msg:" + r.text; }
    };
    return std::visit(V{}, row);
}

// An update without rows and one with an empty row list both give an empty vector. Tests that care
// about the difference check rows.has_value() themselves.
std::vector<std::string> rowsOf(const StageUpdate& u) {
    std::vector<std::string> out;
    if (u.rows)
        for (const auto& row : *u.rows) out.push_back(describeRow(row));
    return out;
}

// Tries int, then string, and takes anything else for a fit list. A null list reads as "list0",
// the same as an empty one, so tests of list identity compare the pointers instead.
std::string dataText(const StageData& data) {
    if (auto i = std::get_if<int>(&data)) return std::to_string(*i);
    if (auto s = std::get_if<std::string>(&data)) return *s;
    auto list = std::get<FitListPtr>(data);
    return "list" + std::to_string(list ? list->size() : 0);
}

// The history as "1:0 2:25 4:rif".
std::string history(const ShipBrowserModel& m) {
    std::ostringstream out;
    for (std::size_t i = 0; i < m.browseHist.size(); ++i)
        out << (i ? " " : "") << m.browseHist[i].stage << ":" << dataText(m.browseHist[i].data);
    return out.str();
}

std::vector<std::string> raceWords(const std::vector<Race>& races) {
    std::vector<std::string> out;
    for (const auto& r : races) out.push_back(r.value_or("(none)"));
    return out;
}

// The members are public because the steps in HistoryRules reach them through a reference to this
// base class, which protected access would not allow from a test's derived class.
class ShipBrowserModelTest : public ::testing::Test {
public:
    // Must be declared before model: members are initialised in this order, and model's callbacks
    // point into data. Destruction runs the other way round, so data also outlives model.
    FakeData data;
    ShipBrowserModel model{data.source()};

    // Shows a group's ships as the browser does: the request, then the arriving list.
    StageUpdate showGroup(int groupID) {
        // The order matters: stage2 makes the group the awaited one, and without it stage2Callback
        // would drop the list as late. The checks are EXPECT and not ASSERT because ASSERT can
        // only be used in functions returning void; value_or then keeps a failed check from
        // reading an empty optional.
        auto first = model.stage2(groupID);
        EXPECT_EQ(first.fetchShips, groupID);
        auto second = model.stage2Callback(groupID, data.shipsOfGroup(groupID));
        EXPECT_TRUE(second.has_value());
        return second.value_or(StageUpdate{});
    }
    // Runs a requested stage (as the posted event would).
    StageUpdate run(const std::optional<StageRequest>& request) {
        // A missing request fails the test but still returns an empty update, so the test goes on
        // instead of dereferencing nothing.
        EXPECT_TRUE(request.has_value());
        return request ? model.handle(*request) : StageUpdate{};
    }
};

TEST_F(ShipBrowserModelTest, StartShowsGroupsByNameWithTheirFitFlags) {
    auto u = model.stage1();
    // The comparison is by character code: 'd' (100) comes after 'F' (70), which puts destroyer
    // last although it would stand before Frigate in a dictionary.
    EXPECT_EQ(rowsOf(u), (std::vector<std::string>{"group:Battleship", "group:Cruiser", "group:Frigate", "group:destroyer"}));
    EXPECT_EQ(model.GetActiveStage(), 1);
    EXPECT_EQ(history(model), "1:0");
    EXPECT_EQ(u.raceSelector, false);
    EXPECT_EQ(u.switchButton, true);
    EXPECT_EQ(u.newFitButton, false);
    EXPECT_TRUE(u.recentOff);
    // An ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(u.races.has_value());
    EXPECT_EQ(u.races->size(), RACE_ORDER.size());
    // Frigate and Cruiser have fits, the others none.
    EXPECT_EQ(model.categoryFitCache, (std::map<int, bool>{{25, true}, {26, true}, {27, false}, {28, false}}));

    // The switch is a plain field read when a stage is built, so stage1 has to run again before
    // the rows change. Battleship and destroyer, whose flags are false above, drop out.
    model.filterShipsWithNoFits = true;
    EXPECT_EQ(rowsOf(model.stage1()), (std::vector<std::string>{"group:Cruiser", "group:Frigate"}));
}

TEST(ShipBrowserModel, WithoutSavedFitsNoGroupIsReadAndEveryGroupIsEmpty) {
    FakeData data;
    data.fits.clear();
    int groupReads = 0;
    ShipBrowserSource source = data.source();
    // The original callback is copied out before it is replaced. Calling source.itemsByGroup from
    // inside the replacement would call the replacement itself without end.
    auto readGroup = source.itemsByGroup;
    // Has to be replaced before the model is built from source. The counter is captured by
    // reference, so the test sees the calls the model makes.
    source.itemsByGroup = [&](const ShipGroupPtr& group) {
        ++groupReads;
        return readGroup(group);
    };
    ShipBrowserModel model{source};
    EXPECT_EQ(rowsOf(model.stage1()),
              (std::vector<std::string>{"group:Battleship", "group:Cruiser", "group:Frigate", "group:destroyer"}));
    EXPECT_EQ(model.categoryFitCache, (std::map<int, bool>{{25, false}, {26, false}, {27, false}, {28, false}}));
    // With no ship counted as having fits the flags are already known to be false, so walking
    // through the ships of the groups would be wasted work.
    EXPECT_EQ(groupReads, 0);
    model.filterShipsWithNoFits = true;
    EXPECT_TRUE(rowsOf(model.stage1()).empty());
}

TEST_F(ShipBrowserModelTest, GroupListIsBuiltOnceForTheRun) {
    model.stage1();
    data.group(29, "Carrier");
    // Still 4 and not 5: the Carrier group added after the first stage1 is not picked up by this
    // model. A new model would be needed to see it.
    EXPECT_EQ(rowsOf(model.stage1()).size(), 4u);
}

TEST_F(ShipBrowserModelTest, ShipsSortByRaceOrderThenNameAndFollowTheRaceFilter) {
    // The races in switchedOn are toggled one by one on a new model, so they start from all races
    // off.
    struct Case {
        const char* what;
        std::vector<std::string> switchedOn;
        bool hideEmpty;
        std::vector<std::string> expected;
    };
    // Race-less ships pass whichever races are on: with Caldari on, Merlin stays, and so do Atron
    // and Zephyr, while both Amarr ships go. Gallente matches no ship of this group, so it is
    // ignored rather than leaving just the race-less ones. Hiding empty ships works on top of the
    // race filter: with Amarr on, Executioner goes for want of fits and Merlin for its race.
    const Case cases[] = {
        {"no race on: all, Amarr first, race-less last",
         {},
         false,
         {"ship:Executioner(No fits)", "ship:Punisher(2 fits)", "ship:Merlin(No fits)", "ship:Atron(1 fit)",
          "ship:Zephyr(No fits)"}},
        {"Caldari on: Caldari and race-less", {"caldari"}, false,
         {"ship:Merlin(No fits)", "ship:Atron(1 fit)", "ship:Zephyr(No fits)"}},
        {"a race the group lacks does not filter",
         {"gallente"},
         false,
         {"ship:Executioner(No fits)", "ship:Punisher(2 fits)", "ship:Merlin(No fits)", "ship:Atron(1 fit)",
          "ship:Zephyr(No fits)"}},
        {"two races on", {"amarr", "caldari"}, false,
         {"ship:Executioner(No fits)", "ship:Punisher(2 fits)", "ship:Merlin(No fits)", "ship:Atron(1 fit)",
          "ship:Zephyr(No fits)"}},
        {"empty ships hidden", {}, true, {"ship:Punisher(2 fits)", "ship:Atron(1 fit)"}},
        {"empty ships hidden with Amarr on", {"amarr"}, true, {"ship:Punisher(2 fits)", "ship:Atron(1 fit)"}},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, because race toggles and the empty-ship switch stay set
        // between stages and would leak into the next case.
        ShipBrowserModel m{data.source()};
        m.stage1();
        for (const auto& race : c.switchedOn) m.ToggleRacesFilter(race);
        m.filterShipsWithNoFits = c.hideEmpty;
        m.stage2(25);
        auto u = m.stage2Callback(25, data.shipsOfGroup(25));
        ASSERT_TRUE(u.has_value()) << c.what;
        EXPECT_EQ(rowsOf(*u), c.expected) << c.what;
        ASSERT_TRUE(u->races.has_value()) << c.what;
        // The races offered are those of the whole group, taken before filtering, so a race can be
        // switched back on after its ships were hidden. Having no race is not offered as a choice.
        EXPECT_EQ(raceWords(*u->races), (std::vector<std::string>{"amarr", "caldari"})) << c.what;
        EXPECT_EQ(u->raceSelector, true) << c.what;
        EXPECT_EQ(u->loading, false) << c.what;
        EXPECT_TRUE(m.categoryFitCache.at(25)) << c.what;
    }
}

TEST_F(ShipBrowserModelTest, ShipRowsCarryWhatTheRowShows) {
    model.stage1();
    auto u = showGroup(25);
    ASSERT_TRUE(u.rows.has_value());
    // Index 1, because Executioner sorts before Punisher among the Amarr ships.
    const auto& punisher = std::get<ShipRowInfo>(u.rows->at(1));
    EXPECT_EQ(punisher.shipID, 601);
    EXPECT_EQ(punisher.trait, "<b>Amarr</b> Frigate bonus");
    EXPECT_EQ(punisher.race, Race("amarr"));
    EXPECT_EQ(punisher.graphicID, 10601);
    EXPECT_EQ(punisher.fits, 2);
}

TEST_F(ShipBrowserModelTest, GroupFlagCountsAllShipsWhateverTheFilters) {
    model.stage1();
    // The map keys are ship IDs. Stage 1 had marked group 26 as having fits, so the false flag
    // checked below must come from the arriving ship list being counted again.
    data.fits.erase(620);  // the Maller's fit went away; the cruisers now have none published
    data.fits.erase(650);
    model.filterShipsWithNoFits = true;
    auto u = showGroup(26);
    EXPECT_TRUE(rowsOf(u).empty());
    EXPECT_FALSE(model.categoryFitCache.at(26));
    // The races present, in race order.
    EXPECT_EQ(raceWords(*u.races), (std::vector<std::string>{"amarr", "jove"}));
}

TEST_F(ShipBrowserModelTest, LateShipListsAreDropped) {
    model.stage1();
    model.stage2(25);
    model.stage2(26);  // a second group chosen before the first list came
    // An empty optional means nothing may be redrawn. Showing this list would put frigates under
    // the group chosen last.
    EXPECT_FALSE(model.stage2Callback(25, data.shipsOfGroup(25)).has_value());
    EXPECT_TRUE(model.stage2Callback(26, data.shipsOfGroup(26)).has_value());
    model.stage2(25);
    model.stage1();  // moved on
    EXPECT_FALSE(model.stage2Callback(25, data.shipsOfGroup(25)).has_value());
}

TEST_F(ShipBrowserModelTest, StageTwoLeavesTheHistoryAndAsksForTheShips) {
    model.stage1();
    auto u = model.stage2(25);
    EXPECT_EQ(history(model), "1:0");
    EXPECT_EQ(u.loading, true);
    ASSERT_TRUE(u.rows.has_value());
    // Rows that are present but empty clear the old list while the ships load; an update without
    // rows would not say that.
    EXPECT_TRUE(u.rows->empty());
    EXPECT_EQ(u.newFitButton, false);
    EXPECT_EQ(u.switchButton, true);
    EXPECT_EQ(dataText(model.lastdata), "25");
    EXPECT_EQ(dataText(model.GetStageData(2)), "25");
}

TEST_F(ShipBrowserModelTest, HistoryRules) {
    // Each step acts on the model; after the last one the history, stage and rows are checked.
    using Step = std::function<void(ShipBrowserModelTest&)>;
    const Step start = [](ShipBrowserModelTest& t) { t.model.stage1(); };
    const Step frigates = [](ShipBrowserModelTest& t) { t.showGroup(25); };
    // The second argument asks stage3 to record the stage being left. With false, as in the last
    // case below, the history stays as it is.
    const Step openPunisher = [](ShipBrowserModelTest& t) { t.model.stage3(601, true); };
    const Step back = [](ShipBrowserModelTest& t) { t.run(t.model.historyBack()); };
    const Step reset = [](ShipBrowserModelTest& t) { t.run(t.model.historyReset()); };
    auto search = [](std::string text) {
        // Captures text by value, since the step runs long after the call to search has returned.
        return Step([text](ShipBrowserModelTest& t) {
            // lastSearch is what GetStageData(4) returns, so it has to be set for a later step to
            // record the search as "4:Punisher".
            t.model.lastSearch = text;
            t.model.searchStage(text, false);
        });
    };
    const Step recentOn = [](ShipBrowserModelTest& t) {
        // The recent list is built when the step runs, from the items of the fixture passed in.
        // toggleRecent itself only returns a request, and run carries it out.
        auto list = std::make_shared<FitList>(FitList{RecentFitEntry{3, "Tackle", "", t.data.items[605], {}}});
        t.run(t.model.toggleRecent(true, list));
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string history;
        int stage;
        std::vector<std::string> rowsAfterLastStep;  // empty: not checked
    };
    // An entry names the stage being left, not the one entered. Start gives "1:0", opening a ship
    // from group 25 adds "2:25", and Back takes that entry off again and shows the group, leaving
    // "1:0". A search from stage 1 adds a second "1:0". Searching again at stage 4 adds nothing,
    // so typing does not fill the history; opening a ship then adds the latest text alone,
    // "4:Punisher".
    const Case cases[] = {
        {"start", {start}, "1:0", 1, {}},
        {"back at stage 1 shows stage 1 again", {start, back}, "1:0", 1, {}},
        {"stage 2 leaves the history", {start, frigates}, "1:0", 2, {}},
        {"a ship from stage 2 records the group", {start, frigates, openPunisher}, "1:0 2:25", 3, {}},
        {"back returns to the group", {start, frigates, openPunisher, back}, "1:0", 2, {}},
        {"a search from stage 1 records stage 1", {start, search("Pun")}, "1:0 1:0", 4, {}},
        {"a new search at stage 4 records nothing", {start, search("Pun"), search("Punish")}, "1:0 1:0", 4, {}},
        {"a ship from search results records the search",
         {start, search("Pun"), search("Punisher"), openPunisher},
         "1:0 1:0 4:Punisher",
         3,
         {}},
        {"back repeats the search without recording",
         {start, search("Punisher"), openPunisher, back, [](ShipBrowserModelTest& t) { t.model.searchStage("Punisher", true); }},
         "1:0 1:0",
         4,
         {}},
        {"recent fits from search results, then back",
         {start, search("Arm"), recentOn, back},
         "1:0 1:0",
         4,
         {}},
        {"recent fits record the stage left", {start, frigates, recentOn}, "1:0 2:25", 5, {}},
        {"ship groups button leaves [(1, 0)]", {start, frigates, openPunisher, reset}, "1:0", 1, {}},
        {"stage 3 without back records nothing",
         {start, frigates, [](ShipBrowserModelTest& t) { t.model.stage3(601, false); }},
         "1:0",
         3,
         {}},
    };
    for (const Case& c : cases) {
        ShipBrowserModelTest& t = *this;
        // Replaces the model so that no history or stage carries over. The data is kept, which the
        // new callbacks point to again.
        t.model = ShipBrowserModel{t.data.source()};
        for (const auto& step : c.steps) step(t);
        EXPECT_EQ(history(t.model), c.history) << c.what;
        EXPECT_EQ(t.model.GetActiveStage(), c.stage) << c.what;
    }
}

TEST_F(ShipBrowserModelTest, ShipWithoutFitsReturnsToTheNewestHistoryEntry) {
    model.stage1();
    showGroup(25);
    model.stage3(601, true);
    EXPECT_EQ(history(model), "1:0 2:25");
    // The model is not told about this; it finds out when stage3 asks for the ship's fits and gets
    // none.
    data.fits.erase(601);  // its last fit deleted; the row asks for stage 3 again
    auto u = model.stage3(601, false);
    // The newest entry, "2:25", is taken off the history and handed back as the stage to show
    // next. Its back flag is false, so that following it does not record the empty ship page.
    ASSERT_TRUE(u.follow.has_value());
    EXPECT_EQ(u.follow->stage, 2);
    EXPECT_EQ(dataText(u.follow->data), "25");
    EXPECT_FALSE(u.follow->back);
    EXPECT_EQ(history(model), "1:0");
    ASSERT_TRUE(u.rows.has_value());
    EXPECT_TRUE(u.rows->empty());
    EXPECT_FALSE(u.newFitButton.has_value());
}

TEST_F(ShipBrowserModelTest, StageThreeListsTheShipsFitsByName) {
    model.stage1();
    auto u = model.stage3(601, true);
    // Sorted by name: "Arty kiter" was added after "Brawler" but is listed first, so row 0 below
    // is fit 2.
    EXPECT_EQ(rowsOf(u), (std::vector<std::string>{"fit:Punisher/Arty kiter", "fit:Punisher/Brawler"}));
    EXPECT_EQ(model.GetStage3ShipName(), "Punisher");
    EXPECT_EQ(dataText(model.GetStageData(3)), "601");
    EXPECT_EQ(u.newFitButton, true);
    EXPECT_EQ(u.switchButton, false);
    EXPECT_EQ(u.raceSelector, false);
    const auto& row = std::get<FitRowInfo>(u.rows->at(0));
    EXPECT_EQ(row.fitID, 2);
    EXPECT_EQ(row.shipID, 601);
    EXPECT_EQ(row.graphicID, 10601);
    EXPECT_EQ(row.trait, "<b>Amarr</b> Frigate bonus");
    // The group of a ship shown with fits is marked as having fits.
    model.categoryFitCache[25] = false;
    model.stage3(601, false);
    EXPECT_TRUE(model.categoryFitCache.at(25));
}

TEST_F(ShipBrowserModelTest, SearchResults) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // The match is case-sensitive. For "r", the Apocalypse has no such letter and the fit "Tackle"
    // neither, while "Secret" does match but is dropped because its ship is unpublished. The fits
    // come as stored, Brawler before Arty kiter, unlike the sorted list of stage 3. The message
    // row appears when the searches find nothing, not when the finds were all dropped.
    const Case cases[] = {
        {"Punisher", {"ship:Punisher(2 fits)"}},
        {"Arm", {"fit:Maller/Armor"}},
        // Ships in the order the market gives them, then fits in the fit service's order.
        {"r", {"ship:Punisher(2 fits)", "ship:Executioner(No fits)", "ship:Merlin(No fits)", "ship:Zephyr(No fits)",
               "ship:Atron(1 fit)", "ship:Maller(1 fit)", "fit:Punisher/Brawler", "fit:Punisher/Arty kiter",
               "fit:Maller/Armor"}},
        {"Nothing like it", {"msg:No matching results."}},
        {"Secret", {}},  // only a fit of an unpublished ship: an empty list, no message
        {"", {}},
    };
    for (const Case& c : cases) {
        // Goes back to stage 1 first, so that each text is searched as a new search and not as a
        // change of the one before.
        model.stage1();
        auto u = model.searchStage(c.text, false);
        EXPECT_EQ(rowsOf(u), c.expected) << c.text;
        EXPECT_EQ(u.raceSelector, false) << c.text;
        EXPECT_EQ(u.newFitButton, false) << c.text;
        EXPECT_EQ(u.switchButton, false) << c.text;
    }
}

TEST_F(ShipBrowserModelTest, ImportListIsTheSameListEverywhere) {
    model.stage1();
    showGroup(25);
    auto list = std::make_shared<FitList>(FitList{
        RecentFitEntry{3, "Tackle", "2024-03-07 09:05:00", data.items[605], std::string("orbit")},
        RecentFitEntry{1, "Brawler", "2024-03-08 10:00:00", data.items[601], std::nullopt},
    });
    auto u = model.importStage(list, true);
    // The rows keep the order of the list, with no sorting by ship or fit name.
    EXPECT_EQ(rowsOf(u), (std::vector<std::string>{"fit:Atron/Tackle", "fit:Punisher/Brawler"}));
    // Compares shared pointers, so an equal copy would fail. The model must hold the caller's own
    // list.
    EXPECT_EQ(std::get<FitListPtr>(model.lastdata), list);
    const auto& first = std::get<FitRowInfo>(u.rows->at(0));
    EXPECT_EQ(first.shipID, 605);
    EXPECT_EQ(first.notes, std::optional<std::string>("orbit"));
    EXPECT_FALSE(first.booster);

    // Going on from the list records that very list.
    model.stage3(601, true);
    // The three entries are the start, group 25 and the import list.
    ASSERT_EQ(model.browseHist.size(), 3u);
    EXPECT_EQ(std::get<FitListPtr>(model.browseHist.back().data), list);
    // Back shows it again without recording.
    auto request = model.historyBack();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(std::get<FitListPtr>(request->data), list);
    // False keeps handle from recording the ship page that is being left, so the history shrinks
    // from three entries to two.
    EXPECT_FALSE(request->back);
    model.handle(*request);
    EXPECT_EQ(history(model), "1:0 2:25");
    EXPECT_TRUE(rowsOf(model.importStage(std::make_shared<FitList>())).empty());
}

// A fit renamed while the list of fits is shown, or while it waits in the history, is listed
// by its new name when that list is listed again (after a deletion, by Back); other fits and
// other lists keep theirs.
TEST_F(ShipBrowserModelTest, ARenamedFitIsListedByItsNewNameInEveryKeptList) {
    model.stage1();
    auto imported = std::make_shared<FitList>(FitList{
        RecentFitEntry{3, "Tackle", "", data.items[605], {}},
        RecentFitEntry{1, "Brawler", "", data.items[601], {}},
    });
    auto recent = std::make_shared<FitList>(FitList{RecentFitEntry{1, "Brawler", "", data.items[601], {}}});
    // The order of these two calls matters: going on to the second list puts the first one into
    // the history, where the second Back below finds it.
    model.importStage(recent, true);
    model.importStage(imported, true);

    // Shown: the list listed anew (as a deletion lists it) names the fit anew.
    model.fitRenamed(3, "Tackle renamed");
    EXPECT_EQ(rowsOf(model.importStage(imported)), (std::vector<std::string>{"fit:Atron/Tackle renamed", "fit:Punisher/Brawler"}));
    // In the history: Back lists the fit by the name it was given meanwhile.
    model.stage3(601, true);
    // Fit 1 is in both lists, and both are in the history at this point, so the two Backs below
    // check that neither copy keeps the old name.
    model.fitRenamed(1, "Brawler renamed");
    EXPECT_EQ(rowsOf(run(model.historyBack())), (std::vector<std::string>{"fit:Atron/Tackle renamed", "fit:Punisher/Brawler renamed"}));
    EXPECT_EQ(rowsOf(run(model.historyBack())), (std::vector<std::string>{"fit:Punisher/Brawler renamed"}));
    // A fit no list holds changes nothing.
    model.fitRenamed(99, "Elsewhere");
    EXPECT_EQ(rowsOf(model.importStage(recent)), (std::vector<std::string>{"fit:Punisher/Brawler renamed"}));
}

TEST_F(ShipBrowserModelTest, NavigationRequests) {
    model.stage1();
    // The empty-groups switch re-shows stages 1 and 2 only.
    auto r = model.toggleEmptyGroups();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->stage, 1);
    EXPECT_TRUE(model.filterShipsWithNoFits);
    showGroup(25);
    // Switches the filter off again. The request carries the group, so stage 2 can be shown anew
    // with its ships.
    r = model.toggleEmptyGroups();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->stage, 2);
    EXPECT_EQ(dataText(r->data), "25");
    model.stage3(601, true);
    EXPECT_FALSE(model.toggleEmptyGroups().has_value());

    // Going to a stored search makes stage 4 active before the search runs.
    r = model.gotoStage({4, std::string("Pun")});
    // Because stage 4 is already active, the repeated search counts as one made at stage 4 and
    // records nothing.
    EXPECT_EQ(model.GetActiveStage(), 4);
    EXPECT_TRUE(r->back);
    // Unknown stage numbers go to the ship groups.
    EXPECT_EQ(model.gotoStage({9, 0}).stage, 1);
    // The recent toggle off asks for the ship groups.
    model.recentFits = true;
    EXPECT_EQ(model.toggleRecent(false, nullptr).stage, 1);
    EXPECT_FALSE(model.recentFits);
    // Nothing to go back to: nothing posted.
    model.browseHist.clear();
    EXPECT_FALSE(model.historyBack().has_value());
}

TEST_F(ShipBrowserModelTest, StageDataAndRaceFlags) {
    model.lastSearch = "rif";
    model.stage2Data = 25;
    model.stage3Data = 601;
    // Stages 2, 3 and 4 return their stored field. The others have no data of their own and return
    // -1, even for a number that is no stage, such as 0.
    const std::pair<int, std::string> cases[] = {{1, "-1"}, {2, "25"}, {3, "601"}, {4, "rif"}, {5, "-1"}, {0, "-1"}};
    for (const auto& [stage, expected] : cases) EXPECT_EQ(dataText(model.GetStageData(stage)), expected) << stage;

    for (const auto& race : RACE_ORDER)
        if (race) {
            EXPECT_FALSE(model.GetRaceFilterState(*race)) << *race;
        }
    model.ToggleRacesFilter("minmatar");
    EXPECT_TRUE(model.GetRaceFilterState("minmatar"));
    model.ToggleRacesFilter("minmatar");
    EXPECT_FALSE(model.GetRaceFilterState("minmatar"));
    EXPECT_EQ(RACE_ORDER.back(), std::nullopt);
    EXPECT_EQ(RACE_ORDER.front(), Race("amarr"));
}

TEST(ShipBrowserTexts, FitCounts) {
    // A negative count reads as no fits, and only exactly 1 takes the singular.
    const std::pair<std::int64_t, const char*> cases[] = {{0, "No fits"}, {-1, "No fits"}, {1, "1 fit"}, {2, "2 fits"}, {12, "12 fits"}};
    for (const auto& [count, text] : cases) EXPECT_EQ(fitCountText(count), text) << count;
}

TEST(ShipBrowserTexts, TraitMarkupBecomesSingleBlanks) {
    // A run of tags counts as one blank, so "a<b><i>c" gives "a c", and none is added at either
    // end or beside white space that is already there. The blank before the colon in "Role Bonus
    // :" comes from the closing tag. A tag runs from the first '<' to the next '>', so "<<b>" goes
    // as a whole, while a '<' that is never closed and a lone '>' stay as text.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"<b>Bonus</b> per level", "Bonus per level"},
        {"<a href=showinfo:3336>Amarr Frigate</a>", "Amarr Frigate"},
        {"bonus to <a href=showinfo:3329>Small Projectile Turret</a> damage", "bonus to Small Projectile Turret damage"},
        {"line<br>next", "line next"},
        {"<b>Role Bonus</b>:\n<i>50%</i> less", "Role Bonus :\n50% less"},
        {"a<b><i>c", "a c"},
        {"5 < 7 and no close", "5 < 7 and no close"},
        {"a<<b>c", "a c"},
        {"x > y", "x > y"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(cleanTraitText(in), out) << in;
}

TEST(ShipBrowserTexts, FitDates) {
    // Seconds and fractions are cut off, not rounded: 23:59:59 stays 23:59 on the same day. A
    // blank or a T may stand between date and time, and text that does not have this form comes
    // back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-07 09:05:00", "03/07/2024 09:05"},
        {"2024-03-07 09:05:00.123456", "03/07/2024 09:05"},
        {"2024-12-31T23:59:59", "12/31/2024 23:59"},
        {"not a date", "not a date"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(formatFitDate(in), out) << in;
}

TEST(ShipBrowserTexts, FitTooltipNotes) {
    std::string sep;
    for (int i = 0; i < 20; ++i) sep += "\u2500";
    // Without notes, both the notes line and its separator are left out.
    EXPECT_EQ(fitRowTooltip("Rifter", std::nullopt, "bonus"), "Rifter\n" + sep + "\nbonus");
    EXPECT_EQ(fitRowTooltip("Rifter", std::string("kite"), "bonus"), "Rifter\n" + sep + "\nNotes: kite\n" + sep + "\nbonus");
    // The limit itself is still shown in full. One character more, as in the 197 + 4 = 201 below,
    // is cut to 197 characters plus "...", which makes 200 again.
    const std::string exactly200(200, 'n');
    EXPECT_EQ(fitRowTooltip("R", exactly200, "t"), "R\n" + sep + "\nNotes: " + exactly200 + "\n" + sep + "\nt");
    const std::string long201 = std::string(197, 'a') + "bcde";
    EXPECT_EQ(fitRowTooltip("R", long201, "t"), "R\n" + sep + "\nNotes: " + std::string(197, 'a') + "...\n" + sep + "\nt");
    // Characters, not bytes, are counted.
    std::string wide;
    // 200 characters but 400 bytes in UTF-8; a limit counted in bytes would cut them, possibly in
    // the middle of a character.
    for (int i = 0; i < 200; ++i) wide += "\u00e9";
    EXPECT_NE(fitRowTooltip("R", wide, "t").find(wide), std::string::npos);
}

TEST(ShipBrowserTexts, SearchStartsAtThreeCharactersOrOneCjk) {
    // The wildcards * and ? do not count towards the three: "r*i" has two characters and "r*if"
    // three. Characters are counted, not bytes, so two accented letters (four bytes) are too
    // short, and adding a plain e makes three. One CJK character is enough, as it can be a whole
    // word.
    const std::pair<const char*, bool> cases[] = {
        {"ri", false},       {"rif", true},         {"r*i", false}, {"ri**", false}, {"ri??", false},
        {"r*if", true},      {"\u6b65", true},      {"", false},    {"\u00e9\u00e9", false},
        {"\u00e9\u00e9e", true},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(searchTextLongEnough(text), expected) << text;
}

}  // namespace
