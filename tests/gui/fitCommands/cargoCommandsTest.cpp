// Adding to a fit's cargo through the command processor: one stack per item, amounts merge,
// the stored rows follow, and undo takes back exactly what the add put in. An overfilled cargo
// hold is told after whatever command, undo or redo leaves it so, and not once it is gone.

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/cargoHold.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/moves.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/module.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace altrix::fitCommands {
namespace {

using namespace test::cmdfixture;

class CargoCommands : public test::FitCommandsFixture {
protected:
    void SetUp() override {
        FitCommandsFixture::SetUp();
        fitID = newFit(kFrigate);
    }

    // Item -> amount as the fit holds it, and as the saved data holds it after the commit.
    std::map<int, std::int64_t> held() {
        std::map<int, std::int64_t> out;
        for (const auto& c : fit(fitID)->cargo) out[c->itemID()] += c->amount;
        return out;
    }
    std::map<int, std::int64_t> stored() {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement query(morvast::db::saveddata_session().db(), "SELECT itemID, amount FROM cargo WHERE fitID = ?");
        query.bind(1, fitID);
        std::map<int, std::int64_t> out;
        while (query.executeStep()) out[query.getColumn(0).getInt()] += query.getColumn(1).getInt64();
        return out;
    }
    bool add(int itemID, std::int64_t amount) {
        return getCommandProcessor(fitID).Submit(std::make_unique<GuiAddCargoCommand>(fitID, itemID, amount));
    }

    int fitID = 0;
};

TEST_F(CargoCommands, AddsMergeIntoOneStackAndUndoTakesBackEachAdd) {
    using Held = std::map<int, std::int64_t>;
    ASSERT_TRUE(add(kEmpS, 1));
    ASSERT_TRUE(add(kEmpS, 100));
    ASSERT_TRUE(add(kDrone, 10));
    EXPECT_EQ(held(), (Held{{kEmpS, 101}, {kDrone, 10}}));
    EXPECT_EQ(fit(fitID)->cargo.size(), 2u) << "one stack per item";
    EXPECT_EQ(stored(), held());

    auto& history = getCommandProcessor(fitID);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(held(), (Held{{kEmpS, 101}}));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(held(), (Held{{kEmpS, 1}}));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(held(), Held{});
    EXPECT_EQ(stored(), Held{}) << "the emptied stack leaves the saved data too";
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(held(), (Held{{kEmpS, 1}}));
}

TEST_F(CargoCommands, RemovalTakesAtMostTheStackAndItsUndoAddsThatBack) {
    ASSERT_TRUE(add(kEmpS, 5));
    CalcRemoveCargoCommand some(fitID, CargoInfo{kEmpS, 3});
    ASSERT_TRUE(some.Do());
    EXPECT_EQ(some.savedRemovedAmount, 3);
    CalcRemoveCargoCommand all(fitID, CargoInfo{kEmpS, CalcRemoveCargoCommand::kAll});
    ASSERT_TRUE(all.Do());
    EXPECT_EQ(all.savedRemovedAmount, 2);
    EXPECT_TRUE(fit(fitID)->cargo.empty());
    EXPECT_FALSE(CalcRemoveCargoCommand(fitID, CargoInfo{kEmpS, 1}).Do()) << "no stack: refused";
    ASSERT_TRUE(all.Undo());
    ASSERT_EQ(fit(fitID)->cargo.size(), 1u);
    EXPECT_EQ(fit(fitID)->cargo[0]->amount, 2);
}

// The items of the cargo list in its order.
std::vector<int> order(const morvast::Fit& fit) {
    std::vector<int> out;
    for (const auto& c : fit.cargo) out.push_back(c->itemID());
    return out;
}

// Undo of a removal puts each dropped stack back where it stood, whether the player removed it
// or set its amount to 0, alone or with others; a stack only lessened keeps its place.
TEST_F(CargoCommands, UndoOfARemovalPutsTheStackBackWhereItStood) {
    ASSERT_TRUE(add(kEmpS, 5));
    ASSERT_TRUE(add(kDrone, 3));
    ASSERT_TRUE(add(kImplant, 2));
    ASSERT_TRUE(add(kHeavyDrone, 1));
    const std::vector<int> start{kEmpS, kDrone, kImplant, kHeavyDrone};
    ASSERT_EQ(order(*fit(fitID)), start);
    auto& history = getCommandProcessor(fitID);
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Command>()> command;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"the first", [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kEmpS}); },
         {kDrone, kImplant, kHeavyDrone}},
        {"one in the middle",
         [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kImplant}); },
         {kEmpS, kDrone, kHeavyDrone}},
        {"two at once",
         [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kDrone, kEmpS}); },
         {kImplant, kHeavyDrone}},
        {"amount 0",
         [&] { return std::make_unique<GuiChangeCargosAmountCommand>(fitID, std::vector<int>{kDrone}, 0); },
         {kEmpS, kImplant, kHeavyDrone}},
        {"the last", [&] { return std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{kHeavyDrone}); },
         {kEmpS, kDrone, kImplant}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(history.Submit(c.command()));
        EXPECT_EQ(order(*fit(fitID)), c.after);
        ASSERT_TRUE(history.Undo());
        EXPECT_EQ(order(*fit(fitID)), start);
        EXPECT_EQ(held(), (std::map<int, std::int64_t>{{kEmpS, 5}, {kDrone, 3}, {kImplant, 2}, {kHeavyDrone, 1}}));
        ASSERT_TRUE(history.Redo());
        EXPECT_EQ(order(*fit(fitID)), c.after);
        ASSERT_TRUE(history.Undo());
    }
    // Part of a stack taken away and given back: it never left its place.
    CalcRemoveCargoCommand some(fitID, CargoInfo{kDrone, 1});
    ASSERT_TRUE(some.Do());
    ASSERT_TRUE(some.Undo());
    EXPECT_EQ(order(*fit(fitID)), start);
}

// A stack the cargo hold cannot take (5 m3: 500 of the 0.01 m3 charge) is told, as a drone
// stack beyond the drone bay is, whichever command made it that large; one that fits says nothing.
TEST_F(CargoCommands, AStackBeyondTheCargoHoldIsTold) {
    const std::string charge = "Test EMP S: the cargo hold holds at most ";
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::int64_t>> before;  // added first, one command each
        std::function<std::unique_ptr<Command>(int fitID)> command;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"an add that just fills the hold", {}, [](int id) { return std::make_unique<GuiAddCargoCommand>(id, kEmpS, 500); }, ""},
        {"an add of one more", {{kEmpS, 500}},
         [](int id) { return std::make_unique<GuiAddCargoCommand>(id, kEmpS, 1); },
         charge + "500 of them; the stack of 501 overfills it"},
        {"an add far beyond the hold", {},
         [](int id) { return std::make_unique<GuiAddCargoCommand>(id, kEmpS, 999999); },
         charge + "500 of them; the stack of 999999 overfills it"},
        {"an add into a hold the other stacks fill", {{kDrone, 1}},
         [](int id) { return std::make_unique<GuiAddCargoCommand>(id, kEmpS, 1); },
         charge + "0 of them; the stack of 1 overfills it"},
        {"a change of amount", {{kEmpS, 10}},
         [](int id) { return std::make_unique<GuiChangeCargosAmountCommand>(id, std::vector<int>{kEmpS}, 999999); },
         charge + "500 of them; the stack of 999999 overfills it"},
        {"a change of two stacks, each told", {{kEmpS, 10}, {kDrone, 1}},
         [](int id) { return std::make_unique<GuiChangeCargosAmountCommand>(id, std::vector<int>{kEmpS, kDrone}, 300); },
         charge + "0 of them; the stack of 300 overfills it\n"
                  "Test Drone: the cargo hold holds at most 0 of them; the stack of 300 overfills it"},
        {"a change that fits", {{kEmpS, 10}},
         [](int id) { return std::make_unique<GuiChangeCargosAmountCommand>(id, std::vector<int>{kEmpS}, 400); }, ""},
        {"a pasted list", {},
         [](int id) {
             return std::make_unique<GuiImportCargosCommand>(
                 id, std::vector<ImportedItem>{{kEmpS, 400, {}}, {kEmpS, 200, {}}});
         },
         charge + "500 of them; the stack of 600 overfills it"},
        {"a change to a larger variation", {{kEmpS, 2}},
         [](int id) { return std::make_unique<GuiChangeCargoMetasCommand>(id, std::vector<int>{kEmpS}, kDrone); },
         "Test Drone: the cargo hold holds at most 1 of them; the stack of 2 overfills it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = newFit(kFrigate);
        for (const auto& [itemID, amount] : c.before)
            ASSERT_TRUE(getCommandProcessor(id).Submit(std::make_unique<GuiAddCargoCommand>(id, itemID, amount)));
        std::unique_ptr<Command> refused;
        auto command = c.command(id);
        const auto* gui = dynamic_cast<const GuiCommand*>(command.get());
        ASSERT_TRUE(getCommandProcessor(id).Submit(std::move(command), refused));
        EXPECT_EQ(gui->told(), c.told);
        // Taken back and done again, it is told again.
        ASSERT_TRUE(getCommandProcessor(id).Undo());
        ASSERT_TRUE(getCommandProcessor(id).Redo());
        EXPECT_EQ(gui->told(), c.told);
    }
}

// The fit's cargo hold after every command, undo and redo that leaves it overfilled, whichever
// command made it so: a stack the command made larger is named; a hold overfilled otherwise
// (its capacity fell: an expander taken off, replaced, changed to a weaker variation; or a
// command of something else) tells what it holds against what it takes. A step that leaves the
// hold within its capacity tells nothing of it. The frigate's hold is 5 m3; the expander
// doubles it, the weaker one multiplies it by 1.5; drones and expanders are 5 m3 each.
TEST_F(CargoCommands, AnOverfilledHoldIsToldAfterEveryCommandUndoAndRedo) {
    auto positionOf = [&](int id, int itemID) {
        const auto& mods = fit(id)->modules;
        for (std::size_t i = 0; i < mods.size(); ++i)
            if (!mods[i]->isEmpty() && mods[i]->item()->ID == itemID) return static_cast<int>(i);
        ADD_FAILURE() << "no module " << itemID;
        return -1;
    };
    auto addModule = [](int id, int itemID) -> std::unique_ptr<Command> {
        return std::make_unique<GuiAddLocalModuleCommand>(id, itemID);
    };
    auto addCargo = [](int itemID, std::int64_t amount) {
        return [itemID, amount](int id) -> std::unique_ptr<Command> {
            return std::make_unique<GuiAddCargoCommand>(id, itemID, amount);
        };
    };
    const std::string empBeyond = "Test EMP S: the cargo hold holds at most 500 of them; the stack of 999999 overfills it";
    const std::string expanderBeyond =
        "Test Expanded Cargohold: the cargo hold holds at most 0 of them; the stack of 1 overfills it";
    const std::string tenOfFive = "The cargo hold is overfilled: 10 m³ of 5 m³";
    struct Case {
        const char* what;
        std::vector<std::function<std::unique_ptr<Command>(int fitID)>> before;
        std::function<std::unique_ptr<Command>(int fitID)> command;
        std::string afterDo, afterUndo;  // a redo tells as the Do did
    };
    const auto expanderAndTwoDrones = std::vector<std::function<std::unique_ptr<Command>(int)>>{
        [&](int id) { return addModule(id, kCargoExpander); }, addCargo(kDrone, 2)};
    const auto expanderAndCharges = std::vector<std::function<std::unique_ptr<Command>(int)>>{
        [&](int id) { return addModule(id, kCargoExpander); }, addCargo(kEmpS, 600)};
    const std::vector<Case> cases = {
        {"an add far beyond the hold", {}, addCargo(kEmpS, 999999), empBeyond, ""},
        {"a change of amount that brings the stack back within the hold", {addCargo(kEmpS, 999999)},
         [](int id) { return std::make_unique<GuiChangeCargosAmountCommand>(id, std::vector<int>{kEmpS}, 10); }, "",
         empBeyond},
        {"a removal of the stack", {addCargo(kEmpS, 999999)},
         [](int id) { return std::make_unique<GuiRemoveCargosCommand>(id, std::vector<int>{kEmpS}); }, "", empBeyond},
        {"the expander removed", expanderAndTwoDrones,
         [&](int id) {
             return std::make_unique<GuiRemoveLocalModuleCommand>(id, std::vector<int>{positionOf(id, kCargoExpander)});
         },
         tenOfFive, ""},
        {"the expander replaced by another module", expanderAndTwoDrones,
         [&](int id) {
             return std::make_unique<GuiReplaceLocalModuleCommand>(id, kDamageControl,
                                                                   std::vector<int>{positionOf(id, kCargoExpander)});
         },
         tenOfFive, ""},
        {"the expander changed to a weaker variation", expanderAndTwoDrones,
         [&](int id) {
             return std::make_unique<GuiChangeLocalModuleMetasCommand>(
                 id, std::vector<int>{positionOf(id, kCargoExpander)}, kWeakCargoExpander);
         },
         "The cargo hold is overfilled: 10 m³ of 7.5 m³", ""},
        {"a weaker variation that still holds it all",
         {[&](int id) { return addModule(id, kCargoExpander); }, addCargo(kEmpS, 250), addCargo(kDrone, 1)},
         [&](int id) {
             return std::make_unique<GuiChangeLocalModuleMetasCommand>(
                 id, std::vector<int>{positionOf(id, kCargoExpander)}, kWeakCargoExpander);
         },
         "", ""},
        {"the expander moved into the cargo", expanderAndCharges,
         [&](int id) {
             return std::make_unique<GuiLocalModuleToCargoCommand>(id, positionOf(id, kCargoExpander), std::nullopt,
                                                                   false);
         },
         expanderBeyond, ""},
        {"the expander copied into the cargo", expanderAndCharges,
         [&](int id) {
             return std::make_unique<GuiLocalModuleToCargoCommand>(id, positionOf(id, kCargoExpander), std::nullopt,
                                                                   true);
         },
         expanderBeyond, ""},
        {"the expander moved into the cargo with its like", expanderAndCharges,
         [&](int id) {
             return std::make_unique<GuiBatchLocalModuleToCargoCommand>(id, positionOf(id, kCargoExpander), false);
         },
         expanderBeyond, ""},
        {"a module of another kind fitted to an overfilled hull", {addCargo(kDrone, 2)},
         [&](int id) { return addModule(id, kAutoCannon); }, tenOfFive, tenOfFive},
        {"an expander that makes room", {addCargo(kDrone, 2)}, [&](int id) { return addModule(id, kCargoExpander); }, "",
         tenOfFive},
        {"several stacks over a hold that shrank",
         {[&](int id) { return addModule(id, kCargoExpander); }, addCargo(kEmpS, 250), addCargo(kDrone, 1)},
         [&](int id) {
             return std::make_unique<GuiRemoveLocalModuleCommand>(id, std::vector<int>{positionOf(id, kCargoExpander)});
         },
         "The cargo hold is overfilled: 7.5 m³ of 5 m³", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int id = newFit(kFrigate);
        for (const auto& step : c.before) ASSERT_TRUE(getCommandProcessor(id).Submit(step(id)));
        auto command = c.command(id);
        const auto* gui = dynamic_cast<const GuiCommand*>(command.get());
        ASSERT_TRUE(getCommandProcessor(id).Submit(std::move(command)));
        EXPECT_EQ(gui->told(), c.afterDo);
        EXPECT_EQ(gui->toldHoldOverfilled(), !c.afterDo.empty());
        ASSERT_TRUE(getCommandProcessor(id).Undo());
        EXPECT_EQ(gui->told(), c.afterUndo) << "undone";
        EXPECT_EQ(gui->toldHoldOverfilled(), !c.afterUndo.empty()) << "undone";
        ASSERT_TRUE(getCommandProcessor(id).Redo());
        EXPECT_EQ(gui->told(), c.afterDo) << "redone";
        EXPECT_EQ(gui->toldHoldOverfilled(), !c.afterDo.empty()) << "redone";
    }
}

// The volumes of the line: two decimals at most, thousands grouped; more decimals only where two
// would show an overfilled hold as full.
TEST(CargoHoldText, VolumesReadAsThePlayerWritesThem) {
    const std::pair<double, const char*> cases[] = {
        {5, "5"}, {7.5, "7.5"}, {10.004, "10"}, {10.005, "10.01"}, {1234.5, "1,234.5"},
        {9999.99, "9,999.99"}, {1234567.25, "1,234,567.25"}, {0, "0"}, {0.25, "0.25"},
    };
    for (const auto& [volume, text] : cases) EXPECT_EQ(volumeText(volume), text) << volume;
    EXPECT_EQ(volumeText(5.001, 3), "5.001");
}

// Whatever came before (a random run of adds, changes and removals of stacks, expanders fitted,
// taken off, swapped and put into the cargo, undos and redos), the step just run tells the hold
// overfilled exactly when it is (judged here from the items' own volumes and the expanders'
// factors, not from the program's figures), each stack it names with the right figures, and
// the line of the hold with what it holds against what it takes.
TEST_F(CargoCommands, TheHoldIsToldWheneverItIsOverfilledWhateverCameBefore) {
    const std::map<int, double> volume = {{kEmpS, 0.01}, {kDrone, 5}, {kCargoExpander, 5}, {kWeakCargoExpander, 5}};
    const std::map<int, double> factor = {{kCargoExpander, 2}, {kWeakCargoExpander, 1.5}};
    // What the last command, undo or redo said, taken as it ran: a refused command is gone
    // once its submission returns.
    struct Said {
        std::string name, told;
        bool holdOverfilled;
    };
    std::optional<Said> ran;
    onCommandRun([&](const Command& command) {
        if (const auto* said = dynamic_cast<const GuiCommand*>(&command)) {
            ran = Said{said->GetName(), said->told(), said->toldHoldOverfilled()};
        } else {
            ran.reset();
        }
    });
    struct Forget {
        ~Forget() { onCommandRun(nullptr); }
    } forget;
    auto text = [](double v) {
        char out[32];
        std::snprintf(out, sizeof out, "%.2f", v);
        std::string s = out;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    // How often the run met each kind of step, so that it shows having reached them all.
    std::map<std::string, int> met;
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        const int id = newFit(kFrigate);
        auto& history = getCommandProcessor(id);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
        auto expander = [&]() -> std::optional<std::pair<int, int>> {  // position, item
            const auto& mods = fit(id)->modules;
            for (std::size_t i = 0; i < mods.size(); ++i)
                if (!mods[i]->isEmpty() && factor.count(mods[i]->item()->ID))
                    return std::pair{static_cast<int>(i), mods[i]->item()->ID};
            return std::nullopt;
        };
        for (int step = 0; step < 80; ++step) {
            std::ostringstream trace;
            trace << "seed " << seed << " step " << step;
            SCOPED_TRACE(trace.str());
            auto stacks = cargoAmounts(*fit(id));
            std::vector<int> held;
            for (const auto& [itemID, amount] : stacks) held.push_back(itemID);
            const auto fitted = expander();
            ran.reset();
            // Undos and redos come in runs often enough for a redo to find something undone.
            const int choice = std::min(pick(12), 8);
            const char* kind = choice == 7 ? "undo" : choice == 8 ? "redo" : "command";
            switch (choice) {
                case 0:
                    history.Submit(pick(2) ? std::make_unique<GuiAddCargoCommand>(id, kEmpS, 1 + pick(400))
                                           : std::make_unique<GuiAddCargoCommand>(id, kDrone, 1));
                    break;
                case 1: {
                    if (held.empty()) continue;
                    const int itemID = held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))];
                    const std::int64_t amount = pick(4) == 0 ? 0 : 1 + pick(itemID == kEmpS ? 600 : 3);
                    history.Submit(std::make_unique<GuiChangeCargosAmountCommand>(id, std::vector<int>{itemID}, amount));
                    break;
                }
                case 2:
                    if (held.empty()) continue;
                    history.Submit(std::make_unique<GuiRemoveCargosCommand>(
                        id, std::vector<int>{held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))]}));
                    break;
                case 3:
                    if (fitted) continue;
                    history.Submit(std::make_unique<GuiAddLocalModuleCommand>(
                        id, pick(2) ? kCargoExpander : kWeakCargoExpander));
                    break;
                case 4:
                    if (!fitted) continue;
                    history.Submit(std::make_unique<GuiRemoveLocalModuleCommand>(id, std::vector<int>{fitted->first}));
                    break;
                case 5:
                    if (!fitted) continue;
                    history.Submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
                        id, std::vector<int>{fitted->first},
                        fitted->second == kCargoExpander ? kWeakCargoExpander : kCargoExpander));
                    break;
                case 6:
                    if (!fitted) continue;
                    history.Submit(
                        std::make_unique<GuiLocalModuleToCargoCommand>(id, fitted->first, std::nullopt, pick(2) == 0));
                    break;
                case 7:
                    // Several at once; the last one is judged, from the cargo as it found it.
                    for (int more = pick(3); more > 0; --more) history.Undo();
                    stacks = cargoAmounts(*fit(id));
                    ran.reset();
                    history.Undo();
                    break;
                default: history.Redo(); break;
            }
            if (!ran) continue;
            // The hold as this test reckons it.
            const auto now = cargoAmounts(*fit(id));
            const auto kept = expander();
            const double hold = 5 * (kept ? factor.at(kept->second) : 1.0);
            double used = 0;
            for (const auto& [itemID, amount] : now) used += volume.at(itemID) * static_cast<double>(amount);
            const bool over = used > hold + 1e-9;
            ASSERT_EQ(ran->holdOverfilled, over) << ran->name << ": " << ran->told << "\n" << used << " of " << hold;
            if (!over) {
                ++met[std::string(kind) + ": within the hold"];
                EXPECT_EQ(ran->told.find("cargo hold"), std::string::npos) << ran->told;
                continue;
            }
            std::vector<std::string> lines;
            std::istringstream split(ran->told);
            for (std::string line; std::getline(split, line);) lines.push_back(line);
            ASSERT_FALSE(lines.empty());
            if (lines.back().starts_with("The cargo hold is overfilled: ")) {
                ++met[std::string(kind) + ": the hold told"];
                EXPECT_EQ(lines.back(), "The cargo hold is overfilled: " + text(used) + " m³ of " + text(hold) + " m³");
                continue;
            }
            ++met[std::string(kind) + ": stacks named"];
            for (const auto& line : lines) {
                const auto colon = line.find(": the cargo hold holds at most ");
                ASSERT_NE(colon, std::string::npos) << line;
                int itemID = 0;
                for (const auto& [candidate, amount] : now)
                    if (morvast::db::getItem(candidate)->typeName == line.substr(0, colon)) itemID = candidate;
                ASSERT_NE(itemID, 0) << "names no stack of the cargo: " << line;
                const auto amount = now.at(itemID);
                const double each = volume.at(itemID);
                const auto holds = static_cast<long long>(
                    std::max(0.0, std::floor((hold - (used - each * static_cast<double>(amount))) / each + 1e-9)));
                EXPECT_EQ(line, line.substr(0, colon) + ": the cargo hold holds at most " + std::to_string(holds) +
                                    " of them; the stack of " + std::to_string(amount) + " overfills it");
                EXPECT_GT(amount, stacks.count(itemID) ? stacks.at(itemID) : 0) << "named, but the step did not add to it";
            }
        }
    }
    for (const char* kind : {"undo", "redo", "command"})
        for (const char* outcome : {": within the hold", ": the hold told", ": stacks named"})
            EXPECT_GT(met[std::string(kind) + outcome], 0) << "the run never met: " << kind << outcome;
}

TEST_F(CargoCommands, AMissingItemIsRefused) {
    EXPECT_FALSE(add(987654321, 1));
    EXPECT_TRUE(fit(fitID)->cargo.empty());
    EXPECT_FALSE(getCommandProcessor(fitID).CanUndo());
}

}  // namespace
}  // namespace altrix::fitCommands
