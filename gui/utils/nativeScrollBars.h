#pragma once
// Scroll bars that stay on the screen. Some toolkit themes draw a scrolled window's bars over
// its content and only while the pointer is near; a pane whose lower part is out of sight then
// gives no sign of it.

class wxWindow;

namespace altrix::gui {

// Makes the window's own scroll bars take their place beside the content, shown whenever the
// content is larger than the window. True when the toolkit took the request (it does nothing
// where the bars always stand beside the content anyway).
bool showScrollBarsAlways(wxWindow* scrolled);
// Whether the window's scroll bars are drawn over its content (false where they never are).
bool scrollBarsOverlay(const wxWindow* scrolled);

}  // namespace altrix::gui
