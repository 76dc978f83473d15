/*
 * Checks the text form of mutated modules in both directions: numbers and attribute lists are
 * written out, three-line blocks are rendered and parsed, and item links are picked out of chat
 * markup. Rendering goes from a base item, a mutaplasmid and a map of attribute ID to value into
 * text, and parsing turns the lines back into the same three parts. The round-trip test joins both
 * halves, so the writer's prefixes and rounding must stay within what the parser accepts.
 */
#include "service/port/mutation.h"

#include "morvast/gamedata.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>

namespace altrix::service::port {
namespace {

// Attribute IDs, used as keys of the value maps; the text shows the attribute's name instead.
constexpr int kCapacitorNeed = 6;
constexpr int kSpeedFactor = 20;
constexpr int kDamageMultiplier = 64;

TEST(PortMutationValue, ValuesAreWrittenShortWithAboutSevenDigits) {
    struct Case {
        double value;
        const char* text;
    };
    // Seven significant digits are kept, not seven decimals: 123456789.0 becomes 123456800.0, with
    // zeros filling the rounded places. Whole numbers keep a ".0", and exponent form appears at
    // 1e-05 and at 1e16 while 0.0001 stays positional.
    const Case cases[] = {
        {2.5000001, "2.5"},       {1.2345671, "1.234567"}, {0.00001, "1e-05"},   {1.0, "1.0"},
        {0.925, "0.925"},         {1050.0, "1050.0"},      {0.0, "0.0"},         {-60.0, "-60.0"},
        {0.0001, "0.0001"},       {1.5e-05, "1.5e-05"},    {1e16, "1e+16"},      {123456789.0, "123456800.0"},
        {0.30000000000000004, "0.3"}, {-0.000012345678, "-1.234568e-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatMutationValue(c.value), c.text) << c.value;
}

class PortMutation : public test::PortGameDataTest {};

TEST_F(PortMutation, AttributeLineIsSortedByName) {
    // speedFactor is given first but written last, so neither input order nor ID order (6 before
    // 20) decides the result. 11234.5678 is cut to seven digits, 11234.57.
    EXPECT_EQ(renderMutantAttrs({{kSpeedFactor, -55.5}, {kMaxRange, 11234.5678}, {kCpu, 30.0}, {kCapacitorNeed, 5}}),
              "capacitorNeed 5.0, cpu 30.0, maxRange 11234.57, speedFactor -55.5");
    EXPECT_EQ(renderMutantAttrs({}), "");
    EXPECT_EQ(renderMutantAttrs({{987654, 1.0}, {kCpu, 2.0}}), "cpu 2.0");  // unknown attribute left out
}

TEST_F(PortMutation, BlockHasThreeLinesWithPrefixes) {
    auto base = fetchItem("Stasis Webifier II");
    auto mutaplasmid = fetchItem("Unstable Stasis Webifier Mutaplasmid");
    ASSERT_TRUE(base && mutaplasmid);
    // The first prefix goes before the base item's line only, the second before both lines that
    // follow.
    EXPECT_EQ(renderMutant(*base, *mutaplasmid, {{kCpu, 26.5}}, "[3] ", "  "),
              "[3] Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 26.5");
    EXPECT_EQ(renderMutant(*base, *mutaplasmid, {{kCpu, 26.5}}),
              "Stasis Webifier II\nUnstable Stasis Webifier Mutaplasmid\ncpu 26.5");
}

// A bad pair costs only itself: the pairs around it are still read, and a line with no usable pair
// gives an empty map rather than a failure.
TEST_F(PortMutation, AttributeLinePassesOverUnreadablePairs) {
    struct Case {
        const char* line;
        std::map<int, double> values;
    };
    const Case cases[] = {
        {"cpu 26.5, maxRange 12000", {{kCpu, 26.5}, {kMaxRange, 12000}}},
        {"cpu 26.5, maxRange", {{kCpu, 26.5}}},               // lone name
        {"cpu  26.5", {}},                                    // two blanks
        {"cpu 1e-05", {{kCpu, 1e-05}}},                       // exponent form
        {"cpu -.5", {{kCpu, -0.5}}},
        {"cpu abc, maxRange 1.5.5, speedFactor nan", {}},     // not numbers
        {"cpu inf, cpu 1e999", {}},                           // not finite
        {"noSuchAttribute 3, cpu 2", {{kCpu, 2}}},
        {"cpu 1, cpu 2", {{kCpu, 2}}},                        // later pair wins
        {"  damageMultiplier 1.02 ,cpu 3  ", {{kDamageMultiplier, 1.02}, {kCpu, 3}}},
        {"", {}},
        {",,,", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMutantAttrs(c.line), c.values) << c.line;
}

TEST_F(PortMutation, BlockReadingEndsAtTheFirstUnknownName) {
    // Only an empty list of lines gives no result at all. With at least one line a result comes
    // back, and its null pointers tell how far the reading got.
    EXPECT_FALSE(parseMutant({}).has_value());

    auto unknownBase = parseMutant({"No Such Module", "Unstable Stasis Webifier Mutaplasmid", "cpu 1"});
    ASSERT_TRUE(unknownBase);
    EXPECT_EQ(unknownBase->baseItem, nullptr);
    // The second line names a real mutaplasmid, yet it stays null because nothing after an unknown
    // base is taken.
    EXPECT_EQ(unknownBase->mutaplasmid, nullptr);
    EXPECT_TRUE(unknownBase->values.empty());

    auto baseOnly = parseMutant({"  Stasis Webifier II  "});
    ASSERT_TRUE(baseOnly && baseOnly->baseItem);
    EXPECT_EQ(baseOnly->baseItem->ID, 527);
    EXPECT_EQ(baseOnly->mutaplasmid, nullptr);

    // A mutaplasmid item without a mutaplasmid record gives the base item alone.
    auto noRecord = parseMutant({"Stasis Webifier II", "Decayed Plain Mutaplasmid", "cpu 1"});
    ASSERT_TRUE(noRecord && noRecord->baseItem);
    EXPECT_EQ(noRecord->mutaplasmid, nullptr);

    // Leading blanks must be accepted because renderMutant can indent these lines; a fourth line
    // has no effect.
    auto full = parseMutant({"Stasis Webifier II", "  Unstable Stasis Webifier Mutaplasmid", "  cpu 26.5", "ignored"});
    ASSERT_TRUE(full && full->mutaplasmid);
    EXPECT_EQ(full->mutaplasmid->ID, 47700);
    EXPECT_EQ(full->mutaplasmid->resultingItem()->ID, 47702);
    EXPECT_EQ(full->values, (std::map<int, double>{{kCpu, 26.5}}));
}

TEST_F(PortMutation, WrittenBlocksReadBack) {
    auto base = fetchItem("Drone Damage Amplifier II");
    auto mutaplasmid = fetchItem("Radical Drone Damage Amplifier Mutaplasmid");
    ASSERT_TRUE(base && mutaplasmid);
    const std::map<int, double> values{{kDamageMultiplier, 1.2283}, {kCpu, 29.123456}};
    auto text = renderMutant(*base, *mutaplasmid, values, "", "  ");
    std::vector<std::string> lines;
    // Splits at line breaks. The last piece has no break after it, so nl becomes text.size() and
    // the next start lies one past it, which ends the loop. For "a\nb", start runs 0, 2, 4 and
    // gives "a" and "b".
    for (std::size_t start = 0, nl; start <= text.size(); start = nl + 1) {
        nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
    }
    auto read = parseMutant(lines);
    ASSERT_TRUE(read && read->baseItem && read->mutaplasmid);
    EXPECT_EQ(read->baseItem->ID, base->ID);
    EXPECT_EQ(read->mutaplasmid->ID, mutaplasmid->ID);
    // What returns is the written value, not the original: 29.123456 was rounded to 29.12346,
    // while 1.2283 fits in seven digits and is unchanged.
    EXPECT_EQ(read->values, (std::map<int, double>{{kDamageMultiplier, 1.2283}, {kCpu, 29.12346}}));
}

TEST(PortDynamicItemLink, FirstCompleteLinkIsFound) {
    using Ids = std::optional<std::pair<std::int64_t, std::int64_t>>;
    struct Case {
        const char* text;
        Ids ids;
    };
    // A link counts only with both numbers, a double slash, and non-empty text closed on the same
    // line. That text may itself hold another opening tag, in which case the first pair still
    // wins. A number too large for 64 bits yields no link instead of an error.
    const Case cases[] = {
        {"<url=showinfo:47702//1040000001>Abyssal Stasis Webifier</url>", Ids({47702, 1040000001})},
        {"look: <url=showinfo:1//2>x</url> and <url=showinfo:3//4>y</url>", Ids({1, 2})},
        {"<url=showinfo:47702//1040000001></url>", std::nullopt},  // empty display text
        {"<url=showinfo:47702//>x</url>", std::nullopt},
        {"<url=showinfo:47702/1>x</url>", std::nullopt},
        {"<url=showinfo:47702//1>x\n</url>", std::nullopt},  // the closing tag on another line
        {"<url=showinfo:1//2>x <url=showinfo:5//6>y</url>", Ids({1, 2})},
        {"<url=showinfo:99999999999999999999999//1>x</url>", std::nullopt},
        {"plain text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDynamicItemString(c.text), c.ids) << c.text;
}

}  // namespace
}  // namespace altrix::service::port
