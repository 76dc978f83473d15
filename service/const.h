#pragma once
// Enumerations shared by the services, the fit formats, the interface and the graphs. Their
// values are stored in settings files and passed in option mappings, so they never change.

#include <map>
#include <string>
#include <string_view>

namespace altrix::service {

enum class EsiLoginMethod : int { SERVER = 0, MANUAL = 1 };

enum class EsiSsoMode : int { AUTO = 0, CUSTOM = 1 };

// Request paths of the game's web API; placeholders in braces are filled by `fillEndpoint`.
namespace EsiEndpoints {
inline constexpr std::string_view CHAR = "/v5/characters/{character_id}/";
inline constexpr std::string_view CHAR_SKILLS = "/v4/characters/{character_id}/skills/";
inline constexpr std::string_view CHAR_FITTINGS = "/v2/characters/{character_id}/fittings/";
inline constexpr std::string_view CHAR_DEL_FIT = "/v1/characters/{character_id}/fittings/{fitting_id}/";
inline constexpr std::string_view DYNAMIC_ITEM = "/v1/dogma/dynamic/items/{type_id}/{item_id}/";
}  // namespace EsiEndpoints

// `endpoint` with every "{name}" whose name is a key of `values` replaced by its value; other
// text, unknown placeholders included, is left as it stands.
std::string fillEndpoint(std::string_view endpoint, const std::map<std::string, std::string>& values);

enum class PortMultiBuyOptions : int { IMPLANTS = 1, CARGO = 2, LOADED_CHARGES = 3, OPTIMIZE_PRICES = 4, BOOSTERS = 5 };

enum class PortEftOptions : int { IMPLANTS = 1, MUTATIONS = 2, LOADED_CHARGES = 3, CARGO = 4, BOOSTERS = 5 };

enum class PortEftRigSize : int { SMALL = 1, MEDIUM = 2, LARGE = 3, CAPITAL = 4 };

enum class PortDnaOptions : int { FORMATTING = 1 };

enum class GuiAttrGroup : int {
    FITTING = 1,
    STRUCTURE = 2,
    SHIELD = 3,
    ARMOR = 4,
    TARGETING = 5,
    EWAR_RESISTS = 6,
    CAPACITOR = 7,
    SHARED_FACILITIES = 8,
    FIGHTER_FACILITIES = 9,
    ON_DEATH = 10,
    JUMP_SYSTEMS = 11,
    PROPULSIONS = 12,
    FIGHTERS = 13,
    SHIP_GROUP = 14,
};

enum class GraphDpsDroneMode : int { auto_ = 1, followAttacker = 2, followTarget = 3 };

enum class GraphCacheCleanupReason : int {
    fitChanged = 1,
    fitRemoved = 2,
    profileChanged = 3,
    profileRemoved = 4,
    graphSwitched = 5,
    inputChanged = 6,
    optionChanged = 7,
    resistModeChanged = 8,
    hpEffectivityChanged = 9,
};

enum class TargetResistMode : int { auto_ = 1, shield = 2, armor = 3, hull = 4, weightedAverage = 5 };

enum class GraphColor : int { red = 1, green = 2, blue = 3, yellow = 4, cyan = 5, magenta = 6, orange = 7, purple = 8 };

enum class GraphLightness : int { normal = 1, dark = 2, bright = 3 };

enum class GraphLineStyle : int { solid = 1, dashed = 2, dotted = 3, dashdotted = 4 };

// The integer value of any of the enumerations above, as settings and option mappings hold it.
template <class Enum>
constexpr int value(Enum e) {
    return static_cast<int>(e);
}

}  // namespace altrix::service
