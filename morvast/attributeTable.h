#pragma once
// The process-wide table of attribute names and definitions.
//
// Every attribute name the engine meets is interned once into a small dense key (`AttrKey`);
// the attribute stores are keyed by it, so the hot path never hashes strings. Names that the
// game data defines (the `dgmattribs` table) also carry their game identifier, default value
// and capping attribute; other names (the fit's extra attributes, for example) carry nothing.
// The definitions are read once per game-data load, or given directly (tests, tools).
//
// Keys stay valid for the whole run. Replacing the definitions re-resolves every key; it must
// not run while a fit is being calculated.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite { class Database; }

namespace morvast {

struct AttrKey {
    std::uint32_t value = 0;
    constexpr AttrKey() = default;
    explicit constexpr AttrKey(std::uint32_t v) : value(v) {}
    friend constexpr bool operator==(AttrKey, AttrKey) = default;
};

// One row of the game data's attribute definitions.
struct AttributeDefinition {
    int id = 0;
    std::string name;
    std::optional<double> defaultValue;
    std::optional<int> maxAttributeID;
};

class AttributeTable {
public:
    static AttributeTable& instance();

    // The key of `name`, interned on first use.
    AttrKey intern(std::string_view name);
    std::string_view name(AttrKey key) const;

    // Game-data facts of a key; loads the definitions on first need when the data layer is open.
    std::optional<int> attributeID(AttrKey key);
    std::optional<double> defaultValue(AttrKey key);
    std::optional<AttrKey> capKey(AttrKey key);
    // The key of the attribute with that game identifier, if the game data defines it.
    std::optional<AttrKey> keyForID(int attributeID);
    // cpu, power, cpuOutput and powerOutput are read rounded to two decimals.
    bool roundsToCents(AttrKey key) const;

    // Replaces the definitions (the first of several rows with one name wins).
    void setDefinitions(const std::vector<AttributeDefinition>& definitions);
    // Reads the definitions from a game database (bound, fixed SQL only).
    void loadFrom(SQLite::Database& db);
    // Drops the definitions; the next need reads them again from the game data.
    void invalidate();
    bool loaded() const;

    AttributeTable(const AttributeTable&) = delete;
    AttributeTable& operator=(const AttributeTable&) = delete;

private:
    AttributeTable();
    ~AttributeTable();
    struct Impl;
    Impl* impl_;
    void ensureLoaded();
};

// Shorthands on the process-wide table.
inline AttrKey attrKey(std::string_view name) { return AttributeTable::instance().intern(name); }
inline std::string_view attrName(AttrKey key) { return AttributeTable::instance().name(key); }

// Penalty group names ("default", "postPerc", ...), interned the same way; "default" is 0.
std::uint32_t penaltyGroupKey(std::string_view name);
std::string_view penaltyGroupName(std::uint32_t key);

}  // namespace morvast
