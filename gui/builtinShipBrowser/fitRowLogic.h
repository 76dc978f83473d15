#pragma once
// The decisions of a fit row of the ship browser that need no window: when a drag begins,
// how wide its picture is, how the picture fades, whether a delete asks first, which
// typed names rename the fit and what a paste leaves in a name editor.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace altrix::gui {

// Counts the pointer movements after a press on the row: the drag begins on the seventh.
struct DragCountdown {
    static constexpr int kTrail = 5;
    int trigger = kTrail;
    // One movement; true when the drag begins now (the countdown then starts afresh).
    bool motion() {
        if (trigger >= 0) {
            --trigger;
            return false;
        }
        trigger = kTrail;
        return true;
    }
};

// The drag picture is as wide as the row up to its toolbar, at most 200 pixels.
int dragImageWidth(int toolbarX);

// The opacity of the drag picture window: every tick moves it by 20, fading in up to 200
// (the picture stays slightly see-through) or out until it would fall below 0.
struct Fade {
    enum class Step { Apply, StopAt, Destroy };
    int opacity = 0;
    int direction = 1;
    // Answers what the window does with the new opacity: apply it, apply it and stop the timer
    // (fully faded in), or hide and destroy itself (faded out).
    Step tick();
};

// A delete asks first unless Shift alone is held (toolkit modifier bits); the mouse buttons
// held do not matter.
bool deleteAsksFirst(int modifiers);

// A typed fit name, or none when it renames nothing (empty or only blanks: the fit keeps its
// name). A name is taken as typed.
std::optional<std::string> acceptedFitName(const std::string& typed);
// What the player is told when a name editor held no name acceptedFitName takes: a rename
// (`renaming`) leaves the fit's name as it was, a new fit is not made.
std::string blankFitNameNote(bool renaming);

// What a fit name editor holds after a paste over its selection, the characters from `from` up
// to `to` (positions counted in characters, as the editor gives them; the caret alone when they
// are equal): the text with the paste in place of the selection, cut as
// morvast::fitNameWithinLimit cuts a name longer than a fit's name may be.
struct PastedFitName {
    std::string text;
    // Where the caret goes, in characters: after the paste, or at the end of a cut text.
    std::size_t caret = 0;
    // The characters the text had before it was cut; none when it was not.
    std::optional<std::size_t> cutFrom;
};
PastedFitName pasteIntoFitName(std::string_view text, std::size_t from, std::size_t to, std::string_view pasted);

}  // namespace altrix::gui
