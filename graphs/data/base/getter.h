#pragma once
// Point getters: one class per pair of X and Y quantity. A getter object is made for one
// request and dropped after it; what must outlive a request lives in the graph.

#include "graphs/data/base/defs.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace altrix::graphs {

class FitGraph;
class SourceWrapper;
class TargetWrapper;

// A failure of a calculation; the graph window reports it as a failed plot.
struct GraphError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A division by zero that a graph cannot turn into a limit value.
struct ZeroDivision : GraphError {
    ZeroDivision() : GraphError("division by zero") {}
};

// a / b, or ZeroDivision when b is 0.
double divide(double a, double b);

// The points of one line; a y value may be missing (no value at that x).
struct Line {
    std::vector<double> xs;
    std::vector<std::optional<double>> ys;
    void add(double x, std::optional<double> y) {
        xs.push_back(x);
        ys.push_back(y);
    }
    bool empty() const { return xs.empty(); }
    std::size_t size() const { return xs.size(); }
};

class PointGetter {
public:
    explicit PointGetter(FitGraph& graph) : graph(graph) {}
    virtual ~PointGetter() = default;
    // The line over the range (bounds in either order, GraphError for a missing bound).
    virtual Line getRange(const Range& xRange, const MiscParams& miscParams, const SourceWrapper& src,
                          const TargetWrapper* tgt) = 0;
    virtual std::optional<double> getPoint(double x, const MiscParams& miscParams, const SourceWrapper& src,
                                           const TargetWrapper* tgt) = 0;
    FitGraph& graph;
};

// Samples the range evenly and, with a refinement depth, adds midpoints where the line changes.
// A getter class works out what all its points share in `prepare` (once per request) and
// computes each point in `calculatePoint`.
class SmoothPointGetter : public PointGetter {
public:
    explicit SmoothPointGetter(FitGraph& graph, int baseResolution = 200, int extraDepth = 0)
        : PointGetter(graph), baseResolution_(baseResolution), extraDepth_(extraDepth) {}
    Line getRange(const Range& xRange, const MiscParams& miscParams, const SourceWrapper& src,
                  const TargetWrapper* tgt) override;
    std::optional<double> getPoint(double x, const MiscParams& miscParams, const SourceWrapper& src,
                                   const TargetWrapper* tgt) override;

protected:
    virtual void prepare(const MiscParams& /*miscParams*/, const SourceWrapper& /*src*/, const TargetWrapper* /*tgt*/) {}
    virtual std::optional<double> calculatePoint(double x, const MiscParams& miscParams, const SourceWrapper& src,
                                                 const TargetWrapper* tgt) = 0;
    // The x values of the range, from the smaller bound.
    std::vector<double> sampleXs(const Range& xRange) const;
    int baseResolution_;
    int extraDepth_;

private:
    void refine(Line& line, double x1, std::optional<double> y1, double x2, std::optional<double> y2, int depth,
                const MiscParams& miscParams, const SourceWrapper& src, const TargetWrapper* tgt);
};

}  // namespace altrix::graphs
