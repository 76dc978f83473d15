// Undo and redo of module commands on a real Rifter: three 200mm AutoCannon I with EMP S,
// state changes, a replacement and a removal. After each step, undo gives back exactly the
// fit before the step (its module records, placeholders included, what the saved-data file
// holds, and its calculated figures) and redo exactly the fit after it; the FitChanged events
// arrive in order.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/helpers.h"
#include "gui/fitCommands/gui/localModules.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/Statement.h>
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

class RifterCommands : public testing::Test {
protected:
    void SetUp() override {
        const fs::path path = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
        if (!fs::exists(path))
            GTEST_SKIP() << "No game database at " << path.string() << "; run scripts/setup-gamedata "
                         << ALTRIX_BINARY_DIR << " to build it.";
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
        morvast::config::gamedata_connectionstring = path.string();
        morvast::config::saveddata_connectionstring = (dir_.path() / "saveddata.db").string();
        morvast::db::open();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        morvast::registerEffectsOnce();
        service::SettingsProvider::resetForTests();
        service::SettingsProvider::setSaveFolder(dir_.path());
        service::Market::resetForTests();
        FitService::resetForTests();
        opened_ = true;
    }
    void TearDown() override {
        if (!opened_) return;
        FitService::resetForTests();
        service::Market::resetForTests();
        service::SettingsProvider::resetForTests();
        morvast::db::closeForTests();
        morvast::db::clearGameDataCachesForTests();
    }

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

    test::TempDir dir_{"altrix-fitcommands-rifter"};
    test::ScopedRecordingUiBridge bridge_;
    bool opened_ = false;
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

}  // namespace
}  // namespace altrix::fitCommands
