#pragma once
// The game implant sets: the graded and special implant sets the game data defines, for the
// implant-set menu, which lists them by set and grade and adds a whole set to a fit at once.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {
class Implant;
namespace gamedata {
class ImplantSet;
}
}  // namespace morvast

namespace altrix::service {

class PrecalcedImplantSets {
public:
    using SetPtr = std::shared_ptr<const morvast::gamedata::ImplantSet>;
    // Grade name (none for a set without grades) to the implants text, in first-seen order.
    using Grades = std::vector<std::pair<std::optional<std::string>, std::string>>;
    // Set name to its grades, in first-seen order.
    using Structured = std::vector<std::pair<std::string, Grades>>;

    static PrecalcedImplantSets& getInstance();

    // Every game implant set, in the game data's order.
    static std::vector<SetPtr> getImplantSets();
    // The sets by set name and grade; a later row of the same set and grade replaces an
    // earlier one.
    static Structured getStructuredSets();
    // New implants of the identifiers of the text ("id,id,..."), in order; identifiers without
    // an item, or whose item is no implant, are skipped. std::invalid_argument for a part that
    // is not an integer.
    static std::vector<std::shared_ptr<morvast::Implant>> stringToImplants(std::string_view text);

private:
    PrecalcedImplantSets() = default;
};

}  // namespace altrix::service
