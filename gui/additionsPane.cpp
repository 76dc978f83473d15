/*
 * Builds a collapsible pane of tabbed pages and keeps them in step with the active fit. Events
 * from the main frame lead to refreshPages, which hands the fit to each page, enables or disables
 * its tab and then rewrites the extra tab texts. The handlers skip their events so that others
 * bound to them still run. Collapsing also moves the sash of the surrounding splitter.
 */
#include "gui/additionsPane.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "service/fit.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/wx.h>

namespace altrix::gui {

// Fixed names for select and getName, kept apart from the translated tab titles. The order must
// match pages_, pageWindows, titles and images, which are joined by index.
const std::array<std::string, 8> AdditionsPane::PANES{"Drones",    "Fighters",  "Cargo",   "Implants",
                                                      "Boosters",  "Projected", "Command", "Notes"};

AdditionsPane::AdditionsPane(wxWindow* parent) : TogglePanel(parent, true), mainFrame(MainFrame::getInstanceIfAny()) {
    SetLabel(_("Additions"));
    // Tabs as wide as their text, no add button.
    notebook = new ChromeNotebook(GetContentPanel(), false, 1);
    notebook->SetMinSize(wxSize(-1, 1000));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND);
    AddSizer(sizer);

    wxWindow* host = notebook->page_container;
    drone = new DroneView(host);
    fighterPage = new FighterPage(host);
    fighter = fighterPage->fighterDisplay;
    cargo = new CargoView(host);
    implantPage = new ImplantPage(host);
    implant = implantPage->implantDisplay;
    booster = new BoosterView(host);
    projectedPage = new ProjectedView(host);
    gangPage = new CommandView(host);
    notes = new NotesView(host);
    pages_ = {drone, fighterPage, cargo, implantPage, booster, projectedPage, gangPage, notes};
    const auto windows = pageWindows();
    const std::array<wxString, 8> titles{_("Drones"),  _("Fighters"),  _("Cargo"),   _("Implants"),
                                         _("Boosters"), _("Projected"), _("Command"), _("Notes")};
    const std::array<const char*, 8> images{"drone_small",     "fighter_small",   "cargo_small",    "implant_small",
                                            "booster_small",   "projected_small", "fleet_fc_small", "skill_small"};
    for (std::size_t i = 0; i < windows.size(); ++i)
        notebook->AddPage(windows[i], titles[i], BitmapLoader::getImage(images[i], "gui"), false);

    // Without a main frame the pane is still built, but these events do not reach it.
    if (mainFrame) {
        mainFrame->Bind(FIT_CHANGED, &AdditionsPane::onFitChanged, this);
        mainFrame->Bind(FIT_NOTES_CHANGED, &AdditionsPane::onNotesChanged, this);
        mainFrame->Bind(FIT_REMOVED, &AdditionsPane::onFitRemoved, this);
    }
    notebook->SetSelection(0, false);
}

AdditionsPane::~AdditionsPane() {
    // The frame may already be gone when the pane is destroyed, so the stored pointer is used only
    // while it is still the current instance.
    if (mainFrame && MainFrame::getInstanceIfAny() == mainFrame) {
        mainFrame->Unbind(FIT_CHANGED, &AdditionsPane::onFitChanged, this);
        mainFrame->Unbind(FIT_NOTES_CHANGED, &AdditionsPane::onNotesChanged, this);
        mainFrame->Unbind(FIT_REMOVED, &AdditionsPane::onFitRemoved, this);
    }
}

// Matches the fixed name, not the title. An unknown name does nothing, and neither does the page
// already shown, whatever focus says.
void AdditionsPane::select(const std::string& name, bool focus) {
    for (std::size_t i = 0; i < PANES.size(); ++i) {
        if (PANES[i] != name) continue;
        if (notebook->GetSelection() != static_cast<int>(i)) notebook->SetSelection(static_cast<int>(i), focus);
        return;
    }
}

// Lists the pages of pages_ again as plain windows, the form in which AddPage and DisablePage are
// given them here.
std::array<wxWindow*, 8> AdditionsPane::pageWindows() const {
    return {drone, fighterPage, cargo, implantPage, booster, projectedPage, gangPage, notes};
}

std::string AdditionsPane::getName(int index) const {
    if (index < 0 || index >= static_cast<int>(PANES.size())) return std::string();
    return PANES[static_cast<std::size_t>(index)];
}

void AdditionsPane::refreshPages() {
    FitID active = mainFrame ? mainFrame->getActiveFit() : std::nullopt;
    std::shared_ptr<morvast::Fit> fit;
    if (active) {
        try {
            fit = service::Fit::getInstance().getFit(active);
        } catch (const std::exception&) {
            fit = nullptr;  // a fit that cannot be loaded shows nothing
        }
    }
    const auto windows = pageWindows();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // fit is null when none is active or loading failed, and is passed on all the same, so
        // showFit and pageDisabled must accept null.
        pages_[i]->showFit(fit);
        notebook->DisablePage(windows[i], pages_[i]->pageDisabled(fit.get()));
    }
    updateExtraText();
}

void AdditionsPane::updateExtraText() {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        auto text = pages_[i]->getTabExtraText();
        // An absent text is written as an empty one, which removes what an earlier fit left on the
        // tab.
        notebook->SetPageTitleExtra(static_cast<int>(i), wxString::FromUTF8(text.value_or("")), false);
    }
    if (notebook->tabs_container) {
        notebook->tabs_container->AdjustTabsSize();
        notebook->tabs_container->Refresh();
    }
}

void AdditionsPane::onFitChanged(FitChanged& event) {
    event.Skip();
    FitID active = mainFrame ? mainFrame->getActiveFit() : std::nullopt;
    // With no active fit the test is passed over, so any change refreshes the pages with a null
    // fit.
    if (active && !event.concerns(active)) return;
    refreshPages();
}

void AdditionsPane::onFitRemoved(FitEvent& event) {
    event.Skip();
    // A deleted fit leaves the lists of the fits it was projected onto or commanded, and their
    // tabs' counts go down with it.
    refreshPages();
}

void AdditionsPane::onNotesChanged(PlainEvent& event) {
    event.Skip();
    refreshPages();
}

void AdditionsPane::ToggleContent(wxMouseEvent& event) {
    // The base class toggles first, so IsCollapsed below tells the new state.
    TogglePanel::ToggleContent(event);
    auto* splitter = dynamic_cast<wxSplitterWindow*>(GetParent());
    if (!splitter) return;
    const int h = GetHeaderPanel()->GetSize().GetHeight() + 4;
    if (IsCollapsed()) {
        old_pos = splitter->GetSashPosition();
        // The minimum has to drop to the header height first, or the splitter would hold the sash
        // at the old limit. A negative position counts from the bottom or right edge, which leaves
        // just the header showing.
        splitter->SetMinimumPaneSize(h);
        splitter->SetSashPosition(-h);
        splitter->SetSashInvisible(true);
    } else {
        splitter->SetSashInvisible(false);
        // Undoes the collapse: the larger minimum returns before the sash goes back to the
        // position saved when collapsing.
        splitter->SetMinimumPaneSize(200);
        splitter->SetSashPosition(old_pos);
    }
}

}  // namespace altrix::gui
