#pragma once
// The market-group tree of the market browser: the root market groups sorted by name, then
// "Recently Used Items" and "Charges For Active Fit". Deeper groups are read when their
// parent is first expanded; a group still to be read carries a "dummy" child.

#include "gui/builtinMarketBrowser/marketModel.h"

#include <wx/treectrl.h>

#include <memory>
#include <optional>
#include <string>

namespace morvast::gamedata {
class Item;
}
namespace altrix::service {
class Market;
}

namespace altrix::gui {

class CachingImageList;
class MarketBrowser;

class MarketTree : public wxTreeCtrl {
public:
    MarketTree(wxWindow* parent, MarketBrowser* marketBrowser);
    ~MarketTree() override;
    // For the toolkit's class information only (which makes MSW call OnCompareItems).
    MarketTree();

    // -1 without an icon, else the image list's index for (iconFile, location).
    int addImage(const std::optional<std::string>& iconFile, const std::string& location = "icons");
    void expandLookup(wxTreeEvent& event);
    void OnCollapsed(wxTreeEvent& event);
    // Opens the tree down to the item's market group and selects it.
    void jump(const std::shared_ptr<const morvast::gamedata::Item>& item);

    // The node's data (market group or special marker), none for a node without.
    std::optional<int> nodeData(const wxTreeItemId& node) const;
    // The selected node as the item list reads it; none without a valid selection.
    std::optional<market::TreeNode> selectedNode() const;
    // The child of `parent` whose data is `data` (invalid when there is none).
    wxTreeItemId findChild(const wxTreeItemId& parent, int data) const;
    bool isPlaceholder(const wxTreeItemId& node) const;

    wxTreeItemId root;
    std::unique_ptr<CachingImageList> imageList;
    service::Market* sMkt = nullptr;
    MarketBrowser* marketBrowser = nullptr;

protected:
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

private:
    wxDECLARE_DYNAMIC_CLASS(MarketTree);
    void appendPlaceholder(const wxTreeItemId& node);
    void collapseDescendants(const wxTreeItemId& node);
};

}  // namespace altrix::gui
