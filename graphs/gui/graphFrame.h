#pragma once
// The graph window: a choice of graphs, the plot and the control panel with the lists of
// sources and targets. It turns the application's fit and profile events into cleared graph
// caches and redraws.

#include "gui/auxWindow.h"
#include "service/const.h"

#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class wxChoice;

namespace altrix::gui {
class MainFrame;
class FitChanged;
class FitEvent;
class TargetProfileEvent;
class GraphOptionChanged;
class EffectiveHpToggled;
class ResistModeChanged;
}  // namespace altrix::gui
namespace altrix::graphs {

class FitGraph;
class GraphCanvasPanel;
class GraphControlPanel;

// Whether graphs can be drawn: the canvas needs nothing beyond the toolkit, so always.
extern const bool graphFrame_enabled;

class GraphFrame : public gui::AuxiliaryFrame<GraphFrame> {
public:
    static constexpr int REDRAW_DELAY = 500;  // milliseconds

    GraphFrame(wxWindow* parent, bool includeHidden = false);
    ~GraphFrame() override;

    // The graph of a choice entry (default: the selected one).
    FitGraph* getView(int index = -1) const;
    int graphCount() const { return static_cast<int>(graphs_.size()); }
    void clearCache(service::GraphCacheCleanupReason reason, std::optional<int> extraData = std::nullopt);
    void draw();
    void resetXMark();
    void UpdateWindowSize();
    // Selects a graph as a pick in the choice does.
    void selectGraph(int index);

    gui::MainFrame* mainFrame = nullptr;
    bool includeHidden = false;
    wxChoice* graphSelection = nullptr;
    GraphCanvasPanel* canvasPanel = nullptr;
    GraphControlPanel* ctrlPanel = nullptr;
    wxTimer drawTimer;

private:
    void OnGraphSwitched(wxCommandEvent&);
    void OnClose(wxCloseEvent& event);
    void kbEvent(wxKeyEvent& event);
    void bindGlobal(bool bind);
    void OnFitChanged(gui::FitChanged& e);
    void OnFitRenamed(gui::FitEvent& e);
    void OnFitRemoved(gui::FitEvent& e);
    void OnProfileRenamed(gui::TargetProfileEvent& e);
    void OnProfileChanged(gui::TargetProfileEvent& e);
    void OnProfileRemoved(gui::TargetProfileEvent& e);
    void OnResistModeChanged(gui::ResistModeChanged& e);
    void OnGraphOptionChanged(gui::GraphOptionChanged& e);
    void OnEffectiveHpToggled(gui::EffectiveHpToggled& e);
    std::vector<std::unique_ptr<FitGraph>> graphs_;
    bool bound_ = false;
};

// The progress window of a burnout simulation of `runs` runs ("Computing burnout CDF"), over
// `owner`, advanced as runs complete; it goes with the returned callback, and the keys go back
// to `owner`. The end of the session stops the simulation: the callback then answers false.
std::function<bool(int runsDone)> burnoutProgressWindow(wxWindow* owner, int runs);

// Opens the graph window, or raises the open one; null when graphs are unavailable.
GraphFrame* showGraphFrame(wxWindow* parent, bool includeHidden = false);

}  // namespace altrix::graphs
