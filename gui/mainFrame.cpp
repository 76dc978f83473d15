#include "gui/mainFrame.h"

#include "gui/additionsPane.h"
#include "gui/bitmapLoader.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/builtinViews/fittingView.h"  // the fit spawner of the fit tabs
#include "gui/characterSelection.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/importReport.h"
#include "gui/mainActions.h"
#include "gui/mainMenuBar.h"
#include "gui/orderlyClose.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/statsPane.h"
#include "gui/textUndo.h"
#include "gui/updateDialog.h"
#include "gui/windowGeometry.h"
#include "gui/windowPlacement.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "service/update.h"
#include "utils/heldFolder.h"
#include "utils/logging.h"
#include "utils/pausePoint.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>
#include <wx/accel.h>
#include <wx/busyinfo.h>
#include <wx/cmdproc.h>
#include <wx/display.h>
#include <wx/splitter.h>
#include <wx/utils.h>
#include <wx/wx.h>

#include <algorithm>
#include <atomic>
#include <iostream>

namespace altrix::gui {
namespace {

auto mainFrameLog() { return logging::get("gui.mainFrame"); }

constexpr int kBrowserDefaultWidth = 300;
// The least width of the fit view beside the browsers after the window was made smaller.
constexpr int kLeastFittingWidth = 400;

const nlohmann::json& mainWindowDefaults() {
    static const nlohmann::json defaults = {
        {"wnd_display", 0},       {"wnd_x", 0},          {"wnd_y", 0},
        {"wnd_width", 1000},      {"wnd_height", 700},   {"wnd_maximized", false},
        {"browser_width", 300},   {"market_height", 0},  {"fitting_height", -200}};
    return defaults;
}

const nlohmann::json& prevOpenFitsDefaults() {
    static const nlohmann::json defaults = {
        {"enabled", false}, {"altrixOpenFits", nlohmann::json::array()}, {"altrixActiveFit", nullptr}};
    return defaults;
}

int intOr(const nlohmann::json& v, int fallback) { return v.is_number() ? v.get<int>() : fallback; }

std::vector<geometry::Rect> displayAreas() {
    std::vector<geometry::Rect> areas;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
        wxRect r = wxDisplay(i).GetClientArea();
        areas.push_back({r.x, r.y, r.width, r.height});
    }
    return areas;
}

wxAcceleratorEntry toAccelerator(const menu::Shortcut& shortcut, int id) {
    int flags = wxACCEL_NORMAL;
    if (shortcut.modifiers & menu::Ctrl) flags |= wxACCEL_CTRL;
    if (shortcut.modifiers & menu::Cmd) flags |= wxACCEL_CMD;
    if (shortcut.modifiers & menu::Alt) flags |= wxACCEL_ALT;
    if (shortcut.modifiers & menu::Shift) flags |= wxACCEL_SHIFT;
    int key = shortcut.key;
    switch (shortcut.key) {
        case menu::Tab: key = WXK_TAB; break;
        case menu::Space: key = WXK_SPACE; break;
        case menu::PageUp: key = WXK_PAGEUP; break;
        case menu::PageDown: key = WXK_PAGEDOWN; break;
        case menu::F4: key = WXK_F4; break;
        default: break;
    }
    return wxAcceleratorEntry(flags, key, id);
}

// Runs an editing key in the text field that has the focus; false when no text field has it.
bool textEditInFocus(menu::TextEdit edit) {
    auto* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
    if (!entry) return false;
    switch (edit) {
        case menu::TextEdit::Copy: entry->Copy(); break;
        case menu::TextEdit::Cut: entry->Cut(); break;
        case menu::TextEdit::Paste: entry->Paste(); break;
        case menu::TextEdit::SelectAll: entry->SelectAll(); break;
        case menu::TextEdit::Undo: undoInFocusedText(false); break;
        case menu::TextEdit::Redo: undoInFocusedText(true); break;
    }
    return true;
}

}  // namespace

// ---- OpenFitsThread ----------------------------------------------------------------------

OpenFitsThread::OpenFitsThread(std::vector<int> fitIDs, std::size_t shown, std::function<void()> callback) {
    worker_ = startWorker("LoadingOpenFits", [fitIDs = std::move(fitIDs), shown,
                                              callback = std::move(callback)](std::stop_token stop) {
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (!frame) return;
        pausePoint("reopening-fits");
        const bool lastShown = shown + 1 >= fitIDs.size();
        for (std::size_t i = 0; i < fitIDs.size(); ++i) {
            if (stop.stop_requested()) return;
            bool last = i + 1 == fitIDs.size();
            wxQueueEvent(frame, new FitSelected(fitIDs[i], last && lastShown ? 2 : 1));
        }
        if (!lastShown) {
            if (stop.stop_requested()) return;
            wxQueueEvent(frame, new FitSelected(fitIDs[shown], 2));
        }
        if (stop.stop_requested()) return;
        frame->CallAfter([callback] { callback(); });
    });
}

void OpenFitsThread::stop() { worker_->requestStop(); }

bool OpenFitsThread::running() const { return !worker_->finished(); }

// ---- MainFrame ---------------------------------------------------------------------------

MainFrame* MainFrame::instance_ = nullptr;
std::function<bool(int)> MainFrame::fitLoads;

MainFrame::MainFrame(const wxString& t) : title(t) {
    mainFrameLog()->debug("Initialize MainFrame");
    Create(nullptr, wxID_ANY, title);
    supress_left_up = false;
    instance_ = this;
    LoadMainFrameAttribs();
    pausePoint("main-window-half-built");
    disableOverrideEditor = false;
#ifdef __WXMSW__
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
#endif
    if (wxBitmap icon = BitmapLoader::getBitmap("altrix", "gui"); icon.IsOk()) {
        wxIcon frameIcon;
        frameIcon.CopyFromBitmap(icon);
        SetIcon(frameIcon);
    }

    auto* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    browser_fitting_split = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    fitting_additions_split =
        new wxSplitterWindow(browser_fitting_split, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    mainSizer->Add(browser_fitting_split, 1, wxEXPAND | wxLEFT, 2);

    FitSpawner::registerOnce();  // fit tabs open fitting views
    fitMultiSwitch = new MultiSwitch(fitting_additions_split);
    additionsPane = new AdditionsPane(fitting_additions_split);

    notebookBrowsers = new ChromeNotebook(browser_fitting_split, false);
    marketBrowser = new MarketBrowser(notebookBrowsers->page_container);
    notebookBrowsers->AddPage(marketBrowser, _("Market"), BitmapLoader::getImage("market_small", "gui"), false);
    if (marketHeight > 0) marketBrowser->splitter->SetSashPosition(marketHeight);
    shipBrowser = new ShipBrowser(notebookBrowsers->page_container);
    notebookBrowsers->AddPage(shipBrowser, _("Fittings"), BitmapLoader::getImage("ship_small", "gui"), false);
    notebookBrowsers->SetSelection(1);

    browser_fitting_split->SplitVertically(notebookBrowsers, fitting_additions_split);
    browser_fitting_split->SetMinimumPaneSize(204);
    browser_fitting_split->SetSashPosition(browserWidth);
    // A browser widened in a large window gives way again when the window becomes small, so
    // that the fit beside it stays readable.
    browser_fitting_split->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] {
            if (!browser_fitting_split->IsSplit()) return;
            const int width = browser_fitting_split->GetClientSize().GetWidth();
            const int sash = browser_fitting_split->GetSashPosition();
            const int wanted = geometry::browserSash(width, sash, kBrowserDefaultWidth, kLeastFittingWidth,
                                                     browser_fitting_split->GetMinimumPaneSize());
            if (wanted != sash) browser_fitting_split->SetSashPosition(wanted);
        });
    });

    fitting_additions_split->SplitHorizontally(fitMultiSwitch, additionsPane, -200);
    fitting_additions_split->SetMinimumPaneSize(200);
    fitting_additions_split->SetSashPosition(fittingHeight);
    fitting_additions_split->SetSashGravity(1.0);

    auto* rightColumn = new wxBoxSizer(wxVERTICAL);
    charSelection = new CharacterSelection(this);
    rightColumn->Add(charSelection, 0, wxEXPAND);
    statsPane = new StatsPane(this);
    rightColumn->Add(statsPane, 1, wxEXPAND);
    mainSizer->Add(rightColumn, 0, wxEXPAND);
    // What the last import did, across the top until dismissed.
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(new ImportReportBar(this), 0, wxEXPAND);
    frameSizer->Add(mainSizer, 1, wxEXPAND);
    SetSizer(frameSizer);

    addPageId = NewControlId();
    closePageId = NewControlId();
    closeAllPagesId = NewControlId();
    hiddenGraphsId = NewControlId();
    widgetInspectMenuID = NewControlId();

    menuBar = new MainMenuBar(this);
    SetMenuBar(menuBar);
    registerMenu();

    // Undo and redo typed in a text field belong to the field: they are taken before the menu's
    // keys, which would undo the fit.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const UndoKey key = undoKeyOf(event.RawControlDown() || event.ControlDown(), event.ShiftDown(),
                                      event.AltDown(), event.GetKeyCode());
        if (key != UndoKey::None && undoInFocusedText(key == UndoKey::Redo)) return;
        if (runMenuKey(event)) return;
        event.Skip();
    });

    statsWnds.clear();
    activeStatsWnd = nullptr;
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Bind(FIT_SELECTED, &MainFrame::noteReopened, this);
    geometryTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { UpdateMainFrameAttribs(); }, geometryTimer_.GetId());
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        geometryTimer_.StartOnce(500);
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        event.Skip();
        geometryTimer_.StartOnce(500);
    });
    if (firstPlace_) {
        Bind(wxEVT_MOVE, &MainFrame::holdFirstPlace, this);
        // A window manager places a new window before it gives it the keys: from the first
        // activation on, every move is the player's.
        Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
            event.Skip();
            if (event.GetActive() && IsShown()) notePlaced();
        });
    }
    layOutBeforeShowing(this);
    firstClient_ = GetClientSize();
    if (firstSize_) Bind(wxEVT_SIZE, &MainFrame::takeBackFrameGrowth, this);
    Show();
    pausePoint("main-window-shown");
    LoadPreviousOpenFits();

    // A newer release is announced over the main window, if it is still open by then.
    service::Update::CheckUpdate([](const nlohmann::json& release, const service::ReleaseVersion& version) {
        if (MainFrame* frame = getInstanceIfAny()) ShowUpdateBox(frame, release, version);
    });
    built_ = true;
}

MainFrame::~MainFrame() {
    if (openFitsThread) openFitsThread->stop();
    if (instance_ == this) instance_ = nullptr;
}

MainFrame* MainFrame::getInstance() {
    if (!instance_) new MainFrame();
    return instance_;
}

// The window's own keys, from the shortcut table. A key whose action has no handler in this
// build does nothing. The editing keys among them stay with a focused text field.
void MainFrame::registerMenu() {
    std::vector<wxAcceleratorEntry> keys;
    const int pages = additionsPane && additionsPane->notebook ? additionsPane->notebook->GetPageCount() : 0;
    for (const menu::Shortcut& shortcut : menu::shortcutTable(pages)) {
        const int id = NewControlId();
        auto handler = menuBar->actions.find(shortcut.action);
        ActionHandler run = handler == menuBar->actions.end() ? ActionHandler() : handler->second;
        const auto editing = menu::editingKey(shortcut.modifiers, shortcut.key);
        Bind(wxEVT_MENU, [run, editing, index = shortcut.index](wxCommandEvent&) {
            if (editing && textEditInFocus(*editing)) return;
            if (run) run(index);
        }, id);
        keys.push_back(toAccelerator(shortcut, id));
    }
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
}

// A list would take some of the menu's keys as its own (Ctrl+I is a Tab to it), so that the
// menu never saw them: outside a text field, which keeps the keys it edits with, the menu's
// keys run their entries here, before any pane sees them.
bool MainFrame::runMenuKey(const wxKeyEvent& event) {
    if (!menuBar || dynamic_cast<wxTextEntry*>(wxWindow::FindFocus())) return false;
    int flags = wxACCEL_NORMAL;
    if (event.RawControlDown()) flags |= wxACCEL_CTRL;
    if (event.AltDown()) flags |= wxACCEL_ALT;
    if (event.ShiftDown()) flags |= wxACCEL_SHIFT;
    if (!(flags & (wxACCEL_CTRL | wxACCEL_ALT))) return false;
    const int key = event.GetKeyCode();
    const std::function<wxMenuItem*(wxMenu*)> find = [&](wxMenu* menu) -> wxMenuItem* {
        for (wxMenuItem* item : menu->GetMenuItems()) {
            if (item->IsSubMenu()) {
                if (wxMenuItem* inner = find(item->GetSubMenu())) return inner;
                continue;
            }
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (accel && accel->GetFlags() == flags && wxToupper(accel->GetKeyCode()) == wxToupper(key)) return item;
        }
        return nullptr;
    };
    for (std::size_t i = 0; i < menuBar->GetMenuCount(); ++i) {
        wxMenuItem* item = find(menuBar->GetMenu(i));
        if (!item) continue;
        // A disabled entry's key does nothing, as in the menu.
        if (!item->IsEnabled()) return true;
        ProcessCommand(item->GetId());
        return true;
    }
    return false;
}

void MainFrame::toggleSearchBox() {
    if (notebookBrowsers->GetSelection() == std::optional<int>(1))
        shipBrowser->navpanel->ToggleSearchBox();
    else
        marketBrowser->focusSearch();
}

void MainFrame::toggleShipMarket() {
    notebookBrowsers->SetSelection(notebookBrowsers->GetSelection() == std::optional<int>(1) ? 0 : 1);
}

void MainFrame::ItemSelect(int n) { marketBrowser->selectNth(n); }

fitCommands::CommandProcessor& MainFrame::command() const { return getCommandForFit(getActiveFit()); }

fitCommands::CommandProcessor& MainFrame::getCommandForFit(const FitID& fitID) const {
    return fitCommands::getCommandProcessor(fitID);
}

FitID MainFrame::getActiveFit() const {
    if (!fitMultiSwitch) return std::nullopt;
    if (auto* page = dynamic_cast<FitPage*>(fitMultiSwitch->GetSelectedPage())) return page->getActiveFit();
    return std::nullopt;
}

void MainFrame::LoadMainFrameAttribs() {
    mainFrameAttribs =
        service::SettingsProvider::getInstance().getSettings("altrixMainWindowAttribs", mainWindowDefaults());
    const auto& s = *mainFrameAttribs;
    geometry::Stored stored;
    stored.display = intOr(s.get("wnd_display"), 0);
    stored.x = intOr(s.get("wnd_x"), 0);
    stored.y = intOr(s.get("wnd_y"), 0);
    stored.width = intOr(s.get("wnd_width"), geometry::kDefaultWidth);
    stored.height = intOr(s.get("wnd_height"), geometry::kDefaultHeight);
    auto maximized = s.get("wnd_maximized");
    stored.maximized = maximized.is_boolean() && maximized.get<bool>();
    auto place = geometry::restore(stored, displayAreas());
    SetSize(place.rect.x, place.rect.y, place.rect.width, place.rect.height);
    SetMinSize(wxSize(geometry::kDefaultWidth, geometry::kDefaultHeight));
    if (place.maximize) {
        Maximize();
    } else {
        firstPlace_ = wxPoint(place.rect.x, place.rect.y);
        firstSize_ = wxSize(place.rect.width, place.rect.height);
    }
    browserWidth = intOr(s.get("browser_width"), 300);
    marketHeight = intOr(s.get("market_height"), 0);
    fittingHeight = intOr(s.get("fitting_height"), -200);
}

void MainFrame::holdFirstPlace(wxMoveEvent& event) {
    event.Skip();
    // A button held down over a move is the player dragging the window: the place is theirs.
    const wxMouseState mouse = wxGetMouseState();
    if (!firstPlace_ || placed_ || IsMaximized() || mouse.LeftIsDown() || mouse.RightIsDown() ||
        mouse.MiddleIsDown()) {
        notePlaced();
        return;
    }
    if (GetPosition() == *firstPlace_) return;
    // A window manager that puts the window back again each time has the last word.
    constexpr int kMostTakenBack = 3;
    if (++placesTakenBack_ > kMostTakenBack) {
        notePlaced();
        return;
    }
    Move(*firstPlace_);
}

void MainFrame::notePlaced() {
    if (placed_) return;
    placed_ = true;
    Unbind(wxEVT_MOVE, &MainFrame::holdFirstPlace, this);
}

void MainFrame::takeBackFrameGrowth(wxSizeEvent& event) {
    event.Skip();
    if (!firstSize_ || IsMaximized()) {
        frameSettled_ = true;
        Unbind(wxEVT_SIZE, &MainFrame::takeBackFrameGrowth, this);
        return;
    }
    // However long after the showing it comes, the frame's growth is told by the client area,
    // which it keeps; any other change of the size (the player's or the program's) changes the
    // client area too, and from then on the window's size is that one.
    if (GetClientSize() != firstClient_) {
        frameSettled_ = true;
        Unbind(wxEVT_SIZE, &MainFrame::takeBackFrameGrowth, this);
        return;
    }
    if (GetSize() == *firstSize_) return;  // not framed yet
    pausePoint("frame-growth");
    Unbind(wxEVT_SIZE, &MainFrame::takeBackFrameGrowth, this);
    CallAfter([this] {
        frameSettled_ = true;
        if (IsMaximized() || GetClientSize() != firstClient_) return;
        // The least size counts the frame too, now that it is known.
        SetMinSize(wxSize(geometry::kDefaultWidth, geometry::kDefaultHeight));
        SetSize(*firstSize_);
    });
}

wxSize MainFrame::sizeToStore() const {
    // Until the frame's growth is taken back, the toolkit's size counts a frame the window was
    // never meant to grow by: the window is the size it was given, unless the player changed it
    // (its client area with it).
    if (firstSize_ && !frameSettled_ && !IsMaximized() && GetClientSize() == firstClient_) return *firstSize_;
    return GetSize();
}

void MainFrame::UpdateMainFrameAttribs() {
    if (IsIconized()) return;
    wxPoint pos = GetScreenPosition();
    auto located = geometry::locate(pos.x, pos.y, displayAreas());
    auto& s = *mainFrameAttribs;
    s.set("wnd_display", located.display);
    s.set("wnd_x", located.x);
    s.set("wnd_y", located.y);
    storeSizes();
}

void MainFrame::storeSizes() {
    if (IsIconized()) return;
    auto& s = *mainFrameAttribs;
    const wxSize size = sizeToStore();
    s.set("wnd_width", size.GetWidth());
    s.set("wnd_height", size.GetHeight());
    s.set("wnd_maximized", IsMaximized());
    s.set("browser_width", notebookBrowsers->GetSize().GetWidth());
    s.set("market_height", marketBrowser->marketView->GetSize().GetHeight());
    s.set("fitting_height", fitting_additions_split->GetSashPosition());
}

void MainFrame::LoadPreviousOpenFits() {
    prevOpenFits = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits", prevOpenFitsDefaults());
    // A session whose saved data is not kept (held in memory, or read-only) has fits that may
    // not be there, or not under these numbers, in the next run: the open fits stored by the
    // run that had them are left as they were read, for the run that has them again.
    recordsOpenFits_ = !service::sessionNotSavedReason();
    if (!recordsOpenFits_) prevOpenFits->keepFileUnlessChanged();
    if (!fitLoads) {
        fitMultiSwitch->AddPage();
        return;
    }
    std::vector<int> kept;
    nlohmann::json stored = prevOpenFits->get("altrixOpenFits");
    if (stored.is_array()) {
        for (const auto& id : stored) {
            if (!id.is_number_integer()) continue;
            try {
                if (fitLoads(id.get<int>())) kept.push_back(id.get<int>());
            } catch (const std::exception& e) {
                mainFrameLog()->debug("Previous fit {} does not load: {}", id.dump(), e.what());
            }
        }
    }
    if (recordsOpenFits_) prevOpenFits->set("altrixOpenFits", kept);
    auto enabled = prevOpenFits->get("enabled");
    if (!(enabled.is_boolean() && enabled.get<bool>()) || kept.empty()) {
        fitMultiSwitch->AddPage();
        return;
    }
    // The tab in use at the end of the last run is the one shown again; the last one when that
    // fit is gone or none was recorded.
    const nlohmann::json active = prevOpenFits->get("altrixActiveFit");
    std::size_t shown = kept.size() - 1;
    if (active.is_number_integer())
        if (auto at = std::find(kept.begin(), kept.end(), active.get<int>()); at != kept.end())
            shown = static_cast<std::size_t>(at - kept.begin());
    reopening_ = kept;
    reopenShown_ = kept[shown];
    waitDialog = std::make_unique<wxBusyInfo>(_("Loading previous fits..."), this);
    openFitsThread = std::make_unique<OpenFitsThread>(kept, shown, [this] {
        reopening_.clear();
        reopenShown_.reset();
        closeWaitDialog();
    });
}

void MainFrame::noteReopened(FitSelected& event) {
    event.Skip();
    if (!event.startup || !event.fitID) return;
    // Its tab opens with this event (or was open already).
    if (auto at = std::find(reopening_.begin(), reopening_.end(), *event.fitID); at != reopening_.end())
        reopening_.erase(at);
    if (*event.startup == 2) reopenShown_.reset();
}

void MainFrame::RegisterStatsWindow(wxWindow* wnd) { statsWnds.push_back(wnd); }

void MainFrame::UnregisterStatsWindow(wxWindow* wnd) {
    statsWnds.erase(std::remove(statsWnds.begin(), statsWnds.end(), wnd), statsWnds.end());
}

void MainFrame::SetActiveStatsWindow(wxWindow* wnd) { activeStatsWnd = wnd; }

wxWindow* MainFrame::GetActiveStatsWindow() const {
    if (activeStatsWnd && std::find(statsWnds.begin(), statsWnds.end(), activeStatsWnd) != statsWnds.end())
        return activeStatsWnd;
    return statsWnds.empty() ? nullptr : statsWnds.back();
}

void MainFrame::CloseCurrentPage() {
    if (auto sel = fitMultiSwitch->GetSelection()) fitMultiSwitch->DeletePage(*sel);
}

void MainFrame::CloseAllPages() {
    int count = fitMultiSwitch->GetPageCount();
    for (int i = 0; i < count; ++i) fitMultiSwitch->DeletePage(0);
}

void MainFrame::ExitApp() { Close(); }

void MainFrame::closeWaitDialog() { waitDialog.reset(); }

void MainFrame::OnClose(wxCloseEvent& event) {
    geometryTimer_.Stop();
    const std::optional<std::string> notSaved = storeSession();
    if (openFitsThread) openFitsThread->stop();
    // Told before the window goes, in a box that gives way to the session's end.
    if (notSaved) tellBeforeTheEnd(this, _("Not saved"), *notSaved);
    event.Skip();
}

std::optional<std::string> MainFrame::storeSession(bool displayGone) {
    // What waits for a pause in typing is stored before the program goes: the tool windows
    // close first (each stores its pending changes as it closes: mutations, profile values),
    // then the fit's notes. A busy notice (a window of its own) goes before them.
    wxWindowList children = GetChildren();
    if (displayGone) {
        // Closing a window asks the display: only the tool windows' own close handlers run.
        for (wxWindow* child : children) {
            auto* tool = dynamic_cast<wxTopLevelWindow*>(child);
            if (!tool || tool->IsBeingDeleted()) continue;
            // A window with no handler bound of its own (the busy notice) has none to run; the
            // toolkit's table search is not for such a window.
            std::size_t cookie = 0;
            if (!tool->GetFirstDynamicEntry(cookie)) continue;
            wxCloseEvent closing(wxEVT_CLOSE_WINDOW, tool->GetId());
            closing.SetEventObject(tool);
            closing.SetCanVeto(false);
            tool->SearchDynamicEventTable(closing);
        }
    } else {
        closeWaitDialog();
        for (wxWindow* child : children)
            if (auto* tool = dynamic_cast<wxTopLevelWindow*>(child); tool && !tool->IsBeingDeleted()) tool->Close(true);
    }
    if (additionsPane && additionsPane->notes) additionsPane->notes->savePending();
    // The sizes are the toolkit's own record of them; the place would be asked of the display.
    if (displayGone)
        storeSizes();
    else
        UpdateMainFrameAttribs();
    nlohmann::json open = nlohmann::json::array();
    for (int i = 0; i < fitMultiSwitch->GetPageCount(); ++i) {
        if (auto* page = dynamic_cast<FitPage*>(fitMultiSwitch->GetPage(i))) {
            FitID id = page->getActiveFit();
            open.push_back(id ? nlohmann::json(*id) : nlohmann::json());
        }
    }
    // The previous run's fits still to be reopened are the player's open fits as much as those
    // whose tabs are up: they follow them, in their order.
    for (const int id : reopening_)
        if (std::find(open.begin(), open.end(), nlohmann::json(id)) == open.end()) open.push_back(id);
    if (recordsOpenFits_) {
        prevOpenFits->set("altrixOpenFits", open);
        const FitID active = reopenShown_ ? FitID(*reopenShown_) : getActiveFit();
        prevOpenFits->set("altrixActiveFit", active ? nlohmann::json(*active) : nlohmann::json());
    }
    auto& store = service::SettingsProvider::getInstance();
    const auto failed = store.saveAll();
    // A save folder found moved or replaced (now, or earlier and not yet told): nothing was
    // written there, and that is told once.
    const auto lostFolder = heldFolder::takeNotice();
    if (failed.empty() && !lostFolder) return std::nullopt;
    // The groups that were written are told as saved; those that failed are named.
    std::string message = lostFolder.value_or(std::string());
    if (!failed.empty())
        message += (message.empty() ? "" : "\n\n") +
                   service::settingsNotSavedMessage(failed, store.groupsSavedLast() > 0,
                                                    store.settingsFolder().value_or(std::filesystem::path()));
    mainFrameLog()->error("{}", message);
    // Standard error is read where there is no window to tell it in (the display is gone).
    std::cerr << message << std::endl;
    return message;
}

}  // namespace altrix::gui
