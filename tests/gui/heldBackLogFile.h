#pragma once
// The log file as the program writes it outside debug mode, in a folder of its own, for as long
// as this lives: records are held back, and written only once one of error level comes.

#include "config.h"
#include "tests/support/tempDir.h"
#include "utils/logging.h"

#include <spdlog/logger.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace altrix::test {

class HeldBackLogFile {
public:
    HeldBackLogFile() {
        config::debug = false;
        config::logPath = folder_.path() / "altrix.log";
        config::defLogging(true);
        bound_.emplace(config::logging_setup);
    }
    ~HeldBackLogFile() {
        bound_.reset();
        config::logging_setup = setup_;
        config::logPath = path_;
        config::logFile = file_;
        config::debug = debug_;
    }
    HeldBackLogFile(const HeldBackLogFile&) = delete;
    HeldBackLogFile& operator=(const HeldBackLogFile&) = delete;

    std::string text() const {
        logging::get("altrix")->flush();
        std::ifstream in(config::logFile, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    TempDir folder_{"altrix-log-file"};
    std::filesystem::path path_ = config::logPath, file_ = config::logFile;
    bool debug_ = config::debug;
    std::shared_ptr<const logging::Setup> setup_ = config::logging_setup;
    std::optional<logging::ScopedBinding> bound_;
};

}  // namespace altrix::test
