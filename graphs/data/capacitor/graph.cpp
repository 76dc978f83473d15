/*
 * Sets up the capacitor graph and computes its amount over time, by formula or along a simulated
 * trace. The constructor registers unit conversions, limits and getters under their handles; three
 * of the curves come straight from the shared recharge getter, while amount over time has a getter
 * of its own. That getter joins the trace's entries with stretches of passive recharge, each
 * starting from the entry before it. Its calculations read the capacity, recharge time and
 * starting amount that prepare stores, so prepare has to run first.
 */
#include "graphs/data/capacitor/graph.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <cmath>

namespace altrix::graphs {

namespace {

double capacity(const SourceWrapper& src) { return kCapacitorPool.capacity(src); }

// The amount over time, along the simulator's trace when asked and there is one.
class Time2CapAmountGetter : public RechargeGetter {
public:
    explicit Time2CapAmountGetter(FitGraph& g) : RechargeGetter(g, kCapacitorPool, RechargeCurve::amountOverTime) {}

    Line getRange(const Range& xRange, const MiscParams& misc, const SourceWrapper& src,
                  const TargetWrapper* tgt) override {
        const auto* trace = traceOf(misc, src);
        if (!trace) return SmoothPointGetter::getRange(xRange, misc, src, tgt);
        if (!xRange.first || !xRange.second) throw GraphError("the range needs both bounds");
        prepare(misc, src, tgt);
        const double start = *xRange.first;
        // Relies on the trace being in ascending time: its last entry bounds the drawing, as the
        // simulation says nothing about later amounts.
        const double end = std::min(*xRange.second, trace->back().first);
        const double gap = (end - start) / baseResolution_;
        Line line;
        const std::pair<double, double>* before = nullptr;
        for (const auto& entry : *trace)
            if (entry.first < start) before = &entry;
        // If the latest entry before the start is also the last one, the whole range lies past the
        // simulation and the line stays empty.
        if (before && before == &trace->back()) return line;
        double prevT = start;
        // With an entry at 8 s and a start at 10 s, this is 2 s of recharge from that entry's
        // amount; with no earlier entry, recharge runs from the starting amount at time 0.
        double prevA = before ? calculateCapAmount(c_, t_, before->second, start - before->first)
                              : calculateCapAmount(c_, t_, a0_, start);
        line.add(prevT, prevA);
        // Draws the recharge curve from (prevT, prevA) to upTo in equal steps no wider than gap:
        // with a gap of 3, a stretch of 10 s gets 4 steps of 2.5 s. Each point is computed from
        // the stretch's start, so the caller must move prevT and prevA on afterwards.
        auto fill = [&](double upTo) {
            const int n = gap > 0 ? static_cast<int>(std::ceil((upTo - prevT) / gap)) : 1;
            for (int i = 1; i <= n; ++i) {
                const double t = prevT + (upTo - prevT) / n * i;
                line.add(t, calculateCapAmount(c_, t_, prevA, t - prevT));
            }
        };
        for (const auto& [t, a] : *trace) {
            if (t < start || t > end) continue;
            if (t > prevT) fill(t);
            // The fill has just ended at this time with the recharged amount, so adding the
            // simulated amount draws the jump as a vertical step. Entries sharing a time skip the
            // fill and only add their point.
            line.add(t, a);
            prevT = t;
            prevA = a;
        }
        if (end > prevT) fill(end);
        return line;
    }

    // Takes the latest entry at or before x and recharges from it for the time since; of several
    // entries at one time the last wins. From the last entry's time on there is no value.
    std::optional<double> getPoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                   const TargetWrapper* tgt) override {
        prepare(misc, src, tgt);
        const auto* trace = traceOf(misc, src);
        if (!trace) return calculateCapAmount(c_, t_, a0_, x);
        const std::pair<double, double>* before = nullptr;
        for (const auto& entry : *trace)
            if (entry.first <= x) before = &entry;
        if (!before) return calculateCapAmount(c_, t_, a0_, x);
        if (before == &trace->back()) return std::nullopt;
        if (before->first == x) return before->second;
        return calculateCapAmount(c_, t_, before->second, x - before->first);
    }

private:
    // The simulator trace when the option is on and the fit uses its capacitor; else none.
    static const std::vector<std::pair<double, double>>* traceOf(const MiscParams& misc, const SourceWrapper& src) {
        if (!misc.flag("useCapsim") || !src.fit()) return nullptr;
        const auto& trace = src.fit()->getCapSimData(misc.getOr("capAmountT0", 0.0));
        return trace.empty() ? nullptr : &trace;
    }
};

}  // namespace

FitCapacitorGraph::FitCapacitorGraph() {
    // Percent inputs become absolute amounts here: 25 with a capacity of 4000 gives 1000. The
    // limits below are absolute too.
    auto percentOfCap = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) -> std::optional<double> {
        if (!v) return v;
        return *v / 100 * capacity(src);
    };
    normalizers_[{"capAmount", "%"}] = percentOfCap;
    normalizers_[{"capAmountT0", "%"}] = percentOfCap;
    limiters_["time"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{0.0, 3600.0}; };
    auto capLimit = [](const SourceWrapper& src, const TargetWrapper*) { return std::pair{0.0, capacity(src)}; };
    limiters_["capAmount"] = capLimit;
    limiters_["capAmountT0"] = capLimit;
    addGetter<Time2CapAmountGetter>("time", "capAmount");
    getters_[{"time", "capRegen"}] = rechargeGetter(kCapacitorPool, RechargeCurve::regenOverTime);
    getters_[{"capAmount", "capAmount"}] = rechargeGetter(kCapacitorPool, RechargeCurve::amountOverAmount);
    getters_[{"capAmount", "capRegen"}] = rechargeGetter(kCapacitorPool, RechargeCurve::regenOverAmount);
    // The inverse of the percent normalizer: 1000 of a capacity of 4000 is shown as 25.
    denormalizers_[{"capAmount", "%"}] = [](std::optional<double> v, const SourceWrapper& src,
                                            const TargetWrapper*) -> std::optional<double> {
        if (!v) return v;
        return divide(*v * 100, capacity(src));
    };
}

std::vector<YDef> FitCapacitorGraph::yDefs() const {
    return {YDef("capAmount", "GJ", "Cap amount"), YDef("capRegen", "GJ/s", "Cap regen")};
}

std::vector<XDef> FitCapacitorGraph::xDefs() const {
    // Both amount axes share one handle and the same percent input; they differ just in the unit
    // shown.
    return {XDef("time", "s", "Time", {"time", "s"}), XDef("capAmount", "GJ", "Cap amount", {"capAmount", "%"}),
            XDef("capAmount", "%", "Cap amount", {"capAmount", "%"})};
}

std::vector<Input> FitCapacitorGraph::inputs() const {
    const HandleUnit time{"time", "s"};
    return {
        Input{"time", "s", "Time", 1392, 120, {0, 300}, {}, {}, {{time, std::nullopt}}},
        Input{"capAmount", "%", "Cap amount", 1668, 25, {0, 100}, {}, {},
              {{HandleUnit{"capAmount", "GJ"}, std::nullopt}, {HandleUnit{"capAmount", "%"}, std::nullopt}}},
        Input{"capAmountT0", "%", "Starting cap amount", 1668, 100, {0, 100}, {}, {}, {{time, std::nullopt}}},
    };
}

std::vector<InputCheckbox> FitCapacitorGraph::checkboxes() const {
    return {InputCheckbox{"useCapsim", "Use capacitor simulator", true,
                          {{HandleUnit{"time", "s"}, HandleUnit{"capAmount", "GJ"}}}}};
}

}  // namespace altrix::graphs
