// The main window, its notebooks, the error window and the tool windows under a virtual X
// server, driven as a user would (wxUIActionSimulator) or through their operations.
#include "gui/altrixApp.h"
#include "gui/bitmapLoader.h"
#include "gui/chromeTabs.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/multiSwitch.h"
#include "gui/noticeDialog.h"
#include "gui/togglePanel.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/support/logCapture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// Records the tab events of a notebook in order.
struct EventLog {
    std::vector<std::string> events;
    void attach(ChromeNotebook* notebook) {
        notebook->Bind(EVT_NOTEBOOK_PAGE_CLOSING, [this](PageClosing& e) {
            events.push_back("closing " + std::to_string(e.GetSelection()));
            e.Skip();
        });
        notebook->Bind(EVT_NOTEBOOK_PAGE_CLOSED, [this](PageClosed& e) {
            events.push_back("closed " + std::to_string(e.index));
            e.Skip();
        });
        notebook->Bind(EVT_NOTEBOOK_PAGE_CHANGED, [this](PageChanged& e) {
            events.push_back("changed " + std::to_string(e.GetOldSelection()) + " " + std::to_string(e.GetSelection()));
            e.Skip();
        });
    }
};

// A main window for one test, closed and gone at its end.
class MainWindowTest : public test::MainWindowFixture {
protected:
    // Outlives the window's last events, which arrive while the window closes.
    EventLog log;
};

TEST_F(MainWindowTest, FirstStartOpensTheDefaultWindowWithOneBlankTab) {
    // A window manager may add or trim a few pixels for its frame once it has placed the window.
    EXPECT_NEAR(frame->GetSize().GetWidth(), 1000, 8);
    EXPECT_NEAR(frame->GetSize().GetHeight(), 700, 8);
    EXPECT_EQ(frame->GetMinSize(), wxSize(1000, 700));
    ASSERT_EQ(frame->fitMultiSwitch->GetPageCount(), 1);
    EXPECT_NE(dynamic_cast<BlankPage*>(frame->fitMultiSwitch->GetPage(0)), nullptr);
    EXPECT_EQ(frame->fitMultiSwitch->tabs_container->tabs[0]->text(), "Empty Tab");
    EXPECT_EQ(frame->getActiveFit(), std::nullopt);
    EXPECT_EQ(frame->notebookBrowsers->GetSelection(), 1);
    EXPECT_EQ(frame->notebookBrowsers->GetPageCount(), 2);
    EXPECT_EQ(frame->browser_fitting_split->GetSashPosition(), 300);
    int additions = frame->fitting_additions_split->GetSize().GetHeight() - frame->fitting_additions_split->GetSashPosition();
    EXPECT_NEAR(additions, 200, frame->fitting_additions_split->GetSashSize() + 1);
    // Menus: six, with the fit items off while a blank tab is shown.
    auto* bar = frame->menuBar;
    ASSERT_EQ(bar->GetMenuCount(), 6u);
    EXPECT_EQ(bar->GetMenuLabelText(1), "Fit");
    test::settle();
    EXPECT_FALSE(bar->IsEnabled(bar->copyDirectEftId));
    EXPECT_FALSE(bar->IsEnabled(wxID_SAVEAS));
    EXPECT_TRUE(bar->IsEnabled(bar->optimizeFitPrice)) << "the price optimisation looks for a fit itself";
    EXPECT_FALSE(bar->IsEnabled(wxID_UNDO));
}

TEST_F(MainWindowTest, ClosingTheMiddleOfThreeTabsGivesTheEventsInOrder) {
    MultiSwitch* tabs = frame->fitMultiSwitch;
    tabs->AddPage();
    tabs->AddPage();
    tabs->SetSelection(1);
    test::settle();
    ASSERT_EQ(tabs->GetPageCount(), 3);
    wxWindow* third = tabs->GetPage(2);
    log.attach(tabs);

    // Click the close button of the middle tab as a user would (on its left half: its right
    // half lies over the right neighbour's tab, which a press there selects first).
    TabRenderer* middle = tabs->tabs_container->tabs[1].get();
    wxRect close = middle->GetCloseButtonRegion();
    wxPoint at = tabs->tabs_container->ClientToScreen(middle->GetPosition() + close.GetPosition() +
                                                       wxPoint(close.GetWidth() / 4, close.GetHeight() / 2));
    wxUIActionSimulator sim;
    test::movePointerTo(at);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return log.events.size() >= 4; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"closing 1", "changed -1 1", "closed 1", "changed -1 1"}));
    EXPECT_EQ(tabs->GetPageCount(), 2);
    EXPECT_EQ(tabs->GetSelection(), 1);
    EXPECT_EQ(tabs->GetPage(1), third);
}

TEST_F(MainWindowTest, NotebookOperations) {
    MultiSwitch* tabs = frame->fitMultiSwitch;
    tabs->AddPage();
    tabs->AddPage();
    log.attach(tabs);
    // Next on the last tab wraps and announces the change twice.
    tabs->NextPage();
    test::pumpUntil([&] { return log.events.size() >= 2; });
    test::settle();
    EXPECT_EQ(tabs->GetSelection(), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"changed 2 0", "changed 2 0"}));

    // A vetoed close keeps the tab.
    tabs->Bind(EVT_NOTEBOOK_PAGE_CLOSING, [](PageClosing& e) { e.Veto(); });
    TabRenderer* first = tabs->tabs_container->tabs[0].get();
    wxPoint c = first->GetPosition() + first->GetCloseButtonRegion().GetPosition() + wxPoint(2, 2);
    tabs->tabs_container->CheckTabClose(first, c.x, c.y);
    EXPECT_EQ(tabs->GetPageCount(), 3);

    // Disabling the shown tab moves to the first enabled other tab.
    tabs->DisablePage(tabs->GetPage(0), true);
    EXPECT_EQ(tabs->GetSelection(), 1);

    // Closing all tabs leaves one blank tab.
    frame->CloseAllPages();
    EXPECT_EQ(tabs->GetPageCount(), 1);
    EXPECT_NE(dynamic_cast<BlankPage*>(tabs->GetPage(0)), nullptr);
    // The add button adds a blank tab at the end and selects it.
    wxPoint add = tabs->tabs_container->add_button.GetPosition() + wxPoint(4, 4);
    EXPECT_TRUE(tabs->tabs_container->CheckAddButton(add.x, add.y));
    EXPECT_EQ(tabs->GetPageCount(), 2);
    EXPECT_EQ(tabs->GetSelection(), 1);
}

TEST_F(MainWindowTest, ExceptionsReachTheErrorWindowAndTheProgramKeepsRunning) {
    int failMenu = wxWindow::NewControlId();
    frame->Bind(wxEVT_MENU, [](wxCommandEvent&) -> void { throw std::runtime_error("from a menu handler"); }, failMenu);
    static const wxEventTypeTag<wxThreadEvent> boom(wxNewEventType());
    frame->Bind(boom, [](wxThreadEvent&) { throw std::logic_error("from a posted event"); });

    // A menu command, as the menu bar sends it.
    wxCommandEvent menu(wxEVT_MENU, failMenu);
    menu.SetEventObject(frame);
    frame->HandleWindowEvent(menu);
    ASSERT_TRUE(test::pumpUntil([] { return ErrorHandler::frame() != nullptr; }));
    ErrorFrame* errors = ErrorHandler::frame();
    EXPECT_EQ(errors->GetParent(), frame);
    std::string text = errors->text();
    EXPECT_EQ(text.rfind("altrix 9.8.7\nEVE Data Version: 1 (", 0), 0u) << text;
    EXPECT_NE(text.find("std::runtime_error: from a menu handler"), std::string::npos);

    // A posted event and a deferred call add their reports to the same window.
    wxPostEvent(frame, wxThreadEvent(boom));
    frame->CallAfter([] { throw std::out_of_range("from a deferred call"); });
    ASSERT_TRUE(test::pumpUntil([&] { return errors->text().find("from a deferred call") != std::string::npos; }));
    text = errors->text();
    EXPECT_NE(text.find("std::logic_error: from a posted event"), std::string::npos);
    std::size_t separators = 0;
    for (auto p = text.find("####################"); p != std::string::npos; p = text.find("####################", p + 1))
        ++separators;
    EXPECT_EQ(separators, 3u);
    EXPECT_EQ(ErrorHandler::frame(), errors);

    // The main window still works.
    frame->fitMultiSwitch->AddPage();
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), 2);

    // Closed, the next failure opens a new window with the header again.
    errors->Close(true);
    test::pumpUntil([] { return ErrorHandler::frame() == nullptr; });
    frame->HandleWindowEvent(menu);
    ASSERT_TRUE(test::pumpUntil([] { return ErrorHandler::frame() != nullptr; }));
    EXPECT_NE(ErrorHandler::frame(), nullptr);
    text = ErrorHandler::frame()->text();
    EXPECT_EQ(text.rfind("altrix 9.8.7", 0), 0u);
    EXPECT_EQ(text.find("from a posted event"), std::string::npos);
    ErrorHandler::frame()->Close(true);
}

// The error window closes with its button and with Escape, as a player closes it.
TEST_F(MainWindowTest, TheErrorWindowClosesWithItsButtonAndWithEscape) {
    int failMenu = wxWindow::NewControlId();
    frame->Bind(wxEVT_MENU, [](wxCommandEvent&) -> void { throw std::runtime_error("from a menu handler"); }, failMenu);
    wxCommandEvent menu(wxEVT_MENU, failMenu);
    menu.SetEventObject(frame);

    frame->HandleWindowEvent(menu);
    ASSERT_TRUE(test::pumpUntil([] { return ErrorHandler::frame() != nullptr && ErrorHandler::frame()->IsShownOnScreen(); }));
    ErrorFrame* errors = ErrorHandler::frame();
    ASSERT_TRUE(errors->closeButton);
    EXPECT_TRUE(errors->closeButton->IsShownOnScreen());
    EXPECT_EQ(errors->closeButton->GetLabel(), "Close");
    ASSERT_TRUE(test::activate(errors));
    test::clickOn(errors->closeButton, [] { return ErrorHandler::frame() == nullptr; }, "the Close button left the error window open");

    frame->HandleWindowEvent(menu);
    ASSERT_TRUE(test::pumpUntil([] { return ErrorHandler::frame() != nullptr && ErrorHandler::frame()->IsShownOnScreen(); }));
    test::pressKeyUntil(ErrorHandler::frame(), WXK_ESCAPE, wxMOD_NONE, [] { return ErrorHandler::frame() == nullptr; },
                        "Escape left the error window open");
}

// A toolkit check that fails while the program runs (here in an event handler) is logged with
// its place, and no window comes up for it; the known false alarm is logged as a warning.
TEST_F(MainWindowTest, AToolkitCheckThatFailsIsLoggedAndShowsNoWindow) {
    const wxAssertHandler_t previous = installAssertHandler();
    test::LogCapture log;
    const std::size_t windows = wxTopLevelWindows.GetCount();
    int line = 0;
    frame->CallAfter([&line] {
        line = __LINE__ + 1;
        wxFAIL_MSG("a check that does not hold");
    });
    ASSERT_TRUE(test::pumpUntil([&] { return log.count("Toolkit check failed") == 1; })) << log.text();
    const std::string text = log.text();
    EXPECT_NE(text.find(std::string("mainWindowTest.cpp:") + std::to_string(line)), std::string::npos) << text;
    EXPECT_NE(text.find("a check that does not hold"), std::string::npos) << text;
    EXPECT_NE(text.find("[error]"), std::string::npos) << text;
    test::settle();
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows) << "a window came up for the check";
    EXPECT_EQ(ErrorHandler::frame(), nullptr);

    log.clear();
    logToolkitAssertion("event.cpp", 1, "SearchDynamicEventTable", "nNew != dynamicEvents.size()", "");
    EXPECT_NE(log.text().find("[warning]"), std::string::npos) << log.text();
    wxSetAssertHandler(previous);
}

// A tool window of its own class, counting how many were made.
class CountedTool : public AuxiliaryFrame<CountedTool> {
public:
    CountedTool(wxWindow* parent, const wxString& label) : AuxiliaryFrame<CountedTool>(parent, wxID_ANY, label) { ++made; }
    static inline int made = 0;
};
class OtherTool : public AuxiliaryFrame<OtherTool> {
public:
    explicit OtherTool(wxWindow* parent) : AuxiliaryFrame<OtherTool>(parent) {}
};

TEST_F(MainWindowTest, AToolWindowOpenedTwiceIsOneWindow) {
    CountedTool::made = 0;
    CountedTool* first = CountedTool::openOne(frame, "first");
    CountedTool* second = CountedTool::openOne(frame, "second");
    EXPECT_EQ(first, second);
    EXPECT_EQ(CountedTool::made, 1);
    EXPECT_EQ(first->GetTitle(), "first");
    EXPECT_TRUE(first->HasFlag(wxFRAME_FLOAT_ON_PARENT));
    EXPECT_TRUE(first->HasFlag(wxFRAME_NO_TASKBAR));
    // Another class has its own single window.
    OtherTool* other = OtherTool::openOne(frame);
    EXPECT_NE(static_cast<wxWindow*>(other), static_cast<wxWindow*>(first));
    // Closed, the next open makes a fresh window; a forced reopen replaces the open one.
    first->Close(true);
    CountedTool* third = CountedTool::openOne(frame, "third");
    EXPECT_EQ(CountedTool::made, 2);
    EXPECT_EQ(third->GetTitle(), "third");
    CountedTool* forced = CountedTool::openOne(ForceReopen{}, frame, "forced");
    EXPECT_EQ(CountedTool::made, 3);
    EXPECT_EQ(forced->GetTitle(), "forced");
    test::settle();
    EXPECT_EQ(CountedTool::liveInstance(), forced);
    forced->Close(true);
    other->Close(true);
}

TEST_F(MainWindowTest, GeometryAndOpenFitsAreRecordedOnClose) {
    auto attribs = service::SettingsProvider::getInstance().getSettings("altrixMainWindowAttribs");
    frame->SetSize(40, 30, 1100, 750);
    test::pumpUntil([&] { return frame->GetSize() == wxSize(1100, 750); });
    test::settle();
    frame->Close(true);
    test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
    EXPECT_EQ(attribs->get("wnd_width"), 1100);
    EXPECT_EQ(attribs->get("wnd_height"), 750);
    EXPECT_EQ(attribs->get("wnd_maximized"), false);
    EXPECT_EQ(attribs->get("browser_width"), 300);
    auto open = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits")->get("altrixOpenFits");
    EXPECT_TRUE(open.is_array() && open.empty());  // blank tabs record nothing
    // Put back the defaults for the tests that follow.
    attribs->set("wnd_width", 1000);
    attribs->set("wnd_height", 700);
    attribs->set("wnd_x", 0);
    attribs->set("wnd_y", 0);
}

// The size the player gave the window comes back at the next start, as its place does: the
// first window of the program (its frame's size not known to the toolkit yet) opens at the
// stored size.
TEST(MainWindowStart, OpensAtTheStoredSizeAndPlace) {
    auto& session = test::guiSession();
    auto attribs = service::SettingsProvider::getInstance().getSettings("altrixMainWindowAttribs");
    attribs->set("wnd_x", 120);
    attribs->set("wnd_y", 90);
    attribs->set("wnd_width", 1100);
    attribs->set("wnd_height", 720);
    MainFrame* frame = openMainWindow(session.options);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsShown() && frame->GetSize().GetWidth() > 0; }));
    EXPECT_TRUE(test::activate(frame));
    EXPECT_TRUE(test::settle());
    // What the window manager gave it is what it keeps; a late resize would show here.
    test::pumpUntil([&] { return frame->GetSize() != wxSize(1100, 720); }, 2s);
    EXPECT_EQ(frame->GetSize(), wxSize(1100, 720));
    wxRect client = wxDisplay(0u).GetClientArea();
    EXPECT_EQ(frame->GetPosition(), wxPoint(client.x + 120, client.y + 90));
    frame->Close(true);
    ASSERT_TRUE(test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; }));
    EXPECT_EQ(attribs->get("wnd_width"), 1100);
    EXPECT_EQ(attribs->get("wnd_height"), 720);
    ErrorHandler::SetParent(nullptr);
    attribs->set("wnd_width", 1000);
    attribs->set("wnd_height", 700);
    attribs->set("wnd_x", 0);
    attribs->set("wnd_y", 0);
}

TEST_F(MainWindowTest, ReopeningDropsFitsThatNoLongerLoad) {
    auto prev = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits");
    std::vector<std::pair<int, int>> selected;  // fit, startup
    frame->Close(true);
    test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });

    prev->set("enabled", true);
    prev->set("altrixOpenFits", nlohmann::json::array({4, 5, 6}));
    const auto programLoader = MainFrame::fitLoads;
    MainFrame::fitLoads = [](int id) {
        if (id == 6) throw std::runtime_error("broken fit");
        return id != 5;
    };
    frame = openMainWindow(test::guiSession().options);
    EXPECT_EQ(prev->get("altrixOpenFits"), nlohmann::json::array({4}));
    frame->Bind(FIT_SELECTED, [&](FitSelected& e) {
        selected.emplace_back(*e.fitID, e.startup.value_or(0));
        e.Skip();
    });
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->waitDialog && !selected.empty(); }));
    EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{4, 2}}));

    // Every stored fit failing: one blank tab and an empty list.
    frame->Close(true);
    test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; });
    prev->set("altrixOpenFits", nlohmann::json::array({5, 6}));
    frame = openMainWindow(test::guiSession().options);
    EXPECT_EQ(prev->get("altrixOpenFits"), nlohmann::json::array());
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), 1);
    EXPECT_FALSE(frame->waitDialog);
    MainFrame::fitLoads = programLoader;
    prev->set("enabled", false);
}

TEST_F(MainWindowTest, TogglePanelFoldsAndUnfolds) {
    auto* host = new wxFrame(frame, wxID_ANY, "toggle");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* panel = new TogglePanel(host);
    panel->SetLabel("Header");
    auto* inHeader = new wxButton(panel->GetHeaderPanel(), wxID_ANY, "h");
    panel->InsertItemInHeader(inHeader);
    auto* content = new wxButton(panel->GetContentPanel(), wxID_ANY, "content", wxDefaultPosition, wxSize(120, 80));
    auto* contentSizer = new wxBoxSizer(wxVERTICAL);
    contentSizer->Add(content);
    panel->AddSizer(contentSizer);
    sizer->Add(panel, 0, wxEXPAND);
    host->SetSizerAndFit(sizer);
    host->Show();
    ASSERT_TRUE(test::pumpUntil([&] { return host->IsShownOnScreen(); }));
    test::settle();
    wxSize before = panel->GetContentPanel()->GetSize();
    EXPECT_EQ(panel->header_arrow->GetLabel(), wxString::FromUTF8("▼"));

    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetEventObject(inHeader);
    inHeader->HandleWindowEvent(up);
    test::settle();
    EXPECT_TRUE(panel->IsCollapsed());
    EXPECT_EQ(panel->header_arrow->GetLabel(), wxString::FromUTF8("▶"));
    EXPECT_EQ(panel->GetContentPanel()->GetSize().GetHeight(), 0);

    // A click inside the content does not toggle.
    wxMouseEvent contentUp(wxEVT_LEFT_UP);
    content->HandleWindowEvent(contentUp);
    EXPECT_TRUE(panel->IsCollapsed());

    wxMouseEvent headerUp(wxEVT_LEFT_UP);
    panel->GetHeaderPanel()->HandleWindowEvent(headerUp);
    test::settle();
    EXPECT_TRUE(panel->IsExpanded());
    EXPECT_EQ(panel->GetContentPanel()->GetSize(), before);
    host->Destroy();
}

TEST_F(MainWindowTest, ImagesComeFromTheImageFolderAndUnsafeNamesAreRefused) {
    wxBitmap ship = BitmapLoader::getBitmap("ship_small", "gui");
    ASSERT_TRUE(ship.IsOk());
    EXPECT_EQ(ship.GetWidth(), 16);
    EXPECT_FALSE(BitmapLoader::getBitmap("no_such_picture", "gui").IsOk());
    EXPECT_FALSE(BitmapLoader::getBitmap("../../version", "gui").IsOk());
    EXPECT_FALSE(BitmapLoader::getBitmap("ship_small", "../gui").IsOk());
    EXPECT_EQ(BitmapLoader::getStaticBitmap("", frame, "icons"), nullptr);
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
    frame->fitMultiSwitch->AddPage();
    test::saveScreenshot(frame, std::filesystem::path(ALTRIX_BINARY_DIR) / "mainWindow.png");
}

}  // namespace

// The notice the program shows at start-up (damaged saved data, a save folder it cannot use):
// however long its sentence, and however long one of its words (a save folder named as one
// long word), the dialog fits on the screen and shows the whole text, and Return closes it.
namespace {

std::vector<std::string> noticeWords(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](unsigned char c) { return std::isspace(c) != 0; });
    return text;
}

std::string damagedNotice(const std::string& folder) {
    const std::string file = folder + "/saveddata.db";
    return "Your saved data (" + file +
           ") is damaged (database disk image is malformed; Tree 7 page 7 cell 0: 2nd reference to page 12; Tree 9 "
           "page 31 cell 3: invalid page number 4096; Page 44 is never used; Page 45 is never used). It is kept "
           "unchanged as " + file + ".damaged-20260101-120000. altrix goes on with new, empty saved data.";
}

class LongNotice : public ::testing::TestWithParam<std::string> {};

TEST_P(LongNotice, FitsOnTheScreenWholeAndReturnClosesIt) {
    test::guiSession();
    const std::string notice = damagedNotice(GetParam());

    wxRect shownAt, screen;
    std::vector<wxString> shownLines;
    // Measured while the box is open, in its lines' font: the shown lines' widths and the words
    // of the notice that fit on a line.
    std::vector<int> lineWidths;
    std::vector<std::string> fittingWords;
    int lineWidth = 0;
    auto pressed = std::chrono::steady_clock::time_point();
    auto pressReturn = [&] {
        wxUIActionSimulator sim;
        sim.Char(WXK_RETURN);
        pressed = std::chrono::steady_clock::now();
    };
    test::ModalHand<gui::NoticeDialog> hand({
        [&](gui::NoticeDialog& box) {
            if (!test::awaitLaidOut(&box, 1s)) return false;  // (the hand looks again on its next tick)
            shownAt = box.GetScreenRect();
            screen = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(&box)))).GetClientArea();
            lineWidth = box.lineWidth();
            for (wxWindow* child : box.GetChildren())
                if (auto* line = dynamic_cast<wxStaticText*>(child)) {
                    for (const auto& part : wxSplit(line->GetLabelText(), '\n', '\0')) {
                        shownLines.push_back(part);
                        lineWidths.push_back(line->GetTextExtent(part).x);
                    }
                    for (const auto& word : noticeWords(notice))
                        if (line->GetTextExtent(wxString::FromUTF8(word)).x <= lineWidth) fittingWords.push_back(word);
                }
            pressReturn();
            return true;
        },
        // A key that did not land is pressed again.
        [&](gui::NoticeDialog&) {
            if (std::chrono::steady_clock::now() - pressed > 2s) pressReturn();
            return false;
        },
    });
    gui::NoticeDialog box(nullptr, notice, "altrix", wxOK | wxICON_WARNING);
    const int answer = box.ShowModal();

    EXPECT_FALSE(hand.gaveUp) << "Return did not close the notice";
    EXPECT_EQ(answer, wxID_OK);
    std::string shown;
    for (const auto& line : shownLines) shown += line.utf8_string() + "\n";
    EXPECT_TRUE(screen.Contains(shownAt)) << "the notice at " << shownAt.x << "," << shownAt.y << " "
                                          << shownAt.width << "x" << shownAt.height << " runs off the screen of "
                                          << screen.width << "x" << screen.height;
    EXPECT_EQ(withoutBlanks(shown), withoutBlanks(notice)) << "not the whole text shows:\n" << shown;
    for (std::size_t i = 0; i < lineWidths.size(); ++i)
        EXPECT_LE(lineWidths[i], lineWidth) << "line " << i << " is wider than a line may be:\n" << shown;
    const auto shownWords = noticeWords(shown);
    for (const auto& word : fittingWords)
        EXPECT_NE(std::find(shownWords.begin(), shownWords.end(), word), shownWords.end())
            << "\"" << word << "\" fits on a line but was broken:\n" << shown;
    EXPECT_GT(shownLines.size(), 2u) << "the sentence was not wrapped";
}

INSTANTIATE_TEST_SUITE_P(
    NoticeDialog, LongNotice,
    ::testing::Values("/home/a-player/.local/share/games/eve-online/fitting/altrix",
                      // One folder name wider than the screen.
                      "/tmp/dmg_" + std::string(180, 'x')));

// Whatever the text and the widths of its characters, the wrapped lines keep every character in
// order, each line fits (a single character wider than the line excepted), and a word that fits
// on a line is never broken.
TEST(NoticeDialog, WrappingKeepsEveryCharacterAndBreaksOnlyWordsWiderThanALine) {
    std::mt19937 random(20261216);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz/._-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int words = std::uniform_int_distribution(0, 12)(random);
        for (int w = 0; w < words; ++w) {
            if (w) text += ' ';
            // Mostly short words, now and then one longer than most lines.
            const int longest = std::uniform_int_distribution(0, 3)(random) == 0 ? 120 : 8;
            const int length = std::uniform_int_distribution(0, longest)(random);
            for (int c = 0; c < length; ++c)
                text += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
        }
        const int width = std::uniform_int_distribution(1, 200)(random);
        // Characters of different widths, as in a proportional font.
        auto widthOf = [](const wxString& part) {
            int sum = 0;
            for (const auto c : part) sum += 3 + static_cast<int>(static_cast<wxUniChar>(c).GetValue() % 9);
            return sum;
        };
        const wxArrayString lines = gui::wrapToWidth(wxString::FromUTF8(text), width, widthOf);
        std::string joined;
        for (const auto& line : lines) {
            joined += line.utf8_string() + "\n";
            if (line.length() > 1) {
                EXPECT_LE(widthOf(line), width) << "\"" << line << "\" in " << width << ": " << text;
            }
        }
        ASSERT_EQ(withoutBlanks(joined), withoutBlanks(text)) << "in " << width << ": " << text;
        const auto shownWords = noticeWords(joined);
        for (const auto& word : noticeWords(text))
            if (widthOf(wxString::FromUTF8(word)) <= width) {
                EXPECT_NE(std::find(shownWords.begin(), shownWords.end(), word), shownWords.end())
                    << "\"" << word << "\" broken in " << width << ": " << text;
            }
    }
}

}  // namespace
