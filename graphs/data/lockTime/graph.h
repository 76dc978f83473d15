#pragma once
// The lock time graph: seconds a fit needs to lock a target of a signature radius.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

class FitLockTimeGraph : public FitGraph {
public:
    FitLockTimeGraph();
    std::string name() const override { return "Lock Time"; }
    std::string internalName() const override { return "lockTimeGraph"; }
    std::vector<YDef> yDefs() const override { return {YDef("time", "s", "Lock time")}; }
    std::vector<XDef> xDefs() const override {
        return {XDef("tgtSigRad", "m", "Target signature radius", {"tgtSigRad", "m"})};
    }
    std::vector<Input> inputs() const override {
        return {Input{"tgtSigRad", "m", "Target signature", 1390, std::nullopt, {25, 500}, {}, {}, {}}};
    }
    std::vector<std::string> srcExtraCols() const override { return {"ScanResolution"}; }
};

}  // namespace altrix::graphs
