#include "tests/gui/mainWindowFixture.h"

#include "tests/gui/modalHand.h"
#include "tests/gui/nativeToolkit.h"

#include "gui/altrixApp.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace altrix::test {

namespace {

// How long a hand lets what it did be handled (settle) before it goes on, where it goes on
// either way: a window that keeps drawing (a gauge's animation) is never idle, and the hand's
// next step checks what counts.
constexpr auto kLetItBeHandled = 2s;

}  // namespace


void MainWindowFixture::SetUp() {
    if (gameData_ == GameData::Real && !realGameDatabase())
        GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    auto& session = guiSession(gameData_);
    frame = gui::openMainWindow(session.options);
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }))
        << "the main window never showed";
    // The player starts with the main window in front and the keys in it.
    EXPECT_TRUE(activate(frame)) << "the main window never became the active window";
    // What it posted while starting (the first FitChanged, layouts) is handled before the test
    // looks at anything.
    EXPECT_TRUE(settle()) << "the main window never came to rest after starting";
}

void MainWindowFixture::TearDown() {
    // Skipped before the window opened (no real game data): there is nothing to close.
    if (!frame) return;
    if (gui::MainFrame::getInstanceIfAny()) {
        frame->Close(true);
        EXPECT_TRUE(pumpUntil([] { return gui::MainFrame::getInstanceIfAny() == nullptr; }))
            << "the main window did not close";
    }
    settle(kLetItBeHandled);
    gui::ErrorHandler::SetParent(nullptr);
    if (gameData_ == GameData::Real && realGameDatabase()) guiSession(GameData::Empty);
}

namespace {

// The toolkit's own view of a widget, through its functions looked up by name.
struct NativeLayout {
    struct Allocation {
        int x, y, width, height;
    };
    NativeLayout() {
        native::load(mapped, "gtk_widget_get_mapped");
        native::load(allocation, "gtk_widget_get_allocation");
    }
    bool available() const { return mapped && allocation; }
    wxSize allocated(wxWindow* window) const {
        Allocation at{};
        allocation(window->GetHandle(), &at);
        return {at.width, at.height};
    }
    int (*mapped)(void*) = nullptr;
    void (*allocation)(void*, Allocation*) = nullptr;
};

// What keeps `window` from being laid out as the player sees it; empty when nothing does.
std::string notLaidOut(wxWindow* window) {
    static const NativeLayout native;
    auto* top = wxGetTopLevelParent(window);
    if (!top || !window->IsShownOnScreen()) return "not shown";
    if (!native.available()) return "";
    if (!top->GetHandle() || !native.mapped(top->GetHandle())) return "its window is not on screen yet";
    const wxSize whole = native.allocated(top);
    if (whole.x <= 1 || whole.y <= 1)
        return "its window is laid out in " + std::to_string(whole.x) + " x " + std::to_string(whole.y) + " pixels";
    for (wxWindow* w = window; w && w != top; w = w->GetParent()) {
        if (!w->GetHandle()) continue;
        const wxSize given = w->GetSize(), allocated = native.allocated(w);
        if (given != allocated)
            return wxString(w->GetClassInfo()->GetClassName()).utf8_string() + " \"" + w->GetName().utf8_string() +
                   "\" is " + std::to_string(given.x) + " x " + std::to_string(given.y) + " for the program, " +
                   std::to_string(allocated.x) + " x " + std::to_string(allocated.y) + " for the toolkit";
    }
    return "";
}

}  // namespace

bool awaitLaidOut(wxWindow* window, std::chrono::milliseconds timeout) {
    if (!window) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          deadline - std::chrono::steady_clock::now()));
    };
    // Laid out, and still so once what that layout posted is handled.
    while (pumpUntil([&] { return notLaidOut(window).empty(); }, left())) {
        settle(std::min(left(), std::chrono::milliseconds(2000)));
        if (notLaidOut(window).empty()) return true;
        if (std::chrono::steady_clock::now() > deadline) break;
    }
    std::cerr << "waited " << timeout.count() << " ms for " << window->GetName() << " to be laid out: " << notLaidOut(window)
              << "\n";
    return false;
}

wxPoint cellOnScreen(wxListCtrl* list, long row, int column) {
    awaitLaidOut(list);
    wxRect cell;
    EXPECT_TRUE(list->GetSubItemRect(row, column, cell)) << "row " << row << " column " << column;
    return list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
}

wxPoint nodeOnScreen(wxTreeCtrl* tree, const wxTreeItemId& node) {
    awaitLaidOut(tree);
    tree->EnsureVisible(node);
    settle(kLetItBeHandled);
    wxRect rect;
    tree->GetBoundingRect(node, rect, true);
    return tree->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

wxPoint centreOf(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

bool activate(wxWindow* window) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    if (!top) return false;
    // Raised again every few seconds: a window manager busy framing another window may pass
    // over one request.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!top->IsActive() && std::chrono::steady_clock::now() < deadline) {
        top->Raise();
        pumpUntil([&] { return top->IsActive(); }, 2s);
    }
    return top->IsActive();
}

bool movePointerTo(const wxPoint& screen) {
    // A point on no display is never reached: said at once.
    if (wxDisplay::GetFromPoint(screen) == wxNOT_FOUND) {
        std::cerr << "the pointer cannot reach (" << screen.x << ", " << screen.y << "): it is on no display\n";
        return false;
    }
    wxUIActionSimulator sim;
    // A pointer already standing there would move nothing: it steps aside first, as a hand would,
    // so that the window under it sees the motion.
    if (wxGetMousePosition() == screen) {
        // (Towards the screen's inside: a point past its last pixel is never reached.)
        const wxPoint aside = screen + (wxDisplay::GetFromPoint(screen + wxPoint(1, 1)) == wxNOT_FOUND ? wxPoint(-1, -1) : wxPoint(1, 1));
        sim.MouseMove(aside);
        pumpUntil([&] { return wxGetMousePosition() == aside; });
    }
    // Moved again when it is not there after a few seconds. (Where the pointer is comes from
    // the X server at once, whatever the program is busy with: a point it never reaches, such
    // as one a window manager keeps the pointer from, is given up after three tries.)
    for (int attempt = 0; attempt < 3; ++attempt) {
        sim.MouseMove(screen);
        if (pumpUntil([&] { return wxGetMousePosition() == screen; }, 3s)) {
            // The toolkit's own motion handling (hover, enter and leave) before anything else.
            settle(kLetItBeHandled);
            return true;
        }
    }
    std::cerr << "the pointer did not reach (" << screen.x << ", " << screen.y << ")\n";
    return false;
}

namespace {

// Counts the left-button presses and releases any window of the program receives.
class ButtonWatch : public wxEventFilter {
public:
    ButtonWatch() { wxEvtHandler::AddFilter(this); }
    ~ButtonWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
            ++downs;
            downAt = std::chrono::steady_clock::now();
        } else if (type == wxEVT_LEFT_UP) {
            ++ups;
        }
        return Event_Skip;
    }
    int downs = 0;
    int ups = 0;
    std::chrono::steady_clock::time_point downAt;
};

}  // namespace

void clickAt(const wxPoint& screen) {
    if (wxWindow* under = wxFindWindowAtPoint(screen)) awaitLaidOut(under);
    movePointerTo(screen);
    ButtonWatch watch;
    wxUIActionSimulator sim;
    sim.MouseClick();
    // Inside a modal dialog's loop (a hand's step) the click's effect belongs to that loop: a
    // loop pumped here would be nested in it, and a click that ends the dialog would end this
    // loop instead, leaving the dialog's own running for ever.
    if (modalDialog<wxDialog>()) return;
    // A press that opens a window of its own (a popup, a modal dialog) may leave the release
    // to that window or the toolkit: the press alone then counts, a moment after it. A click on
    // a widget the toolkit handles itself (a check box, a scrollbar) reaches no window of the
    // program at all: this wait only tells of it, the caller checks what the click did.
    const bool received = pumpUntil(
        [&] { return watch.ups > 0 || (watch.downs > 0 && std::chrono::steady_clock::now() - watch.downAt > 300ms); },
        5s);
    if (!received)
        std::cerr << "no window received the click at (" << screen.x << ", " << screen.y << ")\n";
    settle(kLetItBeHandled);
}

bool clickAt(const wxPoint& screen, const std::function<bool()>& landed, const std::string& what, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        clickAt(screen);
        if (pumpUntil(landed, tryWait(attempt, tries))) return true;
    }
    ADD_FAILURE() << "after " << tries << " clicks at (" << screen.x << ", " << screen.y << "): " << what;
    return false;
}

bool clickOn(wxWindow* target, const std::function<bool()>& landed, const std::string& what, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        awaitLaidOut(target);
        const wxPoint at = centreOf(target);
        clickAt(at);
        if (pumpUntil(landed, tryWait(attempt, tries))) return true;
        std::cerr << "a click at (" << at.x << ", " << at.y << ") did not do it yet: " << what << "\n";
    }
    ADD_FAILURE() << "after " << tries << " clicks on " << target->GetName() << ": " << what;
    return false;
}

std::string whereTheKeysAre() {
    std::string out;
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
        if (!out.empty()) out += " in ";
        out += wxString(w->GetClassInfo()->GetClassName()).utf8_string();
        if (w->IsTopLevel()) break;
    }
    return out.empty() ? "nowhere" : out;
}

bool pressKeyUntil(wxWindow* window, int key, int modifiers, const std::function<bool()>& landed,
                   const std::string& what, int tries) {
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!activate(window)) continue;
        settle(kLetItBeHandled);
        sim.Char(key, modifiers);
        if (pumpUntil(landed, tryWait(attempt, tries))) return true;
    }
    ADD_FAILURE() << "after " << tries << " presses of key " << key << ": " << what;
    return false;
}

bool typeInto(wxTextCtrl* field, const std::string& text) {
    const wxString wanted = wxString::FromUTF8(text);
    wxUIActionSimulator sim;
    constexpr int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!activate(field)) continue;
        if (!field->HasFocus()) {
            field->SetFocus();
            if (!pumpUntil([&] { return field->HasFocus(); }, tryWait(attempt, tries))) continue;
        }
        field->SelectAll();
        settle(kLetItBeHandled);
        if (wanted.empty())
            sim.Char(WXK_BACK);
        else
            sim.Text(text.c_str());
        if (pumpUntil([&] { return field->GetValue() == wanted; }, tryWait(attempt, tries))) {
            settle(kLetItBeHandled);
            return true;
        }
    }
    ADD_FAILURE() << "the field " << field->GetName() << " shows \"" << field->GetValue() << "\" instead of \""
                  << text << "\" after typing it three times";
    return false;
}

namespace {

// What the program receives of the pointer besides right presses and menu requests.
class PointerWatch : public wxEventFilter {
public:
    PointerWatch() { wxEvtHandler::AddFilter(this); }
    ~PointerWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_RIGHT_DOWN) ++rightPresses;
        else if (type == wxEVT_CONTEXT_MENU) ++menuRequests;
        else if (type == wxEVT_MOTION) others += 'm';
        else if (type == wxEVT_ENTER_WINDOW) others += 'e';
        else if (type == wxEVT_LEAVE_WINDOW) others += 'l';
        else if (event.IsKindOf(wxCLASSINFO(wxMouseEvent))) others += '?';
        return Event_Skip;
    }
    int rightPresses = 0, menuRequests = 0;
    std::string others;
};

}  // namespace

bool rightClickUntil(const wxPoint& screen, const std::function<bool()>& opened) {
    PointerWatch watch;
    wxUIActionSimulator sim;
    constexpr int tries = 3;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (wxWindow* under = wxFindWindowAtPoint(screen)) awaitLaidOut(under);
        movePointerTo(screen);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        if (pumpUntil(opened, tryWait(attempt, tries, 8s))) return true;
    }
    wxPoint pointer;
    wxWindow* under = wxFindWindowAtPointer(pointer);
    std::cerr << "no menu opened at (" << screen.x << ", " << screen.y << "); the pointer is at (" << pointer.x << ", "
              << pointer.y << ") over " << wxString(under ? under->GetClassInfo()->GetClassName() : L"nothing")
              << "; the program had " << watch.rightPresses << " right presses, " << watch.menuRequests
              << " menu requests and these other pointer events: " << watch.others << "\n";
    return false;
}

bool pressAndCarry(const wxPoint& start, const wxPoint& end, const std::function<bool()>& seen) {
    wxUIActionSimulator sim;
    // Each step of the hand waited for until the display has it (the pointer there, the button
    // down) and the program has handled what came of it.
    const auto moveTo = [&](const wxPoint& at) {
        sim.MouseMove(at);
        pumpUntil([&] { return wxGetMousePosition() == at; });
        settle(kLetItBeHandled);
    };
    moveTo(start);
    sim.MouseDown();
    pumpUntil([] { return wxGetMouseState().LeftIsDown(); });
    settle(kLetItBeHandled);
    bool held = false;
    for (int step = 1; step <= 12; ++step) {
        moveTo(start + (end - start) * step / 12);
        held = held || seen();
    }
    // A busy machine hands the program fewer movements than the hand made (the toolkit merges
    // those that queue up): over the target the hand moves a pixel to and fro until the drag
    // shows, and only then lets go.
    const auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
    for (int wiggle = 1; !held && std::chrono::steady_clock::now() < giveUp; ++wiggle) {
        moveTo(end + wxPoint(wiggle % 2, 0));
        held = seen();
    }
    sim.MouseUp();
    return held;
}

namespace {

// Counts the change events a choice sends the program, with the entry each one named.
class ChoiceWatch : public wxEventFilter {
public:
    explicit ChoiceWatch(wxChoice* choice) : choice_(choice) { wxEvtHandler::AddFilter(this); }
    ~ChoiceWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_CHOICE && event.GetEventObject() == choice_)
            named.push_back(static_cast<wxCommandEvent&>(event).GetSelection());
        return Event_Skip;
    }
    std::vector<int> named;

private:
    wxChoice* choice_;
};

// The choice's list as the native toolkit pops it up: a menu attached to the choice's own
// widget, whose selected entry follows the keys while it is open. Its functions are looked up
// by name in the toolkit already loaded in this process.
class ChoicePopup {
public:
    explicit ChoicePopup(wxChoice* choice) : widget_(choice->GetHandle()) {
        native::load(objectGet_, "g_object_get");
        native::load(menusOf_, "gtk_menu_get_for_attach_widget");
        native::load(selected_, "gtk_menu_shell_get_selected_item");
        native::load(children_, "gtk_container_get_children");
        native::load(freeList_, "g_list_free");
    }
    bool available() const { return widget_ && objectGet_ && menusOf_ && selected_ && children_ && freeList_; }
    bool shown() const {
        int shown = 0;
        objectGet_(widget_, "popup-shown", &shown, nullptr);
        return shown != 0;
    }
    // The entry the open list has selected (-1 for none).
    int selected() const {
        native::List* menus = menusOf_(widget_);
        if (!menus) return -1;
        void* menu = menus->data;
        void* item = selected_(menu);
        if (!item) return -1;
        native::List* all = children_(menu);
        int index = 0;
        int found = -1;
        for (native::List* at = all; at; at = at->next, ++index)
            if (at->data == item) found = index;
        freeList_(all);
        return found;
    }

private:
    void* widget_;
    void (*objectGet_)(void*, const char*, ...) = nullptr;
    native::List* (*menusOf_)(void*) = nullptr;
    void* (*selected_)(void*) = nullptr;
    native::List* (*children_)(void*) = nullptr;
    void (*freeList_)(native::List*) = nullptr;
};

}  // namespace

bool chooseWithKeys(wxChoice* choice, const wxString& name) {
    const int target = choice->FindString(name);
    if (target == wxNOT_FOUND) {
        ADD_FAILURE() << "the choice has no entry \"" << name << "\"";
        return false;
    }
    if (choice->GetSelection() == target) return true;
    ChoicePopup popup(choice);
    if (!popup.available()) {
        ADD_FAILURE() << "the native toolkit's functions for the choice's list were not found";
        return false;
    }
    // The program may answer the change by showing another entry again (a switch that failed):
    // what counts is the change event that named the entry.
    ChoiceWatch watch(choice);
    const auto chosen = [&] { return std::find(watch.named.begin(), watch.named.end(), target) != watch.named.end(); };
    wxUIActionSimulator keys;
    std::string trouble = "the choice never took the focus";
    // Each step's wait is short: a key lost on the way starts a new round. Rounds go on until
    // the entry is chosen, three at least and then until the wait's limit.
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    int round = 0;
    for (; !chosen() && (round < 3 || std::chrono::steady_clock::now() < deadline); ++round) {
        if (popup.shown()) {
            // A list left open by the last round is closed first.
            keys.Char(WXK_ESCAPE);
            pumpUntil([&] { return !popup.shown(); }, 3s);
        }
        if (!activate(choice) || !choice->IsEnabled()) {
            pumpUntil([&] { return choice->IsEnabled(); }, 5s);
            continue;
        }
        if (!choice->HasFocus()) {
            choice->SetFocus();
            if (!pumpUntil([&] { return choice->HasFocus(); }, 3s)) continue;
        }
        settle(kLetItBeHandled);
        // The list opened as a player does from the keyboard (Alt and the down arrow): the
        // choice sends nothing while the player moves through it, and one change on Return.
        keys.Char(WXK_DOWN, wxMOD_ALT);
        if (!pumpUntil([&] { return popup.shown() && popup.selected() >= 0; }, 3s)) {
            trouble = "the choice's list did not open on Alt+Down";
            continue;
        }
        // One key at a time, each waited for until the list's selection moved.
        bool lost = false;
        while (!lost && popup.selected() != target) {
            const int before = popup.selected();
            keys.Char(target > before ? WXK_DOWN : WXK_UP);
            lost = !pumpUntil([&] { return popup.selected() != before; }, 3s);
        }
        if (lost) {
            trouble = "the list's selection stopped at entry " + std::to_string(popup.selected());
            continue;
        }
        keys.Char(WXK_RETURN);
        if (!pumpUntil([&] { return chosen() && !popup.shown(); }, 5s)) {
            trouble = "Return in the list sent no change of the choice to the program";
            continue;
        }
    }
    if (popup.shown()) {
        keys.Char(WXK_ESCAPE);
        pumpUntil([&] { return !popup.shown(); });
    }
    settle(kLetItBeHandled);
    if (chosen()) return true;
    ADD_FAILURE() << "the choice shows \"" << choice->GetStringSelection() << "\" instead of \"" << name
                  << "\" after choosing it with the keys " << round << " times: " << trouble;
    return false;
}

void saveScreenshot(wxWindow* window, const std::filesystem::path& path) {
    // In front for the picture; not necessarily active (where the focus follows the pointer, a
    // window the pointer was moved off does not take it).
    if (wxWindow* top = wxGetTopLevelParent(window)) top->Raise();
    settle(kLetItBeHandled);
    window->Update();
    wxClientDC source(window);
    wxSize size = window->GetClientSize();
    wxBitmap shot(size);
    {
        wxMemoryDC target(shot);
        target.Blit(0, 0, size.GetWidth(), size.GetHeight(), &source, 0, 0);
    }
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::cerr << "screenshot: " << path.string() << "\n";
}

}  // namespace altrix::test
