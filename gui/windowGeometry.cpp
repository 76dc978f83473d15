/*
 * Computes window places and splitter positions from plain numbers. locate turns a screen point
 * into a display index and an offset within it; restore adds such an offset to the display's
 * current origin.
 */
#include "gui/windowGeometry.h"

#include <algorithm>

namespace altrix::gui::geometry {

Placement restore(const Stored& stored, const std::vector<Rect>& displays) {
    Rect display = displays.empty() ? Rect{0, 0, kDefaultWidth, kDefaultHeight} : displays.front();
    if (stored.display >= 0 && stored.display < static_cast<int>(displays.size()))
        display = displays[static_cast<std::size_t>(stored.display)];
    Placement p;
    int x = stored.maximized ? 0 : stored.x;
    int y = stored.maximized ? 0 : stored.y;
    p.rect.width = stored.maximized ? kDefaultWidth : stored.width;
    p.rect.height = stored.maximized ? kDefaultHeight : stored.height;
    // Only the far side is limited: on a display 1920 wide, a stored x of 1800 becomes 1440.
    x = std::min(x, display.width * 3 / 4);
    y = std::min(y, display.height * 3 / 4);
    p.rect.x = display.x + x;
    p.rect.y = display.y + y;
    p.maximize = stored.maximized;
    return p;
}

Stored locate(int x, int y, const std::vector<Rect>& displays) {
    Stored s;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Rect& d = displays[i];
        int dx = x - d.x;
        int dy = y - d.y;
        if (dx >= 0 && dx < d.width && dy >= 0 && dy < d.height) {
            s.display = static_cast<int>(i);
            s.x = dx;
            s.y = dy;
            return s;
        }
    }
    s.display = 0;
    s.x = 0;
    s.y = 0;
    return s;
}

int browserSash(int width, int sash, int browserDefault, int leastFitting, int minPane) {
    if (width - sash >= leastFitting) return sash;
    // Taking the smaller of sash and default keeps a sash already below the default from being
    // widened to it. With width 1100, sash 500, default 300, least fitting 700 and pane 200, the
    // result is 400.
    const int floor = std::max(minPane, std::min(sash, browserDefault));
    return std::max(floor, width - leastFitting);
}

}  // namespace altrix::gui::geometry
