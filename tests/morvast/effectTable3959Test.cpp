// The effect table of effects 3959 to 6582 (morvast/effects/tables/effects-3959.tbl), checked
// through the table parser against the settings and modification lists recorded in
// tests/fixtures/effects/M-*-3959-6582.txt, and a few of its lines run against a recording
// environment (guards, divisors, context-dependent stacking).
#include "morvast/attributeTable.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/handlerEnv.h"
#include "morvast/effects/notation.h"
#include "tests/morvast/fixtureSuite.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace morvast::effects;

constexpr int kFirstID = 3959;
constexpr int kLastID = 6582;
constexpr std::string_view kFile = "effects-3959.tbl";

// One line of the settings fixture.
struct ExpectedSettings {
    int id = 0;
    std::string name;
    std::string runTime;
    std::vector<std::string> types;
    bool damage = false, grouped = false, charges = false, lowercaseRuntime = false, noHandler = false;
    std::optional<std::string> prefix, attr, display;
};

std::vector<std::string> fixtureLines(const std::string& name) {
    std::filesystem::path path = std::filesystem::path(ALTRIX_TEST_FIXTURES) / "effects" / name;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

std::vector<ExpectedSettings> expectedSettings() {
    std::vector<ExpectedSettings> all;
    for (const std::string& line : fixtureLines("M-settings-3959-6582.txt")) {
        std::vector<std::string> w = morvast::test::splitWords(line);
        EXPECT_GE(w.size(), 4u) << line;
        if (w.size() < 4) continue;
        ExpectedSettings e;
        e.id = std::stoi(w[0]);
        e.name = w[1];
        e.runTime = w[2];
        std::stringstream types(w[3]);
        for (std::string t; std::getline(types, t, ',');) e.types.push_back(t);
        for (std::size_t i = 4; i < w.size(); ++i) {
            const std::string& s = w[i];
            auto valueOf = [&](std::string_view key) { return s.substr(key.size()); };
            if (s == "damage") e.damage = true;
            else if (s == "grouped") e.grouped = true;
            else if (s == "charges") e.charges = true;
            else if (s == "runtime=late") e.lowercaseRuntime = true;
            else if (s.starts_with("prefix=")) e.prefix = valueOf("prefix=");
            else if (s.starts_with("attr=")) e.attr = valueOf("attr=");
            else if (s.starts_with("display=\"")) e.display = s.substr(9, s.size() - 10);
            else if (s == "|" && i + 1 < w.size() && w[i + 1] == "none") e.noHandler = true, ++i;
            else ADD_FAILURE() << "unknown setting " << s << " in: " << line;
        }
        all.push_back(std::move(e));
    }
    return all;
}

const TableSource* ownSource() {
    for (const TableSource& source : embeddedTableSources())
        if (source.file == kFile) return &source;
    return nullptr;
}

const char* runTimeWord(RunTime rt) {
    switch (rt) {
        case RunTime::Early: return "early";
        case RunTime::Normal: return "normal";
        case RunTime::Late: return "late";
    }
    return "?";
}

const char* opWord(OpKind kind) {
    switch (kind) {
        case OpKind::Boost: return "boost";
        case OpKind::Multiply: return "multiply";
        case OpKind::Increase: return "increase";
        case OpKind::Force: return "force";
        case OpKind::PreAssign: return "preassign";
        case OpKind::Set: return "set";
        default: return "other";
    }
}

class EffectTable3959 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const TableSource* source = ownSource();
        ASSERT_NE(source, nullptr) << kFile << " is not embedded";
        try {
            table_ = new EffectTable(parseEffectTable(std::span<const TableSource>(source, 1)));
        } catch (const TableError& e) {
            FAIL() << e.what();
        }
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(table_, nullptr); }

    static EffectTable* table_;
};
EffectTable* EffectTable3959::table_ = nullptr;

TEST_F(EffectTable3959, OneLinePerIdentifierOfTheRangeInIdentifierOrder) {
    std::vector<ExpectedSettings> expected = expectedSettings();
    ASSERT_EQ(expected.size(), 910u);

    std::vector<int> fileIDs;
    for (const EffectLine& line : table_->lines) fileIDs.push_back(line.id);
    std::vector<int> expectedIDs;
    for (const ExpectedSettings& e : expected) expectedIDs.push_back(e.id);
    EXPECT_TRUE(std::is_sorted(expectedIDs.begin(), expectedIDs.end()));
    EXPECT_TRUE(std::is_sorted(fileIDs.begin(), fileIDs.end())) << "lines out of identifier order";

    std::set<int> want(expectedIDs.begin(), expectedIDs.end());
    std::set<int> have(fileIDs.begin(), fileIDs.end());
    for (int id : want) EXPECT_TRUE(have.count(id)) << "missing effect " << id;
    for (int id : have) EXPECT_TRUE(want.count(id)) << "extra effect " << id;
    for (int id : have) EXPECT_TRUE(id >= kFirstID && id <= kLastID) << id;
}

TEST_F(EffectTable3959, EverySettingAsRecorded) {
    for (const ExpectedSettings& e : expectedSettings()) {
        SCOPED_TRACE("effect " + std::to_string(e.id));
        const EffectLine* line = table_->find(e.id);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->name, e.name);
        EXPECT_STREQ(runTimeWord(line->runTime), e.runTime.c_str());
        EXPECT_EQ(line->types, e.types);
        EXPECT_EQ(line->dealsDamage, e.damage);
        EXPECT_EQ(line->grouped, e.grouped);
        EXPECT_EQ(line->hasCharges, e.charges);
        EXPECT_EQ(line->setsLowercaseRuntimeLate, e.lowercaseRuntime);
        EXPECT_EQ(line->prefix, e.prefix);
        EXPECT_EQ(line->attr, e.attr);
        EXPECT_EQ(line->displayName, e.display);
        EXPECT_FALSE(line->classMethod);
        EXPECT_FALSE(line->asID.has_value());
        EXPECT_EQ(line->handler == HandlerKind::None, e.noHandler);
    }
}

// Each modification list runs its modifications in the recorded order, on the recorded
// attributes, with the recorded operations; a guard may precede them.
TEST_F(EffectTable3959, ModificationListsInOrder) {
    std::vector<std::string> lines = fixtureLines("M-rows-3959-6582.txt");
    ASSERT_FALSE(lines.empty());
    for (const std::string& fixture : lines) {
        std::vector<std::string> w = morvast::test::splitWords(fixture);
        int id = std::stoi(w.at(0));
        SCOPED_TRACE("effect " + std::to_string(id));
        std::vector<std::string> want(w.begin() + 1, w.end());

        const EffectLine* line = table_->find(id);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->handler, HandlerKind::Operations);
        std::vector<std::string> have;
        bool guardsFirst = true, sawStoreOp = false;
        for (const Operation& op : table_->operations(*line)) {
            if (op.kind == OpKind::Guard) {
                guardsFirst = guardsFirst && !sawStoreOp;
                continue;
            }
            sawStoreOp = true;
            have.push_back(std::string(opWord(op.kind)) + ":" + std::string(morvast::attrName(op.attr)));
        }
        EXPECT_TRUE(guardsFirst) << "a guard after a modification";
        EXPECT_EQ(have, want);
    }
}

// Projected lines written as operations begin with a guard on the projected context, so that
// they never change the carrier's own fit (doomsdayAOEBubble's guard stops it in every context).
TEST_F(EffectTable3959, ProjectedOperationLinesAreGuarded) {
    for (const EffectLine& line : table_->lines) {
        bool projected = std::find(line.types.begin(), line.types.end(), "projected") != line.types.end();
        bool active = std::find(line.types.begin(), line.types.end(), "active") != line.types.end();
        if (!projected || !active || line.handler != HandlerKind::Operations) continue;
        SCOPED_TRACE("effect " + std::to_string(line.id));
        auto ops = table_->operations(line);
        ASSERT_FALSE(ops.empty());
        const Operation& guard = ops.front();
        ASSERT_EQ(guard.kind, OpKind::Guard);
        bool testsProjected = false, constantOnly = true;
        for (std::uint32_t i = guard.value.begin; i < guard.value.end; ++i) {
            const VInstr& in = table_->values[i];
            if (in.op == VOp::Context && in.mask == CtxProjected) testsProjected = true;
            if (in.op != VOp::Const && in.op != VOp::Compare) constantOnly = false;
        }
        EXPECT_TRUE(testsProjected || (line.id == 6482 && constantOnly));
    }
}

// No other table defines an identifier of this range, and the tables parse together.
TEST(EffectTable3959Tables, RangeBelongsToThisFileOnly) {
    const EffectTable* all = nullptr;
    try {
        all = &builtinEffectTable();
    } catch (const TableError& e) {
        FAIL() << e.what();
    }
    std::set<int> expected;
    for (const ExpectedSettings& e : expectedSettings()) expected.insert(e.id);
    std::set<int> inRange;
    for (const EffectLine& line : all->lines) {
        if (line.id < kFirstID || line.id > kLastID) continue;
        inRange.insert(line.id);
        EXPECT_EQ(line.file, kFile) << "effect " << line.id << " defined in " << line.file;
    }
    EXPECT_EQ(inRange, expected);
}

// ---------------------------------------------------------------- running lines

// A carrier with attributes, one fitted module, and a record of every store operation.
class RecordingEnv final : public HandlerEnv {
public:
    struct Applied {
        std::string where;  // "ship", "carrier", "extra" or "module"
        StoreOp op;
    };

    class Module final : public ListMember {
    public:
        explicit Module(RecordingEnv& env) : env_(env) {}
        std::set<std::string> skills, groups, chargeSkills;  // no charge skills: no charge loaded
        bool present(Part part) const override { return part == Part::Item || !chargeSkills.empty(); }
        bool requiresSkill(Part part, const NamedRef& skill) const override {
            return (part == Part::Item ? skills : chargeSkills).count(std::string(skill.name)) > 0;
        }
        bool requiresSkillID(Part, int) const override { return false; }
        bool inGroup(Part part, const NamedRef& group) const override {
            return part == Part::Item && groups.count(std::string(group.name)) > 0;
        }
        bool hasAttr(Part, morvast::AttrKey) const override { return false; }
        std::optional<double> baseValue(Part, morvast::AttrKey) const override { return std::nullopt; }
        std::optional<double> value(Part, morvast::AttrKey) const override { return std::nullopt; }
        void apply(Part part, const StoreOp& op) override {
            env_.applied.push_back({part == Part::Item ? "module" : "charge", op});
        }

    private:
        RecordingEnv& env_;
    };

    ContextMask ctx = CtxModule;
    std::optional<double> range;
    std::map<std::string, double> carrier, ship;
    Module module{*this};
    std::vector<Applied> applied;

    ContextMask context() const override { return ctx; }
    std::optional<double> projectionRange() const override { return range; }
    std::optional<double> read(Source source, morvast::AttrKey attr) override {
        const auto& values = source == Source::Ship ? ship : carrier;
        auto it = values.find(std::string(morvast::attrName(attr)));
        return it == values.end() ? std::nullopt : std::optional<double>(it->second);
    }
    double carrierLevel() override { return 0.0; }
    std::optional<int> carrierSkillID() override { return std::nullopt; }
    double skillLevel(const NamedRef&) override { return 5.0; }
    std::optional<double> skillAttr(const NamedRef&, morvast::AttrKey) override { return std::nullopt; }
    bool shipRequiresSkill(const NamedRef&) override { return false; }
    bool hasCharge() override { return false; }
    double squadronSize() override { return 1.0; }
    double resistance() override { return 1.0; }
    void apply(Store store, const StoreOp& op) override {
        const char* where = store == Store::Ship ? "ship" : store == Store::FitExtra ? "extra" : "carrier";
        applied.push_back({where, op});
    }
    void forEach(ListKind list, MemberVisitor& visitor) override {
        if (list == ListKind::Modules) visitor.visit(module);
    }
    void setReloadTime(double) override {}
    void setForceReload() override {}
    void addCommandBonus(double, double, RunTime) override {}
    void addDrain(double, double, double, std::optional<double>) override {}
    void addProjectedEcm(double) override {}
    void appendRepair(RepairList, double, double) override {}
};

void run(int effectID, RecordingEnv& env) {
    const EffectTable& table = builtinEffectTable();
    const EffectLine* line = table.find(effectID);
    ASSERT_NE(line, nullptr) << effectID;
    runEffectLine(table, *line, env);
}

// Tactical mode divisors: a divisor of 0 or an absent one leaves the target alone (the store
// ignores a multiply by none) instead of dividing by zero; the scan strengths read an absent
// or zero divisor as 1.
TEST(EffectTable3959Run, ModeDivisors) {
    struct Case {
        int effect;
        const char* divisor;
        std::optional<double> divisorValue;
        std::optional<double> factor;  // none: the multiply carries no value
    };
    const Case cases[] = {
        {6010, "modeMaxTargetRangePostDiv", 2.0, 0.5},
        {6010, "modeMaxTargetRangePostDiv", 0.0, std::nullopt},
        {6010, "modeMaxTargetRangePostDiv", std::nullopt, std::nullopt},
        {6012, "modeGravimetricStrengthPostDiv", 0.8, 1.25},
        {6012, "modeGravimetricStrengthPostDiv", 0.0, 1.0},
        {6012, "modeGravimetricStrengthPostDiv", std::nullopt, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.effect) + " " + c.divisor + " " +
                     (c.divisorValue ? std::to_string(*c.divisorValue) : "absent"));
        RecordingEnv env;
        if (c.divisorValue) env.carrier[c.divisor] = *c.divisorValue;
        run(c.effect, env);
        ASSERT_FALSE(env.applied.empty());
        const StoreOp& first = env.applied.front().op;
        EXPECT_EQ(env.applied.front().where, "ship");
        EXPECT_EQ(first.kind, OpKind::Multiply);
        EXPECT_TRUE(first.stackingPenalties);
        EXPECT_EQ(morvast::penaltyGroupName(first.penaltyGroup), "postDiv");
        ASSERT_EQ(first.value.has_value(), c.factor.has_value());
        if (c.factor) {
            EXPECT_DOUBLE_EQ(*first.value, *c.factor);
        }
    }
}

// The local shield repair rate: amount per second, nothing at all with a zero duration.
TEST(EffectTable3959Run, ShieldRepairRateSkipsZeroDuration) {
    RecordingEnv env;
    env.carrier = {{"shieldBonus", 300.0}, {"duration", 4000.0}};
    run(4936, env);
    ASSERT_EQ(env.applied.size(), 1u);
    EXPECT_EQ(env.applied[0].where, "extra");
    EXPECT_EQ(morvast::attrName(env.applied[0].op.attr), "shieldRepair");
    EXPECT_EQ(env.applied[0].op.kind, OpKind::Increase);
    EXPECT_DOUBLE_EQ(*env.applied[0].op.value, 75.0);

    env.applied.clear();
    env.carrier["duration"] = 0.0;
    run(4936, env);
    EXPECT_TRUE(env.applied.empty());
}

// The warp scrambler acts only projected, on a target without immunity, within its range; its
// scramble strength is made without the effect (never resisted).
TEST(EffectTable3959Run, WarpScramblerGuards) {
    struct Case {
        const char* what;
        ContextMask ctx;
        double offensiveImmunity;
        std::optional<double> range;
        bool acts;
    };
    const Case cases[] = {
        {"own fit", CtxModule, 0, std::nullopt, false},
        {"projected, no range", CtxProjected | CtxModule, 0, std::nullopt, true},
        {"projected, at its range", CtxProjected | CtxModule, 0, 9000.0, true},
        {"projected, beyond its range", CtxProjected | CtxModule, 0, 9001.0, false},
        {"projected onto an immune ship", CtxProjected | CtxModule, 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingEnv env;
        env.ctx = c.ctx;
        env.range = c.range;
        env.carrier = {{"maxRange", 9000.0}, {"warpScrambleStrength", 2.0}, {"activationBlockedStrenght", 1.0}};
        env.ship = {{"disallowOffensiveModifiers", c.offensiveImmunity}};
        env.module.skills = {"High Speed Maneuvering"};
        run(5934, env);
        if (!c.acts) {
            EXPECT_TRUE(env.applied.empty());
            continue;
        }
        ASSERT_EQ(env.applied.size(), 2u);
        EXPECT_EQ(env.applied[0].where, "ship");
        EXPECT_FALSE(env.applied[0].op.withEffect);
        EXPECT_DOUBLE_EQ(*env.applied[0].op.value, 2.0);
        EXPECT_EQ(env.applied[1].where, "module");
        EXPECT_TRUE(env.applied[1].op.withEffect);
    }
}

// Each line run in the context of the items the export gives it, with the penalty and the skill
// that effect's modifier list and carriers ask for (operation 6 is a multiplication, penalised when
// a module carries it, never when a hull does):
// - 5468 shipBonusAgilityCI2: agility (70) of the ship by shipBonusCI2 (811); carried by the
//   Badger (648, a hull), whose shipBonusCI2 the Caldari Hauler skill multiplies by its level;
// - 5867 shipBonusMissileExplosionDelayPirateFaction2: explosionDelay (281) of the charges needing
//   Missile Launcher Operation by shipBonusRole8 (1688), which no skill multiplies; carried by the
//   Garmur, Orthrus, Barghest, Laelaps and Raiju (hulls);
// - 5213 shipRocketMaxVelocityBonusRookie: maxVelocity (37) of the charges needing Rockets by
//   rookieRocketVelocity (1863), which no skill multiplies; carried by the Taipan (a hull);
// - 5188 trackingSpeedBonusEffectHybrids: trackingSpeed (160) of the Hybrid Weapon group (74) by
//   trackingSpeedBonus (767); carried by the Hybrid Metastasis Adjuster rigs only (modules).
// No item of the export runs these lines in another context; that implants, boosters, charges
// and subsystems stay out of the chains while modules join them is shown on real fits
// (ModifierListCheckRealData.NoHullSubsystemChargeSkillOrImplantBonusIsStackingPenalised).
TEST(EffectTable3959Run, StackingAndSkillByContext) {
    struct Case {
        int effect;
        ContextMask ctx;
        const char* where;
        bool stacked;
        const char* skill;  // nullptr: none passed
    };
    const Case cases[] = {
        {5468, CtxShip, "ship", false, "Caldari Hauler"},
        {5867, CtxShip, "charge", false, nullptr},
        {5213, CtxShip, "charge", false, nullptr},
        {5188, CtxModule, "module", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.effect) + " in context " + std::to_string(c.ctx));
        RecordingEnv env;
        env.ctx = c.ctx;
        env.module.groups = {"Hybrid Weapon"};
        env.module.chargeSkills = {"Missile Launcher Operation", "Rockets"};
        run(c.effect, env);
        ASSERT_EQ(env.applied.size(), 1u);
        const RecordingEnv::Applied& a = env.applied[0];
        EXPECT_EQ(a.where, c.where);
        EXPECT_EQ(a.op.stackingPenalties, c.stacked);
        EXPECT_EQ(a.op.penaltyGroup, 0u);
        ASSERT_EQ(a.op.skill != nullptr, c.skill != nullptr);
        if (c.skill) {
            EXPECT_EQ(a.op.skill->name, c.skill);
        }
    }
}

}  // namespace
