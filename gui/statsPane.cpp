/*
 * Builds a column of statistics panels and keeps their figures and the pane's width in step with
 * the active fit. Panel names, chosen from settings or passed in, are looked up in the StatsView
 * registry, and each view made there fills its own TogglePanel. A FIT_CHANGED event on the main
 * frame leads through fitChanged to refreshActive, which refreshes the views and then measures
 * them again. `owned_` keeps the views alive, while `views` (what gets refreshed) and
 * `nameViewMap` (lookup by name) hold bare pointers into it.
 */
#include "gui/statsPane.h"

#include "gui/utils/nativeScrollBars.h"

#include "gui/contextMenu.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/statsView.h"
#include "gui/togglePanel.h"
#include "service/fit.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <algorithm>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace altrix::gui {

namespace {
auto logger() { return altrix::logging::get("gui.statsPane"); }
}  // namespace

const std::vector<std::string> StatsPane::AVAILIBLE_VIEWS = {
    "resources", "resistances", "recharge", "firepower", "outgoing", "capacitor", "targetingMisc", "bombing", "price"};

// Walks AVAILIBLE_VIEWS rather than the map, so the result comes in display order and keys that
// are no area are ignored: {price: 1, resources: 2} gives resourcesViewFull, then
// priceViewMinimal. An area missing from the map counts as 0.
std::vector<std::string> StatsPane::chooseViews(const std::map<std::string, int>& settings) {
    std::vector<std::string> names;
    for (const auto& area : AVAILIBLE_VIEWS) {
        auto it = settings.find(area);
        const int value = it == settings.end() ? 0 : it->second;
        switch (value) {
            case 2:
                names.push_back(area + "ViewFull");
                logger()->debug("Setting full view for: {0}", area);
                break;
            case 1:
                names.push_back(area + "ViewMinimal");
                logger()->debug("Setting minimal view for: {0}", area);
                break;
            case 0:
                logger()->debug("Setting disabled view for: {0}", area);
                break;
            default:
                logger()->error("Unknown setting for view: {0}", area);
        }
    }
    return names;
}

// The suffixes must stay the same as those chooseViews appends.
bool StatsPane::isPlannedViewName(const std::string& name) {
    for (const auto& area : AVAILIBLE_VIEWS)
        if (name == area + "ViewFull" || name == area + "ViewMinimal") return true;
    return false;
}

const std::vector<std::string>& StatsPane::DEFAULT_VIEWS() {
    static const std::vector<std::string> names = [] {
        std::map<std::string, int> settings;
        auto& group = service::StatViewSettings::getInstance();
        for (const auto& area : AVAILIBLE_VIEWS) {
            const nlohmann::json value = group.get(area);
            // A value that is not an integer becomes -1, which chooseViews logs as an error and
            // leaves out, so get<int>() is not tried on another type.
            settings[area] = value.is_number_integer() ? value.get<int>() : -1;
        }
        return chooseViews(settings);
    }();
    return names;
}

StatsPane::StatsPane(wxWindow* parent) : StatsPane(parent, DEFAULT_VIEWS()) {}

StatsPane::StatsPane(wxWindow* parent, const std::vector<std::string>& viewNames)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL | wxTAB_TRAVERSAL),
      mainFrame(parent) {
#ifdef __WXMAC__
    SetWindowVariant(wxWINDOW_VARIANT_SMALL);
#else
    // Set before any panel is made, because child windows take their font from the parent at
    // creation and getTextExtentW measures with this one.
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(8);
    SetFont(font);
#endif
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    bool first = true;
    for (const auto& viewName : viewNames) {
        const StatsView::Factory* factory = StatsView::getView(viewName);
        if (!factory) {
            // A panel of the settings' choice that this build does not offer yet is left out
            // quietly; a name no build knows is an error.
            if (isPlannedViewName(viewName))
                logger()->debug("Statistics panel not built yet, skipped: {0}", viewName);
            else
                logger()->error("Attempted to load an invalid view: {0}", viewName);
            continue;
        }
        auto* tp = new TogglePanel(this);
        wxPanel* contentPanel = tp->GetContentPanel();
        wxPanel* headerPanel = tp->GetHeaderPanel();
        std::unique_ptr<StatsView> view = (*factory)(this);
        logger()->debug("Load view: {0}", viewName);
        // Taken before the move below, which leaves `view` null.
        StatsView* v = view.get();
        nameViewMap[viewName] = v;
        views.push_back(v);
        owned_.push_back(std::move(view));
        // The controls must exist before refreshPanel writes to them. replaceView later reads
        // `panel` and `headerPanel` from the view, so they must be set by then.
        v->populatePanel(contentPanel, headerPanel);
        tp->SetLabel(wxString::FromUTF8(v->getHeaderText(nullptr)));
        v->refreshPanel(nullptr);

        // The panel's context menu, offered where the menu framework has one for its name.
        const std::vector<ContextPair> pairs{ContextPair(viewName)};
        // `pairs` is captured by value because the handler outlives this loop pass. The menu is
        // built anew for each click; PopupMenu returns once it is closed and does not take
        // ownership, hence the delete.
        auto handler = [this, contentPanel, pairs](wxEvent& event) {
            if (wxMenu* menu = ContextMenu::getMenu(this, MenuObject{}, {}, pairs)) {
                contentPanel->PopupMenu(menu);
                delete menu;
            }
            event.Skip();
        };
        // This test decides only about the mark in the header; the content panel gets the handler
        // either way, and the handler copes with a null menu.
        if (ContextMenu::hasMenu(this, MenuObject{}, {}, pairs)) {
            tp->GetHeaderContentSizer()->AddStretchSpacer();
            auto* mark = new wxStaticText(headerPanel, wxID_ANY, wxString::FromUTF8("☰"), wxDefaultPosition,
                                          wxSize(10, -1));
            tp->GetHeaderContentSizer()->Add(mark, 0, wxEXPAND | wxRIGHT, 5);
            mark->Bind(wxEVT_LEFT_UP, handler);
            mark->Bind(wxEVT_CONTEXT_MENU, handler);
        }
        contentPanel->Bind(wxEVT_CONTEXT_MENU, handler);

        // `first` changes only after a view was really made, so a skipped name at the front leaves
        // no line above the first panel.
        if (!first) sizer->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxLEFT | wxRIGHT, 2);
        first = false;
        sizer->Add(tp, 0, wxEXPAND | wxLEFT, 3);
        tp->SetSize(tp->GetBestSize());
    }
    Fit();
    // Room for the scroll bar beside the panels.
    scrollRoom_ = std::max(9, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + 2);
    // Read after Fit, which gives the pane its panels' width. A scroll bar metric of 15 makes a
    // room of 17; the -1 of an unsupported metric makes 1 and so falls back to 9.
    firstWidth_ = GetSize().GetWidth() + scrollRoom_;
    SetMinSize(wxSize(firstWidth_, -1));
    // Panels that do not fit below each other scroll rather than pile up at the top: from
    // here on the pane's height is the room its parent gives it.
    SetScrollRate(0, 10);
    // The scroll bar stands beside the panels whenever they are taller than the pane, not
    // only while the pointer is over it: the player sees there is more below.
    showScrollBarsAlways(this);
    mainFrame->Bind(FIT_CHANGED, &StatsPane::fitChanged, this);
}

StatsPane::~StatsPane() {
    // The frame must still exist here. Without the Unbind it would go on calling a destroyed pane.
    mainFrame->Unbind(FIT_CHANGED, &StatsPane::fitChanged, this);
    // The bare pointers go before the views they point to. The child windows are destroyed later,
    // by the base class, so the views go while their controls still exist.
    views.clear();
    nameViewMap.clear();
    owned_.clear();
}

// A parent that is no MainFrame counts as having no active fit. `fit` is held until the loop ends
// because the views get only a bare pointer, and widths are measured last, once the new figures
// are in.
void StatsPane::refreshActive() {
    auto* frame = dynamic_cast<MainFrame*>(mainFrame);
    const FitID active = frame ? frame->getActiveFit() : FitID{};
    service::Fit::FitPtr fit = active ? service::Fit::getInstance().getFit(active) : nullptr;
    for (StatsView* view : views) view->refreshPanel(fit.get());
    widenForPanels();
}

// With a first width of 217 and a scroll room of 17, a panel wanting 230 gives 233 + 17 = 250;
// when it shrinks to 190 the sum is 210 and the pane returns to 217.
void StatsPane::widenForPanels() {
    if (firstWidth_ == 0) return;  // still being made
    int needed = 0;
    for (wxWindow* child : GetChildren())
        if (auto* panel = dynamic_cast<TogglePanel*>(child); panel && panel->IsShown()) {
            // Drops the cached size, which may predate the new figures.
            panel->InvalidateBestSize();
            // The panel's left border in the pane's sizer.
            needed = std::max(needed, panel->GetBestSize().GetWidth() + 3);
        }
    const int width = std::max(firstWidth_, needed + scrollRoom_);
    // An unchanged width spares the parent a layout on every refresh.
    if (width == GetMinSize().GetWidth()) return;
    SetMinSize(wxSize(width, -1));
    if (GetParent()) GetParent()->Layout();
}

StatsView* StatsPane::replaceView(StatsView* old, const std::string& name, morvast::Fit* fit) {
    const StatsView::Factory* factory = StatsView::getView(name);
    // `old` is only compared until it is found in `views`, so a pointer to a view already replaced
    // is refused without being read. Both checks come before any change, and a null return leaves
    // the pane as it was.
    auto live = std::find(views.begin(), views.end(), old);
    if (!factory || live == views.end()) return nullptr;
    wxPanel* contentPanel = old->panel;
    wxPanel* headerPanel = old->headerPanel;
    views.erase(live);
    // Destroys the controls of `old`, which has just left `views` so that no later refresh can
    // reach them.
    contentPanel->GetSizer()->Clear(true);
    contentPanel->Layout();
    std::unique_ptr<StatsView> view = (*factory)(this);
    StatsView* v = view.get();
    owned_.push_back(std::move(view));
    v->populatePanel(contentPanel, headerPanel);
    views.push_back(v);
    if (auto* tp = dynamic_cast<TogglePanel*>(contentPanel->GetParent()))
        tp->SetLabel(wxString::FromUTF8(v->getHeaderText(fit)));
    v->refreshPanel(fit);
    widenForPanels();
    bool named = false;
    // A view made by an earlier replaceView has no entry in the map and is freed here. One the map
    // still names stays in `owned_`, which keeps that entry valid.
    for (const auto& [n, view] : nameViewMap) named = named || view == old;
    if (!named)
        std::erase_if(owned_, [old](const std::unique_ptr<StatsView>& p) { return p.get() == old; });
    return v;
}

void StatsPane::fitChanged(FitChanged& event) {
    event.Skip();
    auto* frame = dynamic_cast<MainFrame*>(mainFrame);
    const FitID active = frame ? frame->getActiveFit() : FitID{};
    // With no active fit, every change refreshes the panels to their empty state.
    if (active && !event.concerns(active)) return;
    refreshActive();
}

// The map is searched for the full panel only, so a pane showing the minimal resistances panel
// also answers true.
bool statsPaneShowsEffectiveHp() {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame || !frame->statsPane) return true;
    auto it = frame->statsPane->nameViewMap.find(ResistancesViewFull::name);
    auto* view = it == frame->statsPane->nameViewMap.end() ? nullptr : dynamic_cast<ResistancesViewFull*>(it->second);
    return !view || view->showEffective;
}

}  // namespace altrix::gui
