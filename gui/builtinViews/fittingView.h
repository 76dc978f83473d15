#pragma once
// The list of one fit's modules, the page of a fit tab. It changes the fit only through the
// interface-level fit commands and rebuilds its rows from FitChanged.

#include "gui/builtinViews/fittingViewRows.h"
#include "gui/chromeTabs.h"
#include "gui/display.h"
#include "gui/dragDrop.h"
#include "gui/globalEvents.h"
#include "gui/multiSwitch.h"

#include <memory>
#include <vector>

namespace altrix::fitCommands { class Command; }

namespace altrix::gui {

class FittingView : public Display, public FitPage, public SnapshotSource, public DragTarget {
public:
    explicit FittingView(MultiSwitch* parent);
    ~FittingView() override;

    FitID getActiveFit() const override { return activeFitID; }
    wxBitmap Snapshot() override { return FVsnapshot; }
    // A fit dropped on the view opens as if chosen in the ship browser.
    void handleDrag(const std::string& type, int info) override;

    // Takes the fit of the event when the view is the selected page.
    void fitSelected(FitSelected& event);
    // Rebuilds the rows from the fit and fixes the row count.
    void slotsChanged();
    void updateTab();
    void refresh(const std::vector<Entry>* entries) override;
    CellColour columnBackground(long row, int column, const Entry& entry, const CellColour& current) override;

    // The entries of the selected rows, separators and rows past the entries left out.
    std::vector<FittingRow> getSelectedMods() const;
    // Submits one removal of these modules' positions.
    void removeModule(const std::vector<morvast::Module*>& modules);
    // The row entries (empty when the fit does not load).
    const std::vector<FittingRow>& rows() const { return mods; }

    // Actions as the mouse and keys take them (also for callers acting as the user would).
    void stateClick(long row, const std::string& click, bool alt);
    void deleteSelected();
    void appendItem(int itemID, bool alt);
    // Runs a drop of the program's own drag on a row (-1: no row).
    void handleListDrag(long row, const DragPayload& payload, const Modifiers& mods);

    // Draws the rows and headers into `FVsnapshot`, the preview of the tab while unselected.
    void MakeSnapshot();
    // The layout of the last snapshot drawn.
    const SnapshotLayout& snapshotLayout() const { return snapshotLayout_; }
    // The background the last refresh gave each row (none: the list's own).
    const std::vector<std::optional<RowRgb>>& rowColours() const { return rowColours_; }
    // The tooltip the pointer would get over a cell (none: no tooltip).
    std::optional<std::string> cellToolTip(long row, int column) const;

    FitID activeFitID;
    MultiSwitch* parent;
    wxBitmap FVsnapshot;
    long itemCount = 0;
    wxFont font;

private:
    // Widens the name column to the bold rack labels.
    void widenForRackLabels(const wxFont& bold);
    void onFitChanged(FitChanged& event);
    void onItemSelected(ItemSelected& event);
    void onPageChanged(PageChanged& event);
    void onFitRenamed(FitEvent& event);
    void onFitRemoved(FitEvent& event);
    void onMouseDown(wxMouseEvent& event);
    void onDoubleClick(wxMouseEvent& event);
    void onKeyUp(wxKeyEvent& event);
    void onBeginDrag(wxListEvent& event);
    void onContextMenu(wxContextMenuEvent& event);
    void onShow(wxShowEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    // The row and column under a mouse event of the view or its row window.
    HoverCell cellAt(wxMouseEvent& event) const;
    void setToolTipOn(wxWindow* window, const std::optional<std::string>& tip);
    std::shared_ptr<morvast::Fit> fit() const;
    std::optional<int> positionOf(const morvast::Module* module) const;
    std::vector<Entry> entries() const;
    std::vector<morvast::Module*> modulesAt(const std::vector<long>& rows) const;
    void submit(std::unique_ptr<fitCommands::Command> command);
    bool submitTried(std::unique_ptr<fitCommands::Command> command);

    std::vector<FittingRow> mods;
    // The module objects `mods` points at: a command replaces modules of the fit at once, but
    // the rows are rebuilt only when FitChanged arrives, and are read until then.
    std::vector<std::shared_ptr<morvast::Module>> heldModules_;
    std::vector<long> blanks;
    std::vector<bool> overfull_;
    std::vector<std::optional<RowRgb>> rowColours_;
    HoverTracker hover_;
    bool tooltipShowing_ = false;
    SnapshotLayout snapshotLayout_;
};

// The fit-tab spawner: opens a selected or dropped fit in a tab of the notebook.
class FitSpawner : public TabSpawner {
public:
    explicit FitSpawner(MultiSwitch* notebook);
    ~FitSpawner() override;
    void fitSelected(FitSelected& event);
    void handleDrag(const std::string& type, int info) override;
    // Registers the spawner with the notebooks made afterwards (once).
    static void registerOnce();

    MultiSwitch* multiSwitch;
};

}  // namespace altrix::gui
