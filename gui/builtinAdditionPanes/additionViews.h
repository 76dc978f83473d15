#pragma once
// The pages of the additions pane: one list per kind of addition of the active fit (drones,
// fighters, cargo, implants, boosters, projected items, command fits) and the fit's notes.
// Each page answers the short count shown after its tab title.

#include "gui/display.h"
#include "gui/dragDrop.h"
#include "gui/globalEvents.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxTextCtrl;

namespace morvast {
class Fit;
namespace gamedata { class Item; }
}  // namespace morvast
namespace altrix::fitCommands { class Command; }

namespace altrix::gui {

class MainFrame;

// What every page of the additions pane offers.
class AdditionPage {
public:
    virtual ~AdditionPage() = default;
    // Shows what `fit` holds (nothing for no fit).
    virtual void showFit(const std::shared_ptr<morvast::Fit>& fit) = 0;
    // " (n)" after the tab title, or none.
    virtual std::optional<std::string> getTabExtraText() const = 0;
};

// The count of a page under the option `additionsLabels` (0 none, 1 active items, 2 all
// items), written " (n)"; none without a fit, for option 0 or for a count of 0.
std::optional<std::string> additionsCountText(int option, std::optional<double> activeCount, double allCount,
                                              bool formatted = false);
// The fitting option `additionsLabels` (1 when the fit service has none).
int additionsLabelsOption();

// A list page: the rows are the entries the page takes from the fit.
class AdditionListView : public Display, public AdditionPage {
public:
    AdditionListView(wxWindow* parent, const std::vector<std::string>& columns);
    ~AdditionListView() override;
    void showFit(const std::shared_ptr<morvast::Fit>& fit) override;
    using CommandFactory = std::function<std::unique_ptr<fitCommands::Command>(int fitID, std::vector<Entry> entries)>;
    // Delete on the list: submits the page's removal of the selected entries to the active fit.
    void deleteSelected();
    // A market choice the page takes goes to the active fit and brings the page forward; the
    // event goes on either way.
    void onMarketChoice(ItemSelected& event);
    // A drop of the program's own drag on the row (-1: below the rows). By default a market
    // item the page takes is added as a market choice would add it.
    virtual void handleDrop(long row, const DragPayload& payload, const Modifiers& mods);
    std::optional<std::string> getTabExtraText() const override;
    // The entries shown, in row order.
    const std::vector<Entry>& rows() const { return rows_; }

protected:
    virtual std::vector<Entry> entriesOf(morvast::Fit& fit) const = 0;
    // The page's removal of entries (none: Delete does nothing).
    void removeWith(CommandFactory factory) { remove_ = std::move(factory); }
    // The market items the page adds, with the command adding one, and the page's title.
    void addWith(std::function<bool(const morvast::gamedata::Item&)> accepts,
                 std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add, std::string page);
    // The right-click menu's source contexts of a row and of the list (none: no menu), and
    // the item context when it is fixed (otherwise the clicked item's category).
    void menuWith(std::string row, std::string list, std::optional<std::string> itemContext = std::nullopt) {
        menuContexts_ = std::make_pair(std::move(row), std::move(list));
        fixedItemContext_ = std::move(itemContext);
    }
    // Or the menu's context pairs worked out from the clicked entry (none: a click below the
    // rows), for pages whose contexts depend on the row or the fit.
    using MenuPairs = std::vector<std::pair<std::string, std::optional<std::string>>>;
    void menuWith(std::function<MenuPairs(const Entry* clicked)> pairsOf) { menuPairsOf_ = std::move(pairsOf); }
    // Active and total count of the page's items.
    virtual std::pair<double, double> counts(morvast::Fit& fit) const = 0;
    std::shared_ptr<morvast::Fit> fit_;

private:
    void onContextMenu(wxContextMenuEvent& event);
    std::vector<Entry> rows_;
    std::optional<std::pair<std::string, std::string>> menuContexts_;
    std::optional<std::string> fixedItemContext_;
    std::function<MenuPairs(const Entry*)> menuPairsOf_;
    wxPoint lastMenuAt_{-1, -1};
    wxLongLong lastMenuClosed_ = 0;  // when the last menu closed (ms)
    CommandFactory remove_;
    std::function<bool(const morvast::gamedata::Item&)> accepts_;
    std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add_;
    std::string page_;
    MainFrame* boundFrame_ = nullptr;
};

#define ALTRIX_ADDITION_VIEW(Name)                                                  \
    class Name : public AdditionListView {                                          \
    public:                                                                         \
        explicit Name(wxWindow* parent);                                            \
                                                                                    \
    protected:                                                                      \
        std::vector<Entry> entriesOf(morvast::Fit& fit) const override;             \
        std::pair<double, double> counts(morvast::Fit& fit) const override;         \
    };

ALTRIX_ADDITION_VIEW(DroneView)
ALTRIX_ADDITION_VIEW(FighterView)
ALTRIX_ADDITION_VIEW(ImplantView)
ALTRIX_ADDITION_VIEW(BoosterView)
ALTRIX_ADDITION_VIEW(CommandView)
#undef ALTRIX_ADDITION_VIEW

// What is projected onto the fit; market modules, drones and fighters dropped on it are
// projected, and so is a new module of the item of a fit module dragged onto it.
class ProjectedView : public AdditionListView {
public:
    explicit ProjectedView(wxWindow* parent);
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;

protected:
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
};

// The amount a market choice puts into the cargo by the modifier keys held (wxMOD_* bits):
// Control 10, Alt 100, Control and Alt 1000, anything else 1.
int marketCargoAmount(int modifiers);

// The cargo hold; charges and commodities chosen in the market are added to it.
class CargoView : public AdditionListView {
public:
    explicit CargoView(wxWindow* parent);
    ~CargoView() override;
    // A market choice: a charge or commodity goes into the active fit's cargo and the Cargo
    // page shows; other items are left to the other lists. The event goes on either way.
    void addItem(ItemSelected& event);
    // A fit module dropped on the cargo goes there; a market item is added once.
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;

protected:
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
};

// The fit's notes: a free-text editor whose text is stored in the fit through the fit service
// (not an undoable command) one second after the last change, at every change of the active
// fit and when another fit becomes active.
class NotesView : public wxPanel, public AdditionPage {
public:
    explicit NotesView(wxWindow* parent);
    ~NotesView() override;
    // The pane's refresh: only notes whether there is a fit (the editor follows FitChanged).
    void showFit(const std::shared_ptr<morvast::Fit>& fit) override;
    std::optional<std::string> getTabExtraText() const override;
    std::string text() const;

    // Stores pending text in the fit it was loaded from, then loads the active fit's notes
    // when the active fit changed.
    void fitChanged(FitChanged& event);
    // Restarts the one-second save delay.
    void onText(wxCommandEvent& event);
    // Stores the editor's text in the fit it belongs to and announces the new notes.
    void delayedSave(wxTimerEvent& event);
    // Control+Backspace deletes the word before the cursor.
    void OnKeyDown(wxKeyEvent& event);

    FitID lastFitId;
    wxTextCtrl* editNotes = nullptr;
    wxTimer changeTimer;

private:
    void save();
    MainFrame* mainFrame_ = nullptr;
    bool hasFit_ = false;
};

}  // namespace altrix::gui
