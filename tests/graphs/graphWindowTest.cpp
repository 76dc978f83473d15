// The graph window on the real game data under a virtual X server, opened by Ctrl+G over the
// main window: graphs and axes chosen through their lists with the pointer and keys, the damage
// graph read through the X mark the pointer sets and compared with the graph's own calculation,
// the curve following a change of the fit, the lists' value columns, fits dropped on the lists,
// the target events, the list menu's remove entry, style picks through the list cells, the
// velocity picker under the pointer, number boxes refusing what is no number, pictures of the
// damage and capacitor graphs in the build folder, and the redraw time with two sources and two
// targets.

#include "graphs/calc.h"
#include "graphs/data/base/graph.h"
#include "graphs/data/fitDamageStats/graph.h"
#include "graphs/data/fitHeat/graph.h"
#include "graphs/gui/canvas.h"
#include "graphs/gui/controlPanel.h"
#include "graphs/gui/graphFrame.h"
#include "graphs/gui/stylePickers.h"
#include "graphs/gui/vectorPicker.h"
#include "graphs/gui/wrapperLists.h"
#include "graphs/view/plotMath.h"
#include "graphs/gui/graphColumns.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/graphLists.h"
#include "gui/graphOpener.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "service/settings.h"
#include "service/targetProfile.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/menuDriver.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/gui/toolkitLog.h"
#include "tests/gui/windowManager.h"

#include "gui/profileEditors.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/popupwin.h>
#include <wx/progdlg.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

#include <chrono>
#include <iostream>
#include <set>
#include <variant>

using namespace altrix;
using namespace altrix::graphs;
using namespace std::chrono_literals;

namespace {

constexpr int kNeutronBlasterII = 3186;
constexpr int kVoidL = 12791;

// Counts the events of one kind (and, for keys, one key code) any window of the program receives.
class EventWatch : public wxEventFilter {
public:
    explicit EventWatch(wxEventType type, int key = 0) : type_(type), key_(key) { wxEvtHandler::AddFilter(this); }
    ~EventWatch() override { wxEvtHandler::RemoveFilter(this); }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != type_) return Event_Skip;
        if (auto* key = dynamic_cast<wxKeyEvent*>(&event); key && key_ && key->GetKeyCode() != key_) return Event_Skip;
        ++seen;
        return Event_Skip;
    }
    int seen = 0;

private:
    wxEventType type_;
    int key_;
};

// When the fit changes reach the program and when a timer's events come, noted before any
// handler runs.
class ChangesAndRedraws : public wxEventFilter {
public:
    explicit ChangesAndRedraws(const wxTimer& timer) : timerID_(timer.GetId()) { wxEvtHandler::AddFilter(this); }
    ~ChangesAndRedraws() override { wxEvtHandler::RemoveFilter(this); }
    ChangesAndRedraws(const ChangesAndRedraws&) = delete;
    ChangesAndRedraws& operator=(const ChangesAndRedraws&) = delete;
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == gui::FIT_CHANGED) handled.push_back(std::chrono::steady_clock::now());
        if (event.GetEventType() == wxEVT_TIMER && event.GetId() == timerID_)
            fired.push_back(std::chrono::steady_clock::now());
        return Event_Skip;
    }
    std::vector<std::chrono::steady_clock::time_point> handled, fired;

private:
    int timerID_;
};

class GraphWindow : public test::MainWindowFixture {
protected:
    // The program's start-up tells the main window how the graph window opens; so does this.
    GraphWindow() : MainWindowFixture(test::GameData::Real) {
        gui::setGraphOpener([](wxWindow* parent, bool includeHidden) { showGraphFrame(parent, includeHidden); });
    }
    ~GraphWindow() override { gui::setGraphOpener({}); }
    void TearDown() override {
        if (auto* w = GraphFrame::liveInstance()) {
            w->Close(true);
            test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; });
        }
        MainWindowFixture::TearDown();
    }
    // A key pressed over the main window, as a player does (Ctrl+G opens the graphs).
    void pressOnMainWindow(int key, int modifiers) {
        EXPECT_TRUE(test::activate(frame)) << "the window never became active";
        wxUIActionSimulator sim;
        sim.Char(key, modifiers);
        test::settle();
    }
    // Ctrl+G (Ctrl+Alt+G with the hidden graphs) on the main window, and the window it opened.
    GraphFrame* openByKeys(bool hidden = false) {
        pressOnMainWindow('g', wxMOD_CONTROL | (hidden ? wxMOD_ALT : 0));
        EXPECT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() != nullptr; })) << "Ctrl+G opened nothing";
        GraphFrame* window = GraphFrame::liveInstance();
        if (window) {
            EXPECT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
            // Without a window manager nothing activates a new window: the test brings it forward
            // as a player's desktop would.
            EXPECT_TRUE(test::activate(window)) << "the window never became active";
        }
        return window;
    }

    // A saved fit flown by All 5 with `guns` turrets of `gunID` loaded with `chargeID`.
    int makeFit(int hullID, int gunID, int chargeID, int guns, const std::string& name) {
        auto& fits = service::Fit::getInstance();
        const int fitID = fits.newFit(hullID, name);
        fits.changeChar(fitID, morvast::Character::getAll5()->ID);
        auto fit = fits.getFit(fitID);
        EXPECT_TRUE(fit);
        for (int i = 0; i < guns; ++i) {
            auto m = std::make_shared<morvast::Module>(morvast::db::getItem(gunID));
            m->setState(morvast::FittingModuleState::ACTIVE);
            if (chargeID) m->setCharge(morvast::db::getItem(chargeID));
            fit->addModule(m);
        }
        fits.recalc(fitID);
        return fitID;
    }
    void activate(int fitID) {
        wxPostEvent(frame, gui::FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));
    }
    // Makes the fit the active one and opens the graph window over the main window by its keys.
    GraphFrame* openOver(int fitID) {
        activate(fitID);
        return openByKeys();
    }
    // The index of a list's column of that name (-1: not shown).
    static int columnNamed(gui::Display* list, const std::string& name) {
        for (std::size_t i = 0; i < list->activeColumns.size(); ++i)
            if (list->activeColumns[i]->name() == name) return static_cast<int>(i);
        return -1;
    }
    // Picks the entry at `index` of a choice with the keys, as a player does.
    static void chooseEntry(wxChoice* choice, int index) {
        ASSERT_LT(static_cast<unsigned>(index), choice->GetCount());
        EXPECT_TRUE(test::chooseWithKeys(choice, choice->GetString(static_cast<unsigned>(index))));
        test::settle();
    }
    // A Rifter of three 200mm cannons, all overheated: the heat graph runs its burnout simulation.
    int makeOverheatedRifter() {
        const int fitID = makeFit(kRifter, kAutoCannon200, 0, 3, "Graph heat Rifter");
        auto fit = service::Fit::getInstance().getFit(fitID);
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty()) m->setState(morvast::FittingModuleState::OVERHEATED);
        service::Fit::getInstance().recalc(fitID);
        return fitID;
    }
    // Where the heat graph stands in the window's graph list (-1: not listed).
    static int heatGraphIndex(GraphFrame* window) {
        for (int i = 0; i < window->graphCount(); ++i)
            if (window->getView(i)->internalName() == "heatGraph") return i;
        return -1;
    }
    static std::string cellText(gui::Display* list, long row, const std::string& column) {
        const int col = columnNamed(list, column);
        return col < 0 ? "(no column " + column + ")" : list->GetItemText(row, col).utf8_string();
    }
    static std::shared_ptr<morvast::TargetProfile> cruiserProfile() {
        // Resists 20/30/40/50 %, 120 m/s, signature 300 m, radius 150 m, 20000 HP.
        auto profile = std::make_shared<morvast::TargetProfile>(0.2, 0.3, 0.4, 0.5, 120.0, 300.0, 150.0, 20000.0);
        profile->rawName = "Test cruiser";
        return profile;
    }
    // Presses and releases the left (or right) button at a point of a window's client area, and
    // waits until the release has reached the program and it is idle.
    static void clickAt(wxWindow* window, wxPoint client, bool right = false) {
        wxUIActionSimulator sim;
        test::movePointerTo(window->ClientToScreen(client));
        EventWatch watch(right ? wxEVT_RIGHT_UP : wxEVT_LEFT_UP);
        sim.MouseClick(right ? wxMOUSE_BTN_RIGHT : wxMOUSE_BTN_LEFT);
        EXPECT_TRUE(test::pumpUntil([&] { return watch.seen > 0; })) << "the click never reached the program";
        test::settle();
    }
    // A right click at a screen point, then the menu entry reached through `path` (the labels
    // of the submenus, then the entry's) chosen with the arrow keys, Right and Return as a
    // player does: the keys move on until the toolkit reports the wanted entry highlighted.
    // The labels of every menu that opened are returned.
    std::vector<std::vector<std::string>> chooseInMenuAt(GraphFrame* window, wxPoint screen,
                                                         std::vector<std::string> path) {
        struct State {
            std::vector<std::string> path;
            std::size_t level = 0;
            wxMenu* top = nullptr;
            std::string highlighted;
            int steps = 0;
            bool active = true;
            std::vector<std::vector<std::string>> seen;
            wxTimer stepper;
            wxUIActionSimulator sim;
        };
        auto state = std::make_shared<State>();
        state->path = std::move(path);
        state->stepper.Bind(wxEVT_TIMER, [raw = state.get()](wxTimerEvent&) {
            if (!raw->active) return;
            if (++raw->steps > 80) {
                raw->active = false;
                for (int i = 0; i < 3; ++i) raw->sim.Char(WXK_ESCAPE);
                return;
            }
            if (raw->highlighted == raw->path[raw->level]) {
                if (raw->level + 1 < raw->path.size()) {
                    ++raw->level;
                    raw->sim.Char(WXK_RIGHT);  // the submenu's opening starts the next step
                    return;
                }
                raw->active = false;
                raw->sim.Char(WXK_RETURN);
                return;
            }
            raw->sim.Char(WXK_DOWN);
            raw->stepper.StartOnce(120);
        });
        std::weak_ptr<State> weak = state;
        window->Bind(wxEVT_MENU_OPEN, [weak](wxMenuEvent& event) {
            event.Skip();
            auto st = weak.lock();
            if (!st || !st->active || !event.GetMenu()) return;
            if (!st->top) st->top = event.GetMenu();
            std::vector<std::string> labels;
            for (wxMenuItem* item : event.GetMenu()->GetMenuItems())
                if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
            st->seen.push_back(labels);
            st->stepper.StartOnce(300);
        });
        window->Bind(wxEVT_MENU_HIGHLIGHT, [weak](wxMenuEvent& event) {
            event.Skip();
            auto st = weak.lock();
            if (!st || !st->active || !st->top) return;
            if (wxMenuItem* item = st->top->FindItem(event.GetMenuId()))
                st->highlighted = item->GetItemLabelText().utf8_string();
        });
        test::movePointerTo(screen);
        state->sim.MouseClick(wxMOUSE_BTN_RIGHT);
        test::pumpUntil([&] { return !state->active; });
        test::settle();
        EXPECT_LE(state->steps, 80) << "the entry was not reached; highlighted: " << state->highlighted;
        return state->seen;
    }
    // A point of the list's rows window below its last row (the list's empty space).
    static wxPoint belowTheRows(gui::Display* list) {
        wxWindow* rows = list->rowsWindow();
        int bottom = 0;
        if (list->GetItemCount() > 0) {
            wxRect last;
            EXPECT_TRUE(list->GetItemRect(list->GetItemCount() - 1, last));
            bottom = list->ScreenToClient(rows->ClientToScreen(wxPoint(0, 0))).y;  // rows window offset
            bottom = last.GetBottom() - bottom;
        }
        const int y = std::min(rows->GetClientSize().y - 4, bottom + 12);
        EXPECT_GT(y, bottom) << "the list has no empty space below its rows";
        return rows->ClientToScreen(wxPoint(30, y));
    }
    // The Y values the canvas shows at the mark, computed again by a fresh graph of the same kind
    // with the window's inputs.
    static std::vector<double> expectedMarkYs(GraphFrame* window, FitGraph& fresh, double mark) {
        auto* panel = window->ctrlPanel;
        const auto [mainInput, misc] = panel->getValues();
        std::vector<std::optional<double>> values;
        std::vector<double> ys;
        for (const auto& line : window->canvasPanel->lines) ys.insert(ys.end(), line.ys.begin(), line.ys.end());
        if (panel->showY0()) ys.push_back(0);
        for (auto* s : panel->sources())
            for (auto* t : panel->targets())
                values.push_back(fresh.getPoint(mark, misc, *panel->xType(), *panel->yType(), *s, t));
        const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
        return collectMarkYs(values, *lo, *hi);
    }
};

// Ctrl+G: the graph window is laid out before it shows, so the toolkit reports no fault while it
// opens; under a window manager it comes with the keys, and Escape pressed at once (the test
// brings nothing forward itself) closes it.
TEST_F(GraphWindow, CtrlGOpensWithoutAToolkitFaultAndWithTheKeys) {
    test::ToolkitLog log;
    ASSERT_TRUE(log.watching()) << "standard error could not be watched";
    pressOnMainWindow('g', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() != nullptr; })) << "Ctrl+G opened nothing";
    wxWeakRef<GraphFrame> window(GraphFrame::liveInstance());
    EXPECT_TRUE(test::awaitLaidOut(window)) << "it never showed laid out";
    test::settle();
    EXPECT_TRUE(log.faults().empty()) << "the toolkit reported while it opened:\n" << ::testing::PrintToString(log.faults());
    if (test::windowManagerName().empty())
        GTEST_SKIP() << "no window manager runs on this display: who gets the keys is its decision, not checked";
    EXPECT_TRUE(test::pumpUntil([&] { return window && window->IsActive(); })) << "it came without the keys";
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; })) << "Escape did not close it";
    EXPECT_TRUE(test::pumpUntil([&] { return frame->IsActive(); })) << "the main window did not get the keys back";
}

TEST_F(GraphWindow, DamageGraphReadThroughTheMarkAndFollowingTheFit) {
    const int fitID = makeFit(kMegathron, kNeutronBlasterII, kVoidL, 6, "Graph test Megathron");
    activate(fitID);
    // Ctrl+G, the main menu's "Graphs" entry.
    GraphFrame* window = openByKeys();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTitle(), "Graphs");
    EXPECT_EQ(window->GetParent(), frame);
    pressOnMainWindow('g', wxMOD_CONTROL);
    EXPECT_EQ(GraphFrame::liveInstance(), window) << "a second Ctrl+G raises the open window";

    // The damage graph is the first entry; choose it as the player does.
    ASSERT_EQ(window->getView()->internalName(), "dmgStatsGraph");
    chooseEntry(window->graphSelection, 0);
    ASSERT_EQ(window->getView()->internalName(), "dmgStatsGraph");
    auto* panel = window->ctrlPanel;
    ASSERT_EQ(panel->sources().size(), 1u) << "the source list starts with the active fit";
    EXPECT_EQ(panel->sources()[0]->itemID(), fitID);
    EXPECT_EQ(panel->sources()[0]->colorID, service::GraphColor::red);
    ASSERT_EQ(panel->targets().size(), 1u) << "the target list starts with the ideal profile";
    // A saved profile added through the target list's menu: a right click below the rows,
    // "Add Target Profile", the profile's entry.
    {
        auto saved = service::TargetProfile::newPattern("Test cruiser");
        const auto model = cruiserProfile();
        saved->emAmount = model->emAmount;
        saved->thermalAmount = model->thermalAmount;
        saved->kineticAmount = model->kineticAmount;
        saved->explosiveAmount = model->explosiveAmount;
        saved->setMaxVelocity(model->maxVelocity());
        saved->setSignatureRadius(model->signatureRadius());
        saved->setRadius(model->radius());
        saved->setHp(model->hp());
        service::TargetProfile::saveChanges(saved);
    }
    const auto menus = chooseInMenuAt(window, belowTheRows(panel->targetList), {"Add Target Profile", "Test cruiser"});
    ASSERT_EQ(panel->targets().size(), 2u) << "menus seen: " << menus.size();
    EXPECT_EQ(panel->targets()[1]->name(), "Test cruiser");
    EXPECT_EQ(panel->targets()[1]->lightnessID, service::GraphLightness::dark);
    // The damage graph's value columns: the fit's declared DPS, the profile's own figures.
    {
        auto* sources = panel->sourceList;
        std::vector<std::string> names;
        for (const auto& c : sources->activeColumns) names.push_back(c->name());
        EXPECT_EQ(names, (std::vector<std::string>{"Graph Color", "Base Icon", "Base Name", "Dps", "Volley", "Speed",
                                                   "Radius"}));
        auto fit = service::Fit::getInstance().getFit(fitID);
        EXPECT_EQ(cellText(sources, 0, "Dps"), graphValueText(fit->getTotalDps(defaultSpoolOptions()).total(),
                                                              std::nullopt, 3, 0, 0, false));
        EXPECT_NE(cellText(sources, 0, "Dps"), "0");
        // The pointer over a value cell: the column's tooltip (the first motion into a new cell
        // only takes the old one away).
        auto tooltipOver = [](gui::Display* list, long row, const std::string& column, const std::string& tip) {
            wxUIActionSimulator sim;
            const wxPoint cell = test::cellOnScreen(list, row, columnNamed(list, column));
            for (int step = 0; step < 10; ++step) {
                test::movePointerTo(cell + wxPoint(step % 3, 0));
                if (list->rowsWindow()->GetToolTipText() == tip) return true;
            }
            std::cerr << column << " shows the tooltip '" << list->rowsWindow()->GetToolTipText() << "'\n";
            return false;
        };
        EXPECT_TRUE(tooltipOver(sources, 0, "Dps", "Declared DPS"));
        EXPECT_TRUE(tooltipOver(sources, 0, "Graph Color", "Change line color"));
        auto* targets = panel->targetList;
        EXPECT_TRUE(tooltipOver(targets, 1, "Graph Lightness", "Change line brightness"));
        EXPECT_TRUE(tooltipOver(targets, 1, "Graph Line Style", "Change line style"));
        names.clear();
        for (const auto& c : targets->activeColumns) names.push_back(c->name());
        EXPECT_EQ(names, (std::vector<std::string>{"Graph Lightness", "Graph Line Style", "Base Icon", "Base Name",
                                                   "Speed", "SigRadius", "Radius", "FullHP"}))
            << "resistances are ignored by default: no column for them";
        EXPECT_EQ(cellText(targets, 1, "Speed"), "120 m/s");
        EXPECT_EQ(cellText(targets, 1, "SigRadius"), "300 m");
        EXPECT_EQ(cellText(targets, 1, "Radius"), "150 m");
        EXPECT_EQ(cellText(targets, 1, "FullHP"), "20k hp");
    }
    ASSERT_EQ(window->canvasPanel->lines.size(), 2u) << "one line per source and target";
    EXPECT_EQ(panel->xType()->handle, "distance");
    test::settle();

    auto* canvas = window->canvasPanel;
    const wxRect area = canvas->plotArea();
    FitDamageStatsGraph fresh;
    for (double km : {5.0, 20.0, 45.0}) {
        const int px = static_cast<int>(std::lround(canvas->pixelX(km)));
        clickAt(canvas, {px, area.y + area.height / 2});
        ASSERT_TRUE(test::pumpUntil([&] { return canvas->shownMark.has_value(); }));
        const double mark = *canvas->shownMark;
        EXPECT_NEAR(mark, km, (canvas->xLimits.second - canvas->xLimits.first) / area.width * 1.01) << km;
        EXPECT_EQ(canvas->markXText, markXText(mark, std::string("km"), canvas->markRightAligned));
        const auto expected = expectedMarkYs(window, fresh, mark);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(canvas->markYs, expected) << "at " << mark << " km";
        std::cerr << "X mark at " << canvas->markXText << ":";
        for (double y : canvas->markYs) std::cerr << " " << y;
        std::cerr << "\n";
    }
    // A right click removes the mark.
    clickAt(canvas, {area.x + area.width / 2, area.y + area.height / 2}, true);
    EXPECT_TRUE(test::pumpUntil([&] { return !canvas->xMark; }));

    // Change the fit: the curve follows after the delayed redraw.
    const double before = canvas->lines[0].ys.front();
    {
        auto& fits = service::Fit::getInstance();
        auto fit = fits.getFit(fitID);
        for (auto& m : fit->modules)
            if (m && !m->isEmpty()) m->setState(morvast::FittingModuleState::OFFLINE);
        fits.recalc(fitID);
        // Half the blasters offline.
        int n = 0;
        for (auto& m : fit->modules)
            if (m && !m->isEmpty() && n++ < 3) m->setState(morvast::FittingModuleState::ACTIVE);
        fits.recalc(fitID);
    }
    wxPostEvent(frame, gui::FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->lines.size() == 2 && canvas->lines[0].ys.front() < before * 0.6; }));
    EXPECT_NEAR(canvas->lines[0].ys.front(), before / 2, before * 1e-6) << "three of six blasters left";
    FitDamageStatsGraph after;
    const auto [mainInput, misc] = panel->getValues();
    const Line line = after.getPlotPoints(mainInput, misc, *panel->xType(), *panel->yType(), *panel->sources()[0],
                                          panel->targets()[0]);
    ASSERT_EQ(line.size(), canvas->lines[0].xs.size());
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_DOUBLE_EQ(*line.ys[i], canvas->lines[0].ys[i]);

    // Pictures of the damage and the capacitor graph.
    clickAt(canvas, {static_cast<int>(std::lround(canvas->pixelX(10))), area.y + area.height / 2});
    test::saveScreenshot(window, std::filesystem::path(ALTRIX_BINARY_DIR) / "graph-damage.png");
    int capacitor = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (window->getView(i)->internalName() == "capacitorGraph") capacitor = i;
    ASSERT_GE(capacitor, 0);
    chooseEntry(window->graphSelection, capacitor);
    EXPECT_EQ(service::GraphSettings::getInstance().get("selectedGraph"), "capacitorGraph");
    EXPECT_FALSE(canvas->xMark) << "a graph switch forgets the mark";
    EXPECT_FALSE(panel->targetList->IsShown()) << "the capacitor graph has no targets";
    EXPECT_EQ(panel->targets().size(), 2u) << "the hidden target list keeps its contents";
    ASSERT_EQ(canvas->lines.size(), 1u);
    test::saveScreenshot(window, std::filesystem::path(ALTRIX_BINARY_DIR) / "graph-capacitor.png");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(ALTRIX_BINARY_DIR) / "graph-capacitor.png"));
}

TEST_F(GraphWindow, RedrawAfterAFitChangeWithTwoSourcesAndTwoTargets) {
    const int first = makeFit(kMegathron, kNeutronBlasterII, kVoidL, 6, "Graph timing Megathron");
    const int second = makeFit(kRifter, kAutoCannon200, 0, 3, "Graph timing Rifter");
    GraphFrame* window = openOver(first);
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    panel->sourceList->addFitsByIDs({second});
    panel->targetList->addProfile(cruiserProfile());
    ASSERT_EQ(panel->sources().size(), 2u);
    EXPECT_EQ(panel->sources()[1]->colorID, service::GraphColor::green);
    ASSERT_EQ(window->canvasPanel->lines.size(), 4u);
    test::settle();
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        service::Fit::getInstance().recalc(first);
        const auto start = std::chrono::steady_clock::now();
        window->clearCache(service::GraphCacheCleanupReason::fitChanged, first);
        window->draw();
        window->canvasPanel->Update();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The figure is reported for the README; its bound is kept by the graph benchmarks.
    std::cerr << "Damage graph redraw after a fit change, 2 sources x 2 targets: " << worst << " ms (worst of 5)\n";
    EXPECT_EQ(window->canvasPanel->lines.size(), 4u) << "every source against every target drawn again";
}

TEST_F(GraphWindow, StylePicksThroughTheListCells) {
    const int fitID = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph style Rifter");
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    auto* list = window->ctrlPanel->sourceList;
    test::settle();
    // Below the rows the list explains itself.
    wxUIActionSimulator sim;
    wxWindow* rows = list->rowsWindow();
    sim.MouseMove(rows->ClientToScreen({rows->GetClientSize().x / 2, rows->GetClientSize().y - 10}));
    ASSERT_TRUE(test::pumpUntil([&] { return rows->GetToolTipText() == "Drag a fit into this list to graph it"; }));
    // A press on a style cell of the first row opens its grid at the pointer.
    // A pick closes its grid and the toolkit deletes it at a later idle pass: the grids are
    // held through weak references, which the deletion empties.
    auto openGrid = [&](BaseWrapperList* in, int column) {
        test::clickAt(test::cellOnScreen(in, 0, column));
        wxWeakRef<StylePickerPopup> grid;
        test::pumpUntil([&] {
            for (wxWindow* child : in->GetChildren())
                if (auto* shown = dynamic_cast<StylePickerPopup*>(child); shown && shown->IsShown()) {
                    grid = shown;
                    return true;
                }
            return false;
        });
        return grid;
    };
    wxWeakRef<StylePickerPopup> popup = openGrid(list, 0);
    ASSERT_TRUE(popup) << "no colour grid";
    ASSERT_EQ(popup->icons.size(), 8u);
    EXPECT_EQ(popup->icons[3].second, static_cast<int>(service::GraphColor::orange)) << "orange ends the first row";
    EXPECT_EQ(popup->icons[0].first->GetToolTipText(), "Red");
    // Pick cyan.
    wxStaticBitmap* cyan = popup->icons[5].first;
    test::clickAt(cyan->GetScreenRect().GetPosition() + cyan->GetSize() / 2);
    ASSERT_TRUE(test::pumpUntil([&] { return list->sources()[0]->colorID == service::GraphColor::cyan; }));
    const Rgb cyanRgb = lineColor(service::GraphColor::cyan, service::GraphLightness::normal);
    EXPECT_EQ(window->canvasPanel->lines[0].color, cyanRgb) << "the graph is drawn again in the new colour";

    // The target's lightness and line-style cells open their grids the same way.
    auto* targets = window->ctrlPanel->targetList;
    auto pick = [&](int column, std::size_t gridSize, int id) {
        wxWeakRef<StylePickerPopup> grid = openGrid(targets, column);
        ASSERT_TRUE(grid) << "no grid for column " << column;
        ASSERT_EQ(grid->icons.size(), gridSize);
        auto it = std::find_if(grid->icons.begin(), grid->icons.end(), [&](const auto& icon) { return icon.second == id; });
        ASSERT_NE(it, grid->icons.end());
        test::clickAt(it->first->GetScreenRect().GetPosition() + it->first->GetSize() / 2);
        EXPECT_TRUE(test::pumpUntil([&] { return !grid || !grid->IsShown(); })) << "the grid stays open after a pick";
    };
    ASSERT_NO_FATAL_FAILURE(pick(0, 3, static_cast<int>(service::GraphLightness::bright)));
    ASSERT_TRUE(test::pumpUntil(
        [&] { return targets->targets()[0]->lightnessID == service::GraphLightness::bright; }));
    EXPECT_EQ(window->canvasPanel->lines[0].color, lineColor(service::GraphColor::cyan, service::GraphLightness::bright));
    ASSERT_NO_FATAL_FAILURE(pick(1, 4, static_cast<int>(service::GraphLineStyle::dotted)));
    ASSERT_TRUE(
        test::pumpUntil([&] { return targets->targets()[0]->lineStyleID == service::GraphLineStyle::dotted; }));
    const auto& dotted = std::find_if(STYLES().begin(), STYLES().end(), [](const auto& s) {
                             return s.first == service::GraphLineStyle::dotted;
                         })->second;
    ASSERT_TRUE(dotted.dashSpec && window->canvasPanel->lines[0].dash);
    EXPECT_EQ(window->canvasPanel->lines[0].dash->onOff, dotted.dashSpec->onOff) << "the line is drawn dotted";
    EXPECT_EQ(targets->GetSelectedItemCount(), 0) << "a press on a style cell selects nothing";
}

TEST_F(GraphWindow, FollowsFitEventsAndDropsThoseOfFitsThatWentAway) {
    const int first = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph events Rifter");
    const int second = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph events second Rifter");
    GraphFrame* window = openOver(first);
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* canvas = window->canvasPanel;
    panel->sourceList->addFitsByIDs({second});
    ASSERT_EQ(panel->sources().size(), 2u);
    test::settle();

    // Three changes, each handled before the next, redraw the plot once, through the delay's
    // one-shot timer, which each change starts again. Nothing the opening asked for is still to
    // come first (the delays of the window and of its boxes have run out), so every redraw
    // from here on is one of the timer's. The timer never runs early, only late on a busy
    // machine: its redraw comes at least the delay after the change handled last before it, so
    // a change handled within the delay of the one before makes no redraw of its own.
    ASSERT_TRUE(test::pumpUntil([&] { return !window->drawTimer.IsRunning() && !panel->inputTimer.IsRunning(); }));
    test::settle();
    {
        ChangesAndRedraws moments(window->drawTimer);
        const auto& handled = moments.handled;
        const auto& fired = moments.fired;
        const std::size_t draws = canvas->drawCount;
        for (std::size_t i = 0; i < 3; ++i) {
            wxPostEvent(frame, gui::FitChanged({first}));
            ASSERT_TRUE(test::pumpUntil([&] { return handled.size() > i; }));
            EXPECT_TRUE(window->drawTimer.IsRunning() || (!fired.empty() && fired.back() > handled.back()))
                << "change " << i << " started no delay";
        }
        ASSERT_TRUE(test::pumpUntil([&] { return !fired.empty() && fired.back() > handled.back(); }));
        test::settle();
        ASSERT_EQ(handled.size(), 3u) << "changes the test did not make";
        EXPECT_EQ(canvas->drawCount - draws, fired.size()) << "a redraw that was not the delay's";
        EXPECT_FALSE(window->drawTimer.IsRunning()) << "a second redraw still to come";
        // The toolkit counts its timers in whole milliseconds.
        const auto delay = std::chrono::milliseconds(GraphFrame::REDRAW_DELAY) - 2ms;
        std::size_t next = 0;  // the first redraw not yet matched with the changes before it
        for (std::size_t i = 0; i < handled.size(); ++i) {
            const auto until = i + 1 < handled.size() ? handled[i + 1] : std::chrono::steady_clock::time_point::max();
            std::size_t redraws = 0;
            for (; next < fired.size() && fired[next] < until; ++next, ++redraws)
                EXPECT_GE(fired[next] - handled[i], delay) << "a redraw before the delay after change " << i;
            if (i + 1 == handled.size())
                EXPECT_EQ(redraws, 1u) << "redraws after the last change";
            else if (handled[i + 1] - handled[i] < delay)
                EXPECT_EQ(redraws, 0u) << "a redraw between changes that came within the delay";
            else
                EXPECT_LE(redraws, 1u) << "redraws between changes " << i << " and " << i + 1;
        }
    }

    // The fit goes away: its line goes; a late change event of it draws the rest without it.
    wxPostEvent(frame, gui::FitEvent(gui::FIT_REMOVED, first));
    ASSERT_TRUE(test::pumpUntil([&] { return panel->sources().size() == 1; }));
    EXPECT_EQ(panel->sources()[0]->itemID(), second);
    wxPostEvent(frame, gui::FitChanged({first}));
    const std::size_t afterRemoval = canvas->drawCount;
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > afterRemoval; }));
    EXPECT_EQ(canvas->lines.size(), 1u);

    // A double click on the row removes the remaining fit; the plot is then empty.
    test::settle();
    wxUIActionSimulator sim;
    test::movePointerTo(test::cellOnScreen(panel->sourceList, 0, 2));
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return panel->sources().empty(); }));
    EXPECT_TRUE(canvas->lines.empty());
    // The graph's own range from 0: the main input's range typed in the panel.
    const auto range = panel->getValues().first.range;
    EXPECT_EQ(canvas->xLimits, (std::pair<double, double>{std::max(0.0, range.first.value_or(0)), range.second.value_or(0)}));

    // Esc with a modifier keeps the window; Esc alone closes it and unhooks it from the main window.
    ASSERT_TRUE(test::activate(window)) << "the graph window never became active";
    panel->sourceList->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == panel->sourceList || panel->sourceList->IsDescendant(focus));
    })) << "the list did not take the focus";
    {
        EventWatch watch(wxEVT_KEY_DOWN);
        sim.Char(WXK_ESCAPE, wxMOD_SHIFT);
        ASSERT_TRUE(test::pumpUntil([&] { return watch.seen > 0; })) << "the key never reached the program";
        test::settle();
    }
    ASSERT_EQ(GraphFrame::liveInstance(), window);
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; }));
    wxPostEvent(frame, gui::FitChanged({second}));
    test::settle();
}

TEST_F(GraphWindow, EffectiveHpAndGraphOptionEvents) {
    const int fitID = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph options Rifter");
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    auto* canvas = window->canvasPanel;
    int shieldRegen = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (window->getView(i)->internalName() == "shieldRegenGraph") shieldRegen = i;
    ASSERT_GE(shieldRegen, 0);
    // The damage graph does not use effective hit points: it keeps its setting; the graphs
    // that use them take the new one. (The statistics pane answers the toggle with a change of
    // the active fit, which redraws the window the usual way.)
    // While the damage graph is shown the toggle leaves it alone (the one redraw that follows
    // comes from the statistics pane's change of the active fit).
    wxPostEvent(frame, gui::EffectiveHpToggled(true));
    ASSERT_TRUE(test::pumpUntil([&] { return window->getView(shieldRegen)->isEffective; }));
    test::settle();
    EXPECT_FALSE(window->getView()->isEffective);
    EXPECT_TRUE(window->getView(shieldRegen)->isEffective) << "the other graphs take the setting";
    std::size_t draws = canvas->drawCount;
    // Switching to the shield graph shows it with the new setting: effective hit points.
    chooseEntry(window->graphSelection, shieldRegen);
    EXPECT_NE(canvas->yLabel.find("EHP"), std::string::npos) << canvas->yLabel;
    ASSERT_FALSE(canvas->lines.empty());
    const double effectivePeak = *std::max_element(canvas->lines[0].ys.begin(), canvas->lines[0].ys.end());
    // On the shield graph the toggle alone relabels the axes at once and redraws after the delay,
    // now in raw hit points, which the Rifter's shield resistances make smaller. A redraw the
    // switch asked for comes first (on a busy machine its delay may not have run out yet), so
    // that the redraw counted next is the toggle's.
    ASSERT_TRUE(
        test::pumpUntil([&] { return !window->drawTimer.IsRunning() && !window->ctrlPanel->inputTimer.IsRunning(); }));
    test::settle();
    draws = canvas->drawCount;
    const auto toggled = std::chrono::steady_clock::now();
    wxPostEvent(frame, gui::EffectiveHpToggled(false));
    test::settle();
    // (The delay's timer only runs late on a busy machine, never early.)
    const std::size_t seenBeforeDelay = canvas->drawCount;
    if (std::chrono::steady_clock::now() - toggled < std::chrono::milliseconds(GraphFrame::REDRAW_DELAY)) {
        EXPECT_EQ(seenBeforeDelay, draws) << "drawn before the delay";
    }
    EXPECT_EQ(window->ctrlPanel->ySelection->GetStringSelection().Find("EHP"), wxNOT_FOUND)
        << window->ctrlPanel->ySelection->GetStringSelection();
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - toggled).count();
    EXPECT_GE(waited, GraphFrame::REDRAW_DELAY - 50);
    EXPECT_FALSE(window->getView()->isEffective);
    EXPECT_EQ(canvas->yLabel.find("EHP"), std::string::npos) << canvas->yLabel;
    ASSERT_FALSE(canvas->lines.empty());
    EXPECT_LT(*std::max_element(canvas->lines[0].ys.begin(), canvas->lines[0].ys.end()), effectivePeak);
    // A graph option change keeps the axis positions and redraws at once.
    window->ctrlPanel->xSelection->SetSelection(window->ctrlPanel->xSelection->GetCount() - 1);
    const int xPos = window->ctrlPanel->xSelection->GetSelection();
    draws = canvas->drawCount;
    wxPostEvent(frame, gui::GraphOptionChanged(true, true));
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    EXPECT_EQ(window->ctrlPanel->xSelection->GetSelection(), xPos);
}

TEST_F(GraphWindow, InputsTypedByThePlayer) {
    const int fitID = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph inputs Rifter");
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* canvas = window->canvasPanel;
    test::settle();
    ASSERT_TRUE(panel->mainInputBox);
    EXPECT_EQ(panel->mainInputBox->textBox->GetValue(), "0-100");
    ASSERT_FALSE(panel->inputBoxes.empty());
    EXPECT_EQ(panel->inputBoxes[0].handle, "time");
    EXPECT_EQ(panel->srcVector->GetLength(), 0);
    EXPECT_EQ(panel->srcVector->GetAngle(), 90);
    EXPECT_EQ(panel->tgtVector->GetLength(), 1);
    // The option menu's icon shows for the graphs that have options: damage, remote repairs and
    // electronic warfare.
    const std::string graphName = window->getView()->internalName();
    const bool hasOptions = graphName == "dmgStatsGraph" || graphName == "remoteRepsGraph" || graphName == "ewarStatsGraph";
    EXPECT_EQ(panel->contextIcon->IsShown(), hasOptions) << graphName;

    // Set a mark, then type a time: the mark stays and the graph is drawn again after the pause.
    const wxRect area = canvas->plotArea();
    clickAt(canvas, {static_cast<int>(std::lround(canvas->pixelX(3))), area.y + area.height / 2});
    ASSERT_TRUE(canvas->xMark);
    wxUIActionSimulator sim;
    wxTextCtrl* timeBox = panel->inputBoxes[0].textBox;
    clickAt(timeBox, {timeBox->GetClientSize().x / 2, timeBox->GetClientSize().y / 2});
    std::size_t draws = canvas->drawCount;
    sim.Text("5");
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    EXPECT_EQ(timeBox->GetValue(), "5");
    // The box takes only what can form a number: letters, a minus and a second point are refused.
    draws = canvas->drawCount;
    {
        EventWatch watch(wxEVT_KEY_UP, '-');
        sim.Text("a-");
        ASSERT_TRUE(test::pumpUntil([&] { return watch.seen > 0; })) << "the keys never reached the box";
    }
    // Nothing may be drawn for them: once the keys are handled no redraw is waiting for its
    // delay (and none was made).
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(timeBox->GetValue(), "5");
    EXPECT_FALSE(panel->inputTimer.IsRunning() || window->drawTimer.IsRunning()) << "a refused keystroke asks for a redraw";
    EXPECT_EQ(canvas->drawCount, draws) << "a refused keystroke changes nothing and draws nothing";
    sim.Text(".5.");
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    EXPECT_EQ(timeBox->GetValue(), "5.5");
    sim.Char(WXK_BACK);
    sim.Char(WXK_BACK);
    ASSERT_TRUE(test::pumpUntil([&] { return timeBox->GetValue() == "5"; }));
    EXPECT_TRUE(canvas->xMark) << "a non-main input keeps the mark";
    auto [mainValue, misc] = panel->getValues();
    auto time = std::find_if(misc.begin(), misc.end(), [](const InputData& d) { return d.handle == "time"; });
    ASSERT_NE(time, misc.end());
    EXPECT_EQ(time->value, 5);

    // Typing into the main range: the mark goes at once; an emptied box sends (null, null) and
    // the plot shows nothing without failing.
    wxTextCtrl* rangeBox = panel->mainInputBox->textBox;
    clickAt(rangeBox, {rangeBox->GetClientSize().x / 2, rangeBox->GetClientSize().y / 2});
    sim.Char('A', wxMOD_CONTROL);
    sim.Char(WXK_BACK);
    ASSERT_TRUE(test::pumpUntil([&] { return rangeBox->GetValue().empty(); }));
    EXPECT_FALSE(canvas->xMark) << "the main input removes the mark";
    draws = canvas->drawCount;
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    std::tie(mainValue, misc) = panel->getValues();
    EXPECT_EQ(mainValue.range, (Range{std::nullopt, std::nullopt}));
    EXPECT_TRUE(canvas->lines.empty());
    draws = canvas->drawCount;
    sim.Text("0-40-x");
    {
        // The refused keys reach the box too before it is read again.
        EventWatch watch(wxEVT_KEY_UP, 'X');
        ASSERT_TRUE(test::pumpUntil([&] { return rangeBox->GetValue() == "0-40" && watch.seen > 0; }));
        test::settle();
    }
    EXPECT_EQ(rangeBox->GetValue(), "0-40") << "a range box takes two numbers joined by one hyphen";
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws && !canvas->lines.empty(); }));
    EXPECT_NEAR(canvas->lines[0].xs.back(), 40, 1e-9);

    // Another X axis and back: the typed range and time come back.
    chooseEntry(panel->xSelection, 1);
    EXPECT_EQ(panel->mainInputBox->handle, "time");
    EXPECT_EQ(panel->mainInputBox->textBox->GetValue(), "0-80") << "a constant is not a range: the default range";
    chooseEntry(panel->xSelection, 0);
    EXPECT_EQ(panel->mainInputBox->textBox->GetValue(), "0-40");
    // Target speed in percent as X axis: the target picker only sets the direction.
    chooseEntry(panel->xSelection, 3);
    EXPECT_TRUE(panel->tgtVector->IsDirectionOnly());
    EXPECT_FALSE(panel->srcVector->IsDirectionOnly());
    std::tie(mainValue, misc) = panel->getValues();
    EXPECT_EQ(mainValue.handle, "tgtSpeed");
    EXPECT_EQ(std::count_if(misc.begin(), misc.end(), [](const InputData& d) { return d.handle == "tgtSpeed"; }), 0);
    EXPECT_EQ(std::count_if(misc.begin(), misc.end(), [](const InputData& d) { return d.handle == "tgtAngle"; }), 1);

    // A graph switch and back forgets what was typed and resets the pickers.
    panel->srcVector->SetValue(-45, 0.5);
    chooseEntry(window->graphSelection, 1);
    chooseEntry(window->graphSelection, 0);
    EXPECT_EQ(panel->mainInputBox->textBox->GetValue(), "0-100");
    EXPECT_EQ(panel->srcVector->GetValue(), (std::pair<double, double>{90, 0}));
    EXPECT_EQ(panel->inputBoxes[0].textBox->GetValue(), "");
    EXPECT_EQ(service::GraphSettings::getInstance().get("selectedGraph"), "dmgStatsGraph");

    // Ctrl+A selects every row, Delete removes them.
    panel->sourceList->addFitsByIDs({makeFit(kRifter, kAutoCannon200, 0, 1, "Graph inputs second Rifter")});
    ASSERT_EQ(panel->sources().size(), 2u);
    clickAt(panel->sourceList->rowsWindow(), test::cellOnScreen(panel->sourceList, 0, 2) -
                                                 panel->sourceList->rowsWindow()->GetScreenPosition());
    sim.Char('A', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return panel->sourceList->getSelectedWrappers().size() == 2; }));
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(test::pumpUntil([&] { return panel->sources().empty(); }));
    EXPECT_TRUE(canvas->lines.empty());
}

// The figures of the fits-only value columns for two bare hulls flown by All 5, read in the
// lists of the graphs that show them. Each expected text is worked out by hand from the game
// data export (typedogma, types) and the skills at level 5; texts round to three significant
// digits, half to even.
TEST_F(GraphWindow, FitsOnlyValueColumnsOnTheRealData) {
    const int rifter = makeFit(kRifter, kAutoCannon200, 0, 0, "Graph columns Rifter");
    const int megathron = makeFit(kMegathron, kNeutronBlasterII, kVoidL, 0, "Graph columns Megathron");
    GraphFrame* window = openOver(rifter);
    ASSERT_TRUE(window);
    auto* list = window->ctrlPanel->sourceList;
    list->addFitsByIDs({megathron});
    ASSERT_EQ(list->sources().size(), 2u);
    struct Case {
        const char* graph;
        const char* column;
        int row;  // 0: the Rifter, 1: the Megathron
        const char* text;
    };
    const Case cases[] = {
        // capacitorCapacity 6000 GJ, Capacitor Management +5 % a level: 7500 GJ; the order
        // suffix sticks to the number.
        {"capacitorGraph", "CapAmount", 1, "7.5k GJ"},
        // rechargeRate 125000 ms, Capacitor Systems Operation -5 % a level: 93750 ms = 93.75 s.
        {"capacitorGraph", "CapTime", 0, "93.8 s"},
        // shieldCapacity 6930 HP, Shield Management +5 % a level: 8662.5 HP.
        {"shieldRegenGraph", "ShieldAmount", 1, "8.66k HP"},
        // shieldRechargeRate 625000 ms, Shield Operation -5 % a level: 468.75 s.
        {"shieldRegenGraph", "ShieldTime", 0, "469 s"},
        // maxVelocity 365 m/s, Navigation +5 % a level: 456.25 m/s.
        {"mobilityGraph", "Speed", 0, "456 m/s"},
        // agility 3.2, Evasive Maneuvering -5 % and Spaceship Command -2 % a level: 2.16;
        // align time -ln(0.25) x 2.16 x 1067000 kg / 1e6 = 3.195 s.
        {"mobilityGraph", "Agility", 0, "3.2"},
        // agility 0.114 x 0.75 x 0.9 = 0.07695; -ln(0.25) x 0.07695 x 98400000 kg / 1e6 = 10.497 s.
        {"mobilityGraph", "Agility", 1, "10.5"},
        // baseWarpSpeed 1 x warpSpeedMultiplier 5 (frigate) and 3 (battleship); no skill changes them.
        {"warpTimeGraph", "WarpSpeed", 0, "5 AU/s"},
        {"warpTimeGraph", "WarpSpeed", 1, "3 AU/s"},
        // capacitor 312.5 GJ / (1067000 kg x warpCapacitorNeed 2.24e-6 x 0.5 for Warp Drive
        // Operation -10 % a level) = 261.5 AU.
        {"warpTimeGraph", "WarpDistance", 0, "261 AU"},
        // scanResolution 660 mm, Signature Analysis +5 % a level: 825 mm.
        {"lockTimeGraph", "ScanResolution", 0, "825 mm"},
        // scanResolution 124 mm x 1.25 = 155 mm.
        {"lockTimeGraph", "ScanResolution", 1, "155 mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.graph) + " " + c.column);
        int index = -1;
        for (int i = 0; i < window->graphCount(); ++i)
            if (window->getView(i)->internalName() == c.graph) index = i;
        ASSERT_GE(index, 0);
        if (window->graphSelection->GetSelection() != index) chooseEntry(window->graphSelection, index);
        ASSERT_EQ(list->sources()[static_cast<std::size_t>(c.row)]->itemID(), c.row == 0 ? rifter : megathron);
        EXPECT_EQ(cellText(list, c.row, c.column), c.text);
    }
}

// What the canvas shows on the screen, as an image.
wxImage canvasPicture(GraphCanvasPanel* canvas) {
    EXPECT_TRUE(test::activate(wxGetTopLevelParent(canvas))) << "the window never became active";
    canvas->Update();
    wxClientDC source(canvas);
    const wxSize size = canvas->GetClientSize();
    wxBitmap shot(size);
    {
        wxMemoryDC target(shot);
        target.Blit(0, 0, size.GetWidth(), size.GetHeight(), &source, 0, 0);
    }
    return shot.ConvertToImage();
}

// A range of one number gives the damage graph a single point, drawn as a dot of the line's
// colour with nothing of that colour beside it.
TEST_F(GraphWindow, ASinglePointIsDrawnAsADot) {
    GraphFrame* window = openOver(makeFit(kMegathron, kNeutronBlasterII, kVoidL, 2, "Graph dot Megathron"));
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* canvas = window->canvasPanel;
    test::settle();
    wxTextCtrl* rangeBox = panel->mainInputBox->textBox;
    clickAt(rangeBox, {rangeBox->GetClientSize().x / 2, rangeBox->GetClientSize().y / 2});
    wxUIActionSimulator sim;
    sim.Char('A', wxMOD_CONTROL);
    sim.Text("5");
    ASSERT_TRUE(test::pumpUntil([&] { return rangeBox->GetValue() == "5"; }));
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->lines.size() == 1 && canvas->lines[0].xs.size() == 1; }))
        << "the line has " << (canvas->lines.empty() ? 0 : canvas->lines[0].xs.size()) << " points";
    // The legend off (its box would lie over the dot, high in the plot while Y = 0 is shown).
    if (panel->showLegend()) {
        const std::size_t draws = canvas->drawCount;
        test::clickAt(test::centreOf(panel->showLegendCb));
        ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws && !canvas->legendShown; }));
    }
    const auto& line = canvas->lines[0];
    EXPECT_EQ(line.xs[0], 5);
    EXPECT_GT(line.ys[0], 0) << "two blasters with Void hit at 5 km";
    // One value: the X axis widens around it (0.95 v to 1.0475 v).
    EXPECT_NEAR(canvas->xLimits.first, 5 * 0.95, 1e-9);
    EXPECT_NEAR(canvas->xLimits.second, 5 * 1.0475, 1e-9);
    const wxImage picture = canvasPicture(canvas);
    const int px = static_cast<int>(std::lround(canvas->pixelX(line.xs[0])));
    const int py = static_cast<int>(std::lround(canvas->pixelY(line.ys[0])));
    auto lineColoured = [&](int x, int y) {
        const auto r = picture.GetRed(x, y), g = picture.GetGreen(x, y), b = picture.GetBlue(x, y);
        return std::abs(r - static_cast<int>(line.color[0] * 255)) < 40 &&
               std::abs(g - static_cast<int>(line.color[1] * 255)) < 40 &&
               std::abs(b - static_cast<int>(line.color[2] * 255)) < 40;
    };
    EXPECT_TRUE(lineColoured(px, py)) << "no dot at " << px << "," << py << ": " << int(picture.GetRed(px, py)) << " "
                                      << int(picture.GetGreen(px, py)) << " " << int(picture.GetBlue(px, py));
    for (int dx : {-9, 9})
        EXPECT_FALSE(lineColoured(px + dx, py)) << "a line runs through " << px + dx << "," << py;
}

// The graph window opened without a fit: its axes show the graph's own range from 0 (the
// range typed for the main input along X, no negative time or distance), not -5 to 5.
TEST_F(GraphWindow, AnEmptyGraphShowsItsOwnRangeFromZero) {
    GraphFrame* window = openByKeys();
    ASSERT_TRUE(window);
    auto* canvas = window->canvasPanel;
    auto* panel = window->ctrlPanel;
    ASSERT_TRUE(test::settle());
    ASSERT_TRUE(canvas->lines.empty());
    // The damage graph opens on distance, whose range is 0 to 100 km until the player types
    // another one; without a line the Y axis spans 0 to 1.
    ASSERT_EQ(window->getView()->internalName(), "dmgStatsGraph");
    ASSERT_TRUE(panel->mainInputBox);
    EXPECT_EQ(panel->mainInputBox->textBox->GetValue(), "0-100");
    EXPECT_EQ(canvas->xLimits, (std::pair<double, double>{0, 100}));
    EXPECT_EQ(canvas->yLimits, (std::pair<double, double>{0, 1}));

    // A range typed into the box is the range the empty axes show.
    wxTextCtrl* rangeBox = panel->mainInputBox->textBox;
    clickAt(rangeBox, {rangeBox->GetClientSize().x / 2, rangeBox->GetClientSize().y / 2});
    wxUIActionSimulator sim;
    sim.Char('A', wxMOD_CONTROL);
    sim.Char(WXK_BACK);
    ASSERT_TRUE(test::pumpUntil([&] { return rangeBox->GetValue().empty(); })) << "the box was not emptied";
    const auto draws = canvas->drawCount;
    sim.Text("20-60");
    ASSERT_TRUE(test::pumpUntil([&] { return rangeBox->GetValue() == "20-60"; })) << "the keys did not land";
    ASSERT_TRUE(test::pumpUntil([&] {
        return canvas->drawCount > draws && canvas->xLimits == std::pair<double, double>{20, 60};
    })) << "the axes show " << canvas->xLimits.first << " to " << canvas->xLimits.second;
    EXPECT_TRUE(canvas->lines.empty());
    EXPECT_EQ(canvas->yLimits, (std::pair<double, double>{0, 1}));
}

// The window grows to hold a graph's controls and never shrinks on a switch.
// The shield graph opens in the hit points the statistics pane shows: raw after the pane's
// button was clicked to "HP", effective once it was clicked back.
TEST_F(GraphWindow, ShieldGraphOpensInTheUnitsOfTheStatisticsPane) {
    activate(makeFit(kRifter, kAutoCannon200, 0, 1, "Graph shield units Rifter"));
    auto* resists = dynamic_cast<gui::ResistancesViewFull*>(frame->statsPane->nameViewMap.at(gui::ResistancesViewFull::name));
    ASSERT_TRUE(resists && resists->stEHPs);
    for (const bool effective : {false, true}) {
        for (int tries = 0; tries < 3 && resists->showEffective != effective; ++tries) {
            test::activate(frame);
            test::clickAt(test::centreOf(resists->stEHPs));
            test::pumpUntil([&] { return resists->showEffective == effective; }, test::tryWait(tries, 3, 2s));
        }
        ASSERT_EQ(resists->showEffective, effective) << "the pane's button did not take the click";
        GraphFrame* window = openByKeys();
        ASSERT_TRUE(window);
        int shieldRegen = -1;
        for (int i = 0; i < window->graphCount(); ++i)
            if (window->getView(i)->internalName() == "shieldRegenGraph") shieldRegen = i;
        ASSERT_GE(shieldRegen, 0);
        EXPECT_EQ(window->getView(shieldRegen)->isEffective, effective);
        chooseEntry(window->graphSelection, shieldRegen);
        auto* canvas = window->canvasPanel;
        ASSERT_TRUE(test::pumpUntil([&] { return !canvas->lines.empty(); }));
        EXPECT_EQ(canvas->yLabel.find("EHP") != std::string::npos, effective) << canvas->yLabel;
        EXPECT_NE(canvas->yLabel.find("HP"), std::string::npos) << canvas->yLabel;
        window->Close(true);
        ASSERT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; }));
    }
}

// Watches the burnout simulation's progress window from the events handled while it shows (the
// test's own code does not run until the drawing that runs the simulation is done).
class ProgressWatch : public wxEventFilter {
public:
    ProgressWatch() { wxEvtHandler::AddFilter(this); }
    ~ProgressWatch() override { wxEvtHandler::RemoveFilter(this); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;
    static wxGenericProgressDialog* shownDialog() {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxGenericProgressDialog*>(window); dialog && dialog->IsShown()) return dialog;
        return nullptr;
    }
    int FilterEvent(wxEvent& event) override {
        if (auto* dialog = shownDialog()) {
            if (!seen) {
                seen = true;
                title = dialog->GetTitle().utf8_string();
                message = dialog->GetMessage().utf8_string();
                range = dialog->GetRange();
                owner = dialog->GetParent();
            }
            values.insert(dialog->GetValue());
            if (event.GetEventType() == wxEVT_PAINT) ++paints;
            if (auto* main = gui::MainFrame::getInstanceIfAny(); main && main->IsEnabled()) mainEnabled = true;
        }
        return Event_Skip;
    }
    bool seen = false;
    std::string title, message;
    int range = 0;
    wxWindow* owner = nullptr;
    std::set<int> values;
    int paints = 0;
    bool mainEnabled = false;
};

// The first-burnout distribution of 1,000 runs or more shows its progress window while it is
// computed: the window paints and its gauge moves, the main window waits, and the window goes
// when the curve is drawn. A second draw of the same runs takes them from the table, without it.
TEST_F(GraphWindow, BurnoutSimulationShowsItsProgressWindow) {
    const int fitID = makeOverheatedRifter();
    clear_burnout_samples_cache();
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    const int heat = heatGraphIndex(window);
    ASSERT_GE(heat, 0);
    auto* canvas = window->canvasPanel;
    ProgressWatch watch;
    chooseEntry(window->graphSelection, heat);
    ASSERT_EQ(window->ctrlPanel->yType()->handle, "burnoutCdfHi");
    ASSERT_TRUE(test::pumpUntil([&] { return watch.seen && !ProgressWatch::shownDialog() && !canvas->lines.empty(); }, 60s))
        << "seen " << watch.seen << ", lines " << canvas->lines.size();
    EXPECT_EQ(watch.title, "Computing burnout CDF");
    EXPECT_EQ(watch.message, "Running overheating simulations...");
    EXPECT_EQ(watch.range, 10000) << "the default run count";
    EXPECT_GT(watch.paints, 0) << "the window never painted while the simulation ran";
    EXPECT_GE(watch.values.size(), 3u) << "the gauge hardly moved";
    EXPECT_FALSE(watch.mainEnabled) << "the main window took input meanwhile";
    EXPECT_TRUE(frame->IsEnabled());
    for (double share : canvas->lines[0].ys) {
        EXPECT_GE(share, 0.0);
        EXPECT_LE(share, 1.0);
    }

    // The same runs again come from the table: no window.
    ProgressWatch again;
    const std::size_t draws = canvas->drawCount;
    window->draw();
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    test::settle();
    EXPECT_FALSE(again.seen);
    clear_burnout_samples_cache();
}

// In a newly opened graph window the first choice of the heat graph runs the burnout simulation
// under its progress window; when that goes, the keys stay with the graph window, so Escape
// closes it, as it does after a choice of any other graph.
TEST_F(GraphWindow, FirstChoiceOfTheHeatGraphKeepsTheKeysInTheGraphWindow) {
    if (test::windowManagerName().empty())
        GTEST_SKIP() << "no window manager runs on this display (XVFB_WM=openbox): who gets the keys is its decision";
    const int fitID = makeOverheatedRifter();
    clear_burnout_samples_cache();
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    const int heat = heatGraphIndex(window);
    ASSERT_GE(heat, 0);
    ProgressWatch watch;
    chooseEntry(window->graphSelection, heat);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return watch.seen && !ProgressWatch::shownDialog() && !window->canvasPanel->lines.empty(); }, 60s))
        << "the simulation never ran under its progress window";
    EXPECT_EQ(watch.owner, window) << "the progress window belongs to the graph window";
    // Whatever the window manager does once the progress window is gone is done by then.
    test::settle();
    EXPECT_TRUE(window->IsActive()) << "the graph window lost the keys";
    EXPECT_FALSE(frame->IsActive()) << "the main window took the keys";
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; })) << "Escape did not close it";
    clear_burnout_samples_cache();
}

TEST_F(GraphWindow, WindowGrowsForTheControlsAndNeverShrinks) {
    GraphFrame* window = openOver(makeFit(kRifter, kAutoCannon200, 0, 1, "Graph size Rifter"));
    ASSERT_TRUE(window);
    const wxSize opened = window->GetSize(), best = window->GetBestSize();
    EXPECT_GE(opened.x, best.x);
    EXPECT_GE(opened.y, best.y);
    EXPECT_GE(opened.x, 520);
    EXPECT_GE(opened.y, 390);
    int capacitor = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (window->getView(i)->internalName() == "capacitorGraph") capacitor = i;
    ASSERT_GE(capacitor, 0);
    // Fewer controls: the window keeps its size.
    chooseEntry(window->graphSelection, capacitor);
    EXPECT_EQ(window->GetSize(), opened);
    // A window made smaller than the damage graph's controls need grows when that graph is
    // chosen, and its minimum size rises with it.
    window->SetMinSize(wxDefaultSize);
    window->SetSize(wxSize(300, 200));
    test::settle();
    chooseEntry(window->graphSelection, 0);
    const wxSize grown = window->GetSize();
    EXPECT_GE(grown.x, window->GetBestSize().x);
    EXPECT_GE(grown.y, window->GetBestSize().y);
    EXPECT_GT(grown.y, 200);
    EXPECT_EQ(window->GetMinSize(), grown);
    chooseEntry(window->graphSelection, capacitor);
    EXPECT_EQ(window->GetSize(), grown) << "a switch never shrinks the window";
}

TEST_F(GraphWindow, VelocityPickerUnderThePointer) {
    VectorPicker::Options o;
    o.size = 90;
    auto* host = new wxFrame(frame, wxID_ANY, "picker");
    auto* pane = new wxPanel(host);
    auto* picker = new VectorPicker(pane, o);
    picker->SetSize(90, 90);
    host->SetClientSize(120, 120);
    host->Show();
    ASSERT_TRUE(test::pumpUntil([&] { return picker->IsShownOnScreen(); }));
    test::settle();
    int events = 0;
    double angle = 0, length = 0;
    picker->Bind(EVT_VECTOR_CHANGED, [&](VectorChangedEvent& e) {
        ++events;
        angle = e.angle;
        length = e.length;
    });
    // A plain click straight above the centre, half-way out: 90 degrees, about 50 %.
    clickAt(picker, {45, 45 - 22});
    EXPECT_EQ(events, 1) << "a left click reports once, at the release";
    EXPECT_NEAR(angle, 90, 0.01);
    EXPECT_NEAR(length, 22.0 / 43, 0.01);
    // A right click snaps: straight left gives -180 and a length on the 5 % grid.
    events = 0;
    clickAt(picker, {45 - 30, 45}, true);
    EXPECT_GE(events, 1);
    EXPECT_EQ(picker->GetAngle(), -180);
    EXPECT_DOUBLE_EQ(picker->GetLength(), 0.65);
    // Direction only: the length reads 1, the kept length comes back afterwards.
    picker->SetDirectionOnly(true);
    EXPECT_EQ(picker->GetLength(), 1);
    EXPECT_TRUE(picker->GetToolTipText().StartsWith("Click to set angle\n"));
    picker->SetDirectionOnly(false);
    EXPECT_DOUBLE_EQ(picker->GetLength(), 0.65);
    events = 0;
    picker->SetValue(200, 1.5);
    EXPECT_EQ(picker->GetValue(), (std::pair<double, double>{180, 1}));
    EXPECT_EQ(events, 0) << "setting values sends nothing";
    host->Destroy();
}

TEST_F(GraphWindow, CtrlAltGListsTheHiddenGraphsOnlyInANewWindow) {
    activate(makeFit(kRifter, kAutoCannon200, 0, 1, "Graph keys Rifter"));
    GraphFrame* plain = openByKeys();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->includeHidden);
    const int shown = plain->graphCount();
    pressOnMainWindow('g', wxMOD_CONTROL | wxMOD_ALT);
    EXPECT_EQ(GraphFrame::liveInstance(), plain) << "the open window is raised, not rebuilt";
    EXPECT_EQ(plain->graphCount(), shown);
    plain->Close(true);
    ASSERT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; }));

    GraphFrame* hidden = openByKeys(true);
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hidden->includeHidden);
    EXPECT_GT(hidden->graphCount(), shown);
    bool ecm = false;
    for (int i = 0; i < hidden->graphCount(); ++i) ecm = ecm || hidden->getView(i)->internalName() == "ecmBurstScanresDamps";
    EXPECT_TRUE(ecm) << "the hidden graph is listed";
    pressOnMainWindow('g', wxMOD_CONTROL);
    EXPECT_EQ(GraphFrame::liveInstance(), hidden) << "Ctrl+G raises the window with the hidden graphs";

    // Every graph: the lists carry exactly the columns it names, the target list shows only with
    // targets, and the Y choice is enabled only with more than one Y definition.
    auto* panel = hidden->ctrlPanel;
    auto namesOf = [](gui::Display* list) {
        std::vector<std::string> names;
        for (const auto& c : list->activeColumns) names.push_back(c->name());
        return names;
    };
    for (int i = 0; i < hidden->graphCount(); ++i) {
        hidden->selectGraph(i);
        FitGraph* graph = hidden->getView();
        std::vector<std::string> sources{"Graph Color", "Base Icon", "Base Name"};
        for (const auto& c : graph->srcExtraCols()) sources.push_back(c);
        std::vector<std::string> targets{"Graph Lightness", "Graph Line Style", "Base Icon", "Base Name"};
        for (const auto& c : graph->tgtExtraCols()) targets.push_back(c);
        EXPECT_EQ(namesOf(panel->sourceList), sources) << graph->internalName();
        EXPECT_EQ(namesOf(panel->targetList), targets) << graph->internalName();
        EXPECT_EQ(panel->targetList->IsShown(), graph->hasTargets()) << graph->internalName();
        EXPECT_EQ(panel->ySelection->IsEnabled(), graph->yDefs().size() > 1) << graph->internalName();
    }
}

TEST_F(GraphWindow, FitsDroppedOnTheListsAndTargetEvents) {
    using Mode = service::TargetResistMode;
    const int megathron = makeFit(kMegathron, kNeutronBlasterII, kVoidL, 6, "Graph drop Megathron");
    const int rifter = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph drop Rifter");
    GraphFrame* window = openOver(megathron);
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* canvas = window->canvasPanel;
    test::settle();

    // The ship browser hands a dropped fit to the window under the pointer or its nearest parent
    // that takes fits: over the target list's rows, the target list.
    wxUIActionSimulator sim;
    auto dropAt = [&](wxWindow* over) {
        test::movePointerTo(test::centreOf(over));
        wxPoint at;
        return gui::handFitDrop(wxFindWindowAtPointer(at), rifter);
    };
    ASSERT_TRUE(dropAt(panel->targetList->rowsWindow()));
    ASSERT_EQ(panel->targets().size(), 2u);
    EXPECT_EQ(panel->targets()[0]->itemID(), rifter) << "fits are listed before the profiles";
    EXPECT_EQ(panel->sources().size(), 1u) << "only the list under the pointer takes it";
    ASSERT_EQ(canvas->lines.size(), 2u);
    std::size_t draws = canvas->drawCount;
    EXPECT_TRUE(dropAt(panel->targetList->rowsWindow()));
    EXPECT_EQ(panel->targets().size(), 2u) << "dropped again, nothing happens";
    EXPECT_EQ(canvas->drawCount, draws);
    EXPECT_FALSE(dropAt(canvas)) << "the plot takes no fits";

    // Resistances taken into account (the option menu's change): the targets show them.
    struct IgnoredResistsBack {
        ~IgnoredResistsBack() { service::GraphSettings::getInstance().set("ignoreResists", true); }
    } back;
    service::GraphSettings::getInstance().set("ignoreResists", false);
    wxPostEvent(frame, gui::GraphOptionChanged(false, true));
    ASSERT_TRUE(test::pumpUntil([&] { return columnNamed(panel->targetList, "Target Resists") == 4; }));
    auto* profileRow = panel->targets()[1];
    EXPECT_EQ(cellText(panel->targetList, 1, "Target Resists"),
              targetResistsText(profileRow->getResists(), std::nullopt));

    // The target's resist mode, set through the list's menu side and announced: the Rifter's
    // line is computed again with the new resistances.
    gui::GraphList* targets = gui::graphListOf(panel->targetList);
    ASSERT_TRUE(targets);
    TargetWrapper* rifterTarget = panel->targets()[0];
    const gui::MenuObject object(static_cast<BaseWrapper*>(rifterTarget));
    const auto row = targets->rowOf(object);
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->fit);
    EXPECT_EQ(row->fit->ID, rifter);
    EXPECT_EQ(row->resistMode, Mode::auto_);
    EXPECT_FALSE(gui::graphListOf(canvas));
    EXPECT_EQ(cellText(panel->targetList, 0, "Target Resists"), targetResistsText(rifterTarget->getResists(), Mode::auto_));
    const std::vector<double> before = canvas->lines[0].ys;
    const Mode mode = rifterTarget->getResists().layer == "hull" ? Mode::shield : Mode::hull;
    const std::vector<int> changed = targets->setResistMode({object}, mode);
    EXPECT_EQ(changed, std::vector<int>{rifter});
    EXPECT_TRUE(targets->setResistMode({object}, mode).empty()) << "a target already in that mode is not changed";
    draws = canvas->drawCount;
    wxPostEvent(frame, gui::ResistModeChanged(changed));
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    EXPECT_NE(canvas->lines[0].ys, before) << "the cached results of the fit were dropped";
    FitDamageStatsGraph fresh;
    const auto [mainInput, misc] = panel->getValues();
    const Line line =
        fresh.getPlotPoints(mainInput, misc, *panel->xType(), *panel->yType(), *panel->sources()[0], rifterTarget);
    ASSERT_EQ(line.size(), canvas->lines[0].ys.size());
    for (std::size_t i = 0; i < line.size(); ++i) EXPECT_DOUBLE_EQ(*line.ys[i], canvas->lines[0].ys[i]);
    EXPECT_EQ(cellText(panel->targetList, 0, "Target Resists"), targetResistsText(rifterTarget->getResists(), mode));

    // A renamed profile shows its new name.
    auto profile = cruiserProfile();
    profile->ID = 990001;  // as a stored profile
    panel->targetList->addProfile(profile);
    ASSERT_EQ(panel->targets().size(), 3u);
    EXPECT_EQ(cellText(panel->targetList, 2, "Target Resists"), "20/30/40/50") << "a profile's own, without suffix";
    profile->rawName = "Renamed cruiser";
    draws = canvas->drawCount;
    wxPostEvent(frame, gui::TargetProfileRenamed(990001));
    ASSERT_TRUE(test::pumpUntil([&] {
        return cellText(panel->targetList, 2, "Base Name").find("Renamed cruiser") != std::string::npos;
    }));
    EXPECT_GT(canvas->drawCount, draws);

    // Over the source list the fit becomes a source as well.
    EXPECT_TRUE(dropAt(panel->sourceList->rowsWindow()));
    ASSERT_EQ(panel->sources().size(), 2u);
    EXPECT_EQ(panel->sources()[1]->itemID(), rifter);
    EXPECT_EQ(canvas->lines.size(), 6u);

    // Deleted elsewhere: the fit leaves both lists, the profile the target list.
    wxPostEvent(frame, gui::FitRemoved(rifter));
    ASSERT_TRUE(test::pumpUntil([&] { return panel->sources().size() == 1 && panel->targets().size() == 2; }));
    EXPECT_FALSE(panel->sourceList->containsFitID(rifter));
    EXPECT_FALSE(panel->targetList->containsFitID(rifter));
    wxPostEvent(frame, gui::TargetProfileRemoved(990001));
    ASSERT_TRUE(test::pumpUntil([&] { return panel->targets().size() == 1; }));
    EXPECT_FALSE(panel->targetList->containsProfileID(990001));
    EXPECT_EQ(canvas->lines.size(), 1u);
}

// A fit row of the ship browser dragged with the real pointer out of the main window and
// dropped on the graph window's fit list: the fit becomes one more source.
TEST_F(GraphWindow, FitRowDraggedFromTheShipBrowserOntoTheFitList) {
    const int megathron = makeFit(kMegathron, kNeutronBlasterII, kVoidL, 6, "Graph browser Megathron");
    const int rifter = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph browser Rifter");
    activate(megathron);
    frame->notebookBrowsers->SetSelection(1);
    auto* browser = frame->shipBrowser;
    ASSERT_TRUE(browser);
    // The fit's row, scrolled into view (a row has a window only while in view).
    auto rowOf = [&]() -> gui::FitItem* {
        const auto& infos = browser->rowInfos();
        for (std::size_t i = 0; i < infos.size(); ++i)
            if (auto* info = std::get_if<gui::FitRowInfo>(&infos[i]); info && info->fitID == rifter)
                return dynamic_cast<gui::FitItem*>(browser->lpane->ShowRow(i));
        return nullptr;
    };
    wxQueueEvent(browser, new gui::Stage3Selected(kRifter));
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf() != nullptr; }));

    GraphFrame* window = openByKeys();
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    ASSERT_EQ(panel->sources().size(), 1u);
    // The graph window to the right of the browser's rows, so both are in view.
    const wxRect rowRect = rowOf()->GetScreenRect();
    ASSERT_TRUE(test::pumpUntil([&] {
        window->Move(rowRect.GetRight() + 40, 40);
        return !window->GetScreenRect().Intersects(rowRect);
    })) << "the graph window covers the fit row";
    const std::size_t draws = window->canvasPanel->drawCount;

    gui::FitItem* row = rowOf();
    const wxPoint start = row->ClientToScreen(wxPoint(60, row->GetClientSize().GetHeight() / 2));
    // A drag a busy machine did not follow to its end (no fit dropped) is made again.
    bool carried = false;
    for (int attempt = 0; attempt < 3 && panel->sources().size() < 2; ++attempt) {
        carried = test::pressAndCarry(start, test::centreOf(panel->sourceList->rowsWindow()),
                                      [&] { return rowOf()->dragWindow != nullptr; }) ||
                  carried;
        test::pumpUntil([&] { return panel->sources().size() >= 2; }, test::tryWait(attempt, 3));
    }
    EXPECT_TRUE(carried) << "no picture followed the pointer";
    ASSERT_EQ(panel->sources().size(), 2u) << "the dropped fit was not listed";
    EXPECT_EQ(panel->sources()[1]->itemID(), rifter);
    EXPECT_EQ(panel->targets().size(), 1u) << "only the list under the pointer takes it";
    EXPECT_TRUE(test::pumpUntil([&] { return window->canvasPanel->lines.size() == 2; }));
    EXPECT_GT(window->canvasPanel->drawCount, draws);
    EXPECT_EQ(cellText(panel->sourceList, 1, "Base Name").find("Graph browser Rifter") != std::string::npos, true)
        << cellText(panel->sourceList, 1, "Base Name");
    EXPECT_EQ(rowOf()->dragWindow, nullptr);
    EXPECT_EQ(frame->getActiveFit(), megathron) << "the drop opens nothing";
}

TEST_F(GraphWindow, RemoveEntryOfTheListMenu) {
    const int first = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph menu Rifter");
    const int second = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph menu second Rifter");
    GraphFrame* window = openOver(first);
    ASSERT_TRUE(window);
    auto* list = window->ctrlPanel->sourceList;
    list->addFitsByIDs({second});
    ASSERT_EQ(list->sources().size(), 2u);
    test::settle();

    // When the menu comes up, the entry `wanted` is chosen with the keys.
    std::vector<std::string> labels;
    std::string wanted = "Remove Fit";
    wxUIActionSimulator sim;
    wxTimer chooser;
    chooser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto it = std::find(labels.begin(), labels.end(), wanted);
        if (it == labels.end()) {
            sim.Char(WXK_ESCAPE);
            return;
        }
        for (auto n = it - labels.begin(); n >= 0; --n) sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
    });
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.GetMenu() || !labels.empty()) return;
        for (wxMenuItem* item : event.GetMenu()->GetMenuItems())
            if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
        chooser.StartOnce(300);
    });
    test::movePointerTo(test::cellOnScreen(list, 1, columnNamed(list, "Base Name")));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::pumpUntil([&] { return list->sources().size() == 1; })) << "menu entries: " << labels.size();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Remove Fit"), labels.end());
    EXPECT_EQ(list->sources()[0]->itemID(), first) << "the clicked row went";
    EXPECT_EQ(window->canvasPanel->lines.size(), 1u);

    // The target list's "Remove Target" takes a fit off the targets; no fit's history changes.
    auto* targets = window->ctrlPanel->targetList;
    const auto targetCount = window->ctrlPanel->targets().size();
    targets->addFitsByIDs({second});
    ASSERT_EQ(window->ctrlPanel->targets().size(), targetCount + 1);
    ASSERT_EQ(window->ctrlPanel->targets()[0]->itemID(), second) << "fits are listed before the profiles";
    auto histories = [&] {
        return std::make_pair(altrix::fitCommands::getCommandProcessor(first).GetCommands().size(),
                              altrix::fitCommands::getCommandProcessor(second).GetCommands().size());
    };
    const auto history = histories();
    test::settle();
    labels.clear();
    wanted = "Remove Target";
    test::movePointerTo(test::cellOnScreen(targets, 0, columnNamed(targets, "Base Name")));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::pumpUntil([&] { return window->ctrlPanel->targets().size() == targetCount; }))
        << "menu entries: " << labels.size();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Remove Target"), labels.end());
    for (auto* target : window->ctrlPanel->targets()) EXPECT_NE(target->itemID(), second) << "the fit is still a target";
    EXPECT_EQ(histories(), history) << "the removal entered a fit's history";
}

TEST_F(GraphWindow, CheckboxShownAndSentOnlyForTheAxesItAdmits) {
    GraphFrame* window = openOver(makeFit(kRifter, kAutoCannon200, 0, 1, "Graph checkbox Rifter"));
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* canvas = window->canvasPanel;
    int capacitor = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (window->getView(i)->internalName() == "capacitorGraph") capacitor = i;
    ASSERT_GE(capacitor, 0);
    chooseEntry(window->graphSelection, capacitor);
    auto sent = [&]() -> std::optional<double> {
        const auto [mainValue, misc] = panel->getValues();
        for (const auto& v : misc)
            if (v.handle == "useCapsim") return v.value;
        return std::nullopt;
    };
    // Time against capacitor amount: the simulator checkbox is there, ticked, and sent.
    ASSERT_EQ(panel->inputCheckboxes.size(), 1u);
    wxCheckBox* capsim = panel->inputCheckboxes[0].checkBox;
    EXPECT_TRUE(capsim->GetValue());
    EXPECT_EQ(sent(), 1.0);
    // A click on it: sent unticked, drawn again after the pause.
    const std::size_t draws = canvas->drawCount;
    test::clickAt(test::centreOf(capsim));
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->drawCount > draws; }));
    EXPECT_EQ(sent(), 0.0);
    // Capacitor regeneration on Y: its condition names the other Y axis, so it is neither shown nor sent.
    chooseEntry(panel->ySelection, 1);
    EXPECT_TRUE(panel->inputCheckboxes.empty());
    EXPECT_FALSE(sent());
    // Back: the unticked state comes back with it.
    chooseEntry(panel->ySelection, 0);
    ASSERT_EQ(panel->inputCheckboxes.size(), 1u);
    EXPECT_FALSE(panel->inputCheckboxes[0].checkBox->GetValue());
    EXPECT_EQ(sent(), 0.0);
}

}  // namespace

// The damage graph's option menu under the pointer: its five entries with the default checks,
// and a choice that switches its setting; the capacitor graph shows no option icon.
TEST_F(GraphWindow, OptionMenuOfTheDamageGraph) {
    const int fitID = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph options Rifter");
    GraphFrame* window = openOver(fitID);
    ASSERT_TRUE(window);
    auto indexOf = [&](const std::string& name) {
        for (int i = 0; i < window->graphCount(); ++i)
            if (window->getView(i)->internalName() == name) return i;
        return -1;
    };
    const int capacitor = indexOf("capacitorGraph"), damage = indexOf("dmgStatsGraph");
    ASSERT_GE(capacitor, 0);
    ASSERT_GE(damage, 0);
    chooseEntry(window->graphSelection, capacitor);
    EXPECT_FALSE(window->ctrlPanel->contextIcon->IsShown());
    chooseEntry(window->graphSelection, damage);
    ASSERT_TRUE(test::pumpUntil([&] { return window->ctrlPanel->contextIcon->IsShown(); }));
    auto& settings = service::GraphSettings::getInstance();
    settings.set("ignoreDCR", false);

    // When the menu comes up its entries are read, and "Ignore Drone Control Range" is chosen.
    std::vector<std::string> labels;
    wxUIActionSimulator sim;
    wxTimer chooser;
    chooser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto it = std::find(labels.begin(), labels.end(), "Ignore Drone Control Range [ ]");
        if (it == labels.end()) {
            sim.Char(WXK_ESCAPE);
            return;
        }
        for (auto n = it - labels.begin(); n >= 0; --n) sim.Char(WXK_DOWN);
        sim.Char(WXK_RETURN);
    });
    bool opened = false;
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.GetMenu() || opened) return;
        opened = true;
        for (wxMenuItem* item : event.GetMenu()->GetMenuItems()) {
            std::string label = item->GetItemLabelText().utf8_string();
            if (item->IsCheckable()) label += item->IsChecked() ? " [x]" : " [ ]";
            labels.push_back(label);
        }
        chooser.StartOnce(300);
    });
    test::movePointerTo(test::centreOf(window->ctrlPanel->contextIcon));
    sim.MouseClick();
    EXPECT_TRUE(test::pumpUntil([&] { return settings.get("ignoreDCR") == true; })) << "the option stayed off";
    EXPECT_EQ(labels, (std::vector<std::string>{"Apply Projected Items [x]", "Ignore Target Resists [x]",
                                                "Ignore Lock Range [x]", "Ignore Drone Control Range [ ]",
                                                "Drone Mode"}));
    settings.set("ignoreDCR", false);
}

// The target list's menu under the pointer: "Add Target Profile" adds a saved profile as a
// target.
TEST_F(GraphWindow, TargetListMenuAddsASavedProfile) {
    for (const auto& p : service::TargetProfile::getUserTargetProfileList()) service::TargetProfile::deletePattern(p);
    auto saved = service::TargetProfile::newPattern("Pointer cruiser");
    const int rifter = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph target menu Rifter");
    GraphFrame* window = openOver(rifter);
    ASSERT_TRUE(window);
    int damage = -1;
    for (int i = 0; i < window->graphCount(); ++i)
        if (window->getView(i)->internalName() == "dmgStatsGraph") damage = i;
    ASSERT_GE(damage, 0);
    if (window->graphSelection->GetSelection() != damage) chooseEntry(window->graphSelection, damage);
    auto* panel = window->ctrlPanel;
    auto* list = panel->targetList;
    ASSERT_TRUE(test::pumpUntil([&] { return list->IsShownOnScreen(); }));
    gui::GraphList* targets = gui::graphListOf(list);
    ASSERT_TRUE(targets);
    // The row of the first target the test accepts, -1 when none.
    auto rowWhere = [&](const std::function<bool(const gui::GraphListRow&)>& wanted) -> long {
        const auto all = panel->targets();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const auto row = targets->rowOf(gui::MenuObject(static_cast<BaseWrapper*>(all[i])));
            if (row && wanted(*row)) return static_cast<long>(i);
        }
        return -1;
    };
    wxUIActionSimulator sim;
    auto rightClick = [&](wxPoint at, std::function<std::vector<int>(wxMenu&)> pathOf) {
        test::MenuDriver driver(window, sim, std::move(pathOf));
        EXPECT_TRUE(test::activate(window)) << "the window never became active";
        EXPECT_TRUE(driver.rightClickAt(at)) << "the menu never opened";
        EXPECT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        EXPECT_FALSE(driver.failed) << driver.why;
        test::settle();
    };
    auto labelled = [](const std::string& label) {
        return [label](wxMenuItem& item) { return item.GetItemLabelText().utf8_string() == label; };
    };

    // Below the rows: the saved profile added as a target (within the client area, clear of
    // a scrollbar).
    wxWindow* rows = list->rowsWindow();
    rightClick(rows->ClientToScreen(wxPoint(rows->GetClientSize().GetWidth() / 2, rows->GetClientSize().GetHeight() - 5)), [&](wxMenu& menu) {
        return test::pathThrough(menu, {"Add Target Profile"}, labelled("Pointer cruiser"));
    });
    auto isSaved = [&](const gui::GraphListRow& row) { return row.profile && row.profile->ID == saved->ID; };
    ASSERT_TRUE(test::pumpUntil([&] { return rowWhere(isSaved) >= 0; })) << "the profile was not added";

    // On the saved profile's row: "Edit Target Profile" opens the editor on that profile.
    auto openEditor = [] {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<gui::TargetProfileEditor*>(top); editor && editor->IsShown()) return editor;
        return static_cast<gui::TargetProfileEditor*>(nullptr);
    };
    ASSERT_FALSE(openEditor());
    rightClick(test::cellOnScreen(list, rowWhere(isSaved), columnNamed(list, "Base Name")), [&](wxMenu& menu) {
        wxMenuItem* item = test::entryLabelled(menu, "Edit Target Profile");
        return item ? std::vector<int>{item->GetId()} : std::vector<int>{};
    });
    ASSERT_TRUE(test::pumpUntil([&] { return openEditor() != nullptr; })) << "the editor did not open";
    openEditor()->Close(true);
    ASSERT_TRUE(test::pumpUntil([&] { return openEditor() == nullptr; }));

    // On a fit's row, with resistances counted: "Resist Mode" > "Armor" makes the fit apply
    // its armour resistances.
    auto& graphSettings = service::GraphSettings::getInstance();
    const nlohmann::json ignoreResists = graphSettings.get("ignoreResists");
    graphSettings.set("ignoreResists", false);
    const int target = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph resist mode target");
    targets->addFitsByIDs({target});
    auto isTarget = [&](const gui::GraphListRow& row) { return row.fit && row.fit->ID == target; };
    ASSERT_GE(rowWhere(isTarget), 0);
    test::settle();
    rightClick(test::cellOnScreen(list, rowWhere(isTarget), columnNamed(list, "Base Name")),
               [&](wxMenu& menu) { return test::pathThrough(menu, {"Resist Mode"}, labelled("Armor")); });
    ASSERT_TRUE(test::pumpUntil([&] {
        const long row = rowWhere(isTarget);
        if (row < 0) return false;
        const auto shown = targets->rowOf(gui::MenuObject(static_cast<BaseWrapper*>(panel->targets()[row])));
        return shown && shown->resistMode == service::TargetResistMode::armor;
    })) << "the resist mode did not change";
    graphSettings.set("ignoreResists", ignoreResists);
    service::TargetProfile::deletePattern(saved);
}

namespace {

// Where the native toolkit shows a popup menu's entry on the screen (empty when it shows none):
// the entry's own allocation in the menu's window.
wxRect entryOnScreen(wxMenuItem* item) {
    struct Allocation {
        int x, y, width, height;
    };
    using Allocated = void (*)(void*, Allocation*);
    using WindowOf = void* (*)(void*);
    using Origin = int (*)(void*, int*, int*);
    using Visible = int (*)(void*);
    Allocated allocation = nullptr;
    WindowOf windowOf = nullptr;
    Origin origin = nullptr;
    Visible mapped = nullptr;
    test::native::load(allocation, "gtk_widget_get_allocation");
    test::native::load(windowOf, "gtk_widget_get_window");
    test::native::load(origin, "gdk_window_get_origin");
    test::native::load(mapped, "gtk_widget_get_mapped");
    void* widget = item ? static_cast<void*>(item->GetMenuItem()) : nullptr;
    if (!allocation || !windowOf || !origin || !mapped || !widget || !mapped(widget)) return {};
    void* window = windowOf(widget);
    if (!window) return {};
    Allocation a{};
    allocation(widget, &a);
    int x = 0, y = 0;
    origin(window, &x, &y);
    return {x + a.x, y + a.y, a.width, a.height};
}

}  // namespace

// The pointer rests on a target's style cell until the cell's tooltip is up, a right click
// there opens the target list's menu, and the pointer clicks its middle entry: the tooltip is
// gone and does not stand over the menu, and the entry acts.
TEST_F(GraphWindow, TargetListMenuEntryTakesThePointersClick) {
    const int rifter = makeFit(kRifter, kAutoCannon200, 0, 1, "Graph target click Rifter");
    const int target = makeFit(kRifter, kAutoCannon200, 0, 2, "Graph target click target");
    GraphFrame* window = openOver(rifter);
    ASSERT_TRUE(window);
    auto* panel = window->ctrlPanel;
    auto* list = panel->targetList;
    ASSERT_TRUE(test::pumpUntil([&] { return list->IsShownOnScreen(); }));
    list->addFitsByIDs({target});
    ASSERT_TRUE(list->containsFitID(target));
    ASSERT_EQ(panel->targets()[0]->itemID(), target);
    test::settle();
    // The tooltip of the row's lightness cell.
    wxWindow* rows = list->rowsWindow();
    const wxPoint cell = test::cellOnScreen(list, 0, columnNamed(list, "Graph Lightness"));
    bool tipped = false;
    for (int step = 0; step < 8 && !tipped; ++step) {
        test::movePointerTo(cell + wxPoint(step % 3, 0));
        tipped = test::pumpUntil([&] { return rows->GetToolTipText() == "Change line brightness"; }, test::tryWait(step, 8, 1s));
    }
    ASSERT_TRUE(tipped) << "no tooltip over the cell";

    // When the menu is up, its middle entry is clicked with the pointer.
    std::vector<std::string> labels;
    std::string clicked, why;
    bool tipGone = false;
    wxMenu* opened = nullptr;
    wxUIActionSimulator sim;
    wxTimer clicker;
    int waits = 0;
    clicker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        std::vector<wxMenuItem*> entries;
        for (wxMenuItem* item : opened->GetMenuItems())
            if (!item->IsSeparator() && !item->IsSubMenu() && item->IsEnabled()) entries.push_back(item);
        if (entries.empty()) {
            why = "no entry to click";
            sim.Char(WXK_ESCAPE);
            return;
        }
        wxMenuItem* middle = entries[entries.size() / 2];
        const wxRect rect = entryOnScreen(middle);
        if (rect.IsEmpty()) {
            if (++waits < 20) clicker.StartOnce(100);  // the popup is still being mapped
            else {
                why = "the menu never showed its entries";
                sim.Char(WXK_ESCAPE);
            }
            return;
        }
        tipGone = !rows->GetToolTip();
        clicked = middle->GetItemLabelText().utf8_string();
        const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
        sim.MouseMove(centre);
        sim.MouseClick();
    });
    window->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        event.Skip();
        if (!event.GetMenu() || opened) return;
        opened = event.GetMenu();
        for (wxMenuItem* item : opened->GetMenuItems())
            if (!item->IsSeparator()) labels.push_back(item->GetItemLabelText().utf8_string());
        clicker.StartOnce(300);
    });
    const auto targetsBefore = panel->targets().size();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::pumpUntil([&] { return opened != nullptr; })) << "no menu opened";
    ASSERT_TRUE(test::pumpUntil([&] { return !clicked.empty() || !why.empty(); })) << "the menu was never clicked";
    ASSERT_TRUE(why.empty()) << why;
    std::string all;
    for (const auto& l : labels) all += " [" + l + "]";
    std::cerr << "target menu:" << all << "; clicked " << clicked << "\n";
    EXPECT_TRUE(tipGone) << "the cell's tooltip stayed while the menu was up";
    ASSERT_EQ(clicked, "Remove Target") << "the menu's entries:" << all;
    EXPECT_TRUE(test::pumpUntil([&] { return panel->targets().size() == targetsBefore - 1; }))
        << "the clicked entry did nothing";
    EXPECT_FALSE(list->containsFitID(target));
}
