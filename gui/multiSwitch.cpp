/*
 * Carries drops to the tab spawners and announces when a blank tab leaves no fit shown. A fit
 * dropped on a blank page goes from handFitDrop to the page, through its dragHandler to the
 * notebook, and from there to each spawner. The notebook makes its spawners once, in its
 * constructor, so a kind registered later is missing from it.
 */
#include "gui/multiSwitch.h"

#include "gui/mainFrame.h"

#include <wx/settings.h>
#include <wx/wx.h>

namespace altrix::gui {

bool handFitDrop(wxWindow* window, int fitID) {
    // The top-level window is still tried, but its parent is not, so a drop on a dialog never
    // reaches the window behind it.
    for (wxWindow* w = window; w; w = w->IsTopLevel() ? nullptr : w->GetParent())
        if (auto* target = dynamic_cast<DragTarget*>(w)) {
            target->handleDrag("fit", fitID);
            return true;
        }
    return false;
}

void TabSpawner::handleDrag(const std::string&, int) {}

std::vector<TabSpawner::Factory>& TabSpawner::tabTypes() {
    // Created on the first call, so spawners may register during static initialisation in whatever
    // order the source files run.
    static std::vector<Factory> types;
    return types;
}

BlankPage::BlankPage(MultiSwitch* parent) : wxPanel(parent->page_container), notebook_(parent) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Bound on the notebook, so each blank page hears every page change and pageChanged has to
    // filter out those of other tabs.
    parent->Bind(EVT_NOTEBOOK_PAGE_CHANGED, &BlankPage::pageChanged, this);
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged(std::vector<FitID>{}));
}

void BlankPage::handleDrag(const std::string& type, int info) {
    if (dragHandler) dragHandler(type, info);
}

void BlankPage::pageChanged(PageChanged& event) {
    // Skipped before the early return, or the other handlers of the event, such as those of other
    // blank pages, would not run.
    event.Skip();
    if (!notebook_->IsActive(this)) return;
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged(std::vector<FitID>{std::nullopt}));
}

MultiSwitch::MultiSwitch(wxWindow* parent) : ChromeNotebook(parent, true, 1) {
    // A fit tab always shows the start of its title (the ship and the fit name's first
    // letters): with many fits open the strip scrolls instead.
    tabs_container->leastTitleCharacters = 10;
    for (const auto& make : TabSpawner::tabTypes()) handlers.push_back(make(this));
}

MultiSwitch::~MultiSwitch() = default;

void MultiSwitch::AddPage(wxWindow* tabWnd, const wxString& tabTitle, const wxImage& tabImage, bool) {
    wxString title = tabTitle.IsEmpty() ? wxString(_("Empty Tab")) : tabTitle;
    if (!tabWnd) {
        auto* blank = new BlankPage(this);
        blank->dragHandler = [this](const std::string& type, int info) { handleDrag(type, info); };
        tabWnd = blank;
    }
    ChromeNotebook::AddPage(tabWnd, title, tabImage, true);
}

void MultiSwitch::DeletePage(int n) {
    ChromeNotebook::DeletePage(n);
    // The count is read after the deletion; the new BlankPage then posts FitChanged with an empty
    // list from its constructor.
    if (GetPageCount() == 0) AddPage();
}

void MultiSwitch::handleDrag(const std::string& type, int info) {
    for (auto& spawner : handlers) spawner->handleDrag(type, info);
}

}  // namespace altrix::gui
