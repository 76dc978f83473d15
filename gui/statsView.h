#pragma once
// Base of the statistics panels and their registry by name. A panel builds its controls into
// the content (and header) panel of a collapsible toggle panel and refreshes them from a fit.

#include <wx/event.h>

#include <functional>
#include <memory>
#include <string>

class wxPanel;
class wxStaticText;

namespace morvast {
class Fit;
}

namespace altrix::gui {

class StatsPane;

class StatsView : public wxEvtHandler {
public:
    using Factory = std::function<std::unique_ptr<StatsView>(StatsPane*)>;
    // Registers a panel class under its name (a later registration of the name wins).
    static void registerView(const std::string& name, Factory factory);
    // The factory registered under `name`, or null.
    static const Factory* getView(const std::string& name);

    explicit StatsView(StatsPane* parent) : parent(parent) {}
    ~StatsView() override = default;

    virtual void populatePanel(wxPanel* contentPanel, wxPanel* headerPanel) = 0;
    virtual std::string getHeaderText(const morvast::Fit* fit) const = 0;
    // Shows the fit's statistics, or the empty state for null.
    virtual void refreshPanel(morvast::Fit* fit) = 0;
    // Width in pixels of `text` in the pane's font.
    int getTextExtentW(const wxString& text) const;

    StatsPane* parent;
    wxPanel* panel = nullptr;
    wxPanel* headerPanel = nullptr;

protected:
    // Writes a label and its tooltip only when they differ from what it shows.
    static void setLabel(wxStaticText* label, const std::string& text);
    static void setTooltip(wxWindow* window, const std::string& tooltip);
    void layout();
};

}  // namespace altrix::gui
