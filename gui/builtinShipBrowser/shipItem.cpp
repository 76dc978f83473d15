/*
 * Draws one ship row of the browser and handles its mouse, keyboard and context menu input. A
 * click or key goes to selectShip(), which opens the ship's fits or, if it has none, starts the
 * name editor for a new fit. The toolbar button opens the same editor and, pressed again, creates
 * the fit. Whether the editor is shown decides what a click, the button and DrawItem() do. Results
 * leave the row as events queued to the browser and the main frame.
 */
#include "gui/builtinShipBrowser/shipItem.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitRowLogic.h"
#include "gui/contextMenu.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/shipBrowser.h"
#include "gui/utils/draw.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <wx/dc.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <memory>

namespace altrix::gui {

namespace {

std::shared_ptr<spdlog::logger> shipItemLog() { return logging::get("gui.builtinShipBrowser.shipItem"); }

// Only a stored false turns the tooltips off; missing options or a value that is not a boolean
// count as true.
bool tooltipsWanted() {
    auto options = service::Fit::getInstance().serviceFittingOptions();
    const auto value = options ? options->get("showShipBrowserTooltip") : nlohmann::json();
    return !value.is_boolean() || value.get<bool>();
}

}  // namespace

// The traits are cleaned once here and kept that way. Pictures are loaded here too, so that
// painting only has to place them.
ShipItem::ShipItem(wxWindow* parent, const ShipRowInfo& info)
    : SFBrowserItem(parent, wxID_ANY, wxDefaultPosition, wxSize(0, kHeight)),
      shipID(info.shipID),
      shipName(info.name),
      shipTrait(cleanTraitText(info.trait)),
      shipFits(info.fits),
      shipRace(info.race),
      graphicID(info.graphicID),
      fontBig_(fonts::BIG, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD),
      fontNormal_(fonts::NORMAL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL),
      fontSmall_(fonts::SMALL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL) {
    // The browser is expected two levels up, as the parent of the row's own parent. Elsewhere the
    // cast gives null, which is why the pointer is tested before events are queued to it.
    shipBrowser = parent ? dynamic_cast<ShipBrowser*>(parent->GetParent()) : nullptr;

    if (graphicID) shipBmp_ = BitmapLoader::getBitmap(std::to_string(*graphicID), "renders");
    // Used both when the ship has no graphic and when its render could not be loaded.
    if (!shipBmp_.IsOk()) shipBmp_ = BitmapLoader::getBitmap("ship_no_image_big", "gui");
    shipBk_ = BitmapLoader::getBitmap("fshipbk_big", "gui");
    // Mirror(false) flips the picture top to bottom; DrawItem() uses this version for the
    // highlighted row.
    if (shipBk_.IsOk()) shipBkFlipped_ = wxBitmap(shipBk_.ConvertToImage().Mirror(false));
    if (shipRace) raceBmp_ = BitmapLoader::getBitmap("race_" + *shipRace + "_small", "gui");
    // Covers ships without race as well as races whose icon could not be loaded.
    if (!raceBmp_.IsOk()) raceBmp_ = BitmapLoader::getBitmap("fit_delete_small", "gui");
    if (raceBmp_.IsOk()) raceDropShadow_ = CreateDropShadowBitmap(raceBmp_, 0.2);
    newBmp_ = BitmapLoader::getBitmap("fit_add_small", "gui");
    acceptBmp_ = BitmapLoader::getBitmap("faccept_small", "gui");

    // The button is kept because its picture changes to the accept icon while the editor is open.
    newBtn = toolbar.AddButton(newBmp_, "New", [this] { newBtnCB(); });

    // The setting is read when the row is built, so a change shows only in rows made afterwards.
    if (!shipTrait.empty() && tooltipsWanted()) SetToolTip(wxString::FromUTF8(shipTrait));
    Bind(wxEVT_CONTEXT_MENU, &ShipItem::OnShowPopup, this);
}

// The pointer is null until the editor is first opened, so it is tested before IsShown().
bool ShipItem::editorShown() const { return tcFitName && tcFitName->IsShown(); }

// Creates the control and its bindings only if there is none, as binding again on each opening
// would run the handlers several times. The text is reset each time, for example to "Rifter fit",
// and selected so that typing replaces it. DrawItem() gives the control its place.
void ShipItem::openEditor() {
    if (!tcFitName) {
        tcFitName = newFitNameEditor(this, 120);
        tcFitName->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { createNewFit(); });
        tcFitName->Bind(wxEVT_KILL_FOCUS, &ShipItem::editLostFocus, this);
        tcFitName->Bind(wxEVT_KEY_DOWN, &ShipItem::editCheckEsc, this);
    }
    tcFitName->SetValue(wxString::Format("%s fit", wxString::FromUTF8(shipName)));
    tcFitName->Show();
    tcFitName->SetFocus();
    tcFitName->SelectAll();
}

void ShipItem::closeEditor() { closeRowEditor(this, tcFitName); }

// The way out without creating a fit, shared by Esc, loss of focus and a click on the row.
void ShipItem::restoreNewButton() {
    closeEditor();
    newBtn->SetBitmap(newBmp_);
    Refresh();
}

// A click while the editor is open only cancels the editing.
void ShipItem::selectShip() {
    if (editorShown()) {
        restoreNewButton();
        return;
    }
    if (shipFits > 0) {
        // Queued, not handled at once: showing another stage removes the rows, and this handler
        // should return before its own row goes.
        if (shipBrowser) wxQueueEvent(shipBrowser, new Stage3Selected(shipID, true));
    } else {
        newBtnCB();
    }
}

// Works in two presses: the first opens the editor and returns nothing, the second creates the fit
// and returns its identifier if that succeeded.
std::optional<int> ShipItem::newBtnCB() {
    if (editorShown()) return createNewFit();
    openEditor();
    newBtn->SetBitmap(acceptBmp_);
    Refresh();
    return std::nullopt;
}

// Also run by Enter in the editor. Returns nothing if the name is refused or the service rejects
// the fit with invalid_argument; in both cases no event is sent.
std::optional<int> ShipItem::createNewFit() {
    // The text is read before closeEditor() takes the editor away. Without an editor the default
    // name is used.
    const auto name = acceptedFitName(tcFitName ? tcFitName->GetValue().utf8_string() : shipName + " fit");
    closeEditor();
    if (!name) {
        tellInMainWindow(blankFitNameNote(false));
        return std::nullopt;
    }
    int fitID = 0;
    try {
        fitID = service::Fit::getInstance().newFit(shipID, *name);
    } catch (const std::invalid_argument& e) {
        shipItemLog()->error("Could not create a fit on {}: {}", shipID, e.what());
        return std::nullopt;
    }
    if (shipBrowser) wxQueueEvent(shipBrowser, new Stage3Selected(shipID, false));
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxQueueEvent(frame, new FitSelected(fitID));
    tellFitMade(fitID);
    return fitID;
}

// Skip() passes the event on, because the native text control needs it for its own focus handling.
void ShipItem::editLostFocus(wxFocusEvent& event) {
    restoreNewButton();
    event.Skip();
}

// Plain Esc is consumed here. Other keys must be skipped, or the text control would never receive
// the typed characters.
void ShipItem::editCheckEsc(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        restoreNewButton();
        return;
    }
    event.Skip();
}

void ShipItem::MouseLeftUp(wxMouseEvent&) { selectShip(); }

// Space and Return act like a click on the row.
void ShipItem::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) selectShip();
    event.Skip();
}

// If the market service throws for this ship, no menu appears.
void ShipItem::OnShowPopup(wxContextMenuEvent& event) {
    ShipItemPtr baseItem;
    try {
        baseItem = service::Market::getInstance().getItem(shipID);
    } catch (const std::exception&) {
        return;
    }
    // The event carries screen coordinates, while PopupMenu() expects those of the window.
    const wxPoint pos = ScreenToClient(event.GetPosition());
    // PopupMenu() does not take ownership, so the unique_ptr deletes the menu once it has closed.
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, MenuObject(baseItem), {MenuObject(baseItem)},
                                                      {ContextPair("baseShip", _("Ship Basic").utf8_string())}));
    if (menu) PopupMenu(menu.get(), pos);
}

// Positions are worked out first, then everything is drawn. Ship picture, race icon and texts run
// from the left edge, toolbar and hover label from the right, and the ship name gets the space
// between them.
void ShipItem::DrawItem(wxDC& dc) {
    const wxSize size = GetClientSize();
    const int W = size.GetWidth(), H = size.GetHeight();
    dc.SetTextForeground(toWx(GetSuitable(toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)), 1)));

    const wxSize bk = shipBk_.IsOk() ? shipBk_.GetSize() : wxSize(0, 0);
    const wxSize img = shipBmp_.IsOk() ? shipBmp_.GetSize() : wxSize(0, 0);
    const wxSize race = raceBmp_.IsOk() ? raceBmp_.GetSize() : wxSize(0, 0);
    const int toolbarX = W - toolbar.GetWidth() - padding;
    const int toolbarY = (H - toolbar.GetHeight()) / 2;
    // Background and ship picture are each centred in a square as wide as the row is high. With H
    // = 60 and a picture 48 wide, it starts 6 pixels after the padding.
    const int bkX = padding + (H - bk.GetWidth()) / 2, bkY = (H - bk.GetHeight()) / 2;
    const int imgX = padding + (H - img.GetWidth()) / 2, imgY = (H - img.GetHeight()) / 2;
    const int raceX = bkX + bk.GetWidth() + padding, raceY = (H - race.GetHeight()) / 2;
    const int textStart = raceX + race.GetWidth() + padding;
    const int nameY = (H - img.GetHeight()) / 2;
    // Text extents depend on the font set at that moment, so each font is selected before its text
    // is measured.
    dc.SetFont(fontBig_);
    const int countY = nameY + dc.GetTextExtent(wxString::FromUTF8(shipName)).GetHeight();
    dc.SetFont(fontSmall_);
    const wxString hover = wxString::FromUTF8(toolbar.hoverLabel);
    const wxSize hoverSize = hover.empty() ? wxSize(0, 0) : dc.GetTextExtent(hover);
    const int hoverX = toolbarX - padding - hoverSize.GetWidth(), hoverY = (H - hoverSize.GetHeight()) / 2;
    toolbar.SetPosition({toolbarX, toolbarY});

    const bool hot = GetState() & SB_ITEM_HIGHLIGHTED;
    if (shipBk_.IsOk()) dc.DrawBitmap(hot ? shipBkFlipped_ : shipBk_, bkX, bkY, true);
    if (shipBmp_.IsOk()) dc.DrawBitmap(shipBmp_, imgX, imgY, true);
    // Drawn one pixel down and to the right, before the icon, so that only the shadow's edge
    // shows.
    if (raceDropShadow_.IsOk()) dc.DrawBitmap(raceDropShadow_, raceX + 1, raceY + 1, true);
    if (raceBmp_.IsOk()) dc.DrawBitmap(raceBmp_, raceX, raceY, true);

    dc.SetFont(fontNormal_);
    dc.DrawText(wxString::FromUTF8(fitCountText(shipFits)), textStart, countY);
    if (!hover.empty()) {
        dc.SetFont(fontSmall_);
        dc.DrawText(hover, hoverX, hoverY);
    }
    dc.SetFont(fontBig_);
    // With toolbarX 400, textStart 120, padding 4 and a hover label 32 wide, 240 pixels remain for
    // the name. GetPartialText() measures with the current font, so the big one is set first.
    const int maxWidth = toolbarX - textStart - 2 * padding - hoverSize.GetWidth();
    dc.DrawText(GetPartialText(dc, wxString::FromUTF8(shipName), maxWidth), textStart, nameY);

    if (editorShown()) {
        const wxSize editSize = tcFitName->GetSize();
        const int editY = (H - editSize.GetHeight()) / 2;
        int editX = toolbarX - editWidth - padding;
        int width = editWidth;
        // In a narrow row the editor gives up width on the left and keeps its right edge. With
        // toolbarX 200, padding 4, editWidth 150 and textStart 80, editX is 46; it moves to 80 and
        // the width drops to 116, so both versions end at 196.
        if (editX < textStart) {
            width = editWidth - (textStart - editX);
            editX = textStart;
        }
        // The width is kept at 1 or more even if no room is left, and -1 leaves the height to
        // wxWidgets.
        tcFitName->SetSize(editX, editY, std::max(1, width), -1);
    }
}

}  // namespace altrix::gui
