// The SQL function behind REGEXP, on a connection of its own: every script's letters are
// word characters and compare without regard to case.
#include "morvast/db/util.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool matches(SQLite::Database& db, const std::string& pattern, const std::string& text) {
    SQLite::Statement query(db, "SELECT ? REGEXP ?");
    query.bind(1, text);
    query.bind(2, pattern);
    query.executeStep();
    return query.getColumn(0).getInt() != 0;
}

TEST(RegexpFunction, WordCharactersAndCaseCoverEveryScript) {
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    morvast::db::registerRegexp(db.getHandle());
    struct Case {
        const char* pattern;
        const char* text;
        bool expected;
    };
    const std::vector<Case> cases{
        {"^ракетница ёж$", "Ракетница Ёж", true},   // Cyrillic, other case
        {"^\\w+ \\w+$", "Ракетница Ёж", true},      // Cyrillic letters are word characters
        {"^\\w+$", "Straße", true},
        {"^STRAßE \\d+mn$", "Straße 10MN", true},
        {"^\\w$", "救", true},                      // an ideograph is one word character
        {"^\\w?$", "救援", false},
        {"^rifter", "Rifter II", true},
        {"^\\w+$", "100%", false},
        {"(", "anything", false},                   // does not compile
    };
    for (const auto& c : cases) EXPECT_EQ(matches(db, c.pattern, c.text), c.expected) << c.pattern << " / " << c.text;
}

}  // namespace
