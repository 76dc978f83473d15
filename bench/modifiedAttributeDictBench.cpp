// The attribute store's hot path: a calculation's worth of mixed modifications across 200
// attributes, then every final value read. Reported per operation (items = operations).

#include "morvast/attributeTable.h"
#include "morvast/modifiedAttributeDict.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace morvast;

// Times replaying one fixed list of attribute modifications on a ModifiedAttributeDict, followed
// by a read of every attribute. The definitions, base values and operations are built once, on
// first use, and both benchmarks share them. Each iteration goes through run, and the two
// benchmarks differ only in whether an attribute is addressed by its ready key or by its name.
constexpr int kAttributes = 200;
constexpr int kOperations = 10000;

struct BenchItem : Afflictor {};

struct BenchFit : CalcFit {
    BenchItem item;
    Afflictor* getModifier() const override { return const_cast<BenchItem*>(&item); }
    CalcFit* getOrigin() const override { return nullptr; }
    ModifiedAttributeDict* shipAttributes() const override { return nullptr; }
    SkillLookup getSkill(const SkillRef&) override { return {&item, 5}; }
};

struct Op {
    // Selects the case in run's switch, 0 to 5, and so decides how value is read: an amount for 0
    // and 1, a multiplier near 1 for the others.
    int kind;
    int attr;
    double value;
    // Drawn for every operation, but only kind 3 passes it on.
    PenaltyGroup group;
};

struct Setup {
    std::vector<std::string> names;
    std::vector<AttrKey> keys;
    std::shared_ptr<const BaseValues> base;
    std::vector<Op> ops;

    Setup() {
        std::vector<AttributeDefinition> defs;
        std::vector<std::pair<AttrKey, double>> values;
        for (int i = 0; i < kAttributes; ++i) {
            names.push_back("benchAttribute" + std::to_string(i));
            // Every tenth attribute is capped by the next one.
            std::optional<int> cap = (i % 10 == 0 && i + 1 < kAttributes) ? std::optional<int>(100000 + i + 1)
                                                                           : std::nullopt;
            defs.push_back({100000 + i, names.back(), 0.0, cap});
        }
        AttributeTable::instance().setDefinitions(defs);
        for (int i = 0; i < kAttributes; ++i) {
            keys.push_back(attrKey(names[i]));
            // Base values run from 100 to 299, so a cap starts just 1 above the attribute it
            // limits: attribute 0 has 100 and its cap, attribute 1, has 101.
            values.emplace_back(keys.back(), 100.0 + i);
        }
        base = std::make_shared<const BaseValues>(values);
        const PenaltyGroup groups[] = {PenaltyGroup("default"), PenaltyGroup("postPerc"), PenaltyGroup("preMul")};
        // The fixed seed repeats the same operations on each run, which keeps timings comparable.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> attr(0, kAttributes - 1), kind(0, 99), group(0, 2);
        std::uniform_real_distribution<double> mult(0.7, 1.3), amount(-5, 5);
        for (int i = 0; i < kOperations; ++i) {
            // k acts as a percentage: kinds 0 to 5 get 30, 20, 25, 15, 8 and 2 percent.
            int k = kind(rng);
            // Mostly multiplications and additions, as handlers write them; a few assignments.
            int opKind = k < 30 ? 0 : k < 50 ? 1 : k < 75 ? 2 : k < 90 ? 3 : k < 98 ? 4 : 5;
            ops.push_back({opKind, attr(rng), opKind == 0 || opKind == 1 ? amount(rng) : mult(rng), groups[group(rng)]});
        }
    }
};

const Setup& setup() {
    static Setup s;
    return s;
}

void run(ModifiedAttributeDict& d, const Setup& s, bool byName) {
    // Without this, each iteration would pile its modifications onto those of the one before.
    d.clear();
    for (const Op& op : s.ops) {
        AttrRef attr = byName ? AttrRef(s.names[op.attr]) : AttrRef(s.keys[op.attr]);
        switch (op.kind) {
            case 0: d.increase(attr, op.value); break;
            case 1: d.increase(attr, op.value, {.position = Position::Post}); break;
            case 2: d.multiply(attr, op.value); break;
            case 3: d.multiply(attr, op.value, {.stackingPenalties = true, .penaltyGroup = op.group}); break;
            // Turns the multiplier into a small percentage: 1.2 becomes 2, and the range 0.7 to
            // 1.3 becomes -3 to 3.
            case 4: d.boost(attr, (op.value - 1) * 10, {.stackingPenalties = true}); break;
            default: d.preAssign(attr, op.value * 100); break;
        }
    }
    double sum = 0;
    for (AttrKey key : s.keys) sum += *d.get(key);
    // Keeps the compiler from dropping the reads whose sum is otherwise unused.
    benchmark::DoNotOptimize(sum);
}

void BM_ModifiedAttributeDict_ByKey(benchmark::State& state) {
    const Setup& s = setup();
    BenchFit fit;
    ModifiedAttributeDict d(nullptr, &fit);
    d.setOriginal(s.base);
    for (auto _ : state) run(d, s, false);
    state.SetItemsProcessed(state.iterations() * kOperations);
    // An inverted rate is time per operation; the clear and the 200 final reads are spread over
    // the 10000 operations.
    state.counters["ns_per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kOperations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModifiedAttributeDict_ByKey)->Unit(benchmark::kMicrosecond);

void BM_ModifiedAttributeDict_ByName(benchmark::State& state) {
    const Setup& s = setup();
    BenchFit fit;
    ModifiedAttributeDict d(nullptr, &fit);
    d.setOriginal(s.base);
    for (auto _ : state) run(d, s, true);
    state.SetItemsProcessed(state.iterations() * kOperations);
    state.counters["ns_per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kOperations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModifiedAttributeDict_ByName)->Unit(benchmark::kMicrosecond);

}  // namespace
