#pragma once
// The hook for uncaught exceptions: logs them as critical and shows them in an error window.

#include <exception>
#include <string>

class wxWindow;

namespace altrix::gui {

class ErrorHandler {
public:
    // Logs the error and shows it. Before a parent window exists the error window runs alone
    // in a temporary application and the process ends when it is closed.
    static void HandleException(const std::string& description);
    static void HandleCurrentException();
    // The window the error window opens over; start-up passes the main window.
    static void SetParent(wxWindow* parent);
    static wxWindow* parent();
    // The description of the exception being handled ("type: message").
    static std::string describeCurrentException();
};

// Shows a start-up failure in a message box titled "Error", then prints it to standard output.
void PreCheckMessage(const std::string& message);

}  // namespace altrix::gui
