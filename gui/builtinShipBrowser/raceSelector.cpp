/*
 * Shows a centred row of race icons and lets a click switch a race in the browser's filter.
 * RebuildRaces loads the icons and must run again when the set of races changes; CalcButtonsBarPos
 * then derives the bar's position from them and from the window size. Mouse handlers turn a point
 * into an icon index through HitTest. Whether a race is on is not stored here: OnPaint asks the
 * browser for it each time.
 */
#include "gui/builtinShipBrowser/raceSelector.h"

#include "gui/bitmapLoader.h"
#include "gui/shipBrowser.h"
#include "gui/utils/draw.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

namespace altrix::gui {

RaceSelector::RaceSelector(ShipBrowser* parent) : shipBrowser_(parent) {
    // The buffered DC in OnPaint needs this style, so it is set before Create makes the actual
    // window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 24));
    SetMinSize(wxSize(-1, 24));
    Bind(wxEVT_PAINT, &RaceSelector::OnPaint, this);
    // Swallows the erase event: OnPaint covers the whole area, and a separate erase would flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_MOTION, &RaceSelector::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &RaceSelector::OnLeave, this);
    Bind(wxEVT_LEFT_UP, &RaceSelector::OnLeftUp, this);
    Bind(wxEVT_SIZE, &RaceSelector::OnResize, this);
    // Comes last because it measures and refreshes the window, which must exist by then.
    RebuildRaces(RACE_ORDER);
}

void RaceSelector::RebuildRaces(const std::vector<Race>& races) {
    raceBmps.clear();
    for (const Race& race : races)
        if (race) raceBmps.push_back(BitmapLoader::getBitmap("race_" + *race + "_small", "gui"));
    raceNames = races;
    // The index referred to the old icons; the next mouse motion finds the new one.
    hoveredItem.reset();
    CalcButtonsBarPos();
    Refresh();
}

void RaceSelector::CalcButtonsBarPos() {
    int width = 0, height = 0;
    for (const auto& bmp : raceBmps) {
        const wxSize size = bmp.IsOk() ? bmp.GetSize() : wxSize(0, 0);
        // The gap is added after the last icon too. Three icons of 16 by 16 give a width of 60, so
        // a client area of 200 by 24 puts the bar at x = 70, y = 4.
        width += size.GetWidth() + spacing;
        height = std::max(height, size.GetHeight());
    }
    const wxSize client = GetClientSize();
    barPosition = {(client.GetWidth() - width) / 2, (client.GetHeight() - height) / 2};
}

std::optional<std::size_t> RaceSelector::HitTest(const wxPoint& point) const {
    int x = barPosition.x;
    for (std::size_t i = 0; i < raceBmps.size(); ++i) {
        const wxSize size = raceBmps[i].IsOk() ? raceBmps[i].GetSize() : wxSize(0, 0);
        // Both edges are excluded: an icon 16 wide at x = 70 is hit from 71 to 85. Points in the
        // gaps hit nothing, and neither does a bitmap that failed to load, as its size is 0.
        if (x < point.x && point.x < x + size.GetWidth() && barPosition.y < point.y &&
            point.y < barPosition.y + size.GetHeight())
            return i;
        x += size.GetWidth() + spacing;
    }
    return std::nullopt;
}

void RaceSelector::clickIcon(std::size_t index) {
    if (index >= raceNames.size() || !raceNames[index]) return;
    // This only schedules a repaint; the painting happens after this handler, when the filter has
    // already been switched.
    Refresh();
    shipBrowser_->ToggleRacesFilter(*raceNames[index]);
    // Posts the same stage data again, so the group on show is listed under the new filter. At
    // other stages only the filter changes.
    if (shipBrowser_->GetActiveStage() == 2) shipBrowser_->postStage({2, shipBrowser_->GetStageData(2), false});
}

void RaceSelector::OnResize(wxSizeEvent& event) {
    CalcButtonsBarPos();
    Refresh();
    event.Skip();
}

void RaceSelector::OnMotion(wxMouseEvent& event) {
    const auto hit = HitTest(event.GetPosition());
    // Repaints and changes the cursor only when the pointer moves onto another icon or off one,
    // not on each motion event.
    if (hit != hoveredItem) {
        hoveredItem = hit;
        Refresh();
        SetCursor(wxCursor(hit ? wxCURSOR_HAND : wxCURSOR_ARROW));
    }
    event.Skip();
}

void RaceSelector::OnLeave(wxMouseEvent& event) {
    // No motion event arrives once the pointer is outside, so the hover mark must be cleared here.
    if (hoveredItem) {
        hoveredItem.reset();
        SetCursor(wxCursor(wxCURSOR_ARROW));
        Refresh();
    }
    event.Skip();
}

void RaceSelector::OnLeftUp(wxMouseEvent& event) {
    if (auto hit = HitTest(event.GetPosition())) clickIcon(*hit);
    event.Skip();
}

void RaceSelector::OnPaint(wxPaintEvent&) {
    // Created before the size check because a paint handler must create its paint DC even if it
    // draws nothing.
    wxAutoBufferedPaintDC dc(this);
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    const wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    const wxBitmap background = RenderGradientBar(window, size.GetWidth(), size.GetHeight(), 0.1, 0.1, 0.2, 2);
    if (background.IsOk()) dc.DrawBitmap(background, 0, 0);
    int x = barPosition.x;
    for (std::size_t i = 0; i < raceBmps.size(); ++i) {
        const wxBitmap& bmp = raceBmps[i];
        if (!bmp.IsOk()) continue;
        const wxBitmap shadow = CreateDropShadowBitmap(bmp, 0.2);
        dc.DrawBitmap(shadow, x + 1, 4 + 1, true);
        const Race& race = i < raceNames.size() ? raceNames[i] : Race();
        // A race that is on is drawn at full strength, hovered or not; one that is off has alpha
        // 0.4, raised to 0.7 under the pointer.
        const bool on = race && shipBrowser_->GetRaceFilterState(*race);
        if (on) {
            dc.DrawBitmap(bmp, x, 4, true);
        } else {
            const double alpha = hoveredItem == i ? 0.7 : 0.4;
            dc.DrawBitmap(wxBitmap(AdjustChannels(bmp.ConvertToImage(), 1, 1, 1, alpha)), x, 4, true);
        }
        x += bmp.GetWidth() + spacing;
    }
    if (!raceBmps.empty()) {
        dc.SetPen(wxPen(toWx(GetSuitable(toRgba(window), 0.2))));
        dc.DrawLine(0, 0, size.GetWidth(), 0);
    }
}

}  // namespace altrix::gui
