#pragma once
// A fit's defence figures as plain numbers: hit points per layer, and repairs per second by
// kind. `toMap` gives the string-keyed form the fit's map functions return ("shield", "armor",
// "hull"; "passiveShield", "shieldRepair", "armorRepair", "armorRepairPreSpool",
// "armorRepairFullSpool", "hullRepair").

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace morvast {

// Shield, armor and hull; also indexed 0, 1, 2 in that order.
struct LayerFigures {
    double shield = 0.0;
    double armor = 0.0;
    double hull = 0.0;

    double& operator[](std::size_t layer) { return layer == 0 ? shield : layer == 1 ? armor : hull; }
    double operator[](std::size_t layer) const { return layer == 0 ? shield : layer == 1 ? armor : hull; }
    std::map<std::string, double> toMap() const;
    friend bool operator==(const LayerFigures&, const LayerFigures&) = default;
};

inline constexpr std::array<std::string_view, 3> kLayerKeys{"shield", "armor", "hull"};

// Hit points per second.
struct TankFigures {
    double passiveShield = 0.0;
    double shieldRepair = 0.0;
    double armorRepair = 0.0;
    double armorRepairPreSpool = 0.0;
    double armorRepairFullSpool = 0.0;
    double hullRepair = 0.0;

    std::map<std::string, double> toMap() const;
    friend bool operator==(const TankFigures&, const TankFigures&) = default;
};

// Each repair figure with its key and the layer (index of LayerFigures) it repairs.
struct TankField {
    std::string_view key;
    double TankFigures::*value;
    std::size_t layer;
};
inline constexpr std::array<TankField, 6> kTankFields{{
    {"passiveShield", &TankFigures::passiveShield, 0},
    {"shieldRepair", &TankFigures::shieldRepair, 0},
    {"armorRepair", &TankFigures::armorRepair, 1},
    {"armorRepairPreSpool", &TankFigures::armorRepairPreSpool, 1},
    {"armorRepairFullSpool", &TankFigures::armorRepairFullSpool, 1},
    {"hullRepair", &TankFigures::hullRepair, 2},
}};

}  // namespace morvast
