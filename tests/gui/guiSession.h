#pragma once
// One application per test process: the first window test starts the program (start-up on
// a temporary program and save folder, the application object) and the last test's end
// cleans it up. Logging goes to standard error; the toolkit's log never opens a box.

#include "startup.h"

#include <chrono>
#include <filesystem>
#include <functional>

namespace altrix::test {

struct GuiSession {
    std::filesystem::path program;
    std::filesystem::path save;
    Options options;
};

// Starts the application on first use.
GuiSession& guiSession();

// Runs the event loop until `done` answers true or the time is up; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the event loop for a while.
void pumpFor(std::chrono::milliseconds time);

// Makes a program folder with an empty game database of the current schema.
void makeProgramFolder(const std::filesystem::path& folder);

}  // namespace altrix::test
