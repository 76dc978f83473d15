// The update dialog under a virtual X server: the notes page, a click on a link, skipping the
// release and the download button.
#include "gui/mainFrame.h"
#include "gui/updateDialog.h"
#include "service/settings.h"
#include "service/update.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <wx/wx.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class UpdateDialogWindow : public test::MainWindowFixture {};

nlohmann::json sampleRelease() {
    return {{"tag_name", "v9.9.9"},
            {"published_at", "2025-01-02T03:04:05Z"},
            {"body", "Fixed #321.\n\n<script>document.title='x'</script>\n\n[home](javascript:alert(1))\n"}};
}

}  // namespace

TEST_F(UpdateDialogWindow, LinksGoToTheBrowserAndTheDialogRemembersASkip) {
    test::ScopedRecordingBridge recording;
    auto& settings = service::UpdateSettings::getInstance();
    settings.set("version", "v1.0.0");
    auto version = service::ReleaseVersion::parse("v9.9.9");
    ASSERT_TRUE(version);
    auto* dialog = new UpdateDialog(frame, sampleRelease(), *version);
    EXPECT_EQ(settings.get("version"), nlohmann::json(nullptr)) << "showing the dialog forgets an earlier skip";
    dialog->Show();
    EXPECT_EQ(dialog->GetSize(), wxSize(550, 450));
    EXPECT_NE(dialog->page.find("<a href=\"https://github.com/altrix-planner/altrix/issues/321\">#321</a>"),
              std::string::npos);
    EXPECT_EQ(dialog->page.find("<script"), std::string::npos);
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->loaded(); }, 10s)) << "the page did not load";
    wxString found;
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return dialog->browser->RunScript("document.querySelectorAll('a[href*=\"issues/321\"]').length", &found) &&
                   found == "1";
        },
        10s))
        << "the issue link is not on the page: " << found << " " << [&] { wxString html; dialog->browser->RunScript("document.documentElement.outerHTML", &html); return html; }() << " url " << dialog->browser->GetCurrentURL();
    const wxString shown = dialog->browser->GetCurrentURL();

    // A click on the issue link opens the browser and leaves the page as it is.
    dialog->browser->RunScript("document.querySelector('a[href*=\"issues/321\"]').click();");
    ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->opened.empty(); })) << "the link did not open";
    EXPECT_EQ(recording.bridge->opened.front(), "https://github.com/altrix-planner/altrix/issues/321");
    test::pumpFor(200ms);
    EXPECT_EQ(dialog->browser->GetCurrentURL(), shown);

    // Ticking the box stores the tag; clearing it forgets it.
    wxUIActionSimulator sim;
    dialog->Raise();
    const wxPoint box = dialog->suppressCheckbox->GetScreenRect().GetLeftTop() + wxPoint(8, dialog->suppressCheckbox->GetSize().y / 2);
    sim.MouseMove(box);
    test::pumpFor(80ms);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return settings.get("version") == nlohmann::json("v9.9.9"); }));
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return settings.get("version") == nlohmann::json(nullptr); }));

    // Download opens the release page of exactly this tag and closes the dialog.
    recording.bridge->opened.clear();
    dialog->OnDownload();
    ASSERT_EQ(recording.bridge->opened.size(), 1u);
    EXPECT_EQ(recording.bridge->opened[0], "https://github.com/altrix-planner/altrix/releases/tag/v9.9.9");
    test::pumpFor(100ms);
    dialog->Destroy();
    test::pumpFor(100ms);
}
