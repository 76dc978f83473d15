#pragma once
// What the built-in columns read from a list entry: the fitting view's rows, or a plain
// fit module, tactical mode or game item.

#include "gui/builtinViews/fittingViewRows.h"
#include "gui/viewColumn.h"

#include <any>
#include <optional>
#include <string>
#include <utility>

namespace morvast::gamedata { class Item; }

namespace altrix::gui::columns {

inline const FittingRow* rowOf(const Entry& entry) { return std::any_cast<FittingRow>(&entry); }

// The entry as a pointer to T (null when it holds anything else).
template <class T>
T* entryAs(const Entry& entry) {
    if (auto* p = std::any_cast<T*>(&entry)) return *p;
    return nullptr;
}

inline morvast::Module* moduleOf(const Entry& entry) {
    if (auto* r = rowOf(entry))
        if (auto* m = std::get_if<morvast::Module*>(r)) return *m;
    if (auto* m = std::any_cast<morvast::Module*>(&entry)) return *m;
    return nullptr;
}

inline morvast::Mode* modeOf(const Entry& entry) {
    if (auto* r = rowOf(entry))
        if (auto* m = std::get_if<morvast::Mode*>(r)) return *m;
    if (auto* m = std::any_cast<morvast::Mode*>(&entry)) return *m;
    return nullptr;
}

inline const morvast::gamedata::Item* plainItemOf(const Entry& entry) {
    if (auto* i = std::any_cast<const morvast::gamedata::Item*>(&entry)) return *i;
    return nullptr;
}

// The English names of an item's group and category ("" when it has none).
std::string groupName(const morvast::gamedata::Item& item);
std::string categoryName(const morvast::gamedata::Item& item);

// The Miscellanea column's (text, tooltip) of a row; no tooltip for the empty result. The
// view is the list that shows the row (its fit is read by the ancillary repairer rows).
std::pair<std::string, std::optional<std::string>> miscellanea(const Entry& entry, Display* view = nullptr);

// The name text of a row of the addition lists (drone and fighter stacks, cargo, implants,
// boosters, fits, target profiles) in the list `view`; none for other entries.
std::optional<std::string> additionName(const Entry& entry, Display* view = nullptr);

// The fit the main window shows (none without a main window or fit).
std::optional<int> activeFitID();

// Registration of the figure columns and the Miscellanea column (called once by the registry).
void registerFigureColumns();
void registerMiscColumn();

}  // namespace altrix::gui::columns
