/*
 * Fills saved-data files with many fits by storing one Rifter through the fit model and then
 * copying its rows in SQL. buildManyFitsFile saves that template in a new file, lets
 * StoredFitCopier duplicate it under varied hulls, names and times, and removes it at the end.
 * copyStoredFit runs the same copier on saved data already open, and deleteStoredFits takes such
 * copies out again. Each does its bulk writing under db::sd_lock() in one transaction, so an
 * exception before the commit undoes the whole batch.
 */
#include "tests/support/manyFits.h"

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "utils/text.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

namespace db = morvast::db;
using morvast::FittingModuleState;

// The string_view picks the lookup by name, where rifter() looks the hull up by number. A name the
// game data lacks throws here instead of passing a null item on to the model.
morvast::gamedata::ItemPtr item(const char* name) {
    auto found = db::getItem(std::string_view(name));
    if (!found) throw std::runtime_error(std::string("the game data has no ") + name);
    return found;
}

std::shared_ptr<morvast::Module> module(const char* name, FittingModuleState state, const char* charge = nullptr) {
    auto m = std::make_shared<morvast::Module>(item(name));
    m->setState(state);
    if (charge) m->setCharge(item(charge));
    return m;
}

// A Rifter: three autocannons with Republic Fleet EMP, afterburner, scrambler, web, damage
// control and repairer, a Warrior II and a thousand EMP S in the hold.
std::shared_ptr<morvast::Fit> rifter() {
    const auto active = FittingModuleState::ACTIVE, online = FittingModuleState::ONLINE;
    auto fit = morvast::Fit::create(db::getItem(ManyFits::kHull), "template");
    fit->setCharacter(morvast::Character::getAll5());
    for (int i = 0; i < 3; ++i) fit->addModule(module("200mm AutoCannon II", active, "Republic Fleet EMP S"));
    fit->addModule(module("1MN Afterburner II", active));
    fit->addModule(module("Warp Scrambler II", active));
    fit->addModule(module("Stasis Webifier II", active));
    fit->addModule(module("Damage Control II", online));
    fit->addModule(module("Small Armor Repairer II", online));
    auto drone = std::make_shared<morvast::Drone>(item("Warrior II"));
    drone->amount = 1;
    fit->addDrone(drone);
    fit->addCargo(std::make_shared<morvast::Cargo>(item("EMP S"), 1000));
    return fit;
}

// The columns of a table but its integer key, which the copies get anew.
std::vector<std::string> copiedColumns(SQLite::Database& sql, const std::string& table) {
    std::vector<std::string> columns;
    // Column 1 of table_info is the name and column 5 the position in the primary key, 0 for a
    // column outside it.
    SQLite::Statement q(sql, "PRAGMA table_info(" + table + ")");
    while (q.executeStep())
        if (q.getColumn(5).getInt() == 0) columns.push_back(q.getColumn(1).getString());
    return columns;
}

std::string joined(const std::vector<std::string>& words, const std::string& with = ", ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : with) + w;
    return out;
}

// "INSERT INTO table (columns) SELECT columns FROM table WHERE fitID = <template>", with the
// named columns given as parameters, in their order.
std::string copyStatement(SQLite::Database& sql, const std::string& table, const std::vector<std::string>& given,
                          const std::string& key) {
    const auto columns = copiedColumns(sql, table);
    std::vector<std::string> values;
    // With columns shipID and name and only name given, the statement for fits reads INSERT INTO
    // fits (shipID, name) SELECT shipID, :name FROM fits WHERE ID = :template.
    for (const auto& c : columns) values.push_back(std::find(given.begin(), given.end(), c) != given.end() ? ":" + c : c);
    return "INSERT INTO " + table + " (" + joined(columns) + ") SELECT " + joined(values) + " FROM " + table + " WHERE " +
           key + " = :template";
}

// The published hulls of the game data but the Rifter, by identifier.
std::vector<std::pair<int, std::string>> otherHulls() {
    std::vector<std::pair<int, std::string>> hulls;
    SQLite::Statement q(db::gamedata_session().db(),
                        "SELECT t.typeID, t.typeName FROM invtypes t JOIN invgroups g ON t.groupID = g.groupID "
                        "WHERE g.categoryID = 6 AND t.published = 1 AND t.typeID != ? ORDER BY t.typeID");
    q.bind(1, ManyFits::kHull);
    while (q.executeStep()) hulls.emplace_back(q.getColumn(0).getInt(), q.getColumn(1).getString());
    // buildManyFitsFile takes its index modulo the size of this list, so an empty one must not get
    // there.
    if (hulls.empty()) throw std::runtime_error("the game data has no published hulls");
    return hulls;
}

// Copies a stored fit with its modules, drones and cargo; the fit's columns named when it is
// made are bound through `fit()` before each copy.
class StoredFitCopier {
public:
    StoredFitCopier(SQLite::Database& sql, const std::vector<std::string>& fitColumns)
        : sql_(sql), fit_(sql, copyStatement(sql, "fits", fitColumns, "ID")) {
        // Here fitID is both the column replaced and the one searched by: the rows of :template
        // are read and written back under :fitID.
        for (const char* table : {"modules", "drones", "cargo"})
            items_.emplace_back(sql, copyStatement(sql, table, {"fitID"}, "fitID"));
    }
    SQLite::Statement& fit() { return fit_; }
    // The copy's identifier.
    std::int64_t copy(int templateID) {
        // `templateID` must be a stored fit, or the SELECT gives no row to insert. Bound values
        // outlast a reset, but a statement that has run must be reset before it is bound again.
        fit_.bind(":template", templateID);
        fit_.exec();
        fit_.reset();
        // Read before the item inserts below, which change the last insert rowid.
        const auto fitID = sql_.getLastInsertRowid();
        for (auto& items : items_) {
            items.bind(":fitID", fitID);
            items.bind(":template", templateID);
            items.exec();
            items.reset();
        }
        return fitID;
    }

private:
    SQLite::Database& sql_;
    SQLite::Statement fit_;
    std::vector<SQLite::Statement> items_;
};

}  // namespace

ManyFits buildManyFitsFile(const std::filesystem::path& gameDb, const std::filesystem::path& savedData,
                           const ManyFitsPlan& plan) {
    if (std::filesystem::exists(savedData)) throw std::runtime_error(savedData.string() + " exists already");
    db::prepareSavedData(savedData, savedData.parent_path());
    db::closeForTests();
    db::clearGameDataCachesForTests();
    // Both paths stay in the global configuration after the return, and the data layer is left
    // closed, so a caller that had other databases open must set and open them again.
    morvast::config::gamedata_connectionstring = gameDb.string();
    morvast::config::saveddata_connectionstring = savedData.string();
    db::open();
    morvast::registerEffectsOnce();

    ManyFits made;
    auto fit = rifter();
    db::save(fit);
    {
        const int templateID = *fit->ID;
        const auto hulls = otherHulls();

        // Destruction runs backwards from here: first the copier's statements, then the
        // transaction, which rolls back unless committed, and the lock last.
        std::lock_guard lock(db::sd_lock());
        auto& sql = db::saveddata_session().db();
        SQLite::Transaction transaction(sql);
        StoredFitCopier copier(sql, {"shipID", "name", "timestamp", "created", "modified"});
        auto& copyFit = copier.fit();

        constexpr std::int64_t kStart = 1'600'000'000;  // 2020-09-13, one fit an hour from there
        int hullFits = 0;
        // A Rifter is due once i * hullFits / fits, rounded down, reaches the number already made.
        // With 600 of 10000 that is at i = 0, at 17 (10200 / 10000 = 1) and at 34 (20400 / 10000 =
        // 2). The product is taken in 64 bits so that a large plan does not overflow it.
        for (int i = 0; i < plan.fits; ++i) {
            // Every n-th fit is a Rifter, so that the Rifter fits spread over the whole file.
            const bool onHull = hullFits < plan.hullFits &&
                                static_cast<std::int64_t>(i) * plan.hullFits / plan.fits >= hullFits;
            // The conditional makes a temporary pair, which the const reference keeps alive for
            // this turn. Since i also counts the Rifter turns, each of those passes over one hull
            // of the list.
            const auto& [shipID, shipName] = onHull ? std::pair<int, std::string>{ManyFits::kHull, "Rifter"}
                                                    : hulls[static_cast<std::size_t>(i) % hulls.size()];
            const std::int64_t when = kStart + static_cast<std::int64_t>(i) * 3600;
            const std::string stamp = altrix::localTimeText(when);
            copyFit.bind(":shipID", shipID);
            copyFit.bind(":name", shipName + " " + kManyFitsWords[i % std::size(kManyFitsWords)] + " " + std::to_string(i));
            copyFit.bind(":timestamp", when);
            copyFit.bind(":created", stamp);
            copyFit.bind(":modified", stamp);
            const auto fitID = copier.copy(templateID);
            if (onHull) {
                ++hullFits;
                // Of 600 Rifters the 300th is the sample, made at i = 4984; with fewer than two
                // planned the identifier stays 0.
                if (hullFits == plan.hullFits / 2) made.sampleFitID = static_cast<int>(fitID);
            }
        }
        transaction.commit();
        made.fits = plan.fits;
        made.hullFits = hullFits;
    }
    db::remove(fit);  // the template itself: the file holds exactly the planned fits
    fit.reset();
    db::closeForTests();
    db::clearGameDataCachesForTests();
    return made;
}

std::vector<int> copyStoredFit(int templateID, int copies, const std::string& prefix) {
    std::vector<int> made;
    // A negative count makes no copies; without the max, the cast would turn it into an enormous
    // reservation.
    made.reserve(static_cast<std::size_t>(std::max(0, copies)));
    std::lock_guard lock(db::sd_lock());
    auto& sql = db::saveddata_session().db();
    SQLite::Transaction transaction(sql);
    StoredFitCopier copier(sql, {"name"});
    for (int i = 1; i <= copies; ++i) {
        std::string number = std::to_string(i);
        // 7 becomes "000007". The test also keeps the unsigned 6 - size from wrapping round for
        // longer numbers.
        if (number.size() < 6) number.insert(0, 6 - number.size(), '0');
        copier.fit().bind(":name", prefix + number);
        made.push_back(static_cast<int>(copier.copy(templateID)));
    }
    transaction.commit();
    return made;
}

void deleteStoredFits(const std::vector<int>& fitIDs) {
    std::lock_guard lock(db::sd_lock());
    auto& sql = db::saveddata_session().db();
    SQLite::Transaction transaction(sql);
    std::vector<SQLite::Statement> removals;
    // The tables StoredFitCopier fills besides fits; one added there must be added here too. An
    // identifier that is not stored deletes nothing.
    for (const char* table : {"modules", "drones", "cargo"})
        removals.emplace_back(sql, std::string("DELETE FROM ") + table + " WHERE fitID = ?");
    SQLite::Statement removeFit(sql, "DELETE FROM fits WHERE ID = ?");
    for (int fitID : fitIDs) {
        for (auto& removal : removals) {
            removal.bind(1, fitID);
            removal.exec();
            removal.reset();
        }
        removeFit.bind(1, fitID);
        removeFit.exec();
        removeFit.reset();
    }
    transaction.commit();
}

}  // namespace altrix::test
