#include <gtest/gtest.h>

#ifdef ALTRIX_WINDOW_TESTS
#include "tests/support/testDisplay.h"
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ALTRIX_WINDOW_TESTS
    // Listing the tests needs no display.
    if (!::testing::GTEST_FLAG(list_tests)) altrix::test::takeTestDisplay();
#endif
    return RUN_ALL_TESTS();
}
