/*
 * Builds a sound saved-data file of a chosen size and then spoils it in set ways, so that a test
 * can hold what is found against what is expected. The table of damages pairs a function that
 * changes a file in place with the condition and the text to expect; the page-level ones look up a
 * table's root page first and then overwrite it. A separate path copies a database and its journal
 * while a transaction is still open. Each database handle is local to its function, so a lookup
 * has closed the file before its raw bytes are changed.
 */
#include "tests/support/damagedSavedData.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace altrix::test {

void writeSavedDataWithFits(const std::filesystem::path& file, int fits) {
    morvast::db::prepareSavedData(file, file.parent_path());
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE);
    // One transaction holds all the inserts: each fit takes nine (itself and eight modules), so
    // 100 fits would otherwise be 900 separate commits.
    SQLite::Transaction transaction(db);
    SQLite::Statement fit(db, "INSERT INTO fits (ID, shipID, name, timestamp, implantLocation) VALUES (?, 587, ?, ?, 0)");
    SQLite::Statement module(db, "INSERT INTO modules (fitID, itemID, state, position) VALUES (?, 484, 1, ?)");
    for (int id = 1; id <= fits; ++id) {
        fit.bind(1, id);
        fit.bind(2, "Rifter " + std::to_string(id));
        fit.bind(3, 1'600'000'000 + id);
        fit.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so both
        // statements are reset after each row.
        fit.reset();
        for (int position = 0; position < 8; ++position) {
            module.bind(1, id);
            module.bind(2, position);
            module.exec();
            module.reset();
        }
    }
    transaction.commit();
}

namespace {

int pageSize(const std::filesystem::path& file) {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA page_size").getInt();
}

}  // namespace

void zeroPage(const std::filesystem::path& file, int page) {
    // The page size is read from the database header, so this must come before the write: zeroing
    // page 1 wipes that header.
    const int size = pageSize(file);
    // Opening for both reading and writing keeps the contents; writing alone would empty the file.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192.
    out.seekp(static_cast<std::streamoff>(page - 1) * size);
    const std::string zeros(static_cast<std::size_t>(size), '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    if (!out) throw std::runtime_error("cannot zero page " + std::to_string(page) + " of " + file.string());
}

int rootPageOf(const std::filesystem::path& file, const std::string& table) {
    SQLite::Database db(file.string(), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, "SELECT rootpage FROM sqlite_master WHERE type = 'table' AND name = ?");
    q.bind(1, table);
    if (!q.executeStep()) throw std::runtime_error("no table " + table + " in " + file.string());
    return q.getColumn(0).getInt();
}

const std::vector<SavedDataDamage>& savedDataDamages() {
    using Condition = morvast::db::SavedDataCheck::Condition;
    constexpr const char* damaged = "is damaged";
    constexpr const char* notADatabase = "is not a database";
    // Built on the first call and kept for the whole program, so the returned reference stays
    // valid.
    static const std::vector<SavedDataDamage> damages{
        {"a page of the modules zeroed",
         [](const std::filesystem::path& file) { zeroPage(file, rootPageOf(file, "modules")); }, Condition::Damaged,
         damaged},
        {"a page of the fits zeroed",
         [](const std::filesystem::path& file) { zeroPage(file, rootPageOf(file, "fits")); }, Condition::Damaged,
         damaged},
        {"the file cut to half its length",
         [](const std::filesystem::path& file) {
             // The start of the file survives, so it still has a database header, but pages the
             // header counts are gone.
             std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
         },
         Condition::Damaged, damaged},
        {"the first page zeroed", [](const std::filesystem::path& file) { zeroPage(file, 1); }, Condition::NotADatabase,
         notADatabase},
        {"a text file",
         [](const std::filesystem::path& file) { std::ofstream(file, std::ios::trunc) << "my fits, one a line\n"; },
         Condition::NotADatabase, notADatabase},
        {"random bytes",
         [](const std::filesystem::path& file) {
             const auto size = std::filesystem::file_size(file);
             // The fixed seed gives the same bytes on every run.
             std::mt19937 random(7);
             std::ofstream out(file, std::ios::binary | std::ios::trunc);
             for (std::uintmax_t i = 0; i < size; ++i) out.put(static_cast<char>(random() & 0xff));
         },
         Condition::NotADatabase, notADatabase},
        {"another program's database",
         [](const std::filesystem::path& file) {
             // Without the removal SQLite would open the existing saved data and add the table
             // beside its own.
             std::filesystem::remove(file);
             SQLite::Database other(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             other.exec("CREATE TABLE recipes (id INTEGER PRIMARY KEY, name TEXT)");
             other.exec("INSERT INTO recipes (name) VALUES ('bread'), ('soup')");
         },
         Condition::Foreign, "is another program's database, not saved data of altrix (it holds the tables recipes)"},
    };
    return damages;
}

// `file` must not be saveddata.db inside `scratch`, since copying a file onto itself throws.
void leaveMidWrite(const std::filesystem::path& file, int fits, const std::filesystem::path& scratch,
                   const char* cutOff) {
    const auto written = scratch / "saveddata.db";
    writeSavedDataWithFits(written, fits);
    // A transaction too large for the page cache writes into the file before its commit; the
    // file and its journal are copied as a crash would leave them.
    SQLite::Database db(written.string(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA cache_size = 1");
    SQLite::Transaction transaction(db);
    db.exec(cutOff);
    // Both copies are made before the transaction goes out of scope, because its destructor rolls
    // back and the half-written state would be lost.
    std::filesystem::copy_file(written, file, std::filesystem::copy_options::overwrite_existing);
    // SQLite finds a journal by the database's name plus this suffix, so the copy must be renamed
    // along with its database.
    std::filesystem::copy_file(written.string() + "-journal", file.string() + "-journal",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace altrix::test
