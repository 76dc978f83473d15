#pragma once
// The statistics pane: a column of collapsible panels showing the active fit's figures,
// chosen once per run from the statistics-view settings, refreshed on every FitChanged
// that concerns the active fit. A pane taller than the room it is given scrolls.

#include <wx/scrolwin.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::gui {

class FitChanged;
class StatsView;
class TogglePanel;

class StatsPane : public wxScrolledWindow {
public:
    // The statistics areas in display order; also the keys of the settings group.
    static const std::vector<std::string> AVAILIBLE_VIEWS;
    // The panel names chosen by the settings (read on first use in a run).
    static const std::vector<std::string>& DEFAULT_VIEWS();
    // The names for the given settings values of the areas (2 full, 1 minimal, 0 none).
    static std::vector<std::string> chooseViews(const std::map<std::string, int>& settings);
    // Whether the settings can choose the name (an area's full or minimal panel), built or not.
    static bool isPlannedViewName(const std::string& name);

    explicit StatsPane(wxWindow* parent);
    // A pane of the named panels, in that order (names without a panel are skipped).
    StatsPane(wxWindow* parent, const std::vector<std::string>& viewNames);
    ~StatsPane() override;

    // Refreshes every panel with the active fit (none for a blank tab).
    void refreshActive();
    // Puts a new panel of `name` into the toggle panel of the live panel `old`, at the end of
    // `views`, and shows `fit` in it; `old` leaves `views` (and is freed unless the name map
    // holds it). Returns the new panel, or null when `name` has no panel.
    StatsView* replaceView(StatsView* old, const std::string& name, morvast::Fit* fit);

    std::vector<StatsView*> views;
    std::map<std::string, StatsView*> nameViewMap;
    wxWindow* mainFrame;

private:
    void fitChanged(FitChanged& event);
    // A panel whose figures grew wider than the pane widens it (back to no less than its first
    // width when they shrink): every figure reads whole beside the scroll bar.
    void widenForPanels();
    std::vector<std::unique_ptr<StatsView>> owned_;
    int firstWidth_ = 0;  // the width the panels took at the pane's making, scroll bar's room included
    int scrollRoom_ = 0;
};

// Whether the statistics pane's resistances panel shows effective hit points (true when there
// is no main window or panel to ask, the panel's own default).
bool statsPaneShowsEffectiveHp();

}  // namespace altrix::gui
