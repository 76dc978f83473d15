#pragma once
// Menu entries that put things into the active fit without dragging: drone stacks, cargo,
// projected items and copies of a module into the free slots.

#include <functional>
#include <optional>
#include <string>

namespace altrix::gui::additionMenus {

// How many units of `unitVolume` fit into `freeVolume` (0 when none or either is not positive).
long long cargoFillCount(double freeVolume, std::optional<double> unitVolume);

// Turns the additions pane to a page without taking the focus (replaceable in tests).
extern std::function<void(const std::string& page)> showPage;

// The clipboard the copy and paste entries of the additions lists use (replaceable in tests).
extern std::function<bool(const std::string&)> copyText;
extern std::function<std::optional<std::string>()> pasteText;

// Registers the fill entry of fitted modules (it stands between the variation entries and the
// market entries in every menu).
void registerFillWithModule();
// Registers the market and cargo entries, in menu order.
void registerMarketAdditions();
// Registers the copy and paste entries of the additions lists, in menu order.
void registerAdditionsCopyPaste();

}  // namespace altrix::gui::additionMenus
