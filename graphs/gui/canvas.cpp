/*
 * Computes and paints the curves of the current graph, with axes, legend and a movable X mark. The
 * draw method takes axes, inputs, sources and targets from the control panel, asks the graph for
 * points and stores curves, limits, texts and any notice in members; OnPaint turns those into
 * pixels, so a resize repaints without computing anything. The mouse handlers change xMark and
 * call draw again, with interpolated mark values during a drag and values from the graph once it
 * ends. Painting and mouse input both go through plotArea, which keeps pixels and data values in
 * step.
 */
#include "graphs/gui/canvas.h"

#include "graphs/data/base/graph.h"
#include "graphs/gui/controlPanel.h"
#include "graphs/gui/graphFrame.h"
#include "graphs/view/plotMath.h"
#include "graphs/wrapper.h"
#include "morvast/utils/float.h"
#include "utils/logging.h"

#include <spdlog/logger.h>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/arrstr.h>
#include <wx/settings.h>
#include <wx/translation.h>

#include <algorithm>
#include <chrono>

namespace altrix::graphs {

namespace {
auto canvasLog() { return logging::get("graphs.canvas"); }
// Margins in pixels around the plot, with room for tick numbers and axis labels at the left and
// bottom. A client area of 480 by 288 leaves a plot of 404 by 236.
constexpr int kLeft = 64, kRight = 12, kTop = 10, kBottom = 42;
}

GraphCanvasPanel::GraphCanvasPanel(GraphFrame* graphFrame, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 288)), graphFrame(graphFrame) {
    // wxAutoBufferedPaintDC needs this style, since OnPaint fills the whole background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_PAINT, &GraphCanvasPanel::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { Refresh(); e.Skip(); });
    Bind(wxEVT_LEFT_DOWN, &GraphCanvasPanel::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &GraphCanvasPanel::OnRightDown, this);
    Bind(wxEVT_MOTION, &GraphCanvasPanel::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &GraphCanvasPanel::OnLeftUp, this);
    // wxWidgets requires a window that captures the mouse to handle losing the capture.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &GraphCanvasPanel::OnCaptureLost, this);
}

wxRect GraphCanvasPanel::plotArea() const {
    const wxSize s = GetClientSize();
    // At least 1 pixel each way, so that dataXAt never divides by 0 in a window smaller than its
    // margins.
    return {kLeft, kTop, std::max(1, s.x - kLeft - kRight), std::max(1, s.y - kTop - kBottom)};
}

// Maps xLimits linearly onto the plot's width, so the two limits must differ. With limits 0 to 10
// and a plot 404 wide starting at 64, x = 5 lands on pixel 266.
double GraphCanvasPanel::pixelX(double x) const {
    const wxRect r = plotArea();
    return r.x + (x - xLimits.first) / (xLimits.second - xLimits.first) * r.width;
}

double GraphCanvasPanel::pixelY(double y) const {
    const wxRect r = plotArea();
    // Pixels count downwards while values grow upwards, so the height is taken off the bottom
    // edge.
    return r.y + r.height - (y - yLimits.first) / (yLimits.second - yLimits.first) * r.height;
}

// The inverse of pixelX. It checks the horizontal position alone, so a point above or below the
// plot still gives a value.
std::optional<double> GraphCanvasPanel::dataXAt(int pixel) const {
    const wxRect r = plotArea();
    if (pixel < r.x || pixel > r.x + r.width) return std::nullopt;
    return xLimits.first + (pixel - r.x) / static_cast<double>(r.width) * (xLimits.second - xLimits.first);
}

void GraphCanvasPanel::draw(bool accurateMarks) {
    // A long computation shows a progress window that lets events through; a draw asked for
    // meanwhile (a timer, a resize) runs once this one has finished.
    if (drawing_) {
        // Any number of requests during a draw fold into one, which runs with draw's default mark
        // accuracy whatever they asked for.
        redrawWanted_ = true;
        return;
    }
    drawing_ = true;
    // The destructor runs on every way out, early return and exception included; otherwise
    // drawing_ could stay set and block all later draws. CallAfter leaves the repeat to the event
    // loop instead of nesting it inside this call.
    struct Finish {
        GraphCanvasPanel& panel;
        ~Finish() {
            panel.drawing_ = false;
            if (!panel.redrawWanted_) return;
            panel.redrawWanted_ = false;
            panel.CallAfter([p = &panel] { p->draw(); });
        }
    } finish{*this};
    const auto start = std::chrono::steady_clock::now();
    ++drawCount;
    GraphControlPanel* panel = graphFrame->ctrlPanel;
    FitGraph* graph = graphFrame->getView();
    // The previous results go first, so that the early return below leaves no old curve, mark,
    // legend or notice on display.
    lines.clear();
    markYs.clear();
    shownMark.reset();
    markXText.clear();
    legendShown = false;
    notice.clear();
    xLimits = yLimits = restingLimits();
    const XDef* xDef = panel ? panel->xType() : nullptr;
    const YDef* yDef = panel ? panel->yType() : nullptr;
    if (!panel || !graph || !xDef || !yDef) {
        Refresh();
        return;
    }
    xLabel = GraphControlPanel::formatLabel(xDef->label, xDef->unit);
    yLabel = GraphControlPanel::formatLabel(yDef->label, yDef->unit);
    const auto [mainInput, miscInputs] = panel->getValues();

    struct Pair {
        SourceWrapper* src;
        TargetWrapper* tgt;
    };
    // Must be complete before the loop that follows, because drawnPairs keeps pointers into it and
    // further growth could move the elements.
    std::vector<Pair> pairs;
    // With targets, every source meets every target: 2 sources and 3 targets make 6 curves, and an
    // empty target list makes none.
    for (auto* s : panel->sources()) {
        if (graph->hasTargets())
            for (auto* t : panel->targets()) pairs.push_back({s, t});
        else
            pairs.push_back({s, nullptr});
    }
    std::vector<double> allX, allY;
    // Runs parallel to lines, entry for entry. Pairs that are skipped enter neither list, so an
    // index into lines would not fit pairs.
    std::vector<const Pair*> drawnPairs;
    bool complete = true;
    for (const auto& pair : pairs) {
        const std::string tgtName = pair.tgt ? pair.tgt->name() : "";
        const auto color = std::find_if(BASE_COLORS().begin(), BASE_COLORS().end(),
                                        [&](const auto& c) { return c.first == pair.src->colorID; });
        // An unknown colour, lightness or line style costs just this curve; the others are still
        // drawn.
        if (color == BASE_COLORS().end()) {
            canvasLog()->warn("Invalid color \"{}\" for \"{}\"", static_cast<int>(pair.src->colorID), pair.src->name());
            continue;
        }
        Hsl hsl = color->second.hsl;
        std::optional<DashSpec> dash;
        if (pair.tgt) {
            const auto light = std::find_if(LIGHTNESSES().begin(), LIGHTNESSES().end(),
                                            [&](const auto& l) { return l.first == pair.tgt->lightnessID; });
            if (light == LIGHTNESSES().end()) {
                canvasLog()->warn("Invalid lightness \"{}\" for \"{}\"", static_cast<int>(pair.tgt->lightnessID), tgtName);
                continue;
            }
            // The source picks the base colour and the target varies its lightness and dashes, so
            // curves of one source stay recognisably related.
            hsl = light->second.func(hsl);
            const auto style = std::find_if(STYLES().begin(), STYLES().end(),
                                            [&](const auto& s) { return s.first == pair.tgt->lineStyleID; });
            if (style == STYLES().end()) {
                canvasLog()->warn("Invalid line style \"{}\" for \"{}\"", static_cast<int>(pair.tgt->lineStyleID), tgtName);
                continue;
            }
            dash = style->second.dashSpec;
        }
        PlotLine line;
        line.color = hsv_to_rgb(hsl_to_hsv(hsl));
        line.dash = dash;
        try {
            const Line points = graph->getPlotPoints(mainInput, miscInputs, *xDef, *yDef, *pair.src, pair.tgt);
            for (std::size_t i = 0; i < points.size(); ++i) {
                if (!points.ys[i]) continue;  // no value there: the line leaves it out
                line.xs.push_back(points.xs[i]);
                line.ys.push_back(*points.ys[i]);
            }
            // Checked before the points join allX and allY, as a single infinity or NaN would
            // spoil the axis limits for all curves.
            if (!checkNumbers(line.xs, line.ys)) {
                canvasLog()->warn("Failed to plot \"{}\" vs \"{}\" due to inf or NaN in values", pair.src->name(), tgtName);
                continue;
            }
            allX.insert(allX.end(), line.xs.begin(), line.xs.end());
            allY.insert(allY.end(), line.ys.begin(), line.ys.end());
            line.label = pair.tgt ? pair.src->shortName() + " vs " + pair.tgt->shortName() : pair.src->shortName();
            lines.push_back(std::move(line));
            drawnPairs.push_back(&pair);
        } catch (const std::exception& e) {
            canvasLog()->warn("Failed to plot \"{}\" vs \"{}\": {}", pair.src->name(), tgtName, e.what());
            // A graph's own refusal explains itself; anything else is named by the curve.
            const bool explained = dynamic_cast<const GraphError*>(&e) && !dynamic_cast<const ZeroDivision*>(&e);
            notice = explained ? std::string(e.what())
                               : wxString::Format(_("Could not plot \"%s\""), wxString::FromUTF8(pair.src->name()))
                                     .utf8_string();
            // The first failure ends the loop and skips limits, mark and legend. Curves finished
            // before it remain in lines, but OnPaint shows the notice in their place.
            complete = false;
            break;
        }
    }
    if (complete) {
        // The extra 0 merely widens the Y range; it belongs to no curve and has no partner in
        // allX.
        if (panel->showY0()) allY.push_back(0);
        // Nothing to show, or only zeros: the axes show the graph's own range from 0 (the main
        // input as typed along X), not a span around 0 with negative time or distance.
        const bool flat = std::all_of(allY.begin(), allY.end(), [](double y) { return y == 0; });
        // An empty allY counts as flat too, since all_of is true for no elements, so getLimits is
        // called here only with at least one value other than 0.
        yLimits = flat ? restingLimits() : getLimits(allY, 0.05, 0.1);
        if (!allX.empty())
            xLimits = getLimits(allX, 0.02, 0.02);
        else if (xDef->handle == mainInput.handle)
            xLimits = restingLimits(mainInput.range.first, mainInput.range.second);
        else
            xLimits = restingLimits();
        // The non-empty check also protects the minmax_element results, which are dereferenced
        // below; each X value has its Y value, so allY is not empty either.
        if (xMark && !allX.empty()) {
            const auto [minX, maxX] = std::minmax_element(allX.begin(), allX.end());
            const auto [minY, maxY] = std::minmax_element(allY.begin(), allY.end());
            const double mark = graphs::shownMark(*xMark, *minX, *maxX);
            // The position fitted to the current curves is stored apart from xMark, which keeps
            // what the user picked, so a later draw with another range starts from the original
            // choice.
            shownMark = mark;
            markRightAligned = markTextsRightAligned(mark, xLimits.first, xLimits.second);
            markXText = graphs::markXText(mark, xDef->unit, markRightAligned);
            std::vector<std::optional<double>> values;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const PlotLine& line = lines[i];
                if (line.xs.empty()) continue;
                const auto [lo, hi] = std::minmax_element(line.xs.begin(), line.xs.end());
                // A curve that does not reach the mark adds no number: one ending at 20 is left
                // out for a mark at 30, not extrapolated.
                if (mark < *lo || mark > *hi) continue;
                const Pair& pair = *drawnPairs[i];
                // The exact way asks the graph for a new point, and a failure there loses one
                // number but not the curve. The other way reads between points already computed,
                // which is quick enough to follow the mouse.
                if (accurateMarks) {
                    try {
                        values.push_back(graph->getPoint(mark, miscInputs, *xDef, *yDef, *pair.src, pair.tgt));
                    } catch (const std::exception& e) {
                        canvasLog()->warn("Failed to get X mark for \"{}\" vs \"{}\": {}", pair.src->name(),
                                    pair.tgt ? pair.tgt->name() : "", e.what());
                    }
                } else {
                    values.push_back(interpolatedMarkY(line.xs, line.ys, mark));
                }
            }
            markYs = collectMarkYs(values, *minY, *maxY);
        }
        legendShown = !lines.empty() && panel->showLegend();
    }
    Refresh();
    // Covers the computation but not the painting, because Refresh only queues a paint event.
    lastDrawMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void GraphCanvasPanel::markXApproximate(std::optional<double> x) {
    // A position beside the plot leaves the existing mark alone and saves a redraw.
    if (!x) return;
    xMark = x;
    draw(false);
}

void GraphCanvasPanel::unmarkX() {
    xMark.reset();
    draw(true);
}

void GraphCanvasPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    const wxRect area = plotArea();
    gc->SetBrush(*wxWHITE_BRUSH);
    gc->SetPen(wxPen(*wxBLACK, 1));
    gc->DrawRectangle(area.x, area.y, area.width, area.height);

    wxFont normal = GetFont();
    wxFont small = normal.Smaller();
    if (!notice.empty()) {
        // Nothing to read off the axes: the reason stands in the middle of the plot instead,
        // wrapped to its width.
        gc->SetFont(normal, *wxBLACK);
        std::vector<wxString> rows;
        wxString row;
        for (const wxString& word : wxSplit(wxString::FromUTF8(notice), ' ')) {
            const wxString longer = row.empty() ? word : row + " " + word;
            double w, h;
            gc->GetTextExtent(longer, &w, &h);
            // Starts a new row when the next word would exceed the plot's width less 20 pixels. A
            // word too long by itself still gets a row, because an empty row is never pushed.
            if (w > area.width - 20 && !row.empty()) {
                rows.push_back(row);
                row = word;
            } else {
                row = longer;
            }
        }
        if (!row.empty()) rows.push_back(row);
        double w, h;
        gc->GetTextExtent("Wg", &w, &h);
        // Centres the block of rows: 3 rows of 15 pixels in a plot 236 high start 95.5 below its
        // top.
        double y = area.y + (area.height - h * rows.size()) / 2;
        for (const wxString& text : rows) {
            gc->GetTextExtent(text, &w, &h);
            gc->DrawText(text, area.x + (area.width - w) / 2, y);
            y += h;
        }
        return;
    }
    gc->SetFont(small, *wxBLACK);
    const wxColour gridColour(176, 176, 176);
    // Ticks, their numbers and the grid.
    for (double t : tickPositions(xLimits.first, xLimits.second)) {
        const double px = pixelX(t);
        // The grid is painted before the curves, so that they lie on top of it.
        gc->SetPen(wxPen(gridColour, 1));
        gc->StrokeLine(px, area.y, px, area.y + area.height);
        const wxString text = wxString::FromUTF8(formatNumber(t));
        double w, h;
        gc->GetTextExtent(text, &w, &h);
        gc->DrawText(text, px - w / 2, area.y + area.height + 3);
    }
    for (double t : tickPositions(yLimits.first, yLimits.second, 5)) {
        const double py = pixelY(t);
        gc->SetPen(wxPen(gridColour, 1));
        gc->StrokeLine(area.x, py, area.x + area.width, py);
        const wxString text = wxString::FromUTF8(formatNumber(t));
        double w, h;
        gc->GetTextExtent(text, &w, &h);
        gc->DrawText(text, area.x - w - 4, py - h / 2);
    }
    // Axis labels.
    gc->SetFont(normal, *wxBLACK);
    {
        const wxString xl = wxString::FromUTF8(xLabel);
        double w, h;
        gc->GetTextExtent(xl, &w, &h);
        gc->DrawText(xl, area.x + (area.width - w) / 2, area.y + area.height + 20);
        const wxString yl = wxString::FromUTF8(yLabel);
        gc->GetTextExtent(yl, &w, &h);
        // Rotated by a quarter turn, the text runs upwards from its starting point, which
        // therefore lies half the text's length below the middle of the plot.
        gc->DrawText(yl, 2, area.y + (area.height + w) / 2, M_PI / 2);
    }
    // Lines, clipped to the plot.
    gc->Clip(area.x, area.y, area.width, area.height);
    auto penOf = [](const PlotLine& line, double width) {
        wxGraphicsPenInfo info(wxColour(static_cast<unsigned char>(line.color[0] * 255),
                                        static_cast<unsigned char>(line.color[1] * 255),
                                        static_cast<unsigned char>(line.color[2] * 255)),
                               width);
        // The pen info keeps a pointer to the dashes and no copy, so the array must outlive this
        // call. The next dashed line overwrites it, which is why each pen is created before penOf
        // is called again.
        static thread_local std::vector<wxDash> dashes;
        if (line.dash) {
            dashes.clear();
            // Lengths are doubled and cut to whole numbers, with 1 as the least: 3.7 becomes 7 and
            // 0.3 becomes 1.
            for (double d : line.dash->onOff) dashes.push_back(static_cast<wxDash>(std::max(1.0, d * 2)));
            info.Style(wxPENSTYLE_USER_DASH).Dashes(static_cast<int>(dashes.size()), dashes.data());
        }
        return info;
    };
    for (const auto& line : lines) {
        gc->SetPen(gc->CreatePen(penOf(line, 1.5)));
        // A single point has no segment to stroke and would be invisible, so it becomes a dot 6
        // pixels across.
        if (line.xs.size() == 1) {
            gc->SetBrush(wxBrush(wxColour(static_cast<unsigned char>(line.color[0] * 255),
                                          static_cast<unsigned char>(line.color[1] * 255),
                                          static_cast<unsigned char>(line.color[2] * 255))));
            gc->DrawEllipse(pixelX(line.xs[0]) - 3, pixelY(line.ys[0]) - 3, 6, 6);
            continue;
        }
        wxGraphicsPath path = gc->CreatePath();
        for (std::size_t i = 0; i < line.xs.size(); ++i) {
            if (i == 0) path.MoveToPoint(pixelX(line.xs[i]), pixelY(line.ys[i]));
            else path.AddLineToPoint(pixelX(line.xs[i]), pixelY(line.ys[i]));
        }
        gc->StrokePath(path);
    }
    // Lifted before the mark is drawn, so that its texts are not cut off at the plot's edge.
    gc->ResetClip();
    // The X mark.
    if (shownMark) {
        const double px = pixelX(*shownMark);
        gc->SetPen(gc->CreatePen(wxGraphicsPenInfo(*wxBLACK, 1).Style(wxPENSTYLE_DOT)));
        gc->StrokeLine(px, area.y, px, area.y + area.height);
        gc->SetFont(small, *wxBLACK);
        auto place = [&](const std::string& s, double y, bool centred) {
            const wxString text = wxString::FromUTF8(s);
            double w, h;
            gc->GetTextExtent(text, &w, &h);
            // Right-aligned text ends at the mark's line and other text begins there.
            gc->DrawText(text, markRightAligned ? px - w : px, centred ? y - h / 2 : y);
        };
        place(markXText, area.y + area.height * 0.01, false);
        // The space goes on the side that faces the line, to keep the digits off it.
        const std::string prefix = markRightAligned ? "" : " ", suffix = markRightAligned ? " " : "";
        for (double y : markYs) place(prefix + formatNumber(y) + suffix, pixelY(y), true);
    }
    // The legend, top right.
    if (legendShown) {
        gc->SetFont(small, *wxBLACK);
        double width = 0, height = 0;
        for (const auto& line : lines) {
            double w, h;
            gc->GetTextExtent(wxString::FromUTF8(line.label), &w, &h);
            width = std::max(width, w);
            height = std::max(height, h);
        }
        // The 36 pixels hold a 24 pixel line sample and three gaps of 4. Three labels 14 pixels
        // high make rows of 16 and a box of 54.
        const double rowH = height + 2, boxW = width + 36, boxH = rowH * lines.size() + 6;
        const double bx = area.x + area.width - boxW - 6, by = area.y + 6;
        gc->SetPen(wxPen(wxColour(204, 204, 204), 1));
        // Slightly transparent, so curves behind the legend still show through.
        gc->SetBrush(wxBrush(wxColour(255, 255, 255, 220)));
        gc->DrawRectangle(bx, by, boxW, boxH);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double y = by + 3 + rowH * i + rowH / 2;
            gc->SetPen(gc->CreatePen(penOf(lines[i], 1)));
            gc->StrokeLine(bx + 4, y, bx + 28, y);
            gc->DrawText(wxString::FromUTF8(lines[i].label), bx + 32, y - height / 2);
        }
    }
}

void GraphCanvasPanel::OnLeftDown(wxMouseEvent& event) {
    if (!dragging_) {
        dragging_ = true;
        // With the capture, motion and the button's release still arrive when the pointer leaves
        // the window. HasCapture guards against capturing twice, which wxWidgets does not allow.
        if (!HasCapture()) CaptureMouse();
    }
    markXApproximate(dataXAt(event.GetX()));
}

void GraphCanvasPanel::OnRightDown(wxMouseEvent&) { unmarkX(); }

void GraphCanvasPanel::OnMotion(wxMouseEvent& event) {
    if (dragging_) markXApproximate(dataXAt(event.GetX()));
}

void GraphCanvasPanel::OnLeftUp(wxMouseEvent&) {
    if (!dragging_) return;
    // Cleared before draw, which may let events through: a motion arriving meanwhile then no
    // longer moves the mark.
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
    draw(true);
}

// Ends the drag like OnLeftUp, but without ReleaseMouse, since the capture is already gone. The
// exact redraw replaces the interpolated numbers left by the drag.
void GraphCanvasPanel::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (!dragging_) return;
    dragging_ = false;
    draw(true);
}

}  // namespace altrix::graphs
