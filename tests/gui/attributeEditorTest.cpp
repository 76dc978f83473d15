// The attribute-override editor on the real game data: an item found by typing its name, one
// attribute overridden and set back in the grid, the overrides written to a file, cleared and
// read back; a file with a value that is not a number stops at its line. The File menu's own
// dialogs (the toolkit's file choosers and the Clear All question) answered with the pointer
// and the keys.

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
#include "service/market.h"
#include "morvast/saveddata/override.h"
#include "service/overrideFile.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/nativeToolkit.h"
#include "gui/serviceBridge.h"
#include "service/uiBridge.h"
#include "tests/gui/toolkitLog.h"
#include "tests/support/tempDir.h"
#include "utils/text.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/propgrid/propgrid.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <mutex>
#include <vector>
#include <wx/dcclient.h>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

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
            test::settle();
        }
        MainWindowFixture::TearDown();
    }

    // The editor opened from the main window's menu, with no overrides, laid out; none when it
    // did not open.
    AttributeEditor* openEditor() {
        service::clearAllOverrides();
        frame->ProcessCommand(frame->menuBar->attrEditorId);
        auto* editor = AttributeEditor::liveInstance();
        if (!editor || !test::awaitLaidOut(editor->grid)) {
            ADD_FAILURE() << "the Attribute Editor did not open";
            return nullptr;
        }
        return editor;
    }

    // The Rifter searched for with keys typed into the editor's search field and chosen with a
    // click on its row: whether the grid then shows it.
    static bool chooseRifter(AttributeEditor* editor) {
        if (!test::activate(editor)) return false;
        test::clickAt(test::centreOf(editor->searchBox), [&] { return editor->searchBox->EditBox->HasFocus(); },
                      "the click did not put the keys into the search field");
        if (!test::typeInto(editor->searchBox->EditBox, "Rifter")) return false;
        auto isRifter = [](const auto& item) { return item->name == "Rifter"; };
        if (!test::pumpUntil([&] { return std::ranges::any_of(editor->itemView->activeItems, isRifter); })) {
            ADD_FAILURE() << "the search did not list the Rifter";
            return false;
        }
        test::settle();
        const auto& items = editor->itemView->activeItems;
        const long row = std::ranges::find_if(items, isRifter) - items.begin();
        AttributeGrid* grid = editor->grid;
        return test::clickAt(test::cellOnScreen(editor->itemView, row, 1),
                             [&] { return grid->item && grid->item->name == "Rifter"; }, "a click on the Rifter's row");
    }
};

// The program's interface bridge, except that the calls the workers hand to the window's loop
// (a search's answer among them) are held until `release`.
class HeldCalls : public WxUiBridge {
public:
    void callAfter(std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        if (!holding_) {
            WxUiBridge::callAfter(counted(std::move(call)));
            return;
        }
        held_.push_back(std::move(call));
    }
    std::size_t heldCount() {
        std::lock_guard lock(mutex_);
        return held_.size();
    }
    // Hands what was held to the window's loop in its order; later calls pass at once.
    void release() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        for (auto& call : held_) WxUiBridge::callAfter(counted(std::move(call)));
        held_.clear();
    }
    // How many released calls have run (on the window's thread).
    int ran = 0;

private:
    std::function<void()> counted(std::function<void()> call) {
        return [this, call = std::move(call)] {
            call();
            ++ran;
        };
    }
    std::mutex mutex_;
    bool holding_ = true;
    std::vector<std::function<void()>> held_;
};

// The toolkit's file choosers and message boxes are native dialogs: their windows and buttons
// are reached through the native toolkit's functions, already loaded in this process, looked up
// by name (the test program is not built against the native toolkit's headers).
class NativeDialogs {
public:
    static constexpr int responseCancel = -6, responseYes = -8, responseNo = -9;

    NativeDialogs() {
        test::native::load(mapped_, "gtk_widget_get_mapped");
        test::native::load(isActive_, "gtk_window_is_active");
        test::native::load(present_, "gtk_window_present");
        test::native::load(title_, "gtk_window_get_title");
        test::native::load(respond_, "gtk_dialog_response");
        test::native::load(buttonFor_, "gtk_dialog_get_widget_for_response");
        test::native::load(allocation_, "gtk_widget_get_allocation");
        test::native::load(gdkWindow_, "gtk_widget_get_window");
        test::native::load(origin_, "gdk_window_get_origin");
        test::native::load(objectGet_, "g_object_get");
        test::native::load(free_, "g_free");
        test::native::load(currentName_, "gtk_file_chooser_get_current_name");
        test::native::load(filter_, "gtk_file_chooser_get_filter");
        test::native::load(filterName_, "gtk_file_filter_get_name");
        test::native::load(listToplevels_, "gtk_window_list_toplevels");
        test::native::load(freeList_, "g_list_free");
        test::native::load(dialogType_, "gtk_dialog_get_type");
        test::native::load(isA_, "g_type_check_instance_is_a");
        test::native::load(visible_, "gtk_widget_get_visible");
        test::native::load(focus_, "gtk_window_get_focus");
        test::native::load(entryType_, "gtk_entry_get_type");
        test::native::load(entryText_, "gtk_entry_get_text");
    }
    bool available() const {
        return mapped_ && isActive_ && present_ && title_ && respond_ && buttonFor_ && allocation_ && gdkWindow_ &&
               origin_ && objectGet_ && free_ && currentName_ && filter_ && filterName_ && listToplevels_ && freeList_ &&
               dialogType_ && isA_ && visible_ && focus_ && entryType_ && entryText_;
    }
    bool mapped(void* widget) const { return mapped_(widget); }
    bool active(void* window) const { return isActive_(window); }
    void present(void* window) const { present_(window); }
    void respond(void* dialog, int response) const { respond_(dialog, response); }
    // Cancels every dialog shown, the toolkit's own questions inside a dialog included.
    void cancelAll() const {
        std::vector<void*> shown;
        List* all = listToplevels_();
        for (List* at = all; at; at = at->next)
            if (isA_(at->data, dialogType_()) && visible_(at->data)) shown.push_back(at->data);
        freeList_(all);
        for (void* dialog : shown) respond_(dialog, responseCancel);
    }
    std::string title(void* window) const { return test::native::text(title_(window)); }
    // The main text of a message box.
    std::string message(void* box) const {
        char* value = nullptr;
        objectGet_(box, "text", &value, nullptr);
        std::string out = test::native::text(value);
        free_(value);
        return out;
    }
    // The file name a file chooser offers, and the name of its chosen filter.
    std::string currentName(void* chooser) const {
        char* value = currentName_(chooser);
        std::string out = test::native::text(value);
        free_(value);
        return out;
    }
    std::string filterName(void* chooser) const {
        void* filter = filter_(chooser);
        return filter ? test::native::text(filterName_(filter)) : std::string();
    }
    // The text of the field that has the keys in the window (a file chooser's name or location
    // field), or nothing when the keys are not in a text field.
    std::optional<std::string> focusedFieldText(void* window) const {
        void* focused = focus_(window);
        if (!focused || !isA_(focused, entryType_())) return std::nullopt;
        return test::native::text(entryText_(focused));
    }
    // The middle of the dialog's button for the response on the screen, from the rectangle the
    // toolkit gave the button.
    std::optional<wxPoint> buttonCentre(void* dialog, int response) const {
        void* button = buttonFor_(dialog, response);
        if (!button || !mapped_(button)) return std::nullopt;
        Rect rect;
        allocation_(button, &rect);
        int x = 0, y = 0;
        origin_(gdkWindow_(button), &x, &y);
        return wxPoint(x + rect.x + rect.width / 2, y + rect.y + rect.height / 2);
    }

private:
    struct Rect {
        int x, y, width, height;
    };
    using List = test::native::List;
    int (*mapped_)(void*) = nullptr;
    int (*isActive_)(void*) = nullptr;
    void (*present_)(void*) = nullptr;
    const char* (*title_)(void*) = nullptr;
    void (*respond_)(void*, int) = nullptr;
    void* (*buttonFor_)(void*, int) = nullptr;
    void (*allocation_)(void*, Rect*) = nullptr;
    void* (*gdkWindow_)(void*) = nullptr;
    void (*origin_)(void*, int*, int*) = nullptr;
    void (*objectGet_)(void*, const char*, ...) = nullptr;
    void (*free_)(void*) = nullptr;
    char* (*currentName_)(void*) = nullptr;
    void* (*filter_)(void*) = nullptr;
    const char* (*filterName_)(void*) = nullptr;
    List* (*listToplevels_)() = nullptr;
    void (*freeList_)(List*) = nullptr;
    unsigned long (*dialogType_)() = nullptr;
    int (*isA_)(void*, unsigned long) = nullptr;
    int (*visible_)(void*) = nullptr;
    void* (*focus_)(void*) = nullptr;
    unsigned long (*entryType_)() = nullptr;
    const char* (*entryText_)(void*) = nullptr;
};

// Plays the player at the native dialog the program shows now: the steps in order from a timer
// that runs inside the dialog's own loop, one a tick while the dialog is mapped and has the
// keyboard (without a window manager under Xvfb nothing gives it the keyboard: it is presented
// as a player's desktop would). The dialogs are known from the toolkit's modal-dialog hook; a
// step answers whether it was taken. After `patience` ticks the dialog is cancelled, so that
// nothing hangs.
class NativeHand : public wxModalDialogHook {
public:
    using Step = std::function<bool(void* widget)>;
    NativeHand(const NativeDialogs& native, std::vector<Step> steps, int patience = 60)
        : native_(native), steps_(std::move(steps)), patience_(patience) {
        Register();
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { tick(); });
        timer_.Start(200);
    }
    ~NativeHand() override {
        timer_.Stop();
        Unregister();
    }
    int Enter(wxDialog* dialog) override {
        open_.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        if (auto at = std::find(open_.rbegin(), open_.rend(), dialog); at != open_.rend()) {
            open_.erase(std::next(at).base());
            ++ended;
        }
    }
    bool finished() const { return next_ >= steps_.size(); }
    bool gaveUp = false;
    int ended = 0;  // the dialogs that have closed

private:
    void tick() {
        if (open_.empty()) return;
        void* widget = open_.back()->GetHandle();
        if (!widget || !native_.mapped(widget)) return;
        if (++ticks_ > patience_) {
            // (Every tick until the dialog has gone: a question of the toolkit's own may stand
            // in front of it.)
            gaveUp = true;
            native_.cancelAll();
            return;
        }
        if (finished()) return;
        if (!native_.active(widget)) {
            native_.present(widget);
            return;
        }
        if (steps_[next_](widget)) ++next_;
    }
    const NativeDialogs& native_;
    std::vector<Step> steps_;
    int patience_;
    std::vector<wxDialog*> open_;
    std::size_t next_ = 0;
    int ticks_ = 0;
    wxTimer timer_;
};

// A player who puts a path into a file chooser and confirms it, as the one step of a NativeHand:
// the keys brought into the chooser's location field (Ctrl+L, which an open chooser needs to
// show the field at all), all selected and the path typed; typed again when the field, once it
// has stopped changing, does not hold it; Return pressed once it does, and again while the
// chooser stays open. `look` checks the chooser once, before the first key. The step never
// answers that it is done: the chooser closing (NativeHand::ended) ends it.
class ChooserTyping {
public:
    ChooserTyping(const NativeDialogs& native, std::string path, std::function<void(void*)> look)
        : native_(native), path_(std::move(path)), look_(std::move(look)) {}
    NativeHand::Step step() {
        return [this](void* chooser) { return tick(chooser); };
    }
    bool returned = false;  // Return was pressed with the path in the field

private:
    bool tick(void* chooser) {
        if (!looked_) {
            look_(chooser);
            looked_ = true;
        }
        if (wait_ > 0) {
            --wait_;
            return false;
        }
        const auto field = native_.focusedFieldText(chooser);
        if (!field) {
            // (Ctrl+L on a field that has the keys would hide it: pressed only while none has.)
            keys_.Char('l', wxMOD_CONTROL);
            wait_ = 5;
            return false;
        }
        if (*field == path_) {
            keys_.Char(WXK_RETURN);
            returned = true;
            wait_ = 10;
            return false;
        }
        steady_ = typed_ && *field == last_ ? steady_ + 1 : 0;
        last_ = *field;
        // Typed again only once the keys typed before have all arrived.
        if (!typed_ || steady_ >= 3) {
            keys_.Char('a', wxMOD_CONTROL);
            keys_.Text(path_.c_str());
            typed_ = true;
            steady_ = 0;
            wait_ = 2;
        }
        return false;
    }

    const NativeDialogs& native_;
    std::string path_;
    std::function<void(void*)> look_;
    wxUIActionSimulator keys_;
    bool looked_ = false;
    bool typed_ = false;
    int wait_ = 0;    // ticks before the next look at the field
    int steady_ = 0;  // ticks the field has shown the same text
    std::string last_;
};

// The items the editor's search finds for the text, asked of the market's search as the editor
// asks it (while no search of the editor waits: the search keeps only the last request).
std::set<int> foundBy(const std::string& text) {
    std::optional<std::vector<int>> ids;
    service::Market::getInstance().searchItems(text, [&](const std::vector<int>& found) { ids = found; },
                                               std::string("everything"));
    EXPECT_TRUE(test::pumpUntil([&] { return ids.has_value(); })) << "the search for \"" << text << "\" never answered";
    std::set<int> out;
    if (ids)
        for (const auto& item : service::Market::getInstance().getItems(*ids)) out.insert(item->ID);
    return out;
}

// The items the editor lists.
std::set<int> listedIn(const AttributeEditor& editor) {
    std::set<int> out;
    for (const auto& item : editor.itemView->activeItems) out.insert(item->ID);
    return out;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A value typed into the property's editor and Return, as a player edits it; the caller waits
// for what it does.
void typeValue(AttributeEditor* editor, wxPGProperty* property, const std::string& text) {
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    auto* grid = editor->grid;
    grid->EnsureVisible(property);
    test::settle();
    const wxRect row = grid->GetPropertyRect(property, property);
    const wxPoint cell = grid->CalcScrolledPosition(wxPoint(grid->GetSplitterPosition() + 30, row.y + row.height / 2));
    // (The editor of the row edited before stays open: the click moves it to this row.)
    auto editing = [&] { return grid->GetSelection() == property && grid->GetEditorControl() != nullptr; };
    for (int click = 0; click < 3 && !editing(); ++click) {
        test::clickAt(grid->ClientToScreen(cell));
        test::pumpUntil(editing, test::tryWait(click, 3));
    }
    ASSERT_TRUE(grid->GetEditorControl()) << "no editor opened on the property";
    ASSERT_EQ(grid->GetSelection(), property);
    // (The editor of the property stays open after an edit: a click into it gives it the keys.)
    if (!grid->GetEditorControl()->HasFocus()) test::clickAt(test::centreOf(grid->GetEditorControl()));
    ASSERT_TRUE(test::pumpUntil([&] { return grid->GetEditorControl()->HasFocus(); }));
    auto* field = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_TRUE(field) << "the property's editor is no text field";
    // Typed until the field holds the text, then Return.
    ASSERT_TRUE(test::typeInto(field, text));
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    test::settle();
}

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
    const std::set<int> rifterFinds = foundBy("Rifter");
    frame->ProcessCommand(frame->menuBar->attrEditorId);
    auto* editor = AttributeEditor::liveInstance();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_TRUE(editor->itemView->activeItems.empty()) << "no item has overrides";
    EXPECT_FALSE(editor->removeButton->IsEnabled());

    // The name typed into the search field; the search waits for a pause.
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    test::clickAt(test::centreOf(editor->searchBox), [&] { return editor->searchBox->EditBox->HasFocus(); },
                  "the click did not put the keys into the search field");
    wxUIActionSimulator sim;
    sim.Text("Rifter");
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& items = editor->itemView->activeItems;
        return std::any_of(items.begin(), items.end(), [](const auto& item) { return item->name == "Rifter"; });
    }));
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

    typeValue(editor, speed, wxString::Format("%g", base + 100).utf8_string());
    ASSERT_TRUE(test::pumpUntil([&] { return service::collectOverrideRows().size() == 1u; })) << "the typed value was not taken";
    auto rows = service::collectOverrideRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].typeID, 587);
    EXPECT_EQ(rows[0].value, base + 100);
    EXPECT_TRUE(speed->HasFlag(wxPG_PROP_MODIFIED));
    // Back to the base value: the override goes and the bold mark with it.
    typeValue(editor, speed, wxString::Format("%g", base).utf8_string());
    EXPECT_TRUE(test::pumpUntil([&] { return service::collectOverrideRows().empty(); }));
    EXPECT_FALSE(speed->HasFlag(wxPG_PROP_MODIFIED));
    typeValue(editor, speed, "1234.5");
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

    // "Remove Overrides for Item" with the Rifter shown.
    editor->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsActive(); }));
    test::settle();
    const wxPoint cell = test::cellOnScreen(editor->itemView, 0, 1);
    // The row is the current one of the list already: a double click opens it as a player would.
    wxUIActionSimulator pointer;
    test::movePointerTo(cell);
    pointer.MouseDblClick();
    ASSERT_TRUE(test::pumpUntil([&] { return editor->grid->item != nullptr; }))
        << editor->itemView->GetItemCount() << " rows, selected " << editor->itemView->getSelectedRows().size();
    EXPECT_EQ(editor->removeButton->GetLabel().utf8_string(), "Remove Overrides for Item");
    test::clickAt(test::centreOf(editor->removeButton));
    // "Rifter" is still in the search box: the list shows what it finds.
    ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == rifterFinds; }));
    EXPECT_TRUE(service::collectOverrideRows().empty());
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

// "Remove Overrides for Item" leaves the list on what the search box asks for: the items its
// text finds, or, with nothing typed, the items that still have overrides. The grid empties,
// and the help of the grid row the pointer rested on goes with it.
TEST_F(AttributeEditorWindow, RemovedOverridesLeaveTheListOnItsSearch) {
    service::clearAllOverrides();
    auto rifter = morvast::db::getItem(587);
    auto cannon = morvast::db::getItem(13777);
    ASSERT_TRUE(rifter && cannon);
    const std::set<int> rifterFinds = foundBy("Rifter");
    ASSERT_TRUE(rifterFinds.contains(rifter->ID));
    ASSERT_FALSE(rifterFinds.contains(cannon->ID));
    struct Case {
        const char* typed;
        std::set<int> listedBefore, listedAfter;
    };
    const Case cases[] = {
        {"Rifter", rifterFinds, rifterFinds},
        {"", {rifter->ID, cannon->ID}, {cannon->ID}},
    };

    frame->ProcessCommand(frame->menuBar->attrEditorId);
    auto* editor = AttributeEditor::liveInstance();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    AttributeGrid* grid = editor->grid;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("searched for \"") + c.typed + "\"");
        rifter->setOverride(morvast::db::getAttributeInfo("maxVelocity"), 1234.5);
        cannon->setOverride(morvast::db::getAttributeInfo("damageMultiplier"), 9.25);
        ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, c.typed));
        ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == c.listedBefore; }))
            << listedIn(*editor).size() << " items listed";
        test::settle();

        const auto& items = editor->itemView->activeItems;
        const long row =
            std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->ID == rifter->ID; }) -
            items.begin();
        ASSERT_TRUE(test::clickAt(test::cellOnScreen(editor->itemView, row, 1),
                                  [&] { return grid->item && grid->item->ID == rifter->ID; },
                                  "a click on the Rifter's row"));
        // The pointer rests on the speed's row of the grid: its help shows as the grid's tip.
        auto* speed = grid->GetProperty("maxVelocity");
        ASSERT_TRUE(speed);
        grid->EnsureVisible(speed);
        test::settle();
        const wxRect rect = grid->GetPropertyRect(speed, speed);
        const wxPoint onSpeed =
            grid->ClientToScreen(grid->CalcScrolledPosition(wxPoint(20, rect.y + rect.height / 2)));
        auto speedHelp = [&] { return grid->GetToolTipText().Contains("Default Value"); };
        for (int step = 0; step < 3 && !speedHelp(); ++step) {
            // (Into the row from above, so that the grid sees the pointer arrive on it.)
            test::movePointerTo(onSpeed - wxPoint(0, rect.height));
            test::movePointerTo(onSpeed);
            test::pumpUntil(speedHelp, test::tryWait(step, 3));
        }
        ASSERT_TRUE(speedHelp()) << "the grid never gave the speed's help; its tip: " << grid->GetToolTipText();

        ASSERT_TRUE(test::clickOn(editor->removeButton, [&] { return !grid->item; }, "a click on Remove Overrides for Item"));
        EXPECT_TRUE(rifter->overrides().empty());
        EXPECT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == c.listedAfter; }))
            << listedIn(*editor).size() << " items listed";
        EXPECT_FALSE(editor->removeButton->IsEnabled());
        EXPECT_EQ(grid->GetToolTipText().utf8_string(), "") << "the help of the removed row stays on the empty grid";
    }
}

// Whether every row of the grid shows its name and its value whole in their columns, measured
// in bold (as a changed row shows them) with the room the grid takes before a cell's text; the
// first row that does not, for the message.
std::optional<std::string> rowCutShort(AttributeGrid* grid) {
    wxClientDC dc(grid);
    wxFont bold = grid->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(bold);
    const int before = grid->FromDIP(4);
    const int names = grid->GetState()->GetColumnWidth(0);
    const int values = grid->GetState()->GetColumnWidth(1);
    for (wxPropertyGridIterator it = grid->GetIterator(); !it.AtEnd(); ++it) {
        const wxPGProperty* property = *it;
        const int name = dc.GetTextExtent(property->GetLabel()).GetWidth();
        const int value = dc.GetTextExtent(property->GetValueAsString()).GetWidth();
        if (name + before > names || value + before > values)
            return wxString::Format("%s = %s needs %d and %d pixels; its columns are %d and %d wide",
                                    property->GetLabel(), property->GetValueAsString(), name + before,
                                    value + before, names, values)
                .utf8_string();
    }
    return std::nullopt;
}

// At the default size, and after each override typed in (a long value among them), the grid
// shows every attribute's name and value whole; the item list beside it does not take its
// room, and "Remove Overrides for Item" shows its whole label.
TEST_F(AttributeEditorWindow, TheGridShowsWholeNamesAndValuesAtTheDefaultSizeAndAfterEdits) {
    auto* editor = openEditor();
    ASSERT_TRUE(editor);
    const wxSize defaultSize = editor->GetSize();
    ASSERT_TRUE(chooseRifter(editor));
    AttributeGrid* grid = editor->grid;
    auto whole = [&](const char* when) {
        SCOPED_TRACE(when);
        // The columns are placed once the grid has its size.
        std::optional<std::string> cut;
        EXPECT_TRUE(test::pumpUntil([&] { return !(cut = rowCutShort(grid)); })) << *cut;
        EXPECT_LE(editor->removeButton->GetBestSize().GetWidth(), editor->removeButton->GetSize().GetWidth())
            << "the button's label is cut";
        EXPECT_GE(grid->GetSize().GetWidth(), grid->leastWidth()) << "the list took the grid's room";
    };
    whole("the Rifter shown at the default size");
    EXPECT_EQ(editor->GetSize(), defaultSize) << "the default size has room for the Rifter's attributes";
    ASSERT_TRUE(grid->GetProperty("mass"));
    EXPECT_EQ(grid->GetProperty("mass")->GetValueAsString().utf8_string(), "1067000") << "the Rifter's mass as stored";

    struct Edit {
        const char* attribute;
        const char* typed;
    };
    for (const Edit& edit : {Edit{"maxVelocity", "15000"}, Edit{"signatureRadius", "1.07"},
                             Edit{"hp", "10000"}, Edit{"mass", "123456789012.125"}}) {
        SCOPED_TRACE(std::string(edit.attribute) + " = " + edit.typed);
        auto* property = grid->GetProperty(edit.attribute);
        ASSERT_TRUE(property);
        ASSERT_NO_FATAL_FAILURE(typeValue(editor, property, edit.typed));
        ASSERT_TRUE(test::pumpUntil([&] { return property->HasFlag(wxPG_PROP_MODIFIED); }))
            << "the typed value was not taken: " << property->GetValueAsString();
        test::settle();
        whole("after the edit");
        // Every digit typed shows, none rounded away and no exponent.
        EXPECT_EQ(property->GetValueAsString().utf8_string(), edit.typed);
    }

    // A value wider than the default size leaves room for: the window grows to show it whole,
    // and shows it as stored.
    auto* mass = grid->GetProperty("mass");
    const wxSize before = editor->GetSize();
    ASSERT_NO_FATAL_FAILURE(typeValue(editor, mass, "-0.0000012345678901234567"));
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto stored = morvast::db::getItem(587)->overrides();
        const auto found = stored.find("mass");
        return found != stored.end() && found->second->value < 0;
    })) << "the typed value was not taken: " << mass->GetValueAsString();
    const double stored = morvast::db::getItem(587)->overrides().at("mass")->value;
    EXPECT_EQ(mass->GetValueAsString().utf8_string(), exactNumberText(stored));
    EXPECT_EQ(mass->GetValueAsString().utf8_string().find('e'), std::string::npos);
    EXPECT_TRUE(test::pumpUntil([&] { return editor->GetSize().GetWidth() > before.GetWidth(); }))
        << "the window kept its width " << before.GetWidth() << " for a grid that needs " << grid->leastWidth();
    test::settle();
    whole("after the wide value");
}

// The texts of the window's labels.
std::vector<std::string> labelsIn(wxWindow* window) {
    std::vector<std::string> out;
    for (wxWindow* child : window->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child); label && label->IsShown())
            out.push_back(label->GetLabelText().utf8_string());
        for (auto& inner : labelsIn(child)) out.push_back(std::move(inner));
    }
    return out;
}

// The grid shows the item of the row chosen in the list, named above it; a new search lists
// other items with none chosen, and the grid empties, naming nothing, until a row of the new
// list is chosen.
TEST_F(AttributeEditorWindow, TheGridFollowsTheChosenRowAndNamesItsItem) {
    auto* editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::activate(editor));
    AttributeGrid* grid = editor->grid;
    auto named = [&](const std::string& name) {
        const auto labels = labelsIn(editor);
        return std::find(labels.begin(), labels.end(), name) != labels.end();
    };
    struct Step {
        const char* typed;
        const char* chosen;
    };
    for (const Step& step : {Step{"Rifter", "Rifter"}, Step{"200mm AutoCannon I", "200mm AutoCannon I"}, Step{"Stasis Webifier I", "Stasis Webifier I"}}) {
        SCOPED_TRACE(step.typed);
        const std::string before = grid->item ? grid->item->name : std::string();
        const std::set<int> finds = foundBy(step.typed);
        ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, step.typed));
        ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == finds; })) << listedIn(*editor).size() << " items listed";
        test::settle();
        EXPECT_EQ(grid->item, nullptr) << "the grid still shows " << (grid->item ? grid->item->name : "");
        EXPECT_EQ(grid->GetRoot()->GetChildCount(), 0u) << "the grid still holds attributes";
        if (!before.empty()) EXPECT_FALSE(named(before)) << "the window still names " << before;
        EXPECT_FALSE(editor->removeButton->IsEnabled());

        const auto& items = editor->itemView->activeItems;
        const auto at = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item->name == step.chosen; });
        ASSERT_NE(at, items.end()) << "the search did not list " << step.chosen;
        editor->itemView->EnsureVisible(at - items.begin());
        test::settle();
        ASSERT_TRUE(test::clickAt(test::cellOnScreen(editor->itemView, at - items.begin(), 1),
                                  [&] { return grid->item && grid->item->name == step.chosen; }, "a click on the row"));
        EXPECT_TRUE(named(step.chosen)) << "the window does not name " << step.chosen;
        EXPECT_EQ(grid->GetRoot()->GetChildCount(), (*at)->attributes().size());
    }
    // Emptied, the box lists the items with overrides: none, and the grid shows nothing.
    ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, ""));
    ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor).empty(); }));
    EXPECT_TRUE(test::pumpUntil([&] { return grid->item == nullptr; }));
    EXPECT_FALSE(named("Stasis Webifier I"));
}

// After an edit, Down moves through the grid's rows one by one (forty of them) and Up back to
// the first, the editor with them, and the toolkit reports no fault on the way.
TEST_F(AttributeEditorWindow, DownAndUpThroughTheGridAfterAnEditMakeTheToolkitReportNothing) {
    auto* editor = openEditor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(chooseRifter(editor));
    AttributeGrid* grid = editor->grid;

    test::ToolkitLog log;
    ASSERT_TRUE(log.watching()) << "standard error could not be watched";
    // The first row edited; the keys stay in its editor.
    wxPropertyGridIterator it = grid->GetIterator();
    ASSERT_FALSE(it.AtEnd());
    wxPGProperty* property = *it;
    ASSERT_NO_FATAL_FAILURE(typeValue(editor, property, "4321.5"));
    ASSERT_TRUE(test::pumpUntil([&] { return property->HasFlag(wxPG_PROP_MODIFIED); })) << "the value was not taken";
    test::settle();
    wxUIActionSimulator keys;
    int moved = 0;
    for (++it; !it.AtEnd() && moved < 40; ++it, ++moved) {
        wxPGProperty* next = *it;
        keys.Char(WXK_DOWN);
        ASSERT_TRUE(test::pumpUntil([&] { return grid->GetSelection() == next; }))
            << "Down did not reach row " << moved + 2 << " (" << next->GetName() << ")";
        // (A player's presses leave the program idle between them, when the grid takes away
        // the editors of the rows it left.)
        test::settle();
    }
    // And Up all the way back to the first row.
    std::vector<wxPGProperty*> rows;
    for (wxPropertyGridIterator at = grid->GetIterator(); !at.AtEnd() && static_cast<int>(rows.size()) <= moved; ++at)
        rows.push_back(*at);
    for (int back = moved - 1; back >= 0; --back) {
        keys.Char(WXK_UP);
        ASSERT_TRUE(test::pumpUntil([&] { return grid->GetSelection() == rows[static_cast<std::size_t>(back)]; }))
            << "Up did not reach row " << back + 1;
        test::settle();
    }
    EXPECT_GT(moved, 10) << "the Rifter has few attributes";
    const auto faults = log.faults();
    std::vector<std::string> critical;
    for (const auto& line : faults)
        if (line.find("Gtk-CRITICAL") != std::string::npos) critical.push_back(line);
    EXPECT_TRUE(critical.empty()) << critical.size() << " toolkit faults, the first: " << critical.front();
}

// A search whose answer comes after the list was asked for again (the search box emptied) is
// dropped: the list stays on the items with overrides.
TEST_F(AttributeEditorWindow, ASearchAnsweredLateIsDropped) {
    service::clearAllOverrides();
    auto cannon = morvast::db::getItem(13777);
    ASSERT_TRUE(cannon);
    cannon->setOverride(morvast::db::getAttributeInfo("damageMultiplier"), 9.25);
    frame->ProcessCommand(frame->menuBar->attrEditorId);
    auto* editor = AttributeEditor::liveInstance();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::awaitLaidOut(editor->searchBox));
    ASSERT_EQ(listedIn(*editor), std::set<int>{cannon->ID});

    // The answers of the searches are held back until the list was asked for again.
    auto held = std::make_shared<HeldCalls>();
    const std::shared_ptr<service::UiBridge> previous = service::uiBridge();
    service::setUiBridge(held);
    struct PutBack {
        std::shared_ptr<service::UiBridge> bridge;
        ~PutBack() { service::setUiBridge(bridge); }
    } putBack{previous};
    ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, "Rifter"));
    ASSERT_TRUE(test::pumpUntil([&] { return held->heldCount() > 0; })) << "the search never answered";
    ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, ""));
    // Emptied, the box lists the items with overrides once its pause is over.
    ASSERT_TRUE(test::pumpUntil([&] { return !editor->searchTimer.IsRunning(); }));
    held->release();
    ASSERT_TRUE(test::pumpUntil([&] { return held->heldCount() == 0 && held->ran > 0; }));
    test::settle();
    EXPECT_EQ(listedIn(*editor), std::set<int>{cannon->ID}) << "the late answer replaced the list";
}

// File > Export, Clear All and Import through their own dialogs: the path typed into the file
// choosers, the question answered No and then Yes with the pointer on its buttons. The written
// file replaces what was there; the overrides read back are those written.
TEST_F(AttributeEditorWindow, FileMenuDialogsExportClearAndImportTheOverrides) {
    NativeDialogs native;
    if (!native.available()) GTEST_SKIP() << "the native toolkit's functions are not loaded in this process";
    service::clearAllOverrides();
    auto rifter = morvast::db::getItem(587);
    auto cannon = morvast::db::getItem(13777);
    ASSERT_TRUE(rifter && cannon);
    rifter->setOverride(morvast::db::getAttributeInfo("maxVelocity"), 1234.5);
    rifter->setOverride(morvast::db::getAttributeInfo("hp"), 777);
    cannon->setOverride(morvast::db::getAttributeInfo("damageMultiplier"), 9.25);
    const auto stored = service::collectOverrideRows();
    ASSERT_EQ(stored.size(), 3u);
    auto sameRows = [](std::vector<service::OverrideRow> a, std::vector<service::OverrideRow> b) {
        auto key = [](const service::OverrideRow& row) { return std::tie(row.typeID, row.attributeID); };
        auto order = [&](const auto& x, const auto& y) { return key(x) < key(y); };
        std::sort(a.begin(), a.end(), order);
        std::sort(b.begin(), b.end(), order);
        return a == b;
    };

    frame->ProcessCommand(frame->menuBar->attrEditorId);
    auto* editor = AttributeEditor::liveInstance();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(test::pumpUntil([&] { return editor->IsShownOnScreen(); }));
    EXPECT_EQ(editor->itemView->activeItems.size(), 2u);
    wxMenuBar* bar = editor->GetMenuBar();
    ASSERT_TRUE(bar);
    auto entry = [&](const char* label) {
        const int id = bar->FindMenuItem("File", label);
        EXPECT_NE(id, wxNOT_FOUND) << label;
        return id;
    };
    wxUIActionSimulator sim;

    // Export, to a file that already holds something.
    test::TempDir dir;
    const auto path = dir / "overrides.csv";
    std::ofstream(path, std::ios::binary) << "stale\r\n";
    {
        ChooserTyping typing(native, path.string(), [&](void* chooser) {
            EXPECT_EQ(native.title(chooser), "Save Overrides As...");
            EXPECT_EQ(native.currentName(chooser), "altrix_overrides.csv");
            EXPECT_EQ(native.filterName(chooser), "altrix overrides (*.csv)");
        });
        NativeHand hand(native, {typing.step()}, 200);
        // (Menus on a frame's menu bar do not answer simulated input here: the entry's command.)
        editor->ProcessCommand(entry("Export"));
        ASSERT_TRUE(test::pumpUntil([&] { return hand.ended > 0 || hand.gaveUp; }, 60s));
        ASSERT_FALSE(hand.gaveUp) << "the file chooser did not take the path";
        ASSERT_TRUE(typing.returned) << "the file chooser closed before the path was confirmed";
    }
    ASSERT_TRUE(test::pumpUntil([&] { return fileText(path) != "stale\r\n"; })) << "nothing was written";
    const std::string written = fileText(path);
    EXPECT_EQ(written.find("stale"), std::string::npos) << "the file is replaced";
    std::vector<service::OverrideRow> rows;
    std::istringstream lines(written);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        EXPECT_TRUE(line.ends_with('\r')) << "line " << lineNumber << " ends with CR LF";
        if (auto row = service::readOverrideLine(line.substr(0, line.size() - 1), lineNumber)) rows.push_back(*row);
    }
    EXPECT_TRUE(sameRows(rows, stored)) << written;
    EXPECT_NE(written.find("587," + std::to_string(morvast::db::getAttributeInfo("hp")->ID) + ",777.0\r\n"),
              std::string::npos)
        << written;

    // Clear All: the question, answered No, then Yes, with the pointer on its buttons.
    struct Answer {
        const char* label;
        int response;
        std::size_t rowsLeft, itemsShown;
    };
    const std::set<int> rifterFinds = foundBy("Rifter");
    for (const Answer& answer : {Answer{"No", NativeDialogs::responseNo, 3, 2}, Answer{"Yes", NativeDialogs::responseYes, 0, 0}}) {
        SCOPED_TRACE(answer.label);
        const bool yes = answer.response == NativeDialogs::responseYes;
        // Before Yes, the search box finds the Rifter: the list goes back to what it finds.
        if (yes) {
            ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, "Rifter"));
            ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == rifterFinds; }));
        }
        NativeHand hand(native, {
            [&](void* box) {
                EXPECT_EQ(native.title(box), "Confirm Delete");
                EXPECT_EQ(native.message(box), "Are you sure you want to delete all overrides?");
                auto button = native.buttonCentre(box, answer.response);
                if (!button) return false;
                sim.MouseMove(*button);
                return true;
            },
            [&](void*) { return sim.MouseClick(); },
        });
        editor->ProcessCommand(entry("Clear All"));
        ASSERT_TRUE(test::pumpUntil([&] { return hand.finished() || hand.gaveUp; }));
        ASSERT_FALSE(hand.gaveUp) << "the question was not answered";
        test::settle();
        EXPECT_EQ(service::collectOverrideRows().size(), answer.rowsLeft);
        if (yes) {
            EXPECT_TRUE(test::pumpUntil([&] { return listedIn(*editor) == rifterFinds; }))
                << listedIn(*editor).size() << " items listed, not what the search box finds";
            ASSERT_TRUE(test::typeInto(editor->searchBox->EditBox, ""));
            ASSERT_TRUE(test::pumpUntil([&] { return listedIn(*editor).empty(); }));
        } else {
            EXPECT_EQ(editor->itemView->activeItems.size(), answer.itemsShown);
        }
    }

    // Import: the path typed into the chooser's location field (Ctrl+L), Return.
    {
        ChooserTyping typing(native, path.string(), [&](void* chooser) {
            EXPECT_EQ(native.title(chooser), "Import altrix override file");
            EXPECT_EQ(native.filterName(chooser), "altrix override file (*.csv)");
        });
        NativeHand hand(native, {typing.step()}, 200);
        editor->ProcessCommand(entry("Import"));
        ASSERT_TRUE(test::pumpUntil([&] { return hand.ended > 0 || hand.gaveUp; }, 60s));
        ASSERT_FALSE(hand.gaveUp) << "the file chooser did not take the path";
        ASSERT_TRUE(typing.returned) << "the file chooser closed before the path was confirmed";
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !service::collectOverrideRows().empty(); })) << "nothing was read";
    EXPECT_TRUE(sameRows(service::collectOverrideRows(), stored));
    EXPECT_EQ(editor->itemView->activeItems.size(), 2u) << "the list shows the items read";
}

}  // namespace
}  // namespace altrix::gui
