/*
 * Runs the pipeline from entered values to shown points and caches the results. Values are
 * normalised to internal units, a line's range and the secondary values are limited, the getter
 * registered for the axis pair computes the points, and the results are converted back to shown
 * units. Cache entries are grouped by source and target, then by axis definitions. Entered values
 * are not part of the key, so clearCache has to run with the matching reason after a change, or
 * old results are returned. The functions at the end apply the graph options to the range tests.
 */
#include "graphs/data/base/graph.h"

#include "graphs/wrapper.h"
#include "morvast/saveddata/fit.h"
#include "morvast/utils/float.h"
#include "service/settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace altrix::graphs {

using service::GraphCacheCleanupReason;

Converter scaleBy(double factor) {
    return [factor](std::optional<double> v, const SourceWrapper&, const TargetWrapper*) {
        return v ? std::optional(*v * factor) : v;
    };
}

std::map<HandleUnit, YDef> FitGraph::yDefMap() const {
    std::map<HandleUnit, YDef> out;
    for (const auto& d : yDefs()) out.insert_or_assign(d.key(), d);
    return out;
}

std::map<HandleUnit, XDef> FitGraph::xDefMap() const {
    std::map<HandleUnit, XDef> out;
    for (const auto& d : xDefs()) out.insert_or_assign(d.key(), d);
    return out;
}

std::map<HandleUnit, Input> FitGraph::inputMap() const {
    std::map<HandleUnit, Input> out;
    for (const auto& d : inputs()) out.insert_or_assign(d.key(), d);
    return out;
}

std::map<std::string, InputCheckbox> FitGraph::checkboxesMap() const {
    std::map<std::string, InputCheckbox> out;
    for (const auto& d : checkboxes()) out.insert_or_assign(d.handle, d);
    return out;
}

FitGraph::CacheKey FitGraph::cacheKey(const SourceWrapper& src, const TargetWrapper* tgt) {
    std::optional<int> srcID = src.itemID();
    if (!tgt) return {srcID, {}, std::nullopt};
    // The kind keeps a fit and a profile with the same identifier apart: source 3 against fit 7 is
    // (3, "fit", 7), against profile 7 it is (3, "profile", 7).
    return {srcID, tgt->isFit() ? "fit" : "profile", tgt->itemID()};
}

MiscParams FitGraph::normalizedMisc(const std::vector<InputData>& miscInputs, const SourceWrapper& src,
                                    const TargetWrapper* tgt) const {
    MiscParams out;
    for (const auto& input : miscInputs) {
        std::optional<double> value = input.value;
        if (auto it = normalizers_.find({input.handle, input.unit}); it != normalizers_.end())
            value = it->second(value, src, tgt);
        out.set(input.handle, value);
    }
    // Limiters work on internal values and are found by handle alone, so they run on the
    // normalised results. If a handle occurs twice, the later value has already replaced the
    // earlier one in `out`, and both rounds here write the same result.
    MiscParams limitedOut;
    for (const auto& input : miscInputs) limitedOut.set(input.handle, limited(input.handle, out.get(input.handle), src, tgt));
    return limitedOut;
}

std::optional<double> FitGraph::limited(const std::string& handle, std::optional<double> value,
                                        const SourceWrapper& src, const TargetWrapper* tgt) const {
    if (!value) return value;
    auto it = limiters_.find(handle);
    if (it == limiters_.end()) return value;
    const auto [a, b] = it->second(src, tgt);
    // std::clamp needs the lower bound first, while a limiter may return its bounds in either
    // order: 30 with bounds (20, 5) becomes 20.
    return std::clamp(*value, std::min(a, b), std::max(a, b));
}

Line FitGraph::computePlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs,
                                 const XDef& xSpec, const YDef& ySpec, const SourceWrapper& src,
                                 const TargetWrapper* tgt) {
    // 1. and 3.: the main range, normalised and limited.
    Range range = mainInput.range;
    // A missing bound bypasses the converter and stays missing; a SmoothPointGetter then answers
    // it with GraphError.
    if (auto it = normalizers_.find({mainInput.handle, mainInput.unit}); it != normalizers_.end()) {
        range.first = range.first ? it->second(range.first, src, tgt) : std::nullopt;
        range.second = range.second ? it->second(range.second, src, tgt) : std::nullopt;
    }
    range.first = limited(mainInput.handle, range.first, src, tgt);
    range.second = limited(mainInput.handle, range.second, src, tgt);
    // 2. and 4.: the other values.
    const MiscParams misc = normalizedMisc(miscInputs, src, tgt);
    // 5.: the points.
    auto factory = getters_.find({xSpec.handle, ySpec.handle});
    // An axis pair without a getter gives an empty line, which getPlotPoints caches like any
    // other.
    if (factory == getters_.end()) return {};
    Line line = factory->second(*this)->getRange(range, misc, src, tgt);
    // 6.: shown y values.
    if (auto it = denormalizers_.find(ySpec.key()); it != denormalizers_.end())
        for (auto& y : line.ys)
            if (y) y = it->second(y, src, tgt);
    // 7.: shown x values; a percentage of a quantity that is zero gives a flat line when it can.
    const bool bothPercent = mainInput.unit == "%" && xSpec.unit == "%";
    // Replaces a collapsed line by two points at the entered bounds. If 0 and 100 % both normalise
    // to 0, sampleXs yields the single x 0, which may have no way back to a percentage; with a y
    // of 40 the result is (0, 40) and (100, 40). Both units must be percent, because the entered
    // bounds are reused as shown x values, and all y values must agree after floatUnerr. The y
    // values are already in shown units here.
    auto flatLine = [&]() -> std::optional<Line> {
        if (!bothPercent || line.empty()) return std::nullopt;
        auto unerr = [](const std::optional<double>& y) { return y ? std::optional(morvast::utils::floatUnerr(*y)) : y; };
        const auto first = unerr(line.ys.front());
        for (const auto& y : line.ys)
            if (unerr(y) != first) return std::nullopt;
        if (!mainInput.range.first || !mainInput.range.second) return std::nullopt;
        Line flat;
        flat.add(std::min(*mainInput.range.first, *mainInput.range.second), line.ys.front());
        flat.add(std::max(*mainInput.range.first, *mainInput.range.second), line.ys.front());
        return flat;
    };
    if (auto it = denormalizers_.find(xSpec.key()); it != denormalizers_.end()) {
        // Filled apart from line.xs, so the samples are still whole if a conversion throws and
        // flatLine looks at the line.
        std::vector<double> xs;
        xs.reserve(line.xs.size());
        try {
            // A conversion to none becomes NaN, since xs cannot hold a missing value.
            for (double x : line.xs) xs.push_back(it->second(x, src, tgt).value_or(std::nan("")));
        } catch (const ZeroDivision&) {
            if (auto flat = flatLine()) return *flat;
            throw;
        }
        line.xs = std::move(xs);
        // Covers a converter that returns none instead of throwing ZeroDivision. If no flat line
        // is possible here, the line is returned with its NaN x values and no error is raised.
        if (bothPercent && !line.empty() && std::all_of(line.xs.begin(), line.xs.end(), [](double x) { return std::isnan(x); }))
            if (auto flat = flatLine()) return *flat;
    }
    return line;
}

Line FitGraph::getPlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                             const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt) {
    const auto key = cacheKey(src, tgt);
    auto& byAxes = plotCache_[key];
    if (auto it = byAxes.find({ySpec, xSpec}); it != byAxes.end()) return it->second;
    Line line;
    try {
        line = computePlotPoints(mainInput, miscInputs, xSpec, ySpec, src, tgt);
    } catch (...) {
        // Removes the group that operator[] created above if it holds no line, so a failed
        // computation leaves no empty entry behind. The next call computes again.
        if (byAxes.empty()) plotCache_.erase(key);
        throw;
    }
    byAxes.emplace(std::pair{ySpec, xSpec}, line);
    return line;
}

std::optional<double> FitGraph::getPoint(double x, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                                         const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt) {
    const auto key = cacheKey(src, tgt);
    auto& points = pointCache_[key][{ySpec, xSpec}];
    // The key is the exact x as shown, before normalising.
    if (auto it = points.find(x); it != points.end()) return it->second;
    // x belongs to the X axis itself, so its converter is looked up by xSpec.key() and not by an
    // input's key. No limiter is applied to it.
    std::optional<double> value = x;
    if (auto it = normalizers_.find(xSpec.key()); it != normalizers_.end()) value = it->second(value, src, tgt);
    const MiscParams misc = normalizedMisc(miscInputs, src, tgt);
    auto factory = getters_.find({xSpec.handle, ySpec.handle});
    // These two cases return without storing anything, whereas a none from the getter is cached
    // below like a number.
    if (factory == getters_.end() || !value) return std::nullopt;
    auto y = factory->second(*this)->getPoint(*value, misc, src, tgt);
    if (auto it = denormalizers_.find(ySpec.key()); it != denormalizers_.end() && y) y = it->second(y, src, tgt);
    points.emplace(x, y);
    return y;
}

void FitGraph::clearCache(GraphCacheCleanupReason reason, std::optional<int> extraData) {
    auto drops = [&](const CacheKey& key) {
        const auto& [srcID, tgtKind, tgtID] = key;
        switch (reason) {
        case GraphCacheCleanupReason::fitChanged:
        case GraphCacheCleanupReason::fitRemoved:
            // With extraData 7 this drops source 7 and target fit 7 but keeps (3, "profile", 7),
            // because the kind is compared along with the identifier.
            return srcID == extraData || (tgtKind == "fit" && tgtID == extraData);
        case GraphCacheCleanupReason::profileChanged:
        case GraphCacheCleanupReason::profileRemoved:
            return tgtKind == "profile" && tgtID == extraData;
        case GraphCacheCleanupReason::resistModeChanged:
            // Only the target side counts here; entries that have this fit just as their source
            // stay.
            return tgtKind == "fit" && tgtID == extraData;
        case GraphCacheCleanupReason::graphSwitched:
        case GraphCacheCleanupReason::inputChanged:
        case GraphCacheCleanupReason::optionChanged:
        case GraphCacheCleanupReason::hpEffectivityChanged:
            return true;
        }
        // A reason not handled above drops nothing here but still reaches clearInternalCache.
        return false;
    };
    // Keys are copied first because erasing an entry inside the loops would invalidate the
    // iterator in use. A key held by both caches is listed twice, and its second erase finds
    // nothing.
    std::vector<CacheKey> keys;
    for (const auto& [key, _] : plotCache_)
        if (drops(key)) keys.push_back(key);
    for (const auto& [key, _] : pointCache_)
        if (drops(key)) keys.push_back(key);
    for (const auto& key : keys) {
        plotCache_.erase(key);
        pointCache_.erase(key);
    }
    clearInternalCache(reason, extraData);
}

// ---------------------------------------------------------------- range tests and options

bool graphOptionFlag(const char* key) {
    const auto value = service::GraphSettings::getInstance().get(key);
    // A number other than 0 counts as on; null, text and other types count as off.
    return value.is_boolean() ? value.get<bool>() : (value.is_number() && value.get<double>() != 0);
}

service::GraphDpsDroneMode graphDroneMode() {
    const auto value = service::GraphSettings::getInstance().get("mobileDroneMode");
    // Any value not stored as an integer, 2.0 included, falls back to auto_.
    return value.is_number_integer() ? static_cast<service::GraphDpsDroneMode>(value.get<int>())
                                     : service::GraphDpsDroneMode::auto_;
}

bool checkLockRange(const SourceWrapper& src, std::optional<double> distance) {
    if (!distance || graphOptionFlag("ignoreLockRange")) return true;
    // Once a distance is given, a source without a fit fails the test. A distance equal to the
    // maximum still passes.
    return src.fit() && *distance <= src.fit()->maxTargetRange();
}

bool checkDroneControlRange(const SourceWrapper& src, std::optional<double> distance) {
    if (!distance || graphOptionFlag("ignoreDCR")) return true;
    // A missing droneControlRange counts as 0, so any positive distance then fails.
    return src.fit() && *distance <= src.fit()->extraAttributes().get("droneControlRange").value_or(0.0);
}

}  // namespace altrix::graphs
