// The attribute-override editor on the real game data: an item found by typing its name, one
// attribute overridden and set back in the grid, the overrides written to a file, cleared and
// read back; a file with a value that is not a number stops at its line.

#include "gui/attributeEditor.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "morvast/saveddata/override.h"
#include "service/overrideFile.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/propgrid/propgrid.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <fstream>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

class AttributeEditorWindow : public test::MainWindowFixture {
protected:
    AttributeEditorWindow() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        if (!IsSkipped()) {
            service::clearAllOverrides();
            if (auto* editor = AttributeEditor::liveInstance()) editor->Close(true);
            if (auto* errors = ErrorHandler::frame()) errors->Close(true);
            test::pumpFor(100ms);
        }
        MainWindowFixture::TearDown();
    }
};

// Global > Turn Overrides On: an override of the Rifter's speed reaches the shown fit only while
// overrides are on; the entry's label says what choosing it again does.
TEST_F(AttributeEditorWindow, OverrideToggleRecalculatesTheFitsAndRelabelsItsEntry) {
    service::clearAllOverrides();
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Override toggle test"));
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    auto fit = fits.getFit(fitID);
    ASSERT_TRUE(test::pumpUntil([&] { return fit->calculated(); }));
    const double speed = fit->ship()->getModifiedItemAttr("maxVelocity");
    const double base = morvast::db::getItem(587)->attributes().at("maxVelocity")->value;
    morvast::db::getItem(587)->setOverride(morvast::db::getAttributeInfo("maxVelocity"), base * 2);

    MainMenuBar* bar = frame->menuBar;
    ASSERT_TRUE(bar->IsEnabled(bar->toggleOverridesId));
    EXPECT_EQ(bar->GetLabel(bar->toggleOverridesId), "&Turn Overrides On");
    frame->ProcessCommand(bar->toggleOverridesId);
    EXPECT_TRUE(morvast::ModifiedAttributeDict::overrides_enabled.load());
    EXPECT_EQ(bar->GetLabel(bar->toggleOverridesId), "&Turn Overrides Off");
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), speed * 2)
        << "the skills' bonuses multiply the overridden base speed";

    frame->ProcessCommand(bar->toggleOverridesId);
    EXPECT_FALSE(morvast::ModifiedAttributeDict::overrides_enabled.load());
    EXPECT_EQ(bar->GetLabel(bar->toggleOverridesId), "&Turn Overrides On");
    EXPECT_DOUBLE_EQ(fit->ship()->getModifiedItemAttr("maxVelocity"), speed);
}

TEST_F(AttributeEditorWindow, OverrideSetBackExportedClearedAndReadBack) {
    service::clearAllOverrides();
    frame->ProcessCommand(frame->menuBar->attrEditorId);
    auto* editor = AttributeEditor::liveInstance();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_TRUE(editor->itemView->activeItems.empty()) << "no item has overrides";
    EXPECT_FALSE(editor->removeButton->IsEnabled());

    // The name typed into the search field; the search waits for a pause.
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    test::clickAt(test::centreOf(editor->searchBox));
    test::pumpFor(100ms);
    wxUIActionSimulator sim;
    sim.Text("Rifter");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& items = editor->itemView->activeItems;
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item->name == "Rifter"; });
    }, 10s));
    const auto& items = editor->itemView->activeItems;
    const long row = std::find_if(items.begin(), items.end(), [](const auto& item) { return item->name == "Rifter"; }) -
                     items.begin();
    test::clickAt(test::cellOnScreen(editor->itemView, row, 1));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->grid->item && editor->grid->item->name == "Rifter"; }));
    EXPECT_TRUE(editor->removeButton->IsEnabled());

    auto* speed = editor->grid->GetProperty("maxVelocity");
    ASSERT_TRUE(speed);
    const double base = morvast::db::getItem(587)->attributes().at("maxVelocity")->value;
    EXPECT_EQ(speed->GetValue().GetDouble(), base);
    EXPECT_FALSE(speed->HasFlag(wxPG_PROP_MODIFIED));
    EXPECT_TRUE(speed->GetHelpString().EndsWith(wxString::Format("Default Value: %0.3f", base)));

    // A value typed into the property's editor and Return, as a player edits it.
    auto typeValue = [&](wxPGProperty* property, const std::string& text) {
        editor->Raise();
        ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
        auto* grid = editor->grid;
        grid->EnsureVisible(property);
        test::pumpFor(50ms);
        const wxRect row = grid->GetPropertyRect(property, property);
        const wxPoint cell = grid->CalcScrolledPosition(wxPoint(grid->GetSplitterPosition() + 30, row.y + row.height / 2));
        for (int click = 0; click < 3 && !grid->GetEditorControl(); ++click) {
            test::clickAt(grid->ClientToScreen(cell));
            test::pumpUntil([&] { return grid->GetEditorControl() != nullptr; }, 1s);
        }
        ASSERT_TRUE(grid->GetEditorControl()) << "no editor opened on the property";
        ASSERT_EQ(grid->GetSelection(), property);
        // (The editor of the property stays open after an edit: a click into it gives it the keys.)
        if (!grid->GetEditorControl()->HasFocus()) test::clickAt(test::centreOf(grid->GetEditorControl()));
        ASSERT_TRUE(test::pumpUntil([&] { return grid->GetEditorControl()->HasFocus(); }));
        wxUIActionSimulator keys;
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(text.c_str());
        keys.Char(WXK_RETURN);
        test::pumpFor(200ms);
    };
    typeValue(speed, wxString::Format("%g", base + 100).utf8_string());
    ASSERT_TRUE(test::pumpUntil([&] { return service::collectOverrideRows().size() == 1u; })) << "the typed value was not taken";
    auto rows = service::collectOverrideRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].typeID, 587);
    EXPECT_EQ(rows[0].value, base + 100);
    EXPECT_TRUE(speed->HasFlag(wxPG_PROP_MODIFIED));
    // Back to the base value: the override goes and the bold mark with it.
    typeValue(speed, wxString::Format("%g", base).utf8_string());
    EXPECT_TRUE(test::pumpUntil([&] { return service::collectOverrideRows().empty(); }));
    EXPECT_FALSE(speed->HasFlag(wxPG_PROP_MODIFIED));
    typeValue(speed, "1234.5");
    ASSERT_TRUE(test::pumpUntil([&] { return service::collectOverrideRows().size() == 1u; }));

    // Written to a file, cleared, read back.
    test::TempDir dir;
    const auto path = dir / "altrix_overrides.csv";
    editor->exportTo(path);
    editor->clearAll();
    EXPECT_TRUE(service::collectOverrideRows().empty());
    EXPECT_FALSE(editor->grid->item);
    editor->importFrom(path);
    rows = service::collectOverrideRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, 1234.5);
    ASSERT_EQ(editor->itemView->activeItems.size(), 1u);
    EXPECT_EQ(editor->itemView->activeItems[0]->name, "Rifter");

    // "Remove Overides for Item" with the Rifter shown.
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    test::pumpFor(100ms);
    const wxPoint cell = test::cellOnScreen(editor->itemView, 0, 1);
    // The row is the current one of the list already: a double click opens it as a player would.
    wxUIActionSimulator pointer;
    pointer.MouseMove(cell);
    test::pumpFor(50ms);
    pointer.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->grid->item != nullptr; }))
        << editor->itemView->GetItemCount() << " rows, selected " << editor->itemView->getSelectedRows().size();
    test::clickAt(test::centreOf(editor->removeButton));
    ASSERT_TRUE(test::pumpUntil([&] { return editor->itemView->activeItems.empty(); }));
    EXPECT_FALSE(editor->grid->item);
    EXPECT_FALSE(editor->removeButton->IsEnabled());

    // A value that is not a number stops the import at its line; the row before it stays.
    const int speedID = morvast::db::getAttributeInfo(std::string_view("maxVelocity"))->ID;
    const int hpID = morvast::db::getAttributeInfo(std::string_view("hp"))->ID;
    std::ofstream(path, std::ios::binary) << "587," << speedID << ",500.0\r\n587," << hpID << ",nan\r\n";
    editor->importFrom(path);
    rows = service::collectOverrideRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value, 500);
    ASSERT_TRUE(ErrorHandler::frame());
    EXPECT_NE(ErrorHandler::frame()->text().find("Line 2: the value \"nan\" is not a finite number"), std::string::npos)
        << ErrorHandler::frame()->text();
}

}  // namespace
}  // namespace altrix::gui
