#pragma once
// A new top-level window where the program put it. Some window managers place a new window by
// their own rules (under the pointer, in the first free corner) and may reset its size while
// they frame it; a window handed to `keepFirstPlace` right before it shows is taken back to the
// position and client size it had then, for the moments the window manager takes to place it.
// Later moves and sizes are the player's and stay.

class wxTopLevelWindow;

namespace altrix::gui {

void keepFirstPlace(wxTopLevelWindow* window, bool centred = false);

}  // namespace altrix::gui
