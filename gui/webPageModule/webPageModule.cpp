// The module that holds the web view (and so the web engine's libraries), loaded by
// makeWebPage() the first time a page is shown.
#include "gui/webPageLoader.h"

#include <wx/webview.h>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) wxWebView* altrixMakeWebPage(
    wxWindow* parent, const std::string& html, const altrix::gui::WebPageHooks& hooks) {
    wxWebView* page = wxWebView::New(parent, wxID_ANY);
    if (!page) return nullptr;
    page->Bind(wxEVT_WEBVIEW_NAVIGATING, [navigating = hooks.navigating](wxWebViewEvent& event) {
        if (!navigating || navigating(event.GetURL().utf8_string()))
            event.Skip();
        else
            event.Veto();
    });
    page->Bind(wxEVT_WEBVIEW_NEWWINDOW, [newWindow = hooks.newWindow](wxWebViewEvent& event) {
        if (newWindow) newWindow(event.GetURL().utf8_string());
    });
    page->Bind(wxEVT_WEBVIEW_LOADED, [loaded = hooks.loaded](wxWebViewEvent& event) {
        if (loaded) loaded();
        event.Skip();
    });
    page->SetPage(wxString::FromUTF8(html), "");
    return page;
}

static_assert(std::is_same_v<decltype(&altrixMakeWebPage), altrix::gui::WebPageFactory>);
