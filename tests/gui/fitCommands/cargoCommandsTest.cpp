// Adding to a fit's cargo through the command processor: one stack per item, amounts merge,
// the stored rows follow, and undo takes back exactly what the add put in.

#include "gui/fitCommands/calc/cargo.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/fit.h"
#include "tests/gui/fitCommands/commandFixture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <map>
#include <memory>
#include <mutex>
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

TEST_F(CargoCommands, AMissingItemIsRefused) {
    EXPECT_FALSE(add(987654321, 1));
    EXPECT_TRUE(fit(fitID)->cargo.empty());
    EXPECT_FALSE(getCommandProcessor(fitID).CanUndo());
}

}  // namespace
}  // namespace altrix::fitCommands
