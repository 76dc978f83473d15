#pragma once
// Internals of the capacitor simulator, shared with its tests: the schedule
// built from the activations and the choice of a waiting capacitor booster.

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

#include "morvast/capSim.h"

namespace altrix::capsim_detail {

struct ScheduleEntry {
    double time = 0.0;  // ms of the next activation
    std::int64_t duration = 0;
    double need = 0.0;
    int shots = 0;      // activations fired in the current clip
    int clipSize = 0;
    double reloadTime = 0.0;
    bool isInjector = false;

    auto key() const { return std::tie(time, duration, need, shots, clipSize, reloadTime, isInjector); }
    bool operator<(const ScheduleEntry& o) const { return key() < o.key(); }
    bool operator==(const ScheduleEntry& o) const { return key() == o.key(); }
};

struct Schedule {
    std::vector<ScheduleEntry> entries;  // in the order the groups first appear
    double period = 0.0;                 // ms between the boundaries at which repeats are checked
    bool periodCheck = true;             // false when a clip makes the state never repeat
};

// Groups identical activations, spreads staggered ones over their cycle and works out the period.
Schedule buildSchedule(const std::vector<CapActivation>& modules, bool reload, bool stagger, double tMax);

// The waiting booster to use when an activation falls short: among those whose charge covers
// the shortfall the smallest, otherwise the largest. Returns the index into `charges`
// (the first of equal candidates); `charges` must not be empty.
std::size_t pickInjectorForShortfall(std::span<const double> charges, double shortfall);

// The waiting booster whose charge fits into `room` with the largest charge, or `charges.size()`
// when none fits.
std::size_t pickInjectorForRoom(std::span<const double> charges, double room);

}  // namespace altrix::capsim_detail
