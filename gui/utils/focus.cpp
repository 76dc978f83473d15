/*
 * Checks the state of a window's top-level parent before moving the focus or raising it, so a
 * window the user has left stays untouched.
 */
#include "gui/utils/focus.h"

#include <wx/toplevel.h>
#include <wx/window.h>

namespace altrix::gui {

namespace {

// Null for a null window, which lets the callers below skip that test.
wxTopLevelWindow* topOf(const wxWindow* window) {
    return window ? dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(const_cast<wxWindow*>(window))) : nullptr;
}

}  // namespace

bool inActiveWindow(const wxWindow* window) {
    wxTopLevelWindow* top = topOf(window);
    return top && top->IsShown() && top->IsActive();
}

bool focusIfActive(wxWindow* window) {
    wxTopLevelWindow* top = topOf(window);
    if (!top || (top->IsShown() && !top->IsActive())) return false;
    window->SetFocus();
    return true;
}

bool raiseIfActive(wxWindow* window) {
    if (!inActiveWindow(window)) return false;
    wxGetTopLevelParent(window)->Raise();
    return true;
}

}  // namespace altrix::gui
