/*
 * Decides which items the market list shows and which filter toggles are pressed or enabled. A
 * tree selection or a search result fills unfiltered_; filterItems narrows it by the toggles into
 * filtered_, and update orders that into active_ and hands it to the show hook. A new listing goes
 * through updateItemStore, setToggles and filterItemStore in that order, because availability is
 * judged from the stored items and filtering reads which slot toggles are enabled. Searching is
 * asynchronous: scheduleSearch numbers a request, and populateSearch accepts only the newest one
 * while the mode is still Search.
 */
#include "gui/builtinMarketBrowser/marketModel.h"

#include <algorithm>
#include <cctype>

namespace altrix::gui::market {

using morvast::FittingSlot;

const char* modeName(Mode mode) {
    switch (mode) {
        case Mode::Normal: return "normal";
        case Mode::Search: return "search";
        case Mode::Recent: return "recent";
        case Mode::Charges: return "charges";
    }
    return "normal";
}

std::string MetaToggle::label() const {
    std::string text = metaName;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned char keeps toupper and tolower defined for bytes above 0x7F, which
        // may be negative as plain char.
        auto c = static_cast<unsigned char>(text[i]);
        text[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return text;
}

// Rigs are judged by size and calibration, other slotted items by CPU and power; an item without a
// slot fails. A need equal to what is left still passes: 50 cpu against cpuLeft 50 goes on to the
// canFit answer.
bool fitsRoom(const ItemNeeds& needs, const FitRoom& room) {
    if (!needs.slot) return false;
    if (*needs.slot == FittingSlot::RIG) {
        if (!needs.canFit) return false;
        if (needs.rigSize && room.rigSize != *needs.rigSize) return false;
        // With the calibration used up (or overrun) the cost is not looked at.
        if (room.calibrationLeft && *room.calibrationLeft > 0 && needs.upgradeCost &&
            *needs.upgradeCost > *room.calibrationLeft)
            return false;
        return true;
    }
    // An item with neither attribute is rejected even when canFit is true. With only one of them,
    // only that one is compared.
    if (!needs.cpu && !needs.power) return false;
    if (needs.cpu && *needs.cpu > room.cpuLeft) return false;
    if (needs.power && *needs.power > room.powerLeft) return false;
    return needs.canFit;
}

std::string withoutWildcards(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '*' && c != '?') out.push_back(c);
    return out;
}

// Example: upwards {30, 20, 10, 5} with roots {10} is cut to {30, 20, 10} and returned as {10, 20,
// 30}. When no root occurs in the chain, the whole chain is returned reversed.
std::vector<int> jumpChain(const std::vector<int>& upwards, const std::vector<int>& roots) {
    std::vector<int> chain = upwards;
    for (int root : roots) {
        auto it = std::find(chain.begin(), chain.end(), root);
        if (it != chain.end()) chain.erase(it + 1, chain.end());
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

std::string shortcutName(int number, const std::string& name) {
    if (number < 0 || number > 9) return name;
    // U+2080 + n in UTF-8: E2 82 80+n.
    std::string text = "\xE2\x82";
    // The range check above keeps the last byte within the ten subscript digits: 3 gives 0x83,
    // while 10 would give 0x8A, a different character.
    text.push_back(static_cast<char>(0x80 + number));
    return text + " " + name;
}

// ---- the model ----------------------------------------------------------------------------

std::shared_ptr<MarketModel> MarketModel::create(MarketSource& source, bool unpressDisabled) {
    return std::make_shared<MarketModel>(Passkey{}, source, unpressDisabled);
}

MarketModel::MarketModel(Passkey, MarketSource& source, bool unpressDisabled)
    : source_(source), unpressDisabled_(unpressDisabled) {
    // Meta tabs start selected and slot toggles start off, so a first listing is not narrowed. The
    // order of metaMap becomes the tab order, which metaTabOf returns as an index.
    for (auto& [name, ids] : source_.metaMap()) {
        MetaToggle toggle{name, ids, {}};
        toggle.state.setUserSelection(true);
        metaButtons.push_back(std::move(toggle));
    }
    slotButtons.push_back({"fits", std::nullopt, "Fits", {}});
    slotButtons.push_back({"slot", FittingSlot::HIGH, "High", {}});
    slotButtons.push_back({"slot", FittingSlot::MED, "Med", {}});
    slotButtons.push_back({"slot", FittingSlot::LOW, "Low", {}});
    slotButtons.push_back({"slot", FittingSlot::RIG, "Rig", {}});
    for (auto& toggle : slotButtons) toggle.state.setUserSelection(false);
    // The store is still empty here, so this disables the slot toggles and leaves "Fits" enabled
    // only if a fit is active. No hook is set yet, so nothing is told.
    setToggles();
}

void MarketModel::notify() {
    if (togglesChanged) togglesChanged();
}

void MarketModel::selectAllMetas() {
    for (auto& toggle : metaButtons) toggle.state.setUserSelection(true);
}

// Changes the mode and adjusts the toggles to suit, but does not refilter; callers that need new
// rows run filterItemStore afterwards. Entering Search again while searching is let through, so
// the tree selection is cleared once more.
void MarketModel::setMode(Mode newMode) {
    const Mode oldMode = mode_;
    if (newMode == oldMode && oldMode != Mode::Search) return;
    // The user's choices are saved only on leaving Normal. Going from Search to Recent, for
    // instance, keeps the earlier snapshot instead of saving the toggles the mode change has
    // already altered.
    if (oldMode == Mode::Normal) {
        metaSnapshot_.clear();
        slotSnapshot_.clear();
        for (const auto& toggle : metaButtons) metaSnapshot_.push_back(toggle.state.userSelected);
        for (const auto& toggle : slotButtons) slotSnapshot_.push_back(toggle.state.userSelected);
    }
    // The mode changes before the tree is told, so a selection event that clearing may raise
    // finds the browser already searching.
    mode_ = newMode;
    if (newMode == Mode::Search && clearTreeSelection) clearTreeSelection();
    switch (source_.setting("marketMGSearchMode")) {
        // Setting 1 gives the other modes unfiltered toggles and restores the snapshot on return
        // to Normal. The early return above means Normal is reached here only from another mode,
        // so a snapshot has been taken.
        case 1:
            if (newMode == Mode::Normal) {
                for (std::size_t i = 0; i < metaButtons.size() && i < metaSnapshot_.size(); ++i)
                    metaButtons[i].state.setUserSelection(metaSnapshot_[i]);
                for (std::size_t i = 0; i < slotButtons.size() && i < slotSnapshot_.size(); ++i)
                    slotButtons[i].state.setUserSelection(slotSnapshot_[i]);
            } else {
                selectAllMetas();
                for (auto& toggle : slotButtons) toggle.state.setUserSelection(false);
            }
            break;
        // Setting 2 selects the meta tabs on a mode change and leaves the slot toggles alone;
        // nothing is restored later.
        case 2: selectAllMetas(); break;
        default: break;
    }
    notify();
}

void MarketModel::metaClicked(std::size_t index, bool nowPressed, bool onlyControl) {
    if (index >= metaButtons.size()) return;
    auto& clicked = metaButtons[index].state;
    clicked.pressed = nowPressed;
    if (onlyControl) {
        // Counted after the clicked tab took its new state, so false means that this click
        // released the last one. The selection is then put back and the list needs no new
        // filtering.
        const bool anyPressed =
            std::any_of(metaButtons.begin(), metaButtons.end(), [](const MetaToggle& t) { return t.state.pressed; });
        if (anyPressed) {
            clicked.userSelected = nowPressed;
            filterItemStore();
        } else {
            // The click released the last pressed tab: keep it.
            clicked.setUserSelection(true);
        }
    } else {
        // A click without onlyControl makes the clicked tab the sole selection, even if it was
        // already pressed.
        for (std::size_t i = 0; i < metaButtons.size(); ++i) metaButtons[i].state.setUserSelection(i == index);
        filterItemStore();
    }
    notify();
}

void MarketModel::slotClicked(std::size_t index, bool nowPressed) {
    if (index >= slotButtons.size()) return;
    slotButtons[index].state.setUserSelection(nowPressed);
    filterItemStore();
    notify();
}

bool MarketModel::getFitsFilter() const {
    for (const auto& toggle : slotButtons)
        if (toggle.filterType == "fits") return toggle.state.userSelected;
    return false;
}

// Tabs are searched in order, so the first one holding the group wins. The final 0 is a valid
// index only if there are tabs, which is why jumpTab returns early when there are none.
std::size_t MarketModel::metaTabOf(int metaGroupID) const {
    for (std::size_t i = 0; i < metaButtons.size(); ++i)
        if (metaButtons[i].metaGroupIDs.count(metaGroupID)) return i;
    for (std::size_t i = 0; i < metaButtons.size(); ++i)
        if (metaButtons[i].metaName == "normal") return i;
    return 0;
}

// Setting 1 adds the item's tab to the selection, 2 selects it alone, and 3 selects the unpressed
// tabs as well. Only the toggles change here; the rows follow when the list is next filtered.
void MarketModel::jumpTab(int metaGroupID) {
    if (metaButtons.empty()) return;
    const std::size_t tab = metaTabOf(metaGroupID);
    auto& toggle = metaButtons[tab].state;
    switch (source_.setting("marketMGJumpMode")) {
        case 1:
            if (!toggle.pressed) toggle.setUserSelection(true);
            break;
        case 2:
            if (!toggle.pressed) toggle.setUserSelection(true);
            for (std::size_t i = 0; i < metaButtons.size(); ++i)
                if (i != tab) metaButtons[i].state.setUserSelection(false);
            break;
        case 3:
            for (auto& t : metaButtons)
                if (!t.state.pressed) t.state.setUserSelection(true);
            break;
        default: break;
    }
    notify();
}

void MarketModel::selectionMade(const std::string& context) {
    // Returning to Normal first lets setMode restore the saved toggles, and lets a later switch to
    // Recent or Charges take a fresh snapshot.
    setMode(Mode::Normal);
    std::optional<TreeNode> node = treeSelection ? treeSelection() : std::nullopt;
    // Without a selection the stored items and the rows stay as they are.
    if (!node) {
        notify();
        return;
    }
    std::vector<int> items;
    std::optional<Mode> special;
    if (node->data == RECENTLY_USED_MODULES) {
        items = source_.recentlyUsed();
        special = Mode::Recent;
    } else if (node->data == CHARGES_FOR_FIT) {
        items = source_.chargesForActiveFit();
        special = Mode::Charges;
    } else if (node->data && !node->hasChildren) {
        // A node with children, or without data, reaches the store as an empty list, so selecting
        // a branch empties the rows.
        items = source_.groupItems(*node->data);
    }
    updateItemStore(std::move(items));
    // The special mode must be set before filterItemStore, because update keeps the source's order
    // only in Recent mode.
    if (special) setMode(*special);
    setToggles();
    if (context == "tree" && source_.setting("marketMGMarketSelectMode") == 1)
        for (auto& toggle : metaButtons)
            if (!toggle.state.pressed) toggle.state.setUserSelection(true);
    filterItemStore();
    if (showFromTop) showFromTop();
    notify();
}

void MarketModel::updateItemStore(std::vector<int> items) { unfiltered_ = std::move(items); }

// Rebuilds the pressed and enabled states from the stored items, so it has to follow
// updateItemStore. A meta tab with no matching items is disabled but keeps userSelected, and comes
// back pressed with the next listing that has some.
void MarketModel::setToggles() {
    std::set<int> metas;
    std::set<FittingSlot> slots;
    for (int id : unfiltered_) {
        metas.insert(source_.metaGroupOf(id));
        if (auto slot = source_.slotOf(id)) slots.insert(*slot);
    }
    for (auto& toggle : metaButtons) {
        toggle.state.reset();
        const bool available = std::any_of(toggle.metaGroupIDs.begin(), toggle.metaGroupIDs.end(),
                                           [&](int id) { return metas.count(id) > 0; });
        toggle.state.setMetaAvailable(available, unpressDisabled_);
    }
    const bool fitActive = source_.hasActiveFit();
    for (auto& toggle : slotButtons) {
        toggle.state.reset();
        const bool available = toggle.filterType == "fits" ? fitActive : (toggle.slotType && slots.count(*toggle.slotType));
        toggle.state.setMetaAvailable(available, unpressDisabled_);
        // Slot toggles forget the choice instead: with "Rig" on, a listing without rigs switches
        // it off, and it stays off when rigs appear again.
        if (!available) {
            toggle.state.userSelected = false;
            toggle.state.pressed = false;
        }
    }
    notify();
}

// Filters combine with "and": an item must be in a selected meta tab, pass "Fits" if that is on,
// and be in one of the selected slots. Several slots widen the choice, so High plus Low shows
// both. The stored order is kept.
std::vector<int> MarketModel::filterItems() {
    std::set<int> selectedMetas;
    for (const auto& toggle : metaButtons)
        if (toggle.state.userSelected) selectedMetas.insert(toggle.metaGroupIDs.begin(), toggle.metaGroupIDs.end());
    std::vector<int> items;
    for (int id : unfiltered_)
        if (selectedMetas.count(source_.metaGroupOf(id))) items.push_back(id);

    bool fitsOn = false;
    std::set<FittingSlot> slots;
    for (const auto& toggle : slotButtons) {
        if (!toggle.state.userSelected || !toggle.state.enabled) continue;
        if (toggle.filterType == "fits") fitsOn = true;
        else if (toggle.slotType) slots.insert(*toggle.slotType);
    }
    if (fitsOn) {
        auto room = source_.fitRoom();
        std::vector<int> fitting;
        // With "Fits" on and no room to compare with, fitting stays empty and no item passes.
        if (room)
            for (int id : items)
                if (fitsRoom(source_.needsOf(id), *room)) fitting.push_back(id);
        items = std::move(fitting);
    }
    if (!slots.empty()) {
        std::vector<int> inSlots;
        for (int id : items) {
            auto slot = source_.slotOf(id);
            if (slot && slots.count(*slot)) inSlots.push_back(id);
        }
        items = std::move(inSlots);
    }
    return items;
}

void MarketModel::filterItemStore() {
    auto items = filterItems();
    // The fallback is for rows hidden by the toggles, not for a listing that was empty to begin
    // with. It refilters once, so the result can still be empty, for example when "Fits" rejects
    // the items.
    if (items.empty() && !unfiltered_.empty()) {
        switch (source_.setting("marketMGEmptyMode")) {
            // Setting 1 adds just the first enabled, unselected tab; setting 2 adds all such tabs.
            case 1:
                for (auto& toggle : metaButtons) {
                    if (toggle.state.enabled && !toggle.state.userSelected) {
                        toggle.state.setUserSelection(true);
                        break;
                    }
                }
                items = filterItems();
                break;
            case 2:
                for (auto& toggle : metaButtons)
                    if (toggle.state.enabled && !toggle.state.userSelected) toggle.state.setUserSelection(true);
                items = filterItems();
                break;
            default: break;
        }
    }
    filtered_ = std::move(items);
    update(filtered_);
}

void MarketModel::update(const std::vector<int>& items) {
    std::vector<int> rows = items;
    if (mode_ != Mode::Recent) {
        // Keys are fetched once per item before sorting, so the comparisons do not query the
        // source again. Items with equal keys keep their incoming order.
        std::map<int, SortKey> keys;
        for (int id : rows)
            if (!keys.count(id)) keys.emplace(id, source_.sortKey(id));
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return keys.at(a) < keys.at(b); });
    }
    // Stored before the hook runs, so active() and nth() already match the rows when show is
    // called.
    active_ = std::move(rows);
    if (show) show(active_);
}

// In Charges mode the items themselves depend on the fit and are fetched again. Elsewhere only the
// "Fits" filter depends on it, so without that filter the rows are left alone.
void MarketModel::fitChanged(bool concernsActive) {
    if (!concernsActive) return;
    if (mode_ == Mode::Charges) {
        updateItemStore(source_.chargesForActiveFit());
        filterItemStore();
    } else if (getFitsFilter()) {
        filterItemStore();
    }
}

std::optional<int> MarketModel::nth(std::size_t n) const {
    if (n == 0 || active_.size() < n) return std::nullopt;
    return active_[n - 1];
}

MarketModel::SearchStep MarketModel::scheduleSearch(const std::string& line) {
    // Text made only of wildcards, such as "**", counts as empty and reloads the tree's listing.
    // Otherwise the line is sent with its wildcards intact.
    if (withoutWildcards(line).empty()) {
        selectionMade("search");
        return SearchStep::ReloadedFromTree;
    }
    // The mode is set and the number taken before the search starts, since populateSearch checks
    // both.
    setMode(Mode::Search);
    const std::uint64_t request = ++searchRequest_;
    std::weak_ptr<MarketModel> self = weak_from_this();
    source_.search(line, [self, request](const std::vector<int>& itemIDs) {
        if (auto model = self.lock()) model->populateSearch(request, itemIDs);
    });
    return SearchStep::Sent;
}

void MarketModel::populateSearch(std::uint64_t request, const std::vector<int>& itemIDs) {
    // If request 1 answers after request 2 was sent, 1 differs from searchRequest_ and is dropped.
    // The mode check drops answers that arrive after the search was left.
    if (mode_ != Mode::Search || request != searchRequest_) return;
    updateItemStore(itemIDs);
    setToggles();
    filterItemStore();
    if (showFromTop) showFromTop();
    notify();
}

// Leaves the list empty instead of reloading the tree's selection, and does nothing outside Search
// mode.
void MarketModel::clearSearch() {
    if (mode_ != Mode::Search) return;
    setMode(Mode::Normal);
    updateItemStore({});
    setToggles();
    filterItemStore();
    notify();
}

}  // namespace altrix::gui::market
