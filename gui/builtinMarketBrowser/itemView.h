#pragma once
// The market item list, the lower pane of the market browser: the items of the selected tree
// node, the search results, the recently used items or the active fit's charges, filtered by
// the browser's toggles and sorted. Activating a row, Alt+1..9 and dragging hand an item to
// the fit; a right-click opens the item's context menu. The rules live in the browser's
// `market::MarketModel`; this window shows its rows and turns the list's events into calls.

#include "gui/contextMenu.h"
#include "gui/display.h"
#include "gui/globalEvents.h"

#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

class wxTreeEvent;

namespace morvast::gamedata {
class Item;
}

namespace altrix::gui {

class MarketBrowser;
class MarketTree;

class ItemView : public Display {
public:
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

    ItemView(wxWindow* parent, MarketBrowser* marketBrowser);
    ~ItemView() override;

    // --- event handlers
    void treeSelectionChanged(wxTreeEvent& event);
    void delaySearch(wxEvent& event);
    void scheduleSearch(wxEvent& event);
    void clearSearch(wxEvent& event);
    void fitChanged(FitChanged& event);
    void contextMenu(wxContextMenuEvent& event);
    void itemActivated(wxListEvent& event);
    void startDrag(wxListEvent& event);

    // Reload from the tree's selection ("tree", "search" or "jump").
    void selectionMade(const std::string& context);
    // Shows the rows the browser's rules hand over, in their order.
    void showItems(const std::vector<int>& itemIDs);
    // Posts ItemSelected for the item of a row while a fit is active, else opens the item's
    // information window (what activation does).
    void activateRow(long row);
    // The context pair of the list for an item (its menu and its information window).
    ContextPair menuContext(const ItemPtr& item) const;
    // The drag payload of a row ("market:<id>"); empty for no row.
    std::string dragPayload(long row) const;

    // --- the list base
    void populate(const std::vector<Entry>* entries) override;
    void refresh(const std::vector<Entry>* entries) override;
    CellColour columnBackground(long row, int column, const Entry& entry, const CellColour& current) override;

    // The rows shown: row n shows active[n].
    std::vector<ItemPtr> active;
    wxTimer searchTimer;
    MarketBrowser* marketBrowser = nullptr;
    MarketTree* marketView = nullptr;

private:
    // A name the column cuts shows whole as the row's tooltip.
    void onNameHover(wxMouseEvent& event);
    std::optional<std::string> nameTip_;

    std::vector<Entry> entries_;
};

}  // namespace altrix::gui
