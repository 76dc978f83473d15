/*
 * Turns a JSON fixture into an SQLite game database and points the data layer's global
 * configuration at it for the lifetime of an object. Building creates the tables, maps attribute
 * and effect names to their identifiers, then inserts the rows, adding link rows for what a type
 * names. The configuration, open connections and caches are shared by the whole process, so only
 * one such object should be alive at a time: creating or destroying another closes the data layer
 * under the first.
 */
#include "tests/support/fixtureGameDb.h"

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace altrix::test {
namespace {

// An unknown table gives an empty set here, not an error.
std::set<std::string> columnsOf(SQLite::Database& db, const std::string& table) {
    std::set<std::string> columns;
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, table);
    while (q.executeStep()) columns.insert(q.getColumn(0).getString());
    return columns;
}

// The order of the tests matters: integers also count as numbers, so they must be caught before
// the double case. Arrays and objects have no column form and throw.
void bindJson(SQLite::Statement& q, int index, const nlohmann::json& v) {
    if (v.is_null()) q.bind(index);
    else if (v.is_boolean()) q.bind(index, v.get<bool>() ? 1 : 0);
    else if (v.is_number_integer()) q.bind(index, v.get<std::int64_t>());
    else if (v.is_number()) q.bind(index, v.get<double>());
    else if (v.is_string()) q.bind(index, v.get<std::string>());
    else throw std::invalid_argument("fixture value of unsupported kind: " + v.dump());
}

// Identifiers cannot be bound as parameters, so names go into the SQL text and values are bound. A
// row with attributeID and attributeName gives the names "attributeID", "attributeName" and the
// marks ?, ?.
void insertRow(SQLite::Database& db, const std::string& table, const std::set<std::string>& columns,
               const nlohmann::json& row) {
    std::string names, marks;
    // Pointers into `row`, in the same order as the names, so value i belongs to parameter i + 1.
    std::vector<const nlohmann::json*> values;
    for (const auto& [column, value] : row.items()) {
        // These two keys are not columns; buildGameDb writes them to the link tables.
        if (table == "invtypes" && (column == "attributes" || column == "effects")) continue;
        if (!columns.count(column)) throw std::invalid_argument("fixture: no column " + column + " in " + table);
        names += (names.empty() ? "\"" : ", \"") + column + "\"";
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(&value);
    }
    SQLite::Statement q(db, "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")");
    for (std::size_t i = 0; i < values.size(); ++i) bindJson(q, static_cast<int>(i) + 1, *values[i]);
    q.exec();
}

}  // namespace

std::filesystem::path defaultGameDataFixture() {
    return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "gamedata.json";
}

void buildGameDb(const std::filesystem::path& dbPath, const std::filesystem::path& fixture) {
    std::ifstream in(fixture);
    if (!in) throw std::runtime_error("cannot read " + fixture.string());
    // The ordered kind keeps the file's order of keys, so tables are filled in the order the
    // fixture lists them.
    auto data = nlohmann::ordered_json::parse(in);

    SQLite::Database db(dbPath.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    morvast::db::gamedata_meta().createAll(db);
    auto tables = morvast::db::gamedata_meta().tableNames();
    // A throw below rolls back the rows on the way out, but the tables created above remain.
    SQLite::Transaction transaction(db);

    // Filled before any row is inserted, so a type may name an attribute or effect whose table
    // comes later in the fixture. If a name occurs twice, the last identifier wins.
    std::map<std::string, std::int64_t> attributeIDs, effectIDs;
    for (const auto& row : data.value("dgmattribs", nlohmann::ordered_json::array()))
        attributeIDs[row.at("attributeName").get<std::string>()] = row.at("attributeID").get<std::int64_t>();
    for (const auto& row : data.value("dgmeffects", nlohmann::ordered_json::array()))
        effectIDs[row.at("effectName").get<std::string>()] = row.at("effectID").get<std::int64_t>();

    for (const auto& [table, rows] : data.items()) {
        // Skipped before the table check, so such a key may hold anything.
        if (table.starts_with("_")) continue;
        if (std::find(tables.begin(), tables.end(), table) == tables.end())
            throw std::invalid_argument("fixture: no table " + table);
        auto columns = columnsOf(db, table);
        for (const auto& row : rows) {
            insertRow(db, table, columns, nlohmann::json(row));
            if (table != "invtypes") continue;
            auto typeID = row.at("typeID").get<std::int64_t>();
            // Kept in a named variable because items() only refers to its object; called on the
            // temporary, it would dangle during the loop.
            const auto attributes = row.value("attributes", nlohmann::ordered_json::object());
            for (const auto& [name, value] : attributes.items()) {
                auto it = attributeIDs.find(name);
                if (it == attributeIDs.end()) throw std::invalid_argument("fixture: no attribute " + name);
                SQLite::Statement q(db, "INSERT INTO dgmtypeattribs (value, typeID, attributeID) VALUES (?, ?, ?)");
                q.bind(1, value.get<double>());
                q.bind(2, typeID);
                q.bind(3, it->second);
                q.exec();
            }
            const auto effects = row.value("effects", nlohmann::ordered_json::array());
            for (const auto& name : effects) {
                auto it = effectIDs.find(name.get<std::string>());
                if (it == effectIDs.end()) throw std::invalid_argument("fixture: no effect " + name.dump());
                SQLite::Statement q(db, "INSERT INTO dgmtypeeffects (typeID, effectID) VALUES (?, ?)");
                q.bind(1, typeID);
                q.bind(2, it->second);
                q.exec();
            }
        }
    }
    transaction.commit();
}

FixtureGameDb::FixtureGameDb(const std::string& langCode, const std::filesystem::path& fixture)
    : dir_("altrix-gamedata") {
    // Built before the global state is touched, so a bad fixture throws with the data layer still
    // as it was.
    buildGameDb(gameDbPath(), fixture);
    // The old connections and cached objects must go before the new paths are opened, or lookups
    // could still answer from the previous database.
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
    morvast::config::set_lang(langCode);
    morvast::config::gamedata_connectionstring = gameDbPath().string();
    morvast::config::saveddata_connectionstring = (dir_ / "saveddata.db").string();
    morvast::db::open();
}

FixtureGameDb::~FixtureGameDb() {
    // This body runs before `dir_` is destroyed, so the data layer is closed while its folder
    // still exists. The connection strings keep their old paths.
    morvast::db::closeForTests();
    morvast::db::clearGameDataCachesForTests();
    morvast::config::set_lang("en");
}

}  // namespace altrix::test
