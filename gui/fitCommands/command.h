#pragma once
// The undoable command and the processor that keeps a history of them, without any widget
// toolkit. Interface-level commands live in one processor per fit (at most 100 kept);
// calculation-level commands live in each interface command's internal history.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace altrix::fitCommands {

class Command {
public:
    explicit Command(std::string name, bool canUndo = true) : name_(std::move(name)), canUndo_(canUndo) {}
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Each returns true on success.
    virtual bool Do() = 0;
    virtual bool Undo() = 0;

    const std::string& GetName() const { return name_; }
    bool CanUndo() const { return canUndo_; }
    // What the command is, for the developers' listing: its class, with its namespaces.
    virtual std::string description() const;

private:
    std::string name_;
    bool canUndo_;
};

// A linear history: commands before the current position are done, those after it are undone
// and wait for a redo. A new command drops the undone ones.
class CommandProcessor {
public:
    // 0 keeps any number of commands.
    explicit CommandProcessor(std::size_t maxCommands = 0) : maxCommands_(maxCommands) {}

    // Runs the command's Do; keeps it (dropping undone commands, then the oldest beyond the
    // limit) when that succeeds. The result of Do.
    bool Submit(std::unique_ptr<Command> command);
    // The same; a refused command is handed back through `refused` (so that its caller can
    // read why) instead of being dropped.
    bool Submit(std::unique_ptr<Command> command, std::unique_ptr<Command>& refused);
    // Undoes the newest done command; it counts as undone only when its Undo succeeds. A
    // refused undo leaves the fit as the command left it and would be refused again, so nothing
    // can be undone after it (CanUndo is false) until the history moves on: a new command, a
    // redo or a clear.
    bool Undo();
    // Does the oldest undone command again; it counts as done only when its Do succeeds.
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;

    // Oldest first.
    const std::deque<std::unique_ptr<Command>>& GetCommands() const { return commands_; }
    // The newest done command, or null.
    Command* GetCurrentCommand() const;
    std::size_t GetMaxCommands() const { return maxCommands_; }
    // How many of the kept commands are done (the rest are undone).
    std::size_t doneCount() const { return done_; }
    void ClearCommands();

private:
    std::deque<std::unique_ptr<Command>> commands_;
    std::size_t done_ = 0;
    std::size_t maxCommands_;
    bool undoRefused_ = false;
};

// Called after every command a processor runs (a submission, done or refused, an undo or a
// redo, whether it went through or not), with that command: the window tells what it says.
// One for the whole program, on the thread that runs the commands; none by default.
void onCommandRun(std::function<void(const Command&)> observer);

// The per-fit processors (at most 100 commands each), made on first request; the "no fit"
// key (none) has one too, as the main window may ask with no fit open.
CommandProcessor& getCommandProcessor(std::optional<int> fitID);
// Forgets the history of a deleted fit (nothing when it has none).
void dropCommandProcessor(std::optional<int> fitID);
// Whether a processor exists for the fit (for the developer window and tests).
bool hasCommandProcessor(std::optional<int> fitID);

}  // namespace altrix::fitCommands
