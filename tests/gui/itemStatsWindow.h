#pragma once
// Reaching the pages of an item information window the way a player does.

#include <string>

class wxNotebook;
class wxPoint;

namespace altrix::gui {
class ItemStatsFrame;
}

namespace altrix::test {

// The place on screen of a notebook tab: the middle of the points of the tab strip that the
// toolkit's notebook reports as lying on that tab.
wxPoint tabOnScreen(wxNotebook* book, int page);

// The notebook position of the page of that title (-1 when the window has none).
int pageIndex(gui::ItemStatsFrame* stats, const std::string& title);

// Clicks the tab of the page `title` of an item window, as a player does, until it is shown
// (a test failure when it does not come).
void clickTab(gui::ItemStatsFrame* stats, const std::string& title);

}  // namespace altrix::test
