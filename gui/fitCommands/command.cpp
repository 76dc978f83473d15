/*
 * Runs commands and keeps the succeeded ones in a deque, where done_ splits the done commands from
 * the undone ones. Submit, Undo and Redo move that split only after the command reports success,
 * and tell the one program-wide observer of each run. Processors are held in a map by fit and live
 * until dropped.
 */
#include "gui/fitCommands/command.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <typeinfo>

namespace altrix::fitCommands {

bool CommandProcessor::Submit(std::unique_ptr<Command> command) {
    std::unique_ptr<Command> refused;
    return Submit(std::move(command), refused);
}

namespace {

// A function-local static is built on first use, so an observer can be set during the start-up of
// other files.
std::function<void(const Command&)>& runObserver() {
    static std::function<void(const Command&)> observer;
    return observer;
}

void ran(const Command& command) {
    if (runObserver()) runObserver()(command);
}

}  // namespace

void onCommandRun(std::function<void(const Command&)> observer) { runObserver() = std::move(observer); }

bool CommandProcessor::Submit(std::unique_ptr<Command> command, std::unique_ptr<Command>& refused) {
    if (!command) return false;
    const bool done = command->Do();
    // The observer is called before the history changes: during the call GetCurrentCommand still
    // gives the previous command.
    ran(*command);
    if (!done) {
        refused = std::move(command);
        return false;
    }
    // With 5 commands kept and 3 done, the last 2 are erased and the new one becomes the fourth.
    // The size grows by at most one, so dropping a single oldest command restores the limit. done_
    // is set after that, from the final size.
    commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(done_), commands_.end());
    commands_.push_back(std::move(command));
    if (maxCommands_ > 0 && commands_.size() > maxCommands_) commands_.pop_front();
    done_ = commands_.size();
    undoRefused_ = false;
    return true;
}

bool CommandProcessor::Undo() {
    if (!CanUndo()) return false;
    Command& command = *commands_[done_ - 1];
    if (!command.CanUndo()) return false;
    const bool undone = command.Undo();
    undoRefused_ = !undone;
    ran(command);
    if (!undone) return false;
    --done_;
    return true;
}

bool CommandProcessor::Redo() {
    if (!CanRedo()) return false;
    // done_ is the count of done commands and so also the index of the oldest undone one.
    Command& command = *commands_[done_];
    const bool done = command.Do();
    ran(command);
    if (!done) return false;
    ++done_;
    undoRefused_ = false;
    return true;
}

// The order matters: done_ > 0 is tested before done_ - 1 is used as an index.
bool CommandProcessor::CanUndo() const { return !undoRefused_ && done_ > 0 && commands_[done_ - 1]->CanUndo(); }

bool CommandProcessor::CanRedo() const { return done_ < commands_.size(); }

std::string Command::description() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter. If it fails,
    // the mangled name is returned.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(mangled);
}

Command* CommandProcessor::GetCurrentCommand() const { return done_ > 0 ? commands_[done_ - 1].get() : nullptr; }

void CommandProcessor::ClearCommands() {
    commands_.clear();
    done_ = 0;
    undoRefused_ = false;
}

namespace {
constexpr std::size_t kFitHistoryLimit = 100;

std::map<std::optional<int>, std::unique_ptr<CommandProcessor>>& processors() {
    static std::map<std::optional<int>, std::unique_ptr<CommandProcessor>> map;
    return map;
}
}  // namespace

// The returned reference stays valid while other fits get processors, as the map holds each one by
// pointer; dropCommandProcessor for the same key ends it.
CommandProcessor& getCommandProcessor(std::optional<int> fitID) {
    auto& slot = processors()[fitID];
    if (!slot) slot = std::make_unique<CommandProcessor>(kFitHistoryLimit);
    return *slot;
}

void dropCommandProcessor(std::optional<int> fitID) { processors().erase(fitID); }

bool hasCommandProcessor(std::optional<int> fitID) { return processors().contains(fitID); }

}  // namespace altrix::fitCommands
