#include "tests/gui/guiSession.h"

#include "config.h"
#include "gui/altrixApp.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "service/market.h"
#include "service/network.h"
#include "service/settings.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;

namespace altrix::test {
namespace {

struct State {
    std::unique_ptr<TempDir> program;
    std::unique_ptr<TempDir> home;
    GuiSession session;
    bool started = false;
    GameData gameData = GameData::Empty;
};

State& state() {
    static State s;
    return s;
}

class GuiEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        auto& s = state();
        if (!s.started) return;
        s.started = false;
        gui::finishApplication();
        morvast::db::closeForTests();
        config::setConfigForced(std::nullopt);
        service::SettingsProvider::resetForTests();
    }
};

[[maybe_unused]] auto* registered = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

void makeProgramFolder(const fs::path& folder) {
    std::ofstream(folder / "version.yml") << "version: 9.8.7\n";
    SQLite::Database game((folder / "eve.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    morvast::db::gamedata_meta().createAll(game);
    game.exec("INSERT INTO metadata VALUES ('client_build', '1'), ('dump_time', '2')");
}

std::optional<fs::path> realGameDatabase() {
    fs::path real = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
    std::error_code error;
    if (!fs::is_regular_file(real, error) || fs::file_size(real, error) == 0) return std::nullopt;
    return real;
}

namespace {

// Points the data layer at another game database; the saved data is opened again as it was.
void useGameData(State& s, GameData data) {
    if (s.gameData == data && morvast::db::isOpen()) return;
    fs::path path = s.session.program / "eve.db";
    if (data == GameData::Real) {
        auto real = realGameDatabase();
        if (!real) throw std::runtime_error("the real game database is not in the build folder");
        path = *real;
    }
    morvast::db::closeForTests();
    // Items found before are the other database's: none is handed out again (an item's own
    // overrides, say, would be those it read then).
    morvast::db::clearGameDataCachesForTests();
    config::gameDB = path;
    morvast::config::gamedata_connectionstring = path.string();
    morvast::db::open();
    // The market's tables come from the game database.
    service::Market::resetForTests();
    s.gameData = data;
}

}  // namespace

GuiSession& guiSession(GameData data) {
    auto& s = state();
    if (s.started) {
        useGameData(s, data);
        return s.session;
    }
    s.program = std::make_unique<TempDir>("altrix-gui-program");
    s.home = std::make_unique<TempDir>("altrix-gui-home");
    makeProgramFolder(s.program->path());
    // The interface pictures drawn by the build.
    fs::copy(fs::path(ALTRIX_BINARY_DIR) / "imgs", s.program->path() / "imgs", fs::copy_options::recursive);
    config::ForcedConfig forced;
    forced.altrixPath = s.program->path();
    config::setConfigForced(forced);
    s.session.program = s.program->path();
    s.session.save = s.home->path() / "save";
    s.session.options = parseOptions({"-s", s.session.save.string()});
    // The toolkit's own settings (such as its file chooser's) stay in memory: a test run never
    // changes the desktop's, nor reads them.
    ::setenv("GSETTINGS_BACKEND", "memory", 0);
    static char arg0[] = "gui_tests";
    static char* argv[] = {arg0, nullptr};
    if (!gui::startApplication(1, argv, s.session.options)) throw std::runtime_error("the application did not start");
    // Toolkit messages go to standard error, never to a modal box; a failed toolkit check
    // fails the running test instead of waiting on a dialog nobody answers.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        // The toolkit's own bookkeeping of bound handlers: one unbound earlier leaves an empty
        // entry, a dispatch nested in another dispatch of the same window clears it, and the
        // outer dispatch then finds nothing left to clear. It follows from the toolkit's use as
        // documented (unbinding in a destructor, an event sent from a handler), so it is told on
        // standard error and the test goes on.
        if (gui::isKnownToolkitFalseAlarm(func, cond)) {
            std::cerr << "toolkit check passed over: " << file << ":" << line << " " << cond << "\n";
            return;
        }
        ADD_FAILURE() << "toolkit check failed at " << file << ":" << line << " in " << func << ": " << cond
                      << " " << msg;
    });
    wxTheApp->SetExitOnFrameDelete(false);
    // Nothing leaves the machine: every main window starts an update check, which finds every
    // kind of request switched off (a test that wants one answered turns its kind on towards
    // its own stub). The master switch stays on so that the preference page's switches work.
    service::NetworkSettings::getInstance().setAccess(service::Network::ENABLED);
    s.started = true;
    s.gameData = GameData::Empty;
    useGameData(s, data);
    return s.session;
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    wxGUIEventLoop loop;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A loop opened inside this one (a modal dialog a click opened) runs to its end first:
        // only the innermost loop can be left.
        if (wxEventLoopBase::GetActive() != &loop) return;
        if (done() || std::chrono::steady_clock::now() > deadline) loop.Exit();
    });
    timer.Start(5);
    loop.Run();
    timer.Stop();
    return done();
}

std::chrono::milliseconds tryWait(int attempt, int tries, std::chrono::milliseconds again) {
    return attempt + 1 < tries ? again : std::chrono::milliseconds(kWaitLimit);
}

void pumpFor(std::chrono::milliseconds time) {
    pumpUntil([] { return false; }, time);
}

bool settle(std::chrono::milliseconds timeout) {
    int quiet = 0;
    return pumpUntil(
        [&] {
            if (quiet >= 3) return true;
            wxEventLoopBase* loop = wxEventLoopBase::GetActive();
            const bool waiting = wxTheApp->HasPendingEvents() || (loop && loop->Pending());
            const bool more = wxTheApp->ProcessIdle();
            quiet = waiting || more ? 0 : quiet + 1;
            return quiet >= 3;
        },
        timeout);
}

}  // namespace altrix::test
