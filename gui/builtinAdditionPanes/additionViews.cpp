/*
 * Runs the lists of drones, fighters, cargo, implants, boosters, projected items and command fits,
 * and the notes editor beside them. A list's showFit asks its subclass for sorted entries, which
 * are raw pointers to objects of the shown fit; mouse, key, drag and menu events turn a display
 * row back into an entry, and most edits then look up its position or ID in the fit. Changes to
 * the lists go out as commands for the active fit. Market choices arrive as events on the main
 * frame, where each list takes its own kinds. Notes are saved through the fit service after a
 * pause in typing.
 */
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/utils/translation.h"

#include "gui/additionsPane.h"
#include "gui/builtinAdditionPanes/additionRules.h"
#include "gui/fitCommands/helpers.h"
#include "morvast/db/gamedata/englishNames.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fitLinks.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/guiCommand.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/textUndo.h"
#include "gui/utils/helpers.h"
#include "gui/utils/numberFormatter.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "utils/text.h"

#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace altrix::gui {

// Option 1 shows the active count, or the total when no active count is given; option 2 shows the
// total. With 3 active of 5 the texts are " (3)" and " (5)". A count of 0 gives no text, so under
// option 1 a list whose objects are all inactive shows none.
std::optional<std::string> additionsCountText(int option, std::optional<double> activeCount, double allCount,
                                              bool formatted) {
    if (option != 1 && option != 2) return std::nullopt;
    const double count = option == 1 && activeCount ? *activeCount : allCount;
    if (count == 0) return std::nullopt;
    const std::string text =
        formatted ? formatAmount(count, 2, 0, 3) : std::to_string(static_cast<long long>(count));
    return " (" + text + ")";
}

// The stored value may be a whole or a floating number. Another type, or an exception while
// reading, ends at 1, the active count.
int additionsLabelsOption() {
    try {
        auto value = service::Fit::getInstance().serviceFittingOptions()->get("additionsLabels");
        if (value.is_number_integer()) return value.get<int>();
        if (value.is_number()) return static_cast<int>(value.get<double>());
    } catch (const std::exception&) {
    }
    return 1;
}

// ---------------------------------------------------------------- list pages

bool AdditionPage::pageDisabled(const morvast::Fit* fit) const { return !fit || fit->isStructure(); }

namespace {
// Drops of the program's own drags onto an additions list.
class AdditionListDrop : public wxTextDropTarget {
public:
    explicit AdditionListDrop(AdditionListView* view) : view_(view) {}
    // False tells the toolkit that the text was not one of the program's own drags. True means
    // only that the view was given the payload; the view may still decide to do nothing with it.
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
        auto payload = DragDropHelper::accept(text.utf8_string());
        if (!payload) return false;
        int flags = 0;
        // HitTest gives -1 when the drop lands beside the rows, and the handlers take that as "no
        // target row".
        const long row = view_->HitTest(wxPoint(x, y), flags);
        // The drop callback carries no key state, so the modifiers are read at the moment of the
        // drop.
        auto state = wxGetMouseState();
        view_->handleDrop(row, *payload, Modifiers{state.ControlDown(), state.AltDown(), state.ShiftDown()});
        return true;
    }

private:
    AdditionListView* view_;
};

// any_cast matches the stored type exactly, without conversion to a base class. An entry must
// therefore be stored as the same T* it is asked for; an empty entry or another kind gives null.
template <class T>
T* objectIn(const Entry& entry) {
    if (auto* const* object = std::any_cast<T*>(&entry)) return *object;
    return nullptr;
}

// The item an entry holds (null for fits and the placeholder).
std::shared_ptr<const morvast::gamedata::Item> itemIn(const Entry& entry) {
    if (auto* d = objectIn<morvast::Drone>(entry)) return d->item();
    if (auto* f = objectIn<morvast::Fighter>(entry)) return f->item();
    if (auto* c = objectIn<morvast::Cargo>(entry)) return c->item();
    if (auto* i = objectIn<morvast::Implant>(entry)) return i->item();
    if (auto* b = objectIn<morvast::Booster>(entry)) return b->item();
    if (auto* m = objectIn<morvast::Module>(entry)) return m->item();
    return nullptr;
}

// The display name of the category of the item an entry holds (empty when it holds none).
std::string categoryNameOf(const Entry& entry) {
    auto item = itemIn(entry);
    auto category = item ? item->category() : nullptr;
    if (!category) return {};
    // The plain name stands in for an empty display name, and whichever is used is the key of the
    // translation lookup.
    return wxGetTranslation(wxString::FromUTF8(category->displayName.empty() ? category->name : category->displayName))
        .utf8_string();
}

}  // namespace

// The main frame may be missing, in which case mainFrame_ is null, no fit is active and the list
// submits nothing.
AdditionListView::AdditionListView(wxWindow* parent, const std::vector<std::string>& columns)
    : Display(parent, columns, wxDefaultSize, wxBORDER_NONE), mainFrame_(MainFrame::getInstanceIfAny()) {
    // The window takes ownership of the drop target, so it is not deleted here.
    SetDropTarget(new AdditionListDrop(this));
    // Pointer and keys arrive at the window that draws the rows.
    wxWindow* rowsWin = rowsWindow();
    rowsWin->Bind(wxEVT_LEFT_DOWN, &AdditionListView::onLeftDown, this);
    // Both buttons share one handler, which tells them apart by RightDown().
    rowsWin->Bind(wxEVT_RIGHT_DOWN, &AdditionListView::onLeftDown, this);
    rowsWin->Bind(wxEVT_LEFT_DCLICK, &AdditionListView::onDoubleClick, this);
    rowsWin->Bind(wxEVT_KEY_UP, &AdditionListView::onKeyUp, this);
    rowsWin->Bind(wxEVT_MOTION, &AdditionListView::onMotion, this);
    rowsWin->Bind(wxEVT_LEAVE_WINDOW, &AdditionListView::onLeave, this);
    // The list control sends the drag event itself and a context menu event travels up from the
    // rows window, so these two are bound on the view.
    Bind(wxEVT_LIST_BEGIN_DRAG, &AdditionListView::onBeginDrag, this);
    Bind(wxEVT_CONTEXT_MENU, &AdditionListView::onContextMenu, this);
}

AdditionListView::~AdditionListView() {
    // The frame would go on calling a destroyed handler without the Unbind. The comparison with
    // the current instance covers the case where the frame is destroyed before the list, when the
    // stored pointer must not be used.
    if (marketBound_ && mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_)
        mainFrame_->Unbind(ITEM_SELECTED, &AdditionListView::onMarketChoice, this);
}

FitID AdditionListView::activeFitID() const { return mainFrame_ ? mainFrame_->getActiveFit() : std::nullopt; }

// Also false when no fit is active; the command is then destroyed without having run.
bool AdditionListView::submit(std::unique_ptr<fitCommands::Command> command) {
    const FitID fitID = activeFitID();
    if (!fitID) return false;
    return submitAndTell(fitID, std::move(command));
}

// The limit is objects_ and not the size of rows_, because an empty list may hold one placeholder
// row. In that state rows_ has one element, objects_ is 0, and row 0 gives no entry.
std::optional<Entry> AdditionListView::entryAt(long row) const {
    if (row < 0 || row >= static_cast<long>(objects_)) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)];
}

// Rows without an object, such as a selected placeholder, are left out, so the result can be
// shorter than the selection.
std::vector<Entry> AdditionListView::selectedEntries() const {
    std::vector<Entry> out;
    for (long row : getSelectedRows())
        if (auto entry = entryAt(row)) out.push_back(std::move(*entry));
    return out;
}

void AdditionListView::onContextMenu(wxContextMenuEvent& event) {
    if (repeatedClick(event)) return;
    if (!menuContexts_) return;
    const long row = getRowByAbs(event.GetPosition());
    // The selection is settled before selectedEntries() is read below, so the menu is built for
    // the selection as it stands after the click.
    ensureSelection(row);
    MenuObject mainItem;
    // The main item stays empty for a click below the rows, and for an entry that inShownList no
    // longer finds.
    if (auto entry = entryAt(row); entry && inShownList(*entry)) mainItem = *entry;
    std::vector<MenuObject> selection;
    for (auto& entry : selectedEntries()) selection.push_back(std::move(entry));
    std::optional<std::string> itemContext;
    // A list with a fixed item context uses it for every entry; the others name the category of
    // the clicked item.
    if (mainItem.has_value()) itemContext = fixedItemContext_ ? *fixedItemContext_ : categoryNameOf(mainItem);
    // Both source contexts, also below the rows (then with no item context).
    const std::vector<ContextPair> pairs{{menuContexts_->first, itemContext}, {menuContexts_->second, itemContext}};
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (menu) popupOnce(*menu, event);
}

// The list's own remove_ function builds the command. A list that has set none ignores the
// removal, as does one asked to remove nothing.
void AdditionListView::removeEntries(const std::vector<Entry>& entries) {
    const FitID fitID = activeFitID();
    if (!fitID || !remove_ || entries.empty()) return;
    submit(remove_(*fitID, entries));
}

void AdditionListView::deleteSelected() { removeEntries(selectedEntries()); }

// A later call replaces the functions but binds the event only once. Were it bound twice, one
// market choice would add the item twice. `always` brings the page to the front even when the
// command changed nothing.
void AdditionListView::addWith(std::function<bool(const morvast::gamedata::Item&)> accepts,
                               std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add,
                               std::string page, bool always) {
    accepts_ = std::move(accepts);
    add_ = std::move(add);
    page_ = std::move(page);
    selectAlways_ = always;
    if (mainFrame_ && !marketBound_) {
        mainFrame_->Bind(ITEM_SELECTED, &AdditionListView::onMarketChoice, this);
        marketBound_ = true;
    }
}

// The base version takes items dragged from the market and ignores where they land. Views with
// drags of their own, or with another reading of the row or the modifiers, override it.
void AdditionListView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    const FitID fitID = activeFitID();
    if (payload.source != "market" || !fitID || !accepts_ || !add_) return;
    auto item = service::Market::getInstance().getItem(static_cast<int>(payload.value));
    if (item && accepts_(*item)) submit(add_(*fitID, item->ID));
}

void AdditionListView::onMarketChoice(ItemSelected& event) {
    // Several lists are bound to the same event on the frame. Skipping it first lets the others
    // see it too, whatever this list does with the item.
    event.Skip();
    const FitID fitID = activeFitID();
    if (!fitID || !accepts_ || !add_) return;
    auto item = service::Market::getInstance().getItem(event.itemID);
    if (!item || !accepts_(*item)) return;
    auto fit = service::Fit::getInstance().getFit(fitID);
    // For an existing fit the base pageDisabled is true just for structures. FighterView answers
    // false there, so fighters can still be added to a structure while the other lists using this
    // handler turn the item away.
    if (!fit || (pageDisabled(fit.get()) && fit->isStructure())) return;
    const bool changed = submit(add_(*fitID, event.itemID));
    // The frame needs no null check here: activeFitID() gives no fit without a frame, and that
    // case has returned above.
    if ((changed || selectAlways_) && mainFrame_->additionsPane) mainFrame_->additionsPane->select(page_);
}

void AdditionListView::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    fit_ = fit;
    // A fit was shown before and there is none now, so the list is emptied completely, without a
    // placeholder. A further call without a fit finds lastFitId empty and takes the path below.
    if (!fit_ && lastFitId) {
        lastFitId.reset();
        rows_.clear();
        objects_ = 0;
        DeleteAllItems();
        return;
    }
    // The rows are rebuilt from the fit at every call, so a display row number from before is not
    // valid afterwards.
    rows_ = fit_ ? entriesOf(*fit_) : std::vector<Entry>();
    // Counted before the placeholder is added: entryAt and objectCount must not treat that row as
    // an object.
    objects_ = rows_.size();
    if (rows_.empty())
        if (auto text = placeholder()) rows_.emplace_back(DummyItem{*text});
    const FitID shown = fit_ ? fit_->ID : std::nullopt;
    // Decided before lastFitId is overwritten, since the scrolling and unselecting after the
    // update depend on it.
    const bool otherFit = shown != lastFitId;
    if (otherFit) lastFitId = shown;
    update(&rows_);
    // Only a change of fit goes back to the top and clears the selection. A refresh of the same
    // fit, for instance after a state click, does neither here.
    if (otherFit) {
        if (GetItemCount() > 0) EnsureVisible(0);
        unselectAll();
    }
}

// The counts are taken from the shown fit at each call, so the text follows changes to the fit
// without being stored.
std::optional<std::string> AdditionListView::getTabExtraText() const {
    if (!fit_) return std::nullopt;
    auto [active, all] = counts(*fit_);
    return additionsCountText(additionsLabelsOption(), active, all);
}

// The result is kept because the hover tracker needs to know at the next movement whether a tip is
// showing.
void AdditionListView::setToolTipOn(wxWindow* window, const std::optional<std::string>& tip) {
    tooltipShowing_ = setCellToolTip(window, tip);
}

// The tracker compares the cell under the pointer with the one before and, given whether a tip is
// up, says whether the old tip is just to be removed or a new one may be looked up.
void AdditionListView::onMotion(wxMouseEvent& event) {
    event.Skip();
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window) return;
    const auto [row, column] = cellAt(event);
    std::optional<HoverCell> over;
    // Both parts must be valid; a pointer beside the columns or below the rows counts as being
    // over no cell.
    if (row != -1 && column != -1) over = HoverCell{row, column};
    if (hover_.move(over, tooltipShowing_) == HoverTracker::Action::RemoveOnly) {
        setToolTipOn(window, std::nullopt);
        return;
    }
    std::optional<std::string> tip;
    auto misc = getColIndex(ViewColumn::getColumn("Miscellanea").classKey);
    // Only the Miscellanea column has tips here. A list without that column gets no index for it
    // and so shows none. The size check guards the access to activeColumns.
    if (over && misc && column == *misc && column < static_cast<int>(activeColumns.size()))
        if (auto entry = entryAt(row)) tip = activeColumns[static_cast<std::size_t>(column)]->getToolTip(*entry);
    setToolTipOn(window, tip);
}

// The tip is removed and the tracker told, so that coming back to the same cell starts as a new
// hover.
void AdditionListView::onLeave(wxMouseEvent& event) {
    event.Skip();
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) setToolTipOn(window, std::nullopt);
    hover_.leave();
}

std::pair<long, int> AdditionListView::cellAt(const wxMouseEvent& event) const {
    wxPoint point = event.GetPosition();
    // The mouse position is relative to the window that sent the event, while the hit test wants
    // the list's own coordinates. Going through screen coordinates removes the offset between the
    // two.
    if (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject())) point = window->ClientToScreen(point);
    auto [row, flags, column] = HitTestSubItem(screenToClientFixed(point));
    (void)flags;
    return {row, column};
}

// A list without a State column, such as cargo, gets no index and so answers false for every
// column.
bool AdditionListView::inStateColumn(int column) const {
    auto state = getColIndex(ViewColumn::getColumn("State").classKey);
    return state && column == *state;
}

void AdditionListView::onLeftDown(wxMouseEvent& event) {
    const auto [row, column] = cellAt(event);
    // A press that stateClick handles is not skipped, so the list does not change its selection
    // and a selection of several rows survives the toggle. The row and column tests stand first
    // because stateClick submits commands.
    if (row < 0 || !inStateColumn(column) || !stateClick(row, event.GetModifiers(), event.RightDown())) event.Skip();
}

// The base list toggles nothing. The null command makes stateClick return false, and the press
// then acts as an ordinary click.
std::unique_ptr<fitCommands::Command> AdditionListView::toggleCommand(int, int, std::vector<int>) { return nullptr; }

// True means the press is used up, false that the list should treat it as an ordinary click.
bool AdditionListView::stateClick(long row, int modifiers, bool right) {
    (void)modifiers;
    if (right) return false;
    auto entry = entryAt(row);
    // The placeholder has no entry: the press is swallowed.
    if (!entry) return true;
    const FitID fitID = activeFitID();
    auto mainPosition = positionOf(*entry);
    // An entry without a position cannot be toggled here. Implants of the character are such a
    // case, as ImplantView::positionOf gives none for them.
    if (!fitID || !mainPosition) return false;
    std::vector<int> selected;
    for (const auto& other : selectedEntries())
        if (auto position = positionOf(other)) selected.push_back(*position);
    // The clicked position goes along separately from the positions to change, so the command
    // knows which object the click was on.
    auto command = toggleCommand(*fitID, *mainPosition, additions::stateClickPositions(*mainPosition, selected));
    if (!command) return false;
    // The outcome of the submission is not passed on; the press counts as used either way.
    submit(std::move(command));
    return true;
}

void AdditionListView::onDoubleClick(wxMouseEvent& event) {
    event.Skip();
    const auto [row, column] = cellAt(event);
    // The clicks of a double click in the State column have already toggled the state, so it does
    // not act on the row as well, unless the list sets removesFromStateColumn.
    if (row < 0 || (!removesFromStateColumn && inStateColumn(column))) return;
    if (auto entry = entryAt(row)) doubleClicked(*entry, event.GetModifiers());
}

void AdditionListView::onKeyUp(wxKeyEvent& event) {
    event.Skip();
    switch (additions::decideListKey(event.GetKeyCode(), event.GetModifiers())) {
        case additions::ListKey::Deselect: unselectAll(); break;
        case additions::ListKey::SelectAll: selectAll(); break;
        case additions::ListKey::Remove: deleteSelected(); break;
        case additions::ListKey::None: break;
    }
}

void AdditionListView::onBeginDrag(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0) return;
    // A list that offers no payload for the row starts no drag.
    auto payload = dragPayload(row);
    if (!payload) return;
    // The selection is reduced to the dragged row, since the payload describes that one row only.
    unselectAll();
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const std::string text = payload->text();
    wxTextDataObject data(text);
    wxDropSource source(data, this);
    // DoDragDrop returns only when the drag is over. The helper therefore knows the text for just
    // that time, and OnDropText asks the same helper whether to accept it.
    DragDropHelper::begin(text);
    source.DoDragDrop();
    DragDropHelper::end();
}

namespace {

template <class List>
std::vector<Entry> pointers(const List& list) {
    std::vector<Entry> out;
    for (const auto& item : list)
        if (item) out.emplace_back(item.get());
    return out;
}

// The objects of a list in the order of their keys (stable).
template <class List, class KeyOf>
std::vector<Entry> sortedPointers(const List& list, KeyOf keyOf) {
    using Object = typename std::decay_t<decltype(*list.begin())>::element_type;
    // Null items are dropped here, before the keys are made, so that objects and keys stay
    // parallel and an index from listOrder fits both.
    std::vector<Object*> objects;
    for (const auto& item : list)
        if (item) objects.push_back(item.get());
    // decltype does not evaluate its expression, so front() is not called and an empty list is no
    // problem.
    std::vector<decltype(keyOf(*objects.front()))> keys;
    keys.reserve(objects.size());
    for (auto* object : objects) keys.push_back(keyOf(*object));
    std::vector<Entry> out;
    for (std::size_t index : additions::listOrder(keys)) out.emplace_back(objects[index]);
    return out;
}

// The position of an entry in `list` (none: not there, or another kind of object).
template <class List>
std::optional<int> positionIn(const List& list, const Entry& entry) {
    using Object = typename std::decay_t<decltype(*list.begin())>::element_type;
    // The object type is taken from the list's pointers, so an entry of another kind gives null
    // here and no position.
    auto* object = objectIn<Object>(entry);
    if (!object) return std::nullopt;
    if (auto index = list.indexOf(object)) return static_cast<int>(*index);
    return std::nullopt;
}

// Entries that are no longer in the list are left out, so the result can be shorter than the
// selection, or empty. The positions follow the order of the entries, not that of the list.
template <class List>
std::vector<int> positionsIn(const List& list, const std::vector<Entry>& entries) {
    std::vector<int> out;
    for (const auto& entry : entries)
        if (auto position = positionIn(list, entry)) out.push_back(*position);
    return out;
}

// The command builders look the fit up by its ID when they run, because they hold no pointer to
// the view or its shown fit.
std::shared_ptr<morvast::Fit> fitOf(int fitID) { return service::Fit::getInstance().getFit(fitID); }

// The untranslated name of the market group the market service finds for an item.
int droneRank(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    // A missing item gets the rank of an unlisted class, 9 with the present order. An item without
    // a market group ends there too, through the empty name.
    if (!item) return static_cast<int>(additions::DRONE_ORDER.size());
    auto group = service::Market::getInstance().getMarketGroupByItem(item);
    return additions::droneClassRank(group ? morvast::db::marketGroupEnglishName(group->ID) : std::string());
}

// A mutated drone is ranked by its base item when it has one, which puts it in the class of the
// drone it was made from. As false sorts before true, the plain drones of a class come before the
// mutated ones.
additions::DroneKey droneKey(const morvast::Drone& drone) {
    const bool mutated = drone.isMutated();
    return {droneRank(mutated && drone.baseItem() ? drone.baseItem() : drone.item()), mutated, drone.fullName()};
}

std::string groupNameOf(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    auto group = item ? service::Market::getInstance().getGroupByItem(item) : nullptr;
    return group ? group->name : std::string();
}

additions::FighterKey fighterKey(const morvast::Fighter& fighter) {
    const std::string group = groupNameOf(fighter.item());
    std::vector<int> effects;
    for (const auto& ability : fighter.abilities()) effects.push_back(ability.effectID);
    // The group name serves twice: it gives the rank, and it decides whether the effects take part
    // in the order.
    return {additions::fighterClassRank(group), additions::fighterAbilityKey(group, std::move(effects)),
            fighter.item() ? fighter.item()->name : std::string()};
}

// Posts the item as a market choice, which each list takes as its own kinds.
void postMarketChoice(MainFrame* frame, long itemID) {
    // The event is queued, not handled inside the drop. The item then goes through the same
    // handler as a choice made in the market, with its checks on the item and the fit and its
    // selection of the page.
    if (frame) wxPostEvent(frame, ItemSelected(static_cast<int>(itemID)));
}

}  // namespace

// ---- drones

DroneView::DroneView(wxWindow* parent)
    : AdditionListView(parent, {"State", "Base Name", "Max Range", "Miscellanea", "attr:maxVelocity", "Drone HP",
                               "Drone Regen", "Price"}) {
    addWith([](const morvast::gamedata::Item& item) { return item.isDrone(); },
            [](int fitID, int itemID) -> std::unique_ptr<fitCommands::Command> {
                auto fit = fitOf(fitID);
                if (!fit) return nullptr;
                // The modifiers are those held when the command is built, which for a posted
                // choice is after the drop has ended. With Alt alone the whole stack limit for
                // this fit and item is added, otherwise one drone.
                const int amount =
                    additions::droneMarketAmount(wxGetMouseState().GetModifiers(), fitCommands::droneStackLimit(*fit, itemID));
                return std::make_unique<fitCommands::GuiAddLocalDroneCommand>(fitID, itemID, amount);
            },
            "Drones");
    menuWith("droneItem", "droneItemMisc");
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        // The entries are turned into positions in the fit's own list, since the display is sorted
        // differently. Each of those stacks goes as a whole.
        return std::make_unique<fitCommands::GuiRemoveLocalDronesCommand>(fitID, positionsIn(fit->drones, entries),
                                                                          fitCommands::kAllDrones);
    });
}
std::vector<Entry> DroneView::entriesOf(morvast::Fit& fit) const { return sortedPointers(fit.drones, droneKey); }
std::optional<int> DroneView::positionOf(const Entry& entry) const {
    return fit_ ? positionIn(fit_->drones, entry) : std::nullopt;
}
std::unique_ptr<fitCommands::Command> DroneView::toggleCommand(int fitID, int mainPosition, std::vector<int> positions) {
    return std::make_unique<fitCommands::GuiToggleLocalDroneStatesCommand>(fitID, mainPosition, std::move(positions));
}
void DroneView::doubleClicked(const Entry& entry, int modifiers) {
    // Alt alone removes the whole stack through the list's removal function; every other double
    // click takes one drone from the stack.
    if (modifiers == wxMOD_ALT) {
        removeEntries({entry});
        return;
    }
    const FitID fitID = activeFitID();
    if (auto position = positionOf(entry); fitID && position)
        submit(std::make_unique<fitCommands::GuiRemoveLocalDronesCommand>(*fitID, std::vector<int>{*position}, 1));
}
// The payload carries the display row, not a position in the fit, and decideDroneDrop compares it
// with the number of shown rows.
std::optional<DragPayload> DroneView::dragPayload(long row) const { return DragPayload{"drone", row}; }
void DroneView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    const FitID fitID = activeFitID();
    const auto drop = additions::decideDroneDrop(payload, row, static_cast<long>(objectCount()), mods);
    using K = additions::ListDrop::Kind;
    // Handled before the fit check, because the market handler makes that check itself.
    if (drop.kind == K::MarketChoice) return postMarketChoice(mainFrame_, drop.itemID);
    if (!fitID) return;
    // For a drop without effect the source is -1, entryAt gives nothing, and neither branch below
    // runs.
    auto source = entryAt(drop.source);
    auto sourcePosition = source ? positionOf(*source) : std::nullopt;
    if (drop.kind == K::CloneDrone && sourcePosition) {
        submit(std::make_unique<fitCommands::GuiCloneLocalDroneCommand>(*fitID, *sourcePosition));
    } else if (drop.kind == K::MergeDrones && sourcePosition) {
        // Source and target are display rows of a sorted list, so both must be turned into
        // positions before the command can use them.
        auto target = entryAt(drop.target);
        if (auto targetPosition = target ? positionOf(*target) : std::nullopt)
            submit(std::make_unique<fitCommands::GuiMergeLocalDroneStacksCommand>(*fitID, *sourcePosition, *targetPosition));
    }
}
// Counts single drones and not stacks: a stack of 5 with 3 active and a stack of 2 with none
// active give 3 and 7.
std::pair<double, double> DroneView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& d : fit.drones) {
        active += d->amountActive;
        all += d->amount;
    }
    return {active, all};
}

// ---- fighters

FighterView::FighterView(wxWindow* parent)
    : AdditionListView(parent, {"State", "Base Name", "attr:maxVelocity", "Drone HP", "Drone Regen", "Fighter Abilities",
                               "Price"}) {
    menuWith("fighterItem", "fighterItemMisc");
    addWith([](const morvast::gamedata::Item& item) { return item.isFighter(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddLocalFighterCommand>(fitID, itemID); },
            "Fighters");
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveLocalFightersCommand>(fitID, positionsIn(fit->fighters, entries));
    });
}
// Unlike the base list, this one stays usable for structures, and onMarketChoice relies on that to
// let their fighters in.
bool FighterView::pageDisabled(const morvast::Fit* fit) const { return !fit; }
std::vector<Entry> FighterView::entriesOf(morvast::Fit& fit) const { return sortedPointers(fit.fighters, fighterKey); }
std::optional<int> FighterView::positionOf(const Entry& entry) const {
    return fit_ ? positionIn(fit_->fighters, entry) : std::nullopt;
}
std::unique_ptr<fitCommands::Command> FighterView::toggleCommand(int fitID, int mainPosition, std::vector<int> positions) {
    return std::make_unique<fitCommands::GuiToggleLocalFighterStatesCommand>(fitID, mainPosition, std::move(positions));
}
namespace {
// The positions of the squadrons like the one of the entry (itself included).
std::vector<int> similarFighterPositions(const morvast::Fit& fit, const morvast::Fighter& main) {
    // The search for similar squadrons works on a vector of shared pointers, so the list is
    // copied. The copy shares its objects with the fit, which is why indexOf can find them again.
    std::vector<std::shared_ptr<morvast::Fighter>> all(fit.fighters.begin(), fit.fighters.end());
    std::vector<int> out;
    for (const auto& similar : fitCommands::getSimilarFighters(all, main))
        if (auto index = fit.fighters.indexOf(similar.get())) out.push_back(static_cast<int>(*index));
    return out;
}
}  // namespace
bool FighterView::stateClick(long row, int modifiers, bool right) {
    // Only Alt alone is special. Right clicks and other modifiers go to the base version, which
    // works on the selection.
    if (right || modifiers != wxMOD_ALT) return AdditionListView::stateClick(row, modifiers, right);
    auto entry = entryAt(row);
    if (!entry) return true;
    const FitID fitID = activeFitID();
    auto mainPosition = positionOf(*entry);
    auto* fighter = objectIn<morvast::Fighter>(*entry);
    if (!fitID || !mainPosition || !fighter || !fit_) return false;
    // With Alt the selection plays no part: the clicked squadron and those similar to it are
    // toggled together.
    submit(toggleCommand(*fitID, *mainPosition, similarFighterPositions(*fit_, *fighter)));
    return true;
}
void FighterView::doubleClicked(const Entry& entry, int modifiers) {
    auto* fighter = objectIn<morvast::Fighter>(entry);
    const FitID fitID = activeFitID();
    // A missing position means the squadron is no longer in the fit's list; the double click is
    // then ignored.
    if (!fighter || !fitID || !fit_ || !positionOf(entry)) return;
    // Alt alone removes all similar squadrons, another double click just the one. Both go out as a
    // single command.
    std::vector<int> positions = modifiers == wxMOD_ALT ? similarFighterPositions(*fit_, *fighter)
                                                        : std::vector<int>{*positionOf(entry)};
    submit(std::make_unique<fitCommands::GuiRemoveLocalFightersCommand>(*fitID, std::move(positions)));
}
std::optional<DragPayload> FighterView::dragPayload(long row) const { return DragPayload{"fighter", row}; }
void FighterView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    // A squadron dropped on the list gives kind None and nothing happens; an item from the market
    // is posted as a choice.
    const auto drop = additions::decideFighterDrop(payload);
    if (drop.kind == additions::ListDrop::Kind::MarketChoice) postMarketChoice(mainFrame_, drop.itemID);
}
// Each squadron counts once, whatever its number of craft.
std::pair<double, double> FighterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& f : fit.fighters) active += f->active ? 1 : 0;
    return {active, static_cast<double>(fit.fighters.size())};
}

// ---- fighter and implant pages

FighterPage::FighterPage(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    fighterDisplay = new FighterView(this);
    sizer->Add(fighterDisplay, 1, wxEXPAND);
    auto* counters = new wxBoxSizer(wxHORIZONTAL);
    counters->AddStretchSpacer();
    // The order must stay the same as that of `kinds` in showFit, which fills used[i] and total[i]
    // by the same index.
    const char* labels[] = {"Light", "Heavy", "Support"};
    for (std::size_t i = 0; i < 3; ++i) {
        counters->Add(new wxStaticText(this, wxID_ANY, wxGetTranslation(labels[i])), 0, wxALIGN_CENTER_VERTICAL);
        used[i] = new wxStaticText(this, wxID_ANY, "0");
        counters->Add(used[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        counters->Add(new wxStaticText(this, wxID_ANY, "/"), 0, wxALIGN_CENTER_VERTICAL);
        total[i] = new wxStaticText(this, wxID_ANY, "0");
        counters->Add(total[i], 0, wxALIGN_CENTER_VERTICAL);
        counters->AddStretchSpacer();
    }
    sizer->Add(counters, 0, wxEXPAND);
    SetSizer(sizer);
}

void FighterPage::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    fighterDisplay->showFit(fit);
    // Without a fit the counters keep what they show.
    if (!fit) return;
    using morvast::FittingSlot;
    // Structures use slot kinds of their own, so the same three counters read from a different set
    // for them.
    const bool structure = fit->isStructure();
    const std::array<FittingSlot, 3> kinds{structure ? FittingSlot::FS_LIGHT : FittingSlot::F_LIGHT,
                                           structure ? FittingSlot::FS_HEAVY : FittingSlot::F_HEAVY,
                                           structure ? FittingSlot::FS_SUPPORT : FittingSlot::F_SUPPORT};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int inUse = fit->getSlotsUsed(kinds[i]);
        const int tubes = fit->getNumSlots(kinds[i]);
        // Red marks more squadrons in use than there are tubes: 3 of 2 is red, 2 of 2 is not. The
        // normal colour is set again each time, or the red would remain after the excess is gone.
        const wxColour colour = inUse > tubes ? wxColour(204, 51, 51) : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        used[i]->SetLabel(std::to_string(inUse));
        total[i]->SetLabel(std::to_string(tubes));
        used[i]->SetForegroundColour(colour);
        total[i]->SetForegroundColour(colour);
    }
    // New numbers can change the width of the labels, so the row is laid out again.
    Layout();
    Refresh();
}

std::optional<std::string> FighterPage::getTabExtraText() const { return fighterDisplay->getTabExtraText(); }
bool FighterPage::pageDisabled(const morvast::Fit* fit) const { return fighterDisplay->pageDisabled(fit); }

ImplantPage::ImplantPage(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    implantDisplay = new ImplantView(this);
    sizer->Add(implantDisplay, 1, wxEXPAND);
    // The two choices side by side where the pane is wide enough for both, else one above the
    // other: each keeps the width of its whole label.
    auto* radios = new wxWrapSizer(wxHORIZONTAL);
    // wxRB_GROUP starts a new group here and the next button joins it, which makes the two exclude
    // each other.
    rbFit = new wxRadioButton(this, wxID_ANY, _("Use Fit-specific Implants"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    rbChar = new wxRadioButton(this, wxID_ANY, _("Use Character Implants"));
    radios->Add(rbFit, 0, wxALL, 5);
    radios->Add(rbChar, 0, wxALL, 5);
    sizer->Add(radios, 0, wxEXPAND);
    SetSizer(sizer);
    // Without a fit there is nothing to choose for; showFit enables the buttons.
    rbFit->Enable(false);
    rbChar->Enable(false);
    rbFit->Bind(wxEVT_RADIOBUTTON, &ImplantPage::OnRadioSelect, this);
    rbChar->Bind(wxEVT_RADIOBUTTON, &ImplantPage::OnRadioSelect, this);
}

void ImplantPage::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    implantDisplay->showFit(fit);
    // Setting the buttons raises no radio event: nothing is submitted.
    if (fit) (fit->implantSource() == morvast::ImplantLocation::FIT ? rbFit : rbChar)->SetValue(true);
    // The buttons follow the presence of a fit, while the choice shown last stays set when there
    // is none.
    rbFit->Enable(fit != nullptr);
    rbChar->Enable(fit != nullptr);
}

void ImplantPage::OnRadioSelect(wxCommandEvent&) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (!fitID) return;
    // The buttons exclude each other, so asking one of them is enough, whichever of the two raised
    // the event.
    const auto source = rbFit->GetValue() ? morvast::ImplantLocation::FIT : morvast::ImplantLocation::CHARACTER;
    // The page is a plain panel without the list's submit(), so it goes to the command processor
    // of the fit directly.
    fitCommands::getCommandProcessor(fitID).Submit(std::make_unique<fitCommands::GuiChangeImplantLocationCommand>(*fitID, source));
}

std::optional<std::string> ImplantPage::getTabExtraText() const { return implantDisplay->getTabExtraText(); }
bool ImplantPage::pageDisabled(const morvast::Fit* fit) const { return implantDisplay->pageDisabled(fit); }

// ---- cargo

int marketCargoAmount(int modifiers) {
    // The modifiers must match exactly. Control gives 10, Alt 100, both together 1000;
    // Control+Shift falls to the default of 1.
    switch (modifiers) {
        case wxMOD_CONTROL: return 10;
        case wxMOD_ALT: return 100;
        case wxMOD_CONTROL | wxMOD_ALT: return 1000;
        default: return 1;
    }
}

CargoView::CargoView(wxWindow* parent) : AdditionListView(parent, {"Base Icon", "Base Name", "attr:volume", "Price"}) {
    menuWith("cargoItem", "cargoItemMisc");
    removesFromStateColumn = true;
    // Bound here and not by addWith, because the amount and the accepted kinds are worked out in
    // addItem. marketBound_ stays false for this list, so its own destructor has to unbind the
    // handler.
    if (mainFrame_) mainFrame_->Bind(ITEM_SELECTED, &CargoView::addItem, this);
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        std::vector<int> itemIDs;
        // Each entry is first looked up in the present cargo, and only those found are read for
        // their item ID. Cargo is removed by item, not by position.
        for (const auto& entry : entries)
            if (positionIn(fit->cargo, entry)) itemIDs.push_back(objectIn<morvast::Cargo>(entry)->itemID());
        return std::make_unique<fitCommands::GuiRemoveCargosCommand>(fitID, std::move(itemIDs));
    });
}

CargoView::~CargoView() {
    // The frame may already be gone, as in the destructor of the base list, and must not be
    // touched then.
    if (mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_) mainFrame_->Unbind(ITEM_SELECTED, &CargoView::addItem, this);
}

// Cargo is offered for every fit, structures included, and also without one.
bool CargoView::pageDisabled(const morvast::Fit*) const { return false; }

std::optional<DragPayload> CargoView::dragPayload(long row) const {
    auto entry = entryAt(row);
    auto* stack = entry ? objectIn<morvast::Cargo>(*entry) : nullptr;
    if (!stack) return std::nullopt;
    // The payload carries the item ID, not the row as the drone and fighter lists do.
    return DragPayload{"cargo", stack->itemID()};
}

void CargoView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    const FitID fitID = activeFitID();
    if (!fitID) return;
    if (payload.source == "market") {
        // A market drop adds one unit of the item and, unlike addItem, does not ask what kind it
        // is.
        submit(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, static_cast<int>(payload.value), 1));
        return;
    }
    if (payload.source != "fitting") return;
    // For a drag from the fitting the value is the position of the module in the fit.
    const int position = static_cast<int>(payload.value);
    const auto drop = decideModuleToCargoDrop(mods);
    // A batch drop ignores the row; only a single module can be dropped onto a certain stack.
    if (drop.batch) {
        submit(std::make_unique<fitCommands::GuiBatchLocalModuleToCargoCommand>(*fitID, position, drop.copy));
        return;
    }
    // Stays empty when the module lands beside the rows. When it lands on a stack, the command is
    // told that stack's item.
    std::optional<int> onto;
    if (auto entry = entryAt(row))
        if (const auto* stack = objectIn<morvast::Cargo>(*entry)) onto = stack->itemID();
    submit(std::make_unique<fitCommands::GuiLocalModuleToCargoCommand>(*fitID, position, onto, drop.copy));
}

void CargoView::addItem(ItemSelected& event) {
    event.Skip();
    const FitID fitID = activeFitID();
    if (!fitID) return;
    auto item = service::Market::getInstance().getItem(event.itemID);
    // Other kinds are left to the lists that take them; the event was skipped above so that they
    // receive it.
    if (!item || !(item->isCharge() || item->isCommodity())) return;
    submit(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, event.itemID,
                                                             marketCargoAmount(wxGetMouseState().GetModifiers())));
    // The page is selected whether or not the command changed anything. The frame is not null
    // here, since a fit was found active.
    if (mainFrame_->additionsPane) mainFrame_->additionsPane->select("Cargo");
}
std::vector<Entry> CargoView::entriesOf(morvast::Fit& fit) const {
    return sortedPointers(fit.cargo, [](const morvast::Cargo& c) {
        auto item = c.item();
        auto group = item ? service::Market::getInstance().getGroupByItem(item) : nullptr;
        auto category = item ? service::Market::getInstance().getCategoryByItem(item) : nullptr;
        // The members compare in the order category, group, name. A missing part is an empty text
        // and sorts before the named ones.
        return additions::CargoKey{category ? category->name : std::string(), group ? group->name : std::string(),
                                   item ? item->name : std::string()};
    });
}
std::optional<int> CargoView::positionOf(const Entry& entry) const {
    return fit_ ? positionIn(fit_->cargo, entry) : std::nullopt;
}

// Both numbers are the count of stacks, not of units, so a stack of 1000 charges counts as one
// under either option.
std::pair<double, double> CargoView::counts(morvast::Fit& fit) const {
    const auto n = static_cast<double>(fit.cargo.size());
    return {n, n};
}

// ---- implants

ImplantView::ImplantView(wxWindow* parent)
    : AdditionListView(parent, {"State", "attr:implantness", "Base Icon", "Base Name", "Price"}) {
    // The last argument brings the Implants page to the front even when the chosen item changed
    // nothing.
    addWith([](const morvast::gamedata::Item& item) { return item.isImplant(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddImplantCommand>(fitID, itemID); },
            "Implants", true);
    // The character's implants are edited elsewhere: removal only while the fit uses its own.
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit || fit->implantSource() != morvast::ImplantLocation::FIT) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveImplantsCommand>(fitID, positionsIn(fit->implants, entries));
    });
}
std::vector<Entry> ImplantView::entriesOf(morvast::Fit& fit) const {
    // Shows the implants in effect, be they the fit's or the character's, by slot. Those sharing a
    // slot value keep their order in the list, since the sort is stable.
    return sortedPointers(fit.appliedImplants(), [](const morvast::Implant& i) { return additions::slotKey(i.slot()); });
}
std::optional<int> ImplantView::positionOf(const Entry& entry) const {
    // Positions refer to the fit's own implants. While the character's are shown there is none, so
    // a state click on them toggles nothing.
    if (!fit_ || fit_->implantSource() != morvast::ImplantLocation::FIT) return std::nullopt;
    return positionIn(fit_->implants, entry);
}
std::unique_ptr<fitCommands::Command> ImplantView::toggleCommand(int fitID, int mainPosition, std::vector<int> positions) {
    return std::make_unique<fitCommands::GuiToggleImplantStatesCommand>(fitID, mainPosition, std::move(positions));
}
void ImplantView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    const FitID fitID = activeFitID();
    const auto drop = additions::decideImplantDrop(payload);
    if (!fitID || drop.kind != additions::ListDrop::Kind::AddItem) return;
    // A drop adds directly instead of posting a market choice, and the page is selected only if
    // the command succeeded.
    if (submit(std::make_unique<fitCommands::GuiAddImplantCommand>(*fitID, static_cast<int>(drop.itemID))) &&
        mainFrame_->additionsPane)
        mainFrame_->additionsPane->select("Implants");
}
bool ImplantView::inShownList(const Entry& entry) const {
    // Looks in the implants in effect and not through positionOf, which has no answer for the
    // character's implants; these would then get no menu entries of their own.
    return fit_ && positionIn(fit_->appliedImplants(), entry).has_value();
}
// The contexts are set anew at each opening, because the source of the implants can change while
// the list exists.
void ImplantView::onContextMenu(wxContextMenuEvent& event) {
    // The character's implants have menus of their own.
    if (fit_ && fit_->implantSource() == morvast::ImplantLocation::CHARACTER)
        menuWith("implantItemChar", "implantItemMiscChar");
    else
        menuWith("implantItem", "implantItemMisc");
    AdditionListView::onContextMenu(event);
}
void ImplantView::addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) {
    const FitID fitID = activeFitID();
    if (!fitID) return;
    std::vector<int> itemIDs;
    // Null implants and those without an item are skipped, and the rest goes out as one command
    // for the whole set.
    for (const auto& implant : implants)
        if (implant && implant->item()) itemIDs.push_back(implant->item()->ID);
    submit(std::make_unique<fitCommands::GuiAddImplantSetCommand>(*fitID, std::move(itemIDs)));
}
std::pair<double, double> ImplantView::counts(morvast::Fit& fit) const {
    double active = 0;
    // Counts what the list shows, so with the character as source the tab gives the number of the
    // character's implants.
    const auto& implants = fit.appliedImplants();
    for (const auto& i : implants) active += i->active ? 1 : 0;
    return {active, static_cast<double>(implants.size())};
}

// ---- boosters

BoosterView::BoosterView(wxWindow* parent)
    : AdditionListView(parent, {"State", "attr:boosterness", "Base Name", "Side Effects", "Price", "Miscellanea"}) {
    menuWith("boosterItem", "boosterItemMisc", translated("Booster"));
    addWith([](const morvast::gamedata::Item& item) { return item.isBooster(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddBoosterCommand>(fitID, itemID); },
            "Boosters", true);
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveBoostersCommand>(fitID, positionsIn(fit->boosters, entries));
    });
}
std::vector<Entry> BoosterView::entriesOf(morvast::Fit& fit) const {
    // A booster without a slot counts as slot 0 and comes first; equal slots keep the fit's order.
    return sortedPointers(fit.boosters, [](const morvast::Booster& b) { return additions::slotKey(b.slot()); });
}
std::optional<int> BoosterView::positionOf(const Entry& entry) const {
    return fit_ ? positionIn(fit_->boosters, entry) : std::nullopt;
}
std::unique_ptr<fitCommands::Command> BoosterView::toggleCommand(int fitID, int mainPosition, std::vector<int> positions) {
    return std::make_unique<fitCommands::GuiToggleBoosterStatesCommand>(fitID, mainPosition, std::move(positions));
}
void BoosterView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    const auto drop = additions::decideBoosterDrop(payload);
    // Passing through the market event means the same checks apply as for a choice in the market,
    // and the Boosters page is selected.
    if (drop.kind == additions::ListDrop::Kind::MarketChoice) postMarketChoice(mainFrame_, drop.itemID);
}
std::pair<double, double> BoosterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& b : fit.boosters) active += b->active ? 1 : 0;
    return {active, static_cast<double>(fit.boosters.size())};
}

// ---- projected

// ---- fit links

namespace {
// Linked fits sorted by name (stable).
std::vector<Entry> fitsByName(const std::vector<std::shared_ptr<morvast::Fit>>& linked) {
    std::vector<morvast::Fit*> fits;
    std::vector<std::string> names;
    for (const auto& f : linked)
        if (f) {
            // Both vectors are filled in the same step, so an index into the names also finds its
            // fit; null links are missing from both.
            fits.push_back(f.get());
            names.push_back(f->name);
        }
    std::vector<Entry> out;
    for (std::size_t index : additions::listOrder(names)) out.emplace_back(fits[index]);
    return out;
}
}  // namespace

FitLinkListView::FitLinkListView(wxWindow* parent, const std::vector<std::string>& columns)
    : AdditionListView(parent, columns) {}

void FitLinkListView::handleDrag(const std::string& type, int info) {
    // For a drag of type "fit" the number is the fit's ID. Other types are ignored.
    if (type == "fit") addFitsByIDs({info});
}

void FitLinkListView::addFit(const morvast::Fit* fit) {
    // A fit without an ID cannot be linked, as the commands name fits by ID.
    if (fit && fit->ID) addFitsByIDs({*fit->ID});
}

std::vector<int> FitLinkListView::getExistingFitIDs() const {
    std::vector<int> out;
    // The loop stops at the number of objects and so leaves out the placeholder. In the projected
    // list the rows of other kinds give null and are skipped.
    for (std::size_t row = 0; row < objectCount(); ++row)
        if (auto* f = objectIn<morvast::Fit>(rows()[row]); f && f->ID) out.push_back(*f->ID);
    return out;
}

void FitLinkListView::addFitsByIDs(const std::vector<int>& fitIDs) {
    // Tested before the optional is read below. What kind of link is made is left to the subclass
    // through linkCommand.
    if (fitIDs.empty() || !activeFitID()) return;
    submit(linkCommand(*activeFitID(), fitIDs));
}

// ---- projected

ProjectedView::ProjectedView(wxWindow* parent)
    : FitLinkListView(parent, {"State", "Ammo Icon", "Base Icon", "Base Name", "Ammo", "Projection Range"}) {}

std::unique_ptr<fitCommands::Command> ProjectedView::linkCommand(int fitID, std::vector<int> fitIDs) const {
    return std::make_unique<fitCommands::GuiAddProjectedFitsCommand>(fitID, std::move(fitIDs), 1);
}

std::optional<std::string> ProjectedView::placeholder() const {
    return translated("Drag an item or fit, or use right-click menu for wormhole effects");
}

std::vector<Entry> ProjectedView::entriesOf(morvast::Fit& fit) const {
    // The blocks come in a fixed order, fits, modules, drones, fighters, the same that
    // projectedRowAt counts through. Each is sorted on its own, so a name never moves an object
    // into another block.
    std::vector<Entry> out = fitsByName(fit.projectedFits());
    auto modules = sortedPointers(fit.projectedModules, [](const morvast::Module& m) {
        // An exclusive system effect comes before all other modules whatever its name; a module
        // without an item has an empty name and leads its part.
        return additions::ProjectedModuleKey{m.isExclusiveSystemEffect(), m.item() ? m.item()->name : std::string()};
    });
    auto drones = sortedPointers(fit.projectedDrones, [](const morvast::Drone& d) {
        return additions::ProjectedDroneKey{droneRank(d.item()), d.item() ? d.item()->name : std::string()};
    });
    auto fighters = sortedPointers(fit.projectedFighters,
                                   [](const morvast::Fighter& f) { return f.item() ? f.item()->name : std::string(); });
    for (auto* list : {&modules, &drones, &fighters}) out.insert(out.end(), list->begin(), list->end());
    return out;
}

namespace {
// Whether a projected object is still in its live list of the fit.
bool stillProjected(const morvast::Fit& fit, const Entry& entry) {
    // The shown rows can be older than the fit. This asks the live lists whether the pointer is
    // still there, without reading the object behind it, so callers test it before they use an
    // entry's object.
    if (auto* m = objectIn<morvast::Module>(entry)) return fit.projectedModules.indexOf(m).has_value();
    if (auto* d = objectIn<morvast::Drone>(entry)) return fit.projectedDrones.indexOf(d).has_value();
    if (auto* f = objectIn<morvast::Fighter>(entry)) return fit.projectedFighters.indexOf(f).has_value();
    if (auto* projected = objectIn<morvast::Fit>(entry)) {
        // Linked fits are compared by identity, so another copy of the same fit does not count.
        for (const auto& other : fit.projectedFits())
            if (other.get() == projected) return true;
    }
    return false;
}

// The projected modules or fighters like a projected module or fighter (itself included);
// none for fits and drones, where Alt changes nothing.
std::optional<std::vector<Entry>> similarProjected(const morvast::Fit& fit, const Entry& entry) {
    std::vector<Entry> items;
    if (auto* module = objectIn<morvast::Module>(entry)) {
        std::vector<std::shared_ptr<morvast::Module>> all(fit.projectedModules.begin(), fit.projectedModules.end());
        // The positions index the copied vector, which must stay unchanged until the loop is done.
        for (int position : fitCommands::getSimilarModPositions(all, *module))
            items.emplace_back(all[static_cast<std::size_t>(position)].get());
        return items;
    }
    if (auto* fighter = objectIn<morvast::Fighter>(entry)) {
        std::vector<std::shared_ptr<morvast::Fighter>> all(fit.projectedFighters.begin(), fit.projectedFighters.end());
        for (const auto& similar : fitCommands::getSimilarFighters(all, *fighter)) items.emplace_back(similar.get());
        return items;
    }
    // Differs from an empty list: no value tells the callers to keep the items they already have.
    return std::nullopt;
}

additions::ProjectedRow::Kind projectedKind(const Entry& entry) {
    using K = additions::ProjectedRow::Kind;
    if (objectIn<morvast::Fit>(entry)) return K::Fit;
    if (objectIn<morvast::Module>(entry)) return K::Module;
    if (objectIn<morvast::Drone>(entry)) return K::Drone;
    if (objectIn<morvast::Fighter>(entry)) return K::Fighter;
    return K::None;
}
}  // namespace

// Right clicks are handled here as well, unlike in the base list; the button is passed on to the
// command as text.
bool ProjectedView::stateClick(long row, int modifiers, bool right) {
    auto entry = entryAt(row);
    const FitID fitID = activeFitID();
    // A click on the placeholder or on an object that has left the fit is swallowed without a
    // command.
    if (!entry || !fit_ || !fitID || !stillProjected(*fit_, *entry)) return true;
    std::vector<Entry> items;
    for (auto& other : selectedEntries())
        if (stillProjected(*fit_, other)) items.push_back(std::move(other));
    // As in the other lists, the selection counts only if the clicked object belongs to it; else
    // the clicked object is taken alone.
    if (!containsMenuObject(items, *entry)) items = {*entry};
    // Alt replaces the selection by the similar modules or fighters. For fits and drones there is
    // no such list and the items stay as they were.
    if (modifiers == wxMOD_ALT)
        if (auto similar = similarProjected(*fit_, *entry)) items = std::move(*similar);
    submit(std::make_unique<fitCommands::GuiChangeProjectedItemStatesCommand>(*fitID, *entry, items,
                                                                              right ? "right" : "left"));
    return true;
}

void ProjectedView::doubleClicked(const Entry& entry, int modifiers) {
    const FitID fitID = activeFitID();
    if (!fit_ || !fitID || !stillProjected(*fit_, entry)) return;
    // Alt on a module gives amount 1 with `similar` set, so all similar modules go. Alt on a drone
    // gives kAll without it, so that one stack goes entirely.
    const auto removal = additions::decideProjectedRemoval(projectedKind(entry), modifiers == wxMOD_ALT);
    std::vector<Entry> items{entry};
    if (removal.similar)
        if (auto similar = similarProjected(*fit_, entry)) items = std::move(*similar);
    // The rules and the command each define their own kAll. Translating one into the other keeps
    // the rules free of the command's value.
    const int amount = removal.amount == additions::ProjectedRemoval::kAll
                           ? fitCommands::CalcRemoveProjectedFitCommand::kAll
                           : removal.amount;
    submit(std::make_unique<fitCommands::GuiRemoveProjectedItemsCommand>(*fitID, items, amount));
}

// Replaces the base version, as this view sets no removal function: its entries are of four kinds
// and one command takes them all.
void ProjectedView::removeEntries(const std::vector<Entry>& entries) {
    const FitID fitID = activeFitID();
    if (!fit_ || !fitID) return;
    std::vector<Entry> items;
    // Entries that have left the fit since the rows were built are dropped, and with none
    // remaining no command is sent.
    for (const auto& entry : entries)
        if (stillProjected(*fit_, entry)) items.push_back(entry);
    if (items.empty()) return;
    submit(std::make_unique<fitCommands::GuiRemoveProjectedItemsCommand>(*fitID, items,
                                                                         fitCommands::CalcRemoveProjectedFitCommand::kAll));
}

void ProjectedView::onContextMenu(wxContextMenuEvent& event) {
    if (repeatedClick(event)) return;
    const long row = getRowByAbs(event.GetPosition());
    // Settled before the returns below, so the row is selected even where no menu opens.
    ensureSelection(row);
    if (!activeFitID() || !fit_) return;
    auto state = getColIndex(ViewColumn::getColumn("State").classKey);
    // A right click in the State column already changes the state, so it must not open a menu too.
    // wxDefaultPosition marks a menu opened by the keyboard, which has no column to test.
    if (event.GetPosition() != wxDefaultPosition && state && getColumn(screenToClientFixed(event.GetPosition())) == *state)
        return;
    MenuObject mainItem;
    std::optional<std::string> chargeCategory;
    auto kind = additions::ProjectedRow::Kind::None;
    // Below the rows, or on an entry that has left the fit, the kind stays None and only the
    // general "projected" context remains.
    if (auto entry = entryAt(row); entry && stillProjected(*fit_, *entry)) {
        mainItem = *entry;
        kind = projectedKind(*entry);
        // Both the charge and its category may be missing; the menu then gets no charge context.
        if (auto* module = objectIn<morvast::Module>(*entry); module && module->chargeItem())
            if (auto category = module->chargeItem()->category())
                chargeCategory = category->displayName.empty() ? category->name : category->displayName;
    }
    std::vector<MenuObject> selection;
    for (auto& entry : selectedEntries()) selection.push_back(std::move(entry));
    std::vector<ContextPair> pairs;
    for (auto& [source, item] : additions::projectedMenuContexts(kind, chargeCategory, translated("Projected Item")))
        pairs.emplace_back(source, item);
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (menu) popupOnce(*menu, event);
}

void ProjectedView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    const FitID fitID = activeFitID();
    auto fit = fitID ? fitOf(*fitID) : nullptr;
    // Nothing can be projected without an active fit that the service can find.
    if (!fit) return;
    const auto drop = additions::decideProjectedDrop(payload);
    std::shared_ptr<const morvast::gamedata::Item> item;
    if (drop.kind == additions::ListDrop::Kind::AddItem) {
        item = service::Market::getInstance().getItem(static_cast<int>(drop.itemID));
    } else if (drop.kind == additions::ListDrop::Kind::FitModule && drop.source >= 0 &&
               drop.source < static_cast<long>(fit->modules.size())) {
        const auto& module = fit->modules[static_cast<std::size_t>(drop.source)];
        // The module is added by its item. An empty slot falls through, leaves `item` null and
        // ends at the return below.
        if (!module->isEmpty()) {
            submit(std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, module->item()->ID));
            return;
        }
    }
    if (!item) return;
    // Items that are neither module, drone nor fighter change nothing.
    if (item->isModule())
        submit(std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, item->ID));
    else if (item->isDrone())
        submit(std::make_unique<fitCommands::GuiAddProjectedDroneCommand>(*fitID, item->ID));
    else if (item->isFighter())
        submit(std::make_unique<fitCommands::GuiAddProjectedFighterCommand>(*fitID, item->ID));
}

std::pair<double, double> ProjectedView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.projectedFits()) {
        ++all;
        // Whether a projection is active belongs to the link, not to the projected fit. It is
        // looked up in the projected fit under this fit's ID, and without an ID or a link it
        // counts as inactive.
        if (auto* link = fit.ID ? f->getProjectionInfo(*fit.ID) : nullptr; link && link->active) ++active;
    }
    for (const auto& m : fit.projectedModules) {
        ++all;
        // Every state above OFFLINE counts as active, so a module that is merely online is
        // included.
        if (m->state() > morvast::FittingModuleState::OFFLINE) ++active;
    }
    for (const auto& d : fit.projectedDrones) {
        ++all;
        // Here a stack counts once, unlike on the drone page: 5 drones with 2 active give one
        // active of one.
        if (d->amountActive > 0) ++active;
    }
    for (const auto& f : fit.projectedFighters) {
        ++all;
        if (f->active) ++active;
    }
    return {active, all};
}

// ---- command fits

CommandView::CommandView(wxWindow* parent) : FitLinkListView(parent, {"State", "Base Name"}) {
    // A double click in the State column is passed on to doubleClicked here instead of being
    // ignored.
    removesFromStateColumn = true;
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        std::vector<int> boosters;
        for (const auto& entry : entries)
            if (auto* booster = objectIn<morvast::Fit>(entry); booster && booster->ID) boosters.push_back(*booster->ID);
        // With no booster left among the entries there is nothing to remove, and no command is
        // built.
        if (boosters.empty()) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveCommandFitsCommand>(fitID, std::move(boosters));
    });
}

std::unique_ptr<fitCommands::Command> CommandView::linkCommand(int fitID, std::vector<int> fitIDs) const {
    return std::make_unique<fitCommands::GuiAddCommandFitsCommand>(fitID, std::move(fitIDs));
}

std::optional<std::string> CommandView::placeholder() const { return translated("Drag a fit to this area"); }

std::vector<Entry> CommandView::entriesOf(morvast::Fit& fit) const { return fitsByName(fit.commandFits()); }

bool CommandView::stateClick(long row, int modifiers, bool right) {
    (void)modifiers;
    if (right) return false;
    auto entry = entryAt(row);
    if (!entry) return true;
    auto* clicked = objectIn<morvast::Fit>(*entry);
    const FitID fitID = activeFitID();
    if (!clicked || !clicked->ID || !fitID) return true;
    std::vector<int> selected;
    for (const auto& other : selectedEntries())
        if (auto* f = objectIn<morvast::Fit>(other); f && f->ID) selected.push_back(*f->ID);
    // These are fit IDs, not positions; stateClickPositions only compares numbers, so the same
    // rule works. With the fits 12 and 40 selected, a click on 40 toggles both and a click on 7
    // only that one.
    submit(std::make_unique<fitCommands::GuiToggleCommandFitStatesCommand>(
        *fitID, *clicked->ID, additions::stateClickPositions(*clicked->ID, selected)));
    return true;
}

void CommandView::onContextMenu(wxContextMenuEvent& event) {
    if (repeatedClick(event)) return;
    const long row = getRowByAbs(event.GetPosition());
    ensureSelection(row);
    MenuObject mainItem;
    if (auto entry = entryAt(row)) mainItem = *entry;
    std::vector<MenuObject> selection;
    for (auto& entry : selectedEntries()) selection.push_back(std::move(entry));
    std::vector<ContextPair> pairs;
    // The item's own context is added only when the click was on a fit; below the rows just
    // "commandView" remains.
    for (auto& [source, item] : additions::commandMenuContexts(mainItem.has_value(), translated("Command Fit")))
        pairs.emplace_back(source, item);
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (menu) popupOnce(*menu, event);
}

void CommandView::handleDrop(long, const DragPayload&, const Modifiers&) {
    // Modules, items and rows dragged onto the list change nothing: fits come by handleDrag.
}

std::pair<double, double> CommandView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.commandFits()) {
        ++all;
        // As for projected fits, the active flag sits in the link the booster holds for this fit.
        if (auto* link = fit.ID ? f->getCommandInfo(*fit.ID) : nullptr; link && link->active) ++active;
    }
    return {active, all};
}

// ---------------------------------------------------------------- notes

NotesView::NotesView(wxWindow* parent) : wxPanel(parent), changeTimer(this), mainFrame_(MainFrame::getInstanceIfAny()) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    editNotes = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_MULTILINE | wxBORDER_NONE);
    sizer->Add(editNotes, 1, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    if (mainFrame_) mainFrame_->Bind(FIT_CHANGED, &NotesView::fitChanged, this);
    // Text events travel up from the control to the panel. ChangeValue raises none, so text set by
    // the program does not start the save timer.
    Bind(wxEVT_TEXT, &NotesView::onText, this);
    Bind(wxEVT_TIMER, &NotesView::delayedSave, this, changeTimer.GetId());
    editNotes->Bind(wxEVT_KEY_DOWN, &NotesView::OnKeyDown, this);
    TextUndo::attach(editNotes);
}

NotesView::~NotesView() {
    changeTimer.Stop();
    if (mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_)
        mainFrame_->Unbind(FIT_CHANGED, &NotesView::fitChanged, this);
}

// Only notes whether there is a fit, for the tab text. The notes themselves are loaded in
// fitChanged.
void NotesView::showFit(const std::shared_ptr<morvast::Fit>& fit) { hasFit_ = fit != nullptr; }

std::string NotesView::text() const { return editNotes->GetValue().utf8_string(); }

std::optional<std::string> NotesView::getTabExtraText() const {
    if (!hasFit_) return std::nullopt;
    const auto length = static_cast<double>(utf8Length(text()));
    // The same length is given as active count and total, so options 1 and 2 show the same number.
    return additionsCountText(additionsLabelsOption(), length, length, true);
}

void NotesView::save() {
    // Saved under lastFitId, the fit whose notes the editor holds; the active fit may already be
    // another one.
    if (lastFitId) service::Fit::getInstance().editNotes(lastFitId, text());
}

void NotesView::fitChanged(FitChanged& event) {
    event.Skip();
    const FitID active = mainFrame_ ? mainFrame_->getActiveFit() : std::nullopt;
    // Changes to fits other than the active one are ignored. Without an active fit the handler
    // goes on, to save and to forget the last one.
    if (active && !event.concerns(active)) return;
    auto fit = active ? service::Fit::getInstance().getFit(active) : nullptr;
    Enable(fit && !fit->isStructure());
    // Pending edits go to the fit they were typed for, before anything else is shown; a fit
    // whose notes were not edited is not stored (it would be dated anew).
    savePending();
    if (!active && lastFitId) {
        lastFitId.reset();
        return;
    }
    // The text is loaded only for another fit. A change event for the same fit would otherwise
    // overwrite what is being typed and move the cursor.
    if (active != lastFitId) {
        lastFitId = active;
        editNotes->ChangeValue(fit && fit->notes ? wxString::FromUTF8(*fit->notes) : wxString());
        TextUndo::reset(editNotes);  // the typing of another fit's notes is not undone here
        if (mainFrame_) wxPostEvent(mainFrame_, FitNotesChanged());
    }
}

void NotesView::onText(wxCommandEvent& event) {
    event.Skip();
    // Each change starts the wait of one second again: typing at 0 and 600 milliseconds saves
    // once, at 1600.
    changeTimer.Stop();
    changeTimer.StartOnce(1000);
}

void NotesView::delayedSave(wxTimerEvent& event) {
    event.Skip();
    save();
    if (mainFrame_) wxPostEvent(mainFrame_, FitNotesChanged());
}

void NotesView::savePending() {
    // A running timer is the sign of unsaved typing, and the only one kept. Code that changes the
    // text without a text event must therefore start the timer itself.
    if (!changeTimer.IsRunning()) return;
    changeTimer.Stop();
    save();
    if (mainFrame_) wxPostEvent(mainFrame_, FitNotesChanged());
}

void NotesView::OnKeyDown(wxKeyEvent& event) {
    // Every key but Control+Backspace goes on to the control. That one is not skipped, so the
    // control's own handling does not act on it a second time.
    if (!(event.RawControlDown() && event.GetKeyCode() == WXK_BACK)) {
        event.Skip();
        return;
    }
    try {
        const std::string current = text();
        // The cursor as a count of characters, the way the text control counts them.
        const long cursor = editNotes->GetInsertionPoint();
        const TextEdit edit = deleteWordBefore(current, cursor);
        editNotes->ChangeValue(wxString::FromUTF8(edit.text));
        // Set after the text, because replacing the text moves the cursor.
        editNotes->SetInsertionPoint(edit.cursor);
        // ChangeValue raises no text event, so the undo record and the restart of the save timer
        // have to be made by hand here.
        TextUndo::record(editNotes);
        changeTimer.Stop();
        changeTimer.StartOnce(1000);
    } catch (const std::exception&) {
        // A failed word deletion leaves the text as it was.
    }
}

}  // namespace altrix::gui
