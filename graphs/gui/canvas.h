#pragma once
// The plot of the graph window: one line per source (or per source and target), axes with
// ticks, an optional vertical X mark with the value of every line there, and a legend. Drawn
// with the toolkit's anti-aliased graphics context.

#include "graphs/style.h"

#include <wx/panel.h>

#include <optional>
#include <string>
#include <vector>

namespace altrix::graphs {

class GraphFrame;

class GraphCanvasPanel : public wxPanel {
public:
    GraphCanvasPanel(GraphFrame* graphFrame, wxWindow* parent);

    void draw(bool accurateMarks = true);
    void markXApproximate(std::optional<double> x);
    void unmarkX();

    struct PlotLine {
        std::vector<double> xs;
        std::vector<double> ys;
        Rgb color{};
        std::optional<DashSpec> dash;
        std::string label;
    };
    GraphFrame* graphFrame;
    std::optional<double> xMark;
    // What the last draw shows.
    std::vector<PlotLine> lines;
    std::pair<double, double> xLimits{-5, 5}, yLimits{-5, 5};
    std::string xLabel, yLabel;
    std::optional<double> shownMark;
    std::string markXText;
    std::vector<double> markYs;
    bool markRightAligned = false;
    bool legendShown = false;
    // Why the last draw shows no curve where it stopped (a graph's refusal, such as a rack
    // without overheated modules), written on the plot; empty when it drew everything.
    std::string notice;
    double lastDrawMs = 0;
    // Draws so far (for tests and tracing).
    std::size_t drawCount = 0;

    // The plotting rectangle in client pixels, and the mapping of data to pixels and back.
    wxRect plotArea() const;
    double pixelX(double x) const;
    double pixelY(double y) const;
    std::optional<double> dataXAt(int pixel) const;

private:
    bool drawing_ = false;
    bool redrawWanted_ = false;
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent&);
    bool dragging_ = false;
};

}  // namespace altrix::graphs
