/*
 * Answers from one name map shared by all threads, which is emptied as soon as the game-data load
 * count differs from the one it was filled under.
 */
#include "morvast/db/gamedata/englishNames.h"

#include "morvast/db/db.h"

#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace morvast::db {

std::string marketGroupEnglishName(int marketGroupID) {
    static std::mutex mutex;
    static std::unordered_map<int, std::string> names;
    static std::uint64_t loadedWith = 0;
    {
        std::lock_guard lock(mutex);
        if (loadedWith != gameDataLoadCount()) {
            names.clear();
            loadedWith = gameDataLoadCount();
        }
        if (auto it = names.find(marketGroupID); it != names.end()) return it->second;
    }
    SQLite::Statement q(get_gamedata_session().db(),
                        "SELECT marketGroupName FROM invmarketgroups WHERE marketGroupID = ?");
    q.bind(1, marketGroupID);
    std::string name;
    if (q.executeStep() && !q.getColumn(0).isNull()) name = q.getColumn(0).getString();
    std::lock_guard lock(mutex);
    // An absent group or a NULL name is kept as an empty string, so the miss is not queried again
    // before the next load.
    names[marketGroupID] = name;
    return name;
}

}  // namespace morvast::db
