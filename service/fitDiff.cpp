/*
 * Compares two pasted fits item by item and renders the result as text. diffText strips both
 * texts, parsePastedFit cuts each into lines and sums what parseItemLine reads into a sorted map,
 * and difference walks the two maps side by side. Lines that do not read as an item are skipped,
 * so only a text over the size limit makes a fit invalid. The functions keep no state between
 * calls.
 */
#include "service/fitDiff.h"

#include <charconv>

namespace altrix::service::fitdiff {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Letters and digits in any script (every byte of a multi-byte character), underscores,
// blanks, full stops ("Eifyr and Co."), hyphens and apostrophes.
bool isNameChar(char c) {
    // Where char is signed, a byte such as 0xC3 would be negative and fail the test against 0x80,
    // hence the cast.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || isBlank(c) ||
           c == '.' || c == '-' || c == '\'';
}

std::string_view strip(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether `rest` reads as: "x"?, blanks, digits (handed back; only after the "x" or a blank),
// blanks, then optionally ",", blanks and a non-empty name run (handed back), up to the end.
bool restMatches(std::string_view rest, std::string_view& digits, std::string_view& charge) {
    std::size_t i = 0;
    const std::size_t n = rest.size();
    if (i < n && rest[i] == 'x') ++i;
    while (i < n && isBlank(rest[i])) ++i;
    const std::size_t digitsStart = i;
    while (i < n && isDigit(rest[i])) ++i;
    digits = rest.substr(digitsStart, i - digitsStart);
    // Digits that touch the candidate name belong to it: for "Mk2" the name "Mk" leaves "2" and is
    // refused here, then "Mk2" leaves nothing and is accepted.
    if (!digits.empty() && digitsStart == 0) return false;
    while (i < n && isBlank(rest[i])) ++i;
    charge = {};
    if (i < n && rest[i] == ',') {
        ++i;
        while (i < n && isBlank(rest[i])) ++i;
        // A comma with nothing after it cannot be rescued by a longer name, since a comma is no
        // name character, so the line is dropped.
        if (i == n) return false;
        const std::size_t chargeStart = i;
        while (i < n && isNameChar(rest[i])) ++i;
        charge = rest.substr(chargeStart, i - chargeStart);
    }
    return i == n;
}

// "[n] name": the first line of a mutated item's description.
bool isMutantStart(std::string_view line) {
    std::size_t i = 1;
    while (i < line.size() && isDigit(line[i])) ++i;
    return line.size() > 2 && line.front() == '[' && i > 1 && i < line.size() && line[i] == ']';
}

}  // namespace

std::optional<ItemLine> parseItemLine(std::string_view line) {
    if (line.size() > kMaxLineBytes) return std::nullopt;
    // Tries ever longer names until the rest fits. With "Gun II x5" the name "Gun II" leaves "
    // x5", which fails because an "x" is only read first; "Gun II " leaves "x5", giving 5, and
    // strip removes the blank.
    for (std::size_t length = 1; length <= line.size(); ++length) {
        if (!isNameChar(line[length - 1])) return std::nullopt;
        std::string_view digits, charge;
        if (!restMatches(line.substr(length), digits, charge)) continue;
        ItemLine item{std::string(strip(line.substr(0, length))), 1, std::string(strip(charge))};
        if (!digits.empty()) {
            // The run holds digits only, so this fails just for a number beyond the range of the
            // count; the line is then dropped rather than counted as 1.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), item.count);
            if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        }
        return item;
    }
    return std::nullopt;
}

// Parentheses are no name characters, so no name read by parseItemLine can collide with this one.
std::string loadedChargeName(const std::string& charge) { return charge + " (loaded)"; }

std::optional<ItemCounts> parsePastedFit(std::string_view text) {
    if (text.size() > kMaxTextBytes) return std::nullopt;
    ItemCounts counts;
    bool inMutant = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = strip(text.substr(start, end - start));
        // A mutated item's description (its mutaplasmid and attribute values) names no item of
        // the fit.
        if (line.empty()) inMutant = false;
        else if (isMutantStart(line)) inMutant = true;
        if (!line.empty() && line.front() != '[' && !inMutant)
            if (auto item = parseItemLine(line)) {
                counts[item->name] += item->count;
                if (!item->charge.empty()) counts[loadedChargeName(item->charge)] += 1;
            }
        if (end == text.size()) break;
        start = end + 1;
    }
    return counts;
}

Difference difference(const ItemCounts& first, const ItemCounts& second) {
    Difference result;
    auto a = first.begin();
    auto b = second.begin();
    // One merge pass over both maps, relying on their shared key order. {A: 2, B: 1} against {A:
    // 5} puts A with 3 in more and B with 1 in fewer; equal counts go in neither list.
    while (a != first.end() || b != second.end()) {
        std::string name;
        std::int64_t c1 = 0, c2 = 0;
        if (b == second.end() || (a != first.end() && a->first < b->first)) {
            name = a->first;
            c1 = (a++)->second;
        } else if (a == first.end() || b->first < a->first) {
            name = b->first;
            c2 = (b++)->second;
        } else {
            name = a->first;
            c1 = (a++)->second;
            c2 = (b++)->second;
        }
        if (c2 > c1) result.more.emplace_back(name, c2 - c1);
        if (c1 > c2) result.fewer.emplace_back(name, c1 - c2);
    }
    return result;
}

std::string diffText(std::string_view fit1, std::string_view fit2) {
    if (strip(fit1).empty() || strip(fit2).empty()) return {};
    const auto first = parsePastedFit(strip(fit1));
    if (!first) return "Error: Fit 1 has invalid EFT format";
    const auto second = parsePastedFit(strip(fit2));
    if (!second) return "Error: Fit 2 has invalid EFT format";
    const auto diff = difference(*first, *second);
    std::vector<std::string> lines;
    for (const auto& [name, count] : diff.more) lines.push_back(name + " x" + std::to_string(count));
    // Two empty entries joined by line breaks become the two empty lines between the blocks.
    if (!diff.more.empty() && !diff.fewer.empty()) lines.insert(lines.end(), {"", ""});
    for (const auto& [name, count] : diff.fewer) lines.push_back(name + " x-" + std::to_string(count));
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

}  // namespace altrix::service::fitdiff
