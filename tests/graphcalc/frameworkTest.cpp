// The graph framework without a display: sampling and refinement of the common getter, the
// plot pipeline (normalise, limit, get, denormalise), its caches and their clearing, and the
// value equality of the definitions.

#include "graphs/data/base/defs.h"
#include "graphs/data/base/getter.h"
#include "graphs/data/base/graph.h"
#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace altrix::graphs {
namespace {

using service::GraphCacheCleanupReason;
using service::GraphColor;

// Checks the graph base classes against a small graph whose curve each test supplies. ProbeGraph
// registers getters, a percentage conversion and a time limit; getPlotPoints passes an input
// through them to a ProbeGetter, which notes the range and counts computed points in a shared
// Probe. That counter is how a test tells a cached line from a fresh one. The Probe is held by
// reference and must outlive the graph, so it is declared first. The last tests check definitions,
// registry and target wrappers without it.
std::shared_ptr<morvast::Fit> fitWithID(int id) {
    auto fit = std::make_shared<morvast::Fit>(nullptr, "fit");
    fit->ID = id;
    return fit;
}

// A getter whose points are a function given by the test, counting its calls.
struct Probe {
    std::function<std::optional<double>(double)> f = [](double x) { return x; };
    int calls = 0;
    std::optional<Range> lastRange;
};

class ProbeGetter : public SmoothPointGetter {
public:
    ProbeGetter(FitGraph& g, Probe& probe, int resolution, int depth)
        : SmoothPointGetter(g, resolution, depth), probe_(probe) {}
    Line getRange(const Range& xRange, const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override {
        // Noted before the base class works on it, so a test sees the bounds as the graph passed
        // them on, after normalising and limiting.
        probe_.lastRange = xRange;
        return SmoothPointGetter::getRange(xRange, misc, src, tgt);
    }

protected:
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper&, const TargetWrapper*) override {
        ++probe_.calls;
        return probe_.f(x);
    }

private:
    Probe& probe_;
};

// A graph with one "%" axis over a reference quantity given by the test.
class ProbeGraph : public FitGraph {
public:
    explicit ProbeGraph(Probe& probe, int resolution = 200, int depth = 0) {
        // The factory stays in getters_ after the constructor returns: the probe goes in by
        // reference so that both axes count into one place, the two numbers by copy because the
        // parameters are gone by then.
        auto factory = [&probe, resolution, depth](FitGraph& g) -> std::unique_ptr<PointGetter> {
            return std::make_unique<ProbeGetter>(g, probe, resolution, depth);
        };
        getters_[{"amount", "value"}] = factory;
        getters_[{"time", "value"}] = factory;
        // Percent to amount: with reference 50, 40 % becomes 20. Capturing this makes reference be
        // read at each call, so a test can change it after construction, but a copied graph would
        // still read the first one's value.
        normalizers_[{"amount", "%"}] = [this](std::optional<double> v, const SourceWrapper&, const TargetWrapper*) {
            return v ? std::optional(*v / 100 * reference) : v;
        };
        denormalizers_[{"amount", "%"}] = [this](std::optional<double> v, const SourceWrapper&, const TargetWrapper*) {
            return v ? std::optional(divide(*v * 100, reference)) : v;
        };
        // The larger bound comes first: the limit of 0 to 3600 has to hold whichever way round the
        // pair is given.
        limiters_["time"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{3600.0, 0.0}; };
    }
    std::string name() const override { return "Probe"; }
    std::string internalName() const override { return "probe"; }
    std::vector<YDef> yDefs() const override { return {yDef}; }
    std::vector<XDef> xDefs() const override { return {xPercent, xTime}; }
    std::vector<Input> inputs() const override { return {}; }
    double reference = 50;
    YDef yDef{"value", std::nullopt, "Value"};
    XDef xPercent{"amount", "%", "Amount", {"amount", "%"}};
    XDef xTime{"time", "s", "Time", {"time", "s"}};
};

// Resolution 200 means 200 equal steps and so 201 points. The range 300 to 0 is walked upwards
// from 0 in steps of 300 / 200 = 1.5.
TEST(SmoothPointGetter, SamplesTheRangeFromItsSmallerBound) {
    Probe probe;
    ProbeGraph graph(probe);
    SourceWrapper src(fitWithID(1), GraphColor::red);
    ProbeGetter getter(graph, probe, 200, 0);
    const Line line = getter.getRange({300.0, 0.0}, {}, src, nullptr);
    ASSERT_EQ(line.size(), 201u);
    EXPECT_DOUBLE_EQ(line.xs[0], 0);
    EXPECT_DOUBLE_EQ(line.xs[1], 1.5);
    EXPECT_DOUBLE_EQ(line.xs[200], 300);
    const Line percent = getter.getRange({0.0, 100.0}, {}, src, nullptr);
    EXPECT_DOUBLE_EQ(percent.xs[1], 0.5);
    const Line single = getter.getRange({7.0, 7.0}, {}, src, nullptr);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single.xs[0], 7);
    EXPECT_THROW(getter.getRange({std::nullopt, 5.0}, {}, src, nullptr), GraphError);
}

// With resolution 1 the first pass gives only 0 and 4. Their values differ, so the first level of
// depth adds 2 and the second adds 1 and 3.
TEST(SmoothPointGetter, RefinesBetweenPointsThatDiffer) {
    Probe probe;
    ProbeGraph graph(probe);
    SourceWrapper src(fitWithID(1), GraphColor::red);
    ProbeGetter deep(graph, probe, 1, 2);
    Line line = deep.getRange({0.0, 4.0}, {}, src, nullptr);
    EXPECT_EQ(line.xs, (std::vector<double>{0, 1, 2, 3, 4}));
    // Equal neighbours gain nothing, nor does a point without a value.
    probe.f = [](double) { return 5.0; };
    EXPECT_EQ(deep.getRange({0.0, 4.0}, {}, src, nullptr).size(), 2u);
    // The point at 0 stays in the line without a value; 4 has nothing to be compared with, so no
    // midpoint is added.
    probe.f = [](double x) { return x == 0 ? std::nullopt : std::optional(x); };
    EXPECT_EQ(deep.getRange({0.0, 4.0}, {}, src, nullptr).xs, (std::vector<double>{0, 4}));
}

TEST(FitGraph, CachesLinesUntilTheReasonTouchesThem) {
    Probe probe;
    ProbeGraph graph(probe);
    // The number 7 serves as source fit, target fit and target profile, to show that a cleanup by
    // ID also looks at the kind of object.
    SourceWrapper src(fitWithID(7), GraphColor::red);
    TargetWrapper tgtFit(fitWithID(7));
    auto profile = std::make_shared<morvast::TargetProfile>(0.1);
    profile->ID = 7;
    TargetWrapper tgtProfile(profile);
    SourceWrapper other(fitWithID(8), GraphColor::blue);
    TargetWrapper otherTgt(fitWithID(9));
    const InputData main{"amount", "%", {0.0, 100.0}, std::nullopt};
    const InputData changed{"amount", "%", {0.0, 10.0}, std::nullopt};
    auto plot = [&](const SourceWrapper& s, const TargetWrapper* t, const InputData& in = InputData{"amount", "%", {0.0, 100.0}, std::nullopt}) {
        return graph.getPlotPoints(in, {}, graph.xPercent, graph.yDef, s, t);
    };
    plot(src, nullptr);
    const int first = probe.calls;
    // The same source, target and axes come from the cache even with other inputs.
    const Line cached = plot(src, nullptr, changed);
    EXPECT_EQ(probe.calls, first);
    EXPECT_DOUBLE_EQ(cached.xs.back(), 100);
    plot(src, &tgtFit);
    plot(other, &tgtProfile);
    plot(other, &otherTgt);
    const int filled = probe.calls;
    // Drops the lines where fit 7 is source or target: two of the four stored, so plotting them
    // again costs 2 × 201 = 402 calls.
    graph.clearCache(GraphCacheCleanupReason::fitChanged, 7);
    plot(src, nullptr);
    plot(src, &tgtFit);
    EXPECT_EQ(probe.calls, filled + 2 * 201);
    plot(other, &tgtProfile);
    plot(other, &otherTgt);
    EXPECT_EQ(probe.calls, filled + 2 * 201) << "target profile 7 and other fits stay cached";
    graph.clearCache(GraphCacheCleanupReason::resistModeChanged, 7);
    plot(src, nullptr);
    plot(other, &tgtProfile);
    EXPECT_EQ(probe.calls, filled + 2 * 201) << "a resist mode change keeps source 7 without target fit 7";
    plot(src, &tgtFit);
    EXPECT_EQ(probe.calls, filled + 3 * 201);
    // No ID is given, since changed inputs concern other fits as well: even the line of 8 against
    // 9, kept until now, is computed again.
    graph.clearCache(GraphCacheCleanupReason::inputChanged);
    plot(other, &otherTgt);
    EXPECT_EQ(probe.calls, filled + 4 * 201);
}

TEST(FitGraph, FlatLineWhenThePercentageRefersToZero) {
    Probe probe;
    probe.f = [](double) { return 0.0; };
    ProbeGraph graph(probe);
    // Both 0 % and 100 % of 0 normalise to 0, so the range shrinks to one point and the way back
    // cannot recover 100. The graph has to return a line across the requested 0 to 100 with the
    // same Y at both ends.
    graph.reference = 0;
    SourceWrapper src(fitWithID(1), GraphColor::red);
    const Line line = graph.getPlotPoints({"amount", "%", {0.0, 100.0}, std::nullopt}, {}, graph.xPercent, graph.yDef, src);
    EXPECT_EQ(line.xs, (std::vector<double>{0, 100}));
    EXPECT_EQ(line.ys, (std::vector<std::optional<double>>{0.0, 0.0}));
}

TEST(FitGraph, LimitsAndKeepsTheOrderOfTheBounds) {
    Probe probe;
    ProbeGraph graph(probe);
    SourceWrapper src(fitWithID(1), GraphColor::red);
    // 5000 is cut to 3600, while 120 lies inside the limits. The getter still receives the larger
    // bound first; sorting them is its own job.
    graph.getPlotPoints({"time", "s", {5000.0, 120.0}, std::nullopt}, {}, graph.xTime, graph.yDef, src);
    ASSERT_TRUE(probe.lastRange);
    EXPECT_EQ(probe.lastRange->first, 3600.0);
    EXPECT_EQ(probe.lastRange->second, 120.0);
    // No getter for the pair: an empty line.
    const YDef other("other", std::nullopt, "Other");
    EXPECT_TRUE(graph.getPlotPoints({"time", "s", {0.0, 1.0}, std::nullopt}, {}, graph.xTime, other, src).empty());
}

TEST(Definitions, CompareByValue) {
    YDef a("capAmount", "GJ", "Cap amount");
    YDef b("capAmount", "GJ", "Cap amount", std::nullopt, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<YDef>{}(a), std::hash<YDef>{}(b));
    // A fourth argument with the label's own text still makes a different definition, although
    // selectorLabel() gives that same text without it.
    EXPECT_FALSE(a == YDef("capAmount", "GJ", "Cap amount", "Cap amount"));
    EXPECT_EQ(a.selectorLabel(), "Cap amount");
    InputCheckbox c1{"useCapsim", "Use", true, {}}, c2{"useCapsim", "Use", true, {}};
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(std::hash<InputCheckbox>{}(c1), std::hash<InputCheckbox>{}(c2));
}

TEST(Definitions, ConditionsOfferAFieldForMatchingAxes) {
    // A condition pairs an X axis with a Y axis; the empty Y half accepts any Y.
    const std::vector<Condition> onTime = {{HandleUnit{"time", "s"}, std::nullopt}};
    EXPECT_TRUE(conditionsMatch({}, {"x", "u"}, {"y", std::nullopt}));
    EXPECT_TRUE(conditionsMatch(onTime, {"time", "s"}, {"capAmount", "GJ"}));
    EXPECT_FALSE(conditionsMatch(onTime, {"capAmount", "%"}, {"capAmount", "GJ"}));
}

TEST(Registry, ListsTheGraphsInSelectorOrder) {
    std::vector<std::string> names;
    for (const auto& g : views()) names.push_back(g.internalName);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "dmgStatsGraph");
    EXPECT_EQ(names.back(), "ecmBurstScanresDamps");
    // An unknown name gives null, so the pointer is checked before it is used. A hidden graph can
    // be looked up too and is still listed in views().
    ASSERT_NE(viewMap("capacitorGraph"), nullptr);
    EXPECT_EQ(viewMap("capacitorGraph")->name, "Capacitor");
    EXPECT_TRUE(viewMap("ecmBurstScanresDamps")->hidden);
    EXPECT_EQ(viewMap("nothing"), nullptr);
}

TEST(Wrappers, ProfilesAsTargets) {
    auto profile = std::make_shared<morvast::TargetProfile>(0.1, 0.2, 0.3, 0.4);
    TargetWrapper tgt(profile);
    // A profile has no layers: the mode makes no difference, and its four resistances come back as
    // given with an empty layer name.
    tgt.resistMode = service::TargetResistMode::armor;
    const auto resists = tgt.getResists();
    EXPECT_EQ(resists.resists, (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
    EXPECT_TRUE(resists.layer.empty());
    EXPECT_TRUE(std::isinf(tgt.getFullHp()));
    EXPECT_EQ(tgt.getMaxVelocity(), 0.0);
    const morvast::StackingGroups webs = {{"default", {{0.5, std::nullopt}}}};
    EXPECT_EQ(tgt.getMaxVelocity(&webs), 0.0);
    EXPECT_TRUE(std::isinf(*tgt.getSigRadius()));
}

}  // namespace
}  // namespace altrix::graphs
