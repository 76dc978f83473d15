/*
 * Calculates what a fit row and its name editor need from plain values; only Fade keeps state
 * between calls.
 */
#include "gui/builtinShipBrowser/fitRowLogic.h"

#include "morvast/saveddata/fit.h"
#include "utils/text.h"

#include <wx/defs.h>

#include <algorithm>

namespace altrix::gui {

int dragImageWidth(int toolbarX) { return std::max(1, std::min(toolbarX, 200)); }

// From 0, the tenth tick reaches 200 and answers StopAt. Fading out from 200, the tenth tick
// applies 0 and the eleventh answers Destroy, leaving the opacity at 0.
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

std::string blankFitNameNote(bool renaming) {
    return std::string("A fit's name cannot be blank: ") +
           (renaming ? "the fit keeps the name it had." : "no fit was made.");
}

PastedFitName pasteIntoFitName(std::string_view text, std::size_t from, std::size_t to, std::string_view pasted) {
    // Limiting `to` first and then `from` keeps 0 <= from <= to <= length, so positions past the
    // end append. Pasting "X" over 1 to 3 of "abcd" gives "aXd" with the caret at 2.
    to = std::min(to, utf8Length(text));
    from = std::min(from, to);
    const std::string_view before = utf8Prefix(text, from);
    const std::string_view after = text.substr(utf8Prefix(text, to).size());
    PastedFitName out;
    out.text = std::string(before) + std::string(pasted) + std::string(after);
    out.caret = from + utf8Length(pasted);
    const std::size_t length = utf8Length(out.text);
    if (length > morvast::kMaxFitNameLength) {
        out.text = morvast::fitNameWithinLimit(out.text);
        out.caret = utf8Length(out.text);
        out.cutFrom = length;
    }
    return out;
}

}  // namespace altrix::gui
