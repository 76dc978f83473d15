// A change the player makes while the saved data cannot be written: the main window on the
// real game data under a virtual X server, a turret's state clicked with the real pointer
// while the save folder is read-only, or while another program holds the saved-data file.
// The window tells it once, in plain words, and the change is not kept; once the file can be
// written again the next change is saved.
#include "config.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/statsPane.h"
#include "gui/viewColumn.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "tests/gui/storedModules.h"
#include "tests/support/logCapture.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// Something that keeps the program from writing its saved data while it lives.
struct WriteBlock {
    virtual ~WriteBlock() = default;
    // Why a save fails while it lasts, as the player is told it.
    virtual std::string reason() const = 0;
};

// Whether a new file can be made in the folder (what SQLite needs for its journal).
bool canCreateIn(const std::filesystem::path& folder) {
    const auto probe = folder / "write-probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Sets or clears the file system's immutable mark of a folder; answers whether it took.
bool markImmutable(const std::filesystem::path& folder, bool on) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// The save folder and the saved-data file made read-only after start-up: owner-read modes,
// and for a user whom modes do not stop (root) the folder's immutable mark as well. `works`
// tells whether the folder really refuses new files.
struct ReadOnlySaveFolder : WriteBlock {
    explicit ReadOnlySaveFolder(std::filesystem::path file) : file_(std::move(file)), folder_(file_.parent_path()) {
        ::chmod(file_.c_str(), 0400);
        ::chmod(folder_.c_str(), 0500);
        if (canCreateIn(folder_)) immutable_ = markImmutable(folder_, true);
        works = !canCreateIn(folder_);
    }
    ~ReadOnlySaveFolder() override {
        if (immutable_) markImmutable(folder_, false);
        ::chmod(folder_.c_str(), 0700);
        ::chmod(file_.c_str(), 0600);
    }
    bool works = false;
    // Why a save then fails, as the player is told it: the immutable folder refuses the journal
    // SQLite opens; the modes alone leave the file read-only to SQLite.
    std::string reason() const override {
        return immutable_ ? "the save folder or the saved-data file cannot be opened for writing"
                          : "the save folder or the saved-data file cannot be written (read-only)";
    }

private:
    std::filesystem::path file_, folder_;
    bool immutable_ = false;
};

// Another program writing to the saved-data file: its own connection holds the write lock.
struct OtherProgramWriting : WriteBlock {
    explicit OtherProgramWriting(const std::filesystem::path& file) : db(file.string(), SQLite::OPEN_READWRITE) {
        db.exec("BEGIN IMMEDIATE");
    }
    ~OtherProgramWriting() override { db.exec("ROLLBACK"); }
    std::string reason() const override { return "another program is using the saved-data file (it is locked)"; }
    SQLite::Database db;
};

class SaveFailureWindow : public test::MainWindowFixture {
protected:
    SaveFailureWindow() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(fitID);
        MainWindowFixture::TearDown();
    }

    FittingView* view() const { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }

    // The turret's state as the program holds it.
    morvast::FittingModuleState heldState() const {
        auto fit = service::Fit::getInstance().getFit(fitID);
        for (const auto& module : fit->modules)
            if (module && !module->isEmpty()) return module->state();
        ADD_FAILURE() << "the fit holds no turret";
        return morvast::FittingModuleState::OFFLINE;
    }

    // A Rifter with one autocannon, stored and shown in the fitting view.
    void openFitWithTurret() {
        auto rifter = morvast::db::getItem(std::string_view("Rifter"));
        auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
        ASSERT_TRUE(rifter && autocannon);
        fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Unsaved changes"));
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
        // As a market double-click adds it.
        wxPostEvent(frame, ItemSelected(autocannon->ID, true));
        ASSERT_TRUE(test::pumpUntil([&] { return test::storedRows(fitID).size() == 1; })) << "the turret was not stored";
        ASSERT_TRUE(test::settle());
    }

    // A left click of the real pointer on the turret's state cell, with Ctrl held when asked,
    // once (a second click would change the state again); then waits for `landed`. A plain
    // click takes an active turret online and an offline one online; with Ctrl it goes offline.
    void clickTheTurretsState(bool ctrl, const std::function<bool()>& landed, const std::string& what) {
        FittingView* v = view();
        ASSERT_NE(v, nullptr);
        long row = -1;
        const auto& entries = v->rows();
        for (std::size_t i = 0; i < entries.size() && row < 0; ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&entries[i]); m && *m && !(*m)->isEmpty())
                row = static_cast<long>(i);
        ASSERT_GE(row, 0) << "the view shows no turret";
        const auto column = v->getColIndex(ViewColumn::getColumn("State").classKey);
        ASSERT_TRUE(column.has_value());
        ASSERT_TRUE(test::activate(v));
        const wxPoint cell = test::cellOnScreen(v, row, *column);
        // The pointer comes to the cell from outside the view, as a hand's does.
        ASSERT_TRUE(test::movePointerTo(test::centreOf(frame->statsPane)));
        if (ctrl) {
            ASSERT_TRUE(test::movePointerTo(cell));
            wxUIActionSimulator sim;
            sim.KeyDown(WXK_CONTROL);
            ASSERT_TRUE(test::pumpUntil([] { return wxGetKeyState(WXK_CONTROL); })) << "Ctrl is not down";
            sim.MouseClick();
            test::settle();
            sim.KeyUp(WXK_CONTROL);
            test::pumpUntil([] { return !wxGetKeyState(WXK_CONTROL); });
        } else {
            test::clickAt(cell);
        }
        ASSERT_TRUE(test::pumpUntil(landed, 30s)) << what << " state " << static_cast<int>(heldState()) << "\n" << (log_ ? log_->text() : "");
    }

    // Two changes while `block` lives (the turret taken online, then offline): the first is told
    // with the block's reason, the second only logged, and the saved data stays as it was; the window
    // goes on with the changes. Then the next change (back online) is saved.
    void changesAreToldOnce(const std::function<std::unique_ptr<WriteBlock>()>& block) {
        openFitWithTurret();
        if (HasFatalFailure()) return;
        const auto stored = test::storedRows(fitID);
        ASSERT_EQ(heldState(), morvast::FittingModuleState::ACTIVE);
        test::MessageBoxAnswers boxes(wxID_OK);
        test::LogCapture log;
        log_ = &log;
        std::string reason;
        {
            auto blocked = block();
            if (!blocked) return;
            reason = blocked->reason();
            clickTheTurretsState(false, [&] { return !boxes.messages.empty(); }, "no message was shown");
            if (HasFatalFailure()) return;
            ASSERT_TRUE(test::settle());
            EXPECT_EQ(heldState(), morvast::FittingModuleState::ONLINE);
            clickTheTurretsState(true, [&] { return log.count("Again not saved: " + reason) == 1; },
                                 "the second failure was not met");
            if (HasFatalFailure()) return;
            ASSERT_TRUE(test::settle());
            EXPECT_EQ(heldState(), morvast::FittingModuleState::OFFLINE);
        }
        ASSERT_EQ(boxes.messages.size(), 1u) << "the same reason was told again";
        EXPECT_EQ(boxes.captions[0], "Not saved");
        EXPECT_EQ(boxes.messages[0], "Your last change was not saved: " + reason +
                                         ".\n\nYour fits and settings are saved in " + config::saveDB.string() +
                                         ". Changes you make while this lasts are not kept.");
        EXPECT_EQ(test::storedRows(fitID), stored) << "the saved data changed while it could not be written";

        // Writable again: the next change is saved.
        clickTheTurretsState(
            false,
            [&] {
                const auto now = test::storedRows(fitID);
                return now.size() == 1 && now[0].state == morvast::FittingModuleState::ONLINE;
            },
            "the change was not saved once the file could be written");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(test::settle());
        EXPECT_EQ(boxes.messages.size(), 1u);
    }

    int fitID = 0;
    test::LogCapture* log_ = nullptr;
};

}  // namespace

TEST_F(SaveFailureWindow, ChangesInAReadOnlySaveFolderAreToldOnce) {
    bool arranged = true;
    changesAreToldOnce(
        [&]() -> std::unique_ptr<WriteBlock> {
            auto folder = std::make_unique<ReadOnlySaveFolder>(config::saveDB);
            arranged = folder->works;
            if (!arranged) return nullptr;
            return folder;
        });
    if (!arranged) GTEST_SKIP() << "The save folder cannot be made read-only here (neither modes nor the immutable mark "
                                   "stop this user).";
}

TEST_F(SaveFailureWindow, ChangesWhileAnotherProgramWritesTheFileAreToldOnce) {
    changesAreToldOnce([] { return std::make_unique<OtherProgramWriting>(config::saveDB); });
}
