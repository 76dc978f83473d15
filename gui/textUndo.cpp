/*
 * Gives text controls an undo history and drives it from the keyboard. Attaching creates an object
 * that binds to the control's text, key and destroy events and is listed in a registry keyed by
 * window, where the static functions find it again. Typing flows from the text event into the
 * history; undo and redo pass the current text to the history and write its answer back. A flag
 * keeps that write from being recorded as new typing. The object deletes itself together with its
 * control.
 */
#include "gui/textUndo.h"

#include <wx/textctrl.h>
#include <wx/textentry.h>

#include <map>

namespace altrix::gui {
namespace {

std::map<const wxWindow*, TextUndo*>& undoRegistry() {
    static std::map<const wxWindow*, TextUndo*> fields;
    return fields;
}

std::string valueOf(const wxTextCtrl* field) { return field->GetValue().utf8_string(); }

}  // namespace

// Alt rules a key out, which also leaves AltGr alone, since Windows reports it as Ctrl+Alt.
// Ctrl+Shift+Y is None.
UndoKey undoKeyOf(bool control, bool shift, bool alt, int keyCode) {
    if (!control || alt) return UndoKey::None;
    if (keyCode == 'Z') return shift ? UndoKey::Redo : UndoKey::Undo;
    if (keyCode == 'Y' && !shift) return UndoKey::Redo;
    return UndoKey::None;
}

TextUndo::TextUndo(wxTextCtrl* field) : field_(field), history_(valueOf(field)) {
    field->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        if (!applying_) history_.changed(valueOf(field_));
    });
    field->Bind(wxEVT_KEY_DOWN, &TextUndo::onKey, this);
    field->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events travel up from child windows, so only the field's own may end the
        // history.
        if (event.GetEventObject() != field_) return;
        // The entry goes first so that of() cannot return a deleted object; after the delete no
        // member may be touched.
        undoRegistry().erase(field_);
        delete this;
    });
}

void TextUndo::attach(wxTextCtrl* field) {
    if (!field || of(field)) return;
    undoRegistry()[field] = new TextUndo(field);
}

TextUndo* TextUndo::of(const wxWindow* field) {
    auto found = undoRegistry().find(field);
    return found == undoRegistry().end() ? nullptr : found->second;
}

void TextUndo::reset(wxTextCtrl* field) {
    if (TextUndo* undo = of(field)) undo->history_.reset(valueOf(field));
}

void TextUndo::record(wxTextCtrl* field) {
    if (TextUndo* undo = of(field)) undo->history_.changed(valueOf(field));
}

// SetValue raises its text event before it returns, so applying_ has to be set around it.
bool TextUndo::show(const std::optional<std::string>& text) {
    if (!text) return false;
    applying_ = true;
    // A change event, so that whoever keeps the field's text (the notes' save) hears of it.
    field_->SetValue(wxString::FromUTF8(*text));
    field_->SetInsertionPointEnd();
    applying_ = false;
    return true;
}

bool TextUndo::undo() { return show(history_.undo(valueOf(field_))); }

bool TextUndo::redo() { return show(history_.redo(valueOf(field_))); }

// Undo and redo are not skipped even when the history has no step, so the key stops here.
void TextUndo::onKey(wxKeyEvent& event) {
    switch (undoKeyOf(event.RawControlDown() || event.ControlDown(), event.ShiftDown(), event.AltDown(),
                      event.GetKeyCode())) {
        case UndoKey::Undo: undo(); return;
        case UndoKey::Redo: redo(); return;
        case UndoKey::None: event.Skip(); return;
    }
}

bool undoInFocusedText(bool redo) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!dynamic_cast<wxTextEntry*>(focus)) return false;
    if (TextUndo* undo = TextUndo::of(focus)) {
        redo ? undo->redo() : undo->undo();
    } else if (auto* entry = dynamic_cast<wxTextEntry*>(focus)) {
        // A field without a history of ours: its own, where the toolkit keeps one.
        if (redo ? entry->CanRedo() : entry->CanUndo()) redo ? entry->Redo() : entry->Undo();
    }
    return true;
}

}  // namespace altrix::gui
