#include "gui/shipBrowser.h"

namespace altrix::gui {

ShipBrowser::ShipBrowser(wxWindow* parent) : wxPanel(parent) {}

}  // namespace altrix::gui
