#pragma once
// The EFT text format: one fit per text, "[ship type, fit name]", then the module racks, the
// drones and fighters, the implants and boosters and the cargo, in blocks parted by blank
// lines. Item names are English type names.

#include "service/const.h"
#include "service/port/eftParse.h"
#include "service/port/staging.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvast {
class Fit;
class MutatedMixin;
class Module;
class Drone;
class Fighter;
class Implant;
class Booster;
class Cargo;
}  // namespace morvast

namespace altrix::service::port::eft {

using ExportOptions = std::map<PortEftOptions, bool>;
// Every option on.
ExportOptions allOptions();

// A new, unsaved fit built from the lines of a text, or null when its header cannot be used.
// The lines are changed in place. What could not be used is added to `notes`.
std::shared_ptr<morvast::Fit> importEft(std::vector<std::string>& lines, ImportNotes& notes);
std::shared_ptr<morvast::Fit> importEft(std::vector<std::string>& lines);

// The fits of a text that may hold several EFT fits one after another: after the first line,
// every line of the header's form ("[ship type, fit name]") whose ship type names no item that
// is no ship, and every bracketed ship's name alone ("[Rifter]"), begins the next fit
// (beginsFit); other bracketed lines stay in their fit.
// Each fit is read by importEft (entries null for a fit that could not be made); with several
// fits each note is put under its fit's number and header.
std::vector<std::shared_ptr<morvast::Fit>> importEftTexts(const std::vector<std::string>& lines, ImportNotes& notes);
// The same, each fit handed to `sink` as soon as it is read.
void importEftTexts(const std::vector<std::string>& lines, ImportNotes& notes, const FitSink& sink);

// The EFT text of a fit: handed to `callback` when one is given (and empty returned), else returned.
std::string exportEft(morvast::Fit& fit, const ExportOptions& options,
                      const std::function<void(const std::string&)>& callback = {});

// The mutated items of one export by reference number; the modules and the drones of one
// export share it, so the drones' numbers run on from the modules'.
struct MutationExportData {
    int reference = 1;
    std::map<int, const morvast::MutatedMixin*> mutants;
};
// The registry's mutation blocks in reference order ("[n] " and two blanks as prefixes).
std::string formatMutants(const MutationExportData& registry);

// Mutated modules get a reference (and are registered) when `MUTATIONS` is on and a registry
// is given; they are written under their base item's name either way.
std::string exportModules(const std::vector<std::shared_ptr<morvast::Module>>& modules, const ExportOptions& options,
                          MutationExportData* registry = nullptr);
// With `exportMutants`, mutated drones get references in `registry` (an own one when none is
// given); `standAlone` then writes their blocks after the lines.
std::string exportDrones(const std::vector<std::shared_ptr<morvast::Drone>>& drones, bool exportMutants = false,
                         MutationExportData* registry = nullptr, bool standAlone = true);
std::string exportFighters(const std::vector<std::shared_ptr<morvast::Fighter>>& fighters);
std::string exportImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants);
std::string exportBoosters(const std::vector<std::shared_ptr<morvast::Booster>>& boosters);
std::string exportCargo(const std::vector<std::shared_ptr<morvast::Cargo>>& cargos);

}  // namespace altrix::service::port::eft
