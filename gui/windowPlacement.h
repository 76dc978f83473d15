#pragma once
// A new top-level window where the program put it. Some window managers place a new window by
// their own rules (under the pointer, in the first free corner) and may reset its size while
// they frame it; a window handed to `keepFirstPlace` right before it shows is taken back to the
// position (or the centre of its parent) and client size it had then, until the window manager
// has placed it: until the window first becomes active, a mouse button is held down over a
// move or size (the player drags it), or a short while has passed. Every move and size from
// then on is the player's and stays.

class wxTopLevelWindow;

namespace altrix::gui {

void keepFirstPlace(wxTopLevelWindow* window, bool centred = false);

// Lays a new top-level window out at its own size before it first shows. Left to itself the
// toolkit waits for the window manager's frame before showing a window and meanwhile lays its
// contents out in one pixel, which leaves a menu bar less room than its entries (a toolkit
// warning on standard error at every start). The frame's size is learnt after the window shows
// then: a window that must keep its outer size takes it back (see MainFrame).
void layOutBeforeShowing(wxTopLevelWindow* window);

}  // namespace altrix::gui
