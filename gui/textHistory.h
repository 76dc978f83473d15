#pragma once
// The undo history of one text field: the texts it held, a run of typing (or of deleting) kept
// as one step until a new word begins, the caret jumps or the run changes direction.
// Toolkit-free; the text field's adapter feeds it every change.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

class TextHistory {
public:
    explicit TextHistory(std::string text = {}, std::size_t limit = 100);

    // Starts over from this text: nothing to undo or redo (another document was loaded).
    void reset(std::string text);
    // The field now holds `text`, changed by the player or by the program for the player.
    void changed(const std::string& text);
    // The text to show for undo / redo, or none when there is nothing to go back or forward
    // to. `current` is what the field holds: when it is not what the history last saw (the
    // program replaced it unseen), the history starts over from it and answers none, rather
    // than bringing back a text of another document.
    std::optional<std::string> undo(const std::string& current);
    std::optional<std::string> redo(const std::string& current);
    bool canUndo() const { return at_ > 0; }
    bool canRedo() const { return at_ + 1 < states_.size(); }
    const std::string& current() const { return states_[at_]; }

private:
    enum class Kind { None, Insert, Remove };
    std::vector<std::string> states_;
    std::size_t at_ = 0;
    std::size_t limit_;
    // The open run: what it does and where its caret stands, in bytes.
    Kind run_ = Kind::None;
    std::size_t runAt_ = 0;
    bool runEndsInBlank_ = false;
};

}  // namespace altrix::gui
