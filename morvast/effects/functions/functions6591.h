#pragma once
// Handlers with logic of their own among effects 6591 to 12790: the ancillary remote armor
// repairer, the mutadaptive remote armor repairer's spool-up, the guarded neutralizer and
// jammers of entities and structures, command bursts and the titan generator, abyssal weather
// and clouds, structure rig security scaling, and the hull bonuses that follow the pilot's
// security status.

#include <vector>

namespace morvast::effects::functions {

// The identifiers whose handlers this range writes in C++ (each attached by attach6591()).
const std::vector<int>& functionIDs6591();

// Attaches the handlers of this range to their table lines.
void attach6591();

}  // namespace morvast::effects::functions
