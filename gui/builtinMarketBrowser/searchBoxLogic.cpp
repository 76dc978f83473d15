/*
 * Computes where the parts of a search field go and tracks its button presses without using any
 * window. layout supplies the positions that the caller hands back as Areas, and Presses checks
 * pointer positions against them with hitTest. A click needs down and then up inside the same
 * button.
 */
#include "gui/builtinMarketBrowser/searchBoxLogic.h"

namespace altrix::gui::searchbox {

// All four edges are excluded. For a 16 x 16 area at (4, 4), whole x positions 5 to 19 hit, while
// 4 and 20 miss. An empty extent can never be hit.
bool hitTest(Point target, Point position, Extent area) {
    return target.x < position.x && position.x < target.x + area.width && target.y < position.y &&
           position.y < target.y + area.height;
}

// With a 200 x 24 window, 16 x 16 images, edit height 20 and padding 4: search is at (4, 4),
// cancel at (180, 4), edit at (24, 2), and editWidth is 180 - 4 - 24 = 152. A missing image counts
// as zero wide but keeps its padding. The width can turn negative in a narrow window; callers must
// clamp it.
Layout layout(Extent window, std::optional<Extent> searchImage, std::optional<Extent> cancelImage, int editHeight,
              int padding) {
    const Extent s = searchImage.value_or(Extent{});
    const Extent c = cancelImage.value_or(Extent{});
    Layout out;
    out.search = {static_cast<double>(padding), (window.height - s.height) / 2.0};
    out.cancel = {static_cast<double>(window.width - padding - c.width), (window.height - c.height) / 2.0};
    out.edit = {out.search.x + padding + s.width, (window.height - editHeight) / 2.0};
    out.editWidth = static_cast<int>(out.cancel.x - padding - out.edit.x);
    return out;
}

namespace {
bool inside(const std::optional<Point>& where, Extent size, Point position) {
    return where && hitTest(*where, position, size);
}
}  // namespace

bool Presses::down(Point position, const Areas& areas) {
    bool changed = false;
    if (inside(areas.search, areas.searchSize, position) && !searchPressed) {
        searchPressed = true;
        changed = true;
    }
    if (inside(areas.cancel, areas.cancelSize, position) && !cancelPressed) {
        cancelPressed = true;
        changed = true;
    }
    return changed;
}

std::optional<Button> Presses::up(Point position, const Areas& areas, bool& changed) {
    changed = false;
    std::optional<Button> clicked;
    if (searchPressed) {
        // The state is cleared wherever the release happens; only the click depends on the
        // position.
        searchPressed = false;
        changed = true;
        if (inside(areas.search, areas.searchSize, position)) clicked = Button::Search;
    }
    if (cancelPressed) {
        cancelPressed = false;
        changed = true;
        // Should both buttons be held and overlap at the pointer, Cancel replaces Search as the
        // result.
        if (inside(areas.cancel, areas.cancelSize, position)) clicked = Button::Cancel;
    }
    return clicked;
}

}  // namespace altrix::gui::searchbox
