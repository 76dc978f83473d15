#pragma once
// the statistics pane. For now a placeholder panel in its place in the main window.

#include <wx/panel.h>

namespace altrix::gui {

class StatsPane : public wxPanel {
public:
    explicit StatsPane(wxWindow* parent);
};

}  // namespace altrix::gui
