/*
 * Shows market items as a list and links it with the market tree, the search box and the active
 * fit. Tree selections, search text and fit changes are passed to the browser's model, while the
 * ids given to `showItems` fill `active` and `entries_` in step: row n of the list is element n of
 * both. Hovering, activating, dragging and the context menu start from a row number, which is
 * checked against `active` before use.
 */
#include "gui/builtinMarketBrowser/itemView.h"

#include <algorithm>

#include "gui/itemStats/itemStatsFrame.h"

#include "config.h"

#include "gui/builtinMarketBrowser/marketModel.h"
#include "gui/builtinMarketBrowser/marketTree.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/contextMenu.h"
#include "gui/dragDrop.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/utils/draw.h"
#include "gui/viewColumn.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>
#include <wx/menu.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/treectrl.h>

namespace altrix::gui {

namespace {

auto itemViewLog() { return altrix::logging::get("gui.builtinMarketBrowser.itemView"); }

const std::vector<std::string>& columns() {
    static const std::vector<std::string> specs{"Base Icon", "Base Name", "Price", "attr:power,,,True",
                                                "attr:cpu,,,True"};
    return specs;
}

nlohmann::json fittingOption(const std::string& key) {
    return service::Fit::getInstance().serviceFittingOptions()->get(key);
}

// Settings are JSON values: a boolean counts as it is, a number is on unless it is 0, and null,
// text or other kinds are off.
bool fittingSwitch(const std::string& key) {
    auto value = fittingOption(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return false;
}

}  // namespace

ItemView::ItemView(wxWindow* parent, MarketBrowser* browser)
    : Display(parent, columns(), wxDefaultSize, wxLC_SINGLE_SEL | wxBORDER_NONE),
      marketBrowser(browser),
      marketView(browser->marketView) {
    marketView->Bind(wxEVT_TREE_SEL_CHANGED, &ItemView::treeSelectionChanged, this);
    // The owner is set first, as this settles the timer id that the binding below filters by.
    searchTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &ItemView::scheduleSearch, this, searchTimer.GetId());
    browser->search->Bind(TextEnter, &ItemView::scheduleSearch, this);
    browser->search->Bind(SearchButton, &ItemView::scheduleSearch, this);
    browser->search->Bind(CancelButton, &ItemView::clearSearch, this);
    browser->search->Bind(TextTyped, &ItemView::delaySearch, this);
    Bind(wxEVT_CONTEXT_MENU, &ItemView::contextMenu, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &ItemView::itemActivated, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &ItemView::startDrag, this);
    rowsWindow()->Bind(wxEVT_MOTION, &ItemView::onNameHover, this);
    rowsWindow()->Bind(wxEVT_LEAVE_WINDOW, &ItemView::onNameHover, this);
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Bind(FIT_CHANGED, &ItemView::fitChanged, this);
}

// Shows the full item name as a tooltip when the name cell cuts its text off. The same handler
// takes the mouse leaving the rows: `tip` then stays empty, so the last cell's tooltip does not
// linger.
void ItemView::onNameHover(wxMouseEvent& event) {
    event.Skip();
    wxWindow* rows = rowsWindow();
    std::optional<std::string> tip;
    if (event.GetEventType() == wxEVT_MOTION) {
        const wxPoint at = rows->ClientToScreen(event.GetPosition());
        const auto [row, flags, column] = HitTestSubItem(screenToClientFixed(at));
        (void)flags;
        const auto nameColumn = getColIndex(ViewColumn::getColumn("Base Name").classKey);
        if (row >= 0 && nameColumn && column == *nameColumn && row < static_cast<long>(active.size())) {
            // The cell's text with the list's own margins around it, in the part of the cell
            // the list shows: a column wider than the list is cut at the list's right edge.
            constexpr int kCellMargins = 10;
            const wxString shown = GetItemText(row, column);
            int room = GetColumnWidth(column);
            if (wxRect cell; GetSubItemRect(row, column, cell)) {
                const int left = ClientToScreen(cell.GetPosition()).x;
                const int right = rows->ClientToScreen(wxPoint(rows->GetClientSize().x, 0)).x;
                room = std::min(room, right - left);
            }
            // For a column 200 wide with 150 left before the list's edge, `room` is 150: a text of
            // 145 plus 10 makes 155 and gets a tooltip, one of 140 just fits.
            if (rows->GetTextExtent(shown).x + kCellMargins > room)
                tip = active[static_cast<std::size_t>(row)]->name;
        }
    }
    if (tip == nameTip_) return;
    nameTip_ = tip;
    setCellToolTip(rows, tip);
}

ItemView::~ItemView() {
    searchTimer.Stop();
    // The handler was bound on the frame, not on this view, so it is taken off there; the frame
    // may already be gone, hence the test.
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Unbind(FIT_CHANGED, &ItemView::fitChanged, this);
}

void ItemView::treeSelectionChanged(wxTreeEvent& event) {
    event.Skip();
    if (marketBrowser->suppressTreeEvents) return;
    selectionMade("tree");
}

void ItemView::selectionMade(const std::string& context) { marketBrowser->model->selectionMade(context); }

// Each typed change restarts the one-shot timer, so the search runs once typing pauses. A delay
// setting that is not a number gives 250 ms, and a negative one is raised to 0.
void ItemView::delaySearch(wxEvent&) {
    auto delay = fittingOption("marketSearchDelay");
    const int ms = delay.is_number() ? std::max(0, delay.get<int>()) : 250;
    searchTimer.StartOnce(ms);
}

void ItemView::scheduleSearch(wxEvent&) {
    // Enter or the search button may come while the typing delay still runs; stopping the timer
    // keeps the same search from running a second time.
    searchTimer.Stop();
    marketBrowser->model->scheduleSearch(marketBrowser->search->GetLineText(0).utf8_string());
}

void ItemView::clearSearch(wxEvent&) {
    marketBrowser->search->Clear();
    marketBrowser->model->clearSearch();
}

void ItemView::fitChanged(FitChanged& event) {
    event.Skip();
    FitID activeFit;
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) activeFit = frame->getActiveFit();
    // With no active fit every change is reported as relevant; otherwise only one that concerns
    // the active fit is.
    marketBrowser->model->fitChanged(!activeFit || event.concerns(activeFit));
}

void ItemView::showItems(const std::vector<int>& itemIDs) {
    active.clear();
    entries_.clear();
    for (int id : itemIDs) {
        // Ids without an item are skipped, so rows follow `active` and not `itemIDs`: for 5, 7, 9
        // with 7 unknown, row 1 is item 9. `active` holds the shared pointers that keep the raw
        // ones in `entries_` valid.
        auto item = marketBrowser->itemOf(id);
        if (!item) continue;
        active.push_back(item);
        entries_.emplace_back(item.get());
    }
    update(&entries_);
}

void ItemView::populate(const std::vector<Entry>* entries) {
    if (entries && !entries->empty()) unselectAll();
    Display::populate(entries);
}

void ItemView::refresh(const std::vector<Entry>* entries) {
    Display::refresh(entries);
    if (!entries || !fittingSwitch("showMarketShortcuts")) return;
    auto nameColumn = getColIndex(ViewColumn::getColumn("Base Name").classKey);
    if (!nameColumn) return;
    // The first nine rows are renamed with their numbers, row 0 with 1 and row 8 with 9, after the
    // base class has done its own refresh. The pointer form of `any_cast` gives null for an entry
    // of another type, and such a row keeps its text.
    for (std::size_t i = 0; i < entries->size() && i < 9; ++i) {
        const auto* const* item = std::any_cast<const morvast::gamedata::Item*>(&(*entries)[i]);
        if (!item || !*item) continue;
        SetItem(static_cast<long>(i), *nameColumn,
                wxString::FromUTF8(market::shortcutName(static_cast<int>(i) + 1, (*item)->name)));
    }
}

// Whatever is lacking leads to the list's own background: the switch is off, the entry holds no
// item, the item has no slot or the slot has no colour.
CellColour ItemView::columnBackground(long, int, const Entry& entry, const CellColour&) {
    const wxColour background = GetBackgroundColour();
    CellColour fallback{background.Red(), background.Green(), background.Blue(), true};
    if (!fittingSwitch("colorFitBySlot")) return fallback;
    const auto* const* item = std::any_cast<const morvast::gamedata::Item*>(&entry);
    if (!item || !*item) return fallback;
    auto slot = morvast::Module::calculateSlot(*item);
    if (!slot) return fallback;
    auto colour = config::slotColour(*slot, isDark());
    if (!colour) return fallback;
    return {colour->r, colour->g, colour->b, true};
}

void ItemView::activateRow(long row) {
    if (row < 0 || row >= static_cast<long>(active.size())) return;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    // Without a fit to take the item, a double click shows the item's information instead.
    if (!frame->getActiveFit()) {
        const auto& item = active[static_cast<std::size_t>(row)];
        ItemStatsFrame::open(MenuObject(item.get()), menuContext(item));
        return;
    }
    wxPostEvent(frame, ItemSelected(active[static_cast<std::size_t>(row)]->ID, true));
}

ContextPair ItemView::menuContext(const std::shared_ptr<const morvast::gamedata::Item>& item) const {
    const market::Mode mode = marketBrowser->mode();
    const std::string sourceContext =
        mode == market::Mode::Search || mode == market::Mode::Recent ? "marketItemMisc" : "marketItemGroup";
    auto category = marketBrowser->sMkt->getCategoryByItem(item);
    std::optional<std::string> itemContext;
    if (category) itemContext = category->displayName.empty() ? category->name : category->displayName;
    return ContextPair(sourceContext, itemContext);
}

void ItemView::itemActivated(wxListEvent&) {
    auto rows = getSelectedRows();
    if (rows.empty()) return;
    activateRow(rows.front());
}

std::string ItemView::dragPayload(long row) const {
    if (row < 0 || row >= static_cast<long>(active.size())) return {};
    return DragPayload{"market", active[static_cast<std::size_t>(row)]->ID}.text();
}

void ItemView::startDrag(wxListEvent& event) {
    auto rows = getSelectedRows();
    // With nothing selected, the row of the event is used. `dragPayload` gives empty text for a
    // row out of range, and then no drag starts.
    const long row = rows.empty() ? event.GetIndex() : rows.front();
    const std::string payload = dragPayload(row);
    if (payload.empty()) return;
    itemViewLog()->debug("Dragging from market: {}", payload);
    wxTextDataObject data(wxString::FromUTF8(payload));
    wxDropSource dropSource(data, this);
    // `DoDragDrop` returns only when the drag is over, so the helper is told of the payload before
    // it and of the end after it.
    DragDropHelper::begin(payload);
    dropSource.DoDragDrop();
    DragDropHelper::end();
}

void ItemView::contextMenu(wxContextMenuEvent& event) {
    const long row = getRowByAbs(event.GetPosition());
    ensureSelection(row);
    if (row < 0 || row >= static_cast<long>(active.size())) return;
    const auto& item = active[static_cast<std::size_t>(row)];
    const MenuObject mainItem = item.get();
    // `PopupMenu` returns once the menu is closed, so the menu can be destroyed at the end of this
    // function. A null result from `getMenu` shows nothing.
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, {mainItem}, {menuContext(item)}));
    if (menu) PopupMenu(menu.get());
}

}  // namespace altrix::gui
