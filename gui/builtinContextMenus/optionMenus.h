#pragma once
// Menu entries that switch options an item carries in itself: the ship's tactical mode, a
// module's spool-up cycles, a booster's side effects and a fighter squadron's abilities.

#include <vector>

namespace altrix::gui::optionMenus {

// The cycle counts offered between `a` and `b` (a not above b): every count in the largest even
// step that divides the span into 4 to 20 parts, else counts stepped in from both ends. A span
// of 0 gives the one count.
std::vector<int> findCycles(int a, int b);

// Each registers its entry; the registry calls them in menu order between the others.
void registerTacticalMode();
void registerSpool();
void registerBoosterSideEffects();
void registerFighterAbilities();

}  // namespace altrix::gui::optionMenus
