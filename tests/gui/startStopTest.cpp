#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "morvast/db/db.h"
#include "service/settings.h"
#include "startup.h"
#include "tests/support/tempDir.h"
#include "utils/workers.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;

namespace {

TEST(StartStop, OpensTheMainWindowAndShutsDownWithinOneSecond) {
    test::TempDir program{"altrix-program"};
    test::TempDir home{"altrix-home"};
    std::ofstream(program.path() / "version.yml") << "version: 9.8.7\n";
    {
        SQLite::Database game((program.path() / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        morvast::db::gamedata_meta().createAll(game);
        game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
    }
    config::ForcedConfig forced;
    forced.altrixPath = program.path();
    config::setConfigForced(forced);

    fs::path save = home.path() / "save";
    Options options = parseOptions({"-s", save.string(), "--unknown-desktop-flag"});

    std::string title;
    bool workerStopped = false;
    std::chrono::steady_clock::time_point closedAt;
    char arg0[] = "altrix";
    char* argv[] = {arg0, nullptr};
    int status = gui::run(1, argv, options, [&](gui::MainFrame& frame) {
        title = frame.GetTitle().ToStdString();
        EXPECT_TRUE(frame.IsShown());
        EXPECT_EQ(gui::MainFrame::getInstance(), &frame);
        startWorker("test-worker", [&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            workerStopped = true;
        });
        closedAt = std::chrono::steady_clock::now();
        frame.Close();
    });
    auto shutDownTook = std::chrono::steady_clock::now() - closedAt;

    EXPECT_EQ(status, 0);
    EXPECT_EQ(title, "altrix 9.8.7 - Veltrane");
    EXPECT_TRUE(workerStopped);
    EXPECT_TRUE(liveWorkers().empty());
    EXPECT_LT(shutDownTook, 1s);

    ASSERT_TRUE(fs::exists(save / ".secret"));
    EXPECT_EQ(fs::file_size(save / ".secret"), 44u);
    EXPECT_TRUE(fs::is_directory(save / "settings"));
    EXPECT_TRUE(fs::exists(save / "saveddata.db"));
    bool logWritten = false;
    for (const auto& entry : fs::directory_iterator(save))
        logWritten |= entry.path().filename().string().rfind("altrix_", 0) == 0;
    EXPECT_TRUE(logWritten);
    // The settings groups in use were written when the window closed.
    EXPECT_TRUE(fs::exists(save / "settings" / "localeSettings"));

    morvast::db::closeForTests();
    config::setConfigForced(std::nullopt);
    service::SettingsProvider::resetForTests();
}

}  // namespace
