// The shown object, value texts and the attribute page's rows and export.
#include "gui/itemStats/itemStatsLogic.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <set>

namespace altrix::gui::itemStats {

using morvast::gamedata::Attribute;
using morvast::gamedata::AttributeInfo;
using morvast::gamedata::Item;

// ------------------------------------------------------------------ the shown object

std::string_view kindName(Kind kind) {
    switch (kind) {
        case Kind::Fit: return "Fit";
        case Kind::Ship: return "Ship";
        case Kind::Citadel: return "Citadel";
        case Kind::Mode: return "Mode";
        case Kind::Module: return "Module";
        case Kind::Drone: return "Drone";
        case Kind::Fighter: return "Fighter";
        case Kind::Implant: return "Implant";
        case Kind::Booster: return "Booster";
        case Kind::Skill: return "Skill";
        case Kind::Cargo: return "Cargo";
    }
    return "";
}

// The order of the enumerators is the order of the rows in the affected-by tree, so moving one in
// Kind reorders what the player sees.
int kindOrder(Kind kind) { return static_cast<int>(kind); }

// Citadel is tested before Ship, so an object that is both counts as a Citadel. Cargo has no case
// here, which is why victimOf fills its Stuff by hand. Null and other classes give nothing.
std::optional<Kind> kindOf(const morvast::Afflictor* object) {
    if (!object) return std::nullopt;
    if (dynamic_cast<const morvast::Fit*>(object)) return Kind::Fit;
    if (dynamic_cast<const morvast::Citadel*>(object)) return Kind::Citadel;
    if (dynamic_cast<const morvast::Ship*>(object)) return Kind::Ship;
    if (dynamic_cast<const morvast::Mode*>(object)) return Kind::Mode;
    if (dynamic_cast<const morvast::Module*>(object)) return Kind::Module;
    if (dynamic_cast<const morvast::Drone*>(object)) return Kind::Drone;
    if (dynamic_cast<const morvast::Fighter*>(object)) return Kind::Fighter;
    if (dynamic_cast<const morvast::Implant*>(object)) return Kind::Implant;
    if (dynamic_cast<const morvast::Booster*>(object)) return Kind::Booster;
    if (dynamic_cast<const morvast::Skill*>(object)) return Kind::Skill;
    return std::nullopt;
}

namespace {
// Returns the list's own shared pointer, so the caller shares ownership of the member rather than
// holding a bare address. `object` must be the address of the whole object for the comparison to
// match.
template <class List>
std::shared_ptr<const void> holderIn(const List& list, const void* object) {
    for (const auto& member : list)
        if (member.get() == object) return member;
    return nullptr;
}

// Finds something whose ownership keeps `object` alive. It looks through the fit's lists, the
// fitted ones before the projected ones, and stops at the first match.
std::shared_ptr<const void> holderOf(morvast::Fit* fit, const void* object) {
    if (!fit) return nullptr;
    std::shared_ptr<const void> held;
    if (!held) held = holderIn(fit->modules, object);
    if (!held) held = holderIn(fit->drones, object);
    if (!held) held = holderIn(fit->fighters, object);
    if (!held) held = holderIn(fit->cargo, object);
    if (!held) held = holderIn(fit->implants, object);
    if (!held) held = holderIn(fit->boosters, object);
    if (!held) held = holderIn(fit->projectedModules, object);
    if (!held) held = holderIn(fit->projectedDrones, object);
    if (!held) held = holderIn(fit->projectedFighters, object);
    // An object in none of the lists, such as one the fit holds in another way, is covered by
    // holding the fit itself. lock() gives null when no shared pointer owns the fit, and then
    // nothing is kept alive.
    if (!held) held = fit->weak_from_this().lock();
    return held;
}
}  // namespace

// Gathers what the item window needs about a fitted object. The stores and the fit are bare
// pointers; `keepAlive` is what holds their owner while the window is open, so a copy of the Stuff
// must keep it too.
std::optional<Stuff> stuffOf(const morvast::EffectCarrier* object) {
    auto kind = kindOf(object);
    if (!kind) return std::nullopt;
    Stuff s;
    s.kind = *kind;
    s.object = dynamic_cast<const void*>(object);  // the whole object, as the fit lists hold it
    s.carrier = object;
    s.itemStore = object->itemModifiedAttributes();
    s.chargeStore = object->chargeModifiedAttributes();
    s.fit = object->ownerFit();
    s.keepAlive = holderOf(s.fit, s.object);
    // The concrete class decides which fields exist: modules, drones and fighters can have a
    // charge, and only a module can be empty. Fields not set in a branch keep the defaults of
    // Stuff.
    if (auto* m = dynamic_cast<const morvast::Module*>(object)) {
        s.item = m->item();
        s.charge = m->charge();
        s.mutated = m->isMutated();
        s.empty = m->isEmpty();
    } else if (auto* d = dynamic_cast<const morvast::Drone*>(object)) {
        s.item = d->item();
        s.charge = d->charge();
        s.mutated = d->isMutated();
    } else if (auto* f = dynamic_cast<const morvast::Fighter*>(object)) {
        s.item = f->item();
        s.charge = f->charge();
    } else if (auto* sh = dynamic_cast<const morvast::Ship*>(object)) {
        s.item = sh->item();
    } else if (auto* mo = dynamic_cast<const morvast::Mode*>(object)) {
        s.item = mo->item();
    } else if (auto* i = dynamic_cast<const morvast::Implant*>(object)) {
        s.item = i->item();
    } else if (auto* b = dynamic_cast<const morvast::Booster*>(object)) {
        s.item = b->item();
    } else if (auto* sk = dynamic_cast<const morvast::Skill*>(object)) {
        s.item = sk->item();
    }
    return s;
}

namespace {
// any_cast matches the stored type exactly and does not follow inheritance, so the four usual ways
// to hold a T are tried in turn. An any that holds a Module pointer is found with T as Module, but
// not with T as one of its bases. Null means either that T is not in there or that the stored
// pointer was null.
template <class T>
T* pointerIn(const std::any& object) {
    if (auto* const* p = std::any_cast<T*>(&object)) return *p;
    if (auto* const* p = std::any_cast<const T*>(&object)) return const_cast<T*>(*p);
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&object)) return p->get();
    if (auto* p = std::any_cast<std::shared_ptr<const T>>(&object)) return const_cast<T*>(p->get());
    return nullptr;
}
}  // namespace

// Accepts a cargo entry, a bare game item or a fitted object. A bare item has no Stuff, which
// makes attributeSource show its unmodified values; an object of another type gives nothing.
std::optional<Victim> victimOf(const std::any& object) {
    if (auto* cargo = pointerIn<morvast::Cargo>(object)) {
        Stuff s;
        s.kind = Kind::Cargo;
        s.object = cargo;
        s.item = cargo->item();
        s.itemStore = cargo->itemModifiedAttributes();
        s.fit = cargo->owner();
        s.keepAlive = holderOf(s.fit, cargo);
        return Victim{s, cargo->item()};
    }
    if (auto* item = pointerIn<morvast::gamedata::Item>(object)) {
        // Asks the database for the item so that the Victim shares its ownership. If that gives
        // nothing, the fallback pointer has no owner at all, and the item must then outlive the
        // Victim.
        auto held = morvast::db::getItem(item->ID);
        return Victim{std::nullopt, held ? held : std::shared_ptr<const Item>(std::shared_ptr<const Item>{}, item)};
    }
    // The order of these tests does not matter, as each one matches a single exact type: a stored
    // Citadel pointer is not taken for a Ship.
    const morvast::EffectCarrier* carrier = nullptr;
    if (auto* m = pointerIn<morvast::Module>(object)) carrier = m;
    else if (auto* d = pointerIn<morvast::Drone>(object)) carrier = d;
    else if (auto* f = pointerIn<morvast::Fighter>(object)) carrier = f;
    else if (auto* i = pointerIn<morvast::Implant>(object)) carrier = i;
    else if (auto* b = pointerIn<morvast::Booster>(object)) carrier = b;
    else if (auto* c = pointerIn<morvast::Citadel>(object)) carrier = c;
    else if (auto* sh = pointerIn<morvast::Ship>(object)) carrier = sh;
    else if (auto* mo = pointerIn<morvast::Mode>(object)) carrier = mo;
    else if (auto* sk = pointerIn<morvast::Skill>(object)) carrier = sk;
    if (!carrier) return std::nullopt;
    auto stuff = stuffOf(carrier);
    if (!stuff) return std::nullopt;
    return Victim{stuff, stuff->item};
}

// The context is compared without regard to case, so "fittingCharge" selects the charge. That
// charge may be null when none is loaded; other contexts show the item itself.
ItemPtr shownItemFor(const Victim& victim, std::string_view sourceContext) {
    std::string lower(sourceContext);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (victim.stuff && (lower == "projectedcharge" || lower == "fittingcharge")) return victim.stuff->charge;
    return victim.item;
}

// ------------------------------------------------------------------ value texts

std::string plainNumber(double value) {
    // Writes the shortest digits that read back as the same double and places the decimal point
    // itself. NaN, infinity and zero leave first, since the code below relies on a mantissa and an
    // exponent; the sign of a negative zero is kept.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision to_chars picks the fewest digits that round-trip: 1250 becomes
    // "1.25e+03", split below into the mantissa "1.25" and the exponent 3.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto e = sci.find('e');
    std::string mantissa = sci.substr(0, e);
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string sign;
    if (mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    // Plain notation covers exponents from -4 to 15. Outside that range the exponent gets a sign
    // and at least two digits: 1e16 gives "1e+16" and 0.00001 gives "1e-05".
    if (exponent < -4 || exponent >= 16) {
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + mantissa + ex;
    }
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    const int n = static_cast<int>(digits.size());
    // The number of digits before the decimal point. With the digits "125", 0.00125 has point -2
    // and gets two zeros after "0.", 12.5 has point 2 and is split there, and 1250 has point 4 and
    // becomes "1250.0".
    const int point = exponent + 1;
    std::string out;
    if (point <= 0)
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point >= n)
        out = digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    else
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    return sign + out;
}

// "dec" rounds to `digits` decimals first; any other rounding text passes `digits` on to
// formatAmount. `digits` has no effect on flags and texts, but a unit is added to them as well.
std::string FormatValue(const DisplayValue& value, const std::optional<std::string>& unit, std::string_view rounding,
                        int digits) {
    std::string text;
    if (const double* number = std::get_if<double>(&value)) {
        if (rounding == "dec")
            text = formatMantissa(morvast::utils::roundDec(*number, digits));
        else
            text = formatAmount(*number, digits, 0, 0);
    } else if (const bool* flag = std::get_if<bool>(&value)) {
        text = *flag ? "True" : "False";
    } else {
        text = std::get<std::string>(value);
    }
    if (unit) text += " " + *unit;
    return text;
}

std::string formattedAttrValue(const AttributeInfo* info, double value) {
    auto unit = info ? info->unit() : nullptr;
    if (!unit) return formatAmount(value, 3, 0, 0);
    // A unit may turn the number into another number, a flag or a text, so the result goes through
    // FormatValue rather than straight to a number format.
    auto [shown, unitText] = unit->PreformatValue(value);
    return FormatValue(shown, unitText);
}

// ------------------------------------------------------------------ attribute groups

namespace {

// The entries carry no label of their own, so in the normal view RowBuilder::data takes the
// display name of the attribute.
std::vector<AttrEntry> names(std::initializer_list<const char*> list) {
    std::vector<AttrEntry> out;
    for (const char* n : list) out.push_back({n, std::nullopt});
    return out;
}

// Built once and kept for the run, which lets groupByKey hand out pointers into it. The entries
// stand in the order in which the page shows them. Naming one member of a subgroup is enough to
// bring in the whole subgroup at that place.
const std::vector<AttrGroup>& attrGroups() {
    static const std::vector<AttrGroup> groups = [] {
        std::vector<AttrGroup> g;
        g.push_back({"FITTING", "Fitting",
                     names({"cpuOutput", "powerOutput", "upgradeCapacity", "hiSlots", "medSlots", "lowSlots",
                            "serviceSlots", "turretSlotsLeft", "launcherSlotsLeft", "upgradeSlotsLeft", "cpu", "power",
                            "rigSize", "upgradeCost"})});
        g.push_back({"STRUCTURE", "Structure",
                     names({"hp", "capacity", "mass", "volume", "agility", "droneCapacity", "droneBandwidth",
                            "generalMiningHoldCapacity", "specialIceHoldCapacity", "specialGasHoldCapacity",
                            "specialMineralHoldCapacity", "specialSalvageHoldCapacity", "specialShipHoldCapacity",
                            "specialSmallShipHoldCapacity", "specialMediumShipHoldCapacity",
                            "specialLargeShipHoldCapacity", "specialIndustrialShipHoldCapacity",
                            "specialAmmoHoldCapacity", "specialCommandCenterHoldCapacity",
                            "specialPlanetaryCommoditiesHoldCapacity", "specialColonyResourcesHoldCapacity",
                            "structureDamageLimit", "specialSubsystemHoldCapacity", "emDamageResonance",
                            "thermalDamageResonance", "kineticDamageResonance", "explosiveDamageResonance"})});
        g.push_back({"ARMOR", "Armor",
                     names({"armorHP", "armorDamageLimit", "armorEmDamageResonance", "armorThermalDamageResonance",
                            "armorKineticDamageResonance", "armorExplosiveDamageResonance"})});
        g.push_back({"SHIELD", "Shield",
                     names({"shieldCapacity", "shieldRechargeRate", "shieldDamageLimit", "shieldEmDamageResonance",
                            "shieldExplosiveDamageResonance", "shieldKineticDamageResonance",
                            "shieldThermalDamageResonance"})});
        g.push_back({"EWAR_RESISTS", "Electronic Warfare",
                     names({"ECMResistance", "remoteAssistanceImpedance", "remoteRepairImpedance",
                            "energyWarfareResistance", "sensorDampenerResistance", "stasisWebifierResistance",
                            "targetPainterResistance", "weaponDisruptionResistance"})});
        g.push_back({"CAPACITOR", "Capacitor", names({"capacitorCapacity", "rechargeRate"})});
        g.push_back({"TARGETING", "Targeting",
                     names({"maxTargetRange", "maxRange", "maxLockedTargets", "signatureRadius", "optimalSigRadius",
                            "scanResolution", "proximityRange", "falloff", "trackingSpeed", "scanRadarStrength",
                            "scanMagnetometricStrength", "scanGravimetricStrength", "scanLadarStrength"})});
        g.push_back({"SHARED_FACILITIES", "Shared Facilities",
                     names({"fleetHangarCapacity", "shipMaintenanceBayCapacity", "maxJumpClones"})});
        g.push_back({"FIGHTER_FACILITIES", "Fighter Squadron Facilities",
                     names({"fighterCapacity", "fighterTubes", "fighterLightSlots", "fighterSupportSlots",
                            "fighterHeavySlots", "fighterStandupLightSlots", "fighterStandupSupportSlots",
                            "fighterStandupHeavySlots"})});
        g.push_back({"ON_DEATH", "On Death",
                     names({"onDeathDamageEM", "onDeathDamageTherm", "onDeathDamageKin", "onDeathDamageExp",
                            "onDeathAOERadius", "onDeathSignatureRadius"})});
        g.push_back({"JUMP_SYSTEMS", "Jump Drive Systems",
                     names({"jumpDriveCapacitorNeed", "jumpDriveRange", "jumpDriveConsumptionType",
                            "jumpDriveConsumptionAmount", "jumpPortalCapacitorNeed", "jumpDriveDuration",
                            "specialFuelBayCapacity", "jumpPortalConsumptionMassFactor", "jumpPortalDuration"})});
        g.push_back({"PROPULSIONS", "Propulsion", names({"maxVelocity"})});
        g.push_back({"FIGHTERS", "Fighter",
                     names({"mass", "maxVelocity", "agility", "volume", "signatureRadius", "fighterSquadronMaxSize",
                            "fighterRefuelingTime", "fighterSquadronOrbitRange"})});
        AttrGroup shipGroup{"SHIP_GROUP", "Can Fit To", {}};
        char buf[32];
        // The group names are padded to two digits and the type names below are not:
        // "canFitShipGroup01" but "canFitShipType1". A name spelled otherwise would not be found
        // among the values, and its row would land after the groups under its own name.
        for (int i = 1; i <= 20; ++i) {
            std::snprintf(buf, sizeof buf, "canFitShipGroup%02d", i);
            // The fixed label replaces the attribute's display name in the normal view.
            shipGroup.entries.push_back({buf, std::string("Group")});
        }
        for (int i = 1; i <= 20; ++i) {
            std::snprintf(buf, sizeof buf, "canFitShipType%d", i);
            shipGroup.entries.push_back({buf, std::string("Ship")});
        }
        g.push_back(std::move(shipGroup));
        return g;
    }();
    return groups;
}

// Gives null for an unknown key. categoryGroups stores the result unchecked and attributeRows
// dereferences it, so each key listed there must exist in attrGroups.
const AttrGroup* groupByKey(std::string_view key) {
    for (const auto& g : attrGroups())
        if (g.key == key) return &g;
    return nullptr;
}

const AttrSubGroup* subGroupOf(std::string_view name) {
    for (const auto& sub : attrSubGroups())
        if (std::find(sub.members.begin(), sub.members.end(), name) != sub.members.end()) return &sub;
    return nullptr;
}

}  // namespace

// Twelve names, from requiredSkill1 and requiredSkill1Level up to requiredSkill6Level. The normal
// view leaves them out of the rows.
const std::vector<std::string>& requiredSkillAttrs() {
    static const std::vector<std::string> attrs = [] {
        std::vector<std::string> out;
        for (int i = 1; i <= 6; ++i) {
            out.push_back("requiredSkill" + std::to_string(i));
            out.push_back("requiredSkill" + std::to_string(i) + "Level");
        }
        return out;
    }();
    return attrs;
}

// Attributes shown together under one parent row. Names are matched as plain text, so the ones
// composed here must be spelled as in the game data and in attrGroups.
const std::vector<AttrSubGroup>& attrSubGroups() {
    static const std::vector<AttrSubGroup> subs = [] {
        const std::vector<std::string> damage{"em", "thermal", "kinetic", "explosive"};
        const std::vector<std::string> sensors{"radar", "magnetometric", "gravimetric", "ladar"};
        // Works on its own copy and needs a non-empty string: "em" becomes "Em", which gives
        // "armorEmDamageResonance".
        auto capital = [](std::string s) {
            s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
            return s;
        };
        std::vector<AttrSubGroup> out;
        AttrSubGroup dmg{"Damage", {}}, hull{"Resistances", {}}, armor{"Resistances", {}}, shield{"Resistances", {}},
            sensor{"Sensor Strengths", {}};
        for (const auto& d : damage) {
            dmg.members.push_back(d + "Damage");
            hull.members.push_back(d + "DamageResonance");
            armor.members.push_back("armor" + capital(d) + "DamageResonance");
            shield.members.push_back("shield" + capital(d) + "DamageResonance");
        }
        for (const auto& s : sensors) sensor.members.push_back("scan" + capital(s) + "Strength");
        out = {dmg, hull, armor, shield, sensor};
        return out;
    }();
    return subs;
}

// Chooses the groups by category and gives them in display order. An unlisted category gets just
// the fitting and the ship group; its other attributes follow ungrouped at the end of
// attributeRows.
std::vector<const AttrGroup*> categoryGroups(std::string_view categoryName) {
    std::vector<const char*> keys;
    if (categoryName == "Fighter")
        keys = {"FIGHTERS", "SHIELD", "TARGETING"};
    else if (categoryName == "Ship" || categoryName == "Drone" || categoryName == "Structure")
        keys = {"FITTING",  "STRUCTURE",  "ARMOR",      "SHIELD",      "EWAR_RESISTS", "CAPACITOR", "TARGETING",
                "SHARED_FACILITIES", "FIGHTER_FACILITIES", "ON_DEATH", "JUMP_SYSTEMS", "PROPULSIONS", "SHIP_GROUP"};
    else
        keys = {"FITTING", "SHIP_GROUP"};
    std::vector<const AttrGroup*> out;
    for (const char* k : keys) out.push_back(groupByKey(k));
    return out;
}

// ------------------------------------------------------------------ attribute rows

AttributeSource attributeSource(const Stuff* stuff, const ItemPtr& item) {
    AttributeSource source;
    if (!item) return source;
    if (auto category = item->category()) source.categoryName = category->name;
    // emplace keeps an entry that is already there. The map shares ownership of the attributes, so
    // names and units stay valid for as long as the source does.
    auto takeInfo = [&](const Item& from) {
        for (const auto& [name, attr] : from.attributes()) source.info.emplace(name, attr);
    };
    if (!stuff) {
        takeInfo(*item);
        std::vector<std::shared_ptr<const Attribute>> attrs;
        for (const auto& [name, attr] : item->attributes()) attrs.push_back(attr);
        // A bare item lists its values by attribute ID, which is also the order of its rows in the
        // CSV export.
        std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
        for (const auto& a : attrs) source.values.emplace_back(a->name(), a->value);
        return source;
    }
    source.fitted = true;
    morvast::ModifiedAttributeDict* store = nullptr;
    // Pointer identity decides whether the item or its charge is meant. When neither matches, or
    // the matching store is null, the source stays marked as fitted but has no values.
    if (stuff->item && stuff->item.get() == item.get()) {
        takeInfo(*stuff->item);
        store = stuff->itemStore;
    } else if (stuff->charge && stuff->charge.get() == item.get()) {
        takeInfo(*stuff->charge);
        store = stuff->chargeStore;
    }
    if (!store) return source;
    for (auto key : store->keys()) {
        auto value = store->get(key);
        // A key for which the store gives no value is listed as 0, so it still has a row in the
        // raw view.
        source.values.emplace_back(std::string(morvast::attrName(key)), value.value_or(0.0));
    }
    // The function keeps a bare pointer to the store. The source may therefore be used only while
    // the fitted object lives, which the keepAlive of its Stuff is there to ensure.
    source.base = [store](const std::string& name, std::optional<double> dflt) -> std::optional<double> {
        auto v = store->getOriginal(name);
        return v ? v : dflt;
    };
    return source;
}

namespace {

// Carries the state of one attributeRows call. `processed` is shared by the grouped and the
// ungrouped pass, so an attribute gets at most one row. `source` is a reference and must outlive
// the builder.
struct RowBuilder {
    const AttributeSource& source;
    AttributeView view;
    bool debug;
    std::set<std::string> processed;
    std::map<std::string, double, std::less<>> values;

    // Makes the row of one attribute, or nothing when the view hides it. The name must be present
    // in `values`, since at() throws otherwise; add checks this first.
    std::optional<AttrRow> data(const std::string& name, const std::optional<std::string>& label) {
        auto infoIt = source.info.find(name);
        const Attribute* attr = infoIt == source.info.end() ? nullptr : infoIt->second.get();
        const AttributeInfo* info = attr ? attr->info.get() : nullptr;
        const double current = values.at(name);
        // The base value falls back in steps: the store's original value for a fitted object, then
        // the item's own attribute value, then the current value. After this `base` is never
        // empty.
        std::optional<double> base = attr ? std::optional<double>(attr->value) : std::nullopt;
        if (source.fitted && source.base) base = source.base(name, base);
        if (!base) base = current;
        const auto& required = requiredSkillAttrs();
        if (view == AttributeView::Normal) {
            if (!info || !info->published) return std::nullopt;
            const bool grouped = subGroupOf(name) != nullptr;
            // Both values must be 0 for a row to be hidden, so an attribute brought down from 5 to
            // 0 still shows. Subgroup members show even at 0: an emDamage of 0 stands beside a
            // thermalDamage of 40.
            if (!grouped && current == 0 && *base == 0) return std::nullopt;
            if (std::find(required.begin(), required.end(), name) != required.end()) return std::nullopt;
        }
        AttrRow row;
        row.name = name;
        // The fixed label from the group table counts only when the attribute has a display name
        // too; the raw view shows the internal name.
        if (view == AttributeView::Normal && info && !info->displayName.empty())
            row.label = label ? *label : info->displayName;
        else
            row.label = name;
        if (debug && info) row.label += " (" + std::to_string(info->ID) + ")";
        if (info && info->iconID) {
            row.icon = IconKind::Game;
            row.iconID = *info->iconID;
        } else {
            row.icon = IconKind::Unknown;
        }
        if (view == AttributeView::Raw) {
            row.current = plainNumber(current);
            row.base = plainNumber(*base);
        } else {
            row.current = formattedAttrValue(info, current);
            row.base = formattedAttrValue(info, *base);
        }
        return row;
    }

    // A name is marked as processed only when it got a row. One that the view hides may be tried
    // again by the ungrouped pass, where it is rejected for the same reasons.
    void add(std::vector<AttrRow>& parent, const AttrEntry& entry) {
        if (!values.count(entry.name) || processed.count(entry.name)) return;
        auto row = data(entry.name, entry.label);
        if (!row) return;
        parent.push_back(std::move(*row));
        processed.insert(entry.name);
    }

    void addSubGroup(std::vector<AttrRow>& parent, const AttrSubGroup& sub) {
        AttrRow row;
        row.label = sub.label;
        for (const auto& member : sub.members) add(row.children, {member, std::nullopt});
        // The first member met adds the whole subgroup. For later members the children are already
        // processed, the row stays empty and is dropped here, so the subgroup appears once.
        if (!row.children.empty()) parent.push_back(std::move(row));
    }
};

}  // namespace

// Places attributes in two passes: first the groups of the category in their fixed order, then
// whatever is left. A group without a single row is left out.
std::vector<AttrRow> attributeRows(const AttributeSource& source, AttributeView view, bool debug) {
    RowBuilder b{source, view, debug, {}, {}};
    for (const auto& [name, value] : source.values) b.values.emplace(name, value);
    std::vector<AttrRow> root;
    for (const AttrGroup* group : categoryGroups(source.categoryName)) {
        AttrRow row;
        row.label = group->label;
        // For a ship, "emDamageResonance" brings in the four hull resistances as one "Resistances"
        // row, and the three names after it then add nothing.
        for (const auto& entry : group->entries) {
            if (const AttrSubGroup* sub = subGroupOf(entry.name))
                b.addSubGroup(row.children, *sub);
            else
                b.add(row.children, entry);
        }
        if (!row.children.empty()) root.push_back(std::move(row));
    }
    std::vector<std::string> rest;
    // This takes in the names already placed as well; add skips them through `processed`. Sorting
    // by character puts capitals before small letters.
    for (const auto& [name, value] : b.values) rest.push_back(name);  // plain character order
    for (const auto& name : rest) {
        if (const AttrSubGroup* sub = subGroupOf(name))
            b.addSubGroup(root, *sub);
        else
            b.add(root, {name, std::nullopt});
    }
    return root;
}

namespace {
// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: 5" gun, big becomes "5"" gun, big".
std::string csvField(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}
}  // namespace

// Exports the values in the order of the source without the filters of the page, so unpublished
// and zero attributes are included. The base column holds the item's own attribute value, not what
// source.base would give.
std::string attributeCsv(const AttributeSource& source) {
    std::string out;
    auto row = [&](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) out += ',';
            out += csvField(fields[i]);
        }
        out += "\r\n";
    };
    row({"ID", "Internal Name", "Friendly Name", "Modified Value", "Base Value"});
    for (const auto& [name, value] : source.values) {
        auto it = source.info.find(name);
        const Attribute* attr = it == source.info.end() ? nullptr : it->second.get();
        // A value with no attribute behind it still gets its row, with the name from the store and
        // an empty ID, friendly name and base.
        row({attr ? std::to_string(attr->ID()) : std::string(), attr ? attr->name() : name,
             attr ? attr->displayName() : std::string(), plainNumber(value),
             attr ? plainNumber(attr->value) : std::string()});
    }
    return out;
}

void writeAttributeCsv(const std::filesystem::path& path, const AttributeSource& source) {
    const std::string text = attributeCsv(source);
    // Binary mode keeps the "\r\n" line ends as they are, where text mode on Windows would write
    // "\r\r\n". An existing file is emptied on opening, so its old content is gone even if writing
    // fails later.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a full disk may show only now. The check therefore comes
    // after it, and it also catches a file that could not be opened.
    out.close();
    if (!out) throw std::runtime_error("Cannot write the file " + path.string());
}

std::string csvFileName(const Item& item) { return item.name + " (" + std::to_string(item.ID) + ").csv"; }

}  // namespace altrix::gui::itemStats
