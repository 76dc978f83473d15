#include "service/port/text.h"

#include <gtest/gtest.h>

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
        std::size_t broken;
    } cases[] = {
        {"plain", "plain", 0, 0},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", 3, 0},
        {"a\xff" "b", "a" + fffd + "b", 0, 1},
        {"Caf\xc3\xa9 \xe2\x82", "Caf\xc3\xa9 " + fffd, 1, 1},    // cut at the end
        {"\xe2\x82x", fffd + "x", 0, 1},                           // cut before an ASCII byte
        {"\xc0\xaf", fffd + fffd, 0, 2},                           // over-long "/"
        {"\xed\xa0\x80", fffd + fffd + fffd, 0, 3},                // a surrogate
        {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd, 0, 4},    // beyond U+10FFFF
        {"Caf\xe9 cr\xe8me", "Caf" + fffd + " cr" + fffd + "me", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(repairUtf8(c.text), c.repaired);
        EXPECT_EQ(isValidUtf8(c.text), c.broken == 0);
        EXPECT_TRUE(isValidUtf8(repairUtf8(c.text)));
        const auto reading = readUtf8(c.text);
        EXPECT_EQ(reading.multiByte, c.multiByte);
        EXPECT_EQ(reading.broken, c.broken);
    }
}

}  // namespace
}  // namespace altrix::service::port
