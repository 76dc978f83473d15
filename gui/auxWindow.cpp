#include "gui/auxWindow.h"

#include <wx/bookctrl.h>
#include <wx/weakref.h>

#include <algorithm>
#include <memory>

namespace altrix::gui {

long auxiliaryStyle(bool hasParent, bool resizeable, long extra, bool dialog) {
    long style = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU;
    if (!dialog) {
        style |= wxFRAME_NO_TASKBAR;
        if (hasParent) style |= wxFRAME_FLOAT_ON_PARENT;
    }
    if (resizeable) style |= wxRESIZE_BORDER | wxMAXIMIZE_BOX;
    return style | extra;
}

void closeOnEscape(wxTopLevelWindow* window) {
    window->Bind(wxEVT_CHAR_HOOK, [window](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
            window->Close();
        else
            event.Skip();
    });
}

namespace {

// Each window's contents take their places at its size, from the outside in: the toolkit's
// first layout of the new window then finds no widget still at a size of nothing. A notebook's
// pages are still at their first small size until the toolkit allocates them; each is given the
// notebook's size first, so that what a page holds is never laid out smaller than it can be.
void layOutContents(wxWindow* window) {
    if (auto* book = wxDynamicCast(window, wxBookCtrlBase)) {
        const wxSize area = book->GetClientSize();
        for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
            wxWindow* page = book->GetPage(i);
            const wxSize size = page->GetSize();
            if (size.x < area.x || size.y < area.y) page->SetSize(std::max(size.x, area.x), std::max(size.y, area.y));
        }
    }
    window->Layout();
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) layOutContents(child);
}

#ifdef __WXGTK__
// The toolkit's port holds a new top-level window back until the window manager has told the
// size of its frame, then keeps the window's whole size by taking the frame out of the client
// area: a window whose client area was fitted to its contents would first show them squeezed
// below their least size. Shown at once, the window keeps its client area, and its frame is
// added around it once the window manager tells its size.
struct ShownAtOnce : wxTopLevelWindow {
    static void set(wxTopLevelWindow* window) { window->*&ShownAtOnce::m_deferShow = false; }
};
#endif

}  // namespace

void showOpened(wxTopLevelWindow* window) {
    layOutContents(window);
    // A window manager may leave a new window behind the active one or without the keys (it
    // guards against windows taking the focus on their own); this one the player asked for, so
    // it is raised once it shows.
    auto pending = std::make_shared<bool>(true);
    window->Bind(wxEVT_SHOW, [window, pending](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown() || !*pending) return;
        *pending = false;
        wxWeakRef<wxTopLevelWindow> opened(window);
        window->CallAfter([opened] {
            if (opened && opened->IsShown() && !opened->IsActive()) opened->Raise();
        });
    });
#ifdef __WXGTK__
    if (!window->IsShown()) ShownAtOnce::set(window);
#endif
    window->Show();
}

}  // namespace altrix::gui
