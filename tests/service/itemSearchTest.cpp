// The item search's query language (plain and "re:" tokens, the minimum lengths) and the
// search itself over small game databases: filters by category and group, publicity,
// regular expressions, jargon, the per-query limit and CJK texts.

#include "service/jargon/jargon.h"
#include "service/market.h"
#include "service/marketSearch.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <set>

namespace fs = std::filesystem;
using altrix::service::Market;
using altrix::service::jargon::Jargon;
using namespace altrix::service::itemsearch;

namespace {

using Tokens = std::vector<std::string>;

// ---------------------------------------------------------------- tokens

TEST(ItemSearchTokens, PlainTextIsLiteralWithTwoWildcards) {
    const struct {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"10mn ab*", {"10mn", "ab\\w*"}},
        {"large shield extender ii", {"large", "shield", "extender", "ii"}},
        {"a?c", {"a\\w?c"}},
        {"*", {"\\w*"}},
        {"1.5 (x)", {"1\\.5", "\\(x\\)"}},
        {"[a]{2}", {"\\[a\\]\\{2\\}"}},
        {"+-|^$&~#", {"\\+\\-\\|\\^\\$\\&\\~\\#"}},
        {"back\\slash", {"back\\\\slash"}},
        {"a\\ b", {"a\\\\", "b"}},
        {"  tab\tand\nline\r\n\v\fend  ", {"tab", "and", "line", "end"}},
        {"", {}},
        {"   ", {}},
        {"'Wild' Miner", {"'Wild'", "Miner"}},
        {"Цербер", {"Цербер"}},
        {"re:", {"re:"}},  // only as a prefix of the whole query does "re:" mean anything
    };
    for (const auto& c : cases) EXPECT_EQ(tokenizeNormal(c.text), c.expected) << c.text;
}

// A blank splits only while no bracket is open. Square brackets take precedence over round ones:
// in `(a [)] b)` the `)` inside the square pair closes nothing, so the text stays one token.
TEST(ItemSearchTokens, RegularExpressionsSplitAtBlanksOutsideBrackets) {
    const struct {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"^dual (heavy|light) i$", {"^dual", "(heavy|light)", "i$"}},
        {"[a b] c", {"[a b]", "c"}},
        {"[(] x", {"[(]", "x"}},           // round brackets inside square ones are plain
        {"(a [)] b)", {"(a [)] b)"}},
        {"a\\ b c", {"a\\ b", "c"}},       // an escaped blank stays in the token
        {"\\] \\)", {"\\]", "\\)"}},       // escaped brackets change no level
        {"(a b", {"(a b"}},               // left open: no error, an invalid expression
        {"[ab", {"[ab"}},
        {"  x\t y  ", {"x", "y"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenizeRegex(c.text), c.expected) << c.text;
}

// The message names the level at which reading stopped. In `(a))` the first `)` brings the round
// level from 1 to 0 and the second to -1; in `[[a]]` the second `[` already reaches 2. Brackets
// left open are no error, as the test above shows.
TEST(ItemSearchTokens, UnbalancedClosingOrNestedSquareBracketsAreErrors) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a]b", "Square braces level is -1"},
        {"[[a]]", "Square braces level is 2"},
        {"a)b", "Round braces level is -1"},
        {"(a))", "Round braces level is -1"},
    };
    for (const auto& c : cases) {
        try {
            tokenizeRegex(c.text);
            // This failure is not fatal and throws nothing by default, so the handler below is
            // skipped and the remaining cases still run.
            ADD_FAILURE() << c.text << " gave no error";
        } catch (const RegexTokenizationError& e) {
            // Comparing through std::string checks the characters; two plain `const char*` values
            // would be compared by address.
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
}

// The prefix counts in either case and after leading blanks, and it is gone before the rest is
// split. When the regular expression cannot be split, the same rest is read as plain text: `a]b`
// drives the square level to -1 and so comes back as `a\]b`. An open bracket raises no error, so
// `[ab` passes through unescaped.
TEST(ItemSearchTokens, QueriesChooseTheirTokenizer) {
    const struct {
        const char* text;
        Tokens expected;
    } cases[] = {
        {"re:dual (heavy|light)", {"dual", "(heavy|light)"}},
        {"   RE:  dual (heavy|light)  ", {"dual", "(heavy|light)"}},
        {"Re:x", {"x"}},
        {"re:a]b", {"a\\]b"}},                 // falls back to a literal search
        {"re:[[a]]", {"\\[\\[a\\]\\]"}},
        {"re:[ab", {"[ab"}},                   // kept: finds nothing
        {"are: x", {"are:", "x"}},
        {"re :x", {"re", ":x"}},
        {"re:", {}},
        {"dual (heavy|light)", {"dual", "\\(heavy\\|light\\)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(makeTokens(c.text), c.expected) << c.text;
}

// The length is that of the words joined by blanks, taken after wildcards and jargon are expanded:
// "a" and "b" make the three characters of "a b", while "ab" has two. Characters are counted, not
// bytes, as "üß" takes four bytes in UTF-8 and is still too short. A single CJK character or
// Hangul syllable is enough.
TEST(ItemSearchTokens, MinimumLengthsCountTheJoinedWords) {
    const struct {
        const char* name;
        Tokens words;
        bool expected;
    } cases[] = {
        {"two letters", {"ab"}, false},
        {"two words with the blank", {"a", "b"}, true},
        {"wildcard expanded", {"ab\\w*"}, true},
        {"three letters", {"abc"}, true},
        {"nothing", {}, false},
        {"one CJK character", {"裂"}, true},
        {"one Hangul syllable", {"한"}, true},
        {"two non-ASCII letters are two characters", {"üß"}, false},
        {"three non-ASCII letters", {"üßé"}, true},
        {"expanded jargon", {"(afterburner)"}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(longEnough(c.words), c.expected) << c.name;
}

// ---------------------------------------------------------------- search

class ItemSearchFixture : public altrix::test::ServiceTest<Market> {
protected:
    explicit ItemSearchFixture(const fs::path& fixture, const std::string& lang = "en")
        : ServiceTest(fixture, "altrix-item-search", lang) {}
    // Gives the search's own list, so tests of order, duplicates or the number of results must use
    // this one.
    std::vector<int> find(const std::string& text, std::optional<std::string> filter = std::nullopt) {
        return findItemIDs(Market::getInstance(), jargon, text, filter);
    }
    // The set drops order and duplicates; use it only where the question is which items are found.
    std::set<int> found(const std::string& text, std::optional<std::string> filter = std::nullopt) {
        auto ids = find(text, std::move(filter));
        return {ids.begin(), ids.end()};
    }

    // The term "mi" is below the minimum length itself, so a search for it finds something only if
    // the length is checked after the expansion to "(miner ii)".
    Jargon jargon{{{"mnr", Tokens{"miner"}}, {"mi", Tokens{"miner ii"}}, {"hvy", Tokens{"heavy", "light"}}}};
};

class ItemSearchTest : public ItemSearchFixture {
protected:
    ItemSearchTest() : ItemSearchFixture(fs::path(ALTRIX_TEST_FIXTURES) / "market" / "gamedata.json") {}
};

// The published items of tests/fixtures/market by category ("Mobile Decoy Unit" and "Confessor
// Defense Mode" are hidden; the special-edition "Aliastra Catalyst", a published item, is not).
const std::set<int> kShips{670, 672, 11129, 587, 16240, 52907, 9020, 9010};
const std::set<int> kStructures{35832};
const std::set<int> kModules{483, 482, 22542, 22544, 9300, 9200, 9201, 9400, 484, 485, 47255, 2281};
const std::set<int> kImplants{9101, 9102, 9103, 9104, 9105, 10151, 10152, 10153, 10154, 10155, 10156};
const std::set<int> kDrones{2203, 2205, 15508};
// Found only without a filter or with an unknown one; even "everything" leaves these out.
const std::set<int> kCommodities{47408};

std::set<int> unite(std::initializer_list<std::set<int>> sets) {
    std::set<int> all;
    for (const auto& s : sets) all.insert(s.begin(), s.end());
    return all;
}

// "*" becomes `\w*`, which is just the three characters a search needs and also matches the empty
// text. It therefore fits every name, and the filter alone decides the result. An unknown filter
// acts like none.
TEST_F(ItemSearchTest, FiltersChooseCategoriesAndGroups) {
    const struct {
        std::optional<std::string> filter;
        std::set<int> expected;
    } cases[] = {
        {"implants", kImplants},
        {"market", unite({kStructures, kModules, kImplants, kDrones})},
        {"everything", unite({kShips, kStructures, kModules, kImplants, kDrones})},
        {std::nullopt, unite({kShips, kStructures, kModules, kImplants, kDrones, kCommodities})},
        {"anything else", unite({kShips, kStructures, kModules, kImplants, kDrones, kCommodities})},
    };
    for (const auto& c : cases) EXPECT_EQ(found("*", c.filter), c.expected) << c.filter.value_or("(none)");
}

TEST_F(ItemSearchTest, IdentifiersComeSortedAndOnce) {
    auto ids = find("*", "everything");
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // is_sorted accepts equal neighbours, so duplicates need this second check: a repeated
    // identifier would make the set smaller than the list.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
}

// In "m?er ii" the wildcard would have to cover both letters of the "in" in "miner", but `\w?`
// takes one at most. `\s` in "re:blue\spill" stands for the blank without splitting the token.
// "mnr ii" is searched as "(miner)" and "ii". "re:[ab" is long enough to be searched, yet its
// broken expression must give an empty result rather than an exception.
TEST_F(ItemSearchTest, QueriesFindTheNamesTheyDescribe) {
    const struct {
        const char* text;
        std::set<int> expected;
    } cases[] = {
        {"miner ii", {482}},
        {"MINER II", {482}},
        {"min* ii", {482}},
        {"m?ner ii", {482}},                            // "?" is one word character ...
        {"m?er ii", {}},                                // ... at most
        {"'wild'", {22544}},
        {"ab", {}},                                     // too short: nothing searched
        {"a b", {22542, 47255, 9103, 9104, 10151, 10153, 10156, 15508}},
        {"re:^miner (i|ii)$", {483, 482}},
        {"RE: ^miner i", {483, 482, 9300}},
        {"re:[ab", {}},                                 // an invalid expression matches nothing
        {"re:a]b", {}},                                 // a literal "a]b" that no name holds
        {"re:blue\\spill", {10151, 10152, 10154, 10155}},
        {"mnr ii", {482}},                              // jargon
        {"mi", {482}},                                  // a two-letter term with longer alternatives
        {"zainou 'sharpshooter'", {9105}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.text), c.expected) << c.text;
}

// A game database with more matches than one query returns: 120 hulls and 120 modules, and
// an item with a Chinese name.
class ItemSearchLimitTest : public ItemSearchFixture {
protected:
    // writeFixture runs before the base class is constructed, so it has to be static and must not
    // rely on any member of the fixture.
    ItemSearchLimitTest() : ItemSearchFixture(writeFixture(), "zh") {}

    static fs::path writeFixture() {
        // Being static, the folder is made once and outlives each test object; a local one would
        // be destroyed on return, before the base class gets the path. Later tests write the same
        // file again.
        static altrix::test::TempDir dir{"altrix-item-search-limit"};
        nlohmann::json fixture = {
            {"metadata", {{{"field_name", "client_build"}, {"field_value", "1"}}, {{"field_name", "dump_time"}, {"field_value", "1"}}}},
            {"invcategories", {{{"categoryID", 6}, {"name", "Ship"}, {"published", 1}},
                               {{"categoryID", 7}, {"name", "Module"}, {"published", 1}}}},
            {"invgroups", {{{"groupID", 25}, {"name", "Frigate"}, {"categoryID", 6}, {"published", 1}},
                           {{"groupID", 54}, {"name", "Mining Laser"}, {"categoryID", 7}, {"published", 1}}}},
            {"invtypes", nlohmann::json::array()},
        };
        // Each group alone exceeds the limit of 100, so a capped result can be told from a
        // complete one. The identifiers run from 1000 to 1119 and from 2000 to 2119 and never
        // collide.
        for (int i = 0; i < 120; ++i) {
            fixture["invtypes"].push_back({{"typeID", 1000 + i}, {"typeName", "Hull " + std::to_string(i)}, {"groupID", 25}, {"published", 1}});
            fixture["invtypes"].push_back({{"typeID", 2000 + i}, {"typeName", "Part " + std::to_string(i)}, {"groupID", 54}, {"published", 1}});
        }
        // The only item with a Chinese name, and the 121st ship.
        fixture["invtypes"].push_back(
            {{"typeID", 587}, {"typeName", "Rifter"}, {"typeName_zh", "裂谷级"}, {"groupID", 25}, {"published", 1}});
        const fs::path path = dir.path() / "limit.json";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed on.
        std::ofstream(path) << fixture.dump();
        return path;
    }
};

// Without a filter, 241 items match and 100 come back. "market" leaves out the ships, so its 120
// modules are cut to 100. "everything" reaches 200 because the limit holds for each of its
// queries, not for the joined result.
TEST_F(ItemSearchLimitTest, EachQueryBringsAtMostOneHundred) {
    const struct {
        std::optional<std::string> filter;
        std::size_t expected;
    } cases[] = {
        {std::nullopt, 100},
        {"market", 100},
        {"everything", 200},  // two queries
    };
    for (const auto& c : cases) EXPECT_EQ(find("*", c.filter).size(), c.expected) << c.filter.value_or("(none)");
}

TEST_F(ItemSearchLimitTest, OneChineseCharacterIsSearched) {
    EXPECT_EQ(find("裂"), std::vector<int>{587});
    // The match may start inside the name: these are the second and third characters of "裂谷级".
    EXPECT_EQ(find("谷级"), std::vector<int>{587});
    EXPECT_TRUE(find("r").empty());  // one Latin letter is too short
}

}  // namespace
