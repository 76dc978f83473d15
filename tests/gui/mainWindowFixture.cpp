#include "tests/gui/mainWindowFixture.h"

#include "gui/altrixApp.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <iostream>

using namespace std::chrono_literals;

namespace altrix::test {

void MainWindowFixture::SetUp() {
    if (gameData_ == GameData::Real && !realGameDatabase())
        GTEST_SKIP() << "No real game database in the build folder: copy eve.db into it";
    auto& session = guiSession(gameData_);
    frame = gui::openMainWindow(session.options);
    ASSERT_TRUE(pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));
    pumpFor(100ms);
}

void MainWindowFixture::TearDown() {
    if (gui::MainFrame::getInstanceIfAny()) {
        frame->Close(true);
        pumpUntil([] { return gui::MainFrame::getInstanceIfAny() == nullptr; });
    }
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
    pumpFor(50ms);
    wxRect rect;
    tree->GetBoundingRect(node, rect, true);
    return tree->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

wxPoint centreOf(wxWindow* window) {
    const wxRect rect = window->GetScreenRect();
    return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

void clickAt(const wxPoint& screen) {
    wxUIActionSimulator sim;
    sim.MouseMove(screen);
    pumpFor(50ms);
    sim.MouseClick();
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

void chooseWithKeys(wxChoice* choice, const wxString& name) {
    choice->SetFocus();
    pumpFor(100ms);
    const int steps = choice->FindString(name) - choice->GetSelection();
    wxUIActionSimulator keys;
    for (int i = 0; i < std::abs(steps); ++i) keys.Char(steps > 0 ? WXK_DOWN : WXK_UP);
}

void saveScreenshot(wxWindow* window, const std::filesystem::path& path) {
    wxGetTopLevelParent(window)->Raise();
    pumpFor(300ms);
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
