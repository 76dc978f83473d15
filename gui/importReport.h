#pragma once
// The bar across the top of the main window that tells what an import from the clipboard or
// from files did: a headline, the fits saved and every note of the readers, until the player
// dismisses it (or the next import replaces it); it also tells an action that did nothing, in
// one line. It never takes the focus.

#include "gui/importReportText.h"

#include <wx/panel.h>

#include <memory>
#include <optional>

class wxButton;
class wxStaticText;
class wxTextCtrl;

namespace altrix::fitCommands {
class Command;
}

namespace altrix::gui {

class ImportReportBar : public wxPanel {
public:
    explicit ImportReportBar(wxWindow* parent);
    // The bar of the main window (a child of it), or null when it has none.
    static ImportReportBar* of(wxWindow* frame);

    // Shows the outcome of an import (replacing what the bar showed) and lays the window out;
    // the fits count as saved when the saved data is kept in a file.
    void report(ImportOutcome outcome);
    // Shows one line that tells what an action of the player did not do (replacing what the bar
    // showed), without details.
    void tell(const std::string& text);
    // Hides the bar, as its Dismiss button does.
    void dismiss();
    // After any command of a fit, its undo or its redo: tells what it says (one line each, see
    // fitCommands::GuiCommand::told), and takes away what the bar said of an overfilled cargo
    // hold once a command says nothing of it any more.
    void commandRan(const fitCommands::Command& command);

    wxStaticText* headline = nullptr;
    wxTextCtrl* details = nullptr;  // the fits and the notes; hidden when there are none
    wxButton* dismissButton = nullptr;

private:
    // Gives the headline the height of its lines at the width it has.
    void fitHeadlineHeight();

    // What the bar shows tells of an overfilled cargo hold.
    bool saysHoldOverfilled_ = false;
    // The headline breaks its lines at the bar's width.
    bool headlineWraps_ = false;
};

// Tells one line in the main window's bar (ImportReportBar::tell); nothing without a main
// window.
void tellInMainWindow(const std::string& text);

// After the player made a fit by hand (a new fit, a copy of one) in a session that saves
// nothing: the main window's bar tells that the fit is not saved, and why, in the words the
// fits of a paste are told in. Nothing in a session that saves.
void tellFitMade(int fitID);

// Submits a command to the history of the fit; what it did otherwise than asked (drones put in
// the cargo of a hull without a drone bay, say), or why it refused when it says, is told in the
// main window's bar (as that of every command run, see ImportReportBar::commandRan). Whether it
// changed the fit.
bool submitAndTell(std::optional<int> fitID, std::unique_ptr<fitCommands::Command> command);

}  // namespace altrix::gui
