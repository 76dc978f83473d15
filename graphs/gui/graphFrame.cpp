/*
 * Runs the graph window and keeps its plot in step with the application. An event from the main
 * window reaches a handler here, which clears cached results of the selected graph where they are
 * affected, informs the source and target lists, and then redraws at once or through drawTimer.
 * Graphs that are not selected keep their caches until OnGraphSwitched clears them. The entries of
 * graphSelection and graphs_ share their indexes, which getView() relies on. Handlers are bound to
 * the main window, so they must be unbound before this window goes.
 */
#include "graphs/gui/graphFrame.h"
#include "gui/windowPlacement.h"

#include "graphs/data/base/graph.h"
#include "graphs/data/fitHeat/graph.h"
#include "graphs/gui/canvas.h"
#include "graphs/gui/controlPanel.h"
#include "graphs/gui/wrapperLists.h"
#include "gui/bitmapLoader.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/orderlyClose.h"
#include "gui/statsPane.h"
#include "service/settings.h"

#include <wx/choice.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <algorithm>
#include <chrono>

namespace altrix::graphs {

const bool graphFrame_enabled = true;

using service::GraphCacheCleanupReason;

BurnoutProgress burnoutProgressWindow(wxWindow* owner, int runs) {
    // The simulation runs on a choice the player made in `owner`: when its progress window goes,
    // the keys go back to the control of `owner` that had them (left alone, the window manager
    // hands them to the main window, and the control lost them while it was disabled).
    wxWeakRef<wxTopLevelWindow> keysBack(dynamic_cast<wxTopLevelWindow*>(owner ? wxGetTopLevelParent(owner) : nullptr));
    // Read before the dialog is created, because the dialog takes the focus.
    wxWindow* focused = wxWindow::FindFocus();
    // The focused control is remembered only if it lies in the owner's window; otherwise the focus
    // goes to `owner` itself. Weak references are used because either window may be destroyed
    // while the simulation runs.
    wxWeakRef<wxWindow> focusBack(focused && keysBack && wxGetTopLevelParent(focused) == keysBack ? focused : owner);
    std::shared_ptr<wxProgressDialog> dialog(
        new wxProgressDialog(_("Computing burnout CDF"), _("Running overheating simulations..."), runs, owner,
                             wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_AUTO_HIDE),
        [keysBack, focusBack](wxProgressDialog* shown) {
            // The dialog goes first: being application modal, it keeps the other windows disabled
            // while it exists, and a disabled control cannot take the focus.
            delete shown;
            if (keysBack) keysBack->Raise();
            if (focusBack) focusBack->SetFocus();
        });
    // The end of the session, met while the window's update handles events, stops the
    // simulation; the main window closes once the simulation and its window are gone.
    auto stopped = std::make_shared<bool>(false);
    // The flag is shared between this stop handler and the returned callback. The callback also
    // holds `running`, so the work stays announced exactly as long as the callback exists.
    auto running = std::make_shared<gui::LongWork>([stopped] { *stopped = true; });
    // Runs take microseconds: the window is advanced a few dozen times a second and at the
    // last run, which is enough for it to move and repaint without slowing the simulation.
    auto shown = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    return [dialog, shown, runs, stopped, running](int done) {
        if (*stopped) return false;
        const auto now = std::chrono::steady_clock::now();
        // At least 25 ms pass between updates, at most 40 a second. The last run is exempt, so the
        // dialog always reaches its end.
        if (done < runs && now - *shown < std::chrono::milliseconds(25)) return true;
        *shown = now;
        // The dialog accepts no value above its maximum, hence the cap at `runs`.
        dialog->Update(std::min(done, runs));
        // Update() handles pending events, which may have set the flag during this very call, so
        // it is read again.
        return !*stopped;
    };
}

// The order of construction matters: the panels come first, then the graphs and the selection that
// updateControls() reads, then the application events, whose handlers need the panel's lists, and
// the first draw at the end.
GraphFrame::GraphFrame(wxWindow* parent, bool includeHidden)
    : gui::AuxiliaryFrame<GraphFrame>(parent, wxID_ANY, _("Graphs"), wxDefaultPosition, wxSize(520, 390), 0,
                     wxASCII_STR(wxFrameNameStr), true),
      mainFrame(gui::MainFrame::getInstanceIfAny()), includeHidden(includeHidden), drawTimer(this) {
    const wxBitmap icon = gui::BitmapLoader::getBitmap("graphs_small", "gui");
    if (icon.IsOk()) {
        wxIcon i;
        i.CopyFromBitmap(icon);
        SetIcon(i);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    graphSelection = new wxChoice(this, wxID_ANY);
    graphSelection->Bind(wxEVT_CHOICE, &GraphFrame::OnGraphSwitched, this);
    sizer->Add(graphSelection, 0, wxEXPAND);
    canvasPanel = new GraphCanvasPanel(this, this);
    sizer->Add(canvasPanel, 1, wxEXPAND);
    sizer->Add(new wxStaticLine(this), 0, wxEXPAND);
    ctrlPanel = new GraphControlPanel(this, this);
    sizer->Add(ctrlPanel, 0, wxEXPAND);

    const bool effective = gui::statsPaneShowsEffectiveHp();
    for (const auto& g : views()) {
        // A skipped graph is entered neither in graphs_ nor in the choice, so position i means the
        // same graph in both.
        if (g.hidden && !includeHidden) continue;
        graphs_.push_back(g.make());
        // Hit points in the units the statistics pane shows; the switch's later changes follow.
        if (graphs_.back()->usesHpEffectivity()) graphs_.back()->isEffective = effective;
        // Only the heat graph takes a progress window. The lambda may capture `this` because the
        // frame owns the graph.
        if (auto* heat = dynamic_cast<FitHeatGraph*>(graphs_.back().get()))
            heat->progressFactory = [this](int runs) { return burnoutProgressWindow(this, runs); };
        graphSelection->Append(wxString::FromUTF8(g.name));
    }
    // SetSelection() sends no choice event, so the controls are filled by the explicit call that
    // follows.
    graphSelection->SetSelection(0);
    ctrlPanel->updateControls(false);

    Bind(wxEVT_CLOSE_WINDOW, &GraphFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &GraphFrame::kbEvent, this);
    bindGlobal(true);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { draw(); }, drawTimer.GetId());
    SetSizer(sizer);
    Layout();
    // Has to precede centring, which depends on the final size.
    UpdateWindowSize();
    CentreOnParent();
    gui::keepFirstPlace(this, true);
    draw();
}

// Covers a window destroyed without a close event; after OnClose, bindGlobal(false) finds nothing
// left to do.
GraphFrame::~GraphFrame() {
    drawTimer.Stop();
    bindGlobal(false);
}

// A negative index means the selected entry. No selection, or an index past the end, gives null:
// with 3 graphs the valid indexes are 0 to 2.
FitGraph* GraphFrame::getView(int index) const {
    if (index < 0) index = graphSelection ? graphSelection->GetSelection() : -1;
    if (index < 0 || index >= static_cast<int>(graphs_.size())) return nullptr;
    return graphs_[static_cast<std::size_t>(index)].get();
}

// Reaches the selected graph only. The others may hold outdated results in the meantime, which is
// why OnGraphSwitched clears the cache of the graph it turns to.
void GraphFrame::clearCache(GraphCacheCleanupReason reason, std::optional<int> extraData) {
    if (auto* g = getView()) g->clearCache(reason, extraData);
}

void GraphFrame::draw() {
    if (canvasPanel) canvasPanel->draw();
}

void GraphFrame::resetXMark() { canvasPanel->xMark.reset(); }

// Grows the window and never shrinks it. From 520x390 with a best size of 600x350 it becomes
// 600x390, and that is also the new minimum.
void GraphFrame::UpdateWindowSize() {
    const wxSize current = GetSize(), best = GetBestSize();
    const wxSize grown(std::max(current.x, best.x), std::max(current.y, best.y));
    if (grown != current) {
        SetSize(grown);
        SetMinSize(grown);
    }
}

// Setting the selection from code sends no event, so the handler is called directly.
void GraphFrame::selectGraph(int index) {
    graphSelection->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, graphSelection->GetId());
    OnGraphSwitched(event);
}

// The cache is cleared and the controls are rebuilt before draw(), so that the plot uses the new
// graph's own inputs. The X mark is dropped because it was set on the previous graph.
void GraphFrame::OnGraphSwitched(wxCommandEvent&) {
    FitGraph* graph = getView();
    if (!graph) return;
    service::GraphSettings::getInstance().set("selectedGraph", graph->internalName());
    graph->clearCache(GraphCacheCleanupReason::graphSwitched);
    resetXMark();
    ctrlPanel->updateControls(true);
    draw();
}

void GraphFrame::kbEvent(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        Close();
        return;
    }
    // The hook sees keys before the focused control does; without Skip() typing in the input
    // fields would stop working.
    event.Skip();
}

// Closing only schedules the deletion of the window, so timers and application events are cut off
// now, before they can reach a closed window. Skip() lets the default handling go on to destroy
// it.
void GraphFrame::OnClose(wxCloseEvent& event) {
    drawTimer.Stop();
    ctrlPanel->inputTimer.Stop();
    bindGlobal(false);
    event.Skip();
}

void GraphFrame::bindGlobal(bool bind) {
    // bound_ makes repeated calls harmless: a second bind would run each handler twice per event.
    if (!mainFrame || bind == bound_) return;
    bound_ = bind;
    // Unbound when the window closes, so that no event reaches a window that is gone.
    auto hook = [this, bind](const auto& type, auto method) {
        if (bind) mainFrame->Bind(type, method, this);
        else mainFrame->Unbind(type, method, this);
    };
    // Binding and unbinding share this list, so an event added here is also released on closing.
    hook(gui::FIT_CHANGED, &GraphFrame::OnFitChanged);
    hook(gui::FIT_RENAMED, &GraphFrame::OnFitRenamed);
    hook(gui::FIT_REMOVED, &GraphFrame::OnFitRemoved);
    hook(gui::TARGET_PROFILE_RENAMED, &GraphFrame::OnProfileRenamed);
    hook(gui::TARGET_PROFILE_CHANGED, &GraphFrame::OnProfileChanged);
    hook(gui::TARGET_PROFILE_REMOVED, &GraphFrame::OnProfileRemoved);
    hook(gui::RESIST_MODE_CHANGED, &GraphFrame::OnResistModeChanged);
    hook(gui::GRAPH_OPTION_CHANGED, &GraphFrame::OnGraphOptionChanged);
    hook(gui::EFFECTIVE_HP_TOGGLED, &GraphFrame::OnEffectiveHpToggled);
}

void GraphFrame::OnFitChanged(gui::FitChanged& e) {
    e.Skip();
    std::vector<int> ids;
    for (const auto& id : e.fitIDs)
        if (id) ids.push_back(*id);
    for (int id : ids) clearCache(GraphCacheCleanupReason::fitChanged, id);
    ctrlPanel->sourceList->OnFitChanged(ids);
    ctrlPanel->targetList->OnFitChanged(ids);
    // Restarting the timer merges a burst of changes into one redraw: changes at 0, 200 and 400 ms
    // lead to a single draw at about 900 ms.
    drawTimer.Stop();
    drawTimer.StartOnce(REDRAW_DELAY);
}

// A name affects labels and not figures, so the cache is kept.
void GraphFrame::OnFitRenamed(gui::FitEvent& e) {
    e.Skip();
    if (!e.fitID) return;
    ctrlPanel->sourceList->OnFitRenamed(*e.fitID);
    ctrlPanel->targetList->OnFitRenamed(*e.fitID);
    draw();
}

void GraphFrame::OnFitRemoved(gui::FitEvent& e) {
    e.Skip();
    if (!e.fitID) return;
    clearCache(GraphCacheCleanupReason::fitRemoved, *e.fitID);
    ctrlPanel->sourceList->OnFitRemoved(*e.fitID);
    ctrlPanel->targetList->OnFitRemoved(*e.fitID);
    draw();
}

void GraphFrame::OnProfileRenamed(gui::TargetProfileEvent& e) {
    e.Skip();
    ctrlPanel->sourceList->OnProfileRenamed(e.profileID);
    ctrlPanel->targetList->OnProfileRenamed(e.profileID);
    draw();
}

void GraphFrame::OnResistModeChanged(gui::ResistModeChanged& e) {
    e.Skip();
    // The mode belongs to a fit as a target, so only the target list is informed, while the cache
    // is cleared for each fit concerned.
    for (int id : e.fitIDs) clearCache(GraphCacheCleanupReason::resistModeChanged, id);
    ctrlPanel->targetList->OnResistModeChanged(e.fitIDs);
    draw();
}

void GraphFrame::OnProfileChanged(gui::TargetProfileEvent& e) {
    e.Skip();
    clearCache(GraphCacheCleanupReason::profileChanged, e.profileID);
    ctrlPanel->sourceList->OnProfileChanged(e.profileID);
    ctrlPanel->targetList->OnProfileChanged(e.profileID);
    draw();
}

void GraphFrame::OnProfileRemoved(gui::TargetProfileEvent& e) {
    e.Skip();
    clearCache(GraphCacheCleanupReason::profileRemoved, e.profileID);
    ctrlPanel->sourceList->OnProfileRemoved(e.profileID);
    ctrlPanel->targetList->OnProfileRemoved(e.profileID);
    draw();
}

void GraphFrame::OnGraphOptionChanged(gui::GraphOptionChanged& e) {
    e.Skip();
    if (e.refreshAxeLabels || e.refreshColumns) {
        // Frozen so that the rebuilt labels and columns appear in one step. Layout() comes before
        // Thaw() because the new labels may need other widths.
        ctrlPanel->Freeze();
        if (e.refreshAxeLabels) ctrlPanel->refreshAxeLabels(true);
        if (e.refreshColumns) ctrlPanel->refreshColumns();
        Layout();
        ctrlPanel->Thaw();
    }
    // Needed even when neither refresh flag is set, since an option can change the figures alone.
    clearCache(GraphCacheCleanupReason::optionChanged);
    draw();
}

void GraphFrame::OnEffectiveHpToggled(gui::EffectiveHpToggled& e) {
    e.Skip();
    FitGraph* selected = getView();
    // Only a graph that distinguishes effective from raw hit points needs new labels and a redraw.
    if (selected && selected->usesHpEffectivity()) {
        selected->isEffective = e.effective;
        ctrlPanel->refreshAxeLabels(true);
        Layout();
        clearCache(GraphCacheCleanupReason::hpEffectivityChanged);
        drawTimer.Stop();
        drawTimer.StartOnce(REDRAW_DELAY);
    }
    // The other graphs just take over the flag; their caches are cleared when they are selected.
    for (const auto& g : graphs_)
        if (g.get() != selected && g->usesHpEffectivity()) g->isEffective = e.effective;
}

GraphFrame* showGraphFrame(wxWindow* parent, bool includeHidden) {
    if (!graphFrame_enabled) return nullptr;
    return GraphFrame::openOne(parent, includeHidden);
}

}  // namespace altrix::graphs
