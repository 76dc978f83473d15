// The right-click entries that switch what an item carries, on real ships: the skills that
// modify a Rifter's autocannon set all at once or raised only, a Damavik's disintegrator pinned
// to a number of spool-up cycles and reset, and a Confessor's tactical mode switched.
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/builtinContextMenus/rahPatternMenu.h"
#include "gui/builtinContextMenus/skillMenus.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/character.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

// Runs context menu entries on real fits without opening a window. A test makes a fit, has a menu
// planned for a clicked object, picks the entry by its label, triggers a choice on it and reads
// the result back from the fit. The menus learn of the fit through static hooks that the fixture
// replaces and later puts back, so fitID must be set before a menu is planned. Modules are fitted
// through the fit's command processor, whose history some tests undo or count.
class RealItemMenus : public test::RealServicesTest {
protected:
    void SetUp() override {
        RealServicesTest::SetUp();
        // A skip in the base class does not end this function by itself. Returning here leaves
        // saved_ false, so TearDown will not overwrite the hooks with the empty functions of this
        // fixture.
        if (IsSkipped()) return;
        service::Character::resetForTests();
        saved_ = true;
        savedActive_ = itemMenus::activeFit;
        savedOverride_ = ContextMenu::overrideHeld;
        savedLookup_ = ContextMenu::visibilityLookup;
        savedNewID_ = ContextMenu::newToolkitID;
        // The lambda reads fitID when it is called, so a test that moves on to a second fit gets
        // menus for that one. It captures this, which is why the hook must be put back before the
        // fixture is destroyed.
        itemMenus::activeFit = [this]() -> std::optional<int> { return fitID; };
        ContextMenu::overrideHeld = [] { return false; };
        ContextMenu::visibilityLookup = [](const std::string&) { return true; };
        // Identifiers count up from 9001, each one different within a test.
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
    }
    void TearDown() override {
        if (saved_) {
            itemMenus::activeFit = savedActive_;
            ContextMenu::overrideHeld = savedOverride_;
            ContextMenu::visibilityLookup = savedLookup_;
            ContextMenu::newToolkitID = savedNewID_;
            // A test that made no fit has no command history to drop.
            if (fitID) fitCommands::dropCommandProcessor(*fitID);
            service::Character::resetForTests();
        }
        RealServicesTest::TearDown();
    }

    static int typeID(const char* name) {
        auto item = morvast::db::getItem(std::string_view(name));
        // An ASSERT cannot be used in a function that returns a value, so an unknown name is
        // recorded as a failure and 0 is returned.
        EXPECT_TRUE(item) << name;
        return item ? item->ID : 0;
    }
    // A new fit of the hull with the module fitted; the module in the fit.
    morvast::Module* fitWith(const char* hull, const char* module) {
        fitID = service::Fit::getInstance().newFit(typeID(hull));
        // Called for its effect, not its result: the first full request calculates the new fit
        // before the module goes in.
        service::Fit::getInstance().getFit(fitID);
        EXPECT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
            std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, typeID(module))));
        // A new fit holds only empty placeholders, so the first module that is not empty is the
        // one just added. The pointer returned is owned by the fit and is good only while the
        // module stays in it.
        for (const auto& m : fit()->modules)
            if (!m->isEmpty()) return m.get();
        ADD_FAILURE() << module << " not fitted";
        return nullptr;
    }
    std::shared_ptr<morvast::Fit> fit() { return service::Fit::getInstance().getFit(fitID); }

    // The entry of that label for the click; null when the menu has none.
    std::shared_ptr<ContextMenu> entry(const MenuObject& clicked, const ContextPair& pair, const std::string& label) {
        ContextMenu::resetIDs();
        std::vector<MenuObject> selection{clicked};
        // The menu is planned anew on each call, so the entry reflects the fit as it is now. The
        // shared pointer keeps the entry alive after the planned list is gone.
        for (auto& e : ContextMenu::plan(nullptr, clicked, selection, {pair}))
            if (!e.separator && e.label == label) return e.item;
        return nullptr;
    }
    // The lines of the entry's submenu, "[x]" marking the checked ones.
    static std::vector<std::string> lines(menuSupport::ListedSubmenu& listed) {
        std::vector<std::string> out;
        for (const auto& line : listed.subLines()) out.push_back(line.label + (line.checked ? " [x]" : ""));
        return out;
    }

    std::optional<int> fitID;

private:
    // True once the hooks have been saved, which is when TearDown may restore them.
    bool saved_ = false;
    int lastID_ = 9000;
    std::function<std::optional<int>()> savedActive_;
    std::function<bool()> savedOverride_;
    std::function<bool(const std::string&)> savedLookup_;
    std::function<int()> savedNewID_;
};

TEST_F(RealItemMenus, AffectingSkillsOfAnAutocannonAreSetAndRaised) {
    auto& characters = service::Character::getInstance();
    // A copy is used because the test lowers skills, which must not touch the shared character
    // with everything at 5.
    auto pilot = characters.copy(characters.all5());
    ASSERT_TRUE(pilot && pilot->ID);
    const int charID = *pilot->ID;
    morvast::Module* cannon = fitWith("Rifter", "200mm AutoCannon I");
    ASSERT_TRUE(cannon);
    service::Fit::getInstance().changeChar(fitID, charID);

    auto item = entry(cannon, {"fittingModule", "Module"}, "Change Module Skills");
    ASSERT_TRUE(item) << "no skills entry on the autocannon";
    // This pointer borrows from item, which has to stay alive as long as choice is used.
    auto* choice = dynamic_cast<skillMenus::AffectingSkillsChoice*>(item.get());
    ASSERT_TRUE(choice);
    const auto names = choice->skillNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const char* skill : {"Gunnery", "Small Projectile Turret", "Surgical Strike"})
        EXPECT_NE(std::find(names.begin(), names.end(), skill), names.end()) << skill;
    EXPECT_EQ(std::find(names.begin(), names.end(), "Navigation"), names.end()) << "a skill of the ship's speed only";

    auto level = [&](const std::string& name) {
        auto [value, pending] = characters.getSkillLevel(charID, typeID(name.c_str()));
        // A level that is not a number comes back as -1, the same value applyLevel takes for
        // untrained, so the two compare directly.
        return std::holds_alternative<int>(value) ? std::get<int>(value) : -1;
    };
    // Taken before any skill is changed, as the figure that the lower levels must fall short of.
    const double damageAt5 = cannon->getModifiedItemAttr("damageMultiplier");
    // Up Level 4 leaves the level-5 skills at 5 and raises one at 2 to 4.
    characters.changeLevel(charID, typeID("Surgical Strike"), 2);
    // With nullopt the level goes to the whole list instead of one skill, and true is what keeps
    // higher levels from dropping.
    choice->applyLevel(std::nullopt, 4, true);
    EXPECT_EQ(level("Surgical Strike"), 4);
    EXPECT_EQ(level("Gunnery"), 5);
    // Level 4 lowers every listed skill to 4, and the fit is calculated with them.
    choice->applyLevel(std::nullopt, 4, false);
    for (const auto& name : names) EXPECT_EQ(level(name), 4) << name;
    // The module is fetched from the fit again by its position, so the figure comes from the list
    // as it stands after the skill change.
    EXPECT_LT(fit()->modules[static_cast<std::size_t>(*cannon->position())]->getModifiedItemAttr("damageMultiplier"),
              damageAt5);
    // One skill alone made untrained.
    const auto surgical = static_cast<std::size_t>(std::find(names.begin(), names.end(), "Surgical Strike") - names.begin());
    // The index counts in the order of skillNames(), so it must be looked up in that same list.
    // Gunnery staying at 4 shows that the other skills are left alone.
    choice->applyLevel(surgical, -1, false);
    EXPECT_EQ(level("Surgical Strike"), -1);
    EXPECT_EQ(level("Gunnery"), 4);
}

TEST_F(RealItemMenus, SpoolupCyclesArePinnedAndReset) {
    morvast::Module* gun = fitWith("Damavik", "Light Entropic Disintegrator I");
    ASSERT_TRUE(gun);
    auto item = entry(gun, {"fittingModule", "Module"}, "Spoolup Cycles");
    ASSERT_TRUE(item) << "no spool-up entry on the disintegrator";
    auto* listed = dynamic_cast<menuSupport::ListedSubmenu*>(item.get());
    ASSERT_TRUE(listed);
    auto offered = lines(*listed);
    // Two counts and "Reset" at the least, which also makes the index of the last but one line
    // valid below.
    ASSERT_GE(offered.size(), 3u);
    EXPECT_EQ(offered.back(), "Reset");
    // At the default of full spool-up the last count is the default one, and nothing is checked.
    const std::string most = offered[offered.size() - 2];
    ASSERT_NE(most.find(" (default)"), std::string::npos) << most;
    EXPECT_EQ(std::count_if(offered.begin(), offered.end(), [](const auto& l) { return l.find("[x]") != std::string::npos; }), 0);
    EXPECT_EQ(offered.front(), "0");

    // The first line is the count 0. Pinning to zero cycles is a setting of its own, unlike having
    // no setting at all, so the type must be CYCLES while the amount is 0.
    listed->chooseLine(0);
    auto* pinned = fit()->modules[static_cast<std::size_t>(*gun->position())].get();
    EXPECT_EQ(pinned->spoolType, morvast::SpoolType::CYCLES);
    EXPECT_EQ(pinned->spoolAmount, 0.0);
    // The earlier entry was planned before the choice, so a new one is needed to see the check
    // mark. Assigning item may destroy the old entry, so listed has to be taken again before it is
    // used.
    item = entry(pinned, {"fittingModule", "Module"}, "Spoolup Cycles");
    listed = dynamic_cast<menuSupport::ListedSubmenu*>(item.get());
    ASSERT_TRUE(listed);
    offered = lines(*listed);
    EXPECT_EQ(offered.front(), "0 [x]");
    // Once the module has its own setting, no line is marked as the default any more.
    EXPECT_EQ(std::count_if(offered.begin(), offered.end(), [](const auto& l) { return l.find("(default)") != std::string::npos; }), 0);

    listed->chooseLine(offered.size() - 1);
    pinned = fit()->modules[static_cast<std::size_t>(*gun->position())].get();
    EXPECT_FALSE(pinned->spoolType.has_value()) << "Reset clears the module's own setting";
    // One undo takes back the reset alone, so pinning and resetting are separate steps in the
    // history and the pinned type returns.
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Undo());
    EXPECT_EQ(fit()->modules[static_cast<std::size_t>(*gun->position())]->spoolType, morvast::SpoolType::CYCLES);
}

TEST_F(RealItemMenus, TacticalModeOfAConfessorIsSwitched) {
    fitID = service::Fit::getInstance().newFit(typeID("Confessor"));
    // A new Confessor already has a mode, before anything is chosen.
    ASSERT_TRUE(fit() && fit()->mode());
    auto item = entry({}, {"fittingShip", "Ship"}, "Tactical Mode");
    ASSERT_TRUE(item) << "no tactical mode entry on the Confessor";
    auto* listed = dynamic_cast<menuSupport::ListedSubmenu*>(item.get());
    ASSERT_TRUE(listed);
    const auto offered = lines(*listed);
    ASSERT_EQ(offered.size(), 3u);
    std::vector<std::string> plain;
    // For "Defense [x]" the mark is cut off; without a mark find gives npos and substr keeps the
    // whole label.
    for (const auto& l : offered) plain.push_back(l.substr(0, l.find(" [x]")));
    // Only the copy is sorted. The list in menu order is still needed, because chooseLine takes a
    // position in the menu.
    std::vector<std::string> sorted = plain;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Defense", "Propulsion", "Sharpshooter"}));
    EXPECT_EQ(std::count_if(offered.begin(), offered.end(), [](const auto& l) { return l.find("[x]") != std::string::npos; }), 1);

    const auto propulsion = static_cast<std::size_t>(std::find(plain.begin(), plain.end(), "Propulsion") - plain.begin());
    listed->chooseLine(propulsion);
    ASSERT_TRUE(fit()->mode());
    EXPECT_NE(fit()->mode()->item()->typeName.find("Propulsion"), std::string::npos);

    // The menus follow fitID, so the next one is planned for the Rifter.
    fitID = service::Fit::getInstance().newFit(typeID("Rifter"));
    EXPECT_FALSE(entry({}, {"fittingShip", "Ship"}, "Tactical Mode")) << "a hull without modes";
}

// A Rifter's reactive armour hardener: at first it follows the fit's pattern; "Do Not Adapt"
// leaves the hull's armour resistances at what the hardener's own resonances give; a kinetic
// pattern moves resistance into kinetic; "Fit Pattern" brings the first figures back. An
// autocannon gets no entry, no choice enters the fit's undo history, and a menu whose
// hardener went away changes nothing. (A ship fits one such hardener only.)
TEST_F(RealItemMenus, ReactiveHardenerAdaptsToTheChosenPatternOrNotAtAll) {
    using rahPatternMenu::ChangeRahPattern;
    using rahPatternMenu::RahEntry;
    morvast::Module* hardener = fitWith("Rifter", "Reactive Armor Hardener");
    ASSERT_TRUE(hardener);
    auto& history = fitCommands::getCommandProcessor(fitID);
    ASSERT_TRUE(history.Submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, typeID("200mm AutoCannon I"))));
    morvast::Module* cannon = nullptr;
    // With two modules fitted, the one that is neither empty nor the hardener is the autocannon.
    for (const auto& m : fit()->modules)
        if (!m->isEmpty() && m.get() != hardener) cannon = m.get();
    ASSERT_TRUE(cannon);
    EXPECT_FALSE(entry(cannon, {"fittingModule", "Module"}, "RAH Damage Pattern"));
    // The hardener itself has no such entry either when it is clicked as a projected item.
    EXPECT_FALSE(entry(hardener, {"projectedModule", "Projected Item"}, "RAH Damage Pattern"));
    // Counted after both modules were fitted, so any later growth could only come from a pattern
    // choice.
    const auto commands = history.GetCommands().size();

    // A fresh opening of the hardener's menu.
    auto menuOf = [&]() -> std::shared_ptr<ChangeRahPattern> {
        return std::dynamic_pointer_cast<ChangeRahPattern>(entry(hardener, {"fittingModule", "Module"}, "RAH Damage Pattern"));
    };
    auto checkedLabels = [](const std::vector<RahEntry>& entries) {
        std::vector<std::string> out;
        // The lambda calls itself through the std::function, which a plain auto lambda could not
        // do by name. It goes depth first and collects the label alone, so a checked "Kinetic"
        // below "Generic" is listed as "Kinetic".
        std::function<void(const std::vector<RahEntry>&)> walk = [&](const std::vector<RahEntry>& level) {
            for (const auto& e : level) {
                if (e.checked) out.push_back(e.label);
                walk(e.children);
            }
        };
        walk(entries);
        return out;
    };
    // Follows one label per level: {"Generic", "Kinetic"} finds "Generic" at the top, then
    // "Kinetic" among its children, and a missing label gives null. The result points into the
    // entries passed in, so the menu that owns them must be kept alive.
    auto find = [](const std::vector<RahEntry>& entries, std::initializer_list<const char*> path) -> const RahEntry* {
        const std::vector<RahEntry>* level = &entries;
        const RahEntry* found = nullptr;
        for (const char* label : path) {
            found = nullptr;
            for (const auto& e : *level)
                if (e.label == label) found = &e;
            if (!found) return nullptr;
            level = &found->children;
        }
        return found;
    };
    // The hull's armour resonances (em, thermal, kinetic, explosive) as the fit shows them.
    const char* kResonances[] = {"armorEmDamageResonance", "armorThermalDamageResonance",
                                 "armorKineticDamageResonance", "armorExplosiveDamageResonance"};
    // A resonance is the share of damage let through, so a lower figure means more resistance: 0.6
    // stands for 40 percent.
    auto armour = [&] {
        std::vector<double> out;
        for (const char* attr : kResonances) out.push_back(fit()->ship()->getModifiedItemAttr(attr));
        return out;
    };

    auto first = menuOf();
    ASSERT_TRUE(first) << "no pattern entry on the hardener";
    EXPECT_EQ(checkedLabels(first->entries()), std::vector<std::string>{"Fit Pattern"});
    const auto adapting = armour();

    const RahEntry* off = find(first->entries(), {"Do Not Adapt"});
    ASSERT_TRUE(off);
    first->choose(off->choice);
    ASSERT_TRUE(hardener->rahPatternOverride && hardener->rahPatternOverride->disable);
    const auto still = armour();
    for (std::size_t t = 0; t < 4; ++t) {
        // The hull's unmodified resonance times the hardener's own is what must remain when
        // nothing adapts; for instance 0.4 times 0.85 would give 0.34.
        const double base = fit()->ship()->item()->getAttribute(kResonances[t], 0.0);
        EXPECT_NEAR(still[t], base * hardener->getModifiedItemAttr(kResonances[t]), 1e-9) << kResonances[t];
    }
    EXPECT_NE(adapting, still) << "not adapting changed no resistance";
    EXPECT_EQ(checkedLabels(menuOf()->entries()), std::vector<std::string>{"Do Not Adapt"});

    auto second = menuOf();
    const RahEntry* kinetic = find(second->entries(), {"Generic", "Kinetic"});
    ASSERT_TRUE(kinetic);
    second->choose(kinetic->choice);
    const auto towardsKinetic = armour();
    // Index 2 is kinetic and 0 is EM. The kinetic resonance must fall and the EM one rise,
    // compared with the figures without adapting.
    EXPECT_LT(towardsKinetic[2], still[2]) << "no kinetic resistance gained";
    EXPECT_GT(towardsKinetic[0], still[0]) << "no EM resistance given up";
    EXPECT_EQ(checkedLabels(menuOf()->entries()), std::vector<std::string>{"Kinetic"});

    auto third = menuOf();
    third->choose(find(third->entries(), {"Fit Pattern"})->choice);
    EXPECT_FALSE(hardener->rahPatternOverride);
    // Compared exactly, without a tolerance: calculating again with the fit's pattern has to give
    // the very same numbers.
    EXPECT_EQ(armour(), adapting);
    EXPECT_EQ(history.GetCommands().size(), commands) << "a pattern choice went into the undo history";

    // Once the hardener is gone, an opened menu changes nothing.
    auto stale = menuOf();
    ASSERT_TRUE(history.Submit(std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(
        *fitID, std::vector<int>{hardener->position().value_or(-1)})));
    // Measured after the removal, so that the old menu's choice is compared with a fit that no
    // longer has the hardener.
    const auto without = armour();
    // The choice comes from the first menu, which is still held, and is handed to the menu opened
    // just before the removal.
    stale->choose(off->choice);
    EXPECT_EQ(armour(), without);
}

}  // namespace
