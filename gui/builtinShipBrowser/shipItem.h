#pragma once
// The row of one ship: its render, race icon, name and number of saved fits, with a "New"
// button that opens a name editor and creates a fit. Choosing the row lists the ship's fits,
// or starts a new fit when it has none.

#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/font.h>

#include <cstdint>
#include <optional>
#include <string>

class wxTextCtrl;
class wxContextMenuEvent;

namespace altrix::gui {

class ShipBrowser;

class ShipItem : public SFBrowserItem {
public:
    ShipItem(wxWindow* parent, const ShipRowInfo& info);
    static constexpr int kHeight = 40;
    int GetType() const override { return 2; }

    void selectShip();
    // The New button: opens the name editor, or creates the fit when it is open (and returns
    // the new fit).
    std::optional<int> newBtnCB();
    // Creates the fit under the editor's name, lists the ship's fits and opens the new fit.
    // Returns the new fit's identifier; none for an empty or blank name, which makes no fit
    // (said in the main window's bar).
    std::optional<int> createNewFit();
    bool editorShown() const;

    void DrawItem(wxDC& dc) override;
    void MouseLeftUp(wxMouseEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;

    int shipID;
    std::string shipName;
    std::string shipTrait;  // without markup
    std::int64_t shipFits = 0;
    Race shipRace;
    std::optional<int> graphicID;
    // The name editor; it exists only while it is open (a scrolled list must not hold hidden
    // text controls, which the toolkit cannot place).
    wxTextCtrl* tcFitName = nullptr;
    AXBaseButton* newBtn = nullptr;
    ShipBrowser* shipBrowser = nullptr;

private:
    void openEditor();
    void closeEditor();
    void restoreNewButton();
    void editLostFocus(wxFocusEvent& event);
    void editCheckEsc(wxKeyEvent& event);
    void OnShowPopup(wxContextMenuEvent& event);

    wxBitmap shipBmp_, shipBk_, shipBkFlipped_, raceBmp_, raceDropShadow_, newBmp_, acceptBmp_;
    wxFont fontBig_, fontNormal_, fontSmall_;
    static constexpr int padding = 4;
    static constexpr int editWidth = 150;
};

}  // namespace altrix::gui
