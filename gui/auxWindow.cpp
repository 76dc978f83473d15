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

}  // namespace

void showOpened(wxTopLevelWindow* window) {
    layOutContents(window);
    // A window manager may leave a new window behind the active one or without the keys (it
    // guards against windows taking the focus on their own); this one the player asked for, so
    // it is raised once it shows. (Raised before, the toolkit would show it at once, before the
    // window manager has told the size of its frame, and its client area would lose that size.)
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
    window->Show();
}

}  // namespace altrix::gui
