#pragma once
// Small text helpers: CJK detection, debug texts of plain records, and the fixes
// applied to fit descriptions imported from the game client's XML.

#include <concepts>
#include <cstdint>
#include <cstddef>
#include <initializer_list>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace altrix {

// True when any character of the UTF-8 text is a CJK ideograph or a Hangul syllable.
bool isStringCjk(std::string_view text);

// The characters of a UTF-8 text, one per element; a malformed byte becomes U+FFFD.
std::u32string utf32(std::string_view text);
// A moment (seconds since the epoch) as local time in the `strftime` format.
std::string localTimeText(std::int64_t seconds, const char* format = "%Y-%m-%d %H:%M:%S");

// The characters of bytes in the Windows-1252 code page (the Western European one, which
// shares its letters with ISO-8859-1 and adds the typographic signs of 0x80 to 0x9F); none when
// a byte stands for no character there (0x81, 0x8D, 0x8F, 0x90 and 0x9D).
std::optional<std::u32string> windows1252Characters(std::string_view bytes);
// Whether bytes read as Windows-1252 make plausible Western European text: every byte stands
// for a character; each word's accented letters (in either case) are all letters of one Western
// European language (French, German, Spanish, Portuguese, Italian, Catalan, Dutch, Danish and
// Norwegian, Swedish, Finnish, Icelandic, Faroese or Irish); and no sign beyond ASCII stands
// between two letters, save an apostrophe, an acute accent or Catalan's middle dot. Text of a
// Central European, Baltic or Turkish code page read so mostly breaks one of these (Polish
// "Zażółć" would read "Za¿ó³æ", Latvian "Bērziņš" "Bçrziòð").
bool readsAsWesternText(std::string_view bytes);

// A locale whose wide-character classes and cases follow Unicode (C.UTF-8 where the system
// has it, else the classic one).
const std::locale& unicodeLocale();
// Appends a character (a code point up to U+10FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t code);
// The UTF-8 text with every letter in lower case, in any script.
std::string lowercase(std::string_view text);
// The number of characters (code points) of a UTF-8 text.
std::size_t utf8Length(std::string_view text);
// The first `count` characters of a UTF-8 text (all of it when it is shorter).
std::string_view utf8Prefix(std::string_view text, std::size_t count);
// The text without ASCII white space at either end.
std::string_view trimmed(std::string_view text);

// Applies regular-expression replacements in order: `patternsAndReplacements` holds
// pattern, replacement, pattern, replacement, ... Replacements may refer to groups
// ("$1", "\\1", "$+{name}"). An empty text, or an odd number of further arguments,
// gives the text back unchanged.
std::string sequential_rep(std::string text, const std::vector<std::string>& patternsAndReplacements);
std::string sequential_rep(std::string text, std::initializer_list<std::string> patternsAndReplacements);

// "&lt;" becomes "<" and "&gt;" becomes ">".
std::string replace_ltgt(std::string text);

// The number as it is stored: the shortest text that reads back to exactly the same value,
// written with its digits in place (123456789012.125, 1067000, 0.000125) for magnitudes from
// 0.000001 up to below 1e21, and in the exponent form only outside that range; nan and inf as
// such.
std::string exactNumberText(double value);

// The text form of a value in a debug text.
std::string reprValue(double value);
std::string reprValue(bool value);
inline std::string reprValue(std::string_view value) { return std::string(value); }
inline std::string reprValue(const char* value) { return value; }
inline std::string reprValue(const std::string& value) { return value; }
template <std::integral T>
    requires(!std::same_as<T, bool>)
std::string reprValue(T value) {
    return std::to_string(value);
}
template <std::floating_point T>
std::string reprValue(T value) {
    return reprValue(static_cast<double>(value));
}

// One entry of a debug text: a label and the field's value, or no value when the
// object has no such field (shown as "N/A").
struct ReprEntry {
    std::string label;
    std::optional<std::string> value;

    ReprEntry(std::string l, std::nullopt_t) : label(std::move(l)) {}
    template <typename T>
    ReprEntry(std::string l, const T& v) : label(std::move(l)), value(reprValue(v)) {}
    template <typename T>
    ReprEntry(std::string l, const std::optional<T>& v) : label(std::move(l)) {
        if (v) value = reprValue(*v);
    }
};

// "<ClassName(label=value, other=N/A)>"
std::string makeReprStr(std::string_view className, const std::vector<ReprEntry>& entries);
std::string makeReprStr(std::string_view className, std::initializer_list<ReprEntry> entries = {});

}  // namespace altrix
