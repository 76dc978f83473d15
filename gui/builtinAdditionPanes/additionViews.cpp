#include "gui/builtinAdditionPanes/additionViews.h"

#include "gui/additionsPane.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fitLinks.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/mainFrame.h"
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
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace altrix::gui {

std::optional<std::string> additionsCountText(int option, std::optional<double> activeCount, double allCount,
                                              bool formatted) {
    if (option != 1 && option != 2) return std::nullopt;
    const double count = option == 1 && activeCount ? *activeCount : allCount;
    if (count == 0) return std::nullopt;
    const std::string text =
        formatted ? formatAmount(count, 2, 0, 3) : std::to_string(static_cast<long long>(count));
    return " (" + text + ")";
}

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

namespace {
// Drops of the program's own drags onto an additions list.
class AdditionListDrop : public wxTextDropTarget {
public:
    explicit AdditionListDrop(AdditionListView* view) : view_(view) {}
    bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override {
        auto payload = DragDropHelper::accept(text.utf8_string());
        if (!payload) return false;
        int flags = 0;
        const long row = view_->HitTest(wxPoint(x, y), flags);
        auto state = wxGetMouseState();
        view_->handleDrop(row, *payload, Modifiers{state.ControlDown(), state.AltDown(), state.ShiftDown()});
        return true;
    }

private:
    AdditionListView* view_;
};
}  // namespace


AdditionListView::AdditionListView(wxWindow* parent, const std::vector<std::string>& columns)
    : Display(parent, columns, wxDefaultSize, wxBORDER_NONE) {
    SetDropTarget(new AdditionListDrop(this));
    Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
        event.Skip();
        const int key = event.GetKeyCode();
        if ((key == WXK_DELETE || key == WXK_NUMPAD_DELETE) && event.GetModifiers() == wxMOD_NONE) deleteSelected();
    });
    Bind(wxEVT_CONTEXT_MENU, &AdditionListView::onContextMenu, this);
}

namespace {
// The display name of the item's category (empty for none).
std::string categoryNameOf(const morvast::gamedata::Item* item) {
    auto category = item ? item->category() : nullptr;
    if (!category) return {};
    return wxGetTranslation(wxString::FromUTF8(category->displayName.empty() ? category->name : category->displayName))
        .utf8_string();
}
// The display name of the category of the item an entry holds (empty when it holds none).
std::string categoryNameOf(const Entry& entry) {
    std::shared_ptr<const morvast::gamedata::Item> item;
    if (auto* const* d = std::any_cast<morvast::Drone*>(&entry)) item = (*d)->item();
    else if (auto* const* f = std::any_cast<morvast::Fighter*>(&entry)) item = (*f)->item();
    else if (auto* const* c = std::any_cast<morvast::Cargo*>(&entry)) item = (*c)->item();
    else if (auto* const* i = std::any_cast<morvast::Implant*>(&entry)) item = (*i)->item();
    else if (auto* const* b = std::any_cast<morvast::Booster*>(&entry)) item = (*b)->item();
    return categoryNameOf(item.get());
}
}  // namespace

void AdditionListView::onContextMenu(wxContextMenuEvent& event) {
    if (!menuContexts_ && !menuPairsOf_) return;
    const long row = getRowByAbs(event.GetPosition());
    MenuObject mainItem;
    // One right click may bring a second context event once the first menu has closed; it is
    // the same click and opens nothing.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (event.GetPosition() == lastMenuAt_ && now - lastMenuClosed_ < 400) return;
    // The rows may still show objects a command of the last menu took from the fit (the list
    // is refreshed by the event that follows): only objects the fit still holds are offered.
    std::vector<Entry> current;
    if (fit_) current = entriesOf(*fit_);
    auto stillThere = [&](const Entry& entry) { return fit_ && containsMenuObject(current, entry); };
    if (row >= 0 && row < static_cast<long>(rows_.size())) mainItem = rows_[static_cast<std::size_t>(row)];
    if (mainItem.has_value() && !stillThere(mainItem)) return;
    std::vector<MenuObject> selection;
    for (long r : getSelectedRows())
        if (r >= 0 && r < static_cast<long>(rows_.size()) && stillThere(rows_[static_cast<std::size_t>(r)]))
            selection.push_back(rows_[static_cast<std::size_t>(r)]);
    std::vector<ContextPair> pairs;
    if (menuPairsOf_) {
        for (auto& [source, item] : menuPairsOf_(mainItem.has_value() ? &mainItem : nullptr)) pairs.emplace_back(source, item);
    } else {
        std::optional<std::string> itemContext;
        if (mainItem.has_value()) itemContext = fixedItemContext_ ? *fixedItemContext_ : categoryNameOf(mainItem);
        if (mainItem.has_value()) pairs.emplace_back(menuContexts_->first, itemContext);
        pairs.emplace_back(menuContexts_->second, itemContext);
    }
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, mainItem, selection, pairs));
    if (!menu) return;
    PopupMenu(menu.get());
    lastMenuAt_ = event.GetPosition();
    lastMenuClosed_ = wxGetLocalTimeMillis();
}

AdditionListView::~AdditionListView() {
    if (boundFrame_ && MainFrame::getInstanceIfAny() == boundFrame_)
        boundFrame_->Unbind(ITEM_SELECTED, &AdditionListView::onMarketChoice, this);
}

void AdditionListView::deleteSelected() {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (!fitID || !remove_) return;
    std::vector<Entry> selected;
    for (long row : getSelectedRows())
        if (row >= 0 && row < static_cast<long>(rows_.size())) selected.push_back(rows_[static_cast<std::size_t>(row)]);
    if (selected.empty()) return;
    if (auto command = remove_(*fitID, std::move(selected))) fitCommands::getCommandProcessor(fitID).Submit(std::move(command));
}

void AdditionListView::addWith(std::function<bool(const morvast::gamedata::Item&)> accepts,
                               std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add,
                               std::string page) {
    accepts_ = std::move(accepts);
    add_ = std::move(add);
    page_ = std::move(page);
    if ((boundFrame_ = MainFrame::getInstanceIfAny())) boundFrame_->Bind(ITEM_SELECTED, &AdditionListView::onMarketChoice, this);
}

void AdditionListView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (payload.source != "market" || !fitID || !accepts_ || !add_) return;
    auto item = service::Market::getInstance().getItem(static_cast<int>(payload.value));
    if (item && accepts_(*item)) fitCommands::getCommandProcessor(fitID).Submit(add_(*fitID, item->ID));
}

void AdditionListView::onMarketChoice(ItemSelected& event) {
    event.Skip();
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (!fitID || !accepts_ || !add_) return;
    auto item = service::Market::getInstance().getItem(event.itemID);
    if (!item || !accepts_(*item)) return;
    if (fitCommands::getCommandProcessor(fitID).Submit(add_(*fitID, event.itemID)) && frame->additionsPane)
        frame->additionsPane->select(page_);
}

void AdditionListView::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    fit_ = fit;
    rows_ = fit_ ? entriesOf(*fit_) : std::vector<Entry>();
    update(&rows_);
}

std::optional<std::string> AdditionListView::getTabExtraText() const {
    if (!fit_) return std::nullopt;
    auto [active, all] = counts(*fit_);
    return additionsCountText(additionsLabelsOption(), active, all);
}

namespace {

template <class List>
std::vector<Entry> pointers(const List& list) {
    std::vector<Entry> out;
    for (const auto& item : list)
        if (item) out.emplace_back(item.get());
    return out;
}

// The positions in `list` of the entries (pointers into it), in entry order.
template <class List>
std::vector<int> positionsIn(const List& list, const std::vector<Entry>& entries) {
    using Object = typename std::decay_t<decltype(list[0])>::element_type;
    std::vector<int> out;
    for (const auto& entry : entries)
        if (auto* const* object = std::any_cast<Object*>(&entry))
            if (auto index = list.indexOf(*object)) out.push_back(static_cast<int>(*index));
    return out;
}

std::shared_ptr<morvast::Fit> fitOf(int fitID) { return service::Fit::getInstance().getFit(fitID); }

}  // namespace

DroneView::DroneView(wxWindow* parent)
    : AdditionListView(parent, {"State", "Base Icon", "Base Name", "attr:droneBandwidthUsed", "Max Range"}) {
    addWith([](const morvast::gamedata::Item& item) { return item.isDrone(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddLocalDroneCommand>(fitID, itemID, 1); },
            "Drones");
    menuWith("droneItem", "droneItemMisc");
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveLocalDronesCommand>(fitID, positionsIn(fit->drones, entries),
                                                                          fitCommands::kAllDrones);
    });
}
std::vector<Entry> DroneView::entriesOf(morvast::Fit& fit) const { return pointers(fit.drones); }
std::pair<double, double> DroneView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& d : fit.drones) {
        active += d->amountActive;
        all += d->amount;
    }
    return {active, all};
}

FighterView::FighterView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Icon", "Base Name", "Max Range"}) {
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
std::vector<Entry> FighterView::entriesOf(morvast::Fit& fit) const { return pointers(fit.fighters); }
std::pair<double, double> FighterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& f : fit.fighters) active += f->active ? 1 : 0;
    return {active, static_cast<double>(fit.fighters.size())};
}

int marketCargoAmount(int modifiers) {
    switch (modifiers) {
        case wxMOD_CONTROL: return 10;
        case wxMOD_ALT: return 100;
        case wxMOD_CONTROL | wxMOD_ALT: return 1000;
        default: return 1;
    }
}

namespace {
const morvast::Cargo* cargoIn(const Entry& entry) {
    auto* const* stack = std::any_cast<morvast::Cargo*>(&entry);
    return stack ? *stack : nullptr;
}
}  // namespace

CargoView::CargoView(wxWindow* parent) : AdditionListView(parent, {"Base Icon", "Base Name"}) {
    menuWith("cargoItem", "cargoItemMisc");
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Bind(ITEM_SELECTED, &CargoView::addItem, this);
    // A stack dragged onto the fitting view goes into the rack there.
    Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        if (row < 0 || row >= static_cast<long>(rows().size())) return;
        const auto* stack = cargoIn(rows()[static_cast<std::size_t>(row)]);
        if (!stack) return;
        const std::string payload = DragPayload{"cargo", stack->itemID()}.text();
        wxTextDataObject data(payload);
        wxDropSource source(data, this);
        DragDropHelper::begin(payload);
        source.DoDragDrop();
        DragDropHelper::end();
    });
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        std::vector<int> itemIDs;
        for (const auto& entry : entries)
            if (const auto* stack = cargoIn(entry)) itemIDs.push_back(stack->itemID());
        return std::make_unique<fitCommands::GuiRemoveCargosCommand>(fitID, std::move(itemIDs));
    });
}

void CargoView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (!fitID) return;
    auto& processor = fitCommands::getCommandProcessor(fitID);
    if (payload.source == "market") {
        processor.Submit(std::make_unique<fitCommands::GuiAddCargoCommand>(*fitID, static_cast<int>(payload.value), 1));
        return;
    }
    if (payload.source != "fitting") return;
    const int position = static_cast<int>(payload.value);
    const auto drop = decideModuleToCargoDrop(mods);
    if (drop.batch) {
        processor.Submit(std::make_unique<fitCommands::GuiBatchLocalModuleToCargoCommand>(*fitID, position, drop.copy));
        return;
    }
    std::optional<int> onto;
    if (row >= 0 && row < static_cast<long>(rows().size()))
        if (const auto* stack = cargoIn(rows()[static_cast<std::size_t>(row)])) onto = stack->itemID();
    processor.Submit(std::make_unique<fitCommands::GuiLocalModuleToCargoCommand>(*fitID, position, onto, drop.copy));
}

CargoView::~CargoView() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->Unbind(ITEM_SELECTED, &CargoView::addItem, this);
}

void CargoView::addItem(ItemSelected& event) {
    event.Skip();
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    if (!fitID) return;
    auto item = service::Market::getInstance().getItem(event.itemID);
    if (!item || !(item->isCharge() || item->isCommodity())) return;
    fitCommands::getCommandProcessor(fitID).Submit(std::make_unique<fitCommands::GuiAddCargoCommand>(
        *fitID, event.itemID, marketCargoAmount(wxGetMouseState().GetModifiers())));
    if (frame->additionsPane) frame->additionsPane->select("Cargo");
}
std::vector<Entry> CargoView::entriesOf(morvast::Fit& fit) const { return pointers(fit.cargo); }
std::pair<double, double> CargoView::counts(morvast::Fit& fit) const {
    const auto n = static_cast<double>(fit.cargo.size());
    return {n, n};
}

ImplantView::ImplantView(wxWindow* parent) : AdditionListView(parent, {"State", "attr:implantness", "Base Name"}) {
    // A fit that takes the character's implants opens the character's contexts.
    menuWith([this](const Entry* clicked) {
        const bool own = !fit_ || fit_->implantSource() == morvast::ImplantLocation::FIT;
        std::optional<std::string> itemContext;
        if (clicked) itemContext = categoryNameOf(*clicked);
        MenuPairs pairs;
        if (clicked) pairs.emplace_back(own ? "implantItem" : "implantItemChar", itemContext);
        pairs.emplace_back(own ? "implantItemMisc" : "implantItemMiscChar", itemContext);
        return pairs;
    });
    addWith([](const morvast::gamedata::Item& item) { return item.isImplant(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddImplantCommand>(fitID, itemID); },
            "Implants");
    // The character's implants are edited elsewhere: removal only while the fit uses its own.
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit || fit->implantSource() != morvast::ImplantLocation::FIT) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveImplantsCommand>(fitID, positionsIn(fit->implants, entries));
    });
}
std::vector<Entry> ImplantView::entriesOf(morvast::Fit& fit) const { return pointers(fit.appliedImplants()); }
std::pair<double, double> ImplantView::counts(morvast::Fit& fit) const {
    double active = 0;
    const auto& implants = fit.appliedImplants();
    for (const auto& i : implants) active += i->active ? 1 : 0;
    return {active, static_cast<double>(implants.size())};
}

BoosterView::BoosterView(wxWindow* parent) : AdditionListView(parent, {"State", "attr:boosterness", "Base Name"}) {
    menuWith("boosterItem", "boosterItemMisc", "Booster");
    addWith([](const morvast::gamedata::Item& item) { return item.isBooster(); },
            [](int fitID, int itemID) { return std::make_unique<fitCommands::GuiAddBoosterCommand>(fitID, itemID); },
            "Boosters");
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        auto fit = fitOf(fitID);
        if (!fit) return nullptr;
        return std::make_unique<fitCommands::GuiRemoveBoostersCommand>(fitID, positionsIn(fit->boosters, entries));
    });
}
std::vector<Entry> BoosterView::entriesOf(morvast::Fit& fit) const { return pointers(fit.boosters); }
std::pair<double, double> BoosterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& b : fit.boosters) active += b->active ? 1 : 0;
    return {active, static_cast<double>(fit.boosters.size())};
}

ProjectedView::ProjectedView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Icon", "Base Name"}) {
    menuWith([](const Entry* clicked) {
        MenuPairs pairs;
        if (clicked) {
            if (auto* const* m = std::any_cast<morvast::Module*>(clicked)) {
                pairs.emplace_back("projectedModule", "Projected Item");
                if ((*m)->charge()) pairs.emplace_back("projectedCharge", categoryNameOf((*m)->charge().get()));
            } else if (std::any_cast<morvast::Drone*>(clicked)) {
                pairs.emplace_back("projectedDrone", "Projected Item");
            } else if (std::any_cast<morvast::Fighter*>(clicked)) {
                pairs.emplace_back("projectedFighter", "Projected Item");
            } else if (std::any_cast<morvast::Fit*>(clicked)) {
                pairs.emplace_back("projectedFit", "Projected Item");
            }
        }
        pairs.emplace_back("projected", std::nullopt);
        return pairs;
    });
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        return std::make_unique<fitCommands::GuiRemoveProjectedItemsCommand>(fitID, entries,
                                                                             fitCommands::CalcRemoveProjectedFitCommand::kAll);
    });
}

void ProjectedView::handleDrop(long row, const DragPayload& payload, const Modifiers& mods) {
    (void)row;
    (void)mods;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID fitID = frame ? frame->getActiveFit() : std::nullopt;
    auto fit = fitID ? service::Fit::getInstance().getFit(fitID) : nullptr;
    if (!fit) return;
    std::shared_ptr<const morvast::gamedata::Item> item;
    if (payload.source == "market") {
        item = service::Market::getInstance().getItem(static_cast<int>(payload.value));
    } else if (payload.source == "fitting" && payload.value >= 0 &&
               payload.value < static_cast<long>(fit->modules.size())) {
        const auto& module = fit->modules[static_cast<std::size_t>(payload.value)];
        if (!module->isEmpty()) item = module->item();
    }
    if (!item) return;
    std::unique_ptr<fitCommands::Command> command;
    if (item->isModule())
        command = std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, item->ID);
    else if (item->isDrone())
        command = std::make_unique<fitCommands::GuiAddProjectedDroneCommand>(*fitID, item->ID);
    else if (item->isFighter())
        command = std::make_unique<fitCommands::GuiAddProjectedFighterCommand>(*fitID, item->ID);
    if (command) fitCommands::getCommandProcessor(fitID).Submit(std::move(command));
}
std::vector<Entry> ProjectedView::entriesOf(morvast::Fit& fit) const {
    std::vector<Entry> out;
    for (const auto& f : fit.projectedFits()) out.emplace_back(f.get());
    for (auto e : pointers(fit.projectedModules)) out.push_back(std::move(e));
    for (auto e : pointers(fit.projectedDrones)) out.push_back(std::move(e));
    for (auto e : pointers(fit.projectedFighters)) out.push_back(std::move(e));
    return out;
}
std::pair<double, double> ProjectedView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.projectedFits()) {
        ++all;
        if (auto* link = fit.ID ? f->getProjectionInfo(*fit.ID) : nullptr; link && link->active) ++active;
    }
    for (const auto& m : fit.projectedModules) {
        ++all;
        if (m->state() > morvast::FittingModuleState::OFFLINE) ++active;
    }
    for (const auto& d : fit.projectedDrones) {
        ++all;
        if (d->amountActive > 0) ++active;
    }
    for (const auto& f : fit.projectedFighters) {
        ++all;
        if (f->active) ++active;
    }
    return {active, all};
}

CommandView::CommandView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Name"}) {
    menuWith([](const Entry* clicked) {
        MenuPairs pairs;
        if (clicked) pairs.emplace_back("commandFit", "Command Fit");
        pairs.emplace_back("commandView", std::nullopt);
        return pairs;
    });
    removeWith([](int fitID, std::vector<Entry> entries) -> std::unique_ptr<fitCommands::Command> {
        std::vector<int> boosters;
        for (const auto& entry : entries)
            if (auto* const* booster = std::any_cast<morvast::Fit*>(&entry); booster && (*booster)->ID)
                boosters.push_back(*(*booster)->ID);
        return std::make_unique<fitCommands::GuiRemoveCommandFitsCommand>(fitID, std::move(boosters));
    });
}
std::vector<Entry> CommandView::entriesOf(morvast::Fit& fit) const {
    std::vector<Entry> out;
    for (const auto& f : fit.commandFits()) out.emplace_back(f.get());
    return out;
}
std::pair<double, double> CommandView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.commandFits()) {
        ++all;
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
    Bind(wxEVT_TEXT, &NotesView::onText, this);
    Bind(wxEVT_TIMER, &NotesView::delayedSave, this, changeTimer.GetId());
    editNotes->Bind(wxEVT_KEY_DOWN, &NotesView::OnKeyDown, this);
}

NotesView::~NotesView() {
    changeTimer.Stop();
    if (mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_)
        mainFrame_->Unbind(FIT_CHANGED, &NotesView::fitChanged, this);
}

void NotesView::showFit(const std::shared_ptr<morvast::Fit>& fit) { hasFit_ = fit != nullptr; }

std::string NotesView::text() const { return editNotes->GetValue().utf8_string(); }

std::optional<std::string> NotesView::getTabExtraText() const {
    if (!hasFit_) return std::nullopt;
    const auto length = static_cast<double>(utf8Length(text()));
    return additionsCountText(additionsLabelsOption(), length, length, true);
}

void NotesView::save() {
    if (lastFitId) service::Fit::getInstance().editNotes(lastFitId, text());
}

void NotesView::fitChanged(FitChanged& event) {
    event.Skip();
    const FitID active = mainFrame_ ? mainFrame_->getActiveFit() : std::nullopt;
    if (active && !event.concerns(active)) return;
    auto fit = active ? service::Fit::getInstance().getFit(active) : nullptr;
    changeTimer.Stop();
    Enable(fit && !fit->isStructure());
    // Pending edits go to the fit they were typed for, before anything else is shown.
    save();
    if (!active && lastFitId) {
        lastFitId.reset();
        return;
    }
    if (active != lastFitId) {
        lastFitId = active;
        editNotes->ChangeValue(fit && fit->notes ? wxString::FromUTF8(*fit->notes) : wxString());
        if (mainFrame_) wxPostEvent(mainFrame_, FitNotesChanged());
    }
}

void NotesView::onText(wxCommandEvent& event) {
    event.Skip();
    changeTimer.Stop();
    changeTimer.StartOnce(1000);
}

void NotesView::delayedSave(wxTimerEvent& event) {
    event.Skip();
    save();
    if (mainFrame_) wxPostEvent(mainFrame_, FitNotesChanged());
}

void NotesView::OnKeyDown(wxKeyEvent& event) {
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
        editNotes->SetInsertionPoint(edit.cursor);
        changeTimer.Stop();
        changeTimer.StartOnce(1000);
    } catch (const std::exception&) {
        // A failed word deletion leaves the text as it was.
    }
}

}  // namespace altrix::gui
