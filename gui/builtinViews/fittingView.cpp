#include "gui/builtinViews/fittingView.h"

#include "gui/contextMenu.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/helpers.h"
#include "gui/mainFrame.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/dnd.h>
#include <wx/wupdlock.h>
#include <wx/utils.h>

#include <algorithm>

namespace altrix::gui {

namespace {

const std::vector<std::string> kColumns{"State",           "Ammo Icon", "Base Icon",   "Base Name", "attr:power", "attr:cpu",
                                        "Capacitor Usage", "Max Range", "Miscellanea", "Price",     "Ammo"};

auto log() { return logging::get("altrix.gui.fittingView"); }

Modifiers heldModifiers() {
    auto state = wxGetMouseState();
    return {state.ControlDown(), state.AltDown(), state.ShiftDown()};
}

bool inCategory(const morvast::gamedata::Item& item, const char* name) {
    auto category = item.category();
    return category && category->name == name;
}

morvast::Module* moduleIn(const FittingRow& row) {
    auto* m = std::get_if<morvast::Module*>(&row);
    return m ? *m : nullptr;
}

// Drops of the program's own drags onto the view.
class FittingViewDrop : public wxTextDropTarget {
public:
    explicit FittingViewDrop(FittingView* view) : view_(view) {}
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
        auto payload = DragDropHelper::accept(text.utf8_string());
        if (!payload) return false;
        int flags = 0;
        long row = view_->HitTest(wxPoint(x, y), flags);
        view_->handleListDrag(row, *payload, heldModifiers());
        return true;
    }

private:
    FittingView* view_;
};

}  // namespace

FittingView::FittingView(MultiSwitch* notebook)
    : Display(notebook->page_container, kColumns, wxSize(0, 0), wxBORDER_NONE), parent(notebook) {
    Hide();
    SetDropTarget(new FittingViewDrop(this));
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) {
        frame->Bind(FIT_CHANGED, &FittingView::onFitChanged, this);
        frame->Bind(ITEM_SELECTED, &FittingView::onItemSelected, this);
        frame->Bind(FIT_RENAMED, &FittingView::onFitRenamed, this);
        frame->Bind(FIT_REMOVED, &FittingView::onFitRemoved, this);
    }
    notebook->Bind(EVT_NOTEBOOK_PAGE_CHANGED, &FittingView::onPageChanged, this);
    Bind(wxEVT_LEFT_DOWN, &FittingView::onMouseDown, this);
    Bind(wxEVT_RIGHT_DOWN, &FittingView::onMouseDown, this);
    Bind(wxEVT_MIDDLE_DOWN, &FittingView::onMouseDown, this);
    Bind(wxEVT_LEFT_DCLICK, &FittingView::onDoubleClick, this);
    Bind(wxEVT_KEY_UP, &FittingView::onKeyUp, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &FittingView::onBeginDrag, this);
    Bind(wxEVT_CONTEXT_MENU, &FittingView::onContextMenu, this);
    // The generic list takes mouse and keys in its row window: hand them to the view.
    for (wxWindow* child : GetChildren()) {
        child->Bind(wxEVT_LEFT_DOWN, &FittingView::onMouseDown, this);
        child->Bind(wxEVT_RIGHT_DOWN, &FittingView::onMouseDown, this);
        child->Bind(wxEVT_MIDDLE_DOWN, &FittingView::onMouseDown, this);
        child->Bind(wxEVT_KEY_UP, &FittingView::onKeyUp, this);
    }
}

FittingView::~FittingView() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) {
        frame->Unbind(FIT_CHANGED, &FittingView::onFitChanged, this);
        frame->Unbind(ITEM_SELECTED, &FittingView::onItemSelected, this);
        frame->Unbind(FIT_RENAMED, &FittingView::onFitRenamed, this);
        frame->Unbind(FIT_REMOVED, &FittingView::onFitRemoved, this);
    }
    parent->Unbind(EVT_NOTEBOOK_PAGE_CHANGED, &FittingView::onPageChanged, this);
}

std::shared_ptr<morvast::Fit> FittingView::fit() const {
    if (!activeFitID) return nullptr;
    return service::Fit::getInstance().getFit(activeFitID);
}

std::vector<Entry> FittingView::entries() const {
    std::vector<Entry> out;
    out.reserve(mods.size());
    for (const auto& row : mods) out.emplace_back(row);
    return out;
}

std::optional<int> FittingView::positionOf(const morvast::Module* module) const {
    auto f = fit();
    if (!f || !module) return std::nullopt;
    for (std::size_t i = 0; i < f->modules.size(); ++i)
        if (f->modules[i].get() == module) return static_cast<int>(i);
    return std::nullopt;
}

void FittingView::slotsChanged() {
    mods.clear();
    blanks.clear();
    if (auto f = fit()) mods = generateMods(*f, fittingOption("rackSlots", true), fittingOption("rackLabels", true));
    for (std::size_t i = 0; i < mods.size(); ++i)
        if (std::holds_alternative<Rack>(mods[i])) blanks.push_back(static_cast<long>(i));
    auto e = entries();
    if (static_cast<std::size_t>(GetItemCount()) != e.size()) populate(&e);
}

void FittingView::refresh(const std::vector<Entry>* entriesIn) {
    wxWindowUpdateLocker freeze(this);
    overfull_.assign(16, false);
    if (auto f = fit())
        for (int s = 0; s < 16; ++s)
            if (f->getSlotsFree(static_cast<morvast::FittingSlot>(s)) < 0) overfull_[static_cast<std::size_t>(s)] = true;
    Display::refresh(entriesIn);
    itemCount = GetItemCount();
}

CellColour FittingView::columnBackground(long, int, const Entry& entry, const CellColour& current) {
    const auto* row = std::any_cast<FittingRow>(&entry);
    if (!row) return current;
    std::optional<morvast::FittingSlot> slot;
    if (auto* m = moduleIn(*row)) slot = m->slot();
    if (auto* r = std::get_if<Rack>(row); r && r->num) slot = r->slot;
    if (slot) {
        auto s = static_cast<std::size_t>(*slot);
        if (s < overfull_.size() && overfull_[s]) return {224, 51, 51, true};
    }
    return {};
}

void FittingView::onFitChanged(FitChanged& event) {
    event.Skip();
    MainFrame* frame = MainFrame::getInstanceIfAny();
    FitID active = frame ? frame->getActiveFit() : std::nullopt;
    if (active && !event.concerns(active)) return;
    const bool shows = active && activeFitID == active;
    if (shows) {
        slotsChanged();
        auto e = entries();
        refresh(&e);
        Refresh();
    }
    Show(shows);
}

void FittingView::fitSelected(FitSelected& event) {
    if (!parent->IsActive(this)) return;
    activeFitID = event.fitID;
    updateTab();
    if (event.startup && *event.startup == 1) return;
    if (activeFitID) Show();
    slotsChanged();
    service::Fit::getInstance().switchFit(activeFitID);
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({activeFitID}));
}

void FittingView::updateTab() {
    if (!activeFitID) return;
    auto f = service::Fit::getInstance().getFit(activeFitID, false, true);
    if (!f) return;
    auto index = parent->GetPageIndex(this);
    if (!index) return;
    std::string shipName = f->ship() && f->ship()->gameItem() ? f->ship()->gameItem()->name : std::string();
    parent->SetPageTitle(*index, wxString::FromUTF8(shipName + ": " + f->name));
}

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
    if (!activeFitID || event.fitID != activeFitID) return;
    if (auto index = parent->GetPageIndex(this)) {
        auto i = *index;
        CallAfter([notebook = parent, i] { notebook->DeletePage(i); });
    }
}

void FittingView::handleDrag(const std::string& type, int info) {
    if (type != "fit") return;
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitSelected(info));
}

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

bool FittingView::submitTried(std::unique_ptr<fitCommands::Command> command) {
    return fitCommands::getCommandProcessor(activeFitID).Submit(std::move(command));
}

void FittingView::removeModule(const std::vector<morvast::Module*>& modules) {
    if (!activeFitID) return;
    std::vector<int> positions;
    for (auto* m : modules)
        if (auto p = positionOf(m)) positions.push_back(*p);
    if (positions.empty()) return;
    submit(std::make_unique<fitCommands::GuiRemoveLocalModuleCommand>(*activeFitID, positions));
}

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
        std::vector<long> acted = rowSelected ? selected : std::vector<long>{row};
        for (auto* m : modulesAt(acted))
            if (auto p = positionOf(m)) positions.push_back(*p);
    }
    submit(std::make_unique<fitCommands::GuiChangeLocalModuleStatesCommand>(*activeFitID, *mainPosition, positions, click));
}

std::vector<morvast::Module*> FittingView::modulesAt(const std::vector<long>& rows) const {
    std::vector<morvast::Module*> out;
    for (long r : rows)
        if (r >= 0 && r < static_cast<long>(mods.size()))
            if (auto* m = moduleIn(mods[static_cast<std::size_t>(r)])) out.push_back(m);
    return out;
}

void FittingView::deleteSelected() {
    std::vector<morvast::Module*> occupied;
    for (auto* m : modulesAt(getSelectedRows()))
        if (!m->isEmpty()) occupied.push_back(m);
    removeModule(occupied);
}

void FittingView::appendItem(int itemID, bool alt) {
    if (!activeFitID) return;
    auto item = service::Market::getInstance().getItem(itemID);
    if (!item) return;
    const bool isModule = inCategory(*item, "Module");
    const bool isSubsystem = inCategory(*item, "Subsystem");
    if ((isModule && !alt) || isSubsystem) {
        submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*activeFitID, itemID));
    } else if (isModule) {
        // Filling every free slot waits for its command; add the one module meanwhile.
        submit(std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*activeFitID, itemID));
    }
}

void FittingView::onItemSelected(ItemSelected& event) {
    event.Skip();
    if (!parent->IsActive(this) || !activeFitID) return;
    auto state = wxGetMouseState();
    const bool alt = state.GetModifiers() == wxMOD_ALT && event.allowBatch;
    appendItem(event.itemID, alt);
}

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
    const int mods = event.GetModifiers();
    std::string click = (mods == wxMOD_CONTROL || event.MiddleDown()) ? "ctrl" : event.RightDown() ? "right" : "left";
    stateClick(row, click, mods == wxMOD_ALT);
}

void FittingView::onDoubleClick(wxMouseEvent& event) {
    if (event.GetModifiers() == wxMOD_CONTROL) return;
    auto [row, flags, column] = HitTestSubItem(event.GetPosition());
    (void)flags;
    auto stateColumn = getColIndex(ViewColumn::getColumn("State").classKey);
    if (row < 0 || row >= static_cast<long>(mods.size())) return;
    auto* m = moduleIn(mods[static_cast<std::size_t>(row)]);
    if (!m || m->isEmpty() || (stateColumn && column == *stateColumn) || !activeFitID) return;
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
    if (!m || m->isEmpty()) return;
    auto position = positionOf(m);
    if (!position) return;
    unselectAll();
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const std::string payload = DragPayload{"fitting", *position}.text();
    wxTextDataObject data(payload);
    wxDropSource source(data, this);
    DragDropHelper::begin(payload);
    source.DoDragDrop();
    DragDropHelper::end();
}

void FittingView::handleListDrag(long row, const DragPayload& payload, const Modifiers& held) {
    auto f = fit();
    if (!f || !activeFitID) return;
    const int fitID = *activeFitID;
    DropTarget target;
    morvast::Module* targetModule = nullptr;
    if (row >= 0 && row < static_cast<long>(mods.size())) {
        const auto& r = mods[static_cast<std::size_t>(row)];
        if (std::holds_alternative<Rack>(r)) target.kind = DropTarget::Kind::Separator;
        else if (std::holds_alternative<morvast::Mode*>(r)) target.kind = DropTarget::Kind::Mode;
        else if ((targetModule = moduleIn(r))) {
            target.kind = targetModule->isEmpty() ? DropTarget::Kind::EmptySlot : DropTarget::Kind::Module;
            target.position = positionOf(targetModule);
            target.slot = static_cast<int>(targetModule->slot());
            std::vector<std::shared_ptr<morvast::Module>> all(f->modules.begin(), f->modules.end());
            if (!targetModule->isEmpty()) target.similarPositions = fitCommands::getSimilarModPositions(all, *targetModule);
        }
    }
    DropSubject subject;
    std::vector<int> allPositions;
    for (std::size_t i = 0; i < f->modules.size(); ++i) allPositions.push_back(static_cast<int>(i));
    if (payload.source == "fitting" && payload.value >= 0 && payload.value < static_cast<long>(f->modules.size()))
        subject.sourceSlot = static_cast<int>(f->modules[static_cast<std::size_t>(payload.value)]->slot());
    if (payload.source == "market") {
        auto item = service::Market::getInstance().getItem(static_cast<int>(payload.value));
        if (!item) return;
        subject.itemID = payload.value;
        if (inCategory(*item, "Subsystem")) subject.itemKind = DropSubject::ItemKind::Subsystem;
        else if (inCategory(*item, "Module")) subject.itemKind = DropSubject::ItemKind::Module;
        else if (inCategory(*item, "Charge")) subject.itemKind = DropSubject::ItemKind::Charge;
    }
    using K = DropCommand::Kind;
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
            case K::LogMissingPosition:
                log()->error("Missing module position for: {0}", targetModule ? targetModule->repr() : std::string());
                changed = true;
                break;
            default:
                // Fill and cargo commands are not in the command set yet.
                log()->debug("drop command {} is not available", static_cast<int>(cmd.kind));
                break;
        }
        if (changed) break;
    }
}

void FittingView::onContextMenu(wxContextMenuEvent& event) {
    long row = getRowByAbs(event.GetPosition());
    ensureSelection(row);
    auto f = fit();
    if (!f) return;
    auto stateColumn = getColIndex(ViewColumn::getColumn("State").classKey);
    if (event.GetPosition() != wxPoint(-1, -1) && stateColumn &&
        getColumn(screenToClientFixed(event.GetPosition())) == *stateColumn)
        return;
    std::vector<MenuObject> selection;
    for (const auto& r : getSelectedMods()) {
        if (auto* m = moduleIn(r); m && !m->isEmpty()) selection.emplace_back(m);
        else if (auto* mode = std::get_if<morvast::Mode*>(&r)) selection.emplace_back(*mode);
    }
    MenuObject mainItem;
    std::vector<ContextPair> pairs;
    if (row >= 0 && row < static_cast<long>(mods.size())) {
        const auto& r = mods[static_cast<std::size_t>(row)];
        if (auto* m = moduleIn(r)) {
            mainItem = m;
            if (!m->isEmpty()) {
                auto category = m->gameItem()->category();
                pairs.emplace_back("fittingModule", category ? wxGetTranslation(wxString::FromUTF8(category->name)).utf8_string() : std::string());
                if (m->chargeItem()) {
                    auto cc = m->chargeItem()->category();
                    pairs.emplace_back("fittingCharge", cc ? wxGetTranslation(wxString::FromUTF8(cc->name)).utf8_string() : std::string());
                }
            }
        } else if (auto* mode = std::get_if<morvast::Mode*>(&r)) {
            mainItem = *mode;
            pairs.emplace_back("fittingMode", wxGetTranslation("Tactical Mode").utf8_string());
        }
    }
    const bool citadel = f->ship() && dynamic_cast<morvast::Citadel*>(f->ship());
    pairs.emplace_back("fittingShip", wxGetTranslation(citadel ? "Citadel" : "Ship").utf8_string());
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (menu) PopupMenu(menu.get());
}

// ---- the fit spawner ----------------------------------------------------------------------

FitSpawner::FitSpawner(MultiSwitch* notebook) : multiSwitch(notebook) {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Bind(FIT_SELECTED, &FitSpawner::fitSelected, this);
    notebook->tabs_container->handleDrag = [this](const std::string& type, int info) { handleDrag(type, info); };
}

void FitSpawner::registerOnce() {
    static const bool done = [] {
        TabSpawner::registerSpawner<FitSpawner>();
        return true;
    }();
    (void)done;
}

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
            log()->critical("Caught exception in fitSelected");
            log()->critical("{}", e.what());
        }
    }
    const int held = wxGetMouseState().GetModifiers();
    const bool openInNew = fittingOption("openFitInNew", false);
    if (event.from_import || event.startup || (openInNew && held != wxMOD_CONTROL) || (!openInNew && held == wxMOD_CONTROL))
        multiSwitch->AddPage();
    if (!dynamic_cast<FittingView*>(multiSwitch->GetSelectedPage()))
        multiSwitch->ReplaceActivePage(new FittingView(multiSwitch));
    if (auto* view = dynamic_cast<FittingView*>(multiSwitch->GetSelectedPage())) view->fitSelected(event);
}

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
    view->handleDrag(type, info);
}

}  // namespace altrix::gui
