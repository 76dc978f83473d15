/*
 * Turns an x range into a line of sampled points, or one x into one y. Both entry points call
 * prepare before any calculatePoint, so a subclass can set up its shared values there. getRange
 * walks the even samples upward and lets refine fill the gap before each new one.
 */
#include "graphs/data/base/getter.h"

#include <algorithm>
#include <cmath>

namespace altrix::graphs {

double divide(double a, double b) {
    if (b == 0.0) throw ZeroDivision();
    return a / b;
}

std::vector<double> SmoothPointGetter::sampleXs(const Range& xRange) const {
    if (!xRange.first || !xRange.second) throw GraphError("the range needs both bounds");
    const double low = std::min(*xRange.first, *xRange.second);
    const double high = std::max(*xRange.first, *xRange.second);
    const double step = (high - low) / baseResolution_;
    // Equal bounds give one point instead of baseResolution_ + 1 copies of it.
    if (step == 0.0 || std::isnan(step)) return {low};
    std::vector<double> xs;
    xs.reserve(static_cast<std::size_t>(baseResolution_) + 1);
    // Both ends are included: 100 to 0 at resolution 200 gives step 0.5 and 201 values from 0 to
    // 100.
    for (int i = 0; i <= baseResolution_; ++i) xs.push_back(low + step * i);
    return xs;
}

Line SmoothPointGetter::getRange(const Range& xRange, const MiscParams& miscParams, const SourceWrapper& src,
                                 const TargetWrapper* tgt) {
    const auto xs = sampleXs(xRange);
    prepare(miscParams, src, tgt);
    Line line;
    line.xs.reserve(xs.size());
    line.ys.reserve(xs.size());
    for (double x : xs) {
        const auto y = calculatePoint(x, miscParams, src, tgt);
        if (!line.empty() && line.ys.back())
            refine(line, line.xs.back(), line.ys.back(), x, y, extraDepth_, miscParams, src, tgt);
        line.add(x, y);
    }
    return line;
}

void SmoothPointGetter::refine(Line& line, double x1, std::optional<double> y1, double x2, std::optional<double> y2,
                               int depth, const MiscParams& miscParams, const SourceWrapper& src,
                               const TargetWrapper* tgt) {
    // A missing y2 after a present y1 still counts as a change, so halving closes in on where the
    // values end. Depth 2 adds at most three points per interval.
    if (depth <= 0 || !y1 || y1 == y2) return;
    const double xm = (x1 + x2) / 2;
    const auto ym = calculatePoint(xm, miscParams, src, tgt);
    // Left half, midpoint, right half: this order keeps xs ascending. The end points are added by
    // the caller.
    refine(line, x1, y1, xm, ym, depth - 1, miscParams, src, tgt);
    line.add(xm, ym);
    refine(line, xm, ym, x2, y2, depth - 1, miscParams, src, tgt);
}

std::optional<double> SmoothPointGetter::getPoint(double x, const MiscParams& miscParams, const SourceWrapper& src,
                                                  const TargetWrapper* tgt) {
    prepare(miscParams, src, tgt);
    return calculatePoint(x, miscParams, src, tgt);
}

}  // namespace altrix::graphs
