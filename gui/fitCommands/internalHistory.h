#pragma once
// The private history of calculation-level commands inside one interface-level command:
// no length limit, all-or-nothing batches, and undo of everything, newest first.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace altrix::fitCommands {

class Command;

// What a batch came to. A refused batch whose rollback also failed is not a clean refusal:
// the commands whose undo failed stay in the history (their changes are still in the fit),
// so that undoing the history later takes them back.
struct BatchResult {
    bool applied = false;
    bool rollbackFailed = false;
    explicit operator bool() const { return applied; }
};

class InternalCommandHistory {
public:
    // Runs the command's Do and keeps it when that succeeds; the result of Do.
    bool submit(std::shared_ptr<Command> command);
    // Runs the commands in order; when one is refused, those of the batch already applied are
    // undone, newest first, and leave the history.
    BatchResult submitBatch(const std::vector<std::shared_ptr<Command>>& commands);
    // Undoes every kept command, newest first, and empties the history. When one refuses, the
    // commands undone in this call are done again, oldest first, up to the first that fails;
    // the history then keeps exactly the commands whose changes are in the fit (those not
    // reached, the one that refused, and those done again), so that nothing is reported undone
    // that is not, and a later redo cannot apply anything twice. False in that case.
    bool undoAll();

    std::size_t size() const { return commands_.size(); }
    bool empty() const { return commands_.empty(); }
    const std::vector<std::shared_ptr<Command>>& commands() const { return commands_; }

private:
    std::vector<std::shared_ptr<Command>> commands_;  // oldest first
};

}  // namespace altrix::fitCommands
