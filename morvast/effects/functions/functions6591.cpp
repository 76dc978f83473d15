// Handlers with logic of their own among effects 6591 to 12790.
//
// The projected repairers, the entity neutralizer and the jammers reuse the shared guards and
// recorders of projectedFamilies.h; the remaining handlers read something the effect table has
// no word for (a charge's name, the fit's system security, the pilot's security status, a
// buff slot that may be empty, a module's spool-up choice).

#include "morvast/effects/functions/functions6591.h"
#include "morvast/effects/functions/functions.h"

#include "morvast/config.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/functions/projectedFamilies.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/spoolSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace morvast::effects::functions {
namespace {

// ------------------------------------------------------------------ projected families

// 6651: the ancillary remote armor repairer repairs three times as much with nanite repair
// paste loaded (compared by the English type name, whatever language the game data is shown
// in).
void ancillaryRemoteArmorRepair(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                                const EffectOptions&) {
    static const RepairSpec spec{6651, "armorDamageAmount", armorRepairLists()};
    const gamedata::Item* charge = carrier.chargeItem();
    double multiplier = charge && charge->typeName == "Nanite Repair Paste" ? 3.0 : 1.0;
    remoteRepair(spec, fit, carrier, context, range, multiplier);
}

// 6691: the entity neutralizer drains in full up to its optimal range, from an active module
// or a drone.
const CapacitorSpec kEntityNeutralizer{6691,
                                       kActiveSource | kRangeGate,
                                       "energyNeutralizerRangeOptimal",
                                       "energyNeutralizerAmount",
                                       "energyNeutralizerDuration",
                                       nullptr,
                                       nullptr,
                                       false,
                                       false};

// 6685 (structure ECM, by range factor), 6695 (entity ECM) and 6714 (burst jammer), the last
// two in full up to their range attribute.
const JamSpec kJammers[] = {
    {6685, "scan", "StrengthBonus", "maxRange", "falloffEffectiveness", false, kOffensive, nullptr},
    {6695, "scan", "StrengthBonus", nullptr, nullptr, false, kOffensive | kRangeGate, "ECMRangeOptimal"},
    {6714, "scan", "StrengthBonus", nullptr, nullptr, false, kOffensive | kRangeGate, "ecmBurstRange"},
};

// The engine setting for modules without a spool-up choice of their own.
double defaultSpoolAmount() {
    auto settings = config::settings();
    if (settings) {
        auto it = settings->find("globalDefaultSpoolupPercentage");
        if (it != settings->end() && it->is_number()) return it->get<double>();
    }
    return 1.0;
}

// 7166: the mutadaptive remote armor repairer's repair grows with every cycle. The armor list
// gets the amount at the module's spool-up choice (else the engine default), the other two at
// no and at full spool-up.
void mutadaptiveRemoteArmorRepair(Fit& fit, EffectCarrier& carrier, EffectContext context,
                                  std::optional<double> range, const EffectOptions&) {
    if (!passesGuards(fit, carrier, context, range, kAssistance)) return;
    const double base = carrier.carrierAttr("armorDamageAmount") *
                        rangeFactor(carrier, "maxRange", "falloffEffectiveness", range);
    const double cycle = carrier.carrierAttr("duration") / 1000.0;
    if (!(cycle > 0.0)) return;  // the fit's repair figures divide by the cycle
    const double maximum = carrier.carrierAttr("repairMultiplierBonusMax");
    const double step = carrier.carrierAttr("repairMultiplierBonusPerCycle");

    const auto* module = dynamic_cast<const Module*>(&carrier);
    utils::SpoolOptions defaults{SpoolType::SPOOL_SCALE, defaultSpoolAmount(), false};
    utils::ResolvedSpool chosen = utils::resolveSpoolOptions(defaults, module ? module->spoolType : std::nullopt,
                                                             module ? module->spoolAmount : std::nullopt);
    auto bonus = [&](std::optional<SpoolType> type, double amount) {
        return utils::calculateSpoolup(maximum, step, cycle, type, amount).bonus;
    };
    fit._armorRr.emplace_back(base * (1.0 + bonus(chosen.spoolType, chosen.spoolAmount.value_or(0.0))), cycle);
    fit._armorRrPreSpool.emplace_back(base * (1.0 + bonus(SpoolType::SPOOL_SCALE, 0.0)), cycle);
    fit._armorRrFullSpool.emplace_back(base * (1.0 + bonus(SpoolType::SPOOL_SCALE, 1.0)), cycle);
}

// ------------------------------------------------------------------ warfare buffs

constexpr std::string_view kBuffIDs[4] = {"warfareBuff1ID", "warfareBuff2ID", "warfareBuff3ID", "warfareBuff4ID"};
constexpr std::string_view kBuffValues[4] = {"warfareBuff1Value", "warfareBuff2Value", "warfareBuff3Value",
                                             "warfareBuff4Value"};

enum class BuffIDsFrom { Charge, Carrier };

// One command bonus per buff slot 1 to `slots` whose identifier is not 0: the identifier from
// the carrier's charge or the carrier itself, the value from the carrier.
void recordBuffs(Fit& fit, EffectCarrier& carrier, const EffectOptions& options, BuffIDsFrom from, int slots,
                 RunTime runTime) {
    for (int n = 0; n < slots; ++n) {
        double id = from == BuffIDsFrom::Charge ? carrier.getModifiedChargeAttr(kBuffIDs[n])
                                                : carrier.carrierAttr(kBuffIDs[n]);
        if (id == 0.0) continue;
        fit.addCommandBonus(static_cast<int>(id), carrier.carrierAttr(kBuffValues[n]), &carrier, options.effect,
                            runTime);
    }
}

// 6732 to 6736: command bursts, identifiers from the loaded charge.
void commandBurst(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                  const EffectOptions& options) {
    recordBuffs(fit, carrier, options, BuffIDsFrom::Charge, 4, RunTime::Normal);
}

// 6753: the titan phenomena generator carries its own identifiers.
void titanEffectGenerator(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                          const EffectOptions& options) {
    recordBuffs(fit, carrier, options, BuffIDsFrom::Carrier, 4, RunTime::Normal);
}

// 7050, 7051, 7058 to 7063: abyssal weather and clouds hand their buffs to the early pass.
EffectHandler weather(int slots) {
    return [slots](Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                   const EffectOptions& options) {
        recordBuffs(fit, carrier, options, BuffIDsFrom::Carrier, slots, RunTime::Early);
    };
}

// ------------------------------------------------------------------ security

// 6672: a structure combat rig scales its own bonuses by the modifier of the fit's system
// security class.
void structureRigSecurity(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                          const EffectOptions& options) {
    const char* modifierAttr = "nullSecModifier";  // null security and wormhole space
    switch (fit.getSystemSecurity()) {
        case FitSystemSecurity::HISEC: modifierAttr = "hiSecModifier"; break;
        case FitSystemSecurity::LOWSEC: modifierAttr = "lowSecModifier"; break;
        default: break;
    }
    const double modifier = carrier.carrierAttr(modifierAttr);
    static constexpr const char* kBonuses[] = {
        "structureRigDoomsdayDamageLossTargetBonus", "structureRigScanResBonus",
        "structureRigPDRangeBonus",                  "structureRigPDCapUseBonus",
        "structureRigMissileExploVeloBonus",         "structureRigMissileVelocityBonus",
        "structureRigEwarOptimalBonus",              "structureRigEwarFalloffBonus",
        "structureRigEwarCapUseBonus",               "structureRigMissileExplosionRadiusBonus",
        "structureRigMaxTargetRangeBonus",
    };
    auto identity = identityOf(options);
    MultiplyOptions multiply;
    multiply.effect = identity ? &*identity : nullptr;
    for (const char* attr : kBonuses) carrier.multiplyItemAttr(attr, modifier, multiply);
}

// The pilot security status of the fit that holds the carrier, limited to the bounds; none
// when the carrier belongs to no fit or the status is not a number.
std::optional<double> pilotSecurity(EffectCarrier& carrier, double low, double high) {
    Fit* owner = carrier.ownerFit();
    if (!owner) return std::nullopt;
    try {
        // Limiting a value that is not a number would give a bound; such a status means none.
        double raw = owner->pilotSecurity ? *owner->pilotSecurity : owner->character().secStatus();
        if (std::isnan(raw)) return std::nullopt;
        return owner->getPilotSecurity(low, high);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool needsAny(const gamedata::Item* item, std::initializer_list<std::string_view> skills) {
    if (!item) return false;
    for (std::string_view s : skills)
        if (item->requiresSkill(s)) return true;
    return false;
}

// Boosts the attributes of the fit's modules (or their loaded charges) that pass the test.
template <class Test>
void boostModules(Fit& fit, Test test, std::initializer_list<const char*> attrs, double percent,
                  const MultiplyOptions& options) {
    for (const char* attr : attrs)
        fit.modules.filteredItemBoost([&](const Module& m) { return test(m.gameItem()); }, attr, percent, options);
}
template <class Test>
void boostCharges(Fit& fit, Test test, std::initializer_list<const char*> attrs, double percent,
                  const MultiplyOptions& options) {
    for (const char* attr : attrs)
        fit.modules.filteredChargeBoost([&](const Module& m) { return test(m.chargeItem()); }, attr, percent, options);
}

// 6871: local repair amounts grow with the pilot's security status, 10 percent per point up to
// 5.
void concordSecStatusTankBonus(Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                               const EffectOptions& options) {
    auto status = pilotSecurity(carrier, 0.0, 5.0);
    if (!status) return;
    const double bonus = *status * 10.0;
    auto identity = identityOf(options);
    MultiplyOptions boost;
    boost.effect = identity ? &*identity : nullptr;
    boostModules(fit, [](const gamedata::Item* i) { return needsAny(i, {"Repair Systems"}); }, {"armorDamageAmount"},
                 bonus, boost);
    boostModules(fit, [](const gamedata::Item* i) { return needsAny(i, {"Shield Operation"}); }, {"shieldBonus"}, bonus,
                 boost);
}

// 12165, 12181, 12185, 12202: a role bonus times the pilot security status limited to -10..0.
EffectHandler lowSecurityBonus(const char* bonusAttr, std::function<void(Fit&, double, const MultiplyOptions&)> rows) {
    return [bonusAttr, rows = std::move(rows)](Fit& fit, EffectCarrier& carrier, EffectContext, std::optional<double>,
                                               const EffectOptions& options) {
        auto status = pilotSecurity(carrier, -10.0, 0.0);
        if (!status) return;
        const double amount = carrier.carrierAttr(bonusAttr) * *status;
        auto identity = identityOf(options);
        MultiplyOptions boost;
        boost.effect = identity ? &*identity : nullptr;
        rows(fit, amount, boost);
    };
}

void smallWeaponDamageRows(Fit& fit, double amount, const MultiplyOptions& boost) {
    boostModules(fit,
                 [](const gamedata::Item* i) {
                     return needsAny(i, {"Small Energy Turret", "Small Hybrid Turret", "Small Projectile Turret"});
                 },
                 {"damageMultiplier"}, amount, boost);
    boostCharges(fit, [](const gamedata::Item* i) { return needsAny(i, {"Rockets", "Light Missiles"}); },
                 {"emDamage", "kineticDamage", "explosiveDamage", "thermalDamage"}, amount, boost);
}

void stasisWebRangeRows(Fit& fit, double amount, const MultiplyOptions& boost) {
    boostModules(fit, [](const gamedata::Item* i) { return i && i->groupNamed("Stasis Web"); }, {"maxRange"}, amount,
                 boost);
}

void burstJammerRows(Fit& fit, double amount, const MultiplyOptions& boost) {
    boostModules(fit, [](const gamedata::Item* i) { return i && i->groupNamed("Burst Jammer"); },
                 {"ecmBurstRange", "scanRadarStrengthBonus", "scanGravimetricStrengthBonus", "scanLadarStrengthBonus",
                  "scanMagnetometricStrengthBonus"},
                 amount, boost);
}

void warpScramblerRangeRows(Fit& fit, double amount, const MultiplyOptions& boost) {
    boostModules(fit, [](const gamedata::Item* i) { return i && i->groupNamed("Warp Scrambler"); }, {"maxRange"},
                 amount, boost);
}

// ------------------------------------------------------------------ the attachments

const std::vector<std::pair<int, EffectHandler>>& handlers() {
    static const std::vector<std::pair<int, EffectHandler>> list = [] {
        std::vector<std::pair<int, EffectHandler>> out;
        out.emplace_back(6651, ancillaryRemoteArmorRepair);
        out.emplace_back(6672, structureRigSecurity);
        for (const JamSpec& spec : kJammers) {
            out.emplace_back(spec.effectID, [&spec](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                                    std::optional<double> range, const EffectOptions& options) {
                jam(spec, fit, carrier, context, range, options);
            });
        }
        out.emplace_back(6691, [](Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                                  const EffectOptions& options) {
            capacitorTransfer(kEntityNeutralizer, fit, carrier, context, range, options);
        });
        for (int id : {6732, 6733, 6734, 6735, 6736}) out.emplace_back(id, commandBurst);
        out.emplace_back(6753, titanEffectGenerator);
        out.emplace_back(6871, concordSecStatusTankBonus);
        for (int id : {7050, 7051, 7058, 7059, 7061, 7062, 7063}) out.emplace_back(id, weather(2));
        out.emplace_back(7060, weather(4));
        out.emplace_back(7166, mutadaptiveRemoteArmorRepair);
        out.emplace_back(12165, lowSecurityBonus("ATFrigDmgBonus", smallWeaponDamageRows));
        out.emplace_back(12181, lowSecurityBonus("ATcruiserStasisWebifierBonus", stasisWebRangeRows));
        out.emplace_back(12185, lowSecurityBonus("ATBurstJammerStrengthBonus", burstJammerRows));
        out.emplace_back(12202, lowSecurityBonus("ATcruiserScramblerDisruptorBonus", warpScramblerRangeRows));
        return out;
    }();
    return list;
}

}  // namespace

const std::vector<int>& functionIDs6591() {
    static const std::vector<int> ids = [] {
        std::vector<int> out;
        for (const auto& [id, handler] : handlers()) out.push_back(id);
        return out;
    }();
    return ids;
}

void attach6591() {
    for (const auto& [id, handler] : handlers()) attachEffectFunction(id, handler);
}

}  // namespace morvast::effects::functions
