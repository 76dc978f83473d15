#pragma once
// "Apply Implant Set": the game's implant sets (by set and grade) and the user's saved sets,
// handed to the list the menu was opened from. The plan of the submenu needs no window.

#include "gui/implantSetReceiver.h"
#include "service/precalcImplantSets.h"

#include <memory>
#include <string>
#include <vector>

namespace morvast {
class Implant;
class ImplantSet;
}  // namespace morvast

namespace altrix::gui {

// One entry of the "Apply Implant Set" submenu.
struct ImplantSetMenuEntry {
    enum class Kind { GameSet, SavedSet, Parent, Separator };
    Kind kind = Kind::Separator;
    std::string label;
    std::string implants;                          // GameSet: the set's implants text
    std::shared_ptr<morvast::ImplantSet> saved;    // SavedSet
    std::vector<ImplantSetMenuEntry> children;     // Parent: the grades, or the saved sets
};

// Where a grade goes among a set's grades: low, mid, high (any case), then any other name.
int gradeRank(const std::string& grade);

// The submenu: the game sets in plain order of their names (a set of one grade is one entry,
// one of several grades a parent of its grades, low to high), a separator when both kinds
// exist, then "Saved Sets" holding the saved sets in plain order of their names.
std::vector<ImplantSetMenuEntry> implantSetMenuPlan(const service::PrecalcedImplantSets::Structured& gameSets,
                                                    const std::vector<std::shared_ptr<morvast::ImplantSet>>& savedSets);

// Registers the entry with the context menus.
void registerImplantSetMenus();

}  // namespace altrix::gui
