#pragma once
// A main window for one window test, and a picture of a window for the build folder.

#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

class wxChoice;
class wxFrame;
class wxListCtrl;
class wxPoint;
class wxString;
class wxTreeCtrl;
class wxTreeItemId;
class wxWindow;

namespace altrix::gui {
class MainFrame;
}

namespace altrix::test {

// Opens the main window on the game data asked for and runs the event loop until it shows;
// at the end closes it, waits until it is gone and lets go of the error window's parent.
// On the real game data a test skips when the build folder has none, and the empty game
// database is put back afterwards. A fixture with more set-up overrides SetUp/TearDown and
// calls these first (SetUp: and returns when the test was skipped or failed) or last.
class MainWindowFixture : public ::testing::Test {
protected:
    explicit MainWindowFixture(GameData data = GameData::Empty) : gameData_(data) {}
    void SetUp() override;
    void TearDown() override;

    gui::MainFrame* frame = nullptr;

private:
    GameData gameData_;
};

// The centre on screen of a list cell, from the rectangle the list control reports for it
// (the generic list gives it in its own client coordinates, header included): where a player
// points at that row, found without the list's own hit test.
wxPoint cellOnScreen(wxListCtrl* list, long row, int column);

// The centre on screen of a tree node, scrolled into sight, from the rectangle the tree
// reports for it.
wxPoint nodeOnScreen(wxTreeCtrl* tree, const wxTreeItemId& node);

// The centre on screen of a window, and a click of the real pointer there or at a point.
wxPoint centreOf(wxWindow* window);
void clickAt(const wxPoint& screen);

// The left button pressed at `start`, the pointer carried to `end` in twelve steps (the
// toolkit handling each) and let go there; true when `seen` held after some step.
bool pressAndCarry(const wxPoint& start, const wxPoint& end, const std::function<bool()>& seen);

// Picks the entry `name` of a choice with the arrow keys, as a player with the focus in it does.
void chooseWithKeys(wxChoice* choice, const wxString& name);

// Raises the window's top-level window, lets it draw and writes the window's client area to
// `path` as a PNG picture.
void saveScreenshot(wxWindow* window, const std::filesystem::path& path);

}  // namespace altrix::test
