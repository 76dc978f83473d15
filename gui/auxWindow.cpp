#include "gui/auxWindow.h"
#include "gui/windowPlacement.h"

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

void showOpened(wxTopLevelWindow* window) {
    layOutBeforeShowing(window);
    window->Show();
    // A window manager may leave a new window behind the active one or without the keys (it
    // guards against windows taking the focus on their own); this one the player asked for.
    window->Raise();
}

}  // namespace altrix::gui
