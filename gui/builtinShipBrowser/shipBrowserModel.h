#pragma once
// What the ship browser shows and how it moves between its lists, without any window: the
// five stages (ship groups, ships of a group, fits of a ship, search results, a given list
// of fits), the browse history behind the Back button, the race filter of the ship list,
// the empty-groups switch and the per-group "has fits" flags. Each stage handler answers a
// `StageUpdate` that the panel applies to its windows; the data comes through a
// `ShipBrowserSource` (the market and fit services in the program, fakes in tests).

#include "service/fit.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvast::gamedata {
class Item;
class Group;
}  // namespace morvast::gamedata

namespace altrix::gui {

using ShipItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
using ShipGroupPtr = std::shared_ptr<const morvast::gamedata::Group>;

// A race word such as "amarr"; none for ships without race.
using Race = std::optional<std::string>;
// The order of races in the ship list and the full set of race icons; the last entry is
// the one of ships without race.
extern const std::vector<Race> RACE_ORDER;

// The fits of the recent-fits and import lists. The list is shared: the browser, its
// history and the fit rows all hold the same object.
using FitList = std::vector<service::RecentFitEntry>;
using FitListPtr = std::shared_ptr<FitList>;

// The data of a stage: 0 (ship groups), a group or ship identifier, a search text, a fit list.
using StageData = std::variant<int, std::string, FitListPtr>;

struct HistoryEntry {
    int stage = 1;
    StageData data = 0;
};

// A stage the browser is asked to show, as one of its stage events carries it.
struct StageRequest {
    int stage = 1;
    StageData data = 0;
    bool back = false;
};

// What a row is built with.
struct CategoryRowInfo {
    int groupID = 0;
    std::string name;
};
struct ShipRowInfo {
    int shipID = 0;
    std::string name;
    std::string trait;
    std::int64_t fits = 0;
    Race race;
    std::optional<int> graphicID;
};
struct FitRowInfo {
    int fitID = 0;
    std::string shipName;
    std::string trait;
    std::string fitName;
    bool booster = false;
    std::string timestamp;
    std::optional<std::string> notes;
    int shipID = 0;
    std::optional<int> graphicID;
};
struct MessageRowInfo {
    std::string text;
};
using RowInfo = std::variant<CategoryRowInfo, ShipRowInfo, FitRowInfo, MessageRowInfo>;

// What the browser needs to know of a ship item.
struct ShipInfo {
    int id = 0;
    std::string name;
    std::string trait;  // the display text of the ship's traits, empty when it has none
    Race race;
    std::optional<int> graphicID;
    std::optional<int> groupID;
};

// Where the browser's data comes from.
struct ShipBrowserSource {
    std::function<std::vector<ShipGroupPtr>()> shipRoot;
    std::function<std::vector<ShipItemPtr>(const ShipGroupPtr&)> itemsByGroup;
    std::function<std::vector<std::pair<int, std::int64_t>>()> countAllFitsGroupedByShip;
    std::function<std::int64_t(int shipID)> countFitsWithShip;
    std::function<std::vector<service::ShipFitEntry>(int shipID)> fitsWithShip;
    std::function<ShipItemPtr(int typeID)> item;
    std::function<std::vector<ShipItemPtr>(std::string_view)> searchShips;
    std::function<std::vector<service::FoundFitEntry>(std::string_view)> searchFits;
    std::function<bool(const ShipItemPtr&)> published;
    std::function<ShipInfo(const ShipItemPtr&)> describe;
};

// Changes of the browser's windows; an unset field leaves that window alone.
struct StageUpdate {
    bool recentOff = false;                     // the recent-fits toggle off, nothing posted
    std::optional<bool> loading;                // show or stop the loading animation
    std::optional<bool> newFitButton;           // show or hide the navigation's new-fit button
    std::optional<bool> switchButton;           // show or hide the empty-groups switch
    std::optional<std::vector<RowInfo>> rows;   // remove all rows, then add these
    std::optional<std::vector<Race>> races;     // rebuild the race selector with these
    std::optional<bool> raceSelector;           // show or hide the race selector
    std::optional<int> fetchShips;              // ask for the ship list of this group
    std::optional<StageRequest> follow;         // post this stage event afterwards
};

class ShipBrowserModel {
public:
    explicit ShipBrowserModel(ShipBrowserSource source);

    // The stage handlers.
    StageUpdate stage1();
    StageUpdate stage2(int groupID);
    // The ship list of a group; none when it comes too late (another stage or another group
    // is shown by then).
    std::optional<StageUpdate> stage2Callback(int groupID, const std::vector<ShipItemPtr>& ships);
    StageUpdate stage3(int shipID, bool back = false);
    StageUpdate searchStage(const std::string& text, bool back);
    StageUpdate importStage(const FitListPtr& fits, bool back = false);
    // Runs the handler of the request's stage (any stage number but 2 to 5 is stage 1).
    StageUpdate handle(const StageRequest& request);

    // The navigation bar's moves through the history; each answers the stage to post.
    StageRequest gotoStage(const HistoryEntry& entry);
    std::optional<StageRequest> historyBack();
    StageRequest historyReset();
    // Flips the empty-groups switch; the stage to post, if any.
    std::optional<StageRequest> toggleEmptyGroups();
    // The recent-fits toggle switched on or off by its button: the stage to post.
    StageRequest toggleRecent(bool on, FitListPtr recent);
    // A fit's new name, in the lists of fits the browser holds (the one shown and those of its
    // history): a list listed again (after a deletion, by Back) shows it.
    void fitRenamed(int fitID, const std::string& name);

    int GetActiveStage() const { return activeStage; }
    // Stage 2: the group, stage 3: the ship, stage 4: the last search text; -1 otherwise.
    StageData GetStageData(int stage) const;
    const std::string& GetStage3ShipName() const { return stage3ShipName; }
    void ToggleRacesFilter(const std::string& race);
    bool GetRaceFilterState(const std::string& race) const;

    int activeStage = 1;
    std::vector<HistoryEntry> browseHist;
    StageData lastdata = 0;
    int stage2Data = -1;
    int stage3Data = -1;
    std::string stage3ShipName;
    std::vector<ShipGroupPtr> categoryList;
    std::map<int, bool> categoryFitCache;
    bool filterShipsWithNoFits = false;
    bool recentFits = false;
    std::map<std::string, bool> racesFilter;
    int fitIDMustEditName = -1;
    // The last search text that started a search (the navigation bar's).
    std::string lastSearch;

private:
    // The history entry for the stage being left.
    HistoryEntry leaving() const;
    ShipRowInfo shipRow(const ShipInfo& ship, std::int64_t fits) const;

    ShipBrowserSource source_;
};

// ---- texts of the rows -------------------------------------------------------------------

// "No fits", "1 fit", "12 fits".
std::string fitCountText(std::int64_t count);
// Every markup tag (from "<" to the nearest ">") taken out; one blank stands for it between two
// words, none beside a blank or at either end (no double blanks around linked names).
std::string cleanTraitText(const std::string& text);
// A stored time stamp ("2024-03-07 09:05:12") as the fit row shows it ("03/07/2024 09:05");
// a text in another form is shown as it is.
std::string formatFitDate(const std::string& timestamp);
// The tooltip of a fit row: the ship name, the notes (cut to 200 characters), a separator
// and the cleaned traits.
std::string fitRowTooltip(const std::string& shipName, const std::optional<std::string>& notes,
                          const std::string& cleanedTrait);
// Whether a typed search text is long enough to search: 3 characters, 1 with a CJK
// character, "*" and "?" not counted.
bool searchTextLongEnough(const std::string& text);

}  // namespace altrix::gui
