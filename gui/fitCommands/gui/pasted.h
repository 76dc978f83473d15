#pragma once
// What a pasted text that is no fit adds to the open fit: one module or drone (mutated or
// not), or a list of drones, fighters, implants, boosters or cargo.

#include "gui/fitCommands/command.h"
#include "service/port/port.h"

#include <memory>
#include <optional>
#include <string>

namespace altrix::fitCommands {

struct PastedImport {
    std::unique_ptr<Command> command;
    // The additions page that shows what the command adds; empty for a module.
    std::string page;
};

// The command for a recognised text and the fit it goes to; none for a text that makes fits
// of its own or names no item.
std::optional<PastedImport> pastedImport(const service::Port::AutoResult& result, int fitID);

}  // namespace altrix::fitCommands
