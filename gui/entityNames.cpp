/*
 * Applies text rules that hold no state: checking a typed name, stripping a trailing mark from a
 * name, and splitting a skill line into name and level. Text is trimmed as a view into the
 * caller's characters and copied only for results and messages. A refused name comes back as a
 * message, whereas an unreadable level or line throws, so callers have to handle the two
 * differently.
 */
#include "gui/entityNames.h"

#include <algorithm>
#include <stdexcept>

namespace altrix::gui {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

int romanValue(char c) {
    switch (c) {
        case 'I': return 1;
        case 'V': return 5;
        case 'X': return 10;
        case 'L': return 50;
        case 'C': return 100;
        case 'D': return 500;
        case 'M': return 1000;
        // Zero stands for "not a numeral", which includes small letters.
        default: return 0;
    }
}

}  // namespace

std::optional<std::string> nameRefusal(std::string_view text, const std::vector<std::string>& taken,
                                       std::string_view blankMessage, std::string_view takenMessage) {
    const std::string_view name = trim(text);
    if (name.empty()) return std::string(blankMessage);
    // Only the typed name is trimmed, not the taken ones; the comparison is exact and minds upper
    // and lower case.
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) return std::string(takenMessage);
    return std::nullopt;
}

std::optional<std::string> characterNameRefusal(std::string_view text, const std::vector<std::string>& displayedNames) {
    return nameRefusal(text, displayedNames, "You must supply a name for the Character!",
                       "Character name already in use, please choose another.");
}

// "Ann (α)" loses ")", "α", "(" and the blank in turn and becomes "Ann". A name made of nothing
// but these characters becomes empty.
std::string withoutCloneMark(std::string_view name) {
    static constexpr std::string_view alpha = "\xCE\xB1";  // α in UTF-8
    for (;;) {
        if (!name.empty() && (name.back() == ' ' || name.back() == '(' || name.back() == ')')) {
            name.remove_suffix(1);
        } else if (name.ends_with(alpha)) {
            name.remove_suffix(alpha.size());
        } else {
            break;
        }
    }
    return std::string(name);
}

int arabicOrRomanToInt(std::string_view text) {
    if (text.empty()) throw std::invalid_argument("empty level");
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Nine digits fit a 32-bit int, so stoi cannot overflow; ten are refused even when they
        // begin with zeros.
        if (text.size() > 9) throw std::invalid_argument("level out of range: " + std::string(text));
        return std::stoi(std::string(text));
    }
    int total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int value = romanValue(text[i]);
        if (value == 0) throw std::invalid_argument("not a number: " + std::string(text));
        const int next = i + 1 < text.size() ? romanValue(text[i + 1]) : 0;
        // A numeral before a larger one is subtracted: "XIV" gives 10 - 1 + 5 = 14. The order is
        // not checked otherwise, so "IIII" gives 4.
        total += next > value ? -value : value;
    }
    return total;
}

std::pair<std::string, int> parseSkillLine(std::string_view line) {
    // After this trim a blank found in the line has text on both sides, so neither the name nor
    // the level can be empty.
    line = trim(line);
    std::size_t end = line.size();
    std::size_t split = std::string_view::npos;
    for (std::size_t i = end; i-- > 0;) {
        if (isBlank(line[i])) {
            split = i;
            break;
        }
    }
    if (split == std::string_view::npos) throw std::invalid_argument("no level in line: " + std::string(line));
    std::string_view level = line.substr(split + 1);
    std::string_view name = trim(line.substr(0, split));
    return {std::string(name), arabicOrRomanToInt(level)};
}

}  // namespace altrix::gui
