#pragma once
// Where the main window opens and what is recorded of it, without windows: displays are
// given as their client areas in the toolkit's display order.

#include <vector>

namespace altrix::gui::geometry {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr int kDefaultWidth = 1000;
inline constexpr int kDefaultHeight = 700;

// The stored window attributes (the keys wnd_display, wnd_x, wnd_y, wnd_width, wnd_height,
// wnd_maximized of the main window's settings group).
struct Stored {
    int display = 0, x = 0, y = 0, width = kDefaultWidth, height = kDefaultHeight;
    bool maximized = false;
    friend bool operator==(const Stored&, const Stored&) = default;
};

struct Placement {
    Rect rect;  // screen position and size
    bool maximize = false;
};

// The window's place at start: on the stored display (display 0 when it is gone), at the
// stored position pulled back to three quarters of that display's client area.
Placement restore(const Stored& stored, const std::vector<Rect>& displays);

// The display and relative position to record for a window whose top-left corner is at
// (x, y): the first display whose client area holds it, else display 0 at 0, 0.
Stored locate(int x, int y, const std::vector<Rect>& displays);

// The browsers' splitter: where its sash goes when the splitter becomes `width` wide with the
// sash at `sash`. The browsers keep their width while the fit view beside them keeps at least
// `leastFitting` pixels; when it would not, the browsers give way, down to `browserDefault`
// (never below `minPane`, the splitter's least pane). A browser widened while the window was
// large thus shrinks back when the window becomes small again.
int browserSash(int width, int sash, int browserDefault, int leastFitting, int minPane);

}  // namespace altrix::gui::geometry
