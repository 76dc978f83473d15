#pragma once
// Test helpers for the saved-data file: building a file in the layout of any older schema
// version (tests/support/oldSavedData.h), describing a file's layout and contents, and
// capturing log records.

#include "tests/support/oldSavedData.h"

#include <SQLiteCpp/Database.h>
#include <spdlog/common.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace altrix::logging { class ScopedBinding; }

namespace altrix::test {

// Per table: "column TYPE pk" lines (types normalised, INT as INTEGER), and the indexes and
// unique constraints as "index name(columns)" / "unique(columns)".
using Layout = std::map<std::string, std::set<std::string>>;
Layout layoutOf(SQLite::Database& db);

// Every table's definition and rows, and the user version, as one text.
std::string dumpOf(SQLite::Database& db);

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder, const std::string& prefix);

// Captures the log records of every logger written on this thread while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    struct Record {
        spdlog::level::level_enum level;
        std::string logger;
        std::string text;
    };
    std::vector<Record> records() const;
    std::vector<std::string> texts(spdlog::level::level_enum level) const;
    bool has(spdlog::level::level_enum level, const std::string& text) const;

private:
    struct Sink;
    std::shared_ptr<Sink> sink_;
    std::unique_ptr<altrix::logging::ScopedBinding> binding_;
};

}  // namespace altrix::test
