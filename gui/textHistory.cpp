#include "gui/textHistory.h"

#include <algorithm>
#include <utility>

namespace altrix::gui {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The one spot where `after` differs from `before`: its start, the bytes removed there and the
// bytes put there.
struct Difference {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::string inserted;
};

Difference differenceOf(const std::string& before, const std::string& after) {
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(before.size(), after.size());
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    // Keep the prefix on a character boundary: a UTF-8 continuation byte belongs to the edit.
    while (prefix > 0 && prefix < before.size() && (static_cast<unsigned char>(before[prefix]) & 0xC0) == 0x80) --prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    return {prefix, before.size() - prefix - suffix, after.substr(prefix, after.size() - prefix - suffix)};
}

}  // namespace

TextHistory::TextHistory(std::string text, std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {
    states_.push_back(std::move(text));
}

void TextHistory::reset(std::string text) {
    states_.assign(1, std::move(text));
    at_ = 0;
    run_ = Kind::None;
}

void TextHistory::changed(const std::string& text) {
    if (text == states_[at_]) return;
    const Difference d = differenceOf(states_[at_], text);
    Kind kind = Kind::None;
    std::size_t caret = d.at;
    if (d.removed == 0 && !d.inserted.empty()) {
        kind = Kind::Insert;
        caret = d.at + d.inserted.size();
    } else if (d.inserted.empty() && d.removed > 0) {
        kind = Kind::Remove;
    }
    bool joins = false;
    if (at_ > 0 && kind != Kind::None && kind == run_) {
        if (kind == Kind::Insert)
            // A word typed after a blank starts a new step.
            joins = d.at == runAt_ && !(runEndsInBlank_ && !isBlank(d.inserted.front()));
        else
            // Backspace ends where the run stands; Delete starts there.
            joins = d.at + d.removed == runAt_ || d.at == runAt_;
    }
    states_.resize(at_ + 1);  // a change after undo drops the texts that could be redone
    if (joins) {
        states_.back() = text;
    } else {
        states_.push_back(text);
        ++at_;
        if (states_.size() > limit_ + 1) {
            states_.erase(states_.begin());
            --at_;
        }
    }
    run_ = kind;
    runAt_ = caret;
    runEndsInBlank_ = kind == Kind::Insert && isBlank(d.inserted.back());
}

std::optional<std::string> TextHistory::undo(const std::string& current) {
    if (current != states_[at_]) {
        reset(current);
        return std::nullopt;
    }
    run_ = Kind::None;
    if (!canUndo()) return std::nullopt;
    return states_[--at_];
}

std::optional<std::string> TextHistory::redo(const std::string& current) {
    if (current != states_[at_]) {
        reset(current);
        return std::nullopt;
    }
    run_ = Kind::None;
    if (!canRedo()) return std::nullopt;
    return states_[++at_];
}

}  // namespace altrix::gui
