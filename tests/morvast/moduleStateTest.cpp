// Modules: construction, slot kinds and hardpoints, the state rules, clicks, group limits and
// the fitting checks.

#include "tests/morvast/moduleTestSupport.h"

#include <stdexcept>
#include <string>

namespace morvast::test {
namespace {

using State = FittingModuleState;

// An empty subclass, so that googletest reports these tests under their own suite name while the
// setup and the helpers come from ModuleFixture.
class ModuleState : public ModuleFixture {};

// Each row builds its module with no state given, so the ONLINE expected below is what a new
// module starts in, whatever its slot kind.
TEST_F(ModuleState, ConstructionSlotsAndHardpoints) {
    struct Case {
        int typeID;
        // Has to be asked before slot(): the row for kUnslotted expects SYSTEM from slot()
        // although the module has no slot, the same answer as for the real system effect kBeacon.
        // The slot alone cannot tell the two apart.
        bool hasSlot;
        FittingSlot slot;
        FittingHardpoint hardpoint;
    };
    const Case cases[] = {
        {ids::kAutoCannon, true, FittingSlot::HIGH, FittingHardpoint::TURRET},
        {ids::kLauncher, true, FittingSlot::HIGH, FittingHardpoint::MISSILE},
        {ids::kDamageControl, true, FittingSlot::LOW, FittingHardpoint::NONE},
        {ids::kShieldBooster, true, FittingSlot::MED, FittingHardpoint::NONE},
        {ids::kSmallRig, true, FittingSlot::RIG, FittingHardpoint::NONE},
        {ids::kSubsystemA, true, FittingSlot::SUBSYSTEM, FittingHardpoint::NONE},
        {ids::kServiceModule, true, FittingSlot::SERVICE, FittingHardpoint::NONE},
        {ids::kBeacon, true, FittingSlot::SYSTEM, FittingHardpoint::NONE},
        {ids::kUnslotted, false, FittingSlot::SYSTEM, FittingHardpoint::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeID);
        auto m = module(c.typeID);
        EXPECT_EQ(m->hasSlot(), c.hasSlot);
        EXPECT_EQ(m->slot(), c.slot);
        EXPECT_EQ(m->hardpoint(), c.hardpoint);
        EXPECT_EQ(m->state(), State::ONLINE);
        EXPECT_FALSE(m->isInvalid());
    }
    // These ids are known to the database but are not modules. The constructor itself must throw,
    // so that no Module ever exists around such an item.
    for (int refused : {ids::kEmpS, ids::kQuantumCore, ids::kFrigate, ids::kDrone}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(Module(db::getItem(refused)), std::invalid_argument);
    }
    // A placeholder holds a slot without an item. Empty and invalid are separate answers: it is
    // the first but not the second, and hardpoint() must still give NONE instead of relying on an
    // item.
    auto placeholder = Module::buildEmpty(FittingSlot::MED);
    EXPECT_TRUE(placeholder->isEmpty());
    EXPECT_FALSE(placeholder->isInvalid());
    EXPECT_EQ(placeholder->hardpoint(), FittingHardpoint::NONE);
    EXPECT_TRUE(module(ids::kSiegeModule)->isCapitalSize());
    EXPECT_FALSE(module(ids::kDamageControl)->isCapitalSize());
}

TEST_F(ModuleState, ValidStatesOfTheModuleAlone) {
    struct Case {
        int typeID;  // 0: an empty placeholder
        // A plain int, so that values outside the enumeration can be tried. The accepted range
        // runs from -1 (offline) over 0 (online) and 1 (active) to 2 (overheated); -2 and 3 lie
        // just beyond its ends.
        int state;
        bool valid;
    };
    const Case cases[] = {
        // A passive module: no "active" effect, so neither active nor overheated.
        {ids::kDamageControl, -1, true},
        {ids::kDamageControl, 0, true},
        {ids::kDamageControl, 1, false},
        {ids::kDamageControl, 2, false},
        // Active and overheat effects.
        {ids::kShieldBooster, 1, true},
        {ids::kShieldBooster, 2, true},
        // Active but no overheat effect.
        {ids::kMiner, 1, true},
        {ids::kMiner, 2, false},
        // System effects stay at most online.
        {ids::kBeacon, 0, true},
        {ids::kBeacon, 1, false},
        // Out of range.
        {ids::kShieldBooster, -2, false},
        {ids::kShieldBooster, 3, false},
        {0, 0, true},
        {0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.typeID) + " state " + std::to_string(c.state));
        auto m = c.typeID ? module(c.typeID) : Module::buildEmpty(FittingSlot::LOW);
        EXPECT_EQ(m->isValidState(c.state), c.valid);
    }

    // The table above accepts state 1 for this same item, so the refusal here can only come from
    // the attribute set on this one module. Overheating goes with it: getMaxState falls from
    // OVERHEATED to ONLINE, not just by one step.
    auto blocked = module(ids::kShieldBooster);
    blocked->itemModifiedAttributes()->assign("activationBlocked", 1);
    EXPECT_FALSE(blocked->isValidState(State::ACTIVE));
    EXPECT_EQ(blocked->getMaxState(), State::ONLINE);

    // The optional argument of getMaxState is a ceiling and never raises the result. The miner
    // reaches ACTIVE by itself and ONLINE under a ceiling of ONLINE, while the passive module
    // stays at ONLINE even when OVERHEATED is allowed.
    EXPECT_EQ(module(ids::kShieldBooster)->getMaxState(), State::OVERHEATED);
    EXPECT_EQ(module(ids::kMiner)->getMaxState(), State::ACTIVE);
    EXPECT_EQ(module(ids::kMiner)->getMaxState(State::ONLINE), State::ONLINE);
    EXPECT_EQ(module(ids::kDamageControl)->getMaxState(State::OVERHEATED), State::ONLINE);
}

TEST_F(ModuleState, ClicksAndProposedStates) {
    // Plain clicks on a local activatable module go online, active, online, active.
    auto booster = module(ids::kShieldBooster, State::ONLINE);
    std::vector<State> seen;
    for (int i = 0; i < 4; ++i) {
        // getProposedState only works out the next state, so the caller has to set it. Without
        // setState each round would start from ONLINE again and give ACTIVE four times.
        booster->setState(Module::getProposedState(*booster, "left"));
        seen.push_back(booster->state());
    }
    EXPECT_EQ(seen, (std::vector<State>{State::ACTIVE, State::ONLINE, State::ACTIVE, State::ONLINE}));

    struct Case {
        const char* what;
        int typeID;  // 0: placeholder
        State current;
        const char* click;
        // A state asked for outright; {} leaves the choice to the click. In the miner's row
        // OVERHEATED is asked for and the answer is lowered to ACTIVE, the highest state that
        // module accepts, rather than refused.
        std::optional<State> proposed;
        bool projected;
        State expected;
    };
    const Case cases[] = {
        {"plain click on an online passive module", ids::kDamageControl, State::ONLINE, "left", {}, false, State::OFFLINE},
        {"plain click on an offline passive module", ids::kDamageControl, State::OFFLINE, "left", {}, false, State::ONLINE},
        {"plain click on an overheated module", ids::kShieldBooster, State::OVERHEATED, "left", {}, false, State::ACTIVE},
        {"right click without overheat", ids::kMiner, State::ONLINE, "right", {}, false, State::ACTIVE},
        {"right click on a passive module", ids::kDamageControl, State::OFFLINE, "right", {}, false, State::ONLINE},
        {"right click with overheat", ids::kShieldBooster, State::ONLINE, "right", {}, false, State::OVERHEATED},
        {"ctrl click", ids::kShieldBooster, State::ACTIVE, "ctrl", {}, false, State::OFFLINE},
        {"proposed state above what the module allows", ids::kMiner, State::ONLINE, "left", State::OVERHEATED, false,
         State::ACTIVE},
        {"placeholder", 0, State::OFFLINE, "right", {}, false, State::ONLINE},
        {"subsystem", ids::kSubsystemA, State::ONLINE, "ctrl", {}, false, State::ONLINE},
        {"projected module, offline", ids::kShieldBooster, State::OFFLINE, "left", {}, true, State::ACTIVE},
        {"projected module, active", ids::kShieldBooster, State::ACTIVE, "left", {}, true, State::OFFLINE},
        {"system effect, online", ids::kBeacon, State::ONLINE, "left", {}, true, State::OFFLINE},
        {"system effect, offline", ids::kBeacon, State::OFFLINE, "left", {}, true, State::ONLINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The current state of the placeholder row is not applied, because buildEmpty takes only a
        // slot. The expected ONLINE therefore holds for a placeholder as it is built.
        auto m = c.typeID ? module(c.typeID, c.current) : Module::buildEmpty(FittingSlot::LOW);
        // Projection changes what a plain click means, so it must be set before asking. A local
        // booster goes between online and active, a projected one between offline and active
        // without stopping at online. A system effect cannot be active and goes between offline
        // and online.
        m->setProjected(c.projected);
        EXPECT_EQ(Module::getProposedState(*m, c.click, c.proposed), c.expected);
    }
}

TEST_F(ModuleState, GroupLimitsAndProjectionTargets) {
    // maxGroupOnline 1 with two online modules of the group: each must go offline; an offline
    // one of the same group asks for nothing.
    auto fit = newFit();
    auto first = fitted(*fit, module(ids::kDamageControl, State::ONLINE));
    auto second = fitted(*fit, module(ids::kDamageControl, State::ONLINE));
    auto third = fitted(*fit, module(ids::kDamageControl, State::OFFLINE));
    // The result is the state the module has to drop to, and nullopt means that it may keep the
    // one asked about. Asking changes nothing: the second module still counts the first as online
    // and gets the same answer.
    EXPECT_EQ(first->canHaveState(State::ONLINE), State::OFFLINE);
    EXPECT_EQ(second->canHaveState(State::ONLINE), State::OFFLINE);
    EXPECT_EQ(third->canHaveState(State::OFFLINE), std::nullopt);
    // With one of the two switched off, the count is 1 against a limit of 1, so the first module
    // may stay online. The limit is reached but not exceeded.
    second->setState(State::OFFLINE);
    EXPECT_EQ(first->canHaveState(State::ONLINE), std::nullopt);

    // maxGroupActive 1 with two active modules: each keeps online at most.
    auto boosters = newFit();
    auto a = fitted(*boosters, module(ids::kShieldBooster, State::ACTIVE));
    auto b = fitted(*boosters, module(ids::kShieldBooster, State::ACTIVE));
    EXPECT_EQ(a->canHaveState(State::ACTIVE), State::ONLINE);
    EXPECT_EQ(b->canHaveState(State::ACTIVE), State::ONLINE);
    // This answers only for limits and targets. isValidState refuses state 1 for a placeholder,
    // yet nothing is asked of it here, so a caller needs both checks.
    EXPECT_EQ(Module::buildEmpty(FittingSlot::LOW)->canHaveState(State::ACTIVE), std::nullopt);

    // Projected onto hulls that refuse offensive or assistive modules.
    auto target = newFit();
    // Asked before the hull's attributes change, as the counterpart to the refusal below: the same
    // module and state pass on an unaltered target.
    EXPECT_EQ(module(ids::kWarpScrambler)->canHaveState(State::ACTIVE, target.get()), std::nullopt);
    target->ship()->itemModifiedAttributes()->assign("disallowOffensiveModifiers", 1);
    target->ship()->itemModifiedAttributes()->assign("disallowAssistance", 1);
    EXPECT_EQ(module(ids::kWarpScrambler)->canHaveState(State::ACTIVE, target.get()), State::OFFLINE);
    EXPECT_EQ(module(ids::kRemoteTrackingLink)->canHaveState(State::ACTIVE, target.get()), State::OFFLINE);
    // The booster is refused by neither attribute, so a hull that carries both still leaves it
    // alone.
    EXPECT_EQ(module(ids::kShieldBooster)->canHaveState(State::ACTIVE, target.get()), std::nullopt);
}

// Each check, and the refusal that names it: the first check that fails.
TEST_F(ModuleState, FittingChecks) {
    using R = FitRefusal;
    struct Case {
        const char* what;
        int hullID;
        std::vector<int> held;  // fitted first
        int typeID;             // then checked as a new module (or the last held one when 0)
        // When false, only the hardpoint count is skipped. The third autocannon is then accepted,
        // which also shows that the rack still had room and that the hardpoints alone had refused
        // it.
        bool hardpointLimit;
        FitRefusal refusal;
    };
    // A module already in the fit is not counted a second time against itself. Two kFrigateModule
    // fill their rack: the last of them still gets None, while a third, not yet fitted, gets
    // SlotsFull. The group limit works alike for kDamageControl. Turrets and launchers use
    // separate hardpoint counts, so two autocannons do not block a launcher.
    const Case cases[] = {
        {"a held module on a full rack", ids::kFrigate, {ids::kFrigateModule, ids::kFrigateModule}, 0, true, R::None},
        {"a new module on a full rack", ids::kFrigate, {ids::kFrigateModule, ids::kFrigateModule},
         ids::kFrigateModule, true, R::SlotsFull},
        {"maxGroupFitted reached for a new module", ids::kFrigate, {ids::kDamageControl}, ids::kDamageControl, true,
         R::GroupLimit},
        {"maxGroupFitted: the fitted one still fits", ids::kFrigate, {ids::kDamageControl}, 0, true, R::None},
        {"a capital module on a frigate", ids::kFrigate, {}, ids::kSiegeModule, true, R::CapitalSize},
        {"a capital module on a capital hull", ids::kDreadnought, {}, ids::kSiegeModule, true, R::None},
        {"a rig of the hull's size", ids::kFrigate, {}, ids::kSmallRig, true, R::None},
        {"a rig of another size", ids::kFrigate, {}, ids::kLargeRig, true, R::RigSize},
        {"a rig on a hull without rig slots", ids::kDreadnought, {}, ids::kSmallRig, true, R::SlotsFull},
        {"a second subsystem of the same kind", ids::kFrigate, {ids::kSubsystemA}, ids::kSubsystemB, true,
         R::SubsystemTaken},
        {"a subsystem of another kind", ids::kFrigate, {ids::kSubsystemA}, ids::kSubsystemC, true, R::None},
        {"an item for other hull groups", ids::kFrigate, {}, ids::kCruiserModule, true, R::Hull},
        {"an item that names this hull's type", ids::kFrigate, {}, ids::kFrigateModule, true, R::None},
        {"a structure module on a ship (which has no service slot)", ids::kFrigate, {}, ids::kServiceModule, true,
         R::SlotsFull},
        {"a structure module on a structure", ids::kCitadel, {}, ids::kServiceModule, true, R::None},
        {"a ship module on a structure", ids::kCitadel, {}, ids::kShieldBooster, true, R::Hull},
        {"turrets over the hardpoints", ids::kFrigate, {ids::kAutoCannon, ids::kAutoCannon}, ids::kAutoCannon, true,
         R::TurretHardpoints},
        {"turrets over the hardpoints, limit off", ids::kFrigate, {ids::kAutoCannon, ids::kAutoCannon},
         ids::kAutoCannon, false, R::None},
        {"a second launcher over the hardpoints", ids::kFrigate, {ids::kLauncher}, ids::kLauncher, true,
         R::LauncherHardpoints},
        {"a launcher beside the turrets that use up theirs", ids::kFrigate, {ids::kAutoCannon, ids::kAutoCannon},
         ids::kLauncher, true, R::None},
        {"a system effect as a local module", ids::kFrigate, {}, ids::kBeacon, true, R::SlotsFull},
        {"a module without slot kind", ids::kFrigate, {}, ids::kUnslotted, true, R::NoSlot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fit = newFit(c.hullID);
        std::shared_ptr<Module> last;
        // Keeps the last held module for rows whose typeID is 0. Such a row must hold at least one
        // module, or the pointer stays null and the check below dereferences it.
        for (int id : c.held) last = fitted(*fit, module(id));
        auto checked = c.typeID ? module(c.typeID) : last;
        // The checked module is not added to the fit when it is new, so the refusal is worked out
        // for a candidate. Compared as ints, a mismatch shows up as two numbers to look up in
        // FitRefusal.
        EXPECT_EQ(static_cast<int>(checked->refusal(*fit, c.hardpointLimit)), static_cast<int>(c.refusal));
        // fits() must never disagree with refusal(): it is true exactly when the refusal is None,
        // under the same hardpoint setting.
        EXPECT_EQ(checked->fits(*fit, c.hardpointLimit), c.refusal == R::None);
    }
}

TEST_F(ModuleState, IgnoredRestrictionsAreOverriddenButSlotsStillCount) {
    auto fit = newFit();
    fit->ignoreRestrictions = true;
    auto large = module(ids::kLargeRig);
    EXPECT_TRUE(large->fits(*fit));
    // Set by the call to fits() above, so it has to be read afterwards. It is true only where a
    // restriction was really passed over: the large rig has the wrong size, while the small one
    // would have fitted anyway and gets false.
    EXPECT_EQ(large->restrictionOverridden, true);
    auto small = module(ids::kSmallRig);
    EXPECT_TRUE(small->fits(*fit));
    EXPECT_EQ(small->restrictionOverridden, false);

    // This hull has no rig slots, and a missing slot is not a restriction that can be ignored. The
    // flag lifts rules about which item may go where, not the room for it.
    auto dread = newFit(ids::kDreadnought);
    dread->ignoreRestrictions = true;
    EXPECT_FALSE(module(ids::kSmallRig)->fits(*dread));

    // Every held module passes: the fit fits; one over the hardpoints does not.
    auto frigate = newFit();
    fitted(*frigate, module(ids::kAutoCannon));
    fitted(*frigate, module(ids::kAutoCannon));
    EXPECT_TRUE(frigate->fits());
    // The helper adds the module without regard to the hardpoints, which is how a fit can come to
    // hold too many. Two hardpoints less three turrets give -1: the free count is not cut off at
    // zero, so it also tells by how many the fit is over.
    fitted(*frigate, module(ids::kAutoCannon));
    EXPECT_EQ(frigate->getHardpointsFree(FittingHardpoint::TURRET), -1);
    EXPECT_FALSE(frigate->fits());
}

TEST_F(ModuleState, ModulePositionAndProjection) {
    auto fit = newFit();
    auto a = fitted(*fit, module(ids::kDamageControl));
    auto b = fitted(*fit, module(ids::kShieldBooster));
    EXPECT_EQ(a->modPosition(), 0);
    EXPECT_EQ(b->modPosition(), 1);
    EXPECT_FALSE(b->isProjected());
    auto stranger = module(ids::kShieldBooster);
    // Positions count from 0, so a module outside a fit needs nullopt to differ from the first
    // one. Naming a fit that does not hold the module gives the same answer as having no owner.
    EXPECT_EQ(stranger->modPosition(), std::nullopt);
    EXPECT_EQ(stranger->getModPosition(fit.get()), std::nullopt);
    EXPECT_FALSE(stranger->isProjected());
}

TEST_F(ModuleState, RebaseKeepsPlaceStateAndTheChargeWhenTaken) {
    auto fit = newFit();
    auto m = fitted(*fit, loaded(ids::kAutoCannon, ids::kEmpS, State::OVERHEATED));
    // Values set by hand so that each can be recognised after the item is exchanged. They belong
    // to the module's place in the fit, not to its item.
    m->ID = 42;
    m->spoolAmount = 0.5;
    m->projectionRange = 10000.0;

    m->rebase(db::getItem(ids::kAutoCannon));  // the same item: the charge stays
    ASSERT_NE(m->charge(), nullptr);
    EXPECT_EQ(m->charge()->ID, ids::kEmpS);

    m->rebase(db::getItem(ids::kPulseLaser));  // takes crystals, not EMP S
    EXPECT_EQ(m->item()->ID, ids::kPulseLaser);
    EXPECT_EQ(m->charge(), nullptr);
    EXPECT_EQ(m->state(), State::OVERHEATED);  // restored without re-validation
    EXPECT_EQ(m->ID, 42);
    EXPECT_EQ(m->modPosition(), 0);
    EXPECT_EQ(m->owner(), fit.get());
    EXPECT_EQ(m->spoolAmount, 0.5);
    EXPECT_EQ(m->projectionRange, 10000.0);
    EXPECT_EQ(m->hardpoint(), FittingHardpoint::TURRET);

    // A refused item must leave the module untouched. The check that throws has to come before the
    // old item is given up, so the pulse laser is still there afterwards.
    EXPECT_THROW(m->rebase(db::getItem(ids::kEmpS)), std::invalid_argument);
    EXPECT_EQ(m->item()->ID, ids::kPulseLaser);
}

}  // namespace
}  // namespace morvast::test
