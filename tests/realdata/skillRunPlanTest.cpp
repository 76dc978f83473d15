// A fit's skills run, from its second calculation on, only what they ran the time before, as
// long as the fit's items and the character are the same. Each case changes one of those on a
// calculated fit and compares the figures with those of a new fit calculated once.

#include "morvast/attributeTable.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "tests/realdata/realGameData.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morvast {
namespace {


class SkillRunPlanRecalc : public altrix::test::RealGameDataTest {
protected:
    static std::shared_ptr<Drone> addHammerheads(Fit& fit) {
        auto drones = std::make_shared<Drone>(db::getItem(kHammerhead));
        drones->setAmount(5);
        drones->setAmountActive(5);
        fit.addDrone(drones);
        return drones;
    }
    static std::shared_ptr<Fit> vexor(std::shared_ptr<Character> character) {
        auto fit = Fit::create(db::getItem(kVexor), "plan");
        fit->setCharacter(std::move(character));
        return fit;
    }
    static void recalc(Fit& fit) {
        fit.clear();
        fit.calculateModifiedAttributes();
    }
};

// The drone skills' lines find no drone on the first calculation; a drone added afterwards
// gets their bonuses, as on a fit that had it from the start.
TEST_F(SkillRunPlanRecalc, DroneAddedAfterTheFirstCalculation) {
    auto fit = vexor(Character::getAll5());
    fit->calculateModifiedAttributes();
    recalc(*fit);  // the second calculation runs from the plan
    auto drones = addHammerheads(*fit);
    recalc(*fit);

    auto fresh = vexor(Character::getAll5());
    auto freshDrones = addHammerheads(*fresh);
    fresh->calculateModifiedAttributes();

    ASSERT_GT(freshDrones->getDps().total(), 64.0);  // skills raise the unskilled 64
    EXPECT_DOUBLE_EQ(drones->getDps().total(), freshDrones->getDps().total());
    EXPECT_EQ(drones->maxRange(), freshDrones->maxRange());
}

// Another character on a calculated fit: its own levels apply.
TEST_F(SkillRunPlanRecalc, CharacterChangedAfterTheFirstCalculation) {
    auto fit = vexor(Character::getAll5());
    auto drones = addHammerheads(*fit);
    fit->calculateModifiedAttributes();
    recalc(*fit);
    const double all5 = drones->getDps().total();
    fit->setCharacter(Character::getAll0());
    recalc(*fit);
    EXPECT_NEAR(drones->getDps().total(), 64.0, 1e-9);
    fit->setCharacter(Character::getAll5());
    recalc(*fit);
    EXPECT_DOUBLE_EQ(drones->getDps().total(), all5);
}

// ---------------------------------------------------------------- every value, as on a new fit
//
// From a fit's third calculation on, its skills' store operations are made again from the
// record of the second. Each case changes a calculated fit (a module's state, a charge, a
// module, a drone, the character, a skill's level), recalculates it three times and compares,
// after each calculation, every attribute of every item (and what afflicts it) with a new fit
// built as the changed one and calculated once.

struct FitSetup {
    int hull;
    std::vector<std::pair<int, int>> modules;  // type, charge (0: none); all active where they can be
    std::vector<std::pair<int, int>> drones;   // type, amount
    std::vector<int> implants;
};

std::shared_ptr<Module> moduleOf(int type, int charge) {
    auto m = std::make_shared<Module>(db::getItem(type));
    if (charge) m->setCharge(db::getItem(charge));
    m->setState(m->isValidState(FittingModuleState::ACTIVE) ? FittingModuleState::ACTIVE : FittingModuleState::ONLINE);
    return m;
}

std::shared_ptr<Fit> build(const FitSetup& setup, std::shared_ptr<Character> character) {
    auto fit = Fit::create(db::getItem(setup.hull), "replay");
    fit->setCharacter(std::move(character));
    for (const auto& [type, charge] : setup.modules) fit->addModule(moduleOf(type, charge));
    for (const auto& [type, amount] : setup.drones) {
        auto d = std::make_shared<Drone>(db::getItem(type));
        d->setAmount(amount);
        d->setAmountActive(amount);
        fit->addDrone(d);
    }
    for (int implant : setup.implants) fit->addImplant(std::make_shared<Implant>(db::getItem(implant)));
    return fit;
}

// Every store of the fit, named.
std::vector<std::pair<std::string, ModifiedAttributeDict*>> storesOf(Fit& fit) {
    std::vector<std::pair<std::string, ModifiedAttributeDict*>> out{{"ship", fit.ship()->itemModifiedAttributes()}};
    auto add = [&](const std::string& name, EffectCarrier& c) {
        out.emplace_back(name, c.itemModifiedAttributes());
        out.emplace_back(name + " charge", c.chargeModifiedAttributes());
    };
    for (std::size_t i = 0; i < fit.modules.size(); ++i)
        if (fit.modules[i]) add("module " + std::to_string(i), *fit.modules[i]);
    for (std::size_t i = 0; i < fit.drones.size(); ++i) add("drone " + std::to_string(i), *fit.drones[i]);
    for (std::size_t i = 0; i < fit.appliedImplants().size(); ++i)
        add("implant " + std::to_string(i), *fit.appliedImplants()[i]);
    return out;
}

void expectSameValues(Fit& changed, Fit& fresh, const std::string& when) {
    auto a = storesOf(changed), b = storesOf(fresh);
    ASSERT_EQ(a.size(), b.size()) << when;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].first, b[i].first) << when;
        ModifiedAttributeDict* x = a[i].second;
        ModifiedAttributeDict* y = b[i].second;
        ASSERT_EQ(x == nullptr, y == nullptr) << when << ", " << a[i].first;
        if (!x) continue;
        std::set<std::uint32_t> keys;
        for (AttrKey k : x->keys()) keys.insert(k.value);
        for (AttrKey k : y->keys()) keys.insert(k.value);
        for (std::uint32_t k : keys) {
            const AttrKey key(k);
            EXPECT_EQ(x->get(key), y->get(key))
                << when << ", " << a[i].first << ": " << AttributeTable::instance().name(key);
        }
        auto afflicted = [](ModifiedAttributeDict& d) {
            std::vector<std::uint32_t> v;
            for (AttrKey k : d.iterAfflictions()) v.push_back(k.value);
            std::sort(v.begin(), v.end());
            return v;
        };
        EXPECT_EQ(afflicted(*x), afflicted(*y)) << when << ", " << a[i].first;
        // What afflicts each attribute: the afflicting item, the operation and its amounts, in order.
        auto afflictions = [](ModifiedAttributeDict& d, AttrKey key) {
            std::vector<std::tuple<std::optional<int>, int, std::optional<std::uint32_t>, double, double, bool>> v;
            for (const auto& [source, list] : d.getAfflictions(key))
                for (const Affliction& f : list)
                    v.emplace_back(f.modifier ? f.modifier->afflictorItemID() : std::nullopt, static_cast<int>(f.op),
                                   f.stackingGroup, f.amountBeforeResistance, f.amountAfterResistance, f.used);
            return v;
        };
        for (std::uint32_t k : afflicted(*x))
            EXPECT_EQ(afflictions(*x, AttrKey(k)), afflictions(*y, AttrKey(k)))
                << when << ", " << a[i].first << ": " << AttributeTable::instance().name(AttrKey(k));
    }
}

// A character of its own at 5 in every skill but the named ones.
std::shared_ptr<Character> customCharacter(std::vector<std::pair<int, int>> levels) {
    auto c = std::make_shared<Character>("replay", 5);
    for (const auto& [skill, level] : levels) c->getSkill(skill).setLevel(level);
    return c;
}

constexpr int kAutocannon = 2889, kEmpS = 185, kPhasedPlasmaS = 184, kRocketLauncher = 10631, kMjolnirRocket = 2512,
              kMwd5 = 440, kWeb = 527, kScram = 448, kSmallRepairer = 1183, kPlate200 = 20347, kDamageControl = 2048,
              kDisruptor = 3244, kGyro = 519, kSmallTrimark = 30987, kWarrior = 2488, kSmallProjectileTurret = 3302, kGunnery = 3300;
constexpr int kBlaster = 3186, kVoidL = 12791, kMwd50 = 12076, kLargeRepairer = 3540, kMembrane = 11269,
              kMagStab = 10190, kLargeTrimark = 25894;

const FitSetup kRifterSetup{kRifter,
                         {{kAutocannon, kEmpS},
                          {kAutocannon, kEmpS},
                          {kRocketLauncher, kMjolnirRocket},
                          {kMwd5, 0},
                          {kWeb, 0},
                          {kScram, 0},
                          {kSmallRepairer, 0},
                          {kPlate200, 0},
                          {kDamageControl, 0},
                          {kGyro, 0},
                          {kSmallTrimark, 0}},
                         {{kWarrior, 1}},
                         {}};
const FitSetup kMegathronSetup{kMegathron,
                            {{kBlaster, kVoidL},
                             {kBlaster, kVoidL},
                             {kMwd50, 0},
                             {kLargeRepairer, 0},
                             {kMembrane, 0},
                             {kMagStab, 0},
                             {kDamageControl, 0},
                             {kLargeTrimark, 0}},
                            {{kHammerhead, 5}},
                            {3223, 3292}};

Module& moduleOfType(Fit& fit, int type) {
    for (const auto& m : fit.modules)
        if (m && m->item() && m->item()->ID == type) return *m;
    throw std::logic_error("no such module");
}

struct ReplayCase {
    const char* name;
    const FitSetup* setup;
    std::function<std::shared_ptr<Character>()> character;
    std::function<void(Fit&)> change;
};

TEST_F(SkillRunPlanRecalc, ValuesAfterEachChangeAreThoseOfANewFit) {
    auto all5 = [] { return Character::getAll5(); };
    auto own = [] { return customCharacter({}); };
    const std::vector<ReplayCase> cases{
        {"microwarpdrive switched online", &kRifterSetup, all5,
         [](Fit& fit) { moduleOfType(fit, kMwd5).setState(FittingModuleState::ONLINE); }},
        {"repairer and web switched offline", &kRifterSetup, all5,
         [](Fit& fit) {
             moduleOfType(fit, kSmallRepairer).setState(FittingModuleState::OFFLINE);
             moduleOfType(fit, kWeb).setState(FittingModuleState::OFFLINE);
         }},
        {"another charge", &kRifterSetup, all5, [](Fit& fit) { fit.modules[0]->setCharge(db::getItem(kPhasedPlasmaS)); }},
        {"charge taken out", &kRifterSetup, all5,
         [](Fit& fit) { moduleOfType(fit, kRocketLauncher).setCharge(nullptr); }},
        {"module removed", &kRifterSetup, all5, [](Fit& fit) { fit.modules.remove(fit.modules[9]); }},
        {"module replaced by one of the same type", &kRifterSetup, all5,
         [](Fit& fit) { fit.modules.replace(0, moduleOf(kAutocannon, kEmpS)); }},
        // The same module object with another item of another group, needing other skills.
        {"module made another item in place", &kRifterSetup, all5,
         [](Fit& fit) { moduleOfType(fit, kMwd5).rebase(db::getItem(kDisruptor)); }},
        {"drone removed", &kRifterSetup, all5, [](Fit& fit) { fit.drones.remove(fit.drones[0]); }},
        {"another character", &kRifterSetup, all5,
         [](Fit& fit) { fit.setCharacter(customCharacter({{kSmallProjectileTurret, 2}})); }},
        {"a skill's level lowered", &kRifterSetup, own,
         [](Fit& fit) {
             fit.character().getSkill(kSmallProjectileTurret).setLevel(3);
             fit.character().getSkill(kGunnery).setLevel(1);
         }},
        {"battleship: microwarpdrive and repairer switched online", &kMegathronSetup, all5,
         [](Fit& fit) {
             moduleOfType(fit, kMwd50).setState(FittingModuleState::ONLINE);
             moduleOfType(fit, kLargeRepairer).setState(FittingModuleState::ONLINE);
         }},
        {"battleship: an implant added", &kMegathronSetup, all5,
         [](Fit& fit) { fit.addImplant(std::make_shared<Implant>(db::getItem(3481))); }},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto fit = build(*c.setup, c.character());
        for (int i = 0; i < 3; ++i) recalc(*fit);  // walked, recorded, made again
        {
            auto fresh = build(*c.setup, c.character());
            fresh->calculateModifiedAttributes();
            expectSameValues(*fit, *fresh, "before the change");
        }
        c.change(*fit);
        auto fresh = build(*c.setup, c.character());
        c.change(*fresh);
        fresh->calculateModifiedAttributes();
        for (int i = 1; i <= 3; ++i) {
            recalc(*fit);
            expectSameValues(*fit, *fresh, "calculation " + std::to_string(i) + " after the change");
        }
    }
}

}  // namespace
}  // namespace morvast
