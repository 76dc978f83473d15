/*
 * Lets the user give game items their own attribute values in place of the stored ones. An item
 * picked in the left list fills the property grid on the right, and an edit there sets or deletes
 * the override on that item directly, with no save step. The list holds either the items with
 * overrides or the answer to a search, and a shared request counter decides whether a late answer
 * may still replace it. The grid measures its columns and has the window grow to fit them. When
 * the window is destroyed, the main window is told that the active fit changed.
 */
#include "gui/attributeEditor.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/errorHandler.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/profileEditorRules.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/override.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/overrideFile.h"
#include "service/settings.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/propgrid/props.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace altrix::gui {
namespace {

// Matches by name, and a hit on either the group or the category is enough. An item without a
// group or category simply fails that half of the test.
bool fittable(const OverrideItemPtr& item) {
    const auto& market = service::Market::getInstance();
    auto group = item->group();
    auto category = item->category();
    const auto& groups = market.FIT_GROUPS;
    const auto& categories = market.FIT_CATEGORIES;
    return (group && std::find(groups.begin(), groups.end(), group->name) != groups.end()) ||
           (category && std::find(categories.begin(), categories.end(), category->name) != categories.end());
}

// Starting above wxID_HIGHEST keeps these ids apart from the toolkit's stock ones.
enum MenuIds { ImportId = wxID_HIGHEST + 700, ExportId, ClearAllId };

// An attribute's value shown as it is stored: every digit it holds, and a large value with its
// digits in place rather than rounded to six in the exponent form; its editor starts from the
// same text.
class StoredValueProperty : public wxFloatProperty {
public:
    using wxFloatProperty::wxFloatProperty;
    wxString ValueToString(wxVariant& value, int argFlags) const override {
        // GetDouble needs a variant that holds a double, so null and other types are left to the
        // base class.
        if (value.IsNull() || value.GetType() != wxPG_VARIANT_TYPE_DOUBLE)
            return wxFloatProperty::ValueToString(value, argFlags);
        return wxString::FromUTF8(exactNumberText(value.GetDouble()));
    }
};

}  // namespace

// Fittable items come first, then the market's own sort key decides. The sort is stable, so items
// with equal keys keep the order they came in.
std::vector<OverrideItemPtr> sortedOverrideItems(std::vector<OverrideItemPtr> items) {
    const auto& market = service::Market::getInstance();
    std::stable_sort(items.begin(), items.end(), [&market](const OverrideItemPtr& a, const OverrideItemPtr& b) {
        const bool fa = fittable(a), fb = fittable(b);
        // When exactly one of the two is fittable, it goes first whatever its sort key; the keys
        // count only between items of the same kind.
        if (fa != fb) return fa;
        return market.itemSort(a) < market.itemSort(b);
    });
    return items;
}

AttributeItemView::AttributeItemView(wxWindow* parent)
    : Display(parent, {"Base Icon", "Base Name", "attr:power,,,True", "attr:cpu,,,True"}) {}

// Replaces the rows. The order of activeItems must match that of the rows, because firstSelected
// uses a row number as an index into it.
void AttributeItemView::showItems(std::vector<OverrideItemPtr> items) {
    if (!items.empty()) {
        unselectAll();
        items = sortedOverrideItems(std::move(items));
    }
    // The entries are built from raw pointers, so the shared pointers are stored here first and
    // keep the items alive while they are listed.
    activeItems = std::move(items);
    std::vector<Entry> entries;
    for (const auto& item : activeItems) entries.emplace_back(item.get());
    update(&entries);
}

// Answers null when no row is selected or the row lies outside activeItems. Callers pass that null
// on to the grid, which then shows nothing.
OverrideItemPtr AttributeItemView::firstSelected() const {
    const auto rows = getSelectedRows();
    if (rows.empty() || rows.front() < 0 || static_cast<std::size_t>(rows.front()) >= activeItems.size()) return nullptr;
    return activeItems[static_cast<std::size_t>(rows.front())];
}

AttributeGrid::AttributeGrid(wxWindow* parent, wxButton* removeButton)
    : wxPropertyGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxPG_HIDE_MARGIN | wxPG_HIDE_CATEGORIES | wxPG_BOLD_MODIFIED | wxPG_TOOLTIPS),
      removeButton_(removeButton) {
    SetExtraStyle(wxPG_EX_HELP_AS_TOOLTIPS);
    Bind(wxEVT_PG_CHANGED, &AttributeGrid::onChanged, this);
    // The grid shares a new width between its columns by their proportions: once it has, the
    // names get back to their own width and the values take the rest.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        // The grid still has to handle the size event itself, and the deferred call places the
        // splitter after it has done so.
        event.Skip();
        CallAfter([this] { placeSplitter(); });
    });
    // Down and Up move the selection; the grid hides the editor of the row they leave and then
    // scrolls to the row they reach, and the native toolkit complains of the hidden editor it
    // moves with the scroll. The row they reach, scrolled into view first, needs no scroll then.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The key goes on to the grid, which makes the actual move; this handler only scrolls
        // ahead of it.
        event.Skip();
        const int key = event.GetKeyCode();
        wxPGProperty* selected = GetSelection();
        if (event.GetModifiers() != wxMOD_NONE || (key != WXK_DOWN && key != WXK_UP) || !selected) return;
        wxPropertyGridIterator reached = GetIterator(wxPG_ITERATE_VISIBLE, selected);
        if (key == WXK_DOWN) ++reached;
        else --reached;
        // Past the first or last row the iterator is at its end and there is nothing to scroll to.
        if (!reached.AtEnd()) EnsureVisible(*reached);
    });
    fitColumns();
}

// The width at which both columns show whole, with room for a vertical scroll bar and the border.
// The toolkit answers -1 for a metric it lacks, hence the floor of 0: names 166, values 96 and
// border 2 give 279 with a scroll bar of 15, and 264 without one.
int AttributeGrid::leastWidth() const {
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    const int border = GetSize().GetWidth() - GetClientSize().GetWidth();
    return namesWidth_ + valuesWidth_ + std::max(scrollBar, 0) + std::max(border, 0);
}

// Measures every row, then passes the result on to the splitter, the grid's minimum size and the
// window. It must run again whenever rows or values change.
void AttributeGrid::fitColumns() {
    // Room around a cell's text: the grid's own indent and gaps before and after it.
    const int padding = FromDIP(16);
    wxClientDC dc(this);
    wxFont bold = GetFont();
    // Modified values are drawn in bold, so measuring everything in bold covers the widest form a
    // row can take.
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(bold);
    // An empty grid still keeps room for an ordinary row, and each column for its heading.
    int names = dc.GetTextExtent("maxTargetRangeBonus").GetWidth();
    int values = dc.GetTextExtent("0000000.000").GetWidth();
    for (wxPropertyGridIterator it = GetIterator(); !it.AtEnd(); ++it) {
        const wxPGProperty* property = *it;
        names = std::max(names, dc.GetTextExtent(property->GetLabel()).GetWidth());
        values = std::max(values, dc.GetTextExtent(property->GetValueAsString()).GetWidth());
    }
    // Both widths are stored before leastWidth and placeSplitter read them. A longest name of 150
    // with a padding of 16 gives a names column of 166.
    namesWidth_ = names + padding;
    valuesWidth_ = values + padding;
    SetMinSize(wxSize(leastWidth(), -1));
    placeSplitter();
    // In a window of another kind the cast gives null and only the grid itself is adjusted.
    if (auto* editor = dynamic_cast<AttributeEditor*>(wxGetTopLevelParent(this))) editor->keepGridWhole();
}

void AttributeGrid::placeSplitter() {
    if (GetSplitterPosition() != namesWidth_) SetSplitterPosition(namesWidth_);
}

void AttributeGrid::clearGrid() { showItem(nullptr); }

// Rebuilds the grid for one item, or empties it for null. The button and the name label are
// settled before the early return, so they also follow an empty grid; the column widths then stay
// as they were.
void AttributeGrid::showItem(const OverrideItemPtr& shown) {
    Clear();
    // The help of a row hovered before is no row's now.
    UnsetToolTip();
    item = shown;
    removeButton_->Enable(item != nullptr);
    if (nameLabel_) nameLabel_->SetLabelText(item ? wxString::FromUTF8(item->name) : wxString());
    if (!item) return;
    std::vector<std::string> names;
    for (const auto& [name, attribute] : item->attributes()) names.push_back(name);
    // Rows come out in alphabetical order of the attribute names, whatever order the item holds
    // them in.
    std::sort(names.begin(), names.end());
    const auto& overrides = item->overrides();
    for (const auto& name : names) {
        const auto& attribute = item->attributes().find(name)->second;
        const double base = attribute->value;
        auto overridden = overrides.find(name);
        // An override equal to the base value does not count as a modification. With a base of 50,
        // an override of 60 shows 60 in bold, while an override of 50 shows a plain 50.
        const bool modified = overridden != overrides.end() && overridden->second->value != base;
        // The attribute's name serves as label and as property name; onChanged reads the latter to
        // find the attribute again.
        auto* property = Append(new StoredValueProperty(wxString::FromUTF8(name), wxString::FromUTF8(name),
                                                    modified ? overridden->second->value : base));
        const std::string display = attribute->displayName().empty() ? name : attribute->displayName();
        property->SetHelpString(wxString::FromUTF8(display) + "\n" + wxString::Format(_("Default Value: %0.3f"), base));
        property->SetModifiedStatus(modified);
    }
    fitColumns();
    Refresh();
}

// Runs after the grid has accepted the new value and carries it over to the item's overrides.
// Nothing is stored when the attribute is unknown to the item or to the game data.
void AttributeGrid::onChanged(wxPropertyGridEvent& event) {
    auto* property = event.GetProperty();
    if (!property || !item) return;
    const std::string name = property->GetName().utf8_string();
    const double value = property->GetValue().GetDouble();
    auto found = item->attributes().find(name);
    auto info = morvast::db::getAttributeInfo(std::string_view(name));
    if (found == item->attributes().end() || !info) return;
    // Typing the base value again removes the override instead of storing one without effect. The
    // comparison is exact: with a base of 50, entering 50 deletes the override and 50.001 sets
    // one.
    if (value == found->second->value) {
        item->deleteOverride(*info);
        // The grid marks a property as modified on any edit by the user, so the mark is taken back
        // here; in the other branch it is already right.
        property->SetModifiedStatus(false);
    } else {
        item->setOverride(info, value);
    }
    logging::get("gui.attributeEditor")
        ->debug("{0} changed to \"{1}\"", name, property->GetValueAsString().utf8_string());
    RefreshProperty(property);
    // A longer value, or one now shown in bold, may need more room.
    fitColumns();
}

AttributeEditor::AttributeEditor(wxWindow* parent)
    : AuxiliaryFrame<AttributeEditor>(parent, wxID_ANY, _("Attribute Editor"), wxDefaultPosition, wxSize(650, 600), 0,
                                      wxASCII_STR(wxFrameNameStr), true),
      searchTimer(this), mainFrame_(parent) {
    wxIcon icon;
    icon.CopyFromBitmap(BitmapLoader::getBitmap("fit_rename_small", "gui"));
    SetIcon(icon);

    auto* menuBar = new wxMenuBar();
    auto* fileMenu = new wxMenu();
    fileMenu->Append(ImportId, _("Import"), _("Import overrides"));
    fileMenu->Append(ExportId, _("Export"));
    fileMenu->Append(ClearAllId, _("Clear All"), _("Clear all overrides"));
    menuBar->Append(fileMenu, _("&File"));
    SetMenuBar(menuBar);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
#ifdef __WXMSW__
    auto* left = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_DOUBLE);
#else
    auto* left = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
#endif
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    searchBox = new SearchBox(left);
    itemView = new AttributeItemView(left);
    leftSizer->Add(searchBox, 0, wxEXPAND);
    leftSizer->Add(itemView, 1, wxEXPAND);
    left->SetSizer(leftSizer);
    // The list's width is its own, whatever its columns would take: the grid beside it keeps the
    // width its names and values need, and the list shares what is left over.
    left->SetMinSize(wxSize(FromDIP(200), -1));
    row->Add(left, 1, wxALL | wxEXPAND, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    removeButton = new wxButton(this, wxID_ANY, _("Remove Overrides for Item"));
    // The name of the item the grid shows, above it; its line keeps its height while empty.
    itemName = new wxStaticText(this, wxID_ANY, wxString());
    // The minimum height of one text line stops the grid from jumping when the label goes from
    // empty to filled.
    itemName->SetMinSize(wxSize(-1, itemName->GetCharHeight()));
    grid = new AttributeGrid(this, removeButton);
    grid->namesItemIn(itemName);
    right->Add(itemName, 0, wxBOTTOM | wxEXPAND, 5);
    right->Add(grid, 1, wxEXPAND);
    right->Add(removeButton, 0, wxALL | wxEXPAND, 5);
    row->Add(right, 2, wxALL | wxEXPAND, 5);
    SetSizer(row);
    removeButton->Disable();
    // From here on keepGridWhole takes effect. The sizer is in place, so the call below sets the
    // real minimum size before the window is centred.
    built_ = true;
    keepGridWhole();
    Centre();

    searchBox->Bind(TextTyped, [this](PlainEvent&) {
        // Each keystroke restarts the delay, so three letters typed quickly lead to one search,
        // not three.
        searchTimer.Stop();
        searchTimer.StartOnce(editorInputDelay());
    });
    searchBox->Bind(TextEnter, [this](PlainEvent&) { runSearch(); });
    searchBox->Bind(SearchButton, [this](PlainEvent&) { runSearch(); });
    searchBox->Bind(CancelButton, [this](PlainEvent&) {
        searchBox->Clear();
        showOverridden();
    });
    // Bound to the timer's own id, so that other timers of this window would not start a search.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { runSearch(); }, searchTimer.GetId());
    itemView->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
        event.Skip();
        onItemSelected();
    });
    itemView->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        event.Skip();
        onItemSelected();
    });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { removeOverridesOfItem(); });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        wxFileDialog dialog(this, _("Import altrix override file"), wxEmptyString, wxEmptyString,
                            _("altrix override file") + " (*.csv)|*.csv", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dialog.ShowModal() == wxID_OK) importFrom(dialog.GetPath().utf8_string());
    }, ImportId);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        wxFileDialog dialog(this, _("Save Overrides As..."), wxEmptyString, "altrix_overrides.csv",
                            _("altrix overrides") + " (*.csv)|*.csv", wxFD_SAVE);
        if (dialog.ShowModal() == wxID_OK) exportTo(dialog.GetPath().utf8_string());
    }, ExportId);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        wxMessageDialog dialog(this, _("Are you sure you want to delete all overrides?"), _("Confirm Delete"),
                               wxYES_NO | wxICON_EXCLAMATION);
        if (dialog.ShowModal() == wxID_YES) clearAll();
    }, ClearAllId);
    closeOnEscape(this);
    // Last, as it needs the list and the grid to exist; the window opens with the items that have
    // overrides.
    showOverridden();
}

AttributeEditor::~AttributeEditor() {
    // The views of the active fit show its values again as they now are.
    if (auto* main = dynamic_cast<MainFrame*>(mainFrame_))
        if (auto active = main->getActiveFit()) wxPostEvent(main, FitChanged(std::vector<FitID>{active}));
}

// Raises the window's minimum size to what its contents need and enlarges the window if it is
// smaller; it never shrinks it. With a least size of 720 by 600, a window of 650 by 700 becomes
// 720 by 700.
void AttributeEditor::keepGridWhole() {
    // Called by the grid while the window is still being put together too: the sizes count once
    // it is whole.
    if (!built_ || !GetSizer()) return;
    wxSize least = ClientToWindowSize(GetSizer()->GetMinSize());
    least.IncTo(FromDIP(wxSize(650, 600)));
    SetMinSize(least);
    wxSize size = GetSize();
    if (size.GetWidth() < least.GetWidth() || size.GetHeight() < least.GetHeight()) {
        size.IncTo(least);
        SetSize(size);
    }
    // Needed even when the window keeps its size, since the grid's own minimum width may have
    // changed.
    Layout();
}

void AttributeEditor::showOverridden() {
    // Counting up makes any search still under way outdated, so its answer cannot overwrite this
    // list.
    ++listRequest_;
    itemView->showItems(service::Market::getInstance().getItemsWithOverrides());
    gridFollowsList();
}

// Brings the grid in line with the selection after the list was refilled. Items are compared by
// pointer, so an unchanged item is not redrawn; code that changes its overrides from outside the
// grid must clear the grid first.
void AttributeEditor::gridFollowsList() {
    const OverrideItemPtr selected = itemView->firstSelected();
    if (selected != grid->item) grid->showItem(selected);
}

void AttributeEditor::runSearch() {
    // Enter or the search button may come while the typing delay still runs, which would repeat
    // the search.
    searchTimer.Stop();
    const std::string text = searchBox->GetLineText(0).utf8_string();
    std::string bare;
    for (char c : text)
        if (c != '*' && c != '?') bare += c;
    // Wildcards do not count towards the three characters a search needs, though they are passed
    // on in the text. "*la?" leaves 2 and shows the overridden items, while "las*" leaves 3 and is
    // searched.
    if (bare.size() < 3) {
        showOverridden();
        return;
    }
    CrossThreadRef<AttributeEditor> self(this);
    // The answer carries the number of its request. If this is request 7 and another list is shown
    // meanwhile, the counter stands at 8 and the answer to 7 is dropped. The window may also be
    // gone by then, which is why self is tested first.
    const auto request = ++listRequest_;
    service::Market::getInstance().searchItems(
        text,
        [self, request](const std::vector<int>& ids) {
            // An answer overtaken by a later search or list is dropped.
            if (self && self->listRequest_ == request) {
                self->itemView->showItems(service::Market::getInstance().getItems(ids));
                self->gridFollowsList();
            }
        },
        std::string("everything"));
}

void AttributeEditor::onItemSelected() {
    grid->clearGrid();
    removeButton->Enable();
    // showItem has the last word on the button, which ends up disabled if no valid row is
    // selected.
    grid->showItem(itemView->firstSelected());
}

// Deletes each override of the item in the grid, then refills the list under the current search
// text. The item must be used before clearGrid, which resets it to null.
void AttributeEditor::removeOverridesOfItem() {
    if (!grid->item) return;
    // The attributes are gathered first, because deleting overrides while walking the same
    // container could invalidate the loop.
    std::vector<std::shared_ptr<const morvast::gamedata::AttributeInfo>> infos;
    for (const auto& [name, override] : grid->item->overrides())
        if (auto info = morvast::db::getAttributeInfo(override->attrID)) infos.push_back(info);
    for (const auto& info : infos) grid->item->deleteOverride(*info);
    grid->ClearModifiedStatus();
    itemView->unselectAll();
    grid->clearGrid();
    runSearch();
}

void AttributeEditor::importFrom(const std::filesystem::path& path) {
    try {
        service::importOverrides(path);
        // Reached only when the import did not throw. It lists the overridden items whatever the
        // search box holds.
        showOverridden();
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

void AttributeEditor::exportTo(const std::filesystem::path& path) {
    try {
        service::exportOverrides(path);
    } catch (...) {
        ErrorHandler::HandleCurrentException();
    }
}

// Asks nothing itself; the menu entry has the user confirm before calling it.
void AttributeEditor::clearAll() {
    service::clearAllOverrides();
    // Without this, an item still selected after the refill would count as unchanged and keep
    // showing its deleted values.
    grid->clearGrid();
    runSearch();
}

}  // namespace altrix::gui
