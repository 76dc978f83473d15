#pragma once
// A main window for one window test, and a picture of a window for the build folder.

#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

class wxChoice;
class wxFrame;
class wxListCtrl;
class wxPoint;
class wxString;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeItemId;
class wxWindow;

namespace altrix::gui {
class MainFrame;
}

namespace altrix::test {

// Opens the main window on the game data asked for and runs the event loop until it shows, is
// the active window and everything it posted while starting is handled (settle()); at the end
// closes it, waits until it is gone and lets go of the error window's parent.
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

// Waits until `window` shows on screen as its toolkit has laid it out: its top-level window is
// mapped (a new window is shown only once the window manager has framed it) and the toolkit's
// allocation of the window and of each of its parents up to the top-level window is the size
// the program gave it (none waits at a first size of one pixel). A point taken from its
// rectangles then is where the player sees it. Answers whether it came within the time; says
// on standard error what was still missing when it did not.
bool awaitLaidOut(wxWindow* window, std::chrono::milliseconds timeout = kWaitLimit);

// The centre on screen of a list cell, from the rectangle the list control reports for it
// (the generic list gives it in its own client coordinates, header included): where a player
// points at that row, found without the list's own hit test.
wxPoint cellOnScreen(wxListCtrl* list, long row, int column);

// The centre on screen of a tree node, scrolled into sight, from the rectangle the tree
// reports for it.
wxPoint nodeOnScreen(wxTreeCtrl* tree, const wxTreeItemId& node);

// The centre on screen of a window.
wxPoint centreOf(wxWindow* window);

// Brings the window's top-level window forward, as a player's click on it would, until it is
// the active one; answers whether it became active.
bool activate(wxWindow* window);

// The real pointer moved to a point on screen, waiting until the toolkit reports it there
// (moved again when it is not); answers whether it got there.
bool movePointerTo(const wxPoint& screen);

// A click of the real pointer at a point on screen: the window there is waited for until it is
// laid out (awaitLaidOut), the pointer is moved there, and the click waited for until the window under it has handled it and the application is idle (a
// modal dialog the click opens runs, and ends, inside). A click nothing received is reported
// on standard error.
void clickAt(const wxPoint& screen);
// The same, and then waits for `landed`; while it does not hold, clicks again (at most
// `tries` clicks in all, the last one waited for kWaitLimit: tryWait). For clicks whose effect
// does not change with a second click.
// Answers whether `landed` held; fails the test with `what` when it never did.
bool clickAt(const wxPoint& screen, const std::function<bool()>& landed, const std::string& what, int tries = 3);

// The same aimed at a window: it is waited for until laid out and its centre is taken again
// before every click, so that a click lands where the window is even when a window manager has
// just moved or resized its top-level window.
bool clickOn(wxWindow* target, const std::function<bool()>& landed, const std::string& what, int tries = 3);

// A key (with modifiers, e.g. a shortcut) pressed as a player does with `window`'s top-level
// window in front, until `landed` holds: pressed again when it has not after a while (at most
// `tries` presses in all, the last one waited for kWaitLimit). For keys whose effect does not
// change with a second press. Fails
// the test with `what` when it never held; answers whether it did.
bool pressKeyUntil(wxWindow* window, int key, int modifiers, const std::function<bool()>& landed,
                   const std::string& what, int tries = 3);

// The window that has the keys and its parents ("nowhere" when none has them), for a message.
std::string whereTheKeysAre();

// Replaces the text of a field as a player does: the field's window made active, the focus
// put into it, select all and the text typed (an empty text: Backspace), checked against the
// field's value and typed again when keys were lost; fails the test with a message when the
// field never shows the text. Answers whether it does.
bool typeInto(wxTextCtrl* field, const std::string& text);

// A right click of the real pointer at `screen`, made again (up to three times, 8 s apart, the
// last one waited for kWaitLimit) while `opened` does not hold (a click a busy machine lost);
// answers whether it holds. When
// it never does, what the program received of the pointer is written to standard error: a
// press that went to a widget of the toolkit's own (a list's scrollbar) shows as leave (l) and
// enter (e) events with no press.
bool rightClickUntil(const wxPoint& screen, const std::function<bool()>& opened);

// The left button pressed at `start`, the pointer carried to `end` in twelve steps (each waited
// for until the display has the pointer there and the program has handled it), moved to and fro
// over `end` until `seen` holds (a busy machine merges movements) and let go there; true when
// `seen` held before the release.
bool pressAndCarry(const wxPoint& start, const wxPoint& end, const std::function<bool()>& seen);

// Picks the entry `name` of a choice with the keys, as a player with the focus in it does: the
// focus put into it, its list opened (Alt+Down), the arrow keys pressed one at a time until the
// list's selection is on `name` (each waited for) and Return. Done once the program received the
// choice's change naming `name` (it may show another entry afterwards, e.g. after a switch that
// failed); tried again from the start when a key was lost (three times at least, then until
// kWaitLimit), and fails the test with a message when it never was. Answers whether it was.
bool chooseWithKeys(wxChoice* choice, const wxString& name);

// Raises the window's top-level window, lets it draw and writes the window's client area to
// `path` as a PNG picture.
void saveScreenshot(wxWindow* window, const std::filesystem::path& path);

}  // namespace altrix::test
