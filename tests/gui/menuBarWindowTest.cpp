// The menu bar and the window's keys under a virtual X server, pressed as a player would.
#include "gui/additionsPane.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/globalEvents.h"
#include "service/fit.h"
#include "gui/characterEditor.h"
#include "gui/implantSetEditor.h"
#include "gui/profileEditors.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/chromeTabs.h"
#include "gui/graphOpener.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/utils/clipboard.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/gui/recordingBridge.h"
#include "tests/gui/windowManager.h"
#include "tests/support/logCapture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <ctime>
#include <filesystem>
#include <type_traits>
#include <iostream>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class MenuBarWindow : public test::MainWindowFixture {
protected:
    wxUIActionSimulator sim;

    void press(int key, int modifiers) {
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        sim.Char(key, modifiers);
        test::settle();
    }
};

// The program's start-up sets how the graph window opens; here a recorder stands in for it.
class MenuBarWithGraphs : public MenuBarWindow {
protected:
    MenuBarWithGraphs() {
        setGraphOpener([this](wxWindow* parent, bool includeHidden) { opened.emplace_back(parent, includeHidden); });
    }
    ~MenuBarWithGraphs() override { setGraphOpener({}); }
    std::vector<std::pair<wxWindow*, bool>> opened;
};

// The toolkit's about box is a native dialog outside the toolkit's own window list. It is found
// and read through the native toolkit's functions, already loaded in this process, looked up by
// name (the test program is not built against the native toolkit's headers).
class NativeAboutBox {
public:
    NativeAboutBox() {
        test::native::load(listToplevels_, "gtk_window_list_toplevels");
        test::native::load(freeList_, "g_list_free");
        test::native::load(aboutType_, "gtk_about_dialog_get_type");
        test::native::load(isA_, "g_type_check_instance_is_a");
        test::native::load(visible_, "gtk_widget_get_visible");
        test::native::load(mapped_, "gtk_widget_get_mapped");
        test::native::load(programName_, "gtk_about_dialog_get_program_name");
        test::native::load(version_, "gtk_about_dialog_get_version");
        test::native::load(destroy_, "gtk_widget_destroy");
        test::native::load(active_, "gtk_window_is_active");
        test::native::load(nativeWindow_, "gtk_widget_get_window");
        test::native::load(defaultScreen_, "gdk_screen_get_default");
        test::native::load(activeWindow_, "gdk_screen_get_active_window");
        test::native::load(unref_, "g_object_unref");
        test::native::load(connect_, "g_signal_connect_data");
        test::native::load(keyval_, "gdk_event_get_keyval");
    }
    bool available() const {
        return listToplevels_ && freeList_ && aboutType_ && isA_ && visible_ && mapped_ && programName_ && version_ &&
               destroy_ && active_ && nativeWindow_ && defaultScreen_ && activeWindow_ && unref_ && connect_ &&
               keyval_;
    }
    // The about box shown now, or null.
    void* shown() const {
        void* found = nullptr;
        List* all = listToplevels_();
        for (List* at = all; at; at = at->next)
            if (isA_(at->data, aboutType_()) && visible_(at->data)) found = at->data;
        freeList_(all);
        return found;
    }
    std::string programName(void* box) const { return test::native::text(programName_(box)); }
    std::string version(void* box) const { return test::native::text(version_(box)); }
    void destroy(void* box) const { destroy_(box); }
    // Whether the box is on the screen with the keyboard: the window manager names it the
    // active window, and the toolkit has been told that it has the keyboard focus.
    bool hasTheKeys(void* box) const {
        if (!mapped_(box) || !active_(box)) return false;
        void* window = nativeWindow_(box);
        void* wmActive = activeWindow_(defaultScreen_());
        if (wmActive) unref_(wmActive);
        return window && wmActive == window;
    }
    // Counts the Escape keys that reach the box (before it handles them) in `*seen`, for as
    // long as the box lives.
    void countEscapes(void* box, int* seen) const {
        connect_(box, "key-press-event", reinterpret_cast<void*>(&onKey), seen, nullptr, 0);
    }

private:
    using List = test::native::List;
    static int onKey(void* /*box*/, void* event, void* seen) {
        unsigned key = 0;
        if (keyval_(event, &key) && key == 0xff1b) ++*static_cast<int*>(seen);  // GDK_KEY_Escape
        return 0;  // the box handles it as ever
    }
    List* (*listToplevels_)() = nullptr;
    void (*freeList_)(List*) = nullptr;
    unsigned long (*aboutType_)() = nullptr;
    int (*isA_)(void*, unsigned long) = nullptr;
    int (*visible_)(void*) = nullptr;
    int (*mapped_)(void*) = nullptr;
    const char* (*programName_)(void*) = nullptr;
    const char* (*version_)(void*) = nullptr;
    void (*destroy_)(void*) = nullptr;
    int (*active_)(void*) = nullptr;
    void* (*nativeWindow_)(void*) = nullptr;
    void* (*defaultScreen_)() = nullptr;
    void* (*activeWindow_)(void*) = nullptr;
    void (*unref_)(void*) = nullptr;
    unsigned long (*connect_)(void*, const char*, void*, void*, void*, int) = nullptr;
    static inline int (*keyval_)(void*, unsigned*) = nullptr;
};

// Counts the presses of a key that reach a window of the toolkit's own (any but a native
// dialog), while it lives.
class KeysToOurWindows : public wxEventFilter {
public:
    explicit KeysToOurWindows(int key) : key_(key) { wxEvtHandler::AddFilter(this); }
    ~KeysToOurWindows() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_KEY_DOWN && static_cast<wxKeyEvent&>(event).GetKeyCode() == key_) ++seen;
        return Event_Skip;
    }
    int seen = 0;

private:
    int key_;
};

}  // namespace

TEST_F(MenuBarWithGraphs, GraphsEntryAndCtrlAltGOpenTheGraphWindow) {
    MainMenuBar* bar = frame->menuBar;
    ASSERT_TRUE(bar->IsEnabled(bar->graphFrameId));
    frame->ProcessCommand(bar->graphFrameId);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(static_cast<wxWindow*>(frame), false));
    press('g', wxMOD_CONTROL | wxMOD_ALT);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::make_pair(static_cast<wxWindow*>(frame), true)) << "with the hidden graphs";
}

TEST_F(MenuBarWindow, EveryEntryIsPresentAndThoseWithoutAWindowAreDisabled) {
    MainMenuBar* bar = frame->menuBar;
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    const char* titles[] = {"File", "Fit", "Character", "Global", "Editors", "Help"};
    for (std::size_t m = 0; m < 6; ++m) EXPECT_EQ(bar->GetMenuLabelText(m), titles[m]);
    for (int id : {bar->graphFrameId}) {
        ASSERT_NE(bar->FindItem(id), nullptr) << id;
        EXPECT_FALSE(bar->IsEnabled(id)) << bar->GetLabel(id) << ": its window comes later";
        // Its keys do nothing and break nothing.
    }
    EXPECT_TRUE(bar->IsEnabled(bar->characterEditorId)) << "the character editor is there";
    EXPECT_TRUE(bar->IsEnabled(wxID_PREFERENCES)) << "the preference dialog is there";
    for (int id : {bar->damagePatternEditorId, bar->targetProfileEditorId, bar->implantSetEditorId, bar->exportHtmlId,
                   bar->eveFittingsId, bar->exportToEveId, bar->ssoLoginId})
        EXPECT_TRUE(bar->IsEnabled(id)) << bar->GetLabel(id);
    press('g', wxMOD_CONTROL | wxMOD_ALT);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(bar->IsEnabled(bar->wikiId));
    EXPECT_TRUE(bar->IsEnabled(frame->addPageId));
    EXPECT_EQ(bar->GetLabel(bar->toggleIgnoreRestrictionID), "Disable Fitting Re&strictions");
}

// The open top-level window of that kind, or null.
template <class W>
W* openWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<W*>(w); found && !found->IsBeingDeleted()) return found;
    return nullptr;
}

// The Editors entries and Help > Forums, each chosen by its command (the native menus do not
// answer the simulated pointer under Xvfb): each editor opens once, a second choice raises it
// again instead of opening another (an editor with nothing to edit first asks for a name);
// the forum's address goes to the browser.
TEST_F(MenuBarWindow, EditorEntriesOpenTheirWindowsAndForumsOpensTheBrowser) {
    MainMenuBar* bar = frame->menuBar;
    auto check = [&](int id, auto* kind, const char* what) {
        using W = std::remove_pointer_t<decltype(kind)>;
        ASSERT_EQ(openWindow<W>(), nullptr) << what;
        ASSERT_TRUE(bar->IsEnabled(id)) << what;
        {
            // An editor without an entry of the player's own first asks for a name.
            test::DialogTyper typer("Menu test");
            frame->ProcessCommand(id);
        }
        ASSERT_TRUE(test::pumpUntil([] { return openWindow<W>() && openWindow<W>()->IsShown(); })) << what;
        W* first = openWindow<W>();
        frame->ProcessCommand(id);
        test::settle();
        EXPECT_EQ(openWindow<W>(), first) << what << ": one window";
        first->Close(true);
        EXPECT_TRUE(test::pumpUntil([] { return openWindow<W>() == nullptr; })) << what;
    };
    check(bar->damagePatternEditorId, static_cast<DmgPatternEditor*>(nullptr), "Damage Pattern Editor");
    check(bar->targetProfileEditorId, static_cast<TargetProfileEditor*>(nullptr), "Target Profile Editor");
    check(bar->implantSetEditorId, static_cast<ImplantSetEditor*>(nullptr), "Implant Set Editor");
    check(bar->characterEditorId, static_cast<CharacterEditor*>(nullptr), "Character Editor");

    test::ScopedRecordingBridge recording;
    frame->ProcessCommand(bar->forumId);
    frame->ProcessCommand(bar->wikiId);
    ASSERT_EQ(recording.bridge->opened.size(), 2u);
    EXPECT_EQ(recording.bridge->opened[0].rfind("https://forums.eveonline.com/", 0), 0u) << recording.bridge->opened[0];
    EXPECT_EQ(recording.bridge->opened[1].rfind("https://github.com/", 0), 0u) << recording.bridge->opened[1];
}

TEST_F(MenuBarWindow, KeysSwitchBrowsersAndAdditionPages) {
    const auto before = frame->notebookBrowsers->GetSelection();
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_SPACE, wxMOD_CONTROL,
                                    [&] { return frame->notebookBrowsers->GetSelection() != before; },
                                    "Ctrl+Space did not switch the browsers"));
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_SPACE, wxMOD_CONTROL,
                                    [&] { return frame->notebookBrowsers->GetSelection() == before; },
                                    "Ctrl+Space twice does not return"));

    ChromeNotebook* pages = frame->additionsPane->notebook;
    press('8', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return pages->GetSelection() == std::optional<int>(7); }));
    EXPECT_EQ(frame->additionsPane->getName(7), "Notes");
    press('1', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return pages->GetSelection() == std::optional<int>(0); }));

    // Ctrl+T adds a tab; Ctrl+Page Up goes back to the first; Ctrl+W closes the selected one.
    // (The keys in the fit tabs, as after a click there: the ship browser's list, which has the
    // keys after start-up, scrolls with Ctrl+Page Up itself.)
    MultiSwitch* tabs = frame->fitMultiSwitch;
    tabs->SetFocus();
    press('t', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return tabs->GetPageCount() == 2; }));
    EXPECT_EQ(tabs->GetSelection(), std::optional<int>(1));
    press(WXK_PAGEUP, wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetSelection() == std::optional<int>(0); }));
    press('w', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetPageCount() == 1; }));
}

// The menu's keys act wherever the player clicked last in the main window: Ctrl+I opens the
// implant set editor from the fitting view, whose list would take it for a Tab.
class MenuKeysRealData : public test::MainWindowFixture {
protected:
    MenuKeysRealData() : MainWindowFixture(test::GameData::Real) {}
    wxUIActionSimulator sim;
};

TEST_F(MenuKeysRealData, CtrlIOpensTheImplantSetEditorFromTheFittingView) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Keys"));  // a Rifter
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(test::settle());
    auto* view = dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetSelectedPage());
    ASSERT_NE(view, nullptr);
    frame->notebookBrowsers->SetSelection(0);
    ASSERT_TRUE(test::settle());

    struct Pane {
        const char* name;
        Display* list;
    };
    const Pane panes[] = {{"the fitting view", view}};
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.name);
        // A click on the list's first row gives it the keys.
        wxWindow* rows = pane.list->rowsWindow();
        const wxPoint at = test::cellOnScreen(pane.list, 0, 1);
        const auto inList = [&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == pane.list || focus == rows || pane.list->IsDescendant(focus));
        };
        ASSERT_TRUE(test::clickAt(at, inList, "the list takes the keys"))
            << "the keys are in " << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName() : L"nothing");
        {
            // Without an implant set of the player's own the editor first asks for a name.
            test::DialogTyper typer("Keys set");
            ASSERT_TRUE(inList());
            sim.Char('i', wxMOD_CONTROL);
            ASSERT_TRUE(test::pumpUntil([] { return openWindow<ImplantSetEditor>() != nullptr; }))
                << "Ctrl+I did not open the implant set editor";
        }
        ASSERT_TRUE(test::pumpUntil([] { return openWindow<ImplantSetEditor>()->IsShown(); }));
        openWindow<ImplantSetEditor>()->Close(true);
        ASSERT_TRUE(test::pumpUntil([] { return openWindow<ImplantSetEditor>() == nullptr; }));
        ASSERT_TRUE(test::activate(frame));
    }
    fits.deleteFit(fitID);
}

// Copy, select all, paste and undo typed into the market's search field act on the field's
// text, not on the fit or the window.
TEST_F(MenuBarWindow, AFocusedTextFieldKeepsItsEditingKeys) {
    frame->notebookBrowsers->SetSelection(0);
    wxTextCtrl* field = frame->marketBrowser->search->EditBox;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(test::typeInto(field, "shield"));
    ASSERT_EQ(wxWindow::FindFocus(), field);

    toClipboard("before");
    ASSERT_TRUE(test::pressKeyUntil(field, 'a', wxMOD_CONTROL, [&] { return field->GetStringSelection() == "shield"; },
                                    "Ctrl+A did not select the field's text"));
    sim.Char('c', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([] { return fromClipboard().value_or("") == "shield"; }))
        << "Ctrl+C did not copy the field's text: " << fromClipboard().value_or("(none)");
    const int tabs = frame->fitMultiSwitch->GetPageCount();
    sim.Char(WXK_END);
    sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return field->GetValue() == "shieldshield"; })) << field->GetValue();
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), tabs) << "the paste went to the fits";
    EXPECT_EQ(wxWindow::FindFocus(), field);
}

// A picture of the open Fit menu in the build folder.
TEST_F(MenuBarWindow, ScreenshotOfTheOpenMenu) {
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    bool open = false;
    const auto opened = [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.IsPopup()) open = true;
    };
    const auto closed = [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.IsPopup()) open = false;
    };
    frame->Bind(wxEVT_MENU_OPEN, opened);
    frame->Bind(wxEVT_MENU_CLOSE, closed);
    // Point at the menu's title on the bar and click it.
    wxRect barRect = frame->menuBar->GetScreenRect();
    if (barRect.IsEmpty()) barRect = wxRect(frame->ClientToScreen(wxPoint(0, -24)), wxSize(400, 24));
    // (The native menu bar handles the click itself: the toolkit's windows never see it, the
    // menu's opening is what is waited for.)
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        test::movePointerTo(barRect.GetLeftTop() + wxPoint(50, barRect.GetHeight() / 2));
        sim.MouseClick();
        test::pumpUntil([&] { return open; }, test::tryWait(attempt, 3));
    }
    EXPECT_TRUE(open) << "three clicks on the menu's title did not open it";
    test::settle();
    const wxRect area = frame->GetScreenRect();
    wxScreenDC screen;
    wxBitmap shot(area.GetSize());
    {
        wxMemoryDC target(shot);
        target.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.x, area.y);
    }
    const std::filesystem::path path = std::filesystem::path(ALTRIX_BINARY_DIR) / "menuBar.png";
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    std::cerr << "screenshot: " << path.string() << "\n";
    for (int press = 0; press < 3 && open; ++press) {
        sim.Char(WXK_ESCAPE);
        test::pumpUntil([&] { return !open; }, test::tryWait(press, 3));
    }
    EXPECT_FALSE(open) << "Escape did not close the menu";
    frame->Unbind(wxEVT_MENU_OPEN, opened);
    frame->Unbind(wxEVT_MENU_CLOSE, closed);
}

// Clipboard text that is no fit: the failure is logged with the text's length only, since the
// clipboard may hold anything the player copied.
TEST_F(MenuBarWindow, AFailedClipboardImportLogsTheLengthNotTheText) {
    test::LogCapture log;
    toClipboard("my secret note");
    frame->fitMultiSwitch->SetFocus();
    press('v', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return log.count("Attempt to import failed") == 1; })) << log.text();
    EXPECT_NE(log.text().find("14 characters"), std::string::npos) << log.text();
    EXPECT_EQ(log.text().find("secret"), std::string::npos) << log.text();
}

// Help > About: the box names the program, its version and the game data's
// build and dump time (the session's game data: build 1, dumped 2 seconds after the epoch, shown
// in local time); Escape closes it.
TEST_F(MenuBarWindow, AboutBoxNamesTheProgramAndTheGameDataVersion) {
    // The native box takes the keyboard from the window manager, as any new window on a
    // desktop does; a bare X server gives it no keys whatever the player clicks.
    if (test::windowManagerName().empty()) GTEST_SKIP() << "no window manager runs on this display (XVFB_WM=openbox)";
    NativeAboutBox about;
    ASSERT_TRUE(about.available()) << "the native toolkit's functions were not found";
    // The item's command, as the menu sends it (the native menus do not answer the simulated
    // keys under the virtual X server).
    frame->ProcessCommand(wxID_ABOUT);
    ASSERT_TRUE(test::pumpUntil([&] { return about.shown() != nullptr; })) << "no about box";
    void* box = about.shown();
    const std::time_t dumped = 2;
    std::tm local{};
    localtime_r(&dumped, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    EXPECT_EQ(about.programName(box), "altrix");
    EXPECT_EQ(about.version(box), std::string("9.8.7\nEVE Data Version: 1 (") + when + ")");

    // The box comes up in front with the keyboard, as a new window does on a desktop; Escape,
    // pressed then, reaches the box and closes it. A press that went to another window instead
    // (the window manager moved the keys meanwhile) is made again once the box has the keys
    // again; one the box received is not.
    int toTheBox = 0;
    about.countEscapes(box, &toTheBox);
    KeysToOurWindows elsewhere(WXK_ESCAPE);
    bool closed = false;
    for (int press = 0; press < 3 && !closed; ++press) {
        if (!test::pumpUntil([&] { return about.hasTheKeys(box); })) {
            ADD_FAILURE() << "the about box never had the keyboard";
            break;
        }
        const int lostBefore = elsewhere.seen;
        sim.Char(WXK_ESCAPE);
        test::pumpUntil([&] { return about.shown() == nullptr || toTheBox > 0 || elsewhere.seen > lostBefore; });
        closed = about.shown() == nullptr;
        if (closed) break;
        if (toTheBox > 0) {
            closed = test::pumpUntil([&] { return about.shown() == nullptr; });
            EXPECT_TRUE(closed) << "the about box received Escape and stayed open";
            break;
        }
        if (elsewhere.seen == lostBefore) {
            ADD_FAILURE() << "Escape reached no window";
            break;
        }
        std::cerr << "Escape went to another window (press " << press + 1 << "): pressed again\n";
    }
    if (!closed) about.destroy(box);  // never leave it over the other tests
    EXPECT_TRUE(closed) << "Escape did not close the about box";
}
