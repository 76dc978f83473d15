/*
 * Draws random names until create_directory makes a new folder, so one that already exists is not
 * taken over; errors while removing it are ignored.
 */
#include "tests/support/tempDir.h"

#include <random>
#include <system_error>

namespace altrix::test {

TempDir::TempDir(const std::string& prefix) {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / (prefix + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace altrix::test
