/*
 * Plots the lock time of the source's fit against target signature radius, leaving the calculation
 * to the fit itself.
 */
#include "graphs/data/lockTime/graph.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"

#include <limits>

namespace altrix::graphs {

namespace {

class TgtSigRadius2LockTimeGetter : public SmoothPointGetter {
public:
    explicit TgtSigRadius2LockTimeGetter(FitGraph& g) : SmoothPointGetter(g) {}

protected:
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper& src,
                                         const TargetWrapper*) override {
        // A source without a fit gives no value, not 0 seconds.
        return src.fit() ? src.fit()->calculateLockTime(x) : std::nullopt;
    }
};

}  // namespace

FitLockTimeGraph::FitLockTimeGraph() {
    // The range given for the radius starts at 1 m rather than 0 and has no upper end.
    limiters_["tgtSigRad"] = [](const SourceWrapper&, const TargetWrapper*) {
        return std::pair{1.0, std::numeric_limits<double>::infinity()};
    };
    addGetter<TgtSigRadius2LockTimeGetter>("tgtSigRad", "time");
}

}  // namespace altrix::graphs
