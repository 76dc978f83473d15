#pragma once
// A data layer over a temporary folder: an empty game database and a fresh saved-data file
// with the current saved-data tables.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "tests/support/tempDir.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace altrix::test {

class SavedDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        {
            SQLite::Database game((dir / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            game.exec("CREATE TABLE metadata (field_name VARCHAR, field_value VARCHAR)");
        }
        morvast::config::gamedata_connectionstring = (dir / "eve.db").string();
        morvast::config::saveddata_connectionstring = (dir / "saveddata.db").string();
        morvast::db::open();
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
    }
    void TearDown() override { morvast::db::closeForTests(); }

    // Runs a query on the saved-data file (under the lock) and returns its first column.
    int countRows(const std::string& table) {
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet("SELECT count(*) FROM " + table).getInt();
    }

    // Closes and reopens the data layer, so that records come fresh from the file.
    void reopen() {
        morvast::db::closeForTests();
        morvast::db::open();
    }

    TempDir dir{"altrix-profiles"};
};

}  // namespace altrix::test
