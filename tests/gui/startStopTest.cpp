/*
 * Runs one whole session of the program: opens the main window, starts a worker, closes the
 * window, shuts down and then looks at what the save folder holds. The order matters, since the
 * worker ends only on a stop request and the files are checked after shutDown() has returned.
 */
#include "config.h"
#include "gui/altrixApp.h"
#include "gui/mainFrame.h"
#include "startup.h"
#include "tests/gui/guiSession.h"
#include "utils/workers.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace altrix;
using namespace std::chrono_literals;

namespace {

TEST(StartStop, OpensTheMainWindowAndShutsDownItsWorkers) {
    auto& session = test::guiSession();
    gui::MainFrame* frame = gui::openMainWindow(session.options);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown(); }));
    EXPECT_EQ(frame->GetTitle().ToStdString(), "altrix 9.8.7 - Veltrane");
    EXPECT_EQ(gui::MainFrame::getInstance(), frame);

    // The worker writes this through a reference, so it is read only after shutDown().
    bool workerStopped = false;
    startWorker("test-worker", [&](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
        workerStopped = true;
    });
    frame->Close();
    // Close() leaves the frame's destruction to the event loop, so events are pumped until no
    // instance is left.
    ASSERT_TRUE(test::pumpUntil([] { return gui::MainFrame::getInstanceIfAny() == nullptr; }));
    shutDown();
    EXPECT_TRUE(workerStopped);
    EXPECT_TRUE(liveWorkers().empty());

    const fs::path& save = session.save;
    ASSERT_TRUE(fs::exists(save / ".secret"));
    EXPECT_EQ(fs::file_size(save / ".secret"), 44u);
    EXPECT_TRUE(fs::exists(save / "saveddata.db"));
    bool logWritten = false;
    // One file name beginning with the prefix is enough; rfind from position 0 matches only at the
    // start.
    for (const auto& entry : fs::directory_iterator(save))
        logWritten |= entry.path().filename().string().rfind("altrix_", 0) == 0;
    EXPECT_TRUE(logWritten);
    // The settings groups in use were written when the window closed.
    EXPECT_TRUE(fs::exists(save / "settings" / "localeSettings"));
    EXPECT_TRUE(fs::exists(save / "settings" / "altrixMainWindowAttribs"));
    EXPECT_TRUE(fs::exists(save / "settings" / "altrixPrevOpenFits"));
}

}  // namespace
