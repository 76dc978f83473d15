#include "service/conversions/packs.h"

namespace altrix::service::conversions {
namespace {

using Pair = std::pair<const char*, const char*>;

// Special-edition hulls, shown as their base hull (and hidden from every list).
constexpr Pair skinnedShips[] = {
    {"Miasmos Amastris Edition", "Miasmos Quafe Ultra Edition"},
    {"Miasmos Quafe Ultramarine Edition", "Miasmos Quafe Ultra Edition"},
    {"Rattlesnake Victory Edition", "Rattlesnake"},
    {"Aliastra Catalyst", "Catalyst"},
    {"Inner Zone Shipping Catalyst", "Catalyst"},
    {"Intaki Syndicate Catalyst", "Catalyst"},
    {"InterBus Catalyst", "Catalyst"},
    {"Quafe Catalyst", "Catalyst"},
    {"Inner Zone Shipping Imicus", "Imicus"},
    {"Nefantar Thrasher", "Thrasher"},
    {"Sarum Magnate", "Magnate"},
    {"Tash-Murkon Magnate", "Magnate"},
    {"Sukuuvestaa Heron", "Heron"},
    {"Vherokior Probe", "Probe"},
};

// Names used by early preview versions of the Triglavian dreadnought and its weapon.
constexpr Pair trigDread[] = {
    {"Triglavian Dreadnought", "Zirnitra"},
    {"PLACEHOLDER TRIG DREAD", "Zirnitra"},
    {"XL Entropic Disintegrator", "Ultratidal Entropic Disintegrator I"},
    {"PLACEHOLDER TRIG XL WEAPON", "Ultratidal Entropic Disintegrator I"},
};

// Release packs. Only the renames known to this project so far are listed; each release's
// remaining renames are to be added to its pack.
constexpr Pair releaseDecember15[] = {
    {"'Pacifier' Large Remote Armor Repairer", "'Peace' Large Remote Armor Repairer"},
};
constexpr Pair releaseMar2016[] = {
    {"'Pacifier' Large Remote Armor Repairer", "'Peace' Large Remote Armor Repairer"},
};
constexpr Pair releaseApr2020[] = {
    {"Adaptive Invulnerability Field I", "Adaptive Invulnerability Shield Hardener I"},
};
constexpr Pair releaseMay2020[] = {
    {"Adaptive Invulnerability Shield Hardener I", "Multispectrum Shield Hardener I"},
};

constexpr Pack kPacks[] = {
    {"releaseApr2020", releaseApr2020},
    {"releaseDecember15", releaseDecember15},
    {"releaseMar2016", releaseMar2016},
    {"releaseMay2020", releaseMay2020},
    {"skinnedShips", skinnedShips},
    {"trigDread", trigDread},
};

}  // namespace

std::span<const Pack> allPacks() { return kPacks; }

}  // namespace altrix::service::conversions
