#pragma once
// The command line and the start-up and shut-down steps that need no window.

#include <optional>
#include <string>
#include <vector>

namespace altrix {

struct Options {
    bool rootsavedata = false;
    bool debug = false;
    std::optional<std::string> title;
    std::optional<std::string> savepath;
    std::string logginglevel = "Error";
    std::optional<std::string> profile_path;
    std::optional<std::string> language;
    bool help = false;
    // Words that are no option of ours, unknown options included; nothing reads them.
    std::vector<std::string> positional;
};

// Parses the command line. Options it does not know, and abbreviations that fit more than
// one long option, are kept as positional words instead of failing.
Options parseOptions(const std::vector<std::string>& args);
std::string usageText(const std::string& programName);

// Start-up from the options up to open, prepared databases: configuration, paths and key
// file, logging (bound to the calling thread), game-database check and rebuild, data layer,
// saved-data preparation. Errors are raised to the caller.
void startUp(const Options& options);

// Messages for the user that start-up met without failing (shown once the main window exists).
const std::vector<std::string>& startupNotices();

// The main window's title: the `-t` value, else "altrix <version> - Veltrane".
std::string windowTitle(const Options& options);

// Once the main window exists: creates the web API service and starts its refresh of expired
// tokens. A failure is only logged.
void startTokenValidation();

// After the event loop: waits for a running update check (its requests time out), then asks
// every worker to stop and waits at most about one second; once the databases are closed, the
// save folder is let go for another program.
void shutDown();

}  // namespace altrix
