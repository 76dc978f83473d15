#pragma once
// The shield regeneration graph: a fit's shield amount and passive recharge rate against time
// or amount, in raw or effective hit points.

#include "graphs/data/base/graph.h"

namespace altrix::graphs {

// Passive recharge as for the capacitor; a shield of 0 holds nothing, a recharge time of 0
// refills at once.
double calculateShieldAmount(double maxShieldAmount, double shieldRegenTime, double shieldAmountT0, double time);
double calculateShieldRegen(double maxShieldAmount, double shieldRegenTime, double currentShieldAmount);

class FitShieldRegenGraph : public FitGraph {
public:
    // `effective`: the state of the statistics pane's effective-hit-points switch.
    explicit FitShieldRegenGraph(bool effective = false);
    std::string name() const override { return "Shield Regeneration"; }
    std::string internalName() const override { return "shieldRegenGraph"; }
    std::vector<YDef> yDefs() const override;
    std::vector<XDef> xDefs() const override;
    std::vector<Input> inputs() const override;
    std::vector<std::string> srcExtraCols() const override { return {"ShieldAmount", "ShieldTime"}; }
    bool usesHpEffectivity() const override { return true; }
};

}  // namespace altrix::graphs
