#pragma once
// The capacitor graph: a fit's capacitor amount and recharge rate against time or amount,
// over time optionally along the capacitor simulator's trace.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

// Passive recharge: the amount after `time` seconds from `amountT0`, and the rate at an amount.
// A capacitor of 0 holds and recharges nothing; a recharge time of 0 refills at once.
double calculateCapAmount(double maxCapAmount, double capRegenTime, double capAmountT0, double time);
double calculateCapRegen(double maxCapAmount, double capRegenTime, double currentCapAmount);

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
