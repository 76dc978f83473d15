/*
 * Shows the browser's rows and passes each user step to ShipBrowserModel. A stage event reaches
 * its handler, the handler asks the model for a StageUpdate, and apply carries that update out on
 * the navigation bar, the row list and the race selector. An update can also start a ship list
 * fetch, whose answer returns through stage2Callback, or name a follow-up stage, which is queued
 * as a new event. Renamed and changed fits arrive from the main window instead and refresh the
 * list without changing the stage.
 */
#include "gui/shipBrowser.h"

#include "gui/builtinShipBrowser/categoryItem.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/builtinShipBrowser/raceSelector.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "gui/mainFrame.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/market.h"

#include <wx/sizer.h>

#include <variant>

namespace altrix::gui {

namespace {

// Copies the fields a row needs out of the market item, which must not be null. An item without
// traits leaves the trait text at its default.
ShipInfo describeShip(const ShipItemPtr& item) {
    ShipInfo info;
    info.id = item->ID;
    info.name = item->name;
    if (auto traits = item->traits()) info.trait = traits->display;
    info.race = item->race();
    info.graphicID = item->graphicID;
    info.groupID = item->groupID;
    return info;
}

// The market and fit services as the browser's data source.
ShipBrowserSource serviceSource() {
    using service::Fit;
    using service::Market;
    // Each function looks its service up when called and not here, so building the source touches
    // no service.
    ShipBrowserSource s;
    s.shipRoot = [] { return Market::getInstance().getShipRoot(); };
    s.itemsByGroup = [](const ShipGroupPtr& group) { return Market::getInstance().getItemsByGroup(group); };
    s.countAllFitsGroupedByShip = [] { return Fit::getInstance().countAllFitsGroupedByShip(); };
    s.countFitsWithShip = [](int shipID) { return Fit::getInstance().countFitsWithShip(shipID); };
    s.fitsWithShip = [](int shipID) { return Fit::getInstance().getFitsWithShip(shipID); };
    // A failed lookup comes back as null instead of an exception, so whoever uses this function
    // has to test the result.
    s.item = [](int typeID) -> ShipItemPtr {
        try {
            return Market::getInstance().getItem(typeID);
        } catch (const std::exception&) {
            return nullptr;  // the market has logged it
        }
    };
    s.searchShips = [](std::string_view text) { return Market::getInstance().searchShips(text); };
    s.searchFits = [](std::string_view text) { return Fit::getInstance().searchFits(text); };
    s.published = [](const ShipItemPtr& item) { return Market::getInstance().getPublicityByItem(item); };
    s.describe = describeShip;
    return s;
}

}  // namespace

ShipBrowser::ShipBrowser(wxWindow* parent)
    : wxPanel(parent), model_(std::make_unique<ShipBrowserModel>(serviceSource())) {
    mainFrame_ = MainFrame::getInstanceIfAny();

    // The list has proportion 1 and takes all the spare height; the navigation bar and the race
    // selector keep their own.
    auto* mainSizer = new wxBoxSizer(wxVERTICAL);
    navpanel = new NavigationPanel(this);
    mainSizer->Add(navpanel, 0, wxEXPAND);
    auto* listSizer = new wxBoxSizer(wxVERTICAL);
    lpane = new AXWidgetsContainer(this);
    listSizer->Add(lpane, 1, wxEXPAND);
    raceselect = new RaceSelector(this);
    listSizer->Add(raceselect, 0, wxEXPAND);
    mainSizer->Add(listSizer, 1, wxEXPAND);
    SetSizer(mainSizer);
    Layout();

    Bind(wxEVT_SIZE, &ShipBrowser::SizeRefreshList, this);
    Bind(EVT_SB_STAGE1_SEL, &ShipBrowser::stage1, this);
    Bind(EVT_SB_STAGE2_SEL, &ShipBrowser::stage2, this);
    Bind(EVT_SB_STAGE3_SEL, &ShipBrowser::stage3, this);
    Bind(EVT_SB_SEARCH_SEL, &ShipBrowser::searchStage, this);
    Bind(EVT_SB_IMPORT_SEL, &ShipBrowser::importStage, this);
    // These events are queued on the main window, not on this panel, so the handlers are bound
    // there and have to be unbound in the destructor.
    if (mainFrame_) {
        mainFrame_->Bind(FIT_CHANGED, &ShipBrowser::RefreshList, this);
        mainFrame_->Bind(FIT_RENAMED, &ShipBrowser::onFitRenamed, this);
    }

    // Called directly and not queued, so the first list is in place when the constructor returns.
    // The handler does not read the event.
    Stage1Selected start;
    stage1(start);
}

// The flag is cleared first, so that a late ship list finds it false even while other owners keep
// it alive. The stored main window is compared with the current one before it is used, because it
// may already be gone.
ShipBrowser::~ShipBrowser() {
    *alive_ = false;
    if (mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_) {
        mainFrame_->Unbind(FIT_CHANGED, &ShipBrowser::RefreshList, this);
        mainFrame_->Unbind(FIT_RENAMED, &ShipBrowser::onFitRenamed, this);
    }
}

const std::vector<wxWindow*>& ShipBrowser::rows() const { return lpane->rows(); }
const std::vector<RowInfo>& ShipBrowser::rowInfos() const { return lpane->rowInfos(); }

// Queued, so the handler now running, including the rest of apply, finishes before the next stage
// replaces the rows.
void ShipBrowser::postStage(const StageRequest& request) { wxQueueEvent(this, makeStageEvent(request)); }

void ShipBrowser::stage1(Stage1Selected&) { apply(model_->stage1()); }

void ShipBrowser::stage2(Stage2Selected& event) { apply(model_->stage2(event.categoryID)); }

void ShipBrowser::stage2Callback(int groupID, const std::vector<ShipItemPtr>& ships) {
    // The model decides whether the arriving list still matters; when it returns nothing, the
    // window stays as it is.
    if (auto update = model_->stage2Callback(groupID, ships)) apply(*update);
}

void ShipBrowser::stage3(Stage3Selected& event) { apply(model_->stage3(event.shipID, event.back)); }

void ShipBrowser::searchStage(SearchSelected& event) { apply(model_->searchStage(event.text, event.back)); }

void ShipBrowser::importStage(ImportSelected& event) { apply(model_->importStage(event.fits, event.back)); }

// Picks the window class by the kind of row. A new kind in RowInfo needs its own overload in
// Maker, or std::visit does not compile. The pane becomes the parent and so owns the window made.
wxWindow* ShipBrowser::makeRow(AXListPane* pane, std::size_t index) {
    struct Maker {
        AXListPane* pane;
        wxWindow* operator()(const CategoryRowInfo& r) const { return new CategoryItem(pane, r.groupID, r.name); }
        wxWindow* operator()(const ShipRowInfo& r) const { return new ShipItem(pane, r); }
        wxWindow* operator()(const FitRowInfo& r) const { return new FitItem(pane, r); }
        wxWindow* operator()(const MessageRowInfo& r) const {
            return new AXStaticText(pane, wxString::FromUTF8(r.text));
        }
    };
    const auto& infos = lpane->rowInfos();
    // Yields null for an index past the end of the list.
    if (index >= infos.size()) return nullptr;
    return std::visit(Maker{pane}, infos[index]);
}

void ShipBrowser::onFitRenamed(FitEvent& event) {
    // Lets the other handlers of the main window's event see it too.
    event.Skip();
    if (!event.fitID) return;
    // Only its name is read: the fit is not prepared for showing.
    auto fit = service::Fit::getInstance().getFit(*event.fitID, false, true);
    // The fit may have been deleted between the posting of the event and its arrival.
    if (!fit) return;
    // The rows listed now, and the lists of fits kept for listing again.
    lpane->fitRenamed(*event.fitID, fit->name);
    model_->fitRenamed(*event.fitID, fit->name);
}

// Carries out one update; a part that holds no value leaves its control untouched. The order
// counts: an ending load is cleared before the new rows go in, a starting one is shown after them.
// So loading unset does neither, false acts above the rows and true below them.
void ShipBrowser::apply(const StageUpdate& u) {
    if (u.recentOff) navpanel->ToggleRecentShips(false, false);
    if (u.newFitButton) navpanel->ShowNewFitButton(*u.newFitButton);
    if (u.switchButton) navpanel->ShowSwitchEmptyGroupsButton(*u.switchButton);
    if (u.loading && !*u.loading) lpane->ShowLoading(false);
    if (u.rows) {
        // Frozen from here to Thaw, so that the exchange of rows is painted once and not step by
        // step.
        lpane->Freeze();
        // Only the rows in view get a window: a list of any length is built at once.
        lpane->SetRowInfos(*u.rows, [this](AXListPane* pane, std::size_t index) { return makeRow(pane, index); });
        lpane->RefreshList();
        lpane->Thaw();
    }
    if (u.loading && *u.loading) lpane->ShowLoading(true);
    if (u.races) raceselect->RebuildRaces(*u.races);
    if (u.raceSelector) {
        raceselect->Show(*u.raceSelector);
        // A hidden window takes no room in its sizer, but the list gains or loses that height only
        // with a new layout.
        Layout();
    }
    if (u.fetchShips) {
        // The answer may come after the panel is gone, so the callback holds only a weak
        // reference. The lock fails once the flag is freed, and the flag reads false once
        // destruction has begun; `this` is used only when both tests pass.
        std::weak_ptr<bool> alive = alive_;
        service::Market::getInstance().getShipListDelayed(
            *u.fetchShips, [this, alive](int groupID, const std::vector<ShipItemPtr>& ships) {
                auto token = alive.lock();
                if (token && *token) stage2Callback(groupID, ships);
            });
    }
    // Last, and queued by postStage, so the follow-up starts from a window in which this update is
    // complete.
    if (u.follow) postStage(*u.follow);
}

void ShipBrowser::RefreshList(FitChanged& event) {
    event.Skip();
    if (mainFrame_) {
        const FitID active = mainFrame_->getActiveFit();
        // With fit 7 active, a change that does not concern 7 ends here. With no active fit every
        // change goes on to the stage test.
        if (active && !event.concerns(active)) return;
    }
    const int stage = GetActiveStage();
    // Stages 1 and 2 list groups and ships, so a changed fit needs no repaint there.
    if (stage == 3 || stage == 4 || stage == 5) lpane->RefreshList(true);
}

void ShipBrowser::SizeRefreshList(wxSizeEvent& event) {
    // The panel is laid out first, because the list must have its new size before it places and
    // refreshes its rows.
    Layout();
    lpane->Layout();
    lpane->RefreshList(true);
    // Skipping lets the default size handling run as well.
    event.Skip();
}

}  // namespace altrix::gui
