#pragma once
// The pattern a reactive armour hardener adapts to: the fit's damage pattern, none (it keeps
// its own resistances) or another damage pattern, chosen per module from the pattern tree.
// The choice is made through the fit service directly and is no command of the history.

#include "gui/builtinContextMenus/patternMenus.h"
#include "gui/contextMenu.h"
#include "morvast/effectHandlerHelpers.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvast {
class Module;
}

namespace altrix::gui::rahPatternMenu {

// What an entry stands for: none is the fit's pattern.
using Choice = std::optional<morvast::RahPatternOverride>;

// One entry of the menu: a category (its entries below), a separator or a check entry.
struct RahEntry {
    std::string label;
    bool separator = false;
    std::vector<RahEntry> children;  // a category's entries
    bool category = false;
    Choice choice;  // of a check entry
    bool checked = false;
};

// The menu of the tree for a module holding `current`: at the top "Fit Pattern" and "Do Not
// Adapt", a separator, then at every level the categories first and the patterns after them.
// A pattern entry is checked when the module follows that very pattern.
std::vector<RahEntry> menuEntries(const patternMenus::Node<patternMenus::PatternPtr>& tree, const Choice& current);

// The menu item, offered on a hardener's row of the fitting view.
class ChangeRahPattern : public ContextMenuSingle {
public:
    bool display(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem) override;
    std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                     const MenuObject& mainItem) override;
    wxMenu* getSubMenu(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem,
                       wxMenu* rootMenu, int index, wxMenuItem* entry) override;

    // The entries of this opening (after the display test).
    const std::vector<RahEntry>& entries() const { return entries_; }
    // Sets the clicked module's choice when the fit it was opened on is still active and still
    // holds the module; the fit is recalculated and told as changed.
    void choose(const Choice& choice);

private:
    wxMenu* build(const std::vector<RahEntry>& entries);

    std::optional<int> fitID_;
    const morvast::Module* module_ = nullptr;
    std::vector<RahEntry> entries_;
    std::map<int, Choice> byID_;
};

void registerChangeRahPattern();

}  // namespace altrix::gui::rahPatternMenu
