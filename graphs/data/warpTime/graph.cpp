/*
 * Works out how long a warp lasts from its acceleration, cruise and deceleration, and plots that
 * against distance. The getter takes the sub-warp speed from SubwarpSpeedCache and the warp speed
 * from the fit, then evaluates the formula for each distance. A cache miss changes the live fit:
 * states are switched off, the fit is recalculated and its speed read, and then the states are put
 * back and the fit is recalculated once more. The order matters, as the fit's attributes match its
 * real states again only after that second calculation.
 */
#include "graphs/data/warpTime/graph.h"

#include "graphs/calc.h"
#include "graphs/wrapper.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace altrix::graphs {

std::optional<double> calculate_time_in_warp(double maxWarpSpeed, double maxSubwarpSpeed, double warpDistance) {
    if (warpDistance == 0) return 0.0;
    const double ka = maxWarpSpeed;
    // Slowing down goes at a third of the acceleration rate and at no more than 2, so 3 AU/s gives
    // 1 and anything from 6 AU/s up gives 2.
    const double kd = std::min(maxWarpSpeed / 3, 2.0);
    // The ship leaves warp at half its sub-warp speed, capped at 100 m/s: 150 m/s gives 75.
    const double u = std::min(maxSubwarpSpeed / 2, 100.0);
    if (ka <= 0 || kd <= 0 || u <= 0) return std::nullopt;
    const double vmax = maxWarpSpeed * AU_METERS;
    // The length of a warp that just touches top speed: 1 AU to accelerate plus vmax / kd to slow
    // down. At 3 AU/s that is 1 + 3 = 4 AU.
    const double minDistance = AU_METERS + vmax / kd;
    double v = vmax, cruise = 0;
    // A shorter warp peaks below top speed, at the v for which v / ka + v / kd equals the
    // distance. For 2 AU at 3 AU/s that is 2 * 3 * 1 / 4 = 1.5 AU/s.
    if (minDistance > warpDistance)
        v = warpDistance * ka * kd / (ka + kd);
    else
        cruise = (warpDistance - minDistance) / vmax;
    // Speed grows and falls exponentially, hence the logarithms. For 20 AU at 3 AU/s and a
    // sub-warp speed of 150 m/s: 5.3 s of cruise, 8.6 s of acceleration and 22.5 s of slowing
    // down, about 36.4 s.
    return cruise + std::log(v / ka) / ka + std::log(v / u) / kd;
}

namespace {

// The states switched for one calculation, put back by `restore` (and by the destructor when a
// failure leaves early).
class SwitchedStates {
public:
    explicit SwitchedStates(morvast::Fit& fit) : fit_(fit) {}
    ~SwitchedStates() {
        // An exception leaving a destructor during unwinding would end the program, so a failed
        // restore is swallowed here.
        try {
            restore();
        } catch (...) {
        }
    }
    void switchOff() {
        for (auto* m : fit_.activeModulesIter()) {
            if (!itemInGroup(m->item().get(), {"Propulsion Module", "Mass Entanglers", "Cloaking Device", "Siege Module",
                                               "Super Weapon", "Cynosural Field Generator", "Clone Vat Bay",
                                               "Jump Portal Generator"}))
                continue;
            // The old state is recorded before it is changed, here and in the loops below, so
            // restore knows of every change even if a later step throws.
            modules_.emplace_back(m, m->state());
            m->setState(morvast::FittingModuleState::ONLINE);
        }
        // The projection data is looked up by this fit's ID, so without one there is nothing to
        // find.
        if (fit_.ID)
            for (const auto& source : fit_.projectedFits())
                if (auto* info = source->getProjectionInfo(*fit_.ID); info && info->active) {
                    projections_.push_back(info);
                    info->active = false;
                }
        for (const auto& m : fit_.projectedModules)
            if (m && !m->isExclusiveSystemEffect() &&
                morvast::toInt(m->state()) >= morvast::toInt(morvast::FittingModuleState::ACTIVE)) {
                projectedModules_.emplace_back(m.get(), m->state());
                m->setState(morvast::FittingModuleState::ONLINE);
            }
        for (const auto& d : fit_.projectedDrones)
            if (d && d->amountActive > 0) {
                // The count has to be kept and not just a flag: a stack with 3 active drones must
                // come back with 3.
                drones_.emplace_back(d.get(), d->amountActive);
                d->amountActive = 0;
            }
        for (const auto& f : fit_.projectedFighters)
            if (f && f->active) {
                fighters_.push_back(f.get());
                f->active = false;
            }
    }
    void restore() {
        for (auto* info : projections_) info->active = true;
        for (auto& [m, state] : modules_) m->setState(state);
        for (auto& [m, state] : projectedModules_) m->setState(state);
        for (auto& [d, amount] : drones_) d->amountActive = amount;
        for (auto* f : fighters_) f->active = true;
        // Emptying the lists makes a second restore do nothing, which is what the destructor
        // relies on after an explicit call.
        projections_.clear();
        modules_.clear();
        projectedModules_.clear();
        drones_.clear();
        fighters_.clear();
    }

private:
    morvast::Fit& fit_;
    std::vector<std::pair<morvast::Module*, morvast::FittingModuleState>> modules_, projectedModules_;
    std::vector<morvast::ProjectedFit*> projections_;
    std::vector<std::pair<morvast::Drone*, int>> drones_;
    std::vector<morvast::Fighter*> fighters_;
};

void recalculate(morvast::Fit& fit) {
    fit.clear();
    fit.calculateModifiedAttributes();
}

}  // namespace

double SubwarpSpeedCache::getSubwarpSpeed(const SourceWrapper& src) {
    const auto id = src.itemID();
    // A hit touches neither the fit nor the lock.
    if (auto it = data_.find(id); it != data_.end()) return it->second;
    const auto* held = src.fitPtr();
    // Without a fit there is nothing to switch off; the plain top speed is returned and not
    // cached.
    if (!held || !*held) return src.getMaxVelocity().value_or(0.0);
    // Holds the fit for the whole change, so that it outlives the restore, and the saved-data
    // lock, so that no other thread writes the switched states to the saved data meanwhile.
    const std::shared_ptr<morvast::Fit> fit = *held;
    std::lock_guard lock(morvast::db::sd_lock());
    double speed = 0;
    {
        SwitchedStates states(*fit);
        try {
            states.switchOff();
            recalculate(*fit);
            speed = src.getMaxVelocity().value_or(0.0);
        } catch (...) {
            // The states must be back before the recalculation, or the fit would keep the
            // attributes of its switched state. Nothing is cached on this path, so the next call
            // tries again.
            states.restore();
            recalculate(*fit);
            throw;
        }
        states.restore();
    }
    recalculate(*fit);
    // Stored only after the second recalculation has succeeded.
    data_[id] = speed;
    return speed;
}

namespace {

class Distance2TimeGetter : public SmoothPointGetter {
public:
    explicit Distance2TimeGetter(FitGraph& g) : SmoothPointGetter(g, 500) {}

protected:
    void prepare(const MiscParams&, const SourceWrapper& src, const TargetWrapper*) override {
        // This comes before the warp speed because a cache miss recalculates the fit; warpSpeed is
        // then read with the real states back in place. The cast needs this getter to belong to a
        // FitWarpTimeGraph.
        subwarp_ = static_cast<FitWarpTimeGraph&>(graph).subwarpSpeedCache.getSubwarpSpeed(src);
        warp_ = src.fit() ? src.fit()->warpSpeed() : 0.0;
    }
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper&, const TargetWrapper*) override {
        return calculate_time_in_warp(warp_, subwarp_, x);
    }

private:
    double subwarp_ = 0, warp_ = 0;
};

}  // namespace

FitWarpTimeGraph::FitWarpTimeGraph() {
    normalizers_[{"distance", "AU"}] = scaleBy(AU_METERS);
    normalizers_[{"distance", "km"}] = scaleBy(1000);
    // The fit gives its longest warp in AU, while the limit is in metres like the normalized
    // input. Without a fit the range shrinks to 0.
    limiters_["distance"] = [](const SourceWrapper& src, const TargetWrapper*) {
        return std::pair{0.0, (src.fit() ? src.fit()->maxWarpDistance() : 0.0) * AU_METERS};
    };
    addGetter<Distance2TimeGetter>("distance", "time");
    denormalizers_[{"distance", "AU"}] = scaleBy(1 / AU_METERS);
    denormalizers_[{"distance", "km"}] = scaleBy(1e-3);
}

void FitWarpTimeGraph::clearInternalCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData) {
    using R = service::GraphCacheCleanupReason;
    // A changed or removed fit may alter just its own entry, whereas switching graphs empties the
    // cache.
    if (reason == R::fitChanged || reason == R::fitRemoved)
        subwarpSpeedCache.clearForFit(extraData);
    else if (reason == R::graphSwitched)
        subwarpSpeedCache.clearAll();
}

std::vector<YDef> FitWarpTimeGraph::yDefs() const { return {YDef("time", "s", "Warp time")}; }

std::vector<XDef> FitWarpTimeGraph::xDefs() const {
    return {XDef("distance", "AU", "Distance", {"distance", "AU"}), XDef("distance", "km", "Distance", {"distance", "km"})};
}

std::vector<Input> FitWarpTimeGraph::inputs() const {
    return {Input{"distance", "AU", "Distance", 1391, 20, {0, 50}, {}, {}, {}},
            Input{"distance", "km", "Distance", 1391, 1000, {150, 5000}, {}, {}, {}}};
}

}  // namespace altrix::graphs
