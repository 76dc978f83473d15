#pragma once
// The resources, resistances and recharge panels of the statistics pane.

#include "gui/builtinStatsViews/statsSnapshot.h"
#include "gui/statsView.h"

#include <wx/weakref.h>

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
    static constexpr std::array<const char*, 3> contexts = kBayContexts;
    // Follows the page of the main window's additions pane (when there is one).
    explicit ResourcesViewFull(StatsPane* pane);
    ~ResourcesViewFull() override;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;
    // Shows the bay of "drone", "fighter" or "cargo".
    void toggleContext(const std::string& context);
    void pageChanged(wxEvent& event);

    // What the panel shows of a figure: its used and total labels, the text in its gauge
    // (gauges: CPU onward), whether its block is shown in the current bay context.
    wxString usedText(Resource figure) const;
    wxString totalText(Resource figure) const;
    wxString gaugeText(Resource figure) const;
    PyGauge* gauge(Resource figure) const;
    bool isShown(Resource figure) const;

    std::vector<wxStaticText*> usedLabels, totalLabels;  // by Resource
    std::vector<PyGauge*> gauges;                        // CPU, power, cargo, drone bay, fighter bay, bandwidth
    std::vector<wxSizer*> blocks;                        // by Resource

private:
    wxSizer* counterRow_ = nullptr;
    wxWeakRef<wxEvtHandler> notebook_;  // whose page changes it follows
};

class ResistancesViewFull : public StatsView {
public:
    static constexpr const char* name = "resistancesViewFull";
    explicit ResistancesViewFull(StatsPane* pane);
    ~ResistancesViewFull() override;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    bool showEffective = true;
    std::array<std::array<PyGauge*, 4>, 4> gauges{};  // shield, armor, hull, damage pattern
    std::array<wxStaticText*, 3> layerLabels{};
    wxStaticText* headerPrefix = nullptr;
    wxStaticText* totalLabel = nullptr;
    wxButton* stEHPs = nullptr;

    // What the panel shows: the text in a gauge (row: shield, armor, hull, damage pattern;
    // type: em, thermal, kinetic, explosive), a layer's hit points and their tooltip, and
    // the header after the panel's name, e.g. "(Effective HP: 7.25k)".
    wxString gaugeText(std::size_t row, std::size_t type) const;
    wxString layerText(std::size_t layer) const;
    wxString layerTooltip(std::size_t layer) const;
    wxString headerText() const;

    // The main window's EffectiveHpToggled.
    void ehpSwitch(wxEvent& event);

private:
    void toggleEHP(wxCommandEvent& event);
};

class RechargeViewFull : public StatsView {
public:
    static constexpr const char* name = "rechargeViewFull";
    explicit RechargeViewFull(StatsPane* pane);
    ~RechargeViewFull() override;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    std::array<wxStaticText*, 3> reinforced{}, sustained{};
    std::array<wxStaticText*, 3> reinforcedUnits{}, sustainedUnits{};
    wxStaticText* passive = nullptr;
    wxStaticText* passiveUnit = nullptr;

    // A cell's value and unit as one text, e.g. "120.0ˢ EHP/s" (row 0 reinforced, 1
    // sustained; column 0 shield, 1 armor, 2 hull), and the passive cell.
    wxString cellText(std::size_t row, std::size_t column) const;
    wxString passiveText() const;

    // The main window's EffectiveHpToggled.
    void toggleEffective(wxEvent& event);
};

}  // namespace altrix::gui
