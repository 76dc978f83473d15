#pragma once
// The graph window lives above the main window's library: the program sets how it is opened
// at start-up, and the Graphs entries stay disabled while nothing is set.

#include <functional>

class wxWindow;

namespace altrix::gui {

// Opens (or raises) the graph window over `parent`, with the hidden graphs when asked.
using GraphOpener = std::function<void(wxWindow* parent, bool includeHidden)>;

void setGraphOpener(GraphOpener opener);
const GraphOpener& graphOpener();

}  // namespace altrix::gui
