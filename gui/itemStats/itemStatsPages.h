#pragma once
// The pages of the item information window. Each puts what itemStatsLogic.h works out into
// its controls.

#include "gui/globalEvents.h"
#include "gui/itemStats/itemStatsFrame.h"

#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <random>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxHtmlWindow;
class wxImageList;
class wxNotebook;
class wxSpinCtrlDouble;
class wxTextCtrl;
class wxToggleButton;
class wxTreeCtrl;
class wxTreeListCtrl;
class wxTreeItemId;
class wxBookCtrlEvent;
class wxListEvent;
class wxTreeEvent;

namespace morvast {
class MutatorBase;
class MutatedMixin;
class Price;
}  // namespace morvast

namespace altrix::gui {

class AttributeSlider;
class ValueChanged;

// The page of that tab title, or null when the title names no page.
ItemStatsPage* makeItemStatsPage(const std::string& title, wxNotebook* notebook,
                                 const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item,
                                 const std::optional<std::string>& context,
                                 const std::vector<itemStats::ItemPtr>& variations);

// 16 x 16 pictures of a tree or list, each picture added once.
class IconList {
public:
    IconList();
    ~IconList();
    wxImageList* list() const { return list_.get(); }
    // The index of the picture, or -1 when it is missing.
    int add(const std::string& name, const std::string& location);
    int add(int iconID) { return add(std::to_string(iconID), "icons"); }

private:
    std::unique_ptr<wxImageList> list_;
    std::map<std::string, int> index_;
};

class ItemParams : public ItemStatsPage {
public:
    ItemParams(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item);
    ~ItemParams() override;
    void OnWindowClose() override;
    void RefreshValues() override;
    void ToggleViewMode();
    // Writes the CSV export to the file, as UTF-8.
    void exportTo(const std::filesystem::path& path) const;

    wxTreeListCtrl* paramList = nullptr;
    wxToggleButton* toggleViewBtn = nullptr;
    wxToggleButton* exportStatsBtn = nullptr;
    wxButton* refreshBtn = nullptr;
    itemStats::AttributeView toggleView = itemStats::AttributeView::Normal;
    std::vector<itemStats::AttrRow> rows;  // as last filled
    int exports = 0;                        // export dialogs opened

private:
    void fetch();
    void populate();
    void onExport(wxCommandEvent& event);
    void OnUpdateStuff(ItemChangedInplace& event);
    std::optional<itemStats::Stuff> stuff_;
    itemStats::ItemPtr item_;
    itemStats::AttributeSource source_;
    std::unique_ptr<IconList> icons_;
    bool listening_ = false;
};

class ItemAffectedBy : public ItemStatsPage {
public:
    ItemAffectedBy(wxWindow* parent, const itemStats::Stuff& stuff, const itemStats::ItemPtr& item);
    void RefreshValues() override { PopulateTree(); }
    void PopulateTree();
    void ToggleExpand();
    void ToggleNameMode();
    void ToggleViewMode();

    wxTreeCtrl* affectedBy = nullptr;
    bool showRealNames = false;
    bool showAttrView = false;
    int expand = -1;
    std::vector<itemStats::AffectedRow> rows;  // as last filled

private:
    void spawnMenu(wxContextMenuEvent& event);
    itemStats::Stuff stuff_;
    itemStats::ItemPtr item_;
    std::optional<int> activeFit_;
    std::vector<wxTreeItemId> treeItems_;
    std::unique_ptr<IconList> icons_;
};

// The Description and Traits pages: an HTML text with a Copy menu and Ctrl+C / Ctrl+A.
class ItemHtmlPage : public ItemStatsPage {
public:
    ItemHtmlPage(wxWindow* parent, const std::string& body);
    void copySelectionToClipboard();
    wxHtmlWindow* html = nullptr;

private:
    void onKeyUp(wxKeyEvent& event);
};

class ItemEffects : public ItemStatsPage {
public:
    ItemEffects(wxWindow* parent, const itemStats::ItemPtr& item);
    void PopulateList();
    AutoListCtrl* effectList = nullptr;

private:
    itemStats::ItemPtr item_;
};

class ItemProperties : public ItemStatsPage {
public:
    ItemProperties(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item);
    AutoListCtrl* paramList = nullptr;
};

class ItemCompare : public ItemStatsPage {
public:
    ItemCompare(wxWindow* parent, const std::vector<itemStats::ItemPtr>& variations);
    void UpdateList();
    void PopulateList(std::optional<int> sort);
    AutoListCtrl* paramList = nullptr;
    std::unique_ptr<itemStats::CompareTable> table;
    // The price records the price service answered with, by type identifier.
    std::map<int, std::shared_ptr<morvast::Price>> fetchedPrices;
};

// The Requirements and Dependents trees.
class ItemSkillTree : public ItemStatsPage {
public:
    ItemSkillTree(wxWindow* parent, const std::vector<itemStats::SkillNode>& nodes, bool expandAll);
    wxTreeCtrl* reqTree = nullptr;

private:
    std::unique_ptr<IconList> icons_;
};

class ItemSkills : public ItemStatsPage {
public:
    explicit ItemSkills(wxWindow* parent);
    void updateSkills();
    std::vector<wxCheckBox*> boxes;
    wxTextCtrl* skillsText = nullptr;

private:
    void onTabChanged(wxBookCtrlEvent& event);
    wxNotebook* notebook_ = nullptr;
};

// The Mutations page: each mutated attribute with its range and a spin control over it in
// display units. A change is stored in the mutator at once and the fit recalculated a second
// after the last change; closing the window makes all changes one undoable command.
class ItemMutatorPanel : public ItemStatsPage {
public:
    ItemMutatorPanel(wxWindow* parent, const itemStats::Stuff& stuff);
    ~ItemMutatorPanel() override;
    void OnWindowClose() override;
    void resetMutatedValues();
    void randomMutatedValues();
    void revertChanges();
    // Whether the values can be changed here (a mutated module or drone).
    bool editable() const;

    struct Row {
        itemStats::MutationRow data;
        morvast::MutatorBase* mutator = nullptr;
        AttributeSlider* slider = nullptr;
    };
    std::vector<Row> sliders;
    std::vector<wxButton*> buttons;
    FitID carryingFitID;
    std::map<int, double> initialMutations;
    bool isModified = false;

    // The one-second refresh after the last change (its timer's target).
    void callLater();
    bool refreshPending() const { return timer_.IsRunning(); }

private:
    void changeMutatedValue(ValueChanged& event);
    void storeAll(const std::function<double(const Row&)>& raw);
    itemStats::Stuff stuff_;
    morvast::MutatedMixin* mutated_ = nullptr;
    wxTimer timer_;
    std::mt19937 random_{std::random_device{}()};
    bool closed_ = false;
};

}  // namespace altrix::gui
