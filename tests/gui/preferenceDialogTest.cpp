// The preference dialog with the pointer and the keys: every page is opened from the page
// list and one setting changed on each; Escape closes the dialog, and the next opening shows
// fresh panels with the stored values.
#include "config.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/marketBrowser.h"
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/preferenceDialog.h"
#include "gui/preferencePages.h"
#include "gui/errorHandler.h"
#include "gui/globalEvents.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/price.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/targetProfile.h"
#include "service/network.h"
#include "service/settings.h"
#include "service/appInfo.h"
#include "service/esi.h"
#include "service/httpClient.h"
#include "tests/service/ssoStubs.h"
#include "tests/support/tempDir.h"
#include "tests/gui/eventsSeen.h"
#include "tests/gui/heldBackLogFile.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "gui/releaseNotes.h"
#include "tests/gui/recordingBridge.h"
#include "utils/logging.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/listbook.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/translation.h>
#include <wx/radiobox.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;
using test::centreOf;
using test::chooseWithKeys;
using test::clickAt;

namespace {

// Builds the dialog as the Preferences entry does and shows it; `body` drives it and the
// dialog is destroyed afterwards. (The test shows it without a modal loop of its own, so
// that the test itself keeps the event loop.)
void withDialog(wxWindow* parent, const std::function<void(PreferenceDialog*)>& body) {
    auto* dialog = new PreferenceDialog(parent);
    dialog->Show();
    dialog->Raise();
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->IsShownOnScreen() && dialog->IsActive(); }));
    // Its first layout done (a window manager may still take its frame's room from it: the
    // clicks take their places again each time).
    test::settle();
    wxWeakRef<PreferenceDialog> alive(dialog);
    body(dialog);
    if (alive) alive->Destroy();
    EXPECT_TRUE(test::pumpUntil([&] { return !alive; })) << "the dialog was not destroyed";
}

// Shows a page by clicking its entry in the page list.
void pickPage(PreferenceDialog* dialog, int page) {
    wxListView* list = dialog->listbook->GetListView();
    for (int attempt = 0; attempt < 3 && dialog->listbook->GetSelection() != page; ++attempt) {
        list->EnsureVisible(page);
        test::settle();
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(page, rect));
        clickAt(list->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
        test::pumpUntil([&] { return dialog->listbook->GetSelection() == page; }, test::tryWait(attempt, 3));
    }
    ASSERT_EQ(dialog->listbook->GetSelection(), page) << "three clicks on the page's entry did not show it";
}

// Where a player clicks a check box: on its box, at the left end (a box laid out across the
// page takes no click far to the right of its label).
wxPoint boxOf(wxWindow* check) {
    const wxRect rect = check->GetScreenRect();
    return {rect.x + 8, rect.y + rect.height / 2};
}

// Clicks down (or up) the left edge of a radio box until the wanted choice is selected, as a
// player aims at a choice (the toolkit reports no rectangles for the choices of a radio box).
// Scanning from the far end reaches the wanted choice before the choices beyond it.
void clickChoice(wxRadioBox* box, int item) {
    const wxRect rect = box->GetScreenRect();
    const bool upwards = item > box->GetSelection();
    const int x = rect.x + 14;
    for (int step = 0; step < rect.height / 4 && box->GetSelection() != item; ++step) {
        const int y = upwards ? rect.GetBottom() - 4 - step * 4 : rect.y + 4 + step * 4;
        // (The click is waited for until the box has handled it.)
        clickAt(wxPoint(x, y));
    }
}

}  // namespace

using PreferenceDialogTest = test::MainWindowFixture;

TEST_F(PreferenceDialogTest, EveryPageOpensAndStoresAChangeAtOnce) {
    auto options = service::Fit::getInstance().serviceFittingOptions();
    auto& network = service::NetworkSettings::getInstance();
    auto& html = service::HTMLExportSettings::getInstance();
    const bool globalChar = options->get("useGlobalCharacter").get<bool>();
    const int access = network.getAccess();
    const bool minimal = html.getMinimalEnabled();
    auto& contextMenus = service::ContextMenuSettings::getInstance();
    auto& statView = service::StatViewSettings::getInstance();
    const nlohmann::json metaSwap = contextMenus.get("metaSwap");
    const nlohmann::json bombingValue = statView.get("bombing");
    const nlohmann::json delay = options->get("marketSearchDelay");
    auto& esi = service::EsiSettings::getInstance();
    const nlohmann::json enforce = esi.get("enforceJwtExpiration");
    auto& update = service::UpdateSettings::getInstance();
    auto& morvast = service::MORVASTSettings::getInstance();
    const nlohmann::json prerelease = update.get("prerelease");
    const nlohmann::json spoolup = morvast.get("globalDefaultSpoolupPercentage");

    withDialog(frame, [&](PreferenceDialog* dialog) {
        EXPECT_EQ(dialog->GetTitle(), "altrix - Preferences");
        // Less the few pixels a window manager may take for its frame.
        EXPECT_GE(dialog->GetSize().GetWidth(), 800 - 8);
        EXPECT_GE(dialog->GetSize().GetHeight(), 550 - 8);
        // Registration order is display order.
        const wxString titles[] = {"General",          "Network",         "HTML Export", "EVE SSO",
                                   "Context Menus",    "Statistics Panel", "Market & Prices", "Updates",
                                   "Fitting Engine",   "Database",         "Logging"};
        ASSERT_EQ(dialog->listbook->GetPageCount(), std::size(titles));
        for (std::size_t i = 0; i < std::size(titles); ++i) EXPECT_EQ(dialog->listbook->GetPageText(i), titles[i]);

        // General: "Use global character".
        pickPage(dialog, 0);
        auto* general = preferencePage<AXGeneralPref>();
        wxCheckBox* box = general->checks.front();
        clickAt(centreOf(box));
        ASSERT_TRUE(test::pumpUntil([&] { return options->get("useGlobalCharacter").get<bool>() != globalChar; }));
        // Unticking "Separate Racks" greys out "Show Rack Labels" at once.
        wxCheckBox* racks = general->checks[6];
        wxCheckBox* labels = general->checks[7];
        const bool racksOn = racks->GetValue();
        clickAt(centreOf(racks));
        ASSERT_TRUE(test::pumpUntil([&] { return racks->GetValue() != racksOn; }));
        EXPECT_EQ(labels->IsEnabled(), !racksOn);
        EXPECT_EQ(options->get("rackSlots").get<bool>(), !racksOn);
        clickAt(centreOf(racks));
        ASSERT_TRUE(test::pumpUntil([&] { return racks->GetValue() == racksOn; }));

        // Network: "Pricing updates" switches its bit alone; the proxy waits for Apply.
        pickPage(dialog, 1);
        auto* net = preferencePage<AXNetworkPref>();
        clickAt(centreOf(net->cbPricing));
        ASSERT_TRUE(test::pumpUntil([&] { return network.getAccess() == (access ^ service::Network::PRICES); }));
        EXPECT_FALSE(net->btnApply->IsEnabled());

        // HTML Export: the link is a file address; "Enable minimal format".
        pickPage(dialog, 2);
        auto* page = preferencePage<AXHTMLExportPref>();
        EXPECT_EQ(page->stPath->GetLabel(), wxString::FromUTF8(html.getPath()));
        EXPECT_TRUE(page->stPath->GetURL().StartsWith("file:///"));
        // Its text names the entry that writes the page as the File menu shows it.
        wxString named;
        for (wxWindow* child : page->stPath->GetParent()->GetChildren()) {
            auto* text = dynamic_cast<wxStaticText*>(child);
            wxString label = text ? text->GetLabel() : wxString();
            label.Replace("\n", " ");
            wxString rest;
            if (label.StartsWith("HTML Export (File > ", &rest)) named = rest.BeforeFirst(')');
        }
        ASSERT_FALSE(named.empty()) << "the page names no entry of the File menu";
        const wxMenu* fileMenu = frame->menuBar->GetMenu(static_cast<std::size_t>(frame->menuBar->FindMenu("File")));
        bool entryFound = false;
        for (const wxMenuItem* item : fileMenu->GetMenuItems()) entryFound = entryFound || item->GetItemLabelText() == named;
        EXPECT_TRUE(entryFound) << "the page names File > " << named << ", which the File menu has not";
        clickAt(centreOf(page->exportMinimal));
        ASSERT_TRUE(test::pumpUntil([&] { return html.getMinimalEnabled() != minimal; }));

        // EVE SSO: "Enforce Token Expiration".
        pickPage(dialog, 3);
        auto* sso = preferencePage<AXEsiPref>();
        const bool enforced = sso->enforceJwtExpiration->GetValue();
        EXPECT_EQ(sso->chESIserver->GetStringSelection(), "Tranquility");
        clickAt(centreOf(sso->enforceJwtExpiration));
        ASSERT_TRUE(test::pumpUntil([&] { return esi.get("enforceJwtExpiration") == !enforced; }));

        // Context Menus: "Variations" disabled.
        pickPage(dialog, 4);
        auto* menus = preferencePage<AXContextMenuPref>();
        wxRadioBox* variations = menus->boxes[2];
        EXPECT_EQ(variations->GetLabel(), "Variations");
        const int menuChoice = variations->GetSelection();
        clickChoice(variations, 1 - menuChoice);
        ASSERT_TRUE(test::pumpUntil([&] { return contextMenus.get("metaSwap") == 1 - menuChoice; }));

        // Statistics Panel: Bombing; "Minimal" cannot be chosen for it.
        pickPage(dialog, 5);
        auto* stats = preferencePage<AXStatViewPref>();
        wxRadioBox* bombing = stats->boxes[8];
        EXPECT_EQ(bombing->GetLabel(), "Bombing");
        EXPECT_FALSE(bombing->IsItemEnabled(1));
        const int bombingChoice = bombing->GetSelection();
        clickChoice(bombing, bombingChoice == 2 ? 0 : 2);
        ASSERT_TRUE(test::pumpUntil([&] { return statView.get("bombing") == (bombingChoice == 2 ? 0 : 2); }));

        // Market & Prices: a negative search delay is refused, 300 is stored.
        pickPage(dialog, 6);
        auto* market = preferencePage<AXMarketPref>();
        ASSERT_TRUE(test::typeInto(market->intDelay, "-5"));
        EXPECT_EQ(options->get("marketSearchDelay"), delay) << "a negative delay is not stored";
        ASSERT_TRUE(test::typeInto(market->intDelay, "300"));
        ASSERT_TRUE(test::pumpUntil([&] { return options->get("marketSearchDelay") == 300; }));

        // Updates: "Allow pre-release notifications" stores the opposite.
        pickPage(dialog, 7);
        auto* updates = preferencePage<AXUpdatePref>();
        const bool allowed = updates->suppressPrerelease->GetValue();
        clickAt(centreOf(updates->suppressPrerelease));
        ASSERT_TRUE(test::pumpUntil([&] { return update.get("prerelease") == allowed; }));

        // Fitting Engine: 75 typed into the spool-up field stores 0.75; 150 is refused.
        pickPage(dialog, 8);
        auto* engine = preferencePage<AXFittingEnginePref>();
        // The two explained settings carry the question-arrow pointer on every platform.
        for (wxWindow* explained : {static_cast<wxWindow*>(engine->cbStrictSkillLevels), static_cast<wxWindow*>(engine->spool_up_label)})
            EXPECT_TRUE(explained->GetCursor().IsOk()) << "a pointer of its own";
        ASSERT_TRUE(test::typeInto(engine->spoolup_value, "75"));
        ASSERT_TRUE(test::pumpUntil([&] { return morvast.get("globalDefaultSpoolupPercentage") == 0.75; }));
        ASSERT_TRUE(test::typeInto(engine->spoolup_value, "150"));
        EXPECT_EQ(morvast.get("globalDefaultSpoolupPercentage"), 0.15) << "each valid prefix is stored, 150 is not";

        // Database and Logging show start-up choices: a click on their boxes is put back.
        pickPage(dialog, 9);
        auto* database = preferencePage<AXDatabasePref>();
        EXPECT_EQ(database->inputFitDB->GetValue(), wxString::FromUTF8(config::saveDB.string()));
        EXPECT_FALSE(database->inputGameDB->IsEditable());
        {
            test::EventsSeen ticks(database->cbsaveInRoot, wxEVT_CHECKBOX);
            clickAt(boxOf(database->cbsaveInRoot), [&] { return ticks.count > 0; }, "the box did not take the click");
            EXPECT_EQ(database->cbsaveInRoot->GetValue(), config::saveInRoot);
        }
        pickPage(dialog, 10);
        auto* logging = preferencePage<AXLoggingPref>();
        EXPECT_EQ(logging->inputLogPath->GetValue(), wxString::FromUTF8(config::logFile.string()));
        {
            test::EventsSeen ticks(logging->cbdebugEnabled, wxEVT_CHECKBOX);
            clickAt(boxOf(logging->cbdebugEnabled), [&] { return ticks.count > 0; }, "the box did not take the click");
            EXPECT_EQ(logging->cbdebugEnabled->GetValue(), config::debug);
        }

        // Escape closes the dialog.
        ASSERT_TRUE(test::pressKeyUntil(dialog, WXK_ESCAPE, wxMOD_NONE, [&] { return !dialog->IsShown(); },
                                        "Escape did not close the dialog"));
    });

    // The next opening builds fresh panels from the stored values.
    withDialog(frame, [&](PreferenceDialog* dialog) {
        EXPECT_EQ(preferencePage<AXGeneralPref>()->checks.front()->GetValue(), !globalChar);
        EXPECT_EQ(preferencePage<AXNetworkPref>()->cbPricing->GetValue(), !(access & service::Network::PRICES));
        EXPECT_EQ(preferencePage<AXHTMLExportPref>()->exportMinimal->GetValue(), !minimal);
        ASSERT_TRUE(test::clickOn(dialog->btnOK, [&] { return !dialog->IsShown(); }, "OK did not close the dialog"));
    });

    options->set("useGlobalCharacter", globalChar);
    network.setAccess(access);
    html.setMinimalEnabled(minimal);
    contextMenus.set("metaSwap", metaSwap);
    statView.set("bombing", bombingValue);
    update.set("prerelease", prerelease);
    options->set("marketSearchDelay", delay);
    esi.set("enforceJwtExpiration", enforce);
    morvast.set("globalDefaultSpoolupPercentage", spoolup);
}

// The HTML Export page without a stored path says, as plain text, that the export asks where to
// write the page: a click on it opens nothing. With a path the path is the link that opens it.
TEST_F(PreferenceDialogTest, HtmlExportPageShowsNoPathAsTextAndAPathAsItsLink) {
    auto& html = service::HTMLExportSettings::getInstance();
    const std::string stored = html.getPath();
    const wxString none = "None set: the export asks where to write the page";
    const std::string path = (std::filesystem::temp_directory_path() / "altrixFits.html").string();
    for (const std::string& set : {std::string(), path}) {
        SCOPED_TRACE(set.empty() ? "no path" : set);
        html.setPath(set);
        withDialog(frame, [&](PreferenceDialog* dialog) {
            pickPage(dialog, 2);
            auto* page = preferencePage<AXHTMLExportPref>();
            // What the page shows of the path: the one shown window whose label tells it.
            wxWindow* shown = nullptr;
            for (wxWindow* child : page->fileSelectButton->GetParent()->GetChildren())
                if (child->IsShown() && (child->GetLabel() == none || child->GetLabel() == wxString::FromUTF8(set)))
                    shown = child;
            ASSERT_NE(shown, nullptr) << "the page shows nothing of the path";
            if (!set.empty()) {
                auto* link = dynamic_cast<wxHyperlinkCtrl*>(shown);
                ASSERT_NE(link, nullptr) << "a stored path is no link";
                EXPECT_EQ(link->GetURL(), wxString::FromUTF8(prefs::fileUrl(set)));
                return;
            }
            EXPECT_EQ(shown->GetLabel(), none);
            EXPECT_EQ(dynamic_cast<wxHyperlinkCtrl*>(shown), nullptr) << "the text without a path is a link";
            // The player clicks the text: no link opens (a link without an address would only
            // fail to open).
            int links = 0;
            dialog->Bind(wxEVT_HYPERLINK, [&](wxHyperlinkEvent&) { ++links; });
            test::EventsSeen releases(shown, wxEVT_LEFT_UP);
            test::EventsSeen panelReleases(shown->GetParent(), wxEVT_LEFT_UP);
            clickAt(centreOf(shown));
            ASSERT_TRUE(test::pumpUntil([&] { return releases.count + panelReleases.count > 0; }))
                << "the click on the text never arrived";
            test::settle();
            EXPECT_EQ(links, 0) << "the text opened a link";
        });
    }
    html.setPath(stored);
}

namespace {

// Meets the preference dialog as it opens modally, and once it is on screen clicks its OK
// button from a timer of the dialog's own loop. A guard ends the loop should the click not
// close the dialog, so that a failure never leaves the test waiting.
struct PreferenceDialogCloser : wxModalDialogHook {
    PreferenceDialog* dialog = nullptr;
    bool modalOnScreen = false;
    std::size_t pages = 0;
    int exits = 0;
    int exitCode = wxID_NONE;
    bool guardEnded = false;
    wxTimer click, guard;
    wxUIActionSimulator sim;

    PreferenceDialogCloser() {
        click.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!dialog || !dialog->IsShownOnScreen()) {
                click.StartOnce(100);
                return;
            }
            modalOnScreen = dialog->IsModal();
            pages = dialog->listbook->GetPageCount();
            // Aimed where the button is now (a window manager may still move or resize the
            // dialog after it shows); a click that missed is followed by another.
            sim.MouseMove(centreOf(dialog->btnOK));
            sim.MouseClick();
            click.StartOnce(2000);
        });
        guard.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (dialog && dialog->IsModal()) {
                guardEnded = true;
                dialog->EndModal(wxID_CANCEL);
            }
        });
        Register();
    }
    ~PreferenceDialogCloser() override { Unregister(); }

    int Enter(wxDialog* opened) override {
        if (auto* preferences = dynamic_cast<PreferenceDialog*>(opened)) {
            dialog = preferences;
            click.StartOnce(200);
            guard.StartOnce(15000);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* closed) override {
        if (closed != dialog) return;
        ++exits;
        exitCode = closed->GetReturnCode();
        click.Stop();
        guard.Stop();
        dialog = nullptr;
    }
};

bool anyPreferenceDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<PreferenceDialog*>(window)) return true;
    return false;
}

}  // namespace

// The Preferences entry is enabled, and its key opens the dialog modally over the main window
// with every page; OK ends it and the dialog is gone afterwards.
TEST_F(PreferenceDialogTest, SuppressedReleaseCanBeDownloadedOrItsSuppressionReset) {
    auto& update = service::UpdateSettings::getInstance();
    const nlohmann::json stored = update.get("version");
    update.set("version", "v9.1.0");
    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 0);
        pickPage(dialog, 7);
        auto* updates = preferencePage<AXUpdatePref>();
        ASSERT_NE(updates->downloadButton, nullptr);
        EXPECT_EQ(updates->versionTitle->GetLabel(), "Suppressing v9.1.0 Notifications");

        // "Download" hands the release page of exactly that tag to the program's browser call,
        // the page the update dialog opens.
        test::ScopedRecordingBridge recording;
        clickAt(centreOf(updates->downloadButton));
        ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->opened.empty(); }));
        EXPECT_EQ(recording.bridge->opened, std::vector<std::string>{release::Links{}.release + "v9.1.0"});

        // "Reset Suppression" forgets the tag and hides the block.
        clickAt(centreOf(updates->resetButton));
        ASSERT_TRUE(test::pumpUntil([&] { return update.get("version").is_null(); }));
        EXPECT_FALSE(updates->downloadButton->IsShown());
    });
    update.set("version", stored);
}

TEST_F(PreferenceDialogTest, PreferencesKeyOpensTheModalDialogAndOkClosesIt) {
    ASSERT_TRUE(frame->GetMenuBar()->IsEnabled(wxID_PREFERENCES));
    PreferenceDialogCloser closer;
    EXPECT_TRUE(test::activate(frame)) << "the window never became active";
    wxUIActionSimulator keys;
    keys.Char('p', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return closer.exits > 0; })) << "the dialog did not open";
    EXPECT_FALSE(closer.guardEnded) << "the click on OK did not close the dialog";
    EXPECT_EQ(closer.exits, 1);
    EXPECT_EQ(closer.exitCode, wxID_OK);
    EXPECT_TRUE(closer.modalOnScreen);
    EXPECT_EQ(closer.pages, PreferenceView::views().size());
    EXPECT_TRUE(test::pumpUntil([] { return !anyPreferenceDialog(); })) << "the dialog is destroyed after it closes";
    EXPECT_TRUE(frame->IsShown());
}

// "Dump All Logs" writes its critical record through the page's own logger into the log file:
// outside debug mode the records held back come first, then the button's record, and from then
// on every record is written at once. A second press writes a second record.
TEST_F(PreferenceDialogTest, DumpAllLogsWritesTheHeldBackRecordsAndItsOwnIntoTheLogFile) {
    test::HeldBackLogFile log;
    logging::get("altrix.test")->info("A record held back before the dump");
    ASSERT_EQ(log.text(), "") << "nothing is written before an error";
    const std::string dumped = "[critical] Dump log button was pressed. Writing all logs to log file.";
    auto dumps = [&] {
        const std::string text = log.text();
        std::size_t count = 0;
        for (auto at = text.find(dumped); at != std::string::npos; at = text.find(dumped, at + 1)) ++count;
        return count;
    };
    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 10);
        wxButton* dump = preferencePage<AXLoggingPref>()->btnDump;
        ASSERT_TRUE(test::clickOn(dump, [&] { return dumps() == 1; }, "the press wrote nothing into the log file"));
        const std::string text = log.text();
        const auto held = text.find("[altrix.test] [info] A record held back before the dump");
        ASSERT_NE(held, std::string::npos) << text;
        EXPECT_LT(held, text.find(dumped)) << text;
        EXPECT_NE(text.find("[gui.builtinPreferenceViews.altrixLoggingPreferences] " + dumped), std::string::npos)
            << text;

        logging::get("altrix.test")->info("A record after the dump");
        EXPECT_NE(log.text().find("A record after the dump"), std::string::npos) << "written at once";
        ASSERT_TRUE(test::clickOn(dump, [&] { return dumps() == 2; }, "the second press wrote nothing"));
    });
}

namespace {

// The game's sign-on servers, played by an HTTPS stub on 127.0.0.1: its metadata answer waits
// until the test lets it go, so that the test sees the page while the switch is under way.
class SsoServerStub {
public:
    explicit SsoServerStub(const test::TlsIdentity& tls) : server(tls.certFile.c_str(), tls.keyFile.c_str()) {
        server.Get("/.well-known/oauth-authorization-server", [this](const httplib::Request&, httplib::Response& res) {
            ++metaReads;
            std::unique_lock lock(mutex);
            released.wait_for(lock, test::kWaitLimit, [this] { return open; });
            res.set_content(nlohmann::json{{"issuer", "https://" + host()},
                                           {"authorization_endpoint", "https://" + host() + "/v2/oauth/authorize"},
                                           {"token_endpoint", "https://" + host() + "/v2/oauth/token"},
                                           {"jwks_uri", "https://" + host() + "/oauth/jwks"}}
                                .dump(),
                            "application/json");
        });
        server.Get("/oauth/jwks", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"keys":[]})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        test::waitUntil([&] { return server.is_running(); });
    }
    ~SsoServerStub() {
        release(true);
        server.stop();
        thread.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    void release(bool answer) {
        std::lock_guard lock(mutex);
        open = answer;
        released.notify_all();
    }

    httplib::SSLServer server;
    int port = 0;
    std::atomic<int> metaReads{0};
    std::mutex mutex;
    std::condition_variable released;
    bool open = true;
    std::thread thread;
};

}  // namespace

// Choosing another game server reads its sign-on metadata on a worker: meanwhile the choice is
// disabled and the pointer busy, the window keeps answering, and the name is stored once the
// switch succeeded. A server that cannot be reached is told plainly and leaves the stored name
// as it was.
TEST_F(PreferenceDialogTest, GameServerSwitchRunsOnAWorkerStoresTheNameOnSuccessAndTellsAFailure) {
    test::TempDir certs("altrix-sso-switch");
    test::TlsIdentity tls(certs.path());
    service::setTrustedCaFile(tls.certFile);
    SsoServerStub stub(tls);
    const service::AppInfo before = service::appInfo();
    service::AppInfo info = before;
    // (Each server under its own name of the stub: answers are cached by address.)
    const std::string otherName = "localhost:" + std::to_string(stub.port);
    info.servers = {{"Tranquility", otherName, otherName, "client", "https://example.invalid/cb/", true},
                    {"Serenity", stub.host(), stub.host(), "client", "https://example.invalid/cn/", false}};
    service::setAppInfo(info);
    auto& esi = service::EsiSettings::getInstance();
    const nlohmann::json storedServer = esi.get("server");
    auto& network = service::NetworkSettings::getInstance();
    const int access = network.getAccess();
    network.setAccess(access | service::Network::EVE);
    // The web API service starts on "Tranquility"; later nothing listens where that one is.
    service::Esi::resetForTests();
    ASSERT_EQ(service::Esi::getInstance().currentServer().name, "Tranquility");
    stub.metaReads = 0;
    info.servers.front().sso = info.servers.front().esi = "127.0.0.1:1";
    service::setAppInfo(info);

    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 3);
        auto* sso = preferencePage<AXEsiPref>();
        wxChoice* choice = sso->chESIserver;
        ASSERT_EQ(choice->GetStringSelection(), "Tranquility");

        stub.release(false);
        chooseWithKeys(choice, "Serenity");
        ASSERT_TRUE(test::pumpUntil([&] { return stub.metaReads > 0; }))
            << "the server was never asked; chosen: " << choice->GetStringSelection();
        EXPECT_FALSE(choice->IsEnabled());
        EXPECT_TRUE(wxIsBusy());
        EXPECT_EQ(esi.get("server"), storedServer) << "nothing is stored before the switch is done";
        // The window answers meanwhile: another page can be picked.
        pickPage(dialog, 2);
        pickPage(dialog, 3);
        stub.release(true);
        ASSERT_TRUE(test::pumpUntil([&] { return choice->IsEnabled(); }));
        EXPECT_FALSE(wxIsBusy());
        EXPECT_EQ(esi.get("server"), "Serenity");
        EXPECT_EQ(service::Esi::getInstance().currentServer().name, "Serenity");

        // Nothing listens where this "Tranquility" is: the switch fails and stores nothing; the
        // player is told the server cannot be reached, as at a sign-on, with no error window,
        // and the choice shows the server in use again.
        test::ScopedRecordingBridge recording;
        chooseWithKeys(choice, "Tranquility");
        ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->errors.empty(); }))
            << "nothing told; chosen: " << choice->GetStringSelection();
        ASSERT_TRUE(test::pumpUntil([&] { return choice->IsEnabled() && !wxIsBusy(); }));
        EXPECT_EQ(recording.bridge->errors,
                  std::vector<std::string>{"SSO Error: " + service::signOnUnreachableText("Tranquility")});
        EXPECT_EQ(ErrorHandler::frame(), nullptr) << "a network failure is no programming error";
        EXPECT_EQ(choice->GetStringSelection(), "Serenity");
        EXPECT_EQ(esi.get("server"), "Serenity");
        EXPECT_EQ(service::Esi::getInstance().currentServer().name, "Serenity");
        dialog->Raise();
        ASSERT_TRUE(test::pumpUntil([&] { return dialog->IsActive(); }));
        ASSERT_TRUE(test::clickOn(dialog->btnOK, [&] { return !dialog->IsShown(); }, "OK did not close the dialog"));
    });

    esi.set("server", storedServer);
    network.setAccess(access);
    service::Esi::resetForTests();
    service::setAppInfo(before);
    service::setTrustedCaFile(std::nullopt);
}

// The interface language: without a translation catalogue the page says why there is no
// choice; with catalogues it lists their languages by description and stores the one chosen.
TEST_F(PreferenceDialogTest, InterfaceLanguageChoiceListsTheCataloguesAndStoresTheChoice) {
    auto& locale = service::LocaleSettings::getInstance();
    const nlohmann::json storedLocale = locale.get("locale");
    withDialog(frame, [&](PreferenceDialog*) {
        auto* general = preferencePage<AXGeneralPref>();
        EXPECT_EQ(general->chLang, nullptr);
        ASSERT_NE(general->stLangDisabled, nullptr);
        EXPECT_EQ(general->stLangDisabled->GetLabel(), "No translations are installed: altrix shows its texts in English.");
    });

    // Two catalogues of the program's translation domain in a folder the toolkit searches.
    test::TempDir folder("altrix-locale");
    for (const char* code : {"fr_FR", "de_DE"}) {
        std::filesystem::create_directories(folder.path() / code / "LC_MESSAGES");
        std::ofstream(folder.path() / code / "LC_MESSAGES" / "lang.mo") << "";
    }
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder.path().string());
    const bool ownTranslations = wxTranslations::Get() == nullptr;
    if (ownTranslations) wxTranslations::Set(new wxTranslations());

    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 0);
        auto* general = preferencePage<AXGeneralPref>();
        ASSERT_NE(general->chLang, nullptr);
        EXPECT_EQ(general->stLangDisabled, nullptr);
        ASSERT_NE(general->hlTranslations, nullptr);
        EXPECT_EQ(general->hlTranslations->GetLabel(), "Interested in helping with translations?");
        ASSERT_EQ(general->chLang->GetCount(), 2u);
        EXPECT_EQ(general->chLang->GetString(0), "French (France)");
        EXPECT_EQ(general->chLang->GetString(1), "German (Germany)");
        general->chLang->SetSelection(0);
        chooseWithKeys(general->chLang, "German (Germany)");
        ASSERT_TRUE(test::pumpUntil([&] { return locale.get("locale") == "de_DE"; }));

        // The hyperlink opens its page through the program's browser call.
        test::ScopedRecordingBridge recording;
        clickAt(centreOf(general->hlTranslations));
        ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->opened.empty(); }));
        EXPECT_EQ(recording.bridge->opened, std::vector<std::string>{"https://github.com/altrix-planner/altrix/wiki/Translations"});
    });
    // The next opening selects the stored language.
    withDialog(frame, [&](PreferenceDialog*) {
        EXPECT_EQ(preferencePage<AXGeneralPref>()->chLang->GetStringSelection(), "German (Germany)");
    });

    locale.set("locale", storedLocale);
    if (ownTranslations) wxTranslations::Set(nullptr);
}

// The game-data language shows the stored choice: "Auto" stays "Auto" whatever language it
// stands for, and a language picked with the keys is stored by its code.
TEST_F(PreferenceDialogTest, GameDataLanguageShowsTheStoredChoiceAutoIncluded) {
    auto& locale = service::LocaleSettings::getInstance();
    const nlohmann::json storedData = locale.get("morvast_locale");
    locale.set("morvast_locale", "Auto");
    ASSERT_EQ(locale.get_morvast_locale(), "en") << "Auto stands for the interface language here";
    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 0);
        wxChoice* data = preferencePage<AXGeneralPref>()->chDataLang;
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetString(0), "Auto");
        EXPECT_EQ(data->GetStringSelection(), "Auto");
        chooseWithKeys(data, "French");
        ASSERT_TRUE(test::pumpUntil([&] { return locale.get("morvast_locale") == "fr"; }))
            << "chosen: " << data->GetStringSelection();
    });
    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 0);
        wxChoice* data = preferencePage<AXGeneralPref>()->chDataLang;
        EXPECT_EQ(data->GetStringSelection(), "French");
        chooseWithKeys(data, "Auto");
        ASSERT_TRUE(test::pumpUntil([&] { return locale.get("morvast_locale") == "Auto"; }))
            << "chosen: " << data->GetStringSelection();
    });
    withDialog(frame, [&](PreferenceDialog*) {
        EXPECT_EQ(preferencePage<AXGeneralPref>()->chDataLang->GetStringSelection(), "Auto");
    });
    locale.set("morvast_locale", storedData);
}

namespace {
class PreferenceDialogRealData : public test::MainWindowFixture {
protected:
    PreferenceDialogRealData() : MainWindowFixture(test::GameData::Real) {}
};
}  // namespace

// "Color fitting view by slot" shows the market list's items again at once, in their slot's
// colour while the box is ticked and plain again when it is not.
TEST_F(PreferenceDialogRealData, ColourBySlotShowsTheMarketListAgain) {
    auto options = service::Fit::getInstance().serviceFittingOptions();
    const nlohmann::json stored = options->get("colorFitBySlot");
    options->set("colorFitBySlot", false);
    ItemView* list = frame->marketBrowser->itemView;
    list->showItems({486});  // 200mm AutoCannon I, a module of the high slots
    ASSERT_EQ(list->GetItemCount(), 1);
    const wxColour plain = list->GetItemBackgroundColour(0);
    withDialog(frame, [&](PreferenceDialog* dialog) {
        pickPage(dialog, 0);
        wxCheckBox* box = preferencePage<AXGeneralPref>()->checks[4];
        ASSERT_EQ(box->GetLabel(), "Color fitting view by slot");
        clickAt(centreOf(box));
        ASSERT_TRUE(test::pumpUntil([&] { return options->get("colorFitBySlot") == true; }));
        EXPECT_NE(list->GetItemBackgroundColour(0), plain) << "the row keeps its plain colour";
        clickAt(centreOf(box));
        ASSERT_TRUE(test::pumpUntil([&] { return options->get("colorFitBySlot") == false; }));
        EXPECT_EQ(list->GetItemBackgroundColour(0), plain);
    });
    options->set("colorFitBySlot", stored);
}

// The Database page's three clean-ups ask first, with no parent window: No deletes nothing;
// Yes deletes every damage pattern but "Uniform", every target profile or every cached price.
// After patterns or profiles the active fit is calculated again and its change reported.
TEST_F(PreferenceDialogRealData, DatabaseCleanUpsAskFirstAndDeleteOnlyOnYes) {
    service::DamagePattern::newPattern("Clean-up pattern");
    service::TargetProfile::newPattern("Clean-up profile");
    auto price = std::make_shared<morvast::Price>(486);
    price->update(morvast::PriceStatus::fetchSuccess, 12.5);
    morvast::db::save(price);
    morvast::db::commit();
    auto count = [](const char* sql) {
        std::lock_guard lock(morvast::db::sd_lock());
        return morvast::db::saveddata_session().db().execAndGet(sql).getInt();
    };
    const char* patterns = "SELECT COUNT(*) FROM damagePatterns WHERE name <> 'Uniform'";
    const char* uniform = "SELECT COUNT(*) FROM damagePatterns WHERE name = 'Uniform'";
    const char* profiles = "SELECT COUNT(*) FROM targetResists";
    const char* prices = "SELECT COUNT(*) FROM prices";
    ASSERT_GT(count(patterns), 0);
    ASSERT_GT(count(profiles), 0);
    ASSERT_GT(count(prices), 0);
    const int uniformBefore = count(uniform);

    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Clean-up fit"));
    int fitChanges = 0;
    auto counter = [&](FitChanged& event) {
        if (event.concerns(fitID)) ++fitChanges;
        event.Skip();
    };
    frame->Bind(FIT_CHANGED, counter);

    struct Case {
        const char* button;
        const char* question;
        const char* table;
        bool reportsTheFit;
    };
    withDialog(frame, [&](PreferenceDialog* dialog) {
        // The page list is taller than the dialog here: the first page clicked, then the keys
        // down the list to the last page but one.
        pickPage(dialog, 0);
        const int last = static_cast<int>(dialog->listbook->GetPageCount()) - 1;
        ASSERT_TRUE(test::pressKeyUntil(dialog, WXK_END, wxMOD_NONE, [&] { return dialog->listbook->GetSelection() == last; },
                                        "End did not show the last page"));
        ASSERT_TRUE(test::pressKeyUntil(dialog, WXK_UP, wxMOD_NONE, [&] { return dialog->listbook->GetSelection() == 9; },
                                        "the up arrow did not show the page above"));
        auto* page = preferencePage<AXDatabasePref>();
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        dialog->Raise();
        ASSERT_TRUE(test::pumpUntil([&] { return dialog->IsActive(); }));
        const Case cases[] = {
            {"Delete All Damage Pattern Profiles",
             "This is a destructive action that will delete all damage pattern profiles.\nAre you sure you want to do this?",
             patterns, true},
            {"Delete All Target Profiles",
             "This is a destructive action that will delete all target profiles.\nAre you sure you want to do this?",
             profiles, true},
            {"Delete All Prices",
             "This is a destructive action that will delete all cached prices out of the database.\nAre you sure you "
             "want to do this?",
             prices, false},
        };
        for (const Case& c : cases) {
            wxButton* button = nullptr;
            for (wxButton* b : {page->btnDeleteDamagePatterns, page->btnDeleteTargetProfiles, page->btnPrices})
                if (b->GetLabel() == c.button) button = b;
            ASSERT_TRUE(button) << c.button;
            const int before = count(c.table);
            {
                test::MessageBoxAnswers no(wxID_NO);
                clickAt(centreOf(button));
                ASSERT_TRUE(test::pumpUntil([&] { return !no.messages.empty(); })) << c.button;
                EXPECT_EQ(no.messages, std::vector<std::string>{c.question});
                EXPECT_EQ(no.captions, std::vector<std::string>{"Confirm"});
            }
            // The answer is handled inside the click's own handler, done when the click is.
            test::settle();
            EXPECT_EQ(count(c.table), before) << c.button << ": No deletes nothing";
            const int changesBefore = fitChanges;
            {
                test::MessageBoxAnswers yes(wxID_YES);
                clickAt(centreOf(button));
                ASSERT_TRUE(test::pumpUntil([&] { return count(c.table) == 0; })) << c.button;
            }
            if (c.reportsTheFit) {
                EXPECT_TRUE(test::pumpUntil([&] { return fitChanges > changesBefore; })) << c.button;
            }
        }
    });
    EXPECT_EQ(count(uniform), uniformBefore) << "the Uniform pattern stays";
    frame->Unbind(FIT_CHANGED, counter);
    fits.deleteFit(fitID);
}

