#pragma once
// Base of the interface-level commands: each runs calculation commands in its own internal
// history, then recalculates when needed, fills empty slots, commits and posts FitChanged.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/internalHistory.h"

#include "morvast/const.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace altrix::fitCommands {

class GuiCommand : public Command {
public:
    GuiCommand(std::string name, int fitID) : Command(std::move(name), true), fitID(fitID) {}
    const int fitID;
    InternalCommandHistory internalHistory;

    // What the last Do did otherwise than asked (drones put in the cargo of a hull without a
    // drone bay, say), one line each, for the window to tell; empty when it did as asked.
    const std::string& told() const { return told_; }

    // The action part of a FitChanged event; none posts the plain event.
    struct Action {
        std::string word;
        std::vector<int> typeIDs;
    };

protected:
    // Flushes and recalculates the fit when asked, fills it (keeping what the fill removed in
    // `savedRemovedDummies` when `keepDummies`), commits and posts FitChanged.
    void finish(bool recalc, bool fill, bool keepDummies, const std::optional<Action>& action);
    // The same, posting one FitChanged per action in order (a plain one when there is none).
    void finishWith(bool recalc, bool fill, bool keepDummies, const std::vector<Action>& actions);
    // Puts back the placeholders the fill of Do removed.
    void restoreDummies();
    // The undo of the commands that close shortly (commit and plain FitChanged only).
    bool undoShortly();
    // The undo of the commands that close fully (flush, recalculate, fill, commit, plain
    // FitChanged) and keep no placeholders.
    bool undoFully();

    std::map<int, morvast::FittingSlot> savedRemovedDummies;
    std::string told_;
    void tell(const std::string& line) { told_ += (told_.empty() ? "" : "\n") + line; }
};

// The FitChanged event of a fit, plain or with an action.
void postFitChanged(int fitID, const std::optional<std::string>& action = std::nullopt,
                    const std::vector<int>& typeIDs = {});

}  // namespace altrix::fitCommands
