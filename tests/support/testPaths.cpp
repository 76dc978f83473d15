/*
 * Turns two folder macros, which the build must define, into functions.
 */
#include "tests/support/testPaths.h"

namespace altrix::test {

const char* fixturesFolder() { return ALTRIX_FIXTURES_FOLDER; }
const char* buildFolder() { return ALTRIX_BUILD_FOLDER; }

}  // namespace altrix::test
