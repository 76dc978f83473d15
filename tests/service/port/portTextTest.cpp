#include "service/port/text.h"

#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace altrix::service::port {
namespace {
// The readers' bound as a figure, not as the readers' own constant: a changed bound fails here.
constexpr std::int64_t kLargestCount = 1'000'000'000;

TEST(PortText, SplitLinesBreaksAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\rc", {"a", "b", "c"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\vb\fc\x1c" "d\x1d" "e\x1e" "f", {"a", "b", "c", "d", "e", "f"}},
        {"a\xc2\x85" "b", {"a", "b"}},            // next line
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9" "c", {"a", "b", "c"}},  // line and paragraph separators
        {"caf\xc3\xa9\xe2\x80\xa6", {"caf\xc3\xa9\xe2\x80\xa6"}},  // other UTF-8 stays whole
        {"a\xe2\x80", {"a\xe2\x80"}},              // a cut-off sequence is not a break
        // Inside a header's brackets the Unicode breaks belong to the name; other breaks still cut.
        {"[Rifter, A\xe2\x80\xa8" "B]\nx", {"[Rifter, A\xe2\x80\xa8" "B]", "x"}},
        {" [Rifter, A\xc2\x85" "B\xe2\x80\xa9" "C]", {" [Rifter, A\xc2\x85" "B\xe2\x80\xa9" "C]"}},
        {"[Rifter, A]\xe2\x80\xa8[Empty Low slot]", {"[Rifter, A]", "[Empty Low slot]"}},
        {"[Rifter, A\xe2\x80\xa8" "B\n]", {"[Rifter, A", "B", "]"}},
        {"x [A\xe2\x80\xa8" "B]", {"x [A", "B]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(PortText, TrimAndFirstNonBlankLine) {
    EXPECT_EQ(trim("  \t a b \r\n"), "a b");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(firstNonBlankLine({"", "   ", "  [Rifter, x] ", "y"}), "[Rifter, x]");
    EXPECT_EQ(firstNonBlankLine({" ", "\t"}), "");
    EXPECT_EQ(firstNonBlankLine({}), "");
}

// Names inside brackets are read as the game spells them: trimmed, each run of blanks, tabs and
// no-break spaces one blank; other characters, other UTF-8 among them, stay as they are.
TEST(PortText, SingleSpacedNames) {
    const struct {
        std::string text;
        std::string spelt;
    } cases[] = {
        {"Empty Low slot", "Empty Low slot"},
        {"  Empty Low slot \t", "Empty Low slot"},
        {"Empty\tLow \t slot", "Empty Low slot"},
        {"Empty\xc2\xa0Low\xc2\xa0\xc2\xa0slot\xc2\xa0", "Empty Low slot"},  // no-break spaces
        {"\xe2\x80\xaf" "Empty\xe2\x80\x87Low slot", "Empty Low slot"},     // narrow and figure spaces
        {"Empty\xe3\x80\x80Low\xe2\x80\x82slot", "Empty Low slot"},         // ideographic and en spaces
        {"Empty\xe2\x80\x89Low\xe2\x80\x8bslot", "Empty Low slot"},         // thin and zero-width spaces
        {"\xe1\x9a\x80" "Empty\xe2\x80\x80\xe2\x80\x8a" "Low\xe2\x81\x9fslot\xe3\x80\x80",
         "Empty Low slot"},                                                 // ogham, en quad, hair, medium
        {"Empty\xe2\x81\xa0Low\xef\xbb\xbfslot\xe1\xa0\x8e", "Empty Low slot"},  // joiners and the like
        {"caf\xc3\xa9\xe2\x80\x8c" "x\xe2\x80\x90y", "caf\xc3\xa9\xe2\x80\x8c" "x\xe2\x80\x90y"},  // no spaces
        {"caf\xc3\xa9 \xc2\xa1", "caf\xc3\xa9 \xc2\xa1"},                   // other two-byte characters stay
        {"\xc2", "\xc2"},                                                  // a cut-off sequence stays
        {" \xc2\xa0\t", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(singleSpaced(c.text), c.spelt) << testing::PrintToString(c.text);
}

TEST(PortText, CountsAreHeldAtTheBound) {
    EXPECT_EQ(readCount("0"), 0);
    EXPECT_EQ(readCount("0042"), 42);
    EXPECT_EQ(readCount("999999999"), 999999999);
    EXPECT_EQ(readCount("1000000000"), kLargestCount);
    EXPECT_EQ(readCount("99999999999999999999999999999999999"), kLargestCount);
    EXPECT_EQ(readCount(""), std::nullopt);
    EXPECT_EQ(readCount("12a"), std::nullopt);
    EXPECT_EQ(readCount("-1"), std::nullopt);
}

TEST(PortText, ReferenceKeysIgnoreLeadingZeros) {
    EXPECT_EQ(referenceKey("1"), "1");
    EXPECT_EQ(referenceKey("001"), "1");
    EXPECT_EQ(referenceKey("000"), "0");
    EXPECT_EQ(referenceKey("123456789012345678901234567890"), "123456789012345678901234567890");
}

// Markup escaping: each of "&", "<" and ">" is written as its reference and each reference
// read back once; a bare "&" stays.
TEST(PortText, MarkupIsEscapedAndReadOnce) {
    const struct {
        std::string text;
        std::string escaped;
    } cases[] = {
        {"5 < 6 > 4", "5 &lt; 6 &gt; 4"},
        {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
        {"Tom & Jerry", "Tom &amp; Jerry"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeMarkup(c.text), c.escaped);
        EXPECT_EQ(unescapeMarkup(c.escaped), c.text);
    }
    EXPECT_EQ(unescapeMarkup("Tom & Jerry &quot;&am"), "Tom & Jerry &quot;&am");
}

// Broken UTF-8: each broken part (a stray byte, a sequence cut short, an over-long form, a
// surrogate) is one U+FFFD; well-formed text is kept.
TEST(PortText, BrokenUtf8IsRepaired) {
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        std::string text;
        std::string repaired;
        std::size_t multiByte;
        std::size_t latin1;
        std::size_t broken;
    } cases[] = {
        {"plain", "plain", 0, 0, 0},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", 3, 1, 0},
        {"a\xff" "b", "a" + fffd + "b", 0, 0, 1},
        {"Caf\xc3\xa9 \xe2\x82", "Caf\xc3\xa9 " + fffd, 1, 1, 1},    // cut at the end
        {"\xe2\x82x", fffd + "x", 0, 0, 1},                           // cut before an ASCII byte
        {"\xc0\xaf", fffd + fffd, 0, 0, 2},                           // over-long "/"
        {"\xed\xa0\x80", fffd + fffd + fffd, 0, 0, 3},                // a surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd, 0, 0, 4},    // beyond U+10FFFF
        {"Caf\xe9 cr\xe8me", "Caf" + fffd + " cr" + fffd + "me", 0, 0, 2},
        {"\xc2\xa0\xc4\x80\xc9\x92", "\xc2\xa0\xc4\x80\xc9\x92", 3, 1, 0},  // U+00A0, U+0100, U+0252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(repairUtf8(c.text), c.repaired);
        EXPECT_EQ(isValidUtf8(c.text), c.broken == 0);
        EXPECT_TRUE(isValidUtf8(repairUtf8(c.text)));
        const auto reading = readUtf8(c.text);
        EXPECT_EQ(reading.multiByte, c.multiByte);
        EXPECT_EQ(reading.latin1, c.latin1);
        EXPECT_EQ(reading.broken, c.broken);
    }
}

// Control characters go after the text is read as UTF-8: C0 controls, DEL, C1 controls (U+0080
// to U+009F) and the line and paragraph separators, each counted; a broken part becomes U+FFFD,
// so that the bytes on either side of a control that goes never join into a character, such as
// 0xC2 and a continuation byte into U+009A.
TEST(PortText, ControlCharactersGoAfterDecoding) {
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        std::string text;
        std::string kept;
        std::size_t removed;
    } cases[] = {
        {"plain", "plain", 0},
        {"a\tb\xc2\x85" "c\xc3\xa9" + std::string(1, '\0') + "d", "abc\xc3\xa9" "d", 3},
        {"A\xc2\x01\x9a" "B", "A" + fffd + fffd + "B", 1},
        {"\xc2\x7f\x80", fffd + fffd, 1},
        {"\xe2\x80\x01\xa8", fffd + fffd, 1},   // no line separator made of the rest
        {"\xc2\x9a\xc2\x80\xc2\x9f\x7f", "", 4},
        {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9", 0},  // no controls: a no-break space, a sign
        {"L\xe2\x80\xa8S\xe2\x80\xa9P", "LSP", 2},
        {"\xff\x1b", fffd, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(withoutControlCharacters(c.text), (std::pair<std::string, std::size_t>{c.kept, c.removed}));
    }
}

// Any bytes: what is left is well-formed UTF-8 without a control character, and reading it again
// changes nothing.
TEST(PortText, TextWithoutControlCharactersHasNoneLeftForAnyBytes) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Pieces that reach the corners: lead bytes, continuation bytes, controls of one and two
    // bytes, the separators, well-formed characters, ASCII.
    const std::vector<std::string> pieces = {
        "\xc2", "\xc3", "\xe2", "\xe2\x80", "\xf0\x9f", "\x80", "\x85", "\x9a", "\x9f", "\xa0", "\xa8", "\xbf",
        std::string(1, '\0'), "\x01", "\t", "\n", "\x1b", "\x7f", "\xc2\x85", "\xc2\x9a", "\xe2\x80\xa8",
        "\xe2\x80\xa9", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x9a\x80", "a", "Z", " ", "\xff", "\xed\xa0"};
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = std::uniform_int_distribution<int>(0, 12)(random); n > 0; --n) text += pieces[piece(random)];
        const auto [kept, removed] = withoutControlCharacters(text);
        ASSERT_TRUE(isValidUtf8(kept)) << testing::PrintToString(text) << " seed " << seed;
        for (std::size_t i = 0; i < kept.size(); ++i)
            ASSERT_EQ(controlCharacterAt(kept, i), 0u) << testing::PrintToString(text) << " seed " << seed;
        ASSERT_EQ(withoutControlCharacters(kept), (std::pair<std::string, std::size_t>{kept, 0}))
            << testing::PrintToString(text) << " seed " << seed;
    }
}

}  // namespace
}  // namespace altrix::service::port
