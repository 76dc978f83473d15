// The update dialog under a virtual X server: the notes page, a click on a link, skipping the
// release and the download button.
#include "gui/altrixApp.h"
#include "gui/errorHandler.h"
#include "gui/mainFrame.h"
#include "gui/updateDialog.h"
#include "service/network.h"
#include "service/settings.h"
#include "service/update.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"
#include "tests/service/netStubs.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/uiaction.h>
#include <wx/webview.h>
#include <wx/wx.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// Adds nothing to the shared fixture except a suite name of its own; the `frame` used as the
// dialog's parent comes from the base. The start-up test is a plain TEST instead, because it has
// to prepare the feed and the settings before it opens a main window itself.
class UpdateDialogWindow : public test::MainWindowFixture {};

// The nested pairs become one JSON object. The body carries one case for each thing the page has
// to handle: an issue number to turn into a link, a script element to keep out, and a link with a
// javascript: address.
nlohmann::json sampleRelease() {
    return {{"tag_name", "v9.9.9"},
            {"published_at", "2025-01-02T03:04:05Z"},
            {"body", "Fixed #321.\n\n<script>document.title='x'</script>\n\n[home](javascript:alert(1))\n"}};
}

// Waits, from a timer that also runs inside a modal loop, for the update dialog; notes the
// release it shows and its parent, and presses its Close button with the pointer.
class UpdateDialogCloser : public wxTimer {
public:
    // Ticks every 50 ms from construction on, so the closer has to exist before the window whose
    // dialog it waits for is opened.
    UpdateDialogCloser() { Start(50); }
    void Notify() override {
        UpdateDialog* dialog = nullptr;
        // Searched anew on each tick, so no pointer to a dialog outlives it. Only a modal one
        // counts, since EndModal below is valid for nothing else.
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* d = dynamic_cast<UpdateDialog*>(top); d && d->IsModal()) dialog = d;
        if (!dialog) {
            // No dialog after the pointer was placed means it has come and gone; no dialog before
            // that means it has yet to show, and the timer keeps waiting.
            if (pressed) {
                closed = true;
                Stop();
            }
            return;
        }
        // Copied on the first sight of the dialog, because the test compares them after the dialog
        // has gone.
        if (!seen) {
            seen = true;
            tag = dialog->tag;
            parent = dialog->GetParent();
        }
        wxWindow* close = dialog->FindWindow(wxID_CLOSE);
        // Ticks count only while the button is found: on the 61st, about three seconds in, the
        // dialog is ended by code, and `forced` tells the test that the button did not do it.
        if (!close || ++ticks > 60) {
            // Never leave a modal dialog hanging over the test program.
            forced = true;
            dialog->EndModal(wxID_CLOSE);
            return;
        }
        wxUIActionSimulator sim;
        // Moving and clicking fall on separate ticks, so that the event loop runs between them:
        // tick 1 raises the dialog and places the pointer, tick 2 clicks, and ticks 12, 22 and so
        // on to 52 click again if the dialog is still there.
        if (!pressed) {
            dialog->Raise();
            sim.MouseMove(test::centreOf(close));
            pressed = true;
        } else if (ticks % 10 == 2) {
            sim.MouseClick();
        }
    }
    // `pressed` turns true once the pointer is over the button, one tick before the first click;
    // `closed` needs it and the dialog's absence.
    bool seen = false, pressed = false, closed = false, forced = false;
    int ticks = 0;
    std::string tag;
    wxWindow* parent = nullptr;
};

nlohmann::json releaseOn(const std::string& tag, const std::string& published) {
    return {{"tag_name", tag}, {"published_at", published}, {"body", "Notes of " + tag + "."}};
}

}  // namespace

// The main window starts the update check as it opens; what the release feed (a stub on
// 127.0.0.1) offers decides whether the update dialog shows over it.
TEST(UpdateCheckAtStart, TheMainWindowAnnouncesOnlyANewerReleaseThatIsNotSkipped) {
    struct Case {
        const char* label;
        nlohmann::json releases;
        // The tag stored as skipped before the window opens, or null for none.
        nlohmann::json skipped;
        const char* announced;  // empty: no dialog
    };
    const std::vector<Case> cases{
        {"a newer release",
         {releaseOn("v99.0.0", "2030-01-02T03:04:05Z"), releaseOn("v1.0.0", "2020-01-02T03:04:05Z")},
         nullptr,
         "v99.0.0"},
        {"only older releases", {releaseOn("v1.0.0", "2020-01-02T03:04:05Z")}, nullptr, ""},
        {"the newer release skipped", {releaseOn("v99.0.0", "2030-01-02T03:04:05Z")}, "v99.0.0", ""},
    };
    auto& session = test::guiSession();
    auto& network = service::NetworkSettings::getInstance();
    // The settings and endpoints are shared by the whole process, so their values are kept here
    // and put back after each case.
    const int access = network.getAccess();
    const int mode = network.getMode();
    const std::string updateUrl = service::Update::updateUrl(), releasesUrl = service::Update::releasesUrl();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::StubHttpServer feed;
        // Atomic because the stub server answers on a thread other than the test's.
        std::atomic<int> requests{0};
        feed.server.Get("/update_check", [&](const httplib::Request&, httplib::Response& res) {
            ++requests;
            res.set_content(c.releases.dump(), "application/json");
        });
        feed.start();
        // The endpoints, the access and the skipped tag must all be in place before
        // openMainWindow, which starts the check.
        service::Update::setEndpoints(feed.url("/update_check"), feed.url("/releases"));
        network.setMode(service::NetworkSettings::PROXY_MODE_NONE);
        network.setAccess(service::Network::ENABLED | service::Network::UPDATE);
        service::UpdateSettings::getInstance().set("version", c.skipped);

        UpdateDialogCloser closer;
        auto* frame = gui::openMainWindow(session.options);
        if (*c.announced) {
            // Waits for `closed`, not `seen`, so that the modal loop is over before the results
            // are read and the frame is closed.
            EXPECT_TRUE(test::pumpUntil([&] { return closer.closed; })) << "no update dialog came and went";
            EXPECT_EQ(closer.tag, c.announced);
            EXPECT_EQ(closer.parent, frame);
            EXPECT_FALSE(closer.forced) << "the Close button did not close the dialog";
        } else {
            // That no dialog shows can be judged only after the check has ended and the events it
            // left behind have been handled.
            service::Update::waitForChecks(2 * service::Update::kTimeout);
            test::settle();
            EXPECT_FALSE(closer.seen) << "an update dialog showed for " << closer.tag;
        }
        // Holds for the silent cases too: it proves that the check ran and chose to show nothing.
        EXPECT_EQ(requests.load(), 1) << "the check asks the update endpoint once";
        closer.Stop();

        network.setAccess(access);
        network.setMode(mode);
        service::Update::setEndpoints(updateUrl, releasesUrl);
        service::UpdateSettings::getInstance().set("version", nullptr);
        // A forced close cannot be vetoed, but the frame is destroyed later, from the event loop;
        // the next case opens its own main window, so this one must be gone first.
        frame->Close(true);
        test::pumpUntil([] { return gui::MainFrame::getInstanceIfAny() == nullptr; });
        gui::ErrorHandler::SetParent(nullptr);
    }
}

TEST_F(UpdateDialogWindow, LinksGoToTheBrowserAndTheDialogRemembersASkip) {
    test::ScopedRecordingBridge recording;
    auto& settings = service::UpdateSettings::getInstance();
    // An earlier skip is stored first, so that the null expected below can come only from
    // constructing the dialog.
    settings.set("version", "v1.0.0");
    auto version = service::ReleaseVersion::parse("v9.9.9");
    ASSERT_TRUE(version);
    auto* dialog = new UpdateDialog(frame, sampleRelease(), *version);
    EXPECT_EQ(settings.get("version"), nlohmann::json(nullptr)) << "showing the dialog forgets an earlier skip";
    // Shown without a modal loop, so the test itself goes on and drives the dialog.
    dialog->Show();
    EXPECT_EQ(dialog->GetSize(), wxSize(550, 450));
    EXPECT_NE(dialog->page.find("<a href=\"https://github.com/altrix-planner/altrix/issues/321\">#321</a>"),
              std::string::npos);
    EXPECT_EQ(dialog->page.find("<script"), std::string::npos);
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->loaded(); })) << "the page did not load";
    wxString found;
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            // The script's result comes back as text; "1" means exactly one link to the issue.
            return dialog->browser->RunScript("document.querySelectorAll('a[href*=\"issues/321\"]').length", &found) &&
                   found == "1";
        }))
        << "the issue link is not on the page: " << found << " " << [&] { wxString html; dialog->browser->RunScript("document.documentElement.outerHTML", &html); return html; }() << " url " << dialog->browser->GetCurrentURL();
    const wxString shown = dialog->browser->GetCurrentURL();

    // A click on the issue link opens the browser and leaves the page as it is.
    dialog->browser->RunScript("document.querySelector('a[href*=\"issues/321\"]').click();");
    ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->opened.empty(); })) << "the link did not open";
    EXPECT_EQ(recording.bridge->opened.front(), "https://github.com/altrix-planner/altrix/issues/321");
    test::settle();
    EXPECT_EQ(dialog->browser->GetCurrentURL(), shown);

    // Ticking the box stores the tag; clearing it forgets it.
    wxUIActionSimulator sim;
    dialog->Raise();
    // Aims 8 pixels in from the control's left edge at half its height, where the box is drawn;
    // with a height of 20 that is the point (8, 10) within the control.
    const wxPoint box = dialog->suppressCheckbox->GetScreenRect().GetLeftTop() + wxPoint(8, dialog->suppressCheckbox->GetSize().y / 2);
    test::movePointerTo(box);
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return settings.get("version") == nlohmann::json("v9.9.9"); }));
    // The pointer has not moved, so the same click now clears the box.
    sim.MouseClick();
    ASSERT_TRUE(test::pumpUntil([&] { return settings.get("version") == nlohmann::json(nullptr); }));

    // Download opens the release page of exactly this tag and closes the dialog.
    recording.bridge->opened.clear();
    dialog->OnDownload();
    // The record was emptied just before, so the count of one covers this download alone.
    ASSERT_EQ(recording.bridge->opened.size(), 1u);
    EXPECT_EQ(recording.bridge->opened[0], "https://github.com/altrix-planner/altrix/releases/tag/v9.9.9");
    test::settle();
    // Destroying a top-level window is put off until the event loop is idle, so the settling after
    // it lets the dialog go before the fixture takes down its parent.
    dialog->Destroy();
    test::settle();
}
