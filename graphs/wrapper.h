#pragma once
// A fit or target profile as a graph source or target, with its plot style. Every graph reads
// its items through these: names, speed, signature radius, radius, resistances, hit points.

#include "morvast/calc.h"
#include "service/const.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace morvast {
class Fit;
class TargetProfile;
class Afflictor;
}  // namespace morvast

namespace altrix::graphs {

class BaseWrapper {
public:
    using FitPtr = std::shared_ptr<morvast::Fit>;
    using ProfilePtr = std::shared_ptr<const morvast::TargetProfile>;
    explicit BaseWrapper(FitPtr fit) : item_(std::move(fit)) {}
    explicit BaseWrapper(ProfilePtr profile) : item_(std::move(profile)) {}
    virtual ~BaseWrapper() = default;
    // Wrappers have no value equality: the window holds them by identity.
    BaseWrapper(const BaseWrapper&) = delete;
    BaseWrapper& operator=(const BaseWrapper&) = delete;

    bool isFit() const { return fit() != nullptr; }
    bool isProfile() const { return profile() != nullptr; }
    morvast::Fit* fit() const;
    const morvast::TargetProfile* profile() const;
    const FitPtr* fitPtr() const { return std::get_if<FitPtr>(&item_); }
    // The fit's or the profile's identifier (none when unsaved).
    std::optional<int> itemID() const;

    // "fit name (ship name)" for a fit; the profile's full name.
    std::string name() const;
    // The fit's name with the ship's short name; the profile's short name.
    std::string shortName() const;

    // The ship's modified speed, with the extra multipliers recorded as well and the
    // modifications of the afflictors taken out when either is given; a profile's speed (0
    // when unset) times the penalised extra multipliers. None for neither.
    std::optional<double> getMaxVelocity(const morvast::StackingGroups* extraMultipliers = nullptr,
                                         std::span<morvast::Afflictor* const> ignoreAfflictors = {}) const;
    // The same for the signature radius; a profile without one is infinite.
    std::optional<double> getSigRadius(const morvast::StackingGroups* extraMultipliers = nullptr,
                                       std::span<morvast::Afflictor* const> ignoreAfflictors = {}) const;
    std::optional<double> getRadius() const;

private:
    std::optional<double> attrOf(const char* attr, double profileValue, const morvast::StackingGroups* extra,
                                 std::span<morvast::Afflictor* const> ignore) const;
    std::variant<FitPtr, ProfilePtr> item_;
};

class SourceWrapper : public BaseWrapper {
public:
    SourceWrapper(FitPtr fit, service::GraphColor colorID) : BaseWrapper(std::move(fit)), colorID(colorID) {}
    service::GraphColor colorID;
};

// Resistances (EM, thermal, kinetic, explosive) as fractions, with the layer they come from
// in auto mode ("shield", "armor", "hull"; empty otherwise).
struct TargetResists {
    std::array<double, 4> resists{};
    std::string layer;
};

class TargetWrapper : public BaseWrapper {
public:
    TargetWrapper(FitPtr fit, service::GraphLightness lightnessID = service::GraphLightness::normal,
                  service::GraphLineStyle lineStyleID = service::GraphLineStyle::solid)
        : BaseWrapper(std::move(fit)), lightnessID(lightnessID), lineStyleID(lineStyleID) {}
    TargetWrapper(ProfilePtr profile, service::GraphLightness lightnessID = service::GraphLightness::normal,
                  service::GraphLineStyle lineStyleID = service::GraphLineStyle::solid)
        : BaseWrapper(std::move(profile)), lightnessID(lightnessID), lineStyleID(lineStyleID) {}
    service::GraphLightness lightnessID;
    service::GraphLineStyle lineStyleID;
    service::TargetResistMode resistMode = service::TargetResistMode::auto_;

    TargetResists getResists() const;
    // Shield, armor and hull hit points added; a profile's hit points (infinite when unset).
    double getFullHp() const;
};

}  // namespace altrix::graphs
