/*
 * Sets attribute values on a mutated module or drone and can put the former ones back. apply()
 * does the work in both directions: it finds the item through target(), remembers its current
 * values and writes those that differ. Undo runs apply() on an opposite command obtained from
 * restoring(). The module and drone commands supply these two functions, so the shared code does
 * not depend on which list holds the item.
 */
#include "gui/fitCommands/calc/mutations.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "utils/logging.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace altrix::fitCommands {

namespace {
auto& mutationsLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.mutations");
    return logger;
}

// Builds the text for the log: attributes 5 and 9 at 1.5 and 2.25 give "{5: 1.5, 9: 2.25}", and an
// empty mutation gives "{}".
std::string describe(const Mutation& mutation) {
    std::string out = "{";
    for (const auto& [attrID, value] : mutation) {
        if (out.size() > 1) out += ", ";
        out += fmt::format("{}: {}", attrID, value);
    }
    return out + "}";
}
}  // namespace

CalcChangeMutationCommand::Outcome CalcChangeMutationCommand::apply() {
    auto fit = this->fit();
    if (!fit) return Outcome::Refused;
    auto* item = target(*fit);
    if (!item || !item->isMutated()) return Outcome::Refused;
    // Recorded on the first run only, so repeating the command keeps the original values for Undo.
    if (!savedMutation_) {
        Mutation current;
        for (const auto& [attrID, mutator] : item->mutators()) current[attrID] = mutator->value();
        savedMutation_ = std::move(current);
    }
    // Whole maps are compared. A request naming only some of the item's attributes is never equal,
    // and so counts as applied even if no value differs.
    if (mutation_ == *savedMutation_) return Outcome::AlreadySet;
    for (const auto& [attrID, value] : mutation_) {
        // Attributes for which the item has no mutator are passed over.
        auto* mutator = item->mutator(attrID);
        if (mutator && mutator->value() != value) mutator->setValue(value);  // clamped by the mutator
    }
    return Outcome::Applied;
}

bool CalcChangeMutationCommand::Do() {
    mutationsLog()->debug("Doing change of local {} mutation at position {} to {} for fit ID {}", kind(), position_,
                 describe(mutation_), fitID);
    return apply() == Outcome::Applied;
}

bool CalcChangeMutationCommand::Undo() {
    mutationsLog()->debug("Undoing change of local {} mutation at position {} to {} for fit ID {}", kind(), position_,
                 describe(mutation_), fitID);
    // Without an earlier apply() that reached the item there is nothing to restore.
    if (!savedMutation_) return false;
    auto back = restoring(*savedMutation_);
    // The values may already stand where they were (a requested value clamped back to the one
    // the item held): the fit is as it was, so the undo succeeded.
    return back->apply() != Outcome::Refused;
}

morvast::MutatedMixin* CalcChangeLocalModuleMutationCommand::target(morvast::Fit& fit) const {
    auto module = at(fit.modules, position_);
    // An empty slot gives null, which apply() answers with Refused.
    return module && !module->isEmpty() ? module.get() : nullptr;
}

std::unique_ptr<CalcChangeMutationCommand> CalcChangeLocalModuleMutationCommand::restoring(Mutation mutation) const {
    return std::make_unique<CalcChangeLocalModuleMutationCommand>(fitID, position_, std::move(mutation));
}

morvast::MutatedMixin* CalcChangeLocalDroneMutationCommand::target(morvast::Fit& fit) const {
    return at(fit.drones, position_).get();
}

std::unique_ptr<CalcChangeMutationCommand> CalcChangeLocalDroneMutationCommand::restoring(Mutation mutation) const {
    return std::make_unique<CalcChangeLocalDroneMutationCommand>(fitID, position_, std::move(mutation));
}

}  // namespace altrix::fitCommands
