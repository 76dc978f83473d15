#pragma once
// The main window.

#include <wx/frame.h>

namespace altrix::gui {

class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString& title);
    static MainFrame* getInstance();

private:
    void OnClose(wxCloseEvent& event);
    static MainFrame* instance_;
};

}  // namespace altrix::gui
