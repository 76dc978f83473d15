#pragma once
// The capacitor graph: a fit's capacitor amount and recharge rate against time or amount,
// over time optionally along the capacitor simulator's trace.

#include "graphs/data/base/graph.h"
#include "graphs/data/capacitor/recharge.h"

namespace altrix::graphs {

class FitCapacitorGraph : public FitGraph {
public:
    FitCapacitorGraph();
    std::string name() const override { return "Capacitor"; }
    std::string internalName() const override { return "capacitorGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<InputCheckbox> checkboxes() const override;
    std::vector<std::string> srcExtraCols() const override { return {"CapAmount", "CapTime"}; }
};

}  // namespace altrix::graphs
