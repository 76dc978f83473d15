#pragma once
// Start-up timing in a fresh process: a timing test runs its own test program again as a
// child, which starts the program on a given program and save folder and reports when the
// main window is shown.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

// Runs this test program again with the given environment, only the tests `filter` names;
// answers everything it printed.
std::string runTestsInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment);

// The child's side: starts the program on `program` and `save`, prints "shown-ms: N" (the
// milliseconds since this process started) once the main window is shown, and closes it.
void startAndReportShown(const std::filesystem::path& program, const std::filesystem::path& save);

// The milliseconds a child reported, or -1 (with a test failure) when it reported none.
double shownMilliseconds(const std::string& childOutput);

// Fills `program` as a program folder on the real game database `realGameDb`, with the
// interface pictures of the build.
void makeRealProgramFolder(const std::filesystem::path& program, const std::filesystem::path& realGameDb);

}  // namespace altrix::test
