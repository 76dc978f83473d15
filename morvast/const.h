#pragma once
// The engine's small closed vocabularies.
//
// Several of these are stored as integers in the saved-data database (module state, empty
// slot kind, spool type, implant location, system security), so their values are a file
// format: never renumber a member.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace morvast {

enum class FittingSlot : int {
    LOW = 1,
    MED = 2,
    HIGH = 3,
    RIG = 4,
    SUBSYSTEM = 5,
    MODE = 6,
    SYSTEM = 7,
    SERVICE = 8,
    // 9 is deliberately unused.
    F_LIGHT = 10,
    F_SUPPORT = 11,
    F_HEAVY = 12,
    FS_LIGHT = 13,
    FS_SUPPORT = 14,
    FS_HEAVY = 15,
};

enum class ImplantLocation : int { FIT = 0, CHARACTER = 1 };

enum class CalcType : int { LOCAL = 0, PROJECTED = 1, COMMAND = 2 };

// Ordered: online means >= ONLINE, active means >= ACTIVE.
enum class FittingModuleState : int { OFFLINE = -1, ONLINE = 0, ACTIVE = 1, OVERHEATED = 2 };

enum class FittingHardpoint : int { NONE = 0, MISSILE = 1, TURRET = 2 };

// The check that keeps a module off a fit (see Module::refusal).
enum class FitRefusal {
    None,                // it may sit there
    NoSlot,              // an empty placeholder, or an item that takes no slot
    SlotsFull,           // no free slot of its kind
    Hull,                // the hull may not carry it (its ship types or groups, ship or structure)
    CapitalSize,         // a capital-sized module on a hull that is not
    SubsystemTaken,      // another subsystem holds its subsystem slot
    RigSize,             // a rig of another size than the hull's
    GroupLimit,          // the fit holds as many modules of its group as the group allows
    TurretHardpoints,    // a turret with no turret hardpoint left
    LauncherHardpoints,  // a launcher with no launcher hardpoint left
};

enum class SpoolType : int { SPOOL_SCALE = 0, CYCLE_SCALE = 1, TIME = 2, CYCLES = 3 };

enum class FitSystemSecurity : int { HISEC = 0, LOWSEC = 1, NULLSEC = 2, WSPACE = 3 };

// Kinds of attribute modification, in the order the attribute store applies them.
enum class Operator : int { PREASSIGN = 0, PREINCREASE = 1, MULTIPLY = 2, POSTINCREASE = 3, FORCE = 4 };

// Member tables: value and name of every member of an enumeration.
template <class E>
struct EnumMembers;

#define MORVAST_ENUM_MEMBERS(E, ...)                                                         \
    template <>                                                                              \
    struct EnumMembers<E> {                                                                  \
        static constexpr auto list = std::to_array<std::pair<E, std::string_view>>({__VA_ARGS__}); \
    };

MORVAST_ENUM_MEMBERS(FittingSlot, {FittingSlot::LOW, "LOW"}, {FittingSlot::MED, "MED"},
                     {FittingSlot::HIGH, "HIGH"}, {FittingSlot::RIG, "RIG"},
                     {FittingSlot::SUBSYSTEM, "SUBSYSTEM"}, {FittingSlot::MODE, "MODE"},
                     {FittingSlot::SYSTEM, "SYSTEM"}, {FittingSlot::SERVICE, "SERVICE"},
                     {FittingSlot::F_LIGHT, "F_LIGHT"}, {FittingSlot::F_SUPPORT, "F_SUPPORT"},
                     {FittingSlot::F_HEAVY, "F_HEAVY"}, {FittingSlot::FS_LIGHT, "FS_LIGHT"},
                     {FittingSlot::FS_SUPPORT, "FS_SUPPORT"}, {FittingSlot::FS_HEAVY, "FS_HEAVY"})
MORVAST_ENUM_MEMBERS(ImplantLocation, {ImplantLocation::FIT, "FIT"}, {ImplantLocation::CHARACTER, "CHARACTER"})
MORVAST_ENUM_MEMBERS(CalcType, {CalcType::LOCAL, "LOCAL"}, {CalcType::PROJECTED, "PROJECTED"},
                     {CalcType::COMMAND, "COMMAND"})
MORVAST_ENUM_MEMBERS(FittingModuleState, {FittingModuleState::OFFLINE, "OFFLINE"},
                     {FittingModuleState::ONLINE, "ONLINE"}, {FittingModuleState::ACTIVE, "ACTIVE"},
                     {FittingModuleState::OVERHEATED, "OVERHEATED"})
MORVAST_ENUM_MEMBERS(FittingHardpoint, {FittingHardpoint::NONE, "NONE"}, {FittingHardpoint::MISSILE, "MISSILE"},
                     {FittingHardpoint::TURRET, "TURRET"})
MORVAST_ENUM_MEMBERS(SpoolType, {SpoolType::SPOOL_SCALE, "SPOOL_SCALE"}, {SpoolType::CYCLE_SCALE, "CYCLE_SCALE"},
                     {SpoolType::TIME, "TIME"}, {SpoolType::CYCLES, "CYCLES"})
MORVAST_ENUM_MEMBERS(FitSystemSecurity, {FitSystemSecurity::HISEC, "HISEC"}, {FitSystemSecurity::LOWSEC, "LOWSEC"},
                     {FitSystemSecurity::NULLSEC, "NULLSEC"}, {FitSystemSecurity::WSPACE, "WSPACE"})
MORVAST_ENUM_MEMBERS(Operator, {Operator::PREASSIGN, "PREASSIGN"}, {Operator::PREINCREASE, "PREINCREASE"},
                     {Operator::MULTIPLY, "MULTIPLY"}, {Operator::POSTINCREASE, "POSTINCREASE"},
                     {Operator::FORCE, "FORCE"})

#undef MORVAST_ENUM_MEMBERS

template <class E>
constexpr int toInt(E e) {
    return static_cast<int>(e);
}

// Whether a module in `state` is at least in `least` (an active module is also online).
constexpr bool atLeast(FittingModuleState state, FittingModuleState least) { return toInt(state) >= toInt(least); }

// The member with that value, or nothing when the enumeration has none (9 is no FittingSlot).
template <class E>
constexpr std::optional<E> fromInt(std::int64_t value) {
    for (const auto& [member, name] : EnumMembers<E>::list)
        if (static_cast<std::int64_t>(member) == value) return member;
    return std::nullopt;
}

// The member's name as written in code ("OVERHEATED"), for log texts.
template <class E>
constexpr std::string_view enumName(E e) {
    for (const auto& [member, name] : EnumMembers<E>::list)
        if (member == e) return name;
    return {};
}

// The symbol under which the item information window shows an operator.
constexpr std::string_view operatorSymbol(Operator op) {
    switch (op) {
        case Operator::PREASSIGN: return "=";
        case Operator::PREINCREASE: return "+";
        case Operator::MULTIPLY: return "*";
        case Operator::POSTINCREASE: return "+";
        case Operator::FORCE: return "\u2263";
    }
    return {};
}

}  // namespace morvast
