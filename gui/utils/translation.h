#pragma once
// Interface texts in the player's language.

#include <string>

namespace altrix::gui {

// `text` (UTF-8) as the current translation gives it, in UTF-8; the text itself without one.
std::string translated(const std::string& text);

}  // namespace altrix::gui
