#pragma once
// Small text helpers shared by the fit readers: line splitting, trimming and bounded number
// reading. Texts are UTF-8; anything else passes through byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::service::port {

// The largest count (amount of drones, fighters, cargo) a reader keeps; larger counts and
// sums of counts are held at this bound.
inline constexpr std::int64_t kMaxCount = 1'000'000'000;

// Splits at every line break: line feed, carriage return, the pair, vertical tab, form feed,
// the file/group/record separators and the Unicode next-line, line and paragraph separators.
// A final break does not start another line. The Unicode breaks inside the brackets of a header
// (a line beginning with "[" whose "]" follows before the next break of another kind) do not
// split it: they are part of the fit name there, which the name reader removes and notes.
std::vector<std::string> splitLines(std::string_view text);

// The text without a leading UTF-8 byte-order mark (texts saved by some editors begin with one).
std::string_view stripByteOrderMark(std::string_view text);

bool isSpace(char c);
std::string_view trim(std::string_view text);
bool isBlank(std::string_view text);
// The text as a name in the game is spelt: trimmed, and each run of white space (blanks, tabs,
// no-break, ideographic, en, thin, zero-width and the other Unicode spaces) one blank.
// "[ Empty\tLow  slot ]" reads as "[Empty Low slot]" this way.
std::string singleSpaced(std::string_view text);
// The name inside a bracketed line ("[ Rifter ]": "Rifter"), single-spaced.
std::string bracketedName(std::string_view line);

// The first line that is not blank, trimmed; empty when every line is blank.
std::string firstNonBlankLine(const std::vector<std::string>& lines);

// Reads a run of ASCII digits as a count, held at kMaxCount; none for an empty or non-digit text.
std::optional<std::int64_t> readCount(std::string_view digits);

// Digits without their leading zeros ("0" for zeros only): the key under which a reference
// number of any length is kept.
std::string referenceKey(std::string_view digits);

// The number of characters (code points) of a UTF-8 text, and the text cut to its first
// `count` characters; bytes that are no UTF-8 count one each.
std::size_t characterCount(std::string_view text);
std::string_view firstCharacters(std::string_view text, std::size_t count);
// The text cut to `keep` characters followed by "..." when it has more than `limit` characters.
std::string shortened(std::string_view text, std::size_t limit, std::size_t keep);

// The length in bytes of the control character at `i` (U+0000 to U+001F, U+007F, U+0080 to
// U+009F: line breaks, tabs, NUL and the like; and the Unicode line and paragraph separators,
// which break a line as they do), or 0.
std::size_t controlCharacterAt(std::string_view text, std::size_t i);
// The text read as UTF-8 without its control characters (those above, each a whole character:
// a byte 0xC2 before another control does not make U+0080 to U+009F with the byte after it),
// and how many it had. Each broken part of the text (see repairUtf8) becomes U+FFFD, so that the
// bytes around a control that is removed cannot join into a character of their own.
std::pair<std::string, std::size_t> withoutControlCharacters(std::string_view text);

bool isDigit(char c);
bool allDigits(std::string_view text);

// The text with "&", "<" and ">" written as "&amp;", "&lt;" and "&gt;": a name or note put
// into markup (a chat link's text, an XML description) that reads back as written.
std::string escapeMarkup(std::string_view text);
// The reverse, in one pass: "&amp;", "&lt;" and "&gt;" become the characters they stand for;
// every other "&" stays as it is. "&amp;lt;" gives "&lt;", not "<".
std::string unescapeMarkup(std::string_view text);

// Whether the text is well-formed UTF-8 (no stray continuation byte, no cut or over-long
// sequence, no surrogate, nothing beyond U+10FFFF).
bool isValidUtf8(std::string_view text);
// The text with each broken part replaced by U+FFFD (a broken part: a byte that starts no
// UTF-8 sequence, or the start of one that is cut or goes wrong); well-formed text is returned
// unchanged.
std::string repairUtf8(std::string_view text);
// How a text reads as UTF-8: its well-formed characters of more than one byte, those of them
// from U+0080 to U+00FF (the accented letters and signs of Latin-1), and its broken parts.
struct Utf8Reading {
    std::size_t multiByte = 0;
    std::size_t latin1 = 0;
    std::size_t broken = 0;
};
Utf8Reading readUtf8(std::string_view text);

// Whether the character set (as the encoding detector names it, in any letter case) is one of
// the single-byte code pages of the Latin script: the ISO-8859 Latin ones, the Windows,
// DOS and Mac code pages of Western, Central European, Baltic, Turkish and Vietnamese text.
bool isSingleByteLatinCharset(std::string_view charset);

}  // namespace altrix::service::port
