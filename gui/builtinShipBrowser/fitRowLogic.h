#pragma once
// The decisions of a fit row of the ship browser that need no window: when a drag begins,
// how wide its picture is, how the picture fades, whether a delete asks first and which
// typed names rename the fit.

#include <optional>
#include <string>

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

}  // namespace altrix::gui
