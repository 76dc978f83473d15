#pragma once
// The program's end when the session ends under it: a logout or shut-down (SIGTERM, SIGHUP)
// and the loss of the display close the program in the same order as Quit does, so that
// nothing the player typed last and none of the session's settings are lost.

namespace altrix::gui {

// Installs, once the toolkit runs: SIGTERM and SIGHUP close the main window as Quit does (the
// signal is only noted where it arrives; the closing runs in the event loop) and the program
// ends with status 0. A lost connection to the X display stores what Quit stores, as far as it
// can without the display, stops the workers and ends the program with status 0.
void installOrderlyClose();

// What a signal asks for, run in the event loop: the main window closes (open dialogs are
// ended first); without one the event loop ends. A dialog that cannot be ended keeps the loop
// from ending: after a while the program then stops its workers and ends by itself, what
// Quit stores being stored already.
void closeInOrder();

}  // namespace altrix::gui
