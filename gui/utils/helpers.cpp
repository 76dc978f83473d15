/*
 * Text helpers without toolkit types: sort keys that order numbers by value, word lists, deleting
 * a word and cutting text to a width. The two editing functions first split UTF-8 into characters,
 * so they never cut one apart. Widths come from a function the caller supplies.
 */
#include "gui/utils/helpers.h"

#include <algorithm>
#include <cstdint>

namespace altrix::gui {

// Text and digit parts alternate and text comes first: "fit10" gives "fit", 10 and "10a" gives "",
// 10, "a". Equal positions therefore hold the same kind of part in any two keys.
SortKey smartSort(const std::string& text) {
    SortKey key;
    std::string part;
    bool inDigits = false;
    auto flush = [&] {
        if (inDigits) {
            // Leading zeros go, so "007" and "7" give the same part. The digits stay text, so long
            // numbers cannot overflow.
            auto first = part.find_first_not_of('0');
            key.emplace_back(NaturalNumber{first == std::string::npos ? std::string() : part.substr(first)});
        } else {
            key.emplace_back(part);
        }
        part.clear();
    };
    for (char c : text) {
        bool digit = c >= '0' && c <= '9';
        if (digit != inDigits) {
            flush();
            inDigits = digit;
        }
        part += c;
    }
    flush();
    return key;
}

std::string formatList(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    if (words.size() == 1) return words.front();
    std::string out;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (i) out += ", ";
        out += words[i];
    }
    return out + " and " + words.back();
}

namespace {

// Code points of a UTF-8 text, so the cursor can count characters as the text box does.
std::vector<std::string> splitChars(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        auto lead = static_cast<std::uint8_t>(text[i]);
        // The lead byte tells the length; a stray byte counts as one character, so the loop always
        // advances.
        std::size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}

}  // namespace

// Removes the spaces before the cursor, then the word before them: "ab cd  " with the cursor at 7
// becomes "ab " with the cursor at 3.
TextEdit deleteWordBefore(const std::string& text, long cursor) {
    auto chars = splitChars(text);
    long end = std::clamp<long>(cursor, 0, static_cast<long>(chars.size()));
    long start = end;
    while (start > 0 && chars[start - 1] == " ") --start;
    while (start > 0 && chars[start - 1] != " ") --start;
    std::string out;
    for (long i = 0; i < static_cast<long>(chars.size()); ++i)
        if (i < start || i >= end) out += chars[i];
    return {out, start};
}

}  // namespace altrix::gui

namespace altrix::gui {

// Characters leave the end until text and ellipsis fit together. At 10 units per character,
// "abcdefg" with "..." in 50 units becomes "ab...".
std::string partialText(const std::string& text, int maxWidth, const std::string& ellipsisIn,
                        const std::function<int(const std::string&)>& measure) {
    auto chars = splitChars(text);
    auto ellipsisChars = splitChars(ellipsisIn);
    auto join = [](const std::vector<std::string>& parts) {
        std::string s;
        for (const auto& p : parts) s += p;
        return s;
    };
    std::string ellipsis = ellipsisIn;
    int ellipsisWidth = ellipsis.empty() ? 0 : measure(ellipsis);
    int textWidth = text.empty() ? 0 : measure(text);
    bool dropped = false;
    while (!chars.empty() && textWidth + ellipsisWidth > maxWidth) {
        textWidth -= measure(chars.back());
        chars.pop_back();
        dropped = true;
    }
    // Reached with width still lacking only once the text is used up: in 20 units that ellipsis
    // shrinks to "..".
    while (!ellipsisChars.empty() && textWidth + ellipsisWidth > maxWidth) {
        ellipsisChars.pop_back();
        ellipsis = join(ellipsisChars);
        ellipsisWidth = ellipsis.empty() ? 0 : measure(ellipsis);
    }
    if (!dropped) return text;
    return join(chars) + ellipsis;
}

}  // namespace altrix::gui
