// The fitting view on the real game data under a virtual X server: a new Rifter fit opened in
// a tab, a turret added the way a market double-click adds it, its state changed by a click
// on the state column and the turret deleted with the Delete key. After each step the rows of
// the view agree with the fit as stored, and undo brings back the rows before the step.
#include "gui/altrixApp.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/utils/draw.h"
#include "gui/viewColumn.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/storedModules.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <wx/rawbmp.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

using test::ModuleRow;
using test::storedRows;

class FittingViewRealData : public test::MainWindowFixture {
protected:
    FittingViewRealData() : MainWindowFixture(test::GameData::Real) {}

    // The selected page of the fit notebook as a fitting view.
    FittingView* view() const {
        auto* page = frame->fitMultiSwitch->GetCurrentPage();
        return dynamic_cast<FittingView*>(page);
    }

    // The occupied slots as the view shows them: position and state from the row's module,
    // the name as the name column's text.
    std::vector<ModuleRow> viewRows() const {
        auto* v = view();
        std::vector<ModuleRow> rows;
        if (!v) return rows;
        auto nameColumn = v->getColIndex(ViewColumn::getColumn("Base Name").classKey);
        EXPECT_TRUE(nameColumn.has_value());
        const auto& entries = v->rows();
        EXPECT_EQ(v->GetItemCount(), static_cast<int>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto* const* module = std::get_if<morvast::Module*>(&entries[i]);
            if (!module || !*module || (*module)->isEmpty()) continue;
            std::string text = nameColumn ? v->GetItemText(static_cast<long>(i), *nameColumn).utf8_string() : "";
            rows.push_back({(*module)->position().value_or(-1), text, (*module)->state()});
        }
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
        return rows;
    }

    // The row of the view that shows the module at a position (-1 when none does).
    long rowOf(int position) const {
        const auto& entries = view()->rows();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&entries[i]))
                if (*m && (*m)->position() == position) return static_cast<long>(i);
        return -1;
    }

    // Waits until the view shows what the fit stores, and hands that back.
    std::vector<ModuleRow> settled(int fitID) {
        test::pumpUntil([&] { return viewRows() == storedRows(fitID); });
        test::settle();
        auto shown = viewRows();
        EXPECT_EQ(shown, storedRows(fitID));
        return shown;
    }

    // Undoes the last step, checks that the rows before it come back, then redoes it.
    void undoRestores(int fitID, const std::vector<ModuleRow>& before, const std::vector<ModuleRow>& after) {
        auto& processor = fitCommands::getCommandProcessor(fitID);
        ASSERT_TRUE(processor.CanUndo());
        ASSERT_TRUE(processor.Undo());
        EXPECT_EQ(settled(fitID), before);
        ASSERT_TRUE(processor.Redo());
        EXPECT_EQ(settled(fitID), after);
    }

};

TEST_F(FittingViewRealData, AddClickStateAndDeleteKeepTheViewAndTheStoredFitInStep) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && autocannon);

    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("View test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    const auto empty = settled(fitID);
    EXPECT_TRUE(empty.empty());
    // The Rifter's racks: every slot row is an empty module until something is fitted.
    EXPECT_GT(view()->rows().size(), 3u);

    // A market double-click: the browser announces the item, the selected view adds it.
    wxPostEvent(frame, ItemSelected(autocannon->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return storedRows(fitID).size() == 1; }));
    const auto added = settled(fitID);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].name, "200mm AutoCannon I");
    EXPECT_EQ(added[0].state, morvast::FittingModuleState::ACTIVE);
    undoRestores(fitID, empty, added);

    // A left click on the turret's state cell takes it down one state.
    auto* v = view();
    const long row = rowOf(added[0].position);
    ASSERT_GE(row, 0);
    auto stateColumn = v->getColIndex(ViewColumn::getColumn("State").classKey);
    ASSERT_TRUE(stateColumn.has_value());
    v->Raise();
    v->SetFocus();
    const wxPoint target = test::cellOnScreen(v, row, *stateColumn);
    wxUIActionSimulator sim;
    test::movePointerTo(target);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] {
        auto stored = storedRows(fitID);
        return stored.size() == 1 && stored[0].state != added[0].state;
    }));
    const auto clicked = settled(fitID);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].state, morvast::FittingModuleState::ONLINE);
    // The pointer rests on the state cell: its tooltip names the new state.
    wxWindow* under = wxFindWindowAtPoint(target);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->GetToolTipText(), "Online");
    undoRestores(fitID, added, clicked);

    // A quick pair of left clicks counts as two state clicks, though the toolkit delivers the
    // second one only as a double click: from overheated (a right click) down to active, then
    // to online. Taking the pair as one click would leave the turret active.
    auto& processor = fitCommands::getCommandProcessor(fitID);
    test::movePointerTo(target);
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(test::pumpUntil([&] {
        auto stored = storedRows(fitID);
        return stored.size() == 1 && stored[0].state == morvast::FittingModuleState::OVERHEATED;
    })) << "the right click did not overheat the turret";
    test::settle();
    const auto commandsBefore = processor.GetCommands().size();
    sim.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return processor.GetCommands().size() >= commandsBefore + 2; }))
        << "the quick pair made " << processor.GetCommands().size() - commandsBefore << " state click(s)";
    EXPECT_EQ(settled(fitID), clicked);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(processor.Undo());
    EXPECT_EQ(settled(fitID), clicked);

    // The Delete key removes the selected turret.
    v = view();
    v->unselectAll();
    v->SetItemState(rowOf(added[0].position), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                    wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    v->SetFocus();
    // (The keys of a list go to its inner window.)
    ASSERT_TRUE(test::pumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == v || focus->GetParent() == v);
    })) << "the view never had the keys";
    test::settle();
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(test::pumpUntil([&] { return storedRows(fitID).empty(); }));
    const auto deleted = settled(fitID);
    EXPECT_TRUE(deleted.empty());
    undoRestores(fitID, clicked, deleted);
}

// The program's own fit loader: two fits open at the end of a run come back in their tabs at
// the next start, in the same order, with the tab in use at the end (the first, clicked by the
// player) the one shown.
TEST_F(FittingViewRealData, TheFitsOpenAtTheEndComeBackAtTheNextStart) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    ASSERT_TRUE(MainFrame::fitLoads) << "the program installs the loader of the previous run's fits";
    auto& fits = service::Fit::getInstance();
    const std::vector<int> ids{fits.newFit(rifter->ID, std::string("Kept one")),
                               fits.newFit(rifter->ID, std::string("Kept two"))};
    auto shownFits = [&] {
        std::vector<std::optional<int>> shown;
        for (int i = 0; i < frame->fitMultiSwitch->GetPageCount(); ++i) {
            auto* page = dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetPage(i));
            shown.push_back(page ? page->getActiveFit() : std::nullopt);
        }
        return shown;
    };
    for (std::size_t i = 0; i < ids.size(); ++i) {
        wxPostEvent(frame, FitSelected(ids[i], i == 0 ? std::nullopt : std::optional<int>(2)));
        ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == ids[i]; }));
    }
    // The first tab clicked where the strip draws it.
    TabsContainer* strip = frame->fitMultiSwitch->tabs_container;
    TabRenderer* firstTab = strip->tabs.at(0).get();
    test::clickAt(strip->ClientToScreen(firstTab->GetPosition() + wxPoint(firstTab->GetSize().GetWidth() / 3, 11)),
                  [&] { return frame->getActiveFit() == ids[0]; }, "the first tab did not take the click");
    auto prev = service::SettingsProvider::getInstance().getSettings("altrixPrevOpenFits");
    prev->set("enabled", true);
    frame->Close(true);
    ASSERT_TRUE(test::pumpUntil([] { return MainFrame::getInstanceIfAny() == nullptr; }));
    EXPECT_EQ(prev->get("altrixOpenFits"), nlohmann::json(ids));

    frame = openMainWindow(test::guiSession(test::GameData::Real).options);
    const bool reopened = test::pumpUntil([&] {
        return !frame->waitDialog && shownFits() == std::vector<std::optional<int>>{ids[0], ids[1]};
    });
    prev->set("enabled", false);
    ASSERT_TRUE(reopened) << frame->fitMultiSwitch->GetPageCount() << " tabs";
    EXPECT_EQ(prev->get("altrixOpenFits"), nlohmann::json(ids));
    EXPECT_TRUE(test::pumpUntil([&] {
        return frame->fitMultiSwitch->GetSelection() == std::optional<int>(0) && view() && !view()->rows().empty();
    })) << "the tab shown is " << frame->fitMultiSwitch->GetSelection().value_or(-1);
    EXPECT_EQ(frame->getActiveFit(), ids[0]);
    EXPECT_EQ(service::Fit::getInstance().getFit(ids[0])->name, "Kept one");
}

// Two fits deleted one after the other, before the event loop has run, each close their own
// tab: the tab that shows the third fit stays, although closing the first tab moved it.
TEST_F(FittingViewRealData, DeletedFitsCloseTheirOwnTabsOnly) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    auto& fits = service::Fit::getInstance();
    std::vector<int> ids;
    for (const char* name : {"First", "Second", "Third"}) ids.push_back(fits.newFit(rifter->ID, std::string(name)));
    auto* notebook = frame->fitMultiSwitch;
    auto shownFits = [&] {
        std::vector<std::optional<int>> shown;
        for (int i = 0; i < notebook->GetPageCount(); ++i) {
            auto* page = dynamic_cast<FittingView*>(notebook->GetPage(i));
            shown.push_back(page ? page->getActiveFit() : std::nullopt);
        }
        return shown;
    };
    // The first fit takes the blank tab, the others open tabs of their own.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        wxPostEvent(frame, FitSelected(ids[i], i == 0 ? std::nullopt : std::optional<int>(2)));
        ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == ids[i]; }));
    }
    ASSERT_EQ(shownFits(), (std::vector<std::optional<int>>{ids[0], ids[1], ids[2]}));

    for (int deleted : {ids[0], ids[1]}) {
        fits.deleteFit(deleted);
        auto removed = FitRemoved(deleted);
        frame->GetEventHandler()->ProcessEvent(removed);
    }
    test::pumpUntil([&] { return notebook->GetPageCount() == 1; });
    test::settle();
    EXPECT_EQ(shownFits(), (std::vector<std::optional<int>>{ids[2]}));
}

// A command replaces module objects of the fit at once, while the view rebuilds its rows only
// when FitChanged arrives. Until then the pointer, a click or a menu still reads the rows:
// the modules they show stay alive (their tooltip still answers) and act on nothing.
TEST_F(FittingViewRealData, RowsKeepTheirModulesUntilTheViewRebuilds) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && autocannon);
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Lifetime test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    wxPostEvent(frame, ItemSelected(autocannon->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return storedRows(fitID).size() == 1; }));
    const auto added = settled(fitID);
    ASSERT_EQ(added.size(), 1u);
    const int position = added[0].position;
    const long row = rowOf(position);
    ASSERT_GE(row, 0);

    auto fit = service::Fit::getInstance().getFit(fitID);
    std::weak_ptr<morvast::Module> shown = fit->modules[static_cast<std::size_t>(position)];
    fit.reset();
    auto stateColumn = view()->getColIndex(ViewColumn::getColumn("State").classKey);
    ASSERT_TRUE(stateColumn.has_value());

    ASSERT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
        std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{position})));
    // FitChanged is still on its way: the row shows the removed turret, which is still there.
    ASSERT_EQ(std::get<morvast::Module*>(view()->rows()[static_cast<std::size_t>(row)]), shown.lock().get());
    EXPECT_FALSE(shown.expired());
    EXPECT_EQ(view()->cellToolTip(row, *stateColumn), std::optional<std::string>("Active"));

    // Once the rows are rebuilt the view lets go of it.
    EXPECT_TRUE(settled(fitID).empty());
    EXPECT_TRUE(shown.expired());
}

// A module row picked with the pointer belongs to the fit it was picked in: another fit opened
// in the same tab starts with nothing selected, so that no key acts on a module of it.
TEST_F(FittingViewRealData, AFitThatOpensStartsWithNothingSelected) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && autocannon);
    auto& fits = service::Fit::getInstance();
    std::vector<int> ids;
    for (const char* name : {"Picked", "Opened after"}) {
        const int id = fits.newFit(rifter->ID, std::string(name));
        auto fit = fits.getFit(id);
        for (int i = 0; i < 3; ++i) fit->addModule(std::make_shared<morvast::Module>(autocannon));
        fits.recalc(id);
        morvast::db::commit();
        ids.push_back(id);
    }
    wxPostEvent(frame, FitSelected(ids[0]));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == ids[0] && !view()->rows().empty(); }));
    settled(ids[0]);
    auto* v = view();
    auto nameColumn = v->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    ASSERT_TRUE(nameColumn.has_value());
    const long second = rowOf(1);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(test::activate(v));
    test::clickAt(test::cellOnScreen(v, second, *nameColumn),
                  [&] { return v->getSelectedRows() == std::vector<long>{second}; },
                  "the click did not select the second autocannon");

    // The same tab opens the other fit, whose rows stand where the first fit's did.
    wxPostEvent(frame, FitSelected(ids[1]));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == ids[1]; }));
    const auto before = settled(ids[1]);
    ASSERT_EQ(before.size(), 3u);
    v = view();
    EXPECT_TRUE(v->getSelectedRows().empty()) << v->getSelectedRows().size() << " rows selected";
    for (int id : ids) fits.deleteFit(id);
}

// The colour of a pixel of a bitmap.
wxColour pixel(const wxBitmap& bitmap, int x, int y) {
    wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST_F(FittingViewRealData, ErrorColoursTooltipsAndTheTabSnapshot) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto gyro = morvast::db::getItem(std::string_view("Gyrostabilizer I"));
    auto largeRig = morvast::db::getItem(std::string_view("Large Core Defense Field Extender I"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    ASSERT_TRUE(rifter && gyro && largeRig && autocannon);

    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Colour test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    wxPostEvent(frame, ItemSelected(autocannon->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return storedRows(fitID).size() == 1; }));
    settled(fitID);
    FittingView* v = view();

    const bool dark = isDark();
    const bool bySlot = fittingOption("colorFitBySlot", true);
    // Every row's colour: error rows as listed, the others by their slot kind.
    auto expectColours = [&](const std::string& what, const std::function<bool(const FittingRow&)>& error) {
        const auto& rows = v->rows();
        ASSERT_EQ(v->rowColours().size(), rows.size()) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::optional<morvast::FittingSlot> slot;
            if (auto* const* m = std::get_if<morvast::Module*>(&rows[i])) slot = (*m)->slot();
            if (auto* rack = std::get_if<Rack>(&rows[i]); rack && rack->num) slot = rack->slot;
            std::optional<RowRgb> expected;
            if (slot) expected = error(rows[i]) ? errorColour(dark) : moduleRowColour(*slot, false, false, bySlot, dark);
            EXPECT_EQ(v->rowColours()[i], expected) << what << ", row " << i;
        }
    };
    auto slotOf = [](const FittingRow& row) -> std::optional<morvast::FittingSlot> {
        if (auto* const* m = std::get_if<morvast::Module*>(&row)) return (*m)->slot();
        if (auto* rack = std::get_if<Rack>(&row); rack && rack->num) return rack->slot;
        return std::nullopt;
    };
    expectColours("fitting fit", [](const FittingRow&) { return false; });

    // Cell tooltips as the pointer would get them: the turret's state and range, none on a
    // separator or the name.
    const long turretRow = rowOf(storedRows(fitID)[0].position);
    auto column = [&](const char* name) { return *v->getColIndex(ViewColumn::getColumn(name).classKey); };
    EXPECT_EQ(v->cellToolTip(turretRow, column("State")), std::optional<std::string>("Active"));
    EXPECT_EQ(v->cellToolTip(turretRow, column("Max Range")), std::optional<std::string>("Optimal + Falloff"));
    EXPECT_EQ(v->cellToolTip(turretRow, column("Base Name")), std::nullopt);
    EXPECT_EQ(v->cellToolTip(0, column("State")), std::nullopt) << "the first row is the high rack's separator";

    // One low module more than the hull has low slots (as an import of an older fit may give):
    // the whole low rack, separator included, takes the error colour.
    auto fit = service::Fit::getInstance().getFit(fitID);
    ASSERT_TRUE(fit);
    long lowEntries = std::count_if(fit->modules.begin(), fit->modules.end(),
                                    [](const auto& m) { return m->slot() == morvast::FittingSlot::LOW; });
    for (long i = 0; i <= lowEntries; ++i) fit->addModule(std::make_shared<morvast::Module>(gyro));
    ASSERT_LT(fit->getSlotsFree(morvast::FittingSlot::LOW), 0);
    wxPostEvent(frame, FitChanged({fitID}));
    ASSERT_TRUE(test::pumpUntil([&] { return v->rows().size() == v->rowColours().size() && v->GetItemCount() > 0 &&
                                             std::count_if(v->rowColours().begin(), v->rowColours().end(),
                                                           [&](const auto& c) { return c == errorColour(dark); }) > 0; }));
    expectColours("over-full low rack", [&](const FittingRow& row) { return slotOf(row) == morvast::FittingSlot::LOW; });

    // The snapshot shows the over-full rack on red, from the margin on; other rows stay clear.
    v->MakeSnapshot();
    ASSERT_TRUE(v->FVsnapshot.IsOk());
    const auto& layout = v->snapshotLayout();
    EXPECT_EQ(v->FVsnapshot.GetWidth(), layout.width);
    EXPECT_EQ(v->FVsnapshot.GetHeight(), layout.height);
    const auto& rows = v->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!std::holds_alternative<Rack>(rows[i])) continue;  // separators: no image in the way
        const int y = 2 * SnapshotLayout::margin + layout.headerHeight + static_cast<int>(i) * layout.rowHeight + 1;
        const bool red = slotOf(rows[i]) == morvast::FittingSlot::LOW;
        EXPECT_EQ(pixel(v->FVsnapshot, SnapshotLayout::margin + 1, y) == wxColour(224, 51, 51), red) << "row " << i;
    }

    // With restrictions ignored a large rig on a frigate is marked; the mark and the colour stay
    // after restrictions come back on, since the rig still does not fit.
    fit->ignoreRestrictions = true;
    auto rig = std::make_shared<morvast::Module>(largeRig);
    fit->addModule(rig);
    wxPostEvent(frame, FitChanged({fitID}));
    auto rigIsError = [&] {
        const auto& r = v->rows();
        for (std::size_t i = 0; i < r.size() && i < v->rowColours().size(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&r[i]); m && *m == rig.get())
                return v->rowColours()[i] == errorColour(dark);
        return false;
    };
    ASSERT_TRUE(test::pumpUntil(rigIsError));
    EXPECT_EQ(rig->restrictionOverridden, std::optional<bool>(true));
    fit->ignoreRestrictions = false;
    wxPostEvent(frame, FitChanged({fitID}));
    test::settle();
    EXPECT_TRUE(rigIsError());
    EXPECT_EQ(rig->restrictionOverridden, std::optional<bool>(true));

    // Leaving the tab renders the snapshot the tab strip shows.
    v->FVsnapshot = wxNullBitmap;
    frame->fitMultiSwitch->AddPage();
    ASSERT_TRUE(test::pumpUntil([&] { return !v->IsShown(); }));
    EXPECT_TRUE(v->Snapshot().IsOk());
}

// The red of rows that do not fit follows every change of the fit, undone and redone ones
// included, as the list gives it to the toolkit to draw. A Tengu with its four subsystems and
// six heavy launchers loses its offensive subsystem to a double click: its high slots go, and
// the high rack turns red. Ctrl+Z brings the subsystem back and the red goes, Ctrl+Y takes it
// away again, Ctrl+Z once more. A launcher removed and put back leaves every rack valid, and
// no row turns red.
TEST_F(FittingViewRealData, UndoAndRedoLeaveTheRedOfRowsThatDoNotFitRight) {
    auto market = [](const char* name) { return morvast::db::getItem(std::string_view(name)); };
    const char* offensive = "Tengu Offensive - Accelerated Ejection Bay";
    const char* launcher = "Heavy Missile Launcher II";
    auto tengu = market("Tengu");
    ASSERT_TRUE(tengu);
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(tengu->ID, std::string("Red rows test"));
    auto fit = fits.getFit(fitID);
    for (const char* name : {"Tengu Core - Augmented Graviton Reactor", "Tengu Defensive - Supplemental Screening",
                             offensive, "Tengu Propulsion - Fuel Catalyst"}) {
        auto item = market(name);
        ASSERT_TRUE(item) << name;
        fit->addModule(std::make_shared<morvast::Module>(item));
    }
    fits.recalc(fitID);
    auto launcherItem = market(launcher);
    ASSERT_TRUE(launcherItem);
    for (int i = 0; i < 6; ++i) fit->addModule(std::make_shared<morvast::Module>(launcherItem));
    fits.recalc(fitID);
    fits.fill(fitID);
    morvast::db::commit();
    ASSERT_EQ(fit->getNumSlots(morvast::FittingSlot::HIGH), 7) << "the offensive subsystem gives seven high slots";
    fit.reset();

    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return view() && view()->getActiveFit() == fitID && !view()->rows().empty(); }));
    ASSERT_EQ(settled(fitID).size(), 10u);
    FittingView* v = view();
    const int nameColumn = *v->getColIndex(ViewColumn::getColumn("Base Name").classKey);
    const RowRgb error = errorColour(isDark());
    const wxColour red(error.r, error.g, error.b);
    // The rows the list has the toolkit draw on the error colour.
    auto redRows = [&] {
        std::vector<long> rows;
        for (long row = 0; row < v->GetItemCount(); ++row)
            if (v->GetItemBackgroundColour(row) == red) rows.push_back(row);
        return rows;
    };
    // The high rack as the view shows it: its separator and its slots.
    auto highRack = [&] {
        std::vector<long> rows;
        const auto& entries = v->rows();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto* rack = std::get_if<Rack>(&entries[i]);
            auto* const* module = std::get_if<morvast::Module*>(&entries[i]);
            if ((rack && rack->slot == morvast::FittingSlot::HIGH) ||
                (module && (*module)->slot() == morvast::FittingSlot::HIGH))
                rows.push_back(static_cast<long>(i));
        }
        return rows;
    };
    auto rowNamed = [&](const std::string& name) -> long {
        const auto& entries = v->rows();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&entries[i]);
                m && !(*m)->isEmpty() && (*m)->item()->name == name)
                return static_cast<long>(i);
        return -1;
    };
    auto stored = [&](const std::string& name) {
        const auto rows = storedRows(fitID);
        return std::count_if(rows.begin(), rows.end(), [&](const ModuleRow& row) { return row.name == name; });
    };
    // The high rack alone red, its separator reading the slots it has.
    auto highRackRed = [&](const std::string& label) {
        const auto rack = highRack();
        return !rack.empty() && redRows() == rack && v->GetItemText(rack.front(), nameColumn).Contains(label);
    };
    auto noneRed = [&](const std::string& label) {
        const auto rack = highRack();
        return !rack.empty() && redRows().empty() && v->GetItemText(rack.front(), nameColumn).Contains(label);
    };
    auto says = [&] {
        std::string text = "red rows:";
        for (long row : redRows()) text += " " + v->GetItemText(row, nameColumn).utf8_string();
        return text;
    };
    EXPECT_TRUE(noneRed("7 High Slots")) << says();

    // A double click on a module's name removes it, at the row the list itself reports.
    wxUIActionSimulator sim;
    auto doubleClickOn = [&](const std::string& name, const std::function<bool()>& removed) {
        for (int attempt = 0; attempt < 3 && !removed(); ++attempt) {
            const long row = rowNamed(name);
            ASSERT_GE(row, 0) << name;
            ASSERT_TRUE(test::activate(v));
            ASSERT_TRUE(test::movePointerTo(test::cellOnScreen(v, row, nameColumn)));
            test::settle();
            sim.MouseDblClick();
            test::pumpUntil(removed, test::tryWait(attempt, 3));
        }
        ASSERT_TRUE(removed()) << "the double click on " << name << " never removed it";
    };
    auto undo = [&](const std::function<bool()>& landed) {
        test::pressKeyUntil(v, 'z', wxMOD_CONTROL, landed, "Ctrl+Z did not undo");
    };
    auto redo = [&](const std::function<bool()>& landed) {
        test::pressKeyUntil(v, 'y', wxMOD_CONTROL, landed, "Ctrl+Y did not redo");
    };
    const auto offensiveStored = [&] { return stored(offensive) == 1; };
    const auto offensiveGone = [&] { return stored(offensive) == 0; };

    ASSERT_NO_FATAL_FAILURE(doubleClickOn(offensive, offensiveGone));
    EXPECT_TRUE(test::pumpUntil([&] { return highRackRed("6 High Slots"); }))
        << "without the offensive subsystem the launchers have no high slots; " << says();

    undo(offensiveStored);
    EXPECT_TRUE(test::pumpUntil([&] { return noneRed("7 High Slots"); }))
        << "the undo gave the launchers their slots back; " << says();

    redo(offensiveGone);
    EXPECT_TRUE(test::pumpUntil([&] { return highRackRed("6 High Slots"); })) << "after the redo; " << says();

    undo(offensiveStored);
    EXPECT_TRUE(test::pumpUntil([&] { return noneRed("7 High Slots"); })) << "after the second undo; " << says();

    // A launcher taken out and put back: every rack fits all along.
    const auto sixLaunchers = [&] { return stored(launcher) == 6; };
    const auto fiveLaunchers = [&] { return stored(launcher) == 5; };
    ASSERT_NO_FATAL_FAILURE(doubleClickOn(launcher, fiveLaunchers));
    ASSERT_TRUE(test::pumpUntil([&] { return viewRows() == storedRows(fitID); }));
    test::settle();
    EXPECT_TRUE(noneRed("7 High Slots")) << "after removing a launcher; " << says();
    undo(sixLaunchers);
    ASSERT_TRUE(test::pumpUntil([&] { return viewRows() == storedRows(fitID); }));
    test::settle();
    EXPECT_TRUE(noneRed("7 High Slots")) << "after putting the launcher back; " << says();
}

TEST_F(FittingViewRealData, MiscellaneaReadsTheStatisticsOfRealModules) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Misc test"));
    auto fit = service::Fit::getInstance().getFit(fitID);
    ASSERT_TRUE(fit);
    struct Case {
        const char* module;
        const char* pattern;  // the cell text
        const char* tooltip;
    };
    const Case cases[] = {
        {"Small Energy Neutralizer I", R"(-[0-9.]+/s)", "Energy neutralization per second"},
        {"Small Remote Armor Repairer I", R"(\+[0-9.]+/s)", "Armor repaired per second"},
        {"Small Remote Shield Booster I", R"(\+[0-9.]+/s)", "Shield transferred per second"},
        {"Miner I", "[0-9.]+ m\xC2\xB3/s.*", nullptr},
        {"Warp Disruptor I", "-1", "Warp core strength modification"},
        {"Warp Scrambler I", "-2", "Warp core strength modification"},
        {"Damage Control I", "", nullptr},
        {"Small Shield Booster I", "", nullptr},
    };
    auto column = ViewColumn::build("Miscellanea", nullptr);
    for (const auto& c : cases) {
        auto item = morvast::db::getItem(std::string_view(c.module));
        ASSERT_TRUE(item) << c.module;
        auto module = std::make_shared<morvast::Module>(item);
        fit->addModule(module);
        const Entry entry = module.get();
        const std::string text = column->getText(entry).value_or("<pending>");
        EXPECT_TRUE(std::regex_match(text, std::regex(c.pattern))) << c.module << ": " << text;
        if (c.tooltip) {
            EXPECT_EQ(column->getToolTip(entry), std::optional<std::string>(c.tooltip)) << c.module;
        }
    }
}

}  // namespace
