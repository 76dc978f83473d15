/*
 * Keeps the source and target lists of the graph window and the style columns they show. Each list
 * owns its wrappers in items_, and rows are derived from it through wrappers(), so a row number
 * has meaning only in that order. Changes to items_ are followed by updateView to rebuild the
 * rows, and user edits then redraw the graph through graphFrame. Mouse, keyboard and menu handlers
 * map rows or menu objects back to wrappers before acting on them. The derived lists decide which
 * wrapper and which starting style an item gets.
 */
#include "graphs/gui/wrapperLists.h"

#include "graphs/gui/graphColumns.h"
#include "graphs/gui/graphFrame.h"
#include "graphs/gui/stylePickers.h"
#include "graphs/style.h"
#include "graphs/view/plotMath.h"
#include "gui/contextMenu.h"
#include "gui/mainFrame.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "utils/logging.h"

#include <spdlog/logger.h>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <mutex>

namespace altrix::graphs {

namespace {

// These texts are the column names the list constructors request and OnLeftDown compares, so all
// of them must change together. StyleColumn takes them by reference, which lets it tell its
// columns apart by address.
const std::string kColor = "Graph Color", kLightness = "Graph Lightness", kLineStyle = "Graph Line Style";

// Gives null for a display that is not one of the graph lists; the columns then show neither icon
// nor tooltip.
BaseWrapperList* listOf(gui::Display* view) { return dynamic_cast<BaseWrapperList*>(view); }

// The icon depends on the lightness of the system's window colour, which is read at each call, so
// a changed theme is picked up at the next look-up.
std::string lineStyleIcon(const LineStyleData& data) {
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    return data.iconName(backgroundLightness(bg.Red(), bg.Green(), bg.Blue()));
}

// A narrow column showing one style of a row's wrapper as its icon: the entry of `table` whose
// identifier `styleOf` gives for the wrapper.
template <const std::string& Name, class Wrapper, auto table, auto styleOf, auto iconOf>
class StyleColumn : public gui::RegisteredColumn<StyleColumn<Name, Wrapper, table, styleOf, iconOf>> {
public:
    StyleColumn(gui::Display* view, const std::optional<gui::ColumnParams>&)
        : gui::RegisteredColumn<StyleColumn>(view) {
        this->size = 24;
        this->maxsize = 24;
    }
    static const std::string& columnName() { return Name; }
    // Returns -1, meaning no image, when the entry has no wrapper of the expected kind or its
    // style identifier is not in the table.
    int getImageId(const gui::Entry& entry) override {
        auto* list = listOf(this->fittingView);
        auto* w = list ? dynamic_cast<Wrapper*>(list->wrapperOfEntry(entry)) : nullptr;
        if (!w) return -1;
        for (const auto& [id, data] : table())
            if (id == styleOf(*w)) return this->fittingView->imageIndex(iconOf(data), "gui");
        return -1;
    }
    // An empty string stands for no tooltip: OnMouseMove sets a text only when it is not empty.
    std::optional<std::string> getToolTip(const gui::Entry& entry) override {
        auto* list = listOf(this->fittingView);
        if (!list || !dynamic_cast<Wrapper*>(list->wrapperOfEntry(entry))) return std::string();
        if (&Name == &kColor) return std::string("Change line color");
        if (&Name == &kLightness) return std::string("Change line brightness");
        return std::string("Change line style");
    }
};

// The stored pointer type must be exactly the one wrapperOfEntry asks for, since std::any_cast
// does not convert const pointers to non-const ones; hence the cast on the profile.
gui::Entry entryOf(const BaseWrapper& w) {
    if (auto* fit = w.fit()) return gui::Entry(fit);
    return gui::Entry(const_cast<morvast::TargetProfile*>(w.profile()));
}

}  // namespace

void registerGraphColumns() {
    static std::once_flag once;
    std::call_once(once, [] {
        gui::ViewColumn::registerBuiltins();
        StyleColumn<kColor, SourceWrapper, BASE_COLORS, [](const SourceWrapper& w) { return w.colorID; },
                    [](const ColorData& d) { return d.iconName; }>::registerClass();
        StyleColumn<kLightness, TargetWrapper, LIGHTNESSES, [](const TargetWrapper& w) { return w.lightnessID; },
                    [](const LightnessData& d) { return d.iconName; }>::registerClass();
        StyleColumn<kLineStyle, TargetWrapper, STYLES, [](const TargetWrapper& w) { return w.lineStyleID; },
                    lineStyleIcon>::registerClass();
        registerGraphValueColumns();
    });
}

// Runs inside the constructor's initializer list, so the columns are registered before
// gui::Display receives their names. Registering in the constructor body would come after the base
// class is built.
static const std::vector<std::string>& registered(const std::vector<std::string>& columns) {
    registerGraphColumns();
    return columns;
}

BaseWrapperList::BaseWrapperList(GraphFrame* graphFrame, wxWindow* parent, const std::vector<std::string>& columns)
    : gui::Display(parent, registered(columns)), graphFrame(graphFrame), defaultColumns_(columns) {
    // Pointer events over the rows arrive at the inner rows window, so they are bound there, while
    // the key and context menu events are bound on the list itself.
    rowsWindow()->Bind(wxEVT_LEFT_DOWN, &BaseWrapperList::OnLeftDown, this);
    rowsWindow()->Bind(wxEVT_LEFT_DCLICK, &BaseWrapperList::OnLeftDClick, this);
    Bind(wxEVT_CHAR_HOOK, &BaseWrapperList::kbEvent, this);
    Bind(wxEVT_CONTEXT_MENU, &BaseWrapperList::spawnMenu, this);
    rowsWindow()->Bind(wxEVT_MOTION, &BaseWrapperList::OnMouseMove, this);
    rowsWindow()->Bind(wxEVT_LEAVE_WINDOW, &BaseWrapperList::OnLeaveWindow, this);
}

void BaseWrapperList::OnMouseMove(wxMouseEvent& event) {
    const auto [row, flags, col] = HitTestSubItem(event.GetPosition());
    // A move to another cell takes two motion events when a tooltip is showing. The first only
    // removes the old text and leaves the remembered cell alone, so the second still counts as a
    // change and sets the new one.
    if (row != hoveredRow_ || col != hoveredColumn_) {
        wxWindow* rows = rowsWindow();
        if (rows->GetToolTip()) {
            // The next motion sets the new text.
            rows->UnsetToolTip();
        } else {
            hoveredRow_ = row;
            hoveredColumn_ = col;
            if (row != -1 && col != -1 && col < static_cast<int>(activeColumns.size())) {
                BaseWrapper* w = getWrapper(row);
                if (!w) return;
                const auto text = activeColumns[static_cast<std::size_t>(col)]->getToolTip(entryOf(*w));
                if (text && !text->empty()) rows->SetToolTip(wxString::FromUTF8(*text));
            } else {
                rows->SetToolTip(listTooltip());
            }
        }
    }
    event.Skip();
}

void BaseWrapperList::OnLeaveWindow(wxMouseEvent& event) {
    rowsWindow()->UnsetToolTip();
    // -2 matches no hit-test result, not even the -1 for being outside the rows, so the next
    // motion is treated as a change.
    hoveredRow_ = hoveredColumn_ = -2;
    event.Skip();
}

// Two passes put fits before profiles and keep insertion order within each group. If items_ holds
// profile P, then fits A and B, the rows are A, B, P and getWrapper(0) gives A.
std::vector<BaseWrapper*> BaseWrapperList::wrappers() const {
    std::vector<BaseWrapper*> out;
    for (const auto& w : items_)
        if (w->isFit()) out.push_back(w.get());
    for (const auto& w : items_)
        if (!w->isFit()) out.push_back(w.get());
    return out;
}

// The row is looked up in the current wrappers, not in what is displayed, so updateView must
// follow a change of items_ before rows are used again. Out-of-range rows, including -1, give
// null.
BaseWrapper* BaseWrapperList::getWrapper(long row) const {
    const auto all = wrappers();
    if (row < 0 || row >= static_cast<long>(all.size())) return nullptr;
    return all[static_cast<std::size_t>(row)];
}

std::vector<BaseWrapper*> BaseWrapperList::getSelectedWrappers() const {
    std::vector<BaseWrapper*> out;
    for (long row : getSelectedRows())
        if (auto* w = getWrapper(row)) out.push_back(w);
    return out;
}

// An item without an identifier never matches, since an empty optional is unequal to any number.
// The kind is checked too, because a fit and a profile may carry the same number.
bool BaseWrapperList::containsFitID(int fitID) const {
    return std::any_of(items_.begin(), items_.end(), [&](const auto& w) { return w->isFit() && w->itemID() == fitID; });
}

bool BaseWrapperList::containsProfileID(int profileID) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& w) { return w->isProfile() && w->itemID() == profileID; });
}

std::vector<int> BaseWrapperList::getExistingFitIDs() const {
    std::vector<int> out;
    for (const auto& w : items_)
        if (w->isFit() && w->itemID()) out.push_back(*w->itemID());
    return out;
}

// Matches by address, not by identifier, so items without an identifier are found as well. The
// null check matters: a wrapper holds either a fit or a profile, and an empty entry would
// otherwise match the side that is null.
BaseWrapper* BaseWrapperList::wrapperOfEntry(const gui::Entry& entry) const {
    const void* item = nullptr;
    if (auto* f = std::any_cast<morvast::Fit*>(&entry)) item = *f;
    if (auto* p = std::any_cast<morvast::TargetProfile*>(&entry)) item = *p;
    for (const auto& w : items_)
        if (item && (static_cast<const void*>(w->fit()) == item || static_cast<const void*>(w->profile()) == item))
            return w.get();
    return nullptr;
}

std::vector<gui::Entry> BaseWrapperList::entries() const {
    std::vector<gui::Entry> out;
    for (auto* w : wrappers()) out.push_back(entryOf(*w));
    return out;
}

void BaseWrapperList::append(std::unique_ptr<BaseWrapper> wrapper) { items_.push_back(std::move(wrapper)); }

// wrapFit picks the style before the wrapper joins items_, so the new item does not count itself
// among the styles in use.
void BaseWrapperList::appendItem(BaseWrapper::FitPtr fit) { append(wrapFit(std::move(fit))); }

void BaseWrapperList::addFit(BaseWrapper::FitPtr fit) {
    if (!fit || (fit->ID && containsFitID(*fit->ID))) return;
    // The identifier test above cannot catch a fit that has none, so the same object is also
    // recognised by its address.
    if (std::any_of(items_.begin(), items_.end(), [&](const auto& w) { return w->fit() == fit.get(); })) return;
    appendItem(std::move(fit));
    updateView();
    graphFrame->draw();
}

// Each fit is appended before the next is looked at, so a repeated identifier is added once and
// each new style takes the previous ones into account. Identifiers that yield no fit are skipped,
// and the rows and graph are refreshed once for the whole batch.
void BaseWrapperList::addFitsByIDs(const std::vector<int>& fitIDs) {
    for (int id : fitIDs) {
        if (containsFitID(id)) continue;
        if (auto fit = service::Fit::getInstance().getFit(id)) appendItem(std::move(fit));
    }
    updateView();
    graphFrame->draw();
}

void BaseWrapperList::handleDrag(const std::string& kind, int fitID) {
    if (kind != "fit" || containsFitID(fitID)) return;
    auto fit = service::Fit::getInstance().getFit(fitID);
    if (!fit) return;
    appendItem(std::move(fit));
    updateView();
    graphFrame->draw();
}

// Erasing destroys the wrappers, so the pointers in the argument dangle afterwards and must not be
// followed.
void BaseWrapperList::drop(const std::vector<BaseWrapper*>& gone) {
    std::erase_if(items_, [&](const auto& w) { return std::find(gone.begin(), gone.end(), w.get()) != gone.end(); });
}

void BaseWrapperList::removeWrappers(const std::vector<BaseWrapper*>& given) {
    std::vector<BaseWrapper*> held;
    // Kind and identifier are copied here because the wrappers no longer exist when the cache is
    // cleared.
    std::vector<std::pair<bool, std::optional<int>>> removed;  // (is a fit, identifier)
    // Pointers are compared with the owned ones before being followed, and repeats are left out:
    // the same wrapper given twice is removed once and clears the cache once.
    for (auto* w : given)
        if (std::any_of(items_.begin(), items_.end(), [&](const auto& own) { return own.get() == w; }) &&
            std::find(held.begin(), held.end(), w) == held.end()) {
            held.push_back(w);
            removed.emplace_back(w->isFit(), w->itemID());
        }
    if (held.empty()) return;
    drop(held);
    updateView();
    // The cached data of the removed items goes before the redraw, which would otherwise run with
    // it still in place.
    for (const auto& [isFit, id] : removed)
        graphFrame->clearCache(isFit ? service::GraphCacheCleanupReason::fitRemoved
                                     : service::GraphCacheCleanupReason::profileRemoved,
                               id);
    graphFrame->draw();
}

// The object must hold exactly a BaseWrapper pointer, as spawnMenu stores it; a derived pointer
// type would not be recognised. Comparing with the owned wrappers first means a pointer to one
// already removed gives null and is not followed.
BaseWrapper* BaseWrapperList::heldWrapper(const gui::MenuObject& object) const {
    auto* const* w = std::any_cast<BaseWrapper*>(&object);
    if (!w) return nullptr;
    for (const auto& own : items_)
        if (own.get() == *w) return own.get();
    return nullptr;
}

void BaseWrapperList::removeMenuObjects(const std::vector<gui::MenuObject>& objects) {
    std::vector<BaseWrapper*> given;
    for (const auto& object : objects)
        if (auto* w = heldWrapper(object)) given.push_back(w);
    removeWrappers(given);
}

// The resist mode stays empty for a source row, as only target wrappers have one.
std::optional<gui::GraphListRow> BaseWrapperList::rowOf(const gui::MenuObject& object) const {
    auto* w = heldWrapper(object);
    if (!w) return std::nullopt;
    gui::GraphListRow row{w->fit(), w->profile(), std::nullopt};
    if (auto* target = dynamic_cast<TargetWrapper*>(w)) row.resistMode = target->resistMode;
    return row;
}

// Returns the fits whose mode really changed, each identifier once, and refreshes nothing itself;
// OnResistModeChanged updates the rows. Profiles and targets already in that mode are passed over.
// A fit without an identifier is changed but cannot be reported.
std::vector<int> BaseWrapperList::setResistMode(const std::vector<gui::MenuObject>& objects,
                                                service::TargetResistMode mode) {
    std::vector<int> changed;
    for (const auto& object : objects) {
        auto* target = dynamic_cast<TargetWrapper*>(heldWrapper(object));
        if (!target || !target->isFit() || target->resistMode == mode) continue;
        target->resistMode = mode;
        if (auto id = target->itemID(); id && std::find(changed.begin(), changed.end(), *id) == changed.end())
            changed.push_back(*id);
    }
    return changed;
}

void BaseWrapperList::refreshExtraColumns(const std::vector<std::string>& specs) {
    std::vector<std::string> base;
    // Column names are compared without the parameters that follow a colon: "a:b" gives "a", and a
    // spec without a colon is kept whole.
    for (const auto& spec : defaultColumns_) base.push_back(spec.substr(0, spec.find(':')));
    // Walking backwards keeps the remaining indices valid while columns are removed. The test
    // comes before the decrement, so the unsigned index ends cleanly at zero.
    for (std::size_t i = activeColumns.size(); i-- > 0;) {
        if (std::find(base.begin(), base.end(), activeColumns[i]->name()) != base.end()) continue;
        removeColumn(*activeColumns[i]);
    }
    for (const auto& spec : specs) {
        // Catching inside the loop lets the specs after a failing one still be added.
        try {
            appendColumnBySpec(spec);
        } catch (const std::exception& e) {
            // A graph value column this build does not have: the list goes on without it.
            logging::get("graphs.lists")->warn("Graph list column \"{}\" left out: {}", spec, e.what());
        }
    }
    refreshView();
}

// Used when listed items look different but the set of items is the same; updateView serves
// additions and removals. The entries are kept in a member because the display is given their
// address.
void BaseWrapperList::refreshView() {
    shown_ = entries();
    refresh(&shown_);
}

// The entries hold plain pointers to fits and profiles, so they are rebuilt after every change of
// items_ to leave out those just removed.
void BaseWrapperList::updateView() {
    shown_ = entries();
    update(&shown_);
}

void BaseWrapperList::OnLineStyleChange() {
    refreshView();
    graphFrame->draw();
}

void BaseWrapperList::OnFitRenamed(int fitID) {
    if (containsFitID(fitID)) refreshView();
}
void BaseWrapperList::OnFitChanged(const std::vector<int>& fitIDs) {
    if (std::any_of(fitIDs.begin(), fitIDs.end(), [&](int id) { return containsFitID(id); })) refreshView();
}
// Needs both kind and identifier, so removing fit 7 leaves profile 7 in place. Unlike
// removeWrappers, it neither clears the graph cache nor redraws the graph.
void BaseWrapperList::dropItem(bool fit, int itemID) {
    const auto before = items_.size();
    std::erase_if(items_, [&](const auto& w) { return w->isFit() == fit && w->itemID() == itemID; });
    if (items_.size() != before) updateView();
}
void BaseWrapperList::OnFitRemoved(int fitID) { dropItem(true, fitID); }
void BaseWrapperList::OnProfileRenamed(int profileID) {
    if (containsProfileID(profileID)) refreshView();
}
void BaseWrapperList::OnProfileChanged(int profileID) {
    if (containsProfileID(profileID)) refreshView();
}
void BaseWrapperList::OnProfileRemoved(int profileID) { dropItem(false, profileID); }

void BaseWrapperList::OnLeftDown(wxMouseEvent& event) {
    const auto [row, flags, col] = HitTestSubItem(event.GetPosition());
    if (row >= 0 && col >= 0 && col < static_cast<int>(activeColumns.size())) {
        const std::string& name = activeColumns[static_cast<std::size_t>(col)]->name();
        BaseWrapper* w = getWrapper(row);
        StylePickerPopup* popup = nullptr;
        if (w && name == kColor) popup = makeColorPickerPopup(this, w);
        if (w && name == kLightness) popup = makeLightnessPickerPopup(this, w);
        if (w && name == kLineStyle) popup = makeLineStylePickerPopup(this, w);
        if (popup) {
            popup->SetPosition(wxGetMousePosition());
            popup->Popup();
            // Returning without Skip keeps the click from the default handling, so opening a style
            // picker does not also act on the row's selection. Other clicks are passed on below.
            return;
        }
    }
    event.Skip();
}

void BaseWrapperList::OnLeftDClick(wxMouseEvent& event) {
    const long row = std::get<0>(HitTestSubItem(event.GetPosition()));
    // A double click on a row removes its item; outside the rows getWrapper gives null and the
    // event goes on.
    if (auto* w = getWrapper(row)) removeWrappers({w});
    else event.Skip();
}

void BaseWrapperList::kbEvent(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Modifiers are compared for equality, so Ctrl+Shift+A does not select all and Shift+Delete
    // does not remove. With nothing selected, removeWrappers returns early without a redraw.
    if (key == 'A' && event.GetModifiers() == wxMOD_CONTROL) selectAll();
    if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && event.GetModifiers() == wxMOD_NONE)
        removeWrappers(getSelectedWrappers());
    event.Skip();
}

void BaseWrapperList::spawnMenu(wxContextMenuEvent& event) {
    if (repeatedClick(event)) return;
    const long row = getRowByAbs(event.GetPosition());
    // Must come before the selection is collected, so that the menu acts on the selection as
    // adjusted for the clicked row.
    ensureSelection(row);
    std::vector<gui::MenuObject> selection;
    for (auto* w : getSelectedWrappers()) selection.emplace_back(w);
    // A click outside the rows leaves the main object and the item context empty, so the menu is
    // built from the list's own contexts alone, such as "graphFitList" and "graphFitListMisc".
    BaseWrapper* main = getWrapper(row);
    const gui::MenuObject mainItem = main ? gui::MenuObject(main) : gui::MenuObject();
    const std::optional<std::string> item = main ? std::optional<std::string>(itemContext()) : std::nullopt;
    const std::vector<gui::ContextPair> pairs{{menuContext(), item}, {menuContext() + "Misc", item}};
    std::unique_ptr<wxMenu> menu(gui::ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (!menu) return;
    // A row's tooltip would stand over the menu's entries: it goes before the menu opens and
    // comes back with the next move of the pointer after it closed.
    rowsWindow()->UnsetToolTip();
    popupOnce(*menu, event);
    hoveredRow_ = hoveredColumn_ = -2;
}

// ---- sources

SourceWrapperList::SourceWrapperList(GraphFrame* graphFrame, wxWindow* parent)
    : BaseWrapperList(graphFrame, parent, {"Graph Color", "Base Icon", "Base Name"}) {
    // Starts with the main window's active fit, if there is one. This has to happen here and not
    // in the base constructor, where the call to wrapFit would not reach this class. appendItem is
    // used because addFit would also draw the graph.
    if (auto* main = gui::MainFrame::getInstanceIfAny())
        if (auto id = main->getActiveFit())
            if (auto fit = service::Fit::getInstance().getFit(*id)) appendItem(std::move(fit));
    updateView();
}

std::unique_ptr<BaseWrapper> SourceWrapperList::wrapFit(BaseWrapper::FitPtr fit) {
    std::vector<service::GraphColor> used;
    // Colours in use are passed with repeats, one per row, so that the choice can weigh how often
    // each occurs.
    for (auto* s : sources()) used.push_back(s->colorID);
    return std::make_unique<SourceWrapper>(std::move(fit), leastUsedColor(used));
}

wxString SourceWrapperList::listTooltip() const { return _("Drag a fit into this list to graph it"); }
wxString TargetWrapperList::listTooltip() const {
    return _("Drag a fit into this list to have your fits graphed against it");
}
std::string SourceWrapperList::itemContext() const { return wxGetTranslation("Fit").utf8_string(); }
std::string TargetWrapperList::itemContext() const { return wxGetTranslation("Target").utf8_string(); }

std::vector<SourceWrapper*> SourceWrapperList::sources() const {
    std::vector<SourceWrapper*> out;
    // The cast is unchecked and relies on wrapFit being the one source of this list's wrappers.
    // Adding another kind of wrapper here would break it.
    for (auto* w : wrappers()) out.push_back(static_cast<SourceWrapper*>(w));
    return out;
}

// ---- targets

TargetWrapperList::TargetWrapperList(GraphFrame* graphFrame, wxWindow* parent)
    : BaseWrapperList(graphFrame, parent, {"Graph Lightness", "Graph Line Style", "Base Icon", "Base Name"}) {
    // The list starts with the ideal profile, so there is a target before the user adds any. As
    // with the sources, the rows are updated but the graph is not drawn.
    appendProfile(morvast::TargetProfile::getIdeal());
    updateView();
}

std::vector<TargetWrapper*> TargetWrapperList::targets() const {
    std::vector<TargetWrapper*> out;
    // Holds because both wrapFit and appendProfile create TargetWrapper objects.
    for (auto* w : wrappers()) out.push_back(static_cast<TargetWrapper*>(w));
    return out;
}

std::pair<service::GraphLightness, service::GraphLineStyle> TargetWrapperList::nextStyle() const {
    std::vector<std::pair<service::GraphLightness, service::GraphLineStyle>> used;
    // Lightness and line style are counted as a pair: two targets may share one of them and still
    // be told apart by the other.
    for (auto* t : targets()) used.emplace_back(t->lightnessID, t->lineStyleID);
    return leastUsedTargetStyle(used);
}

std::unique_ptr<BaseWrapper> TargetWrapperList::wrapFit(BaseWrapper::FitPtr fit) {
    const auto [lightness, style] = nextStyle();
    return std::make_unique<TargetWrapper>(std::move(fit), lightness, style);
}

// Neither checks for duplicates nor refreshes, so the caller has to do both where needed, as
// addProfile does.
void TargetWrapperList::appendProfile(BaseWrapper::ProfilePtr profile) {
    const auto [lightness, style] = nextStyle();
    append(std::make_unique<TargetWrapper>(std::move(profile), lightness, style));
}

void TargetWrapperList::addProfile(BaseWrapper::ProfilePtr profile) {
    if (!profile) return;
    for (const auto& w : items_)
        if (w->profile() == profile.get() || (w->isProfile() && profile->ID && w->itemID() == profile->ID)) return;
    appendProfile(std::move(profile));
    updateView();
    graphFrame->draw();
}

void TargetWrapperList::OnResistModeChanged(const std::vector<int>& fitIDs) {
    // Refreshes once at most, however many of the given fits are listed, and leaves redrawing the
    // graph to others.
    if (std::any_of(fitIDs.begin(), fitIDs.end(), [&](int id) { return containsFitID(id); })) refreshView();
}

}  // namespace altrix::graphs
