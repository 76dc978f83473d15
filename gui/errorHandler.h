#pragma once
// The hook for failures that nobody caught: it logs them as critical and shows them in the
// error window, which collects every report under one header while it stays open.

#include "gui/auxWindow.h"

#include <optional>
#include <string>

class wxButton;
class wxTextCtrl;

namespace altrix::gui {

class ErrorFrame : public AuxiliaryFrame<ErrorFrame> {
public:
    explicit ErrorFrame(wxWindow* parent, const wxString& errorTitle = "Error!");
    // Appends a separator and the report.
    void addException(const std::string& text);
    std::string text() const;
    wxTextCtrl* errorTextCtrl = nullptr;
    // Closes the window, as Escape does.
    wxButton* closeButton = nullptr;
};

// The version header of the error window: program version, game data version and the
// environment lines of the library check.
std::string errorHeader();
// "EVE Data Version: " with the game data's client build and its dump time in parentheses.
std::string dataVersionLine();

class ErrorHandler {
public:
    // Logs the report and shows it. Before a parent window exists the error window runs
    // alone in a temporary application and the process ends when it is closed.
    static void HandleException(const std::string& kind, const std::string& value, const std::string& trace = {});
    // The same for the exception being handled (call from a catch block).
    static void HandleCurrentException();
    // The window the error windows open over; start-up passes the main window.
    static void SetParent(wxWindow* parent);
    static wxWindow* parent();
    // The error window in use, or null.
    static ErrorFrame* frame();
    // The kind and message of the exception being handled, nested causes included.
    static void describeCurrentException(std::string& kind, std::string& value, std::string& trace);
};

// Prints a start-up failure to standard error and shows it in a message box titled "Error"
// when there is a display for one. A closing signal (the session's end) ends the box, or keeps
// it from showing when it came before: answers that signal, else 0.
int PreCheckMessage(const std::string& message);

// Sets up the toolkit for windows when the program has not done so yet (an application object
// of its own); false when there is no display to show windows on.
bool startToolkitAlone();

// The windows that hold the program's end until someone closes them (the error window before
// the main window, the library-check message) close by themselves after this many
// milliseconds when the variable holds a number; automated runs set it.
inline constexpr const char* kDialogTimeoutVariable = "ALTRIX_DIALOG_TIMEOUT_MS";
std::optional<int> dialogTimeout();

}  // namespace altrix::gui
