/*
 * Computes how a ship gathers speed from standstill towards its top speed, and what distance,
 * momentum and push on a bumped ship follow from that. A getter's prepare loads the source's top
 * speed, mass and agility and the two target inputs, and calculatePoint then puts each time into
 * one formula of Mobility, so prepare has to run first. The formulas give metres, kilograms and
 * seconds; the scalings registered in the constructor convert to and from the units shown.
 */
#include "graphs/data/mobility/graph.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <cmath>

namespace altrix::graphs {

// The gap to top speed shrinks by a factor of e every tau seconds: with v 200 and tau 10, the
// speed after 10 s is 200 * (1 - 1/e), about 126 m/s.
double Mobility::speed(double t) const {
    const double tc = tau();
    // Avoids dividing by a tau of 0, and still gives 0 at t = 0 so that the curve begins at
    // standstill.
    if (tc <= 0) return t > 0 ? v : 0.0;
    return v * (1 - std::exp(-t / tc));
}

double Mobility::distance(double t) const {
    const double tc = tau();
    if (tc <= 0) return v * t;
    // This is speed integrated from 0 to t; the last term makes it 0 at the start. With v 200 and
    // tau 10, t = 10 gives 2000 + 736 - 2000, about 736 m.
    return v * t + v * tc * std::exp(-t / tc) - v * tc;
}

std::optional<double> Mobility::bumpSpeed(double t, std::optional<double> tgtMass) const {
    if (!tgtMass) return std::nullopt;
    const double ms = m / 1e6, mt = *tgtMass / 1e6;
    if (ms + mt == 0) return std::nullopt;
    // The speed a resting target takes from a head-on elastic collision. A ship of 100 Mkg at 200
    // m/s gives a target of 300 Mkg 2 * 200 * 100 / 400 = 100 m/s.
    return 2 * speed(t) * ms / (ms + mt);
}

std::optional<double> Mobility::bumpDistance(double t, std::optional<double> tgtMass,
                                             std::optional<double> tgtInertia) const {
    auto s = bumpSpeed(t, tgtMass);
    if (!s || !tgtInertia) return std::nullopt;
    // The target's speed times its own time constant is how far it coasts until it stops: 100 m/s,
    // 1300 Mkg and inertia 0.015 give 100 * 19.5 = 1950 m. Here t is the moment of impact, not the
    // time since.
    return *s * (*tgtMass / 1e6) * *tgtInertia;
}

namespace {

class MobilityGetter : public SmoothPointGetter {
public:
    explicit MobilityGetter(FitGraph& g) : SmoothPointGetter(g) {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        mob_.v = src.getMaxVelocity().value_or(0.0);
        auto* ship = src.fit() ? src.fit()->ship() : nullptr;
        mob_.m = ship ? ship->getModifiedItemAttr("mass") : 0.0;
        mob_.k = ship ? ship->getModifiedItemAttr("agility") : 0.0;
        tgtMass_ = misc.get("tgtMass");
        tgtInertia_ = misc.get("tgtInertia");
    }
    Mobility mob_;
    std::optional<double> tgtMass_, tgtInertia_;
};

// The expression is pasted into calculatePoint, so it may use x and the protected members that
// prepare filled.
#define ALTRIX_MOBILITY_GETTER(Name, expr)                                                                   \
    class Name : public MobilityGetter {                                                                     \
    public:                                                                                                  \
        using MobilityGetter::MobilityGetter;                                                                \
                                                                                                             \
    protected:                                                                                               \
        std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper&,              \
                                             const TargetWrapper*) override {                                \
            return expr;                                                                                     \
        }                                                                                                    \
    };
ALTRIX_MOBILITY_GETTER(Time2SpeedGetter, mob_.speed(x))
ALTRIX_MOBILITY_GETTER(Time2DistanceGetter, mob_.distance(x))
ALTRIX_MOBILITY_GETTER(Time2MomentumGetter, mob_.momentum(x))
ALTRIX_MOBILITY_GETTER(Time2BumpSpeedGetter, mob_.bumpSpeed(x, tgtMass_))
ALTRIX_MOBILITY_GETTER(Time2BumpDistanceGetter, mob_.bumpDistance(x, tgtMass_, tgtInertia_))
#undef ALTRIX_MOBILITY_GETTER

}  // namespace

FitMobilityGraph::FitMobilityGraph() {
    // Mass is typed in millions of kilograms but held in kilograms, so 1300 becomes 1.3e9 before
    // the bump formulas divide it down again.
    normalizers_[{"tgtMass", "Mkg"}] = scaleBy(1e6);
    addGetter<Time2SpeedGetter>("time", "speed");
    addGetter<Time2DistanceGetter>("time", "distance");
    addGetter<Time2MomentumGetter>("time", "momentum");
    addGetter<Time2BumpSpeedGetter>("time", "bumpSpeed");
    addGetter<Time2BumpDistanceGetter>("time", "bumpDistance");
    denormalizers_[{"distance", "km"}] = scaleBy(1e-3);
    denormalizers_[{"bumpDistance", "km"}] = scaleBy(1e-3);
    denormalizers_[{"momentum", "Gkg⋅m/s"}] = scaleBy(1e-9);
}

std::vector<YDef> FitMobilityGraph::yDefs() const {
    return {YDef("speed", "m/s", "Speed"), YDef("distance", "km", "Distance"), YDef("momentum", "Gkg⋅m/s", "Momentum"),
            YDef("bumpSpeed", "m/s", "Target speed", "Bump speed"),
            YDef("bumpDistance", "km", "Target distance traveled", "Bump distance")};
}

std::vector<XDef> FitMobilityGraph::xDefs() const { return {XDef("time", "s", "Time", {"time", "s"})}; }

std::vector<Input> FitMobilityGraph::inputs() const {
    // These pairs tie each target input to the curves that read it: mass to both bump curves,
    // inertia to the bump distance alone.
    const HandleUnit bumpSpeed{"bumpSpeed", "m/s"}, bumpDistance{"bumpDistance", "km"};
    return {
        Input{"time", "s", "Time", 1392, 10, {0, 30}, {}, {}, {}},
        Input{"tgtMass", "Mkg", "Target mass", 76, 1300, {100, 2500}, {}, "Defined in millions of kilograms",
              {{std::nullopt, bumpSpeed}, {std::nullopt, bumpDistance}}},
        Input{"tgtInertia", std::nullopt, "Target inertia factor", 1401, 0.015, {0.03, 0.1}, {},
              "Inertia Modifier attribute value of the target ship", {{std::nullopt, bumpDistance}}},
    };
}

}  // namespace altrix::graphs
