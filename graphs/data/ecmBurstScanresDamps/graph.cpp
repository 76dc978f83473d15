/*
 * Models repeated ECM burst cycles in which the enemy loses its lock, relocks and fires until the
 * next burst. Each getter's prepare reads the ship's signature radius and the dampener multiplier,
 * and the damage getters add hit points and damage rates. The points then come from the lock time
 * alone or from calculateInflictedDamage, which plays the cycles through one by one. The two
 * damage getters share this path and differ in which enemy value is the x axis and which is an
 * input.
 */
#include "graphs/data/ecmBurstScanresDamps/graph.h"

#include "graphs/wrapper.h"
#include "morvast/calc.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace altrix::graphs {

namespace {

// Falls back to 1800 s when no lock time can be calculated, which is longer than a burst cycle and
// so leaves the enemy no lock uptime.
double lockTime(double scanRes, double sigRadius) {
    return morvast::calculateLockTime(scanRes, sigRadius).value_or(1800.0);
}

}  // namespace

std::optional<double> calculateInflictedDamage(double srcSigRadius, double srcWeaponDps, double srcDroneDps,
                                               double srcEhp, std::optional<double> tgtScanRes,
                                               std::optional<double> tgtDps, std::optional<double> uptimeAdjustment,
                                               std::optional<double> uptimeAmountLimit) {
    if (!tgtScanRes || !tgtDps || *tgtDps <= 0 || !uptimeAdjustment || !uptimeAmountLimit) return std::nullopt;
    const double lock = lockTime(*tgtScanRes, srcSigRadius);
    // The enemy fires for what is left of the cycle after relocking and the adjustment: a lock of
    // 5 s and an adjustment of 1 s leave 24 s of fire and 6 s without. The clamp keeps a slow lock
    // from giving negative fire time.
    const double uptime = std::max(0.0, ECM_BURST_DURATION - lock - *uptimeAdjustment);
    const double downtime = ECM_BURST_DURATION - uptime;
    double damage = 0, remaining = srcEhp;
    // A fractional limit is cut down, so 3.9 plays 3 cycles; below 1 no cycle runs and the damage
    // is 0.
    const double cycles = std::trunc(*uptimeAmountLimit);
    for (int i = 0; i < cycles; ++i) {
        // With 24 s of fire per cycle, 100 enemy DPS and 6000 hit points, two full cycles leave
        // 1200; in the third the source lasts 12 s under fire, is alive for 6 + 12 = 18 s, and the
        // loop ends.
        const double underFire = std::min(uptime, remaining / *tgtDps);
        const double alive = downtime + underFire;
        remaining -= uptime * *tgtDps;
        // Weapons count for the whole time alive, while drones lose their lock time and one more
        // second in each cycle: 27 of 30 s. The clamp covers a source that dies before its drones
        // start.
        damage += alive * srcWeaponDps + std::max(0.0, alive - DRONE_LOCK_TIME - 1) * srcDroneDps;
        if (remaining <= 0) break;
    }
    return damage;
}

namespace {

// A factor of 1 leaves the scan resolution as entered when dampeners are off or the source has no
// fit.
double dampMult(const MiscParams& misc, const SourceWrapper& src) {
    return misc.flag("applyDamps") && src.fit() ? src.fit()->getDampMultScanRes() : 1.0;
}
double sigRadius(const SourceWrapper& src) {
    return src.fit() && src.fit()->ship() ? src.fit()->ship()->getModifiedItemAttr("signatureRadius") : 0.0;
}

class TgtScanRes2TgtLockTimeGetter : public SmoothPointGetter {
public:
    explicit TgtScanRes2TgtLockTimeGetter(FitGraph& g) : SmoothPointGetter(g) {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        mult_ = dampMult(misc, src);
        sig_ = sigRadius(src);
    }
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper&, const TargetWrapper*) override {
        return lockTime(x * mult_, sig_);
    }
    double mult_ = 1, sig_ = 0;
};

// Inherits prepare, so the multiplier and signature radius are the same as for lock time; the
// uptime adjustment input plays no part here.
class TgtScanRes2TgtLockUptimeGetter : public TgtScanRes2TgtLockTimeGetter {
public:
    using TgtScanRes2TgtLockTimeGetter::TgtScanRes2TgtLockTimeGetter;

protected:
    std::optional<double> calculatePoint(double x, const MiscParams&, const SourceWrapper&, const TargetWrapper*) override {
        return std::max(0.0, ECM_BURST_DURATION - lockTime(x * mult_, sig_));
    }
};

class SrcDmgBaseGetter : public SmoothPointGetter {
public:
    explicit SrcDmgBaseGetter(FitGraph& g) : SmoothPointGetter(g) {}

protected:
    void prepare(const MiscParams& misc, const SourceWrapper& src, const TargetWrapper*) override {
        mult_ = dampMult(misc, src);
        sig_ = sigRadius(src);
        auto* fit = src.fit();
        // Reset before the early return, so a source without a fit doesn't keep the values of one
        // prepared earlier.
        ehp_ = 0;
        weaponDps_ = droneDps_ = 0;
        if (!fit) return;
        // Hit points are the sum over the layers, since the damage model treats them as one pool.
        for (const auto& [layer, value] : fit->ehp()) ehp_ += value;
        weaponDps_ = fit->getWeaponDps().total();
        droneDps_ = misc.flag("applyDrones") ? fit->getDroneDps().total() : 0.0;
    }
    std::optional<double> damage(std::optional<double> scanRes, std::optional<double> tgtDps, const MiscParams& misc) const {
        // The floor of 1 applies before the dampeners, so an input of 0 with a multiplier of 0.5
        // ends at 0.5. A missing scan resolution stays missing and gives no damage value.
        if (scanRes) scanRes = std::max(1.0, *scanRes) * mult_;
        return calculateInflictedDamage(sig_, weaponDps_, droneDps_, ehp_, scanRes, tgtDps, misc.get("uptimeAdj"),
                                        misc.get("uptimeAmtLimit"));
    }
    double mult_ = 1, sig_ = 0, ehp_ = 0, weaponDps_ = 0, droneDps_ = 0;
};

class TgtScanRes2SrcDmgGetter : public SrcDmgBaseGetter {
public:
    using SrcDmgBaseGetter::SrcDmgBaseGetter;

protected:
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper&, const TargetWrapper*) override {
        return damage(x, misc.get("tgtDps"), misc);
    }
};

class TgtDps2SrcDmgGetter : public SrcDmgBaseGetter {
public:
    using SrcDmgBaseGetter::SrcDmgBaseGetter;

protected:
    std::optional<double> calculatePoint(double x, const MiscParams& misc, const SourceWrapper&, const TargetWrapper*) override {
        return damage(misc.get("tgtScanRes"), x, misc);
    }
};

}  // namespace

FitEcmBurstScanresDampsGraph::FitEcmBurstScanresDampsGraph() {
    // Keeps the scan resolution at 1 or above with no upper bound.
    limiters_["tgtScanRes"] = [](const SourceWrapper&, const TargetWrapper*) {
        return std::pair{1.0, std::numeric_limits<double>::infinity()};
    };
    addGetter<TgtScanRes2TgtLockTimeGetter>("tgtScanRes", "tgtLockTime");
    addGetter<TgtScanRes2TgtLockUptimeGetter>("tgtScanRes", "tgtLockUptime");
    addGetter<TgtScanRes2SrcDmgGetter>("tgtScanRes", "srcDmg");
    // Enemy DPS is paired with damage alone, as neither the lock time nor the uptime depends on
    // it.
    addGetter<TgtDps2SrcDmgGetter>("tgtDps", "srcDmg");
}

std::vector<YDef> FitEcmBurstScanresDampsGraph::yDefs() const {
    return {YDef("srcDmg", std::nullopt, "Damage inflicted"), YDef("tgtLockTime", "s", "Lock time"),
            YDef("tgtLockUptime", "s", "Lock uptime")};
}

std::vector<XDef> FitEcmBurstScanresDampsGraph::xDefs() const {
    return {XDef("tgtDps", std::nullopt, "Enemy DPS", {"tgtDps", std::nullopt}),
            XDef("tgtScanRes", "mm", "Enemy scanres", {"tgtScanRes", "mm"})};
}

std::vector<Input> FitEcmBurstScanresDampsGraph::inputs() const {
    // The condition leaves the x axis open and names damage as the y axis, tying the two uptime
    // inputs to the damage curve.
    const std::vector<Condition> srcDmg = {{std::nullopt, HandleUnit{"srcDmg", std::nullopt}}};
    return {
        Input{"tgtScanRes", "mm", "Enemy scanres", 74, 700, {100, 1000}, {}, {}, {}},
        Input{"tgtDps", std::nullopt, "Enemy DPS", 1432, 200, {100, 600}, {}, {}, {}},
        Input{"uptimeAdj", "s", "Uptime adjustment", 1392, 1, {std::nullopt, std::nullopt}, {}, {}, srcDmg},
        Input{"uptimeAmtLimit", std::nullopt, "Max amount of uptimes", 1397, 3, {std::nullopt, std::nullopt}, {}, {}, srcDmg},
    };
}

std::vector<InputCheckbox> FitEcmBurstScanresDampsGraph::checkboxes() const {
    return {InputCheckbox{"applyDamps", "Apply sensor dampeners", true, {}},
            InputCheckbox{"applyDrones", "Use drones", true, {{std::nullopt, HandleUnit{"srcDmg", std::nullopt}}}}};
}

}  // namespace altrix::graphs
