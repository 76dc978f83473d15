#include "gui/builtinShipBrowser/fitRowLogic.h"

#include <wx/defs.h>

#include <algorithm>

namespace altrix::gui {

int dragImageWidth(int toolbarX) { return std::max(1, std::min(toolbarX, 200)); }

Fade::Step Fade::tick() {
    const int next = opacity + 20 * direction;
    if (direction < 0 && next < 0) return Step::Destroy;
    opacity = next;
    if (direction > 0 && opacity >= 200) {
        opacity = 200;
        return Step::StopAt;
    }
    return Step::Apply;
}

bool deleteAsksFirst(int modifiers) { return modifiers != wxMOD_SHIFT; }

std::optional<std::string> acceptedFitName(const std::string& typed) {
    if (typed.find_first_not_of(" \t\r\n\v\f") == std::string::npos) return std::nullopt;
    return typed;
}

}  // namespace altrix::gui
