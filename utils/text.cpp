/*
 * Works on text byte by byte: decoding and encoding UTF-8, judging Windows-1252 bytes, replacing
 * patterns, and turning numbers, times and records into text. Decoding runs through
 * `nextCodePoint`, which feeds `utf32` and `isStringCjk`, and through `utf32` also `lowercase`,
 * which encodes again with `appendUtf8`. `utf8Length` and `utf8Prefix` decode nothing and only
 * tell lead bytes from continuation bytes. The only state kept between calls is the locale that
 * `unicodeLocale` builds once.
 */
#include "utils/text.h"

#include <boost/regex.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace altrix {

namespace {

// Decodes the next UTF-8 character at `pos`; a malformed byte is skipped as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    // `pos` must lie inside the text on entry. Every path moves it on by at least one byte, which
    // is what lets the callers' loops end. The cast matters where `char` is signed: a byte such as
    // 0xC3 would be negative and pass for ASCII.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        // A continuation byte with no lead before it, or a byte from 0xF8 on, ends up here.
        ++pos;
        return 0xFFFD;
    }
    // The text ends inside the sequence. Only the lead is consumed, so the bytes left over are
    // each decoded on their own in later calls.
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + i);
        if ((c & 0xC0) != 0x80) {
            // Steps over the lead alone, not the bytes checked so far, so that a good character
            // right after a broken lead is kept: 0xC3 followed by "A" gives U+FFFD, then "A".
            ++pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, the second byte
        // makes 0x82 and the third 0x20AC, the euro sign.
        cp = (cp << 6) | (c & 0x3F);
    }
    pos += length;
    return cp;
}

// Both ends of a range belong to it. Japanese kana are in none of them, so text in kana alone does
// not count, and neither does the U+FFFD of a malformed byte.
bool isCharCjk(char32_t cp) {
    struct Range {
        char32_t low, high;
    };
    static constexpr Range ranges[] = {
        {0x4E00, 0x9FFF},    // CJK Unified Ideographs
        {0x3400, 0x4DBF},    // Extension A
        {0x20000, 0x2A6DF},  // Extension B
        {0x2A700, 0x2B73F},  // Extension C
        {0x2B740, 0x2B81F},  // Extension D
        {0x2B820, 0x2CEAF},  // Extension E
        {0xF900, 0xFAFF},    // CJK Compatibility Ideographs
        {0x2F800, 0x2FA1F},  // CJK Compatibility Ideographs Supplement
        {0xAC00, 0xD7AF},    // Hangul Syllables
    };
    for (const Range& r : ranges)
        if (cp >= r.low && cp <= r.high) return true;
    return false;
}

// `from` must not be empty, as `start` would then never advance. The search resumes after each
// match in the source text, so what `to` puts in is not searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(from, start)) != std::string_view::npos; start = pos + from.size()) {
        out.append(text.substr(start, pos - start));
        out.append(to);
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace

namespace {
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::u32string utf32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(nextCodePoint(text, pos));
    return out;
}

std::string localTimeText(std::int64_t seconds, const char* format) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    // `strftime` returns the number of characters written, or 0 when the result and its closing
    // zero do not fit in the 64 bytes; the text is then empty.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// Built on the first call and shared from then on. `std::locale` throws for a name the system does
// not have, which is caught so that the next name is tried.
const std::locale& unicodeLocale() {
    static const std::locale locale = [] {
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
            try {
                return std::locale(name);
            } catch (const std::runtime_error&) {
            }
        }
        return std::locale::classic();
    }();
    return locale;
}

namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252 (0 where a byte has none); the bytes
// from 0xA0 on are the code points of the same number.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A letter of Windows-1252 in lower case (ASCII letters, the accented letters, ß); 0 for any
// other character. The signs ª, º, µ and ƒ count as signs.
char32_t westernLetter(char32_t c) {
    if (c >= 'a' && c <= 'z') return c;
    if (c >= 'A' && c <= 'Z') return c + 0x20;
    // 0xF7 (÷) here and 0xD7 (×) below sit among the letters but are signs. Other capitals lie
    // 0x20 below their small letter: É 0xC9 becomes é 0xE9.
    if (c >= 0xDF && c <= 0xFF && c != 0xF7) return c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    switch (c) {
        case 0x0160: case 0x0161: return 0x0161;  // š
        case 0x0152: case 0x0153: return 0x0153;  // œ
        case 0x017D: case 0x017E: return 0x017E;  // ž
        case 0x0178: return 0xFF;                 // ÿ
        default: return 0;
    }
}

// The accented letters (lower case) of the Western European languages Windows-1252 is made for.
constexpr std::u32string_view kWesternAlphabets[] = {
    U"àâæçéèêëîïôœùûüÿ",    // French
    U"äöüß",                // German
    U"áéíñóúü",             // Spanish, Galician, Basque
    U"áâãàçéêíóôõúü",       // Portuguese
    U"àèéìíîòóùú",          // Italian
    U"àçèéíïòóúü",          // Catalan
    U"áàâäéèêëíïóöúü",      // Dutch
    U"æøåéóôàü",            // Danish, Norwegian
    U"åäöéü",               // Swedish
    U"åäöšž",               // Finnish
    U"áðéíóúýþæö",          // Icelandic
    U"áðíóúýæø",            // Faroese
    U"áéíóú",               // Irish
};

// Whether the accented letters of one word all belong to one of the alphabets.
bool westernWord(const std::u32string& accented) {
    if (accented.empty()) return true;
    for (const auto alphabet : kWesternAlphabets) {
        bool all = true;
        // One alphabet has to hold all the letters together. The ç, ò and ð of "Bçrziòð" each
        // occur in some alphabet, but no single one has all three.
        for (char32_t c : accented) all = all && alphabet.find(c) != std::u32string_view::npos;
        if (all) return true;
    }
    return false;
}

// Signs that stand inside words of Western text: apostrophes, the acute accent written as one,
// Catalan's middle dot (l·l).
bool signInsideWords(char32_t c) { return c == 0x2019 || c == 0x2018 || c == 0xB4 || c == 0xB7; }

}  // namespace

std::optional<std::u32string> windows1252Characters(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b >= 0x80 && b < 0xA0) {
            const char32_t c = kWindows1252High[b - 0x80];
            // One byte without a character rejects the whole input: 0x81 finds 0 at index 1, while
            // 0x93 finds U+201C at index 0x13.
            if (c == 0) return std::nullopt;
            out += c;
        } else {
            out += static_cast<char32_t>(b);
        }
    }
    return out;
}

bool readsAsWesternText(std::string_view bytes) {
    const auto text = windows1252Characters(bytes);
    if (!text) return false;
    std::u32string accented;  // of the current word
    for (std::size_t i = 0; i < text->size(); ++i) {
        const char32_t c = (*text)[i];
        if (const char32_t letter = westernLetter(c)) {
            // Only letters beyond ASCII are gathered, each once and in lower case, since plain
            // letters tell nothing about the language.
            if (letter >= 0x80 && accented.find(letter) == std::u32string::npos) accented += letter;
            continue;
        }
        // Anything that is not a letter ends the word, an apostrophe included, so "l’été" is
        // judged as "l" and "été".
        if (!westernWord(accented)) return false;
        accented.clear();
        const bool betweenLetters = i > 0 && i + 1 < text->size() && westernLetter((*text)[i - 1]) != 0 &&
                                    westernLetter((*text)[i + 1]) != 0;
        // In "Za¿ó³æ" the ¿ stands between a and ó, which is enough to refuse the text. ASCII
        // signs such as a hyphen pass, and so does a ¿ at the start of a word.
        if (c >= 0x80 && betweenLetters && !signInsideWords(c)) return false;
    }
    // The last word has no sign after it to trigger the check in the loop. Empty input gets here
    // too and counts as Western.
    return westernWord(accented);
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC splits into 0x2, 0x02 and 0x2C, giving the bytes E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string lowercase(std::string_view text) {
    static_assert(sizeof(wchar_t) == sizeof(char32_t), "wide characters hold every code point");
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(unicodeLocale());
    std::string out;
    out.reserve(text.size());
    // Malformed bytes do not survive: each becomes U+FFFD and is written as EF BF BD, so the
    // result can be longer than the input.
    for (char32_t c : utf32(text)) appendUtf8(out, static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c))));
    return out;
}

// Counts the bytes that start a character. On malformed text this can differ from the size of
// `utf32`: a stray 0x80 counts as nothing here but is one U+FFFD there.
std::size_t utf8Length(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if (!isContinuationByte(c)) ++n;
    return n;
}

std::string_view utf8Prefix(std::string_view text, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isContinuationByte(text[i])) continue;
        // The cut comes at the start of the character after the last one wanted, so that one keeps
        // all its bytes: two characters of "aéb" end at byte 3. The result is a view into `text`
        // and lives no longer than it.
        if (n == count) return text.substr(0, i);
        ++n;
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool isStringCjk(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (isCharCjk(nextCodePoint(text, pos))) return true;
    return false;
}

std::string sequential_rep(std::string text, const std::vector<std::string>& patternsAndReplacements) {
    if (text.empty() || patternsAndReplacements.size() % 2 != 0) return text;
    for (std::size_t i = 0; i < patternsAndReplacements.size(); i += 2) {
        // Each pattern runs on the result of the one before, so the order of the pairs matters. A
        // pattern that is not a valid expression makes `boost::regex` throw. The even count
        // checked above ensures that a replacement stands at `i + 1`.
        const boost::regex pattern(patternsAndReplacements[i]);
        text = boost::regex_replace(text, pattern, patternsAndReplacements[i + 1]);
    }
    return text;
}

std::string sequential_rep(std::string text, std::initializer_list<std::string> patternsAndReplacements) {
    return sequential_rep(std::move(text), std::vector<std::string>(patternsAndReplacements));
}

std::string replace_ltgt(std::string text) {
    // "&lt;b&gt;" becomes "<b>"; other entities stay, so "&amp;lt;" comes back as it was.
    return replaceAll(replaceAll(text, "&lt;", "<"), "&gt;", ">");
}

std::string exactNumberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    const double magnitude = std::fabs(value);
    // Zero needs its own test, being below 1e-6 yet wanted as "0". 1e20 is written out in full,
    // while 1e21 becomes "1e+21".
    const bool inPlace = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    // The longest text in place: 21 digits before the point, or 6 zeros and 17 digits after it.
    char buffer[64];
    const auto format = inPlace ? std::chars_format::fixed : std::chars_format::scientific;
    // Without a precision `to_chars` gives the shortest digits that read back to the same value.
    // It writes no closing zero, so the string is built from the range up to `end`.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format);
    return std::string(buffer, ec == std::errc{} ? end : buffer);
}

std::string reprValue(double value) {
    // Handled first because "nan" and "inf" hold neither a point nor an "e", and would get ".0"
    // added below.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // With no format given, the shorter of the plain and exponent forms is taken: 100000 shows as
    // "1e+05", which the test for "e" below leaves alone.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string out(buffer, ec == std::errc{} ? end : buffer);
    // Keep a float recognisable as one: 2 shows as 2.0.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string reprValue(bool value) { return value ? "true" : "false"; }

std::string makeReprStr(std::string_view className, const std::vector<ReprEntry>& entries) {
    std::string out = "<";
    out.append(className);
    out += '(';
    bool first = true;
    for (const ReprEntry& e : entries) {
        if (!first) out += ", ";
        first = false;
        out += e.label;
        out += '=';
        // A missing value shows as N/A, while an empty string shows as nothing after the "=". With
        // no entries the result is "<Name()>".
        out += e.value ? *e.value : std::string("N/A");
    }
    out += ")>";
    return out;
}

std::string makeReprStr(std::string_view className, std::initializer_list<ReprEntry> entries) {
    return makeReprStr(className, std::vector<ReprEntry>(entries));
}

}  // namespace altrix
