#pragma once
// The implant picker: the implant part of the market tree and a search on the left, the
// holder's implants by slot on the right, add and remove buttons between. A subclass says who
// holds the implants and adds and removes them.

#include "gui/display.h"
#include "gui/hoverTooltip.h"

#include <wx/panel.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>
#include <vector>

class wxBitmapButton;
class wxImageList;

namespace morvast {
class Implant;
namespace gamedata {
class Item;
class MarketGroup;
}
}  // namespace morvast

namespace altrix::gui {

class SearchBox;

// The holder's implants (the list on the right).
class AvailableImplantsView : public Display {
public:
    explicit AvailableImplantsView(wxWindow* parent);
};

// The search results (the list that replaces the tree while a search is shown).
class ImplantItemView : public Display {
public:
    explicit ImplantItemView(wxWindow* parent);
    std::vector<std::shared_ptr<const morvast::gamedata::Item>> items;
};

class BaseImplantEditorView : public wxPanel {
public:
    explicit BaseImplantEditorView(wxWindow* parent);

    // Copies the holder's implants, sorted by slot, into the list on the right.
    void update();
    void contextChanged(wxEvent& event);
    int addMarketViewImage(std::optional<int> iconID);
    void itemSelected(wxCommandEvent* event);
    void removeItem();
    void scheduleSearch();
    void populateSearch(const std::vector<int>& itemIDs);
    void clearSearch(bool fromCancel);
    static std::string stripHtml(const std::string& text);

    SearchBox* searchBox = nullptr;
    ImplantItemView* itemView = nullptr;
    wxTreeCtrl* availableImplantsTree = nullptr;
    wxTreeItemId availableRoot;
    wxImageList* availableImplantsImageList = nullptr;
    wxBitmapButton* btnAdd = nullptr;
    wxBitmapButton* btnRemove = nullptr;
    AvailableImplantsView* pluggedImplantsTree = nullptr;
    std::vector<std::shared_ptr<morvast::Implant>> implants;
    // What the tooltips last described: an implant of the tree, a row of either list.
    HoverTooltip<int> hoveredLeftTreeTypeID;
    HoverTooltip<long> hoveredRightListRow;
    HoverTooltip<long> hoveredResultRow;

protected:
    // Called once by the subclass at the end of its constructor (its holder is reachable then).
    void start();
    virtual void bindContext() = 0;
    virtual std::vector<std::shared_ptr<morvast::Implant>> getImplantsFromContext() = 0;
    virtual void addImplantToContext(const std::shared_ptr<const morvast::gamedata::Item>& item) = 0;
    virtual void removeImplantFromContext(const std::shared_ptr<morvast::Implant>& implant) = 0;

private:
    void expandLookup(wxTreeEvent& event);
    void treeMotion(wxMouseEvent& event);
    void listMotion(wxListCtrl* list, HoverTooltip<long>& hovered, wxMouseEvent& event);
    void appendGroupNode(const wxTreeItemId& parent, const std::shared_ptr<const morvast::gamedata::MarketGroup>& group);
};

}  // namespace altrix::gui
