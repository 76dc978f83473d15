#include "service/port/text.h"

#include <gtest/gtest.h>

namespace altrix::service::port {
namespace {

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

TEST(PortText, CountsAreHeldAtTheBound) {
    EXPECT_EQ(readCount("0"), 0);
    EXPECT_EQ(readCount("0042"), 42);
    EXPECT_EQ(readCount("999999999"), 999999999);
    EXPECT_EQ(readCount("1000000000"), kMaxCount);
    EXPECT_EQ(readCount("99999999999999999999999999999999999"), kMaxCount);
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

}  // namespace
}  // namespace altrix::service::port
