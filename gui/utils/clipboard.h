#pragma once
// Text on and from the desktop's clipboard (never the X11 primary selection), and the
// yes/no question box.

#include <optional>
#include <string>

namespace altrix::gui {

// True when the text was put on the clipboard.
bool toClipboard(const std::string& text);
// The clipboard's text, or none when it holds no text or cannot be opened.
std::optional<std::string> fromClipboard();

// A modal question without parent, with Yes and No buttons; true when the user chose Yes.
bool YesNoDialog(const std::string& question = "Are you sure you want to do this?",
                 const std::string& caption = "Yes or no?");

}  // namespace altrix::gui
