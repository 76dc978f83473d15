#pragma once
// The capacitor, firepower, mining-yield, remote-repairs, targeting and misc, bombing and price
// panels of the statistics pane: thin adapters that put the texts of panelTexts.h into labels.

#include "gui/builtinStatsViews/panelTexts.h"
#include "gui/statsView.h"

#include <array>
#include <memory>

class wxBitmapButton;
class wxStaticText;

namespace altrix::gui {

// Registers the panels of this file.
void registerPanelViews();

// The tooltip a window shows ("" without one).
wxString tooltipOf(const wxWindow* window);

class CapacitorViewFull : public StatsView {
public:
    static constexpr const char* name = "capacitorViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    wxStaticText* capacity = nullptr;
    wxStaticText* state = nullptr;
    wxStaticText* time = nullptr;
    wxStaticText* delta = nullptr;
    wxStaticText* resistance = nullptr;
};

class FirepowerViewFull : public StatsView {
public:
    static constexpr const char* name = "firepowerViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;
    // The mining-yield button's click: the swap runs once this handler has returned.
    void switchToMiningYieldView(wxCommandEvent& event);

    wxStaticText* effective = nullptr;  // "( Effective )" in the header
    std::array<wxStaticText*, kFirepowerFigureCount> labels{};
    wxBitmapButton* miningButton = nullptr;

private:
    FirepowerModel model_;
};

class MiningYieldViewFull : public StatsView {
public:
    static constexpr const char* name = "miningyieldViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;
    // The firepower button's click: the swap runs once this handler has returned.
    void switchToFirepowerView(wxCommandEvent& event);

    std::array<wxStaticText*, kMiningRowCount> labels{};
    wxBitmapButton* firepowerButton = nullptr;

private:
    MiningModel model_;
};

// The remote repairs figures, under an image (full) or a caption (minimal).
class OutgoingView : public StatsView {
public:
    OutgoingView(StatsPane* pane, bool minimal) : StatsView(pane), minimal_(minimal) {}
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    std::array<wxStaticText*, kRepairFigureCount> labels{};

private:
    bool minimal_;
    RemoteRepairModel model_;
};

class OutgoingViewFull : public OutgoingView {
public:
    static constexpr const char* name = "outgoingViewFull";
    explicit OutgoingViewFull(StatsPane* pane) : OutgoingView(pane, false) {}
};

class OutgoingViewMinimal : public OutgoingView {
public:
    static constexpr const char* name = "outgoingViewMinimal";
    explicit OutgoingViewMinimal(StatsPane* pane) : OutgoingView(pane, true) {}
};

class TargetingMiscViewMinimal : public StatsView {
public:
    static constexpr const char* name = "targetingMiscViewMinimal";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    std::array<wxStaticText*, kTargetingRowCount> labels{};

private:
    TargetingModel model_;
};

class BombingViewFull : public StatsView {
public:
    static constexpr const char* name = "bombingViewFull";
    using StatsView::StatsView;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;

    // By Covert Ops level and damage type.
    std::array<std::array<wxStaticText*, 4>, kBombLevels> labels{};
};

// The fit's prices: six figures (full) or ship, fittings and total (minimal).
class PriceView : public StatsView {
public:
    PriceView(StatsPane* pane, bool minimal);
    ~PriceView() override;
    void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) override;
    std::string getHeaderText(const morvast::Fit* fit) const override;
    void refreshPanel(morvast::Fit* fit) override;
    // Writes the figures from the prices known now; null gives zeros.
    void refreshPanelPrices(morvast::Fit* fit);
    // A price request came back.
    void processPrices();

    wxStaticText* labelEMStatus = nullptr;
    // By PriceFigure; null where the panel does not show the figure.
    std::array<wxStaticText*, kPriceFigureCount> labels{};

private:
    bool minimal_;
    std::weak_ptr<morvast::Fit> fit_;         // the last fit shown
    std::shared_ptr<bool> alive_;             // answers to requests check it
};

class PriceViewFull : public PriceView {
public:
    static constexpr const char* name = "priceViewFull";
    explicit PriceViewFull(StatsPane* pane) : PriceView(pane, false) {}
};

class PriceViewMinimal : public PriceView {
public:
    static constexpr const char* name = "priceViewMinimal";
    explicit PriceViewMinimal(StatsPane* pane) : PriceView(pane, true) {}
};

}  // namespace altrix::gui
