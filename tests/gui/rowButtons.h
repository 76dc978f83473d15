#pragma once
// Where a toolbar button of a ship browser row is on the screen, for the real pointer to click.

#include "gui/builtinShipBrowser/sfBrowserItem.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/waits.h"

#include <wx/gdicmn.h>

#include <optional>

namespace altrix::test {

// Where a player clicks one of a row's buttons: its middle on the screen, as the row lays its
// toolbar out when it draws itself; none when it never draws it or the button is not shown.
inline std::optional<wxPoint> rowButtonOnScreen(gui::SFBrowserItem* row, const gui::AXBaseButton* wanted) {
    if (!pumpUntil([&] { return row->toolbar.GetPosition().x > 0; }, kWaitLimit)) return std::nullopt;
    const wxPoint at = row->toolbar.GetPosition();
    int x = at.x;
    for (const auto& button : row->toolbar.buttons()) {
        if (!button->IsVisible()) continue;
        const wxSize size = button->GetSize();
        if (button.get() == wanted) return row->ClientToScreen(wxPoint(x + size.GetWidth() / 2, at.y + size.GetHeight() / 2));
        x += size.GetWidth() + gui::AXToolbar::padding;
    }
    return std::nullopt;
}

}  // namespace altrix::test
