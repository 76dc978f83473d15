#pragma once
// Value types of firepower and repair statistics.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvast::utils {

// What a damage value is seen against: resist fractions (0 to 1) per damage type and the
// target's hit points (infinite when the profile has none). Target profiles implement it.
class DamageProfile {
public:
    virtual ~DamageProfile() = default;
    virtual double emAmount() const = 0;
    virtual double thermalAmount() const = 0;
    virtual double kineticAmount() const = 0;
    virtual double explosiveAmount() const = 0;
    virtual double hp() const = 0;
};

// One breacher-pod damage tick.
struct BreacherInfo {
    double absolute = 0.0;  // hit points per tick
    double relative = 0.0;  // fraction of the target's hit points per tick

    BreacherInfo operator*(double m) const { return {absolute * m, relative * m}; }
    BreacherInfo operator/(double d) const { return {absolute / d, relative / d}; }
    BreacherInfo& operator*=(double m);
};

using PostProcessor = std::function<std::string(std::string_view)>;

// Damage by type, optionally seen against a target profile, with breacher ticks by time key.
class DmgTypes {
public:
    using Breachers = std::map<double, std::vector<BreacherInfo>>;

    DmgTypes(double em = 0.0, double thermal = 0.0, double kinetic = 0.0, double explosive = 0.0)
        : em_(em), thermal_(thermal), kinetic_(kinetic), explosive_(explosive) {}
    static DmgTypes default_() { return DmgTypes(); }

    void add_breacher(double key, BreacherInfo tick);
    const Breachers& breachers() const { return breachers_; }

    const std::shared_ptr<const DamageProfile>& profile() const { return profile_; }
    void setProfile(std::shared_ptr<const DamageProfile> profile);

    double rawEm() const { return em_; }
    double rawThermal() const { return thermal_; }
    double rawKinetic() const { return kinetic_; }
    double rawExplosive() const { return explosive_; }

    // Applied values (raw amounts reduced by the profile's resists), computed on first read.
    double em() const { return applied().em; }
    double thermal() const { return applied().thermal; }
    double kinetic() const { return applied().kinetic; }
    double explosive() const { return applied().explosive; }
    double pure() const { return applied().pure; }
    double total() const { return applied().total; }
    // em, thermal, kinetic, explosive, pure, total.
    std::array<double, 6> values() const;
    void clear_cached() const { cacheValid_ = false; }

    explicit operator bool() const;
    bool operator==(const DmgTypes& other) const;

    DmgTypes operator+(const DmgTypes& other) const;
    DmgTypes& operator+=(const DmgTypes& other);
    DmgTypes operator*(double m) const;
    DmgTypes& operator*=(double m);
    DmgTypes operator/(double d) const;

    static std::vector<std::string> names(bool shortNames = false, const PostProcessor& postProcessor = {},
                                          bool includePure = false);
    std::string repr() const;

private:
    struct Applied {
        double em, thermal, kinetic, explosive, pure, total;
    };
    const Applied& applied() const;

    double em_, thermal_, kinetic_, explosive_;
    Breachers breachers_;
    std::shared_ptr<const DamageProfile> profile_;
    mutable Applied cache_{};
    mutable bool cacheValid_ = false;
};

// Repair amounts by layer.
struct RRTypes {
    double shield = 0.0;
    double armor = 0.0;
    double hull = 0.0;
    double capacitor = 0.0;

    std::array<double, 4> values() const { return {shield, armor, hull, capacitor}; }
    explicit operator bool() const { return shield != 0.0 || armor != 0.0 || hull != 0.0 || capacitor != 0.0; }
    bool operator==(const RRTypes& other) const;

    RRTypes operator+(const RRTypes& o) const { return {shield + o.shield, armor + o.armor, hull + o.hull, capacitor + o.capacitor}; }
    RRTypes operator*(double m) const { return {shield * m, armor * m, hull * m, capacitor * m}; }
    RRTypes operator/(double d) const { return {shield / d, armor / d, hull / d, capacitor / d}; }
    RRTypes& operator+=(const RRTypes& o);
    RRTypes& operator*=(double m);
    RRTypes& operator/=(double d);

    static std::vector<std::string> names(bool ehpOnly = true, const PostProcessor& postProcessor = {});
    std::string repr() const;
};

// Python-like text of a number for debug texts: 10.0, 0.5, inf.
std::string reprNumber(double value);

}  // namespace morvast::utils
