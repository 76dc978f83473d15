#include "gui/windowPlacement.h"

#include <wx/event.h>
#include <wx/time.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <cstdlib>
#include <memory>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace altrix::gui {
namespace {

// The longest a window manager is given to place a new window that never takes the focus.
constexpr long long kPlacingMs = 2000;

struct FirstPlace {
    wxPoint position;
    wxSize client;
    long long shownAt = 0;
    bool sized = false;   // shown once at least as large as asked: the size is the player's
    bool placed = false;  // the window manager is done: every move and size is the player's
};

}  // namespace

void keepFirstPlace(wxTopLevelWindow* window, bool centred) {
    if (!window || window->IsMaximized()) return;
    auto place = std::make_shared<FirstPlace>();
    place->position = window->GetPosition();
    place->client = window->GetClientSize();
    auto noteShown = [window, place] {
        if (place->shownAt == 0 && window->IsShown()) place->shownAt = wxGetLocalTimeMillis().GetValue();
    };
    window->Bind(wxEVT_SHOW, [noteShown](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) noteShown();
    });
    // A window manager frames and places a window before it gives it the focus: from the first
    // activation on, the window is where the player (or the program on the player's behalf)
    // puts it.
    window->Bind(wxEVT_ACTIVATE, [window, place](wxActivateEvent& event) {
        event.Skip();
        if (event.GetActive() && window->IsShown()) place->placed = true;
    });
    // What the window manager does to the window before that is taken back (a correction asked
    // for then still runs after the activation: it answers the window manager).
    auto hold = [window, place, centred, noteShown](wxEvent& event) {
        event.Skip();
        noteShown();
        if (place->placed || place->shownAt == 0) return;  // the player's, or not placed by anyone yet
        // A button held down: the player drags the frame or its border.
        const wxMouseState mouse = wxGetMouseState();
        if (window->IsMaximized() || mouse.LeftIsDown() || mouse.RightIsDown() || mouse.MiddleIsDown() ||
            wxGetLocalTimeMillis().GetValue() - place->shownAt > kPlacingMs) {
            place->placed = true;
            return;
        }
        if (event.GetEventType() == wxEVT_MOVE) {
            wxWindow* parent = window->GetParent();
            if (centred && parent) {
                const wxRect outer = window->GetScreenRect(), over = parent->GetScreenRect();
                const wxPoint off = (over.GetPosition() + over.GetSize() / 2) - (outer.GetPosition() + outer.GetSize() / 2);
                if (std::abs(off.x) > 2 || std::abs(off.y) > 2)
                    window->CallAfter([window] { window->CentreOnParent(); });
            } else if (window->GetPosition() != place->position) {
                window->CallAfter([window, place] { window->Move(place->position); });
            }
        }
        // The size is taken back until the window first shows as large as it asked.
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

void layOutBeforeShowing(wxTopLevelWindow* window) {
#ifdef __WXGTK__
    // The toolkit's own call, looked up in the already loaded toolkit library: the program is
    // not built against its headers. Realizing a window that has no size yet gives it its
    // default size (the one the program set) and lays it out at that size.
    using Realize = void (*)(void* widget);
    static auto realize = reinterpret_cast<Realize>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
    if (window && !window->IsShown() && realize && window->GetHandle()) realize(window->GetHandle());
#else
    (void)window;
#endif
}

}  // namespace altrix::gui
