#pragma once
// Menu entries that lead from a clicked object to another window.

namespace altrix::gui {

// Registers the built-in menu entries, in menu order (called once by the menu registry).
void registerBuiltinMenus();

}  // namespace altrix::gui
