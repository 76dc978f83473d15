#pragma once
// The market browser: the search field, the market-group tree above the item list in a
// splitter, and two rows of filter toggles (the meta-group tabs; "Fits" and the four slot
// kinds). It owns the browser's mode and the rules by which the mode, a search, a tree
// selection and a jump change the toggles; those rules and the list's filters live in
// `market::MarketModel`, which this panel wires to the services and the windows.

#include "gui/builtinMarketBrowser/marketModel.h"
#include "gui/builtinMarketBrowser/marketTree.h"

#include <wx/panel.h>
#include <wx/tglbtn.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxSplitterWindow;

namespace morvast::gamedata {
class Item;
}
namespace altrix::service {
class Market;
class MarketPriceSettings;
}  // namespace altrix::service
namespace altrix::gui::market {
class ServiceMarketSource;
}

namespace altrix::gui {

class ItemView;
class SearchBox;

// A filter toggle whose pressed and enabled states show a `market::ToggleState`, which also
// keeps the user's remembered choice (`userSelected`) apart from them.
class MetaButton : public wxToggleButton {
public:
    MetaButton(wxWindow* parent, const wxString& label, market::ToggleState* state);

    bool userSelected() const { return state_->userSelected; }
    void setUserSelection(bool isSelected);
    void setMetaAvailable(bool isAvailable);
    void reset();
    // Shows the state as it stands.
    void apply();

    std::string metaName;                          // meta toggles
    std::string filterType;                        // row-2 toggles: "fits" or "slot"
    std::optional<morvast::FittingSlot> slotType;  // slot toggles

private:
    market::ToggleState* state_;
};

class MarketBrowser : public wxPanel {
public:
    using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

    explicit MarketBrowser(wxWindow* parent);
    ~MarketBrowser() override;

    market::Mode mode() const;
    void setMode(market::Mode newMode);
    void toggleMetaButton(wxCommandEvent& event);
    void toggleSlotButton(wxCommandEvent& event);
    // The Fits toggle's remembered choice, enabled or not.
    bool getFitsFilter() const;
    // Shows the item's market group and applies the jump rule for its meta tab.
    void jump(const ItemPtr& item);

    // --- what the main window's shortcuts call
    // Alt+1..9: posts ItemSelected (no batch fill) for the list's row n (1-based) when the
    // list has that many rows, fit or no fit; true when posted.
    bool selectNth(int n);
    // Ctrl+F while the market page is shown.
    void focusSearch();

    // Sets the search text and sends it at once (as Enter does).
    void sendSearch(const wxString& text);
    // Shows the toggles' states as the rules left them.
    void syncToggles();
    // The game item of an identifier the lists hold.
    ItemPtr itemOf(int itemID) const;

    SearchBox* search = nullptr;
    wxSplitterWindow* splitter = nullptr;
    MarketTree* marketView = nullptr;
    ItemView* itemView = nullptr;
    std::vector<MetaButton*> metaButtons;
    std::vector<MetaButton*> slotButtons;
    MetaButton* normal = nullptr;
    MetaButton* faction = nullptr;
    MetaButton* complex = nullptr;
    MetaButton* officer = nullptr;
    MetaButton* fits = nullptr;
    MetaButton* slot_high = nullptr;
    MetaButton* slot_med = nullptr;
    MetaButton* slot_low = nullptr;
    MetaButton* slot_rig = nullptr;
    service::Market* sMkt = nullptr;
    service::MarketPriceSettings* settings = nullptr;

    std::unique_ptr<market::ServiceMarketSource> source;
    // Held only here: deferred search results reach it through a weak reference.
    std::shared_ptr<market::MarketModel> model;
    // Set while the browser itself clears the tree's selection.
    bool suppressTreeEvents = false;
};

}  // namespace altrix::gui
