#include "tests/gui/mainWindowFixture.h"

#include "tests/gui/modalHand.h"

#include "gui/altrixApp.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

using namespace std::chrono_literals;

namespace altrix::test {

void MainWindowFixture::SetUp() {
    if (gameData_ == GameData::Real && !realGameDatabase())
        GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    auto& session = guiSession(gameData_);
    frame = gui::openMainWindow(session.options);
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }, 20s))
        << "the main window never showed";
    // The player starts with the main window in front and the keys in it.
    EXPECT_TRUE(activate(frame)) << "the main window never became the active window";
    // What it posted while starting (the first FitChanged, layouts) is handled before the test
    // looks at anything.
    EXPECT_TRUE(settle(20s)) << "the main window never came to rest after starting";
}

void MainWindowFixture::TearDown() {
    if (gui::MainFrame::getInstanceIfAny()) {
        frame->Close(true);
        EXPECT_TRUE(pumpUntil([] { return gui::MainFrame::getInstanceIfAny() == nullptr; }, 20s))
            << "the main window did not close";
    }
    settle();
    gui::ErrorHandler::SetParent(nullptr);
    if (gameData_ == GameData::Real && realGameDatabase()) guiSession(GameData::Empty);
}

wxPoint cellOnScreen(wxListCtrl* list, long row, int column) {
    wxRect cell;
    EXPECT_TRUE(list->GetSubItemRect(row, column, cell)) << "row " << row << " column " << column;
    return list->ClientToScreen(wxPoint(cell.x + cell.width / 2, cell.y + cell.height / 2));
}

wxPoint nodeOnScreen(wxTreeCtrl* tree, const wxTreeItemId& node) {
    tree->EnsureVisible(node);
    settle(5s);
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
    for (int attempt = 0; attempt < 5 && !top->IsActive(); ++attempt) {
        top->Raise();
        pumpUntil([&] { return top->IsActive(); }, 2s);
    }
    return top->IsActive();
}

bool movePointerTo(const wxPoint& screen) {
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 3; ++attempt) {
        sim.MouseMove(screen);
        if (pumpUntil([&] { return wxGetMousePosition() == screen; }, 3s)) {
            // The toolkit's own motion handling (hover, enter and leave) before anything else.
            settle(2s);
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
    movePointerTo(screen);
    ButtonWatch watch;
    wxUIActionSimulator sim;
    sim.MouseClick();
    // Inside a modal dialog's loop (a hand's step) the click's effect belongs to that loop: a
    // loop pumped here would be nested in it, and a click that ends the dialog would end this
    // loop instead, leaving the dialog's own running for ever.
    if (modalDialog<wxDialog>()) return;
    // A press that opens a window of its own (a popup, a modal dialog) may leave the release
    // to that window or the toolkit: the press alone then counts, a moment after it.
    const bool received = pumpUntil(
        [&] { return watch.ups > 0 || (watch.downs > 0 && std::chrono::steady_clock::now() - watch.downAt > 300ms); },
        5s);
    if (!received)
        std::cerr << "no window received the click at (" << screen.x << ", " << screen.y << ")\n";
    settle(5s);
}

bool clickAt(const wxPoint& screen, const std::function<bool()>& landed, const std::string& what, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        clickAt(screen);
        if (pumpUntil(landed, 5s)) return true;
    }
    ADD_FAILURE() << "after " << tries << " clicks at (" << screen.x << ", " << screen.y << "): " << what;
    return false;
}

bool pressKeyUntil(wxWindow* window, int key, int modifiers, const std::function<bool()>& landed,
                   const std::string& what, int tries) {
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (!activate(window)) continue;
        settle(2s);
        sim.Char(key, modifiers);
        if (pumpUntil(landed, 5s)) return true;
    }
    ADD_FAILURE() << "after " << tries << " presses of key " << key << ": " << what;
    return false;
}

bool typeInto(wxTextCtrl* field, const std::string& text) {
    const wxString wanted = wxString::FromUTF8(text);
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!activate(field)) continue;
        if (!field->HasFocus()) {
            field->SetFocus();
            if (!pumpUntil([&] { return field->HasFocus(); }, 3s)) continue;
        }
        field->SelectAll();
        settle(2s);
        if (wanted.empty())
            sim.Char(WXK_BACK);
        else
            sim.Text(text.c_str());
        if (pumpUntil([&] { return field->GetValue() == wanted; }, 5s)) {
            settle(2s);
            return true;
        }
    }
    ADD_FAILURE() << "the field " << field->GetName() << " shows \"" << field->GetValue() << "\" instead of \""
                  << text << "\" after typing it three times";
    return false;
}

bool pressAndCarry(const wxPoint& start, const wxPoint& end, const std::function<bool()>& seen) {
    wxUIActionSimulator sim;
    sim.MouseMove(start);
    pumpFor(80ms);
    sim.MouseDown();
    pumpFor(80ms);
    bool held = false;
    for (int step = 1; step <= 12; ++step) {
        sim.MouseMove(start + (end - start) * step / 12);
        pumpFor(40ms);
        held = held || seen();
    }
    sim.MouseUp();
    return held;
}

bool chooseWithKeys(wxChoice* choice, const wxString& name) {
    const int target = choice->FindString(name);
    if (target == wxNOT_FOUND) {
        ADD_FAILURE() << "the choice has no entry \"" << name << "\"";
        return false;
    }
    wxUIActionSimulator keys;
    for (int round = 0; round < 3 && choice->GetSelection() != target; ++round) {
        if (!activate(choice)) continue;
        if (!choice->HasFocus()) {
            choice->SetFocus();
            if (!pumpUntil([&] { return choice->HasFocus(); }, 3s)) continue;
        }
        settle(2s);
        // One key at a time, each waited for until the selection moved.
        while (choice->GetSelection() != target) {
            const int before = choice->GetSelection();
            keys.Char(target > before ? WXK_DOWN : WXK_UP);
            if (!pumpUntil([&] { return choice->GetSelection() != before; }, 3s)) break;
        }
    }
    settle(2s);
    if (choice->GetSelection() == target) return true;
    ADD_FAILURE() << "the choice shows \"" << choice->GetStringSelection() << "\" instead of \"" << name
                  << "\" after choosing it with the keys";
    return false;
}

void saveScreenshot(wxWindow* window, const std::filesystem::path& path) {
    activate(window);
    settle(5s);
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
