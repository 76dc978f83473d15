// The graph window on the real game data as a player meets it at the main window's default
// size: opened by Ctrl+G centred on the main window; the heat graph of a fit without an
// overheated module writes why it shows no curve on the canvas itself; after closing and
// opening again every label of the controls reads whole. Pictures of both in the build folder.
#include "graphs/gui/canvas.h"
#include "graphs/gui/controlPanel.h"
#include "graphs/gui/graphFrame.h"
#include "gui/globalEvents.h"
#include "gui/graphOpener.h"
#include "gui/mainFrame.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/testPaths.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/rawbmp.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <functional>
#include <iostream>

using namespace altrix;
using namespace altrix::graphs;
using namespace std::chrono_literals;

namespace {

const char* const kNoOverheat =
    "No overheated modules in this rack. Overheat at least one module in this rack to see the first-burnout CDF.";

class GraphWindowPlaces : public test::MainWindowFixture {
protected:
    GraphWindowPlaces() : MainWindowFixture(test::GameData::Real) {
        gui::setGraphOpener([](wxWindow* parent, bool includeHidden) { showGraphFrame(parent, includeHidden); });
    }
    ~GraphWindowPlaces() override { gui::setGraphOpener({}); }
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (frame->IsMaximized()) frame->Maximize(false);
        frame->SetSize(1000, 700);
        ASSERT_TRUE(test::pumpUntil([&] { return frame->GetSize() == wxSize(1000, 700); }));
    }
    void TearDown() override {
        if (auto* w = GraphFrame::liveInstance()) {
            w->Close(true);
            test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; });
        }
        if (fitID) service::Fit::getInstance().deleteFit(fitID);
        MainWindowFixture::TearDown();
    }
    // Ctrl+G over the main window, and the window it opened.
    GraphFrame* openByKeys() {
        EXPECT_TRUE(test::activate(frame)) << "the main window never became active";
        test::settle();
        wxUIActionSimulator sim;
        sim.Char('g', wxMOD_CONTROL);
        EXPECT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() != nullptr; })) << "Ctrl+G opened nothing";
        GraphFrame* window = GraphFrame::liveInstance();
        if (window) {
            EXPECT_TRUE(test::pumpUntil([&] { return window->IsShownOnScreen(); }));
            EXPECT_TRUE(test::activate(window)) << "the graph window never became active";
            test::settle();
        }
        return window;
    }
    // Picks the entry at `index` of a choice with the keys, as a player does.
    static void chooseEntry(wxChoice* choice, int index) {
        ASSERT_LT(static_cast<unsigned>(index), choice->GetCount());
        EXPECT_TRUE(test::chooseWithKeys(choice, choice->GetString(static_cast<unsigned>(index))));
        test::settle();
    }
    static void savePicture(wxTopLevelWindow* window, const std::string& name) {
        test::saveScreenshot(window, std::filesystem::path(ALTRIX_BINARY_DIR) / (name + ".png"));
    }
    // Dark pixels (text) in the middle band of the canvas's plot, as the canvas shows it.
    static int darkPixelsInThePlot(GraphCanvasPanel* canvas) {
        const wxRect area = canvas->plotArea();
        const wxRect band(area.x + 2, area.y + area.height / 3, area.width - 4, area.height / 3);
        canvas->Update();
        wxClientDC source(canvas);
        wxBitmap shot(band.GetSize(), 24);
        {
            wxMemoryDC target(shot);
            target.Blit(0, 0, band.width, band.height, &source, band.x, band.y);
        }
        const wxImage image = shot.ConvertToImage();
        int dark = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                dark += image.GetRed(x, y) < 90 && image.GetGreen(x, y) < 90 && image.GetBlue(x, y) < 90;
        return dark;
    }
    int fitID = 0;
};

// The heat graph of a Rifter whose autocannon runs without overheat: the high rack's burnout
// curve cannot be drawn, and the canvas says why (the log is no place for a player's answer).
TEST_F(GraphWindowPlaces, HeatGraphWithoutOverheatSaysWhyOnTheCanvas) {
    auto& fits = service::Fit::getInstance();
    fitID = fits.newFit(kRifter, std::string("Cold rack"));
    auto fit = fits.getFit(fitID);
    auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(kAutoCannon200));
    cannon->setState(morvast::FittingModuleState::ACTIVE);
    fit->addModule(cannon);
    fits.recalc(fitID);
    wxPostEvent(frame, gui::FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; }));

    GraphFrame* window = openByKeys();
    ASSERT_NE(window, nullptr);
    // Centred on the main window.
    const wxRect outer = window->GetScreenRect(), over = frame->GetScreenRect();
    EXPECT_LE(std::abs(outer.x + outer.width / 2 - (over.x + over.width / 2)), 40);
    EXPECT_LE(std::abs(outer.y + outer.height / 2 - (over.y + over.height / 2)), 40);

    const int heat = window->graphSelection->FindString("Heat");
    ASSERT_NE(heat, wxNOT_FOUND);
    chooseEntry(window->graphSelection, heat);
    wxChoice* y = window->ctrlPanel->ySelection;
    const int highCdf = y->FindString("High rack first-burnout CDF");
    ASSERT_NE(highCdf, wxNOT_FOUND);
    if (y->GetSelection() != highCdf) chooseEntry(y, highCdf);
    GraphCanvasPanel* canvas = window->canvasPanel;
    ASSERT_TRUE(test::pumpUntil([&] { return canvas->notice == kNoOverheat; })) << "the canvas says \"" << canvas->notice << "\"";
    EXPECT_TRUE(canvas->lines.empty());
    EXPECT_TRUE(test::pumpUntil([&] { return darkPixelsInThePlot(canvas) > 40; })) << "no text in the middle of the plot";
    savePicture(window, "graphWindowHeat");

    // The rack heat curve of the same rack is drawn, and the words go.
    const int heatCurve = y->FindString("High rack heat, %");
    ASSERT_NE(heatCurve, wxNOT_FOUND);
    chooseEntry(y, heatCurve);
    EXPECT_TRUE(test::pumpUntil([&] { return canvas->notice.empty() && !canvas->lines.empty(); })) << canvas->notice;
}

// Closed and opened again, the graph window's controls read whole: no label is narrower than
// its text (such as "Distance, km" cut to "Distance,").
TEST_F(GraphWindowPlaces, LabelsReadWholeAfterReopening) {
    GraphFrame* window = openByKeys();
    ASSERT_NE(window, nullptr);
    window->Close(true);
    ASSERT_TRUE(test::pumpUntil([] { return GraphFrame::liveInstance() == nullptr; }));
    window = openByKeys();
    ASSERT_NE(window, nullptr);
    test::settle();
    int labels = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (!child->IsShown()) continue;
            if (auto* label = dynamic_cast<wxStaticText*>(child); label && !label->GetLabel().IsEmpty()) {
                ++labels;
                wxClientDC dc(label);
                dc.SetFont(label->GetFont());
                EXPECT_LE(dc.GetMultiLineTextExtent(label->GetLabel()).x, label->GetSize().x)
                    << "\"" << label->GetLabel() << "\" is " << label->GetSize().x << " pixels wide";
                EXPECT_TRUE(wxRect(wxPoint(0, 0), window->GetClientSize())
                                .Contains(wxRect(window->ScreenToClient(label->GetScreenPosition()), label->GetSize())))
                    << "\"" << label->GetLabel() << "\" outside the window";
            }
            walk(child);
        }
    };
    walk(window);
    EXPECT_GT(labels, 2);
    savePicture(window, "graphWindow");
}

}  // namespace
