#include "morvast/saveddata/override.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/savedRow.h"
#include "morvast/gamedata.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

namespace morvast {
namespace {
auto log() { return altrix::logging::get("morvast.saveddata.override"); }
}  // namespace

Override::Override(ItemPtr item, AttrPtr attr, double value_)
    : itemID(item ? item->ID : 0), attrID(attr ? attr->ID : 0), value(value_), item_(std::move(item)),
      attr_(std::move(attr)) {}

std::shared_ptr<Override> Override::fromStored(int itemID, int attrID, double value, std::optional<std::string> created,
                                               std::optional<std::string> modified) {
    std::shared_ptr<Override> o(new Override());
    o->itemID = itemID;
    o->attrID = attrID;
    o->value = value;
    o->created = std::move(created);
    o->modified = std::move(modified);
    o->attr_ = db::getAttributeInfo(attrID);
    if (!o->attr_) {
        log()->error("Attribute (id: {0}) does not exist", attrID);
        return o;
    }
    o->item_ = db::getItem(itemID);
    if (!o->item_) log()->error("Item (id: {0}) does not exist", itemID);
    return o;
}

void Override::flushTo(SQLite::Database& db) {
    const std::string stamp = db::timestampNow();
    SQLite::Statement q(db,
                        "INSERT INTO overrides (itemID, attrID, value, created) VALUES (?, ?, ?, ?) "
                        "ON CONFLICT (itemID, attrID) DO UPDATE SET value = excluded.value, modified = excluded.created "
                        "WHERE value IS NOT excluded.value");
    q.bind(1, itemID);
    q.bind(2, attrID);
    q.bind(3, value);
    q.bind(4, stamp);
    if (q.exec() == 0) return;
    db::keepUntilCommit(*this, created);
    db::keepUntilCommit(*this, modified);
    if (created) modified = stamp;
    else created = stamp;
}

void Override::deleteFrom(SQLite::Database& db) {
    SQLite::Statement q(db, "DELETE FROM overrides WHERE itemID = ? AND attrID = ?");
    q.bind(1, itemID);
    q.bind(2, attrID);
    q.exec();
}

}  // namespace morvast
