#pragma once
// Small interface helpers without windows: natural sort keys, English lists and the
// word deletion of Ctrl+Backspace.

#include <compare>
#include <string>
#include <variant>
#include <vector>

namespace altrix::gui {

// A run of digits compared as a whole number of any length.
struct NaturalNumber {
    std::string digits;  // without leading zeros ("" is zero)
    std::strong_ordering operator<=>(const NaturalNumber& o) const {
        if (digits.size() != o.digits.size()) return digits.size() <=> o.digits.size();
        return digits <=> o.digits;
    }
    bool operator==(const NaturalNumber&) const = default;
};

// Alternating text and number parts, starting with a (possibly empty) text part; keys
// compare part by part, a key that is a prefix of another first.
using SortKey = std::vector<std::variant<std::string, NaturalNumber>>;
SortKey smartSort(const std::string& text);

// "", "a", "a and b", "a, b and c".
std::string formatList(const std::vector<std::string>& words);

// The result of deleting the word before the cursor: the new text and cursor position.
// `cursor` counts characters (code points) of the UTF-8 text.
struct TextEdit {
    std::string text;
    long cursor = 0;
};
TextEdit deleteWordBefore(const std::string& text, long cursor);

}  // namespace altrix::gui

#include <functional>

namespace altrix::gui {

// The text cut from its end, character by character, until it and what is left of the
// ellipsis fit `maxWidth` as `measure` gives widths; the text unchanged when it fits.
std::string partialText(const std::string& text, int maxWidth, const std::string& ellipsis,
                        const std::function<int(const std::string&)>& measure);

}  // namespace altrix::gui
