// The main window at its default size (1000 × 700) and its tool windows as a player meets them,
// on the real game data, with the real pointer and keys (under the window manager the test run
// starts, or on a bare X server where nothing needs one): undo and redo typed in a text field
// stay in the field and leave the fit alone; editors and tool windows open whole and centred on
// the main window; tab titles and panel titles are drawn whole or told by a tooltip; the
// statistics pane's scroll bar stands beside its panels; a browser widened in a large window
// gives way when the window is small again; the traits' skill link opens the skill's window;
// the selected fit tab is drawn apart; the cargo list's header is painted at every size.
// Pictures of the main window at 1000 × 700 and 1600 × 1000, of both editors and of the item
// window go to the build folder.
#include "gui/additionsPane.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitDiffFrame.h"
#include "gui/globalEvents.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/itemStats/itemStatsPages.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/profileEditors.h"
#include "gui/statsPane.h"
#include "gui/togglePanel.h"
#include "gui/utils/nativeScrollBars.h"
#include "gui/windowGeometry.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/targetProfile.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/windowManager.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/anybutton.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/notebook.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <iostream>
#include <regex>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

constexpr int kEmpS = 185;
constexpr int kNeutronBlaster = 3186;  // Neutron Blaster Cannon II
constexpr int kVoidL = 12791;
constexpr int kOgre = 2446;  // Ogre II
constexpr int kStabilizer = 10190;  // Magnetic Field Stabilizer II
constexpr int kHobgoblin = 2454;
constexpr int kImplants[] = {27073, 27105, 27117};  // three implants of different slots

std::filesystem::path buildFolder() { return ALTRIX_BINARY_DIR; }

// What the window shows of its rectangle (in the window's client coordinates), as an image.
wxImage screenPicture(wxWindow* window, const wxRect& rect) {
    window->Update();
    wxClientDC source(window);
    wxBitmap shot(rect.GetSize());
    {
        wxMemoryDC target(shot);
        target.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    }
    return shot.ConvertToImage();
}

// A picture of a top-level window's client area, written to the build folder once its drawing
// stands still (the statistics gauges animate towards a new fit's figures for a while).
void savePicture(wxTopLevelWindow* window, const std::string& name) {
    test::activate(window);
    // The pointer off the window: a tooltip it left up would stand over what the picture shows.
    const wxRect display = wxDisplay(0u).GetGeometry();
    test::movePointerTo(window->GetScreenRect().Contains(display.GetBottomRight()) ? window->GetScreenRect().GetTopLeft()
                                                                                   : display.GetBottomRight());
    const wxRect client(wxPoint(0, 0), window->GetClientSize());
    wxImage last;
    auto changed = std::chrono::steady_clock::now();
    const bool still = test::pumpUntil(
        [&] {
            const wxImage now = screenPicture(window, client);
            const std::size_t bytes = static_cast<std::size_t>(now.GetWidth()) * now.GetHeight() * 3;
            if (!last.IsOk() || std::memcmp(now.GetData(), last.GetData(), bytes) != 0) {
                last = now;
                changed = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - changed > 300ms;
        });
    EXPECT_TRUE(still) << name << ": the window's drawing never stood still";
    test::saveScreenshot(window, buildFolder() / (name + ".png"));
}

// The window's client area on the screen.
wxRect clientOnScreen(wxWindow* window) { return {window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()}; }

// Every shown button of the window lies whole inside its client area and is at least as large
// as the toolkit wants it.
void expectButtonsWhole(wxTopLevelWindow* window, const std::string& what) {
    const wxRect client = clientOnScreen(window);
    int buttons = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            if (auto* button = dynamic_cast<wxAnyButton*>(child)) {
                ++buttons;
                const wxRect rect = button->GetScreenRect();
                EXPECT_TRUE(client.Contains(rect))
                    << what << ": button \"" << button->GetLabel() << "\" at " << rect.x << "," << rect.y << " "
                    << rect.width << "x" << rect.height << " outside the client area " << client.x << "," << client.y
                    << " " << client.width << "x" << client.height;
                EXPECT_GE(rect.width, button->GetBestSize().x - 1) << what << ": \"" << button->GetLabel() << "\" squeezed";
                EXPECT_GE(rect.height, button->GetBestSize().y - 1) << what << ": \"" << button->GetLabel() << "\" squeezed";
            }
            walk(child);
        }
    };
    walk(window);
    EXPECT_GT(buttons, 0) << what << " shows no button";
}

// The window's centre lies on the centre of its parent (within what a window manager's frame
// and its placement rules may move it).
bool centredOn(wxTopLevelWindow* window, wxWindow* parent) {
    const wxRect outer = window->GetScreenRect(), over = parent->GetScreenRect();
    return std::abs((outer.x + outer.width / 2) - (over.x + over.width / 2)) <= 40 &&
           std::abs((outer.y + outer.height / 2) - (over.y + over.height / 2)) <= 40;
}
void expectCentredOn(wxTopLevelWindow* window, wxWindow* parent, const std::string& what) {
    const wxRect outer = window->GetScreenRect(), over = parent->GetScreenRect();
    const wxPoint a(outer.x + outer.width / 2, outer.y + outer.height / 2);
    const wxPoint b(over.x + over.width / 2, over.y + over.height / 2);
    EXPECT_LE(std::abs(a.x - b.x), 40) << what << " centred at x " << a.x << ", the main window at " << b.x;
    EXPECT_LE(std::abs(a.y - b.y), 40) << what << " centred at y " << a.y << ", the main window at " << b.y;
}

// Clicks into a text field until it has the keyboard focus (a click can land before the window
// takes input).
void clickInto(wxWindow* field) {
    for (int attempt = 0; attempt < 4 && !field->HasFocus(); ++attempt) {
        test::activate(wxGetTopLevelParent(field));
        test::clickAt(test::centreOf(field));
        test::pumpUntil([&] { return field->HasFocus(); }, test::tryWait(attempt, 4, 1s));
    }
    ASSERT_TRUE(field->HasFocus()) << "the click did not give the field the focus";
}

// Types into the focused field until it holds `expected` (a key lost on the way is typed again
// from a cleared field).
void typeUntil(wxTextCtrl* field, const std::string& text, const wxString& expected) {
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 3; ++attempt) {
        sim.Text(text.c_str());
        if (test::pumpUntil([&] { return field->GetValue() == expected; }, test::tryWait(attempt, 3, 3s))) return;
        field->Clear();
        test::settle();
    }
    FAIL() << "typed \"" << text << "\", the field holds \"" << field->GetValue() << "\"";
}

class DefaultSizeWindow : public test::MainWindowFixture {
protected:
    DefaultSizeWindow() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (frame->IsMaximized()) frame->Maximize(false);
        frame->SetSize(geometry::kDefaultWidth, geometry::kDefaultHeight);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == wxSize(1000, 700); }));
        std::cerr << "window manager: " << (test::windowManagerName().empty() ? "none" : test::windowManagerName()) << "\n";
    }
    void TearDown() override {
        for (int id : made) service::Fit::getInstance().deleteFit(id);
        if (frame && MainFrame::getInstanceIfAny() == frame) frame->SetSize(1000, 700);
        MainWindowFixture::TearDown();
    }
    // A Rifter with an autocannon added through the fit's history, shown in the selected tab.
    int showRifter(const std::string& name) {
        auto& fits = service::Fit::getInstance();
        const int fitID = fits.newFit(kRifter, name);
        made.push_back(fitID);
        wxPostEvent(frame, FitSelected(fitID));
        EXPECT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        EXPECT_TRUE(frame->command().Submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(fitID, kAutoCannon200)));
        EXPECT_TRUE(test::pumpUntil([&] { return modules(fitID) == 1; }));
        return fitID;
    }
    int modules(int fitID) {
        auto fit = service::Fit::getInstance().getFit(fitID);
        int n = 0;
        if (fit)
            for (const auto& module : fit->modules) n += module && !module->isEmpty();
        return n;
    }
    // The firepower panel shows the loaded autocannon's figures.
    bool firepowerShown() {
        for (wxWindow* child : frame->statsPane->GetChildren())
            if (auto* panel = dynamic_cast<TogglePanel*>(child); panel && panel->header_label &&
                                                               panel->header_label->GetLabelText() == "Firepower") {
                bool figures = false;
                for (wxWindow* w : panel->GetContentPanel()->GetChildren())
                    if (auto* text = dynamic_cast<wxStaticText*>(w)) {
                        const wxString shown = text->GetLabelText();
                        if (!shown.empty() && wxIsdigit(shown[0]) && shown[0] != '0') figures = true;
                    }
                return figures;
            }
        return false;
    }
    // The statistics pane's texts and controls: each text's extent fits its rectangle; each
    // control lies inside its panel's content and the pane's visible width; no two overlap.
    void expectStatisticsWhole(const std::string& when) {
        StatsPane* stats = frame->statsPane;
        const wxRect pane(stats->ClientToScreen(wxPoint(0, 0)), stats->GetClientSize());
        for (wxWindow* child : stats->GetChildren()) {
            auto* panel = dynamic_cast<TogglePanel*>(child);
            if (!panel || !panel->IsShown() || !panel->header_label) continue;
            const std::string title = panel->header_label->GetLabelText().utf8_string();
            wxWindow* content = panel->GetContentPanel();
            if (!content->IsShown()) continue;
            const wxRect inside = content->GetScreenRect();
            std::vector<wxWindow*> shown;
            for (wxWindow* w : content->GetChildren())
                if (w->IsShown() && w->GetSize().x > 0) shown.push_back(w);
            for (wxWindow* w : shown) {
                const wxRect rect = w->GetScreenRect();
                std::string what = when + ", " + title + ": ";
                if (auto* text = dynamic_cast<wxStaticText*>(w)) {
                    what += "\"" + text->GetLabelText().utf8_string() + "\"";
                    wxClientDC dc(text);
                    dc.SetFont(text->GetFont());
                    int width = 0;
                    for (const wxString& line : wxSplit(text->GetLabelText(), '\n'))
                        width = std::max(width, dc.GetTextExtent(line).x);
                    EXPECT_LE(width, rect.width) << what << " is cut: " << width << " pixels in " << rect.width;
                } else {
                    what += wxString(w->GetClassInfo()->GetClassName()).utf8_string();
                }
                EXPECT_LE(rect.GetRight(), std::min(inside.GetRight(), pane.GetRight()))
                    << what << " reaches x " << rect.GetRight() << ", the panel ends at " << inside.GetRight()
                    << " and the pane's visible width at " << pane.GetRight();
                EXPECT_GE(rect.x, inside.x) << what;
                for (wxWindow* other : shown) {
                    if (other <= w) continue;
                    const wxRect a = rect, b = other->GetScreenRect();
                    EXPECT_FALSE(a.Intersects(b) && a.Intersect(b).GetWidth() > 1 && a.Intersect(b).GetHeight() > 1)
                        << what << " at " << a.x << "," << a.y << " " << a.width << "x" << a.height << " overlaps a "
                        << wxString(other->GetClassInfo()->GetClassName()).utf8_string() << " \"" << other->GetLabel().utf8_string() << "\" at " << b.x
                        << "," << b.y << " " << b.width << "x" << b.height;
                }
            }
        }
    }
    void press(int key, int modifiers) {
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        test::settle();
    }
    std::vector<int> made;
};

// Ctrl+Z and Ctrl+Y typed in the notes undo and redo the typing there; the autocannon added a
// moment before stays, and the fit's own history is untouched. Outside a text field Ctrl+Z is
// the fit's undo again. The market's search field answers the same keys.
TEST_F(DefaultSizeWindow, UndoKeysInATextFieldActOnTheTypingNotOnTheFit) {
    const int fitID = showRifter("Undo keys");
    ASSERT_TRUE(frame->command().CanUndo());
    ASSERT_TRUE(test::activate(frame));
    press('8', wxMOD_CONTROL);
    NotesView* notes = frame->additionsPane->notes;
    ASSERT_TRUE(test::pumpUntil([&] { return notes->IsShownOnScreen(); })) << "Ctrl+8 did not show the notes";
    ASSERT_NO_FATAL_FAILURE(clickInto(notes->editNotes));
    ASSERT_NO_FATAL_FAILURE(typeUntil(notes->editNotes, "first words", "first words"));

    struct Step {
        int key, modifiers;
        const char* notes;
    };
    const Step steps[] = {
        {'z', wxMOD_CONTROL, "first "},  // the second word goes first
        {'z', wxMOD_CONTROL, ""},
        {'z', wxMOD_CONTROL, ""},  // nothing left to undo: still nothing reaches the fit
        {'y', wxMOD_CONTROL, "first "},
        {'z', wxMOD_CONTROL | wxMOD_SHIFT, "first words"},
    };
    for (const Step& step : steps) {
        press(step.key, step.modifiers);
        EXPECT_TRUE(test::pumpUntil([&] { return notes->editNotes->GetValue() == step.notes; }))
            << "after key " << static_cast<char>(step.key) << " the notes read \"" << notes->editNotes->GetValue()
            << "\", not \"" << step.notes << "\"";
        EXPECT_EQ(modules(fitID), 1) << "a key typed in the notes changed the fit";
        EXPECT_TRUE(frame->command().CanUndo()) << "a key typed in the notes used the fit's history";
        EXPECT_EQ(wxWindow::FindFocus(), notes->editNotes);
    }

    // The market's search field.
    frame->notebookBrowsers->SetSelection(0);
    wxTextCtrl* search = frame->marketBrowser->search->EditBox;
    ASSERT_NO_FATAL_FAILURE(clickInto(search));
    search->ChangeValue("");
    ASSERT_NO_FATAL_FAILURE(typeUntil(search, "gunslinger", "gunslinger"));
    press('z', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return search->GetValue().empty(); })) << search->GetValue();
    EXPECT_EQ(modules(fitID), 1);
    press('y', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return search->GetValue() == "gunslinger"; })) << search->GetValue();

    // Away from the text fields, Ctrl+Z undoes the fit.
    test::clickAt(test::centreOf(frame->fitMultiSwitch->GetSelectedPage()));
    ASSERT_TRUE(test::pumpUntil([&] { return !dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()); }));
    press('z', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] { return modules(fitID) == 0; })) << "Ctrl+Z outside a text field";
}

// The damage pattern and target profile editors, the fit comparison and the item window open
// with every button whole inside their client area; all but the item window (which cascades)
// centred on the main window. Pictures of the editors and the item window go to the build
// folder.
TEST_F(DefaultSizeWindow, ToolWindowsOpenWholeAndCentredOnTheMainWindow) {
    const int fitID = showRifter("Tool windows");
    struct Opening {
        std::string what;
        std::function<wxTopLevelWindow*()> open;
        bool centred;
        std::string picture;
    };
    const Opening openings[] = {
        {"damage pattern editor",
         [&]() -> wxTopLevelWindow* {
             test::DialogTyper typer("Whole window");  // used only when the list is empty
             auto* w = DmgPatternEditor::openOne(frame);
             typer.Stop();
             return w;
         },
         true, "damagePatternEditor"},
        {"target profile editor",
         [&]() -> wxTopLevelWindow* {
             test::DialogTyper typer("Whole window");
             auto* w = TargetProfileEditor::openOne(frame);
             typer.Stop();
             return w;
         },
         true, "targetProfileEditor"},
        {"fit comparison", [&]() -> wxTopLevelWindow* { return new FitDiffFrame(frame, fitID); }, true, ""},
        {"item window",
         [&]() -> wxTopLevelWindow* {
             // The fitted autocannon: its attributes come with a Refresh button.
             auto fit = service::Fit::getInstance().getFit(fitID);
             for (const auto& module : fit->modules)
                 if (module && !module->isEmpty())
                     return ItemStatsFrame::open(MenuObject(module.get()), ContextPair("fittingModule", "Module"));
             return nullptr;
         },
         false, "itemWindow"},
    };
    for (const Opening& opening : openings) {
        SCOPED_TRACE(opening.what);
        wxTopLevelWindow* window = opening.open();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
        if (auto* stats = dynamic_cast<ItemStatsFrame*>(window)) {
            // The attributes, with their Refresh button.
            auto& pages = stats->container->pages;
            const auto found = std::find_if(pages.begin(), pages.end(), [](const auto& p) { return p.first == "Attributes"; });
            ASSERT_NE(found, pages.end());
            stats->container->notebook->SetSelection(static_cast<size_t>(found - pages.begin()));
        }
        // The window manager places and frames it.
        test::settle();
        if (opening.centred) test::pumpUntil([&] { return centredOn(window, frame); });
        expectButtonsWhole(window, opening.what);
        if (opening.centred) expectCentredOn(window, frame, opening.what);
        if (auto* editor = dynamic_cast<DmgPatternEditor*>(window)) {
            EXPECT_GE(editor->stNotice->GetSize().y, editor->stNotice->GetCharHeight()) << "the notice line is cut";
        }
        if (auto* editor = dynamic_cast<TargetProfileEditor*>(window)) {
            EXPECT_GE(editor->stNotice->GetSize().y, editor->stNotice->GetCharHeight()) << "the notice line is cut";
        }
        // The player's own place and size are kept from the first moment the window is theirs:
        // moved aside it stays there, a larger window stays larger.
        ASSERT_TRUE(test::activate(window)) << "the window never became active";
        const wxPoint aside = window->GetPosition() + wxPoint(60, 40);
        window->Move(aside);
        test::settle();
        EXPECT_TRUE(test::pumpUntil([&] { return window->GetPosition() == aside; }))
            << "moved to " << aside.x << "," << aside.y << ", the window went back to " << window->GetPosition().x << ","
            << window->GetPosition().y;
        if (window->HasFlag(wxRESIZE_BORDER)) {
            const wxSize bigger = window->GetSize() + wxSize(60, 40);
            window->SetSize(bigger);
            test::settle();
            EXPECT_TRUE(test::pumpUntil([&] { return window->GetSize() == bigger; }));
            EXPECT_EQ(window->GetPosition(), aside);
        }
        if (!opening.picture.empty()) savePicture(window, opening.picture);
        window->Close(true);
        ASSERT_TRUE(test::pumpUntil([&] { return !wxTopLevelWindows.Member(window); }));
    }
}

// At 1000 × 700 with counts in the additions' titles: every tab draws its title whole, or a
// shortened form that fits its room while the pointer over it shows the whole title; the
// statistics panels' titles fit their labels; the statistics pane's scroll bar stands beside
// the panels while they are taller than the pane. Pictures of the main window at 1000 × 700 and
// at 1600 × 1000.
TEST_F(DefaultSizeWindow, TitlesReadWholeOrAsATooltip) {
    const int fitID = showRifter("Titles");
    auto& command = frame->command();
    {
        // The autocannon loaded: the firepower panel shows figures of some width.
        auto fit = service::Fit::getInstance().getFit(fitID);
        int gun = -1;
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (fit->modules[i] && !fit->modules[i]->isEmpty()) gun = static_cast<int>(i);
        ASSERT_GE(gun, 0);
        EXPECT_TRUE(command.Submit(
            std::make_unique<fitCommands::GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{gun}, kEmpS)));
    }
    for (int implant : kImplants)
        EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiAddImplantCommand>(fitID, implant)));
    EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiAddLocalDroneCommand>(fitID, kHobgoblin, 2)));
    ChromeNotebook* additions = frame->additionsPane->notebook;
    TabsContainer* strip = additions->tabs_container;
    ASSERT_TRUE(test::pumpUntil([&] { return strip->tabs[3]->extraText == " (3)"; })) << strip->tabs[3]->extraText;
    test::settle();

    auto checkStrip = [](TabsContainer* tabs, const std::string& which) {
        wxClientDC dc(tabs);
        for (const auto& tab : tabs->tabs) {
            const wxString shown = tab->titleShown(dc);
            dc.SetFont(tab->font);
            if (!shown.IsEmpty()) {
                EXPECT_LE(dc.GetTextExtent(shown).x, tab->titleRoom()) << which << ": \"" << shown << "\" drawn over its room";
            }
            if (shown == tab->text()) continue;
            // A shortened title: the pointer over the tab shows the whole title.
            const wxPoint over = tab->GetPosition() + wxPoint(tab->GetSize().x / 2, tab->GetSize().y / 2);
            test::movePointerTo(tabs->ClientToScreen(over + wxPoint(0, 1)));
            test::movePointerTo(tabs->ClientToScreen(over));
            EXPECT_TRUE(test::pumpUntil([&] { return tabs->GetToolTipText() == tab->text(); }))
                << which << ": \"" << shown << "\" without the tooltip \"" << tab->text() << "\" (the strip's tooltip is \""
                << tabs->GetToolTipText() << "\")";
            if (!tab->extraText.IsEmpty() && tab->titleRoom() >= dc.GetTextExtent(tab->extraText).x) {
                EXPECT_TRUE(shown.EndsWith(wxString(tab->extraText).Trim(false))) << which << ": \"" << shown << "\" lost the count";
            }
        }
    };
    checkStrip(strip, "additions");
    checkStrip(frame->fitMultiSwitch->tabs_container, "fits");
    checkStrip(frame->notebookBrowsers->tabs_container, "browsers");

    // The statistics panels' titles.
    for (wxWindow* child : frame->statsPane->GetChildren()) {
        auto* panel = dynamic_cast<TogglePanel*>(child);
        if (!panel || !panel->header_label) continue;
        wxStaticText* label = panel->header_label;
        wxClientDC dc(label);
        dc.SetFont(label->GetFont());
        EXPECT_LE(dc.GetTextExtent(label->GetLabelText()).x, label->GetSize().x)
            << "panel title \"" << label->GetLabelText() << "\" cut";
    }
    // Every text of the statistics panels reads whole: its extent fits its own rectangle, which
    // lies inside its panel and the pane's visible width, clear of the other controls beside it.
    ASSERT_TRUE(test::pumpUntil([&] { return firepowerShown(); })) << "no firepower figures for the loaded autocannon";
    test::settle();
    expectStatisticsWhole("1000 x 700");
    {
        // Figures of a battleship's width: thousands of volley and of weapon DPS, hundreds of
        // drone DPS.
        auto& fits = service::Fit::getInstance();
        const int battleship = fits.newFit(kMegathron, "Wide figures");
        made.push_back(battleship);
        wxPostEvent(frame, FitSelected(battleship));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(battleship); }));
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(battleship, kNeutronBlaster)));
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(battleship, kStabilizer)));
        std::vector<int> guns;
        auto fit = fits.getFit(battleship);
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (fit->modules[i] && !fit->modules[i]->isEmpty() && fit->modules[i]->item()->ID == kNeutronBlaster)
                guns.push_back(static_cast<int>(i));
        EXPECT_EQ(guns.size(), 7u);
        EXPECT_TRUE(frame->command().Submit(
            std::make_unique<fitCommands::GuiChangeLocalModuleChargesCommand>(battleship, guns, kVoidL)));
        // Five heavy drones launched: the drone figure is hundreds too.
        EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiAddLocalDroneCommand>(battleship, kOgre, 5)));
        EXPECT_TRUE(command.Submit(std::make_unique<fitCommands::GuiToggleLocalDroneStatesCommand>(battleship, 0, std::vector<int>{0})));
        ASSERT_TRUE(test::pumpUntil([&] {
            auto shown = fits.getFit(battleship);
            return shown && shown->drones.size() > 0 && shown->drones[0]->amountActive > 0;
        })) << "the drones were not launched";
        ASSERT_TRUE(test::pumpUntil([&] { return firepowerShown(); }));
        test::settle();
        expectStatisticsWhole("1000 x 700, a battleship");
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        test::settle();
    }
    // The scroll bar: the panels are taller than the pane at this size, and it stands beside them.
    StatsPane* stats = frame->statsPane;
    EXPECT_GT(stats->GetVirtualSize().y, stats->GetClientSize().y) << "the panels fit: nothing to scroll at 1000 x 700";
    EXPECT_FALSE(scrollBarsOverlay(stats)) << "the scroll bar shows only while the pointer is over it";
    savePicture(frame, "mainWindow1000x700");

    frame->SetSize(1600, 1000);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize().x > 1000; }));
    test::settle();
    checkStrip(strip, "additions, large window");
    expectStatisticsWhole("1600 x 1000");
    savePicture(frame, "mainWindow1600x1000");
}


// The cargo list's column header, chosen with the pointer on its tab, is painted at every size
// the window takes: its titles on the header's own colour, no black block over it.
TEST_F(DefaultSizeWindow, TheCargoListsHeaderIsPainted) {
    showRifter("Cargo header");
    ChromeNotebook* additions = frame->additionsPane->notebook;
    TabsContainer* strip = additions->tabs_container;
    wxWindow* cargo = frame->additionsPane->cargo;
    if (additions->GetSelection() == 2) {
        additions->SetSelection(0);
        ASSERT_TRUE(test::pumpUntil([&] { return !cargo->IsShownOnScreen(); }));
    }
    const wxPoint tab = strip->tabs[2]->GetPosition() + wxPoint(strip->tabs[2]->GetSize().x / 2, strip->tabs[2]->GetSize().y / 2);
    test::clickAt(strip->ClientToScreen(tab), [&] { return cargo->IsShownOnScreen(); }, "the Cargo tab was not chosen");
    wxWindow* list = cargo;
    ASSERT_NE(list, nullptr);
    wxWindow* header = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (child != frame->additionsPane->cargo->rowsWindow() && child->IsShown() && child->GetSize().y > 0) header = child;
    ASSERT_NE(header, nullptr) << "the cargo list shows no header";
    const wxSize sizes[] = {{1000, 700}, {1600, 1000}, {1000, 700}};
    for (const wxSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        frame->SetSize(size);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == size; }));
        test::activate(frame);
        test::settle();
        // The X server shows the new size once the toolkit has drawn it: the header is waited for.
        const wxColour face = header->GetBackgroundColour();
        int black = 0, background = 0, pixels = 0;
        auto painted = [&] {
            const wxImage picture = screenPicture(header, wxRect(wxPoint(0, 0), header->GetClientSize()));
            black = background = 0;
            pixels = picture.GetWidth() * picture.GetHeight();
            for (int y = 0; y < picture.GetHeight(); ++y)
                for (int x = 0; x < picture.GetWidth(); ++x) {
                    const int r = picture.GetRed(x, y), g = picture.GetGreen(x, y), b = picture.GetBlue(x, y);
                    if (r < 16 && g < 16 && b < 16) ++black;
                    if (std::abs(r - face.Red()) + std::abs(g - face.Green()) + std::abs(b - face.Blue()) < 60)
                        ++background;
                }
            return pixels > 0 && black * 10 < pixels && background * 2 > pixels;
        };
        EXPECT_TRUE(test::pumpUntil(painted))
            << black << " of " << pixels << " pixels of the header are black, " << background << " show its own colour";
    }
}

// What the toolkit writes to standard error while it lives (its failed checks, such as one of a
// size below what a widget needs, among them): standard error is sent to a file of its own
// meanwhile, and what it held is written on to standard error at `take`, which answers the lines
// the toolkit logged as critical. `available` is false when standard error could not be sent
// aside.
class ToolkitComplaints {
public:
    ToolkitComplaints() {
        std::fflush(stderr);
        std::cerr.flush();
        file_ = std::tmpfile();
        saved_ = ::dup(2);
        if (!file_ || saved_ < 0 || ::dup2(::fileno(file_), 2) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
        }
    }
    ~ToolkitComplaints() { take(); }
    bool available() const { return saved_ >= 0; }
    std::vector<std::string> take() {
        std::vector<std::string> critical;
        if (saved_ < 0) return critical;
        std::fflush(stderr);
        std::cerr.flush();
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
        std::rewind(file_);
        char line[4096];
        while (std::fgets(line, sizeof line, file_)) {
            std::cerr << line;
            if (std::strstr(line, "-CRITICAL")) critical.emplace_back(line);
        }
        std::fclose(file_);
        file_ = nullptr;
        return critical;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// The Implants tab, chosen with the pointer, at the default size (the window's least) and in a
// large window: both of its choices show their whole labels, and the toolkit is given no size
// below what a choice needs (it would complain of it).
TEST_F(DefaultSizeWindow, TheImplantsChoicesReadWhole) {
    ToolkitComplaints complaints;
    if (!complaints.available()) GTEST_SKIP() << "standard error could not be sent aside to read the toolkit's complaints";
    showRifter("Implant choices");
    ChromeNotebook* additions = frame->additionsPane->notebook;
    TabsContainer* strip = additions->tabs_container;
    ImplantPage* page = frame->additionsPane->implantPage;
    if (page->IsShownOnScreen()) {
        additions->SetSelection(0);
        ASSERT_TRUE(test::pumpUntil([&] { return !page->IsShownOnScreen(); }));
    }
    std::size_t tab = 0;
    while (tab < strip->tabs.size() && strip->tabs[tab]->baseText != "Implants") ++tab;
    ASSERT_LT(tab, strip->tabs.size()) << "no Implants tab";
    const wxPoint centre = strip->tabs[tab]->GetPosition() + wxPoint(strip->tabs[tab]->GetSize().x / 2, strip->tabs[tab]->GetSize().y / 2);
    test::clickAt(strip->ClientToScreen(centre), [&] { return page->IsShownOnScreen(); }, "the Implants tab was not chosen");
    const wxSize sizes[] = {{1000, 700}, {1600, 1000}, {1000, 700}};
    for (const wxSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        frame->SetSize(size);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == size; }));
        test::settle();
        for (wxRadioButton* choice : {page->rbFit, page->rbChar}) {
            SCOPED_TRACE(choice->GetLabel().utf8_string());
            ASSERT_TRUE(test::awaitLaidOut(choice));
            EXPECT_TRUE(choice->IsShownOnScreen());
            EXPECT_GE(choice->GetSize().x, choice->GetBestSize().x) << "the label is cut";
            // Inside the page, where it is seen.
            const wxRect inside(page->ClientToScreen(wxPoint(0, 0)), page->GetClientSize());
            EXPECT_TRUE(inside.Contains(choice->GetScreenRect())) << "the choice reaches past the page";
        }
        EXPECT_FALSE(page->rbFit->GetScreenRect().Intersects(page->rbChar->GetScreenRect())) << "the choices overlap";
    }
    EXPECT_EQ(complaints.take(), std::vector<std::string>{});
}

// The selected fit tab stands out: along its top runs a bar of the selection colour that no
// other tab has; a click of the pointer on another tab carries the bar there.
TEST_F(DefaultSizeWindow, TheSelectedFitTabIsDrawnApart) {
    showRifter("First tab");
    auto& fits = service::Fit::getInstance();
    const int second = fits.newFit(kRifter, "Second tab");
    made.push_back(second);
    wxPostEvent(frame, FitSelected(second, 2));  // in a new tab, shown
    MultiSwitch* book = frame->fitMultiSwitch;
    TabsContainer* strip = book->tabs_container;
    ASSERT_TRUE(test::pumpUntil([&] { return strip->tabs.size() == 2 && frame->getActiveFit() == std::optional<int>(second); }));
    const wxColour accent = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // The mean distance of a tab's top rows (over its straight middle) from the accent colour.
    auto barDistance = [&](const wxImage& picture, const TabRenderer& tab) {
        const int from = tab.GetPosition().x + tab.GetSize().x / 4, to = tab.GetPosition().x + tab.GetSize().x * 3 / 4;
        long sum = 0, n = 0;
        for (int y = tab.GetPosition().y; y < tab.GetPosition().y + TabRenderer::kSelectedBarHeight; ++y)
            for (int x = from; x < to; ++x, ++n)
                sum += std::abs(picture.GetRed(x, y) - accent.Red()) + std::abs(picture.GetGreen(x, y) - accent.Green()) +
                       std::abs(picture.GetBlue(x, y) - accent.Blue());
        return n ? sum / n : 999;
    };
    // The tab with the bar, -1 when none or several have it.
    auto barredTab = [&] {
        const wxImage picture = screenPicture(strip, wxRect(wxPoint(0, 0), strip->GetClientSize()));
        int barred = -1, count = 0;
        for (std::size_t i = 0; i < strip->tabs.size(); ++i)
            if (barDistance(picture, *strip->tabs[i]) < 60) {
                barred = static_cast<int>(i);
                ++count;
            }
        return count == 1 ? barred : -1;
    };
    ASSERT_TRUE(test::activate(frame));
    EXPECT_TRUE(test::pumpUntil([&] { return barredTab() == 1; })) << "the selected second tab has no bar of its own";
    const TabRenderer& first = *strip->tabs[0];
    const wxPoint centre = first.GetPosition() + wxPoint(first.GetSize().x / 3, first.GetSize().y / 2);
    test::clickAt(strip->ClientToScreen(centre), [&] { return book->GetSelection() == std::optional<int>(0); },
                  "the click did not select the first tab");
    EXPECT_TRUE(test::pumpUntil([&] { return barredTab() == 0; })) << "the bar did not follow the selection";
}

// The browsers widened while the window is large give way when it is small again: back to their
// default width, the fit view as wide as at the window's first showing, its tabs and rack
// readable.
TEST_F(DefaultSizeWindow, ABrowserWidenedInALargeWindowGivesWayWhenItShrinks) {
    showRifter("Browser width");
    wxSplitterWindow* split = frame->browser_fitting_split;
    split->SetSashPosition(300);
    ASSERT_TRUE(test::pumpUntil([&] { return split->GetSashPosition() == 300; }));
    ASSERT_TRUE(test::settle());
    const int fitViewWidth = frame->fitMultiSwitch->GetSize().x;
    frame->SetSize(1600, 1000);
    ASSERT_TRUE(test::pumpUntil([&] { return split->GetClientSize().x > 1100; }));
    split->SetSashPosition(800);
    ASSERT_TRUE(test::pumpUntil([&] { return split->GetSashPosition() == 800; }));
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(split->GetSashPosition(), 800) << "a wide browser in a large window is the player's choice";
    frame->SetSize(1000, 700);
    EXPECT_TRUE(test::pumpUntil([&] { return frame->fitMultiSwitch->GetSize().x >= fitViewWidth; }))
        << "the fit view is " << frame->fitMultiSwitch->GetSize().x << " pixels wide, " << fitViewWidth << " at first";
    EXPECT_EQ(split->GetSashPosition(), 300) << "the browsers should be back at their default width";
}

// The main window's first place is on the screen: its client area lies inside the display.
TEST_F(DefaultSizeWindow, TheMainWindowStandsOnTheScreen) {
    const wxRect display = wxDisplay(0u).GetClientArea();
    const wxRect client = clientOnScreen(frame);
    EXPECT_TRUE(display.Contains(client)) << "client area at " << client.x << "," << client.y << " " << client.width
                                          << "x" << client.height << ", display " << display.width << "x"
                                          << display.height;
}

// A skill named in the item's traits is a link: the pointer on it opens that skill's window.
TEST_F(DefaultSizeWindow, ASkillLinkOfTheTraitsOpensTheSkillsWindow) {
    ItemStatsFrame* window = ItemStatsFrame::open(MenuObject(morvast::db::getItem(kRifter).get()), ContextPair("marketItemMisc"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
    auto* traits = dynamic_cast<ItemHtmlPage*>(window->container->page("Traits"));
    ASSERT_NE(traits, nullptr) << "the Rifter shows no traits";
    wxHtmlWindow* html = traits->html;
    ASSERT_TRUE(test::pumpUntil([&] { return html->IsShownOnScreen(); }));
    ASSERT_TRUE(test::settle());

    // The first linked cell, from the page's own layout.
    const wxHtmlCell* linked = nullptr;
    std::function<void(const wxHtmlCell*)> find = [&](const wxHtmlCell* cell) {
        for (; cell && !linked; cell = cell->GetNext()) {
            if (cell->GetLink() && cell->GetWidth() > 0) linked = cell;
            else find(cell->GetFirstChild());
        }
    };
    find(html->GetInternalRepresentation());
    ASSERT_NE(linked, nullptr) << "no link in the traits";
    const std::string href = linked->GetLink()->GetHref().utf8_string();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(href, match, std::regex("showinfo:(\\d+)"))) << href;
    const int skillID = std::stoi(match[1]);
    const wxPoint cell = linked->GetAbsPos() + wxPoint(linked->GetWidth() / 2, linked->GetHeight() / 2);
    const std::size_t before = wxTopLevelWindows.size();
    ASSERT_TRUE(test::activate(window));
    test::clickAt(html->ClientToScreen(html->CalcScrolledPosition(cell)));
    ItemStatsFrame* opened = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* stats = dynamic_cast<ItemStatsFrame*>(top); stats && stats != window && stats->shownItem &&
                                                                   stats->shownItem->ID == skillID)
                opened = stats;
        return opened != nullptr;
    })) << "the link " << href << " opened nothing (" << wxTopLevelWindows.size() - before << " new windows)";
    if (opened) opened->Close(true);
    window->Close(true);
    test::pumpUntil([&] { return !wxTopLevelWindows.Member(window); });
}

}  // namespace


