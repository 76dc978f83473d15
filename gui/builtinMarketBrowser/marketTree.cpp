/*
 * Fills a tree control with market groups and opens it at a given item's group. The constructor
 * loads just the root groups and gives each a placeholder child, so that it can be expanded;
 * expandLookup swaps the placeholder for the real children on first expansion. jump relies on
 * this, because each Expand loads the level that the next findChild searches. A node's meaning
 * lies in the integer of its NodeData, which nodeData and selectedNode read back, while a
 * placeholder has no data at all.
 */
#include "gui/builtinMarketBrowser/marketTree.h"

#include "gui/display.h"
#include "morvast/gamedata.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <wx/intl.h>

#include <exception>
#include <set>

namespace altrix::gui {

namespace {

auto marketTreeLog() { return altrix::logging::get("gui.builtinMarketBrowser.marketTree"); }

// The integer a node carries: a market group, or one of the special markers.
class NodeData : public wxTreeItemData {
public:
    // The tree takes ownership of the object once it is passed to AppendItem and deletes it with
    // its node.
    explicit NodeData(int v) : value(v) {}
    int value;
};

constexpr const char* kPlaceholder = "dummy";

}  // namespace

MarketTree::MarketTree(wxWindow* parent, MarketBrowser* browser)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT),
      imageList(std::make_unique<CachingImageList>(16, 16)),
      sMkt(&service::Market::getInstance()),
      marketBrowser(browser) {
    // SetImageList leaves ownership with this class, unlike AssignImageList, so the destructor has
    // to detach the list.
    SetImageList(imageList.get());
    root = AddRoot("root");

    for (const auto& group : sMkt->getMarketRoot()) {
        auto icon = sMkt->getIconByMarketGroup(group);
        // The icon number becomes a file name in the default "icons" location; a group without an
        // icon gets image -1, which means no image.
        int image = addImage(icon ? std::optional<std::string>(std::to_string(*icon)) : std::nullopt);
        wxTreeItemId node = AppendItem(root, wxString::FromUTF8(group->name), image, -1, new NodeData(group->ID));
        appendPlaceholder(node);
    }
    // Sorting comes before the two special entries are appended, which keeps them at the bottom
    // whatever their translated names are.
    SortChildren(root);

    AppendItem(root, wxGetTranslation("Recently Used Items"), addImage(std::string("market_small"), "gui"), -1,
               new NodeData(market::RECENTLY_USED_MODULES));
    AppendItem(root, wxGetTranslation("Charges For Active Fit"), addImage(std::string("damagePattern_small"), "gui"), -1,
               new NodeData(market::CHARGES_FOR_FIT));

    Bind(wxEVT_TREE_ITEM_EXPANDING, &MarketTree::expandLookup, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSED, &MarketTree::OnCollapsed, this);
}

MarketTree::~MarketTree() {
    // Members are destroyed before the wxTreeCtrl base, so the base must drop its pointer to the
    // list first. The check covers objects made by the default constructor, which have no list.
    if (imageList) SetImageList(nullptr);
}

MarketTree::MarketTree() = default;

wxIMPLEMENT_DYNAMIC_CLASS(MarketTree, wxTreeCtrl);

int MarketTree::addImage(const std::optional<std::string>& iconFile, const std::string& location) {
    if (!iconFile || iconFile->empty()) return -1;
    return imageList->GetImageIndex(*iconFile, location);
}

int MarketTree::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) {
    // Code-point order: UTF-8 bytes compare in the same order as the code points.
    const std::string a = GetItemText(first).utf8_string();
    const std::string b = GetItemText(second).utf8_string();
    return a < b ? -1 : (b < a ? 1 : 0);
}

void MarketTree::appendPlaceholder(const wxTreeItemId& node) { AppendItem(node, kPlaceholder); }

// Both tests count: a real group that happened to be named "dummy" would still carry NodeData and
// so not be taken for a placeholder.
bool MarketTree::isPlaceholder(const wxTreeItemId& node) const {
    return node.IsOk() && GetItemData(node) == nullptr && GetItemText(node) == kPlaceholder;
}

std::optional<int> MarketTree::nodeData(const wxTreeItemId& node) const {
    if (!node.IsOk()) return std::nullopt;
    // dynamic_cast of a null pointer gives null, so a node without data ends in nullopt just as an
    // invalid one does.
    if (auto* data = dynamic_cast<NodeData*>(GetItemData(node))) return data->value;
    return std::nullopt;
}

void MarketTree::expandLookup(wxTreeEvent& event) {
    const wxTreeItemId node = event.GetItem();
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(node, cookie);
    // A node that was already read has a real first child, and a special entry has none, so both
    // leave here. Each group's children are therefore read once, and later expansions reuse the
    // nodes.
    if (!isPlaceholder(first)) return;
    Delete(first);
    auto id = nodeData(node);
    if (!id) return;
    auto group = sMkt->getMarketGroup(*id);
    if (!group) return;
    for (const auto& child : sMkt->getMarketGroupChildren(group)) {
        if (!sMkt->marketGroupValidityCheck(child)) continue;
        // The try block covers a single child: if one throws, the error is logged at debug level
        // and the loop goes on with its siblings.
        try {
            auto icon = sMkt->getIconByMarketGroup(child);
            int image = addImage(icon ? std::optional<std::string>(std::to_string(*icon)) : std::nullopt);
            wxTreeItemId childNode = AppendItem(node, wxString::FromUTF8(child->name), image, -1, new NodeData(child->ID));
            // Only a group that holds no types itself gets a placeholder, and with it an expander;
            // a group with types stays a leaf.
            if (!sMkt->marketGroupHasTypesCheck(child)) appendPlaceholder(childNode);
        } catch (const std::exception& e) {
            marketTreeLog()->debug("Error appending item.");
            marketTreeLog()->debug("{}", e.what());
        }
    }
    SortChildren(node);
}

// Works depth first and enters closed children too, so no open node is left deeper down. When the
// group is opened again, its direct children all appear closed. The nodes stay loaded; nothing is
// read again.
void MarketTree::collapseDescendants(const wxTreeItemId& node) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(node, cookie); child.IsOk(); child = GetNextChild(node, cookie)) {
        collapseDescendants(child);
        if (IsExpanded(child)) Collapse(child);
    }
}

void MarketTree::OnCollapsed(wxTreeEvent& event) {
    collapseDescendants(event.GetItem());
    event.Skip();
}

wxTreeItemId MarketTree::findChild(const wxTreeItemId& parent, int data) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie))
        if (nodeData(child) == data) return child;
    return {};
}

void MarketTree::jump(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    std::vector<int> upwards;
    if (item) {
        // With parents 5 -> 9 -> 5 the walk records 5 and 9, then stops because inserting 5 again
        // fails.
        std::set<int> seen;  // a malformed parent cycle must not hang the walk
        for (auto group = sMkt->getMarketGroupByItem(item); group && seen.insert(group->ID).second;
             group = group->parent())
            upwards.push_back(group->ID);
    }
    // upwards runs from the item's own group to the outermost one, whereas the loop below needs
    // the chain from the top down, since it starts at the hidden root. A null item passes an empty
    // list.
    const auto chain = market::jumpChain(upwards, sMkt->ROOT_MARKET_GROUPS);
    wxTreeItemId node = root;
    for (int id : chain) {
        wxTreeItemId child = findChild(node, id);
        // A group the tree does not show ends the walk at the deepest group found.
        if (!child.IsOk()) break;
        node = child;
        // Expand raises the expanding event, and expandLookup fills in the children before the
        // call returns. Without it the next findChild would see only the placeholder.
        Expand(node);
    }
    // Not even the first group was found, so the highlight is removed rather than left on an
    // unrelated group; selectedNode then reports none.
    if (node == root) {
        UnselectAll();
        return;
    }
    EnsureVisible(node);
    SelectItem(node);
}

std::optional<market::TreeNode> MarketTree::selectedNode() const {
    // Unselecting only takes the highlight away: a single-selection tree of the generic kind
    // goes on reporting the node as its selection (and would select its root at the next
    // idle time if told to forget it).
    const wxTreeItemId node = GetSelection();
    if (!node.IsOk() || !IsSelected(node)) return std::nullopt;
    return market::TreeNode{nodeData(node), ItemHasChildren(node)};
}

}  // namespace altrix::gui
