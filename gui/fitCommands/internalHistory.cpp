/*
 * Keeps the commands that have been carried out, oldest first, so that a larger action can be
 * undone as one. Commands enter the list only after their `Do` succeeded, singly or as a batch
 * that is rolled back when one of its members fails. `undoAll` walks the list backwards and, if a
 * command refuses, tries to return to the state before the call.
 */
#include "gui/fitCommands/internalHistory.h"

#include "gui/fitCommands/command.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

namespace altrix::fitCommands {

namespace {
auto& internalHistoryLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.helpers");
    return logger;
}
}  // namespace

bool InternalCommandHistory::submit(std::shared_ptr<Command> command) {
    if (!command || !command->Do()) return false;
    commands_.push_back(std::move(command));
    return true;
}

BatchResult InternalCommandHistory::submitBatch(const std::vector<std::shared_ptr<Command>>& commands) {
    // Successes are held here until the whole batch is through, so a refused batch does not mix
    // its commands into the history.
    std::vector<std::shared_ptr<Command>> applied;
    for (const auto& command : commands) {
        if (command && command->Do()) {
            applied.push_back(command);
            continue;
        }
        BatchResult result;
        // Roll back newest first; what cannot be undone stays applied, and stays recorded.
        std::vector<std::shared_ptr<Command>> stuck;
        for (auto it = applied.rbegin(); it != applied.rend(); ++it) {
            // Inserting at the front while walking backwards keeps `stuck` oldest first, the order
            // `commands_` needs for a later undo. The rollback goes on past a command that
            // refuses.
            if (!(*it)->Undo()) stuck.insert(stuck.begin(), *it);
        }
        if (!stuck.empty()) {
            result.rollbackFailed = true;
            internalHistoryLog()->error("Failed to roll back {} of {} commands of a refused batch", stuck.size(), applied.size());
            commands_.insert(commands_.end(), stuck.begin(), stuck.end());
        }
        return result;
    }
    commands_.insert(commands_.end(), applied.begin(), applied.end());
    return {true, false};
}

bool InternalCommandHistory::undoAll() {
    std::size_t undone = 0;  // counted from the newest
    for (auto it = commands_.rbegin(); it != commands_.rend(); ++it, ++undone) {
        if ((*it)->Undo()) continue;
        // `it` refused: it and everything older stay applied. Do again what this call undid,
        // oldest first, up to the first that fails.
        std::size_t firstUndone = commands_.size() - undone;
        // With five commands, of which the newest two were undone before the third refused,
        // `firstUndone` is 3 and indexes 3 and 4 are done again.
        std::size_t redone = firstUndone;
        while (redone < commands_.size() && commands_[redone]->Do()) ++redone;
        if (redone < commands_.size())
            internalHistoryLog()->error("Undo failed and {} commands could not be done again", commands_.size() - redone);
        // Drops the commands that are no longer applied. If index 4 in that case fails, 0 to 3
        // remain; if all succeed, the range is empty and nothing is erased.
        commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(redone), commands_.end());
        return false;
    }
    commands_.clear();
    return true;
}

}  // namespace altrix::fitCommands
