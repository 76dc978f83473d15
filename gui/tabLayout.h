#pragma once
// The geometry of the tab strip without windows: how wide each tab is, where it sits,
// how far a dragged tab may go and when it changes places with a neighbour.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui::tabs {

inline constexpr int kInclination = 7;            // half the overlap of neighbouring tabs
inline constexpr int kOverlap = 2 * kInclination;  // 14
inline constexpr int kStripHeight = 22;
inline constexpr int kReservedWithAdd = 48;
inline constexpr int kReservedWithoutAdd = 4 * kInclination;
// How much of the neighbour beyond a tab scrolled into sight stays in sight.
inline constexpr int kScrollMargin = 40;

// Width the tabs may use on a strip `stripWidth` wide.
int tabContainerWidth(int stripWidth, bool showAddButton);

// Widths of the tabs that need `minWidths` to show their whole text. Mode 0 gives every tab
// one width; mode 1 fits each tab to its text and clips the widest when room runs out. A tab
// never gets narrower than its entry of `leastWidths` (when given): tabs that then no longer
// fit run past the strip's end, and the strip scrolls.
std::vector<double> fitWidths(const std::vector<double>& minWidths, double tabContainerWidth, int mode,
                              const std::vector<double>& leastWidths = {});

// Left edge of each tab: tab i starts where the tabs before it end, less the overlaps.
std::vector<double> positions(const std::vector<double>& widths);
// Left edge of the add button, at the right edge of the last tab.
double addButtonX(const std::vector<double>& widths);

// How far the tabs of `widths` reach from the strip's start, the last one whole.
double tabsExtent(const std::vector<double>& widths);
// The part of the strip the tabs show in: the room the tabs may use and the last overlap.
double visibleExtent(double tabContainerWidth);
// The scroll offset, from `offset`, that shows tab `index` whole, with a part of its
// neighbours where there is room (moving no further than that), within 0 and the offset that
// shows the last tab at the visible end; 0 while every tab fits.
double scrollToShow(const std::vector<double>& widths, std::optional<int> index, double offset, double visible);

// Where a dragged tab goes for the pointer at `pointerX`, `grabOffset` in from its left edge.
double dragX(double pointerX, double grabOffset, double tabWidth, double tabContainerWidth);
// The index the dragged tab at `index`, now at `x`, changes places with, if any.
std::optional<int> dragSwapTarget(const std::vector<double>& xs, const std::vector<double>& widths, int index, double x);

// The title a tab draws in `room` pixels, `base` its title and `extra` the count after it
// (" (3)"), `measure` the width of a text: the whole title when it fits; else the title cut
// with an ellipsis and the count kept whole; else the count alone; else nothing. Never a stub
// cut without an ellipsis (the tab's tooltip then gives the whole title).
std::string fittedTitle(const std::string& base, const std::string& extra, int room,
                        const std::function<int(const std::string&)>& measure);

}  // namespace altrix::gui::tabs
