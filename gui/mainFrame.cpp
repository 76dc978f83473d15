#include "gui/mainFrame.h"

#include "service/settings.h"

#include <wx/wx.h>

namespace altrix::gui {

MainFrame* MainFrame::instance_ = nullptr;

MainFrame::MainFrame(const wxString& title) : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1000, 700)) {
    instance_ = this;
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);
    Show();
}

MainFrame* MainFrame::getInstance() { return instance_; }

void MainFrame::OnClose(wxCloseEvent& event) {
    service::SettingsProvider::getInstance().saveAll();
    if (instance_ == this) instance_ = nullptr;
    event.Skip();
}

}  // namespace altrix::gui
