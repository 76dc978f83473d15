#pragma once
// The strip across the top of the ship browser: buttons for the ship groups, Back, a new
// fit, hiding empty groups, the recent fits and the search field, each turned into a stage
// event posted to the browser.

#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/font.h>

#include <optional>
#include <string>

class wxTextCtrl;

namespace altrix::gui {

class ShipBrowser;

class NavigationPanel : public SFBrowserItem {
public:
    explicit NavigationPanel(ShipBrowser* parent);

    // Shows the search field (emptied) or hides it; the field takes the focus either way.
    void ToggleSearchBox();
    // On: lists the recent fits; off: shows the ship groups. No state flips the toggle;
    // without `emitEvent` only the toggle's look and the browser's flag change.
    void ToggleRecentShips(std::optional<bool> state = std::nullopt, bool emitEvent = true);
    void ToggleEmptyGroupsView();
    void ShowNewFitButton(bool show);
    void ShowSwitchEmptyGroupsButton(bool show);
    // At stage 3: creates "<ship> fit", lists it and opens it. Returns the new fit.
    std::optional<int> OnNewFitting();
    void OnHistoryReset();
    void OnHistoryBack();
    void gotoStage(int stage, const StageData& data);
    // The text of the search field changed.
    void OnSearchText();

    const std::string& lastSearch() const;

    wxTextCtrl* BrowserSearchBox = nullptr;
    AXBaseButton* btnNew = nullptr;
    AXBaseButton* btnSwitch = nullptr;
    AXBaseButton* btnRecent = nullptr;
    ShipBrowser* shipBrowser = nullptr;

    void DrawItem(wxDC& dc) override;

protected:
    Factors BackgroundFactors(int state) const override;

private:
    void OnSearchKey(wxKeyEvent& event);
    void OnResize(wxSizeEvent& event);

    wxBitmap switchOn_, switchOff_, recentOn_, recentOff_;
    wxFont font_;
    static constexpr int padding = 4;
};

}  // namespace altrix::gui
