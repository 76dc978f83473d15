#include "gui/errorHandler.h"

#include "config.h"
#include "gui/noticeDialog.h"
#include "gui/orderlyClose.h"
#include "morvast/config.h"
#include "morvast/db/writeFailures.h"
#include "service/precheck.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <spdlog/spdlog.h>
#include <wx/statline.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <typeinfo>

namespace altrix::gui {
namespace {

wxWindow* errorParent = nullptr;
wxWeakRef<ErrorFrame> errorFrame;

std::string demangle(const char* name) {
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string result = status == 0 && out ? out : name;
    std::free(out);
    return result;
}

std::string trim(const std::string& s) {
    auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string dumpTime(const std::string& seconds) {
    try {
        std::size_t used = 0;
        long long value = std::stoll(seconds, &used);
        if (used != seconds.size()) return seconds;
        return localTimeText(value);
    } catch (...) {
        return seconds.empty() ? "unknown" : seconds;
    }
}

// Walks the nested causes of the current exception, innermost last.
void describe(std::string& kind, std::string& value, std::string& trace, int depth) {
    try {
        throw;
    } catch (const std::exception& e) {
        std::string k = demangle(typeid(e).name());
        if (depth == 0) {
            kind = k;
            value = e.what();
        } else {
            trace += "  caused by " + k + ": " + e.what() + "\n";
        }
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            describe(kind, value, trace, depth + 1);
        }
    } catch (...) {
        if (depth == 0) {
            kind = "unknown exception";
            value = "";
        }
    }
}

}  // namespace

std::string dataVersionLine() {
    std::string build = morvast::config::gamedata_version.empty() ? "unknown" : morvast::config::gamedata_version;
    return "EVE Data Version: " + build + " (" + dumpTime(morvast::config::gamedata_date) + ")";
}

std::string errorHeader() {
    std::string header = "altrix " + config::version + "\n" + dataVersionLine() + "\n\n";
    return header + trim(service::version_block()) + "\n";
}

ErrorFrame::ErrorFrame(wxWindow* parent, const wxString& errorTitle)
    : AuxiliaryFrame<ErrorFrame>(parent, wxID_ANY, "altrix error", wxDefaultPosition, wxSize(500, 600), 0,
                                 wxASCII_STR(wxFrameNameStr), true) {
    SetMinSize(wxSize(500, 600));
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* heading = new wxStaticText(panel, wxID_ANY, errorTitle, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    heading->SetFont(wxFont(14, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    sizer->Add(heading, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    sizer->Add(new wxStaticLine(panel), 0, wxEXPAND | wxLEFT | wxRIGHT, 5);
    auto* description = new wxStaticText(
        panel, wxID_ANY,
        _("altrix has experienced an unexpected issue. Below is a message that contains crucial \ninformation about "
          "how this was triggered. Please contact the developers with the \ninformation provided through the EVE "
          "Online forums or file a GitHub issue."));
    sizer->Add(description, 0, wxALL, 5);
    errorTextCtrl = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(errorHeader()), wxDefaultPosition,
                                   wxSize(-1, 400), wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_DONTWRAP | wxHSCROLL);
    errorTextCtrl->SetFont(wxFont(8, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    sizer->Add(errorTextCtrl, 1, wxEXPAND | wxALL, 5);
    closeButton = new wxButton(panel, wxID_CLOSE, _("Close"));
    sizer->Add(closeButton, 0, wxALL | wxALIGN_RIGHT, 5);
    panel->SetSizer(sizer);
    Layout();
    Centre(wxBOTH);
    closeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    closeOnEscape(this);
}

namespace {
// One report as the error window appends it under what it holds.
std::string separated(const std::string& report) { return "\n" + std::string(20, '#') + "\n\n" + report; }
}  // namespace

void ErrorFrame::addException(const std::string& text) { errorTextCtrl->AppendText(wxString::FromUTF8(separated(text))); }

std::string ErrorFrame::text() const { return errorTextCtrl->GetValue().utf8_string(); }

void ErrorHandler::describeCurrentException(std::string& kind, std::string& value, std::string& trace) {
    describe(kind, value, trace, 0);
}

void ErrorHandler::HandleCurrentException() {
    std::string kind, value, trace;
    describeCurrentException(kind, value, trace);
    // A failed save has been told to the player in plain words already (once per reason): it is
    // no fault of the program, and the error window would only repeat it.
    if (errorParent && morvast::db::isReportedWriteFailure(std::current_exception())) {
        logging::ScopedBinding binding(config::logging_setup ? config::logging_setup : logging::bound());
        logging::get("gui.errorHandler")->warn("Not saved: {}: {}", kind, value);
        return;
    }
    HandleException(kind, value, trace);
}

void ErrorHandler::HandleException(const std::string& kind, const std::string& value, const std::string& trace) {
    logging::ScopedBinding binding(config::logging_setup ? config::logging_setup : logging::bound());
    std::string report = kind + (value.empty() ? "" : ": " + value) + "\n" + trace;
    logging::get("gui.errorHandler")->critical("\n\n{}", report);

    if (!errorParent) {
        // No main window yet: the error ends the program. The text goes to standard error in
        // any case, and to an error window of its own when there is a display for one.
        std::cerr << errorHeader() << separated(report) << std::endl;
        if (startToolkitAlone()) {
            wxTheApp->SetExitOnFrameDelete(true);
            auto* frame = new ErrorFrame(nullptr);
            frame->addException(report);
            frame->Show();
            wxTheApp->SetTopWindow(frame);
            wxTimer selfClose;
            if (auto timeout = dialogTimeout()) {
                selfClose.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) {
                    std::cerr << "The error window closed by itself." << std::endl;
                    frame->Close(true);
                });
                selfClose.StartOnce(*timeout);
            }
            int signal = 0;
            {
                // The end of the session closes the window as its own close does.
                StartupBoxSignals signals([frame] {
                    frame->Close(true);
                    // The closed window goes, and the loop ends, in the loop's idle work, which
                    // a signal alone does not ask for.
                    wxWakeUpIdle();
                });
                if (!signals.signal()) wxTheApp->OnRun();
                signal = signals.signal();
            }
            if (signal) {
                std::cerr << EndedDuringStart(signal).what() << std::endl;
                std::exit(0);
            }
        }
        std::exit(1);
    }
    ErrorFrame* frame = ErrorHandler::frame();
    if (!frame) {
        frame = new ErrorFrame(errorParent);
        errorFrame = frame;
    }
    frame->Show();
    frame->addException(report);
}

void ErrorHandler::SetParent(wxWindow* parent) { errorParent = parent; }

wxWindow* ErrorHandler::parent() { return errorParent; }

ErrorFrame* ErrorHandler::frame() {
    ErrorFrame* f = errorFrame.get();
    return f && !f->IsBeingDeleted() && !wxPendingDelete.Member(f) ? f : nullptr;
}

std::optional<int> dialogTimeout() {
    const char* value = std::getenv(kDialogTimeoutVariable);
    if (!value || !*value) return std::nullopt;
    try {
        std::size_t used = 0;
        int milliseconds = std::stoi(value, &used);
        if (used == std::strlen(value) && milliseconds >= 0) return milliseconds;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

bool startToolkitAlone() {
    if (wxTheApp && wxTheApp->IsGUI()) return true;
    // A plain application object, so that the toolkit is set up for windows (without one it
    // is started for a console program and the first window ends the process).
    wxApp::SetInstance(new wxApp());
    static char name[] = "altrix";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    // Fails (and drops the object) when there is no display to connect to.
    return wxEntryStart(argc, argv);
}

int PreCheckMessage(const std::string& message) {
    std::cerr << message << std::endl;
    int signal = 0;
    try {
        if (startToolkitAlone()) {
            {
                // The toolkit's own dialog: the native one runs a loop of its own that EndModal
                // cannot end. It is gone before the toolkit is cleaned up.
                NoticeDialog box(nullptr, message, "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
                // The end of the session ends the box as its OK would.
                StartupBoxSignals signals([&box] {
                    if (box.IsModal()) box.EndModal(wxID_CANCEL);
                });
                wxTimer selfClose;
                if (auto timeout = dialogTimeout()) {
                    selfClose.Bind(wxEVT_TIMER, [&box](wxTimerEvent&) { box.EndModal(wxID_OK); });
                    selfClose.StartOnce(*timeout);
                }
                if (!signals.signal()) box.ShowModal();
                signal = signals.signal();
            }
            wxEntryCleanup();
        }
    } catch (...) {
    }
    return signal;
}

}  // namespace altrix::gui
