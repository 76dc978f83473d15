// The menu bar and the window's keys under a virtual X server, pressed as a player would.
#include "gui/additionsPane.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/chromeTabs.h"
#include "gui/graphOpener.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/utils/clipboard.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/logCapture.h"

#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <filesystem>
#include <iostream>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class MenuBarWindow : public test::MainWindowFixture {
protected:
    wxUIActionSimulator sim;

    void press(int key, int modifiers) {
        frame->Raise();
        test::pumpFor(50ms);
        sim.Char(key, modifiers);
        test::pumpFor(100ms);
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
    for (int id : {bar->graphFrameId, static_cast<int>(wxID_PREFERENCES)}) {
        ASSERT_NE(bar->FindItem(id), nullptr) << id;
        EXPECT_FALSE(bar->IsEnabled(id)) << bar->GetLabel(id) << ": its window comes later";
        // Its keys do nothing and break nothing.
    }
    EXPECT_TRUE(bar->IsEnabled(bar->characterEditorId)) << "the character editor is there";
    for (int id : {bar->damagePatternEditorId, bar->targetProfileEditorId, bar->implantSetEditorId, bar->exportHtmlId,
                   bar->eveFittingsId, bar->exportToEveId, bar->ssoLoginId})
        EXPECT_TRUE(bar->IsEnabled(id)) << bar->GetLabel(id);
    press('g', wxMOD_CONTROL | wxMOD_ALT);
    press('p', wxMOD_CONTROL);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(bar->IsEnabled(bar->wikiId));
    EXPECT_TRUE(bar->IsEnabled(frame->addPageId));
    EXPECT_EQ(bar->GetLabel(bar->toggleIgnoreRestrictionID), "Disable Fitting Re&strictions");
}

TEST_F(MenuBarWindow, KeysSwitchBrowsersAndAdditionPages) {
    const auto before = frame->notebookBrowsers->GetSelection();
    press(WXK_SPACE, wxMOD_CONTROL);
    EXPECT_NE(frame->notebookBrowsers->GetSelection(), before);
    press(WXK_SPACE, wxMOD_CONTROL);
    EXPECT_EQ(frame->notebookBrowsers->GetSelection(), before) << "Ctrl+Space twice returns";

    ChromeNotebook* pages = frame->additionsPane->notebook;
    press('8', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return pages->GetSelection() == std::optional<int>(7); }));
    EXPECT_EQ(frame->additionsPane->getName(7), "Notes");
    press('1', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return pages->GetSelection() == std::optional<int>(0); }));

    // Ctrl+T adds a tab; Ctrl+Page Up goes back to the first; Ctrl+W closes the selected one.
    MultiSwitch* tabs = frame->fitMultiSwitch;
    press('t', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return tabs->GetPageCount() == 2; }));
    EXPECT_EQ(tabs->GetSelection(), std::optional<int>(1));
    press(WXK_PAGEUP, wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetSelection() == std::optional<int>(0); }));
    press('w', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetPageCount() == 1; }));
}

// Copy, select all, paste and undo typed into the market's search field act on the field's
// text, not on the fit or the window.
TEST_F(MenuBarWindow, AFocusedTextFieldKeepsItsEditingKeys) {
    frame->notebookBrowsers->SetSelection(0);
    wxTextCtrl* field = frame->marketBrowser->search->EditBox;
    ASSERT_NE(field, nullptr);
    frame->Raise();
    field->SetFocus();
    test::pumpFor(100ms);
    ASSERT_EQ(wxWindow::FindFocus(), field);
    field->ChangeValue("");
    sim.Text("shield");
    ASSERT_TRUE(test::pumpUntil([&] { return field->GetValue() == "shield"; })) << field->GetValue();

    toClipboard("before");
    sim.Char('a', wxMOD_CONTROL);
    test::pumpFor(100ms);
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
    frame->Raise();
    test::pumpFor(200ms);
    // Point at the menu's title on the bar and click it.
    wxRect barRect = frame->menuBar->GetScreenRect();
    if (barRect.IsEmpty()) barRect = wxRect(frame->ClientToScreen(wxPoint(0, -24)), wxSize(400, 24));
    sim.MouseMove(barRect.GetLeftTop() + wxPoint(50, barRect.GetHeight() / 2));
    test::pumpFor(100ms);
    sim.MouseClick();
    test::pumpFor(500ms);
    const wxRect area = frame->GetScreenRect();
    wxScreenDC screen;
    wxBitmap shot(area.GetSize());
    {
        wxMemoryDC target(shot);
        target.Blit(0, 0, area.GetWidth(), area.GetHeight(), &screen, area.x, area.y);
    }
    const std::filesystem::path path = std::filesystem::current_path() / "menuBar.png";
    ASSERT_TRUE(shot.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    std::cerr << "screenshot: " << path.string() << "\n";
    sim.Char(WXK_ESCAPE);
    test::pumpFor(200ms);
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
