#pragma once
// The ship browser: the "Fittings" page of the main window's browser notebook. It lists the
// ship groups, the ships of a group, the fits of a ship, search results and given lists of
// fits (recent or imported) as self-drawn rows, under a navigation bar and above a race
// selector. It changes its list only on its stage events (builtinShipBrowser/events.h);
// the stage logic itself lives in ShipBrowserModel.

#include "gui/builtinShipBrowser/shipBrowserModel.h"
#include "gui/globalEvents.h"

#include <wx/panel.h>

#include <memory>
#include <string>
#include <vector>

namespace altrix::gui {

class AXListPane;
class AXWidgetsContainer;
class ImportSelected;
class MainFrame;
class NavigationPanel;
class RaceSelector;
class SearchSelected;
class Stage1Selected;
class Stage2Selected;
class Stage3Selected;

class ShipBrowser : public wxPanel {
public:
    explicit ShipBrowser(wxWindow* parent);
    ~ShipBrowser() override;

    int GetActiveStage() const { return model_->GetActiveStage(); }
    StageData GetStageData(int stage) const { return model_->GetStageData(stage); }
    const std::string& GetStage3ShipName() const { return model_->GetStage3ShipName(); }
    void ToggleRacesFilter(const std::string& race) { model_->ToggleRacesFilter(race); }
    bool GetRaceFilterState(const std::string& race) const { return model_->GetRaceFilterState(race); }

    // The stage handlers.
    void stage1(Stage1Selected& event);
    void stage2(Stage2Selected& event);
    void stage3(Stage3Selected& event);
    void searchStage(SearchSelected& event);
    void importStage(ImportSelected& event);
    // The ship list of a group, on the main thread.
    void stage2Callback(int groupID, const std::vector<ShipItemPtr>& ships);
    // FitChanged on the main window: repaints the fit rows.
    void RefreshList(FitChanged& event);
    void SizeRefreshList(wxSizeEvent& event);

    // Posts the stage event of the request to this panel.
    void postStage(const StageRequest& request);

    // The browse state (history, last data, switches, the fit whose row opens its name editor).
    ShipBrowserModel& model() { return *model_; }
    const ShipBrowserModel& model() const { return *model_; }
    // The windows of the rows now in view (and of a row that holds the mouse or the focus),
    // top to bottom. Rows out of view have no window.
    const std::vector<wxWindow*>& rows() const;
    // What every listed row shows, top to bottom.
    const std::vector<RowInfo>& rowInfos() const;

    NavigationPanel* navpanel = nullptr;
    AXWidgetsContainer* lpane = nullptr;
    RaceSelector* raceselect = nullptr;

private:
    void apply(const StageUpdate& update);
    // The window of the listed row `index`, made when it comes into view.
    wxWindow* makeRow(AXListPane* pane, std::size_t index);
    // A fit keeps its new name for the row made afterwards, also in a list of fits listed again.
    void onFitRenamed(FitEvent& event);

    std::unique_ptr<ShipBrowserModel> model_;
    MainFrame* mainFrame_ = nullptr;
    // Dropped with the panel, so that a ship list arriving afterwards is ignored.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace altrix::gui
