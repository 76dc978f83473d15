// What the player is told to do about the file-size limit altrix was started with: every command
// it names must work as typed in the shell that set the limit. A plain `ulimit -f N` sets the hard
// limit too, which a user who is not root cannot raise, so raising is advised only within it.

#include "utils/diskRoom.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using altrix::FileSizeLimit;
using altrix::fileSizeLimitRemedy;

const std::string kNewShell =
    "Start altrix from a new shell that has no file-size limit (where \"ulimit -f\" says \"unlimited\")";

TEST(FileSizeLimitRemedy, AdvisesOnlyWhatTheShellThatSetTheLimitAllows) {
    struct Case {
        const char* name;
        FileSizeLimit limit;
        std::optional<std::uintmax_t> needed;
        std::string remedy;
    };
    const std::vector<Case> cases{
        {"a plain ulimit -f: soft and hard alike, nothing to raise", {32'768, 32'768}, 356'352, kNewShell},
        {"a plain ulimit -f, size unknown", {204'800, 204'800}, std::nullopt, kNewShell},
        {"the hard limit below what is needed", {204'800, 900'000}, 712'704, kNewShell},
        {"needed rounds up past the hard limit: 2 MB is not allowed under 1.5 MB", {204'800, 1'500'000},
         1'200'000, kNewShell},
        {"room under the hard limit: raised within it, the highest figure rounded down", {204'800, 5'500'000},
         712'704,
         kNewShell + ", or raise the limit in the shell that starts altrix to at least 1 MB (it may be raised up "
                     "to 5 MB there)"},
        {"only the soft limit set: it may be lifted as typed", {204'800, std::nullopt}, 712'704,
         kNewShell + ", or lift the limit in the shell that starts altrix (\"ulimit -f unlimited\") or raise it "
                     "to at least 1 MB"},
        {"only the soft limit set, size unknown", {32'768, std::nullopt}, std::nullopt,
         kNewShell + ", or lift the limit in the shell that starts altrix (\"ulimit -f unlimited\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string remedy = fileSizeLimitRemedy(c.limit, c.needed);
        EXPECT_EQ(remedy, c.remedy);
        // Never the advice that fails under a hard limit.
        if (c.limit.hard) EXPECT_EQ(remedy.find("ulimit -f unlimited\")"), std::string::npos);
    }
}

}  // namespace
