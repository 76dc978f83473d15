/*
 * Byte-level helpers for UTF-8 text, written as free functions that keep no state between calls.
 * The scanners at the bottom of the stack look at one position and return a length in bytes, 0 for
 * no match, and the loops above them advance by that length. Counting, validating, repairing and
 * stripping of control characters share one such scanner, which never returns less than one byte,
 * so those loops end on broken input too. Functions that return a view point into the caller's
 * text, which must outlive the result.
 */
#include "service/port/text.h"

#include <algorithm>
#include <iterator>

namespace altrix::service::port {

namespace {

// The length of a hard line break at `i` (line feed, carriage return or the pair, vertical tab,
// form feed, file/group/record separator), or 0.
std::size_t hardBreakAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The pair is taken as one break of two bytes: "a\r\nb" gives two lines, where two breaks of
    // one byte would put an empty line between them.
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    return c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e ? 1 : 0;
}

// The length of a Unicode line break at `i` (U+0085 next line, U+2028 line separator, U+2029
// paragraph separator), or 0.
std::size_t unicodeBreakAt(std::string_view text, std::size_t i) {
    // A position past the end reads as 0, which matches no byte tested below, so a sequence cut
    // off by the end of the text is no break.
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    if (byte(i) == 0xc2 && byte(i + 1) == 0x85) return 2;
    if (byte(i) == 0xe2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9)) return 3;
    return 0;
}

}  // namespace

// One pass: `start` marks the first byte of the current line, and each break copies out what lies
// between. Empty lines in the middle are kept, so "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t n = text.size();
    // The line being read began with "[" and has no "]" yet: a bracketed header.
    bool openBracket = false;
    bool lineBegun = false;
    // The next "]" and the next hard break at or after a position, found once and kept until passed.
    std::size_t nextClose = 0;
    std::size_t nextHardBreak = 0;
    // Both positions are searched again only once `i` has passed them, so a header with many
    // Unicode breaks is not rescanned for each one. The starting 0 counts as passed, because an
    // open bracket means `i` is at least 1. A "]" or hard break that is not found is held as `n`;
    // with no "]" the comparison is false and the line is split.
    auto insideBrackets = [&](std::size_t i) {
        if (!openBracket) return false;
        if (nextClose < i) nextClose = std::min(text.find(']', i), n);
        if (nextHardBreak < i) {
            nextHardBreak = i;
            while (nextHardBreak < n && !hardBreakAt(text, nextHardBreak)) ++nextHardBreak;
        }
        return nextClose < nextHardBreak;
    };
    for (std::size_t i = 0; i < n;) {
        std::size_t length = hardBreakAt(text, i);
        // The assignment inside the condition matters: when the Unicode break is not inside
        // brackets, `length` keeps its size and the split below uses it.
        if (!length && (length = unicodeBreakAt(text, i)) && insideBrackets(i)) {
            i += length;  // kept in the header's name, where the name reader removes it
            continue;
        }
        if (length) {
            lines.emplace_back(text.substr(start, i - start));
            start = i + length;
            i = start;
            openBracket = lineBegun = false;
            continue;
        }
        // Leading white space does not begin the line, so an indented "[" still opens a header,
        // while a "[" after other text does not.
        if (!lineBegun && !isSpace(text[i])) {
            lineBegun = true;
            openBracket = text[i] == '[';
        } else if (text[i] == ']') {
            openBracket = false;
        }
        ++i;
    }
    // Text after the last break is a line of its own; after a final break `start` equals `n` and
    // nothing is added.
    if (start < n) lines.emplace_back(text.substr(start));
    return lines;
}

std::string_view stripByteOrderMark(std::string_view text) {
    static constexpr std::string_view kMark = "\xef\xbb\xbf";
    return text.starts_with(kMark) ? text.substr(kMark.size()) : text;
}

bool isSpace(char c) {
    // A fixed ASCII set that does not depend on the locale. It takes in 0x1f, which is white space
    // here but does not break a line.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
           (static_cast<unsigned char>(c) >= 0x1c && static_cast<unsigned char>(c) <= 0x1f);
}

std::string_view trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    // When all is blank both ends meet and the view is empty.
    return text.substr(b, e - b);
}

bool isBlank(std::string_view text) { return trim(text).empty(); }

namespace {
// The length of the white space at `i`: a blank, a tab or another ASCII space, or a Unicode
// space: no-break (U+00A0, U+2007 figure, U+202F narrow no-break), U+1680 ogham, U+2000 to
// U+200A (en, em, thin, hair and the like), U+205F medium mathematical, U+3000 ideographic, and
// the invisible ones a copied text may hold between words (U+180E Mongolian vowel separator,
// U+200B zero-width space, U+2060 word joiner, U+FEFF zero-width no-break space); 0 for anything
// else.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i) {
    if (isSpace(text[i])) return 1;
    const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    if (byte(i) == 0xc2 && byte(i + 1) == 0xa0) return 2;
    const unsigned a = byte(i), b = byte(i + 1), c = byte(i + 2);
    const bool space = (a == 0xe1 && b == 0x9a && c == 0x80) ||                          // U+1680
                       (a == 0xe1 && b == 0xa0 && c == 0x8e) ||                          // U+180E
                       (a == 0xe2 && b == 0x80 && ((c >= 0x80 && c <= 0x8b) || c == 0xaf)) ||  // U+2000-U+200B, U+202F
                       (a == 0xe2 && b == 0x81 && (c == 0x9f || c == 0xa0)) ||           // U+205F, U+2060
                       (a == 0xe3 && b == 0x80 && c == 0x80) ||                          // U+3000
                       (a == 0xef && b == 0xbb && c == 0xbf);                            // U+FEFF
    return space ? 3 : 0;
}
}  // namespace

// The first and last byte are dropped without a look at them, so the line must already be trimmed
// and end with its bracket. A line of fewer than two bytes gives an empty name.
std::string bracketedName(std::string_view line) {
    return line.size() < 2 ? std::string() : singleSpaced(line.substr(1, line.size() - 2));
}

std::string singleSpaced(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool spaceBefore = false;
    for (std::size_t i = 0; i < text.size();) {
        if (const auto length = whiteSpaceAt(text, i)) {
            spaceBefore = true;
            i += length;
            continue;
        }
        // The blank is written only when another character follows, so a trailing run leaves
        // nothing, and the test for empty output drops a leading one.
        if (spaceBefore && !out.empty()) out += ' ';
        spaceBefore = false;
        out += text[i++];
    }
    return out;
}

std::string firstNonBlankLine(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        auto t = trim(line);
        if (!t.empty()) return std::string(t);
    }
    return {};
}

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
}  // namespace

// Counts the bytes that are not continuation bytes, plus the first byte whatever it is; a two-byte
// letter between two ASCII ones makes 3.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i == 0 || !isContinuation(text[i])) ++n;
    return n;
}

std::string_view firstCharacters(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && isContinuation(text[i])) continue;
        // The cut falls where character number `count` + 1 begins, so no character is split: with
        // `count` 2, one ASCII and one two-byte letter are kept, three bytes. A count of 0 gives
        // an empty view.
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

std::size_t controlCharacterAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return 1;
    // U+0080 to U+009F are written 0xC2 0x80 to 0xC2 0x9F.
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9f &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80)
        return 2;
    // U+0085 has been caught by the range above, so this adds the line and paragraph separators,
    // three bytes each.
    return unicodeBreakAt(text, i);
}

// The dots come on top of `keep`: a limit of 10 with `keep` 7 turns 11 characters into 10, so
// `keep` has to be at least three below the limit for the result to stay within it.
std::string shortened(std::string_view text, std::size_t limit, std::size_t keep) {
    if (characterCount(text) <= limit) return std::string(text);
    return std::string(firstCharacters(text, keep)) + "...";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

std::optional<std::int64_t> readCount(std::string_view digits) {
    if (!allDigits(digits)) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Returning here also prevents overflow: `value` is below the bound before each step, so
        // it never exceeds 9,999,999,999. The digits left unread were already checked above.
        if (value >= kMaxCount) return kMaxCount;
    }
    return value;
}

// Each input character is looked at once, so the "&" of an entity written here is not escaped
// again. Quotes pass through unchanged.
std::string escapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string unescapeMarkup(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            bool replaced = false;
            for (const auto& [entity, character] : kEntities) {
                if (text.substr(i, entity.size()) == entity) {
                    out += character;
                    // The loop adds the last step itself. Moving past the whole entity keeps the
                    // character just written from starting another one.
                    i += entity.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (replaced) continue;
        }
        out += text[i];
    }
    return out;
}

namespace {

// The UTF-8 sequence at `i`: its length when well-formed; else the length of its broken part,
// the longest start of a well-formed sequence there (at least one byte), which is replaced by
// one U+FFFD.
struct Sequence {
    std::size_t length = 1;
    bool wellFormed = true;
};

// The lead byte sets the length and the range allowed for the second byte; `k` then counts the
// bytes that fit. E2 82 followed by "A" gives length 2, not well-formed, and the "A" is read
// afresh by the next call.
Sequence utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {1, true};
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // over-long
        if (lead == 0xed) high = 0x9f;  // surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // over-long
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        // A continuation byte, C0 or C1 (which could only start over-long forms), or anything
        // above F4: none can begin a character.
        return {1, false};
    }
    std::size_t k = 1;
    for (; k < length && i + k < text.size(); ++k) {
        const unsigned char b = byte(i + k);
        // Only the second byte has the narrowed range. ED A0 80, a surrogate, stops here at once,
        // so its three bytes become three broken parts.
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf)) break;
    }
    return {k, k == length};
}

}  // namespace

Utf8Reading readUtf8(std::string_view text) {
    Utf8Reading reading;
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = utf8SequenceAt(text, i);
        if (!sequence.wellFormed)
            ++reading.broken;
        else if (sequence.length > 1) {
            ++reading.multiByte;
            // Lead bytes C2 and C3 cover exactly U+0080 to U+00FF. These characters are counted in
            // `multiByte` as well.
            if (sequence.length == 2 && static_cast<unsigned char>(text[i]) <= 0xc3) ++reading.latin1;
        }
        i += sequence.length;
    }
    return reading;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = utf8SequenceAt(text, i);
        if (!sequence.wellFormed) return false;
        i += sequence.length;
    }
    return true;
}

bool isSingleByteLatinCharset(std::string_view charset) {
    static constexpr std::string_view kLatin[] = {
        "ISO-8859-1",   "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-9",
        "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "ISO-8859-16",
        "WINDOWS-1250", "WINDOWS-1252", "WINDOWS-1254", "WINDOWS-1257", "WINDOWS-1258",
        "IBM850",       "IBM852",       "MAC-CENTRALEUROPE", "MACINTOSH", "VISCII",
    };
    std::string upper(charset);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The whole name must match, and the list is in capitals because the name has been raised to
    // them; only ASCII letters are changed.
    return std::find(std::begin(kLatin), std::end(kLatin), upper) != std::end(kLatin);
}

// Well-formed sequences are copied whole. The result can be longer than the text, since a single
// broken byte becomes three.
std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto sequence = utf8SequenceAt(text, i);
        if (sequence.wellFormed)
            out.append(text.substr(i, sequence.length));
        else
            out += "\xef\xbf\xbd";
        i += sequence.length;
    }
    return out;
}

std::pair<std::string, std::size_t> withoutControlCharacters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t removed = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The broken case has to be tested first: in C2 0A the C2 becomes U+FFFD and the line feed
        // is then removed as one control. An ordinary character gives a control length of 0, which
        // no sequence length equals. `removed` counts characters, not bytes.
        const auto sequence = utf8SequenceAt(text, i);
        if (!sequence.wellFormed)
            kept += "\xef\xbf\xbd";
        else if (controlCharacterAt(text, i) == sequence.length)
            ++removed;
        else
            kept.append(text.substr(i, sequence.length));
        i += sequence.length;
    }
    return {std::move(kept), removed};
}

// Works on the text, so a number of any length cannot overflow. The last digit is always left:
// "007" gives "7" and "000" gives "0"; an empty text stays empty.
std::string referenceKey(std::string_view digits) {
    std::size_t i = 0;
    while (i + 1 < digits.size() && digits[i] == '0') ++i;
    return std::string(digits.substr(i));
}

}  // namespace altrix::service::port
