#include "morvast/saveddata/cargo.h"

#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace morvast {

Cargo::Cargo(ItemPtr item, int amount_) : amount(amount_), item_(std::move(item)) {}

int Cargo::itemID() const { return item_ ? item_->ID : 0; }

void Cargo::flushTo(SQLite::Database& db) {
    if (!owner_ || !owner_->ID || !item_) return;
    auto stamp = db::timestampNow();
    if (ID) {
        SQLite::Statement update(db, "UPDATE cargo SET fitID = ?, itemID = ?, amount = ?, modified = ? WHERE ID = ?");
        update.bind(1, *owner_->ID);
        update.bind(2, item_->ID);
        update.bind(3, amount);
        update.bind(4, stamp);
        update.bind(5, *ID);
        if (update.exec() > 0) {
            modified = stamp;
            return;
        }
    }
    SQLite::Statement insert(db, "INSERT INTO cargo (fitID, itemID, amount, created, ID) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, *owner_->ID);
    insert.bind(2, item_->ID);
    insert.bind(3, amount);
    insert.bind(4, stamp);
    if (ID) insert.bind(5, *ID);
    else insert.bind(5);
    insert.exec();
    ID = static_cast<int>(db.getLastInsertRowid());
    created = stamp;
}

void Cargo::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    SQLite::Statement q(db, "DELETE FROM cargo WHERE ID = ?");
    q.bind(1, *ID);
    q.exec();
    ID.reset();
}

}  // namespace morvast
