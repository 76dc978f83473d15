/*
 * Checks the list templates that hold a fit's modules, implants, drones, projected items and
 * characters, using small fake members in place of the real classes. The fakes carry just the
 * accessors and attribute stores the templates call, with public flags that a test flips to steer
 * acceptance. Tests drive a list, then compare the item IDs in order, the position each member
 * reports and the attribute values left behind. Members are shared pointers, so a test can still
 * inspect one after the list has dropped it.
 */
#include "morvast/effectHandlerHelpers.h"

#include "engineTestSupport.h"

#include <gtest/gtest.h>

using namespace engine_test;

namespace {

// A module as the lists see it: empty when it has no item.
struct FakeModule : HandledItem, HandledCharge {
    // Item ID 0 leaves the attribute store without base values, so a placeholder does not contain
    // maxVelocity. Other IDs start at 10.0, the base behind the expected numbers in the filter
    // test.
    FakeModule(int itemID, FittingSlot slot, bool invalid = false) : itemID_(itemID), slot_(slot), invalid(invalid) {
        if (itemID) item.setOriginal(BaseValues::fromNames({{"maxVelocity", 10.0}}));
    }
    static std::shared_ptr<FakeModule> buildEmpty(FittingSlot slot) { return std::make_shared<FakeModule>(0, slot); }

    bool isEmpty() const { return itemID_ == 0; }
    bool isInvalid() const { return invalid; }
    FittingSlot slot() const { return slot_; }
    std::optional<int> position() const { return position_; }
    void setPosition(std::optional<int> p) { position_ = p; }
    int itemID() const { return itemID_; }
    void setProjected(bool p) { projected = p; }
    bool hasProjectedEffect() const { return projectedEffect; }
    bool isExclusiveSystemEffect() const { return systemEffect; }
    std::string itemName() const { return "Module " + std::to_string(itemID_); }
    ModuleInfo describe() const {
        ModuleInfo info;
        info.itemID = itemID_;
        info.state = FittingModuleState::ACTIVE;
        return info;
    }

    // The accessor is const yet hands out a mutable store. The cast is well defined because the
    // fakes are created as non-const objects.
    ModifiedAttributeDict* itemModifiedAttributes() const override { return const_cast<ModifiedAttributeDict*>(&item); }
    // The charge store exists in each fake, but it stays hidden behind null until a test sets
    // hasCharge.
    ModifiedAttributeDict* chargeModifiedAttributes() const override {
        return hasCharge ? const_cast<ModifiedAttributeDict*>(&charge) : nullptr;
    }

    int itemID_;
    FittingSlot slot_;
    bool invalid;
    std::optional<int> position_;
    // projectedEffect starts true, so a plain fake is accepted by the projected lists; a test must
    // switch it off to see a refusal.
    bool projected = false, projectedEffect = true, systemEffect = false, hasCharge = false;
    ModifiedAttributeDict item, charge;
};
using ModPtr = std::shared_ptr<FakeModule>;

ModPtr mod(int id, FittingSlot slot, bool invalid = false) { return std::make_shared<FakeModule>(id, slot, invalid); }

// Placeholders show up as 0 in the result, so one comparison covers order, length and empty slots.
template <class L>
std::vector<int> ids(const L& list) {
    std::vector<int> out;
    for (const auto& m : list) out.push_back(m->itemID());
    return out;
}

// A member without a position fails too, since an empty optional never equals an index.
template <class L>
void expectPositionsMatchIndices(const L& list) {
    for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->position(), static_cast<int>(i)) << i;
}

class ModuleListTest : public ::testing::Test {
protected:
    // Each test starts from IDs {1, 0, 0}: a high module at index 0 and low placeholders at 1 and
    // 2. The expected indices below build on this layout.
    void SetUp() override {
        installTestDefinitions();
        list.appendIgnoreEmpty(mod(1, FittingSlot::HIGH));
        list.appendIgnoreEmpty(mod(0, FittingSlot::LOW));
        list.appendIgnoreEmpty(mod(0, FittingSlot::LOW));
    }
    // The attribute table is a singleton that outlives the test, so it is invalidated to keep
    // these definitions from reaching later tests.
    void TearDown() override { AttributeTable::instance().invalidate(); }
    HandledModuleList<FakeModule> list;
};

TEST_F(ModuleListTest, AppendFillsLowestPlaceholderOfItsSlot) {
    auto low = mod(2, FittingSlot::LOW);
    // Held here so that its position can be checked once the list has let go of it.
    auto placeholder = list[1];
    list.append(low);
    EXPECT_EQ(ids(list), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(low->position(), 1);
    EXPECT_EQ(placeholder->position(), std::nullopt);
    // No placeholder of the slot: appended at the end.
    auto med = mod(3, FittingSlot::MED);
    list.append(med);
    EXPECT_EQ(ids(list), (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(med->position(), 3);
    expectPositionsMatchIndices(list);
}

TEST_F(ModuleListTest, InvalidModulesNeverStay) {
    auto bad = mod(9, FittingSlot::LOW, true);
    list.append(bad);  // into a placeholder: a fresh placeholder takes its place
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(bad->position(), std::nullopt);
    list.append(mod(8, FittingSlot::MED, true));  // at the end: removed again
    // A refused insert must also undo the shift it caused, or module 1 would end up at index 1.
    list.insert(0, mod(7, FittingSlot::HIGH, true));
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 0}));
    // Replacing differs from appending into a placeholder: on refusal the very same module
    // returns, so the pointer is compared, and its position must be 0 again.
    auto old = list[0];
    list.replace(0, mod(6, FittingSlot::HIGH, true));
    EXPECT_EQ(list[0], old);
    EXPECT_EQ(old->position(), 0);
    expectPositionsMatchIndices(list);
}

TEST_F(ModuleListTest, InsertAndRemoveRenumber) {
    auto first = mod(5, FittingSlot::MED);
    list.insert(0, first);
    // Insert does not use up a placeholder; the list grows to four and the others move up by one.
    EXPECT_EQ(ids(list), (std::vector<int>{5, 1, 0, 0}));
    expectPositionsMatchIndices(list);
    EXPECT_TRUE(list.remove(first));
    EXPECT_EQ(first->position(), std::nullopt);
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 0}));
    expectPositionsMatchIndices(list);
    EXPECT_FALSE(list.remove(first));
}

TEST_F(ModuleListTest, ReplaceAndFree) {
    auto replacement = mod(4, FittingSlot::HIGH);
    auto old = list[0];
    list.replace(0, replacement);
    list.replace(7, mod(5, FittingSlot::HIGH));  // outside the list: nothing
    EXPECT_EQ(ids(list), (std::vector<int>{4, 0, 0}));
    EXPECT_EQ(old->position(), std::nullopt);
    // Unlike remove, free keeps the length: an empty module of the same slot takes the place, so
    // later indices do not move.
    list.free(0);
    EXPECT_TRUE(list[0]->isEmpty());
    EXPECT_EQ(list[0]->slot(), FittingSlot::HIGH);
    EXPECT_EQ(replacement->position(), std::nullopt);
    auto placeholder = list[1];
    list.free(1);  // a placeholder is left alone
    EXPECT_EQ(list[1], placeholder);
    expectPositionsMatchIndices(list);
}

TEST_F(ModuleListTest, ReplaceRackPosition) {
    auto second = mod(2, FittingSlot::LOW);
    // Rack positions count from 0 within the module's own slot type. The low slots sit at indices
    // 1 and 2, so rack position 1 means index 2.
    list.replaceRackPosition(1, second);  // the second low slot
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 2}));
    auto third = mod(3, FittingSlot::LOW);
    list.replaceRackPosition(2, third);  // only two low slots: appended
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 2, 3}));
    list.replaceRackPosition(1, mod(0, FittingSlot::LOW));  // an empty module clears the target
    EXPECT_EQ(ids(list), (std::vector<int>{1, 0, 0, 3}));
    EXPECT_EQ(second->position(), std::nullopt);
    // The earlier append made index 3 a third low slot, so rack position 2 now exists and points
    // at module 3.
    list.replaceRackPosition(2, mod(9, FittingSlot::LOW, true));  // invalid: the old one goes back
    EXPECT_EQ(list[3], third);
    list.replaceRackPosition(0, mod(9, FittingSlot::LOW, true));  // invalid over a placeholder
    EXPECT_TRUE(list[1]->isEmpty());
    expectPositionsMatchIndices(list);
}

TEST_F(ModuleListTest, FilteredOperationsSkipEmptyAndAbsent) {
    // Fills index 1 and leaves index 2 empty, so two of the three members may reach a filter.
    list.append(mod(2, FittingSlot::LOW));
    list[0]->hasCharge = true;
    list[0]->charge.setOriginal(BaseValues::fromNames({{"maxVelocity", 1.0}}));
    // A filter that reads the item would fail on placeholders; they are passed over.
    int calls = 0;
    auto byItem = [&](const FakeModule& m) {
        // Counted before the throw, so a visit to a placeholder would show in the total even if
        // the exception were swallowed.
        ++calls;
        if (m.isEmpty()) throw std::logic_error("filter saw an empty slot");
        return true;
    };
    list.filteredItemBoost(byItem, "maxVelocity", 50);
    EXPECT_EQ(calls, 2);
    EXPECT_DOUBLE_EQ(*list[0]->item.get("maxVelocity"), 15.0);
    EXPECT_DOUBLE_EQ(*list[1]->item.get("maxVelocity"), 15.0);
    EXPECT_FALSE(list[2]->item.contains("maxVelocity"));
    // Members whose filter meets an absent value, or without a charge, are passed over.
    list.filteredItemIncrease([](const FakeModule& m) -> bool {
        if (m.itemID() == 1) throw AbsentValueError("no group");
        return true;
    }, "maxVelocity", 1.0);
    EXPECT_DOUBLE_EQ(*list[0]->item.get("maxVelocity"), 15.0);
    // The increase was requested after the 50 percent boost but counts before it: (10 + 1) * 1.5 =
    // 16.5, not 10 * 1.5 + 1 = 16.
    EXPECT_DOUBLE_EQ(*list[1]->item.get("maxVelocity"), (10.0 + 1.0) * 1.5);
    list.filteredChargeMultiply([](const FakeModule&) { return true; }, "maxVelocity", 3.0);
    EXPECT_DOUBLE_EQ(*list[0]->charge.get("maxVelocity"), 3.0);
    // A forced value wins over the increase and boost already recorded, giving 99 instead of 16.5.
    list.filteredItemForce([](const FakeModule& m) { return m.itemID() == 2; }, "maxVelocity", 99);
    // The items have no cpu of their own, so the pre-assigned 4 serves as the base. The multiply
    // by no value that follows must leave it at 4.
    list.filteredItemPreAssign([](const FakeModule&) { return true; }, "cpu", 4);
    list.filteredItemMultiply([](const FakeModule&) { return true; }, "cpu", std::nullopt);
    EXPECT_DOUBLE_EQ(*list[1]->item.get("maxVelocity"), 99.0);
    EXPECT_DOUBLE_EQ(*list[0]->item.get("cpu"), 4.0);
}

// Charge operations on members without a charge store do nothing.
struct FakeImplant : HandledItem {
    FakeImplant(int id, std::optional<int> slot, bool invalid = false) : id(id), slot_(slot), invalid(invalid) {}
    bool isInvalid() const { return invalid; }
    std::optional<int> slot() const { return slot_; }
    std::string itemName() const { return "Implant " + std::to_string(id); }
    void setItemID(int v) { id = v; }
    int itemID() const { return id; }
    ImplantInfo describe() const { return ImplantInfo{id, active}; }
    ModifiedAttributeDict* itemModifiedAttributes() const override { return const_cast<ModifiedAttributeDict*>(&attrs); }
    int id;
    std::optional<int> slot_;
    bool invalid;
    bool active = false;
    ModifiedAttributeDict attrs;
};

TEST(ImplantListTest, OnePerSlotAndMakeRoom) {
    HandledImplantList<FakeImplant> list;
    list.append(std::make_shared<FakeImplant>(1, 1));
    list.append(std::make_shared<FakeImplant>(2, 2));
    auto newcomer = std::make_shared<FakeImplant>(3, 1);
    list.append(newcomer);  // slot taken: not kept
    list.append(std::make_shared<FakeImplant>(4, 5, true));  // invalid: not kept
    EXPECT_EQ(ids(list), (std::vector<int>{1, 2}));
    auto old = list[0];
    auto [index, info] = list.makeRoom(*newcomer);
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(info);
    // The description still says 1 while the displaced implant itself now reports 0, so it has to
    // be taken before the identifier is cleared.
    EXPECT_EQ(info->itemID, 1);
    EXPECT_EQ(info->state, std::optional<bool>(false));
    EXPECT_EQ(old->itemID(), 0);  // the displaced implant's item identifier is cleared
    list.append(newcomer);
    // The newcomer goes to the end, not to the index that makeRoom returned.
    EXPECT_EQ(ids(list), (std::vector<int>{2, 3}));
    // Slot 7 is free, so nothing is displaced and both halves of the result are empty.
    auto nothing = list.makeRoom(FakeImplant(5, 7));
    EXPECT_EQ(nothing.first, std::nullopt);
    EXPECT_EQ(nothing.second, std::nullopt);
    // Charge operations on a list of members without charges change nothing.
    list.filteredChargeBoost([](const FakeImplant&) { return true; }, "maxVelocity", 10);
    EXPECT_TRUE(list[0]->attrs.iterAfflictions().empty());
}

TEST(DroneListTest, FindAndInvalid) {
    HandledDroneCargoList<FakeModule> drones;
    drones.append(mod(10, FittingSlot::LOW));
    drones.append(mod(11, FittingSlot::LOW));
    drones.append(mod(10, FittingSlot::MED));
    drones.insert(0, mod(12, FittingSlot::LOW, true));
    drones.append(mod(13, FittingSlot::LOW, true));
    EXPECT_EQ(ids(drones), (std::vector<int>{10, 11, 10}));
    // Duplicate IDs are allowed here, even across slots: find returns both, while findFirst gives
    // the one at the lowest index.
    EXPECT_EQ(drones.find(10).size(), 2u);
    EXPECT_EQ(drones.findFirst(10), drones[0]);
    EXPECT_EQ(drones.findFirst(99), nullptr);
}

TEST(ProjectedListsTest, OnlyProjectableMembersStay) {
    HandledProjectedModList<FakeModule> mods;
    auto keeps = mod(1, FittingSlot::MED);
    auto noEffect = mod(2, FittingSlot::MED);
    noEffect->projectedEffect = false;
    auto system = mod(3, FittingSlot::SYSTEM);
    system->projectedEffect = false;
    // Being a system effect is enough to stay, even without a projected effect.
    system->systemEffect = true;
    mods.append(keeps);
    mods.append(noEffect);
    mods.append(system);
    EXPECT_EQ(ids(mods), (std::vector<int>{1, 3}));
    EXPECT_TRUE(noEffect->projected);  // a refused module keeps its flag
    EXPECT_EQ(mods.currentSystemEffect(), system);

    auto other = mod(4, FittingSlot::SYSTEM);
    other->systemEffect = true;
    // A module that is no system effect displaces nothing; only another system effect pushes out
    // the current one.
    EXPECT_EQ(mods.makeRoom(*keeps).first, std::nullopt);
    auto [index, info] = mods.makeRoom(*other);
    EXPECT_EQ(index, 1u);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->itemID, 3);
    // makeRoom only removes module 3; the newcomer still has to be appended by the caller.
    EXPECT_EQ(ids(mods), (std::vector<int>{1}));

    HandledProjectedDroneList<FakeModule> drones;
    auto drone = mod(5, FittingSlot::LOW);
    auto inert = mod(6, FittingSlot::LOW);
    inert->projectedEffect = false;
    drones.append(drone);
    drones.append(inert);
    EXPECT_EQ(ids(drones), (std::vector<int>{5}));
    EXPECT_TRUE(drone->projected);
    EXPECT_FALSE(inert->projected);  // a refused drone has its flag cleared
}

struct FakeSso {
    std::string clientHash;
    int id;
    std::string client() const { return clientHash; }
    std::string repr() const { return "<SsoCharacter(" + std::to_string(id) + ")>"; }
};

TEST(SsoCharacterListTest, SameClientReplaces) {
    HandledSsoCharacterList<FakeSso> list;
    list.append(std::make_shared<FakeSso>(FakeSso{"a", 1}));
    list.append(std::make_shared<FakeSso>(FakeSso{"b", 2}));
    // Shares client "a" with the first entry, which is dropped. The new one joins at the end, so
    // the IDs read 2, 3.
    list.append(std::make_shared<FakeSso>(FakeSso{"a", 3}));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->id, 2);
    EXPECT_EQ(list[1]->id, 3);
}

}  // namespace
