#pragma once
// Where the tests find their fixtures and the build's own files (the real game database, the
// drawn interface pictures, pictures the window tests save). The folders are compiled into
// testPaths.cpp alone, so that every other test source compiles the same in any clone and a
// clone in another folder finds it in the compiler cache.

namespace altrix::test {

const char* fixturesFolder();
const char* buildFolder();

}  // namespace altrix::test

#define ALTRIX_TEST_FIXTURES (::altrix::test::fixturesFolder())
#define ALTRIX_BINARY_DIR (::altrix::test::buildFolder())
