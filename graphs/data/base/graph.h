#pragma once
// The base of every graph: its declarations, the conversion tables, the pipeline that turns
// the control panel's values into the points of one line, and the caches of finished lines.

#include "graphs/data/base/defs.h"
#include "graphs/data/base/getter.h"
#include "service/const.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace altrix::graphs {

class SourceWrapper;
class TargetWrapper;

// (value, source, target) -> converted value; none stays none unless a table says otherwise.
using Converter = std::function<std::optional<double>(std::optional<double>, const SourceWrapper&, const TargetWrapper*)>;
// (source, target) -> the two bounds of the allowed internal values, in either order.
using Limiter = std::function<std::pair<double, double>(const SourceWrapper&, const TargetWrapper*)>;
using GetterFactory = std::function<std::unique_ptr<PointGetter>(FitGraph&)>;

// A converter that multiplies by the factor (none stays none).
Converter scaleBy(double factor);

class FitGraph {
public:
    FitGraph() = default;
    virtual ~FitGraph() = default;
    FitGraph(const FitGraph&) = delete;
    FitGraph& operator=(const FitGraph&) = delete;

    // ---- declarations
    virtual std::string name() const = 0;
    virtual std::string internalName() const = 0;
    virtual bool hidden() const { return false; }
    virtual std::vector<YDef> yDefs() const = 0;
    virtual std::vector<XDef> xDefs() const = 0;
    virtual std::vector<Input> inputs() const = 0;
    virtual std::vector<InputCheckbox> checkboxes() const { return {}; }
    virtual bool hasTargets() const { return false; }
    virtual std::optional<VectorDef> srcVectorDef() const { return std::nullopt; }
    virtual std::optional<VectorDef> tgtVectorDef() const { return std::nullopt; }
    virtual std::vector<std::string> srcExtraCols() const { return {}; }
    virtual std::vector<std::string> tgtExtraCols() const { return {}; }
    virtual bool usesHpEffectivity() const { return false; }
    // Set by the window for a graph that uses hit-point effectivity.
    bool isEffective = false;

    // The declarations by key; a later entry of the same key wins.
    std::map<HandleUnit, YDef> yDefMap() const;
    std::map<HandleUnit, XDef> xDefMap() const;
    std::map<HandleUnit, Input> inputMap() const;
    std::map<std::string, InputCheckbox> checkboxesMap() const;

    // ---- lines and points
    // The points of one line, from the cache when it holds them (whatever the inputs now are).
    virtual Line getPlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                               const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt = nullptr);
    // The y value at one x given in the X axis's shown unit.
    std::optional<double> getPoint(double x, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                                   const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt = nullptr);
    // Drops the cached lines and points the reason touches, then the graph's own caches.
    virtual void clearCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData = std::nullopt);

    // Whether the tables hold a getter for the axis pair.
    bool hasGetter(const std::string& xHandle, const std::string& yHandle) const {
        return getters_.count({xHandle, yHandle}) != 0;
    }

protected:
    virtual void clearInternalCache(service::GraphCacheCleanupReason /*reason*/, std::optional<int> /*extraData*/) {}
    // The pipeline without the cache: normalise, limit, get, denormalise.
    Line computePlotPoints(const InputData& mainInput, const std::vector<InputData>& miscInputs, const XDef& xSpec,
                           const YDef& ySpec, const SourceWrapper& src, const TargetWrapper* tgt);

    std::map<HandleUnit, Converter> normalizers_;
    std::map<std::string, Limiter> limiters_;
    std::map<std::pair<std::string, std::string>, GetterFactory> getters_;
    std::map<HandleUnit, Converter> denormalizers_;

    template <class G>
    void addGetter(const std::string& xHandle, const std::string& yHandle) {
        getters_[{xHandle, yHandle}] = [](FitGraph& g) -> std::unique_ptr<PointGetter> { return std::make_unique<G>(g); };
    }

private:
    using CacheKey = std::tuple<std::optional<int>, std::string, std::optional<int>>;
    struct AxesHash {
        std::size_t operator()(const std::pair<YDef, XDef>& p) const {
            return std::hash<YDef>{}(p.first) * 31 + std::hash<XDef>{}(p.second);
        }
    };
    static CacheKey cacheKey(const SourceWrapper& src, const TargetWrapper* tgt);
    MiscParams normalizedMisc(const std::vector<InputData>& miscInputs, const SourceWrapper& src,
                              const TargetWrapper* tgt) const;
    std::optional<double> limited(const std::string& handle, std::optional<double> value, const SourceWrapper& src,
                                  const TargetWrapper* tgt) const;

    std::map<CacheKey, std::unordered_map<std::pair<YDef, XDef>, Line, AxesHash>> plotCache_;
    std::map<CacheKey, std::unordered_map<std::pair<YDef, XDef>, std::map<double, std::optional<double>>, AxesHash>>
        pointCache_;
};

// Per-fit data of one graph object, by the source fit's identifier.
template <class Data>
class FitDataCache {
public:
    void clearForFit(std::optional<int> fitID) { data_.erase(fitID); }
    void clearAll() { data_.clear(); }
    bool has(std::optional<int> fitID) const { return data_.count(fitID) != 0; }

protected:
    std::map<std::optional<int>, Data> data_;
};

// Whether the source can lock a target at the distance (always without a distance or while the
// graph option `ignoreLockRange` is on).
bool checkLockRange(const SourceWrapper& src, std::optional<double> distance);
// Whether the source controls drones at the distance (always without a distance or while the
// graph option `ignoreDCR` is on).
bool checkDroneControlRange(const SourceWrapper& src, std::optional<double> distance);
// A graph option of the graph settings.
bool graphOptionFlag(const char* key);
service::GraphDpsDroneMode graphDroneMode();

// ---- the registry of graph classes, in the order of the graph selector

struct GraphClass {
    std::string internalName;
    std::string name;
    bool hidden = false;
    std::function<std::unique_ptr<FitGraph>()> make;
};
const std::vector<GraphClass>& views();
// None for an unknown internal name.
const GraphClass* viewMap(const std::string& internalName);

}  // namespace altrix::graphs
