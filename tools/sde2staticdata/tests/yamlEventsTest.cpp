/*
 * Checks the conversion of YAML text to JSON values at three levels: one unquoted scalar, a whole
 * document, and the streaming of top-level entries to a callback. The documents come from string
 * streams, so no file is opened. Results are compared with literal values or with small JSON
 * texts, and broken or unsupported input has to end in a std::runtime_error.
 */
#include "tools/sde2staticdata/yamlEvents.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ResolvePlainScalar, FollowsTheCoreSchema) {
    const std::pair<const char*, sde::Json> cases[] = {
        {"", nullptr},          {"~", nullptr},         {"null", nullptr},   {"true", true},
        {"False", false},       {"587", 587},           {"-12", -12},        {"+7", 7},
        {"1.0", 1.0},           {"1067000.0", 1067000.0}, {"-0.5", -0.5},    {".5", 0.5},
        {"1.0e-05", 1.0e-05},   {"3E2", 300.0},         {"0x1F", 31},        {"0o17", 15},
        {"Rifter", "Rifter"},   {"1.2.3", "1.2.3"},     {"12abc", "12abc"},  {"-", "-"},
        {"e5", "e5"},           {".inf", ".inf"},       {"yes", "yes"},
    };
    for (const auto& [text, expected] : cases) {
        sde::Json value = sde::resolvePlainScalar(text);
        EXPECT_EQ(value, expected) << text;
        // The JSON library compares integers and floats by value, so 1 equals 1.0 there; only the
        // type check shows that "1.0" became a float and "587" an integer.
        EXPECT_EQ(value.type(), expected.type()) << text;
    }
    // Too large for long long, so the number comes back as a float rather than as a clamped
    // integer.
    EXPECT_TRUE(sde::resolvePlainScalar("99999999999999999999").is_number_float());
}

TEST(ParseYaml, BuildsNestedValuesAndKeepsQuotedScalarsAsText) {
    std::istringstream in(R"(587:
  name:
    en: Rifter
    fr: 'Rifter'
  published: true
  mass: 1067000.0
  code: '123'
  empty:
  list:
  - 1
  - two
  - {a: 1}
  flow: [1, 2]
  text: "line\none"
)");
    sde::Json doc = sde::parseYaml(in);
    const sde::Json& rifter = doc.at("587");
    EXPECT_EQ(rifter.at("name").at("fr"), "Rifter");
    EXPECT_EQ(rifter.at("published"), true);
    EXPECT_EQ(rifter.at("mass"), 1067000.0);
    EXPECT_EQ(rifter.at("code"), "123");
    // A key with nothing after it still gets an entry, holding null.
    EXPECT_TRUE(rifter.at("empty").is_null());
    EXPECT_EQ(rifter.at("list"), sde::Json::parse(R"([1, "two", {"a": 1}])"));
    EXPECT_EQ(rifter.at("flow"), sde::Json::parse("[1, 2]"));
    EXPECT_EQ(rifter.at("text"), "line\none");
    // Key order is the document's.
    std::vector<std::string> keys;
    for (const auto& [key, value] : rifter.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "published", "mass", "code", "empty", "list", "flow", "text"}));
}

TEST(StreamYaml, HandsOverEachTopLevelEntryInOrder) {
    // The keys 2, 10, 3 are in neither numeric nor text order (10, 2, 3), so sorting on the way
    // would show.
    std::istringstream in("2:\n  a: 1\n10:\n  a: [x]\n3: plain\n");
    std::vector<std::pair<std::string, sde::Json>> seen;
    sde::streamYaml(in, [&](const std::string& key, sde::Json&& value) { seen.emplace_back(key, std::move(value)); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "2");
    EXPECT_EQ(seen[0].second, sde::Json::parse(R"({"a": 1})"));
    EXPECT_EQ(seen[1].first, "10");
    EXPECT_EQ(seen[1].second, sde::Json::parse(R"({"a": ["x"]})"));
    EXPECT_EQ(seen[2].second, "plain");
}

TEST(StreamYaml, NumbersTheElementsOfATopLevelSequence) {
    std::istringstream in("- a\n- b: 1\n");
    std::vector<std::string> keys;
    sde::streamYaml(in, [&](const std::string& key, sde::Json&&) { keys.push_back(key); });
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1"}));
}

TEST(ParseYaml, RejectsBrokenDocumentsAndAliases) {
    std::istringstream broken("a: [1, 2\nb: 3\n");
    EXPECT_THROW(sde::parseYaml(broken), std::runtime_error);
    // The anchor &x alone is accepted; the reference *x raises the error.
    std::istringstream alias("a: &x 1\nb: *x\n");
    EXPECT_THROW(sde::parseYaml(alias), std::runtime_error);
}

}  // namespace
