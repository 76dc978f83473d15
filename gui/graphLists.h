#pragma once
// The graph window's source and target lists as their right-click menus see them. The graph
// window lives above this library: its lists implement GraphList, and a menu item reaches the
// list it was opened on through its calling window (`graphListOf`). The menus hand back the
// objects the list gave them (its rows); the list knows what they are.

#include "gui/contextMenu.h"
#include "service/const.h"

#include <memory>
#include <optional>
#include <vector>

class wxWindow;

namespace morvast {
class Fit;
class TargetProfile;
}  // namespace morvast

namespace altrix::gui {

// What a row of a graph list holds.
struct GraphListRow {
    morvast::Fit* fit = nullptr;                      // the row's fit, or null
    const morvast::TargetProfile* profile = nullptr;  // the row's target profile, or null
    // Rows of the target list: how a fit used as a target applies its resistances.
    std::optional<service::TargetResistMode> resistMode;
};

class GraphList {
public:
    virtual ~GraphList() = default;
    // Identifiers of the listed fits, in the order they were added.
    virtual std::vector<int> getExistingFitIDs() const = 0;
    // Appends each fit not yet listed, then refreshes the rows and redraws the graph once.
    virtual void addFitsByIDs(const std::vector<int>& fitIDs) = 0;
    // Appends the fit unless it is null or listed.
    virtual void addFit(std::shared_ptr<morvast::Fit> fit) = 0;
    // Target list: appends the profile unless it is null or listed. The source list ignores it.
    virtual void addProfile(std::shared_ptr<const morvast::TargetProfile> profile) = 0;
    // Removes the rows among `objects` that this list holds, drops the graph's results of them
    // and redraws; other objects are ignored.
    virtual void removeMenuObjects(const std::vector<MenuObject>& objects) = 0;
    // The row an object stands for; none when it is not one of this list's rows.
    virtual std::optional<GraphListRow> rowOf(const MenuObject& object) const = 0;
    // Gives `mode` to the target rows of fits among `objects` whose mode differs and answers
    // those fits' identifiers (the payload of ResistModeChanged, which the caller posts).
    virtual std::vector<int> setResistMode(const std::vector<MenuObject>& objects, service::TargetResistMode mode) = 0;
};

// The graph list a menu was opened on; null for any other window.
GraphList* graphListOf(wxWindow* callingWindow);

}  // namespace altrix::gui
