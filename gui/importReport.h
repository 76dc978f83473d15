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
    // Tells that something was not saved, in one line; the notice of a save folder found moved or
    // replaced comes under it while it was not yet told, or was told just before on its own.
    void tellNotSaved(const std::string& line);
    // Tells the notice of a save folder found moved or replaced, on its own.
    void tellLostFolder(const std::string& notice);
    // Hides the bar, as its Dismiss button does.
    void dismiss();
    // After any command of a fit, its undo or its redo: tells what it says (one line each, see
    // fitCommands::GuiCommand::told), else, in a session that saves nothing, that the fit is not
    // saved; and takes away what the bar said of an overfilled cargo
    // hold once a command says nothing of it any more.
    void commandRan(const fitCommands::Command& command);

    wxStaticText* headline = nullptr;
    wxTextCtrl* details = nullptr;  // the fits and the notes; hidden when there are none
    wxButton* dismissButton = nullptr;

private:
    // Gives the headline the height of its lines at the width it has.
    void fitHeadlineHeight();

    // `line`, with the notice of the lost save folder under it (see tellNotSaved).
    std::string withLostFolderNotice(std::string line) const;

    // The notice of a lost save folder the bar shows on its own; empty when it shows none.
    std::string lostFolderNotice_;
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

// Tells, once, a save folder found moved or replaced during the session in the main window's bar
// (with the first line that tells what was not saved, when that comes first): never in a box,
// which keys typed meanwhile would close unread.
void installLostFolderTelling();

// Submits a command to the history of the fit; what it did otherwise than asked (drones put in
// the cargo of a hull without a drone bay, say), or why it refused when it says, is told in the
// main window's bar (as that of every command run, see ImportReportBar::commandRan). Whether it
// changed the fit.
bool submitAndTell(std::optional<int> fitID, std::unique_ptr<fitCommands::Command> command);

}  // namespace altrix::gui
