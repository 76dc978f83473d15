#pragma once
// Undo and redo of typing in a text field. The native text fields of this toolkit keep no
// history of their own, so a field given one here records its changes and answers Ctrl+Z,
// Ctrl+Y and Ctrl+Shift+Z itself; those keys then never reach the window's menu (where they
// would undo the fit instead).

#include "gui/textHistory.h"

class wxKeyEvent;
class wxTextCtrl;
class wxWindow;

namespace altrix::gui {

class TextUndo {
public:
    // Gives the field its history, which lives as long as the field.
    static void attach(wxTextCtrl* field);
    // The history of a field, or null when it has none.
    static TextUndo* of(const wxWindow* field);
    // The program put another document into the field: nothing to undo from there.
    static void reset(wxTextCtrl* field);
    // The program changed the field for the player without a change event (a word deleted
    // by a key of its own): that change is one step of the history.
    static void record(wxTextCtrl* field);

    // Undoes or redoes one step in the field; false when there was nothing to do.
    bool undo();
    bool redo();
    const TextHistory& history() const { return history_; }

private:
    explicit TextUndo(wxTextCtrl* field);
    bool show(const std::optional<std::string>& text);
    void onKey(wxKeyEvent& event);
    wxTextCtrl* field_;
    TextHistory history_;
    bool applying_ = false;
};

// Whether the key is one of the editing keys undo and redo (Ctrl+Z; Ctrl+Y or Ctrl+Shift+Z).
enum class UndoKey { None, Undo, Redo };
UndoKey undoKeyOf(bool control, bool shift, bool alt, int keyCode);

// Undo or redo in the text field that has the keyboard focus: true when a text field has it
// (whether or not it had a step to go back), so that the key goes no further.
bool undoInFocusedText(bool redo);

}  // namespace altrix::gui
