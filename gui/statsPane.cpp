#include "gui/statsPane.h"

namespace altrix::gui {

StatsPane::StatsPane(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 400)) {
    SetMinSize(wxSize(300, 400));
}

}  // namespace altrix::gui
