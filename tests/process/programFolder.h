#pragma once
// A program folder of its own for process tests, beside the build's program (so the program
// file can be linked there), with a save folder and a home inside it; removed at the end.

#include "morvast/db/db.h"
#include "tests/support/childProcess.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace altrix::test {

class ProgramFolder {
public:
    ProgramFolder() {
        namespace fs = std::filesystem;
        std::random_device random;
        root_ = fs::path(ALTRIX_BINARY_DIR) / ("process-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
        fs::create_directories(root_ / "home");
        fs::create_directories(save());
        std::error_code linked;
        fs::create_hard_link(fs::path(ALTRIX_BINARY_DIR) / "altrix", program(), linked);
        if (linked) fs::copy_file(fs::path(ALTRIX_BINARY_DIR) / "altrix", program());
        std::ofstream(root_ / "version.yml") << "version: 9.8.7\n";
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path program() const { return root_ / "altrix"; }
    std::filesystem::path save() const { return root_ / "save"; }

    // A small but sound game database.
    void addGameDatabase() const {
        SQLite::Database game((root_ / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
        game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
    }

    std::map<std::string, std::string> environment(bool withDisplay) const {
        std::map<std::string, std::string> env{{"HOME", (root_ / "home").string()}, {"ALTRIX_DIALOG_TIMEOUT_MS", "300"}};
        if (!withDisplay) {
            env["DISPLAY"] = "";
            env["WAYLAND_DISPLAY"] = "";
        }
        return env;
    }
    // The program's command line on the save folder, with `extra` arguments, behind `wrapper`
    // (a program and its arguments that end by running the rest) if given.
    std::vector<std::string> commandLine(const std::vector<std::string>& extra = {},
                                         const std::vector<std::string>& wrapper = {}) const {
        std::vector<std::string> argv = wrapper;
        argv.insert(argv.end(), {program().string(), "-s", save().string()});
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    std::unique_ptr<ChildProcess> start(bool withDisplay, const std::vector<std::string>& extra = {},
                                        const std::vector<std::string>& wrapper = {}) const {
        return std::make_unique<ChildProcess>(commandLine(extra, wrapper), environment(withDisplay));
    }
    ProcessEnd run(bool withDisplay, const std::vector<std::string>& extra = {}) const {
        using namespace std::chrono_literals;
        return start(withDisplay, extra)->wait(60s);
    }

private:
    std::filesystem::path root_;
};

}  // namespace altrix::test
