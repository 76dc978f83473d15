#pragma once
// The resources, resistances and recharge panels of the statistics pane.

#include "gui/statsView.h"

#include <array>
#include <vector>

class wxButton;
class wxSizer;
class wxStaticText;
class wxWindow;

namespace altrix::gui {

class PyGauge;

// Registers every built-in panel class; called once when the registry is first used.
void registerBuiltinStatsViews();

// The effective-HP flag of the pane's resistances panel; false (raw) where there is none.
bool effectiveHpShown(const StatsPane* pane);

class ResourcesViewFull : public StatsView {
public:
    static constexpr const char* name = "resourcesViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit*) const override { return "Resources"; }
    void refreshPanel(morvast::Fit* fit) override;
    // Shows the bay of "drone", "fighter" or "cargo".
    void toggleContext(const std::string& context);

    std::vector<wxStaticText*> usedLabels, totalLabels;  // by Resource
    std::vector<PyGauge*> gauges;                        // CPU, power, cargo, drone bay, fighter bay, bandwidth
    std::vector<wxSizer*> blocks;                        // by Resource

private:
    wxSizer* counterRow_ = nullptr;
};

class ResistancesViewFull : public StatsView {
public:
    static constexpr const char* name = "resistancesViewFull";
    explicit ResistancesViewFull(StatsPane* pane);
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit*) const override { return "Resistances"; }
    void refreshPanel(morvast::Fit* fit) override;

    bool showEffective = true;
    std::array<std::array<PyGauge*, 4>, 4> gauges{};  // shield, armor, hull, damage pattern
    std::array<wxStaticText*, 3> layerLabels{};
    wxStaticText* headerPrefix = nullptr;
    wxStaticText* totalLabel = nullptr;
    wxButton* stEHPs = nullptr;

private:
    void toggleEHP(wxCommandEvent& event);
    void ehpSwitch(wxEvent& event);
};

class RechargeViewFull : public StatsView {
public:
    static constexpr const char* name = "rechargeViewFull";
    explicit RechargeViewFull(StatsPane* pane);
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit*) const override { return "Recharge rates"; }
    void refreshPanel(morvast::Fit* fit) override;

    std::array<wxStaticText*, 3> reinforced{}, sustained{};
    std::array<wxStaticText*, 3> reinforcedUnits{}, sustainedUnits{};
    wxStaticText* passive = nullptr;
    wxStaticText* passiveUnit = nullptr;

private:
    void toggleEffective(wxEvent& event);
};

}  // namespace altrix::gui
