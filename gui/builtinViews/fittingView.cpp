/*
 * Draws one fit as a list whose rows are modules, rack separators or a mode, and turns clicks,
 * keys, drags and menu requests on those rows into commands on the fit. The rows live in mods, so
 * a list row number is an index into mods and has to be turned into a position in the fit before a
 * command can use it. When FIT_CHANGED arrives, slotsChanged rebuilds the rows from the fit and
 * refresh then colours and writes them, in that order. When a view is hidden it paints a bitmap of
 * its rows. The spawner at the end decides which tab shows a selected fit and hands the selection
 * to that tab's view.
 */
#include "gui/builtinViews/fittingView.h"

#include "gui/bitmapLoader.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/helpers.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/utils/draw.h"
#include "gui/utils/focus.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/wupdlock.h>
#include <wx/utils.h>

#include <algorithm>

namespace altrix::gui {

namespace {

// "State" and "Base Name" are also looked up by name further down to find their column index. If
// either were dropped from this list, the state clicks or the widening for rack labels would
// switch themselves off.
const std::vector<std::string> kColumns{"State",           "Ammo Icon", "Base Icon",   "Base Name", "attr:power", "attr:cpu",
                                        "Capacitor Usage", "Max Range", "Miscellanea", "Price",     "Ammo"};

auto fittingViewLog() { return logging::get("altrix.gui.fittingView"); }

// Reads the keys held at the moment of the call. The drop callback gets no modifiers from the
// toolkit, so they have to be asked for while the drop is being handled.
Modifiers heldModifiers() {
    auto state = wxGetMouseState();
    return {state.ControlDown(), state.AltDown(), state.ShiftDown()};
}

// An item without a category belongs to none, so the answer is false rather than a failed access.
bool inCategory(const morvast::gamedata::Item& item, const char* name) {
    auto category = item.category();
    return category && category->name == name;
}

// Gives null for a separator or mode row, so callers need a single test to tell whether a row can
// be acted on as a module.
morvast::Module* moduleIn(const FittingRow& row) {
    auto* m = std::get_if<morvast::Module*>(&row);
    return m ? *m : nullptr;
}

// Drops of the program's own drags onto the view.
class FittingViewDrop : public wxTextDropTarget {
public:
    // The view is borrowed, not owned. The window that receives this object through SetDropTarget
    // owns it and deletes it.
    explicit FittingViewDrop(FittingView* view) : view_(view) {}
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
        // Text that the helper does not accept, such as a drag from elsewhere, is refused here
        // before any row is looked up.
        auto payload = DragDropHelper::accept(text.utf8_string());
        if (!payload) return false;
        int flags = 0;
        // A drop below the last row gives -1, which handleListDrag takes as a drop on no row.
        long row = view_->HitTest(wxPoint(x, y), flags);
        view_->handleListDrag(row, *payload, heldModifiers());
        return true;
    }

private:
    FittingView* view_;
};

}  // namespace

FittingView::FittingView(MultiSwitch* notebook)
    : Display(notebook->page_container, kColumns, wxSize(0, 0), wxBORDER_NONE),
      parent(notebook),
      font(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
    // The view starts hidden, as it has no fit yet. fitSelected or onFitChanged shows it once
    // there is one.
    Hide();
    SetDropTarget(new FittingViewDrop(this));
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) {
        // These events arrive at the main frame, not at the view, so each open view hears them and
        // has to check for itself whether it is concerned.
        frame->Bind(FIT_CHANGED, &FittingView::onFitChanged, this);
        frame->Bind(ITEM_SELECTED, &FittingView::onItemSelected, this);
        frame->Bind(FIT_RENAMED, &FittingView::onFitRenamed, this);
        frame->Bind(FIT_REMOVED, &FittingView::onFitRemoved, this);
    }
    notebook->Bind(EVT_NOTEBOOK_PAGE_CHANGED, &FittingView::onPageChanged, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &FittingView::onBeginDrag, this);
    Bind(wxEVT_CONTEXT_MENU, &FittingView::onContextMenu, this);
    Bind(wxEVT_SHOW, &FittingView::onShow, this);
    // Pointer and keys arrive at the window that draws the rows (the generic list passes them
    // on to the list afterwards, so they are taken there only once).
    wxWindow* rows = rowsWindow();
    // Three buttons share one handler because onMouseDown works out from the event which kind of
    // state change is meant.
    rows->Bind(wxEVT_LEFT_DOWN, &FittingView::onMouseDown, this);
    rows->Bind(wxEVT_RIGHT_DOWN, &FittingView::onMouseDown, this);
    rows->Bind(wxEVT_MIDDLE_DOWN, &FittingView::onMouseDown, this);
    rows->Bind(wxEVT_LEFT_DCLICK, &FittingView::onDoubleClick, this);
    rows->Bind(wxEVT_KEY_UP, &FittingView::onKeyUp, this);
    rows->Bind(wxEVT_MOTION, &FittingView::onMotion, this);
    rows->Bind(wxEVT_LEAVE_WINDOW, &FittingView::onLeave, this);
}

// Takes back the handlers bound on the frame and the notebook, which are objects apart from the
// view. Those bound on the view itself need no undoing. A handler added on the frame in the
// constructor needs its counterpart here.
FittingView::~FittingView() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) {
        frame->Unbind(FIT_CHANGED, &FittingView::onFitChanged, this);
        frame->Unbind(ITEM_SELECTED, &FittingView::onItemSelected, this);
        frame->Unbind(FIT_RENAMED, &FittingView::onFitRenamed, this);
        frame->Unbind(FIT_REMOVED, &FittingView::onFitRemoved, this);
    }
    parent->Unbind(EVT_NOTEBOOK_PAGE_CHANGED, &FittingView::onPageChanged, this);
}

// Looks the fit up by its ID on each call instead of keeping a pointer. The result is null while
// the tab has no fit, so callers test it before use.
std::shared_ptr<morvast::Fit> FittingView::fit() const {
    if (!activeFitID) return nullptr;
    return service::Fit::getInstance().getFit(activeFitID);
}

// Converts the rows one for one and keeps their order. The list is filled from this result, which
// is why a list row can be used as an index into mods.
std::vector<Entry> FittingView::entries() const {
    std::vector<Entry> out;
    out.reserve(mods.size());
    for (const auto& row : mods) out.emplace_back(row);
    return out;
}

// Finds a module's index in the fit by comparing addresses. This differs from the row number as
// soon as separators or a mode take up rows: with a separator in row 0, the module in row 1 can be
// position 0. The result is empty when the module is null or no longer in the fit.
std::optional<int> FittingView::positionOf(const morvast::Module* module) const {
    auto f = fit();
    if (!f || !module) return std::nullopt;
    for (std::size_t i = 0; i < f->modules.size(); ++i)
        if (f->modules[i].get() == module) return static_cast<int>(i);
    return std::nullopt;
}

// Rebuilds everything derived from the fit's module list. mods holds plain module pointers, so the
// fit's own module handles are copied to heldModules_ in the same step and both are replaced
// together. Run this before refresh, which goes by the rows in mods.
void FittingView::slotsChanged() {
    mods.clear();
    blanks.clear();
    heldModules_.clear();
    if (auto f = fit()) {
        mods = generateMods(*f, fittingOption("rackSlots", true), fittingOption("rackLabels", true));
        heldModules_.assign(f->modules.begin(), f->modules.end());
    }
    // Separator rows are noted by number so that onMouseDown can tell them from rows with a state
    // to click.
    for (std::size_t i = 0; i < mods.size(); ++i)
        if (std::holds_alternative<Rack>(mods[i])) blanks.push_back(static_cast<long>(i));
    auto e = entries();
    // Rows are created anew when their number has changed. With an equal number the list keeps its
    // rows and refresh rewrites their contents.
    if (static_cast<std::size_t>(GetItemCount()) != e.size()) populate(&e);
}

// Works in a fixed order: overfull slots, row colours, the cells themselves, then fonts and column
// width. The colours must be ready before Display::refresh because columnBackground reads them
// from rowColours_, and the label widths can be measured only once the texts are in the cells.
void FittingView::refresh(const std::vector<Entry>* entriesIn) {
    wxWindowUpdateLocker freeze(this);
    auto f = fit();
    // Indexed by the numeric value of the slot. A slot kind is overfull when its free count is
    // below zero: -1 marks it, while 0 means exactly full and does not.
    overfull_.assign(16, false);
    if (f)
        for (int s = 0; s < 16; ++s)
            if (f->getSlotsFree(static_cast<morvast::FittingSlot>(s)) < 0) overfull_[static_cast<std::size_t>(s)] = true;
    // Each row's colour once, before the cells are written: the fitting check runs per module.
    const bool bySlot = fittingOption("colorFitBySlot", true);
    const bool dark = isDark();
    // One entry per row, empty by default, so that a row without a slot has no colour of its own.
    rowColours_.assign(mods.size(), std::nullopt);
    for (std::size_t i = 0; i < mods.size(); ++i) {
        std::optional<morvast::FittingSlot> slot;
        bool marked = false;
        if (auto* m = moduleIn(mods[i])) {
            slot = m->slot();
            // An empty module still has a slot and gets that slot's colour, but there is nothing
            // in it to run the fitting check on.
            if (f && !m->isEmpty()) marked = checkRestrictionMark(*m, *f);
        } else if (auto* rack = std::get_if<Rack>(&mods[i]); rack && rack->num) {
            slot = rack->slot;
        }
        if (!slot) continue;  // the tactical mode keeps the list's background
        const auto s = static_cast<std::size_t>(*slot);
        // The bound is tested before the lookup, so a slot value of 16 or more counts as not
        // overfull instead of reading past the end.
        rowColours_[i] = moduleRowColour(*slot, s < overfull_.size() && overfull_[s], marked, bySlot, dark);
    }
    Display::refresh(entriesIn);
    const bool boldRacks = fittingOption("rackSlots", true) && fittingOption("rackLabels", true);
    wxFont bold = font.Bold();
    // Both limits are checked because the list's own row count and mods are separate and need not
    // agree.
    for (long row = 0; row < GetItemCount() && row < static_cast<long>(mods.size()); ++row) {
        const bool separator = std::holds_alternative<Rack>(mods[static_cast<std::size_t>(row)]);
        const wxFont& wanted = separator && boldRacks ? bold : font;
        // Rows are reused between fits, so one that held a bold separator before may now hold a
        // module and must go back to the normal font. The comparison spares rows that already have
        // the right one.
        if (GetItemFont(row) != wanted) SetItemFont(row, wanted);
    }
    if (boldRacks) widenForRackLabels(bold);
    itemCount = GetItemCount();
}

// Measures the labels as they stand in the cells, so it has to run after the texts are written.
// The column is only ever made wider here.
void FittingView::widenForRackLabels(const wxFont& bold) {
    // The column was sized for its texts in the normal font; the rack labels are bold.
    auto nameColumn = getColIndex(ViewColumn::getColumn("Base Name").classKey);
    // A column flagged as resized keeps its width, even if a label does not fit.
    if (!nameColumn || activeColumns[static_cast<std::size_t>(*nameColumn)]->resized) return;
    wxClientDC dc(this);
    dc.SetFont(bold);
    int widest = 0;
    for (long row = 0; row < GetItemCount() && row < static_cast<long>(mods.size()); ++row)
        if (std::holds_alternative<Rack>(mods[static_cast<std::size_t>(row)]))
            widest = std::max(widest, dc.GetTextExtent(GetItemText(row, *nameColumn)).GetWidth());
    // The list keeps margins on both sides of a cell's text.
    constexpr int kCellMargins = 16;
    // With a widest label of 120 pixels the column needs 136: a width of 130 is raised to 136 and
    // a width of 140 is left alone.
    if (widest > 0 && GetColumnWidth(*nameColumn) < widest + kCellMargins) SetColumnWidth(*nameColumn, widest + kCellMargins);
}

// The column is ignored, so a row has one colour across its whole width. An empty result stands
// for no colour of its own, both for rows outside rowColours_ and for rows that refresh left
// without one.
CellColour FittingView::columnBackground(long row, int, const Entry&, const CellColour&) {
    if (row < 0 || row >= static_cast<long>(rowColours_.size()) || !rowColours_[static_cast<std::size_t>(row)])
        return {};
    const auto& c = *rowColours_[static_cast<std::size_t>(row)];
    return {c.r, c.g, c.b, true};
}

// Decides for this one view whether to redraw, hide or do nothing. Say fit 7 is active and the
// event concerns 7: a view on 7 rebuilds and shows, a view on 9 hides. If the event concerns 9
// alone, both stay as they are. With no active fit, the view hides.
void FittingView::onFitChanged(FitChanged& event) {
    event.Skip();
    MainFrame* frame = MainFrame::getInstanceIfAny();
    FitID active = frame ? frame->getActiveFit() : std::nullopt;
    if (active && !event.concerns(active)) return;
    // The first test matters because two empty IDs compare equal: without it a view that has no
    // fit would show itself when no fit is active.
    const bool shows = active && activeFitID == active;
    if (shows) {
        slotsChanged();
        auto e = entries();
        refresh(&e);
        Refresh();
    }
    // Hiding a visible view raises the show event, and onShow then takes the snapshot. The rows
    // are still in place at that point.
    Show(shows);
}

// FitSpawner calls this directly, after it has made sure that the selected page is a fitting view.
// activeFitID is set first because updateTab, slotsChanged and fit() all read it.
void FittingView::fitSelected(FitSelected& event) {
    if (!parent->IsActive(this)) return;
    activeFitID = event.fitID;
    // The rows selected belonged to the fit shown before: a fit that opens starts with none, so
    // that no key acts on a module the player never picked.
    unselectAll();
    updateTab();
    // With a startup value of 1 the tab gets its title and icon but no rows, and the fit is not
    // switched to. That happens in onPageChanged once the tab is selected.
    if (event.startup && *event.startup == 1) return;
    if (activeFitID) Show();
    // A fit opened while the keys have nowhere to go (the ship browser's name editor that made
    // it has just closed) takes them, so the window's shortcuts keep working.
    if (activeFitID && !wxWindow::FindFocus()) focusIfActive(rowsWindow());
    slotsChanged();
    service::Fit::getInstance().switchFit(activeFitID);
    // Posted rather than processed on the spot, so onFitChanged runs after this handler has
    // returned. slotsChanged above has prepared the rows, and the refresh that colours them comes
    // with this event.
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({activeFitID}));
}

// Does nothing until the view has a fit and a page in the notebook. A ship named "Merlin" with a
// fit named "Brawl" gives the title "Merlin: Brawl".
void FittingView::updateTab() {
    if (!activeFitID) return;
    auto f = service::Fit::getInstance().getFit(activeFitID, false, true);
    if (!f) return;
    auto index = parent->GetPageIndex(this);
    if (!index) return;
    const morvast::gamedata::Item* ship = f->ship() ? f->ship()->gameItem() : nullptr;
    std::string shipName = ship ? ship->name : std::string();
    parent->SetPageTitle(*index, wxString::FromUTF8(shipName + ": " + f->name), false);
    std::string race = ship && ship->race() ? *ship->race() : std::string();
    // The icon's name is built from the ship's race, so the image set needs an entry of the form
    // race_<race>_small for a race to have its icon.
    parent->SetPageIcon(*index, BitmapLoader::getImage("race_" + race + "_small", "gui"));
}

// All open views hear the notebook's event. The active one alone makes its fit the current one and
// asks for a redraw, as otherwise several views would switch the fit in turn.
void FittingView::onPageChanged(PageChanged& event) {
    event.Skip();
    if (!parent->IsActive(this) || !activeFitID) return;
    service::Fit::getInstance().switchFit(activeFitID);
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({activeFitID}));
}

void FittingView::onFitRenamed(FitEvent& event) {
    event.Skip();
    if (event.fitID == activeFitID) updateTab();
}

void FittingView::onFitRemoved(FitEvent& event) {
    event.Skip();
    // The empty test comes first so that a view without a fit cannot match an event that carries
    // no ID.
    if (!activeFitID || event.fitID != activeFitID) return;
    // The tab closes once this handler is done; its index is looked up then, as other tabs
    // may have closed meanwhile. A view destroyed before that drops the pending call.
    CallAfter([this] {
        if (auto index = parent->GetPageIndex(this)) parent->DeletePage(*index);
    });
}

// Does not load the fit itself. The posted selection reaches FitSpawner::fitSelected through the
// frame, and that picks the tab and calls a view's fitSelected.
void FittingView::handleDrag(const std::string& type, int info) {
    if (type != "fit") return;
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitSelected(info));
}

// Keeps modules, empty ones included, and modes. Separators are left out because there is nothing
// in them to act on.
std::vector<FittingRow> FittingView::getSelectedMods() const {
    std::vector<FittingRow> out;
    for (long r : getSelectedRows()) {
        if (r < 0 || r >= static_cast<long>(mods.size()) || std::holds_alternative<Rack>(mods[static_cast<std::size_t>(r)]))
            continue;
        out.push_back(mods[static_cast<std::size_t>(r)]);
    }
    return out;
}

void FittingView::submit(std::unique_ptr<fitCommands::Command> command) { submitTried(std::move(command)); }

// The result tells whether the command took effect. appendItem uses it to explain a refusal, and
// handleListDrag to decide whether to try the next command; submit is for callers that have no use
// for it.
bool FittingView::submitTried(std::unique_ptr<fitCommands::Command> command) {
    return submitAndTell(activeFitID, std::move(command));
}

// Turns the pointers into positions, which is what the command takes. Modules that are null or
// have left the fit drop out, and if none remain no command is submitted.
void FittingView::removeModule(const std::vector<morvast::Module*>& modules) {
    if (!activeFitID) return;
    std::vector<int> positions;
    for (auto* m : modules)
        if (auto p = positionOf(m)) positions.push_back(*p);
    if (positions.empty()) return;
    submit(std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(*activeFitID, positions));
}

// The clicked module's position is passed apart from the list of positions to change. With Alt the
// list covers the similar modules of the whole fit, whatever is selected.
void FittingView::stateClick(long row, const std::string& click, bool alt) {
    if (!activeFitID || row < 0 || row >= static_cast<long>(mods.size())) return;
    auto* clicked = moduleIn(mods[static_cast<std::size_t>(row)]);
    if (!clicked || clicked->isEmpty()) return;
    auto mainPosition = positionOf(clicked);
    auto f = fit();
    if (!mainPosition || !f) return;
    std::vector<int> positions;
    if (alt) {
        std::vector<std::shared_ptr<morvast::Module>> all(f->modules.begin(), f->modules.end());
        positions = fitCommands::getSimilarModPositions(all, *clicked);
    } else {
        auto selected = getSelectedRows();
        const bool rowSelected = std::find(selected.begin(), selected.end(), row) != selected.end();
        // A click on a selected row acts on the whole selection, a click elsewhere on that row
        // alone. With rows 3 and 4 selected, clicking 4 changes both, while clicking 6 changes
        // just 6.
        std::vector<long> acted = rowSelected ? selected : std::vector<long>{row};
        for (auto* m : modulesAt(acted))
            if (auto p = positionOf(m)) positions.push_back(*p);
    }
    submit(std::make_unique<fitCommands::GuiChangeLocalModuleStatesCommand>(*activeFitID, *mainPosition, positions, click));
}

std::optional<std::string> FittingView::cellToolTip(long row, int column) const {
    if (row < 0 || row >= static_cast<long>(mods.size()) || column < 0 ||
        column >= static_cast<int>(activeColumns.size()))
        return std::nullopt;
    const auto& entry = mods[static_cast<std::size_t>(row)];
    if (std::holds_alternative<Rack>(entry)) return std::nullopt;
    return activeColumns[static_cast<std::size_t>(column)]->getToolTip(Entry(entry));
}

// Remembers whether a tip is now up, since onMotion passes that to the hover tracker. Tips set by
// going round this method would leave the tracker with a wrong idea.
void FittingView::setToolTipOn(wxWindow* window, const std::optional<std::string>& tip) {
    tooltipShowing_ = setCellToolTip(window, tip);
}

// The event may come from the window that draws the rows, whose coordinates start elsewhere than
// the view's. The point goes by way of the screen into the view's coordinates before the hit test.
// Row or column is -1 where the pointer is on no cell.
HoverCell FittingView::cellAt(wxMouseEvent& event) const {
    wxPoint point = event.GetPosition();
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (source && source != this) point = ScreenToClient(source->ClientToScreen(point));
    auto [row, flags, column] = HitTestSubItem(screenToClientFixed(ClientToScreen(point)));
    (void)flags;
    return {row, column};
}

void FittingView::onMotion(wxMouseEvent& event) {
    event.Skip();
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window) window = this;
    const HoverCell cell = cellAt(event);
    std::optional<HoverCell> over;
    if (cell.row != -1 && cell.column != -1) over = cell;
    // RemoveOnly takes the old tip away and ends there, so a new one can come with a later
    // movement at the earliest. For other answers the tip of the cell under the pointer is set, or
    // none when it is over no cell.
    if (hover_.move(over, tooltipShowing_) == HoverTracker::Action::RemoveOnly) {
        setToolTipOn(window, std::nullopt);
        return;
    }
    setToolTipOn(window, over ? cellToolTip(over->row, over->column) : std::nullopt);
}

void FittingView::onLeave(wxMouseEvent& event) {
    event.Skip();
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) setToolTipOn(window, std::nullopt);
    // Forgets the last cell, so that coming back to the same one counts as a fresh entry.
    hover_.leave();
}

// Row numbers out of range and rows without a module are passed over, so the result can be shorter
// than the input. Empty modules stay in; callers that cannot use them filter them out.
std::vector<morvast::Module*> FittingView::modulesAt(const std::vector<long>& rows) const {
    std::vector<morvast::Module*> out;
    for (long r : rows)
        if (r >= 0 && r < static_cast<long>(mods.size()))
            if (auto* m = moduleIn(mods[static_cast<std::size_t>(r)])) out.push_back(m);
    return out;
}

// With nothing but empty slots selected the list stays empty, and removeModule then submits
// nothing.
void FittingView::deleteSelected() {
    std::vector<morvast::Module*> occupied;
    for (auto* m : modulesAt(getSelectedRows()))
        if (!m->isEmpty()) occupied.push_back(m);
    removeModule(occupied);
}

// A module is added once, or fills the free places when alt is set. A subsystem is added once
// either way, and items of other categories are ignored.
void FittingView::appendItem(int itemID, bool alt) {
    if (!activeFitID) return;
    auto item = service::Market::getInstance().getItem(itemID);
    if (!item) return;
    const bool isModule = inCategory(*item, "Module");
    const bool isSubsystem = inCategory(*item, "Subsystem");
    if ((isModule && !alt) || isSubsystem) {
        if (submitTried(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*activeFitID, itemID))) return;
        // Not taken: the window says why rather than doing nothing.
        auto f = fit();
        // Without a fit to ask for the reason, the text is made from the item's name alone.
        const std::string text =
            f ? notFittedText(*f, item) : notFittedText(item->name, morvast::FitRefusal::None, std::nullopt, 0);
        if (auto* bar = ImportReportBar::of(MainFrame::getInstanceIfAny())) bar->tell(text);
    } else if (isModule) {
        submit(std::make_unique<fitCommands::GuiFillWithNewLocalModulesCommand>(*activeFitID, itemID));
    }
}

void FittingView::onItemSelected(ItemSelected& event) {
    event.Skip();
    if (!parent->IsActive(this) || !activeFitID) return;
    auto state = wxGetMouseState();
    // The comparison is exact: Alt together with Control or Shift adds a single item. The sender
    // can also rule out filling through allowBatch.
    const bool alt = state.GetModifiers() == wxMOD_ALT && event.allowBatch;
    appendItem(event.itemID, alt);
}

// Takes over clicks in the State column. Those are not skipped, so the list does not get them and
// a selection of several rows survives the click that changes their states. Other clicks are
// passed on for the list to select with.
void FittingView::onMouseDown(wxMouseEvent& event) {
    wxPoint point = event.GetPosition();
    if (event.GetEventObject() != this) point = ScreenToClient(static_cast<wxWindow*>(event.GetEventObject())->ClientToScreen(point));
    wxPoint inRows = screenToClientFixed(ClientToScreen(point));
    auto [row, flags, column] = HitTestSubItem(inRows);
    (void)flags;
    auto stateColumn = getColIndex(ViewColumn::getColumn("State").classKey);
    const bool isSeparator = std::find(blanks.begin(), blanks.end(), row) != blanks.end();
    if (row == -1 || isSeparator || !stateColumn || column != *stateColumn) {
        event.Skip();
        return;
    }
    // This local hides the member of the same name, which is why the rows are reached as
    // this->mods below.
    const int mods = event.GetModifiers();
    // Control is tested first, so Control with the right button counts as "ctrl", just like the
    // middle button. Alt with the left button stays "left" and is passed on separately.
    std::string click = (mods == wxMOD_CONTROL || event.MiddleDown()) ? "ctrl" : event.RightDown() ? "right" : "left";
    stateClick(row, click, mods == wxMOD_ALT);
    // The state's new name, from the module the fit now holds at the clicked row's position.
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) {
        auto* clicked = row < static_cast<long>(this->mods.size()) ? moduleIn(this->mods[static_cast<std::size_t>(row)]) : nullptr;
        auto position = positionOf(clicked);
        auto f = fit();
        if (f && position && *position < static_cast<int>(f->modules.size())) {
            const Entry now = f->modules[static_cast<std::size_t>(*position)].get();
            // The tip is renewed here because the pointer rests on the same cell, and without a
            // movement onMotion would not replace the old text.
            setToolTipOn(window, activeColumns[static_cast<std::size_t>(*stateColumn)]->getToolTip(now));
        }
    }
}

// Outside the State column a double click removes the module, and with Alt alone also the ones
// similar to it. With Control alone nothing is removed.
void FittingView::onDoubleClick(wxMouseEvent& event) {
    const auto [row, column] = cellAt(event);
    auto stateColumn = getColIndex(ViewColumn::getColumn("State").classKey);
    if (row < 0 || row >= static_cast<long>(mods.size())) return;
    auto* m = moduleIn(mods[static_cast<std::size_t>(row)]);
    if (!m || !activeFitID) return;
    if (stateColumn && column == *stateColumn) {
#if defined(__WXMSW__) || defined(__WXGTK__)
        // These toolkits deliver the second click of a quick pair only as a double click; a
        // second click with Control held takes the module offline as a first one does.
        onMouseDown(event);
#endif
        // In the State column a double click must not remove the module, so it ends here on every
        // platform.
        return;
    }
    if (event.GetModifiers() == wxMOD_CONTROL) return;
    if (m->isEmpty()) return;
    if (event.GetModifiers() == wxMOD_ALT) {
        auto f = fit();
        if (!f) return;
        std::vector<std::shared_ptr<morvast::Module>> all(f->modules.begin(), f->modules.end());
        submit(std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(*activeFitID,
                                                                          fitCommands::getSimilarModPositions(all, *m)));
    } else {
        removeModule({m});
    }
}

// Modifiers are compared exactly, so Control+Shift+A does not select all and Shift+Delete removes
// nothing. The event is skipped in every case, so other handlers still see the key.
void FittingView::onKeyUp(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const int mods = event.GetModifiers();
    if (key == WXK_ESCAPE && mods == wxMOD_NONE) unselectAll();
    else if (key == 'A' && mods == wxMOD_CONTROL) selectAll();
    else if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && mods == wxMOD_NONE) deleteSelected();
    event.Skip();
}

void FittingView::onBeginDrag(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0 || row >= static_cast<long>(mods.size())) return;
    auto* m = moduleIn(mods[static_cast<std::size_t>(row)]);
    // Separators, modes and empty slots cannot be dragged, as there is no module to move.
    if (!m || m->isEmpty()) return;
    auto position = positionOf(m);
    if (!position) return;
    // The selection shrinks to the dragged row, since the payload names a single module.
    unselectAll();
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    // The payload carries the position in the fit, not the row. handleListDrag uses it as an index
    // into the fit's modules.
    const std::string payload = DragPayload{"fitting", *position}.text();
    wxTextDataObject data(payload);
    wxDropSource source(data, this);
    // DoDragDrop returns only when the drag is over, and the drop handler runs inside it. The
    // helper therefore has to know the payload before the call and be cleared after it.
    DragDropHelper::begin(payload);
    source.DoDragDrop();
    DragDropHelper::end();
}

// Describes the row dropped on and the thing dragged, lets decideFittingDrop choose commands from
// the two, and then tries those commands. The choice of command belongs there; this method gathers
// facts and submits.
void FittingView::handleListDrag(long row, const DragPayload& payload, const Modifiers& held) {
    auto f = fit();
    if (!f || !activeFitID) return;
    const int fitID = *activeFitID;
    DropTarget target;
    morvast::Module* targetModule = nullptr;
    // A row outside the list leaves target as it was constructed, which stands for a drop on no
    // row.
    if (row >= 0 && row < static_cast<long>(mods.size())) {
        const auto& r = mods[static_cast<std::size_t>(row)];
        if (std::holds_alternative<Rack>(r)) target.kind = DropTarget::Kind::Separator;
        else if (std::holds_alternative<morvast::Mode*>(r)) target.kind = DropTarget::Kind::Mode;
        else if ((targetModule = moduleIn(r))) {
            target.kind = targetModule->isEmpty() ? DropTarget::Kind::EmptySlot : DropTarget::Kind::Module;
            target.position = positionOf(targetModule);
            target.slot = static_cast<int>(targetModule->slot());
            std::vector<std::shared_ptr<morvast::Module>> all(f->modules.begin(), f->modules.end());
            // Similar modules are looked up for an occupied slot only, as an empty one has no
            // module to compare with.
            if (!targetModule->isEmpty()) target.similarPositions = fitCommands::getSimilarModPositions(all, *targetModule);
        }
    }
    DropSubject subject;
    std::vector<int> allPositions;
    for (std::size_t i = 0; i < f->modules.size(); ++i) allPositions.push_back(static_cast<int>(i));
    // The value is checked against the fit's current module count before it is used as an index.
    // If it does not fit, sourceSlot stays unset.
    if (payload.source == "fitting" && payload.value >= 0 && payload.value < static_cast<long>(f->modules.size()))
        subject.sourceSlot = static_cast<int>(f->modules[static_cast<std::size_t>(payload.value)]->slot());
    if (payload.source == "market") {
        auto item = service::Market::getInstance().getItem(static_cast<int>(payload.value));
        // An unknown item ends the drop before a command can be chosen for it.
        if (!item) return;
        subject.itemID = payload.value;
        if (inCategory(*item, "Subsystem")) subject.itemKind = DropSubject::ItemKind::Subsystem;
        else if (inCategory(*item, "Module")) subject.itemKind = DropSubject::ItemKind::Module;
        else if (inCategory(*item, "Charge")) subject.itemKind = DropSubject::ItemKind::Charge;
    }
    using K = DropCommand::Kind;
    // The commands are alternatives in order of preference, not a sequence. If two are returned
    // and the first takes effect, the second is not run; it gets its turn only when the first is
    // refused.
    for (const auto& cmd : decideFittingDrop(payload, target, subject, held, allPositions)) {
        const int item = static_cast<int>(cmd.itemID);
        bool changed = false;
        switch (cmd.kind) {
            case K::SwapLocalModules:
                changed = submitTried(std::make_unique<fitCommands::GuiSwapLocalModulesCommand>(fitID, cmd.positions[0], cmd.positions[1]));
                break;
            case K::CloneLocalModule:
                changed = submitTried(std::make_unique<fitCommands::GuiCloneLocalModuleCommand>(fitID, cmd.positions[0], cmd.positions[1]));
                break;
            case K::ReplaceLocalModule:
                changed = submitTried(std::make_unique<fitCommands::GuiReplaceLocalModuleCommand>(fitID, item, cmd.positions));
                break;
            case K::AddLocalModule:
                changed = submitTried(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(fitID, item));
                break;
            case K::ChangeLocalModuleCharges:
                changed = submitTried(std::make_unique<fitCommands::GuiChangeLocalModuleChargesCommand>(fitID, cmd.positions, item));
                break;
            case K::FillWithClonedLocalModules:
                changed = submitTried(std::make_unique<fitCommands::GuiFillWithClonedLocalModulesCommand>(fitID, cmd.positions[0]));
                break;
            case K::FillWithNewLocalModules:
                changed = submitTried(std::make_unique<fitCommands::GuiFillWithNewLocalModulesCommand>(fitID, item));
                break;
            case K::CargoToLocalModule:
                changed = submitTried(std::make_unique<fitCommands::GuiCargoToLocalModuleCommand>(fitID, item, cmd.positions[0], cmd.copy));
                break;
            case K::BatchCargoToLocalModule:
                changed = submitTried(std::make_unique<fitCommands::GuiBatchCargoToLocalModuleCommand>(fitID, item, cmd.positions[0], cmd.copy));
                break;
            case K::LogMissingPosition:
                fittingViewLog()->error("Missing module position for: {0}", targetModule ? targetModule->repr() : std::string());
                // Counts as handled, so that no further alternative is tried after the error is
                // logged.
                changed = true;
                break;
        }
        if (changed) break;
    }
}

void FittingView::onContextMenu(wxContextMenuEvent& event) {
    // The toolkit may send the request again for the click that chose an entry (a charge, say):
    // the menu opens once per click, as in the other lists.
    if (repeatedClick(event)) return;
    long row = getRowByAbs(event.GetPosition());
    // Done before the selection is read below, so that the menu goes by the row clicked on.
    ensureSelection(row);
    auto f = fit();
    if (!f) return;
    auto stateColumn = getColIndex(ViewColumn::getColumn("State").classKey);
    // A request from the keyboard has the position (-1, -1) and skips this test. With the mouse, a
    // right click in the State column has already changed the state, so no menu opens there.
    if (event.GetPosition() != wxPoint(-1, -1) && stateColumn &&
        getColumn(screenToClientFixed(event.GetPosition())) == *stateColumn)
        return;
    // Holds occupied modules and modes. The clicked row is treated differently: mainItem below may
    // also be an empty slot's module.
    std::vector<MenuObject> selection;
    for (const auto& r : getSelectedMods()) {
        if (auto* m = moduleIn(r); m && !m->isEmpty()) selection.emplace_back(m);
        else if (auto* mode = std::get_if<morvast::Mode*>(&r)) selection.emplace_back(*mode);
    }
    MenuObject mainItem;
    const FittingRow* clicked = row >= 0 && row < static_cast<long>(mods.size()) ? &mods[static_cast<std::size_t>(row)] : nullptr;
    if (clicked) {
        if (auto* m = moduleIn(*clicked)) mainItem = m;
        else if (auto* mode = std::get_if<morvast::Mode*>(clicked)) mainItem = *mode;
    }
    const bool citadel = f->ship() && dynamic_cast<morvast::Citadel*>(f->ship());
    std::vector<ContextPair> pairs;
    for (auto& [source, item] : menuContexts(clicked, citadel)) pairs.emplace_back(source, item);
    // With Shift the affecting-skills menu alone: the submenu of the first context it shows for.
    if (wxGetKeyState(WXK_SHIFT))
        if (const auto* skills = ContextMenu::getRegistered("ChangeAffectingSkills")) {
            std::vector<MenuObject> sel = selection;
            for (const auto& pair : pairs) {
                // The item lives until the end of this round, and the popup runs within it. Moving
                // the popup out of the loop would leave the submenu without the object that built
                // it.
                std::unique_ptr<ContextMenu> item = skills->factory();
                if (!item->_baseDisplay(this, pair.source, mainItem, sel)) continue;
                wxMenu root;
                std::unique_ptr<wxMenu> sub(item->_baseGetSubMenu(this, pair.source, mainItem, sel, &root, 0, nullptr));
                if (sub) {
                    popupOnce(*sub, event);
                    return;
                }
            }
        }
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (menu) popupOnce(*menu, event);
}

// Takes the picture when the view disappears. An exception is caught and logged here rather than
// let out into the toolkit's event loop, and the snapshot is then left empty.
void FittingView::onShow(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) return;
    try {
        MakeSnapshot();
    } catch (const std::exception& e) {
        FVsnapshot = wxNullBitmap;
        fittingViewLog()->critical("Failed to make snapshot");
        fittingViewLog()->critical("{}", e.what());
    }
}

// Works in two passes: the first collects and measures the texts and images, the second draws them
// into a bitmap of the size that snapshotLayout works out. cells, measured and mods share the same
// row index, and the inner lists follow activeColumns. The old snapshot is dropped at the start,
// so an early return leaves none behind.
void FittingView::MakeSnapshot() {
    constexpr int m = SnapshotLayout::margin;
    FVsnapshot = wxNullBitmap;
    std::shared_ptr<morvast::Fit> f;
    try {
        f = fit();
    } catch (const std::exception& e) {
        fittingViewLog()->critical("Failed to get fit");
        fittingViewLog()->critical("{}", e.what());
        return;
    }
    if (!f) return;
    // Worked out afresh from the fit, because overfull_ dates from the last refresh.
    std::vector<bool> overfull(16, false);
    for (int s = 0; s < 16; ++s)
        if (f->getSlotsFree(static_cast<morvast::FittingSlot>(s)) < 0) overfull[static_cast<std::size_t>(s)] = true;

    // Measure on a scratch bitmap in the view's font.
    wxBitmap scratch(16, 16);
    wxMemoryDC measure(scratch);
    measure.SetFont(font);
    struct Cell {
        std::string text;
        int image = -1;
    };
    std::vector<std::vector<Cell>> cells;
    std::vector<std::vector<SnapshotCell>> measured;
    for (const auto& row : mods) {
        const Entry entry(row);
        auto& texts = cells.emplace_back();
        auto& sizes = measured.emplace_back();
        for (const auto& column : activeColumns) {
            Cell cell{column->getText(entry).value_or(std::string()), column->getImageId(entry)};
            SnapshotCell size{cell.image != -1, std::nullopt};
            // Size stays unset for an empty text. The drawing pass reads a width only for texts
            // that are not empty, so the two conditions must stay alike.
            if (!cell.text.empty()) {
                wxSize extent = measure.GetTextExtent(wxString::FromUTF8(cell.text));
                size.text = std::make_pair(extent.x, extent.y);
            }
            texts.push_back(std::move(cell));
            sizes.push_back(size);
        }
    }
    std::vector<wxHeaderButtonParams> headers;
    std::vector<int> headerWidths;
    for (const auto& column : activeColumns) {
        wxHeaderButtonParams params;
        params.m_labelText = wxString::FromUTF8(column->columnText);
        params.m_labelAlignment = wxALIGN_LEFT;
        // A blank 16 by 16 bitmap reserves the icon's room while the header is measured. The real
        // icon replaces it afterwards for drawing.
        if (!column->bitmapName.empty()) params.m_labelBitmap = wxBitmap(16, 16);
        // The call is made for its return value, the width the header would like to have. What it
        // paints lands on the scratch bitmap and is thrown away.
        headerWidths.push_back(wxRendererNative::Get().DrawHeaderButton(this, measure, wxRect(0, 0, 16, 16), 0,
                                                                        wxHDR_SORT_ICON_NONE, &params));
        if (!column->bitmapName.empty())
            params.m_labelBitmap = BitmapLoader::getBitmap(column->bitmapName, column->bitmapLocation);
        headers.push_back(params);
    }
    const SnapshotLayout layout = gui::snapshotLayout(measured, headerWidths, measure.GetTextExtent("W").x);
    // Lets go of the scratch bitmap now that the last measurement is done.
    measure.SelectObject(wxNullBitmap);

    wxBitmap bitmap(layout.width, layout.height);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    for (std::size_t c = 0; c < headers.size(); ++c)
        wxRendererNative::Get().DrawHeaderButton(this, dc,
                                                 wxRect(layout.columnX[c], m, layout.columnWidths[c], layout.headerHeight),
                                                 wxCONTROL_CURRENT, wxHDR_SORT_ICON_NONE, &headers[c]);
    // One margin lies above the headers and one below. With a margin of 2 and a header 18 high,
    // the first row would start at 22.
    int y = 2 * m + layout.headerHeight;
    const wxColour red(224, 51, 51);
    for (std::size_t r = 0; r < mods.size(); ++r, y += layout.rowHeight) {
        std::optional<morvast::FittingSlot> slot;
        if (auto* module = moduleIn(mods[r])) slot = module->slot();
        else if (auto* rack = std::get_if<Rack>(&mods[r]); rack && rack->num) slot = rack->slot;
        if (slot && overfull[static_cast<std::size_t>(*slot)]) {
            dc.SetPen(wxPen(red));
            dc.SetBrush(wxBrush(red));
            // Drawn before the row's cells, as it would otherwise cover them.
            dc.DrawRectangle(m, y, layout.width - m, layout.rowHeight);
        }
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            const auto& cell = cells[r][c];
            // The image sits at the column's left edge and the text starts two margins further
            // right.
            if (cell.image != -1) imageList->Draw(cell.image, dc, layout.columnX[c], y, wxIMAGELIST_DRAW_TRANSPARENT);
            if (!cell.text.empty())
                dc.DrawLabel(wxString::FromUTF8(cell.text),
                             wxRect(layout.columnX[c] + 2 * m, y, measured[r][c].text->first, layout.rowHeight + m),
                             wxALIGN_CENTER_VERTICAL);
        }
    }
    // The bitmap has to be released by the drawing context before it is used elsewhere. The two
    // members are set last, so they change only once the drawing is complete.
    dc.SelectObject(wxNullBitmap);
    snapshotLayout_ = layout;
    FVsnapshot = bitmap;
}

// ---- the fit spawner ----------------------------------------------------------------------

FitSpawner::FitSpawner(MultiSwitch* notebook) : multiSwitch(notebook) {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Bind(FIT_SELECTED, &FitSpawner::fitSelected, this);
    // The tab strip keeps a function that points back to this spawner, so the spawner must live as
    // long as the strip can still call it.
    notebook->tabs_container->handleDrag = [this](const std::string& type, int info) { handleDrag(type, info); };
}

FitSpawner::~FitSpawner() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Unbind(FIT_SELECTED, &FitSpawner::fitSelected, this);
}

void FitSpawner::registerOnce() {
    // A local static is initialised on the first call and not again, so later calls register
    // nothing.
    static const bool done = [] {
        TabSpawner::registerSpawner<FitSpawner>();
        return true;
    }();
    (void)done;
}

// Looks for a tab that already shows the fit and selects it. If there is none, it makes sure the
// selected page is a fitting view and hands the event to it.
void FitSpawner::fitSelected(FitSelected& event) {
    for (int i = 0; i < multiSwitch->GetPageCount(); ++i) {
        try {
            auto* view = dynamic_cast<FittingView*>(multiSwitch->GetPage(i));
            if (view && view->activeFitID == event.fitID) {
                multiSwitch->SetSelection(i);
                if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({event.fitID}));
                return;
            }
        } catch (const std::exception& e) {
            // A page that throws is logged and passed over, and the search goes on with the next
            // one.
            fittingViewLog()->critical("Caught exception in fitSelected");
            fittingViewLog()->critical("{}", e.what());
        }
    }
    const int held = wxGetMouseState().GetModifiers();
    const bool openInNew = fittingOption("openFitInNew", false);
    // Control reverses the option: with openFitInNew off it opens a new tab, with it on it keeps
    // to the current one. Imports and startup ask for a new tab whatever is held.
    const bool newTab = event.from_import || event.startup || (openInNew && held != wxMOD_CONTROL) ||
                        (!openInNew && held == wxMOD_CONTROL);
    // A selected empty tab is the new tab already: a second one would stay behind empty.
    if (newTab && !dynamic_cast<BlankPage*>(multiSwitch->GetSelectedPage())) multiSwitch->AddPage();
    // A fitting view that is already selected is reused for the new fit. Another kind of page
    // gives way to a new view.
    if (!dynamic_cast<FittingView*>(multiSwitch->GetSelectedPage()))
        multiSwitch->ReplaceActivePage(new FittingView(multiSwitch));
    if (auto* view = dynamic_cast<FittingView*>(multiSwitch->GetSelectedPage())) view->fitSelected(event);
}

// Handles a fit dropped on the tab strip; other kinds of drag are ignored. An open tab found to
// show the fit is selected and asked to redraw, without loading the fit anew.
void FitSpawner::handleDrag(const std::string& type, int info) {
    if (type != "fit") return;
    for (int i = 0; i < multiSwitch->GetPageCount(); ++i) {
        wxWindow* page = multiSwitch->GetPage(i);
        if (auto* view = dynamic_cast<FittingView*>(page); view && view->activeFitID == info) {
            multiSwitch->SetSelection(i);
            if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({FitID(info)}));
            return;
        }
        if (dynamic_cast<BlankPage*>(page)) {
            auto* view = new FittingView(multiSwitch);
            multiSwitch->ReplaceActivePage(view);
            view->handleDrag(type, info);
            return;
        }
    }
    auto* view = new FittingView(multiSwitch);
    multiSwitch->AddPage(view);
    // The new view has no fit yet. Its handleDrag posts the selection, which comes back through
    // the frame to fitSelected above.
    view->handleDrag(type, info);
}

}  // namespace altrix::gui
