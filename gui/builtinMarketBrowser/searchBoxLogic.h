#pragma once
// The search field's geometry and button presses apart from the window: where the two
// buttons and the edit box go, and which button click a press and release make.

#include <optional>

namespace altrix::gui::searchbox {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Extent {
    int width = 0, height = 0;
    bool operator==(const Extent&) const = default;
};

// True when the position lies strictly inside the area whose top-left corner is `target`.
bool hitTest(Point target, Point position, Extent area);

struct Layout {
    Point search;      // top-left of the search button
    Point cancel;      // top-left of the cancel button
    Point edit;        // top-left of the edit box
    int editWidth = 0;
    bool operator==(const Layout&) const = default;
};

// `searchImage` / `cancelImage`: the image sizes of buttons that are shown and have an
// image (none otherwise, taking no room).
Layout layout(Extent window, std::optional<Extent> searchImage, std::optional<Extent> cancelImage, int editHeight,
              int padding);

enum class Button { Search, Cancel };

// The pressed states of the two buttons between a press and a release.
class Presses {
public:
    // The buttons' areas (positions and image sizes); a button that is hidden or has no image
    // has no area.
    struct Areas {
        std::optional<Point> search, cancel;
        Extent searchSize, cancelSize;
    };
    // Marks pressed each button under the pointer; true when a state changed (repaint).
    bool down(Point position, const Areas& areas);
    // Unpresses both; the button whose click this was (pressed and released inside it), if
    // any. `changed` is set when a state changed (repaint).
    std::optional<Button> up(Point position, const Areas& areas, bool& changed);

    bool searchPressed = false;
    bool cancelPressed = false;
};

}  // namespace altrix::gui::searchbox
