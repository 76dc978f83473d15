// The fit's capacitor: every drain and feed of its capacitor (its own active modules and what
// other items apply to it) played through the capacitor simulator, giving stability, the
// stable level or the time until empty, use and gain per second, and traces for graphs.

#include "morvast/capSim.h"
#include "morvast/fixedAttrKey.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace morvast {
namespace {

constexpr double kStatisticsTimeLimitMs = 21'600'000.0;  // six hours

struct DrainSet {
    std::vector<altrix::CapActivation> drains;
    double used = 0.0;  // per second
    double gain = 0.0;  // per second
};

bool isCapacitorBooster(const Module& module) {
    if (!module.item()) return false;
    auto group = module.item()->group();
    return group && group->name == "Capacitor Booster";
}

// The simulator's activations with the capacitor use and gain per second.
DrainSet generateDrain(const Fit& fit) {
    DrainSet out;
    for (const auto& m : fit.modules) {
        if (!m || m->isEmpty() || toInt(m->state()) < toInt(FittingModuleState::ACTIVE)) continue;
        const double need = m->getModifiedItemAttr(fixedKey<"capacitorNeed">());
        if (need == 0.0) continue;
        const Module::CycleTiming timing = m->cycleTiming();
        const double cycle = timing.active + timing.inactive;
        if (cycle <= 0.0) continue;
        // What `capUse` gives: the module is active and needs capacitor.
        const double use = timing.perSecond(need);
        if (use > 0.0)
            out.used += use;
        else
            out.gain -= use;
        out.drains.push_back({static_cast<std::int64_t>(cycle), need, timing.shots,
                              m->hardpoint() == FittingHardpoint::TURRET, timing.reload, isCapacitorBooster(*m)});
    }
    for (const CapacitorDrain& d : fit.iterDrains()) {
        out.drains.push_back({static_cast<std::int64_t>(d.cycleTime), d.amount, static_cast<int>(d.clipSize), false,
                              d.reloadTime, false});
        // Handlers pass a positive duration; one that is not adds nothing per second.
        if (d.cycleTime <= 0.0) continue;
        const double perSecond = d.amount / (d.cycleTime / 1000.0);
        if (d.amount > 0.0)
            out.used += perSecond;
        else
            out.gain -= perSecond;
    }
    return out;
}

std::vector<std::pair<double, double>> traceOf(const altrix::CapSimulator& sim) {
    std::vector<std::pair<double, double>> trace;
    trace.reserve(sim.saved_changes.size());
    for (const auto& p : sim.saved_changes) trace.emplace_back(p.time, p.level);
    return trace;
}

// Runs the simulator over the drains (those of the fit when none are given) and keeps the
// trace when the run played to its end. None when there is nothing to simulate.
std::optional<altrix::CapSimulator> runCapSim(Fit& fit, const std::vector<altrix::CapActivation>* drains,
                                              std::optional<double> startingCap, std::optional<double> tMax,
                                              bool optimizeRepeats) {
    DrainSet own;
    if (!drains) {
        own = generateDrain(fit);
        drains = &own.drains;
    }
    const Ship* hull = fit.ship();
    const double capacity = hull ? hull->getModifiedItemAttr(fixedKey<"capacitorCapacity">()) : 0.0;
    const double start = startingCap.value_or(capacity);
    if (drains->empty()) {
        // Nothing to simulate: an empty trace (a start of none reads as the full capacitor).
        fit.stats.savedCapSimData[start] = {};
        return std::nullopt;
    }
    altrix::CapSimulator sim;
    sim.init(*drains);
    sim.capacitorCapacity = capacity;
    sim.capacitorRecharge = hull ? hull->getModifiedItemAttr(fixedKey<"rechargeRate">()) : 0.0;
    sim.startingCapacity = start;
    sim.stagger = true;
    sim.t_max = tMax ? *tMax * 1000.0 : kStatisticsTimeLimitMs;
    sim.reload = fit.factorReload;
    sim.optimize_repeats = optimizeRepeats;
    sim.run();
    if (!sim.result_optimized_repeats) fit.stats.savedCapSimData[start] = traceOf(sim);
    return sim;
}

}  // namespace

void Fit::removeDrain(std::size_t index) {
    settleDrains();
    if (index >= drains_.size()) throw std::out_of_range("no capacitor drain at that index");
    drains_.erase(drains_.begin() + static_cast<std::ptrdiff_t>(index));
}

double Fit::calculateCapRecharge(double percent, std::optional<double> capacity,
                                 std::optional<double> rechargeRate) const {
    const double cap = capacity ? *capacity : (ship_ ? ship_->getModifiedItemAttr(fixedKey<"capacitorCapacity">()) : 0.0);
    const double rate = rechargeRate ? *rechargeRate : (ship_ ? ship_->getModifiedItemAttr(fixedKey<"rechargeRate">()) : 0.0) / 1000.0;
    // A hull that does not recharge gains nothing.
    if (rate <= 0.0) return 0.0;
    const double root = std::sqrt(percent);
    return 10.0 / rate * root * (1.0 - root) * cap;
}

void Fit::simulateCap() {
    const DrainSet set = generateDrain(*this);
    stats.capUsed = set.used;
    stats.capRecharge = set.gain + calculateCapRecharge();
    auto sim = runCapSim(*this, &set.drains, std::nullopt, std::nullopt, true);
    if (!sim) {
        stats.capStable = true;
        stats.capState = 100.0;
        return;
    }
    const double capacity = sim->capacitorCapacity;
    // A hull without capacitor cannot hold any level.
    const double level = capacity > 0.0 ? (sim->cap_stable_low + sim->cap_stable_high) / (2.0 * capacity) : 0.0;
    stats.capStable = level > 0.0;
    stats.capState = *stats.capStable ? std::min(100.0, level * 100.0) : sim->t / 1000.0;
}

double Fit::capUsed() {
    if (!stats.capUsed) simulateCap();
    return *stats.capUsed;
}

double Fit::capRecharge() {
    if (!stats.capRecharge) simulateCap();
    return *stats.capRecharge;
}

bool Fit::capStable() {
    if (!stats.capStable) simulateCap();
    return *stats.capStable;
}

double Fit::capState() {
    if (!stats.capState) simulateCap();
    return *stats.capState;
}

double Fit::capDelta() const { return stats.capRecharge.value_or(0.0) - stats.capUsed.value_or(0.0); }

const std::vector<std::pair<double, double>>& Fit::getCapSimData(double startingCap) {
    auto it = stats.savedCapSimData.find(startingCap);
    if (it != stats.savedCapSimData.end()) return it->second;
    runCapSim(*this, nullptr, startingCap, 3600.0, false);
    return stats.savedCapSimData[startingCap];
}

double Fit::getCapRegenGainFromMod(Module& module) const {
    if (!ship_) return 0.0;
    Afflictor* const ignored[] = {&module};
    const double capacity = ship_->getModifiedItemAttrExtended("capacitorCapacity", nullptr, ignored);
    const double rechargeRate = ship_->getModifiedItemAttrExtended("rechargeRate", nullptr, ignored) / 1000.0;
    return calculateCapRecharge() - calculateCapRecharge(PEAK_RECHARGE, capacity, rechargeRate);
}

}  // namespace morvast
