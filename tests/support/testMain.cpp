#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#ifdef ALTRIX_WINDOW_TESTS
#include "tests/support/testDisplay.h"
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ALTRIX_WINDOW_TESTS
    // Listing the tests needs no display.
    if (!::testing::GTEST_FLAG(list_tests)) altrix::test::takeTestDisplay();
#endif
    int status = RUN_ALL_TESTS();
    // A group of tests that all skipped (the real game data is missing) exits with the status
    // ctest is told means "skipped", so that the run says so instead of "Passed".
    const auto& run = *::testing::UnitTest::GetInstance();
    if (const char* skippedStatus = std::getenv("ALTRIX_ALL_SKIPPED_STATUS");
        skippedStatus && status == 0 && run.test_to_run_count() > 0 &&
        run.skipped_test_count() == run.test_to_run_count()) {
        return std::stoi(skippedStatus);
    }
    return status;
}
