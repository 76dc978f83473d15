/*
 * Shows a lazily filled market tree or a search result list on the left and the holder's implants
 * on the right, and turns clicks, keys and hovering into calls on hooks that a subclass supplies.
 * Adding goes through itemSelected() and removing through removeItem(); both call a hook and then
 * update(), which reads the holder's implants again. The row numbers of the two lists index the
 * vectors implants and itemView->items, so each vector and its list must change together. The
 * subclass has to call start() before the right list shows anything.
 */
#include "gui/implantPicker.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "service/market.h"

#include <wx/weakref.h>
#include <wx/tooltip.h>
#include <wx/weakref.h>
#include <wx/bmpbuttn.h>
#include <wx/imaglist.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <regex>

namespace altrix::gui {
namespace {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
using MarketGroupPtr = std::shared_ptr<const morvast::gamedata::MarketGroup>;

// The data of a tree node: a market group or an implant item.
class NodeData : public wxTreeItemData {
public:
    // A market group's node: item stays null, which is how hovering and selecting tell it from an
    // implant.
    explicit NodeData(int group) : groupID(group) {}
    // An implant's node: groupID stays 0, and the shared pointer keeps the item alive as long as
    // the node.
    explicit NodeData(ItemPtr implant) : item(std::move(implant)) {}
    int groupID = 0;
    ItemPtr item;
};

// The cast drops any fraction, so an attribute of 6.0 sorts as slot 6.
int slotOf(const morvast::Implant& implant) {
    return static_cast<int>(implant.getModifiedItemAttr("implantness", 0.0));
}

}  // namespace

// Single selection matches removeItem(), which takes the first selected row and no other.
AvailableImplantsView::AvailableImplantsView(wxWindow* parent)
    : Display(parent, {"attr:implantness", "Base Name"}, wxDefaultSize, wxLC_SINGLE_SEL) {
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) {
        // The parent has to be the picker itself; under another parent the cast gives null and a
        // double click does nothing.
        if (auto* picker = dynamic_cast<BaseImplantEditorView*>(GetParent())) picker->removeItem();
    });
}

ImplantItemView::ImplantItemView(wxWindow* parent) : Display(parent, {"Base Icon", "Base Name"}) {}

BaseImplantEditorView::BaseImplantEditorView(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* main = new wxBoxSizer(wxHORIZONTAL);

    auto* left = new wxBoxSizer(wxVERTICAL);
    searchBox = new SearchBox(this);
    left->Add(searchBox, 0, wxEXPAND);
    itemView = new ImplantItemView(this);
    left->Add(itemView, 1, wxEXPAND);
    // The result list and the tree share this sizer with equal proportion. One of them is hidden
    // at any time, so the other gets the whole height.
    itemView->Hide();
    availableImplantsTree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                           wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT);
    left->Add(availableImplantsTree, 1, wxEXPAND);
    main->Add(left, 1, wxALL | wxEXPAND, 5);

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->AddStretchSpacer();
    btnAdd = new wxBitmapButton(this, wxID_ADD, BitmapLoader::getBitmap("fit_add_small", "gui"), wxDefaultPosition,
                                wxDefaultSize, wxBORDER_NONE);
    btnRemove = new wxBitmapButton(this, wxID_REMOVE, BitmapLoader::getBitmap("fit_delete_small", "gui"),
                                   wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    middle->Add(btnAdd, 0);
    middle->Add(btnRemove, 0);
    middle->AddStretchSpacer();
    main->Add(middle, 0, wxEXPAND);

    pluggedImplantsTree = new AvailableImplantsView(this);
    main->Add(pluggedImplantsTree, 1, wxALL | wxEXPAND, 5);
    SetSizer(main);

    availableRoot = availableImplantsTree->AddRoot("Available");
    availableImplantsImageList = new wxImageList(16, 16);
    // AssignImageList hands the list to the tree, which deletes it; the member is a borrowed
    // pointer for adding icons later.
    availableImplantsTree->AssignImageList(availableImplantsImageList);
    auto& market = service::Market::getInstance();
    // Top-level groups alone are added here; expandLookup() fills the deeper levels when they are
    // opened.
    for (const auto& group : market.getImplantTree()) appendGroupNode(availableRoot, group);
    availableImplantsTree->SortChildren(availableRoot);

    availableImplantsTree->Bind(wxEVT_TREE_ITEM_EXPANDING, &BaseImplantEditorView::expandLookup, this);
    availableImplantsTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) {
        // This local event exists to carry an answer back: itemSelected() skips it for a group,
        // and the real tree event is then skipped too, so the tree opens or closes the group. For
        // an implant it stays unskipped and the activation ends here.
        wxCommandEvent command;
        itemSelected(&command);
        if (command.GetSkipped()) event.Skip();
    });
    itemView->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { itemSelected(nullptr); });
    btnAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { itemSelected(nullptr); });
    btnRemove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { removeItem(); });
    availableImplantsTree->Bind(wxEVT_MOTION, &BaseImplantEditorView::treeMotion, this);
    // Once the tooltip is removed, the next treeMotion() reports to the hover state that the tree
    // carries none.
    availableImplantsTree->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        availableImplantsTree->UnsetToolTip();
        event.Skip();
    });
    // Each list passes its own hover state, so a row number remembered for one is not compared
    // with a row of the other.
    pluggedImplantsTree->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        listMotion(pluggedImplantsTree, hoveredRightListRow, event);
    });
    itemView->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { listMotion(itemView, hoveredResultRow, event); });
    searchBox->Bind(TextTyped, [this](PlainEvent&) { scheduleSearch(); });
    searchBox->Bind(TextEnter, [this](PlainEvent&) { scheduleSearch(); });
    searchBox->Bind(SearchButton, [this](PlainEvent&) { scheduleSearch(); });
    searchBox->Bind(CancelButton, [this](PlainEvent&) { clearSearch(true); });
}

namespace {
// An item's description as the tooltip of the window that carries it.
void describeIn(wxWindow* window, const ItemPtr& item) {
    // Without an item the old text has to go, or it would describe something no longer under the
    // pointer.
    if (!item) {
        window->UnsetToolTip();
        return;
    }
#ifdef __WXMSW__
    // The maximum width is a static setting of wxToolTip, not one of the window, so it is set anew
    // before each text.
    wxToolTip::SetMaxWidth(window->GetSize().GetWidth());
#endif  // (GTK sets the width of its tooltips itself)
    window->SetToolTip(wxString::FromUTF8(BaseImplantEditorView::stripHtml(item->description())));
}
}  // namespace

// Hovering is tracked by item ID. Groups, placeholders and blank space leave item null and count
// as nothing under the pointer. The hover state compares that with what it last described and
// answers whether to keep, remove or set the tooltip, so the description is not rebuilt on each
// mouse move.
void BaseImplantEditorView::treeMotion(wxMouseEvent& event) {
    // Skipping lets the tree's own mouse handling still see the movement.
    event.Skip();
    int flags = 0;
    const wxTreeItemId node = availableImplantsTree->HitTest(event.GetPosition(), flags);
    ItemPtr item;
    if (node.IsOk())
        if (auto* data = dynamic_cast<NodeData*>(availableImplantsTree->GetItemData(node))) item = data->item;
    const std::optional<int> under = item ? std::optional<int>(item->ID) : std::nullopt;
    switch (hoveredLeftTreeTypeID.overTree(under, availableImplantsTree->GetToolTip() != nullptr)) {
        case TooltipStep::Keep: break;
        case TooltipStep::Remove: availableImplantsTree->UnsetToolTip(); break;
        case TooltipStep::Set: describeIn(availableImplantsTree, item); break;
    }
}

// Serves both lists and tracks the row rather than the item. HitTest gives a negative number off
// the rows, which becomes nullopt.
void BaseImplantEditorView::listMotion(wxListCtrl* list, HoverTooltip<long>& hovered, wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = list->HitTest(event.GetPosition(), flags);
    const std::optional<long> under = row >= 0 ? std::optional<long>(row) : std::nullopt;
    switch (hovered.overList(under, list->GetToolTip() != nullptr)) {
        case TooltipStep::Keep: break;
        case TooltipStep::Remove: list->UnsetToolTip(); break;
        case TooltipStep::Set: {
            ItemPtr item;
            const auto index = static_cast<std::size_t>(row);
            // The vector that belongs to the list is picked by comparing pointers. A row outside
            // its vector leaves item null, and describeIn() then clears the tooltip.
            if (list == itemView && row >= 0 && index < itemView->items.size()) item = itemView->items[index];
            if (list == pluggedImplantsTree && row >= 0 && index < implants.size()) item = implants[index]->item();
            describeIn(list, item);
            break;
        }
    }
}

// The hooks are pure virtual here, so the base constructor cannot call them; this runs once the
// subclass part exists. bindContext() and getImplantsFromContext(), reached through update(), must
// both be able to find the holder by then.
void BaseImplantEditorView::start() {
    pluggedImplantsTree->update(nullptr);
    bindContext();
    Layout();
    update();
}

// The placeholder child makes the tree offer to expand the group. Its text is a marker for
// expandLookup(): "itemdummy" means the group holds items, "dummy" that it holds subgroups.
// Changing either text means changing both methods.
void BaseImplantEditorView::appendGroupNode(const wxTreeItemId& parent, const MarketGroupPtr& group) {
    auto& market = service::Market::getInstance();
    const int image = addMarketViewImage(market.getIconByMarketGroup(group));
    wxTreeItemId node = availableImplantsTree->AppendItem(parent, wxString::FromUTF8(group->name), image, -1,
                                                          new NodeData(group->ID));
    availableImplantsTree->AppendItem(node, market.marketGroupHasTypesCheck(group) ? "itemdummy" : "dummy");
}

// Returns the icon's index in the tree's image list, or -1, which the tree takes as no image, when
// there is no icon or its bitmap cannot be loaded. The bitmap is scaled to 16 by 16, the size the
// list was made with.
int BaseImplantEditorView::addMarketViewImage(std::optional<int> iconID) {
    if (!iconID) return -1;
    const wxBitmap bitmap = BitmapLoader::getBitmap(*iconID, "icons");
    if (!bitmap.IsOk()) return -1;
    return availableImplantsImageList->Add(bitmap.ConvertToImage().Scale(16, 16));
}

// Replaces a group's placeholder with its real children the first time it is opened. The event
// comes before the node opens, so the children are in place when it does. On later openings the
// first child is a real node, neither marker matches, and the children are just sorted again.
void BaseImplantEditorView::expandLookup(wxTreeEvent& event) {
    const wxTreeItemId node = event.GetItem();
    wxTreeItemIdValue cookie;
    const wxTreeItemId child = availableImplantsTree->GetFirstChild(node, cookie);
    if (!child.IsOk()) return;
    const wxString text = availableImplantsTree->GetItemText(child);
    auto* data = static_cast<NodeData*>(availableImplantsTree->GetItemData(node));
    if ((text == "dummy" || text == "itemdummy") && data) {
        // The placeholder goes first; a group that is not found or has no children is left empty,
        // and the next call returns early for lack of a child.
        availableImplantsTree->Delete(child);
        auto& market = service::Market::getInstance();
        const MarketGroupPtr group = market.getMarketGroup(data->groupID);
        if (group && text == "dummy") {
            for (const auto& sub : group->children()) appendGroupNode(node, sub);
        } else if (group) {
            for (const auto& item : market.getItemsByMarketGroup(group)) {
                availableImplantsTree->AppendItem(node, wxString::FromUTF8(item->name), addMarketViewImage(item->iconID),
                                                  -1, new NodeData(item));
            }
        }
    }
    availableImplantsTree->SortChildren(node);
}

// Adds what is selected in whichever left-hand view is shown. The event is null when the call
// comes from the add button or the result list, since there is no tree handling to pass on to.
void BaseImplantEditorView::itemSelected(wxCommandEvent* event) {
    if (itemView->IsShown()) {
        // Several results can be selected; all are added before the single update() below.
        for (long row : itemView->getSelectedRows())
            if (row >= 0 && static_cast<std::size_t>(row) < itemView->items.size())
                addImplantToContext(itemView->items[static_cast<std::size_t>(row)]);
    } else {
        const wxTreeItemId selected = availableImplantsTree->GetSelection();
        if (!selected.IsOk()) return;
        if (availableImplantsTree->ItemHasChildren(selected)) {
            if (event) event->Skip();  // the tree's own handling opens or closes the group
            return;
        }
        // An opened group without children also gets here; its item is null, so nothing is added.
        auto* data = static_cast<NodeData*>(availableImplantsTree->GetItemData(selected));
        if (data && data->item) addImplantToContext(data->item);
    }
    update();
}

void BaseImplantEditorView::removeItem() {
    const std::vector<long> rows = pluggedImplantsTree->getSelectedRows();
    // The row is checked against implants because it is used as an index into it.
    if (rows.empty() || rows.front() < 0 || static_cast<std::size_t>(rows.front()) >= implants.size()) return;
    // The hook receives a reference into implants, so update(), which replaces that vector, must
    // wait until the hook has returned.
    removeImplantFromContext(implants[static_cast<std::size_t>(rows.front())]);
    update();
}

void BaseImplantEditorView::update() {
    implants = getImplantsFromContext();
    // A stable sort keeps the holder's order within a slot: slots 7, 6, 6 become 6, 6, 7 with the
    // two sixes in their old order.
    std::stable_sort(implants.begin(), implants.end(),
                     [](const auto& a, const auto& b) { return slotOf(*a) < slotOf(*b); });
    std::vector<Entry> entries;
    // Entries are built from raw pointers; the implants member keeps the objects alive while they
    // are listed.
    for (const auto& implant : implants) entries.emplace_back(implant.get());
    pluggedImplantsTree->update(&entries);
}

void BaseImplantEditorView::contextChanged(wxEvent& event) {
    update();
    // Skipped so that other handlers of the same event still run.
    event.Skip();
}

// Wildcards do not count toward the minimum of three: "ab*" leaves two and ends the search, while
// "abc*" leaves three and is sent with its star. The count is in UTF-8 bytes, so a single
// three-byte character is enough.
void BaseImplantEditorView::scheduleSearch() {
    const std::string text = searchBox->GetLineText(0).ToStdString(wxConvUTF8);
    std::string bare;
    for (char c : text)
        if (c != '*' && c != '?') bare += c;
    if (bare.size() < 3) {
        // False keeps the typed text, so the user can go on typing.
        clearSearch(false);
        return;
    }
    // The callback tests this reference before using the panel and drops the results if it no
    // longer holds.
    CrossThreadRef<BaseImplantEditorView> self(this);
    service::Market::getInstance().searchItems(
        text, [self](const std::vector<int>& ids) { if (self) self->populateSearch(ids); }, std::string("implants"));
}

void BaseImplantEditorView::populateSearch(const std::vector<int>& itemIDs) {
    if (!itemView->IsShown()) {
        availableImplantsTree->Hide();
        itemView->Show();
        Layout();
    }
    std::vector<ItemPtr> found;
    for (const auto& item : service::Market::getInstance().getItems(itemIDs)) {
        auto group = item ? item->group() : nullptr;
        // Empty items and those of the group "Booster" are left out; an item without a group
        // stays.
        if (item && !(group && group->name == "Booster")) found.push_back(item);
    }
    std::sort(found.begin(), found.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->name < b->name; });
    // Stored in the same order as the entries below, because itemSelected() and listMotion() look
    // items up by row.
    itemView->items = found;
    std::vector<Entry> entries;
    for (const auto& item : found) entries.emplace_back(item.get());
    itemView->update(&entries);
}

// Brings the tree back and empties the results. Only a cancel clears the search box too.
void BaseImplantEditorView::clearSearch(bool fromCancel) {
    if (itemView->IsShown()) {
        availableImplantsTree->Show();
        itemView->Hide();
        Layout();
    }
    if (fromCancel) searchBox->Clear();
    itemView->items.clear();
    itemView->update(nullptr);
}

// Line breaks are replaced first, since the second pattern would delete them as tags.
// "<b>Hi</b><br>there" becomes "<b>Hi</b>", a newline and "there", then "Hi", a newline and
// "there".
std::string BaseImplantEditorView::stripHtml(const std::string& text) {
    static const std::regex lineBreak(R"(<\s*br\s*/?\s*>)");
    static const std::regex tag(R"(</?[^/]+?(/\s*)?>)");
    return std::regex_replace(std::regex_replace(text, lineBreak, "\n"), tag, "");
}

}  // namespace altrix::gui
