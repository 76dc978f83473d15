/*
 * Collects the messages of an import and words the common ones. ImportNotes keeps notes in order
 * of arrival until its limit is reached, then just counts, and merging two lists carries that
 * count along. The functions after it build strings without touching a list, so the caller decides
 * where a note goes; moduleQuantityNote and renamedNote answer with nothing when there is nothing
 * to tell.
 */
#include "service/port/importNotes.h"

#include "service/port/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace altrix::service::port {

void ImportNotes::add(std::string note) {
    if (notes_.size() < kMaxNotes)
        notes_.push_back(std::move(note));
    else
        ++dropped_;
}

void ImportNotes::addAll(const ImportNotes& other, std::string_view prefix) {
    for (const auto& n : other.notes_) add(std::string(prefix) + n);
    // What the other list had already dropped counts here too. With 48 notes here, adding a list
    // of 5 that dropped 2 keeps 2 more and raises the count by 3 + 2 = 5.
    dropped_ += other.dropped_;
}

std::string ImportNotes::text() const {
    std::string out;
    for (const auto& n : notes_) {
        if (!out.empty()) out += "\n";
        out += n;
    }
    if (dropped_ > 0) out += (out.empty() ? "(" : "\n(") + std::to_string(dropped_) + " more)";
    return out;
}

namespace {

// Each control character written as a backslash, "u" and its four hex digits: a NUL would end
// the note where it is shown, and a line break would part it.
std::string controlCharactersShown(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The length in bytes of the control character at i, 0 when there is none.
        const auto length = controlCharacterAt(text, i);
        if (!length) {
            out += text[i++];
            continue;
        }
        unsigned code = static_cast<unsigned char>(text[i]);
        // In UTF-8 the second byte after a C2 lead equals the code point: C2 85 is U+0085.
        if (length == 2) code = static_cast<unsigned char>(text[i + 1]);
        // The low six bits come from the last byte: E2 80 A8 gives 0x2000 | 0x28, U+2028.
        if (length == 3) code = 0x2000 | (static_cast<unsigned char>(text[i + 2]) & 0x3f);
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xf];
        i += length;
    }
    return out;
}

}  // namespace

std::string noteQuote(std::string_view text) {
    constexpr std::size_t kLength = 80;
    if (text.size() <= kLength) return controlCharactersShown(text);
    // Steps back while the first byte cut off continues a character. If a two-byte character sits
    // at bytes 79 and 80, cut becomes 79 and the character is left out whole.
    std::size_t cut = kLength;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
    // Cutting comes before escaping, so an escape is never split, though the result may exceed 80
    // bytes.
    return controlCharactersShown(text.substr(0, cut)) + "...";
}

std::string badCountNote(std::string_view label, std::string_view count, std::string_view typeName) {
    // The size check keeps a lone "-" from passing, since all_of is true for an empty range.
    const bool negative = count.size() > 1 && count.front() == '-' &&
                          std::all_of(count.begin() + 1, count.end(), [](char c) { return c >= '0' && c <= '9'; });
    const std::string written = negative ? std::string(count) : "\"" + noteQuote(count) + "\"";
    return std::string(label) + ": the count " + written + " of " + std::string(typeName) +
           (negative ? " is below zero" : " is no whole number") + "; left out";
}

std::optional<std::string> moduleQuantityNote(std::string_view label, std::string_view written, std::string_view typeName) {
    double value = 0;
    const auto* end = written.data() + written.size();
    const auto [ptr, ec] = std::from_chars(written.data(), end, value);
    // The whole text must be a number: "1.0" gives no note, while "1x" stops early and is reported
    // as not 1.
    const bool number = ec == std::errc() && ptr == end;
    if (number && value == 1.0) return std::nullopt;
    return std::string(label) + ": the quantity " + noteQuote(written) + " of " + std::string(typeName) +
           (number && value < 0 ? " is negative" : " is not 1") + "; read as one module";
}

std::string renamedNote(std::string_view written, std::string_view current) {
    // The sizes are compared first because std::equal takes no end for `current` and would read
    // past it if that were shorter.
    const bool same = written.size() == current.size() &&
                      std::equal(written.begin(), written.end(), current.begin(), [](char a, char b) {
                          // std::tolower is undefined for negative values, which a plain char may
                          // hold for bytes above 127.
                          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                      });
    if (same) return {};
    return "\"" + noteQuote(written) + "\" is now called " + std::string(current) + "; imported under its new name";
}

}  // namespace altrix::service::port
