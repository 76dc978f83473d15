#pragma once
// The keyboard focus and the stacking of windows, moved by the program only while the player
// works in the window concerned: what the program does later on its own (a refresh after a
// posted event, a timer, a hover) never takes the keys from, or covers, a window the player has
// open.

class wxWindow;

namespace altrix::gui {

// True when the window's top-level window is shown and the active one.
bool inActiveWindow(const wxWindow* window);

// Gives the window the keyboard focus when its top-level window is the active one, or is not
// shown yet (the focus then only chooses what gets the keys once it appears); answers whether
// it did.
bool focusIfActive(wxWindow* window);

// Brings the window's top-level window to the front when it is already the active one;
// answers whether it did.
bool raiseIfActive(wxWindow* window);

}  // namespace altrix::gui
