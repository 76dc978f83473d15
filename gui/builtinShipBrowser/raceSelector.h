#pragma once
// The bar of race icons under the ship list: while the ships of a group are listed, one icon
// per race present; a click switches that race in the browser's race filter and lists the
// group again.

#include "gui/builtinShipBrowser/shipBrowserModel.h"

#include <wx/bitmap.h>
#include <wx/window.h>

#include <optional>
#include <vector>

namespace altrix::gui {

class ShipBrowser;

class RaceSelector : public wxWindow {
public:
    explicit RaceSelector(ShipBrowser* parent);

    void RebuildRaces(const std::vector<Race>& races);
    // The index of the icon strictly containing the point, if any.
    std::optional<std::size_t> HitTest(const wxPoint& point) const;
    // Switches the icon's race and, at stage 2, lists the group again.
    void clickIcon(std::size_t index);

    std::vector<wxBitmap> raceBmps;
    std::vector<Race> raceNames;
    std::optional<std::size_t> hoveredItem;
    wxPoint barPosition;

    static constexpr int spacing = 4;

private:
    void CalcButtonsBarPos();
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnResize(wxSizeEvent& event);

    ShipBrowser* shipBrowser_;
};

}  // namespace altrix::gui
