#include "tests/gui/itemStatsWindow.h"

#include "gui/itemStats/itemStatsFrame.h"
#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <iostream>

using namespace std::chrono_literals;

namespace altrix::test {

wxPoint tabOnScreen(wxNotebook* book, int page) {
    awaitLaidOut(book);
    const wxSize size = book->GetClientSize();
    for (int y = 3; y < 60; y += 3) {
        int first = -1, last = -1;
        for (int x = 0; x < size.x; ++x)
            if (book->HitTest(wxPoint(x, y)) == page) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0) return book->ClientToScreen(wxPoint((first + last) / 2, y + 3));
    }
    return wxDefaultPosition;
}

int pageIndex(gui::ItemStatsFrame* stats, const std::string& title) {
    for (std::size_t i = 0; i < stats->container->pages.size(); ++i)
        if (stats->container->pages[i].first == title) return static_cast<int>(i);
    return -1;
}

void clickTab(gui::ItemStatsFrame* stats, const std::string& title) {
    const int page = pageIndex(stats, title);
    ASSERT_GE(page, 0) << "no page " << title;
    wxNotebook* book = stats->container->notebook;
    // Brought to the front first, as a player does before clicking into it; the tab's place is
    // read again for every click, once the window is laid out (a move asked for just before
    // lands later).
    bool selected = false;
    for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
        activate(stats);
        settle();
        const wxPoint at = tabOnScreen(book, page);
        clickAt(at);
        selected = pumpUntil([&] { return book->GetSelection() == page; }, tryWait(attempt, 3));
        if (!selected) std::cerr << "a click at (" << at.x << ", " << at.y << ") did not select " << title << " yet\n";
    }
    ASSERT_TRUE(selected) << "after 3 clicks: the click did not select " << title;
    ASSERT_TRUE(pumpUntil([&] { return book->GetPage(static_cast<std::size_t>(page))->IsShownOnScreen(); }))
        << title;
}

}  // namespace altrix::test
