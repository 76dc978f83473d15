#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "utils/countdownTimer.h"
#include "utils/text.h"
#include "tests/support/testSeed.h"

namespace altrix {
namespace {

TEST(IsStringCjk, DetectsIdeographsAndHangulSyllables) {
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"latin digits punctuation", "Raven Navy Issue, 1600mm (T2)! #42", false},
        {"hangul among latin", "abc\xEA\xB0\x80xyz", true},  // U+AC00
        {"last hangul syllable", "\xED\x9E\xAF", true},       // U+D7AF
        {"hangul jamo is not a syllable", "\xE1\x84\x80", false},  // U+1100
        {"unified ideograph", "\xE6\xB5\xB7", true},          // U+6D77
        {"first unified ideograph", "\xE4\xB8\x80", true},    // U+4E00
        {"just below unified", "\xE4\xB7\xBF", false},        // U+4DFF (hexagram symbol)
        {"extension A", "\xE3\x90\x80", true},                // U+3400
        {"extension B", "x\xF0\xA0\x80\x80", true},           // U+20000
        {"between B and C", "\xF0\xAA\x9B\xA0", false},       // U+2A6E0
        {"extension E last", "\xF0\xAC\xBA\xAF", true},       // U+2CEAF
        {"compatibility ideograph", "\xEF\xA4\x80", true},    // U+F900
        {"compatibility supplement", "\xF0\xAF\xA0\x80", true},  // U+2F800
        {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", false},
        {"hiragana only", "\xE3\x81\x82", false},             // U+3042, not an ideograph
        {"malformed bytes", "\xFF\xFE\xE4\xB8", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isStringCjk(c.text), c.expected) << c.name;
}

TEST(Utf8Text, CountsAndCutsByCharacterAndTrimsAsciiBlanks) {
    struct Case {
        std::string text;
        std::size_t length;
        std::size_t cut;
        std::string prefix;
    };
    const std::vector<Case> cases{
        {"", 0, 2, ""},
        {"Rifter", 6, 3, "Rif"},
        {"na\xc3\xafve", 5, 3, "na\xc3\xaf"},            // a two-byte letter stays whole
        {"\xe6\x95\x91\xe6\x8f\xb4", 2, 1, "\xe6\x95\x91"},  // three-byte ideographs
        {"ab", 2, 5, "ab"},                                  // shorter than the cut
    };
    for (const auto& c : cases) {
        EXPECT_EQ(altrix::utf8Length(c.text), c.length) << c.text;
        EXPECT_EQ(altrix::utf8Prefix(c.text, c.cut), c.prefix) << c.text;
    }
    EXPECT_EQ(altrix::trimmed(" \t\n re: a \r\v\f"), "re: a");
    EXPECT_EQ(altrix::trimmed("   "), "");
    EXPECT_EQ(altrix::lowercase("MWD Ёж ΣΑ Straße 10MN 救"), "mwd ёж σα straße 10mn 救");
    EXPECT_EQ(altrix::trimmed("\xe3\x80\x80x"), "\xe3\x80\x80x");  // the ideographic space is not ASCII
}

TEST(Windows1252, EachByteIsItsCharacterOrNone) {
    const auto characters = windows1252Characters("a\x80\x92\x9c\x9f\xa0\xe9\xff");
    ASSERT_TRUE(characters);
    EXPECT_EQ(*characters, (std::u32string{U'a', 0x20AC, 0x2019, 0x0153, 0x0178, 0xA0, 0xE9, 0xFF}));
    // The five bytes that stand for nothing in Windows-1252.
    for (const char* byte : {"\x81", "\x8d", "\x8f", "\x90", "\x9d"}) EXPECT_FALSE(windows1252Characters(byte)) << byte;
}

// Western text in Windows-1252 reads as such; the bytes of Central European, Baltic, Turkish and
// Cyrillic text, read in Windows-1252 too, do not (a sign inside a word, letters of no one
// language in one word, a byte that stands for nothing).
TEST(Windows1252, WesternTextIsToldFromOtherCodePagesBytes) {
    const struct {
        const char* bytes;
        const char* what;  // as Windows-1252 reads it
        bool western;
    } cases[] = {
        {"\xd1o\xf1o espa\xf1ol", "Ñoño español", true},
        {"Bj\xf6rk Gu\xf0mundsd\xf3ttir", "Björk Guðmundsdóttir", true},
        {"Zo\xeb Bront\xeb, S\xf8ren \xc5sa", "Zoë Brontë, Søren Åsa", true},
        {"\x8cUVRE d\x92" "Artagnan \xbfQu\xe9? \xab" "100 \x80\xbb", "ŒUVRE d’Artagnan ¿Qué? «100 €»", true},
        {"Paral\xb7lel", "Paral·lel", true},
        {"STRA\xdf" "E M\xdc" "LLER", "STRAßE MÜLLER", true},
        {"plain", "plain", true},
        {"Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9", "Za¿ó³æ gêœl¹ (Polish, Windows-1250)", false},
        {"\xa3\xf3" "d\x9f", "£ódŸ (Polish, Windows-1250)", false},
        {"\xc1rv\xedzt\xfbr\xf5", "Árvíztûrõ (Hungarian, ISO-8859-2)", false},
        {"P\xf8\xedli\x9a", "Pøíliš (Czech, Windows-1250)", false},
        {"\xd0or\xf0" "e \x8a\xe6" "epanovi\xe6", "Ðorðe Šæepanoviæ (Croatian, Windows-1250)", false},
        {"J\xe2nis B\xe7rzi\xf2\xf0", "Jânis Bçrziòð (Latvian, ISO-8859-13)", false},
        {"\xddstanbul \xc7" "a\xf0layan", "Ýstanbul Çaðlayan (Turkish, ISO-8859-9)", false},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "Ïðèâåò (Russian, Windows-1251)", false},
        {"ab\x81", "a byte that stands for nothing", false},
    };
    for (const auto& c : cases) EXPECT_EQ(readsAsWesternText(c.bytes), c.western) << c.what;
}

TEST(SequentialRep, AppliesReplacementsInOrder) {
    EXPECT_EQ(sequential_rep("a<br>b<br/>c", {"<br/?>", "\n"}), "a\nb\nc");
    // The second pattern sees the text the first one produced.
    EXPECT_EQ(sequential_rep("cat", {"c", "b", "bat", "rat"}), "rat");
    // Replacements refer to groups.
    EXPECT_EQ(sequential_rep("x <a href=1>link</a> y", {"<( *)a(.*?)>(?<inside>.*?)<( *)/( *)a( *)>", "$+{inside}"}),
              "x link y");
    EXPECT_EQ(sequential_rep("John Smith", {"(\\w+) (\\w+)", "\\2, $1"}), "Smith, John");
}

TEST(SequentialRep, LeavesTextUnchangedOnOddArgumentsOrEmptyText) {
    EXPECT_EQ(sequential_rep("aaa", {"a", "b", "c"}), "aaa");
    EXPECT_EQ(sequential_rep("", {"^$", "filled"}), "");
    EXPECT_EQ(sequential_rep("aaa", std::vector<std::string>{}), "aaa");
}

TEST(ReplaceLtGt, UnescapesAngleBrackets) {
    EXPECT_EQ(replace_ltgt("&lt;b&gt;bold&lt;/b&gt;"), "<b>bold</b>");
    EXPECT_EQ(replace_ltgt("no entities & co"), "no entities & co");
    EXPECT_EQ(replace_ltgt("&amp;lt;"), "&amp;lt;");
    EXPECT_EQ(replace_ltgt(""), "");
}

TEST(MakeReprStr, FormatsLabelsValuesAndMissingFields) {
    EXPECT_EQ(makeReprStr("CycleInfo", {{"activeTime", 5000}, {"inactiveTime", 0.0}, {"quantity", 2.5},
                                        {"isInactivityReload", false}}),
              "<CycleInfo(activeTime=5000, inactiveTime=0.0, quantity=2.5, isInactivityReload=false)>");
    // A field the object lacks shows as N/A, whether given as no value or an empty optional.
    EXPECT_EQ(makeReprStr("Desc", {{"itemID", 587}, {"chargeID", std::nullopt},
                                   {"state", std::optional<int>{}}, {"name", "Rifter"}}),
              "<Desc(itemID=587, chargeID=N/A, state=N/A, name=Rifter)>");
    EXPECT_EQ(makeReprStr("Empty"), "<Empty()>");
    EXPECT_EQ(makeReprStr("Opt", {{"amount", std::optional<double>{1.25}}}), "<Opt(amount=1.25)>");
}

TEST(ExactNumberText, WritesTheStoredValueWithItsDigitsInPlace) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {123456789012.125, "123456789012.125"},
        {1067000, "1067000"},
        {1e6, "1000000"},
        {999999.5, "999999.5"},
        {1.07, "1.07"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {0, "0"},
        {9007199254740993.0, "9007199254740992"},
        {1e20, "100000000000000000000"},
        {0.000125, "0.000125"},
        {1e-6, "0.000001"},
        {1e21, "1e+21"},
        {5e-7, "5e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) EXPECT_EQ(exactNumberText(c.value), c.text) << c.text;
}

// The significant digits of a number's text in the exponent form: without sign, point and
// exponent, and without zeros at either end.
std::string significantDigits(const std::string& text) {
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
        if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// Whatever the value, its text reads back to exactly that value, with no digit more than that
// takes, and uses the exponent form only outside the range where the digits stay in place.
TEST(ExactNumberText, ReadsBackExactlyAndNoShorterTextDoes) {
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<double> decade(-12, 25);
    for (int n = 0; n < 20000; ++n) {
        double value = 0;
        switch (kind(random)) {
            case 0: {  // any finite double
                const std::uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
                if (!std::isfinite(value)) value = 1.5;
                break;
            }
            case 1:  // any magnitude around the range, either sign
                value = std::pow(10.0, decade(random)) * (random() % 2 ? 1 : -1);
                break;
            case 2:  // whole numbers up to 2^53
                value = static_cast<double>(random() >> 11);
                break;
            default:  // a typed value: a few decimals
                value = static_cast<double>(static_cast<std::int64_t>(random() % 100000000000) - 50000000000) / 1000.0;
        }
        const std::string text = exactNumberText(value);
        SCOPED_TRACE(text);
        double back = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_TRUE(error == std::errc() && end == text.data() + text.size()) << "unreadable";
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << "reads back as " << back;
        const double magnitude = std::fabs(value);
        const bool inPlace = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
        EXPECT_EQ(text.find('e') == std::string::npos, inPlace);
        // No shorter text reads back: in place, one decimal fewer; in the exponent form, one
        // significant digit fewer. (A whole number in place has no digit to spare.)
        char fewer[512] = "";
        if (const auto point = text.find('.'); inPlace && point != std::string::npos)
            std::snprintf(fewer, sizeof fewer, "%.*f", static_cast<int>(text.size() - point - 2), value);
        else if (const std::string digits = significantDigits(text); !inPlace && digits.size() > 1)
            std::snprintf(fewer, sizeof fewer, "%.*e", static_cast<int>(digits.size()) - 2, value);
        if (*fewer) EXPECT_NE(std::strtod(fewer, nullptr), value) << fewer << " reads back too";
    }
}

TEST(CountdownTimer, RemainderNeverBelowZero) {
    const auto now = CountdownTimer::Clock::now();
    const CountdownTimer expired(1.0, now - std::chrono::seconds(2));
    EXPECT_EQ(expired.remainder(now), 0.0);
    EXPECT_NEAR(expired.elapsed(now), 2.0, 1e-9);
    const CountdownTimer running(5.0, now - std::chrono::seconds(2));
    EXPECT_NEAR(running.remainder(now), 3.0, 1e-9);
    // Created two seconds ago, read with the real clock.
    EXPECT_EQ(CountdownTimer(1.0, CountdownTimer::Clock::now() - std::chrono::seconds(2)).remainder(), 0.0);
}

}  // namespace
}  // namespace altrix
