#pragma once
// The projected handler families shared by several effect ranges: their guards, the range and
// resistance factors, and the recorders of remote repairs, capacitor transfers and jamming.
// Each family member is described by a small parameter record.

#include "morvast/effects/handler.h"

#include <optional>
#include <utility>
#include <vector>

namespace morvast {
class Fit;
class EffectCarrier;
}  // namespace morvast

namespace morvast::effects::functions {

enum Guard : unsigned {
    kOffensive = 1u << 0,     // the target ship refuses offensive modifiers
    kAssistance = 1u << 1,    // the target ship refuses assistance
    kRangeGate = 1u << 2,     // the carrier's gate attribute is shorter than the projection range
    kActiveSource = 1u << 3,  // only active or overheated modules, and drones, act
};

// Whether a projected handler may act: it runs projected, onto a fit with a ship, and passes
// each guard it names (a null range counts as 0 for the range gate).
bool passesGuards(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                  unsigned guards, const char* gateAttr = nullptr);

// The range factor of the carrier's optimal and falloff attributes at the projection range; 1
// when `optimalAttr` is null.
double rangeFactor(EffectCarrier& carrier, const char* optimalAttr, const char* falloffAttr,
                   std::optional<double> range);

// The target fit's resistance factor against the running effect (1 when none).
double resistanceFactor(Fit& fit, const EffectOptions& options);

// ------------------------------------------------------------------ remote repairs

using RepairListMember = std::vector<std::pair<double, double>> Fit::*;

struct RepairSpec {
    int effectID;
    const char* amountAttr;
    std::vector<RepairListMember> lists;  // appended in this order
};

// Remote repairers (guarded by the target's refusal of assistance): the amount per cycle times
// `multiplier` and the range factor of maxRange and falloffEffectiveness, appended with the
// cycle in seconds to the target's lists. A carrier without a cycle time records nothing (the
// fit would divide the amount by it).
void remoteRepair(const RepairSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context,
                  std::optional<double> range, double multiplier = 1.0);

// The three armor lists and the shield and hull lists, in the order the repairers fill them.
std::vector<RepairListMember> armorRepairLists();
std::vector<RepairListMember> shieldRepairLists();
std::vector<RepairListMember> hullRepairLists();

// ------------------------------------------------------------------ capacitor

struct CapacitorSpec {
    int effectID;
    unsigned guards;
    const char* gateAttr;      // for kRangeGate
    const char* amountAttr;
    const char* durationAttr;  // cycle time in milliseconds
    const char* optimalAttr;   // none: no range factor
    const char* falloffAttr;
    bool perFighter;           // times the squadron size
    bool feed;                 // gives capacitor instead of taking it
};

// Transfers, neutralizers and nosferatus: the amount at this range, after the target's
// resistance, recorded as an outside drain (negative: a feed). A carrier without a cycle time
// records nothing.
void capacitorTransfer(const CapacitorSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context,
                       std::optional<double> range, const EffectOptions& options);

// ------------------------------------------------------------------ jamming

struct JamSpec {
    int effectID;
    const char* attrPrefix;  // followed by the target's scan type and `attrSuffix`
    const char* attrSuffix;
    const char* optimalAttr;  // none: no range factor
    const char* falloffAttr;
    bool perFighter;
    unsigned guards = kOffensive;
    const char* gateAttr = nullptr;  // for kRangeGate
};

// Jammers: the strength against the target's strongest sensor type, at this range, after the
// target's resistance; recorded even when it is 0.
void jam(const JamSpec& spec, Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
         const EffectOptions& options);

}  // namespace morvast::effects::functions
