#pragma once
// The row of one saved fit: the ship's render, the fit's name and the time of its last
// change, with Copy and Delete buttons. The active fit's row stands out; a click opens the
// fit, a middle click opens it in a new tab.

#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/font.h>

#include <optional>
#include <string>

namespace altrix::gui {

class FitEvent;
class MainFrame;
class ShipBrowser;

class FitItem : public SFBrowserItem {
public:
    FitItem(wxWindow* parent, const FitRowInfo& info);
    ~FitItem() override;
    int GetType() const override { return 3; }
    // Selected while its fit is the main window's active fit.
    int GetState() const override;
    // The active fit's row takes up the fit's new time stamp and notes.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // Posts FitSelected for this fit to the main window; `newTab` opens it in a new tab.
    void selectFit(bool newTab = false);
    void OpenNewTab() { selectFit(true); }
    // Copies the fit, lists the ship's fits with the copy and opens the copy. Returns the copy.
    std::optional<int> copyBtnCB();
    // Asks (unless Shift alone or the middle button is held) and deletes the fit.
    void deleteBtnCB();
    // Deletes the fit, tells the main window and shows the browser's list again without it.
    void deleteFit();

    // FitRenamed on the main window: takes up the fit's new name.
    void OnFitRename(FitEvent& event);

    void DrawItem(wxDC& dc) override;
    void MouseLeftUp(wxMouseEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;

    int fitID;
    int shipID;
    std::string shipName;
    std::string shipTrait;  // without markup
    std::string fitName;    // as shown
    bool fitBooster = false;
    std::string timestamp;
    std::optional<std::string> notes;
    std::optional<int> graphicID;
    bool deleted = false;
    AXBaseButton* copyBtn = nullptr;
    AXBaseButton* deleteBtn = nullptr;
    ShipBrowser* shipBrowser = nullptr;

protected:
    Factors BackgroundFactors(int state) const override;

private:
    void updateTooltip();

    MainFrame* renameSource_ = nullptr;
    wxBitmap shipBmp_, shipBk_, shipBkFlipped_;
    wxFont fontBig_, fontNormal_, fontSmall_;
    static constexpr int padding = 4;
};

}  // namespace altrix::gui
