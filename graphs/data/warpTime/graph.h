#pragma once
// The warp time graph: seconds in warp over a distance, with the drop-out speed taken from
// the fit's sub-warp speed without its propulsion and other warp-blocking modules.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

inline constexpr double AU_METERS = 149597870700.0;

// Seconds in warp for the warp speed (AU/s), sub-warp speed (m/s) and distance (m); none when
// the ship cannot accelerate or drop out (a warp or sub-warp speed of 0).
std::optional<double> calculate_time_in_warp(double maxWarpSpeed, double maxSubwarpSpeed, double warpDistance);

// Each source fit's sub-warp speed with the modules of the warp-blocking groups switched to
// online and everything projected onto it switched off.
class SubwarpSpeedCache : public FitDataCache<double> {
public:
    // Changes the live fit for one recalculation and puts every state back on every path
    // (exceptions included) before returning; the fit is recalculated again afterwards.
    double getSubwarpSpeed(const SourceWrapper& src);
};

class FitWarpTimeGraph : public FitGraph {
public:
    FitWarpTimeGraph();
    std::string name() const override { return "Warp Time"; }
    std::string internalName() const override { return "warpTimeGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<std::string> srcExtraCols() const override { return {"WarpSpeed", "WarpDistance"}; }
    SubwarpSpeedCache subwarpSpeedCache;

protected:
    void clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) override;
};

}  // namespace altrix::graphs
