// Undo and redo of module commands on a real Rifter: three 200mm AutoCannon I with EMP S,
// state changes, a replacement and a removal. After each step, undo gives back exactly the
// fit before the step (its module records, placeholders included, what the saved-data file
// holds, and its calculated figures) and redo exactly the fit after it; the FitChanged events
// arrive in order.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/helpers.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Statement.h>
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;
using Change = test::RecordingUiBridge::FitChange;

// What must come back exactly: each entry of the module list, the module rows in the file,
// and the figures a player reads first.
struct Snapshot {
    std::vector<std::string> entries;  // one per position: the slot of a placeholder, else the record
    std::vector<std::string> rows;     // itemID, chargeID, state, position of each stored module
    std::vector<double> figures;
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
    for (const auto& e : s.entries) *os << e << "\n";
    for (const auto& r : s.rows) *os << "row " << r << "\n";
    for (double f : s.figures) *os << f << " ";
}

class RifterCommands : public test::RealServicesTest {
protected:
    static int typeID(const char* name) {
        auto item = morvast::db::getItem(std::string_view(name));
        EXPECT_TRUE(item) << name;
        return item ? item->ID : 0;
    }

    Snapshot snapshot(int fitID) {
        auto fit = FitService::getInstance().getFit(fitID);
        Snapshot s;
        for (const auto& module : fit->modules) {
            if (module->isEmpty())
                s.entries.push_back("empty slot " + std::to_string(morvast::toInt(module->slot())));
            else
                s.entries.push_back(describeRecord(*fromModule(module.get())));
        }
        {
            std::lock_guard lock(morvast::db::sd_lock());
            SQLite::Statement rows(morvast::db::saveddata_session().db(),
                                   "SELECT itemID, IFNULL(chargeID, 0), state, position FROM modules "
                                   "WHERE fitID = ? AND itemID IS NOT NULL ORDER BY position");
            rows.bind(1, fitID);
            while (rows.executeStep())
                s.rows.push_back(std::to_string(rows.getColumn(0).getInt()) + "/" +
                                 std::to_string(rows.getColumn(1).getInt()) + "/" +
                                 std::to_string(rows.getColumn(2).getInt()) + "/" +
                                 std::to_string(rows.getColumn(3).getInt()));
        }
        s.figures = {fit->cpuUsed(), fit->pgUsed(), fit->getWeaponDps().total(), fit->getWeaponVolley().total(),
                     fit->maxSpeed(), fit->alignTime()};
        return s;
    }

    // Submits the command, then checks undo and redo against the fit before and after it.
    void step(const std::string& name, int fitID, std::unique_ptr<Command> command, const std::vector<Change>& onDo,
              const std::vector<Change>& onUndo) {
        SCOPED_TRACE(name);
        auto& processor = getCommandProcessor(fitID);
        Snapshot before = snapshot(fitID);
        bridge_->changes.clear();
        ASSERT_TRUE(processor.Submit(std::move(command)));
        Snapshot after = snapshot(fitID);
        EXPECT_NE(before, after);
        ASSERT_TRUE(processor.Undo());
        EXPECT_EQ(snapshot(fitID), before);
        ASSERT_TRUE(processor.Redo());
        EXPECT_EQ(snapshot(fitID), after);
        std::vector<Change> expected = onDo;
        expected.insert(expected.end(), onUndo.begin(), onUndo.end());
        expected.insert(expected.end(), onDo.begin(), onDo.end());
        EXPECT_EQ(bridge_->changes, expected);
    }

    test::ScopedRecordingUiBridge bridge_;
};

TEST_F(RifterCommands, ModuleStepsUndoAndRedoExactly) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(587);
    const int autocannon = typeID("200mm AutoCannon I");
    const int lightAutocannon = typeID("150mm Light AutoCannon I");
    const int emp = typeID("EMP S");
    dropCommandProcessor(fitID);

    std::vector<int> turrets;
    for (int i = 0; i < 3; ++i) {
        step("add turret " + std::to_string(i), fitID, std::make_unique<GuiAddLocalModuleCommand>(fitID, autocannon),
             {{{fitID}, "modadd", {autocannon}}}, {{{fitID}, "moddel", {autocannon}}});
    }
    auto fit = service.getFit(fitID);
    for (const auto& module : fit->modules)
        if (!module->isEmpty() && module->item()->ID == autocannon) turrets.push_back(*module->position());
    ASSERT_EQ(turrets.size(), 3u);
    for (int position : turrets) EXPECT_EQ(fit->modules[position]->state(), morvast::FittingModuleState::ACTIVE);

    step("load EMP S", fitID, std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, turrets, emp),
         {{{fitID}, "", {}}}, {{{fitID}, "", {}}});
    EXPECT_GT(service.getFit(fitID)->getWeaponDps().total(), 0.0);

    step("turrets online", fitID,
         std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, turrets[0], turrets, "left"), {{{fitID}, "", {}}},
         {{{fitID}, "", {}}});
    for (int position : turrets)
        EXPECT_EQ(service.getFit(fitID)->modules[position]->state(), morvast::FittingModuleState::ONLINE);

    step("replace the second turret", fitID,
         std::make_unique<GuiReplaceLocalModuleCommand>(fitID, lightAutocannon, std::vector<int>{turrets[1]}),
         {{{fitID}, "modadd", {lightAutocannon}}}, {{{fitID}, "moddel", {lightAutocannon}}});

    // The events name every item fitted before the removal, in identifier order.
    const std::vector<int> fitted{std::min(autocannon, lightAutocannon), std::max(autocannon, lightAutocannon)};
    step("remove the third turret", fitID,
         std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{turrets[2]}),
         {{{fitID}, "moddel", fitted}}, {{{fitID}, "modadd", fitted}});

    // The whole history undoes back to the empty hull.
    auto& processor = getCommandProcessor(fitID);
    EXPECT_EQ(processor.GetCommands().size(), 7u);
    while (processor.Undo()) {}
    for (const auto& module : service.getFit(fitID)->modules) EXPECT_TRUE(module->isEmpty());
    dropCommandProcessor(fitID);
}

// Replacing the Nanofiber Internal Structure II of a Rifter with a second Damage Control II is
// refused (one damage control per hull). The figures the player then reads are those of the
// fit as it is again, not those calculated while the second damage control was in place.
TEST_F(RifterCommands, RefusedReplacementLeavesTheFiguresOfTheFitAsItIs) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(587);
    const int damageControl = typeID("Damage Control II");
    const int nanofiber = typeID("Nanofiber Internal Structure II");
    dropCommandProcessor(fitID);
    auto& processor = getCommandProcessor(fitID);
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, damageControl)));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, nanofiber)));
    auto fit = service.getFit(fitID);
    int nanofiberAt = -1;
    for (const auto& module : fit->modules)
        if (!module->isEmpty() && module->item()->ID == nanofiber) nanofiberAt = *module->position();
    ASSERT_GE(nanofiberAt, 0);
    const Snapshot before = snapshot(fitID);

    EXPECT_FALSE(processor.Submit(
        std::make_unique<GuiReplaceLocalModuleCommand>(fitID, damageControl, std::vector<int>{nanofiberAt})));
    EXPECT_EQ(snapshot(fitID), before);
    ASSERT_TRUE(fit->calculated());
    const double speed = fit->ship()->getModifiedItemAttr("maxVelocity");
    const double hullEm = fit->ship()->getModifiedItemAttr("emDamageResonance");
    EXPECT_NEAR(speed, 499.594, 0.001);
    EXPECT_NEAR(hullEm, 0.402, 0.001);

    service.recalc(fit);
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), speed);
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("emDamageResonance"), hullEm);
    dropCommandProcessor(fitID);
}

// A Vexor boosted by a Claymore's Shield Command Burst I, with a Damage Control II and a
// Multispectrum Energized Membrane II. Asking the membrane's slot to become a second Damage
// Control II through the variations command is refused (one damage control per hull). The
// figures the player reads are then those of the fit as it is (what a fresh calculation gives),
// not those calculated while the second damage control was in place; the undo of the step before
// gives the figures of the fit before it, and redo those after it.
TEST_F(RifterCommands, RefusedVariationChangeLeavesTheFiguresOfTheFitAsItIs) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(typeID("Vexor"));
    const int booster = service.newFit(typeID("Claymore"));
    const int damageControl = typeID("Damage Control II");
    const int membrane = typeID("Multispectrum Energized Membrane II");
    dropCommandProcessor(fitID);
    dropCommandProcessor(booster);
    ASSERT_TRUE(getCommandProcessor(booster).Submit(
        std::make_unique<GuiAddLocalModuleCommand>(booster, typeID("Shield Command Burst I"))));
    dropCommandProcessor(booster);
    auto& processor = getCommandProcessor(fitID);
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddCommandFitsCommand>(fitID, std::vector<int>{booster})));
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, damageControl)));
    auto fit = service.getFit(fitID);
    // What a player reads of the tank: the armour's effective hit points and the shield's EM
    // resonance.
    auto tank = [&] {
        return std::vector<double>{fit->ehp().at("armor"), fit->ship()->getModifiedItemAttr("shieldEmDamageResonance"),
                                   fit->ship()->getModifiedItemAttr("armorEmDamageResonance")};
    };
    const std::vector<double> withoutMembrane = tank();
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, membrane)));
    int membraneAt = -1;
    for (const auto& module : fit->modules)
        if (!module->isEmpty() && module->item()->ID == membrane) membraneAt = *module->position();
    ASSERT_GE(membraneAt, 0);
    const Snapshot before = snapshot(fitID);
    const std::vector<double> withMembrane = tank();
    ASSERT_NE(withMembrane, withoutMembrane);

    EXPECT_FALSE(processor.Submit(
        std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{membraneAt}, damageControl)));
    EXPECT_EQ(snapshot(fitID), before);
    ASSERT_TRUE(fit->calculated());
    EXPECT_EQ(tank(), withMembrane);
    service.recalc(fit);
    EXPECT_EQ(tank(), withMembrane);

    ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(tank(), withoutMembrane);
    ASSERT_TRUE(processor.Redo());
    EXPECT_EQ(tank(), withMembrane);
    dropCommandProcessor(fitID);
}

}  // namespace
}  // namespace altrix::fitCommands

namespace altrix::fitCommands {
namespace {

// A Rifter's cargo hold (140 m3) with an Expanded Cargohold II (times 1.275: 178.5 m3) takes
// 70000 EMP S (175 m3) and says nothing; the expander changed to an Expanded Cargohold I (times
// 1.175: 164.5 m3), then taken off, tells the hold overfilled with the figures the player reads
// beside it; the undos tell it again while it lasts, and nothing once it is gone.
TEST_F(RifterCommands, AnExpanderChangedOrTakenOffTellsTheOverfilledHold) {
    auto& service = FitService::getInstance();
    const int fitID = service.newFit(587);
    dropCommandProcessor(fitID);
    auto& processor = getCommandProcessor(fitID);
    const int expanderII = typeID("Expanded Cargohold II");
    const int expanderI = typeID("Expanded Cargohold I");
    const auto emp = morvast::db::getItem(std::string_view("EMP S"));
    ASSERT_TRUE(emp);
    ASSERT_DOUBLE_EQ(emp->getAttribute("volume", 0.0), 0.0025);
    auto capacity = [&] { return service.getFit(fitID)->ship()->getModifiedItemAttr("capacity"); };
    EXPECT_DOUBLE_EQ(capacity(), 140.0);
    ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, expanderII)));
    EXPECT_NEAR(capacity(), 178.5, 1e-9);
    int position = -1;
    const auto& modules = service.getFit(fitID)->modules;
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (!modules[i]->isEmpty() && modules[i]->item()->ID == expanderII) position = static_cast<int>(i);
    ASSERT_GE(position, 0);
    auto told = [&](std::unique_ptr<Command> command) {
        const auto* gui = dynamic_cast<const GuiCommand*>(command.get());
        EXPECT_TRUE(processor.Submit(std::move(command)));
        return gui->told();
    };
    EXPECT_EQ(told(std::make_unique<GuiAddCargoCommand>(fitID, emp->ID, 70000)), "");
    EXPECT_EQ(told(std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{position}, expanderI)),
              "The cargo hold is overfilled: 175 m³ of 164.5 m³");
    EXPECT_NEAR(capacity(), 164.5, 1e-9);
    EXPECT_EQ(told(std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{position})),
              "The cargo hold is overfilled: 175 m³ of 140 m³");
    auto undone = [&] {
        EXPECT_TRUE(processor.Undo());
        return dynamic_cast<const GuiCommand*>(processor.GetCommands()[processor.doneCount()].get())->told();
    };
    EXPECT_EQ(undone(), "The cargo hold is overfilled: 175 m³ of 164.5 m³") << "the removal undone";
    EXPECT_EQ(undone(), "") << "the change of variation undone";
    EXPECT_NEAR(capacity(), 178.5, 1e-9);
    dropCommandProcessor(fitID);
}

}  // namespace
}  // namespace altrix::fitCommands
