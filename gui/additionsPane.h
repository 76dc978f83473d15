#pragma once
// The collapsible pane below the fit tabs: a notebook with one page per kind of addition of
// the active fit (drones, fighters, cargo, implants, boosters, projected, command, notes).
// Tab titles carry a short count from their page, renewed on every change of the active fit
// and whenever a fit is deleted.

#include "gui/togglePanel.h"

#include <array>
#include <string>

namespace altrix::gui {

class ChromeNotebook;
class MainFrame;
class AdditionPage;
class DroneView;
class FighterView;
class FighterPage;
class ImplantPage;
class CargoView;
class ImplantView;
class BoosterView;
class ProjectedView;
class CommandView;
class NotesView;
class FitChanged;
class FitEvent;
class PlainEvent;

class AdditionsPane : public TogglePanel {
public:
    // The fixed page names, in tab order.
    static const std::array<std::string, 8> PANES;

    explicit AdditionsPane(wxWindow* parent);
    ~AdditionsPane() override;

    // Selects the page of that name (nothing when it is already selected or unknown).
    void select(const std::string& name, bool focus = true);
    // The page name at a tab index ("" when out of range).
    std::string getName(int index) const;
    // Shows the active fit on every page and renews the tabs' counts.
    void refreshPages();
    void updateExtraText();
    void ToggleContent(wxMouseEvent& event) override;
    // FitRemoved on the main window: every page shows the active fit again (a deleted fit
    // leaves its projected and command lists).
    void onFitRemoved(FitEvent& event);

    ChromeNotebook* notebook = nullptr;
    MainFrame* mainFrame = nullptr;
    DroneView* drone = nullptr;
    // The fighter and implant lists, and the pages that hold them with their counters and
    // radio buttons.
    FighterView* fighter = nullptr;
    FighterPage* fighterPage = nullptr;
    CargoView* cargo = nullptr;
    ImplantView* implant = nullptr;
    ImplantPage* implantPage = nullptr;
    BoosterView* booster = nullptr;
    ProjectedView* projectedPage = nullptr;
    CommandView* gangPage = nullptr;
    NotesView* notes = nullptr;
    int old_pos = 0;

private:
    // The page windows in tab order.
    std::array<wxWindow*, 8> pageWindows() const;
    void onFitChanged(FitChanged& event);
    void onNotesChanged(PlainEvent& event);
    std::array<AdditionPage*, 8> pages_{};
};

}  // namespace altrix::gui
