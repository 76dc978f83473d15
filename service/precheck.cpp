/*
 * Collects version lines for the system, the C++ runtime and the libraries, and throws at the
 * first library that fails its check. version_precheck adds each line to one static text through
 * appendLine, versionAtLeast compares, and fail builds the exception. Lines added before a throw
 * stay readable through version_block, and a second run appends to the same text.
 */
#include "service/precheck.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <curl/curl.h>
#include <spdlog/version.h>
#include <sqlite3.h>
#include <sys/utsname.h>

#include <regex>

namespace altrix::service {
namespace {

std::string& block() {
    static std::string text;
    return text;
}

void appendLine(const std::string& line) { block() += "\n" + line; }

[[noreturn]] void fail(const std::string& component, const std::string& minimum, const std::string& where) {
    throw PreCheckException("altrix requires " + component + " " + minimum + " or later. Install it from " + where +
                            ".");
}

}  // namespace

const std::string& version_block() { return block(); }

bool versionAtLeast(const std::string& text, int major, int minor, int patch) {
    // Leading non-digits are skipped and the patch is optional: "wxWidgets 3.2.2" gives 3, 2, 2
    // and "3.31" gives 3, 31, 0. A text without major.minor counts as too old.
    static const std::regex form(R"(^\D*(\d+)\.(\d+)(?:\.(\d+))?)");
    std::smatch m;
    if (!std::regex_search(text, m, form)) return false;
    int parts[3] = {std::stoi(m[1]), std::stoi(m[2]), m[3].matched ? std::stoi(m[3]) : 0};
    int wanted[3] = {major, minor, patch};
    // The first differing part decides, compared as a number: 3.4.0 passes against 3.2.5 because 4
    // exceeds 2.
    for (int i = 0; i < 3; ++i)
        if (parts[i] != wanted[i]) return parts[i] > wanted[i];
    return true;
}

void version_precheck(const std::string& toolkitVersion) {
    utsname os{};
    uname(&os);
    appendLine(std::string("OS version: ") + os.sysname + " " + os.release + " " + os.machine);
    appendLine(std::string("C++ runtime version: GCC ") + __VERSION__);

    if (!versionAtLeast(toolkitVersion, 3, 2, 0)) fail("wxWidgets", "3.2", "your distribution's wxWidgets 3.2 packages");
    appendLine("wxWidgets version: " + toolkitVersion);

    std::string sqlite = sqlite3_libversion();
    // Added before the check, so that a too old SQLite still shows its version in the collected
    // text.
    appendLine("SQLite version: " + sqlite + " (SQLiteCpp " + SQLITECPP_VERSION + ")");
    if (!versionAtLeast(sqlite, 3, 31, 0)) fail("SQLite", "3.31", "https://sqlite.org");

    std::string spdlogVersion = std::to_string(SPDLOG_VER_MAJOR) + "." + std::to_string(SPDLOG_VER_MINOR) + "." +
                                std::to_string(SPDLOG_VER_PATCH);
    appendLine("spdlog version: " + spdlogVersion);
    if (!versionAtLeast(spdlogVersion, 1, 0, 0)) fail("spdlog", "1.0.0", "https://github.com/gabime/spdlog");

    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    if (!curl || !curl->version) fail("libcurl", "7.0", "https://curl.se");
    appendLine(std::string("libcurl version: ") + curl->version);
}

}  // namespace altrix::service
