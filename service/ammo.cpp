/*
 * Turns the charges a module accepts into ordered groups in two stages. getModuleFlatAmmo gathers
 * the valid, public charges in identifier order without repeats. getModuleStructuredAmmo takes
 * that list, or one handed in by the caller, and picks an arrangement from the module's hardpoint,
 * mining amount, name and group. Turret and missile charges are sorted first and then cut into
 * groups where neighbours differ, so their sort keys and group tests must agree; mining crystals
 * are grouped first and sorted inside each group. No charge list is kept between calls.
 */
#include "service/ammo.h"

#include "morvast/const.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/module.h"
#include "service/market.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <variant>

namespace altrix::service {
namespace {

using ItemPtr = Ammo::ItemPtr;

// Splits at runs of whitespace, so doubled, leading or trailing blanks give no empty words.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        // `end` equals `pos` when just trailing blanks were left; that would otherwise add an
        // empty word.
        if (end > pos) out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// The last two words of the English name (fewer when it has fewer).
std::vector<std::string> lastTwoWords(const morvast::gamedata::Item& item) {
    auto all = words(item.typeName);
    if (all.size() > 2) all.erase(all.begin(), all.end() - 2);
    return all;
}

// Charges with the same last two words count as one family in turretAmmo: a three-word name loses
// its first word, a one-word name stays whole.
std::string nameBase(const morvast::gamedata::Item& item) {
    std::string out;
    for (const auto& word : lastTwoWords(item)) out += (out.empty() ? "" : " ") + word;
    return out;
}

double attr(const morvast::gamedata::Item& item, const char* name, double fallback = 0.0) {
    return item.getAttribute(name).value_or(fallback);
}

// A multiplier that counts as 1 when absent or 0.
double multiplier(const morvast::gamedata::Item& item, const char* name) {
    const double value = attr(item, name);
    return value == 0.0 ? 1.0 : value;
}

// Negative or absent amounts add nothing, so they cannot lower the total of the other types.
double totalDamage(const morvast::gamedata::Item& item) {
    double total = 0;
    for (const char* name : {"emDamage", "thermalDamage", "kineticDamage", "explosiveDamage"}) {
        const double value = attr(item, name);
        if (value > 0) total += value;
    }
    return total;
}

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reach is optimal range plus falloff, each scaled by the charge. With a range of 10000, a falloff
// of 5000 and a charge that has 1.5 for range and nothing for falloff, it is 10000 * 1.5 + 5000 *
// 1 = 20000.
Ammo::Structured turretAmmo(const morvast::gamedata::Item& module, std::vector<ItemPtr> charges) {
    const double maxRange = attr(module, "maxRange");
    const double falloff = attr(module, "falloff");
    auto reach = [&](const ItemPtr& c) {
        return maxRange * multiplier(*c, "weaponRangeMultiplier") + falloff * multiplier(*c, "fallofMultiplier");
    };
    // Reach is negated so that an ascending sort puts the longest first. Equal reaches fall back
    // to the last two words, then damage, then the full name, which keeps members of one family
    // side by side.
    auto key = [&](const ItemPtr& c) { return std::make_tuple(-reach(c), lastTwoWords(*c), totalDamage(*c), c->name); };
    std::stable_sort(charges.begin(), charges.end(), [&](const ItemPtr& a, const ItemPtr& b) { return key(a) < key(b); });
    Ammo::Structured out{"ddTurret", {}};
    ItemPtr previous;
    for (const auto& charge : charges) {
        // A skipped charge does not become `previous`, so it cannot split the group around it.
        if (lower(charge->typeName).find("civilian") != std::string::npos) continue;
        // The comparison is with the last kept charge alone. Two charges that both lack the range
        // multiplier compare as equal here, because both optionals are empty.
        const bool joins = previous && charge->getAttribute("weaponRangeMultiplier") == previous->getAttribute("weaponRangeMultiplier") &&
                           nameBase(*charge) == nameBase(*previous);
        if (!joins) out.groups.push_back({charge->name, {}});
        out.groups.back().second.push_back(charge);
        previous = charge;
    }
    return out;
}

// Groups by the single damage type a missile deals, in the order of kKinds, with mixed damage
// last; inside a group the weaker charges come first.
Ammo::Structured missileAmmo(std::vector<ItemPtr> charges) {
    static const char* kKinds[] = {"em", "thermal", "kinetic", "explosive"};
    static const char* kAttrs[] = {"emDamage", "thermalDamage", "kineticDamage", "explosiveDamage"};
    auto kind = [](const ItemPtr& c) {
        double values[4];
        double total = 0;
        for (int i = 0; i < 4; ++i) total += (values[i] = attr(*c, kAttrs[i]));
        // One type equal to the sum means the others add nothing: 0, 100, 0, 0 totals 100 and
        // gives index 1, while 0, 50, 50, 0 matches no entry and gives 4.
        for (int i = 0; i < 4; ++i)
            if (values[i] == total) return i;
        return 4;  // mixed
    };
    auto key = [&](const ItemPtr& c) {
        double total = 0;
        for (const char* name : kAttrs) total += attr(*c, name);
        return std::make_tuple(kind(c), total, c->name);
    };
    std::stable_sort(charges.begin(), charges.end(), [&](const ItemPtr& a, const ItemPtr& b) { return key(a) < key(b); });
    Ammo::Structured out{"ddMissile", {}};
    // No kind is -1, so the first charge opens a group and back() below has something to return.
    // As the list is sorted by kind, a kind gets one group at most.
    int current = -1;
    for (const auto& charge : charges) {
        const int k = kind(charge);
        if (k != current) out.groups.push_back({k < 4 ? kKinds[k] : "mixed", {}});
        current = k;
        out.groups.back().second.push_back(charge);
    }
    return out;
}

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Groups appear in the order their ore kind is first met, so the order of the incoming list
// decides the order of the groups.
Ammo::Structured minerAmmo(const std::vector<ItemPtr>& charges) {
    Ammo::Structured out{"miner", {}};
    for (const auto& charge : charges) {
        const std::string kind = Ammo::oreKind(charge->getAttribute("specializationAsteroidTypeList"));
        auto group = std::find_if(out.groups.begin(), out.groups.end(), [&](const auto& g) { return g.first == kind; });
        // Inserting can move the vector's storage, so the iterator is taken anew from insert.
        if (group == out.groups.end()) group = out.groups.insert(out.groups.end(), {kind, {}});
        group->second.push_back(charge);
    }
    // A name such as "Crystal Type B II" gives ("B", 2, name). A name without a lone A, B or C
    // gets "0", which sorts ahead of the letters.
    auto key = [](const ItemPtr& c) {
        std::string type = "0";
        for (const char* letter : {"A", "B", "C"})
            if (c->name.find(std::string(" ") + letter + " ") != std::string::npos) {
                type = letter;
                break;
            }
        const int tech = endsWith(c->name, " II") ? 2 : endsWith(c->name, " I") ? 1 : 0;
        return std::make_tuple(type, tech, c->name);
    };
    for (auto& group : out.groups)
        std::stable_sort(group.second.begin(), group.second.end(),
                         [&](const ItemPtr& a, const ItemPtr& b) { return key(a) < key(b); });
    return out;
}

// The name split at single spaces; a part of digits only is compared as a number, and comes
// before a part of text at the same position.
std::vector<std::variant<unsigned long long, std::string>> naturalKey(const std::string& name) {
    std::vector<std::variant<unsigned long long, std::string>> key;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = name.find(' ', start);
        const std::string part = name.substr(start, space == std::string::npos ? std::string::npos : space - start);
        // At most 18 digits are read as a number, which fits unsigned long long, so std::stoull
        // cannot overflow; longer runs are compared as text. "Charge 20" thus comes before "Charge
        // 100", which plain text order would reverse.
        const bool digits = !part.empty() && part.size() < 19 &&
                            std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) key.emplace_back(std::stoull(part));
        else key.emplace_back(part);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return key;
}

}  // namespace

// The object is created on first use and never destroyed, so the reference stays valid during
// program exit.
Ammo& Ammo::getInstance() {
    static Ammo* instance = new Ammo();
    return *instance;
}

std::string Ammo::oreKind(std::optional<double> asteroidTypeList) {
    static const std::map<int, const char*> kinds{{253, "a1"}, {254, "a2"}, {255, "a3"}, {256, "a4"}, {257, "a5"},
                                                  {258, "a6"}, {259, "r4"}, {260, "r8"}, {261, "r16"}, {262, "r32"},
                                                  {263, "r64"}, {859, "err"}};
    if (!asteroidTypeList) return "misc";
    auto it = kinds.find(static_cast<int>(*asteroidTypeList));
    // The cast cuts fractions, so the found key is compared with the full value: 253.5 is looked
    // up as 253 and then turned away as "misc".
    if (it == kinds.end() || it->first != *asteroidTypeList) return "misc";
    return it->second;
}

std::vector<Ammo::ItemPtr> Ammo::getModuleFlatAmmo(const morvast::Module* mod) {
    if (!mod || mod->isEmpty()) return {};
    std::vector<ItemPtr> out;
    auto& market = Market::getInstance();
    for (const auto& charge : mod->getValidCharges())
        if (charge && market.getPublicityByItem(charge)) out.push_back(charge);
    // std::unique drops neighbours that are equal, so the list must be sorted by identifier first.
    std::sort(out.begin(), out.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->ID < b->ID; });
    out.erase(std::unique(out.begin(), out.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->ID == b->ID; }),
              out.end());
    return out;
}

Ammo::Structured Ammo::getModuleStructuredAmmo(const morvast::Module& mod, const std::optional<std::vector<ItemPtr>>& ammo) {
    std::vector<ItemPtr> charges = ammo ? *ammo : getModuleFlatAmmo(&mod);
    // This must come before item() is dereferenced below. The result still holds one group, with
    // no charges, even when `ammo` was given.
    if (mod.isEmpty()) return {"general", {{"general", {}}}};
    const auto& item = *mod.item();
    // A turret with a mining amount falls through to the tests below, where its group decides
    // between crystals and the general arrangement.
    if (mod.hardpoint() == morvast::FittingHardpoint::TURRET &&
        mod.getModifiedItemAttr("miningAmount") == 0)
        return turretAmmo(item, std::move(charges));
    if (mod.hardpoint() == morvast::FittingHardpoint::MISSILE && item.name != "Festival Launcher")
        return missileAmmo(std::move(charges));
    if (auto group = item.group(); group && group->name == "Frequency Mining Laser") return minerAmmo(charges);
    // Keys are built once per charge rather than at each comparison. The sort looks at the key
    // alone, so charges with equal keys keep their incoming order.
    std::vector<std::pair<std::vector<std::variant<unsigned long long, std::string>>, ItemPtr>> keyed;
    for (const auto& charge : charges) keyed.emplace_back(naturalKey(charge->name), charge);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Structured out{"general", {{"general", {}}}};
    for (const auto& [key, charge] : keyed) out.groups.front().second.push_back(charge);
    return out;
}

}  // namespace altrix::service
