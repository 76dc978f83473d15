// The reader of JSON from outside the program: whatever document it is given, from a text or a
// stream, it reads what the library's own parser reads as long as the arrays and objects nest
// no deeper than 512 levels, refuses the deeper ones and broken text alike, and lists the member
// names given twice in one object.

#include "utils/jsonRead.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using altrix::readJson;
using nlohmann::json;
using nlohmann::ordered_json;

// The deepest nesting read, as the program promises it (not taken from the code under test).
constexpr int kDeepestRead = 512;
// The identifier of the refusal of deeper text.
constexpr int kTooDeepError = 190;

// A random document whose arrays and objects nest exactly `depth` levels at their deepest,
// written as text, with the member names it gives twice in one object in the order the text
// meets them (each once).
class DocumentMaker {
public:
    explicit DocumentMaker(std::uint32_t seed) : rng_(seed) {}

    std::string make(int depth, std::vector<std::string>& duplicates) {
        duplicates_ = &duplicates;
        std::string text = space();
        nested(text, depth);
        return text + space();
    }

private:
    int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(rng_); }

    std::string space() {
        static const char* const spaces[] = {"", "", " ", "\n", "\t ", "\r\n  "};
        return spaces[pick(6)];
    }

    void scalar(std::string& out) {
        static const char* const scalars[] = {
            "0",     "-17",  "42",    "18446744073709551615", "-9223372036854775808", "3.25", "-1e-7", "6.02E23",
            "true",  "false", "null", "\"\"",                  "\"plain\"",            "\"caf\\u00e9 \\\"q\\\" \\\\ \\n\"",
            "\"\\ud83d\\ude80\"", "\"Rifter\""};
        out += scalars[pick(16)];
    }

    // A value nesting `depth` levels; `spine` values carry a few shallower siblings at each level.
    void nested(std::string& out, int depth, bool spine = true) {
        if (depth == 0) {
            scalar(out);
            return;
        }
        const bool object = pick(2) == 0;
        out += object ? '{' : '[';
        const int siblings = spine ? pick(4) : 0;
        const int deepAt = pick(siblings + 1);
        std::vector<std::string> names;
        for (int i = 0; i <= siblings; ++i) {
            if (i) out += ',';
            out += space();
            if (object) {
                // Few names, so that some come twice.
                const std::string name = std::string(1, static_cast<char>('a' + pick(3)));
                if (std::find(names.begin(), names.end(), name) != names.end() &&
                    std::find(duplicates_->begin(), duplicates_->end(), name) == duplicates_->end())
                    duplicates_->push_back(name);
                names.push_back(name);
                out += '"' + name + '"' + space() + ':' + space();
            }
            if (i == deepAt) nested(out, depth - 1, spine);
            else nested(out, pick(100) == 0 ? pick(depth) : std::min(depth - 1, pick(3)), false);
            out += space();
        }
        out += object ? '}' : ']';
    }

    std::mt19937 rng_;
    std::vector<std::string>* duplicates_ = nullptr;
};

// What a read gave: the value, or the identifier of the parse error it was refused with.
template <class Json>
struct Read {
    Json value;
    int error = 0;
};

template <class Json, class Input>
Read<Json> readWithExceptions(Input&& input, std::vector<std::string>* duplicates = nullptr) {
    try {
        return {readJson<Json>(std::forward<Input>(input), true, duplicates)};
    } catch (const typename Json::parse_error& e) {
        return {Json(), e.id};
    }
}

// Every way of reading `text` as the Json kind: from the text and from a stream, with and
// without exceptions, listing duplicates or not. All agree with the library's parser up to the
// limit and are refused beyond it.
template <class Json>
void checkEveryWay(const std::string& text, int depth, const std::vector<std::string>& duplicates) {
    const bool readable = depth <= kDeepestRead;
    std::vector<std::string> listed;
    const auto fromText = readWithExceptions<Json>(text, &listed);
    std::istringstream stream(text);
    const auto fromStream = readWithExceptions<Json>(stream);
    const Json quiet = readJson<Json>(std::string_view(text), false);
    if (readable) {
        const Json expected = Json::parse(text);
        EXPECT_EQ(fromText.error, 0);
        EXPECT_EQ(fromText.value, expected);
        EXPECT_EQ(fromStream.value, expected);
        EXPECT_EQ(quiet, expected);
        EXPECT_EQ(listed, duplicates);
    } else {
        EXPECT_EQ(fromText.error, kTooDeepError);
        EXPECT_EQ(fromStream.error, kTooDeepError);
        EXPECT_TRUE(quiet.is_discarded());
    }
}

TEST(JsonRead, RandomDocumentsAreReadAsTheLibraryReadsThemUpToTheLimitAndRefusedBeyond) {
    DocumentMaker maker(20261216);
    std::mt19937 depths(7);
    for (int i = 0; i < 150; ++i) {
        // Most near the limit, where an error of one level shows.
        const int depth = i % 3 == 0 ? std::uniform_int_distribution<int>(0, 40)(depths)
                                     : std::uniform_int_distribution<int>(kDeepestRead - 8, kDeepestRead + 8)(depths);
        std::vector<std::string> duplicates;
        const std::string text = maker.make(depth, duplicates);
        SCOPED_TRACE("document " + std::to_string(i) + ", " + std::to_string(depth) + " deep: " + text.substr(0, 200));
        checkEveryWay<json>(text, depth, duplicates);
        checkEveryWay<ordered_json>(text, depth, duplicates);
    }
}

TEST(JsonRead, NestingIsCountedAlongEachBranch) {
    const auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string objects;
    for (int i = 0; i < kDeepestRead; ++i) objects += R"({"o":)";
    objects += "1" + std::string(kDeepestRead, '}');
    const struct {
        const char* name;
        std::string text;
        bool read;
    } cases[] = {
        {"arrays to the limit", arrays(kDeepestRead), true},
        {"one array more", arrays(kDeepestRead + 1), false},
        {"objects to the limit", objects, true},
        {"one object more", "[" + objects + "]", false},
        // Two branches each to the limit: the depth comes back down as a branch closes.
        {"side by side", "[" + arrays(kDeepestRead - 1) + "," + arrays(kDeepestRead - 1) + "]", true},
        {"deep after a closed branch", "[" + arrays(kDeepestRead - 1) + ",[" + arrays(kDeepestRead - 1) + "]]", false},
        {"a hundred thousand levels", arrays(100000), false},
        // Brackets inside a text are no nesting.
        {"in a text", "[\"" + std::string(100000, '[') + "\"]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readWithExceptions<json>(c.text);
        EXPECT_EQ(read.error, c.read ? 0 : kTooDeepError);
        EXPECT_EQ(readJson(c.text, false).is_discarded(), !c.read);
    }
}

TEST(JsonRead, BrokenTextIsRefusedAsTheLibraryRefusesIt) {
    for (const std::string text : {"", "[1,]", "{\"a\" 1}", "[] x", "[\"open", "{\"a\":1"}) {
        SCOPED_TRACE(text);
        int libraryError = 0;
        try {
            ADD_FAILURE() << "the library read " << json::parse(text);
        } catch (const json::parse_error& e) {
            libraryError = e.id;
        }
        EXPECT_EQ(readWithExceptions<json>(text).error, libraryError);
        EXPECT_TRUE(readJson(text, false).is_discarded());
    }
    // Broken text too deep is refused for its depth, where the reading stops.
    EXPECT_EQ(readWithExceptions<json>(std::string(kDeepestRead + 1, '[') + "1,]").error, kTooDeepError);
}

TEST(JsonRead, MemberNamesGivenTwiceInOneObjectAreListedOnceInTheOrderMet) {
    const struct {
        const char* text;
        std::vector<std::string> listed;
        const char* kept;
    } cases[] = {
        {R"({"a": 1, "a": 2})", {"a"}, R"({"a": 2})"},
        {R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}]})", {}, nullptr},
        {R"({"a": 1, "a": 2, "a": 3, "b": 0, "b": 1})", {"a", "b"}, R"({"a": 3, "b": 1})"},
        {R"([{"x": 1, "x": 2}, {"x": 1, "x": 2}])", {"x"}, R"([{"x": 2}, {"x": 2}])"},
        {R"({"o": {"k": 1}, "o": {"k": 2, "k": 3}})", {"o", "k"}, R"({"o": {"k": 3}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> listed;
        const json read = readJson(std::string(c.text), true, &listed);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(read, json::parse(c.kept ? c.kept : c.text));
    }
}

}  // namespace
