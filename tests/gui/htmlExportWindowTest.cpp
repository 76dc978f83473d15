// File > Export All Fittings to HTML from the main window: the page written behind the progress
// window at the path of the settings and the path told; a folder that does not exist is reported
// and nothing runs; a page that cannot be written is reported as an error.

#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>
#include <sstream>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

class HtmlExportWindow : public test::MainWindowFixture {
protected:
    HtmlExportWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(HtmlExportWindow, PageWrittenBehindTheProgressWindowOrThePathRefused) {
    test::ScopedRecordingBridge recording;
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Html <one> & 'two'"));
    auto& settings = service::HTMLExportSettings::getInstance();
    const auto before = settings.getPath();
    service::HtmlExport::getInstance().setStartDelay(50ms);

    test::TempDir dir;
    settings.setPath((dir / "missing" / "fits.html").string());
    frame->ProcessCommand(frame->menuBar->exportHtmlId);
    ASSERT_EQ(recording.bridge->errors.size(), 1u);
    EXPECT_NE(recording.bridge->errors[0].find("The following path is invalid or does not exist:"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    const auto path = dir / "fits.html";
    settings.setPath(path.string());
    frame->ProcessCommand(frame->menuBar->exportHtmlId);
    ASSERT_TRUE(service::HtmlExport::getInstance().waitIdle(test::kWaitLimit));
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    pugi::xml_document page;
    ASSERT_TRUE(page.load_string(text.str().c_str(), pugi::parse_default | pugi::parse_doctype));
    bool found = false;
    for (const auto& node : page.select_nodes("//h2"))
        found = found || std::string(node.node().first_child().value()) == "Rifter - Html <one> & 'two'";
    EXPECT_TRUE(found);
    EXPECT_EQ(recording.bridge->errors.size(), 1u) << "the export itself shows no error";
    // The window says where the page went.
    ASSERT_EQ(recording.bridge->infos.size(), 1u);
    EXPECT_NE(recording.bridge->infos[0].find(path.string()), std::string::npos) << recording.bridge->infos[0];

    // A page that cannot take its place (a folder of that name stands there) is told as an
    // error, not as done.
    const auto blocked = dir / "blocked.html";
    std::filesystem::create_directory(blocked);
    settings.setPath(blocked.string());
    frame->ProcessCommand(frame->menuBar->exportHtmlId);
    ASSERT_TRUE(service::HtmlExport::getInstance().waitIdle(test::kWaitLimit));
    ASSERT_EQ(recording.bridge->errors.size(), 2u);
    EXPECT_NE(recording.bridge->errors[1].find("could not be written to " + blocked.string()), std::string::npos)
        << recording.bridge->errors[1];
    EXPECT_EQ(recording.bridge->infos.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    service::HtmlExport::getInstance().setStartDelay(1000ms);
    settings.setPath(before);
    fits.deleteFit(fitID);
}

}  // namespace
}  // namespace altrix::gui
