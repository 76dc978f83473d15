/*
 * Checks image names and builds file names from them; dots and slashes are refused, so "../x"
 * fails.
 */
#include "gui/imageCache.h"

namespace altrix::gui::images {

bool isSafeName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string fileName(const std::string& name, int scale) {
    if (scale > 0) return name + "@" + std::to_string(scale) + "x.png";
    return name + ".png";
}

}  // namespace altrix::gui::images
