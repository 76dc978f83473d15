// The ship browser with thousands of fits of one hull in the saved data, on the real game data
// and the real window: the Rifter's fit list opened by the pointer (Frigate, then Rifter), a
// paste of one more Rifter fit by Ctrl+V, each waited for until the window answers the pointer
// again, and the rows of the long list taking the pointer and keys where they show: at the end
// of the list after the paste, at its top after Home, and on the rows below the view that Tab
// brings in. And the keys from a row clicked far down the list: Tab, Shift+Tab, Home, End, Page
// Up and Page Down move the focus from that row, Return and Space open the focused row's fit.
// And the keys after the row that has them is renamed (its pencil, a name, Return) or deleted
// (its cross, Yes): they stay with the renamed row, also once the list is sorted anew, and go to
// the next row after a deletion (the previous one at the end), from where the keys go on. And a
// short import list: a fit renamed from its row shows its saved name once another row's deletion
// lists it anew, and the deletion of its only row leaves the keys with the list, whose first row
// takes them when fits are listed again.
// (How fast the list is built is measured in bench/shipBrowserListBench.cpp.)
#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/utils/clipboard.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxCloser.h"
#include "tests/gui/rowButtons.h"
#include "tests/gui/rowFrame.h"
#include "tests/support/manyFits.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

constexpr int kRifter = 587;

class ShipBrowserManyFits : public test::MainWindowFixture {
protected:
    explicit ShipBrowserManyFits(int stored = 20'000) : MainWindowFixture(test::GameData::Real), kStored(stored) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        browser = frame->shipBrowser;
        ASSERT_NE(browser, nullptr);
        auto& fits = service::Fit::getInstance();
        before = static_cast<std::size_t>(fits.countFitsWithShip(kRifter));
        templateFit = fits.newFit(kRifter, std::string("Many Rifter 000000"));
        copies = test::copyStoredFit(templateFit, kStored - 1, "Many Rifter ");
        ASSERT_EQ(static_cast<std::size_t>(fits.countFitsWithShip(kRifter)), before + kStored);
    }
    void TearDown() override {
        // Only what the test stored is deleted: a test skipped without the real game data
        // stored nothing and leaves the fit service alone.
        if (!copies.empty()) test::deleteStoredFits(copies);
        for (int fitID : {templateFit, pasted})
            if (fitID) service::Fit::getInstance().deleteFit(fitID);
        MainWindowFixture::TearDown();
    }

    // The index of the first listed row whose information `wanted` picks.
    template <class Info, class Wanted>
    std::optional<std::size_t> rowWhere(Wanted wanted) const {
        const auto& infos = browser->rowInfos();
        for (std::size_t i = 0; i < infos.size(); ++i)
            if (auto* info = std::get_if<Info>(&infos[i]); info && wanted(*info)) return i;
        return std::nullopt;
    }
    std::optional<std::size_t> fitRowOf(int fitID) const {
        return rowWhere<FitRowInfo>([&](const FitRowInfo& row) { return row.fitID == fitID; });
    }
    std::size_t fitsListed() const {
        std::size_t n = 0;
        for (const RowInfo& row : browser->rowInfos()) n += std::holds_alternative<FitRowInfo>(row);
        return n;
    }
    // Where a player clicks a row: on its body, left of its buttons, from the rectangle the
    // toolkit gives its window.
    static wxPoint bodyOf(wxWindow* row) {
        const wxRect rect = row->GetScreenRect();
        return {rect.x + rect.width / 3, rect.y + rect.height / 2};
    }
    // The window answers the pointer: moved onto the row, the row shows itself hovered.
    bool answersOn(SFBrowserItem* row) {
        test::movePointerTo(bodyOf(row) + wxPoint(0, 3));
        test::movePointerTo(bodyOf(row));
        return test::pumpUntil([&] { return (row->GetState() & SB_ITEM_HIGHLIGHTED) != 0; }, test::kWaitLimit);
    }
    // Clicks a fit row by its rectangle on screen until its fit is the main window's active one.
    void openByPointer(std::size_t index) {
        // The scroll that brought the row in may still be placing it.
        test::pumpUntil([&] {
            const auto* window = browser->lpane->rowWindow(index);
            return window && browser->lpane->GetScreenRect().Contains(window->GetScreenRect());
        }, test::kWaitLimit);
        auto* row = dynamic_cast<FitItem*>(browser->lpane->rowWindow(index));
        ASSERT_NE(row, nullptr) << "row " << index << " has no window in view";
        const int fitID = row->fitID;
        EXPECT_TRUE(browser->lpane->GetScreenRect().Contains(row->GetScreenRect())) << "row " << index << " not in view";
        EXPECT_EQ(row->GetRect(), browser->lpane->rowRect(index));
        test::clickAt(bodyOf(row), [&] { return frame->getActiveFit() == fitID; }, "a click on row " + std::to_string(index));
    }

    // The keyboard focus put into the list (the pane hands it to a row), waited for.
    bool keysToTheList() {
        if (!test::activate(frame)) return false;
        browser->lpane->SetFocus();
        return test::pumpUntil([&] {
            wxWindow* focus = wxWindow::FindFocus();
            return focus && (focus == browser->lpane || browser->lpane->IsDescendant(focus));
        }, test::kWaitLimit);
    }

    const int kStored;
    ShipBrowser* browser = nullptr;
    std::size_t before = 0;
    int templateFit = 0;
    int pasted = 0;
    std::vector<int> copies;
    wxUIActionSimulator sim;
};

TEST_F(ShipBrowserManyFits, TwentyThousandFitsOfOneHullListAndTakeAPasteAtOnce) {
    ASSERT_EQ(browser->GetActiveStage(), 1);
    ASSERT_TRUE(test::activate(frame));

    // The Frigate group by the pointer, then the Rifter.
    const auto frigate = rowWhere<CategoryRowInfo>([](const CategoryRowInfo& row) { return row.name == "Frigate"; });
    ASSERT_TRUE(frigate);
    auto* frigates = dynamic_cast<CategoryItem*>(browser->lpane->ShowRow(*frigate));
    ASSERT_NE(frigates, nullptr);
    test::clickAt(bodyOf(frigates), [&] { return browser->GetActiveStage() == 2; }, "the click on Frigate");
    const auto rifterRow = [&] { return rowWhere<ShipRowInfo>([](const ShipRowInfo& row) { return row.name == "Rifter"; }); };
    ASSERT_TRUE(test::pumpUntil([&] { return rifterRow().has_value(); }, test::kWaitLimit)) << "the frigates never arrived";
    auto* rifter = dynamic_cast<ShipItem*>(browser->lpane->ShowRow(*rifterRow()));
    ASSERT_NE(rifter, nullptr);
    EXPECT_EQ(rifter->shipFits, static_cast<std::int64_t>(before + kStored));
    test::settle();

    test::movePointerTo(bodyOf(rifter));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 3 && fitsListed() == before + kStored; }, 600s))
        << "the Rifter's fits never listed";
    ASSERT_FALSE(browser->rows().empty());
    auto* top = dynamic_cast<FitItem*>(browser->rows().front());
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(answersOn(top)) << "the list never answered the pointer";
    // Only the rows in view have windows.
    EXPECT_LT(browser->rows().size(), 100u);

    // A fit renamed while its row is far out of view shows its new name once it comes into view.
    const std::size_t farRow = 15'000;
    ASSERT_EQ(browser->lpane->rowWindow(farRow), nullptr);
    const int farFit = std::get<FitRowInfo>(browser->rowInfos()[farRow]).fitID;
    service::Fit::getInstance().getFit(farFit)->name = "Many Rifter renamed far down";
    wxQueueEvent(frame, new FitEvent(FitRenamed(farFit)));
    ASSERT_TRUE(test::pumpUntil([&] {
        return std::get<FitRowInfo>(browser->rowInfos()[farRow]).fitName == "Many Rifter renamed far down";
    }, test::kWaitLimit)) << "the listed fit kept its old name";
    auto* farItem = dynamic_cast<FitItem*>(browser->lpane->ShowRow(farRow));
    ASSERT_NE(farItem, nullptr);
    EXPECT_EQ(farItem->fitID, farFit);
    EXPECT_EQ(farItem->fitName, "Many Rifter renamed far down");

    // One more Rifter fit pasted with Ctrl+V: stored, listed with the others and opened.
    ASSERT_TRUE(toClipboard("[Rifter, Many Rifter pasted]\nDamage Control I\n\n1MN Afterburner I\n\n200mm AutoCannon I\n"));
    ASSERT_TRUE(test::activate(frame));
    frame->fitMultiSwitch->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == frame->fitMultiSwitch || frame->fitMultiSwitch->IsDescendant(focus));
    }, test::kWaitLimit)) << "the tabs never took the keys";
    sim.Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto active = frame->getActiveFit();
        return active && *active != templateFit && fitRowOf(*active) && fitsListed() == before + kStored + 1;
    }, 600s)) << "the pasted fit never listed";
    pasted = *frame->getActiveFit();
    // The pasted fit's row is the active one, scrolled into view, after all the copies (its
    // name sorts after theirs).
    const auto pastedRow = fitRowOf(pasted);
    ASSERT_TRUE(pastedRow);
    EXPECT_GT(*pastedRow, *fitRowOf(copies.back()));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->lpane->rowWindow(*pastedRow) != nullptr; }, test::kWaitLimit));
    auto* pastedItem = dynamic_cast<FitItem*>(browser->lpane->rowWindow(*pastedRow));
    ASSERT_NE(pastedItem, nullptr);
    EXPECT_EQ(pastedItem->fitID, pasted);
    EXPECT_EQ(pastedItem->fitName, "Many Rifter pasted");
    EXPECT_TRUE(answersOn(pastedItem)) << "the list never answered the pointer after the paste";
    EXPECT_TRUE(pastedItem->GetState() & SB_ITEM_SELECTED);
    EXPECT_LT(browser->rows().size(), 100u);

    // Far down the list: the row above the pasted one, picked by its rectangle, opens.
    ASSERT_NO_FATAL_FAILURE(openByPointer(*pastedRow - 1));
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* row = dynamic_cast<FitItem*>(browser->lpane->rowWindow(*pastedRow - 1));
        return row && (row->GetState() & SB_ITEM_SELECTED);
    }, test::kWaitLimit)) << "the opened fit's row does not show it";

    // Home scrolls the list back to its top, where the first fit's row opens by the pointer.
    ASSERT_TRUE(keysToTheList());
    ASSERT_TRUE(test::pressKeyUntil(browser->lpane, WXK_HOME, wxMOD_NONE,
                                    [&] { return browser->lpane->rowWindow(0) != nullptr; }, "Home in the fit list"));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->lpane->rowWindow(*pastedRow) == nullptr; }, test::kWaitLimit))
        << "the last row kept its window out of view";
    const int first = std::get<FitRowInfo>(browser->rowInfos()[0]).fitID;
    ASSERT_NO_FATAL_FAILURE(openByPointer(0));
    EXPECT_EQ(frame->getActiveFit(), first);
    // Tab from the last row in view goes on row by row below the view, each row coming into
    // view with the focus; Return on a row opens its fit.
    // (A row that had the focus before Home keeps its window, out of view, until it lets go.)
    std::optional<std::size_t> lastInView;
    for (wxWindow* row : browser->rows())
        if (browser->lpane->GetScreenRect().Intersects(row->GetScreenRect())) lastInView = browser->lpane->indexOf(row);
    ASSERT_TRUE(lastInView);
    wxWindow* from = browser->lpane->rowWindow(*lastInView);
    from->SetFocus();
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == from; }, test::kWaitLimit)) << "the row never took the focus";
    auto focusedRow = [&]() -> std::optional<std::size_t> { return browser->lpane->indexOf(wxWindow::FindFocus()); };
    auto describeFocus = [&] {
        const auto at = focusedRow();
        return "the focus is on row " + (at ? std::to_string(*at) : std::string("none of the list"));
    };
    const std::size_t start = *lastInView;
    for (std::size_t step = 1; step <= 3; ++step) {
        ASSERT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_NONE, [&] { return focusedRow() == start + step; },
                                        "Tab onto row " + std::to_string(start + step), 1))
            << describeFocus();
        wxWindow* focused = browser->lpane->rowWindow(start + step);
        EXPECT_TRUE(browser->lpane->GetScreenRect().Contains(focused->GetScreenRect())) << "row " << start + step << " out of view";
    }
    const int nextFit = std::get<FitRowInfo>(browser->rowInfos()[start + 3]).fitID;
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_RETURN, wxMOD_NONE, [&] { return frame->getActiveFit() == nextFit; },
                                    "Return on the row"));

    // End scrolls to the end of the list, where the last row opens by the pointer.
    const std::size_t last = browser->rowInfos().size() - 1;
    ASSERT_TRUE(keysToTheList());
    ASSERT_TRUE(test::pressKeyUntil(browser->lpane, WXK_END, wxMOD_NONE,
                                    [&] { return browser->lpane->rowWindow(last) != nullptr; }, "End in the fit list"));
    ASSERT_NO_FATAL_FAILURE(openByPointer(last));
    EXPECT_EQ(frame->getActiveFit(), std::get<FitRowInfo>(browser->rowInfos()[last]).fitID);
}

// A few thousand fits: a list far longer than its view.
class ShipBrowserLongListKeys : public ShipBrowserManyFits {
protected:
    explicit ShipBrowserLongListKeys(int stored = 3'000) : ShipBrowserManyFits(stored) {}

    AXListPane* list() const { return browser->lpane; }
    int fitAt(std::size_t index) const { return std::get<FitRowInfo>(browser->rowInfos()[index]).fitID; }
    FitItem* fitRow(std::size_t index) const { return dynamic_cast<FitItem*>(list()->rowWindow(index)); }
    std::optional<std::size_t> focusedRow() const { return list()->indexOf(wxWindow::FindFocus()); }
    bool inView(std::size_t index) const {
        wxWindow* row = list()->rowWindow(index);
        return row && list()->GetScreenRect().Contains(row->GetScreenRect());
    }
    std::string describeFocus() const {
        const auto at = focusedRow();
        wxWindow* focus = wxWindow::FindFocus();
        return "the focus is on row " + (at ? std::to_string(*at) : std::string("none of the list")) + " (" +
               (focus ? wxString(focus->GetClassInfo()->GetClassName()).utf8_string() : std::string("no window")) +
               "), the open fit " + (frame->getActiveFit() ? std::to_string(*frame->getActiveFit()) : std::string("none"));
    }
    // The row has the keys, is in view and is drawn with the frame (looked at right of its
    // ship's picture).
    bool hasTheKeys(std::size_t index) const {
        FitItem* row = fitRow(index);
        return row && focusedRow() == index && inView(index) && row->focused() &&
               test::drawnFramed(row, row->GetClientSize().GetWidth() / 2);
    }

    // The Rifter's fits listed.
    void listTheFits() {
        ASSERT_TRUE(test::activate(frame));
        wxQueueEvent(browser, new Stage3Selected(kRifter));
        ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 3 && fitsListed() == before + kStored; },
                                    test::kWaitLimit))
            << "the Rifter's fits never listed";
    }
    // A row far down, brought into view as the scroll bar would, clicked on its body: its fit
    // opens and it takes the keys.
    void clickRow(std::size_t index) {
        list()->ShowRow(index);
        ASSERT_TRUE(test::pumpUntil([&] { return inView(index); }, test::kWaitLimit)) << "row " << index << " never came into view";
        FitItem* row = fitRow(index);
        ASSERT_NE(row, nullptr);
        const int fitID = fitAt(index);
        ASSERT_TRUE(test::clickAt(bodyOf(row), [&] { return frame->getActiveFit() == fitID && focusedRow() == index; },
                                  "a click on row " + std::to_string(index)))
            << describeFocus();
    }
    // A key pressed once with the window in front, until the row `focus` has the keys (and,
    // for `opens`, its fit is open).
    void press(const std::string& what, int key, int modifiers, std::size_t focus, bool opens = false) {
        const int fitID = fitAt(focus);
        if (opens) {
            ASSERT_NE(frame->getActiveFit(), fitID) << what << ": the fit is open already";
        }
        const bool pressed = test::pressKeyUntil(
            frame, key, modifiers, [&] { return hasTheKeys(focus) && (!opens || frame->getActiveFit() == fitID); }, what,
            1);
        ASSERT_TRUE(pressed) << describeFocus() << "; row " << focus << " holds fit " << fitID;
    }
    // The row's fit renamed as a player does: its pencil clicked, the name typed, Return; the
    // row has the keys afterwards, and the Return opened nothing.
    void renameRow(std::size_t index, const std::string& name) {
        FitItem* row = fitRow(index);
        ASSERT_NE(row, nullptr);
        const int fitID = row->fitID;
        const auto pencil = test::rowButtonOnScreen(row, row->renameBtn);
        ASSERT_TRUE(pencil) << "row " << index << " never drew its buttons";
        ASSERT_TRUE(test::clickAt(*pencil, [&] { return row->editorShown() && row->tcFitName->HasFocus(); },
                                  "a click on the pencil of row " + std::to_string(index)));
        ASSERT_TRUE(test::typeInto(row->tcFitName, name));
        const auto opened = frame->getActiveFit();
        ASSERT_TRUE(test::pressKeyUntil(
            frame, WXK_RETURN, wxMOD_NONE,
            [&] { return service::Fit::getInstance().getFit(fitID)->name == name && !row->editorShown(); },
            "Return in the name editor", 1));
        EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(index); }, test::kWaitLimit))
            << "the renamed row lost the keys: " << describeFocus();
        EXPECT_TRUE(test::pumpUntil([&] { return row->fitName == name; }, test::kWaitLimit))
            << "the row shows " << row->fitName;
        // The Return that closed the editor opens nothing.
        test::settle();
        EXPECT_EQ(frame->getActiveFit(), opened) << "the Return of the rename opened a fit";
    }
    // The row's fit deleted as a player does: its cross clicked, Yes (Return on the box).
    void deleteRow(std::size_t index) {
        FitItem* row = fitRow(index);
        ASSERT_NE(row, nullptr);
        const int fitID = row->fitID;
        const auto cross = test::rowButtonOnScreen(row, row->deleteBtn);
        ASSERT_TRUE(cross) << "row " << index << " never drew its buttons";
        test::MessageBoxCloser closer;
        ASSERT_TRUE(closer.nativeFound()) << "the toolkit's functions were not found";
        ASSERT_TRUE(test::clickAt(*cross, [&] { return closer.closed > 0; }, "a click on the cross of row " + std::to_string(index), 1));
        ASSERT_EQ(closer.seen, std::vector<std::string>{"Confirm Delete: Do you really want to delete this fit?"});
        ASSERT_TRUE(test::pumpUntil([&] { return !service::Fit::getInstance().getFit(fitID) && !fitRowOf(fitID); }, test::kWaitLimit))
            << "the fit of row " << index << " was not deleted, or is still listed";
    }
};

TEST_F(ShipBrowserLongListKeys, KeysGoOnFromTheRowClickedFarDown) {
    ASSERT_TRUE(test::activate(frame));
    wxQueueEvent(browser, new Stage3Selected(kRifter));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->GetActiveStage() == 3 && fitsListed() == before + kStored; }, test::kWaitLimit))
        << "the Rifter's fits never listed";
    AXListPane* list = browser->lpane;
    const std::size_t count = browser->rowInfos().size();
    auto fitAt = [&](std::size_t index) { return std::get<FitRowInfo>(browser->rowInfos()[index]).fitID; };
    auto focusedRow = [&] { return list->indexOf(wxWindow::FindFocus()); };
    auto inView = [&](std::size_t index) {
        wxWindow* row = list->rowWindow(index);
        return row && list->GetScreenRect().Contains(row->GetScreenRect());
    };
    auto describeFocus = [&] {
        const auto at = focusedRow();
        return "the focus is on row " + (at ? std::to_string(*at) : std::string("none of the list"));
    };

    // A row far down, brought into view as the scroll bar would, clicked by its rectangle: its
    // fit opens and the row takes the keys.
    const std::size_t clicked = 2'000;
    ASSERT_LT(clicked + 100, count);
    list->ShowRow(clicked);
    ASSERT_TRUE(test::pumpUntil([&] { return inView(clicked); }, test::kWaitLimit)) << "row " << clicked << " never came into view";
    auto* row = dynamic_cast<FitItem*>(list->rowWindow(clicked));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->fitID, fitAt(clicked));
    ASSERT_TRUE(test::clickAt(bodyOf(row), [&] { return frame->getActiveFit() == fitAt(clicked) && focusedRow() == clicked; },
                              "a click on row " + std::to_string(clicked)))
        << describeFocus();
    // Drawn as the focused row also once the pointer has left it (over the navigation bar); the
    // row above it (in view: the clicked row is the view's last) is not.
    ASSERT_TRUE(test::movePointerTo(test::centreOf(browser->navpanel)));
    EXPECT_TRUE(test::pumpUntil([&] {
        auto* focused = dynamic_cast<SFBrowserItem*>(list->rowWindow(clicked));
        auto* above = dynamic_cast<SFBrowserItem*>(list->rowWindow(clicked - 1));
        return focused && above && (focused->GetState() & SB_ITEM_HIGHLIGHTED) && !(above->GetState() & SB_ITEM_HIGHLIGHTED);
    }, test::kWaitLimit)) << "the focused row is not drawn so once the pointer left it";

    // One page: the rows the view holds in full.
    const std::size_t page = static_cast<std::size_t>(list->GetClientSize().GetHeight() / FitItem::kHeight);
    ASSERT_GT(page, 1u);
    struct Press {
        const char* what;
        int key;
        int modifiers;
        std::size_t focus;  // the row that has the focus afterwards
        bool opens;         // the key opens that row's fit
    };
    const Press presses[] = {
        {"Tab goes to the row below the clicked one", WXK_TAB, wxMOD_NONE, clicked + 1, false},
        {"Tab again", WXK_TAB, wxMOD_NONE, clicked + 2, false},
        {"Shift+Tab goes back a row", WXK_TAB, wxMOD_SHIFT, clicked + 1, false},
        {"Return opens the focused row's fit", WXK_RETURN, wxMOD_NONE, clicked + 1, true},
        {"Page Down moves the focus a page down", WXK_PAGEDOWN, wxMOD_NONE, clicked + 1 + page, false},
        {"Space opens the focused row's fit", WXK_SPACE, wxMOD_NONE, clicked + 1 + page, true},
        {"Page Up moves it a page back up", WXK_PAGEUP, wxMOD_NONE, clicked + 1, false},
        {"Return opens that row's fit", WXK_RETURN, wxMOD_NONE, clicked + 1, true},
        {"Home goes to the first row", WXK_HOME, wxMOD_NONE, 0, false},
        {"Return opens the first fit", WXK_RETURN, wxMOD_NONE, 0, true},
        {"Page Up on the first row stays there", WXK_PAGEUP, wxMOD_NONE, 0, false},
        {"End goes to the last row", WXK_END, wxMOD_NONE, count - 1, false},
        {"Space opens the last fit", WXK_SPACE, wxMOD_NONE, count - 1, true},
        {"Shift+Tab goes to the row above the last", WXK_TAB, wxMOD_SHIFT, count - 2, false},
        {"Return opens it", WXK_RETURN, wxMOD_NONE, count - 2, true},
    };
    for (const Press& press : presses) {
        const auto activeBefore = frame->getActiveFit();
        if (press.opens) {
            ASSERT_NE(activeBefore, fitAt(press.focus)) << press.what << ": the fit is open already";
        }
        // The key is pressed once (a second Tab would go on a row) and waited for.
        const bool pressed = test::pressKeyUntil(
            frame, press.key, press.modifiers,
            [&] {
                return focusedRow() == press.focus && inView(press.focus) &&
                       (!press.opens || frame->getActiveFit() == fitAt(press.focus));
            },
            press.what, 1);
        ASSERT_TRUE(pressed) << describeFocus() << "; the open fit is "
                             << (frame->getActiveFit() ? std::to_string(*frame->getActiveFit()) : std::string("none"))
                             << ", row " << press.focus << " holds " << fitAt(press.focus);
        if (!press.opens) {
            test::settle();
            EXPECT_EQ(frame->getActiveFit(), activeBefore) << press.what << ": moving the focus opened a fit";
        }
        auto* focused = dynamic_cast<SFBrowserItem*>(list->rowWindow(press.focus));
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(focused->GetState() & SB_ITEM_HIGHLIGHTED) << press.what << ": the focused row is not drawn so";
    }
    // Only the rows in view (and none that let go of the focus) have windows.
    EXPECT_TRUE(test::pumpUntil([&] { return list->rows().size() < 40; }, test::kWaitLimit)) << list->rows().size() << " row windows";
}

TEST_F(ShipBrowserLongListKeys, TheRenamedRowKeepsTheKeys) {
    ASSERT_NO_FATAL_FAILURE(listTheFits());
    const std::size_t clicked = 2'000, renamed = clicked + 1;
    ASSERT_LT(renamed + 100, browser->rowInfos().size());
    ASSERT_NO_FATAL_FAILURE(clickRow(clicked));
    ASSERT_NO_FATAL_FAILURE(press("Tab onto the row below the clicked one", WXK_TAB, wxMOD_NONE, renamed));
    const int fitID = fitAt(renamed);

    // A new name that keeps the row where it is.
    ASSERT_NO_FATAL_FAILURE(renameRow(renamed, std::get<FitRowInfo>(browser->rowInfos()[renamed]).fitName + " renamed"));
    ASSERT_EQ(fitAt(renamed), fitID);
    ASSERT_NO_FATAL_FAILURE(press("Tab from the renamed row", WXK_TAB, wxMOD_NONE, renamed + 1));
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab back onto it", WXK_TAB, wxMOD_SHIFT, renamed));
    ASSERT_NO_FATAL_FAILURE(press("Return opens the renamed fit", WXK_RETURN, wxMOD_NONE, renamed, true));

    // A new name that sorts the fit near the top: the row stays in its place until the list is
    // listed anew (here by a paste of one more Rifter fit with Ctrl+V while the row has the
    // keys), and then keeps the keys at its new place.
    ASSERT_NO_FATAL_FAILURE(renameRow(renamed, "Many Rifter 000000 sorted first"));
    ASSERT_EQ(fitAt(renamed), fitID);
    ASSERT_TRUE(toClipboard("[Rifter, Many Rifter pasted]\nDamage Control I\n"));
    ASSERT_TRUE(test::pressKeyUntil(frame, 'v', wxMOD_CONTROL, [&] {
        const auto active = frame->getActiveFit();
        return active && *active != fitID && fitsListed() == before + kStored + 1;
    }, "Ctrl+V with the keys on the renamed row", 1));
    pasted = *frame->getActiveFit();
    const auto moved = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < browser->rowInfos().size(); ++i)
            if (fitAt(i) == fitID) return i;
        return std::nullopt;
    }();
    ASSERT_TRUE(moved);
    ASSERT_LT(*moved, 10u) << "the list was not sorted anew";
    EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(*moved); }, test::kWaitLimit))
        << "the renamed row lost the keys when the list was sorted anew: " << describeFocus();
    ASSERT_NO_FATAL_FAILURE(press("Tab from the renamed row at its new place", WXK_TAB, wxMOD_NONE, *moved + 1));
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab back onto it", WXK_TAB, wxMOD_SHIFT, *moved));
    // (The renamed fit is open in the first tab, the pasted one in a tab of its own: opening it
    // switches back to its tab, whose view takes the keys.)
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_RETURN, wxMOD_NONE, [&] { return frame->getActiveFit() == fitID; },
                                    "Return opens it", 1))
        << describeFocus();
}

TEST_F(ShipBrowserLongListKeys, TheNextRowTakesTheKeysOfADeletedOne) {
    ASSERT_NO_FATAL_FAILURE(listTheFits());
    const std::size_t clicked = 2'000, deletedRow = clicked + 1;
    ASSERT_NO_FATAL_FAILURE(clickRow(clicked));
    ASSERT_NO_FATAL_FAILURE(press("Tab onto the row below the clicked one", WXK_TAB, wxMOD_NONE, deletedRow));
    const int next = fitAt(deletedRow + 1);

    // Deleted in the middle of the list: the next row takes the keys, in its new place.
    ASSERT_NO_FATAL_FAILURE(deleteRow(deletedRow));
    ASSERT_EQ(fitAt(deletedRow), next);
    EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(deletedRow); }, test::kWaitLimit))
        << "the next row never took the keys: " << describeFocus();
    ASSERT_NO_FATAL_FAILURE(press("Tab from the row that took the keys", WXK_TAB, wxMOD_NONE, deletedRow + 1));
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab back onto it", WXK_TAB, wxMOD_SHIFT, deletedRow));
    ASSERT_NO_FATAL_FAILURE(press("Return opens its fit", WXK_RETURN, wxMOD_NONE, deletedRow, true));
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab onto the clicked row", WXK_TAB, wxMOD_SHIFT, clicked));

    // Deleted at the end of the list: the row above it takes the keys.
    const std::size_t last = browser->rowInfos().size() - 1;
    ASSERT_NO_FATAL_FAILURE(press("End goes to the last row", WXK_END, wxMOD_NONE, last));
    const int above = fitAt(last - 1);
    ASSERT_NO_FATAL_FAILURE(deleteRow(last));
    ASSERT_EQ(browser->rowInfos().size(), last);
    ASSERT_EQ(fitAt(last - 1), above);
    EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(last - 1); }, test::kWaitLimit))
        << "the row above the deleted last one never took the keys: " << describeFocus();
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab from the new last row", WXK_TAB, wxMOD_SHIFT, last - 2));
    ASSERT_NO_FATAL_FAILURE(press("Tab back onto it", WXK_TAB, wxMOD_NONE, last - 1));
    ASSERT_NO_FATAL_FAILURE(press("Return opens its fit", WXK_RETURN, wxMOD_NONE, last - 1, true));
}

// Three fits, listed as an import lists them.
class ShipBrowserImportListKeys : public ShipBrowserLongListKeys {
protected:
    ShipBrowserImportListKeys() : ShipBrowserLongListKeys(3) {}

    // The fits listed as the browser lists imported ones, in this order, each row in view.
    void listImported(const std::vector<int>& fitIDs) {
        const auto recent = service::Fit::getInstance().getRecentFits();
        auto list = std::make_shared<FitList>();
        for (int fitID : fitIDs) {
            auto entry = std::find_if(recent.begin(), recent.end(),
                                      [&](const service::RecentFitEntry& e) { return e.fitID == fitID; });
            ASSERT_NE(entry, recent.end()) << "fit " << fitID << " is not among the recent fits";
            list->push_back(*entry);
        }
        ASSERT_TRUE(test::activate(frame));
        wxQueueEvent(browser, new ImportSelected(list, true));
        ASSERT_TRUE(test::pumpUntil([&] {
            if (browser->GetActiveStage() != 5 || browser->rowInfos().size() != fitIDs.size()) return false;
            for (std::size_t i = 0; i < fitIDs.size(); ++i)
                if (fitAt(i) != fitIDs[i] || !inView(i)) return false;
            return true;
        }, test::kWaitLimit)) << "the imported fits were never listed";
    }
    std::string listedName(std::size_t index) const { return std::get<FitRowInfo>(browser->rowInfos()[index]).fitName; }
};

TEST_F(ShipBrowserImportListKeys, ARenamedFitShowsItsSavedNameAfterAnotherRowIsDeleted) {
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(listImported({templateFit, copies[0], copies[1]}));
    ASSERT_NO_FATAL_FAILURE(clickRow(0));
    const std::string name = "Renamed in the import list";
    ASSERT_NO_FATAL_FAILURE(renameRow(0, name));

    // The last row deleted: the list is listed anew, the renamed fit as the saved data names it.
    ASSERT_NO_FATAL_FAILURE(deleteRow(2));
    ASSERT_EQ(browser->rowInfos().size(), 2u);
    ASSERT_EQ(fitAt(0), templateFit);
    EXPECT_EQ(service::Fit::getInstance().getFit(templateFit)->name, name);
    EXPECT_EQ(listedName(0), name);
    EXPECT_TRUE(test::pumpUntil([&] { return fitRow(0) && fitRow(0)->fitName == name; }, test::kWaitLimit))
        << "the renamed row shows " << (fitRow(0) ? fitRow(0)->fitName : std::string("nothing"));
    // The row above the deleted one has the keys, and they go on from it.
    EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(1); }, test::kWaitLimit)) << describeFocus();
    ASSERT_NO_FATAL_FAILURE(press("Shift+Tab onto the renamed row", WXK_TAB, wxMOD_SHIFT, 0));

    // Listed anew once more (the middle row deleted), the name stays the saved one.
    ASSERT_NO_FATAL_FAILURE(deleteRow(1));
    ASSERT_EQ(browser->rowInfos().size(), 1u);
    EXPECT_EQ(listedName(0), name);
    EXPECT_TRUE(test::pumpUntil([&] { return fitRow(0) && fitRow(0)->fitName == name; }, test::kWaitLimit));
}

// Where the keys go after the only row goes: they stay with the list (not with the search field,
// where a key typed would start a search, nor lost to the window), so that Tab and Shift+Tab go
// on from the browser and the next fits listed take them at their first row.
TEST_F(ShipBrowserImportListKeys, TheListKeepsTheKeysWhenItsOnlyRowIsDeleted) {
    ASSERT_EQ(copies.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(listImported({copies[0]}));
    ASSERT_NO_FATAL_FAILURE(clickRow(0));
    ASSERT_NO_FATAL_FAILURE(deleteRow(0));
    ASSERT_TRUE(browser->rowInfos().empty());
    ASSERT_TRUE(test::pumpUntil([&] { return wxWindow::FindFocus() == list(); }, test::kWaitLimit))
        << "the empty list does not have the keys: " << describeFocus();
    // Shift+Tab leaves it for the window's field before it, and Tab from there comes back.
    wxWindow* before = nullptr;
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_SHIFT, [&] {
        before = wxWindow::FindFocus();
        return before && before != list() && wxGetTopLevelParent(before) == frame;
    }, "Shift+Tab from the empty list", 1));
    ASSERT_TRUE(test::pressKeyUntil(frame, WXK_TAB, wxMOD_NONE, [&] { return wxWindow::FindFocus() == list(); },
                                    "Tab back into the empty list", 1))
        << describeFocus();

    // Fits listed again (as the next import lists them): the first row takes the keys, and the
    // keys go on from it.
    ASSERT_NO_FATAL_FAILURE(listImported({templateFit, copies[1]}));
    EXPECT_TRUE(test::pumpUntil([&] { return hasTheKeys(0); }, test::kWaitLimit))
        << "the first row never took the keys: " << describeFocus();
    ASSERT_NO_FATAL_FAILURE(press("Tab onto the second row", WXK_TAB, wxMOD_NONE, 1));
    ASSERT_NO_FATAL_FAILURE(press("Return opens its fit", WXK_RETURN, wxMOD_NONE, 1, true));
}

}  // namespace
