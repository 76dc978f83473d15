// The right-click menus of items on saved fits, without a window: the entries offered for
// fighters, boosters and market items, the submenus of side effects, abilities and spool-up
// cycles, and what choosing an entry does to the fit (each through its undoable command).
#include "gui/builtinContextMenus/additionMenus.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/builtinContextMenus/mutationMenus.h"
#include "gui/builtinContextMenus/optionMenus.h"
#include "gui/builtinContextMenus/patternMenus.h"
#include "gui/builtinContextMenus/rahPatternMenu.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/uiBridge.h"
#include "tests/gui/fitCommands/commandFixture.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <functional>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace altrix::test::cmdfixture;
using Labels = std::vector<std::string>;

namespace {

// The menus' hooks set to the test's own state while installed: the active fit, the modifier
// keys, the visibility switches, toolkit identifiers, the additions pane and the clipboard.
// As the first base of a fixture it also keeps the data connections the fixture's own game
// database and its interface bridge replace, and hands them back when the test is over (later
// tests of the same process open the databases they name; the window tests' application gets
// its own back).
class MenuHooks {
protected:
    // Runs before the constructor of the second base, since bases are built in the order they are
    // listed, so it reads the connection strings and the bridge before that base can replace them.
    // Listing MenuHooks second would risk keeping the fixture's own values and handing those back
    // at the end.
    MenuHooks()
        : gameConnection_(morvast::config::gamedata_connectionstring),
          savedConnection_(morvast::config::saveddata_connectionstring),
          bridge_(service::uiBridge()) {}
    // Bases are destroyed in reverse order, so this runs after the service fixture's destructor.
    // It also runs for a skipped test, where uninstall() has nothing to do.
    ~MenuHooks() {
        morvast::config::gamedata_connectionstring = gameConnection_;
        morvast::config::saveddata_connectionstring = savedConnection_;
        service::setUiBridge(bridge_);
        // With the window tests' application running, its databases open again.
        if (wxTheApp && !gameConnection_.empty()) morvast::db::open();
    }

    // Saves all nine hooks before the first one is replaced. A second call without uninstall() in
    // between would save the test's own lambdas as the originals, and those capture `this`, which
    // is gone once the test object is destroyed.
    void install() {
        installed_ = true;
        savedActive_ = itemMenus::activeFit;
        savedSimilar_ = itemMenus::similarHeld;
        savedOverride_ = ContextMenu::overrideHeld;
        savedLookup_ = ContextMenu::visibilityLookup;
        savedNewID_ = ContextMenu::newToolkitID;
        savedShow_ = additionMenus::showPage;
        savedCopy_ = additionMenus::copyText;
        savedPaste_ = additionMenus::pasteText;
        savedMutantCopy_ = mutationMenus::copyText;
        // One lambda serves both menus that copy text, so a test reads `clipboard` whichever menu
        // wrote it. Returning true reports the copy as done.
        auto copy = [this](const std::string& text) {
            clipboard = text;
            return true;
        };
        additionMenus::copyText = copy;
        mutationMenus::copyText = copy;
        // Gives back nothing until a test or a copy entry has set `clipboard`, which is how the
        // case of an empty clipboard is tested.
        additionMenus::pasteText = [this] { return clipboard; };
        // Reads `fitID` at the time of the call, so a test can set, change or reset it after
        // install() and the next menu follows.
        itemMenus::activeFit = [this]() -> std::optional<int> { return fitID; };
        itemMenus::similarHeld = [this] { return similar; };
        // Fixed to false, so that a key really held on the machine running the tests cannot change
        // a menu.
        ContextMenu::overrideHeld = [] { return false; };
        // Only the one key named in `hiddenKey` is hidden. While `hiddenKey` is empty, every key
        // with a name is visible.
        ContextMenu::visibilityLookup = [this](const std::string& key) { return key != hiddenKey; };
        // Counts up from 7000, so the first identifier handed out is 7001 and none repeats within
        // one test.
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
        additionMenus::showPage = [this](const std::string& page) { pages.push_back(page); };
    }
    void uninstall() {
        // Without this check, a call with no install() before it would overwrite the real hooks
        // with the empty functions of the saved members.
        if (!installed_) return;
        itemMenus::activeFit = savedActive_;
        itemMenus::similarHeld = savedSimilar_;
        ContextMenu::overrideHeld = savedOverride_;
        ContextMenu::visibilityLookup = savedLookup_;
        ContextMenu::newToolkitID = savedNewID_;
        additionMenus::showPage = savedShow_;
        additionMenus::copyText = savedCopy_;
        additionMenus::pasteText = savedPaste_;
        mutationMenus::copyText = savedMutantCopy_;
        installed_ = false;
    }

    // The labels of the menu, a disabled entry marked "(off)", separators as "--".
    Labels menu(const MenuObject& clicked, std::vector<MenuObject> selection, const std::vector<ContextPair>& pairs) {
        // Each helper that plans a menu resets the identifiers first, so the menus of one test
        // start alike however many were planned before.
        ContextMenu::resetIDs();
        Labels out;
        for (const auto& e : ContextMenu::plan(nullptr, clicked, selection, pairs))
            out.push_back(e.separator ? "--" : e.label + (e.enabled ? "" : " (off)"));
        return out;
    }
    // Chooses the entry labelled `label` of the menu (an entry without submenu).
    void choose(const MenuObject& clicked, std::vector<MenuObject> selection, const ContextPair& pair,
                const std::string& label) {
        ContextMenu::resetIDs();
        // The label is compared as the plan gives it, without the "(off)" mark of menu(), so a
        // disabled entry is found and activated too. A test that cares about the state has to
        // check it through menu().
        for (auto& e : ContextMenu::plan(nullptr, clicked, selection, {pair}))
            if (!e.separator && e.label == label) {
                // The entry gets back the index the plan gave it, together with the same clicked
                // object and selection the plan was made from.
                e.item->_baseActivate(nullptr, pair, clicked, selection, e.index);
                // Leaves at the first match. The activation may have changed the fit, so neither
                // the plan nor `clicked` is used again.
                return;
            }
        // ADD_FAILURE marks the test as failed but does not stop it, so the checks after a missing
        // entry still run and may fail as well.
        ADD_FAILURE() << "no entry " << label;
    }
    // The submenu of the entry labelled `label`: its lines as "label" with "[x]"/"[ ]" for
    // check and radio entries; `pick` chooses a line by its label first.
    Labels submenu(const MenuObject& clicked, std::vector<MenuObject> selection, const ContextPair& pair,
                   const std::string& label, const std::string& pick = {}) {
        ContextMenu::resetIDs();
        for (auto& e : ContextMenu::plan(nullptr, clicked, selection, {pair})) {
            if (e.separator || e.label != label) continue;
            // An entry with the right label but without a listed submenu breaks out of the loop
            // and ends in the same failure as a missing entry.
            auto* listed = dynamic_cast<menuSupport::ListedSubmenu*>(e.item.get());
            if (!listed) break;
            Labels out;
            // Held as the test's own copy for the whole loop, because chooseLine() below may
            // change the fit while the remaining lines are still being read.
            const auto lines = listed->subLines();
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& line = lines[i];
                const bool toggles = line.kind == menuSupport::ListedSubmenu::Kind::Check ||
                                     line.kind == menuSupport::ListedSubmenu::Kind::Radio;
                // The mark is written before the line is chosen, so the returned list shows the
                // state before the pick. To see the effect, a test calls submenu() again, with the
                // object fetched anew from the fit.
                out.push_back(line.label + (toggles ? (line.checked ? " [x]" : " [ ]") : ""));
                if (!pick.empty() && line.label == pick) listed->chooseLine(i);
            }
            return out;
        }
        ADD_FAILURE() << "no submenu " << label;
        return {};
    }

    // Empty means that no fit is open: the activeFit hook passes the value on as it is. Helpers
    // that dereference it need it set first.
    std::optional<int> fitID;
    bool similar = false;
    std::string hiddenKey;
    std::vector<std::string> pages;
    std::optional<std::string> clipboard;  // what the copy entries put, the paste entries read

private:
    std::string gameConnection_, savedConnection_;
    // Shared ownership keeps the earlier bridge alive while the fixture has its own in place.
    std::shared_ptr<service::UiBridge> bridge_;
    bool installed_ = false;
    int lastID_ = 7000;
    std::function<std::optional<int>()> savedActive_;
    std::function<bool()> savedSimilar_, savedOverride_;
    std::function<bool(const std::string&)> savedLookup_;
    std::function<int()> savedNewID_;
    std::function<void(const std::string&)> savedShow_;
    std::function<bool(const std::string&)> savedCopy_, savedMutantCopy_;
    std::function<std::optional<std::string>()> savedPaste_;
};

class ItemFitMenus : public MenuHooks, public test::FitCommandsFixture {
protected:
    void SetUp() override {
        // The window tests' application holds the services these tests rebuild on the fixture.
        if (wxTheApp) GTEST_SKIP() << "the window tests' application holds the fit and market services";
        // The services are set up before the hooks go in, and TearDown() goes the opposite way, so
        // the hooks are only in place while the fixture is.
        FitCommandsFixture::SetUp();
        install();
    }
    void TearDown() override {
        // GoogleTest calls TearDown() even when SetUp() skipped the test, so the same condition is
        // repeated here. Without it the base would tear down what it never set up.
        if (wxTheApp) return;
        uninstall();
        FitCommandsFixture::TearDown();
    }

    // Submits through the processor of the current fit, so the command becomes an undo step of the
    // same history the menu entries use. The result tells whether the command succeeded, and
    // callers assert it.
    bool run(std::unique_ptr<fitCommands::Command> command) {
        return fitCommands::getCommandProcessor(fitID).Submit(std::move(command));
    }
    // Looks the fit up by its ID on each call. The tests call this again after a command instead
    // of holding on to the fit or its parts.
    std::shared_ptr<morvast::Fit> active() { return fit(*fitID); }
};

const morvast::gamedata::Item* gameItem(int typeID) {
    // A MenuObject gets only the raw pointer, so this map keeps the item alive after the function
    // returns. Each call looks the item up anew and replaces the kept one, so a later test gets
    // the item of its own database and not one left from an earlier test.
    static std::map<int, std::shared_ptr<const morvast::gamedata::Item>> kept;
    return (kept[typeID] = morvast::db::getItem(typeID)).get();
}

TEST_F(ItemFitMenus, EntriesOfferedForFightersBoostersAndMarketItems) {
    fitID = newFit(kCarrier);
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddLocalFighterCommand>(*fitID, kLightFighter)));
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddBoosterCommand>(*fitID, kBooster)));
    // These raw pointers are used for the whole test, which works because it only plans menus from
    // here on and chooses no entry that would change the fit.
    morvast::Fighter* fighter = active()->fighters[0].get();
    morvast::Booster* booster = active()->boosters[0].get();

    struct Case {
        const char* what;
        MenuObject clicked;
        std::vector<ContextPair> pairs;
        Labels expected;
    };
    // The second part of a pair supplies the wording: the same squadron gives "Remove Fighter"
    // under "Fighter" and "Remove Projected Item" under "Projected Item". The first case passes
    // two pairs, and their groups of entries are parted by the "--" line.
    const std::vector<Case> cases{
        {"a fighter squadron", fighter, {{"fighterItem", "Fighter"}, {"fighterItemMisc", "Fighter"}},
         {"Abilities", "Fighter Stats", "Remove Fighter", "Change Fighter Quantity", "Variations", "--",
          "Copy Selected Fighters", "Copy All Fighters"}},
        {"a projected squadron", fighter, {{"projectedFighter", "Projected Item"}},
         {"Abilities", "Projected Item Stats", "Remove Projected Item", "Change Projected Item Quantity",
          "Change Projected Item Range", "Variations"}},
        {"a booster with side effects", booster, {{"boosterItem", "Booster"}},
         {"Side Effects", "Booster Stats", "Remove Booster", "Variations"}},
        {"a market module", gameItem(kAutoCannon), {{"marketItemGroup", "Module"}},
         {"Module Stats", "Fill With Module", "Add Module to Cargo"}},
        {"a market drone (hull's stack of 5)", gameItem(kDrone), {{"marketItemMisc", "Drone"}},
         {"Drone Stats", "Add Drone to Drone Bay (x5)", "Add Drone to Cargo"}},
        {"a market charge", gameItem(kEmpS), {{"marketItemMisc", "Charge"}},
         {"Charge Stats", "Add Charge to Cargo", "Fill Cargo With Charge", "Add Charge to Cargo (x1000)",
          "Set Charge as Damage Pattern"}},
        {"a market fighter", gameItem(kLightFighter), {{"marketItemGroup", "Fighter"}},
         {"Fighter Stats", "Add Fighter to Cargo"}},
        {"the ship row", MenuObject{}, {{"fittingShip", "Ship"}}, {"Ship Stats", "Fit Diff...", "Open in Fitting Browser"}},
    };
    // EXPECT and not ASSERT, so one wrong menu does not hide the others. The case's name in the
    // message tells which one failed.
    for (const auto& c : cases) EXPECT_EQ(menu(c.clicked, {}, c.pairs), c.expected) << c.what;

    // The same booster in the market list gets no side effects entry.
    EXPECT_EQ(menu(gameItem(kBooster), {}, {{"marketItemGroup", "Implant"}}),
              (Labels{"Implant Stats", "Add Implant to Cargo"}));
}

TEST_F(ItemFitMenus, SwitchesHideTheirAdditionsAndNoFitHidesThemAll) {
    fitID = newFit(kFrigate);
    const std::vector<ContextPair> module{{"marketItemGroup", "Module"}};
    // Takes away "Fill With Module" alone; the stats entry and the cargo entry do not depend on
    // this switch.
    hiddenKey = "moduleFill";
    EXPECT_EQ(menu(gameItem(kAutoCannon), {}, module), (Labels{"Module Stats", "Add Module to Cargo"}));
    // Hides the entry that fills the bay, while the one adding 1000 charges stays: the two are not
    // governed by the same switch.
    hiddenKey = "cargoFill";
    EXPECT_EQ(menu(gameItem(kEmpS), {}, {{"marketItemGroup", "Charge"}}),
              (Labels{"Charge Stats", "Add Charge to Cargo", "Add Charge to Cargo (x1000)", "Set Charge as Damage Pattern"}));
    hiddenKey.clear();
    // With the switch cleared first, the missing additions can only come from the missing fit. The
    // stats entry remains because it needs no fit.
    fitID.reset();
    EXPECT_EQ(menu(gameItem(kAutoCannon), {}, module), (Labels{"Module Stats"}));
}

TEST_F(ItemFitMenus, MarketAndCargoAdditionsChangeTheFitAndTurnThePage) {
    fitID = newFit(kFrigate);
    // The frigate's bandwidth releases 4 of these drones: the stack is lowered to 4.
    choose(gameItem(kDrone), {}, {"marketItemMisc", "Drone"}, "Add Drone to Drone Bay (x4)");
    ASSERT_EQ(active()->drones.size(), 1u);
    EXPECT_EQ(active()->drones[0]->amount, 4);

    // 1000 charges of 0.01 m3 take 10 m3, twice what the bay holds. This entry adds its fixed
    // amount without looking at the free volume, unlike the fill entry tested below.
    choose(gameItem(kEmpS), {}, {"marketItemMisc", "Charge"}, "Add Charge to Cargo (x1000)");
    choose(gameItem(kAutoCannon), {}, {"marketItemGroup", "Module"}, "Add Module to Cargo");
    ASSERT_EQ(active()->cargo.size(), 2u);
    EXPECT_EQ(active()->cargo[0]->amount, 1000);
    EXPECT_EQ(active()->cargo[1]->amount, 1);
    // One page for each addition that changed the fit, in the order chosen: the drones, then the
    // charges and the module.
    EXPECT_EQ(pages, (std::vector<std::string>{"Drones", "Cargo", "Cargo"}));

    // The bay of 5 m3 holds 10 m3 of charges now: nothing is added and the page stays.
    choose(gameItem(kEmpS), {}, {"marketItemMisc", "Charge"}, "Fill Cargo With Charge");
    // The free volume is 5 - 10 = -5 m3, and a negative volume gives a count of 0, as the
    // CargoFill test below checks on its own.
    EXPECT_EQ(active()->cargo[0]->amount, 1000);
    EXPECT_EQ(pages.size(), 3u);

    // One undo step each: back to an empty bay holding nothing.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    ASSERT_TRUE(active()->cargo.empty());
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, kEmpS, 100)));
    // 1 m3 used of 5: the entry is topped up by the 400 charges of 0.01 m3 that fit.
    morvast::Cargo* entry = active()->cargo[0].get();
    choose(entry, {entry}, {"cargoItem", "Charge"}, "Fill Cargo With Charge");
    EXPECT_EQ(active()->cargo[0]->amount, 500);
}

TEST_F(ItemFitMenus, FillWithModuleFillsTheFreeSlotsWithCopies) {
    fitID = newFit(kFrigate);
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, kAutoCannon)));
    morvast::Module* first = nullptr;
    // The list of modules holds empty slots too, so they are passed over. Only one module is
    // fitted at this point, so the last one found is that one.
    for (const auto& m : active()->modules)
        if (!m->isEmpty()) first = m.get();
    ASSERT_NE(first, nullptr);
    const auto labels = menu(first, {first}, {{"fittingModule", "Module"}});
    // Asserted first, so that a missing entry stops the test here with a clear cause before the
    // counts below are compared.
    ASSERT_NE(std::find(labels.begin(), labels.end(), "Fill With Module"), labels.end());
    choose(first, {first}, {"fittingModule", "Module"}, "Fill With Module");
    int cannons = 0;
    // Adds 1 for each slot holding the cannon. The isEmpty() test comes first so that item() is
    // not asked of an empty slot.
    for (const auto& m : active()->modules) cannons += !m->isEmpty() && m->item()->ID == kAutoCannon;
    EXPECT_EQ(cannons, 2) << "both high slots hold the cannon";
    // A single undo takes back the whole fill but leaves the cannon fitted before it, which was a
    // command of its own: from 2 back to 1.
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    cannons = 0;
    for (const auto& m : active()->modules) cannons += !m->isEmpty() && m->item()->ID == kAutoCannon;
    EXPECT_EQ(cannons, 1);

    // Started from the market there is no fitted module to copy, so both medium slots are filled
    // by the entry itself.
    choose(gameItem(kShieldBooster), {}, {"marketItemGroup", "Module"}, "Fill With Module");
    int boosters = 0;
    for (const auto& m : active()->modules) boosters += !m->isEmpty() && m->item()->ID == kShieldBooster;
    EXPECT_EQ(boosters, 2) << "both medium slots";
}

TEST_F(ItemFitMenus, BoosterSideEffectsSwitchOneByOneAndUndo) {
    fitID = newFit(kFrigate);
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddBoosterCommand>(*fitID, kBooster)));
    morvast::Booster* booster = active()->boosters[0].get();
    const ContextPair pair{"boosterItem", "Booster"};
    const auto before = submenu(booster, {}, pair, "Side Effects");
    ASSERT_EQ(before.size(), 2u);
    // The last four characters are the mark that submenu() appends, here an unchecked one. Cutting
    // them off gives the bare label needed to pick the line.
    EXPECT_EQ(before[0].substr(before[0].size() - 4), " [ ]");
    const std::string first = before[0].substr(0, before[0].size() - 4);
    submenu(booster, {}, pair, "Side Effects", first);
    // Fetched again and not carried over, because the command behind the pick may have put another
    // object in the booster's place.
    booster = active()->boosters[0].get();
    const auto after = submenu(booster, {}, pair, "Side Effects");
    // Only the picked line changed. Comparing the whole list also catches a switch that would turn
    // on its neighbour.
    EXPECT_EQ(after, (Labels{first + " [x]", before[1]}));
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    EXPECT_EQ(submenu(active()->boosters[0].get(), {}, pair, "Side Effects"), before);
}

TEST_F(ItemFitMenus, FighterAbilitiesFollowTheClickedSquadronOverTheChosenOnes) {
    fitID = newFit(kCarrier);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddLocalFighterCommand>(*fitID, kLightFighter)));
    // Goes through active() on each call, so it sees the state after the latest command. An
    // ability the squadron does not have counts as off.
    auto abilityOn = [this](std::size_t squadron, int effectID) {
        for (const auto& a : active()->fighters[squadron]->abilities())
            if (a.effectID == effectID) return a.active;
        return false;
    };
    morvast::Fighter* one = active()->fighters[0].get();
    morvast::Fighter* two = active()->fighters[1].get();
    const ContextPair pair{"fighterItem", "Fighter"};
    const auto lines = submenu(one, {one}, pair, "Abilities");
    ASSERT_FALSE(lines.empty());
    // Find the micro warp drive line: the one whose switch is the fixture's MWD ability.
    std::string mwd;
    // The submenu is picked by label, so the ability's name is looked up from its effect ID and
    // not written out here.
    for (const auto& a : one->abilities())
        if (a.effectID == kMwdAbility) mwd = a.name();
    ASSERT_FALSE(mwd.empty());
    // Both squadrons are of the same type and newly added, so this one value serves as the
    // starting state for either.
    const bool wasOn = abilityOn(0, kMwdAbility);
    // Only the selection (the clicked squadron) changes.
    submenu(one, {one}, pair, "Abilities", mwd);
    EXPECT_NE(abilityOn(0, kMwdAbility), wasOn);
    EXPECT_EQ(abilityOn(1, kMwdAbility), wasOn);
    // With Control held every similar squadron follows the clicked one.
    similar = true;
    two = active()->fighters[1].get();
    submenu(two, {two}, pair, "Abilities", mwd);
    // Tells setting from toggling. Squadron 0 was switched before and squadron 1 was not; clicking
    // 1 flips it and gives the new state to 0, which already has it. If each squadron were toggled
    // on its own, 0 would fall back to `wasOn`.
    EXPECT_NE(abilityOn(0, kMwdAbility), wasOn) << "already switched: stays";
    EXPECT_NE(abilityOn(1, kMwdAbility), wasOn);
}

TEST_F(ItemFitMenus, AdditionsListsCopyAndPasteTheirKindOnly) {
    fitID = newFit(kFrigate);
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, kEmpS, 100)));
    ASSERT_TRUE(run(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, kAutoCannon, 2)));
    morvast::Cargo* emp = active()->cargo[0].get();
    const ContextPair cargoList{"cargoItemMisc", "Charge"};
    // Nothing on the clipboard: no paste entry; an empty list offers no full copy.
    EXPECT_EQ(menu(emp, {emp}, {cargoList}), (Labels{"Copy Selected Cargo Items", "Copy All Cargo Items"}));
    EXPECT_EQ(menu(MenuObject{}, {}, {{"implantItemMisc"}}), Labels{});

    choose(emp, {emp}, cargoList, "Copy Selected Cargo Items");
    EXPECT_EQ(clipboard, std::optional<std::string>("Test EMP S x100"));
    choose(MenuObject{}, {}, {"cargoItemMisc"}, "Copy All Cargo Items");
    ASSERT_TRUE(clipboard);
    // The two lines are searched for separately, so the order in which the full copy lists the
    // cargo is left open.
    EXPECT_NE(clipboard->find("Test AutoCannon x2"), std::string::npos) << *clipboard;
    EXPECT_NE(clipboard->find("Test EMP S x100"), std::string::npos) << *clipboard;

    // Two lines of one item are summed; a line without amount adds one; drones go into cargo too.
    clipboard = "Test EMP S x2\n  \nTest EMP S x3\nTest Drone\nNo Such Item x4\n";
    choose(MenuObject{}, {}, {"cargoItemMisc"}, "Paste Cargo Items");
    std::map<int, std::int64_t> cargo;
    for (const auto& c : active()->cargo) cargo[c->item()->ID] = c->amount;
    // The 100 charges already there plus 2 and 3 from the text give 105, and the drone line
    // without an amount gives 1. The blank line and the unknown name are skipped without stopping
    // the rest, and the two cannons are left alone. Keyed by item ID, the comparison does not
    // depend on the order of the entries.
    EXPECT_EQ(cargo, (std::map<int, std::int64_t>{{kEmpS, 105}, {kAutoCannon, 2}, {kDrone, 1}}));
    // The implant list keeps implants only: drone lines add nothing.
    clipboard = "Test Drone x3";
    const auto implantsBefore = active()->implants.size();
    // The entry is offered because there is text on the clipboard; whether a line suits the list
    // is only decided when pasting.
    choose(MenuObject{}, {}, {"implantItemMisc"}, "Paste Implants");
    EXPECT_EQ(active()->implants.size(), implantsBefore);
    choose(MenuObject{}, {}, {"droneItemMisc"}, "Paste Drones");
    ASSERT_EQ(active()->drones.size(), 1u);
    EXPECT_EQ(active()->drones[0]->amount, 3);
    // A paste is one undo step.
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    EXPECT_TRUE(active()->drones.empty());
}

// tests/fixtures/gamedata/mutatedModules.json: a cruiser, a shield extender, its mutated
// result and the one mutaplasmid that fits it.
class MutationMenus : public MenuHooks, public test::ServiceTest<service::Market, service::Fit> {
protected:
    static constexpr int kCruiser = 9401, kExtender = 9410, kMutaplasmid = 9420;
    MutationMenus()
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "mutatedModules.json",
                      "altrix-mutation-menus") {}
    void SetUp() override {
        if (wxTheApp) GTEST_SKIP() << "the window tests' application holds the fit and market services";
        // Done before the base sets up its services, so that the effects are registered by the
        // time the first fit is made.
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
        install();
    }
    void TearDown() override {
        if (wxTheApp) return;
        uninstall();
        // The undo history is kept by fit ID outside this fixture, so it is dropped here while the
        // services are still up. The check covers a test that ended before it had a fit.
        if (fitID) fitCommands::dropCommandProcessor(*fitID);
        ServiceTest::TearDown();
    }
    std::shared_ptr<morvast::Fit> active() { return service::Fit::getInstance().getFit(fitID); }
    // The fit of this test holds one module at most, so the first slot that is not empty is the
    // one meant. Applying and reverting may exchange the object, hence the calls after each step;
    // nullptr means nothing is fitted.
    morvast::Module* extender() {
        for (const auto& m : active()->modules)
            if (!m->isEmpty()) return m.get();
        return nullptr;
    }
};

TEST_F(MutationMenus, ApplyRevertAndCopyAMutatedModule) {
    fitID = service::Fit::getInstance().newFit(kCruiser);
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, kExtender)));
    const ContextPair pair{"fittingModule", "Module"};
    morvast::Module* plain = extender();
    ASSERT_TRUE(plain);
    auto labels = menu(plain, {plain}, {pair});
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Apply Mutaplasmid"), labels.end());
    // Copying to the clipboard is offered for mutated modules only, and below "Apply Mutaplasmid"
    // is in turn missing once the module is mutated.
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Copy Module to Clipboard"), labels.end());
    const auto offered = submenu(plain, {plain}, pair, "Apply Mutaplasmid");
    ASSERT_EQ(offered.size(), 1u);
    submenu(plain, {plain}, pair, "Apply Mutaplasmid", offered[0]);

    morvast::Module* mutated = extender();
    ASSERT_TRUE(mutated && mutated->isMutated());
    EXPECT_EQ(mutated->mutaplasmidID, kMutaplasmid);
    labels = menu(mutated, {mutated}, {pair});
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Revert to Test Shield Extender"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Apply Mutaplasmid"), labels.end());
    choose(mutated, {mutated}, pair, "Copy Module to Clipboard");
    ASSERT_TRUE(clipboard);
    // Takes the text up to the first line break, so an indent or anything added after the name
    // would fail the comparison.
    EXPECT_EQ(clipboard->substr(0, clipboard->find('\n')), "Test Shield Extender") << "the base item alone, not indented";
    EXPECT_NE(clipboard->find("\n  Decayed Test Shield Extender Mutaplasmid"), std::string::npos) << *clipboard;

    choose(mutated, {mutated}, pair, "Revert to Test Shield Extender");
    ASSERT_TRUE(extender());
    EXPECT_FALSE(extender()->isMutated());
    // Undoes the revert only; the step that applied the mutaplasmid stays in the history.
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    EXPECT_TRUE(extender()->isMutated()) << "undo brings the mutated module back";
}

TEST(SpoolCycles, OfferedCountsBetweenTwoEnds) {
    // A span of up to 10 lists every count, while 21 is thinned to steps of 3. Where the step does
    // not divide the span, the remainder becomes one wider gap in the middle: 23 goes in twos but
    // jumps from 10 to 13, and 41 goes in threes but jumps from 18 to 23. Both ends are in each
    // list, and the lists read the same from either end.
    const std::vector<std::pair<int, std::vector<int>>> cases{
        {1, {0, 1}},
        {3, {0, 1, 2, 3}},
        {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {21, {0, 3, 6, 9, 12, 15, 18, 21}},
        {23, {0, 2, 4, 6, 8, 10, 13, 15, 17, 19, 21, 23}},
        {41, {0, 3, 6, 9, 12, 15, 18, 23, 26, 29, 32, 35, 38, 41}},
        {50, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}},
        {0, {0}},
    };
    for (const auto& [b, expected] : cases) EXPECT_EQ(optionMenus::findCycles(0, b), expected) << b;
    // The distance between the ends counts, not the upper end: 4 to 24 spans 20 and still lists
    // every count, though 21 and 23 from zero are thinned above.
    EXPECT_EQ(optionMenus::findCycles(4, 24), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                                20, 21, 22, 23, 24}));
}

TEST(CargoFill, UnitsThatFitIntoTheFreeVolume) {
    struct Case {
        double free;
        std::optional<double> unit;
        long long expected;
    };
    // Counts are rounded down: 0.004 / 0.01 gives 0 and 10 / 3 gives 3. An unknown or zero unit
    // volume gives 0 and is never divided by, and a bay already overfull, with -1 free, gives 0
    // and no negative count.
    const Case cases[] = {{5, 0.01, 500}, {0.004, 0.01, 0}, {5, std::nullopt, 0}, {5, 0, 0},
                          {-1, 0.01, 0},  {10, 3, 3},       {0, 1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(additionMenus::cargoFillCount(c.free, c.unit), c.expected) << c.free << " / " << c.unit.value_or(-1);
}

// The reactive hardener's pattern menu: the two fixed choices and a separator, then the
// categories of the pattern tree, then the patterns without category; only the module's own
// choice is checked, and a pattern no longer listed leaves every entry unchecked.
TEST(RahPatternMenu, FixedChoicesThenCategoriesThenPatternsWithTheModulesChoiceChecked) {
    using rahPatternMenu::RahEntry;
    const auto& builtin = morvast::DamagePattern::getBuiltinList();
    const auto tree = patternMenus::patternTree(patternMenus::orderedPatterns({builtin.begin(), builtin.end()}, {}), nullptr);
    // Every level as "label", "label [x]", "label >" for a category, "---" for a separator.
    std::function<Labels(const std::vector<RahEntry>&)> shown = [&](const std::vector<RahEntry>& entries) {
        Labels out;
        for (const auto& e : entries)
            out.push_back(e.separator ? "---" : e.category ? e.label + " >" : e.label + (e.checked ? " [x]" : ""));
        return out;
    };
    // Returns a reference into the list passed in, so that list has to be a named variable that
    // outlives the result, as `fresh` and `following` are.
    auto categoryOf = [](const std::vector<RahEntry>& entries, const std::string& label) -> const std::vector<RahEntry>& {
        for (const auto& e : entries)
            if (e.category && e.label == label) return e.children;
        ADD_FAILURE() << "no category " << label;
        // Static, because the function returns a reference and a local list would be gone by the
        // time the caller reads it.
        static const std::vector<RahEntry> none;
        return none;
    };
    auto checkedAnywhere = [](const std::vector<RahEntry>& entries) {
        // Held in a std::function so that it can call itself for the children: a check mark deep
        // inside a category counts as much as one at the top.
        std::function<int(const std::vector<RahEntry>&)> count = [&](const std::vector<RahEntry>& level) {
            int n = 0;
            for (const auto& e : level) n += (e.checked ? 1 : 0) + count(e.children);
            return n;
        };
        return count(entries);
    };

    const auto fresh = rahPatternMenu::menuEntries(tree, std::nullopt);
    EXPECT_EQ(shown(fresh), (Labels{"Fit Pattern [x]", "Do Not Adapt", "---", "Generic >", "Frequency Crystals >",
                                    "Exotic Plasma >", "Condenser Packs >", "Hybrid Charges >", "Projectile Ammo >",
                                    "Missiles >", "Bombs >", "NPC >", "Uniform"}));
    EXPECT_EQ(checkedAnywhere(fresh), 1);
    // "Fit Pattern" is told apart by having no choice at all, just as a module without an override
    // has none. "Do Not Adapt" does carry a choice, with its disable flag set.
    EXPECT_FALSE(fresh[0].choice) << "the fit's pattern is no choice of the module";
    ASSERT_TRUE(fresh[1].choice);
    EXPECT_TRUE(fresh[1].choice->disable);
    // Below the top, subcategories come first as well: NPC opens with its categories.
    const auto& npc = categoryOf(fresh, "NPC");
    // Asserted because front() on an empty list is undefined.
    ASSERT_FALSE(npc.empty());
    EXPECT_TRUE(npc.front().category);

    // An override that disables adapting carries no pattern, so the check mark moves from the
    // first fixed entry to the second.
    const auto off = rahPatternMenu::menuEntries(tree, morvast::RahPatternOverride{true, nullptr});
    EXPECT_EQ(shown(off)[1], "Do Not Adapt [x]");
    EXPECT_EQ(checkedAnywhere(off), 1);

    const auto& generic = categoryOf(fresh, "Generic");
    // Asserted, since the next step takes the third entry as the kinetic pattern and needs it to
    // exist and be that one.
    ASSERT_EQ(shown(generic), (Labels{"EM", "Thermal", "Kinetic", "Explosive"}));
    const auto kinetic = generic[2].choice->pattern;
    // Uses the very pattern object taken from the tree. The mark then sits inside its category,
    // and the count of 1 shows that neither fixed entry is checked beside it.
    const auto following = rahPatternMenu::menuEntries(tree, morvast::RahPatternOverride{false, kinetic});
    EXPECT_EQ(shown(categoryOf(following, "Generic")), (Labels{"EM", "Thermal", "Kinetic [x]", "Explosive"}));
    EXPECT_EQ(checkedAnywhere(following), 1);

    const auto unlisted = rahPatternMenu::menuEntries(
        tree, morvast::RahPatternOverride{false, std::make_shared<const morvast::DamagePattern>(0, 0, 1, 0)});
    // The pattern was made just here and is not in the tree. "Fit Pattern" is not checked in its
    // place, because the module does have an override, only one the menu cannot show.
    EXPECT_EQ(checkedAnywhere(unlisted), 0);
}

}  // namespace
