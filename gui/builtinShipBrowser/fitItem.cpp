/*
 * Draws one saved fit as a row and turns mouse, key and button input into actions on that fit. The
 * row changes little by itself: it calls the fit service, submits undoable commands to the main
 * window, or queues events that make the main window open a fit and the browser list its rows
 * again. A rename comes back through FIT_RENAMED, which sets the shown name. Button, click and
 * focus handlers first look at editorShown(), since an open name editor changes what they do. A
 * drag runs from MouseLeftDown through MouseMove to MouseLeftUp, or to a lost mouse capture.
 */
#include "gui/builtinShipBrowser/fitItem.h"

#include "config.h"
#include "gui/additionsPane.h"
#include "gui/bitmapLoader.h"
#include "gui/builtinShipBrowser/bitmapFrame.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/utils/draw.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

namespace altrix::gui {

namespace {

std::shared_ptr<spdlog::logger> fitItemLog() { return logging::get("gui.builtinShipBrowser.fitItem"); }

// Only a stored false turns the tooltips off; with no options, or a value that is not a boolean,
// they stay on.
bool tooltipsWanted() {
    auto options = service::Fit::getInstance().serviceFittingOptions();
    const auto value = options ? options->get("showShipBrowserTooltip") : nlohmann::json();
    return !value.is_boolean() || value.get<bool>();
}

}  // namespace

FitItem::FitItem(wxWindow* parent, const FitRowInfo& info)
    : SFBrowserItem(parent, wxID_ANY, wxDefaultPosition, wxSize(0, kHeight)),
      fitID(info.fitID),
      shipID(info.shipID),
      shipName(info.shipName),
      shipTrait(cleanTraitText(info.trait)),
      fitName(config::debug ? "(" + std::to_string(info.fitID) + ") " + info.fitName : info.fitName),
      fitBooster(info.booster),
      timestamp(info.timestamp),
      notes(info.notes),
      graphicID(info.graphicID),
      fontBig_(fonts::BIG, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD),
      fontNormal_(fonts::NORMAL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      fontSmall_(fonts::SMALL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL) {
    // The browser is expected two levels up, as the parent of the window that holds the rows.
    // Under any other window the cast gives null, so each use of shipBrowser has to check it.
    shipBrowser = parent ? dynamic_cast<ShipBrowser*>(parent->GetParent()) : nullptr;
    SetDraggable();

    // The render needs both a ship and a graphic; without them, or when the image fails to load,
    // the placeholder picture takes its place.
    if (shipID && graphicID) shipBmp_ = BitmapLoader::getBitmap(std::to_string(*graphicID), "renders");
    if (!shipBmp_.IsOk()) shipBmp_ = BitmapLoader::getBitmap("ship_no_image_big", "gui");
    shipBk_ = BitmapLoader::getBitmap("fshipbk_big", "gui");
    // Mirror(false) flips the image top to bottom; DrawItem uses this copy while the row is
    // highlighted.
    if (shipBk_.IsOk()) shipBkFlipped_ = wxBitmap(shipBk_.ConvertToImage().Mirror(false));

    renameBmp_ = BitmapLoader::getBitmap("fit_rename_small", "gui");
    acceptBmp_ = BitmapLoader::getBitmap("faccept_small", "gui");
    copyBtn = toolbar.AddButton(BitmapLoader::getBitmap("fit_add_small", "gui"), _("Copy").utf8_string(),
                                [this] { copyBtnCB(); });
    renameBtn = toolbar.AddButton(renameBmp_, _("Rename").utf8_string(), [this] { renameBtnCB(); });
    deleteBtn = toolbar.AddButton(BitmapLoader::getBitmap("fit_delete_small", "gui"), _("Delete").utf8_string(),
                                  [this] { deleteBtnCB(); });

    // A row built for the fit that must be named next opens its name editor.
    if (shipBrowser && shipBrowser->model().fitIDMustEditName == fitID) {
        // The mark is cleared at once, so a later row for the same fit does not open its editor as
        // well. The opening waits until the constructor has finished, and it checks editorShown()
        // because renameBtnCB on an open editor would submit a rename.
        shipBrowser->model().fitIDMustEditName = -1;
        CallAfter([this] {
            if (!editorShown()) renameBtnCB();
        });
    }

    updateTooltip();
    Bind(wxEVT_MIDDLE_UP, [this](wxMouseEvent&) { OpenNewTab(); });
    Bind(wxEVT_RIGHT_UP, &FitItem::OnContextMenu, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FitItem::OnMouseCaptureLost, this);
    // The window bound here is remembered, so that the destructor can unbind from this same one.
    renameSource_ = MainFrame::getInstanceIfAny();
    if (renameSource_) renameSource_->Bind(FIT_RENAMED, &FitItem::OnFitRename, this);
}

FitItem::~FitItem() {
    if (dragWindow) dragWindow->Show(false);
    // renameSource_ may point to a main window that is already gone. It is used only while it is
    // still the current main window; otherwise there is nothing left to unbind from.
    if (renameSource_ && MainFrame::getInstanceIfAny() == renameSource_)
        renameSource_->Unbind(FIT_RENAMED, &FitItem::OnFitRename, this);
}

void FitItem::OnFitRename(FitEvent& event) {
    // Skipping lets the other rows bound to the same event see it too; each one then compares the
    // fit ID with its own.
    event.Skip();
    if (event.fitID != fitID) return;
    if (auto fit = service::Fit::getInstance().getFit(fitID)) {
        fitName = fit->name;
        Refresh();
    }
}

void FitItem::updateTooltip() {
    if (shipTrait.empty() || !tooltipsWanted()) return;
    SetToolTip(wxString::FromUTF8(fitRowTooltip(shipName, notes, shipTrait)));
}

int FitItem::GetState() const {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const bool activeFit = frame && frame->getActiveFit() == fitID;
    if (highlighted && !activeFit) return SB_ITEM_HIGHLIGHTED;
    if (activeFit && highlighted) return SB_ITEM_SELECTED | SB_ITEM_HIGHLIGHTED;
    if (activeFit) return SB_ITEM_SELECTED;
    return SB_ITEM_NORMAL;
}

// States are compared as whole values, not bit by bit, so a row both selected and highlighted
// needs its own case: neither single-state test matches the combination.
SFBrowserItem::Factors FitItem::BackgroundFactors(int state) const {
    if (state == SB_ITEM_HIGHLIGHTED) return {0.2, 0.45, 0.3};
    if (state == (SB_ITEM_SELECTED | SB_ITEM_HIGHLIGHTED)) return {0.2, 0.4, 0.3};
    if (state == SB_ITEM_SELECTED) return {0.2, std::nullopt, 0.73};
    return {0.0, std::nullopt, 0.0};
}

void FitItem::Refresh(bool eraseBackground, const wxRect* rect) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    // Only the active fit's row reads its fit again. The deleted check keeps a row whose fit is
    // being removed from asking the service for it.
    if (frame && !deleted && frame->getActiveFit() == fitID) {
        if (auto fit = service::Fit::getInstance().getFit(fitID)) {
            timestamp = fit->modifiedCoalesce();
            notes = fit->notes;
            updateTooltip();
        }
    }
    SFBrowserItem::Refresh(eraseBackground, rect);
}

void FitItem::selectFit(bool newTab) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    // The event is queued rather than handled here, so the main window opens the fit later, from
    // the event loop. wxQueueEvent takes ownership of the new object.
    wxQueueEvent(frame, newTab ? new FitSelected(fitID, 2) : new FitSelected(fitID));
}

// With the name editor open, the Copy button only cancels the edit and copies nothing. None is
// also returned when the service makes no copy.
std::optional<int> FitItem::copyBtnCB() {
    if (editorShown()) {
        RestoreEditButton();
        return std::nullopt;
    }
    const auto copy = service::Fit::getInstance().copyFit(fitID);
    if (!copy) return std::nullopt;
    if (shipBrowser) {
        // Has to be set before the list is built again: the new row for the copy reads it in its
        // constructor and opens its name editor.
        shipBrowser->model().fitIDMustEditName = *copy;
        wxQueueEvent(shipBrowser, new Stage3Selected(shipID));
    }
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxQueueEvent(frame, new FitSelected(*copy));
    tellFitMade(*copy);
    return copy;
}

void FitItem::deleteBtnCB() {
    if (editorShown()) {
        RestoreEditButton();
        return;
    }
    // The button callback receives no event, so the modifier keys are read from the current
    // keyboard state.
    if (deleteAsksFirst(wxGetMouseState().GetModifiers())) {
        wxMessageDialog dialog(wxGetTopLevelParent(this), "Do you really want to delete this fit?",
                               "Confirm Delete", wxYES_NO | wxICON_QUESTION);
        if (dialog.ShowModal() != wxID_YES) return;
    }
    deleteFit();
}

void FitItem::deleteFit() {
    fitItemLog()->debug("Deleting ship fit.");
    if (deleted) return;
    // Set before the service call, so that a second call returns at once and Refresh leaves the
    // fit alone while it is being deleted.
    deleted = true;
    try {
        service::Fit::getInstance().deleteFit(fitID);
    } catch (...) {
        // Not deleted (the player has been told why): the fit stays listed and can be deleted again.
        deleted = false;
        throw;
    }
    // Without a browser the stage is 0, so the stage 5 branch below never reaches a null
    // shipBrowser.
    const int stage = shipBrowser ? shipBrowser->GetActiveStage() : 0;
    FitListPtr shown;
    if (stage == 5) {
        if (auto list = std::get_if<FitListPtr>(&shipBrowser->model().lastdata); list && *list) {
            // This shares the list object held in the model instead of copying it, so the erase
            // below also removes the entry from the model's list.
            shown = *list;
            auto it = std::find_if(shown->begin(), shown->end(),
                                   [this](const service::RecentFitEntry& entry) { return entry.fitID == fitID; });
            if (it != shown->end()) shown->erase(it);
        }
    }
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxQueueEvent(frame, new FitEvent(FitRemoved(fitID)));
    if (!shipBrowser) return;
    // The browser is asked for the stage it was showing: the shortened list, or an empty one if
    // the model held none; the last search run again; or else the ship's fits.
    if (stage == 5)
        wxQueueEvent(shipBrowser, new ImportSelected(shown ? shown : std::make_shared<FitList>()));
    else if (stage == 4)
        wxQueueEvent(shipBrowser, new SearchSelected(shipBrowser->model().lastSearch, true));
    else
        wxQueueEvent(shipBrowser, new Stage3Selected(shipID));
}

bool FitItem::editorShown() const { return tcFitName && tcFitName->IsShown(); }

void FitItem::renameBtnCB() {
    if (editorShown()) {
        // The text is read before RestoreEditButton closes the editor, and the rename is submitted
        // only after the row is back to normal.
        const std::string typed = tcFitName->GetValue().utf8_string();
        RestoreEditButton();
        renameFitTo(typed);
        return;
    }
    // Handlers are bound only when an editor is created, so showing an existing one again does not
    // bind them twice.
    if (!tcFitName) {
        tcFitName = newFitNameEditor(this, editorWidth);
        tcFitName->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { renameFit(); });
        tcFitName->Bind(wxEVT_KILL_FOCUS, &FitItem::editLostFocus, this);
        tcFitName->Bind(wxEVT_KEY_DOWN, &FitItem::editCheckEsc, this);
    }
    tcFitName->SetValue(wxString::FromUTF8(fitName));
    tcFitName->Show();
    renameBtn->SetBitmap(acceptBmp_);
    tcFitName->SetFocus();
    // With the whole name selected, typing replaces it.
    tcFitName->SelectAll();
    Refresh();
}

void FitItem::renameFit() {
    if (!tcFitName) return;
    const std::string typed = tcFitName->GetValue().utf8_string();
    RestoreEditButton();
    renameFitTo(typed);
}

// The shown name is not changed here; OnFitRename sets it when the main window reports the rename.
// A blank text submits no command and only tells the player that the old name stays.
void FitItem::renameFitTo(const std::string& typed) {
    const auto name = acceptedFitName(typed);
    if (!name) {
        tellInMainWindow(blankFitNameNote(true));
        return;
    }
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame) return;
    frame->command().Submit(std::make_unique<fitCommands::GuiRenameFitCommand>(fitID, *name));
}

void FitItem::closeEditor() { closeRowEditor(this, tcFitName); }

void FitItem::RestoreEditButton() {
    closeEditor();
    renameBtn->SetBitmap(renameBmp_);
    Refresh();
}

void FitItem::editLostFocus(wxFocusEvent& event) {
    event.Skip();
    // The editor loses the focus also while its own Enter or Escape closes it.
    CallAfter([this] {
        // By now the focus has settled. An editor that is already closed is left alone, one that
        // has the focus again stays open, and otherwise the edit is cancelled without renaming.
        if (editorShown() && wxWindow::FindFocus() != tcFitName) RestoreEditButton();
    });
}

void FitItem::editCheckEsc(wxKeyEvent& event) {
    // Escape is not skipped, so it goes no further than the editor; Escape with a modifier key is
    // passed on like any other key.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        RestoreEditButton();
        return;
    }
    event.Skip();
}

void FitItem::OnContextMenu(wxMouseEvent& event) {
    event.Skip();
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID active = frame ? frame->getActiveFit() : std::nullopt;
    // The menu appears only when there is an active fit that the service can still find, since two
    // of its entries act on that fit.
    if (!active || !service::Fit::getInstance().getFit(*active)) return;
    wxMenu menu;
    const int newTab = wxWindow::NewControlId(), project = wxWindow::NewControlId(), command = wxWindow::NewControlId();
    menu.Append(newTab, _("Open in new tab"));
    menu.Append(project, _("Project onto Active Fit"));
    menu.Append(command, _("Add Command Booster"));
    // Closing the menu without a choice returns an ID that matches none of the three, so nothing
    // happens.
    const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(wxGetMousePosition()));
    if (chosen == newTab) OpenNewTab();
    else if (chosen == project) OnProjectToFit();
    else if (chosen == command) OnAddCommandFit();
}

void FitItem::OnProjectToFit() {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID active = frame ? frame->getActiveFit() : std::nullopt;
    if (!active || !service::Fit::getInstance().getFit(fitID)) return;
    // The pane is switched only if the command succeeded and the pane exists; a failed command
    // leaves the player where they were.
    if (frame->command().Submit(std::make_unique<fitCommands::GuiAddProjectedFitsCommand>(*active, std::vector<int>{fitID}, 1)) &&
        frame->additionsPane)
        frame->additionsPane->select("Projected");
}

void FitItem::OnAddCommandFit() {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    const FitID active = frame ? frame->getActiveFit() : std::nullopt;
    if (!active) return;
    if (frame->command().Submit(std::make_unique<fitCommands::GuiAddCommandFitsCommand>(*active, std::vector<int>{fitID})) &&
        frame->additionsPane)
        frame->additionsPane->select("Command");
}

// A press alone starts no drag; it only lets MouseMove begin counting movements.
void FitItem::MouseLeftDown(wxMouseEvent&) { dragging = true; }

void FitItem::startDrag(const wxPoint& screen) {
    if (!dragImage_.IsOk()) {
        const int height = std::max(1, GetClientSize().GetHeight());
        wxBitmap image(dragImageWidth(toolbar.GetPosition().x), height);
        {
            // The inner block ends the drawing context's life before the bitmap is stored, because
            // a bitmap should not be used elsewhere while it is still selected into a memory
            // context.
            wxMemoryDC dc(image);
            dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
            dc.Clear();
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(0, 0, image.GetWidth(), image.GetHeight());
            DrawItem(dc);
        }
        dragImage_ = image;
    }
    // With the mouse captured, movements and the release reach this row even when the pointer is
    // over another window.
    if (!HasCapture()) CaptureMouse();
    dragWindow = new AXBitmapFrame(this, screen, dragImage_);
    dragWindow->Show(true);
    dragged = true;
}

void FitItem::MouseMove(wxMouseEvent& event) {
    if (!dragging) return;
    const wxPoint screen = ClientToScreen(event.GetPosition());
    if (!dragged && dragMotion.motion()) startDrag(screen);
    // The offset of 3 pixels keeps the picture's corner below and right of the pointer, so the
    // picture does not cover the spot being pointed at.
    if (dragged && dragWindow) dragWindow->Move(screen + wxPoint(3, 3));
}

void FitItem::endDrag() {
    dragging = false;
    dragged = false;
    if (HasCapture()) ReleaseMouse();
    if (dragWindow) dragWindow->Show(false);
    // The pointer is dropped because the picture window fades out by itself; the next drag creates
    // a new one.
    dragWindow = nullptr;
}

void FitItem::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    if (dragging && dragged) endDrag();
}

void FitItem::MouseLeftUp(wxMouseEvent& event) {
    if (dragging && dragged) {
        // The drag ends first, so the capture is released before the window under the pointer is
        // looked up and given the fit.
        endDrag();
        // The fit goes to the first window up from the one under the pointer that takes fit
        // drops (in any of the program's windows); the browser's own windows take none.
        wxPoint pointer;
        handFitDrop(wxFindWindowAtPointer(pointer), fitID);
        event.Skip();
        return;
    }
    dragging = false;
    // A plain click on the row while a name is being edited cancels the edit instead of opening
    // the fit.
    if (editorShown()) {
        RestoreEditButton();
        return;
    }
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (frame && frame->getActiveFit() != fitID) selectFit();
}

void FitItem::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) selectFit();
    event.Skip();
}

void FitItem::DrawItem(wxDC& dc) {
    const wxSize size = GetClientSize();
    const int W = size.GetWidth(), H = size.GetHeight();
    dc.SetTextForeground(toWx(GetSuitable(toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)), 1)));

    const wxSize bk = shipBk_.IsOk() ? shipBk_.GetSize() : wxSize(0, 0);
    const wxSize img = shipBmp_.IsOk() ? shipBmp_.GetSize() : wxSize(0, 0);
    const int toolbarX = W - toolbar.GetWidth() - padding;
    const int toolbarY = (H - toolbar.GetHeight()) / 2;
    const int bkX = padding + (H - bk.GetWidth()) / 2, bkY = (H - bk.GetHeight()) / 2;
    const int imgX = padding + (H - img.GetWidth()) / 2, imgY = (H - img.GetHeight()) / 2;
    const int textStart = bkX + bk.GetWidth() + padding;
    const int nameY = (H - img.GetHeight()) / 2;
    dc.SetFont(fontBig_);
    // The date sits directly under the name, so the name's height is measured with the big font
    // selected.
    const int dateY = nameY + dc.GetTextExtent(wxString::FromUTF8(fitName)).GetHeight();
    dc.SetFont(fontSmall_);
    const wxString hover = wxString::FromUTF8(toolbar.hoverLabel);
    const wxSize hoverSize = hover.empty() ? wxSize(0, 0) : dc.GetTextExtent(hover);
    const int hoverX = toolbarX - padding - hoverSize.GetWidth(), hoverY = (H - hoverSize.GetHeight()) / 2;
    // startDrag takes the width of the drag picture from this position, so it follows the layout
    // of the latest drawing.
    toolbar.SetPosition({toolbarX, toolbarY});
    // With a row 400 wide, a toolbar of 60, a 32-pixel background in a 40-pixel row and a 50-pixel
    // hover label, toolbarX is 336 and textStart 44. That leaves 336 - 44 - 8 - 50 = 234, so the
    // text ends at 278, 4 pixels before the label at 282.
    const int maxWidth = toolbarX - textStart - 2 * padding - hoverSize.GetWidth();

    const bool hot = GetState() & SB_ITEM_HIGHLIGHTED;
    if (shipBk_.IsOk()) dc.DrawBitmap(hot ? shipBkFlipped_ : shipBk_, bkX, bkY, true);
    if (shipBmp_.IsOk()) dc.DrawBitmap(shipBmp_, imgX, imgY, true);
    dc.SetFont(fontNormal_);
    dc.DrawText(GetPartialText(dc, wxString::FromUTF8(formatFitDate(timestamp)), maxWidth), textStart, dateY);
    if (!hover.empty()) {
        dc.SetFont(fontSmall_);
        dc.DrawText(hover, hoverX, hoverY);
    }
    dc.SetFont(fontBig_);
    dc.DrawText(GetPartialText(dc, wxString::FromUTF8(fitName), maxWidth), textStart, nameY);
    if (editorShown()) {
        // Centred, its right edge a margin left of the toolbar, starting no further left than
        // the text.
        const int right = toolbarX - padding;
        // With toolbarX 336 and textStart 44, the editor runs from 182 to 332. With toolbarX 150
        // it would start at -4, so it starts at 44 and shrinks to 102 pixels.
        const int left = std::max(textStart, right - editorWidth);
        const int editHeight = tcFitName->GetSize().GetHeight();
        tcFitName->SetSize(left, (H - editHeight) / 2, std::max(1, right - left), -1);
    }
}

}  // namespace altrix::gui
