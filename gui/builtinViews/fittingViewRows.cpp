/*
 * Turns a fit into the rows the fitting view lists and works out what that view draws with: row
 * colours, the pairs for the right-click menu, the moment a tooltip changes and the geometry of
 * the tab snapshot. generateMods supplies the rows; the other functions take a row, a module or
 * measured cell sizes and keep no state of their own. HoverTracker does keep state, the cell it
 * last decided on. Module pointers in the rows are borrowed from the fit, so a caller must keep
 * those modules alive while it reads the rows.
 */
#include "gui/builtinViews/fittingViewRows.h"

#include "config.h"
#include "gui/utils/translation.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"

#include <wx/intl.h>

#include <algorithm>

namespace altrix::gui {

namespace {

// Ranks a slot kind for sorting. A kind not named here gets 6, so its modules land behind the
// service rack instead of being dropped.
int slotOrder(morvast::FittingSlot slot) {
    using S = morvast::FittingSlot;
    switch (slot) {
        case S::SUBSYSTEM: return 0;
        case S::HIGH: return 1;
        case S::MED: return 2;
        case S::LOW: return 3;
        case S::RIG: return 4;
        case S::SERVICE: return 5;
        default: return 6;
    }
}

}  // namespace

std::vector<FittingRow> generateMods(const morvast::Fit& fit, bool rackSlots, bool rackLabels) {
    std::vector<morvast::Module*> sorted;
    std::vector<int> positions;
    int index = 0;
    for (const auto& mod : fit.modules) {
        sorted.push_back(mod.get());
        positions.push_back(index++);
    }
    std::vector<std::size_t> order(sorted.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Modules of equal rank keep the fit's order because the sort is stable; a plain sort could
    // shuffle the rows inside a rack.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return slotOrder(sorted[a]->slot()) < slotOrder(sorted[b]->slot());
    });

    std::vector<FittingRow> rows;
    if (rackSlots) {
        std::optional<morvast::FittingSlot> current;
        // Without labels the first rack counts as already begun, so no separator stands above it.
        // High, high, low gives high, high, separator, low; with labels a separator with the count
        // 2 comes first as well.
        if (!rackLabels && !order.empty()) current = sorted[order.front()]->slot();
        for (std::size_t i : order) {
            auto* mod = sorted[i];
            if (!current || *current != mod->slot()) {
                current = mod->slot();
                int num = static_cast<int>(std::count_if(sorted.begin(), sorted.end(),
                                                         [&](const morvast::Module* m) { return m->slot() == mod->slot(); }));
                rows.emplace_back(Rack{mod->slot(), num});
            }
            rows.emplace_back(mod);
        }
    } else {
        for (std::size_t i : order) rows.emplace_back(sorted[i]);
    }
    // The mode is not in fit.modules, so it takes no part in the sort and is appended here.
    if (fit.mode()) {
        if (rackSlots) rows.emplace_back(Rack{morvast::FittingSlot::MODE, std::nullopt});
        rows.emplace_back(fit.mode());
    }
    return rows;
}

// A value of another type and a std::exception from the lookup both end in the fallback, so
// callers need no handling of their own.
bool fittingOption(const char* name, bool fallback) {
    try {
        auto value = service::Fit::getInstance().serviceFittingOptions()->get(name);
        return value.is_boolean() ? value.get<bool>() : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

std::vector<std::pair<std::string, std::string>> menuContexts(const FittingRow* clicked, bool citadel) {
    auto categoryOf = [&](const morvast::gamedata::Item* item) {
        auto category = item ? item->category() : nullptr;
        if (!category) return std::string();
        return translated(category->displayName.empty() ? category->name : category->displayName);
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    if (clicked) {
        // An empty slot gives no pair of its own: a right-click on one, as on a separator, offers
        // the ship's pair alone.
        if (auto* const* module = std::get_if<morvast::Module*>(clicked); module && *module && !(*module)->isEmpty()) {
            pairs.emplace_back("fittingModule", categoryOf((*module)->gameItem()));
            if (auto* charge = (*module)->chargeItem()) pairs.emplace_back("fittingCharge", categoryOf(charge));
        } else if (std::holds_alternative<morvast::Mode*>(*clicked)) {
            pairs.emplace_back("fittingMode", translated("Tactical Mode"));
        }
    }
    pairs.emplace_back("fittingShip", translated(citadel ? "Citadel" : "Ship"));
    return pairs;
}

RowRgb errorColour(bool dark) { return dark ? config::get_errColorDark() : config::get_errColor(); }

std::optional<RowRgb> moduleRowColour(morvast::FittingSlot slot, bool rackOverfull, bool restrictionMark,
                                      bool colorFitBySlot, bool dark) {
    if (rackOverfull || restrictionMark) return errorColour(dark);
    if (colorFitBySlot) return config::slotColour(slot, dark);
    return std::nullopt;
}

bool checkRestrictionMark(morvast::Module& module, morvast::Fit& fit) {
    // The check comes first because it can change the mark that is read below. For the hardpoints,
    // 0 free is not short and -1 is.
    const bool fits = module.fits(fit, false);
    if (!fit.ignoreRestrictions && module.restrictionOverridden.value_or(false) && fits &&
        (module.hardpoint() == morvast::FittingHardpoint::NONE || fit.getHardpointsFree(module.hardpoint()) >= 0))
        module.restrictionOverridden = false;
    return module.restrictionOverridden.value_or(false);
}

// RemoveOnly leaves `hovered` at the old cell. With a tooltip showing on column 1, a move to
// column 2 answers RemoveOnly; the next move there finds no tooltip showing, records column 2 and
// answers Decide.
HoverTracker::Action HoverTracker::move(const std::optional<HoverCell>& cell, bool tooltipShowing) {
    if (cell != hovered && tooltipShowing) return Action::RemoveOnly;
    hovered = cell;
    return Action::Decide;
}

SnapshotLayout snapshotLayout(const std::vector<std::vector<SnapshotCell>>& rows, const std::vector<int>& headerWidths,
                              int letterWidth) {
    constexpr int m = SnapshotLayout::margin;
    constexpr int icon = SnapshotLayout::icon;
    SnapshotLayout layout;
    layout.headerHeight = std::max(icon, letterWidth) + 2 * m;
    layout.columnWidths = headerWidths;
    layout.rowHeight = icon;
    for (const auto& row : rows) {
        if (layout.columnWidths.size() < row.size()) layout.columnWidths.resize(row.size(), 0);
        for (std::size_t c = 0; c < row.size(); ++c) {
            const auto& cell = row[c];
            // An image beside a text 30 wide needs 16 + 2 + 30 + 8 = 56; a cell with neither still
            // takes 18.
            int width = 0;
            if (cell.image) width += icon + m;
            if (cell.text) {
                width += cell.text->first + 4 * m;
                layout.rowHeight = std::max(layout.rowHeight, cell.text->second);
            }
            if (!cell.image && !cell.text) width = icon + m;
            layout.columnWidths[c] = std::max(layout.columnWidths[c], width);
        }
    }
    int x = m;
    for (int w : layout.columnWidths) {
        layout.columnX.push_back(x);
        x += w;
    }
    layout.width = x + m;
    // Three rows of height 16 with a letter width of 10 give a header of 16 + 4 = 20 and a height
    // of 48 + 8 + 20 = 76.
    layout.height = layout.rowHeight * static_cast<int>(rows.size()) + 4 * m + layout.headerHeight;
    return layout;
}

}  // namespace altrix::gui
