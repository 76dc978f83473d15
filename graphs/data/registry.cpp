// The graph classes in the order of the graph selector.

#include "graphs/data/base/graph.h"
#include "graphs/data/capacitor/graph.h"
#include "graphs/data/ecmBurstScanresDamps/graph.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/data/fitEwarStats/graph.h"
#include "graphs/data/fitHeat/graph.h"
#include "graphs/data/fitRemoteReps/graph.h"
#include "graphs/data/lockTime/graph.h"
#include "graphs/data/mobility/graph.h"
#include "graphs/data/shieldRegen/graph.h"
#include "graphs/data/warpTime/graph.h"

namespace altrix::graphs {

namespace {
// Builds one G just to read its names and hidden flag, so G must be default-constructible and
// cheap to create. The stored factory makes a new graph on each call, with default constructor
// arguments.
template <class G>
GraphClass graphClass() {
    G sample;
    return {sample.internalName(), sample.name(), sample.hidden(), [] { return std::make_unique<G>(); }};
}
}  // namespace

const std::vector<GraphClass>& views() {
    // Filled on the first call and kept until the program ends, so the references and pointers
    // handed out stay valid.
    static const std::vector<GraphClass> registered = {
        graphClass<FitDamageStatsGraph>(), graphClass<FitEwarStatsGraph>(), graphClass<FitRemoteRepsGraph>(),
        graphClass<FitShieldRegenGraph>(), graphClass<FitCapacitorGraph>(), graphClass<FitMobilityGraph>(),
        graphClass<FitWarpTimeGraph>(),    graphClass<FitLockTimeGraph>(),  graphClass<FitHeatGraph>(),
        graphClass<FitEcmBurstScanresDampsGraph>(),
    };
    return registered;
}

const GraphClass* viewMap(const std::string& internalName) {
    for (const auto& g : views())
        if (g.internalName == internalName) return &g;
    // An unknown name gives null, which callers must check before they use the result.
    return nullptr;
}

}  // namespace altrix::graphs
