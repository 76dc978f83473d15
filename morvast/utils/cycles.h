#pragma once
// How a module, drone or fighter ability cycles, reloads included.

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace morvast::utils {

inline constexpr double kInfiniteCycles = std::numeric_limits<double>::infinity();

// Receives (active ms, inactive ms, inactive time is a reload); returns false to stop.
using CycleVisitor = std::function<bool(double activeTime, double inactiveTime, bool isInactivityReload)>;

class CycleBase {
public:
    virtual ~CycleBase() = default;
    virtual double averageTime() const = 0;
    virtual double cycleCount() const = 0;
    virtual double totalTime() const = 0;
    // Visits the cycles in order (endlessly when the quantity is infinite, until the visitor
    // returns false). Returns false when the visitor stopped the walk.
    virtual bool iterCycles(const CycleVisitor& visit) const = 0;
    virtual std::string repr() const = 0;
};

// `quantity` cycles of `activeTime` followed by `inactiveTime` (milliseconds).
class CycleInfo final : public CycleBase {
public:
    CycleInfo(double activeTime, double inactiveTime, double quantity, bool isInactivityReload)
        : activeTime(activeTime), inactiveTime(inactiveTime), quantity(quantity), isInactivityReload(isInactivityReload) {}

    double activeTime;
    double inactiveTime;
    double quantity;  // may be kInfiniteCycles
    bool isInactivityReload;

    double averageTime() const override { return activeTime + inactiveTime; }
    double cycleCount() const override { return quantity; }
    double totalTime() const override { return (activeTime + inactiveTime) * quantity; }
    bool iterCycles(const CycleVisitor& visit) const override;
    std::string repr() const override;
};

// A sequence of cycle plans repeated `quantity` times.
class CycleSequence final : public CycleBase {
public:
    CycleSequence(std::vector<std::shared_ptr<const CycleBase>> sequence, double quantity)
        : sequence(std::move(sequence)), quantity(quantity) {}

    std::vector<std::shared_ptr<const CycleBase>> sequence;
    double quantity;  // may be kInfiniteCycles

    // One pass of the sequence; its own quantity is not applied.
    double cycleCount() const override;
    double totalTime() const override;
    double averageTime() const override { return totalTime() / cycleCount(); }
    bool iterCycles(const CycleVisitor& visit) const override;
    std::string repr() const override;
};

}  // namespace morvast::utils
