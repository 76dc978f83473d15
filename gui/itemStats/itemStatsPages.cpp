/*
 * Builds the pages of the item information window and ties them to the fit they read.
 * `makeItemStatsPage` turns a tab title into a page; the pages ask the itemStats functions for
 * finished rows or text and place them in controls, so refreshing means asking again and
 * refilling. The mutation page is the one that writes: a slider move stores a preliminary value at
 * once, a timer recalculates the fit later, and closing the page submits a command with the values
 * before and after. Two pages hold something that outlives a click, a binding on the main frame
 * and a timer, which is why `OnWindowClose` and their destructors have to let go of it.
 */
#include "gui/itemStats/itemStatsPages.h"

#include "config.h"
#include "gui/bitmapLoader.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/mutations.h"
#include "gui/itemStats/attributeSlider.h"
#include "gui/mainFrame.h"
#include "gui/utils/clipboard.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/price.h"
#include "morvast/saveddata/skill.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/price.h"

#include <wx/statbmp.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/html/htmlwin.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/treectrl.h>
#include <wx/treelist.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace altrix::gui {

using itemStats::IconKind;
using itemStats::Kind;

namespace {

// The literal is both the lookup key and the text shown when the catalogue has no entry, so
// rewording it also drops its translation.
wxString wxTranslated(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }
// Texts from the itemStats functions are UTF-8 in std::string and have to pass through here before
// a control takes them. Bytes that are not valid UTF-8 come out as an empty string.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// A label in the bold of its own font. The label sizes itself when its font changes, before
// the toolkit has taken the new font: that size is its old font's, too narrow for the bold
// text. It is measured again, in the bold font, when its sizer lays it out.
wxStaticText* boldLabel(wxWindow* parent, const wxString& text) {
    auto* label = new wxStaticText(parent, wxID_ANY, text);
    label->SetFont(label->GetFont().Bold());
    label->InvalidateBestSize();
    return label;
}

// A right-aligned row of controls under a horizontal line.
wxBoxSizer* footer(wxWindow* page, wxBoxSizer* sizer, const std::vector<wxWindow*>& controls) {
    // The line and the row are appended below whatever `sizer` already holds, so call this after
    // the page's main control has been added.
    sizer->Add(new wxStaticLine(page), 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The spacer takes all spare width, which pushes the controls to the right edge.
    row->AddStretchSpacer();
    for (auto* c : controls) row->Add(c, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    sizer->Add(row, 0, wxEXPAND | wxRIGHT, 4);
    return row;
}

// The fitted object as a context menu takes it: a pointer of its own type; a skill as its item.
MenuObject menuObjectOf(const morvast::Afflictor* object, Kind kind) {
    // The afflictions hand out const pointers, but a menu acts on the object and takes a non-const
    // pointer of the concrete type. The kind picks that type, so it must be the one recorded
    // together with the object.
    auto* o = const_cast<morvast::Afflictor*>(object);
    switch (kind) {
        // A citadel is held as a Ship object too, so both kinds share one cast.
        case Kind::Citadel:
        case Kind::Ship: return dynamic_cast<morvast::Ship*>(o);
        case Kind::Mode: return dynamic_cast<morvast::Mode*>(o);
        case Kind::Module: return dynamic_cast<morvast::Module*>(o);
        case Kind::Drone: return dynamic_cast<morvast::Drone*>(o);
        case Kind::Fighter: return dynamic_cast<morvast::Fighter*>(o);
        case Kind::Implant: return dynamic_cast<morvast::Implant*>(o);
        case Kind::Booster: return dynamic_cast<morvast::Booster*>(o);
        case Kind::Skill:
            // A skill without an item record gives an empty object, as do the kinds not listed
            // here, and `spawnMenu` opens no menu for an empty object.
            if (auto* skill = dynamic_cast<morvast::Skill*>(o); skill && skill->item()) return skill->item().get();
            return {};
        default: return {};
    }
}

}  // namespace

// ------------------------------------------------------------------ icons

IconList::IconList() : list_(std::make_unique<wxImageList>(16, 16)) {}
// Defined here because destroying the unique_ptr needs the complete wxImageList type, which this
// file includes.
IconList::~IconList() = default;

// Gives the index of a picture in the list, loading each picture once under a key such as
// "gui/ship_small". Pictures are only appended, so an index handed out earlier stays valid as long
// as the list lives. The result is -1 when the picture cannot be loaded, which callers either
// replace or pass on as "no image".
int IconList::add(const std::string& name, const std::string& location) {
    const std::string key = location + "/" + name;
    if (auto it = index_.find(key); it != index_.end()) return it->second;
    wxBitmap bitmap = BitmapLoader::getBitmap(name, location);
    int index = -1;
    if (bitmap.IsOk()) {
        // The image list was made with 16 by 16 cells, so a picture of another size, say 32 by 32,
        // is scaled before it is added.
        if (bitmap.GetWidth() != 16 || bitmap.GetHeight() != 16) {
            wxImage image = bitmap.ConvertToImage();
            image.Rescale(16, 16, wxIMAGE_QUALITY_HIGH);
            bitmap = wxBitmap(image);
        }
        index = list_->Add(bitmap);
    }
    // A failure is remembered as -1 as well, so a missing picture is not looked for again on every
    // row that wants it.
    index_[key] = index;
    return index;
}

// ------------------------------------------------------------------ attributes

ItemParams::ItemParams(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item)
    : ItemStatsPage(parent), stuff_(stuff), item_(item) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    paramList = new wxTreeListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, static_cast<long>(wxTL_SINGLE) | wxBORDER_NONE);
    paramList->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    sizer->Add(paramList, 1, wxEXPAND);
    toggleViewBtn = new wxToggleButton(this, wxID_ANY, wxTranslated("View Raw Data"));
    exportStatsBtn = new wxToggleButton(this, wxID_ANY, wxTranslated("Export Item Stats"));
    std::vector<wxWindow*> controls{toggleViewBtn, exportStatsBtn};
    // Only a fitted thing has values that can change and a base to compare them with, so the
    // Refresh button and the third column exist only with `stuff_`. `populate` tests the same
    // condition before it writes to column 2.
    if (stuff_) {
        refreshBtn = new wxButton(this, wxID_ANY, wxTranslated("Refresh"));
        controls.push_back(refreshBtn);
    }
    footer(this, sizer, controls);
    SetSizer(sizer);

    paramList->AppendColumn(wxTranslated("Attribute"));
    paramList->AppendColumn(wxTranslated("Current Value"));
    if (stuff_) paramList->AppendColumn(wxTranslated("Base Value"));
    // The columns must exist before `populate` writes into them, and `fetch` must run before it,
    // as `populate` shows `source_` and does not read the fit itself.
    fetch();
    populate();
    toggleViewBtn->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
        ToggleViewMode();
        e.Skip();
    });
    exportStatsBtn->Bind(wxEVT_TOGGLEBUTTON, &ItemParams::onExport, this);
    if (refreshBtn)
        refreshBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
            RefreshValues();
            e.Skip();
        });
    // The page follows its thing when a command replaces the object in place. `listening_` records
    // that the binding was made, so that it is undone exactly once; without a main frame there is
    // nothing to bind or undo.
    if (auto* frame = MainFrame::getInstanceIfAny()) {
        frame->Bind(ITEM_CHANGED_INPLACE, &ItemParams::OnUpdateStuff, this);
        listening_ = true;
    }
}

// A binding left on the main frame would call into a destroyed page. When the container has
// already closed the page, the flag turns this second call into a no-op.
ItemParams::~ItemParams() { OnWindowClose(); }

void ItemParams::OnWindowClose() {
    if (!listening_) return;
    listening_ = false;
    if (auto* frame = MainFrame::getInstanceIfAny()) frame->Unbind(ITEM_CHANGED_INPLACE, &ItemParams::OnUpdateStuff, this);
}

// Takes a snapshot of definitions and values. The tree, the view toggle and the CSV export all
// work from it, so they agree with each other until the next fetch.
void ItemParams::fetch() {
    const itemStats::Stuff* s = stuff_ ? &*stuff_ : nullptr;
    source_ = itemStats::attributeSource(s, item_);
}

// Rebuilds the whole tree from `source_` in the current view. The update lock keeps the control
// from repainting while rows are added.
void ItemParams::populate() {
    wxWindowUpdateLocker freeze(paramList);
    // The rows go first because their image numbers belong to the icon list that is replaced next.
    // The control does not own that list, so `icons_` has to live as long as rows use it.
    paramList->DeleteAllItems();
    icons_ = std::make_unique<IconList>();
    const int blank = icons_->add("transparent16x16", "gui");
    const int unknown = icons_->add("0", "icons");
    paramList->SetImageList(icons_->list());
    rows = itemStats::attributeRows(source_, toggleView, config::debug);
    const bool fitted = stuff_.has_value();
    std::function<void(wxTreeListItem, const itemStats::AttrRow&)> add = [&](wxTreeListItem parent,
                                                                             const itemStats::AttrRow& row) {
        int image = wxTreeListCtrl::NO_IMAGE;
        if (row.icon == IconKind::Game) {
            // A game icon that will not load becomes the transparent picture, which keeps the
            // label in line with its neighbours. Row kinds other than Game and Unknown get no
            // image.
            image = icons_->add(row.iconID);
            if (image < 0) image = blank;
        } else if (row.icon == IconKind::Unknown) {
            image = unknown;
        }
        auto item = paramList->AppendItem(parent, utf8(row.label), image, image);
        // A group row has no internal name and no values, so its value columns stay blank.
        if (!row.name.empty()) {
            paramList->SetItemText(item, 1, utf8(row.current));
            if (fitted) paramList->SetItemText(item, 2, utf8(row.base));
        }
        for (const auto& child : row.children) add(item, child);
        // Expanding comes after the children are in, since an item without children has nothing to
        // open.
        if (!row.children.empty()) paramList->Expand(item);
    };
    for (const auto& row : rows) add(paramList->GetRootItem(), row);
    // Automatic widths are measured from the rows present, so this has to follow the filling.
    for (unsigned c = 0; c < paramList->GetColumnCount(); ++c) paramList->SetColumnWidth(c, wxCOL_WIDTH_AUTOSIZE);
}

// Reads the values anew before refilling. The mutation page also calls this after a slider change,
// so it must work at any time while the page exists.
void ItemParams::RefreshValues() {
    fetch();
    populate();
}

// Only the formatting changes, so the snapshot is kept: switching the view does not pick up new
// values from the fit.
void ItemParams::ToggleViewMode() {
    toggleView = toggleView == itemStats::AttributeView::Normal ? itemStats::AttributeView::Raw
                                                                 : itemStats::AttributeView::Normal;
    populate();
}

// Writes the snapshot of the last fetch, and the toggled view has no influence on the file.
void ItemParams::exportTo(const std::filesystem::path& path) const { itemStats::writeAttributeCsv(path, source_); }

void ItemParams::onExport(wxCommandEvent&) {
    // One export per click: the button springs back at once, so the next click exports again.
    exportStatsBtn->SetValue(false);
    ++exports;
    // The writer replaces an existing file, so the dialog asks before one is overwritten.
    wxFileDialog dialog(this, wxTranslated("Save CSV file"), wxEmptyString, utf8(itemStats::csvFileName(*item_)),
                        wxTranslated("CSV files") + " (*.csv)|*.csv", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_CANCEL) return;
    exportTo(std::filesystem::path(dialog.GetPath().utf8_string()));
}

// Switches the page to the replacement of its thing. Only the references change here; the tree
// keeps its old values until the next `RefreshValues`, which then reads the new object.
void ItemParams::OnUpdateStuff(ItemChangedInplace& event) {
    // Skipping comes first, ahead of the early returns, so that the handlers of other open windows
    // bound to the same frame also get the event.
    event.Skip();
    if (!stuff_) return;
    auto old = itemStats::victimOf(event.old);
    // Things are compared by address, not by item: two modules of the same type are different
    // objects, and only the one shown here counts.
    if (!old || !old->stuff || old->stuff->object != stuff_->object) return;
    auto replacement = itemStats::victimOf(event.replacement);
    if (!replacement || !replacement->stuff) return;
    // This must be worked out before `stuff_` is overwritten. A page opened on the charge of a
    // module stays on the charge of the new module; otherwise it takes the new module's own item.
    const bool wasCharge = stuff_->charge && item_ == stuff_->charge;
    stuff_ = replacement->stuff;
    item_ = wasCharge ? stuff_->charge : stuff_->item;
}

// ------------------------------------------------------------------ affected by

namespace {
// Data hung on each row; the tree control deletes it together with the row. `alt` is the label of
// the naming mode not shown now. `object` is a plain pointer that keeps nothing alive, so it is
// checked with `stillAfflicts` before it is followed.
struct AffectedData : wxTreeItemData {
    std::string alt;
    const morvast::Afflictor* object = nullptr;
    std::optional<Kind> kind;
    bool attribute = false;
};
}  // namespace

ItemAffectedBy::ItemAffectedBy(wxWindow* parent, const itemStats::Stuff& stuff, const itemStats::ItemPtr& item)
    : ItemStatsPage(parent), stuff_(stuff), item_(item) {
    // The active fit is read once, when the page is made, and handed to each tree built below, so
    // a later change of the active fit does not regroup this tree.
    if (auto* frame = MainFrame::getInstanceIfAny()) {
        if (auto fit = frame->getActiveFit()) activeFit_ = *fit;
    }
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    affectedBy = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxBORDER_NONE);
    affectedBy->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    sizer->Add(affectedBy, 1, wxEXPAND);
    auto* expandBtn = new wxToggleButton(this, wxID_ANY, wxTranslated("Expand All"));
    auto* namesBtn = new wxToggleButton(this, wxID_ANY, wxTranslated("Toggle Names"));
    auto* viewBtn = new wxToggleButton(this, wxID_ANY, wxTranslated("Toggle View"));
    auto* refreshBtn = new wxButton(this, wxID_ANY, wxTranslated("Refresh"));
    footer(this, sizer, {expandBtn, namesBtn, viewBtn, refreshBtn});
    SetSizer(sizer);
    PopulateTree();
    expandBtn->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { ToggleExpand(); e.Skip(); });
    namesBtn->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { ToggleNameMode(); e.Skip(); });
    viewBtn->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) { ToggleViewMode(); e.Skip(); });
    refreshBtn->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { PopulateTree(); e.Skip(); });
    affectedBy->Bind(wxEVT_CONTEXT_MENU, &ItemAffectedBy::spawnMenu, this);
}

// Rebuilds the tree from a fresh reading of the afflictions in the current grouping and naming
// mode. It also serves as the refresh, so it resets everything that refers to the old rows.
void ItemAffectedBy::PopulateTree() {
    wxWindowUpdateLocker freeze(affectedBy);
    affectedBy->DeleteAllItems();
    // The stored ids died with the rows just deleted; `ToggleNameMode` would otherwise walk over
    // items that no longer exist.
    treeItems_.clear();
    // The root is hidden by the window style, but the top rows still need a parent.
    const auto root = affectedBy->AddRoot("");
    icons_ = std::make_unique<IconList>();
    affectedBy->SetImageList(icons_->list());
    rows = itemStats::affectedByTree(stuff_, item_, activeFit_, showAttrView, showRealNames);
    std::function<void(const wxTreeItemId&, const itemStats::AffectedRow&)> add = [&](const wxTreeItemId& parent,
                                                                                   const itemStats::AffectedRow& row) {
        int image = -1;
        // The ship picture wins over a game icon. The two tests on attribute rows further down
        // then supply a substitute where needed; an afflicting item whose icon does not load
        // simply has none.
        if (row.shipIcon)
            image = icons_->add("ship_small", "gui");
        else if (row.icon == IconKind::Game)
            image = icons_->add(row.iconID);
        if (row.attributeRow && row.icon == IconKind::Game && image < 0) image = icons_->add("transparent16x16", "gui");
        if (row.attributeRow && row.icon == IconKind::Unknown) image = icons_->add("0", "icons");
        // Allocated with new because the tree takes ownership of it in `AppendItem`.
        auto* data = new AffectedData;
        data->alt = row.altLabel;
        data->object = row.object;
        data->kind = row.kind;
        data->attribute = row.attributeRow;
        auto id = affectedBy->AppendItem(parent, utf8(row.label), image, image, data);
        // Only attribute rows carry a second label, so only these are collected for the name
        // toggle.
        if (row.attributeRow) treeItems_.push_back(id);
        for (const auto& child : row.children) add(id, child);
    };
    for (const auto& row : rows) add(root, row);
    // A refill leaves the new rows collapsed, so the state chosen with Expand All is applied
    // again.
    if (expand == 1) affectedBy->ExpandAll();
}

void ItemAffectedBy::ToggleExpand() {
    // The state flips by its sign between 1, all open, and -1. It must never be 0, which negation
    // would leave as it is.
    expand = -expand;
    wxWindowUpdateLocker freeze(affectedBy);
    if (expand == 1) {
        affectedBy->ExpandAll();
    } else {
        wxTreeItemIdValue cookie;
        const auto root = affectedBy->GetRootItem();
        // The root itself is not visible, so each top row is collapsed together with all that lies
        // below it.
        for (auto child = affectedBy->GetFirstChild(root, cookie); child.IsOk();
             child = affectedBy->GetNextChild(root, cookie))
            affectedBy->CollapseAllChildren(child);
    }
}

// Swaps the shown label with the stored one in place: a row showing A with B stored then shows B
// with A stored, and a second click restores it. Nothing is rebuilt, so expanded rows and the
// selection stay. `showRealNames` flips along with it, so that the next `PopulateTree` builds the
// labels in the same mode.
void ItemAffectedBy::ToggleNameMode() {
    showRealNames = !showRealNames;
    wxWindowUpdateLocker freeze(affectedBy);
    for (const auto& id : treeItems_) {
        auto* data = static_cast<AffectedData*>(affectedBy->GetItemData(id));
        const std::string label = affectedBy->GetItemText(id).utf8_string();
        affectedBy->SetItemText(id, utf8(data->alt));
        data->alt = label;
    }
}

// Grouping by item and grouping by attribute give trees of different shape, so unlike the name
// toggle this one needs a full rebuild.
void ItemAffectedBy::ToggleViewMode() {
    showAttrView = !showAttrView;
    PopulateTree();
}

namespace {
// Whether the afflicting object of a row is still one of the fit's, as a fresh reading of the
// afflictions gives them: the tree keeps plain pointers from its last fill.
bool stillAfflicts(const std::vector<itemStats::AffectedRow>& rows, const morvast::Afflictor* object,
                   itemStats::Kind kind) {
    // The pointer is only compared, never followed, because the object it named may be gone. The
    // kind has to match as well, since the caller casts by kind. The search goes through all
    // levels, as the depth of an afflicting item depends on the grouping.
    for (const auto& row : rows)
        if ((row.object == object && row.kind == kind) || stillAfflicts(row.children, object, kind)) return true;
    return false;
}
}  // namespace

void ItemAffectedBy::spawnMenu(wxContextMenuEvent& event) {
    int flags = 0;
    // The event carries screen coordinates, while both the hit test and the popup below want those
    // of the tree.
    const wxPoint at = affectedBy->ScreenToClient(event.GetPosition());
    const auto id = affectedBy->HitTest(at, flags);
    if (!id.IsOk()) return;
    affectedBy->SelectItem(id);
    auto* data = static_cast<AffectedData*>(affectedBy->GetItemData(id));
    // Rows that stand for no afflicting object, such as attribute rows, have no menu.
    if (!data || !data->object || !data->kind) return;
    if (!stillAfflicts(itemStats::affectedByTree(stuff_, item_, activeFit_, showAttrView, showRealNames),
                       data->object, *data->kind)) {
        PopulateTree();  // the fit changed since the tree was filled: show what holds now
        // The refill deleted the clicked row along with its data, so neither `id` nor `data` may
        // be used from here on.
        return;
    }
    MenuObject object = menuObjectOf(data->object, *data->kind);
    if (!object.has_value()) return;
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(
        this, object, {object}, {ContextPair("itemStats", std::string(itemStats::kindName(*data->kind)))}));
    // `PopupMenu` returns once the menu is dismissed and does not take ownership, so the
    // unique_ptr can delete the menu afterwards.
    if (menu) affectedBy->PopupMenu(menu.get(), at);
}

// ------------------------------------------------------------------ description, traits

ItemHtmlPage::ItemHtmlPage(wxWindow* parent, const std::string& body) : ItemStatsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    html = new wxHtmlWindow(this);
    sizer->Add(html, 1, wxEXPAND);
    SetSizer(sizer);
    // The HTML control is given its colours through the body element of the page. They are read
    // once, so a page already built keeps them when the system colours change.
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxColour fg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    html->SetPage(utf8(itemStats::htmlPage(body, itemStats::htmlColour(bg.Red(), bg.Green(), bg.Blue()),
                                           itemStats::htmlColour(fg.Red(), fg.Green(), fg.Blue()))));
    html->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
        wxMenu menu;
        menu.Append(1, wxTranslated("Copy"));
        // The handler is bound to the menu itself, so the id 1 needs to be unique only within it.
        // The menu may live on the stack because `PopupMenu` does not return before it is closed.
        menu.Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            if (e.GetId() == 1) copySelectionToClipboard();
        });
        html->PopupMenu(&menu);
    });
    html->Bind(wxEVT_KEY_UP, &ItemHtmlPage::onKeyUp, this);
    // The game's texts link items as "showinfo:ID": such a link opens that item's own window;
    // no other address is followed.
    html->Bind(wxEVT_HTML_LINK_CLICKED, [](wxHtmlLinkEvent& event) {
        // A link such as "showinfo:587" gives 587. The event is not skipped on any path, so the
        // control's default action, loading the address into this page, does not run.
        const auto typeID = itemStats::showInfoTypeID(event.GetLinkInfo().GetHref().utf8_string());
        if (!typeID) return;
        auto& market = service::Market::getInstance();
        itemStats::ItemPtr item;
        try {
            item = market.getItem(*typeID);
        } catch (const std::exception&) {
            return;  // logged by the market
        }
        if (!item) return;
        // The context word of the new window is the category's display name, or its internal name
        // when that is empty. It stays unset when no category is found.
        std::optional<std::string> category;
        if (auto found = market.getCategoryByItem(item))
            category = found->displayName.empty() ? found->name : found->displayName;
        // `open` is given a plain pointer, so the local `item` has to keep the record alive during
        // the call.
        ItemStatsFrame::open(MenuObject(item.get()), ContextPair("marketItemMisc", category));
    });
}

void ItemHtmlPage::copySelectionToClipboard() {
    // Without a selection the text of the whole page is copied.
    wxString text = html->SelectionToText();
    if (text.IsEmpty()) text = html->ToText();
    toClipboard(text.utf8_string());
}

void ItemHtmlPage::onKeyUp(wxKeyEvent& event) {
    // Letter keys report their upper-case ASCII codes, so 67 is C and 65 is A. The event is
    // skipped afterwards in every case, which leaves other handling of the key untouched.
    if (event.ControlDown() && event.GetKeyCode() == 67)
        copySelectionToClipboard();
    else if (event.ControlDown() && event.GetKeyCode() == 65)
        html->SelectAll();
    event.Skip();
}

// ------------------------------------------------------------------ effects, properties

ItemEffects::ItemEffects(wxWindow* parent, const itemStats::ItemPtr& item) : ItemStatsPage(parent), item_(item) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    effectList = new AutoListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VRULES | wxBORDER_NONE);
    sizer->Add(effectList, 1, wxEXPAND);
    SetSizer(sizer);
    PopulateList();
    // Activating a row refills the list; the game data's effect records are never changed here.
    effectList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
        wxWindowUpdateLocker freeze(this);
        PopulateList();
        e.Skip();
    });
}

// Fills the list from scratch. `ClearAll` removes the columns as well as the rows, so both are
// made again each time.
void ItemEffects::PopulateList() {
    effectList->ClearAll();
    effectList->AppendColumn(wxTranslated("Name"));
    effectList->AppendColumn(wxTranslated("Active"), wxLIST_FORMAT_LEFT, 50);
    effectList->AppendColumn(wxTranslated("Type"), wxLIST_FORMAT_LEFT, 80);
    // The two debug columns exist only under this flag, and the row loop tests the same flag
    // before writing to columns 3 and 4.
    if (config::debug) {
        effectList->AppendColumn(wxTranslated("Run Time"), wxLIST_FORMAT_LEFT, 65);
        effectList->AppendColumn(wxTranslated("ID"), wxLIST_FORMAT_LEFT, 40);
    }
    // The name column takes the width the fixed columns leave.
    effectList->setResizeColumn(0);
    long index = 0;
    for (const auto& row : itemStats::effectRows(*item_, wxTranslated("Yes").utf8_string(), wxTranslated("No").utf8_string())) {
        const long i = effectList->InsertItem(index++, utf8(row.name));
        effectList->SetItem(i, 1, utf8(row.active));
        effectList->SetItem(i, 2, utf8(row.type));
        if (config::debug) {
            effectList->SetItem(i, 3, utf8(row.runTime));
            effectList->SetItem(i, 4, std::to_string(row.ID));
        }
    }
    effectList->RefreshRows();
    Layout();
}

ItemProperties::ItemProperties(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff,
                               const itemStats::ItemPtr& item)
    : ItemStatsPage(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    paramList = new AutoListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VRULES | wxBORDER_NONE);
    sizer->Add(paramList, 1, wxEXPAND);
    // The blank text holds the place in the footer until the number of rows is known.
    auto* total = new wxStaticText(this, wxID_ANY, " ");
    footer(this, sizer, {total});
    SetSizer(sizer);
    paramList->AppendColumn(wxTranslated("Attribute"), wxLIST_FORMAT_LEFT, 110);
    // Values can be very long, so their column is wide and the list scrolls sideways. The name
    // column, which would stretch, then falls back to its least width of 110 unless the list is
    // wider than about 1610.
    paramList->AppendColumn(wxTranslated("Current Value"), wxLIST_FORMAT_LEFT, 1500);
    paramList->setResizeColumn(0, 110);
    // Without a fitted thing the properties of the game item itself are listed.
    auto rows = itemStats::propertyRows(stuff ? &*stuff : nullptr, *item);
    long index = 0;
    for (const auto& [name, value] : rows) {
        const long i = paramList->InsertItem(index++, utf8(name));
        paramList->SetItem(i, 1, utf8(value));
    }
    paramList->RefreshRows();
    // The count selects the singular or plural form and is cast to int to match the %d in the
    // text.
    total->SetLabel(wxString::Format(wxPLURAL("%d attribute.", "%d attributes.", rows.size()), static_cast<int>(rows.size())));
}

// ------------------------------------------------------------------ compare

ItemCompare::ItemCompare(wxWindow* parent, const std::vector<itemStats::ItemPtr>& variations) : ItemStatsPage(parent) {
    // The prices the price service brought, else those stored; reading a price adds or changes
    // no stored record.
    table = std::make_unique<itemStats::CompareTable>(variations, [this](int typeID) {
        // The lookup runs each time the table asks for a price, so prices that arrive later show
        // at the next refill without a new table. It captures `this`, which holds because the page
        // owns the table.
        if (auto it = fetchedPrices.find(typeID); it != fetchedPrices.end() && it->second)
            return service::Price::read(*it->second).price;
        auto price = morvast::db::getPrice(typeID);
        // A variation without a stored record counts as 0, which the table treats as having no
        // price.
        return price ? price->price : 0.0;
    });
    // The variations' prices, fetched where they are out of date; the answer comes once on the
    // main thread and is dropped when the window has gone meanwhile.
    CrossThreadRef<ItemCompare> self(this);
    service::Price::getInstance().getPrices(
        variations,
        [self](const std::vector<service::Price::PricePtr>& prices) {
            if (!self) return;
            // Prices are filed by type, where the table's lookup finds them during the refill that
            // follows.
            for (const auto& price : prices)
                if (price) self->fetchedPrices[price->typeID] = price;
            self->UpdateList();
        },
        90);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    paramList = new AutoListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VRULES | wxBORDER_NONE);
    sizer->Add(paramList, 1, wxEXPAND);
    auto* label = new wxStaticText(this, wxID_ANY, " ");
    auto* toggle = new wxToggleButton(this, wxID_ANY, wxTranslated("Toggle view mode"));
    auto* refresh = new wxButton(this, wxID_ANY, wxTranslated("Refresh"));
    footer(this, sizer, {label, toggle, refresh});
    SetSizer(sizer);
    PopulateList(std::nullopt);
    paramList->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
        wxWindowUpdateLocker freeze(this);
        // The list's column number is also the table's sort key. With 5 value columns, 0 sorts by
        // name, 1 to 5 by value, 6 by price and 7 by buck/bang.
        PopulateList(e.GetColumn());
    });
    paramList->Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this](wxListEvent& e) {
        const int c = e.GetColumn();
        // Only value columns can be marked: with 5 of them, 1 to 5 pass, while the name, price and
        // buck/bang columns are ignored.
        if (c >= 1 && c <= static_cast<int>(table->columns().size())) {
            table->toggleMark(c);
            UpdateList();
        }
    });
    paramList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
        const long row = e.GetIndex();
        if (row < 0 || row >= static_cast<long>(table->items().size())) return;
        // Rows are inserted in the order of `items()`, so the row number is the index there until
        // the next sort. The highlight is kept by name and therefore moves with its item when the
        // order changes.
        table->toggleHighlight(table->items()[static_cast<std::size_t>(row)]->name);
        wxWindowUpdateLocker freeze(this);
        PopulateList(std::nullopt);
    });
    toggle->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent& e) {
        table->toggleView();
        UpdateList();
        e.Skip();
    });
    refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) {
        // This shows the prices known now, fetched or stored; it sends no new request to the price
        // service.
        UpdateList();
        e.Skip();
    });
}

// Refills without a sort column, which keeps the present order but clears the remembered sort. The
// last column is then the one to stretch, with a least width of 100.
void ItemCompare::UpdateList() {
    wxWindowUpdateLocker freeze(this);
    PopulateList(std::nullopt);
    paramList->setResizeColumn(paramList->GetColumnCount() - 1, 100);
}

void ItemCompare::PopulateList(std::optional<int> sort) {
    // This comes first, since the headers, the cells and the row order below are all read from the
    // table in its new state.
    table->populate(sort);
    paramList->ClearAll();
    const auto headers = table->headers();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // With 8 headers, column 0 gets 200, column 6, the price, gets 60, column 7, buck/bang,
        // gets 80, and the value columns between keep 120.
        int width = 120;
        if (i == 0) width = 200;
        else if (i + 2 == headers.size()) width = 60;
        else if (i + 1 == headers.size()) width = 80;
        paramList->AppendColumn(utf8(headers[i]), wxLIST_FORMAT_LEFT, width);
    }
    for (std::size_t r = 0; r < table->items().size(); ++r) {
        const auto cells = table->cells(r);
        const long i = paramList->InsertItem(static_cast<long>(r), utf8(cells[0]));
        for (std::size_t c = 1; c < cells.size(); ++c) paramList->SetItem(i, static_cast<int>(c), utf8(cells[c]));
    }
    paramList->RefreshRows();
    Layout();
    // The highlight has to follow `RefreshRows`, whose tint of every other row would otherwise
    // cover the yellow.
    for (std::size_t r = 0; r < table->items().size(); ++r)
        if (table->highlighted(table->items()[r]->name)) {
            paramList->SetItemBackgroundColour(static_cast<long>(r), wxColour(255, 255, 0));
            wxFont bold = paramList->GetFont();
            bold.SetWeight(wxFONTWEIGHT_BOLD);
            paramList->SetItemFont(static_cast<long>(r), bold);
        }
}

// ------------------------------------------------------------------ requirements, dependents

ItemSkillTree::ItemSkillTree(wxWindow* parent, const std::vector<itemStats::SkillNode>& nodes, bool expandAll)
    : ItemStatsPage(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    reqTree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxBORDER_NONE);
    sizer->Add(reqTree, 1, wxEXPAND);
    SetSizer(sizer);
    icons_ = std::make_unique<IconList>();
    const int skillBook = icons_->add("skill_small", "gui");
    reqTree->SetImageList(icons_->list());
    // The style hides the root, so this text is never seen.
    const auto root = reqTree->AddRoot("WINRARZOR");
    // `skill` chooses between the skill book and the item's own icon. Top nodes always get the
    // book; nodes below get it only when `expandAll` is set. That fits both uses: under a
    // requirement there are more skills, under a level of the dependents there are ordinary items.
    std::function<void(const wxTreeItemId&, const itemStats::SkillNode&, bool)> add =
        [&](const wxTreeItemId& parentId, const itemStats::SkillNode& node, bool skill) {
            int image = skillBook;
            // An item without an icon number is shown without an image.
            if (!skill) image = node.item && node.item->iconID ? icons_->add(*node.item->iconID) : -1;
            auto id = reqTree->AppendItem(parentId, utf8(node.label), image, image);
            for (const auto& child : node.children) add(id, child, expandAll);
        };
    for (const auto& node : nodes) add(root, node, true);
    if (expandAll) reqTree->ExpandAll();
}

// ------------------------------------------------------------------ skills

ItemSkills::ItemSkills(wxWindow* parent) : ItemStatsPage(parent) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxPanel(this);
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    auto* heading = boldLabel(left, wxTranslated("Components"));
    leftSizer->Add(heading, 0, wxALL, 5);
    // The order of these labels is a contract: `updateSkills` reads the boxes by position, and
    // `skillComponentsEnabled` returns its flags in the same order. A new box has to be added in
    // all three places.
    for (const char* label : {"Ship", "Modules", "Drones", "Fighters", "Cargo", "Implants", "Boosters", "Necessary"}) {
        auto* box = new wxCheckBox(left, wxID_ANY, label);
        box->SetValue(true);
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
            updateSkills();
            e.Skip();
        });
        leftSizer->Add(box, 0, wxALL, 2);
        boxes.push_back(box);
    }
    leftSizer->AddStretchSpacer();
    left->SetSizer(leftSizer);
    sizer->Add(left, 0, wxEXPAND | wxALL, 5);
    auto* right = new wxPanel(this);
    auto* rightSizer = new wxBoxSizer(wxVERTICAL);
    auto* skillsHeading = boldLabel(right, wxTranslated("Skills"));
    rightSizer->Add(skillsHeading, 0, wxALL, 5);
    skillsText = new wxTextCtrl(right, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    skillsText->SetFont(wxFont(9, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    rightSizer->Add(skillsText, 1, wxEXPAND | wxALL, 5);
    right->SetSizer(rightSizer);
    sizer->Add(right, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    // Tab changes are reported by the notebook, not by its pages, so the page listens on its
    // parent. Under any other parent it only updates when a box is clicked.
    notebook_ = dynamic_cast<wxNotebook*>(parent);
    if (notebook_) notebook_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &ItemSkills::onTabChanged, this);
    updateSkills();
}

// Works out the skill plan for the fit active in the main window, which need not be the fit the
// shown item came from. It runs at construction, on each box click and whenever the tab is opened.
void ItemSkills::updateSkills() {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    auto fitID = frame ? frame->getActiveFit() : std::nullopt;
    auto fit = fitID ? service::Fit::getInstance().getFit(fitID) : nullptr;
    // Without a fit the old text must not stay and no box has a meaning. Later calls with a fit
    // set the boxes' state again.
    if (!fit) {
        skillsText->Clear();
        for (auto* box : boxes) box->Disable();
        return;
    }
    // The fit must be calculated before the enabled flags are asked for, which happens ahead of
    // the text.
    if (!fit->calculated()) fit->calculateModifiedAttributes();
    const auto enabled = itemStats::skillComponentsEnabled(*fit);
    // The result has to hold at least one flag per box, that is eight.
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->Enable(enabled[i]);
    itemStats::SkillComponents c;
    // A disabled box keeps its tick, and that tick is still passed on here.
    c.ship = boxes[0]->GetValue();
    c.modules = boxes[1]->GetValue();
    c.drones = boxes[2]->GetValue();
    c.fighters = boxes[3]->GetValue();
    c.cargo = boxes[4]->GetValue();
    c.implants = boxes[5]->GetValue();
    c.boosters = boxes[6]->GetValue();
    c.necessary = boxes[7]->GetValue();
    // The text is only shown: the player copies it from the field when they want it.
    skillsText->ChangeValue(utf8(itemStats::skillsText(*fit, c)));
}

void ItemSkills::onTabChanged(wxBookCtrlEvent& event) {
    // The fit may have changed while another tab was in front, so the text is made anew when this
    // page comes up. The selection can be -1 when no page is chosen and must be tested before it
    // is used as an index.
    if (notebook_ && event.GetSelection() >= 0 &&
        notebook_->GetPage(static_cast<std::size_t>(event.GetSelection())) == this)
        updateSkills();
    event.Skip();
}

// ------------------------------------------------------------------ mutations

ItemMutatorPanel::ItemMutatorPanel(wxWindow* parent, const itemStats::Stuff& stuff)
    : ItemStatsPage(parent), stuff_(stuff) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    // At most one of the two casts succeeds, and const is dropped because this page edits the
    // values. For any other carrier `mutated_` stays null, and the sliders and buttons are
    // disabled.
    if (auto* module = dynamic_cast<const morvast::Module*>(stuff.carrier)) mutated_ = const_cast<morvast::Module*>(module);
    if (auto* drone = dynamic_cast<const morvast::Drone*>(stuff.carrier)) mutated_ = const_cast<morvast::Drone*>(drone);
    // This fit stays the target of the refresh and of the closing command, even when the user
    // activates another fit while the window is open.
    if (auto* frame = MainFrame::getInstanceIfAny()) carryingFitID = frame->getActiveFit();
    timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { callLater(); }, timer_.GetId());

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    header->AddStretchSpacer();
    if (stuff.item && stuff.item->iconID)
        if (auto* icon = BitmapLoader::getStaticBitmap(std::to_string(*stuff.item->iconID), this, "icons"))
            header->Add(icon, 0, wxALIGN_CENTER_VERTICAL);
    if (mutated_ && mutated_->mutaplasmid() && mutated_->mutaplasmid()->item() &&
        mutated_->mutaplasmid()->item()->iconID)
        if (auto* icon =
                BitmapLoader::getStaticBitmap(std::to_string(*mutated_->mutaplasmid()->item()->iconID), this, "icons"))
            header->Add(icon, 0, wxALIGN_CENTER_VERTICAL);
    auto* name = boldLabel(this, utf8(mutated_ ? mutated_->fullName() : std::string()));
    header->Add(name, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    header->AddStretchSpacer();
    sizer->Add(header, 0, wxEXPAND | wxALL, 5);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND);

    auto* list = new wxScrolledWindow(this);
    list->SetScrollRate(0, 15);
    list->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    for (auto& data : itemStats::mutationRows(stuff)) {
        if (!sliders.empty()) listSizer->Add(new wxStaticLine(list), 0, wxEXPAND | wxALL, 5);
        Row row;
        row.data = data;
        // A row may have no mutator; its slider is shown, but storing, reverting and the closing
        // command pass over it.
        row.mutator = mutated_ ? mutated_->mutator(data.attrID) : nullptr;
        // The raw value at opening serves both as the target of Revert changes and as the old
        // state in the closing command, so it must be taken before any slider can change it.
        if (row.mutator) initialMutations[data.attrID] = row.mutator->value();

        auto* heading = new wxBoxSizer(wxHORIZONTAL);
        if (data.iconID)
            if (auto* icon = BitmapLoader::getStaticBitmap(std::to_string(*data.iconID), list, "icons"))
                heading->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
        auto* attrName = boldLabel(list, utf8(data.attribute));
        heading->Add(attrName, 3, wxALIGN_CENTER_VERTICAL);
        auto* worse = new wxStaticText(list, wxID_ANY, utf8(data.worse));
        worse->SetForegroundColour(wxColour(255, 64, 0));
        heading->Add(worse, 0, wxALIGN_CENTER_VERTICAL);
        heading->Add(new wxStaticText(list, wxID_ANY, wxString::FromUTF8(" \u2500 ")), 0,
                     wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        auto* better = new wxStaticText(list, wxID_ANY, utf8(data.better));
        better->SetForegroundColour(wxColour(96, 191, 0));
        heading->Add(better, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
        listSizer->Add(heading, 0, wxEXPAND | wxALL, 5);

        row.slider = new AttributeSlider(list, data.base, data.low, data.high, data.inverse);
        row.slider->SetValue(data.value, false);
        row.slider->Bind(EVT_VALUE_CHANGED, &ItemMutatorPanel::changeMutatedValue, this);
        listSizer->Add(row.slider, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
        if (!editable()) row.slider->Disable();
        sliders.push_back(row);
    }
    list->SetSizer(listSizer);
    sizer->Add(list, 1, wxEXPAND);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    // The order matters: the handlers below are attached by position, reset at 0, random at 1 and
    // revert at 2.
    for (const char* label : {"Reset defaults", "Random stats", "Revert changes"}) {
        auto* button = new wxButton(this, wxID_ANY, wxTranslated(label));
        if (!editable()) button->Disable();
        buttonRow->AddSpacer(5);
        buttonRow->Add(button, 0, wxALIGN_CENTER_VERTICAL);
        buttons.push_back(button);
    }
    buttons[0]->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { resetMutatedValues(); e.Skip(); });
    buttons[1]->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { randomMutatedValues(); e.Skip(); });
    buttons[2]->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { revertChanges(); e.Skip(); });
    sizer->Add(buttonRow, 0, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
}

// The timer reports to this page, so it must not run on when the page is destroyed without
// `OnWindowClose`.
ItemMutatorPanel::~ItemMutatorPanel() { timer_.Stop(); }

bool ItemMutatorPanel::editable() const { return mutated_ != nullptr; }

// Stores the moved slider's value in its mutator, converted from display to raw units, and
// refreshes the Attributes page at once. The costly recalculation of the fit is left to the timer.
void ItemMutatorPanel::changeMutatedValue(ValueChanged& event) {
    if (event.AffectsModifiedFlag) isModified = true;
    for (Row& row : sliders)
        if (row.slider == event.Object && row.mutator)
            service::Fit::getInstance().changeMutatedValuePrelim(*row.mutator,
                                                                 itemStats::fromDisplay(row.data.unit.get(), event.Value));
    // Each change starts the wait again, so a drag leads to one recalculation, a second after its
    // last step: changes at 0, 400 and 800 ms give one at 1800 ms.
    timer_.Stop();
    // The pages of one window share the notebook, so the Attributes page is looked up among its
    // siblings. The search ends at the first one found.
    if (auto* book = dynamic_cast<wxNotebook*>(GetParent()))
        for (std::size_t i = 0; i < book->GetPageCount(); ++i)
            if (auto* params = dynamic_cast<ItemParams*>(book->GetPage(i))) {
                params->RefreshValues();
                break;
            }
    timer_.StartOnce(1000);
}

// Sets every mutated attribute to the raw value that `raw` gives for its row. Rows without a
// mutator are skipped first, so the callbacks may use `row.mutator` unchecked.
void ItemMutatorPanel::storeAll(const std::function<double(const Row&)>& raw) {
    for (Row& row : sliders) {
        if (!row.mutator) continue;
        const double stored = service::Fit::getInstance().changeMutatedValuePrelim(*row.mutator, raw(row));
        // The slider shows what the service returned as stored, not what was asked for, after
        // conversion to display units.
        row.slider->SetValue(itemStats::toDisplay(row.data.unit.get(), stored), true, false);
    }
}

void ItemMutatorPanel::resetMutatedValues() {
    // The flag makes `OnWindowClose` collect the slider values; without it the command would carry
    // the opening values.
    isModified = true;
    storeAll([](const Row& row) { return row.mutator->baseValue(); });
}

void ItemMutatorPanel::randomMutatedValues() {
    isModified = true;
    storeAll([this](const Row& row) {
        // The distribution needs its lower end first, and a mutator's minimum can be the larger
        // number: for ends of -8 and -12 the draw runs from -12 to -8. Each row gets its own draw.
        std::uniform_real_distribution<double> draw(std::min(row.mutator->minValue(), row.mutator->maxValue()),
                                                    std::max(row.mutator->minValue(), row.mutator->maxValue()));
        return draw(random_);
    });
}

void ItemMutatorPanel::revertChanges() {
    // With the flag cleared, closing the page submits the opening values as they were recorded,
    // without going through the sliders.
    isModified = false;
    // The lookup finds an entry for each row that gets here, since the constructor records one for
    // every row with a mutator.
    storeAll([this](const Row& row) { return initialMutations.at(row.data.attrID); });
}

// Runs when the sliders have been still for a second: recalculates the fit being edited and tells
// the main window.
void ItemMutatorPanel::callLater() {
    auto& fits = service::Fit::getInstance();
    fits.refreshFit(carryingFitID);
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID active = frame ? frame->getActiveFit() : std::nullopt;
    // The user may have activated another fit meanwhile; the service is then switched to that one
    // after the edited fit was refreshed.
    if (active != carryingFitID) fits.switchFit(active);
    // The event is posted, not handled on the spot, so its receivers run after this timer handler
    // has returned.
    if (frame) wxPostEvent(frame, FitChanged({active}));
}

void ItemMutatorPanel::OnWindowClose() {
    // A refresh still waiting is dropped with the page; the command below recalculates the fit.
    timer_.Stop();
    // The gauges stop animating whatever happens below.
    for (auto& row : sliders) row.slider->OnWindowClose();
    // `closed_` lets a page submit one command at most, however often it is closed. Stopping the
    // timer and the gauges above is harmless to repeat and stays outside this guard.
    if (!mutated_ || !carryingFitID || closed_) return;
    closed_ = true;
    auto fit = service::Fit::getInstance().getFit(carryingFitID);
    if (!fit) return;
    // The command addresses the thing by its place in the fit, which may have shifted since the
    // page opened, so it is looked up by address. A thing no longer in the list gives no position,
    // and nothing is submitted.
    std::optional<int> position;
    const bool module = stuff_.kind == Kind::Module;
    if (module) {
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (fit->modules[i].get() == stuff_.object) position = static_cast<int>(i);
    } else {
        for (std::size_t i = 0; i < fit->drones.size(); ++i)
            if (fit->drones[i].get() == stuff_.object) position = static_cast<int>(i);
    }
    if (!position) return;
    fitCommands::Mutation mutation;
    if (isModified) {
        for (auto& row : sliders) {
            if (!row.mutator) continue;
            double raw = itemStats::fromDisplay(row.data.unit.get(), row.slider->GetValue());
            // Values already stored are left alone. When one is stored here, the command receives
            // the value the service returns.
            if (raw != row.mutator->value()) raw = service::Fit::getInstance().changeMutatedValuePrelim(*row.mutator, raw);
            mutation[row.data.attrID] = raw;
        }
    } else {
        // Nothing changed, or the changes were reverted, so the new and the old state of the
        // command are the same.
        mutation = initialMutations;
    }
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    std::unique_ptr<fitCommands::Command> command;
    if (module)
        command = std::make_unique<fitCommands::GuiChangeLocalModuleMutationCommand>(*carryingFitID, *position, mutation,
                                                                                     initialMutations);
    else
        command = std::make_unique<fitCommands::GuiChangeLocalDroneMutationCommand>(*carryingFitID, *position, mutation,
                                                                                    initialMutations);
    // The command goes to the processor of the fit being edited, not to that of the active fit,
    // and ownership passes with it.
    frame->getCommandForFit(carryingFitID).Submit(std::move(command));
}

// ------------------------------------------------------------------ page factory

ItemStatsPage* makeItemStatsPage(const std::string& title, wxNotebook* notebook,
                                 const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item,
                                 const std::optional<std::string>&, const std::vector<itemStats::ItemPtr>& variations) {
    // Titles are compared as exact strings, so a new tab needs the same spelling here and in
    // `pageTitles`. The result is null for an unknown title, and for Mutations and Affected by
    // without a fitted thing, so the caller has to test it. The notebook is the parent of each
    // page made here.
    if (title == "Traits") return new ItemHtmlPage(notebook, item->traits() ? item->traits()->display : std::string());
    if (title == "Description") return new ItemHtmlPage(notebook, itemStats::descriptionBody(item->description()));
    if (title == "Mutations") return stuff ? new ItemMutatorPanel(notebook, *stuff) : nullptr;
    if (title == "Attributes") return new ItemParams(notebook, stuff, item);
    if (title == "Compare") return new ItemCompare(notebook, variations);
    if (title == "Requirements") return new ItemSkillTree(notebook, itemStats::requirementsTree(*item), true);
    if (title == "Dependents")
        return new ItemSkillTree(notebook,
                                 itemStats::dependentsTree(*item,
                                                           [](const std::string& roman) {
                                                               // The numeral goes into the translated template,
                                                               // which lets a language place it where it belongs;
                                                               // untranslated, III gives "Level III".
                                                               wxString text = wxTranslated("Level {}");
                                                               text.Replace("{}", utf8(roman));
                                                               return text.utf8_string();
                                                           }),
                                 false);
    if (title == "Effects") return new ItemEffects(notebook, item);
    if (title == "Affected by") return stuff ? new ItemAffectedBy(notebook, *stuff, item) : nullptr;
    if (title == "Skills") return new ItemSkills(notebook);
    if (title == "Properties") return new ItemProperties(notebook, stuff, item);
    return nullptr;
}

}  // namespace altrix::gui
