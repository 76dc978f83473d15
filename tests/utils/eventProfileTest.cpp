/*
 * Times a few calls, writes the profile into a temporary folder and reads it back as text; a
 * second test checks the file name built from a start time. Both compare exact strings.
 */
#include "tests/support/tempDir.h"
#include "utils/eventProfile.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace altrix;
using namespace std::chrono_literals;

namespace {

TEST(EventProfile, WritesKindsCostliestFirst) {
    EventProfile profile;
    profile.record("paint", 2ms);
    profile.record("timer", 1ms);
    profile.record("paint", 4ms);
    test::TempDir dir;
    profile.write(dir / "out.profile");
    std::ifstream in(dir / "out.profile");
    std::string header, first, second;
    std::getline(in, header);
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(header, "kind\tcalls\ttotal ms\tmean us");
    // Paint totals 2 + 4 = 6 ms over 2 calls, a mean of 3000 us; the larger total puts it first.
    EXPECT_EQ(first, "paint\t2\t6.000\t3000.000");
    EXPECT_EQ(second, "timer\t1\t1.000\t1000.000");
}

TEST(EventProfile, FileNameCarriesTheLocalStartTime) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 14;
    local.tm_hour = 9;
    local.tm_min = 5;
    local.tm_sec = 7;
    // Lets mktime decide whether daylight saving applies.
    local.tm_isdst = -1;
    auto at = std::chrono::system_clock::from_time_t(std::mktime(&local));
    EXPECT_EQ(EventProfile::fileName("/prof", at), std::filesystem::path("/prof/altrix-20261214_090507.profile"));
}

}  // namespace
