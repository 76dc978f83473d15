#pragma once
// The main window: the browsers, the fit tabs, the additions pane, the character selection
// and the statistics pane, the menus, the stored geometry and open fits, and the hub of the
// global events. A process-wide singleton.

#include "gui/globalEvents.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxBusyInfo;
class wxWindowDisabler;
class wxSplitterWindow;

namespace altrix {
class Worker;
}
namespace altrix::service {
class Settings;
}

namespace altrix::fitCommands {
class CommandProcessor;
}

namespace altrix::gui {

class AdditionsPane;
class CharacterSelection;
class ChromeNotebook;
class MainMenuBar;
class MarketBrowser;
class MultiSwitch;
class ShipBrowser;
class StatsPane;

// Reopens the fits of the previous run: posts one fit selection per fit to the main window
// (startup 1, the last one startup 2), then has the main thread run the callback. When the
// fit at `shown` is not the last, every tab opens with startup 1 and a last selection (startup
// 2) brings the tab of the fit at `shown` forward, filled as a tab the player selects.
class OpenFitsThread {
public:
    OpenFitsThread(std::vector<int> fitIDs, std::size_t shown, std::function<void()> callback);
    void stop();
    bool running() const;

private:
    std::shared_ptr<Worker> worker_;
};

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString& title = "altrix");
    ~MainFrame() override;
    // The main window; made with the default title when there is none yet.
    static MainFrame* getInstance();
    // The main window, or null when there is none (never makes one).
    static MainFrame* getInstanceIfAny() { return instance_; }
    // Whether the window is whole (its constructor has returned): one still being built is
    // the instance already, for the panes it makes.
    bool built() const { return built_; }

    // The command processor of the active fit, and of any fit.
    fitCommands::CommandProcessor& command() const;
    fitCommands::CommandProcessor& getCommandForFit(const FitID& fitID) const;
    // The fit of the selected fit tab (null for a blank tab).
    FitID getActiveFit() const;

    void LoadMainFrameAttribs();
    void UpdateMainFrameAttribs();
    void LoadPreviousOpenFits();
    void RegisterStatsWindow(wxWindow* wnd);
    void UnregisterStatsWindow(wxWindow* wnd);
    void SetActiveStatsWindow(wxWindow* wnd);
    wxWindow* GetActiveStatsWindow() const;
    void CloseCurrentPage();
    void CloseAllPages();
    void ExitApp();
    void closeWaitDialog();
    // Stores what the program keeps at its end: what the tool windows and the fit's notes hold
    // back for a pause in typing, the window's place and size, the open fits and every setting.
    // With `displayGone` (the connection to the display is lost) nothing asks the display: the
    // tool windows' pending values are stored without closing them, the window's sizes are
    // those it has now and its place the one stored last.
    // When settings could not be written (a full disk), says so on standard error and in the
    // log, and answers the message for the player.
    std::optional<std::string> storeSession(bool displayGone = false);
    // The shortcuts that reach the browsers: Ctrl+F searches in the shown browser, Ctrl+Space
    // switches between the Market and Fittings pages, Alt+n hands the market list's n-th item
    // to the active fit (1-based; nothing when the list is shorter).
    void toggleSearchBox();
    void toggleShipMarket();
    void ItemSelect(int n);

    // Whether a stored fit still loads; set by the fit service. Without it the stored list
    // is kept as it is and one blank tab opens.
    static std::function<bool(int fitID)> fitLoads;

    wxString title;
    wxSplitterWindow* browser_fitting_split = nullptr;
    wxSplitterWindow* fitting_additions_split = nullptr;
    MultiSwitch* fitMultiSwitch = nullptr;
    AdditionsPane* additionsPane = nullptr;
    ChromeNotebook* notebookBrowsers = nullptr;
    MarketBrowser* marketBrowser = nullptr;
    ShipBrowser* shipBrowser = nullptr;
    CharacterSelection* charSelection = nullptr;
    StatsPane* statsPane = nullptr;
    MainMenuBar* menuBar = nullptr;
    int addPageId = 0, closePageId = 0, closeAllPagesId = 0, hiddenGraphsId = 0, widgetInspectMenuID = 0;
    std::shared_ptr<service::Settings> mainFrameAttribs;
    std::shared_ptr<service::Settings> prevOpenFits;
    // Whether this session stores the fits it has open for the next run (it keeps its saved data).
    bool recordsOpenFits_ = true;
    int browserWidth = 300, marketHeight = 0, fittingHeight = -200;
    bool disableOverrideEditor = true;
    bool supress_left_up = false;
    std::vector<wxWindow*> statsWnds;
    wxWindow* activeStatsWnd = nullptr;
    std::unique_ptr<wxBusyInfo> waitDialog;
    // Keeps every window disabled while a price optimisation waits for its prices.
    std::unique_ptr<wxWindowDisabler> disablerAll;
    std::unique_ptr<OpenFitsThread> openFitsThread;

private:
    void OnClose(wxCloseEvent& event);
    // Keeps the sizes of the window, its browsers and its split in the settings (what
    // UpdateMainFrameAttribs keeps but the place).
    void storeSizes();
    void registerMenu();
    // Runs the menu entry whose key the event is; false when it is none or a text field keeps it.
    bool runMenuKey(const wxKeyEvent& event);
    // A window manager may place a new window where it likes (under the pointer, say): the
    // moves it makes while it places the window, however long after the showing that comes,
    // are taken back to the place the window asked for, until the window manager has given
    // the window the keys or the player drags it.
    void holdFirstPlace(wxMoveEvent& event);
    // The window manager is done placing the window: every move from now on stays.
    void notePlaced();
    // The toolkit learns the size of the window manager's frame only after the window shows
    // (on a slow start, long after), and then adds it to the window's size, keeping the client
    // area: that growth is taken back whenever it comes, so that the window has the stored
    // size, frame included. A size that changes the client area first (the player's) ends
    // the watch.
    void takeBackFrameGrowth(wxSizeEvent& event);
    // Keeps the window's place and size in the settings a moment after they change, so that
    // they are known when the display is gone.
    wxTimer geometryTimer_;
    std::optional<wxPoint> firstPlace_;
    bool placed_ = false;
    int placesTakenBack_ = 0;
    std::optional<wxSize> firstSize_;
    wxSize firstClient_;
    // Whether the frame's growth is behind the window (taken back, or no longer looked for).
    bool frameSettled_ = false;
    // The size the window has for the player: the stored one it was given while the frame's
    // growth is still to be taken back.
    wxSize sizeToStore() const;
    // The fits of the previous run that are still to be reopened (their tabs not yet opened),
    // and the one whose tab is then brought forward, until that is done: a session that ends
    // meanwhile keeps them.
    std::vector<int> reopening_;
    std::optional<int> reopenShown_;
    void noteReopened(FitSelected& event);
    bool built_ = false;
    static MainFrame* instance_;
};

}  // namespace altrix::gui
