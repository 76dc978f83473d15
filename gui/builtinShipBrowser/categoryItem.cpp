/*
 * Draws a clickable row with an icon and a group name, and reports its choice to the ship browser.
 * Mouse and keyboard both end in selectCategory, which queues a Stage2Selected event carrying the
 * category's number.
 */
#include "gui/builtinShipBrowser/categoryItem.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/shipBrowser.h"
#include "gui/utils/draw.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace altrix::gui {

CategoryItem::CategoryItem(wxWindow* parent, int id, std::string groupName)
    : SFBrowserItem(parent, wxID_ANY, wxDefaultPosition, wxSize(0, kHeight)),
      categoryID(id),
      name(std::move(groupName)),
      font_(fonts::BIG, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL) {
    // The browser is expected two levels up, as the parent of the row's parent. Under any other
    // window the pointer is null and choosing the row does nothing.
    shipBrowser = parent ? dynamic_cast<ShipBrowser*>(parent->GetParent()) : nullptr;
    shipBmp_ = BitmapLoader::getBitmap("ship_small", "gui");
    if (shipBmp_.IsOk()) dropShadow_ = CreateDropShadowBitmap(shipBmp_, 0.2);
}

void CategoryItem::selectCategory() {
    // Queued rather than sent directly, so the browser reacts only after the row's own mouse or
    // key handler has returned.
    if (shipBrowser) wxQueueEvent(shipBrowser, new Stage2Selected(categoryID));
}

void CategoryItem::MouseLeftUp(wxMouseEvent&) { selectCategory(); }

void CategoryItem::OnKeyUp(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SPACE || event.GetKeyCode() == WXK_RETURN) selectCategory();
    event.Skip();
}

void CategoryItem::DrawItem(wxDC& dc) {
    const wxSize size = GetClientSize();
    // Without an icon, 16 x 16 is still reserved, so the name starts at x = 4 + 16 + 4 = 24 as it
    // does beside an icon of that size.
    const wxSize icon = shipBmp_.IsOk() ? shipBmp_.GetSize() : wxSize(16, 16);
    const int shipX = padding;
    const int shipY = (size.GetHeight() - icon.GetHeight()) / 2;
    dc.SetFont(font_);
    const wxSize text = dc.GetTextExtent(wxString::FromUTF8(name));
    const int textX = shipX + icon.GetWidth() + padding;
    const int textY = (size.GetHeight() - text.GetHeight()) / 2;
    // The text colour is derived from the system window colour, so it follows light and dark
    // themes.
    dc.SetTextForeground(toWx(GetSuitable(toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)), 1)));
    // The shadow is drawn first, one pixel right and down, so that the icon covers all but its
    // edge.
    if (dropShadow_.IsOk()) dc.DrawBitmap(dropShadow_, shipX + 1, shipY + 1, true);
    if (shipBmp_.IsOk()) dc.DrawBitmap(shipBmp_, shipX, shipY, true);
    dc.DrawText(wxString::FromUTF8(name), textX, textY);
}

}  // namespace altrix::gui
