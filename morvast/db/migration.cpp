#include "morvast/db/migration.h"

#include "morvast/db/migrations/steps.h"
#include "utils/logging.h"
#include "utils/regularFile.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>

namespace morvast::db::migration {
namespace {

auto migrationLog() {
    static auto logger = altrix::logging::get("morvast.db.migration");
    return logger;
}

int highestStep() {
    int highest = 0;
    for (const auto& step : migrations::registry()) highest = std::max(highest, step.number);
    return highest;
}

const migrations::RegisteredStep* findStep(int number) {
    for (const auto& step : migrations::registry())
        if (step.number == number) return &step;
    return nullptr;
}

}  // namespace

NewerVersionError::NewerVersionError(int storedVersion, int appVersion)
    : std::runtime_error("The saved data was written by a newer release of the program (schema version " +
                         std::to_string(storedVersion) + "; this release knows versions up to " +
                         std::to_string(appVersion) + "). It has been left unchanged."),
      stored_(storedVersion),
      app_(appVersion) {}

int getAppVersion() {
    static const int version = highestStep();
    return version;
}

int getVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

std::filesystem::path backupPath(const std::filesystem::path& saveFolder, int stored, int newest) {
    const std::string stamp =
        altrix::localTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "%Y%m%d_%H%M%S");
    return saveFolder / ("saveddata_migration_" + std::to_string(stored) + "-" + std::to_string(newest) + "_" +
                         stamp + ".db");
}

void keepCopy(SQLite::Database& db, const std::filesystem::path& saveFolder) {
    // The read transaction's shared lock keeps every writer out while the bytes are copied.
    SQLite::Transaction reading(db);
    const int stored = getVersion(db);
    const int newest = getAppVersion();
    if (stored >= newest) return;
    const std::filesystem::path named = backupPath(saveFolder, stored, newest);
    // Another user's link at the name is left as it is (the copy would be written where it
    // leads), and so is a file that is not the user's alone (another user's, or one others may
    // write to, which would hand them the copy): the copy takes a numbered name beside it.
    auto taken = [](const std::filesystem::path& name) {
        const altrix::FileCheck found = altrix::examineFile(name);
        return found.kind == altrix::FileCheck::Kind::ForeignLink || found.othersMayChange();
    };
    std::filesystem::path backup = named;
    for (int n = 2; taken(backup); ++n) {
        migrationLog()->warn("{} is not yours alone and is left unchanged: the copy of the saved data goes beside it",
                             backup.string());
        backup = named.parent_path() / (named.stem().string() + "-" + std::to_string(n) + named.extension().string());
    }
    std::filesystem::copy_file(db.getFilename(), backup, std::filesystem::copy_options::overwrite_existing);
}

void update(SQLite::Database& db, const std::filesystem::path& saveFolder) {
    const int stored = getVersion(db);
    const int newest = getAppVersion();
    if (stored == newest) return;
    if (stored > newest) throw NewerVersionError(stored, newest);

    if (!saveFolder.empty()) keepCopy(db, saveFolder);

    // Each step runs in its own transaction, which also records the step's number: a failing
    // step leaves nothing half done (no half-altered table, no leftover temporary table), and
    // the steps before it stay applied, so the next start goes on from the failed step.
    for (int number = stored + 1; number <= newest; ++number) {
        const auto* step = findStep(number);
        if (!step) throw std::logic_error("no saved-data upgrade step " + std::to_string(number));
        migrationLog()->info("Applying database update: {0}", number);
        SQLite::Transaction transaction(db);
        step->upgrade(db);
        db.exec("PRAGMA user_version = " + std::to_string(number));
        transaction.commit();
    }
}

}  // namespace morvast::db::migration
