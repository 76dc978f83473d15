/*
 * Keeps named groups of implants in memory, renders them as text, and moves them between objects
 * and SQLite rows. The look-ups at the end run through one loader query, which takes the
 * saved-data lock, reads the set rows and hands each to a function that either answers the object
 * already held for that ID or builds it with its implants. Loader and flush share a registry of
 * weak pointers by ID, kept in the session state. A flush stores the set's row first, because
 * registration and the implant links need its ID.
 */
#include "morvast/saveddata/implantSet.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace morvast {

ImplantSet::ImplantSet(std::string setName) : name(std::move(setName)) {}

// The null test has to stay first, since the later tests call into the implant.
bool ImplantSet::append(std::shared_ptr<Implant> implant) {
    if (!implant || implant->isInvalid() || inSlot(implant->slot())) return false;
    // An implant taken out and put back before a flush leaves the removal list here, otherwise the
    // next flush would delete its row. This must precede the move below, which empties `implant`.
    std::erase(removed_, implant);
    implants_.push_back(std::move(implant));
    return true;
}

// Matches by pointer, not by item or slot; an implant the set does not hold is ignored.
void ImplantSet::remove(const std::shared_ptr<Implant>& implant) {
    auto it = std::find(implants_.begin(), implants_.end(), implant);
    if (it == implants_.end()) return;
    implants_.erase(it);
    // Without an ID there is no row to delete, so an implant that was never stored is simply
    // dropped.
    if (implant->ID) removed_.push_back(implant);
}

std::shared_ptr<Implant> ImplantSet::inSlot(int slot) const {
    for (const auto& implant : implants_)
        if (implant->slot() == slot) return implant;
    return nullptr;
}

// Copies go through `append`, so the slot rule applies to them as well. The new set has no ID,
// which leaves it a separate, unstored record.
std::shared_ptr<ImplantSet> ImplantSet::copy() const {
    auto copied = std::make_shared<ImplantSet>(name + " copy");
    for (const auto& implant : implants_) {
        copied->append(implant->copy());
    }
    return copied;
}

std::string ImplantSet::exportSets(std::span<const std::shared_ptr<ImplantSet>> sets) {
    std::string out =
        "# Exported from altrix\n"
        "#\n"
        "# Values are in following format:\n"
        "# [Implant Set name]\n"
        "# [Implant name]\n"
        "# [Implant name]\n"
        "# ...\n"
        "\n";
    for (const auto& set : sets) {
        out += "[" + set->name + "]\n";
        for (const auto& implant : set->implants_) out += implant->itemName() + "\n";
        out += "\n";
    }
    // Cuts the blank line left after the last set: "[A]\nB\n\n" ends as "[A]\nB". With no sets,
    // the header alone remains, ending in "# ...".
    auto end = out.find_last_not_of(" \t\r\n");
    out.erase(end == std::string::npos ? 0 : end + 1);
    return out;
}

void ImplantSet::flushTo(SQLite::Database& database) {
    static constexpr db::Column columns[] = {"name"};
    db::writeStampedRow(database, "implantSets", columns, {name}, {ID, created, modified, *this});
    rememberStored();
    for (auto& implant : removed_) implant->deleteFrom(database);
    // The list is handed over while still filled; clearing it first would leave nothing to keep.
    db::keepUntilCommit(*this, removed_);
    removed_.clear();
    for (auto& implant : implants_) {
        // The implant is flushed before its link because the link reads the implant's ID.
        implant->flushTo(database);
        SQLite::Statement link(database, "INSERT OR REPLACE INTO implantSetMap (setID, implantID) VALUES (?, ?)");
        link.bind(1, *ID);
        link.bind(2, *implant->ID);
        link.exec();
    }
}

void ImplantSet::deleteFrom(SQLite::Database& database) {
    for (auto& implant : removed_) implant->deleteFrom(database);
    db::keepUntilCommit(*this, removed_);
    removed_.clear();
    for (auto& implant : implants_) implant->deleteFrom(database);
    if (ID) {
        // Implants of the set not loaded (their item left the game data) go with it too.
        SQLite::Statement orphans(database,
                                  "DELETE FROM implants WHERE ID IN (SELECT implantID FROM implantSetMap WHERE setID = ?)");
        // Has to run before the links are deleted, since the subquery finds the implants through
        // those links.
        orphans.bind(1, *ID);
        orphans.exec();
        SQLite::Statement links(database, "DELETE FROM implantSetMap WHERE setID = ?");
        links.bind(1, *ID);
        links.exec();
    }
    db::deleteRow(database, "implantSets", ID);
}

// ---------------------------------------------------------------------------------------------

struct ImplantSetLoader {
    // Sets by identifier, held weakly, so a look-up answers the set the program already holds.
    struct Held {
        std::unordered_map<int, std::weak_ptr<ImplantSet>> sets;
    };

    static Held& held() { return db::saveddata_session().state<Held>(); }

    // Each query calls this, but the hook is registered once per process.
    static void installRemovalHook() {
        static std::once_flag once;
        std::call_once(once, [] {
            db::onRemoved([](const db::SavedRecord& record) {
                if (auto* set = dynamic_cast<const ImplantSet*>(&record)) {
                    std::lock_guard lock(db::sd_lock());
                    auto& sets = held().sets;
                    // Searches by object address, so it does not depend on the record still having
                    // its ID. Expired entries are swept out in the same walk.
                    for (auto it = sets.begin(); it != sets.end();)
                        it = it->second.expired() || it->second.lock().get() == set ? sets.erase(it) : std::next(it);
                }
            });
        });
    }

    // Expects the columns in the order `query` selects them: ID, name, created, modified.
    static std::shared_ptr<ImplantSet> fromRow(SQLite::Statement& q) {
        int id = q.getColumn(0).getInt();
        auto& sets = held().sets;
        // A live set is returned as it stands and the row's columns are ignored, so changes not
        // yet flushed survive a look-up.
        if (auto it = sets.find(id); it != sets.end())
            if (auto set = it->second.lock()) return set;
        auto set = std::make_shared<ImplantSet>(q.getColumn(1).getString());
        set->ID = id;
        if (!q.getColumn(2).isNull()) set->created = q.getColumn(2).getString();
        if (!q.getColumn(3).isNull()) set->modified = q.getColumn(3).getString();
        SQLite::Statement implants(db::saveddata_session().db(),
                                   "SELECT i.ID, i.itemID, i.active, i.created, i.modified FROM implants i "
                                   "JOIN implantSetMap m ON m.implantID = i.ID WHERE m.setID = ? ORDER BY i.ID");
        implants.bind(1, id);
        while (implants.executeStep()) {
            std::optional<std::string> created, modified;
            if (!implants.getColumn(3).isNull()) created = implants.getColumn(3).getString();
            if (!implants.getColumn(4).isNull()) modified = implants.getColumn(4).getString();
            auto implant = Implant::fromStored(implants.getColumn(0).getInt(), implants.getColumn(1).getInt(),
                                               implants.getColumn(2).getInt() != 0, created, modified);
            if (!implant) continue;  // logged
            // The slot rule holds for stored data too: if implants 5 and 9 share a slot, 5 comes
            // first by ID order and 9 is left out of the set.
            set->append(std::move(implant));
        }
        // Registered once filled, so a read that throws halfway leaves no partial set behind. The
        // entry is weak: when the callers let go of the set, the next look-up builds it anew.
        sets[id] = set;
        return set;
    }

    // `where` is spliced into the SQL text, so changing values belong in `bind`. The lock covers
    // both the registry and the reading of the rows.
    static std::vector<std::shared_ptr<ImplantSet>> query(const char* where, const std::function<void(SQLite::Statement&)>& bind) {
        std::lock_guard lock(db::sd_lock());
        installRemovalHook();
        SQLite::Statement q(db::saveddata_session().db(),
                            std::string("SELECT ID, name, created, modified FROM implantSets ") + where);
        bind(q);
        std::vector<std::shared_ptr<ImplantSet>> found;
        while (q.executeStep()) found.push_back(fromRow(q));
        return found;
    }
};

void ImplantSet::rememberStored() {
    // The lock yields null for a set not owned by a shared pointer; such a set is not registered.
    if (auto self = weak_from_this().lock(); self && ID) ImplantSetLoader::held().sets[*ID] = self;
}

namespace db {

std::vector<std::shared_ptr<ImplantSet>> getImplantSetList() {
    return ImplantSetLoader::query("ORDER BY ID", [](SQLite::Statement&) {});
}

std::shared_ptr<ImplantSet> getImplantSet(int id) {
    auto found = ImplantSetLoader::query("WHERE ID = ?", [id](SQLite::Statement& q) { q.bind(1, id); });
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<ImplantSet> getImplantSet(std::string_view name) {
    auto found = ImplantSetLoader::query("WHERE name = ? ORDER BY ID LIMIT 1",
                                         [name](SQLite::Statement& q) { q.bind(1, std::string(name)); });
    return found.empty() ? nullptr : found.front();
}

}  // namespace db
}  // namespace morvast
