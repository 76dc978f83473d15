/*
 * Holds the registry from which StatsPane gets its view factories, and the helpers views use to
 * measure text and update controls. The built-in panels are registered on the first lookup.
 */
#include "gui/statsView.h"

#include "gui/builtinStatsViews/panelViews.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/statsPane.h"

#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <map>
#include <mutex>

namespace altrix::gui {

namespace {
std::map<std::string, StatsView::Factory>& registry() {
    static std::map<std::string, StatsView::Factory> views;
    return views;
}
}  // namespace

void StatsView::registerView(const std::string& name, Factory factory) { registry()[name] = std::move(factory); }

const StatsView::Factory* StatsView::getView(const std::string& name) {
    static std::once_flag builtins;
    // The functions called here must not call getView themselves: entering call_once again on the
    // same flag would deadlock.
    std::call_once(builtins, [] {
        registerBuiltinStatsViews();
        registerPanelViews();
    });
    auto it = registry().find(name);
    // The pointer stays valid as more names are registered, since std::map does not move its
    // entries.
    return it == registry().end() ? nullptr : &it->second;
}

int StatsView::getTextExtentW(const wxString& text) const { return parent->GetTextExtent(text).x; }

void StatsView::setLabel(wxStaticText* label, const std::string& text) {
    const wxString value = wxString::FromUTF8(text);
    if (label->GetLabel() != value) label->SetLabel(value);
}

void StatsView::setTooltip(wxWindow* window, const std::string& tooltip) {
    const wxString value = wxString::FromUTF8(tooltip);
    const wxToolTip* current = window->GetToolTip();
    // No tooltip and an empty text count as equal, so none is created.
    if (!current ? value.empty() : current->GetTip() == value) return;
    window->SetToolTip(value);
}

void StatsView::layout() {
    if (panel) panel->Layout();
    if (headerPanel) headerPanel->Layout();
}

}  // namespace altrix::gui
