#pragma once
// The target profile: the target a fit shoots at, as its resist to each damage type (fractions
// 0 to 1) and optionally its speed, signature radius and radius (and, on the short-lived
// profiles of the graphs, its hit points).
//
// Profiles are built in (a fixed table with identifiers -1 to -195, and the shared "Ideal
// Target" with identifier 0; in memory only, never changed) or user profiles kept in the saved
// data (table targetResists). Names carry a category path read as for damage patterns.
// Profiles travel as text, one "TargetProfile" line each; older "TargetResists" lines are read
// too.

#include "morvast/saveddata/damagePattern.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {

// The eight values of a target profile by name; resists default to 0, the others to empty.
struct TargetProfileValues {
    double emAmount = 0;
    double thermalAmount = 0;
    double kineticAmount = 0;
    double explosiveAmount = 0;
    std::optional<double> maxVelocity = std::nullopt;
    std::optional<double> signatureRadius = std::nullopt;
    std::optional<double> radius = std::nullopt;
    std::optional<double> hp = std::nullopt;
};

class TargetProfile : public db::SavedRecord, public std::enable_shared_from_this<TargetProfile> {
public:
    static constexpr std::array<std::string_view, 4> DAMAGE_TYPES = DamagePattern::DAMAGE_TYPES;

    using Values = TargetProfileValues;

    // A user profile without identifier until stored. The values are stored as given (an
    // infinite signature radius stays infinite, which still reads as unlimited).
    TargetProfile() = default;
    explicit TargetProfile(const Values& values);
    TargetProfile(double emAmount, double thermalAmount = 0, double kineticAmount = 0, double explosiveAmount = 0,
                  std::optional<double> maxVelocity = std::nullopt,
                  std::optional<double> signatureRadius = std::nullopt,
                  std::optional<double> radius = std::nullopt, std::optional<double> hp = std::nullopt);

    // Sets all eight values; a value not given is reset (resists to 0, the others to empty).
    void update(const Values& values = {});

    // The resist to a damage type named as in DAMAGE_TYPES; std::invalid_argument otherwise.
    double resist(std::string_view damageType) const;

    // Speed in m/s (0 when unset).
    double maxVelocity() const { return storedMaxVelocity.value_or(0.0); }
    void setMaxVelocity(std::optional<double> value) { storedMaxVelocity = value; }
    // Signature radius in metres; infinite (unlimited) when unset or -1. Writing an infinite
    // value unsets it.
    double signatureRadius() const;
    void setSignatureRadius(std::optional<double> value);
    // Radius in metres (0 when unset).
    double radius() const { return storedRadius.value_or(0.0); }
    void setRadius(std::optional<double> value) { storedRadius = value; }
    // Hit points; infinite (unlimited) when unset or -1. Writing an infinite value unsets them.
    double hp() const;
    void setHp(std::optional<double> value);

    const std::string& name() const { return rawName; }
    std::vector<std::string> hierarchy() const;
    std::string shortName() const;
    std::string fullName() const;

    // A new user profile with the same resists, speed, signature radius and radius (not the
    // hit points), named after the raw name with " copy".
    std::shared_ptr<TargetProfile> copy() const;

    // The built-in table in identifier order (-1 down to -195), made on first use; by
    // identifier (none when there is none; "Ideal Target" is not among them).
    static const std::vector<std::shared_ptr<const TargetProfile>>& getBuiltinList();
    static std::shared_ptr<const TargetProfile> getBuiltinById(int id);
    // The shared "Ideal Target": identifier 0, no resists, speed or radius, unlimited
    // signature radius and hit points.
    static std::shared_ptr<const TargetProfile> getIdeal();

    // Reads "TargetProfile" and "TargetResists" lines: a line naming a stored user profile
    // updates it, any other creates one; each is saved as it is read and the saved data is
    // committed at the end. Lines that cannot be used (values not numbers, resists outside 0 to
    // 100, fewer than four resists, no name) are reported in the result's errors; the others
    // still import.
    static ProfileImport<TargetProfile> importPatterns(std::string_view text);
    // The text of the given profiles in the given order, values with one decimal.
    static std::string exportPatterns(std::span<const std::shared_ptr<TargetProfile>> profiles);

    // Saved-data unit of work: insert (setting `created`) or update (setting `modified`);
    // built-in profiles are never written (db::ReadOnlyException).
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;  // positive for stored user profiles, 0 or negative for built-in ones
    std::string rawName;    // column `name`
    double emAmount = 0;
    double thermalAmount = 0;
    double kineticAmount = 0;
    double explosiveAmount = 0;
    // The stored columns behind the properties above (empty is SQL null).
    std::optional<double> storedMaxVelocity;
    std::optional<double> storedSignatureRadius;
    std::optional<double> storedRadius;
    std::optional<double> storedHp;
    bool builtin = false;  // never stored
    std::optional<int> ownerID;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

}  // namespace morvast
