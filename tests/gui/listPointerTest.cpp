// The lists do what the pointer points at, on the real game data under a virtual X server.
// A Rifter is fitted with six different modules; the real pointer and keys then act on rows
// at the screen places the toolkit reports for them (the list's own row rectangles), never
// where the lists' hit tests would put them: a state click, a double click and a right click
// each act on the row under the pointer, and Ctrl+Z brings back what the click changed. The
// Fit menu's history and clipboard entries are driven by their keys too.
#include "gui/additionsPane.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/shipBrowser.h"
#include "gui/builtinStatsViews/panelViews.h"
#include "gui/statsPane.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/chromeTabs.h"
#include "gui/contextMenu.h"
#include "gui/dragDrop.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitTransfer.h"
#include "gui/fitDiffFrame.h"
#include "gui/fitPicker.h"
#include "gui/implantSetEditor.h"
#include "gui/importReport.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/itemStats/itemStatsLogic.h"
#include "gui/itemStats/itemStatsPages.h"
#include "gui/mainMenuBar.h"
#include "gui/utils/clipboard.h"
#include "gui/globalEvents.h"
#include "gui/characterEditor.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/gauge.h"
#include "gui/multiSwitch.h"
#include "gui/statsPane.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/character.h"
#include "service/fit.h"
#include "service/implantSet.h"
#include "service/targetProfile.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/network.h"
#include "service/price.h"
#include "config.h"
#include "service/port/port.h"
#include "tests/gui/itemStatsWindow.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/menuDriver.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/storedModules.h"
#include "tests/support/gameTypes.h"
#include "tests/support/gate.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>
#include <wx/treectrl.h>
#include <wx/treelist.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <atomic>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;
using test::clickTab;
using test::pageIndex;
using test::tabOnScreen;

namespace {

using State = morvast::FittingModuleState;

// Counts the double clicks of the left button any window of the program receives, and the
// releases after them.
class DoubleClickWatch : public wxEventFilter {
public:
    DoubleClickWatch() { wxEvtHandler::AddFilter(this); }
    ~DoubleClickWatch() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_LEFT_DCLICK) ++doubles;
        else if (event.GetEventType() == wxEVT_LEFT_UP && doubles > 0) ++upsAfter;
        return Event_Skip;
    }
    int doubles = 0;
    int upsAfter = 0;
};
using test::entryLabelled;
using test::MenuDriver;
using test::pathThrough;
using test::pathTo;

// Name and state of each occupied slot as the saved data holds it, by position.
std::map<int, std::pair<std::string, State>> stored(int fitID) {
    std::map<int, std::pair<std::string, State>> rows;
    for (const auto& row : test::storedRows(fitID)) rows[row.position] = {row.name, row.state};
    return rows;
}

// The window the list draws its rows in: the child that is not its header row (the list
// itself for a native list).
wxWindow* rowsWindowOf(wxListCtrl* list) {
    wxWindow* rows = list;
    int lowest = -1;
    for (wxWindow* child : list->GetChildren())
        if (child->IsShown() && child->GetPosition().y > lowest) {
            lowest = child->GetPosition().y;
            rows = child;
        }
    return rows;
}

// A right-click menu entry that names the module or market item it was opened for.
class ProbeItem : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject&) override {
        return source == "fittingModule" || source == "marketItemGroup" || source == "marketItemMisc";
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject& main) override {
        if (auto* const* module = std::any_cast<morvast::Module*>(&main); module && *module && !(*module)->isEmpty())
            return {"probe " + (*module)->item()->name};
        if (auto* const* item = std::any_cast<const morvast::gamedata::Item*>(&main); item && *item)
            return {"probe " + (*item)->name};
        return {"probe ?"};
    }
};

// A point in the middle of the free room below a list's last row, inside the window that
// draws the rows: the list's scrollbars, which come and go with its column widths, lie outside.
wxPoint roomBelowTheRows(Display* list) {
    wxWindow* rows = list->rowsWindow();
    const wxPoint origin = rows->ClientToScreen(wxPoint(0, 0));
    const int bottom = origin.y + rows->GetClientSize().GetHeight();
    int free = origin.y;
    if (const int count = list->GetItemCount(); count > 0) {
        wxRect last;
        if (list->GetItemRect(count - 1, last)) free = std::max(free, list->ClientToScreen(last.GetBottomLeft()).y + 1);
    }
    EXPECT_LT(free + 20, bottom) << "no room below the rows";
    return {origin.x + rows->GetClientSize().GetWidth() / 2, (free + bottom) / 2};
}

class ListPointer : public test::MainWindowFixture {
protected:
    ListPointer() : MainWindowFixture(test::GameData::Real) {}

    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Prices are asked of no market here (the item window's Compare page and the price
        // panels ask for them); a test registers a stand-in market on this machine when it needs one.
        service::Price::resetForTests(false);
        savedMenus_ = ContextMenu::menus();
        ContextMenu::menus().clear();
        ContextMenu::registerMenu("ProbeItem", [] { return std::make_unique<ProbeItem>(); });
        frame->Bind(wxEVT_MENU_OPEN, &ListPointer::menuOpened, this);
        frame->Bind(wxEVT_MENU_CLOSE, &ListPointer::menuClosed, this);
        closer_ = std::make_unique<wxTimer>();
        closer_->Bind(wxEVT_TIMER, &ListPointer::closeMenu, this);
    }
    void TearDown() override {
        if (closer_) closer_->Stop();
        if (frame && gui::MainFrame::getInstanceIfAny()) {
            stopClosingMenus();
            frame->Unbind(wxEVT_MENU_CLOSE, &ListPointer::menuClosed, this);
        }
        ContextMenu::menus() = savedMenus_;
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
        service::Price::resetForTests(true);
    }

    FittingView* view() const { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }

    // A new fit of the ship without modules, shown in the fitting view with the keys in it.
    void openEmpty(int shipID, const std::string& name) {
        ASSERT_TRUE(morvast::db::getItem(shipID)) << "no ship " << shipID << " in the game data";
        fitID = service::Fit::getInstance().newFit(shipID, name);
        wxPostEvent(frame, FitSelected(*fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
        ASSERT_TRUE(keysToTheView()) << "the fitting view never got the keys";
    }

    // A Vexor (the Rifter has no drone bay: its drones would go into the cargo) with a stack of
    // `amount` Hobgoblin I, shown in the drone list, whose menu is the program's own.
    void openVexorWithHobgoblins(const std::string& name, int amount) {
        ASSERT_NO_FATAL_FAILURE(openEmpty(kVexor, name));
        useProgramMenus();
        stopClosingMenus();
        auto hobgoblin = morvast::db::getItem(std::string_view("Hobgoblin I"));
        ASSERT_TRUE(hobgoblin);
        frame->additionsPane->select("Drones");
        test::settle();
        ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
            std::make_unique<fitCommands::GuiAddLocalDroneCommand>(*fitID, hobgoblin->ID, amount)));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->additionsPane->drone->GetItemCount() == 1; }));
        test::settle();
    }

    // A new Rifter fit with three different turrets, two mid and one low module, shown.
    void fitRifter() {
        ASSERT_NO_FATAL_FAILURE(openEmpty(kRifter, "Pointer test"));
        const char* modules[] = {"200mm AutoCannon I", "150mm Light AutoCannon I", "125mm Gatling AutoCannon I",
                                 "1MN Afterburner I", "Stasis Webifier I",        "Damage Control I"};
        for (std::size_t n = 0; n < std::size(modules); ++n) {
            auto item = morvast::db::getItem(std::string_view(modules[n]));
            ASSERT_TRUE(item) << modules[n];
            wxPostEvent(frame, ItemSelected(item->ID, true));
            ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == n + 1; })) << modules[n];
        }
        ASSERT_TRUE(test::pumpUntil([&] { return shownModules() == 6; }));
        ASSERT_TRUE(keysToTheView()) << "the fitting view never got the keys";
    }

    // The window in front and the keys in the fitting view, as after a click on it, and
    // everything that brought about handled.
    bool keysToTheView() {
        if (!test::activate(frame)) return false;
        view()->SetFocus();
        const bool focused = test::pumpUntil([&] { return keysIn(view()); });
        test::settle();
        return focused;
    }
    // Whether the keys go to the window or one of its children.
    static bool keysIn(wxWindow* window) {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == window || window->IsDescendant(focus));
    }

    // Ctrl+F until the market's search field has the keys, then the text typed into it and
    // Enter.
    void typeSearch(const std::string& text) {
        wxTextCtrl* field = frame->marketBrowser->search->EditBox;
        ASSERT_TRUE(test::pressKeyUntil(frame, 'f', wxMOD_CONTROL, [&] { return keysIn(field); },
                                        "Ctrl+F did not put the keys into the market search"));
        ASSERT_TRUE(test::typeInto(field, text));
        sim.Char(WXK_RETURN);
    }

    // The pointer drags from `start` to `end` and lets go; true once `landed` holds.
    // Each movement of the hand is a timer of its own: once the drag has begun, the toolkit
    // runs its own loop until the button comes up, and it may begin the drag inside one
    // movement's handler, whose timer then cannot fire again, while the later ones still do.
    // A busy machine hands the program fewer movements than the hand made (the toolkit merges
    // those that queue up), so over the target the hand moves a pixel to and fro until the
    // program's drag runs, and lets go only after one more movement there, by which the
    // toolkit knows the target. Should the toolkit begin the drag only after the button came
    // up, it waits for another release, which the X server gives only after a press: the hand
    // then moves, presses and lets go again over the target until the drop has landed (for as
    // long as the wait for the drop, however late the drag begins).
    bool drag(wxPoint start, wxPoint end, const std::function<bool()>& landedCheck) {
        pointAt(start);
        bool released = false;
        bool landed = false;
        int movesWhileDragging = 0;
        std::vector<std::unique_ptr<wxTimer>> hand;
        const auto at = [&](int tick, std::function<void()> movement) {
            auto timer = std::make_unique<wxTimer>();
            timer->Bind(wxEVT_TIMER, [movement](wxTimerEvent&) { movement(); });
            timer->StartOnce(40 * tick);
            hand.push_back(std::move(timer));
        };
        const auto letGo = [&] {
            if (released) return;
            released = true;
            sim.MouseUp();
        };
        // The hand first moves a few pixels within the row it pressed, as a drag begins, then
        // travels to the target.
        at(1, [&] { sim.MouseDown(); });
        for (int step = 1; step <= 4; ++step) at(1 + step, [&, step] { sim.MouseMove(start + wxPoint(2 * step, 2 * step)); });
        for (int step = 1; step <= 11; ++step) at(5 + step, [&, step] { sim.MouseMove(start + (end - start) * step / 11); });
        constexpr int hoverTicks = 75;
        for (int tick = 1; tick <= hoverTicks; ++tick) {
            at(16 + tick, [&, tick] {
                if (released) return;
                if (DragDropHelper::dragging && movesWhileDragging++ > 0) return letGo();
                sim.MouseMove(end + wxPoint(tick % 2, tick % 2));
            });
        }
        at(17 + hoverTicks, letGo);
        // Pressed and let go over the target every 400 ms until the drop has landed, however late
        // a loaded machine begins the drag (the wait for the drop bounds it).
        wxTimer again;
        again.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            landed = landed || landedCheck();
            if (landed) return again.Stop();
            sim.MouseMove(end + wxPoint(2, 2));
            sim.MouseMove(end);
            sim.MouseDown();
            sim.MouseUp();
        });
        at(17 + hoverTicks + 10, [&] { again.Start(400); });
        if (!test::pumpUntil([&] { return released; })) return false;
        const bool dropped = test::pumpUntil(landedCheck);
        again.Stop();
        hand.clear();
        return dropped;
    }

    // The ship browser lists the fits of a ship until the row of `fitID` is there.
    void listShipFits(int shipID, int fitID) {
        frame->notebookBrowsers->SetSelection(1);
        wxQueueEvent(frame->shipBrowser, new Stage3Selected(shipID));
        ASSERT_TRUE(test::pumpUntil([&] { return browserRow(fitID) != nullptr; }));
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    }
    // The fit's row, scrolled into view (a row has a window only while in view).
    FitItem* browserRow(int fitID) const {
        const auto& infos = frame->shipBrowser->rowInfos();
        for (std::size_t i = 0; i < infos.size(); ++i)
            if (auto* info = std::get_if<FitRowInfo>(&infos[i]); info && info->fitID == fitID)
                return dynamic_cast<FitItem*>(frame->shipBrowser->lpane->ShowRow(i));
        return nullptr;
    }

    // Ctrl+F and the item's name typed into the market search; the pointer rests on its row.
    void pointAtMarketItem(const std::string& name) {
        frame->notebookBrowsers->SetSelection(0);
        ASSERT_TRUE(keysToTheView()) << "the fitting view never got the keys";
        ASSERT_NO_FATAL_FAILURE(typeSearch(name));
        ItemView* list = frame->marketBrowser->itemView;
        auto rowOf = [&]() -> long {
            for (std::size_t i = 0; i < list->active.size(); ++i)
                if (list->active[i]->name == name) return static_cast<long>(i);
            return -1;
        };
        ASSERT_TRUE(test::pumpUntil([&] { return rowOf() >= 0; })) << "the search never listed " << name;
        test::settle();
        pointAt(test::cellOnScreen(list, rowOf(), 1));
    }

    int shownModules() const {
        int n = 0;
        for (const auto& row : view()->rows())
            if (auto* const* m = std::get_if<morvast::Module*>(&row); m && *m && !(*m)->isEmpty()) ++n;
        return n;
    }

    // The row that shows the module of that name (-1 when none does).
    long rowNamed(const std::string& name) const {
        const auto& rows = view()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&rows[i]); m && *m && !(*m)->isEmpty() &&
                                                                          (*m)->item()->name == name)
                return static_cast<long>(i);
        return -1;
    }

    // How many module rows lie above the row.
    int moduleRowsAbove(long row) const {
        int n = 0;
        for (long r = 0; r < row; ++r)
            if (auto* const* m = std::get_if<morvast::Module*>(&view()->rows()[static_cast<std::size_t>(r)]);
                m && *m && !(*m)->isEmpty())
                ++n;
        return n;
    }

    // The fit position of the module a row shows (-1 for other rows).
    int positionOfRow(long row) const {
        auto* const* m = std::get_if<morvast::Module*>(&view()->rows()[static_cast<std::size_t>(row)]);
        return m && *m ? (*m)->position().value_or(-1) : -1;
    }

    int column(const char* name) const {
        auto index = view()->getColIndex(ViewColumn::getColumn(name).classKey);
        EXPECT_TRUE(index.has_value()) << name;
        return index.value_or(0);
    }

    void pointAt(wxPoint screen) {
        test::movePointerTo(screen);
    }

    // A double click of the left button where the pointer rests, waited for until a window of
    // the program has received it as one (and the release after it) and everything it
    // brought about is handled; answers whether it was received.
    bool doubleClick() {
        DoubleClickWatch watch;
        sim.MouseDblClick();
        const bool received = test::pumpUntil([&] { return watch.doubles > 0 && watch.upsAfter > 0; });
        if (!received) std::cerr << "no window received the double click\n";
        test::settle();
        return received;
    }
    // The same with Alt held, the key checked down before the click and up after it.
    bool altDoubleClick() {
        sim.KeyDown(WXK_ALT);
        EXPECT_TRUE(test::pumpUntil([] { return wxGetKeyState(WXK_ALT); })) << "Alt did not go down";
        const bool received = doubleClick();
        sim.KeyUp(WXK_ALT);
        EXPECT_TRUE(test::pumpUntil([] { return !wxGetKeyState(WXK_ALT); })) << "Alt stayed down";
        return received;
    }

    // The pointer comes to rest on a cell: a first move into a cell takes the last cell's tip
    // away, the next one within it shows the cell's own.
    void hover(wxPoint screen) {
        pointAt(screen);
        pointAt(screen + wxPoint(1, 0));
    }

    // Ctrl+Space shows the market, Ctrl+F takes the keys into its search field, and the typed
    // text with Enter searches.
    void searchMarket(const std::string& text) {
        sim.Char(WXK_SPACE, wxMOD_CONTROL);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->notebookBrowsers->GetSelection() == std::optional<int>(0); }));
        ASSERT_NO_FATAL_FAILURE(typeSearch(text));
    }

    // A key with Control as a player types it over the fitting view.
    // (The window's own shortcuts need the window in front; the keys are put in the view so
    // that no text field takes them.)
    void ctrlKey(int key) {
        EXPECT_TRUE(test::activate(frame)) << "the main window never became active";
        view()->SetFocus();
        if (!test::pumpUntil([&] { return keysIn(view()); })) std::cerr << "the fitting view did not take the keys\n";
        test::settle();
        sim.Char(key, wxMOD_CONTROL);
    }

    // Ctrl+Z over the fitting view until `undone` holds (pressed again should a menu that just
    // closed have kept the key).
    void undoUntil(const std::function<bool()>& undone, const std::string& what) {
        EXPECT_TRUE(keysToTheView()) << "the fitting view never got the keys";
        test::pressKeyUntil(view(), 'z', wxMOD_CONTROL, undone, what);
    }

    // Ctrl+Z, and the stored fit back to what it was.
    void ctrlZRestores(const std::map<int, std::pair<std::string, State>>& before) {
        ctrlKey('z');
        EXPECT_TRUE(test::pumpUntil([&] { return stored(*fitID) == before; })) << "Ctrl+Z did not restore the fit";
        test::pumpUntil([&] { return shownModules() == static_cast<int>(before.size()); });
        test::settle();
    }

    void menuOpened(wxMenuEvent& event) {
        event.Skip();
        wxMenu* menu = event.GetMenu();
        // The toolkit may announce one popup more than once.
        if (!menu || !event.IsPopup() || menuOpen_) return;
        menuOpen_ = true;
        openedLabels.clear();
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator()) openedLabels.push_back(item->GetItemLabelText().utf8_string());
        // Once the menu has come up, close it the way a player does (or choose its first
        // entry), again a little later should the keys have come too early.
        closer_->StartOnce(200);
    }
    void menuClosed(wxMenuEvent& event) {
        event.Skip();
        if (event.IsPopup()) menuOpen_ = false;
    }
    void closeMenu(wxTimerEvent&) {
        if (!menuOpen_) return;
        int choose = chooseEntry;
        if (!chooseLabel.empty()) {
            auto it = std::find(openedLabels.begin(), openedLabels.end(), chooseLabel);
            choose = it == openedLabels.end() ? -1 : static_cast<int>(it - openedLabels.begin());
        }
        if (choose >= 0) {
            for (int n = 0; n <= choose; ++n) sim.Char(WXK_DOWN);
            sim.Char(WXK_RETURN);
        } else {
            sim.Char(WXK_ESCAPE);
        }
        closer_->StartOnce(300);
    }
    // A right click at `screen`, made again while no menu opens; true once one has.
    bool rightClickForMenu(const wxPoint& screen) {
        return test::rightClickUntil(screen, [&] { return !openedLabels.empty(); });
    }
    bool menuOpen() const { return menuOpen_; }
    // The test drives the menus itself: they are no longer closed when they open.
    void stopClosingMenus() { frame->Unbind(wxEVT_MENU_OPEN, &ListPointer::menuOpened, this); }
    // The registered entries of the program instead of the probe.
    void useProgramMenus() { ContextMenu::menus() = savedMenus_; }

    std::optional<int> fitID;
    wxUIActionSimulator sim;
    // The entries of the last popup menu (empty until one opens).
    std::vector<std::string> openedLabels;
    // The entry to choose, counted from 0 (the first); none: the menu is closed with Escape.
    int chooseEntry = -1;
    // Or the entry of that label (the menu is closed when it has none).
    std::string chooseLabel;

private:
    std::vector<ContextMenu::Registration> savedMenus_;
    std::unique_ptr<wxTimer> closer_;  // made once the application runs
    bool menuOpen_ = false;
};

TEST_F(ListPointer, RowRectanglesLieInTheRowsWindow) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    FittingView* v = view();
    wxWindow* rows = rowsWindowOf(v);
    const wxRect area = rows->GetScreenRect();
    for (long row = 0; row < v->GetItemCount() && row < 4; ++row) {
        const wxPoint at = test::cellOnScreen(v, row, 0);
        EXPECT_TRUE(area.Contains(at)) << "row " << row << " at " << at.x << "," << at.y;
    }
}

TEST_F(ListPointer, StateClickOnTheThirdRowChangesTheThirdModule) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    const auto before = stored(*fitID);
    // The third module row, top down, and the slot it shows.
    const long third = rowNamed("125mm Gatling AutoCannon I");
    ASSERT_GE(third, 0);
    EXPECT_EQ(moduleRowsAbove(third), 2) << "the Gatling shows in the third module row";
    const int position = positionOfRow(third);
    ASSERT_EQ(before.count(position), 1u);
    ASSERT_EQ(before.at(position).first, "125mm Gatling AutoCannon I");

    pointAt(test::cellOnScreen(view(), third, column("State")));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] {
        auto now = stored(*fitID);
        return now.count(position) && now.at(position).second != before.at(position).second;
    })) << "the third module's state did not change";
    auto after = stored(*fitID);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.at(position).second, State::ONLINE);
    after.at(position).second = before.at(position).second;
    EXPECT_EQ(after, before) << "a module other than the clicked one changed";

    // The state tooltips follow the pointer row by row.
    test::pumpUntil([&] { return rowNamed("125mm Gatling AutoCannon I") == third; });
    wxWindow* rowsWindow = rowsWindowOf(view());
    hover(test::cellOnScreen(view(), rowNamed("150mm Light AutoCannon I"), column("State")));
    EXPECT_EQ(rowsWindow->GetToolTipText(), "Active");
    hover(test::cellOnScreen(view(), rowNamed("125mm Gatling AutoCannon I"), column("State")));
    EXPECT_EQ(rowsWindow->GetToolTipText(), "Online");

    ctrlZRestores(before);
}

TEST_F(ListPointer, DoubleClickRemovesTheModuleOfThatRow) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    const auto before = stored(*fitID);
    for (const char* name : {"1MN Afterburner I", "200mm AutoCannon I"}) {
        const long row = rowNamed(name);
        ASSERT_GE(row, 0) << name;
        pointAt(test::cellOnScreen(view(), row, column("Base Name")));
        doubleClick();
        ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == before.size() - 1; })) << name;
        auto left = stored(*fitID);
        for (const auto& [position, module] : before)
            EXPECT_EQ(left.count(position) == 0, module.first == name) << module.first << " after a double click on " << name;
        ctrlZRestores(before);
    }
}

// A turret dragged by the pointer onto another turret's row swaps the two.
TEST_F(ListPointer, DragOntoARowSwapsWithThatRowsModule) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    const auto before = stored(*fitID);
    const int from = positionOfRow(rowNamed("200mm AutoCannon I"));
    const int to = positionOfRow(rowNamed("125mm Gatling AutoCannon I"));
    const wxPoint start = test::cellOnScreen(view(), rowNamed("200mm AutoCannon I"), column("Base Name"));
    const wxPoint end = test::cellOnScreen(view(), rowNamed("125mm Gatling AutoCannon I"), column("Base Name"));
    pointAt(start);
    const auto swapped = [&] {
        auto now = stored(*fitID);
        return now.count(from) && now.at(from).first == "125mm Gatling AutoCannon I";
    };
    const bool dropped = drag(start, end, swapped);
    ASSERT_TRUE(dropped) << "the drag swapped nothing";
    auto after = stored(*fitID);
    EXPECT_EQ(after.at(to).first, "200mm AutoCannon I");
    std::swap(after.at(from), after.at(to));
    EXPECT_EQ(after, before) << "other modules changed";
    ctrlZRestores(before);
}

// A loaded turret dragged onto the cargo list goes there with its charges; the cargo stack
// dragged back onto the empty slot fits it again (online, unloaded). Ctrl+Z takes each back.
TEST_F(ListPointer, ATurretDraggedToCargoAndBack) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto emp = morvast::db::getItem(std::string_view("EMP S"));
    ASSERT_TRUE(emp);
    const int from = positionOfRow(rowNamed("200mm AutoCannon I"));
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiChangeLocalModuleChargesCommand>(*fitID, std::vector<int>{from}, emp->ID)));
    auto cargo = [&] {
        std::map<std::string, std::int64_t> out;
        for (const auto& c : service::Fit::getInstance().getFit(*fitID)->cargo) out[c->item()->name] += c->amount;
        return out;
    };
    const std::int64_t loaded = service::Fit::getInstance().getFit(*fitID)->modules[static_cast<std::size_t>(from)]->numCharges();
    ASSERT_GT(loaded, 0);
    frame->additionsPane->select("Cargo");
    test::settle();
    CargoView* cargoList = frame->additionsPane->cargo;
    const auto before = stored(*fitID);
    const wxPoint turret = test::cellOnScreen(view(), rowNamed("200mm AutoCannon I"), column("Base Name"));
    const wxPoint bay = cargoList->ClientToScreen(wxPoint(cargoList->GetClientSize().x / 2, cargoList->GetClientSize().y / 2));
    ASSERT_TRUE(drag(turret, bay, [&] { return cargo().count("200mm AutoCannon I") == 1; })) << "the turret did not reach the cargo";
    EXPECT_EQ(cargo(), (std::map<std::string, std::int64_t>{{"200mm AutoCannon I", 1}, {"EMP S", loaded}}));
    EXPECT_EQ(stored(*fitID).count(from), 0u) << "the slot is empty";
    ASSERT_TRUE(test::pumpUntil([&] { return cargoList->GetItemCount() == 2; }));
    test::settle();

    long cannonRow = -1;
    for (long row = 0; row < cargoList->GetItemCount(); ++row)
        if (cargoList->GetItemText(row, 1).utf8_string().find("200mm AutoCannon I") != std::string::npos) cannonRow = row;
    ASSERT_GE(cannonRow, 0);
    long slotRow = -1;
    for (std::size_t row = 0; row < view()->rows().size(); ++row)
        if (auto* const* m = std::get_if<morvast::Module*>(&view()->rows()[row]); m && *m && (*m)->position() == from)
            slotRow = static_cast<long>(row);
    ASSERT_GE(slotRow, 0);
    ASSERT_TRUE(drag(test::cellOnScreen(cargoList, cannonRow, 1), test::cellOnScreen(view(), slotRow, column("Base Name")),
                     [&] { return stored(*fitID).count(from) == 1; }))
        << "the cargo turret did not reach the slot";
    EXPECT_EQ(stored(*fitID).at(from).first, "200mm AutoCannon I");
    EXPECT_EQ(cargo(), (std::map<std::string, std::int64_t>{{"EMP S", loaded}}));

    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return stored(*fitID).count(from) == 0; })) << "Ctrl+Z left the turret fitted";
    ctrlZRestores(before);
}

TEST_F(ListPointer, RightClickOpensTheMenuOfThatRow) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    for (const char* name : {"Stasis Webifier I", "1MN Afterburner I", "Damage Control I"}) {
        openedLabels.clear();
        const long row = rowNamed(name);
        ASSERT_GE(row, 0) << name;
        ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(view(), row, column("Base Name")))) << "no menu for " << name;
        EXPECT_EQ(openedLabels, std::vector<std::string>{std::string("probe ") + name});
        ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    }
}

TEST_F(ListPointer, RightClickInTheMarketListOpensTheMenuOfThatItem) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    ASSERT_NO_FATAL_FAILURE(searchMarket("AutoCannon I"));
    MarketBrowser* market = frame->marketBrowser;
    ASSERT_TRUE(test::pumpUntil([&] { return market->itemView->active.size() >= 3; }));
    test::settle();
    ItemView* list = market->itemView;
    for (long row : {2L, 0L, 1L}) {
        openedLabels.clear();
        const std::string name = list->active[static_cast<std::size_t>(row)]->name;
        ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, row, 1))) << "no menu for row " << row;
        EXPECT_EQ(openedLabels, std::vector<std::string>{"probe " + name}) << "row " << row;
        ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    }
}

// "Module Market Group" on a module row shows the module's group in the market browser with
// the module selected.
TEST_F(ListPointer, MarketGroupEntryJumpsToTheItem) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    ASSERT_EQ(frame->notebookBrowsers->GetSelection(), std::optional<int>(1));
    chooseEntry = 1;
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(view(), rowNamed("Stasis Webifier I"), column("Base Name")))) << "no menu";
    ASSERT_GE(openedLabels.size(), 2u);
    EXPECT_EQ(openedLabels[0], "Module Stats");
    EXPECT_EQ(openedLabels[1], "Module Market Group");
    ItemView* list = frame->marketBrowser->itemView;
    auto selectedName = [&]() -> std::string {
        auto rows = list->getSelectedRows();
        if (rows.size() != 1 || rows[0] >= static_cast<long>(list->active.size())) return {};
        return list->active[static_cast<std::size_t>(rows[0])]->name;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return selectedName() == "Stasis Webifier I"; })) << selectedName();
    EXPECT_EQ(frame->notebookBrowsers->GetSelection(), std::optional<int>(0));
}

// The menu's "Variations" submenu on the 200mm AutoCannon I swaps it to another variation of
// its meta groups; Ctrl+Z brings the Tech I turret back.
TEST_F(ListPointer, VariationsMenuSwapsTheTurretAndUndoRestores) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    const auto before = stored(*fitID);
    const int position = positionOfRow(rowNamed("200mm AutoCannon I"));
    std::string chosen;
    std::vector<std::string> offered;
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        wxMenuItem* variations = nullptr;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->GetItemLabelText() == "Variations") variations = item;
        if (!variations || !variations->GetSubMenu()) return {};
        for (wxMenuItem* item : variations->GetSubMenu()->GetMenuItems())
            offered.push_back(item->GetItemLabelText().utf8_string());
        // The first enabled variation that is not the turret itself and no heading.
        for (wxMenuItem* item : variations->GetSubMenu()->GetMenuItems()) {
            const std::string label = item->GetItemLabelText().utf8_string();
            if (item->IsEnabled() && label != "200mm AutoCannon I") {
                chosen = label;
                return {variations->GetId(), item->GetId()};
            }
        }
        return {};
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), rowNamed("200mm AutoCannon I"), column("Base Name")))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << "no variation could be chosen: " << driver.why;
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.front().rfind("\u2500 ", 0), 0u) << "the list begins with a meta-group heading";
    EXPECT_NE(std::find(offered.begin(), offered.end(), "200mm AutoCannon I"), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "200mm AutoCannon II"), offered.end());
    ASSERT_TRUE(test::pumpUntil([&] {
        auto now = stored(*fitID);
        return now.count(position) && now.at(position).first == chosen;
    })) << "the turret did not become " << chosen;
    auto after = stored(*fitID);
    after.at(position).first = "200mm AutoCannon I";
    EXPECT_EQ(after, before) << "another module changed";
    ctrlZRestores(before);
}

// With the three turrets selected, the "Charge" menu of one loads the chosen ammo into all
// three at once.
TEST_F(ListPointer, ChargeMenuLoadsTheSelectedTurretsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    const char* turrets[] = {"200mm AutoCannon I", "150mm Light AutoCannon I", "125mm Gatling AutoCannon I"};
    test::clickAt(test::cellOnScreen(view(), rowNamed(turrets[0]), column("Base Name")));
    sim.KeyDown(WXK_CONTROL);
    EXPECT_TRUE(test::pumpUntil([] { return wxGetKeyState(WXK_CONTROL); })) << "Control did not go down";
    for (const char* name : {turrets[1], turrets[2]})
        test::clickAt(test::cellOnScreen(view(), rowNamed(name), column("Base Name")));
    sim.KeyUp(WXK_CONTROL);
    test::pumpUntil([&] { return view()->getSelectedMods().size() == 3; });
    ASSERT_EQ(view()->getSelectedMods().size(), 3u) << "the pointer did not select the three turrets";
    const std::string ammo = "EMP S";
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->GetItemLabelText() == "Charge" && item->GetSubMenu()) {
                auto below = pathTo(*item->GetSubMenu(), [&](const std::string& label) { return label == ammo; });
                if (below.empty()) return {};
                below.insert(below.begin(), item->GetId());
                return below;
            }
        return {};
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), rowNamed(turrets[1]), column("Base Name")))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << "no " << ammo << " entry in the charge menu: " << driver.why;
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(fit);
    auto loaded = [&] {
        int n = 0;
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty() && m->charge() && m->charge()->name == ammo) ++n;
        return n;
    };
    EXPECT_TRUE(test::pumpUntil([&] { return loaded() == 3; })) << loaded() << " turrets hold " << ammo;
}

// A stack of three drones is split by the drone list's "Split Drone Stack" entry: the amount
// dialog opens with the stack's size, is answered with 1, and the bay holds a stack of two
// and one of one; Ctrl+Z brings the single stack back.
TEST_F(ListPointer, SplitEntryOfTheDroneListSplitsTheStack) {
    ASSERT_NO_FATAL_FAILURE(openVexorWithHobgoblins("Split test", 3));
    auto stacks = [&] {
        std::vector<int> out;
        for (const auto& d : service::Fit::getInstance().getFit(*fitID)->drones) out.push_back(d->amount);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(stacks(), std::vector<int>{3});
    DroneView* drones = frame->additionsPane->drone;

    // The dialog is answered as it opens: its entry holds the stack's size, 1 is typed in its
    // place and OK taken (the hook answers instead of running the dialog's own loop).
    struct AnswerAmount : wxModalDialogHook {
        std::string title, offered;
        int Enter(wxDialog* dialog) override {
            auto* input = dynamic_cast<wxTextCtrl*>(dialog->FindWindow("input"));
            if (!input) return wxID_NONE;
            title = dialog->GetTitle().utf8_string();
            offered = input->GetValue().utf8_string();
            input->SetValue("1");
            return wxID_OK;
        }
        void Exit(wxDialog*) override {}
    } hook;
    hook.Register();
    // The list's own popup menu tells the list (not the frame) that it opened.
    MenuDriver driver(drones, sim, [&](wxMenu& menu) {
        return pathTo(menu, [](const std::string& label) { return label == "Split Drone Stack"; });
    });
    // The one right click opens one menu: a menu opening after the choice is counted, and
    // closed again so that the test goes on. The handler stays bound to the list, idle once
    // the test is over.
    auto closing = std::make_shared<bool>(true);
    auto reopened = std::make_shared<int>(0);
    auto closer = std::make_shared<wxTimer>();
    closer->Bind(wxEVT_TIMER, [this, closing](wxTimerEvent&) {
        if (*closing) sim.Char(WXK_ESCAPE);
    });
    drones->Bind(wxEVT_MENU_OPEN, [closing, closer, reopened, &driver](wxMenuEvent& event) {
        event.Skip();
        if (!*closing || !event.IsPopup() || !driver.done) return;
        ++*reopened;
        closer->StartOnce(300);
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(drones, 0, 1))) << "the menu never opened";
    const bool chosen = test::pumpUntil([&] { return driver.done || driver.failed; });
    const bool split = chosen && !driver.failed && test::pumpUntil([&] { return stacks().size() == 2; });
    test::settle();
    *closing = false;
    closer->Stop();
    hook.Unregister();
    ASSERT_TRUE(chosen) << "the menu never opened";
    ASSERT_FALSE(driver.failed) << "no split entry in the drone list's menu: " << driver.why;
    ASSERT_TRUE(split) << "the stack was not split";
    EXPECT_EQ(*reopened, 0) << "the click opened a second menu after the choice";
    EXPECT_EQ(hook.title, "Split Drone Stack");
    EXPECT_EQ(hook.offered, "3");
    EXPECT_EQ(stacks(), (std::vector<int>{1, 2}));
    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return stacks() == std::vector<int>{3}; })) << "Ctrl+Z left the stack split";
}

// The drone list's "Change Drone Quantity" on a launched stack of seven: in the amount box the
// keys edit as in every text field (End, then Ctrl+A and "12" replace the 7; Ctrl+Z goes back
// to it; Ctrl+A and Ctrl+X cut it), and 712 typed with Return is taken and told as more than
// the Vexor's drone bay holds (125 m3, 25 Hobgoblins) and its bandwidth launches (75 Mbit/s, 15).
TEST_F(ListPointer, TheAmountBoxEditsLikeATextFieldAndAnAmountBeyondTheBayIsTold) {
    ASSERT_NO_FATAL_FAILURE(openVexorWithHobgoblins("Amount test", 7));
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiToggleLocalDroneStatesCommand>(*fitID, 0, std::vector<int>{0})));
    auto stack = [&] { return *service::Fit::getInstance().getFit(*fitID)->drones.begin(); };
    ASSERT_EQ(stack()->amount, 7);
    ASSERT_GT(stack()->amountActive, 0);
    DroneView* drones = frame->additionsPane->drone;
    test::settle();

    // The hand in the box: each key pressed once the one before has shown in the field (a key
    // that can be pressed twice without harm is pressed again when it has not after a while).
    std::string typedOver, undone, cut;
    wxTextCtrl* field = nullptr;
    auto pressed = std::chrono::steady_clock::now();
    auto press = [&](const std::function<void()> keys) {
        keys();
        pressed = std::chrono::steady_clock::now();
        return true;
    };
    auto waitFor = [&](const std::function<bool()>& shown, const std::function<void()>& again = {}) {
        if (shown()) return true;
        if (again && std::chrono::steady_clock::now() - pressed > 2s) press(again);
        return false;
    };
    auto end = [&] { sim.Char(WXK_END); };
    auto selectAll = [&] { sim.Char('a', wxMOD_CONTROL); };
    int undos = 0;
    auto undo = [&] {
        ++undos;
        sim.Char('z', wxMOD_CONTROL);
    };
    auto selected = [&] { return field->GetStringSelection(); };
    test::ModalHand<wxDialog> hand(
        [] {
            auto* box = test::modalDialog<wxDialog>();
            return box && box->GetTitle() == "Change Amount" ? box : nullptr;
        },
        {
            [&](wxDialog& box) {
                field = dynamic_cast<wxTextCtrl*>(box.FindWindow("input"));
                return field && field->HasFocus() && press(end);
            },
            [&](wxDialog&) { return waitFor([&] { return selected().empty() && field->GetValue() == "7"; }, end); },
            [&](wxDialog&) { return press(selectAll); },
            [&](wxDialog&) { return waitFor([&] { return selected() == "7"; }, selectAll); },
            [&](wxDialog&) { return press([&] { sim.Text("12"); }); },
            [&](wxDialog&) {
                // "12" typed over the selection, or added to the 7 when Ctrl+A was swallowed.
                if (!waitFor([&] { return field->GetValue().length() >= 2 && field->GetValue() != "1"; })) return false;
                typedOver = field->GetValue().utf8_string();
                return true;
            },
            [&](wxDialog&) { return press(undo); },
            // Typing over a selection may be two steps of the field's history: the 7 taken out,
            // the 12 put in.
            [&](wxDialog&) {
                if (!waitFor([&] { return field->GetValue() == "7"; }, undos < 3 ? std::function<void()>(undo) : nullptr))
                    return false;
                undone = field->GetValue().utf8_string();
                return true;
            },
            [&](wxDialog&) { return press([&] {
                selectAll();
                sim.Char('x', wxMOD_CONTROL);
            }); },
            [&](wxDialog&) {
                if (!waitFor([&] { return field->IsEmpty(); })) return false;
                cut = fromClipboard().value_or("");
                return true;
            },
            [&](wxDialog&) { return press([&] { sim.Text("712"); }); },
            [&](wxDialog&) { return waitFor([&] { return field->GetValue() == "712"; }) && press([&] { sim.Char(WXK_RETURN); }); },
        },
        30s);
    MenuDriver driver(drones, sim, [&](wxMenu& menu) {
        return pathTo(menu, [](const std::string& label) { return label == "Change Drone Quantity"; });
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(drones, 0, 1))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu never opened";
    ASSERT_FALSE(driver.failed) << "no quantity entry in the drone list's menu: " << driver.why;
    const bool changed = test::pumpUntil([&] { return stack()->amount == 712 || hand.gaveUp; }, 40s);
    EXPECT_EQ(typedOver, "12") << "Ctrl+A did not select the amount";
    EXPECT_EQ(undone, "7") << "Ctrl+Z did not bring the 7 back";
    EXPECT_EQ(cut, "7") << "Ctrl+X did not cut the amount";
    ASSERT_FALSE(hand.gaveUp) << "the amount box never took the keys";
    ASSERT_TRUE(changed) << "the stack holds " << stack()->amount;
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);
    const std::string told = "Hobgoblin I: the drone bay holds at most 25 of them; the stack of 712 overfills it\n"
                             "Hobgoblin I: the drone bandwidth launches at most 15 of them; " +
                             std::to_string(stack()->amountActive) + " are launched";
    EXPECT_TRUE(test::pumpUntil([&] { return bar->IsShown() && bar->headline->GetLabelText().utf8_string() == told; }))
        << "the bar tells: " << bar->headline->GetLabelText();
}

// The cargo list's "Change Selection Quantity" on a stack of Void S: 999999 typed over the
// amount with Return is taken and told in the bar as more than the Rifter's cargo hold takes.
// Ctrl+Z brings the 100 back and the bar stops telling it; Ctrl+Y makes it 999999 again and
// the bar tells it again, until the next Ctrl+Z.
TEST_F(ListPointer, ACargoAmountBeyondTheHoldIsTold) {
    ASSERT_NO_FATAL_FAILURE(openEmpty(kRifter, "Cargo amount test"));
    useProgramMenus();
    stopClosingMenus();
    auto voidS = morvast::db::getItem(std::string_view("Void S"));
    ASSERT_TRUE(voidS);
    frame->additionsPane->select("Cargo");
    test::settle();
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, voidS->ID, 100)));
    CargoView* cargoList = frame->additionsPane->cargo;
    ASSERT_TRUE(test::pumpUntil([&] { return cargoList->GetItemCount() == 1; }));
    test::settle();
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsShown()) << "a stack the hold takes was told: " << bar->headline->GetLabelText();
    auto amount = [&] { return service::Fit::getInstance().getFit(*fitID)->cargo.findFirst(voidS->ID)->amount; };

    wxTextCtrl* field = nullptr;
    auto pressed = std::chrono::steady_clock::now();
    auto press = [&](const std::function<void()>& keys) {
        keys();
        pressed = std::chrono::steady_clock::now();
        return true;
    };
    auto waitFor = [&](const std::function<bool()>& shown, const std::function<void()>& again) {
        if (shown()) return true;
        if (std::chrono::steady_clock::now() - pressed > 2s) press(again);
        return false;
    };
    auto selectAll = [&] { sim.Char('a', wxMOD_CONTROL); };
    auto type = [&] { sim.Text("999999"); };
    auto enter = [&] { sim.Char(WXK_RETURN); };
    test::ModalHand<wxDialog> hand(
        [] {
            auto* box = test::modalDialog<wxDialog>();
            return box && box->GetTitle() == "Change Amount" ? box : nullptr;
        },
        {
            [&](wxDialog& box) {
                field = dynamic_cast<wxTextCtrl*>(box.FindWindow("input"));
                return field && field->HasFocus() && press(selectAll);
            },
            [&](wxDialog&) { return waitFor([&] { return field->GetStringSelection() == "100"; }, selectAll); },
            [&](wxDialog&) { return press(type); },
            [&](wxDialog&) { return waitFor([&] { return field->GetValue() == "999999"; }, [&] { selectAll(); type(); }); },
            [&](wxDialog&) { return press(enter); },
        },
        30s);
    MenuDriver driver(cargoList, sim, [&](wxMenu& menu) {
        return pathTo(menu, [](const std::string& label) { return label == "Change Selection Quantity"; });
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(cargoList, 0, 1))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu never opened";
    ASSERT_FALSE(driver.failed) << "no quantity entry in the cargo list's menu: " << driver.why;
    const bool changed = test::pumpUntil([&] { return amount() == 999999 || hand.gaveUp; }, 40s);
    ASSERT_FALSE(hand.gaveUp) << "the amount box never took the keys";
    ASSERT_TRUE(changed) << "the stack holds " << amount();
    // What the Rifter's hold takes of them, by the game data.
    const double each = voidS->getAttribute("volume", 0.0);
    const double hold = morvast::db::getItem(kRifter)->getAttribute("capacity", 0.0);
    ASSERT_GT(each, 0.0);
    const std::string told = "Void S: the cargo hold holds at most " +
                             std::to_string(static_cast<long long>(std::floor(hold / each + 1e-9))) +
                             " of them; the stack of 999999 overfills it";
    EXPECT_TRUE(test::pumpUntil([&] { return bar->IsShown() && bar->headline->GetLabelText().utf8_string() == told; }))
        << "the bar tells: " << bar->headline->GetLabelText() << " instead of: " << told;

    // The keys of the Fit menu's Undo and Redo, pressed with the main window in front; pressed
    // again only while the history shows that the press was lost.
    auto& history = fitCommands::getCommandProcessor(fitID);
    auto pressUntil = [&](int key, std::size_t doneAfter, const std::string& what) {
        for (int attempt = 0; attempt < 3 && history.doneCount() != doneAfter; ++attempt) {
            if (!test::activate(frame)) continue;
            sim.Char(key, wxMOD_CONTROL);
            test::pumpUntil([&] { return history.doneCount() == doneAfter; }, 30s);
        }
        ASSERT_EQ(history.doneCount(), doneAfter) << what;
    };
    const std::size_t changedDone = history.doneCount();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(pressUntil('z', changedDone - 1, "Ctrl+Z undid nothing"));
        EXPECT_EQ(amount(), 100);
        EXPECT_TRUE(test::pumpUntil([&] { return !bar->IsShown(); }, 30s))
            << "after the undo the bar still tells: " << bar->headline->GetLabelText();
        if (round == 1) break;
        ASSERT_NO_FATAL_FAILURE(pressUntil('y', changedDone, "Ctrl+Y redid nothing"));
        EXPECT_EQ(amount(), 999999);
        EXPECT_TRUE(
            test::pumpUntil([&] { return bar->IsShown() && bar->headline->GetLabelText().utf8_string() == told; }, 30s))
            << "after the redo the bar tells: " << bar->headline->GetLabelText() << " instead of: " << told;
    }
}

// A projected webifier's row opens the projected item's menu; its "Remove Projected Item"
// takes the webifier off the fit, and Ctrl+Z puts it back.
TEST_F(ListPointer, ProjectedRowMenuRemovesTheProjectedModule) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    auto web = morvast::db::getItem(std::string_view("Stasis Webifier I"));
    ASSERT_TRUE(web);
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, web->ID)));
    auto projected = [&] { return service::Fit::getInstance().getFit(*fitID)->projectedModules.size(); };
    ASSERT_EQ(projected(), 1u);
    frame->additionsPane->select("Projected");
    ProjectedView* list = frame->additionsPane->projectedPage;
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemCount() == 1; }));
    test::settle();
    chooseLabel = "Remove Projected Item";
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, 2))) << "no menu on the projected row";
    const std::vector<std::string> offered = openedLabels;
    auto joined = [&] {
        std::string all;
        for (const auto& l : offered) all += l + "; ";
        return all;
    };
    for (const char* entry : {"Projected Item Stats", "Projected Item Market Group", "Remove Projected Item", "Variations"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), entry), offered.end()) << entry << " not in " << joined();
    EXPECT_TRUE(test::pumpUntil([&] { return projected() == 0; })) << "the webifier is still projected";
    chooseLabel.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    undoUntil([&] { return projected() == 1; }, "Ctrl+Z did not bring the webifier back");
}

TEST_F(ListPointer, UndoAndRedoFollowTheActiveFitsHistory) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    MainMenuBar* menu = frame->menuBar;
    auto undoRedo = [&] { return std::make_pair(menu->IsEnabled(wxID_UNDO), menu->IsEnabled(wxID_REDO)); };
    const auto full = stored(*fitID);
    EXPECT_EQ(undoRedo(), std::make_pair(true, false));

    ctrlKey('z');
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == full.size() - 1; })) << "Ctrl+Z undid nothing";
    EXPECT_EQ(undoRedo(), std::make_pair(true, true));
    ctrlKey('y');
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID) == full; })) << "Ctrl+Y redid nothing";
    EXPECT_EQ(undoRedo(), std::make_pair(true, false));
    // Ctrl+Shift+Z redoes as well.
    ctrlKey('z');
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == full.size() - 1; }));
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    sim.Char('z', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID) == full; })) << "Ctrl+Shift+Z redid nothing";

    // Undo everything: Undo turns off, Redo stays on.
    for (std::size_t n = full.size(); n > 0; --n) {
        ctrlKey('z');
        ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == n - 1; })) << n;
    }
    test::settle();
    EXPECT_EQ(undoRedo(), std::make_pair(false, true));

    // A blank tab has no history of its own.
    ctrlKey('t');
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->getActiveFit(); }));
    test::settle();
    EXPECT_EQ(undoRedo(), std::make_pair(false, false));
}

TEST_F(ListPointer, EntriesWithoutAnActionAreDisabled) {
    MainMenuBar* menu = frame->menuBar;
    for (int id : {frame->addPageId, frame->closePageId, frame->closeAllPagesId, static_cast<int>(wxID_EXIT),
                   static_cast<int>(wxID_PASTE), static_cast<int>(wxID_OPEN), static_cast<int>(wxID_ABOUT), menu->wikiId,
                   menu->backupFitsId, menu->characterEditorId, static_cast<int>(wxID_PREFERENCES)})
        EXPECT_TRUE(menu->IsEnabled(id)) << menu->GetLabel(id);
    for (int id : {menu->copyWithDialogId, menu->graphFrameId})
        EXPECT_FALSE(menu->IsEnabled(id)) << menu->GetLabel(id);
    // The fit entries wait for a fit.
    for (int id : {menu->copyDirectEftId, static_cast<int>(wxID_SAVEAS), menu->toggleIgnoreRestrictionID})
        EXPECT_FALSE(menu->IsEnabled(id)) << menu->GetLabel(id) << ": no fit on a blank tab";
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    for (int id : {menu->copyDirectEftId, static_cast<int>(wxID_SAVEAS), menu->toggleIgnoreRestrictionID})
        EXPECT_TRUE(menu->IsEnabled(id)) << menu->GetLabel(id);
}

// Ctrl+K opens the character editor; a second Ctrl+K raises the same window.
TEST_F(ListPointer, CtrlKOpensTheCharacterEditor) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    ASSERT_EQ(CharacterEditor::liveInstance(), nullptr);
    ctrlKey('k');
    ASSERT_TRUE(test::pumpUntil([] { return CharacterEditor::liveInstance() && CharacterEditor::liveInstance()->IsShownOnScreen(); }))
        << "no character editor";
    CharacterEditor* editor = CharacterEditor::liveInstance();
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    ctrlKey('k');
    // The key brings the open editor forward.
    EXPECT_TRUE(test::pumpUntil([&] { return editor->IsActive(); })) << "Ctrl+K did not bring the editor forward";
    test::settle();
    EXPECT_EQ(CharacterEditor::liveInstance(), editor);
    editor->Close();
    EXPECT_TRUE(test::pumpUntil([] { return CharacterEditor::liveInstance() == nullptr; }));
}

// Ctrl+C puts the fit on the clipboard as EFT text; Ctrl+V makes a new fit of it, which opens
// in a tab of its own and holds the same modules.
TEST_F(ListPointer, FitCopiedToTheClipboardAndPastedBackOpensAsAnEqualFit) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    toClipboard("");
    ctrlKey('c');
    ASSERT_TRUE(test::pumpUntil([] { return fromClipboard().value_or("").rfind("[Rifter, Pointer test]", 0) == 0; }))
        << fromClipboard().value_or("(no text)");
    const std::string copied = *fromClipboard();
    const int tabs = frame->fitMultiSwitch->GetPageCount();

    ctrlKey('v');
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() && frame->getActiveFit() != fitID; }))
        << "the pasted fit did not open";
    const int pasted = *frame->getActiveFit();
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), tabs + 1) << "the pasted fit opens in a new tab";
    auto names = [](const std::map<int, std::pair<std::string, State>>& modules) {
        std::multiset<std::string> out;
        for (const auto& [position, module] : modules) out.insert(module.first);
        return out;
    };
    EXPECT_EQ(names(stored(pasted)), names(stored(*fitID)));
    auto copy = service::Fit::getInstance().getFit(pasted);
    ASSERT_TRUE(copy);
    EXPECT_EQ(service::Port::exportEft(*copy, storedEftOptions()), copied);
    service::Fit::getInstance().deleteFit(pasted);
}

// A charge chosen in the market goes into the cargo: a double click on its row adds one and
// shows the Cargo page; Ctrl+Z takes it out again.
TEST_F(ListPointer, DoubleClickOnAChargeInTheMarketPutsItInTheCargo) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto cargo = [&] {
        std::map<std::string, std::int64_t> out;
        for (const auto& c : service::Fit::getInstance().getFit(*fitID)->cargo) out[c->item()->name] += c->amount;
        return out;
    };
    ASSERT_TRUE(cargo().empty());
    frame->additionsPane->select("Drones");
    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem("EMP S"));
    doubleClick();
    ASSERT_TRUE(test::pumpUntil([&] { return cargo() == std::map<std::string, std::int64_t>{{"EMP S", 1}}; }))
        << "the charge did not reach the cargo";
    EXPECT_EQ(frame->additionsPane->notebook->GetSelection(), std::optional<int>(2)) << "the Cargo page shows";
    EXPECT_EQ(frame->additionsPane->cargo->GetItemCount(), 1);

    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return cargo().empty(); })) << "Ctrl+Z left the charge in the cargo";
}

// A Rifter has no drone bay: a drone double-clicked in the market goes into its cargo, and the
// bar across the window says so; Ctrl+Z takes it out again.
TEST_F(ListPointer, ADroneForAHullWithoutADroneBayGoesIntoTheCargoAndThatIsTold) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto fit = service::Fit::getInstance().getFit(*fitID);
    auto cargo = [&] {
        std::map<std::string, std::int64_t> out;
        for (const auto& c : fit->cargo) out[c->item()->name] += c->amount;
        return out;
    };
    ImportReportBar* bar = ImportReportBar::of(frame);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsShown());
    frame->additionsPane->select("Drones");
    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem("Hobgoblin I"));
    ASSERT_TRUE(doubleClick());
    ASSERT_TRUE(test::pumpUntil([&] { return cargo() == std::map<std::string, std::int64_t>{{"Hobgoblin I", 1}}; }))
        << "the drone did not reach the cargo";
    EXPECT_TRUE(fit->drones.empty());
    ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); })) << "nothing was told";
    EXPECT_EQ(bar->headline->GetLabel(), "Hobgoblin I: the Rifter has no drone bay; put in the cargo");
    EXPECT_FALSE(keysIn(bar)) << "the bar took the keys";

    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return cargo().empty(); })) << "Ctrl+Z left the drone in the cargo";
    test::clickOn(bar->dismissButton, [&] { return !bar->IsShown(); }, "Dismiss left the bar");
}

// With every high slot taken, a double click on a high-slot module in the market list fits
// nothing and the window says why, in the bar across its top; Dismiss takes the bar away.
TEST_F(ListPointer, ADoubleClickedModuleWithoutAFreeSlotIsTold) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());  // its three high slots hold the three autocannons
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_EQ(fit->getSlotsFree(morvast::FittingSlot::HIGH), 0);
    ImportReportBar* bar = ImportReportBar::of(frame);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsShown());

    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem("Small Energy Neutralizer I"));
    ASSERT_TRUE(doubleClick());
    ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); })) << "nothing was told";
    EXPECT_EQ(bar->headline->GetLabel(), "Small Energy Neutralizer I was not fitted: the fit has no free high slot.");
    EXPECT_FALSE(bar->details->IsShown());
    EXPECT_EQ(stored(*fitID).size(), 6u) << "the fit changed";
    EXPECT_FALSE(keysIn(bar)) << "the bar took the keys";

    test::clickOn(bar->dismissButton, [&] { return !bar->IsShown(); }, "Dismiss left the bar");
}

// A Drake with a launcher on each of its six launcher hardpoints still has a high slot free: a
// seventh launcher double-clicked in the market fits nothing, and the bar names the launcher
// hardpoints as what refused it.
TEST_F(ListPointer, ASeventhLauncherIsToldThatNoLauncherHardpointIsLeft) {
    auto drake = morvast::db::getItem(std::string_view("Drake"));
    auto launcher = morvast::db::getItem(std::string_view("Heavy Missile Launcher I"));
    ASSERT_TRUE(drake && launcher);
    ASSERT_NO_FATAL_FAILURE(openEmpty(drake->ID, "Seventh launcher"));
    for (std::size_t n = 1; n <= 6; ++n) {
        wxPostEvent(frame, ItemSelected(launcher->ID, true));
        ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == n; })) << "launcher " << n;
    }
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_EQ(fit->getHardpointsFree(morvast::FittingHardpoint::MISSILE), 0);
    ASSERT_GT(fit->getSlotsFree(morvast::FittingSlot::HIGH), 0) << "the Drake has no seventh high slot";
    ImportReportBar* bar = ImportReportBar::of(frame);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->IsShown());

    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem(launcher->name));
    ASSERT_TRUE(doubleClick());
    ASSERT_TRUE(test::pumpUntil([&] { return bar->IsShownOnScreen(); })) << "nothing was told";
    EXPECT_EQ(bar->headline->GetLabel().utf8_string(), "Heavy Missile Launcher I was not fitted: the fit has no launcher hardpoint left.");
    EXPECT_EQ(stored(*fitID).size(), 6u) << "the fit changed";
    test::clickOn(bar->dismissButton, [&] { return !bar->IsShown(); }, "Dismiss left the bar");
}

// A Dominix takes five drones chosen one by one in the market: they stack in one row of the
// drone list. A click on the stack's state icon launches it, and the drone damage of the
// statistics pane rises; Ctrl+Z lands the drones again and the damage falls back.
TEST_F(ListPointer, DronesFromTheMarketStackAndAStateClickLaunchesThem) {
    auto dominix = morvast::db::getItem(std::string_view("Dominix"));
    ASSERT_TRUE(dominix);
    fitID = service::Fit::getInstance().newFit(dominix->ID, std::string("Drone pointer test"));
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
    auto drones = [&] {
        std::vector<std::tuple<std::string, int, int>> out;
        for (const auto& d : service::Fit::getInstance().getFit(*fitID)->drones)
            out.emplace_back(d->item()->name, d->amount, d->amountActive);
        return out;
    };
    auto* firepower = dynamic_cast<FirepowerViewFull*>(frame->statsPane->nameViewMap.at("firepowerViewFull"));
    ASSERT_NE(firepower, nullptr);
    auto droneDps = [&] { return firepower->labels[static_cast<std::size_t>(FirepowerFigure::Drone)]->GetLabel(); };

    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem("Hammerhead I"));
    ItemView* market = frame->marketBrowser->itemView;
    auto marketRow = [&]() -> long {
        for (std::size_t i = 0; i < market->active.size(); ++i)
            if (market->active[i]->name == "Hammerhead I") return static_cast<long>(i);
        return -1;
    };
    for (int n = 1; n <= 5; ++n) {
        // The toolkit may take a double click that comes while the lists redraw after the last
        // choice as two single clicks: the player then double-clicks again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto stacked = [&] { return drones() == decltype(drones()){{"Hammerhead I", n, 0}}; };
            if (stacked()) break;
            // A pause about time itself: the next double click comes after the toolkit's
            // double-click interval (400 ms here), or it counts its first press as the third
            // of the last one.
            test::pumpFor(600ms);
            ASSERT_GE(marketRow(), 0);
            pointAt(test::cellOnScreen(market, marketRow(), 1));
            doubleClick();
            if (test::pumpUntil(stacked, test::tryWait(attempt, 3, 2s))) break;
        }
        ASSERT_TRUE(test::pumpUntil([&] { return drones() == decltype(drones()){{"Hammerhead I", n, 0}}; }))
            << "drone " << n << " did not join the stack: " << ::testing::PrintToString(drones());
    }
    auto* list = frame->additionsPane->drone;
    EXPECT_EQ(frame->additionsPane->notebook->GetSelection(), std::optional<int>(0)) << "the Drones page shows";
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemCount() == 1 && list->objectCount() == 1; }));
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    const int state = *list->getColIndex(ViewColumn::getColumn("State").classKey);
    EXPECT_EQ(list->GetItemText(0, name).utf8_string(), "5x Hammerhead I");
    EXPECT_EQ(frame->additionsPane->drone->getTabExtraText(), std::nullopt) << "no drone is launched yet";
    test::settle();
    const wxString before = droneDps();

    pointAt(test::cellOnScreen(list, 0, state));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return drones() == decltype(drones()){{"Hammerhead I", 5, 5}}; }))
        << "the state click did not launch the stack";
    EXPECT_TRUE(test::pumpUntil([&] { return droneDps() != before; })) << "the drone damage stayed " << before;
    EXPECT_TRUE(test::pumpUntil([&] { return list->getTabExtraText() == std::optional<std::string>(" (5)"); }));
    const wxString launched = droneDps();
    EXPECT_TRUE(list->getSelectedRows().empty()) << "a state click leaves the selection alone";
    test::saveScreenshot(frame->additionsPane, std::filesystem::path(ALTRIX_BINARY_DIR) / "additionsDrones.png");

    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return drones() == decltype(drones()){{"Hammerhead I", 5, 0}}; }))
        << "Ctrl+Z did not land the drones";
    EXPECT_TRUE(test::pumpUntil([&] { return droneDps() == before; })) << "the drone damage stayed " << launched;
}

// A new Dominix fit holding the drone stacks (name, amount), in that order, none launched.
int dominixWithDrones(const std::string& name, const std::vector<std::pair<const char*, int>>& stacks) {
    auto& fits = service::Fit::getInstance();
    const int id = fits.newFit(morvast::db::getItem(std::string_view("Dominix"))->ID, name);
    auto fit = fits.getFit(id);
    for (const auto& [drone, amount] : stacks) {
        auto stack = std::make_shared<morvast::Drone>(morvast::db::getItem(std::string_view(drone)));
        stack->amount = amount;
        fit->addDrone(stack);
    }
    fits.recalc(id);
    return id;
}

// A plain double click on a stack takes one drone off it, with Alt the whole stack goes; the
// double click on the state icon removes nothing.
TEST_F(ListPointer, DoubleClicksOnADroneStack) {
    fitID = dominixWithDrones("Drone removal test", {{"Warden I", 2}, {"Hammerhead I", 5}});
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
    frame->additionsPane->select("Drones");
    auto* list = frame->additionsPane->drone;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 2; }));
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    const int state = *list->getColIndex(ViewColumn::getColumn("State").classKey);
    // Medium scout drones come before sentries, whatever the fit's order.
    auto shown = [&] {
        std::vector<std::string> out;
        for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(list->GetItemText(row, name).utf8_string());
        return out;
    };
    ASSERT_EQ(shown(), (std::vector<std::string>{"5x Hammerhead I", "2x Warden I"}));
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";

    pointAt(test::cellOnScreen(list, 0, state));
    doubleClick();
    EXPECT_EQ(shown(), (std::vector<std::string>{"5x Hammerhead I", "2x Warden I"})) << "the state icon removed drones";

    pointAt(test::cellOnScreen(list, 0, name));
    doubleClick();
    EXPECT_TRUE(test::pumpUntil([&] { return shown() == std::vector<std::string>{"4x Hammerhead I", "2x Warden I"}; }))
        << "a double click did not take one drone off";

    pointAt(test::cellOnScreen(list, 1, name));
    altDoubleClick();
    EXPECT_TRUE(test::pumpUntil([&] { return shown() == std::vector<std::string>{"4x Hammerhead I"}; }))
        << "Alt and a double click did not remove the stack";
}

// A drone stack dragged by the pointer onto another stack of the same drone merges into it;
// Ctrl+Z brings the two stacks back.
TEST_F(ListPointer, DroneStackDraggedOntoAnotherMergesIntoIt) {
    fitID = dominixWithDrones("Drone merge test", {{"Hammerhead I", 2}, {"Hammerhead I", 3}});
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
    frame->additionsPane->select("Drones");
    auto* list = frame->additionsPane->drone;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 2; }));
    auto amounts = [&] {
        std::vector<int> out;
        for (const auto& d : service::Fit::getInstance().getFit(*fitID)->drones) out.push_back(d->amount);
        return out;
    };
    ASSERT_EQ(amounts(), (std::vector<int>{2, 3}));
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    const wxPoint start = test::cellOnScreen(list, 1, name);
    const wxPoint end = test::cellOnScreen(list, 0, name);
    ASSERT_TRUE(drag(start, end, [&] { return amounts() == std::vector<int>{5}; })) << "the stacks did not merge";
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 1; }));
    EXPECT_EQ(list->GetItemText(0, name).utf8_string(), "5x Hammerhead I");
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Undo());
    EXPECT_TRUE(test::pumpUntil([&] { return amounts() == std::vector<int>{2, 3}; })) << "undo left the stacks merged";
}

// A menu entry for the projected list's own context.
class ProjectedProbe : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject&) override { return source == "projected"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {"projected probe"};
    }
};

// A right press on the state icon of a projected module overheats it and opens no menu, while a
// right click on its name opens the list's menu; a left press on the icon switches it off;
// Ctrl+Z undoes each.
TEST_F(ListPointer, StateIconOfAProjectedModule) {
    ContextMenu::registerMenu("ProjectedProbe", [] { return std::make_unique<ProjectedProbe>(); });
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto webifier = morvast::db::getItem(std::string_view("Stasis Webifier I"));
    ASSERT_TRUE(webifier);
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, webifier->ID)));
    frame->additionsPane->select("Projected");
    auto* list = frame->additionsPane->projectedPage;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 1; }));
    auto state = [&] { return service::Fit::getInstance().getFit(*fitID)->projectedModules[0]->state(); };
    ASSERT_EQ(state(), State::ACTIVE);
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    const wxPoint icon = test::cellOnScreen(list, 0, *list->getColIndex(ViewColumn::getColumn("State").classKey));
    openedLabels.clear();
    pointAt(icon);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::pumpUntil([&] { return state() == State::OVERHEATED; })) << "the right press did not overheat it";
    test::settle();
    EXPECT_TRUE(openedLabels.empty()) << "a menu opened over the state icon";
    ctrlKey('z');
    ASSERT_TRUE(test::pumpUntil([&] { return state() == State::ACTIVE; })) << "Ctrl+Z left it overheated";
    EXPECT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, *list->getColIndex(ViewColumn::getColumn("Base Name").classKey)))) << "no menu opened on the name";
    EXPECT_NE(std::find(openedLabels.begin(), openedLabels.end(), "projected probe"), openedLabels.end());
    EXPECT_TRUE(test::pumpUntil([&] { return !menuOpen(); })) << "the menu stayed open";
    test::settle();
    EXPECT_EQ(state(), State::ACTIVE);

    pointAt(icon);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return state() == State::ONLINE || state() == State::OFFLINE; }))
        << "the left press left it active";
    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return state() == State::ACTIVE; })) << "Ctrl+Z left it off";
}

// A drone stack dragged with Control held onto the empty area below the rows is cloned; without
// Control the same drop does nothing.
TEST_F(ListPointer, DroneStackDraggedWithControlBelowTheRowsIsCloned) {
    fitID = dominixWithDrones("Drone clone test", {{"Hammerhead I", 3}});
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
    frame->additionsPane->select("Drones");
    auto* list = frame->additionsPane->drone;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 1; }));
    auto amounts = [&] {
        std::vector<int> out;
        for (const auto& d : service::Fit::getInstance().getFit(*fitID)->drones) out.push_back(d->amount);
        return out;
    };
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    const wxPoint start = test::cellOnScreen(list, 0, name);
    const wxPoint below = start + wxPoint(0, 60);
    ASSERT_LT(below.y, list->GetScreenRect().GetBottom()) << "the list has no room below its row";
    DragDropHelper::data.reset();
    // Waited for until the drag has begun and ended (its drop is done), then nothing may have
    // changed.
    drag(start, below, [&] { return DragDropHelper::data.has_value() && !DragDropHelper::dragging; });
    test::settle();
    EXPECT_EQ(DragDropHelper::data, std::optional<std::string>("drone:0")) << "the row was never dragged";
    EXPECT_EQ(amounts(), std::vector<int>{3}) << "a plain drop below the rows changed the drones";

    // A pause about time itself: the next press at the same place comes after the toolkit's
    // double-click interval, or it makes a double click with the last drag's press.
    test::pumpFor(600ms);
    sim.KeyDown(WXK_CONTROL);
    const bool cloned = drag(start, below, [&] { return amounts() == std::vector<int>{3, 3}; });
    sim.KeyUp(WXK_CONTROL);
    EXPECT_TRUE(cloned) << "the stack was not cloned: " << ::testing::PrintToString(amounts());
}

// A right click on a fit row of the ship browser offers the fit to the active fit; choosing
// "Project onto Active Fit" projects it once and shows the Projected page.
TEST_F(ListPointer, FitRowMenuProjectsTheFitOntoTheActiveFit) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    const int other = service::Fit::getInstance().newFit(rifter->ID, std::string("Menu projected"));
    ASSERT_NO_FATAL_FAILURE(listShipFits(rifter->ID, other));
    auto rowOf = [&] { return browserRow(other); };
    chooseLabel = "Project onto Active Fit";
    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(test::centreOf(rowOf()))) << "no menu";
    auto projectedIDs = [&] {
        std::vector<int> ids;
        for (const auto& f : service::Fit::getInstance().getFit(*fitID)->projectedFits())
            if (f->ID) ids.push_back(*f->ID);
        return ids;
    };
    EXPECT_TRUE(test::pumpUntil([&] { return projectedIDs() == std::vector<int>{other}; })) << "nothing was projected";
    EXPECT_EQ(openedLabels, (std::vector<std::string>{"Open in new tab", "Project onto Active Fit", "Add Command Booster"}));
    EXPECT_TRUE(test::pumpUntil([&] { return frame->additionsPane->notebook->GetSelection() == std::optional<int>(5); }))
        << "the Projected page did not show";
    EXPECT_EQ(frame->getActiveFit(), fitID) << "the menu opened the other fit";
    service::Fit::getInstance().deleteFit(other);
}

// A module chosen in the market with Alt held fills the free slots of its rack (as far as the
// hull's turret hardpoints go); Ctrl+Z takes them all off in one step.
TEST_F(ListPointer, AltDoubleClickOnAModuleInTheMarketFillsTheRack) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Fill test"));
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    ASSERT_NO_FATAL_FAILURE(pointAtMarketItem("200mm AutoCannon I"));
    altDoubleClick();
    EXPECT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == 3; })) << "the rack was not filled";
    test::settle();
    EXPECT_EQ(stored(*fitID).size(), 3u) << "three turret hardpoints";

    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return stored(*fitID).empty(); })) << "Ctrl+Z left cannons fitted";
}

TEST(MarketCargoAmount, ModifierKeysChooseTheAmount) {
    const std::pair<int, int> cases[] = {{wxMOD_NONE, 1},
                                         {wxMOD_CONTROL, 10},
                                         {wxMOD_ALT, 100},
                                         {wxMOD_CONTROL | wxMOD_ALT, 1000},
                                         {wxMOD_CONTROL | wxMOD_SHIFT, 1},
                                         {wxMOD_SHIFT, 1}};
    for (auto [modifiers, amount] : cases) EXPECT_EQ(marketCargoAmount(modifiers), amount) << modifiers;
}

// Ctrl+V while typing in the market search pastes the text there; the Fit menu's paste is for
// the rest of the window.
TEST_F(ListPointer, CtrlVInTheSearchFieldPastesText) {
    frame->notebookBrowsers->SetSelection(0);
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    ASSERT_TRUE(toClipboard("[Rifter, Not a paste]"));
    wxTextCtrl* field = frame->marketBrowser->search->EditBox;
    ASSERT_TRUE(test::pressKeyUntil(frame, 'f', wxMOD_CONTROL, [&] { return keysIn(field); },
                                    "Ctrl+F did not put the keys into the market search"));
    const int tabs = frame->fitMultiSwitch->GetPageCount();
    sim.Char('v', wxMOD_CONTROL);
    EXPECT_TRUE(test::pumpUntil([&] {
        return frame->marketBrowser->search->GetLineText(0).utf8_string() == "[Rifter, Not a paste]";
    }));
    test::settle();
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), tabs) << "no fit was imported";
}

ItemStatsFrame* lastStatsWindow(MainFrame* frame) {
    return frame->statsWnds.empty() ? nullptr : dynamic_cast<ItemStatsFrame*>(frame->statsWnds.back());
}

// The item window the last action opened (one more than the `open` ones), once it is on screen
// with that title; null when none came.
ItemStatsFrame* awaitStatsWindow(MainFrame* frame, std::size_t open, const std::string& title) {
    if (!test::pumpUntil([&] { return frame->statsWnds.size() == open + 1; })) {
        ADD_FAILURE() << "no window opened";
        return nullptr;
    }
    ItemStatsFrame* stats = lastStatsWindow(frame);
    if (!stats) return nullptr;
    EXPECT_EQ(stats->GetTitle().utf8_string(), title);
    EXPECT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    test::settle();
    return stats;
}

// "Module Stats" on a module row opens the item information window of that module; a click on
// each tab shows its page; the attribute page holds the module's values; Escape closes it.
TEST_F(ListPointer, ModuleStatsEntryOpensTheItemWindowAndEveryTabShowsItsPage) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    chooseLabel = "Module Stats";
    const std::size_t open = frame->statsWnds.size();
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(view(), rowNamed("200mm AutoCannon I"), column("Base Name")))) << "no menu";
    ASSERT_GE(openedLabels.size(), 2u);
    EXPECT_EQ(openedLabels[0], "Charge") << "the charge submenu comes first, the item information next";
    EXPECT_EQ(openedLabels[1], "Module Stats");
    ItemStatsFrame* stats = awaitStatsWindow(frame, open, "Module Stats: 200mm AutoCannon I");
    ASSERT_NE(stats, nullptr);

    wxNotebook* book = stats->container->notebook;
    std::vector<std::string> titles;
    for (const auto& [title, page] : stats->container->pages) titles.push_back(title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Description", "Attributes", "Compare", "Requirements", "Effects",
                                                "Affected by"}));
    for (int page = static_cast<int>(titles.size()) - 1; page >= 0; --page) {
        const wxPoint tab = tabOnScreen(book, page);
        ASSERT_NE(tab, wxDefaultPosition) << "no tab for " << titles[static_cast<std::size_t>(page)];
        pointAt(tab);
        sim.MouseClick();
        EXPECT_TRUE(test::pumpUntil([&] { return book->GetSelection() == page; }))
            << "the click did not select " << titles[static_cast<std::size_t>(page)];
        EXPECT_TRUE(test::pumpUntil([&] { return book->GetPage(static_cast<std::size_t>(page))->IsShownOnScreen(); }));
    }

    // The description page (shown last above): Ctrl+A and Ctrl+C put its whole text on the
    // clipboard, without markup.
    {
        auto* description = dynamic_cast<ItemHtmlPage*>(stats->container->page("Description"));
        ASSERT_NE(description, nullptr);
        ASSERT_EQ(book->GetSelection(), 0);
        ASSERT_TRUE(toClipboard("before"));
        const wxRect area = description->html->GetScreenRect();
        test::clickAt(area.GetPosition() + wxPoint(area.width / 2, area.height - 10));
        ASSERT_TRUE(test::pressKeyUntil(description->html, 'a', wxMOD_CONTROL,
                                        [&] { return !description->html->SelectionToText().empty(); },
                                        "Ctrl+A did not select the description"));
        sim.Char('c', wxMOD_CONTROL);
        const std::string whole = description->html->ToText().utf8_string();
        ASSERT_FALSE(whole.empty());
        EXPECT_TRUE(test::pumpUntil([&] { return fromClipboard() == std::optional<std::string>(whole); }))
            << fromClipboard().value_or("(nothing)");
        EXPECT_EQ(whole.find('<'), std::string::npos);
    }

    // The attribute page: the Fitting group first, the CPU need with its base value.
    auto* params = dynamic_cast<ItemParams*>(stats->container->page("Attributes"));
    ASSERT_NE(params, nullptr);
    const auto fitting = params->paramList->GetFirstChild(params->paramList->GetRootItem());
    ASSERT_TRUE(fitting.IsOk());
    EXPECT_EQ(params->paramList->GetItemText(fitting).utf8_string(), "Fitting");
    const auto cpu = params->paramList->GetFirstChild(fitting);
    ASSERT_TRUE(cpu.IsOk());
    EXPECT_EQ(params->paramList->GetItemText(cpu).utf8_string(), "CPU usage");
    EXPECT_EQ(params->paramList->GetItemText(cpu, 2).utf8_string(), "9 tf");
    EXPECT_FALSE(params->paramList->GetItemText(cpu, 1).IsEmpty());

    // The affected-by page lists what changed the gun, the gun's own barrage values first.
    auto* affected = dynamic_cast<ItemAffectedBy*>(stats->container->page("Affected by"));
    ASSERT_NE(affected, nullptr);
    wxTreeItemIdValue cookie;
    const auto first = affected->affectedBy->GetFirstChild(affected->affectedBy->GetRootItem(), cookie);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(affected->affectedBy->GetItemText(first).utf8_string(), "200mm AutoCannon I");

    // One click on "Export Item Stats" asks once for the file (here cancelled) and
    // leaves the button up for the next click.
    {
        pointAt(tabOnScreen(book, 1));
        sim.MouseClick();
        ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == 1; }));
        // The file dialog is answered as a player cancelling it would, without showing it.
        struct CancelFileDialogs : wxModalDialogHook {
            int asked = 0;
            int Enter(wxDialog* dialog) override {
                if (!dynamic_cast<wxFileDialog*>(dialog)) return wxID_NONE;
                ++asked;
                return wxID_CANCEL;
            }
            void Exit(wxDialog*) override {}
        } hook;
        hook.Register();
        const wxRect button = params->exportStatsBtn->GetScreenRect();
        pointAt(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
        sim.MouseClick();
        EXPECT_TRUE(test::pumpUntil([&] { return hook.asked > 0; }));
        test::settle();
        hook.Unregister();
        EXPECT_EQ(hook.asked, 1);
        EXPECT_EQ(params->exports, 1);
        EXPECT_FALSE(params->exportStatsBtn->GetValue());
        ASSERT_EQ(frame->statsWnds.size(), open + 1);
    }

    // A right-click on a skill of the affected-by page offers that skill's own window, which
    // lists what needs the skill.
    {
        pointAt(tabOnScreen(book, 5));
        sim.MouseClick();
        ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == 5; }));
        wxTreeCtrl* tree = affected->affectedBy;
        wxTreeItemId gunnery;
        wxTreeItemIdValue c;
        for (auto row = tree->GetFirstChild(tree->GetRootItem(), c); row.IsOk(); row = tree->GetNextChild(tree->GetRootItem(), c))
            if (tree->GetItemText(row) == "Gunnery") gunnery = row;
        ASSERT_TRUE(gunnery.IsOk()) << ::testing::PrintToString([&] {
            std::vector<std::string> rows;
            for (const auto& r : affected->rows) rows.push_back(r.label);
            return rows;
        }());
        tree->EnsureVisible(gunnery);
        test::settle();
        wxRect rect;
        ASSERT_TRUE(tree->GetBoundingRect(gunnery, rect, true));
        stats->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) { menuOpened(e); });
        stats->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) { menuClosed(e); });
        openedLabels.clear();
        chooseLabel.clear();
        chooseEntry = 0;
        const std::size_t withModule = frame->statsWnds.size();
        ASSERT_TRUE(rightClickForMenu(tree->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2)))) << "no menu on the skill";
        EXPECT_EQ(openedLabels, std::vector<std::string>{"Skill Stats"});
        ASSERT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == withModule + 1; })) << "no skill window";
        ItemStatsFrame* skill = lastStatsWindow(frame);
        EXPECT_EQ(skill->GetTitle().utf8_string(), "Skill Stats: Gunnery");
        EXPECT_NE(skill->container->page("Dependents"), nullptr);
        EXPECT_EQ(skill->container->page("Affected by"), nullptr);
        skill->Close();
        ASSERT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == withModule; }));
        chooseEntry = -1;
    }

    // The picture of the attribute page, for the build folder.
    pointAt(tabOnScreen(book, 1));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == 1; }));
    test::saveScreenshot(stats, std::filesystem::path(ALTRIX_BINARY_DIR) / "itemStatsAttributes.png");

    // Escape closes the window.
    EXPECT_TRUE(test::activate(stats)) << "the item window never became active";
    params->paramList->SetFocus();
    EXPECT_TRUE(test::pressKeyUntil(stats, WXK_ESCAPE, wxMOD_NONE, [&] { return frame->statsWnds.size() == open; },
                                    "Escape did not close it"));
}

// Without a fit, a double click on a market item opens its information window: the bare item
// has no "Affected by" page and its attribute page no base value column.
TEST_F(ListPointer, DoubleClickInTheMarketWithoutAFitOpensTheItemWindow) {
    ASSERT_FALSE(frame->getActiveFit().has_value());
    ASSERT_NO_FATAL_FAILURE(searchMarket("200mm AutoCannon I"));
    MarketBrowser* market = frame->marketBrowser;
    ItemView* list = market->itemView;
    auto rowOf = [&](const std::string& name) {
        for (std::size_t i = 0; i < list->active.size(); ++i)
            if (list->active[i]->name == name) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf("200mm AutoCannon I") >= 0; }));
    test::settle();
    const std::size_t open = frame->statsWnds.size();
    pointAt(test::cellOnScreen(list, rowOf("200mm AutoCannon I"), 1));
    doubleClick();
    ASSERT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == open + 1; })) << "no window opened";
    ItemStatsFrame* stats = lastStatsWindow(frame);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->GetTitle().utf8_string(), "Module Stats: 200mm AutoCannon I");
    EXPECT_EQ(stats->container->page("Affected by"), nullptr);
    auto* params = dynamic_cast<ItemParams*>(stats->container->page("Attributes"));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->paramList->GetColumnCount(), 2u);
    EXPECT_EQ(params->refreshBtn, nullptr);
    stats->Close();
    EXPECT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == open; }));
}

// "Ship Stats" opens the hull's window with its Skills page: the skill plan of the fit, shown
// and left off the clipboard until the player copies it.
TEST_F(ListPointer, ShipStatsShowTheSkillPlanWithoutTouchingTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    ASSERT_TRUE(toClipboard("left alone"));
    const std::size_t open = frame->statsWnds.size();
    chooseLabel = "Ship Stats";
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(view(), rowNamed("Damage Control I"), column("Base Name")))) << "no menu";
    EXPECT_NE(std::find(openedLabels.begin(), openedLabels.end(), "Ship Stats"), openedLabels.end());
    ItemStatsFrame* stats = awaitStatsWindow(frame, open, "Ship Stats: Rifter");
    ASSERT_NE(stats, nullptr);
    wxNotebook* book = stats->container->notebook;
    const int skillsPage = pageIndex(stats, "Skills");
    ASSERT_GE(skillsPage, 0);
    // Wide enough for every tab of the hull's window.
    stats->SetSize(wxSize(1100, 650));
    test::settle();
    ASSERT_NE(tabOnScreen(book, skillsPage), wxDefaultPosition);
    pointAt(tabOnScreen(book, skillsPage));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == skillsPage; }));
    auto* skills = dynamic_cast<ItemSkills*>(stats->container->page("Skills"));
    ASSERT_NE(skills, nullptr);
    const std::string text = skills->skillsText->GetValue().utf8_string();
    EXPECT_NE(text.find("Gunnery 1\n"), std::string::npos) << text;
    // Unticking "Modules" drops the turret skills that only the modules bring.
    const wxRect box = skills->boxes[1]->GetScreenRect();
    pointAt(box.GetPosition() + wxPoint(8, box.height / 2));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return !skills->boxes[1]->GetValue(); }));
    EXPECT_TRUE(test::pumpUntil([&] { return skills->skillsText->GetValue().Find("Surgical Strike") == wxNOT_FOUND; }));
    EXPECT_EQ(fromClipboard(), std::optional<std::string>("left alone"));
    stats->Close();
    EXPECT_TRUE(test::pumpUntil([&] { return frame->statsWnds.size() == open; }));
}

// The attribute page follows a module swapped in place: after the swap is announced, its
// Refresh button shows the new module's values. The affected-by page's Toggle Names shows the
// internal attribute names and a second click the display names again.
TEST_F(ListPointer, AttributePageFollowsASwappedModuleAndNamesToggle) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(fit);
    std::shared_ptr<morvast::Module> gun, other;
    for (const auto& m : fit->modules) {
        if (m && !m->isEmpty() && m->item()->name == "200mm AutoCannon I") gun = m;
        if (m && !m->isEmpty() && m->item()->name == "150mm Light AutoCannon I") other = m;
    }
    ASSERT_TRUE(gun && other);
    ItemStatsFrame* stats = ItemStatsFrame::open(MenuObject(gun.get()), ContextPair("fittingModule", "Module"));
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    test::settle();
    wxNotebook* book = stats->container->notebook;
    auto* params = dynamic_cast<ItemParams*>(stats->container->page("Attributes"));
    ASSERT_NE(params, nullptr);
    auto cpuBase = [&] {
        const auto group = params->paramList->GetFirstChild(params->paramList->GetRootItem());
        return params->paramList->GetItemText(params->paramList->GetFirstChild(group), 2).utf8_string();
    };
    EXPECT_EQ(cpuBase(), "9 tf");
    wxQueueEvent(frame, new ItemChangedInplace(gun, other, fitID));
    test::settle();
    EXPECT_EQ(cpuBase(), "9 tf");  // nothing redrawn before Refresh
    pointAt(tabOnScreen(book, 1));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == 1; }));
    const wxRect refresh = params->refreshBtn->GetScreenRect();
    pointAt(refresh.GetPosition() + wxPoint(refresh.width / 2, refresh.height / 2));
    sim.MouseClick();
    const std::string otherCpu =
        gui::itemStats::formattedAttrValue(other->item()->attributes().at("cpu")->info.get(), other->item()->getAttribute("cpu", 0.0));
    EXPECT_TRUE(test::pumpUntil([&] { return cpuBase() == otherCpu; })) << cpuBase() << " not " << otherCpu;

    // Toggle Names on the affected-by page, clicked twice.
    auto* affected = dynamic_cast<ItemAffectedBy*>(stats->container->page("Affected by"));
    ASSERT_NE(affected, nullptr);
    pointAt(tabOnScreen(book, 5));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == 5; }));
    wxTreeCtrl* tree = affected->affectedBy;
    // The change under the second afflicting row (the first, the gun's own barrage values,
    // has no display names).
    auto firstChange = [&] {
        wxTreeItemIdValue a, b;
        tree->GetFirstChild(tree->GetRootItem(), a);
        const auto second = tree->GetNextChild(tree->GetRootItem(), a);
        return tree->GetItemText(tree->GetFirstChild(second, b)).utf8_string();
    };
    const std::string shown = firstChange();
    wxToggleButton* names = nullptr;
    for (wxWindow* child : affected->GetChildren())
        if (auto* b = dynamic_cast<wxToggleButton*>(child); b && b->GetLabel() == "Toggle Names") names = b;
    ASSERT_NE(names, nullptr);
    const wxRect r = names->GetScreenRect();
    pointAt(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    sim.MouseClick();
    EXPECT_TRUE(test::pumpUntil([&] { return affected->showRealNames; }));
    EXPECT_NE(firstChange(), shown);
    sim.MouseClick();
    EXPECT_TRUE(test::pumpUntil([&] { return !affected->showRealNames; }));
    EXPECT_EQ(firstChange(), shown);
    stats->Close();
    test::settle();
}

// The compare page: a click on a column header sorts the variations by it, a second click
// the other way round; a double click on a row marks it.
TEST_F(ListPointer, CompareHeaderClicksSortTheVariations) {
    auto gunItem = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(gunItem);
    ItemStatsFrame* stats =
        ItemStatsFrame::open(MenuObject(gunItem.get()), ContextPair("marketItemGroup", "Module"));
    ASSERT_NE(stats, nullptr);
    stats->SetSize(wxSize(1100, 650));
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    test::settle();
    wxNotebook* book = stats->container->notebook;
    const int comparePage = pageIndex(stats, "Compare");
    ASSERT_GE(comparePage, 0);
    pointAt(tabOnScreen(book, comparePage));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return book->GetSelection() == comparePage; }));
    auto* compare = dynamic_cast<ItemCompare*>(stats->container->page("Compare"));
    ASSERT_NE(compare, nullptr);
    AutoListCtrl* list = compare->paramList;
    const auto headers = compare->table->headers();
    const auto optimal = std::find(headers.begin(), headers.end(), "Optimal Range");
    ASSERT_NE(optimal, headers.end());
    const int column = static_cast<int>(optimal - headers.begin());
    // The header row lies above the first row: its column starts where the column's cells do.
    const wxPoint firstCell = test::cellOnScreen(list, 0, column);
    int left = 0;
    for (int c = 0; c < column; ++c) left += list->GetColumnWidth(c);
    const wxPoint header(list->GetScreenPosition().x + left + list->GetColumnWidth(column) / 2,
                         list->GetScreenPosition().y + 8);
    ASSERT_LT(header.y, firstCell.y);
    auto ranges = [&] {
        std::vector<double> out;
        for (const auto& i : compare->table->items()) out.push_back(i->getAttribute("maxRange", 0.0));
        return out;
    };
    pointAt(header);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return compare->table->currentSort() == column; })) << "no sort";
    auto ascending = ranges();
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));
    EXPECT_EQ(list->GetItemText(0, 0).utf8_string(), compare->table->items()[0]->name);
    // A pause about time itself: the second click comes after the toolkit's double-click
    // interval, so that it sorts again instead of making a double click.
    test::pumpFor(600ms);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return compare->table->sortReverse(); }));
    auto descending = ranges();
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend()));

    // A double click marks the row's variation.
    const std::string name = list->GetItemText(1, 0).utf8_string();
    pointAt(test::cellOnScreen(list, 1, 0));
    doubleClick();
    EXPECT_TRUE(test::pumpUntil([&] { return compare->table->highlighted(name); }));
    stats->Close();
    test::settle();
}

// The Compare page asks the price service for the variations' prices: a stand-in market on this
// machine answers once the test has seen the page without them, and the page then shows each
// variation's price.
TEST_F(ListPointer, ComparePricesComeThroughThePriceService) {
    service::Price::clearPriceCache();
    auto asked = std::make_shared<std::atomic<int>>(0);
    test::Gate answer;
    test::OpenAtEnd openAtEnd(answer);
    service::Price::registerSource({"stand-in market", "tranquility", [asked, answer](service::PriceMap& prices, int, double) {
                                        ++*asked;
                                        answer.wait();
                                        for (int id : prices.typeIDs()) prices.fill(id, 1000.0 + id);
                                    }});
    auto gunItem = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(gunItem);
    ItemStatsFrame* stats = ItemStatsFrame::open(MenuObject(gunItem.get()), ContextPair("marketItemGroup", "Module"));
    ASSERT_NE(stats, nullptr);
    stats->SetSize(wxSize(1100, 650));
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    ASSERT_NO_FATAL_FAILURE(clickTab(stats, "Compare"));
    auto* compare = dynamic_cast<ItemCompare*>(stats->container->page("Compare"));
    ASSERT_NE(compare, nullptr);
    AutoListCtrl* list = compare->paramList;
    const int priceColumn = list->GetColumnCount() - 2;
    ASSERT_EQ(compare->table->headers()[static_cast<std::size_t>(priceColumn)], "Price");
    // Before the answer the cells are empty (no price stored).
    for (long row = 0; row < list->GetItemCount(); ++row) EXPECT_TRUE(list->GetItemText(row, priceColumn).IsEmpty());
    answer.open();
    const std::size_t variations = compare->table->items().size();
    ASSERT_TRUE(test::pumpUntil([&] { return compare->fetchedPrices.size() == variations; }))
        << "asked " << *asked << " times";
    test::settle();
    EXPECT_EQ(*asked, 1) << "one request for all variations";
    for (long row = 0; row < list->GetItemCount(); ++row) {
        const auto& item = compare->table->items()[static_cast<std::size_t>(row)];
        EXPECT_DOUBLE_EQ(compare->table->price(*item), 1000.0 + item->ID) << item->name;
        EXPECT_FALSE(list->GetItemText(row, priceColumn).IsEmpty()) << item->name;
    }
    stats->Close();
    test::settle();
}

// The affected-by page opens a menu only for a thing the fit still has: a module removed from
// the fit after the tree was filled gets no menu on its row, and the tree is filled anew.
TEST_F(ListPointer, AffectedByMenuOnlyForWhatTheFitStillHas) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    auto gyro = morvast::db::getItem(std::string_view("Gyrostabilizer I"));
    ASSERT_TRUE(gyro);
    wxPostEvent(frame, ItemSelected(gyro->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == 7; }));
    auto fit = service::Fit::getInstance().getFit(*fitID);
    morvast::Module* gun = nullptr;
    int gyroPosition = -1;
    for (std::size_t i = 0; i < fit->modules.size(); ++i) {
        morvast::Module* m = fit->modules[i].get();
        if (!m || m->isEmpty()) continue;
        if (m->item()->name == "200mm AutoCannon I") gun = m;
        if (m->item()->ID == gyro->ID) gyroPosition = static_cast<int>(i);
    }
    ASSERT_TRUE(gun && gyroPosition >= 0);
    ItemStatsFrame* stats = ItemStatsFrame::open(MenuObject(gun), ContextPair("fittingModule", "Module"));
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    ASSERT_NO_FATAL_FAILURE(clickTab(stats, "Affected by"));
    auto* affected = dynamic_cast<ItemAffectedBy*>(stats->container->page("Affected by"));
    ASSERT_NE(affected, nullptr);
    wxTreeCtrl* tree = affected->affectedBy;
    auto rowNamedIn = [&](const std::string& name) {
        wxTreeItemIdValue c;
        for (auto row = tree->GetFirstChild(tree->GetRootItem(), c); row.IsOk(); row = tree->GetNextChild(tree->GetRootItem(), c))
            if (tree->GetItemText(row).utf8_string() == name) return row;
        return wxTreeItemId();
    };
    stats->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) { menuOpened(e); });
    stats->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) { menuClosed(e); });
    chooseEntry = -1;  // a menu that opens is closed with Escape
    // The middle of a row's text, brought into view.
    auto middleOf = [&](const wxTreeItemId& row) {
        tree->EnsureVisible(row);
        test::settle();
        wxRect rect;
        EXPECT_TRUE(tree->GetBoundingRect(row, rect, true));
        return tree->ClientToScreen(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
    };
    auto rightClick = [&](const wxTreeItemId& row) {
        openedLabels.clear();
        pointAt(middleOf(row));
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
    };

    // While the stabilizer is fitted, its row has the module's menu.
    wxTreeItemId row = rowNamedIn("Gyrostabilizer I");
    ASSERT_TRUE(row.IsOk());
    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(middleOf(row))) << "no menu on the stabilizer";
    EXPECT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));

    // Taken off the fit (the page is not refreshed): the same row opens nothing.
    fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(*fitID, std::vector<int>{gyroPosition}));
    ASSERT_TRUE(test::pumpUntil([&] { return stored(*fitID).size() == 6; }));
    row = rowNamedIn("Gyrostabilizer I");
    ASSERT_TRUE(row.IsOk()) << "the tree was refilled before the click";
    // (A click that never reached the tree is made again.)
    for (int attempt = 0; attempt < 3 && rowNamedIn("Gyrostabilizer I").IsOk(); ++attempt) {
        rightClick(rowNamedIn("Gyrostabilizer I"));
        test::pumpUntil([&] { return !rowNamedIn("Gyrostabilizer I").IsOk(); }, test::tryWait(attempt, 3));
    }
    EXPECT_FALSE(rowNamedIn("Gyrostabilizer I").IsOk()) << "the tree was not refilled";
    test::settle();
    EXPECT_TRUE(openedLabels.empty()) << "a menu opened for a module the fit no longer has";
    stats->Close();
    test::settle();
}

// The implant list's item menu opens the implant's window with "Implant Stats"; the same
// list's "Variations" submenu then swaps the implant for its Standard version, and after
// Refresh the window's attribute page shows the implant that took its place.
TEST_F(ListPointer, ImplantStatsFromTheImplantListFollowAVariationSwap) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto basic = morvast::db::getItem(std::string_view("Ocular Filter - Basic"));
    auto standard = morvast::db::getItem(std::string_view("Ocular Filter - Standard"));
    ASSERT_TRUE(rifter && basic && standard);
    auto& fits = service::Fit::getInstance();
    fitID = fits.newFit(rifter->ID, std::string("Implant pointer test"));
    fits.getFit(*fitID)->setImplantSource(morvast::ImplantLocation::FIT);
    morvast::db::commit();
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddImplantCommand>(*fitID, basic->ID)));
    auto implantName = [&] {
        const auto& implants = fits.getFit(*fitID)->implants;
        return implants.size() == 1 ? implants[0]->item()->name : std::string();
    };
    ASSERT_EQ(implantName(), "Ocular Filter - Basic");
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID; }));
    frame->additionsPane->select("Implants");
    auto* list = frame->additionsPane->implant;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 1 && list->IsShownOnScreen(); }));
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    test::settle();

    useProgramMenus();
    chooseLabel = "Implant Stats";
    const std::size_t open = frame->statsWnds.size();
    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, name))) << "no menu";
    ItemStatsFrame* stats = awaitStatsWindow(frame, open, "Implant Stats: Ocular Filter - Basic");
    ASSERT_NE(stats, nullptr) << ::testing::PrintToString(openedLabels);
    EXPECT_NE(std::find(openedLabels.begin(), openedLabels.end(), "Implant Stats"), openedLabels.end());
    // Out of the way of the implant list for the next menu. A new window keeps the place it
    // opened at until it is first active (the window manager's placing), so it is moved after.
    ASSERT_TRUE(test::activate(stats)) << "the item window never became active";
    const wxRect implantRow(test::cellOnScreen(list, 0, name) - wxPoint(40, 10), wxSize(80, 20));
    stats->Move(implantRow.GetRight() + 20, frame->GetScreenPosition().y);
    ASSERT_TRUE(test::pumpUntil([&] { return !stats->GetScreenRect().Intersects(implantRow); }))
        << "the item window still covers the implant row: " << stats->GetScreenRect().x << "," << stats->GetScreenRect().y
        << " " << stats->GetSize().x << "x" << stats->GetSize().y << " row " << implantRow.x << "," << implantRow.y
        << " frame " << frame->GetScreenRect().x << "," << frame->GetScreenRect().y << " " << frame->GetSize().x << "x"
        << frame->GetSize().y;
    ASSERT_NO_FATAL_FAILURE(clickTab(stats, "Attributes"));
    auto* params = dynamic_cast<ItemParams*>(stats->container->page("Attributes"));
    ASSERT_NE(params, nullptr);
    auto perception = [&]() -> std::string {
        wxTreeListCtrl* tree = params->paramList;
        for (auto row = tree->GetFirstItem(); row.IsOk(); row = tree->GetNextItem(row))
            if (tree->GetItemText(row, 0) == "Perception Modifier") return tree->GetItemText(row, 1).utf8_string();
        return "";
    };
    EXPECT_EQ(perception(), "3 points");

    stopClosingMenus();
    chooseLabel.clear();
    MenuDriver driver(frame, sim, [&](wxMenu& menu) {
        return pathTo(menu, [](const std::string& label) { return label == "Ocular Filter - Standard"; });
    });
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(list, 0, name))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    ASSERT_TRUE(test::pumpUntil([&] { return implantName() == "Ocular Filter - Standard"; })) << implantName();
    test::settle();
    EXPECT_EQ(perception(), "3 points") << "nothing is redrawn before Refresh";
    EXPECT_TRUE(test::activate(stats)) << "the window never became active";
    test::clickAt(test::centreOf(params->refreshBtn));
    EXPECT_TRUE(test::pumpUntil([&] { return perception() == "4 points"; })) << perception();
    stats->Close();
    test::settle();
}

// The Traits page of a hull and, in debug mode, the Properties page show when their tabs are
// clicked.
TEST_F(ListPointer, TraitsAndPropertiesPagesShow) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const bool debug = config::debug;
    config::debug = true;
    struct Restore {
        bool debug;
        ~Restore() { config::debug = debug; }
    } restore{debug};
    ItemStatsFrame* stats = ItemStatsFrame::open(MenuObject(rifter.get()), ContextPair("marketItemGroup", "Ship"));
    ASSERT_NE(stats, nullptr);
    stats->SetSize(wxSize(1100, 650));  // every tab in view
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    test::settle();
    for (const char* title : {"Traits", "Properties"}) ASSERT_NO_FATAL_FAILURE(clickTab(stats, title));
    auto* traits = dynamic_cast<ItemHtmlPage*>(stats->container->page("Traits"));
    ASSERT_NE(traits, nullptr);
    const std::string text = traits->html->ToText().utf8_string();
    EXPECT_NE(text.find("Minmatar Frigate bonuses"), std::string::npos) << text;
    auto* properties = dynamic_cast<ItemProperties*>(stats->container->page("Properties"));
    ASSERT_NE(properties, nullptr);
    bool named = false;
    for (long row = 0; row < properties->paramList->GetItemCount(); ++row)
        if (properties->paramList->GetItemText(row, 1) == "Rifter") named = true;
    EXPECT_TRUE(named) << "the item's name among its properties";
    stats->Close();
    test::settle();
}

}  // namespace

// ---------------------------------------------------------------- fit-wide menus

namespace {

}  // namespace

// A hand on a number dialog of a menu entry while it runs its own loop: it types `refused` and
// Enter, notes whether the dialog stayed open with its field marked and whether `unchanged`
// held then, then clears the field, types `accepted` and Enter; should the dialog never close,
// it cancels it.
class DialogHand {
public:
    DialogHand(wxUIActionSimulator& sim, std::string title, std::string refused, std::string accepted,
               std::function<bool()> unchanged)
        : sim_(sim), title_(std::move(title)), refused_(std::move(refused)), accepted_(std::move(accepted)),
          unchangedCheck_(std::move(unchanged)) {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { step(); });
        timer_.Start(300);
    }
    ~DialogHand() { timer_.Stop(); }
    wxDialog* openDialog() const {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle() == title_) return d;
        return nullptr;
    }
    // The hand gave up and the dialog's loop is over.
    bool cancelled() const { return stage_ == 9 && !openDialog(); }
    bool keptOpen = false, marked = false, unchanged = false;

private:
    void step() {
        wxDialog* dialog = openDialog();
        auto* field = dialog ? dynamic_cast<wxTextCtrl*>(dialog->FindWindow("input")) : nullptr;
        if (!field) return;
        if (stage_ == 0) {
            // The whole text is selected (or there is none): typing replaces it.
            sim_.Text(refused_.c_str());
            sim_.Char(WXK_RETURN);
            stage_ = 1;
        } else if (stage_ == 1) {
            keptOpen = field->GetValue().utf8_string() == refused_;
            marked = field->GetBackgroundColour() == wxColour(255, 200, 200);
            unchanged = unchangedCheck_();
            // A busy machine may not have handled the keys yet: wait for them (a while at most).
            if (!(keptOpen && marked) && ++ticks_ <= 20) return;
            ticks_ = 0;
            for (std::size_t n = 0; n < refused_.size(); ++n) sim_.Char(WXK_BACK);
            sim_.Text(accepted_.c_str());
            sim_.Char(WXK_RETURN);
            stage_ = 2;
        } else if (++ticks_ > 20) {
            dialog->EndModal(wxID_CANCEL);
            stage_ = 9;
        }
    }
    wxUIActionSimulator& sim_;
    std::string title_, refused_, accepted_;
    std::function<bool()> unchangedCheck_;
    wxTimer timer_;
    int stage_ = 0;
    int ticks_ = 0;
};

class FitWideMenuPointer : public ListPointer {
protected:
    // A pattern chosen here stays the one new fits get: the next tests get the one from before.
    void SetUp() override {
        ListPointer::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        patternBefore_ = service::Fit::getInstance().pattern();
    }
    void TearDown() override {
        if (fitID && gui::MainFrame::getInstanceIfAny())
            service::Fit::getInstance().setDamagePattern(*fitID, patternBefore_);
        ListPointer::TearDown();
    }
    std::shared_ptr<const morvast::DamagePattern> patternBefore_;
    ResistancesViewFull* resistances() const {
        auto it = frame->statsPane->nameViewMap.find("resistancesViewFull");
        return it == frame->statsPane->nameViewMap.end() ? nullptr : dynamic_cast<ResistancesViewFull*>(it->second);
    }
    // The effective hit points as the resistances panel shows them.
    std::string shownEhp() const { return resistances()->totalLabel->GetLabel().utf8_string(); }
    // A point on the resistances panel, within its first gauge, in the active window.
    wxPoint onTheResistances() {
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        return resistances()->gauges[0][0]->GetScreenRect().GetPosition() + wxPoint(3, 3);
    }
};

// The resistances panel's menu lists the damage patterns; choosing one makes it the fit's
// pattern, and the effective hit points shown change with it.
TEST_F(FitWideMenuPointer, ChoosingADamagePatternChangesTheEffectiveHitPoints) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    ASSERT_TRUE(resistances());
    ASSERT_TRUE(test::pumpUntil([&] { return shownEhp() != "0"; })) << shownEhp();
    const std::string before = shownEhp();
    std::vector<std::string> top;
    std::string chosen;
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        for (wxMenuItem* item : menu.GetMenuItems()) top.push_back(item->GetItemLabelText().utf8_string());
        return pathThrough(menu, {"Generic"}, [&](wxMenuItem& item) {
            chosen = item.GetItemLabelText().utf8_string();
            return chosen == "EM";
        });
    });
    ASSERT_TRUE(driver.rightClickAt(onTheResistances())) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was not driven";
    ASSERT_FALSE(driver.failed) << "no EM pattern under Generic";
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "Uniform");
    EXPECT_EQ(top[1], "Generic");
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return fit->damagePattern()->shortName() == "EM"; })) << "the pattern stayed";
    EXPECT_TRUE(test::pumpUntil([&] { return shownEhp() != before; })) << "the effective hit points stayed " << before;
}

// "Add Environmental Effect" in the projected list adds a pulsar to the fit: its figures
// change; taking the effect's row away brings them back.
TEST_F(FitWideMenuPointer, AnEnvironmentEffectChangesTheShipAndRemovingItRestoresIt) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    ASSERT_TRUE(test::pumpUntil([&] { return shownEhp() != "0"; }));
    auto fit = service::Fit::getInstance().getFit(*fitID);
    const std::string ehpBefore = shownEhp();
    const double shieldBefore = fit->ship()->getModifiedItemAttr("shieldCapacity", 0.0);
    frame->additionsPane->select("Projected");
    auto* projected = frame->additionsPane->projectedPage;
    test::settle();
    std::string effect;
    {
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            return pathThrough(menu, {"Add Environmental Effect", "Wormhole", "Pulsar"}, [&](wxMenuItem& item) {
                effect = item.GetItemLabelText().utf8_string();
                return true;
            });
        });
        ASSERT_TRUE(driver.rightClickAt(roomBelowTheRows(projected))) << "the menu never opened";
        ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        ASSERT_FALSE(driver.failed) << "no pulsar effect offered";
    }
    ASSERT_TRUE(test::pumpUntil([&] { return fit->projectedModules.size() == 1 && projected->rows().size() == 1; }))
        << "the effect " << effect << " was not projected";
    EXPECT_NE(fit->ship()->getModifiedItemAttr("shieldCapacity", 0.0), shieldBefore);
    EXPECT_TRUE(test::pumpUntil([&] { return shownEhp() != ehpBefore; })) << "the hit points stayed " << ehpBefore;
    // The effect's row chosen with the pointer and taken away with Delete.
    test::clickAt(test::cellOnScreen(projected, 0, 2), [&] { return projected->getSelectedRows().size() == 1; },
                  "the pointer did not select the effect's row");
    ASSERT_EQ(projected->getSelectedRows().size(), 1u) << "the pointer did not select the effect's row";
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(test::pumpUntil([&] { return fit->projectedModules.size() == 0; })) << "the effect stayed";
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("shieldCapacity", 0.0), shieldBefore);
    EXPECT_TRUE(test::pumpUntil([&] { return shownEhp() == ehpBefore; })) << shownEhp() << " instead of " << ehpBefore;
}

// A right click on an environment effect's row opens its menu (an effect takes no charge),
// and the menu's "Remove" entry takes the effect away.
TEST_F(FitWideMenuPointer, AnEnvironmentEffectRowOpensItsMenuAndRemovesTheEffect) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    auto fit = service::Fit::getInstance().getFit(*fitID);
    frame->additionsPane->select("Projected");
    auto* projected = frame->additionsPane->projectedPage;
    test::settle();
    {
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            return pathThrough(menu, {"Add Environmental Effect", "Wormhole", "Pulsar"}, [](wxMenuItem&) { return true; });
        });
        ASSERT_TRUE(driver.rightClickAt(roomBelowTheRows(projected))) << "the menu never opened";
        ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        ASSERT_FALSE(driver.failed) << "no pulsar effect offered";
    }
    ASSERT_TRUE(test::pumpUntil([&] { return fit->projectedModules.size() == 1 && projected->rows().size() == 1; }));
    std::vector<std::string> offered;
    {
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            for (wxMenuItem* item : menu.GetMenuItems())
                if (!item->IsSeparator()) offered.push_back(item->GetItemLabelText().utf8_string());
            return pathThrough(menu, {}, [](wxMenuItem& item) {
                return item.GetItemLabelText().StartsWith("Remove");
            });
        });
        ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(projected, 0, 2))) << "the row's menu never opened";
        ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        ASSERT_FALSE(driver.failed) << "no Remove entry among " << testing::PrintToString(offered);
    }
    EXPECT_TRUE(test::pumpUntil([&] { return fit->projectedModules.size() == 0; })) << "the effect stayed";
    for (const auto& label : offered) EXPECT_NE(label, "Charge") << "an environment effect takes no charge";
}

// A picture of the open damage-pattern menu, with its "Generic" submenu, in the build folder.
TEST_F(FitWideMenuPointer, ScreenshotOfTheDamagePatternMenu) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    const std::filesystem::path path = std::filesystem::path(ALTRIX_BINARY_DIR) / "damagePatternMenu.png";
    std::filesystem::remove(path);
    int opened = 0;
    bool shot = false;
    wxTimer camera;
    camera.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxScreenDC screen;
        const wxSize size = screen.GetSize();
        wxBitmap picture(size);
        {
            wxMemoryDC target(picture);
            target.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, 0, 0);
        }
        shot = picture.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG);
        sim.Char(WXK_ESCAPE);
        sim.Char(WXK_ESCAPE);
    });
    auto onOpen = [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.IsPopup()) return;
        // The menu first, then the "Generic" submenu opened with the keys.
        if (++opened == 1) {
            sim.Char(WXK_DOWN);
            sim.Char(WXK_DOWN);
            sim.Char(WXK_RIGHT);
        }
        camera.StartOnce(600);
    };
    frame->Bind(wxEVT_MENU_OPEN, onOpen);
    pointAt(onTheResistances());
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    const bool taken = test::pumpUntil([&] { return shot; });
    frame->Unbind(wxEVT_MENU_OPEN, onOpen);
    ASSERT_TRUE(taken) << "the menu never opened";
    test::settle();
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::cerr << "screenshot: " << path.string() << "\n";
}

// "Custom" pilot security on a Pacifier opens the dialog: a number beyond the limits is
// refused with the field marked and the fit unchanged; a number within them is taken, and
// Ctrl+Z brings back the character's value.
TEST_F(FitWideMenuPointer, SecurityDialogRefusesANumberOutOfRangeAndTakesOneWithin) {
    auto hull = morvast::db::getItem(std::string_view("Pacifier"));
    ASSERT_TRUE(hull);
    fitID = service::Fit::getInstance().newFit(hull->ID, std::string("Security test"));
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && view()->rows().size() > 2; }));
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    useProgramMenus();
    stopClosingMenus();
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_FALSE(fit->pilotSecurity.has_value());
    DialogHand hand(sim, "Change Security Status", "7", "-3.5", [&] { return !fit->pilotSecurity.has_value(); });
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        return pathThrough(menu, {"Pilot Security Status"},
                           [](wxMenuItem& item) { return item.GetItemLabelText().StartsWith("Custom"); });
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), 1, column("Base Name")))) << "the menu never opened";
    // Waiting ends only once the dialog's own loop is over.
    const bool ended = test::pumpUntil(
        [&] { return driver.failed || fit->pilotSecurity == std::optional<double>(-3.5) || hand.cancelled(); }, 30s);
    ASSERT_TRUE(ended) << "the menu or the dialog never came";
    ASSERT_FALSE(driver.failed) << "no Custom entry under Pilot Security Status";
    const bool taken = fit->pilotSecurity == std::optional<double>(-3.5);
    EXPECT_TRUE(hand.keptOpen) << "the dialog closed on 7";
    EXPECT_TRUE(hand.marked) << "the field was not marked";
    EXPECT_TRUE(hand.unchanged) << "the refused number changed the fit";
    ASSERT_TRUE(taken) << "-3.5 was not taken";
    ctrlKey('z');
    EXPECT_TRUE(test::pumpUntil([&] { return !fit->pilotSecurity.has_value(); })) << "Ctrl+Z did not restore it";
}

// "Change Projected Item Range" on a projected fit: text that is no number is refused with the
// field marked; 12.5 gives the projection a range of 12.5 km.
TEST_F(FitWideMenuPointer, RangeDialogRefusesTextThatIsNoNumberAndSetsTheRange) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const int otherID = service::Fit::getInstance().newFit(rifter->ID, std::string("Projected Rifter"));
    const bool added = fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddProjectedFitsCommand>(*fitID, std::vector<int>{otherID}, 1));
    ASSERT_TRUE(added) << "the fit was not projected";
    auto other = service::Fit::getInstance().getFit(otherID);
    frame->additionsPane->select("Projected");
    auto* projected = frame->additionsPane->projectedPage;
    ASSERT_TRUE(test::pumpUntil([&] { return projected->rows().size() == 1; }));
    test::settle();
    auto range = [&]() -> std::optional<double> {
        auto* link = other->getProjectionInfo(*fitID);
        return link ? link->projectionRange : std::nullopt;
    };
    ASSERT_FALSE(range().has_value());
    DialogHand hand(sim, "Change Projection Range", "1.2.3", "12.5", [&] { return !range().has_value(); });
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        wxMenuItem* item = entryLabelled(menu, "Change Projected Item Range");
        return item ? std::vector<int>{item->GetId()} : std::vector<int>{};
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(projected, 0, 2))) << "the menu never opened";
    // Waiting ends only once the dialog's own loop is over.
    const bool ended = test::pumpUntil(
        [&] { return driver.failed || range() == std::optional<double>(12500.0) || hand.cancelled(); }, 30s);
    ASSERT_TRUE(ended) << "the menu or the dialog never came";
    ASSERT_FALSE(driver.failed) << "no range entry on the projected fit's row";
    EXPECT_TRUE(hand.keptOpen) << "the dialog closed on 1.2.3";
    EXPECT_TRUE(hand.marked) << "the field was not marked";
    EXPECT_TRUE(hand.unchanged) << "the refused text changed the range";
    EXPECT_EQ(range(), std::optional<double>(12500.0));
    service::Fit::getInstance().deleteFit(otherID);
}

// The reactive hardener's "RAH Damage Pattern" submenu, driven with the keys: "Fit Pattern" is
// checked at first; "Do Not Adapt" changes the hull's armour resistances at once; the next
// opening shows that choice checked, and "Generic" > "Kinetic" makes the hardener follow the
// kinetic pattern. No choice is a step of the undo history.
TEST_F(ListPointer, HardenerPatternMenuChoosesWhatTheHardenerAdaptsTo) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto hardenerItem = morvast::db::getItem(std::string_view("Reactive Armor Hardener"));
    ASSERT_TRUE(hardenerItem);
    wxPostEvent(frame, ItemSelected(hardenerItem->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return shownModules() == 7; })) << "the hardener was not fitted";
    test::settle();
    useProgramMenus();
    stopClosingMenus();
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(fit);
    morvast::Module* hardener = nullptr;
    for (const auto& m : fit->modules)
        if (!m->isEmpty() && m->item()->ID == hardenerItem->ID) hardener = m.get();
    ASSERT_TRUE(hardener);
    const auto commands = fitCommands::getCommandProcessor(fitID).GetCommands().size();
    auto armour = [&] {
        std::vector<double> out;
        for (const char* attr : {"armorEmDamageResonance", "armorThermalDamageResonance",
                                 "armorKineticDamageResonance", "armorExplosiveDamageResonance"})
            out.push_back(fit->ship()->getModifiedItemAttr(attr));
        return out;
    };
    const auto adapting = armour();

    // Opens the hardener's menu and goes to the entry at `path` below "RAH Damage Pattern";
    // answers the labels of the submenu's checked entries as the menu showed them.
    auto choose = [&](std::vector<std::string> path) {
        std::vector<std::string> checked;
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            for (wxMenuItem* item : menu.GetMenuItems()) {
                if (item->GetItemLabelText() != "RAH Damage Pattern" || !item->GetSubMenu()) continue;
                std::vector<int> ids{item->GetId()};
                wxMenu* level = item->GetSubMenu();
                for (wxMenuItem* entry : level->GetMenuItems())
                    if (entry->IsCheckable() && entry->IsChecked()) checked.push_back(entry->GetItemLabelText().utf8_string());
                for (const auto& label : path) {
                    wxMenuItem* found = nullptr;
                    for (wxMenuItem* entry : level->GetMenuItems())
                        if (entry->GetItemLabelText().utf8_string() == label) found = entry;
                    if (!found) return {};
                    ids.push_back(found->GetId());
                    level = found->GetSubMenu();
                    if (!level && &label != &path.back()) return {};
                }
                return ids;
            }
            return {};
        });
        EXPECT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), rowNamed("Reactive Armor Hardener"), column("Base Name")))) << "the menu never opened";
        EXPECT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        EXPECT_FALSE(driver.failed) << driver.why;
        test::settle();
        return checked;
    };

    EXPECT_EQ(choose({"Do Not Adapt"}), std::vector<std::string>{"Fit Pattern"});
    ASSERT_TRUE(test::pumpUntil([&] { return hardener->rahPatternOverride && hardener->rahPatternOverride->disable; }))
        << "the hardener still adapts";
    const auto still = armour();
    EXPECT_NE(still, adapting) << "the resistances did not change";

    EXPECT_EQ(choose({"Generic", "Kinetic"}), std::vector<std::string>{"Do Not Adapt"});
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& choice = hardener->rahPatternOverride;
        return choice && !choice->disable && choice->pattern && choice->pattern->kineticAmount > 0 &&
               choice->pattern->emAmount == 0;
    })) << "the hardener does not follow the kinetic pattern";
    EXPECT_LT(armour()[2], still[2]) << "no kinetic resistance gained";
    EXPECT_EQ(fitCommands::getCommandProcessor(fitID).GetCommands().size(), commands) << "a choice entered the history";
}

// A fit that takes the character's implants offers on their rows what belongs to the
// character's implants (information and market group; no remove, no variations), and the
// market entry shows the implant in the market browser.
TEST_F(ListPointer, CharacterImplantRowsOfferOnlyTheCharactersEntries) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    auto& characters = service::Character::getInstance();
    auto pilot = characters.copy(characters.all5());
    ASSERT_TRUE(pilot && pilot->ID);
    const std::string implantName = "Inherent Implants 'Noble' Repair Systems RS-602";
    auto implant = morvast::db::getItem(std::string_view(implantName));
    ASSERT_TRUE(implant);
    characters.addImplant(*pilot->ID, implant->ID);
    service::Fit::getInstance().changeChar(*fitID, *pilot->ID);
    // New fits may take the character's implants already; the command changes nothing then.
    fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiChangeImplantLocationCommand>(*fitID, morvast::ImplantLocation::CHARACTER));
    ASSERT_EQ(service::Fit::getInstance().getFit(*fitID)->implantSource(), morvast::ImplantLocation::CHARACTER);
    wxPostEvent(frame, FitChanged({*fitID}));
    frame->additionsPane->select("Implants");
    ImplantView* list = frame->additionsPane->implant;
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemCount() == 1; })) << "the character's implant is not listed";
    test::settle();

    chooseLabel = "Implant Market Group";
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, 1))) << "no menu on the implant row";
    const std::vector<std::string> offered = openedLabels;
    auto has = [&](const char* label) { return std::find(offered.begin(), offered.end(), label) != offered.end(); };
    EXPECT_TRUE(has("Implant Stats"));
    EXPECT_TRUE(has("Implant Market Group"));
    EXPECT_FALSE(has("Remove Implant")) << "the character's implant offered to be removed from the fit";
    EXPECT_FALSE(has("Variations"));
    ItemView* market = frame->marketBrowser->itemView;
    auto selectedName = [&]() -> std::string {
        auto rows = market->getSelectedRows();
        if (rows.size() != 1 || rows[0] >= static_cast<long>(market->active.size())) return {};
        return market->active[static_cast<std::size_t>(rows[0])]->name;
    };
    EXPECT_TRUE(test::pumpUntil([&] { return selectedName() == implantName; })) << selectedName();
    chooseLabel.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    test::settle();
    service::Fit::getInstance().changeChar(*fitID, characters.all5ID());
    characters.deleteCharacter(pilot);
}

// A command fit's row offers "Remove Command Fit", which takes the link off the fit; Ctrl+Z
// brings it back.
TEST_F(ListPointer, CommandRowMenuRemovesTheCommandFit) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    auto booster = morvast::db::getItem(std::string_view("Claymore"));
    ASSERT_TRUE(booster);
    const int boosterID = service::Fit::getInstance().newFit(booster->ID, std::string("Pointer command booster"));
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiAddCommandFitsCommand>(*fitID, std::vector<int>{boosterID})));
    auto links = [&] { return service::Fit::getInstance().getFit(*fitID)->commandFits().size(); };
    ASSERT_EQ(links(), 1u);
    frame->additionsPane->select("Command");
    CommandView* list = frame->additionsPane->gangPage;
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemCount() == 1; }));
    test::settle();
    chooseLabel = "Remove Command Fit";
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, 1))) << "no menu on the command row";
    EXPECT_NE(std::find(openedLabels.begin(), openedLabels.end(), "Remove Command Fit"), openedLabels.end());
    EXPECT_TRUE(test::pumpUntil([&] { return links() == 0; })) << "the command fit is still linked";
    chooseLabel.clear();
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    undoUntil([&] { return links() == 1; }, "Ctrl+Z did not bring the command fit back");
    service::Fit::getInstance().deleteFit(boosterID);
}

// A rocket launcher's "Charge" menu groups the rockets by damage type; each damage-type entry
// shows its interface image, and a rocket chosen from the EM group is loaded.
TEST_F(ListPointer, LauncherChargeMenuShowsTheDamageTypeImages) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto launcher = morvast::db::getItem(std::string_view("Rocket Launcher I"));
    ASSERT_TRUE(launcher);
    // The Rifter's three high slots hold turrets: one makes room for the launcher.
    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(
        *fitID, std::vector<int>{positionOfRow(rowNamed("125mm Gatling AutoCannon I"))})));
    wxPostEvent(frame, ItemSelected(launcher->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return rowNamed("Rocket Launcher I") >= 0 && shownModules() == 6; }))
        << "the launcher was not fitted";
    test::settle();
    useProgramMenus();
    stopClosingMenus();
    std::vector<std::string> kinds, withoutImage;
    std::string chosen;
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        for (wxMenuItem* item : menu.GetMenuItems()) {
            if (item->GetItemLabelText() != "Charge" || !item->GetSubMenu()) continue;
            std::vector<int> path;
            for (wxMenuItem* kind : item->GetSubMenu()->GetMenuItems()) {
                if (!kind->GetSubMenu()) continue;
                const std::string label = kind->GetItemLabelText().utf8_string();
                kinds.push_back(label);
                if (!kind->GetBitmap().IsOk()) withoutImage.push_back(label);
                if (label != "EM" || !path.empty()) continue;
                for (wxMenuItem* rocket : kind->GetSubMenu()->GetMenuItems())
                    if (rocket->IsEnabled() && !rocket->IsSeparator()) {
                        chosen = rocket->GetItemLabelText().utf8_string();
                        path = {item->GetId(), kind->GetId(), rocket->GetId()};
                        break;
                    }
            }
            return path;
        }
        return {};
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), rowNamed("Rocket Launcher I"), column("Base Name")))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    for (const char* kind : {"EM", "Thermal", "Kinetic", "Explosive"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << kind;
    EXPECT_TRUE(withoutImage.empty()) << withoutImage.size() << " damage types without their image, first "
                                      << (withoutImage.empty() ? "" : withoutImage.front());
    auto fit = service::Fit::getInstance().getFit(*fitID);
    EXPECT_TRUE(test::pumpUntil([&] {
        for (const auto& m : fit->modules)
            if (!m->isEmpty() && m->item()->ID == launcher->ID) return m->charge() && m->charge()->name == chosen;
        return false;
    })) << "the launcher does not hold " << chosen;
}

// ---------------------------------------------------------------- addition lists

namespace {

// A menu entry for the cargo list's two source contexts that names the source and the item
// context it was asked with.
class CargoContextProbe : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject&) override {
        source_ = source;
        return source == "cargoItem" || source == "cargoItemMisc";
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {source_ + " / " + itemContext.value_or("none")};
    }

private:
    std::string source_;
};

}  // namespace

namespace {

// The open window of that class among the top-level windows, or null.
template <class W>
W* openWindow() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* found = dynamic_cast<W*>(w); found && !found->IsBeingDeleted() && found->IsShown()) return found;
    return nullptr;
}

using test::ModalHand;

wxDialog* dialogTitled(const std::string& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown() && d->GetTitle().utf8_string() == title) return d;
    return nullptr;
}

}  // namespace

// A right click on a cargo row asks the menus with the list's two contexts and the item's
// category; below the rows, with the same two contexts and no item context.
TEST_F(ListPointer, ListMenusAskBothContextsOnARowAndBelowTheRows) {
    ContextMenu::registerMenu("CargoContextProbe", [] { return std::make_unique<CargoContextProbe>(); });
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto emp = morvast::db::getItem(std::string_view("EMP S"));
    ASSERT_TRUE(emp);
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, emp->ID, 10)));
    frame->additionsPane->select("Cargo");
    auto* list = frame->additionsPane->cargo;
    ASSERT_TRUE(test::pumpUntil([&] { return list->objectCount() == 1; }));
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    const int name = *list->getColIndex(ViewColumn::getColumn("Base Name").classKey);

    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(test::cellOnScreen(list, 0, name))) << "no menu on the row";
    EXPECT_EQ(openedLabels, (std::vector<std::string>{"cargoItem / Charge", "cargoItemMisc / Charge"}));
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    test::settle();

    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(roomBelowTheRows(list))) << "no menu below the rows";
    EXPECT_EQ(openedLabels, (std::vector<std::string>{"cargoItem / none", "cargoItemMisc / none"}));
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
}

// Market items dragged with the pointer onto the booster, implant and fighter lists are added
// to the fit, and the list's page shows them.
TEST_F(ListPointer, MarketItemsDraggedOntoTheBoosterImplantAndFighterLists) {
    auto thanatos = morvast::db::getItem(std::string_view("Thanatos"));
    ASSERT_TRUE(thanatos);
    fitID = service::Fit::getInstance().newFit(thanatos->ID, std::string("Carrier drops"));
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    auto fit = [&] { return service::Fit::getInstance().getFit(*fitID); };
    auto* pane = frame->additionsPane;
    struct Case {
        const char* item;
        const char* page;
        wxListCtrl* list;
        std::function<bool()> added;
    };
    const Case cases[] = {
        {"Synth Blue Pill Booster", "Boosters", pane->booster, [&] { return fit()->boosters.size() == 1; }},
        {"Ocular Filter - Basic", "Implants", pane->implant,
         [&] {
             for (const auto& implant : fit()->appliedImplants())
                 if (implant->item()->name == "Ocular Filter - Basic") return true;
             return false;
         }},
        {"Firbolg I", "Fighters", pane->fighter, [&] { return fit()->fighters.size() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        pane->select(c.page);
        ASSERT_NO_FATAL_FAILURE(pointAtMarketItem(c.item));
        ItemView* market = frame->marketBrowser->itemView;
        long row = -1;
        for (std::size_t i = 0; i < market->active.size(); ++i)
            if (market->active[i]->name == c.item) row = static_cast<long>(i);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(drag(test::cellOnScreen(market, row, 1), test::centreOf(c.list), c.added)) << "not added";
        EXPECT_EQ(pane->notebook->GetCurrentPage(), c.page == std::string("Fighters")
                                                        ? static_cast<wxWindow*>(pane->fighterPage)
                                                    : c.page == std::string("Implants")
                                                        ? static_cast<wxWindow*>(pane->implantPage)
                                                        : static_cast<wxWindow*>(pane->booster));
        test::settle();
    }
}

// The pointer over a cell of the Miscellanea column shows that cell's tooltip: the drones'
// tracking figure and the booster's duration.
TEST_F(ListPointer, MiscellaneaCellsShowTheirTooltips) {
    // A Vexor: the Rifter has no drone bay, its drones would go into the cargo.
    ASSERT_NO_FATAL_FAILURE(openEmpty(kVexor, "Tooltip test"));
    auto hammerhead = morvast::db::getItem(std::string_view("Hammerhead I"));
    auto pill = morvast::db::getItem(std::string_view("Synth Blue Pill Booster"));
    ASSERT_TRUE(hammerhead && pill);
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddLocalDroneCommand>(*fitID, hammerhead->ID, 2)));
    wxPostEvent(frame, ItemSelected(pill->ID));
    auto* pane = frame->additionsPane;
    ASSERT_TRUE(test::pumpUntil([&] { return pane->drone->objectCount() == 1 && pane->booster->objectCount() == 1; }));
    struct Case {
        const char* page;
        AdditionListView* list;
        const char* tooltip;
    };
    const Case cases[] = {{"Drones", pane->drone, "Tracking speed"}, {"Boosters", pane->booster, "Booster Duration"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        pane->select(c.page);
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        const int misc = *c.list->getColIndex(ViewColumn::getColumn("Miscellanea").classKey);
        ASSERT_FALSE(c.list->GetItemText(0, misc).IsEmpty()) << "the cell shows no figure";
        wxWindow* rows = c.list->rowsWindow();
        // The column may lie right of the pane's width: the main window is made wider, as a
        // player does, until the column shows (the window manager and the page just shown lay
        // it out in their own time).
        const auto inSight = [&] { return c.list->GetScreenRect().Contains(test::cellOnScreen(c.list, 0, misc)); };
        if (!inSight()) {
            frame->SetSize(wxSize(1590, 990));
            frame->Layout();
        }
        ASSERT_TRUE(test::pumpUntil(inSight)) << "the column is out of sight: list " << c.list->GetScreenRect().width << " wide";
        // The first motion into a new cell only takes an old tooltip away.
        bool shown = false;
        for (int step = 0; step < 10 && !shown; ++step) {
            pointAt(test::cellOnScreen(c.list, 0, misc) + wxPoint(step % 3, 0));
            shown = test::pumpUntil([&] { return rows->GetToolTipText() == c.tooltip; }, test::tryWait(step, 10, 1s));
        }
        EXPECT_TRUE(shown) << "tooltip '" << rows->GetToolTipText() << "'";
        // Elsewhere in the row: no tooltip.
        const int other = misc - 1;
        for (int step = 0; step < 3; ++step) {
            pointAt(test::cellOnScreen(c.list, 0, other) + wxPoint(step, 0));
            test::settle();
        }
        EXPECT_TRUE(rows->GetToolTipText().IsEmpty()) << rows->GetToolTipText();
    }
    // The window's size is stored when it closes: the later tests of this program start from
    // the default one.
    frame->SetSize(wxSize(1000, 700));
}

// Without a network no price comes: the price cell of a module shows "(!)", and the pointer on
// it shows why (the source and what it met), not just the column's name.
TEST_F(ListPointer, AFailedPriceCellSaysWhyInItsTooltip) {
    service::Price::registerSource({"stand-in market", "tranquility", [](service::PriceMap&, int, double) {
                                        throw service::Network::Error("Could not resolve host: market.invalid");
                                    }});
    service::Price::clearPriceCache();  // no price an earlier test stored stands in
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    FittingView* list = view();
    const int price = column("Price");
    const long row = rowNamed("200mm AutoCannon I");
    ASSERT_GE(row, 0);
    ASSERT_TRUE(test::pumpUntil([&] { return list->GetItemText(row, price).Contains("(!)"); }))
        << "the cell shows '" << list->GetItemText(row, price) << "'";
    wxRect cell;
    ASSERT_TRUE(list->GetSubItemRect(row, price, cell));
    if (cell.GetRight() > list->GetClientSize().x) {
        frame->SetSize(wxSize(1590, 990));
        frame->Layout();
        test::settle();
    }
    ASSERT_TRUE(list->GetScreenRect().Contains(test::cellOnScreen(list, row, price))) << "the column is out of sight";
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    wxWindow* rows = list->rowsWindow();
    const std::string expected = "Price could not be fetched: stand-in market: cannot be reached or refused (Could not "
                                 "resolve host: market.invalid); check the network connection";
    bool shown = false;
    for (int step = 0; step < 10 && !shown; ++step) {
        pointAt(test::cellOnScreen(list, row, price) + wxPoint(step % 3, 0));
        shown = test::pumpUntil([&] { return rows->GetToolTipText().utf8_string() == expected; }, test::tryWait(step, 10, 1s));
    }
    EXPECT_TRUE(shown) << "tooltip '" << rows->GetToolTipText() << "'";
    frame->SetSize(wxSize(1000, 700));
}

// The fit row's menu adds the fit as a command booster of the active fit (the Command page
// shows), and opens it in a new tab.
TEST_F(ListPointer, FitRowMenuAddsACommandBoosterAndOpensANewTab) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    const int other = service::Fit::getInstance().newFit(rifter->ID, std::string("Menu command"));
    ASSERT_NO_FATAL_FAILURE(listShipFits(rifter->ID, other));
    auto rowOf = [&] { return browserRow(other); };
    chooseLabel = "Add Command Booster";
    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(test::centreOf(rowOf()))) << "no menu";
    auto commandIDs = [&] {
        std::vector<int> ids;
        for (const auto& f : service::Fit::getInstance().getFit(*fitID)->commandFits())
            if (f->ID) ids.push_back(*f->ID);
        return ids;
    };
    EXPECT_TRUE(test::pumpUntil([&] { return commandIDs() == std::vector<int>{other}; })) << "no command booster";
    EXPECT_TRUE(test::pumpUntil(
        [&] { return frame->additionsPane->notebook->GetCurrentPage() == frame->additionsPane->gangPage; }))
        << "the Command page did not show";
    EXPECT_EQ(frame->getActiveFit(), fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return !menuOpen(); }));
    // A pause about time itself: the next right click, five pixels from the last one, comes
    // after the toolkit's double-click interval.
    test::pumpFor(600ms);

    const int tabs = frame->fitMultiSwitch->GetPageCount();
    chooseLabel = "Open in new tab";
    openedLabels.clear();
    ASSERT_TRUE(rightClickForMenu(test::centreOf(rowOf()) + wxPoint(5, 0))) << "no menu";
    EXPECT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(other); }))
        << "the fit did not open";
    EXPECT_EQ(frame->fitMultiSwitch->GetPageCount(), tabs + 1) << "not in a new tab";
    auto* shown = dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getActiveFit(), std::optional<int>(other));
    service::Fit::getInstance().deleteFit(other);
}

// "Fit Diff..." in the ship's menu opens the comparison window on the active fit.
TEST_F(FitWideMenuPointer, FitDiffEntryOpensTheComparisonOfTheFit) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    ASSERT_FALSE(openWindow<FitDiffFrame>());
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        wxMenuItem* item = entryLabelled(menu, "Fit Diff...");
        return item ? std::vector<int>{item->GetId()} : std::vector<int>{};
    });
    ASSERT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), 1, column("Base Name")))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    ASSERT_TRUE(test::pumpUntil([&] { return openWindow<FitDiffFrame>() != nullptr; })) << "no comparison window";
    FitDiffFrame* window = openWindow<FitDiffFrame>();
    EXPECT_EQ(window->fitID, fitID);
    EXPECT_TRUE(window->fit1Text->GetValue().StartsWith("[Rifter, Pointer test]")) << window->fit1Text->GetValue();
    window->Destroy();
    test::settle();
}

// "Add Fit..." in the projected list opens the fit picker without the fits already projected;
// a fit found by typing, chosen with the pointer and moved over is projected on OK.
TEST_F(FitWideMenuPointer, AddFitOpensThePickerAndProjectsTheChosenFit) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    auto& fits = service::Fit::getInstance();
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    const int listedID = fits.newFit(rifter->ID, std::string("Picker listed"));
    const int chosenID = fits.newFit(rifter->ID, std::string("Picker chosen"));
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddProjectedFitsCommand>(*fitID, std::vector<int>{listedID}, 1)));
    frame->additionsPane->select("Projected");
    auto* projected = frame->additionsPane->projectedPage;
    ASSERT_TRUE(test::pumpUntil([&] { return projected->rows().size() == 1; }));
    test::settle();

    std::vector<int> offered;
    FitBrowserLiteDialog* picker = nullptr;
    ModalHand hand([] { return dialogTitled("Add Projected Fits"); },
                   {[&](wxDialog& dialog) {
                        picker = dynamic_cast<FitBrowserLiteDialog*>(&dialog);
                        if (!picker) return false;
                        if (offered.empty())
                            for (const auto& fit : picker->allFits) offered.push_back(fit->ID);
                        return test::typeInto(picker->searchText, "Picker chosen");
                    },
                    [&](wxDialog&) {
                        // The search has run: only the chosen fit is left on the left.
                        if (picker->fromList->fits.size() != 1) return false;
                        pointAt(test::cellOnScreen(picker->fromList, 0, 0));
                        sim.MouseClick();
                        return true;
                    },
                    [&](wxDialog&) {
                        if (picker->fromList->GetSelectedFits().size() != 1) return false;
                        pointAt(test::centreOf(picker->addButton));
                        sim.MouseClick();
                        return true;
                    },
                    [&](wxDialog& dialog) {
                        if (picker->toList->fits.size() != 1) return false;
                        pointAt(test::centreOf(dialog.FindWindow(wxID_OK)));
                        sim.MouseClick();
                        return true;
                    }});
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        wxMenuItem* item = entryLabelled(menu, "Add Fit...");
        return item ? std::vector<int>{item->GetId()} : std::vector<int>{};
    });
    ASSERT_TRUE(driver.rightClickAt(roomBelowTheRows(projected)))
        << "the menu never opened";
    auto fit = fits.getFit(*fitID);
    auto projectedIDs = [&] {
        std::set<int> ids;
        for (const auto& f : fit->projectedFits()) ids.insert(*f->ID);
        return ids;
    };
    const bool ended = test::pumpUntil(
        [&] { return driver.failed || hand.gaveUp || projectedIDs() == std::set<int>{listedID, chosenID}; }, 30s);
    ASSERT_TRUE(ended) << "the menu or the picker never came";
    ASSERT_FALSE(driver.failed) << driver.why;
    EXPECT_FALSE(hand.gaveUp) << "the picker was cancelled by the test";
    EXPECT_EQ(projectedIDs(), (std::set<int>{listedID, chosenID}));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), listedID), 0) << "a fit already projected was offered";
    EXPECT_EQ(std::count(offered.begin(), offered.end(), chosenID), 1);
    fits.deleteFit(listedID);
    fits.deleteFit(chosenID);
}

// "Command Fits" in the command list offers the saved fits carrying a command burst; the
// chosen one becomes a command fit of the active fit.
TEST_F(FitWideMenuPointer, CommandFitsSubmenuAddsTheChosenFit) {
    auto& fits = service::Fit::getInstance();
    auto claymore = morvast::db::getItem(std::string_view("Claymore"));
    auto burst = morvast::db::getItem(std::string_view("Shield Command Burst I"));
    ASSERT_TRUE(claymore && burst);
    const int burstID = fits.newFit(claymore->ID, std::string("Burst carrier"));
    ASSERT_TRUE(fitCommands::getCommandProcessor(burstID).Submit(
        std::make_unique<fitCommands::GuiAddLocalModuleCommand>(burstID, burst->ID)));
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    frame->additionsPane->select("Command");
    auto* command = frame->additionsPane->gangPage;
    test::settle();
    std::string chosen;
    MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
        return pathThrough(menu, {"Command Fits"}, [&](wxMenuItem& item) {
            chosen = item.GetItemLabelText().utf8_string();
            return chosen == "(Claymore) Burst carrier";
        });
    });
    ASSERT_TRUE(driver.rightClickAt(roomBelowTheRows(command))) << "the menu never opened";
    ASSERT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
    ASSERT_FALSE(driver.failed) << driver.why;
    auto fit = fits.getFit(*fitID);
    EXPECT_TRUE(test::pumpUntil([&] {
        const auto linked = fit->commandFits();
        return linked.size() == 1 && linked[0]->ID == std::optional<int>(burstID);
    })) << "the command fit was not added";
    EXPECT_TRUE(test::pumpUntil([&] { return command->rows().size() == 1; }));
    fits.deleteFit(burstID);
}

// "Target Resists" in the firepower panel's menu sets the fit's target profile, and
// "No Profile" clears it.
TEST_F(FitWideMenuPointer, TargetResistsMenuSetsAndClearsTheTargetProfile) {
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    auto saved = service::TargetProfile::newPattern("Pointer target");
    auto it = frame->statsPane->nameViewMap.find("firepowerViewFull");
    ASSERT_NE(it, frame->statsPane->nameViewMap.end());
    wxWindow* panel = it->second->panel;
    auto fit = service::Fit::getInstance().getFit(*fitID);
    auto choose = [&](const std::string& label) {
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            return pathThrough(menu, {"Target Resists"},
                               [&](wxMenuItem& item) { return item.GetItemLabelText().utf8_string() == label; });
        });
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        const wxRect area = panel->GetScreenRect();
        EXPECT_TRUE(driver.rightClickAt(area.GetPosition() + wxPoint(area.GetWidth() / 2, area.GetHeight() / 2))) << "the menu never opened";
        EXPECT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        EXPECT_FALSE(driver.failed) << driver.why;
        test::settle();
    };
    ASSERT_FALSE(fit->targetProfile());
    choose("Pointer target");
    EXPECT_TRUE(test::pumpUntil([&] { return fit->targetProfile() == saved; })) << "the profile was not set";
    choose("No Profile");
    EXPECT_TRUE(test::pumpUntil([&] { return !fit->targetProfile(); })) << "the profile was not cleared";
    service::TargetProfile::deletePattern(saved);
}

// "Save as New Implant Set" asks for a name and opens the implant set editor on the new set;
// "Apply Implant Set" > "Saved Sets" puts that set's implants back on the fit.
TEST_F(FitWideMenuPointer, ImplantSetSavedFromTheFitAndAppliedBack) {
    for (const auto& set : service::ImplantSets::getImplantSetList()) service::ImplantSets::deleteSet(set);
    ASSERT_NO_FATAL_FAILURE(fitRifter());
    useProgramMenus();
    stopClosingMenus();
    auto implant = morvast::db::getItem(std::string_view("Ocular Filter - Basic"));
    ASSERT_TRUE(implant);
    auto fit = service::Fit::getInstance().getFit(*fitID);
    ASSERT_TRUE(fitCommands::getCommandProcessor(*fitID).Submit(
        std::make_unique<fitCommands::GuiAddImplantCommand>(*fitID, implant->ID)));
    ASSERT_EQ(fit->implants.size(), 1u);
    frame->additionsPane->select("Implants");
    auto* implants = frame->additionsPane->implantPage->implantDisplay;
    ASSERT_TRUE(test::pumpUntil([&] { return implants->rows().size() == 1; }));
    test::settle();
    int clicks = 0;
    auto openMenu = [&](MenuDriver& driver) {
        frame->Raise();
        EXPECT_TRUE(test::pumpUntil([&] { return frame->IsActive(); })) << "the main window stayed behind";
        test::settle();
        EXPECT_TRUE(driver.rightClickAt(roomBelowTheRows(implants) + wxPoint(0, -10 * clicks++))) << "the menu never opened";
        EXPECT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        EXPECT_FALSE(driver.failed) << driver.why;
    };
    {
        ModalHand hand([] { return dialogTitled("New Implant Set"); }, {[&](wxDialog&) {
                           sim.Text("Pointer set");
                           sim.Char(WXK_RETURN);
                           return true;
                       }});
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            wxMenuItem* item = entryLabelled(menu, "Save as New Implant Set");
            return item ? std::vector<int>{item->GetId()} : std::vector<int>{};
        });
        openMenu(driver);
        ASSERT_TRUE(test::pumpUntil([&] { return ImplantSetEditor::liveInstance() != nullptr || hand.gaveUp; }))
            << "no implant set editor";
        ASSERT_FALSE(hand.gaveUp) << "the name dialog did not take the name";
    }
    ImplantSetEditor* editor = ImplantSetEditor::liveInstance();
    auto set = editor->entityEditor->activeSet();
    ASSERT_TRUE(set && set->ID);
    EXPECT_EQ(set->name, "Pointer set");
    const auto held = service::ImplantSets::getImplants(*set->ID);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->item()->ID, implant->ID);
    editor->Close();
    ASSERT_TRUE(test::pumpUntil([&] { return ImplantSetEditor::liveInstance() == nullptr; }));

    // The implant taken off with Delete on its row (the fit keeps its own implants); the saved
    // set brings it back.
    frame->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return frame->IsActive(); }));
    test::clickAt(test::cellOnScreen(implants, 0, 1), [&] { return implants->getSelectedRows().size() == 1; },
                  "the pointer did not select the implant's row");
    ASSERT_EQ(implants->getSelectedRows().size(), 1u) << "the pointer did not select the implant's row";
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(test::pumpUntil([&] { return fit->implants.size() == 0 && implants->rows().empty(); }));
    {
        MenuDriver driver(frame, sim, [&](wxMenu& menu) -> std::vector<int> {
            return pathThrough(menu, {"Apply Implant Set", "Saved Sets"},
                               [](wxMenuItem& item) { return item.GetItemLabelText() == "Pointer set"; });
        });
        openMenu(driver);
    }
    EXPECT_TRUE(test::pumpUntil([&] { return fit->implants.size() == 1; })) << "the set was not applied";
    service::ImplantSets::deleteSet(set);
}
