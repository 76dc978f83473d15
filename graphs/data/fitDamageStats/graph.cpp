/*
 * Computes the damage a source fit inflicts on a target. A getter first fills the time cache when
 * its line needs it, then reads raw damage per key, from the cached time line or from the plain
 * statistics when no time is set. Webs, painters and scramblers alter the target's speed and
 * signature radius, and from these comes an application factor per key. `applyDamage` joins
 * damage, factors and resists into one sum, whose total is the Y value. Preparing must come before
 * reading, because points are read from state the prepare step stored.
 */
#include "graphs/data/fitDamageStats/graph.h"

#include "graphs/calc.h"
#include "graphs/data/base/timeline.h"

#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"

#include <cmath>
#include <limits>

namespace altrix::graphs {

using morvast::utils::DmgTypes;

namespace {

// Resists and hit points a damage sum is seen against.
class AppliedProfile : public morvast::utils::DamageProfile {
public:
    // The array order is em, thermal, kinetic, explosive; the accessors below index it by
    // position, so whatever fills it must keep that order.
    AppliedProfile(const std::array<double, 4>& resists, double hp) : resists_(resists), hp_(hp) {}
    double emAmount() const override { return resists_[0]; }
    double thermalAmount() const override { return resists_[1]; }
    double kineticAmount() const override { return resists_[2]; }
    double explosiveAmount() const override { return resists_[3]; }
    double hp() const override { return hp_; }

private:
    std::array<double, 4> resists_;
    double hp_;
};

// `dps` and `volley` can be read with or without a time. `damage` builds up over time, so it has
// no value without one.
enum class YKind { dps, volley, damage };

// Items that deal no damage get no key at all. Modules and drones have one key per item, fighters
// one key per effect, so that each fighter ability can later receive its own application factor.
DamageMap statisticsDamage(morvast::Fit& fit, bool perSecond) {
    DamageMap out;
    // Just the module calls take spool options; drones and fighters are asked without them.
    const auto spool = defaultSpoolOptions();
    for (auto* m : fit.activeModulesIter())
        if (m->isDealingDamage()) out[DamageKey::of(m)] = perSecond ? m->getDps(spool) : m->getVolley(spool);
    for (auto* d : fit.activeDronesIter())
        if (d->isDealingDamage()) out[DamageKey::of(d)] = perSecond ? d->getDps() : d->getVolley();
    for (auto* f : fit.activeFightersIter()) {
        if (!f->isDealingDamage()) continue;
        for (const auto& [effectID, dmg] : perSecond ? f->getDpsPerEffect() : f->getVolleyPerEffect())
            out[DamageKey::of(f, effectID)] = dmg;
    }
    return out;
}

// The Y side of a getter: which damage, from the statistics or the time line.
struct YSide {
    YKind kind;
    // A reference, not a copy: the caches filled through it belong to the graph, so a getter must
    // not outlive its graph.
    FitDamageStatsGraph& graph;

    // Dps and volley are served by the same prepared data, inflicted damage by its own. This has
    // to run before `damagePerKey` with a time, or `timeLine`, reads the cache.
    void prepareTimeCache(const SourceWrapper& src, std::optional<double> maxTime) const {
        if (kind == YKind::damage)
            graph.timeCache.prepareDmgData(src, maxTime);
        else
            graph.timeCache.prepareDpsData(src, maxTime);
    }
    // A given time selects the cached time line, a missing one the statistics. A source without a
    // fit then yields an empty map, which sums to zero damage.
    DamageMap damagePerKey(const SourceWrapper& src, std::optional<double> time) const {
        if (time) {
            switch (kind) {
            case YKind::dps: return graph.timeCache.getDpsDataPoint(src, *time);
            case YKind::volley: return graph.timeCache.getVolleyDataPoint(src, *time);
            case YKind::damage: return graph.timeCache.getDmgDataPoint(src, *time);
            }
        }
        // Inflicted damage is a running sum, so without an end time there is nothing to add up.
        // This kind is refused here before the statistics below could treat it as volley.
        if (kind == YKind::damage) throw GraphError("inflicted damage needs a time");
        return src.fit() ? statisticsDamage(*src.fit(), kind == YKind::dps) : DamageMap{};
    }
    // Returns a reference into the cache, so it is valid only while the cache entry stays as it
    // is. Call `prepareTimeCache` for the same source first.
    const DamageLine& timeLine(const SourceWrapper& src) const {
        switch (kind) {
        case YKind::dps: return graph.timeCache.getDpsData(src);
        case YKind::volley: return graph.timeCache.getVolleyData(src);
        case YKind::damage: break;
        }
        return graph.timeCache.getDmgData(src);
    }
};

// The target as the source's webs, painters and scramblers leave it: its speed and the factor
// of its signature radius.
struct Tackled {
    double speed;
    double sigMult;
};

// Both members stay empty while `applyProjected` is off.
struct ScramData {
    std::optional<double> range;
    std::vector<morvast::Module*> scrammables;
};

ScramData scramDataOf(const SourceWrapper& src, const TargetWrapper& tgt) {
    if (!graphOptionFlag("applyProjected")) return {};
    return {getScramRange(src), getScrammables(tgt)};
}

// With `applyProjected` off the target keeps its untackled speed and a signature factor of 1, so
// callers need no branch of their own.
Tackled tackle(FitDamageStatsGraph& graph, const SourceWrapper& src, const TargetWrapper& tgt, double untackledSpeed,
               const ScramData& scram, std::optional<double> distance) {
    if (!graphOptionFlag("applyProjected")) return {untackledSpeed, 1.0};
    const auto& mods = graph.projectedCache.getProjModData(src);
    const auto& drones = graph.projectedCache.getProjDroneData(src);
    const auto& fighters = graph.projectedCache.getProjFighterData(src);
    // The speed must be worked out first, because `getSigRadiusMult` takes the already tackled
    // speed as an input.
    const double speed = getTackledSpeed(src, tgt, untackledSpeed, scram.range, scram.scrammables, mods.webs,
                                         drones.webs, fighters.webs, distance);
    return {speed, getSigRadiusMult(src, tgt, speed, scram.range, scram.scrammables, mods.painters, drones.painters,
                                    fighters.painters, distance)};
}

// The getters call this before they use the target, so later code such as `calculatePoint` may
// dereference the pointer without a check of its own.
const TargetWrapper& needTarget(const TargetWrapper* tgt) {
    if (!tgt) throw GraphError("the damage graph needs a target");
    return *tgt;
}

// What every point of a line shares.
struct LineData {
    // Raw damage per key, before application and resists.
    DamageMap dmg;
    std::array<double, 4> resists{};
    double fullHp = 0;
};

// Reads the time cache when a time is given, so `prepareTimeCache` must have run for this source
// and time.
LineData lineData(const YSide& y, const SourceWrapper& src, const TargetWrapper& tgt, std::optional<double> time) {
    return {y.damagePerKey(src, time), tgt.getResists().resists, tgt.getFullHp()};
}

double total(const LineData& d, const ApplicationMap& app) { return applyDamage(d.dmg, app, d.resists, d.fullHp).total(); }

// Missing speeds and angles count as 0, but a missing distance is passed on as missing, since "no
// distance" and "distance 0" are different inputs.
Engagement engagement(const MiscParams& misc, std::optional<double> distance, double tgtSpeed, double sig) {
    return {misc.getOr("atkSpeed", 0.0), misc.getOr("atkAngle", 0.0), distance, tgtSpeed, misc.getOr("tgtAngle", 0.0), sig};
}

// Application with the target tackled at the distance.
ApplicationMap tackledApplication(FitDamageStatsGraph& graph, const MiscParams& misc, const SourceWrapper& src,
                                  const TargetWrapper& tgt, double untackledSpeed, const ScramData& scram,
                                  std::optional<double> distance) {
    const auto t = tackle(graph, src, tgt, untackledSpeed, scram, distance);
    // A target without a signature radius counts as 0. Otherwise the painter factor scales it: a
    // radius of 125 with a factor of 1.4 gives 175.
    const double sig = tgt.getSigRadius().value_or(0.0) * t.sigMult;
    return getApplicationPerKey(src, tgt, engagement(misc, distance, t.speed, sig));
}

// Damage, resists and hit points do not depend on distance, so `prepare` reads them once. Webs,
// painters and application do depend on it and are worked out again for each point.
class XDistanceGetter : public SmoothPointGetter {
public:
    // The cast relies on this getter being made for a `FitDamageStatsGraph`, which holds because
    // the factories are registered in that class's constructor.
    XDistanceGetter(FitGraph& g, YKind kind) : SmoothPointGetter(g, 50, 2), y_{kind, static_cast<FitDamageStatsGraph&>(g)} {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override {
        const auto& target = needTarget(tgt);
        // Fills the cache that `lineData` reads two lines below; the order matters when a time is
        // set.
        y_.prepareTimeCache(src, misc.get("time"));
        scram_ = scramDataOf(src, target);
        data_ = lineData(y_, src, target, misc.get("time"));
    }
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                         const TargetWrapper* tgt) override {
        // `x` takes the place of the distance input, for tackling and for application alike. The
        // target speed input is the speed before webs.
        return total(data_, tackledApplication(y_.graph, misc, src, *tgt, misc.getOr("tgtSpeed", 0.0), scram_, x));
    }

private:
    YSide y_;
    ScramData scram_;
    LineData data_;
};

// Here `x` is the target's speed before webs and scramblers. Since tackling starts from that
// speed, it is redone for each point; the damage itself stays fixed for the line.
class XTgtSpeedGetter : public SmoothPointGetter {
public:
    XTgtSpeedGetter(FitGraph& g, YKind kind) : SmoothPointGetter(g, 50, 2), y_{kind, static_cast<FitDamageStatsGraph&>(g)} {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override {
        const auto& target = needTarget(tgt);
        y_.prepareTimeCache(src, misc.get("time"));
        data_ = lineData(y_, src, target, misc.get("time"));
    }
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                         const TargetWrapper* tgt) override {
        return total(data_, tackledApplication(y_.graph, misc, src, *tgt, x, scramDataOf(src, *tgt), misc.get("distance")));
    }

private:
    YSide y_;
    LineData data_;
};

// Speed and distance are the same along the whole line, so the target is tackled once in
// `prepare`, and the points vary just the signature radius.
class XTgtSigRadiusGetter : public SmoothPointGetter {
public:
    XTgtSigRadiusGetter(FitGraph& g, YKind kind)
        : SmoothPointGetter(g, 50, 2), y_{kind, static_cast<FitDamageStatsGraph&>(g)} {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper* tgt) override {
        const auto& target = needTarget(tgt);
        const auto t = tackle(y_.graph, src, target, misc.getOr("tgtSpeed", 0.0), scramDataOf(src, target),
                              misc.get("distance"));
        // Kept from `prepare` for all points; `speed_` is already tackled and must not be webbed a
        // second time.
        speed_ = t.speed;
        sigMult_ = t.sigMult;
        y_.prepareTimeCache(src, misc.get("time"));
        data_ = lineData(y_, src, target, misc.get("time"));
    }
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                         const TargetWrapper* tgt) override {
        // `x` is the radius before painters: at 100 with a stored factor of 1.3 the weapons see
        // 130. `tackledApplication` does not fit here, as it would start from the target's own
        // radius instead of `x`.
        return total(data_,
                     getApplicationPerKey(src, *tgt, engagement(misc, misc.get("distance"), speed_, x * sigMult_)));
    }

private:
    YSide y_;
    double speed_ = 0, sigMult_ = 1;
    LineData data_;
};

// Damage over time changes in steps, not smoothly, so this getter does not sample points. It takes
// the moments of change from the cached time line and draws steps between them.
class XTimeGetter : public PointGetter {
public:
    XTimeGetter(FitGraph& g, YKind kind) : PointGetter(g), y_{kind, static_cast<FitDamageStatsGraph&>(g)} {}

    Line getRange(const Range& xRange, const MiscParams& misc, const SourceWrapper& src,
                  const TargetWrapper* tgt) override {
        const auto& target = needTarget(tgt);
        // The upper bound decides how far the cache is prepared, and both bounds limit the drawn
        // line, so an open range cannot be served.
        if (!xRange.first || !xRange.second) throw GraphError("the time range needs both bounds");
        const double minTime = *xRange.first, maxTime = *xRange.second;
        y_.prepareTimeCache(src, maxTime);
        const DamageLine& timeLine = y_.timeLine(src);
        // Nothing that affects application changes with time here, so one map serves all the
        // steps.
        const ApplicationMap app = applicationMap(misc, src, target);
        const auto resists = target.getResists().resists;
        const double fullHp = target.getFullHp();
        std::vector<std::pair<double, double>> changes;
        changes.reserve(timeLine.size());
        // Resists and hit points are applied to each step separately. The order of the time line
        // is kept for `drawStepLine`.
        for (const auto& [t, dmgMap] : timeLine) changes.emplace_back(t, applyDamage(dmgMap, app, resists, fullHp).total());
        return drawStepLine(changes, minTime, maxTime);
    }

    // For a single moment, the cache is prepared just up to `x` and one data point is read instead
    // of the whole line.
    std::optional<double> getPoint(double x, const MiscParams& misc, const SourceWrapper& src,
                                   const TargetWrapper* tgt) override {
        const auto& target = needTarget(tgt);
        y_.prepareTimeCache(src, x);
        const DamageMap dmg = y_.damagePerKey(src, x);
        return applyDamage(dmg, applicationMap(misc, src, target), target.getResists().resists, target.getFullHp()).total();
    }

private:
    // Shared by the line and the single point, so both see the target tackled in the same way.
    ApplicationMap applicationMap(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper& tgt) {
        return tackledApplication(y_.graph, misc, src, tgt, misc.getOr("tgtSpeed", 0.0), scramDataOf(src, tgt),
                                  misc.get("distance"));
    }
    YSide y_;
};

// `kind` is captured by value, because the factory is stored in the graph and runs long after the
// constructor's loop variable is gone.
template <class X>
GetterFactory getterOf(YKind kind) {
    return [kind](FitGraph& g) -> std::unique_ptr<PointGetter> { return std::make_unique<X>(g, kind); };
}

// These two turn a missing target, or one without the value, into 0, so a percentage of it is 0 as
// well.
double tgtMaxVelocity(const TargetWrapper* tgt) { return tgt ? tgt->getMaxVelocity().value_or(0.0) : 0.0; }
double tgtSigRadius(const TargetWrapper* tgt) { return tgt ? tgt->getSigRadius().value_or(0.0) : 0.0; }

}  // namespace

// Sums first and sets the resists afterwards, as a profile on the sum. The returned value still
// holds the damage parts; callers take `total()` for the single number.
DmgTypes applyDamage(const DamageMap& dmgMap, const ApplicationMap& applicationMap,
                     const std::array<double, 4>& tgtResists, double tgtFullHp) {
    DmgTypes sum;
    for (const auto& [key, dmg] : dmgMap) {
        auto it = applicationMap.find(key);
        // A key without an application factor counts as 0 and not as full damage. Damage of 100 at
        // factor 0.5 plus 40 with no factor gives 50.
        sum += dmg * (it == applicationMap.end() ? 0.0 : it->second);
    }
    // Ignoring resists replaces them with zeros, but the profile is still set, so the target's hit
    // points keep their effect.
    const std::array<double, 4> resists = graphOptionFlag("ignoreResists") ? std::array<double, 4>{} : tgtResists;
    sum.setProfile(std::make_shared<AppliedProfile>(resists, tgtFullHp));
    return sum;
}

DamageMap statisticsDps(morvast::Fit& fit) { return statisticsDamage(fit, true); }
DamageMap statisticsVolley(morvast::Fit& fit) { return statisticsDamage(fit, false); }

// Fills the tables the base graph looks up by handle and unit. Normalizers turn an input into the
// unit the getters work in, denormalizers turn it back for display. Handles and units here must
// match those in `xDefs`, `yDefs` and `inputs`.
FitDamageStatsGraph::FitDamageStatsGraph() {
    normalizers_[{"distance", "km"}] = scaleBy(1000);
    // The attacker's speed is a share of the source's own maximum, the target's a share of the
    // target's. An unset value stays unset and does not become 0.
    normalizers_[{"atkSpeed", "%"}] = [](std::optional<double> v, const SourceWrapper& src, const TargetWrapper*) {
        return v ? std::optional(*v / 100 * src.getMaxVelocity().value_or(0.0)) : v;
    };
    // With a target maximum of 300, an input of 50 % becomes 150; the denormalizer below turns 150
    // back into 50.
    normalizers_[{"tgtSpeed", "%"}] = [](std::optional<double> v, const SourceWrapper&, const TargetWrapper* tgt) {
        return v ? std::optional(*v / 100 * tgtMaxVelocity(tgt)) : v;
    };
    normalizers_[{"tgtSigRad", "%"}] = [](std::optional<double> v, const SourceWrapper&, const TargetWrapper* tgt) {
        return v ? std::optional(*v / 100 * tgtSigRadius(tgt)) : v;
    };
    limiters_["time"] = [](const SourceWrapper&, const TargetWrapper*) { return std::pair{0.0, 2500.0}; };
    denormalizers_[{"distance", "km"}] = scaleBy(1e-3);
    denormalizers_[{"tgtSpeed", "%"}] = [](std::optional<double> v, const SourceWrapper&, const TargetWrapper* tgt) {
        return v ? std::optional(divide(*v * 100, tgtMaxVelocity(tgt))) : v;
    };
    denormalizers_[{"tgtSigRad", "%"}] = [](std::optional<double> v, const SourceWrapper&, const TargetWrapper* tgt) {
        return v ? std::optional(divide(*v * 100, tgtSigRadius(tgt))) : v;
    };
    // Combined with the four X handles this registers twelve getters. A Y handle added to `yDefs`
    // needs a row here too.
    const std::pair<const char*, YKind> ys[] = {{"dps", YKind::dps}, {"volley", YKind::volley}, {"damage", YKind::damage}};
    for (const auto& [handle, kind] : ys) {
        getters_[{"distance", handle}] = getterOf<XDistanceGetter>(kind);
        getters_[{"time", handle}] = getterOf<XTimeGetter>(kind);
        getters_[{"tgtSpeed", handle}] = getterOf<XTgtSpeedGetter>(kind);
        getters_[{"tgtSigRad", handle}] = getterOf<XTgtSigRadiusGetter>(kind);
    }
}

std::vector<YDef> FitDamageStatsGraph::yDefs() const {
    // Read on each call, so the labels follow the option when it is switched.
    const bool ignore = graphOptionFlag("ignoreResists");
    return {YDef("dps", std::nullopt, ignore ? "DPS" : "Effective DPS"),
            YDef("volley", std::nullopt, ignore ? "Volley" : "Effective volley"),
            YDef("damage", std::nullopt, ignore ? "Damage inflicted" : "Effective damage inflicted")};
}

std::vector<XDef> FitDamageStatsGraph::xDefs() const {
    // Target speed and signature radius appear twice, once absolute and once in percent, but both
    // variants are tied to the same percent input.
    return {XDef("distance", "km", "Distance", {"distance", "km"}),
            XDef("time", "s", "Time", {"time", "s"}),
            XDef("tgtSpeed", "m/s", "Target speed", {"tgtSpeed", "%"}),
            XDef("tgtSpeed", "%", "Target speed", {"tgtSpeed", "%"}),
            XDef("tgtSigRad", "m", "Target signature radius", {"tgtSigRad", "%"}),
            XDef("tgtSigRad", "%", "Target signature radius", {"tgtSigRad", "%"})};
}

std::vector<Input> FitDamageStatsGraph::inputs() const {
    const std::string distanceTip = "Distance between the attacker and the target, as seen in overview (surface-to-surface)";
    // Distance and time have no default, and unset has a meaning: without a time the statistics
    // are used, and without a distance none is passed to the application. Speed and signature
    // radius start at 100 %.
    return {
        Input{"distance", "km", "Distance", 1391, std::nullopt, {0, 100}, distanceTip,
              distanceTip + "\nWhen set, places the target that far away from the attacker\n"
                            "When not set, attacker's weapons always hit the target",
              {}},
        Input{"time", "s", "Time", 1392, std::nullopt, {0, 80}, std::nullopt,
              "When set, uses attacker's exact damage stats at a given time\n"
              "When not set, uses attacker's damage stats as shown in stats panel of main window",
              {}},
        Input{"tgtSpeed", "%", "Target speed", 1389, 100, {0, 100}, {}, {},
              {{HandleUnit{"tgtSpeed", "m/s"}, std::nullopt}, {HandleUnit{"tgtSpeed", "%"}, std::nullopt}}},
        Input{"tgtSigRad", "%", "Target signature", 1390, 100, {100, 200}, {}, {},
              {{HandleUnit{"tgtSigRad", "m"}, std::nullopt}, {HandleUnit{"tgtSigRad", "%"}, std::nullopt}}},
    };
}

std::vector<std::string> FitDamageStatsGraph::tgtExtraCols() const {
    std::vector<std::string> cols;
    // The resist column is left out while resists are ignored, since they then have no effect on
    // the result.
    if (!graphOptionFlag("ignoreResists")) cols.push_back("Target Resists");
    for (const char* c : {"Speed", "SigRadius", "Radius", "FullHP"}) cols.push_back(c);
    return cols;
}

// A changed or removed fit drops the entries of that fit from both caches; switching graphs
// empties them entirely. Other reasons leave them alone, so data cached here must not depend on
// anything else that can change.
void FitDamageStatsGraph::clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) {
    using R = service::GraphCacheCleanupReason;
    if (reason == R::fitChanged || reason == R::fitRemoved) {
        timeCache.clearForFit(extraData);
        projectedCache.clearForFit(extraData);
    } else if (reason == R::graphSwitched) {
        timeCache.clearAll();
        projectedCache.clearAll();
    }
}

}  // namespace altrix::graphs
