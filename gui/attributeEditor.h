#pragma once
// The attribute-override editor: find items by search, edit the base values of their
// attributes in a property grid (every edit an override at once), remove the overrides of an
// item or all of them, and move all overrides through the override file.

#include "gui/auxWindow.h"
#include "gui/display.h"

#include <wx/propgrid/propgrid.h>
#include <wx/timer.h>

#include <filesystem>
#include <memory>
#include <vector>

class wxButton;
class wxStaticText;

namespace morvast::gamedata {
class Item;
}

namespace altrix::gui {

class SearchBox;

using OverrideItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

// The items, fittable ones first, then in the market's item order.
std::vector<OverrideItemPtr> sortedOverrideItems(std::vector<OverrideItemPtr> items);

class AttributeItemView : public Display {
public:
    explicit AttributeItemView(wxWindow* parent);
    void showItems(std::vector<OverrideItemPtr> items);
    // The item of the first selected row, or none.
    OverrideItemPtr firstSelected() const;
    std::vector<OverrideItemPtr> activeItems;
};

class AttributeGrid : public wxPropertyGrid {
public:
    AttributeGrid(wxWindow* parent, wxButton* removeButton);
    // Shows the item's attributes (none: an empty grid) and names it in the label given to
    // `namesItemIn`.
    void showItem(const OverrideItemPtr& item);
    void clearGrid();
    void namesItemIn(wxStaticText* label) { nameLabel_ = label; }
    void onChanged(wxPropertyGridEvent& event);
    OverrideItemPtr item;

    // The least width of the name column and of the value column that shows every shown name
    // and value whole (in bold, as a changed row shows them).
    int namesWidth() const { return namesWidth_; }
    int valuesWidth() const { return valuesWidth_; }
    // The grid's least width for those columns, its scroll bar and border included.
    int leastWidth() const;

private:
    // Measures the shown names and values, and puts the split between the columns where every
    // name shows whole; the window around the grid is asked to keep it that wide.
    void fitColumns();
    // The split where the names end: the value column takes what is left.
    void placeSplitter();

    wxButton* removeButton_;
    wxStaticText* nameLabel_ = nullptr;
    int namesWidth_ = 0;
    int valuesWidth_ = 0;
};

class AttributeEditor : public AuxiliaryFrame<AttributeEditor> {
public:
    explicit AttributeEditor(wxWindow* parent);
    ~AttributeEditor() override;

    // Lists the items that have overrides.
    void showOverridden();
    // Lists what the search box asks for: the items its text finds (once the search answers),
    // or, with fewer than three letters in it, the overridden ones.
    void runSearch();
    void onItemSelected();
    // The grid shows the item of the list's first selected row, or nothing when none is.
    void gridFollowsList();
    // Removes the shown item's overrides; the list follows the search box again.
    void removeOverridesOfItem();
    // Gives the grid the width its names and values need: the window grows when it is too narrow.
    void keepGridWhole();
    // The File menu's work after its dialogs.
    void importFrom(const std::filesystem::path& path);
    void exportTo(const std::filesystem::path& path);
    // Removes every override; the list follows the search box again.
    void clearAll();

    SearchBox* searchBox = nullptr;
    AttributeItemView* itemView = nullptr;
    AttributeGrid* grid = nullptr;
    wxStaticText* itemName = nullptr;  // names the item the grid shows
    wxButton* removeButton = nullptr;
    wxTimer searchTimer;

private:
    wxWindow* mainFrame_;
    bool built_ = false;
    // Counts the lists asked for, so that only the last one asked is shown.
    unsigned listRequest_ = 0;
};

}  // namespace altrix::gui
