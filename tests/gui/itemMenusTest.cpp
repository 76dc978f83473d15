// The right-click menus of items, without a window: for a table of clicks and selections on a
// fixture Rifter, the entries the program's registered menu items offer and whether each is
// enabled.
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/contextMenu.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/ammo.h"
#include "service/market.h"
#include "tests/gui/fixtureFitTest.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

constexpr int kGatling = 484;
constexpr int kShieldExtender = 3841;
constexpr int kAcolyte = 2203;
constexpr int kEmp = 178;

class ItemMenus : public test::FixtureFitTest {
protected:
    ItemMenus() : FixtureFitTest("gamedata.json", kRifter, "Menus") {}
    void SetUp() override {
        // The market service caches the game data it read; with the application of the window
        // tests running, its windows hold that service, so these tests need a process of their
        // own (as ctest runs every test).
        if (wxTheApp) GTEST_SKIP() << "the window tests' application holds the market service";
        service::Market::resetForTests();
        savedActive_ = itemMenus::activeFit;
        savedOverride_ = ContextMenu::overrideHeld;
        savedLookup_ = ContextMenu::visibilityLookup;
        savedNewID_ = ContextMenu::newToolkitID;
        itemMenus::activeFit = [this] { return activeFit; };
        ContextMenu::overrideHeld = [] { return false; };
        ContextMenu::visibilityLookup = [this](const std::string& key) { return key != hiddenKey; };
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
    }
    void TearDown() override {
        if (!savedActive_) return;
        itemMenus::activeFit = savedActive_;
        ContextMenu::overrideHeld = savedOverride_;
        ContextMenu::visibilityLookup = savedLookup_;
        ContextMenu::newToolkitID = savedNewID_;
        service::Market::resetForTests();
    }

    // The labels of the menu, a disabled entry marked "(off)", separators as "--".
    std::vector<std::string> menu(const MenuObject& clicked, std::vector<MenuObject> selection,
                                  const std::vector<ContextPair>& pairs) {
        ContextMenu::resetIDs();
        std::vector<std::string> out;
        for (const auto& e : ContextMenu::plan(nullptr, clicked, selection, pairs))
            out.push_back(e.separator ? "--" : e.label + (e.enabled ? "" : " (off)"));
        return out;
    }

    std::optional<int> activeFit = 1;
    std::string hiddenKey;

private:
    int lastID_ = 5000;
    std::function<std::optional<int>()> savedActive_;
    std::function<bool()> savedOverride_;
    std::function<bool(const std::string&)> savedLookup_;
    std::function<int()> savedNewID_;
};

using Labels = std::vector<std::string>;

TEST_F(ItemMenus, EntriesOfferedForATableOfSelections) {
    morvast::Module* gatling = fitted(kGatling);
    morvast::Module* gatling2 = fitted(kGatling);
    morvast::Module* extender = fitted(kShieldExtender);
    auto drone = std::make_shared<morvast::Drone>(morvast::db::getItem(kAcolyte));
    drone->amount = 3;
    fit_->addDrone(drone);
    auto cargo = std::make_shared<morvast::Cargo>(morvast::db::getItem(kEmp), 100);
    fit_->addCargo(cargo);
    auto emp = morvast::db::getItem(kEmp);
    // Of the fixture's items only the Gatling has a market group; it loads no charge there
    // (the "Charge" entry is checked on the real data, in the window tests).
    ASSERT_TRUE(service::Ammo::getModuleFlatAmmo(gatling).empty());

    const std::vector<ContextPair> modulePairs{{"fittingModule", "Module"}, {"fittingShip", "Ship"}};
    // What every module row ends with: the ship's own group.
    const Labels shipGroup{"--", "Ship Stats", "Fit Diff..."};
    auto withShip = [&](Labels l) {
        l.insert(l.end(), shipGroup.begin(), shipGroup.end());
        return l;
    };
    const Labels gatlingEntries{"Module Stats", "Module Market Group", "Remove Module", "Variations", "Fill With Module"};

    struct Case {
        const char* what;
        MenuObject clicked;
        std::vector<MenuObject> selection;
        std::vector<ContextPair> pairs;
        Labels expected;
    };
    const std::vector<Case> cases{
        {"one module", gatling, {gatling}, modulePairs, withShip(gatlingEntries)},
        {"several modules of one kind", gatling, {gatling, gatling2}, modulePairs, withShip(gatlingEntries)},
        // The shield extender has no variations and loads nothing: no charge or variation entry.
        {"mixed rows, clicked on the one without variations", extender, {gatling, extender}, modulePairs,
         withShip({"Module Stats", "Remove Module", "Fill With Module"})},
        {"a charge", gatling, {gatling}, {{"fittingCharge", "Charge"}}, {"Charge Stats", "Charge Market Group"}},
        {"a drone stack", drone.get(), {drone.get()}, {{"droneItem", "Drone"}, {"droneItemMisc", "Drone"}},
         {"Drone Stats", "Remove Drone Stack", "Change Drone Quantity", "Split Drone Stack", "--"}},
        {"a cargo entry", cargo.get(), {}, {{"cargoItem", "Charge"}},
         {"Charge Stats", "Remove Charge Stack", "Change Selection Quantity"}},
        {"a market item", emp.get(), {}, {{"marketItemGroup", "Charge"}}, {"Charge Stats"}},
        {"names are escaped", drone.get(), {}, {{"droneItem", "Drones & Co\tLtd"}},
         {"Drones && Co Ltd Stats", "Remove Drones && Co Ltd Stack", "Change Drones && Co Ltd Quantity",
          "Split Drones && Co Ltd Stack"}},
    };
    for (const auto& c : cases) EXPECT_EQ(menu(c.clicked, c.selection, c.pairs), c.expected) << c.what;
}

TEST_F(ItemMenus, EmptySlotAndNoActiveFitOfferLess) {
    morvast::Module* gatling = fitted(kGatling);
    auto empty = morvast::Module::buildEmpty(morvast::FittingSlot::HIGH);
    EXPECT_EQ(menu(empty.get(), {}, {{"fittingModule", "Module"}}), Labels{}) << "an empty slot: no item entries";
    activeFit.reset();
    EXPECT_EQ(menu(gatling, {gatling}, {{"fittingModule", "Module"}}),
              (Labels{"Module Stats", "Module Market Group", "Remove Module", "Fill With Module"}))
        << "without an active fit neither charges nor variations";
}

TEST_F(ItemMenus, VariationsFollowTheirSwitch) {
    morvast::Module* gatling = fitted(kGatling);
    hiddenKey = "metaSwap";
    const auto labels = menu(gatling, {gatling}, {{"fittingModule", "Module"}});
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Variations"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Remove Module"), 1);
}


}  // namespace

namespace {

TEST(AmountAnswer, ReadsTheWholePartOfTheDigits) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"5", 5}, {"12.7", 12}, {"7 drones", 7}, {"  ", std::nullopt}, {"", std::nullopt},
        {"0", 0}, {"3\nignored 9", 3}, {"99999999999999999999", std::nullopt},
    };
    for (auto [answer, expected] : cases) EXPECT_EQ(itemMenus::readAmount(answer), expected) << answer;
}

// Labels are put together from translated formats: each "{}" takes the next word in order.
TEST(LabelFormat, PlaceholdersTakeTheWordsInOrder) {
    using gui::menuSupport::trFormat;
    EXPECT_EQ(trFormat("Remove {}{}", {"Drone", " Stack"}), "Remove Drone Stack");
    EXPECT_EQ(trFormat("Remove {}{}", {"Module", ""}), "Remove Module");
    EXPECT_EQ(trFormat("Add {} to Cargo (x{})", {"Charge", "1000"}), "Add Charge to Cargo (x1000)");
    // A word given for no placeholder is dropped; a placeholder without a word stays empty.
    EXPECT_EQ(trFormat("Variations", {"unused"}), "Variations");
    EXPECT_EQ(trFormat("{} Market Group", {}), " Market Group");
    // Words are not read as formats themselves.
    EXPECT_EQ(trFormat("Paste {}", {"{}"}), "Paste {}");
}

}  // namespace
