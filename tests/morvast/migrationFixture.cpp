#include "tests/morvast/migrationFixture.h"

#include "morvast/db/db.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <sstream>

namespace altrix::test {
namespace {

std::vector<std::string> columnsOf(SQLite::Database& db, const std::string& table) {
    std::vector<std::string> out;
    SQLite::Statement q(db, "SELECT name FROM pragma_table_info(?)");
    q.bind(1, table);
    while (q.executeStep()) out.push_back(q.getColumn(0).getString());
    return out;
}

// Re-creates an empty table without some of its columns, with the indexes that survive.
// The saved-data definitions put one column per line, which this relies on.
void dropColumns(SQLite::Database& db, const std::string& table, const std::vector<std::string>& columns) {
    std::string sql;
    {
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
        q.bind(1, table);
        if (!q.executeStep()) throw std::runtime_error("no table " + table);
        sql = q.getColumn(0).getString();
    }
    std::vector<std::string> indexes;
    {
        SQLite::Statement q(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL");
        q.bind(1, table);
        while (q.executeStep()) indexes.push_back(q.getColumn(0).getString());
    }
    std::vector<std::string> lines;
    std::istringstream in(sql);
    for (std::string line; std::getline(in, line);) {
        auto start = line.find_first_not_of(' ');
        bool dropped = false;
        for (const auto& c : columns)
            if (start != std::string::npos && line.compare(start, c.size() + 1, c + " ") == 0) dropped = true;
        if (!dropped) lines.push_back(line);
    }
    // The line before the closing parenthesis must not end in a comma.
    if (lines.size() >= 2) {
        auto& last = lines[lines.size() - 2];
        if (!last.empty() && last.back() == ',') last.pop_back();
    }
    std::string rebuilt;
    for (const auto& line : lines) rebuilt += line + "\n";
    db.exec("DROP TABLE \"" + table + "\"");
    db.exec(rebuilt);
    for (const auto& index : indexes) {
        bool keep = true;
        for (const auto& c : columns)
            if (index.find("(" + c + ")") != std::string::npos) keep = false;
        if (keep) db.exec(index);
    }
}

void replaceTable(SQLite::Database& db, const std::string& table, const std::string& ddl) {
    db.exec("DROP TABLE \"" + table + "\"");
    db.exec(ddl);
}

}  // namespace

void makeSavedDataAtVersion(const std::filesystem::path& file, int version) {
    std::filesystem::remove(file);
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("BEGIN");
    morvast::db::saveddata_meta().createAll(db);
    // Undo the later upgrades, newest first.
    auto below = [&](int step) { return version < step; };
    if (below(50))
        for (const char* t : {"drones", "fighters"}) dropColumns(db, t, {"position"});
    if (below(49)) dropColumns(db, "targetResists", {"hp"});
    if (below(48)) dropColumns(db, "fits", {"pilotSecurity"});
    if (below(47))
        replaceTable(db, "ssoCharacter",
                     "CREATE TABLE ssoCharacter (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  client VARCHAR NOT NULL,\n"
                     "  characterID INTEGER NOT NULL,\n  characterName VARCHAR NOT NULL,\n"
                     "  refreshToken VARCHAR NOT NULL,\n  accessToken VARCHAR NOT NULL,\n"
                     "  accessTokenExpires DATETIME NOT NULL,\n  created DATETIME,\n  modified DATETIME,\n"
                     "  UNIQUE (client, characterID),\n  UNIQUE (client, characterName)\n)");
    if (below(45)) dropColumns(db, "drones", {"baseItemID", "mutaplasmidID"});
    if (below(35)) dropColumns(db, "fits", {"builtinDamagePatternID", "builtinTargetResistsID"});
    if (below(34))
        for (const char* t : {"projectedFits", "modules", "drones", "fighters"}) dropColumns(db, t, {"projectionRange"});
    if (below(33))
        replaceTable(db, "damagePatterns",
                     "CREATE TABLE damagePatterns (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  name VARCHAR,\n"
                     "  emAmount INTEGER,\n  thermalAmount INTEGER,\n  kineticAmount INTEGER,\n"
                     "  explosiveAmount INTEGER,\n  ownerID INTEGER REFERENCES users (ID),\n"
                     "  created DATETIME,\n  modified DATETIME\n)");
    if (below(32)) dropColumns(db, "targetResists", {"maxVelocity", "signatureRadius", "radius"});
    if (below(31)) dropColumns(db, "fits", {"systemSecurity"});
    if (below(30))
        replaceTable(db, "prices",
                     "CREATE TABLE prices (\n  typeID INTEGER NOT NULL PRIMARY KEY,\n  price FLOAT,\n  time INTEGER\n)");
    if (below(29)) dropColumns(db, "modules", {"spoolType", "spoolAmount"});
    if (below(28)) dropColumns(db, "modules", {"baseItemID", "mutaplasmidID"});
    if (below(24)) dropColumns(db, "fits", {"ignoreRestrictions"});
    if (below(23)) dropColumns(db, "characters", {"secStatus"});
    if (below(22))
        for (const char* t : {"boosters", "cargo", "characters", "damagePatterns", "drones", "fighters", "fits",
                              "projectedFits", "commandFits", "implants", "implantSets", "modules", "overrides",
                              "characterSkills", "targetResists"})
            dropColumns(db, t, {"created", "modified"});
    if (below(20)) dropColumns(db, "characters", {"alphaCloneID"});
    if (below(16)) dropColumns(db, "fits", {"notes"});
    if (below(14))
        replaceTable(db, "fighters",
                     "CREATE TABLE fighters (\n  groupID INTEGER NOT NULL PRIMARY KEY,\n  fitID INTEGER NOT NULL,\n"
                     "  itemID INTEGER NOT NULL,\n  amount INTEGER NOT NULL\n)");
    if (below(13)) dropColumns(db, "fits", {"implantLocation"});
    if (below(10)) dropColumns(db, "projectedFits", {"active"});
    if (below(9))
        replaceTable(db, "boosters",
                     "CREATE TABLE boosters (\n  ID INTEGER NOT NULL PRIMARY KEY,\n  itemID INTEGER,\n"
                     "  fitID INTEGER NOT NULL REFERENCES fits (ID),\n  active BOOLEAN,\n  UNIQUE (fitID, itemID)\n)");
    if (below(3)) dropColumns(db, "fits", {"modeID"});
    if (below(2)) dropColumns(db, "fits", {"booster"});
    if (below(1)) dropColumns(db, "fits", {"targetResistsID"});
    db.exec("PRAGMA user_version = " + std::to_string(version));
    db.exec("COMMIT");
}

void insertRow(SQLite::Database& db, const std::string& table,
               const std::vector<std::pair<std::string, std::string>>& sqlValues) {
    auto present = columnsOf(db, table);
    std::string names, values;
    for (const auto& [column, value] : sqlValues) {
        if (std::find(present.begin(), present.end(), column) == present.end()) continue;
        names += (names.empty() ? "" : ", ") + column;
        values += (values.empty() ? "" : ", ") + value;
    }
    db.exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
}

Layout layoutOf(SQLite::Database& db) {
    Layout layout;
    std::vector<std::string> tables;
    {
        SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (q.executeStep()) tables.push_back(q.getColumn(0).getString());
    }
    for (const auto& table : tables) {
        auto& entry = layout[table];
        SQLite::Statement cols(db, "SELECT name, upper(type), pk FROM pragma_table_info(?)");
        cols.bind(1, table);
        while (cols.executeStep()) {
            std::string type = cols.getColumn(1).getString();
            if (type == "INT") type = "INTEGER";
            entry.insert("column " + cols.getColumn(0).getString() + " " + type + " pk" +
                         std::to_string(cols.getColumn(2).getInt()));
        }
        SQLite::Statement idx(db, "SELECT name, origin FROM pragma_index_list(?)");
        idx.bind(1, table);
        while (idx.executeStep()) {
            std::string name = idx.getColumn(0).getString(), origin = idx.getColumn(1).getString();
            if (origin == "pk") continue;
            std::string columns;
            SQLite::Statement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            info.bind(1, name);
            while (info.executeStep()) columns += (columns.empty() ? "" : ",") + info.getColumn(0).getString();
            entry.insert(origin == "u" ? "unique(" + columns + ")" : "index " + name + "(" + columns + ")");
        }
    }
    return layout;
}

std::string dumpOf(SQLite::Database& db) {
    std::string out = "user_version " + db.execAndGet("PRAGMA user_version").getString() + "\n";
    std::vector<std::pair<std::string, std::string>> objects;
    {
        SQLite::Statement q(db, "SELECT name, ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
        while (q.executeStep()) objects.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    }
    for (const auto& [name, sql] : objects) {
        out += sql + "\n";
        if (sql.rfind("CREATE TABLE", 0) != 0) continue;
        SQLite::Statement rows(db, "SELECT * FROM \"" + name + "\" ORDER BY 1, 2");
        while (rows.executeStep()) {
            out += "  ";
            for (int c = 0; c < rows.getColumnCount(); ++c)
                out += (rows.getColumn(c).isNull() ? std::string("NULL") : rows.getColumn(c).getString()) + "|";
            out += "\n";
        }
    }
    return out;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex recordsMutex;
    std::vector<Record> records;
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(recordsMutex);
        records.push_back({msg.level, std::string(msg.logger_name.begin(), msg.logger_name.end()),
                           std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
    auto setup = std::make_shared<altrix::logging::Setup>();
    setup->top = sink_;
    binding_ = std::make_unique<altrix::logging::ScopedBinding>(setup);
}

LogCapture::~LogCapture() = default;

std::vector<LogCapture::Record> LogCapture::records() const {
    std::lock_guard lock(sink_->recordsMutex);
    return sink_->records;
}

std::vector<std::string> LogCapture::texts(spdlog::level::level_enum level) const {
    std::vector<std::string> out;
    for (const auto& r : records())
        if (r.level == level) out.push_back(r.text);
    return out;
}

bool LogCapture::has(spdlog::level::level_enum level, const std::string& text) const {
    auto all = texts(level);
    return std::find(all.begin(), all.end(), text) != all.end();
}

}  // namespace altrix::test
