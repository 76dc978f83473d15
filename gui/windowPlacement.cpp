#include "gui/windowPlacement.h"

#include <wx/time.h>
#include <wx/toplevel.h>

#include <cstdlib>
#include <memory>

namespace altrix::gui {
namespace {

// How long after showing the window manager's placing is taken back.
constexpr long long kPlacingMs = 2000;

struct FirstPlace {
    wxPoint position;
    wxSize client;
    long long shownAt = 0;
    bool sized = false;
};

}  // namespace

void keepFirstPlace(wxTopLevelWindow* window, bool centred) {
    if (!window || window->IsMaximized()) return;
    auto place = std::make_shared<FirstPlace>();
    place->position = window->GetPosition();
    place->client = window->GetClientSize();
    window->Bind(wxEVT_SHOW, [window, place](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && place->shownAt == 0) place->shownAt = wxGetLocalTimeMillis().GetValue();
    });
    auto hold = [window, place, centred](wxEvent& event) {
        event.Skip();
        if (place->shownAt == 0) return;  // not placed by anyone yet
        if (window->IsMaximized() || wxGetLocalTimeMillis().GetValue() - place->shownAt > kPlacingMs) return;
        if (event.GetEventType() == wxEVT_MOVE) {
            wxWindow* parent = window->GetParent();
            if (centred && parent) {
                const wxRect outer = window->GetScreenRect(), over = parent->GetScreenRect();
                const wxPoint off = (over.GetPosition() + over.GetSize() / 2) - (outer.GetPosition() + outer.GetSize() / 2);
                if (std::abs(off.x) > 2 || std::abs(off.y) > 2) window->CallAfter([window] { window->CentreOnParent(); });
            } else if (window->GetPosition() != place->position) {
                window->CallAfter([window, place] { window->Move(place->position); });
            }
        }
        // The size is taken back until the window first shows as large as it asked; after
        // that its size is the player's (the position is held a little longer: some window
        // managers place a window only after it showed at its size).
        if (event.GetEventType() == wxEVT_SIZE && !place->sized) {
            const wxSize now = window->GetClientSize();
            if (now.x < place->client.x || now.y < place->client.y)
                window->CallAfter([window, place] { window->SetClientSize(place->client); });
            else
                place->sized = true;
        }
    };
    window->Bind(wxEVT_MOVE, hold);
    window->Bind(wxEVT_SIZE, hold);
}

}  // namespace altrix::gui
