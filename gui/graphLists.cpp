/*
 * Recovers a graph list from a plain window pointer by dynamic_cast; null gives null.
 */
#include "gui/graphLists.h"

#include <wx/window.h>

namespace altrix::gui {

GraphList* graphListOf(wxWindow* callingWindow) { return dynamic_cast<GraphList*>(callingWindow); }

}  // namespace altrix::gui
