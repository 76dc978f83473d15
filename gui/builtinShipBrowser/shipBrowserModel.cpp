/*
 * Turns each requested stage into a StageUpdate and keeps the state needed to move between stages.
 * A StageRequest enters through handle(), which runs one stage handler; the navigation methods
 * answer with a new request that is to be posted and so comes back to handle(). The group list
 * needs two steps: stage2() asks for the ships and stage2Callback() turns them into rows. The
 * handlers share activeStage, lastdata and browseHist, so a history entry has to be taken before
 * those are overwritten. The text functions at the end hold no state.
 */
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include "morvast/config.h"
#include "morvast/gamedata.h"
#include "utils/text.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace altrix::gui {

const std::vector<Race> RACE_ORDER{"amarr",     "caldari",   "gallente", "minmatar",   "sisters", "ore",
                                   "concord",   "serpentis", "angel",    "blood",      "sansha",  "guristas",
                                   "mordu",     "deathless", "jove",     "triglavian", "upwell",  std::nullopt};

namespace {

// Sort key for the ship list: the position in RACE_ORDER. "amarr" gives 0, a ship without race
// matches the closing nullopt and gives 17, and a race word that is not listed gives 18.
std::size_t raceIndex(const Race& race) {
    auto it = std::find(RACE_ORDER.begin(), RACE_ORDER.end(), race);
    return static_cast<std::size_t>(it - RACE_ORDER.begin());  // unknown races after all others
}

}  // namespace

// Enters each named race as switched off, which stage2Callback() treats as no filtering. The
// nullopt entry is skipped because it has no word to serve as a key.
ShipBrowserModel::ShipBrowserModel(ShipBrowserSource source) : source_(std::move(source)) {
    for (const Race& race : RACE_ORDER)
        if (race) racesFilter[*race] = false;
}

// Call this before activeStage or lastdata change. searchStage() does not write lastdata, so
// during a search it still holds the data of an earlier stage; the text to return to is taken from
// lastSearch instead.
HistoryEntry ShipBrowserModel::leaving() const {
    if (activeStage == 4) return {4, lastSearch};
    return {activeStage, lastdata};
}

// The fit count is passed in because the callers get it differently: stage2Callback() asks for a
// count, searchStage() takes the size of the fit list.
ShipRowInfo ShipBrowserModel::shipRow(const ShipInfo& ship, std::int64_t fits) const {
    return ShipRowInfo{ship.id, ship.name, ship.trait, fits, ship.race, ship.graphicID};
}

// Besides listing the groups, this is the reset point of the browser: it drops the history and
// switches the recent fits off. handle() also ends here for requests it cannot use.
StageUpdate ShipBrowserModel::stage1() {
    StageUpdate u;
    u.recentOff = true;
    recentFits = false;
    activeStage = 1;
    lastdata = 0;
    // The history restarts with one root entry. stage2() adds none of its own, so Back from a
    // group opened here finds this entry and returns to the groups.
    browseHist = {{1, 0}};
    u.newFitButton = false;
    u.loading = false;

    // Groups and their flags are read while the list is still empty, and later visits reuse them.
    // After that, stage2Callback() and stage3() keep single flags up to date.
    if (categoryList.empty()) {
        categoryList = source_.shipRoot();
        std::stable_sort(categoryList.begin(), categoryList.end(),
                         [](const ShipGroupPtr& a, const ShipGroupPtr& b) { return a->displayName < b->displayName; });
        std::map<int, std::int64_t> counts;
        // Adding instead of assigning sums the counts if a ship identifier occurs more than once.
        for (const auto& [shipID, count] : source_.countAllFitsGroupedByShip()) counts[shipID] += count;
        for (const auto& group : categoryList) {
            std::int64_t total = 0;
            // Without a saved fit no group's ships need reading.
            if (!counts.empty()) {
                // Ships without an entry in counts have no fits and add nothing to the total.
                for (const auto& ship : source_.itemsByGroup(group))
                    if (auto it = counts.find(ship->ID); it != counts.end()) total += it->second;
            }
            categoryFitCache[group->ID] = total > 0;
        }
    }

    std::vector<RowInfo> rows;
    for (const auto& group : categoryList) {
        // The flag is consulted only while the empty-groups switch is on; otherwise groups without
        // fits are listed too.
        if (filterShipsWithNoFits && !categoryFitCache[group->ID]) continue;
        rows.push_back(CategoryRowInfo{group->ID, group->displayName});
    }
    u.rows = std::move(rows);
    u.switchButton = true;
    u.races = RACE_ORDER;
    u.raceSelector = false;
    return u;
}

// First half of the group list: clears the rows, starts the loading animation and asks for the
// ships. stage2Data outlives the stage, while lastdata is overwritten by the next one; the
// late-answer check and toggleEmptyGroups() rely on it.
StageUpdate ShipBrowserModel::stage2(int groupID) {
    StageUpdate u;
    activeStage = 2;
    lastdata = groupID;
    stage2Data = groupID;
    u.loading = true;
    u.rows = std::vector<RowInfo>{};
    u.fetchShips = groupID;
    u.newFitButton = false;
    u.switchButton = true;
    return u;
}

// Second half of stage 2. It sorts by race and then name, works out which races occur, applies
// both filters and refreshes the group's flag in categoryFitCache.
std::optional<StageUpdate> ShipBrowserModel::stage2Callback(int groupID, const std::vector<ShipItemPtr>& ships) {
    // A list that arrives after the user moved on (to another stage or another group) is dropped.
    if (activeStage != 2 || groupID != stage2Data) return std::nullopt;
    StageUpdate u;
    u.recentOff = true;
    recentFits = false;

    std::vector<ShipInfo> infos;
    infos.reserve(ships.size());
    for (const auto& ship : ships)
        if (ship) infos.push_back(source_.describe(ship));
    // Race goes before name: a "caldari" ship named "A" (key 1) comes after an "amarr" ship named
    // "Z" (key 0).
    std::stable_sort(infos.begin(), infos.end(), [](const ShipInfo& a, const ShipInfo& b) {
        auto ra = raceIndex(a.race), rb = raceIndex(b.race);
        if (ra != rb) return ra < rb;
        return a.name < b.name;
    });

    // Collected from the sorted list, so the race icons get the same order as the rows. Ships
    // without race add no icon.
    std::vector<Race> present;
    for (const auto& ship : infos)
        if (ship.race && std::find(present.begin(), present.end(), ship.race) == present.end())
            present.push_back(ship.race);
    // The filter counts only if a race of this group is switched on. With just "jove" on and a
    // group of "amarr" and "caldari" ships, filtering is false and the whole group is shown rather
    // than an empty list.
    const bool filtering = std::any_of(present.begin(), present.end(),
                                       [&](const Race& race) { return GetRaceFilterState(*race); });

    std::vector<RowInfo> rows;
    std::int64_t total = 0;
    for (const auto& ship : infos) {
        const std::int64_t fits = source_.countFitsWithShip(ship.id);
        // Summed before the filters skip a ship, so the flag set below describes the whole group
        // and not just the visible rows.
        total += fits;
        // Ships without race pass even while filtering, since there is no icon with which to
        // switch them on.
        const bool passes = !filtering || !ship.race || GetRaceFilterState(*ship.race);
        if (!passes) continue;
        if (filterShipsWithNoFits && fits < 1) continue;
        rows.push_back(shipRow(ship, fits));
    }
    u.rows = std::move(rows);
    u.races = present;
    categoryFitCache[groupID] = total > 0;
    u.loading = false;
    u.raceSelector = true;
    return u;
}

// Lists the fits of a ship, or sends the browser on to another stage if there are none. Here back
// set to true means "record the stage being left", so that Back can return to it.
StageUpdate ShipBrowserModel::stage3(int shipID, bool back) {
    StageUpdate u;
    u.recentOff = true;
    recentFits = false;
    u.loading = false;
    // Must come before the next two lines, which overwrite what leaving() reads.
    if (back) browseHist.push_back(leaving());
    lastdata = shipID;
    activeStage = 3;

    const ShipItemPtr ship = source_.item(shipID);
    // If the item is not found, only the identifier is filled in; the fits are still listed, with
    // an empty ship name and no group flag to update.
    const ShipInfo info = ship ? source_.describe(ship) : ShipInfo{shipID, {}, {}, {}, {}, {}};
    u.rows = std::vector<RowInfo>{};

    auto fits = source_.fitsWithShip(shipID);
    if (fits.empty()) {
        // Nothing to list: back to where the user came from.
        HistoryEntry entry{1, 0};
        // With back set, this takes off the entry pushed above, leaving the history as it was
        // before the call. Going from group 7 to a ship without fits pushes {2, 7}, pops it again
        // and follows to group 7. An empty history leads to the ship groups.
        if (!browseHist.empty()) {
            entry = browseHist.back();
            browseHist.pop_back();
        }
        u.follow = gotoStage(entry);
        return u;
    }

    // At least one fit exists, so the flag can be set without counting. stage1() does not
    // recompute its flags, and this keeps the group listed while empty groups are hidden.
    if (info.groupID) categoryFitCache[*info.groupID] = true;
    u.newFitButton = true;
    u.switchButton = false;
    u.raceSelector = false;

    std::stable_sort(fits.begin(), fits.end(),
                     [](const service::ShipFitEntry& a, const service::ShipFitEntry& b) { return a.name < b.name; });
    stage3ShipName = info.name;
    stage3Data = shipID;
    std::vector<RowInfo> rows;
    rows.reserve(fits.size());
    for (const auto& fit : fits)
        rows.push_back(FitRowInfo{fit.fitID, info.name, info.trait, fit.name, fit.booster, fit.timestamp, fit.notes,
                                  shipID, fit.graphicID});
    u.rows = std::move(rows);
    u.races = RACE_ORDER;
    return u;
}

// Here back has the opposite effect to stage3() and importStage(): true means the search was
// reached through the history, so nothing is recorded. In that case gotoStage() has already set
// activeStage to 4. The text is not stored here; leaving() depends on lastSearch holding it.
StageUpdate ShipBrowserModel::searchStage(const std::string& text, bool back) {
    StageUpdate u;
    u.loading = false;
    u.newFitButton = false;
    u.switchButton = false;
    if (!back) {
        // A new search started from the search results adds no entry, so one Back leaves the
        // search however many texts were tried.
        if (activeStage != 4) {
            if (browseHist.empty())
                browseHist.push_back({1, 0});
            else
                browseHist.push_back({activeStage, lastdata});
        }
        activeStage = 4;
    }

    std::vector<RowInfo> rows;
    // An empty text gives an empty list without the "No matching results." message.
    if (!text.empty()) {
        const auto ships = source_.searchShips(text);
        const auto fits = source_.searchFits(text);
        for (const auto& ship : ships) {
            if (!ship) continue;
            const ShipInfo info = source_.describe(ship);
            rows.push_back(shipRow(info, static_cast<std::int64_t>(source_.fitsWithShip(info.id).size())));
        }
        for (const auto& fit : fits) {
            const ShipItemPtr ship = source_.item(fit.shipID);
            // A fit is left out if its ship cannot be found or is not published, as the row needs
            // the ship's traits and picture.
            if (!ship || !source_.published(ship)) continue;
            const ShipInfo info = source_.describe(ship);
            rows.push_back(FitRowInfo{fit.fitID, fit.shipName, info.trait, fit.name, fit.booster, fit.timestamp,
                                      fit.notes, fit.shipID, info.graphicID});
        }
        if (ships.empty() && fits.empty()) rows.push_back(MessageRowInfo{"No matching results."});
    }
    u.rows = std::move(rows);
    u.races = RACE_ORDER;
    u.raceSelector = false;
    return u;
}

// Lists the given fits in their own order, without sorting. It leaves recentFits alone, so the
// toggle stays on when toggleRecent() asked for this stage.
StageUpdate ShipBrowserModel::importStage(const FitListPtr& fits, bool back) {
    StageUpdate u;
    u.loading = false;
    u.newFitButton = false;
    u.switchButton = false;
    if (back) browseHist.push_back(leaving());
    activeStage = 5;
    // A missing list becomes an empty one, so lastdata holds a real list from here on. The pointer
    // is stored, not a copy, which lets fitRenamed() reach the same entries later.
    const FitListPtr list = fits ? fits : std::make_shared<FitList>();
    lastdata = list;

    std::vector<RowInfo> rows;
    rows.reserve(list->size());
    // An import of thousands of fits of a few hulls describes each hull once.
    std::map<const void*, ShipInfo> described;
    for (const auto& entry : *list) {
        ShipInfo info;
        if (entry.ship) {
            // The item's address is the key, and describe() runs only when the address is new. An
            // entry without a ship skips this and keeps a blank ShipInfo with identifier 0.
            auto [at, added] = described.try_emplace(entry.ship.get());
            if (added) at->second = source_.describe(entry.ship);
            info = at->second;
        }
        rows.push_back(FitRowInfo{entry.fitID, info.name, info.trait, entry.name, false, entry.timestamp, entry.notes,
                                  info.id, info.graphicID});
    }
    u.rows = std::move(rows);
    u.races = RACE_ORDER;
    u.raceSelector = false;
    return u;
}

// The data must have the type its stage expects. Stage 3 with a text, for example, leaves the
// switch and falls through to stage1(), which also clears the history. Stage 2 ignores back.
StageUpdate ShipBrowserModel::handle(const StageRequest& request) {
    switch (request.stage) {
        case 2:
            if (auto id = std::get_if<int>(&request.data)) return stage2(*id);
            break;
        case 3:
            if (auto id = std::get_if<int>(&request.data)) return stage3(*id, request.back);
            break;
        case 4:
            if (auto text = std::get_if<std::string>(&request.data)) return searchStage(*text, request.back);
            break;
        case 5:
            if (auto list = std::get_if<FitListPtr>(&request.data)) return importStage(*list, request.back);
            break;
        default: break;
    }
    return stage1();
}

// Builds requests that add nothing to the history when handled, or Back would keep refilling it.
// That takes back = false for stages 2, 3 and 5, but true for a search.
StageRequest ShipBrowserModel::gotoStage(const HistoryEntry& entry) {
    recentFits = false;
    switch (entry.stage) {
        case 2: return {2, entry.data, false};
        case 3: return {3, entry.data, false};
        case 4:
            // searchStage() leaves activeStage alone when back is true, so it has to be set here.
            activeStage = 4;
            return {4, entry.data, true};
        case 5: return {5, entry.data, false};
        default: return {1, 0, false};
    }
}

// Takes the newest entry off. With {1, 0} and {2, 7} stored, the first call answers group 7 and
// the second the ship groups.
std::optional<StageRequest> ShipBrowserModel::historyBack() {
    if (browseHist.empty()) return std::nullopt;
    HistoryEntry entry = browseHist.back();
    browseHist.pop_back();
    return gotoStage(entry);
}

StageRequest ShipBrowserModel::historyReset() {
    browseHist.clear();
    return gotoStage({1, 0});
}

// Only the first two stages depend on the switch, so only they are posted again. For stage 2 this
// requests the ships anew, and stage2Callback() then applies the new setting.
std::optional<StageRequest> ShipBrowserModel::toggleEmptyGroups() {
    filterShipsWithNoFits = !filterShipsWithNoFits;
    if (activeStage == 1) return StageRequest{1, 0, false};
    if (activeStage == 2) return StageRequest{2, stage2Data, false};
    return std::nullopt;
}

// Switching on passes back = true, so importStage() records the current stage and Back can return
// to it. Switching off goes to the ship groups instead, which resets the history.
StageRequest ShipBrowserModel::toggleRecent(bool on, FitListPtr recent) {
    recentFits = on;
    if (!on) return {1, 0, false};
    return {5, recent ? recent : std::make_shared<FitList>(), true};
}

void ShipBrowserModel::fitRenamed(int fitID, const std::string& name) {
    // Data of another type and null lists are skipped. The entries can be changed through const
    // StageData because only the pointer is const, not the list it shares.
    auto rename = [&](const StageData& data) {
        if (const auto* list = std::get_if<FitListPtr>(&data); list && *list)
            for (service::RecentFitEntry& entry : **list)
                if (entry.fitID == fitID) entry.name = name;
    };
    rename(lastdata);
    for (const HistoryEntry& entry : browseHist) rename(entry.data);
}

// Before a first visit, stages 2 and 3 also answer -1. stage3Data changes only when fits were
// listed, so a ship without fits does not replace it.
StageData ShipBrowserModel::GetStageData(int stage) const {
    switch (stage) {
        case 2: return stage2Data;
        case 3: return stage3Data;
        case 4: return lastSearch;
        default: return -1;
    }
}

// A race not yet in the map is inserted as off and then flipped, so its first toggle switches it
// on.
void ShipBrowserModel::ToggleRacesFilter(const std::string& race) { racesFilter[race] = !racesFilter[race]; }

bool ShipBrowserModel::GetRaceFilterState(const std::string& race) const {
    auto it = racesFilter.find(race);
    return it != racesFilter.end() && it->second;
}

// ---- texts -------------------------------------------------------------------------------

std::string fitCountText(std::int64_t count) {
    if (count < 1) return "No fits";
    if (count == 1) return "1 fit";
    return std::to_string(count) + " fits";
}

// Copies the text and jumps over each tag. "5%<br>bonus" becomes "5% bonus", while a "<" with no
// ">" after it is copied like any other character.
std::string cleanTraitText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            auto close = text.find('>', i + 1);
            if (close != std::string::npos) {
                // One blank between two words, none beside a blank or at either end: a linked
                // name ("to <a ...>Small Projectile Turret</a> damage") reads with single blanks.
                i = close + 1;
                const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
                const bool wordBefore = !out.empty() && !blank(out.back());
                // Before another tag the decision is left to that tag, so a run of tags yields one
                // blank: in "a</b><br>c" only the second tag adds it.
                const bool wordAfter = i < text.size() && !blank(text[i]) && text[i] != '<';
                if (wordBefore && wordAfter) out += ' ';
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// All six conversions must succeed, the separator among them, which may be a blank or "T".
// "2024-03-07T09:05:12" becomes "03/07/2024 09:05"; the seconds are not read.
std::string formatFitDate(const std::string& timestamp) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char sep = 0;
    if (std::sscanf(timestamp.c_str(), "%4d-%2d-%2d%c%2d:%2d", &year, &month, &day, &sep, &hour, &minute) != 6 ||
        (sep != ' ' && sep != 'T'))
        return timestamp;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d", month, day, year, hour, minute);
    return buf;
}

std::string fitRowTooltip(const std::string& shipName, const std::optional<std::string>& notes,
                          const std::string& cleanedTrait) {
    std::string separator;
    // The line character takes several bytes in UTF-8, so the string is built by appending instead
    // of by repeating a single char.
    for (int i = 0; i < 20; ++i) separator += "\u2500";
    std::string notesBlock;
    if (notes && !notes->empty()) {
        // Notes of exactly 200 characters stay whole. Longer ones keep 197 and get three dots,
        // which makes 200 again.
        std::string shown = utf8Length(*notes) > 200 ? std::string(utf8Prefix(*notes, 197)) + "..." : *notes;
        notesBlock = separator + "\nNotes: " + shown + "\n";
    }
    return shipName + "\n" + notesBlock + separator + "\n" + cleanedTrait;
}

// Wildcards are removed before both the CJK test and the count, so "a*b?" counts as two characters
// and "***" as none.
bool searchTextLongEnough(const std::string& text) {
    std::string stripped;
    for (char c : text)
        if (c != '*' && c != '?') stripped += c;
    const std::size_t minLength = isStringCjk(stripped) ? morvast::config::minItemSearchLengthCjk
                                                        : morvast::config::minItemSearchLength;
    return utf8Length(stripped) >= minLength;
}

}  // namespace altrix::gui
