#pragma once
// One application per test process: the first window test starts the program (start-up on
// a temporary program and save folder, the application object) and the last test's end
// cleans it up. Logging goes to standard error; the toolkit's log never opens a box.

#include "startup.h"
#include "tests/support/waits.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

namespace altrix::test {

struct GuiSession {
    std::filesystem::path program;
    std::filesystem::path save;
    Options options;
};

// The game database a window test runs on: the empty one of the program folder, or the
// real one of the build folder (see realGameDatabase()).
enum class GameData { Empty, Real };

// Starts the application on first use, on the game database asked for; a later call that
// asks for the other database switches the data layer over to it (saved data stays).
GuiSession& guiSession(GameData data = GameData::Empty);

// The real game database built into the build folder, when it is there.
std::optional<std::filesystem::path> realGameDatabase();

// Runs the event loop until `done` answers true or the time is up; returns `done()`. A modal
// dialog opened meanwhile (its own loop) is waited for to its end. The time only stops a test
// that fails (kWaitLimit): a shorter one is for a hand that tries again when it runs out.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWaitLimit);
// The wait of try `attempt` (counted from 0) of a hand that makes at most `tries` tries (a
// click, a key or a tooltip's pointer motion a busy machine may lose): `again` before the next
// try, while the last one waits kWaitLimit, so that a slow machine fails no test.
std::chrono::milliseconds tryWait(int attempt, int tries, std::chrono::milliseconds again = std::chrono::seconds(5));
// Runs the event loop for a while. Only for a test about time itself (a double-click interval,
// a tooltip's delay): anything else is waited for with pumpUntil or settle.
void pumpFor(std::chrono::milliseconds time);
// Runs the event loop until every posted event is handled and the application is idle (no
// toolkit event waiting, no idle handler asking for more, pending deletions done) for a few
// turns in a row, or the time is up; answers whether it got there. What the program does
// later on its own (a worker's answer, a timer) is waited for with pumpUntil on its result.
bool settle(std::chrono::milliseconds timeout = kWaitLimit);

// Makes a program folder with an empty game database of the current schema.
void makeProgramFolder(const std::filesystem::path& folder);

}  // namespace altrix::test
