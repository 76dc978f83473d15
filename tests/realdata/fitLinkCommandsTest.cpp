// Whole fits, modules and drones linked to a real Rifter through the commands: a fit projecting
// a stasis webifier slows it, a fit running a shield command burst raises its shield
// resistances; each undo brings its figures and its saved rows back exactly, each redo the
// changed ones. Also the fitting restrictions turned on again over a fit that broke them, and a
// fill that can add nothing.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/changeStamping.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "tests/gui/fitCommands/doUndoRedo.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/gui/fitCommands/savedRows.h"
#include "tests/realdata/realServices.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;

class FitLinkCommands : public test::RealServicesTest {
protected:
    static int typeID(const char* name) {
        auto item = morvast::db::getItem(std::string_view(name));
        EXPECT_TRUE(item) << name;
        return item ? item->ID : 0;
    }
    // A new fit of the hull with the modules (and the charge loaded into all of them).
    int fitWith(const char* hull, const std::vector<const char*>& modules, const char* charge = nullptr) {
        auto& service = FitService::getInstance();
        const int fitID = service.newFit(typeID(hull));
        auto& processor = getCommandProcessor(fitID);
        std::vector<int> positions;
        for (const char* name : modules) {
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeID(name)))) << name;
        }
        if (charge) {
            const auto& mods = service.getFit(fitID)->modules;
            for (std::size_t i = 0; i < mods.size(); ++i)
                if (!mods[i]->isEmpty()) positions.push_back(static_cast<int>(i));
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiChangeLocalModuleChargesCommand>(
                fitID, positions, std::optional<int>(typeID(charge)))));
        }
        service.getFit(fitID);
        morvast::db::commit();
        return fitID;
    }
    double shipAttr(int fitID, const char* attribute) {
        return FitService::getInstance().getFit(fitID)->ship()->getModifiedItemAttr(attribute);
    }

    // Adds the link through the target's processor; the figure changes, undo brings it and the
    // saved rows back exactly, redo brings the changed ones back.
    void expectLinkChangesFigure(int targetID, std::unique_ptr<Command> command, const char* attribute) {
        auto& processor = getCommandProcessor(targetID);
        const double before = shipAttr(targetID, attribute);
        const auto rowsBefore = test::savedRows(targetID);
        ASSERT_TRUE(processor.Submit(std::move(command)));
        const double linked = shipAttr(targetID, attribute);
        const auto rowsLinked = test::savedRows(targetID);
        EXPECT_NE(linked, before) << attribute;
        EXPECT_NE(rowsLinked, rowsBefore);
        ASSERT_TRUE(processor.Undo());
        EXPECT_EQ(shipAttr(targetID, attribute), before) << attribute;
        EXPECT_EQ(test::savedRows(targetID), rowsBefore);
        ASSERT_TRUE(processor.Redo());
        EXPECT_EQ(shipAttr(targetID, attribute), linked) << attribute;
        EXPECT_EQ(test::savedRows(targetID), rowsLinked);
    }

    test::ScopedRecordingUiBridge bridge;
};

TEST_F(FitLinkCommands, AProjectedWebifierSlowsTheTargetUntilUndone) {
    const int target = fitWith("Rifter", {});
    const int webber = fitWith("Rifter", {"Stasis Webifier I"});
    expectLinkChangesFigure(target, std::make_unique<GuiAddProjectedFitsCommand>(target, std::vector<int>{webber}, 1),
                            "maxVelocity");
    EXPECT_LT(shipAttr(target, "maxVelocity"), FitService::getInstance().getFit(webber)->ship()->getModifiedItemAttr("maxVelocity"));

    // A second copy slows it further; taking the projection away restores the speed.
    const double once = shipAttr(target, "maxVelocity");
    expectLinkChangesFigure(target, std::make_unique<GuiChangeProjectedFitAmountCommand>(target, webber, 2), "maxVelocity");
    EXPECT_LT(shipAttr(target, "maxVelocity"), once);
    expectLinkChangesFigure(target, std::make_unique<GuiChangeProjectedFitAmountCommand>(target, webber, 0), "maxVelocity");
}

TEST_F(FitLinkCommands, AShieldCommandBurstRaisesTheTargetsResistancesUntilUndone) {
    const int target = fitWith("Rifter", {});
    const int booster = fitWith("Ferox", {"Shield Command Burst I"}, "Shield Harmonizing Charge");
    expectLinkChangesFigure(target, std::make_unique<GuiAddCommandFitsCommand>(target, std::vector<int>{booster}),
                            "shieldEmDamageResonance");
    EXPECT_LT(shipAttr(target, "shieldEmDamageResonance"), 1.0);

    // Switched off the boost goes; removed and undone it comes back.
    expectLinkChangesFigure(target, std::make_unique<GuiToggleCommandFitStatesCommand>(target, booster, std::vector<int>{booster}),
                            "shieldEmDamageResonance");
    ASSERT_TRUE(getCommandProcessor(target).Undo()) << "on again";
    expectLinkChangesFigure(target, std::make_unique<GuiRemoveCommandFitsCommand>(target, std::vector<int>{booster}),
                            "shieldEmDamageResonance");
}

}  // namespace
}  // namespace altrix::fitCommands

namespace altrix::fitCommands {
namespace {

// Two damage controls fitted while restrictions were off: turning them on again takes the one
// at the higher position off (one may be fitted), and the undo puts it back in its place.
TEST_F(FitLinkCommands, RestrictionsOnAgainTakeOffWhatNoLongerFits) {
    const int fitID = fitWith("Rifter", {});
    auto& processor = getCommandProcessor(fitID);
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiToggleFittingRestrictionsCommand>(fitID)));
    const int damageControl = typeID("Damage Control I");
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, damageControl)));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, damageControl)));
    auto positions = [&] {
        std::vector<int> out;
        const auto& mods = FitService::getInstance().getFit(fitID)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty() && mods[i]->item()->ID == damageControl) out.push_back(static_cast<int>(i));
        return out;
    };
    const auto both = positions();
    ASSERT_EQ(both.size(), 2u);
    const auto rows = test::savedRows(fitID);

    ASSERT_TRUE(processor.Submit(std::make_unique<GuiToggleFittingRestrictionsCommand>(fitID)));
    EXPECT_FALSE(FitService::getInstance().getFit(fitID)->ignoreRestrictions);
    EXPECT_EQ(positions(), std::vector<int>{both[0]});
    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(positions(), both);
    EXPECT_EQ(test::savedRows(fitID), rows);
}

// Modules, drones and fits projected onto a real Rifter, as the projected list submits them.
TEST_F(FitLinkCommands, ProjectedModulesDronesAndFitsChangeTheTargetUntilUndone) {
    const int target = fitWith("Rifter", {});
    expectLinkChangesFigure(target, std::make_unique<GuiAddProjectedModuleCommand>(target, typeID("Stasis Webifier I")),
                            "maxVelocity");
    auto fit = FitService::getInstance().getFit(target);
    ASSERT_EQ(fit->projectedModules.size(), 1u);
    EXPECT_EQ(fit->projectedModules[0]->state(), morvast::FittingModuleState::ACTIVE);

    // A left click on the active webifier switches it off, and the speed comes back.
    const double webbed = shipAttr(target, "maxVelocity");
    auto* webifier = fit->projectedModules[0].get();
    expectLinkChangesFigure(target,
                            std::make_unique<GuiChangeProjectedItemStatesCommand>(target, std::any(webifier),
                                                                                  std::vector<std::any>{webifier}, "left"),
                            "maxVelocity");
    EXPECT_GT(shipAttr(target, "maxVelocity"), webbed);
    ASSERT_TRUE(getCommandProcessor(target).Undo()) << "on again";

    expectLinkChangesFigure(target, std::make_unique<GuiAddProjectedDroneCommand>(target, typeID("Berserker SW-900")),
                            "maxVelocity");
    const int webber = fitWith("Rifter", {"Stasis Webifier I"});
    expectLinkChangesFigure(target, std::make_unique<GuiAddProjectedFitsCommand>(target, std::vector<int>{webber}, 1),
                            "maxVelocity");

    // One removal of the whole selection, undone as one step.
    fit = FitService::getInstance().getFit(target);
    ASSERT_EQ(fit->projectedDrones.size(), 1u);
    std::vector<std::any> selection{fit->projectedModules[0].get(), fit->projectedDrones[0].get(),
                                    FitService::getInstance().getFit(webber).get()};
    const double allOn = shipAttr(target, "maxVelocity");
    expectLinkChangesFigure(target, std::make_unique<GuiRemoveProjectedItemsCommand>(target, selection, 1), "maxVelocity");
    EXPECT_GT(shipAttr(target, "maxVelocity"), allOn);
    fit = FitService::getInstance().getFit(target);
    EXPECT_TRUE(fit->projectedModules.empty());
    EXPECT_TRUE(fit->projectedDrones.empty());
    EXPECT_TRUE(fit->projectedFits().empty());
}

}  // namespace
}  // namespace altrix::fitCommands

namespace altrix::fitCommands {
namespace {

// Every projected-item command as the projected list and its menus submit it, on a real Rifter
// with a webifier, a dampener, a webbing drone stack, a neutralizing squadron and a projected
// fit: do, undo to the saved rows and objects of before, redo.
TEST_F(FitLinkCommands, EachProjectedItemCommandDoesUndoesAndRedoes) {
    const int target = fitWith("Rifter", {});
    const int webber = fitWith("Rifter", {"Stasis Webifier I"});
    auto& processor = getCommandProcessor(target);
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddProjectedModuleCommand>(target, typeID("Stasis Webifier I"))));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddProjectedModuleCommand>(target, typeID("Remote Sensor Dampener I"))));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddProjectedDroneCommand>(target, typeID("Berserker SW-900"))));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddProjectedFitsCommand>(target, std::vector<int>{webber}, 1)));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddProjectedModuleCommand>(target, typeID("Heavy Mutadaptive Remote Armor Repairer I"))));
    auto fit = [&] { return FitService::getInstance().getFit(target); };
    ASSERT_EQ(fit()->projectedModules.size(), 3u);
    ASSERT_EQ(fit()->projectedDrones.size(), 1u);
    const test::ObjectsView objects = [&] {
        std::vector<std::string> out;
        for (const auto& m : fit()->projectedModules)
            out.push_back(describeRecord(*fromModule(m.get())) + " range " +
                          (m->projectionRange ? std::to_string(*m->projectionRange) : "none"));  // spool-up in the record
        for (const auto& d : fit()->projectedDrones)
            out.push_back(describeRecord(*fromDrone(d.get())) + " range " +
                          (d->projectionRange ? std::to_string(*d->projectionRange) : "none"));
        for (const auto& f : fit()->projectedFighters) out.push_back(describeRecord(*fromFighter(f.get())));
        for (const auto& [id, link] : fit()->victimOf)
            out.push_back("fit " + std::to_string(id) + " x" + std::to_string(link->amount) + (link->active ? " on" : " off") +
                          (link->projectionRange ? " range" : ""));
        out.push_back("mode " + std::to_string(fit()->modeID.value_or(0)));
        return out;
    };
    const int dampener = 1;  // its position: the webifier came first
    const int repairer = 2;
    const int berserker = typeID("Berserker SW-900");
    // The squadron, added as the projected list adds a market fighter.
    test::expectDoUndoRedo(target, std::make_unique<GuiAddProjectedFighterCommand>(target, typeID("Cenobite I")), objects,
                           [&] { EXPECT_EQ(fit()->projectedFighters.size(), 1u); });
    ASSERT_EQ(fit()->projectedFighters.size(), 1u);
    int neutEffect = 0;
    for (const auto& ability : fit()->projectedFighters[0]->abilities())
        if (ability.effect && ability.effect->name.find("Neutralizer") != std::string::npos) neutEffect = ability.effectID;
    ASSERT_NE(neutEffect, 0) << "the squadron's neutralizer ability";

    struct Case {
        const char* name;
        std::function<std::unique_ptr<Command>()> command;
    };
    const std::vector<Case> cases = {
        {"a script in the dampener",
         [&] {
             return std::make_unique<GuiChangeProjectedModuleChargesCommand>(
                 target, std::vector<int>{dampener}, std::optional<int>(typeID("Scan Resolution Dampening Script")));
         }},
        {"the repairer's spool-up",
         [&] {
             return std::make_unique<GuiChangeProjectedModuleSpoolCommand>(target, repairer, morvast::SpoolType::SPOOL_SCALE, 0.5);
         }},
        {"the webifier's variation", [&] { return std::make_unique<GuiChangeProjectedModuleMetasCommand>(target, std::vector<int>{0}, typeID("Stasis Webifier II")); }},
        {"more drones", [&] { return std::make_unique<GuiChangeProjectedDroneAmountCommand>(target, berserker, 3); }},
        {"the drones' variation", [&] { return std::make_unique<GuiChangeProjectedDroneMetasCommand>(target, std::vector<int>{berserker}, typeID("Acolyte EV-300")); }},
        {"a smaller squadron", [&] { return std::make_unique<GuiChangeProjectedFighterAmountCommand>(target, 0, 1); }},
        {"the squadron's variation", [&] { return std::make_unique<GuiChangeProjectedFighterMetasCommand>(target, std::vector<int>{0}, typeID("Siren I")); }},
        {"the squadron's neutralizer", [&] { return std::make_unique<GuiToggleProjectedFighterAbilityStateCommand>(target, 0, std::vector<int>{0}, neutEffect); }},
        {"a range for everything",
         [&] {
             std::vector<std::any> all{fit()->projectedModules[0].get(), fit()->projectedDrones[0].get(),
                                       fit()->projectedFighters[0].get(), FitService::getInstance().getFit(webber).get()};
             return std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(target, all, 12000.0);
         }},
        {"a right click overheats the modules and switches on the rest",
         [&] {
             auto* webifier = fit()->projectedModules[0].get();
             return std::make_unique<GuiChangeProjectedItemStatesCommand>(target, std::any(webifier),
                                                                          std::vector<std::any>{webifier}, "right");
         }},
        {"the dampener removed", [&] { return std::make_unique<GuiRemoveProjectedItemsCommand>(target, std::vector<std::any>{fit()->projectedModules[dampener].get()}, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::expectDoUndoRedo(target, c.command(), objects);
        ASSERT_TRUE(processor.Undo()) << "back to the start for the next case";
    }

    // The state a click proposes, from the clicked item: everything here is on.
    struct Proposal {
        const char* name;
        std::any main;
        const char* click;
        std::optional<std::string> proposed;
    };
    auto* webberFit = FitService::getInstance().getFit(webber).get();
    const std::vector<Proposal> proposals = {
        {"left on an active module", fit()->projectedModules[0].get(), "left", "inactive"},
        {"right on a module", fit()->projectedModules[0].get(), "right", "overheat"},
        {"left on launched drones", fit()->projectedDrones[0].get(), "left", "inactive"},
        {"right on drones", fit()->projectedDrones[0].get(), "right", std::nullopt},
        {"left on a launched squadron", fit()->projectedFighters[0].get(), "left", "inactive"},
        {"left on a projection that is on", webberFit, "left", "inactive"},
        {"right on a projected fit", webberFit, "right", std::nullopt},
    };
    for (const auto& p : proposals) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(GuiChangeProjectedItemStatesCommand(target, p.main, {}, p.click).proposedState(), p.proposed);
    }

    // A tactical mode of a real Jackdaw.
    const int jackdaw = fitWith("Jackdaw", {});
    test::expectDoUndoRedo(jackdaw, std::make_unique<GuiChangeShipModeCommand>(jackdaw, typeID("Jackdaw Sharpshooter Mode")),
                           [&] { return std::vector<std::string>{std::to_string(FitService::getInstance().getFit(jackdaw)->modeID.value_or(0))}; });
}

}  // namespace
}  // namespace altrix::fitCommands

namespace altrix::fitCommands {
namespace {

// Fill With Module where not even one module more can be fitted: a Damage Control II, of which
// a fit may hold one (its maxGroupFitted is 1), filled with copies of the one fitted or with new
// ones of its item; a low rack full of Gyrostabilizer IIs; a seventh launcher on a Drake, whose
// six launcher hardpoints are taken while a high slot is free. The fill is refused and kept by
// no history, says why in the words the window's bar shows, and leaves the fit as it was: its
// saved rows, its modules and its date.
TEST_F(FitLinkCommands, AFillThatAddsNothingTellsWhyAndChangesNothing) {
    // As the program runs: a change of what a fit holds dates it.
    morvast::installChangeStamping();
    const int damageControl = typeID("Damage Control II");
    const int gyrostabilizer = typeID("Gyrostabilizer II");
    ASSERT_EQ(morvast::db::getItem(damageControl)->getAttribute("maxGroupFitted", 0.0), 1.0);
    auto positionOf = [](int fitID, int itemID) {
        const auto& modules = FitService::getInstance().getFit(fitID)->modules;
        for (std::size_t i = 0; i < modules.size(); ++i)
            if (!modules[i]->isEmpty() && modules[i]->item()->ID == itemID) return static_cast<int>(i);
        return -1;
    };
    auto modules = [](int fitID) {
        std::vector<std::string> out;
        for (const auto& m : FitService::getInstance().getFit(fitID)->modules)
            out.push_back(m->isEmpty() ? "empty" : describeRecord(*fromModule(m.get())));
        return out;
    };
    auto date = [](int fitID) {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement query(morvast::db::saveddata_session().db(), "SELECT modified FROM fits WHERE ID = ?");
        query.bind(1, fitID);
        EXPECT_TRUE(query.executeStep());
        return std::make_pair(FitService::getInstance().getFit(fitID)->modifiedCoalesce(),
                              query.getColumn(0).isNull() ? std::string("none") : query.getColumn(0).getString());
    };
    struct Case {
        const char* name;
        const char* ship;
        std::vector<const char*> fitted;
        std::function<std::unique_ptr<Command>(int fitID)> fill;
        std::string told;
    };
    const int launcher = typeID("Heavy Missile Launcher I");
    const std::vector<const char*> sixLaunchers(6, "Heavy Missile Launcher I");
    const std::string once = "Damage Control II was not fitted: the fit may hold only one module of its group.";
    const std::vector<Case> cases = {
        {"copies of the one damage control", "Rifter", {"Damage Control II"},
         [&](int fitID) { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, positionOf(fitID, damageControl)); },
         once},
        {"new damage controls beside the one fitted", "Rifter", {"Damage Control II"},
         [&](int fitID) { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, damageControl); }, once},
        {"copies of a gyrostabilizer in a full low rack", "Rifter",
         {"Gyrostabilizer II", "Gyrostabilizer II", "Gyrostabilizer II", "Gyrostabilizer II"},
         [&](int fitID) { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, positionOf(fitID, gyrostabilizer)); },
         "Gyrostabilizer II was not fitted: the fit has no free low slot."},
        {"a seventh launcher", "Drake", sixLaunchers,
         [&](int fitID) { return std::make_unique<GuiFillWithNewLocalModulesCommand>(fitID, launcher); },
         "Heavy Missile Launcher I was not fitted: the fit has no launcher hardpoint left."},
        {"copies of a launcher beside the six", "Drake", sixLaunchers,
         [&](int fitID) { return std::make_unique<GuiFillWithClonedLocalModulesCommand>(fitID, positionOf(fitID, launcher)); },
         "Heavy Missile Launcher I was not fitted: the fit has no launcher hardpoint left."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fitID = fitWith(c.ship, c.fitted);
        auto& processor = getCommandProcessor(fitID);
        const auto rows = test::savedRows(fitID);
        const auto fitted = modules(fitID);
        const auto dated = date(fitID);
        const auto kept = processor.GetCommands().size();
        std::unique_ptr<Command> refused;
        EXPECT_FALSE(processor.Submit(c.fill(fitID), refused));
        ASSERT_TRUE(refused);
        EXPECT_EQ(dynamic_cast<GuiCommand&>(*refused).told(), c.told);
        EXPECT_EQ(processor.GetCommands().size(), kept) << "no undo step";
        EXPECT_EQ(test::savedRows(fitID), rows);
        EXPECT_EQ(modules(fitID), fitted);
        EXPECT_EQ(date(fitID), dated) << "the fit's date";
    }
}

}  // namespace
}  // namespace altrix::fitCommands
