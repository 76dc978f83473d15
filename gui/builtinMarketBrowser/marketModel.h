#pragma once
// The market browser's rules apart from its windows: the browser's mode, the filter toggles
// with the user's remembered choices, the item list's sources, filters and order, and the
// search field's decisions. Everything it reads of the game data, the active fit and the
// settings comes through `MarketSource`, so the rules run on plain tables in tests; the
// windows (tree, list, toggle buttons) are reached through the hooks.

#include "morvast/const.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace altrix::gui::market {

// Node data of the tree's two special entries.
inline constexpr int RECENTLY_USED_MODULES = -2;
inline constexpr int CHARGES_FOR_FIT = -3;

enum class Mode { Normal, Search, Recent, Charges };
// "normal", "search", "recent", "charges".
const char* modeName(Mode mode);

// A filter toggle: the pressed and enabled states the button shows, and the user's choice,
// which survives the toggle being disabled for lack of matching items.
struct ToggleState {
    bool userSelected = false;
    bool pressed = false;
    bool enabled = true;

    void setUserSelection(bool isSelected) {
        userSelected = isSelected;
        pressed = isSelected;
    }
    // `unpressWhenUnavailable`: the platform shows a disabled toggle unpressed (Windows).
    void setMetaAvailable(bool isAvailable, bool unpressWhenUnavailable) {
        enabled = isAvailable;
        if (!isAvailable && unpressWhenUnavailable) pressed = false;
    }
    void reset() {
        enabled = true;
        pressed = userSelected;
    }
};

// One meta-group tab ("normal", "faction", ...) with its meta-group identifiers.
struct MetaToggle {
    std::string metaName;
    std::set<int> metaGroupIDs;
    ToggleState state;
    // "Normal": first letter upper-case, the rest lower-case.
    std::string label() const;
};

// A toggle of the second row: "Fits" (no slot) or one slot kind.
struct SlotToggle {
    std::string filterType;  // "fits" or "slot"
    std::optional<morvast::FittingSlot> slotType;
    std::string label;
    ToggleState state;
};

// The selected node of the tree: its data (none for a node without) and whether it has
// children (the unread-children placeholder counts).
struct TreeNode {
    std::optional<int> data;
    bool hasChildren = false;
};

// What the Fits filter reads of an item, against the active fit.
struct ItemNeeds {
    std::optional<morvast::FittingSlot> slot;
    std::optional<double> cpu, power;             // base attributes
    std::optional<double> rigSize, upgradeCost;   // base attributes
    bool canFit = false;                          // the fit may carry it at all
};

// What the active fit has left.
struct FitRoom {
    double cpuLeft = 0;
    double powerLeft = 0;
    // Only for ships with calibration (capacity above 0).
    std::optional<double> calibrationLeft;
    double rigSize = 0;  // the ship's modified rig size (0 when it has none)
};

// Whether an item passes the Fits filter.
bool fitsRoom(const ItemNeeds& needs, const FitRoom& room);

// The sort key of the market lists: category name, market group (-1 for none), parent item
// name, meta tab index, meta level, item name.
using SortKey = std::tuple<std::string, int, std::string, int, int, std::string>;

class MarketSource {
public:
    virtual ~MarketSource() = default;

    // The meta-group tabs in order.
    virtual std::vector<std::pair<std::string, std::set<int>>> metaMap() = 0;
    virtual int metaGroupOf(int itemID) = 0;  // 0 for an item without a meta group
    virtual std::optional<morvast::FittingSlot> slotOf(int itemID) = 0;
    virtual SortKey sortKey(int itemID) = 0;

    virtual bool hasActiveFit() = 0;
    virtual std::optional<FitRoom> fitRoom() = 0;  // none without an active fit
    virtual ItemNeeds needsOf(int itemID) = 0;

    // The items of a market group with their variations.
    virtual std::vector<int> groupItems(int marketGroupID) = 0;
    // Newest first.
    virtual std::vector<int> recentlyUsed() = 0;
    virtual std::vector<int> chargesForActiveFit() = 0;

    // A value of the price and market settings group (numbers only).
    virtual int setting(const std::string& key) = 0;

    // Starts a search and returns at once; the callback later runs on the main thread with
    // the identifiers found.
    using SearchCallback = std::function<void(const std::vector<int>& itemIDs)>;
    virtual void search(const std::string& text, SearchCallback callback) = 0;
};

// The text a search sends once the wildcards are gone ("" means: nothing to search).
std::string withoutWildcards(const std::string& text);

// The chain of market groups a jump walks: from the item's group up through its parents,
// cut just after the first root group (in the roots' order) that occurs in it, and turned
// round so it starts at that root. `upwards` starts at the item's group.
std::vector<int> jumpChain(const std::vector<int>& upwards, const std::vector<int>& roots);

// The name cell of one of the first nine rows with the market shortcuts shown: the subscript
// digit, a blank and the name.
std::string shortcutName(int number, const std::string& name);

class MarketModel : public std::enable_shared_from_this<MarketModel> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // Build with std::make_shared: the search callbacks hold the model weakly, so a result
    // arriving after the model is gone does nothing. `unpressDisabled`: the platform shows
    // disabled toggles unpressed. Ends with the availability pass of an empty store.
    static std::shared_ptr<MarketModel> create(MarketSource& source, bool unpressDisabled = false);
    MarketModel(Passkey, MarketSource& source, bool unpressDisabled);

    // --- hooks to the windows (each may be empty)
    std::function<void()> clearTreeSelection;
    std::function<std::optional<TreeNode>()> treeSelection;  // none: no valid selection
    std::function<void(const std::vector<int>& rows)> show;
    // A new listing (a search's results, another group's items) is shown from its first row.
    std::function<void()> showFromTop;
    std::function<void()> togglesChanged;

    // --- the mode
    Mode mode() const { return mode_; }
    void setMode(Mode newMode);

    // --- toggles
    std::vector<MetaToggle> metaButtons;
    std::vector<SlotToggle> slotButtons;  // "Fits", then HIGH, MED, LOW, RIG
    // A meta toggle was clicked; its pressed state has flipped to `nowPressed`.
    void metaClicked(std::size_t index, bool nowPressed, bool onlyControl);
    void slotClicked(std::size_t index, bool nowPressed);
    bool getFitsFilter() const;
    // The meta toggles' part of a jump to an item of that meta group (`marketMGJumpMode`).
    void jumpTab(int metaGroupID);
    // The index of the meta tab that holds the meta group ("normal" when none does).
    std::size_t metaTabOf(int metaGroupID) const;

    // --- the list
    // Reload from the tree's selection; context "tree", "search" or "jump".
    void selectionMade(const std::string& context);
    void updateItemStore(std::vector<int> items);
    void setToggles();
    std::vector<int> filterItems();
    void filterItemStore();
    // The active fit changed; `concernsActive`: no fit is active, or the event names it.
    void fitChanged(bool concernsActive);
    // The rows shown, in order; the item of row n is active()[n].
    const std::vector<int>& active() const { return active_; }
    const std::vector<int>& unfilteredStore() const { return unfiltered_; }
    const std::vector<int>& filteredStore() const { return filtered_; }
    // The item for Alt+n (1..9): none when the list holds fewer than n rows.
    std::optional<int> nth(std::size_t n) const;
    // Sorts for showing (not in "recent" mode) and shows.
    void update(const std::vector<int>& items);

    // --- search
    enum class SearchStep { ReloadedFromTree, Sent };
    // The timer ran out, Enter or the search button: `line` is the field's text.
    SearchStep scheduleSearch(const std::string& line);
    // A search result; dropped unless the mode is still "search" and it answers the newest
    // search sent.
    void populateSearch(std::uint64_t request, const std::vector<int>& itemIDs);
    // The cancel button (the field has been cleared).
    void clearSearch();
    std::uint64_t lastSearch() const { return searchRequest_; }

private:
    void notify();
    void selectAllMetas();

    MarketSource& source_;
    bool unpressDisabled_;
    Mode mode_ = Mode::Normal;
    std::vector<bool> metaSnapshot_, slotSnapshot_;
    std::vector<int> unfiltered_, filtered_, active_;
    std::uint64_t searchRequest_ = 0;
};

}  // namespace altrix::gui::market
