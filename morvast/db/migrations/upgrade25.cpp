// Saved-data upgrade step 25: the strategic cruisers' five old subsystem kinds become four
// new ones. A fit with one old subsystem of each kind, all of one hull family, gets the four
// new subsystems of its configuration; everything else is converted item by item.

#include "morvast/db/migrations/steps.h"

#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <utility>

namespace morvast::db::migrations {
namespace {

auto upgrade25Log() {
    static auto logger = altrix::logging::get("morvast.db.migrations");
    return logger;
}

constexpr int kKinds = 5;
constexpr int kVariants = 4;

// The value position (0-based) that each old kind's replacement takes.
constexpr std::array<int, kKinds> kPositionOfKind{1, 0, 3, 2, 0};

// One hull family: its old subsystems by kind and variant, the first identifier of each new
// block by value position (three consecutive identifiers each), and which of the three new
// variants each old variant becomes.
struct Family {
    std::array<std::array<int, kVariants>, kKinds> old;
    std::array<int, 4> newBlock;
    std::array<std::array<int, kVariants>, kKinds> pick;
};

const std::array<Family, 4> kFamilies{{
    {{{{29964, 29965, 29966, 29967},
       {30036, 30038, 30040, 30042},
       {30076, 30078, 30080, 30082},
       {30117, 30118, 30119, 30120},
       {30169, 30171, 30173, 30175}}},
     {45622, 45586, 45598, 45610},
     {{{1, 2, 1, 0}, {2, 0, 1, 2}, {1, 2, 2, 0}, {1, 0, 2, 2}, {1, 2, 0, 0}}}},
    {{{{29969, 29970, 29971, 29972},
       {30046, 30048, 30050, 30052},
       {30086, 30088, 30090, 30092},
       {30122, 30123, 30124, 30125},
       {30139, 30141, 30143, 30145}}},
     {45625, 45589, 45601, 45613},
     {{{1, 2, 1, 0}, {2, 0, 1, 2}, {1, 2, 2, 0}, {0, 1, 2, 2}, {1, 2, 0, 0}}}},
    {{{{29974, 29975, 29976, 29977},
       {30066, 30068, 30070, 30072},
       {30106, 30108, 30110, 30112},
       {30132, 30133, 30134, 30135},
       {30159, 30161, 30163, 30165}}},
     {45631, 45595, 45607, 45619},
     {{{1, 2, 1, 0}, {2, 0, 1, 2}, {1, 2, 2, 0}, {0, 1, 2, 2}, {1, 2, 0, 0}}}},
    {{{{29979, 29980, 29981, 29982},
       {30056, 30058, 30060, 30062},
       {30096, 30098, 30100, 30102},
       {30127, 30128, 30129, 30130},
       {30149, 30151, 30153, 30155}}},
     {45628, 45592, 45604, 45616},
     {{{1, 2, 1, 0}, {2, 0, 1, 2}, {1, 2, 1, 0}, {0, 1, 2, 2}, {1, 2, 0, 0}}}},
}};

struct OldSubsystem {
    int family;
    int kind;
    int replacement;
};

const std::map<int, OldSubsystem>& oldSubsystems() {
    static const std::map<int, OldSubsystem> byID = [] {
        std::map<int, OldSubsystem> out;
        for (int f = 0; f < static_cast<int>(kFamilies.size()); ++f)
            for (int k = 0; k < kKinds; ++k)
                for (int v = 0; v < kVariants; ++v) {
                    const auto& family = kFamilies[f];
                    out[family.old[k][v]] = {f, k, family.newBlock[kPositionOfKind[k]] + family.pick[k][v]};
                }
        return out;
    }();
    return byID;
}

}  // namespace

const std::vector<SingleConversion>& subsystemSingleConversions() {
    static const std::vector<SingleConversion> table = [] {
        std::vector<SingleConversion> out;
        for (const auto& family : kFamilies)
            for (const auto& kind : family.old)
                for (int id : kind) out.push_back({id, oldSubsystems().at(id).replacement});
        const std::vector<SingleConversion> others{{30326, 30325}, {30536, 30539}, {30541, 30546},
                                                   {30542, 30548}, {30543, 30547}, {20116, 20115},
                                                   {30600, 30586}, {30605, 30588}, {30599, 30582}};
        out.insert(out.end(), others.begin(), others.end());
        return out;
    }();
    return table;
}

std::vector<int> subsystemConfiguration(std::vector<int> ids) {
    // A configuration is one old subsystem of each kind, all of one family; its new set takes,
    // in value order, the replacements of the kind 2, kind 1, kind 4 and kind 3 subsystems.
    if (ids.size() != kKinds) return {};
    std::array<const OldSubsystem*, kKinds> byKind{};
    int family = -1;
    for (int id : ids) {
        auto found = oldSubsystems().find(id);
        if (found == oldSubsystems().end()) return {};
        const auto& old = found->second;
        if (family != -1 && old.family != family) return {};
        family = old.family;
        if (byKind[old.kind]) return {};
        byKind[old.kind] = &old;
    }
    return {byKind[1]->replacement, byKind[0]->replacement, byKind[3]->replacement, byKind[2]->replacement};
}

void upgrade25(SQLite::Database& db) {
    std::string searchList;
    for (const auto& row : subsystemSingleConversions())
        searchList += (searchList.empty() ? "" : ", ") + std::to_string(row.from);

    std::vector<std::int64_t> fits;
    {
        SQLite::Statement q(db, "SELECT fitID FROM modules WHERE itemID IN (" + searchList +
                                    ") GROUP BY fitID HAVING COUNT(*) = 5");
        while (q.executeStep()) fits.push_back(q.getColumn(0).getInt64());
    }

    // Configuration pass; a fit that fails is left to the single-item pass.
    for (std::int64_t fitID : fits) {
        try {
            std::vector<std::pair<std::int64_t, int>> rows;
            SQLite::Statement q(db, "SELECT ID, itemID FROM modules WHERE fitID = ? AND itemID IN (" + searchList +
                                        ") ORDER BY ID");
            q.bind(1, fitID);
            while (q.executeStep()) rows.emplace_back(q.getColumn(0).getInt64(), q.getColumn(1).getInt());
            std::vector<int> ids;
            for (const auto& row : rows) ids.push_back(row.second);
            auto configuration = subsystemConfiguration(ids);
            if (configuration.empty()) continue;
            SQLite::Statement set(db, "UPDATE modules SET itemID = ? WHERE ID = ?");
            for (size_t i = 0; i < configuration.size(); ++i) {
                set.bind(1, configuration[i]);
                set.bind(2, rows[i].first);
                set.exec();
                set.reset();
            }
            SQLite::Statement drop(db, "DELETE FROM modules WHERE ID = ?");
            drop.bind(1, rows[4].first);
            drop.exec();
        } catch (const SQLite::Exception& e) {
            upgrade25Log()->warn("Subsystem configuration of fit {0} not converted: {1}", fitID, e.what());
        }
    }

    // Single-item pass over whatever old items remain, modules and cargo alike.
    ConversionTable single;
    for (const auto& row : subsystemSingleConversions()) single.push_back({row.to, {row.from}});
    convertItems(db, single, {{"modules", "itemID"}, {"cargo", "itemID"}});
}

}  // namespace morvast::db::migrations
