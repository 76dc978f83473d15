#pragma once
// The ammo service: the charges a module can load, arranged for the charge menus. Turret
// charges run from the longest reach to the shortest, missiles go by damage type, mining
// crystals by the ore they are made for, anything else by name.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvast {
class Module;
namespace gamedata {
class Item;
}
}  // namespace morvast

namespace altrix::service {

class Ammo {
public:
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
    // The arrangement kind ("ddTurret", "ddMissile", "miner" or "general") and the groups in
    // order, each a key and its charges.
    struct Structured {
        std::string kind;
        std::vector<std::pair<std::string, std::vector<ItemPtr>>> groups;
    };

    static Ammo& getInstance();

    // The published charges the module can load, by identifier; empty for none or an empty
    // slot.
    static std::vector<ItemPtr> getModuleFlatAmmo(const morvast::Module* mod);
    // The arrangement of `ammo` when given, else of the module's flat ammo.
    static Structured getModuleStructuredAmmo(const morvast::Module& mod,
                                              const std::optional<std::vector<ItemPtr>>& ammo = std::nullopt);

    // Ore kind of a crystal by its "specializationAsteroidTypeList" value ("misc" for others).
    static std::string oreKind(std::optional<double> asteroidTypeList);

private:
    Ammo() = default;
};

}  // namespace altrix::service
