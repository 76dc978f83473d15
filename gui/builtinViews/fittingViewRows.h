#pragma once
// The rows of the fitting view: the fit's modules sorted into racks, rack separators between
// them, and the tactical mode last.

#include "config.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/const.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace morvast {
class Fit;
class Module;
class Mode;
}  // namespace morvast

namespace altrix::gui {

// A rack separator: the slot kind of the rack below it and how many module entries of that
// kind the fit has (none for the tactical-mode separator).
struct Rack {
    morvast::FittingSlot slot = morvast::FittingSlot::MODE;
    std::optional<int> num;
};

// One row: a module (occupied or empty slot), a separator or the tactical mode.
using FittingRow = std::variant<morvast::Module*, Rack, morvast::Mode*>;

// The rows in order: modules by slot kind (subsystem, high, medium, low, rig, service) and
// position; separators as the rack options ask; the mode last.
std::vector<FittingRow> generateMods(const morvast::Fit& fit, bool rackSlots, bool rackLabels);

// The fitting options the view reads (defaults when the fit service has none).
bool fittingOption(const char* name, bool fallback);

// ---- the context menu

// The (source, item) context pairs of a right-click on a row (`clicked`: none off the rows):
// an occupied module's, then its charge's, by the display names of their categories, or the
// tactical mode's; always the ship's last ("Citadel" for a structure). Item contexts are
// translated.
std::vector<std::pair<std::string, std::string>> menuContexts(const FittingRow* clicked, bool citadel);

// ---- an item the fit did not take

// What the window says when a module chosen in the market (a double click) was not fitted.
using fitCommands::notFittedText;

// ---- row colours

using RowRgb = config::Rgb;

// The colour of rows in error: a rack with more modules than slots, or a module that breaks
// a fitting restriction.
RowRgb errorColour(bool dark);
// The background of a module row (an occupied module, an empty slot or a rack separator):
// the error colour when its rack is over-full or the module carries the restriction mark,
// otherwise its slot kind's colour when `colorFitBySlot` is on; none for the list's own.
std::optional<RowRgb> moduleRowColour(morvast::FittingSlot slot, bool rackOverfull, bool restrictionMark,
                                      bool colorFitBySlot, bool dark);

// Runs the fitting check of an occupied module (hardpoints not counted). While the fit ignores
// restrictions that sets or clears the module's restriction mark; while it does not, a mark
// left from before is removed once the module fits and its hardpoint kind is not short.
// Answers whether the module still carries the mark.
bool checkRestrictionMark(morvast::Module& module, morvast::Fit& fit);

// ---- tooltips

// The cell under the pointer.
struct HoverCell {
    long row = -1;
    int column = -1;
    bool operator==(const HoverCell&) const = default;
};

// Decides, as the pointer moves over the rows, when the tooltip is only taken away and when a
// cell's tooltip is asked for.
class HoverTracker {
public:
    enum class Action {
        RemoveOnly,  // the pointer left the cell of the showing tooltip: remove it, decide next time
        Decide,      // ask the cell (the view shows its tooltip, or none)
    };
    // The pointer is over `cell` (none: outside the rows and columns).
    Action move(const std::optional<HoverCell>& cell, bool tooltipShowing);
    // The pointer left the window.
    void leave() { hovered.reset(); }
    std::optional<HoverCell> hovered;
};

// ---- the tab snapshot

// A cell as the snapshot measures it: whether it has an image, and its text extent (none for
// no text).
struct SnapshotCell {
    bool image = false;
    std::optional<std::pair<int, int>> text;  // width, height
};

// Where the snapshot draws: column widths and left edges, header and row heights, the size.
struct SnapshotLayout {
    static constexpr int margin = 2;
    static constexpr int icon = 16;
    std::vector<int> columnWidths;
    std::vector<int> columnX;
    int headerHeight = 0;
    int rowHeight = 0;
    int width = 0;
    int height = 0;
    bool operator==(const SnapshotLayout&) const = default;
};

// The layout of `rows` (each a cell per column) under headers at least `headerWidths` wide;
// `letterWidth` is the width of the text "W" in the view's font.
SnapshotLayout snapshotLayout(const std::vector<std::vector<SnapshotCell>>& rows, const std::vector<int>& headerWidths,
                              int letterWidth);

}  // namespace altrix::gui
