/*
 * Answers the graphs' questions about an item that is either a fit or a target profile. Each
 * reader asks fit() and profile() which kind it holds, then takes the number from the ship's
 * modified attributes or from the profile's own values. Speed and signature radius share attrOf,
 * which also applies extra multipliers. Resistances of a fit depend on resistMode, while a profile
 * has a single set.
 */
#include "graphs/wrapper.h"

#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/gamedata.h"

#include <cmath>
#include <limits>

namespace altrix::graphs {

using morvast::Afflictor;
using morvast::StackingGroups;

morvast::Fit* BaseWrapper::fit() const {
    // get_if gives null for the other kind, so this accessor and profile() double as the type
    // test. The returned pointer is borrowed: item_ keeps the object alive.
    auto* f = std::get_if<FitPtr>(&item_);
    return f ? f->get() : nullptr;
}

const morvast::TargetProfile* BaseWrapper::profile() const {
    auto* p = std::get_if<ProfilePtr>(&item_);
    return p ? p->get() : nullptr;
}

std::optional<int> BaseWrapper::itemID() const {
    if (auto* f = fit()) return f->ID;
    if (auto* p = profile()) return p->ID;
    return std::nullopt;
}

std::string BaseWrapper::name() const {
    if (auto* f = fit()) return f->name + " (" + (f->ship() ? f->ship()->item()->name : std::string()) + ")";
    if (auto* p = profile()) return p->fullName();
    return {};
}

std::string BaseWrapper::shortName() const {
    if (auto* f = fit()) return f->name + " (" + (f->ship() ? f->ship()->item()->getShortName() : std::string()) + ")";
    if (auto* p = profile()) return p->shortName();
    return {};
}

std::optional<double> BaseWrapper::attrOf(const char* attr, double profileValue, const StackingGroups* extra,
                                          std::span<Afflictor* const> ignore) const {
    // An empty extra set counts as none, so the plain attribute is read unless something is really
    // added or ignored.
    const bool extended = (extra && !extra->empty()) || !ignore.empty();
    if (auto* f = fit()) {
        if (!f->ship()) return std::nullopt;
        return extended ? f->ship()->getModifiedItemAttrExtended(attr, extra, ignore)
                        : f->ship()->getModifiedItemAttr(attr);
    }
    if (profile()) {
        // For a profile only the extra multipliers count; ignore is not consulted.
        if (extra && !extra->empty()) return profileValue * morvast::calculateMultiplier(*extra);
        return profileValue;
    }
    return std::nullopt;
}

std::optional<double> BaseWrapper::getMaxVelocity(const StackingGroups* extra, std::span<Afflictor* const> ignore) const {
    return attrOf("maxVelocity", profile() ? profile()->maxVelocity() : 0.0, extra, ignore);
}

std::optional<double> BaseWrapper::getSigRadius(const StackingGroups* extra, std::span<Afflictor* const> ignore) const {
    return attrOf("signatureRadius", profile() ? profile()->signatureRadius() : 0.0, extra, ignore);
}

std::optional<double> BaseWrapper::getRadius() const {
    if (auto* f = fit()) return f->ship() ? std::optional(f->ship()->getModifiedItemAttr("radius")) : std::nullopt;
    if (auto* p = profile()) return p->radius();
    return std::nullopt;
}

namespace {

// Rows are shield, armor, hull and columns EM, thermal, kinetic, explosive. The layer numbers
// here, in kLayers and in the arrays of getResists must stay in step.
constexpr const char* kLayerResonances[3][4] = {
    {"shieldEmDamageResonance", "shieldThermalDamageResonance", "shieldKineticDamageResonance",
     "shieldExplosiveDamageResonance"},
    {"armorEmDamageResonance", "armorThermalDamageResonance", "armorKineticDamageResonance",
     "armorExplosiveDamageResonance"},
    {"emDamageResonance", "thermalDamageResonance", "kineticDamageResonance", "explosiveDamageResonance"},
};
constexpr const char* kLayers[3] = {"shield", "armor", "hull"};

std::array<double, 4> layerResists(const morvast::Ship& ship, int layer) {
    std::array<double, 4> out{};
    // Resonance is the share of damage let through, so 0.8 gives a resistance of 0.2.
    for (int i = 0; i < 4; ++i) out[i] = 1.0 - ship.getModifiedItemAttr(kLayerResonances[layer][i]);
    return out;
}

}  // namespace

TargetResists TargetWrapper::getResists() const {
    if (auto* p = profile()) return {{p->emAmount, p->thermalAmount, p->kineticAmount, p->explosiveAmount}, {}};
    auto* f = fit();
    if (!f || !f->ship()) return {};
    const morvast::Ship& ship = *f->ship();
    using Mode = service::TargetResistMode;
    switch (resistMode) {
    case Mode::shield: return {layerResists(ship, 0), {}};
    case Mode::armor: return {layerResists(ship, 1), {}};
    case Mode::hull: return {layerResists(ship, 2), {}};
    // Compares real with effective hit points over the three layers: 100, 100 and 200 with
    // resonances 0.5, 0.5 and 1 give 1 - 400 / 600 = 0.333.
    case Mode::weightedAverage: {
        auto hp = f->hp();
        const double layerHp[3] = {hp["shield"], hp["armor"], hp["hull"]};
        TargetResists out;
        for (int i = 0; i < 4; ++i) {
            double total = 0, effective = 0;
            for (int l = 0; l < 3; ++l) {
                const double resonance = ship.getModifiedItemAttr(kLayerResonances[l][i]);
                total += layerHp[l];
                // A layer that takes no damage of the type (resonance 0) has no effective
                // share to weigh; it counts as fully resistant by leaving it out.
                if (resonance > 0) effective += layerHp[l] / resonance;
            }
            out.resists[i] = effective > 0 ? 1.0 - total / effective : 0.0;
        }
        return out;
    }
    case Mode::auto_: break;
    }
    // Automatic layer choice: the layer with the best mix of size, resistance and repairs.
    auto hp = f->hp();
    const double layerHp[3] = {hp["shield"], hp["armor"], hp["hull"]};
    const morvast::DamagePattern uniform(25, 25, 25, 25);
    const auto ehp = uniform.calculateEhp(ship);
    const double layerEhp[3] = {ehp.at("shield"), ehp.at("armor"), ehp.at("hull")};
    const double total = layerEhp[0] + layerEhp[1] + layerEhp[2];
    double factor[3];
    // Effective hit points per real one; a layer without hit points gets 1 to avoid dividing by
    // zero.
    for (int l = 0; l < 3; ++l) factor[l] = layerHp[l] > 0 ? layerEhp[l] / layerHp[l] : 1.0;
    const double best = std::max({factor[0], factor[1], factor[2]});
    const auto tank = f->tank();
    const double repair[3] = {tank.at("shieldRepair"), tank.at("armorRepair"), tank.at("hullRepair")};
    double score[3];
    for (int l = 0; l < 3; ++l) {
        // With effective layers of 6000, 3000 and 1000 and a shield factor of 2 that is the best,
        // the shield scores 46.5 for size plus 25 for its factor; a repair of 50 adds 10000 * 50 *
        // 2 / 10000 = 100.
        score[l] = 100 * std::pow(layerEhp[l] / total, 1.5) + 25 * std::pow(factor[l] / best, 1.5) +
                   10000 * repair[l] * factor[l] / total;
        // passiveShield weighs half as much as the same amount of shieldRepair, and counts for the
        // shield alone.
        if (l == 0) score[l] += 5000 * tank.at("passiveShield") * factor[0] / total;
    }
    double top = score[0];
    if (score[1] > top) top = score[1];
    if (score[2] > top) top = score[2];
    // top is a copy of one of the scores, so the exact comparison finds it; ties go to the earlier
    // layer.
    for (int l = 0; l < 3; ++l)
        if (score[l] == top) return {layerResists(ship, l), kLayers[l]};
    // Reached when the scores are not numbers, as with a total of 0, since NaN equals nothing.
    return {};
}

double TargetWrapper::getFullHp() const {
    if (auto* p = profile()) return p->hp();
    if (auto* f = fit()) {
        auto hp = f->hp();
        return hp["shield"] + hp["armor"] + hp["hull"];
    }
    return 0.0;
}

}  // namespace altrix::graphs
