#pragma once
// Start-up timing in a fresh process: a timing test runs its own test program again as a
// child, which starts the program on a given program and save folder and reports when the
// main window is shown.

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

// Runs this test program again with the given environment, only the tests `filter` names;
// answers everything it printed. `onLine`, when given, sees each line as the child prints it.
std::string runTestsInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment,
                            const std::function<void(const std::string& line)>& onLine = {});

// One start of the program in a child: the milliseconds from the launch of the child process
// (its loading and the set-up of its libraries included) to the main window shown, and the
// part of it the child measured itself, from the set-up of its own statics on. -1 (with a
// test failure) where the child reported nothing.
struct ShownTimes {
    double fromLaunch = -1;
    double inProcess = -1;
    // Libraries loaded by then that a start has no use for (the web engine, the GL drivers).
    std::string needlessLibraries;
};
ShownTimes timeStartInChild(const std::string& filter,
                            const std::vector<std::pair<std::string, std::string>>& environment);

// The child's side: starts the program on `program` and `save`, prints "shown-ms: N" (the
// milliseconds since this process started) once the main window is shown, and the libraries a
// start need not load that it has loaded by then ("needless: ..."), and closes it.
void startAndReportShown(const std::filesystem::path& program, const std::filesystem::path& save);

// The milliseconds a child reported, or -1 (with a test failure) when it reported none.
double shownMilliseconds(const std::string& childOutput);

// Fills `program` as a program folder on the real game database `realGameDb`, with the
// interface pictures of the build.
void makeRealProgramFolder(const std::filesystem::path& program, const std::filesystem::path& realGameDb);

}  // namespace altrix::test
