#pragma once
// A control that shows a web page. The web view, and the web engine's many libraries behind
// it, live in a module loaded the first time a page is made: a start of the program neither
// loads nor sets up the engine.

#include <functional>
#include <string>

class wxWebView;
class wxWindow;

namespace altrix::gui {

struct WebPageHooks {
    // A navigation the page is about to make: true lets it happen, false stops it.
    std::function<bool(const std::string& url)> navigating;
    // A link meant to open a new window.
    std::function<void(const std::string& url)> newWindow;
    // The page has loaded.
    std::function<void()> loaded;
};

// The module's factory, by the name it exports: a web view child of `parent` showing `html`
// (a page without address), its events passed to `hooks`.
inline constexpr const char* kWebPageFactoryName = "altrixMakeWebPage";
using WebPageFactory = wxWebView* (*)(wxWindow* parent, const std::string& html, const WebPageHooks& hooks);

// The page made by the module, loaded on first use from the program's folder (or the build's);
// nullptr, with an error logged, when the module cannot be loaded.
wxWebView* makeWebPage(wxWindow* parent, const std::string& html, const WebPageHooks& hooks);

}  // namespace altrix::gui
