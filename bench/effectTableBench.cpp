// Running effect table lines: a skill bonus on the ship and a skill bonus over the fit's
// modules, on an environment whose reads and writes cost next to nothing.
#include "morvast/effects/effectTable.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace morvast;
using namespace morvast::effects;

struct BenchMember final : ListMember {
    bool gunnery = false;
    double sink = 0;
    bool present(Part part) const override { return part == Part::Item; }
    bool requiresSkill(Part, const NamedRef& skill) const override { return gunnery && skill.id == 3300; }
    bool requiresSkillID(Part, int id) const override { return gunnery && id == 3300; }
    bool inGroup(Part, const NamedRef&) const override { return false; }
    bool hasAttr(Part, AttrKey) const override { return true; }
    std::optional<double> baseValue(Part, AttrKey) const override { return 1.0; }
    std::optional<double> value(Part, AttrKey) const override { return 1.0; }
    void apply(Part, const StoreOp& op) override { sink += *op.value; }
};

struct BenchEnv final : HandlerEnv {
    ContextMask ctx = CtxSkill;
    double sink = 0;
    std::array<BenchMember, 8> modules;
    BenchEnv() {
        for (std::size_t i = 0; i < modules.size(); i += 2) modules[i].gunnery = true;
    }
    ContextMask context() const override { return ctx; }
    std::optional<double> projectionRange() const override { return std::nullopt; }
    std::optional<double> read(Source, AttrKey) override { return 5.0; }
    double carrierLevel() override { return 4.0; }
    std::optional<int> carrierSkillID() override { return 3300; }
    double skillLevel(const NamedRef&) override { return 5.0; }
    std::optional<double> skillAttr(const NamedRef&, AttrKey) override { return 1.0; }
    bool shipRequiresSkill(const NamedRef&) override { return false; }
    bool hasCharge() override { return false; }
    double squadronSize() override { return 1.0; }
    double resistance() override { return 1.0; }
    void apply(Store, const StoreOp& op) override { sink += op.value.value_or(0.0); }
    void forEach(ListKind, MemberVisitor& visitor) override {
        for (auto& m : modules) visitor.visit(m);
    }
    void setReloadTime(double) override {}
    void setForceReload() override {}
    void addCommandBonus(double, double, RunTime) override {}
    void addDrain(double, double, double, std::optional<double>) override {}
    void addProjectedEcm(double) override {}
    void appendRepair(RepairList, double, double) override {}
};

void runLine(benchmark::State& state, int effectID) {
    const EffectTable& table = builtinEffectTable();
    resolveBuiltinTableNames([](std::string_view name) { return name == "Gunnery" ? std::optional<int>(3300) : std::nullopt; },
                       nullptr);
    const EffectLine* line = table.find(effectID);
    if (!line) {
        state.SkipWithError("no such line");
        return;
    }
    BenchEnv env;
    for (auto _ : state) {
        runEffectLine(table, *line, env);
        benchmark::DoNotOptimize(env.sink);
    }
}

// 394: ship: boost maxVelocity by carrier.velocityBonus × carrier level (skill context only),
// stacked unless in skill, implant or booster context.
void BM_EffectTable_ShipSkillBonus(benchmark::State& state) { runLine(state, 394); }
BENCHMARK(BM_EffectTable_ShipSkillBonus);

// 290: modules needing "Gunnery": boost maxRange by carrier.rangeSkillBonus × carrier level,
// over eight modules of which four match.
void BM_EffectTable_ModuleSkillBonus(benchmark::State& state) { runLine(state, 290); }
BENCHMARK(BM_EffectTable_ModuleSkillBonus);

// 508: modules needing "Small Projectile Turret": a hull bonus per level of a ship skill.
void BM_EffectTable_HullBonus(benchmark::State& state) { runLine(state, 508); }
BENCHMARK(BM_EffectTable_HullBonus);

}  // namespace
