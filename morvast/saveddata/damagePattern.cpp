/*
 * Turns raw hit points and tank rates into effective ones for a given mix of EM, thermal, kinetic
 * and explosive damage, and keeps the patterns that describe such mixes. The calculations rest on
 * layerDivider, which weighs a layer's resonances by the pattern's shares; the other figures are
 * amounts divided by its result. Patterns come from the built-in table, which is turned once into
 * shared constant objects, or from user records that importPatterns reads from text and saves.
 * Built-in patterns refuse to be stored or deleted.
 */
#include "morvast/saveddata/damagePattern.h"

#include "morvast/db/savedRow.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/effectHandlerHelpers.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/damagePatternText.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace morvast {
namespace {

// The four amounts are weights, not points of damage: layerDivider divides them by their sum, so
// rows may use any scale. "EM" with 1, 0, 0, 0 and "Electron Bomb" with 6400, 0, 0, 0 give the
// same effective figures. Identifiers are negative and looked up by value, so an existing row
// should keep its number.
struct BuiltinRow {
    int id;
    const char* categories;  // outermost first, separated by " > "
    const char* name;
    double em, thermal, kinetic, explosive;
};

// clang-format off
constexpr BuiltinRow kBuiltins[] = {
    {-1, "", "Uniform", 25, 25, 25, 25},
    {-2, "Generic", "EM", 1, 0, 0, 0},
    {-3, "Generic", "Thermal", 0, 1, 0, 0},
    {-4, "Generic", "Kinetic", 0, 0, 1, 0},
    {-5, "Generic", "Explosive", 0, 0, 0, 1},
    {-6, "Frequency Crystals", "[T2] Aurora", 5, 3, 0, 0},
    {-7, "Frequency Crystals", "[T2] Scorch", 9, 2, 0, 0},
    {-8, "Frequency Crystals", "Radio", 5, 0, 0, 0},
    {-9, "Frequency Crystals", "Microwave", 4, 2, 0, 0},
    {-10, "Frequency Crystals", "Infrared", 5, 2, 0, 0},
    {-11, "Frequency Crystals", "Standard", 5, 3, 0, 0},
    {-12, "Frequency Crystals", "Ultraviolet", 6, 3, 0, 0},
    {-13, "Frequency Crystals", "Xray", 6, 4, 0, 0},
    {-14, "Frequency Crystals", "Gamma", 7, 4, 0, 0},
    {-15, "Frequency Crystals", "Multifrequency", 7, 5, 0, 0},
    {-16, "Frequency Crystals", "[T2] Gleam", 7, 7, 0, 0},
    {-17, "Frequency Crystals", "[T2] Conflagration", 7.7, 7.7, 0, 0},
    {-18, "Exotic Plasma", "[T2] Mystic", 0, 66319, 0, 33681},
    {-19, "Exotic Plasma", "Meson", 0, 60519, 0, 39481},
    {-20, "Exotic Plasma", "Baryon", 0, 59737, 0, 40263},
    {-21, "Exotic Plasma", "Tetryon", 0, 69208, 0, 30792},
    {-22, "Exotic Plasma", "[T2] Occult", 0, 55863, 0, 44137},
    {-23, "Condenser Packs", "[T2] StrikeSnipe", 51817, 0, 48183, 0},
    {-24, "Condenser Packs", "MesmerFlux", 76476, 0, 23524, 0},
    {-25, "Condenser Packs", "SlamBolt", 23376, 0, 76624, 0},
    {-26, "Condenser Packs", "BlastShot", 19820, 0, 80180, 0},
    {-27, "Condenser Packs", "GalvaSurge", 80206, 0, 19794, 0},
    {-28, "Condenser Packs", "[T2] ElectroPunch", 50547, 0, 49453, 0},
    {-29, "Hybrid Charges", "[T2] Spike", 0, 4, 4, 0},
    {-30, "Hybrid Charges", "[T2] Null", 0, 6, 5, 0},
    {-31, "Hybrid Charges", "Iron", 0, 2, 3, 0},
    {-32, "Hybrid Charges", "Tungsten", 0, 2, 4, 0},
    {-33, "Hybrid Charges", "Iridium", 0, 3, 4, 0},
    {-34, "Hybrid Charges", "Lead", 0, 3, 5, 0},
    {-35, "Hybrid Charges", "Thorium", 0, 4, 5, 0},
    {-36, "Hybrid Charges", "Uranium", 0, 4, 6, 0},
    {-37, "Hybrid Charges", "Plutonium", 0, 5, 6, 0},
    {-38, "Hybrid Charges", "Antimatter", 0, 5, 7, 0},
    {-39, "Hybrid Charges", "[T2] Javelin", 0, 8, 6, 0},
    {-40, "Hybrid Charges", "[T2] Void", 0, 7.7, 7.7, 0},
    {-41, "Projectile Ammo", "[T2] Tremor", 0, 0, 3, 5},
    {-42, "Projectile Ammo", "[T2] Barrage", 0, 0, 5, 6},
    {-43, "Projectile Ammo", "Carbonized Lead", 0, 0, 4, 1},
    {-44, "Projectile Ammo", "Nuclear", 0, 0, 1, 4},
    {-45, "Projectile Ammo", "Proton", 3, 0, 2, 0},
    {-46, "Projectile Ammo", "Depleted Uranium", 0, 3, 2, 3},
    {-47, "Projectile Ammo", "Titanium Sabot", 0, 0, 6, 2},
    {-48, "Projectile Ammo", "EMP", 9, 0, 1, 2},
    {-49, "Projectile Ammo", "Phased Plasma", 0, 10, 2, 0},
    {-50, "Projectile Ammo", "Fusion", 0, 0, 2, 10},
    {-51, "Projectile Ammo", "[T2] Quake", 0, 0, 5, 9},
    {-52, "Projectile Ammo", "[T2] Hail", 0, 0, 3.3, 12.1},
    {-53, "Missiles", "Mjolnir", 1, 0, 0, 0},
    {-54, "Missiles", "Inferno", 0, 1, 0, 0},
    {-55, "Missiles", "Scourge", 0, 0, 1, 0},
    {-56, "Missiles", "Nova", 0, 0, 0, 1},
    {-57, "Bombs", "Electron Bomb", 6400, 0, 0, 0},
    {-58, "Bombs", "Scorch Bomb", 0, 6400, 0, 0},
    {-59, "Bombs", "Concussion Bomb", 0, 0, 6400, 0},
    {-60, "Bombs", "Shrapnel Bomb", 0, 0, 0, 6400},
    {-61, "NPC > Abyssal", "All", 126, 427, 218, 230},
    {-62, "NPC > Abyssal", "Angel", 450, 72, 80, 398},
    {-63, "NPC > Abyssal", "Concord", 53, 559, 94, 295},
    {-64, "NPC > Abyssal", "Drifter", 250, 250, 250, 250},
    {-65, "NPC > Abyssal", "Drones", 250, 250, 250, 250},
    {-66, "NPC > Abyssal", "Overmind", 0, 410, 590, 0},
    {-67, "NPC > Abyssal", "Sansha", 569, 431, 0, 0},
    {-68, "NPC > Abyssal", "Seeker", 402, 402, 98, 98},
    {-69, "NPC > Abyssal", "Sleeper", 313, 313, 187, 187},
    {-70, "NPC > Abyssal", "Triglavian", 0, 615, 0, 385},
    {-71, "NPC > Asteroid", "Angel Cartel", 1838, 562, 2215, 3838},
    {-72, "NPC > Asteroid", "Blood Raiders", 5067, 4214, 0, 0},
    {-73, "NPC > Asteroid", "Guristas", 0, 1828, 7413, 0},
    {-74, "NPC > Asteroid", "Rogue Drone", 394, 666, 1090, 1687},
    {-75, "NPC > Asteroid", "Sanshas Nation", 5586, 4112, 0, 0},
    {-76, "NPC > Asteroid", "Serpentis", 0, 5373, 4813, 0},
    {-77, "NPC > Burner > Team", "Enyo", 0, 147, 147, 0},
    {-78, "NPC > Burner > Team", "Hawk", 0, 0, 247, 0},
    {-79, "NPC > Burner > Team", "Jaguar", 36, 0, 50, 182},
    {-80, "NPC > Burner > Team", "Vengeance", 232, 0, 0, 0},
    {-81, "NPC > Burner", "Cruor", 90, 90, 0, 0},
    {-82, "NPC > Burner", "Dramiel", 55, 0, 20, 96},
    {-83, "NPC > Burner", "Daredevil", 0, 110, 154, 0},
    {-84, "NPC > Burner", "Succubus", 135, 30, 0, 0},
    {-85, "NPC > Burner", "Worm", 0, 0, 228, 0},
    {-86, "NPC > Burner", "Ashimmu", 260, 100, 0, 0},
    {-87, "NPC > Burner", "Talos", 0, 413, 413, 0},
    {-88, "NPC > Burner", "Sentinel", 0, 0, 75, 90},
    {-89, "NPC > Deadspace", "Angel Cartel", 369, 533, 1395, 3302},
    {-90, "NPC > Deadspace", "Blood Raiders", 6040, 5052, 10, 15},
    {-91, "NPC > Deadspace", "Guristas", 0, 1531, 9680, 0},
    {-92, "NPC > Deadspace", "Rogue Drone", 276, 1071, 1069, 871},
    {-93, "NPC > Deadspace", "Sanshas Nation", 3009, 2237, 0, 0},
    {-94, "NPC > Deadspace", "Serpentis", 0, 3110, 1929, 0},
    {-95, "NPC > Invasion > Triglavian Entities", "Dread", 0, 417, 0, 583},
    {-96, "NPC > Invasion > Triglavian Entities", "Normal Subcaps", 0, 610, 0, 390},
    {-97, "NPC > Invasion > Triglavian Entities", "Subcaps w/missiles 0% spool up", 367, 155, 367, 112},
    {-98, "NPC > Invasion > Triglavian Entities", "Subcaps w/missiles 50% spool up", 291, 243, 291, 175},
    {-99, "NPC > Invasion > Triglavian Entities", "Subcaps w/missiles 100% spool up", 241, 301, 241, 217},
    {-100, "NPC > Invasion > Amarr EDENCOM Entities", "Dread/Subcaps", 583, 417, 0, 0},
    {-101, "NPC > Invasion > Caldari EDENCOM Entities", "Dread", 1000, 0, 0, 0},
    {-102, "NPC > Invasion > Caldari EDENCOM Entities", "Subcaps", 511, 21, 29, 440},
    {-103, "NPC > Invasion > Gallente EDENCOM Entities", "Dread/Subcaps", 0, 417, 583, 0},
    {-104, "NPC > Invasion > Minmatar EDENCOM Entities", "Dread", 0, 0, 583, 417},
    {-105, "NPC > Invasion > Minmatar EDENCOM Entities", "Subcaps", 302, 136, 328, 234},
    {-106, "NPC > Invasion", "Drifter Entities", 250, 250, 250, 250},
    {-107, "NPC > Invasion", "Sleeper Entities", 265, 265, 235, 235},
    {-108, "NPC > Invasion", "Rogue Drone Entities", 250, 250, 250, 250},
    {-109, "NPC > Mission", "Amarr Empire", 4464, 3546, 97, 0},
    {-110, "NPC > Mission", "Caldari State", 0, 2139, 4867, 0},
    {-111, "NPC > Mission", "CONCORD", 336, 134, 212, 412},
    {-112, "NPC > Mission", "Gallente Federation", 9, 3712, 2758, 0},
    {-113, "NPC > Mission", "Khanid", 612, 483, 43, 6},
    {-114, "NPC > Mission", "Minmatar Republic", 1024, 388, 1655, 4285},
    {-115, "NPC > Mission", "Mordus Legion", 25, 262, 625, 0},
    {-116, "NPC > Mission", "Thukker", 0, 52, 10, 79},
    {-117, "NPC", "Sansha Incursion", 1682, 1347, 3678, 3678},
    {-118, "NPC", "Sleepers", 1472, 1472, 1384, 1384},
};
// clang-format on

int damageTypeIndex(std::string_view damageType) {
    // The comparison is exact, letter case included. The result indexes arrays written in the
    // order EM, thermal, kinetic, explosive, so DAMAGE_TYPES has to keep that order.
    for (std::size_t i = 0; i < DamagePattern::DAMAGE_TYPES.size(); ++i)
        if (DamagePattern::DAMAGE_TYPES[i] == damageType) return static_cast<int>(i);
    throw std::invalid_argument("unknown damage type \"" + std::string(damageType) + "\"");
}

// The resonance attributes of each layer (shield, armor, hull), in DAMAGE_TYPES order.
const std::array<std::array<AttrKey, 4>, 3>& resonanceKeys() {
    // The names are turned into keys once, on the first call, so the calculations below do no
    // look-up by name.
    static const std::array<std::array<AttrKey, 4>, 3> keys = [] {
        std::array<std::array<AttrKey, 4>, 3> k;
        // The first index is the layer and the second the damage type. The hull attributes carry
        // no layer prefix, so the names cannot be put together by a rule and are written out.
        const char* names[3][4] = {
            {"shieldEmDamageResonance", "shieldThermalDamageResonance", "shieldKineticDamageResonance",
             "shieldExplosiveDamageResonance"},
            {"armorEmDamageResonance", "armorThermalDamageResonance", "armorKineticDamageResonance",
             "armorExplosiveDamageResonance"},
            {"emDamageResonance", "thermalDamageResonance", "kineticDamageResonance", "explosiveDamageResonance"}};
        for (int l = 0; l < 3; ++l)
            for (int t = 0; t < 4; ++t) k[l][t] = attrKey(names[l][t]);
        return k;
    }();
    return keys;
}

// The result picks a row of resonanceKeys(), so kLayerKeys has to list shield, armor and hull in
// that order. Another name throws rather than falling back to some layer.
std::size_t layerIndex(std::string_view layer) {
    for (std::size_t i = 0; i < kLayerKeys.size(); ++i)
        if (kLayerKeys[i] == layer) return i;
    throw std::invalid_argument("unknown tank layer \"" + std::string(layer) + "\"");
}

// A whole decimal number as the text format writes amounts: blanks around it and a sign allowed.
// On failure, `why` says what is wrong.
std::optional<double> readWholeAmount(std::string_view part, std::string_view typeName, std::string& why) {
    auto text = altrix::trimmed(part);
    // Built before the sign is cut off, so that a message shows the amount as the user wrote it.
    auto quoted = "the " + std::string(typeName) + " amount \"" + std::string(text) + "\"";
    if (text.empty()) {
        why = "the " + std::string(typeName) + " amount is empty";
        return std::nullopt;
    }
    bool negative = text.front() == '-';
    // The sign is taken off by hand because from_chars does not accept a plus.
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three cases are refused here: a lone sign leaves nothing, "--5" still starts with a sign
    // that from_chars itself would take, and "12.5" stops at the point before the end. A number
    // too large for the type passes, since from_chars still reads all its digits, and is caught by
    // the next test.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())) || end != text.data() + text.size()) {
        why = quoted + " is not a whole number";
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range) {
        why = quoted + " is too large";
        return std::nullopt;
    }
    // "-0" is accepted as 0, while "-5" is refused.
    if (negative && value != 0) {
        why = quoted + " is negative";
        return std::nullopt;
    }
    return static_cast<double>(value);
}

std::string joinReasons(const std::vector<std::string>& reasons) {
    std::string joined;
    for (const auto& r : reasons) joined += (joined.empty() ? "" : "; ") + r;
    return joined;
}

}  // namespace

DamagePattern::DamagePattern(double em, double thermal, double kinetic, double explosive)
    : emAmount(em), thermalAmount(thermal), kineticAmount(kinetic), explosiveAmount(explosive) {}

void DamagePattern::update(double em, double thermal, double kinetic, double explosive) {
    emAmount = em;
    thermalAmount = thermal;
    kineticAmount = kinetic;
    explosiveAmount = explosive;
}

// The array has to be in DAMAGE_TYPES order, as it is indexed by the position found there.
double DamagePattern::amount(std::string_view damageType) const {
    const double amounts[4] = {emAmount, thermalAmount, kineticAmount, explosiveAmount};
    return amounts[damageTypeIndex(damageType)];
}

// The parts are read from `rawName` on each call, so a changed name shows at once and there is no
// second copy to keep up to date.
std::vector<std::string> DamagePattern::hierarchy() const { return profiletext::parseName(rawName).hierarchy; }
std::string DamagePattern::shortName() const { return profiletext::parseName(rawName).shortName; }
std::string DamagePattern::fullName() const { return profiletext::fullName(rawName); }

// Takes over the amounts and the name only. The identifier and the built-in mark stay behind, so a
// copy of a built-in pattern can be edited and stored as a user's own.
std::shared_ptr<DamagePattern> DamagePattern::copy() const {
    auto copied = std::make_shared<DamagePattern>(emAmount, thermalAmount, kineticAmount, explosiveAmount);
    copied->rawName = rawName + " copy";
    return copied;
}

double DamagePattern::layerDivider(const ItemAttrShortcut& item, std::size_t layer) const {
    const auto& keys = resonanceKeys()[layer];
    const double amounts[4] = {emAmount, thermalAmount, kineticAmount, explosiveAmount};
    double total = amounts[0] + amounts[1] + amounts[2] + amounts[3];
    // A pattern with four zero amounts has no shares; dividing by 1 leaves them all at 0 instead
    // of dividing by zero.
    if (total == 0) total = 1;
    double divider = 0;
    for (int t = 0; t < 4; ++t) divider += amounts[t] / total * item.getModifiedItemAttr(keys[t]);
    // Reached with a pattern of zeros, or when the resonances of all the damage types it uses are
    // 0. A divider of 1 gives callers the raw amount back instead of an infinite one.
    if (divider == 0) divider = 1;
    return divider;
}

LayerFigures DamagePattern::layerDividers(const ItemAttrShortcut& item) const {
    return {layerDivider(item, 0), layerDivider(item, 1), layerDivider(item, 2)};
}

double DamagePattern::effectivify(const ItemAttrShortcut& item, double amount, std::string_view layer) const {
    return amount / layerDivider(item, layerIndex(layer));
}

LayerFigures DamagePattern::calculateEhpFigures(const ItemAttrShortcut& item) const {
    // The capacity attributes are named quite differently per layer, "hp" being the hull; each is
    // divided by the divider of its own layer.
    static const AttrKey shield = attrKey("shieldCapacity"), armor = attrKey("armorHP"), hull = attrKey("hp");
    const LayerFigures dividers = layerDividers(item);
    return {item.getModifiedItemAttr(shield) / dividers.shield, item.getModifiedItemAttr(armor) / dividers.armor,
            item.getModifiedItemAttr(hull) / dividers.hull};
}

std::map<std::string, double> DamagePattern::calculateEhp(const ItemAttrShortcut& item) const {
    return calculateEhpFigures(item).toMap();
}

// The table kTankFields says which layer each field belongs to, so a new tank field needs an entry
// there and no change here. A field without an entry keeps the value a new TankFigures starts
// with.
TankFigures DamagePattern::calculateEffectiveTank(const ItemAttrShortcut& ship, const TankFigures& tank) const {
    const LayerFigures dividers = layerDividers(ship);
    TankFigures effective;
    for (const TankField& field : kTankFields) effective.*field.value = tank.*field.value / dividers[field.layer];
    return effective;
}

// The same calculation for figures held by name. A key that kTankFields does not know is left out
// of the result rather than passed on unchanged.
std::map<std::string, double> DamagePattern::calculateEffectiveTank(
    const ItemAttrShortcut& ship, const std::map<std::string, double>& tankInfo) const {
    const LayerFigures dividers = layerDividers(ship);
    std::map<std::string, double> effective;
    for (const auto& [key, value] : tankInfo) {
        for (const TankField& field : kTankFields)
            if (field.key == key) effective[key] = value / dividers[field.layer];
    }
    return effective;
}

// Built on the first call and kept for the life of the program. Every caller shares the same
// objects, which is why they are handed out as constant; changing one takes a copy().
const std::vector<std::shared_ptr<const DamagePattern>>& DamagePattern::getBuiltinList() {
    static const std::vector<std::shared_ptr<const DamagePattern>> list = [] {
        std::vector<std::shared_ptr<const DamagePattern>> made;
        made.reserve(std::size(kBuiltins));
        for (const auto& row : kBuiltins) {
            auto pattern = std::make_shared<DamagePattern>(row.em, row.thermal, row.kinetic, row.explosive);
            pattern->ID = row.id;
            pattern->rawName = profiletext::builtinRawName(row.categories, row.name);
            // This mark is what flushTo and deleteFrom test before they refuse the pattern.
            pattern->builtin = true;
            made.push_back(std::move(pattern));
        }
        return made;
    }();
    return list;
}

std::shared_ptr<const DamagePattern> DamagePattern::getBuiltinById(int id) {
    return profiletext::builtinById(getBuiltinList(), id);
}

// -1 is the identifier of "Uniform" in the table, so that row must keep its number.
std::shared_ptr<const DamagePattern> DamagePattern::getDefaultBuiltin() { return getBuiltinById(-1); }

// For the second type and an amount of 100 the pattern is 0, 100, 0, 0. With a single type its
// share is 1, so the divider is just that type's resonance, whatever positive amount is given. An
// unknown type throws before anything is made.
std::shared_ptr<DamagePattern> DamagePattern::oneType(std::string_view damageType, double amount) {
    double amounts[4] = {0, 0, 0, 0};
    amounts[damageTypeIndex(damageType)] = amount;
    return std::make_shared<DamagePattern>(amounts[0], amounts[1], amounts[2], amounts[3]);
}

// Reads the text line by line and updates or creates one stored pattern per name. A bad line is
// reported with its number and skipped, and the others are still saved. The lock is held
// throughout, so the names looked up at the start still match the stored patterns when the saves
// happen.
ProfileImport<DamagePattern> DamagePattern::importPatterns(std::string_view text) {
    static constexpr const char* kTypeNames[4] = {"EM", "thermal", "kinetic", "explosive"};
    std::lock_guard lock(db::sd_lock());
    ProfileImport<DamagePattern> result;

    // Stored user patterns by raw name (the first of equal names); patterns created by this
    // text join it, so a name given twice updates one pattern instead of making two.
    std::unordered_map<std::string, std::shared_ptr<DamagePattern>> byName;
    // emplace leaves an existing entry alone, so when stored patterns share a name the later ones
    // are not touched by the import.
    for (auto& stored : db::getDamagePatternList()) byName.emplace(stored->rawName, stored);

    for (const auto& [number, raw] : profiletext::splitLines(text)) {
        auto line = altrix::trimmed(raw);
        // Blank and comment lines are passed over without an error and are not counted.
        if (line.empty() || line.front() == '#') continue;
        // Captures the line before a trailing comment is cut off, so the error shows it in full.
        auto reject = [&result, number = number, whole = line](std::string message) {
            result.errors.push_back({number, std::string(whole), std::move(message)});
        };
        // The cut is made at the first "#" wherever it stands, so a pattern name cannot contain
        // one.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto kindAndFields = profiletext::splitKind(line);
        if (!kindAndFields) {
            reject("not a \"DamageProfile = name,EM,thermal,kinetic,explosive\" line");
            continue;
        }
        if (kindAndFields->kind != "DamageProfile") {
            reject("\"" + std::string(kindAndFields->kind) + "\" lines are not damage patterns");
            continue;
        }
        // Counts every line of the right kind, faulty ones included, while `linesRead` counts the
        // saved ones. Three such lines with one bad amount give 3 and 2.
        ++result.lines;

        auto parts = profiletext::splitFields(kindAndFields->fields);
        std::string name(altrix::trimmed(parts[0]));
        // Reasons are gathered rather than stopping at the first, so one pass tells the user
        // everything. "X,1,-2,a" reports a negative thermal amount, a kinetic amount that is not a
        // whole number, and that only 3 of the four amounts are given.
        std::vector<std::string> reasons;
        if (name.empty()) reasons.push_back("the pattern has no name");
        double amounts[4] = {0, 0, 0, 0};
        // The first part is the name, so it is not counted. This needs splitFields to return at
        // least one part, as the subtraction would wrap round on none. Fields after the fourth
        // amount are ignored.
        std::size_t given = std::min<std::size_t>(parts.size() - 1, 4);
        for (std::size_t t = 0; t < given; ++t) {
            std::string why;
            if (auto value = readWholeAmount(parts[t + 1], kTypeNames[t], why)) amounts[t] = *value;
            else reasons.push_back(why);
        }
        if (given < 4)
            reasons.push_back("only " + std::to_string(given) +
                              " of the four amounts (EM, thermal, kinetic, explosive) are given");
        if (!reasons.empty()) {
            reject(joinReasons(reasons));
            continue;
        }

        // Reached only by lines without errors, as the index operator adds an empty entry for a
        // new name. Being a reference, `pattern` fills that entry, and a later line with the same
        // name finds it.
        auto& pattern = byName[name];
        bool fresh = !pattern;
        if (fresh) {
            pattern = std::make_shared<DamagePattern>();
            pattern->rawName = name;
        }
        // An existing pattern is changed in place and keeps its identity, so holders of the same
        // object see the new amounts.
        pattern->update(amounts[0], amounts[1], amounts[2], amounts[3]);
        db::save(pattern);
        ++result.linesRead;
        // A name given twice is saved twice, and the later amounts win, but it appears once in the
        // result. The search compares pointers, which is enough because `byName` holds one object
        // per name.
        if (std::find(result.records.begin(), result.records.end(), pattern) == result.records.end())
            result.records.push_back(pattern);
    }
    // One commit follows all the lines, instead of one for each pattern.
    db::commit();
    return result;
}

// Writes text that importPatterns reads back: the heading lines start with "#" and are skipped
// there. With no patterns only the heading comes out.
std::string DamagePattern::exportPatterns(std::span<const std::shared_ptr<DamagePattern>> patterns) {
    std::string out =
        "# Exported from altrix\n"
        "#\n"
        "# Values are in following format:\n"
        "# DamageProfile = [name],[EM amount],[Thermal amount],[Kinetic amount],[Explosive amount]\n"
        "\n";
    // The import accepts whole numbers only, so fractions are dropped and not rounded: 7.7 is
    // written as 7 and 12.1 as 12. A pattern with fractions therefore comes back with slightly
    // different shares.
    auto whole = [](double value) {
        // Cut toward zero; "+ 0.0" turns a negative zero into 0.
        char text[400];
        // The largest double has 309 digits before the point, so the buffer of 400 holds any
        // finite amount with its sign.
        std::snprintf(text, sizeof text, "%.0f", std::trunc(value) + 0.0);
        return std::string(text);
    };
    for (const auto& p : patterns) {
        out += "DamageProfile = " + p->rawName + "," + whole(p->emAmount) + "," + whole(p->thermalAmount) + "," +
               whole(p->kineticAmount) + "," + whole(p->explosiveAmount) + "\n";
    }
    // Trimming removes the line break after the last pattern.
    return std::string(altrix::trimmed(out));
}

// Throws for a built-in pattern before anything is written.
void DamagePattern::flushTo(SQLite::Database& db) {
    if (builtin) throw db::ReadOnlyException("built-in damage patterns are never stored");
    // The names and the values passed below are matched by position, so a new column has to go
    // into both lists at the same place.
    static constexpr db::Column columns[] = {"name", "emAmount", "thermalAmount", "kineticAmount", "explosiveAmount",
                                             "ownerID"};
    db::writeStampedRow(db, "damagePatterns", columns,
                        {rawName, emAmount, thermalAmount, kineticAmount, explosiveAmount, db::optionalValue(ownerID)},
                        {ID, created, modified, *this});
    // Only an object owned by a shared pointer can be remembered; for another the weak pointer is
    // empty, and the row is written without that step.
    if (auto self = weak_from_this().lock()) db::rememberStored(self);
}

void DamagePattern::deleteFrom(SQLite::Database& db) {
    if (builtin) throw db::ReadOnlyException("built-in damage patterns are never deleted");
    db::deleteRow(db, "damagePatterns", ID);
}

// Two disabled overrides are equal whatever patterns they hold, and so are two that share a
// pattern or both have none. Otherwise the four amounts decide, and name and identifier do not
// matter. Amounts are compared as they stand, not as shares: 1, 0, 0, 0 and 2, 0, 0, 0 differ,
// although they give the same dividers.
bool operator==(const RahPatternOverride& a, const RahPatternOverride& b) {
    if (a.disable != b.disable) return false;
    if (a.disable || a.pattern == b.pattern) return true;
    if (!a.pattern || !b.pattern) return false;
    return a.pattern->emAmount == b.pattern->emAmount && a.pattern->thermalAmount == b.pattern->thermalAmount &&
           a.pattern->kineticAmount == b.pattern->kineticAmount &&
           a.pattern->explosiveAmount == b.pattern->explosiveAmount;
}

}  // namespace morvast
