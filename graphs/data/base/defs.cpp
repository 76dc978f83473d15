/*
 * Decides which fields an axis pair offers, keeps the secondary input values by handle, and hashes
 * the definition records for use in cache keys. Each hashValue starts from its own seed and folds
 * in the record's fields one after another. It must not take in a field that the record's
 * operator== ignores, or equal records would stop finding each other's cache entries.
 */
#include "graphs/data/base/defs.h"

#include <algorithm>

namespace altrix::graphs {

namespace {
// The running hash is shifted into the sum, so the order of calls counts: swapping the texts of
// handle and label generally changes the result.
void mix(std::size_t& h, std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }
void mixText(std::size_t& h, const std::optional<std::string>& s) {
    mix(h, s ? std::hash<std::string>{}(*s) : 0x51);
}
void mixPair(std::size_t& h, const HandleUnit& p) {
    mix(h, std::hash<std::string>{}(p.first));
    mixText(h, p.second);
}
void mixConditions(std::size_t& h, const std::vector<Condition>& conditions) {
    for (const auto& [x, y] : conditions) {
        if (x) mixPair(h, *x); else mix(h, 0x17);
        if (y) mixPair(h, *y); else mix(h, 0x19);
    }
}
void mixBound(std::size_t& h, const Bound& b) { mix(h, b ? std::hash<double>{}(*b) : 0x23); }
}  // namespace

bool conditionsMatch(const std::vector<Condition>& conditions, const HandleUnit& xAxis, const HandleUnit& yAxis) {
    if (conditions.empty()) return true;
    // One matching condition is enough, but both of its sides must agree, unit included. A side
    // that is none agrees with any axis, so (none, none) matches every pair.
    return std::any_of(conditions.begin(), conditions.end(), [&](const Condition& c) {
        return (!c.first || *c.first == xAxis) && (!c.second || *c.second == yAxis);
    });
}

void MiscParams::set(const std::string& handle, std::optional<double> value) {
    // Overwriting in place keeps handles unique, so the lookups can stop at the first hit.
    for (auto& [h, v] : values_)
        if (h == handle) {
            v = value;
            return;
        }
    values_.emplace_back(handle, value);
}

bool MiscParams::has(const std::string& handle) const {
    return std::any_of(values_.begin(), values_.end(), [&](const auto& e) { return e.first == handle; });
}

std::optional<double> MiscParams::get(const std::string& handle) const {
    for (const auto& [h, v] : values_)
        if (h == handle) return v;
    return std::nullopt;
}

bool MiscParams::flag(const std::string& handle, bool dflt) const {
    // A handle stored without a value gives false, not dflt; only a handle never set gives dflt.
    // getOr falls back in both cases.
    for (const auto& [h, v] : values_)
        if (h == handle) return v && *v != 0.0;
    return dflt;
}

// `hidden` is left out to agree with operator==.
std::size_t hashValue(const YDef& d) {
    std::size_t h = 0x1;
    mix(h, std::hash<std::string>{}(d.handle));
    mixText(h, d.unit);
    mix(h, std::hash<std::string>{}(d.label));
    mixText(h, d.storedSelectorLabel);
    return h;
}

std::size_t hashValue(const XDef& d) {
    std::size_t h = 0x2;
    mix(h, std::hash<std::string>{}(d.handle));
    mixText(h, d.unit);
    mix(h, std::hash<std::string>{}(d.label));
    mixPair(h, d.mainInput);
    mixText(h, d.storedSelectorLabel);
    return h;
}

std::size_t hashValue(const Input& d) {
    std::size_t h = 0x3;
    mix(h, std::hash<std::string>{}(d.handle));
    mixText(h, d.unit);
    mix(h, std::hash<std::string>{}(d.label));
    mix(h, d.iconID ? std::hash<int>{}(*d.iconID) : 0x29);
    mixBound(h, d.defaultValue);
    mixBound(h, d.defaultRange.first);
    mixBound(h, d.defaultRange.second);
    mixText(h, d.mainTooltip);
    mixText(h, d.secondaryTooltip);
    mixConditions(h, d.conditions);
    return h;
}

std::size_t hashValue(const InputCheckbox& d) {
    std::size_t h = 0x4;
    mix(h, std::hash<std::string>{}(d.handle));
    mix(h, std::hash<std::string>{}(d.label));
    mix(h, d.defaultValue ? 1 : 2);
    mixConditions(h, d.conditions);
    return h;
}

}  // namespace altrix::graphs
