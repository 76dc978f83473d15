/*
 * Turns a database, a folder or the log output into plain values that tests can compare with ==.
 * layoutOf reads the schema into sets, so the order of columns and indexes does not count, while
 * dumpOf gives definitions and rows as one text for before-and-after comparison. Both list the
 * schema first and then query the tables found. LogCapture installs a sink through a scoped
 * logging binding; records() copies what the sink gathered under a lock, and the other queries
 * filter that copy.
 */
#include "tests/morvast/migrationFixture.h"

#include "morvast/db/db.h"
#include "utils/logging.h"

#include <SQLiteCpp/Statement.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>

namespace altrix::test {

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
            // A primary key already shows in the pk numbers of the column lines, 1 for its first
            // column and 0 for columns outside it.
            if (origin == "pk") continue;
            std::string columns;
            SQLite::Statement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            info.bind(1, name);
            while (info.executeStep()) columns += (columns.empty() ? "" : ",") + info.getColumn(0).getString();
            // SQLite itself names the index behind a unique constraint, so only its columns are
            // compared; a created index keeps its name. Column order counts in both.
            entry.insert(origin == "u" ? "unique(" + columns + ")" : "index " + name + "(" + columns + ")");
        }
    }
    return layout;
}

std::string dumpOf(SQLite::Database& db) {
    std::string out = "user_version " + db.execAndGet("PRAGMA user_version").getString() + "\n";
    std::vector<std::pair<std::string, std::string>> objects;
    {
        // Automatic indexes have NULL as their sql; the fixed order makes equal databases give
        // equal text.
        SQLite::Statement q(db, "SELECT name, ifnull(sql, '') FROM sqlite_master ORDER BY type, name");
        while (q.executeStep()) objects.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getString());
    }
    for (const auto& [name, sql] : objects) {
        out += sql + "\n";
        if (sql.rfind("CREATE TABLE", 0) != 0) continue;
        // Ordinal 2 needs a second column in every table dumped, or SQLite rejects the query.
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
    // directory_iterator gives no fixed order.
    std::sort(out.begin(), out.end());
    return out;
}

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
    std::mutex recordsMutex;
    std::vector<Record> records;
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(recordsMutex);
        // The name and payload in msg are views that end with the call, so both are copied.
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

// Defined here, where ScopedBinding is a complete type, as unique_ptr needs to delete it.
LogCapture::~LogCapture() = default;

std::vector<LogCapture::Record> LogCapture::records() const {
    std::lock_guard lock(sink_->recordsMutex);
    return sink_->records;
}

std::vector<std::string> LogCapture::texts(spdlog::level::level_enum level) const {
    std::vector<std::string> out;
    // Exact level only: asking for warn leaves out err.
    for (const auto& r : records())
        if (r.level == level) out.push_back(r.text);
    return out;
}

bool LogCapture::has(spdlog::level::level_enum level, const std::string& text) const {
    auto all = texts(level);
    return std::find(all.begin(), all.end(), text) != all.end();
}

}  // namespace altrix::test
