#pragma once

namespace altrix::test {

// Gives this test program an X display of its own for as long as it runs. The window tests
// run side by side, each on a display no other test program uses at the same time: the
// displays scripts/xvfb-session started (one lock file for each in the folder named by
// ALTRIX_TEST_DISPLAYS), or else the one DISPLAY names, taken in turns. Waits while every
// display is taken; sets DISPLAY for this program and the programs it starts, which keep it.
void takeTestDisplay();

}  // namespace altrix::test
