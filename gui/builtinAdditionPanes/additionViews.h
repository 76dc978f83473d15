#pragma once
// The pages of the additions pane: one list per kind of addition of the active fit (drones,
// fighters, cargo, implants, boosters, projected items, command fits) and the fit's notes.
// Each page answers the short count shown after its tab title.

#include "gui/builtinViews/fittingViewRows.h"
#include "gui/display.h"
#include "gui/dragDrop.h"
#include "gui/globalEvents.h"
#include "gui/implantSetReceiver.h"
#include "gui/multiSwitch.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <array>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxRadioButton;
class wxStaticText;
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
    // Whether the page's tab is disabled for the fit (null: no fit). By default without a fit
    // and for structures.
    virtual bool pageDisabled(const morvast::Fit* fit) const;
};

// The count of a page under the option `additionsLabels` (0 none, 1 active items, 2 all
// items), written " (n)"; none without a fit, for option 0 or for a count of 0.
std::optional<std::string> additionsCountText(int option, std::optional<double> activeCount, double allCount,
                                              bool formatted = false);
// The fitting option `additionsLabels` (1 when the fit service has none).
int additionsLabelsOption();

// The placeholder row of an empty projected or command list: the name column shows `name`.
struct DummyItem {
    std::string name;
};

// A list page: the rows are the entries the page takes from the fit, in the page's own
// order. Every change goes through a fit command on the active fit; the rows follow the
// FitChanged the command posts. Rows and positions: a row index names an object through the
// rows shown, and a command addresses the object by its position in the fit's own list; an
// object that left the fit gets no command.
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
    // A drop of the program's own drag on the row (-1: below the rows), with the modifiers
    // held at the drop. By default a market item the page takes is added as a market choice
    // would add it.
    virtual void handleDrop(long row, const DragPayload& payload, const Modifiers& mods);
    std::optional<std::string> getTabExtraText() const override;
    // The entries shown, in row order (the placeholder row included).
    const std::vector<Entry>& rows() const { return rows_; }
    // The object of a row, or none (beyond the objects, or the placeholder row).
    std::optional<Entry> entryAt(long row) const;
    // The objects of the selected rows, in row order; rows beyond the objects are skipped.
    std::vector<Entry> selectedEntries() const;
    // The number of objects shown (0 while the placeholder row shows).
    std::size_t objectCount() const { return objects_; }
    // The fit whose rows are shown (none at first and without a fit).
    FitID lastFitId;

protected:
    // The page's objects of the fit, in row order.
    virtual std::vector<Entry> entriesOf(morvast::Fit& fit) const = 0;
    // The row shown when there are no objects (none: no row).
    virtual std::optional<std::string> placeholder() const { return std::nullopt; }
    // The position of an object in the fit's own list (none: not there).
    virtual std::optional<int> positionOf(const Entry& entry) const {
        (void)entry;
        return std::nullopt;
    }
    // A press on the state icon of a row (left or right button, modifiers of the event);
    // true when the press was taken (the selection then stays as it is). By default the
    // toggle of the clicked object, or of the selection when the object is among it.
    virtual bool stateClick(long row, int modifiers, bool right);
    // The toggle command for the clicked object's position and the positions to switch.
    virtual std::unique_ptr<fitCommands::Command> toggleCommand(int fitID, int mainPosition, std::vector<int> positions);
    // A double click on a row (not on its state icon unless `removesFromStateColumn`).
    virtual void doubleClicked(const Entry& entry, int modifiers) {
        (void)modifiers;
        removeEntries({entry});
    }
    bool removesFromStateColumn = false;
    // The text a drag of the row carries (none: the row is not dragged).
    virtual std::optional<DragPayload> dragPayload(long row) const {
        (void)row;
        return std::nullopt;
    }
    // The page's removal of entries (none: nothing is removed).
    void removeWith(CommandFactory factory) { remove_ = std::move(factory); }
    virtual void removeEntries(const std::vector<Entry>& entries);
    // The market items the page adds, with the command adding one, and the page's title; the
    // page comes forward only when the command changed the fit, or always with `always`.
    void addWith(std::function<bool(const morvast::gamedata::Item&)> accepts,
                 std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add, std::string page,
                 bool always = false);
    // The right-click menu's source contexts of a row and of the list (none: no menu), and
    // the item context when it is fixed (otherwise the clicked item's category).
    void menuWith(std::string row, std::string list, std::optional<std::string> itemContext = std::nullopt) {
        menuContexts_ = std::make_pair(std::move(row), std::move(list));
        fixedItemContext_ = std::move(itemContext);
    }
    virtual void onContextMenu(wxContextMenuEvent& event);
    // Active and total count of the page's items.
    virtual std::pair<double, double> counts(morvast::Fit& fit) const = 0;
    // Whether an object is in the fit's list the page shows (a menu's main object must be).
    virtual bool inShownList(const Entry& entry) const { return positionOf(entry).has_value(); }
    // Submits to the active fit's history; false without an active fit or when nothing changed.
    bool submit(std::unique_ptr<fitCommands::Command> command);
    // The active fit's identifier and the fit itself.
    FitID activeFitID() const;
    std::shared_ptr<morvast::Fit> fit_;
    MainFrame* mainFrame_ = nullptr;

private:
    void onLeftDown(wxMouseEvent& event);
    void onDoubleClick(wxMouseEvent& event);
    void onKeyUp(wxKeyEvent& event);
    void onBeginDrag(wxListEvent& event);
    // Cell tooltips: only the Miscellanea column has them.
    void onMotion(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void setToolTipOn(wxWindow* window, const std::optional<std::string>& tip);
    HoverTracker hover_;
    bool tooltipShowing_ = false;
    // The row and column under a pointer event of the rows window.
    std::pair<long, int> cellAt(const wxMouseEvent& event) const;
    bool inStateColumn(int column) const;
    std::vector<Entry> rows_;
    std::size_t objects_ = 0;
    std::optional<std::pair<std::string, std::string>> menuContexts_;
    std::optional<std::string> fixedItemContext_;
    CommandFactory remove_;
    std::function<bool(const morvast::gamedata::Item&)> accepts_;
    std::function<std::unique_ptr<fitCommands::Command>(int fitID, int itemID)> add_;
    std::string page_;
    bool selectAlways_ = false;
    bool marketBound_ = false;
};

#define ALTRIX_ADDITION_VIEW(Name, ...)                                             \
    class Name : public AdditionListView {                                          \
    public:                                                                         \
        explicit Name(wxWindow* parent);                                            \
        __VA_ARGS__                                                                 \
                                                                                    \
    protected:                                                                      \
        std::vector<Entry> entriesOf(morvast::Fit& fit) const override;             \
        std::pair<double, double> counts(morvast::Fit& fit) const override;         \
        std::optional<int> positionOf(const Entry& entry) const override;           \
        std::unique_ptr<fitCommands::Command> toggleCommand(int fitID, int mainPosition, \
                                                            std::vector<int> positions) override; \
    };

// Drones: a plain double click takes one drone off the stack, with Alt the whole stack; a row
// dragged onto another merges the stacks, with Control anywhere it is cloned.
ALTRIX_ADDITION_VIEW(DroneView, void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;
                     std::optional<DragPayload> dragPayload(long row) const override;
                     void doubleClicked(const Entry& entry, int modifiers) override;)
// Fighters: Alt on the state icon or a double click acts on all similar squadrons. Pages are
// disabled only without a fit (structures carry fighters too).
ALTRIX_ADDITION_VIEW(FighterView, void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;
                     std::optional<DragPayload> dragPayload(long row) const override;
                     bool pageDisabled(const morvast::Fit* fit) const override;
                     bool stateClick(long row, int modifiers, bool right) override;
                     void doubleClicked(const Entry& entry, int modifiers) override;)
// Implants: only the fit's own implants are toggled and removed here; a whole implant set
// ("Apply Implant Set") is added to the fit with one undoable command.
class ImplantView : public AdditionListView, public ImplantSetReceiver {
public:
    explicit ImplantView(wxWindow* parent);
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;
    void onContextMenu(wxContextMenuEvent& event) override;
    bool inShownList(const Entry& entry) const override;
    void addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) override;

protected:
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
    std::optional<int> positionOf(const Entry& entry) const override;
    std::unique_ptr<fitCommands::Command> toggleCommand(int fitID, int mainPosition, std::vector<int> positions) override;
};
ALTRIX_ADDITION_VIEW(BoosterView, void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;)
#undef ALTRIX_ADDITION_VIEW

// A list of fits linked to the active fit (projected or command fits). Fits dropped from the
// ship browser and those the fit menus give are linked through `linkCommand`; a deleted fit
// leaves the list when the additions pane shows the active fit again.
class FitLinkListView : public AdditionListView, public DragTarget {
public:
    FitLinkListView(wxWindow* parent, const std::vector<std::string>& columns);
    // A fit dropped from the ship browser is linked to the active fit.
    void handleDrag(const std::string& type, int info) override;
    // The fit menus' operations.
    void addFit(const morvast::Fit* fit);
    std::vector<int> getExistingFitIDs() const;
    void addFitsByIDs(const std::vector<int>& fitIDs);

protected:
    // The command that links the fits to the active fit.
    virtual std::unique_ptr<fitCommands::Command> linkCommand(int fitID, std::vector<int> fitIDs) const = 0;
};

// Command fits, addressed by fit identifier; fits come in by being dropped from the ship
// browser. A double click anywhere on a row removes the fit.
class CommandView : public FitLinkListView {
public:
    explicit CommandView(wxWindow* parent);
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;

protected:
    std::unique_ptr<fitCommands::Command> linkCommand(int fitID, std::vector<int> fitIDs) const override;
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
    std::optional<std::string> placeholder() const override;
    bool stateClick(long row, int modifiers, bool right) override;
    void onContextMenu(wxContextMenuEvent& event) override;
};

// What is projected onto the fit: fits, then modules, drones and fighters, each sorted on its
// own. Market modules, drones and fighters dropped on it are projected, and so is a new module
// of the item of a fit module dragged onto it; a fit dropped from the ship browser is projected
// once more.
class ProjectedView : public FitLinkListView {
public:
    explicit ProjectedView(wxWindow* parent);
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;

protected:
    std::unique_ptr<fitCommands::Command> linkCommand(int fitID, std::vector<int> fitIDs) const override;
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
    std::optional<std::string> placeholder() const override;
    bool stateClick(long row, int modifiers, bool right) override;
    void doubleClicked(const Entry& entry, int modifiers) override;
    void removeEntries(const std::vector<Entry>& entries) override;
    void onContextMenu(wxContextMenuEvent& event) override;
};

// The Fighters page: the fighter list above the tube counters of light, heavy and support
// fighters (used and total; red when more squadrons are launched than there are tubes).
class FighterPage : public wxPanel, public AdditionPage {
public:
    explicit FighterPage(wxWindow* parent);
    void showFit(const std::shared_ptr<morvast::Fit>& fit) override;
    std::optional<std::string> getTabExtraText() const override;
    bool pageDisabled(const morvast::Fit* fit) const override;

    FighterView* fighterDisplay = nullptr;
    // Light, heavy, support.
    std::array<wxStaticText*, 3> used{};
    std::array<wxStaticText*, 3> total{};
};

// The Implants page: the implant list above the choice between the fit's own implants and
// those of its character.
class ImplantPage : public wxPanel, public AdditionPage {
public:
    explicit ImplantPage(wxWindow* parent);
    // Also sets the radio buttons to the fit's implant source (a choice of no one: nothing
    // is submitted) and enables them only with a fit.
    void showFit(const std::shared_ptr<morvast::Fit>& fit) override;
    std::optional<std::string> getTabExtraText() const override;
    bool pageDisabled(const morvast::Fit* fit) const override;
    // A radio button chosen: the active fit takes its implants from there.
    void OnRadioSelect(wxCommandEvent& event);

    ImplantView* implantDisplay = nullptr;
    wxRadioButton* rbFit = nullptr;
    wxRadioButton* rbChar = nullptr;
};

// The amount a market choice puts into the cargo by the modifier keys held (wxMOD_* bits):
// Control 10, Alt 100, Control and Alt 1000, anything else 1.
int marketCargoAmount(int modifiers);

// The cargo hold; charges and commodities chosen in the market are added to it. It has no
// state, is never disabled, and a double click anywhere on a row removes the entry.
class CargoView : public AdditionListView {
public:
    explicit CargoView(wxWindow* parent);
    ~CargoView() override;
    // A market choice: a charge or commodity goes into the active fit's cargo and the Cargo
    // page shows; other items are left to the other lists. The event goes on either way.
    void addItem(ItemSelected& event);
    // A fit module dropped on the cargo goes there; a market item is added once.
    void handleDrop(long row, const DragPayload& payload, const Modifiers& mods) override;
    bool pageDisabled(const morvast::Fit* fit) const override;

protected:
    std::vector<Entry> entriesOf(morvast::Fit& fit) const override;
    std::pair<double, double> counts(morvast::Fit& fit) const override;
    std::optional<DragPayload> dragPayload(long row) const override;
    std::optional<int> positionOf(const Entry& entry) const override;
};

// The fit's notes: a free-text editor whose text is stored in the fit through the fit service
// (not an undoable command) one second after the last change, or sooner at a change of the
// active fit or when another fit becomes active. Notes nobody edited are never stored.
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
    // Stores at once what waits for the save delay (the program closes).
    void savePending();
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
