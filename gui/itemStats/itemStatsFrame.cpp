/*
 * Shows an item's details in a tabbed window and provides the context menu entry that opens it.
 * The menu entry works out which object was clicked and passes it to ItemStatsFrame::open, which
 * refuses anything without an item to show. The frame then sets its title, icon and place, while a
 * container builds one notebook tab per page title. All frames share one cascade tracker: a slot
 * is taken during construction and given back on close. The main frame is told about each window
 * as it opens, becomes active and closes.
 */
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/windowPlacement.h"

#include "config.h"
#include "gui/bitmapLoader.h"
#include "gui/globalEvents.h"
#include "gui/itemStats/itemStatsPages.h"
#include "gui/mainFrame.h"
#include "gui/utils/draw.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"

#include <wx/notebook.h>
#include <wx/settings.h>

#include <algorithm>
#include <iterator>
#include <wx/sizer.h>

namespace altrix::gui {

using itemStats::Kind;

// ------------------------------------------------------------------ AutoListCtrl

AutoListCtrl::AutoListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style) {
    Bind(wxEVT_SIZE, &AutoListCtrl::onSize, this);
    RefreshRows();
}

// The index is zero-based. An index outside the existing columns is stored, but stretch() then
// changes nothing.
void AutoListCtrl::setResizeColumn(int column, int minWidth) {
    resizeColumn_ = column;
    minWidth_ = minWidth;
    stretch();
}

// Colours belong to single rows, so call this again after adding, removing or reordering rows or
// the stripes stop alternating. Even rows get the tint. A lightness of 100 would leave the colour
// unchanged, so 110 lightens it on dark themes and 94 darkens it on light ones.
void AutoListCtrl::RefreshRows() {
    const wxColour base = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    const wxColour tint = base.ChangeLightness(isDark() ? 110 : 94);
    for (long row = 0; row < GetItemCount(); ++row) SetItemBackgroundColour(row, row % 2 == 0 ? tint : base);
    Refresh();
}

void AutoListCtrl::onSize(wxSizeEvent& event) {
    // Lets the list control's own size handling run as well.
    event.Skip();
    stretch();
}

// Gives one column the width the others leave free, by default the last. With a client width of
// 400 and other columns of 100 and 80, it gets 220; with a minimum of 250 it gets 250 and the
// columns overrun the view.
void AutoListCtrl::stretch() {
    const int count = GetColumnCount();
    if (count == 0) return;
    const int column = resizeColumn_.value_or(count - 1);
    if (column < 0 || column >= count) return;
    int others = 0;
    for (int i = 0; i < count; ++i)
        if (i != column) others += GetColumnWidth(i);
    const int width = std::max(GetClientSize().GetWidth() - others, minWidth_);
    // The result can be zero or less when the other columns fill the view and no positive minimum
    // is set. wxListCtrl reads some negative widths as autosize requests, so these are not passed
    // on.
    if (width > 0) SetColumnWidth(column, width);
}

// ------------------------------------------------------------------ container

ItemStatsContainer::ItemStatsContainer(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff,
                                       const itemStats::ItemPtr& item, const std::optional<std::string>& context)
    : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(this, wxID_ANY);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 2);
    SetSizer(sizer);

    // Variations are fetched once: their count helps choose the page titles, and the list itself
    // goes to the pages.
    std::size_t variations = 0;
    std::vector<itemStats::ItemPtr> variationItems;
    if (item) {
        variationItems = service::Market::getInstance().getVariationsByItems({item});
        variations = variationItems.size();
    }
    const itemStats::Stuff* s = stuff ? &*stuff : nullptr;
    for (const auto& title : itemStats::pageTitles(s, *item, context, variations, config::debug)) {
        ItemStatsPage* page = makeItemStatsPage(title, notebook, stuff, item, context, variationItems);
        if (!page) continue;
        // Only the tab label is translated. The pages list keeps the original title, so
        // page("Attributes") works in every language.
        notebook->AddPage(page, wxGetTranslation(wxString::FromUTF8(title)));
        pages.emplace_back(title, page);
    }
    if (notebook->GetPageCount() > 0) notebook->SetSelection(0);
    notebook->Bind(wxEVT_LEFT_DOWN, &ItemStatsContainer::onLeftDown, this);
}

ItemStatsPage* ItemStatsContainer::page(const std::string& title) const {
    for (const auto& [t, p] : pages)
        if (t == title) return p;
    return nullptr;
}

// Mutations closes first and Attributes second, if present; the rest follow in tab order, and the
// title test keeps those two from being closed twice.
void ItemStatsContainer::OnWindowClose() {
    if (auto* mutations = page("Mutations")) mutations->OnWindowClose();
    if (auto* attributes = page("Attributes")) attributes->OnWindowClose();
    for (const auto& [title, p] : pages)
        if (title != "Mutations" && title != "Attributes") p->OnWindowClose();
}

void ItemStatsContainer::onLeftDown(wxMouseEvent& event) {
    const int tab = notebook->HitTest(event.GetPosition());
    if (tab != wxNOT_FOUND)
        notebook->SetSelection(static_cast<std::size_t>(tab));
    else
        event.Skip();
}

// ------------------------------------------------------------------ frame

itemStats::Cascade& ItemStatsFrame::cascade() {
    static itemStats::Cascade shared;
    return shared;
}

// Expects a victim and source for which shownItemFor gives an item, since the title code
// dereferences it. open() checks this first.
ItemStatsFrame::ItemStatsFrame(const itemStats::Victim& victim, const ContextPair& pair, const wxPoint& pos,
                               const wxSize& size, bool maximized)
    : AuxiliaryFrame<ItemStatsFrame>(MainFrame::getInstanceIfAny(), wxID_ANY, wxString(), wxDefaultPosition,
                                     wxDefaultSize, 0, wxASCII_STR(wxFrameNameStr), true),
      context(pair.item) {
    parentWnd = MainFrame::getInstanceIfAny();
    shownItem = itemStats::shownItemFor(victim, pair.source);
    std::optional<itemStats::Stuff> stuff = victim.stuff;
    // Without stuff, the item is looked up again by ID, and the title, icon and pages all use that
    // result.
    if (!stuff && shownItem) shownItem = service::Market::getInstance().getItem(shownItem->ID);

    SetTitle(wxString::FromUTF8(itemStats::windowTitle(
        context, *shownItem, config::debug, wxGetTranslation("{context}Stats: {name}{debug_info}").utf8_string())));
    if (shownItem->iconID) {
        wxBitmap icon = BitmapLoader::getBitmap(*shownItem->iconID, "icons");
        if (icon.IsOk()) {
            wxIcon frameIcon;
            frameIcon.CopyFromBitmap(icon);
            SetIcon(frameIcon);
        }
    }
    SetMinSize(wxSize(300, 200));
#ifdef __WXGTK__
    SetSize(wxSize(640, 600));
#else
    SetSize(wxSize(550, 500));
#endif
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    container = new ItemStatsContainer(this, stuff, shownItem, context);
    sizer->Add(container, 1, wxEXPAND);
    SetSizer(sizer);

    const wxRect main = parentWnd ? parentWnd->GetRect() : wxRect(0, 0, 1600, 1000);
    // This is the default size set above, as the caller's size is applied only later.
    const wxSize own = GetSize();
    // A slot is taken even when the caller gives a position, so OnClose can release one in every
    // case.
    dlgOrder = cascade().next(main.x, main.y, main.width, main.height, own.x, own.y);
    if (pos == wxDefaultPosition)
        SetPosition(wxPoint(main.x + dlgOrder * itemStats::kCascadeStep, main.y + dlgOrder * itemStats::kCascadeStep));
    else
        SetPosition(pos);
    // Maximizing takes priority, and a size passed along with it is ignored.
    if (maximized)
        Maximize(true);
    else if (size != wxDefaultSize)
        SetSize(size);

    if (auto* frame = MainFrame::getInstanceIfAny()) frame->RegisterStatsWindow(this);
    Bind(wxEVT_CLOSE_WINDOW, &ItemStatsFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &ItemStatsFrame::kbEvent, this);
    Bind(wxEVT_ACTIVATE, &ItemStatsFrame::OnActivate, this);
}

// Also covers a frame destroyed without a close event. After a normal close this is a second
// unregister call. Clearing activeStatsWnd keeps the main frame from holding a pointer to a
// destroyed window.
ItemStatsFrame::~ItemStatsFrame() {
    if (auto* frame = MainFrame::getInstanceIfAny()) {
        frame->UnregisterStatsWindow(this);
        if (frame->activeStatsWnd == this) frame->activeStatsWnd = nullptr;
    }
}

ItemStatsFrame* ItemStatsFrame::open(const MenuObject& object, const ContextPair& pair, const wxPoint& pos,
                                     const wxSize& size, bool maximized) {
    auto victim = itemStats::victimOf(object);
    if (!victim || (victim->stuff && victim->stuff->empty)) return nullptr;
    if (!itemStats::shownItemFor(*victim, pair.source)) return nullptr;
    auto* frame = new ItemStatsFrame(*victim, pair, pos, size, maximized);
    keepFirstPlace(frame);
    showOpened(frame);
    return frame;
}

// The window recorded here is the one the menu entry replaces when Shift is held.
void ItemStatsFrame::OnActivate(wxActivateEvent& event) {
    event.Skip();
    if (auto* frame = MainFrame::getInstanceIfAny()) frame->SetActiveStatsWindow(this);
}

void ItemStatsFrame::kbEvent(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
        Close();
    else
        event.Skip();
}

void ItemStatsFrame::OnClose(wxCloseEvent& event) {
    // A repeated close event must not release the cascade slot twice, because another window may
    // have taken it by then.
    if (!closed_) {
        closed_ = true;
        container->OnWindowClose();
        cascade().release(dlgOrder);
        if (auto* frame = MainFrame::getInstanceIfAny()) frame->UnregisterStatsWindow(this);
    }
    event.Skip();
}

// ------------------------------------------------------------------ the menu entry

namespace {

constexpr const char* kStatsContexts[] = {
    "marketItemGroup", "marketItemMisc", "fittingModule",   "fittingCharge",  "fittingShip",
    "baseShip",        "cargoItem",      "droneItem",       "implantItem",    "boosterItem",
    "skillItem",       "projectedModule", "projectedDrone", "projectedCharge", "itemStats",
    "fighterItem",     "implantItemChar", "projectedFighter", "fittingMode"};

class ItemStats : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (std::none_of(std::begin(kStatsContexts), std::end(kStatsContexts),
                         [&](const char* c) { return source == c; }))
            return false;
        // The clicked object is not needed here, because activate() takes the ship from the active
        // fit.
        if (source == "fittingShip") return true;
        if (!mainItem.has_value()) return false;
        auto victim = itemStats::victimOf(mainItem);
        return victim && !(victim->stuff && victim->stuff->empty);
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        // The context is a name from the game data: escaped so `&` and tabs show as written.
        wxString label = wxGetTranslation("{} Stats");
        // Filled in after translation, so a translator may move the placeholder. Without a context
        // the label reads "Item Stats".
        label.Replace("{}", wxString::FromUTF8(escapeMenuLabel(itemContext.value_or("Item"))));
        return {label.utf8_string()};
    }
    void activate(wxWindow*, const ContextPair& pair, const MenuObject& mainItem, int) override {
        MenuObject object = mainItem;
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (pair.source == "fittingShip") {
            if (!frame) return;
            auto fit = service::Fit::getInstance().getFit(frame->getActiveFit());
            if (!fit || !fit->ship()) return;
            object = fit->ship();
        } else if (pair.source == "fittingMode") {
            // Passes on the mode's item rather than the clicked object.
            auto victim = itemStats::victimOf(mainItem);
            if (!victim || !victim->item) return;
            object = victim->item.get();
        }
        wxPoint pos = wxDefaultPosition;
        wxSize size = wxDefaultSize;
        bool maximized = false;
        const wxMouseState mouse = wxGetMouseState();
        // Shift must be the only modifier; Ctrl+Shift, for example, opens an additional window.
        const bool shiftAlone = mouse.ShiftDown() && !mouse.ControlDown() && !mouse.AltDown() && !mouse.MetaDown();
        wxWindow* reuse = shiftAlone && frame ? frame->GetActiveStatsWindow() : nullptr;
        if (reuse) {
            auto* old = dynamic_cast<wxTopLevelWindow*>(reuse);
            if (old && old->IsMaximized()) {
                maximized = true;
            } else {
                // Read before Close() below, so the new window can take over the old one's place.
                // A maximized window passes on only that state.
                pos = reuse->GetPosition();
                size = reuse->GetSize();
            }
            reuse->Close();
        }
        ItemStatsFrame::open(object, pair, pos, size, maximized);
    }
};

}  // namespace

void registerItemStatsMenu() {
    ContextMenu::registerMenu("ItemStats", [] { return std::make_unique<ItemStats>(); });
}

}  // namespace altrix::gui
