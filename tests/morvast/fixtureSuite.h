#pragma once
// Helpers of the effect-handler and effect-table suites: one fixture game database for a
// whole suite, and the word splitter of the expected-settings fixture files.

#include "morvast/attributeTable.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvast::test {

// Opens `tests/fixtures/gamedata/<file>` for the whole suite. The attribute table is loaded
// once per process from the first game database opened; a suite's own attributes exist only
// in its fixture, so the table is reloaded on both ends.
class FixtureSuite : public ::testing::Test {
protected:
    static void openSuite(const std::string& file) {
        gameDb_ = std::make_unique<altrix::test::FixtureGameDb>(
            "en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / file);
        AttributeTable::instance().invalidate();
        registerEffectsOnce();
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    static void closeSuite() {
        gameDb_.reset();
        AttributeTable::instance().invalidate();
    }

private:
    static inline std::unique_ptr<altrix::test::FixtureGameDb> gameDb_;
};

// Splits at blanks, keeping a double-quoted text (display="...") in one piece.
inline std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace morvast::test
