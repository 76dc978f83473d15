#include "gui/webPageLoader.h"

#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/dynlib.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace altrix::gui {
namespace {

auto webPageLoaderLog() { return logging::get("gui.webPage"); }

WebPageFactory loadFactory() {
    // Beside the program; the test programs, one folder down, find it in the build's folder.
    std::vector<fs::path> folders{fs::path(wxStandardPaths::Get().GetExecutablePath().utf8_string()).parent_path()};
#ifdef ALTRIX_WEBPAGE_MODULE_DIR
    folders.emplace_back(ALTRIX_WEBPAGE_MODULE_DIR);
#endif
    for (const fs::path& folder : folders) {
        const fs::path file = folder / ALTRIX_WEBPAGE_MODULE;
        std::error_code error;
        if (!fs::is_regular_file(file, error)) continue;
        wxDynamicLibrary library;
        {
            wxLogNull quiet;  // the failure is logged below, never shown in a box
            library.Load(wxString::FromUTF8(file.string()), wxDL_NOW);
        }
        if (!library.IsLoaded()) {
            webPageLoaderLog()->error("Could not load the web page module {}", file.string());
            continue;
        }
        auto factory = reinterpret_cast<WebPageFactory>(library.GetSymbol(kWebPageFactoryName));
        if (!factory) {
            webPageLoaderLog()->error("The web page module {} has no {}", file.string(), kWebPageFactoryName);
            continue;
        }
        // The web engine stays loaded for the rest of the run.
        library.Detach();
        return factory;
    }
    return nullptr;
}

}  // namespace

wxWebView* makeWebPage(wxWindow* parent, const std::string& html, const WebPageHooks& hooks) {
    static const WebPageFactory factory = loadFactory();
    if (!factory) {
        webPageLoaderLog()->error("No web page module ({}) to show a page with", ALTRIX_WEBPAGE_MODULE);
        return nullptr;
    }
    return factory(parent, html, hooks);
}

}  // namespace altrix::gui
