#pragma once
// The damage pattern: the mix of incoming damage a fit is assumed to face, as four amounts
// (EM, thermal, kinetic, explosive) of which only the shares matter. It turns raw hit points
// and repair amounts into effective ones.
//
// Patterns are built in (a fixed table with negative identifiers, in memory only, shared and
// never changed) or user patterns kept in the saved data (table damagePatterns). Names carry
// a category path: "[Cat][Sub]Short", with "|" before a short name that begins with "[".
// Patterns travel as text, one "DamageProfile = name,EM,thermal,kinetic,explosive" line each.

#include "morvast/db/db.h"
#include "morvast/saveddata/tankFigures.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {

class ItemAttrShortcut;

// A line of an imported pattern or profile text that could not be used.
struct ImportLineError {
    int line = 0;          // 1-based line number in the imported text
    std::string text;      // the line as it stands
    std::string message;   // what is wrong with it, in words
};

// The outcome of reading a pattern or profile text.
template <class Record>
struct ProfileImport {
    std::vector<std::shared_ptr<Record>> records;  // each record read, once, in the order first read
    int lines = 0;      // lines of the format's kind seen (read or not)
    int linesRead = 0;  // of those, the lines that gave a record
    std::vector<ImportLineError> errors;  // every line that was not used, with the reason
};

class DamagePattern : public db::SavedRecord, public std::enable_shared_from_this<DamagePattern> {
public:
    static constexpr std::array<std::string_view, 4> DAMAGE_TYPES{"em", "thermal", "kinetic", "explosive"};

    // A user pattern without identifier until stored.
    explicit DamagePattern(double emAmount = 25, double thermalAmount = 25, double kineticAmount = 25,
                           double explosiveAmount = 25);

    // Sets all four amounts.
    void update(double emAmount = 25, double thermalAmount = 25, double kineticAmount = 25,
                double explosiveAmount = 25);

    // The amount of a damage type named as in DAMAGE_TYPES; std::invalid_argument otherwise.
    double amount(std::string_view damageType) const;

    // The raw name unchanged, the category path, the short name, and the categories each in
    // brackets followed directly by the short name.
    const std::string& name() const { return rawName; }
    std::vector<std::string> hierarchy() const;
    std::string shortName() const;
    std::string fullName() const;

    // A new user pattern with the same amounts, named after the raw name with " copy".
    std::shared_ptr<DamagePattern> copy() const;

    // `amount` of a layer ("shield", "armor" or "hull") of an item with modified attributes,
    // made effective against this pattern through the item's resonances.
    double effectivify(const ItemAttrShortcut& item, double amount, std::string_view layer) const;
    // What `effectivify` divides an amount of the layer (0 shield, 1 armor, 2 hull) by: the
    // item's resonances weighted by the pattern's shares, 1 where that comes to 0.
    double layerDivider(const ItemAttrShortcut& item, std::size_t layer) const;
    LayerFigures layerDividers(const ItemAttrShortcut& item) const;
    // "shield", "armor", "hull" to the effective shieldCapacity, armorHP and hp of the item.
    std::map<std::string, double> calculateEhp(const ItemAttrShortcut& item) const;
    LayerFigures calculateEhpFigures(const ItemAttrShortcut& item) const;
    // The recognised tank entries ("passiveShield", "shieldRepair", "armorRepair",
    // "armorRepairPreSpool", "armorRepairFullSpool", "hullRepair") made effective against the
    // ship's resonances of their layer; other keys are left out.
    std::map<std::string, double> calculateEffectiveTank(const ItemAttrShortcut& ship,
                                                         const std::map<std::string, double>& tankInfo) const;
    TankFigures calculateEffectiveTank(const ItemAttrShortcut& ship, const TankFigures& tank) const;

    // The built-in table in table order, made on first use; by identifier (none when there is
    // no such pattern); and the default pattern -1, "Uniform".
    static const std::vector<std::shared_ptr<const DamagePattern>>& getBuiltinList();
    static std::shared_ptr<const DamagePattern> getBuiltinById(int id);
    static std::shared_ptr<const DamagePattern> getDefaultBuiltin();

    // A new, unsaved pattern with `amount` in one damage type and 0 in the others;
    // std::invalid_argument for an unknown type name.
    static std::shared_ptr<DamagePattern> oneType(std::string_view damageType, double amount = 100);

    // Reads "DamageProfile" lines: a line naming a stored user pattern updates it, any other
    // creates one; each is saved as it is read and the saved data is committed at the end.
    // Lines that cannot be used are reported in the result's errors; the others still import.
    static ProfileImport<DamagePattern> importPatterns(std::string_view text);
    // The text of the given patterns in the given order (amounts cut to whole numbers).
    static std::string exportPatterns(std::span<const std::shared_ptr<DamagePattern>> patterns);

    // Saved-data unit of work: insert (setting `created`) or update (setting `modified`);
    // built-in patterns are never written (db::ReadOnlyException).
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;  // positive for stored user patterns, negative for built-in ones
    std::string rawName;    // column `name`
    double emAmount = 25;
    double thermalAmount = 25;
    double kineticAmount = 25;
    double explosiveAmount = 25;
    bool builtin = false;   // never stored
    std::optional<int> ownerID;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

}  // namespace morvast
