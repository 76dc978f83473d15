#include "gui/errorHandler.h"

#include "config.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/wx.h>

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <typeinfo>

namespace altrix::gui {
namespace {

wxWindow* errorParent = nullptr;

// Shows `text` in a modal box; the temporary application variant owns its own event loop.
void showErrorBox(const std::string& text, wxWindow* parent) {
    wxMessageDialog box(parent, wxString::FromUTF8(text), "altrix error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
    box.ShowModal();
}

}  // namespace

std::string ErrorHandler::describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string type = status == 0 && name ? name : typeid(e).name();
        std::free(name);
        return type + ": " + e.what();
    } catch (...) {
        return "unknown exception";
    }
}

void ErrorHandler::HandleCurrentException() { HandleException(describeCurrentException()); }

void ErrorHandler::HandleException(const std::string& description) {
    logging::ScopedBinding binding(config::logging_setup);
    logging::get("gui.errorHandler")->critical("Exception in main thread: {}", description);
    if (!errorParent) {
        std::cerr << description << std::endl;
        if (!wxTheApp) {
            int argc = 0;
            wxEntryStart(argc, static_cast<wxChar**>(nullptr));
            showErrorBox(description, nullptr);
            wxEntryCleanup();
        } else {
            showErrorBox(description, nullptr);
        }
        std::exit(1);
    }
    showErrorBox(description, errorParent);
}

void ErrorHandler::SetParent(wxWindow* parent) { errorParent = parent; }

wxWindow* ErrorHandler::parent() { return errorParent; }

void PreCheckMessage(const std::string& message) {
    try {
        int argc = 0;
        if (wxEntryStart(argc, static_cast<wxChar**>(nullptr))) {
            wxMessageDialog box(nullptr, wxString::FromUTF8(message), "Error", wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
            box.ShowModal();
            wxEntryCleanup();
        }
    } catch (...) {
    }
    std::cout << message << std::endl;
}

}  // namespace altrix::gui
