#pragma once
// Capacitor simulator: plays a ship's capacitor forward in time over a set of
// repeating activations (modules, outside drains and feeds, capacitor boosters)
// and tells whether it holds, at what lowest level, or when it runs dry.

#include <cstdint>
#include <utility>
#include <vector>

namespace altrix {

// One repeating capacitor activation, as the fit describes it.
struct CapActivation {
    std::int64_t duration = 0;   // ms from one activation to the next (cycle plus reactivation delay)
    double need = 0.0;           // GJ per activation; negative when the activation adds capacitor
    int clipSize = 0;            // activations per clip, 0 when unlimited
    bool disableStagger = false; // identical modules of this kind fire together (turrets)
    double reloadTime = 0.0;     // ms added after the last activation of a clip
    bool isInjector = false;     // capacitor booster

    bool operator==(const CapActivation&) const = default;
};

// One point of the level record: the level after the last change at that moment.
struct CapLevelPoint {
    double time = 0.0;  // seconds
    double level = 0.0; // GJ, never below 0

    bool operator==(const CapLevelPoint&) const = default;
};

class CapSimulator {
public:
    // Settings, assigned by the caller before run().
    double capacitorCapacity = 0.0;   // GJ
    double capacitorRecharge = 0.0;   // ms
    double startingCapacity = 0.0;    // GJ at time 0
    double t_max = 21'600'000.0;      // simulated time limit, ms
    bool reload = false;              // factor in reloads
    bool stagger = true;              // spread identical modules over their cycle
    int stability_precision = 1;      // decimals kept of the level compared at period boundaries
    bool optimize_repeats = true;     // stop as soon as the state repeats at a period boundary

    // Results, filled by run().
    double cap_stable_low = 0.0;   // lowest level right after an activation; 0 when it ran dry
    double cap_stable_high = 0.0;  // lowest level right before a moment's activations; 0 when it ran dry
    double t = 0.0;                // last moment processed (ms); when it ran dry, the moment it did
    std::vector<CapLevelPoint> saved_changes;
    bool result_optimized_repeats = false;

    void init(std::vector<CapActivation> modules) { modules_ = std::move(modules); }
    const std::vector<CapActivation>& modules() const { return modules_; }

    // Resets the state from the stored activations and settings, simulates and fills the results.
    void run();

private:
    std::vector<CapActivation> modules_;
};

}  // namespace altrix
