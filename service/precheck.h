#pragma once
// The start-up check of the runtime libraries, and the version summary written to the log.

#include <stdexcept>
#include <string>

namespace altrix::service {

struct PreCheckException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The version text collected by version_precheck, one line per component.
const std::string& version_block();

// Checks each required library's presence and minimum version, in a fixed order, appending
// its line to version_block(); throws PreCheckException for the first that fails.
// `toolkitVersion` is the widget toolkit's version text, such as "wxWidgets 3.2.2".
void version_precheck(const std::string& toolkitVersion);

// Whether a "major.minor.patch" text (anything may follow) is at least the given version.
bool versionAtLeast(const std::string& text, int major, int minor, int patch);

}  // namespace altrix::service
