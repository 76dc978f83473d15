#pragma once
// The undo and redo history of each fit: one command processor per fit identifier (the
// "no fit" identifier included), made on first request with room for 100 commands.

#include "gui/globalEvents.h"

class wxCommandProcessor;

namespace altrix::gui {

wxCommandProcessor& getCommandProcessor(const FitID& fitID);
// Forgets the history of a deleted fit.
void dropCommandProcessor(const FitID& fitID);

}  // namespace altrix::gui
