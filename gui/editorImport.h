#pragma once
// The import button of the pattern, profile and implant-set editors: the clipboard's text handed
// to the service's importer, the outcome shown in the editor's notice line.

#include "gui/utils/clipboard.h"

#include <spdlog/logger.h>
#include <wx/stattext.h>

#include <functional>
#include <string>

namespace altrix::gui {

// Empty clipboard: "Could not import from clipboard". The service's own refusal (`ImportError`)
// is logged to `log` and its message shown; any other failure is logged (with `warning` first
// when given) and `unknown` shown. Returns whether the importer ran at all.
template <typename ImportError>
bool importFromClipboardInto(spdlog::logger& log, wxStaticText* notice,
                             const std::function<void(const std::string&)>& import, const wxString& success,
                             const wxString& unknown, const char* warning = nullptr) {
    const auto text = fromClipboard();
    if (!text || text->empty()) {
        notice->SetLabel(_("Could not import from clipboard"));
        return false;
    }
    try {
        import(*text);
        notice->SetLabel(success);
    } catch (const ImportError& e) {
        log.error("{}", e.what());
        notice->SetLabel(wxString::FromUTF8(e.what()));
    } catch (const std::exception& e) {
        if (warning) log.warn("{}", warning);
        log.error("{}", e.what());
        notice->SetLabel(unknown);
    }
    return true;
}

}  // namespace altrix::gui
