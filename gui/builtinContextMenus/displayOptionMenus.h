#pragma once
// Check entries that switch global display options: what the statistics pane's price total
// counts, whether firepower counts reload time, and the options of the graph window.

namespace altrix::gui::displayOptionMenus {

// Registration in menu order.
void registerTargetWrapperResists();
void registerPriceMenus();
void registerFactorReload();
void registerGraphOptionMenus();

}  // namespace altrix::gui::displayOptionMenus
