#pragma once
// The row of one saved fit: the ship's render, the fit's name and the time of its last
// change, with Copy, Rename and Delete buttons. The active fit's row stands out; a click opens
// the fit, a middle click opens it in a new tab, a right click offers to project it onto the
// active fit or add it as a command fit. Dragged onto another window, the row hands the fit
// to the first window up from the one under the pointer that takes fit drops.

#include "gui/builtinShipBrowser/fitRowLogic.h"
#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/font.h>

class wxTextCtrl;

#include <optional>
#include <string>

namespace altrix::gui {

class AXBitmapFrame;
class FitEvent;
class MainFrame;
class ShipBrowser;

class FitItem : public SFBrowserItem {
public:
    FitItem(wxWindow* parent, const FitRowInfo& info);
    ~FitItem() override;
    static constexpr int kHeight = 40;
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
    // Asks (unless Shift alone is held) and deletes the fit; with the name editor open it only
    // closes the editor.
    void deleteBtnCB();
    // The Rename button: opens the name editor, or renames the fit when it is open.
    void renameBtnCB();
    // Renames the fit to the editor's text through the undoable command; an empty or blank
    // text renames nothing and the editor shows the name again.
    void renameFit();
    // Closes the name editor (the rename is cancelled) and gives the button its image back.
    void RestoreEditButton();
    bool editorShown() const;
    // The right-click menu's entries.
    void OnProjectToFit();
    void OnAddCommandFit();
    // Deletes the fit, tells the main window and shows the browser's list again without it.
    void deleteFit();

    // FitRenamed on the main window: takes up the fit's new name.
    void OnFitRename(FitEvent& event);

    void DrawItem(wxDC& dc) override;
    void MouseLeftUp(wxMouseEvent& event) override;
    void MouseLeftDown(wxMouseEvent& event) override;
    void MouseMove(wxMouseEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);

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
    AXBaseButton* renameBtn = nullptr;
    AXBaseButton* deleteBtn = nullptr;
    // The name editor; it exists only while it is open.
    wxTextCtrl* tcFitName = nullptr;
    // Drag state: pressed on the row body, and a drag under way with its picture window.
    bool dragging = false;
    bool dragged = false;
    DragCountdown dragMotion;
    AXBitmapFrame* dragWindow = nullptr;
    ShipBrowser* shipBrowser = nullptr;

protected:
    Factors BackgroundFactors(int state) const override;

private:
    void updateTooltip();
    void OnContextMenu(wxMouseEvent& event);
    // Ends a drag without a drop: the picture fades out and the mouse is let go.
    void endDrag();
    void startDrag(const wxPoint& screen);
    void editLostFocus(wxFocusEvent& event);
    void editCheckEsc(wxKeyEvent& event);
    void closeEditor();
    void renameFitTo(const std::string& typed);
    static constexpr int editorWidth = 150;
    wxBitmap dragImage_, renameBmp_, acceptBmp_;

    MainFrame* renameSource_ = nullptr;
    wxBitmap shipBmp_, shipBk_, shipBkFlipped_;
    wxFont fontBig_, fontNormal_, fontSmall_;
    static constexpr int padding = 4;
};

}  // namespace altrix::gui
