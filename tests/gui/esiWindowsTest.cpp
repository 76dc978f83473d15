// The web API windows against a stub sign-on server and web API on 127.0.0.1: a character
// signed on through the sign-on dialog with a pasted token, through the local callback server
// and on the China server; its fits on the game server fetched, one imported and one deleted,
// all through the pointer and keys.

#include "gui/errorHandler.h"
#include "gui/esiWindows.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/appInfo.h"
#include "service/esi.h"
#include "service/fit.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/recordingBridge.h"
#include "tests/gui/webApiStubSession.h"
#include "service/esiCache.h"
#include "tests/service/esiStub.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <algorithm>
#include <future>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::nodeOnScreen;
using test::queryOf;

// The sign-on dialog in its modal run, if one is open.
SsoLoginDialog* openSignOnDialog() { return test::modalDialog<SsoLoginDialog>(); }

// Plays the player (and the web browser) at the sign-on dialog, a step a tick (see ModalHand).
class SignOnHand : public test::ModalHand<SsoLoginDialog> {
public:
    explicit SignOnHand(std::vector<Step> steps)
        : ModalHand(openSignOnDialog, std::move(steps), std::chrono::seconds(20), std::chrono::milliseconds(50)) {}
};

// Plays the player at the sign-on dialog: takes the token the login page would show, pastes
// it into the dialog's field with Ctrl+V and presses OK.
struct TokenPaster {
    explicit TokenPaster(test::SsoStub& stub)
        : hand({[this, &stub](SsoLoginDialog& dialog) {
                    const auto params = queryOf(dialog.loginUri);
                    const std::string code = stub.issueCode(params.at("code_challenge"));
                    token = service::base64Encode(json{{"code", code}, {"state", params.at("state")}}.dump());
                    okWasDisabled = !dialog.okBtn->IsEnabled();
                    toClipboard(token);
                    dialog.ssoInfoCtrl->SetFocus();
                    wxUIActionSimulator().Char('V', wxMOD_CONTROL);
                    return true;
                },
                [this](SsoLoginDialog& dialog) {
                    if (!dialog.okBtn->IsEnabled()) return false;
                    pasted = dialog.ssoInfoCtrl->GetValue().utf8_string();
                    test::clickAt(test::centreOf(dialog.okBtn));
                    return true;
                }}) {}
    std::string token;
    std::string pasted;
    bool okWasDisabled = false;
    SignOnHand hand;
};

json storedFit(long long id, const std::string& name) {
    return {{"fitting_id", id},
            {"name", name},
            {"description", "from the game server"},
            {"ship_type_id", 587},
            {"items",
             json::array({json{{"type_id", 2048}, {"quantity", 1}, {"flag", 11}},
                          json{{"type_id", 2889}, {"quantity", 1}, {"flag", 27}}})}};
}

wxTreeItemId nodeNamed(wxTreeCtrl* tree, const wxTreeItemId& parent, const wxString& label) {
    wxTreeItemIdValue cookie;
    for (auto child = tree->GetFirstChild(parent, cookie); child.IsOk(); child = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(child) == label) return child;
        if (auto inner = nodeNamed(tree, child, label); inner.IsOk()) return inner;
    }
    return {};
}

class EsiWindows : public test::MainWindowFixture {
protected:
    EsiWindows() : MainWindowFixture(test::GameData::Real) {}

    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped()) return;
        recording = std::make_unique<test::ScopedRecordingBridge>();
        session = std::make_unique<test::WebApiStubSession>(folder.path());
        stub = session->stub.get();
        session->signOnAt("Tranquility", false);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            for (auto* window : {static_cast<wxWindow*>(EveFittings::liveInstance()),
                                 static_cast<wxWindow*>(SsoCharacterMgmt::liveInstance()),
                                 static_cast<wxWindow*>(ExportToEve::liveInstance())})
                if (window) window->Close(true);
            test::settle();
            session.reset();
            recording.reset();
        }
        MainWindowFixture::TearDown();
    }

    // Character > Manage ESI Characters, shown; null when it did not open.
    SsoCharacterMgmt* openCharactersWindow() {
        frame->ProcessCommand(frame->menuBar->ssoLoginId);
        auto* characters = SsoCharacterMgmt::liveInstance();
        if (!characters || !test::pumpUntil([&] { return characters->IsShownOnScreen(); })) return nullptr;
        return characters;
    }

    void click(wxWindow* window) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
        ASSERT_TRUE(top);
        top->Raise();
        ASSERT_TRUE(test::pumpUntil([&] { return top->IsActive(); }));
        test::clickAt(test::centreOf(window));
    }

    test::TempDir folder{"altrix-esi-windows"};
    std::unique_ptr<test::ScopedRecordingBridge> recording;
    std::unique_ptr<test::WebApiStubSession> session;
    test::SsoStub* stub = nullptr;
};

TEST_F(EsiWindows, SignOnWithAPastedTokenThenImportAndDeleteFitsOfTheGameServer) {
    // Sign on: Character > Manage ESI Characters, "Add Character", the token pasted.
    auto* characters = openCharactersWindow();
    ASSERT_TRUE(characters);
    EXPECT_EQ(characters->lcCharacters->GetItemCount(), 0);
    {
        TokenPaster paster(*stub);
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return characters->lcCharacters->GetItemCount() == 1; }))
            << "recorded errors: " << recording->bridge->errors.size();
        EXPECT_TRUE(paster.okWasDisabled) << "OK waits for a text";
        EXPECT_EQ(paster.pasted, paster.token);
    }
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 0), "Test Pilot");
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 1), wxString::Format("%d", test::kCharacterID));
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 2), "Tranquility");
    EXPECT_TRUE(recording->bridge->errors.empty());

    // The game server holds two fits of the character.
    {
        std::lock_guard lock(stub->mutex);
        stub->fittings = json::array({storedFit(501, "Server Brawler"), storedFit(502, "Server Kiter")});
    }
    // A second character of this installation, whose token the server does not know.
    auto other = std::make_shared<morvast::SsoCharacter>(90000002, "Other Pilot", "hash-of-this-installation",
                                                         "Tranquility", "not-a-token-of-the-server", "no-refresh");
    other->setExpiresIn(3600);
    morvast::db::save(other);
    frame->ProcessCommand(frame->menuBar->eveFittingsId);
    auto* browser = EveFittings::liveInstance();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(test::pumpUntil([&] { return browser->IsShownOnScreen(); }));
    ASSERT_EQ(browser->charChoice->GetCount(), 2u);
    EXPECT_EQ(browser->charChoice->GetString(0), "Test Pilot [Tranquility]");
    EXPECT_EQ(browser->charChoice->GetString(1), "Other Pilot [Tranquility]");

    click(browser->fetchButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->fitTree->GetChildrenCount(browser->root) > 0; }))
        << browser->statusbar->GetStatusText();
    const auto ship = nodeNamed(browser->fitTree, browser->root, "Rifter");
    ASSERT_TRUE(ship.IsOk());
    EXPECT_EQ(browser->fitTree->GetChildrenCount(ship, false), 2u);
    browser->fitTree->Expand(ship);

    // Import one: its items shown, then a new local fit of that name.
    auto brawler = nodeNamed(browser->fitTree, browser->root, "Server Brawler");
    ASSERT_TRUE(brawler.IsOk());
    click(browser->fitTree);
    test::clickAt(nodeOnScreen(browser->fitTree, brawler));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->fitView->GetItemCount() == 2; }));
    click(browser->importButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        auto fit = service::Fit::getInstance().getFit(frame->getActiveFit());
        return fit && fit->name == "Server Brawler";
    }));

    // Delete the other on the game server: asked first, then gone from the server and the tree.
    // The choice now names another character: the deletion still goes with the token of the
    // character whose fits the tree shows.
    browser->charChoice->SetSelection(1);
    auto kiter = nodeNamed(browser->fitTree, browser->root, "Server Kiter");
    ASSERT_TRUE(kiter.IsOk());
    click(browser->fitTree);
    test::clickAt(nodeOnScreen(browser->fitTree, kiter));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->fitSelection == kiter; }));
    click(browser->deleteButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        std::lock_guard lock(stub->mutex);
        return stub->fittings.size() == 1u;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy(); }));
    EXPECT_FALSE(nodeNamed(browser->fitTree, browser->root, "Server Kiter").IsOk());
    EXPECT_TRUE(nodeNamed(browser->fitTree, browser->root, "Server Brawler").IsOk());
    EXPECT_EQ(browser->fitView->GetItemCount(), 0);
    ASSERT_FALSE(recording->bridge->questions.empty());
    EXPECT_EQ(recording->bridge->questions.back(), "Confirm Delete: Do you really want to delete Server Kiter (Rifter) from EVE?");
    {
        std::lock_guard lock(stub->mutex);
        EXPECT_EQ(stub->fittings[0]["name"], "Server Brawler");
        EXPECT_EQ(stub->lastAuthorization, "Bearer " + stub->accessToken) << "the token of the character shown";
    }

    // Fetching again does not bring the deleted fit back.
    click(browser->fetchButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy(); }));
    EXPECT_FALSE(nodeNamed(browser->fitTree, browser->root, "Server Kiter").IsOk());

    browser->fitTree->ExpandAll();
    click(browser->fitTree);
    test::clickAt(nodeOnScreen(browser->fitTree, nodeNamed(browser->fitTree, browser->root, "Server Brawler")));
    ASSERT_TRUE(test::pumpUntil([&] { return browser->fitView->GetItemCount() == 2; }));
    test::saveScreenshot(browser, std::filesystem::path(ALTRIX_BINARY_DIR) / "eve-fittings-browser.png");
}

TEST_F(EsiWindows, UploadSendsTheActiveFitForTheChosenCharacter) {
    // Without a sign-on character the choice is empty; without an open fit nothing is sent.
    frame->ProcessCommand(frame->menuBar->exportToEveId);
    auto* upload = ExportToEve::liveInstance();
    ASSERT_TRUE(upload);
    ASSERT_TRUE(test::pumpUntil([&] { return upload->IsShownOnScreen(); }));
    EXPECT_EQ(upload->charChoice->GetCount(), 0u);
    click(upload->exportButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        return upload->statusbar->GetStatusText(1) == "Please select an active fitting in the main window";
    }));

    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Uploaded"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(2048)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    click(upload->exportButton);
    ASSERT_TRUE(test::pumpUntil([&] {
        return upload->statusbar->GetStatusText(1) == "Need at least one ESI character to export";
    }));
    upload->Close(true);
    test::settle();

    // Signed on (the pasted token through the service), then sent to the stub.
    {
        TokenPaster paster(*stub);
        service::Esi::getInstance().login();
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !service::Esi::getInstance().getSsoCharacters().empty(); }));
    // The choice is read when the window opens; unticking a box is remembered at once.
    frame->ProcessCommand(frame->menuBar->exportToEveId);
    upload = ExportToEve::liveInstance();
    ASSERT_TRUE(test::pumpUntil([&] { return upload && upload->IsShownOnScreen(); }));
    ASSERT_EQ(upload->charChoice->GetCount(), 1u);
    click(upload->exportImplantsCb);
    ASSERT_TRUE(test::pumpUntil([&] { return !upload->exportImplantsCb->GetValue(); }));
    EXPECT_EQ(service::EsiSettings::getInstance().get("exportImplants"), false);
    click(upload->exportButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !upload->busy() && upload->statusbar->GetStatusText(1) == "Created"; }))
        << upload->statusbar->GetStatusText(0) << " " << upload->statusbar->GetStatusText(1);
    std::lock_guard lock(stub->mutex);
    ASSERT_EQ(stub->fittings.size(), 1u);
    EXPECT_EQ(stub->fittings[0]["name"], "Uploaded");
    EXPECT_EQ(stub->fittings[0]["ship_type_id"], 587);
    fits.deleteFit(fitID);
}


// Fit > Export to ESI (Ctrl+E) at the size it opens with: each message its bar gives reads
// whole, as the toolkit draws it (it draws a shortened form, "…" at the end, of a message that
// does not fit its field).
TEST_F(EsiWindows, TheUploadBarShowsItsMessagesWhole) {
    ASSERT_TRUE(test::pressKeyUntil(frame, 'E', wxMOD_CONTROL, [] { return ExportToEve::liveInstance() != nullptr; },
                                    "Ctrl+E opened no upload window"));
    auto* upload = ExportToEve::liveInstance();
    wxStatusBar* bar = upload->statusbar;
    ASSERT_TRUE(test::awaitLaidOut(bar)) << "the window never showed laid out";
    int paints = 0;
    bar->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        event.Skip();
        ++paints;
    });
    // The message shown, then drawn once more: the drawing notes whether it had to shorten it.
    auto expectWhole = [&](const wxString& message) {
        ASSERT_TRUE(test::pumpUntil([&] { return bar->GetStatusText(1) == message; })) << bar->GetStatusText(1);
        test::settle();
        const int before = paints;
        bar->Refresh();
        ASSERT_TRUE(test::pumpUntil([&] { return paints > before; })) << "the bar was not drawn again";
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(1, field));
        EXPECT_FALSE(bar->GetField(1).IsEllipsized())
            << "\"" << message << "\" is cut in a field " << field.width << " pixels wide (the window's client area is "
            << upload->GetClientSize().x << " wide)";
    };

    // Without an open fit.
    click(upload->exportButton);
    expectWhole("Please select an active fitting in the main window");

    // With one, but no sign-on character.
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Uploaded"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(2048)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    click(upload->exportButton);
    expectWhole("Need at least one ESI character to export");
    upload->Close(true);
    test::settle();
    fits.deleteFit(fitID);
}

// Answers each message box with OK without showing it, noting its caption and text and whether
// the browser's busy notice was gone by then.
class NoticeHook : public wxModalDialogHook {
public:
    explicit NoticeHook(EveFittings* browser) : browser_(browser) { Register(); }
    ~NoticeHook() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        seen.push_back(box->GetCaption().utf8_string() + ": " + box->GetMessage().utf8_string());
        busyGone = busyGone && !browser_->busyInfo;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
    std::vector<std::string> seen;
    bool busyGone = true;

private:
    EveFittings* browser_;
};

// The fetch shows its busy notice while the server takes its time; "Delete all from Eve"
// deletes in order and stops at the first refusal, naming it; a refused token offers the
// sign-on characters window, a time-out says so.
TEST_F(EsiWindows, BusyNoticeDeleteAllAndTheWebApiNotices) {
    {
        TokenPaster paster(*stub);
        service::Esi::getInstance().login();
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !service::Esi::getInstance().getSsoCharacters().empty(); }));
    {
        std::lock_guard lock(stub->mutex);
        stub->fittings = json::array({storedFit(601, "First"), storedFit(602, "Second"), storedFit(603, "Third"),
                                      storedFit(604, "Fourth"), storedFit(605, "Fifth")});
        stub->fittingsDelay = 1500ms;
    }
    frame->ProcessCommand(frame->menuBar->eveFittingsId);
    auto* browser = EveFittings::liveInstance();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(test::pumpUntil([&] { return browser->IsShownOnScreen(); }));
    click(browser->fetchButton);
    ASSERT_TRUE(test::pumpUntil([&] { return browser->busyInfo != nullptr; })) << "no busy notice";
    EXPECT_FALSE(browser->fetchButton->IsEnabled());
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->fitTree->GetChildrenCount(browser->root) > 0; }))
        << browser->statusbar->GetStatusText();
    EXPECT_FALSE(browser->busyInfo) << "the busy notice stayed";

    // The third of five deletions refused: the first two stay deleted and hidden, the last two
    // are not tried.
    {
        std::lock_guard lock(stub->mutex);
        stub->fittingsDelay = 0ms;
        stub->deletesBeforeFailure = 2;
        stub->deleteError = std::pair<int, std::string>(404, "Fitting not found");
    }
    click(browser->deleteAllButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !browser->statusbar->GetStatusText().empty(); }));
    EXPECT_EQ(browser->statusbar->GetStatusText(), "Some fits were not deleted: ESI error 404 received - Fitting not found");
    ASSERT_FALSE(recording->bridge->questions.empty());
    EXPECT_EQ(recording->bridge->questions.back(), "Confirm Delete: Do you really want to delete all fits from Test Pilot in EVE?");
    {
        std::lock_guard lock(stub->mutex);
        std::vector<long long> left;
        for (const auto& fit : stub->fittings) left.push_back(fit["fitting_id"]);
        EXPECT_EQ(left, (std::vector<long long>{603, 604, 605}));
        stub->deleteError.reset();
    }
    browser->fitTree->ExpandAll();
    EXPECT_FALSE(nodeNamed(browser->fitTree, browser->root, "First").IsOk());
    EXPECT_FALSE(nodeNamed(browser->fitTree, browser->root, "Second").IsOk());
    EXPECT_TRUE(nodeNamed(browser->fitTree, browser->root, "Third").IsOk());
    EXPECT_TRUE(nodeNamed(browser->fitTree, browser->root, "Fifth").IsOk());

    // A refused token: the notice, after the busy notice went; OK opens the characters window.
    {
        NoticeHook hook(browser);
        {
            std::lock_guard lock(stub->mutex);
            stub->fittingsError = std::pair<int, std::string>(400, "invalid_token");
        }
        click(browser->fetchButton);
        ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !hook.seen.empty(); }));
        EXPECT_EQ(hook.seen, std::vector<std::string>{"Invalid Token: There was an error validating characters' SSO "
                                                      "token. Please try logging into the character again to reset "
                                                      "the token."});
        EXPECT_TRUE(hook.busyGone) << "the busy notice was still up under the message";
        EXPECT_TRUE(test::pumpUntil([] { return SsoCharacterMgmt::liveInstance() != nullptr; }))
            << "OK did not open the sign-on characters window";
    }
    // A time-out: its notice, and the tree as it was.
    {
        NoticeHook hook(browser);
        {
            std::lock_guard lock(stub->mutex);
            stub->fittingsError = std::pair<int, std::string>(504, "Timeout contacting tranquility");
        }
        click(browser->fetchButton);
        ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !hook.seen.empty(); }));
        EXPECT_EQ(hook.seen, std::vector<std::string>{"Timeout: HTTP 504: Timeout contacting tranquility\n\nThe server "
                                                      "took too long to response. Please try again in a moment."});
        EXPECT_TRUE(nodeNamed(browser->fitTree, browser->root, "Third").IsOk());
    }
    EXPECT_TRUE(recording->bridge->errors.empty()) << "a handled notice reached the error window";
}


// With the sign-on server and the web API out of reach (the stub stopped; the service made
// afresh, as at an offline start), each web API window opens with the player's keys, lists the
// signed-on character, and says in the window what failed and what to do; it stays usable and
// the error window never shows.
TEST_F(EsiWindows, WithTheServersOutOfReachEachWindowSaysSoAndStaysUsable) {
    {
        TokenPaster paster(*stub);
        service::Esi::getInstance().login();
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !service::Esi::getInstance().getSsoCharacters().empty(); }));
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Offline"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(2048)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    test::settle();

    // Offline as on a fresh save folder: no server answers, and no earlier answer is kept.
    session->stub.reset();
    service::Esi::resetForTests();
    std::filesystem::remove(*service::SettingsProvider::getInstance().saveFolder() / service::ESI_CACHE_NAME);
    recording->bridge->errors.clear();
    const auto pagesOpened = recording->bridge->opened.size();
    const std::string connection = "Connection error, please check your internet connection";

    // Fit > Browse ESI Fittings (Ctrl+B): the character listed, the fetch says why it failed.
    ASSERT_TRUE(test::pressKeyUntil(frame, 'B', wxMOD_CONTROL, [] { return EveFittings::liveInstance() != nullptr; },
                                    "Ctrl+B opened no fittings browser"));
    auto* browser = EveFittings::liveInstance();
    ASSERT_TRUE(test::pumpUntil([&] { return browser->IsShownOnScreen(); }));
    ASSERT_EQ(browser->charChoice->GetCount(), 1u);
    EXPECT_EQ(browser->charChoice->GetString(0), "Test Pilot [Tranquility]");
    click(browser->fetchButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->statusbar->GetStatusText() == connection; }, 30s))
        << browser->statusbar->GetStatusText();
    EXPECT_TRUE(browser->fetchButton->IsEnabled());
    EXPECT_EQ(ErrorHandler::frame(), nullptr) << ErrorHandler::frame()->text();
    // Still usable: the fetch is tried, and told, again.
    browser->statusbar->SetStatusText("");
    click(browser->fetchButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->statusbar->GetStatusText() == connection; }, 30s));
    browser->Close(true);
    test::settle();

    // Fit > Export to ESI (Ctrl+E): the upload says the same in its status bar.
    ASSERT_TRUE(test::pressKeyUntil(frame, 'E', wxMOD_CONTROL, [] { return ExportToEve::liveInstance() != nullptr; },
                                    "Ctrl+E opened no upload window"));
    auto* upload = ExportToEve::liveInstance();
    ASSERT_TRUE(test::pumpUntil([&] { return upload->IsShownOnScreen(); }));
    ASSERT_EQ(upload->charChoice->GetCount(), 1u);
    click(upload->exportButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !upload->busy() && upload->statusbar->GetStatusText(1) == connection; }, 30s))
        << upload->statusbar->GetStatusText(1);
    EXPECT_EQ(upload->statusbar->GetStatusText(0), "ERROR");
    EXPECT_TRUE(upload->exportButton->IsEnabled());
    EXPECT_EQ(ErrorHandler::frame(), nullptr) << ErrorHandler::frame()->text();
    upload->Close(true);
    test::settle();

    // Character > Manage ESI Characters: the character listed; "Add Character" opens no
    // sign-on dialog but says the sign-on server cannot be reached.
    auto* characters = openCharactersWindow();
    ASSERT_TRUE(characters);
    ASSERT_EQ(characters->lcCharacters->GetItemCount(), 1);
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 0), "Test Pilot");
    bool dialogOpened = false;
    {
        // A sign-on dialog that opened all the same is cancelled (and the test fails).
        SignOnHand cancel({[&](SsoLoginDialog& dialog) {
            dialogOpened = true;
            test::clickAt(test::centreOf(dialog.FindWindow(wxID_CANCEL)));
            return true;
        }});
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return !recording->bridge->errors.empty() || dialogOpened; }, 30s));
    }
    EXPECT_FALSE(dialogOpened) << "the sign-on dialog opened with the server out of reach";
    EXPECT_EQ(recording->bridge->errors,
              std::vector<std::string>{"SSO Error: " + service::signOnUnreachableText("Tranquility")});
    EXPECT_EQ(openSignOnDialog(), nullptr);
    EXPECT_EQ(recording->bridge->opened.size(), pagesOpened) << "a login page was opened offline";
    EXPECT_EQ(ErrorHandler::frame(), nullptr) << ErrorHandler::frame()->text();
    EXPECT_TRUE(characters->addButton->IsEnabled());
    fits.deleteFit(fitID);
}


// ---- the sign-on dialog's other ways: the local callback server, and the China server

// The dialog's texts, top to bottom.
std::vector<std::string> textsOf(wxWindow* dialog) {
    std::vector<std::string> texts;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().utf8_string());
    return texts;
}

// The address of the program's callback server that a login address carries in its state,
// where the redirect page reads it; empty when it carries none.
std::string callbackAddress(const std::string& loginUri) {
    const auto state = service::base64Decode(queryOf(loginUri).at("state"));
    const json object = state ? json::parse(*state, nullptr, false) : json();
    return object.is_object() && object.contains("redirect") && object["redirect"].is_string()
               ? object["redirect"].get<std::string>()
               : "";
}

// One visit of the web browser, on a thread of its own as the browser is another program: the
// status of the answer from `address` (scheme, host and port), or -1 when nothing answers.
std::future<int> browserVisit(const std::string& address, const std::string& target) {
    return std::async(std::launch::async, [address, target] {
        httplib::Client browser(address);
        browser.set_connection_timeout(2, 0);
        browser.set_read_timeout(10, 0);
        auto answer = browser.Get(target.c_str());
        return answer ? answer->status : -1;
    });
}

// Whether the skill download that the sign-on characters window starts after a login reported
// its success.
bool skillsFetched(const test::RecordingBridge& bridge) {
    return std::find(bridge.infos.begin(), bridge.infos.end(), "Success: Successfully fetched skills") != bridge.infos.end();
}

// With the local callback server as login method, the dialog waits for the browser (OK waits
// for a text that is more than blanks): the login reaching the program's server closes the
// dialog with Cancel (the text typed meanwhile is never read) and signs the character on with
// the sign-on server's token. A cancelled dialog stops its server; the next login listens again.
TEST_F(EsiWindows, ALoginReachingTheCallbackServerClosesTheDialogAndCancelStopsTheServer) {
    session->signOnAt("Tranquility", true);
    auto* characters = openCharactersWindow();
    ASSERT_TRUE(characters);

    std::vector<std::string> texts;
    std::string loginUri;
    std::string address;
    bool okWasDisabled = false;
    std::vector<bool> okEnabled;
    std::future<int> login;
    wxUIActionSimulator sim;
    {
        SignOnHand hand({[&](SsoLoginDialog& dialog) {
                             texts = textsOf(&dialog);
                             okWasDisabled = !dialog.okBtn->IsEnabled();
                             loginUri = dialog.loginUri;
                             address = callbackAddress(loginUri);
                             test::clickAt(test::centreOf(dialog.ssoInfoCtrl));
                             return true;
                         },
                         // Blanks and a line break leave OK disabled; one character enables
                         // it, deleting it disables it again.
                         [&](SsoLoginDialog& dialog) {
                             if (!dialog.ssoInfoCtrl->HasFocus()) return false;
                             sim.Text("  ");
                             sim.Char(WXK_RETURN);
                             return true;
                         },
                         [&](SsoLoginDialog& dialog) {
                             if (dialog.ssoInfoCtrl->GetValue() != "  \n") return false;
                             okEnabled.push_back(dialog.okBtn->IsEnabled());
                             sim.Char('x');
                             return true;
                         },
                         [&](SsoLoginDialog& dialog) {
                             if (dialog.ssoInfoCtrl->GetValue() != "  \nx") return false;
                             okEnabled.push_back(dialog.okBtn->IsEnabled());
                             sim.Char(WXK_BACK);
                             return true;
                         },
                         [&](SsoLoginDialog& dialog) {
                             if (dialog.ssoInfoCtrl->GetValue() != "  \n") return false;
                             okEnabled.push_back(dialog.okBtn->IsEnabled());
                             sim.Text("not a token");
                             return true;
                         },
                         // The text enabled OK; now the browser's login reaches the program.
                         [&](SsoLoginDialog& dialog) {
                             if (!dialog.okBtn->IsEnabled()) return false;
                             const auto params = queryOf(dialog.loginUri);
                             const std::string code = stub->issueCode(params.at("code_challenge"));
                             login = browserVisit(address, "/callback?code=" + code + "&state=" +
                                                               httplib::detail::encode_query_param(params.at("state")));
                             return true;
                         }});
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return characters->lcCharacters->GetItemCount() == 1 && !openSignOnDialog(); }, 30s))
            << "steps taken: " << hand.finished() << ", recorded errors: " << recording->bridge->errors.size();
        EXPECT_FALSE(hand.gaveUp) << "the dialog was left open";
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Waiting for character login through EVE Single Sign-On.",
                                               std::string("If auto-login fails, copy and paste the token provided by ") +
                                                   kTokenPageHost}));
    EXPECT_TRUE(okWasDisabled) << "OK waits for a text";
    EXPECT_EQ(okEnabled, (std::vector<bool>{false, true, false})) << "OK after blanks, one character, its deletion";
    EXPECT_TRUE(address.starts_with("http://127.0.0.1:")) << address;
    EXPECT_EQ(recording->bridge->opened, std::vector<std::string>{loginUri}) << "the login page opens in the browser";
    ASSERT_TRUE(login.valid());
    EXPECT_EQ(login.get(), 200) << "the browser's visit was not answered as a success";
    EXPECT_TRUE(recording->bridge->errors.empty()) << "the typed text was read as a token: " << recording->bridge->errors.front();
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 0), "Test Pilot");
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 2), "Tranquility");
    const auto signedOn = service::Esi::getInstance().getSsoCharacters();
    ASSERT_EQ(signedOn.size(), 1u);
    {
        std::lock_guard lock(stub->mutex);
        EXPECT_EQ(signedOn[0]->accessToken(), std::optional<std::string>(stub->accessToken));
    }
    EXPECT_EQ(browserVisit(address, "/callback?code=again").get(), -1) << "the callback server outlived its login";
    ASSERT_TRUE(test::pumpUntil([&] { return skillsFetched(*recording->bridge); })) << "no skill download after the login";

    // Cancelled: the server listened while the dialog was open, and stops with it.
    std::string second;
    int whileOpen = 0;
    {
        SignOnHand hand({[&](SsoLoginDialog& dialog) {
                             second = callbackAddress(dialog.loginUri);
                             // A visit without a login is refused, by a server that listens.
                             whileOpen = browserVisit(second, "/callback?code=none").get();
                             return true;
                         },
                         [&](SsoLoginDialog& dialog) {
                             test::clickAt(test::centreOf(dialog.FindWindow(wxID_CANCEL)));
                             return true;
                         }});
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return hand.finished() && !openSignOnDialog(); }, 30s));
        EXPECT_FALSE(hand.gaveUp) << "Cancel did not end the dialog";
    }
    EXPECT_TRUE(second.starts_with("http://127.0.0.1:")) << second;
    EXPECT_EQ(whileOpen, 400);
    EXPECT_EQ(browserVisit(second, "/callback?code=late").get(), -1) << "Cancel left the callback server listening";
    EXPECT_EQ(characters->lcCharacters->GetItemCount(), 1);
    EXPECT_TRUE(recording->bridge->errors.empty());
}

// On the China server the sign-off page opens a second before the login page, no callback
// server listens even with that login method chosen, and the player pastes the address the
// browser ended at: its code signs the character on there.
TEST_F(EsiWindows, SerenitySignsOffFirstAndSignsOnWithThePastedAddress) {
    session->signOnAt("Serenity", false);
    service::EsiSettings::getInstance().set("loginMode", static_cast<int>(service::EsiLoginMethod::SERVER));
    {
        std::lock_guard lock(stub->mutex);
        stub->datasource = "serenity";
    }
    auto* characters = openCharactersWindow();
    ASSERT_TRUE(characters);

    std::vector<std::string> texts;
    std::string loginUri;
    std::string pasted;
    std::string endedAt;
    wxUIActionSimulator sim;
    {
        SignOnHand hand({[&](SsoLoginDialog& dialog) {
                             texts = textsOf(&dialog);
                             loginUri = dialog.loginUri;
                             test::clickAt(test::centreOf(dialog.ssoInfoCtrl));
                             return true;
                         },
                         // The browser ends at the China redirect page with the code; the
                         // player copies its address and pastes it.
                         [&](SsoLoginDialog& dialog) {
                             if (!dialog.ssoInfoCtrl->HasFocus()) return false;
                             endedAt = "https://example.invalid/cn/?code=" + stub->issueCode("") + "&state=" +
                                       service::EsiAccess::SERENITY_STATE;
                             toClipboard(endedAt);
                             sim.Char('V', wxMOD_CONTROL);
                             return true;
                         },
                         [&](SsoLoginDialog& dialog) {
                             if (!dialog.okBtn->IsEnabled()) return false;
                             pasted = dialog.ssoInfoCtrl->GetValue().utf8_string();
                             test::clickAt(test::centreOf(dialog.okBtn));
                             return true;
                         }});
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return characters->lcCharacters->GetItemCount() == 1 && !openSignOnDialog(); }, 30s))
            << "recorded errors: " << recording->bridge->errors.size();
        EXPECT_FALSE(hand.gaveUp) << "the dialog was left open";
    }
    EXPECT_EQ(texts, std::vector<std::string>{"Please copy and paste the url when your authorization is completed"});
    ASSERT_EQ(recording->bridge->opened, (std::vector<std::string>{service::SSO_LOGOFF_SERENITY, loginUri}));
    EXPECT_GE(recording->bridge->openedAt[1] - recording->bridge->openedAt[0], 1s) << "the login page did not wait";
    const auto params = queryOf(loginUri);
    EXPECT_EQ(params.at("state"), service::EsiAccess::SERENITY_STATE) << "the login address carries no callback server";
    EXPECT_EQ(params.at("device_id"), service::EsiAccess::SERENITY_DEVICE_ID);
    EXPECT_FALSE(params.contains("code_challenge"));
    EXPECT_EQ(pasted, endedAt);
    EXPECT_TRUE(recording->bridge->errors.empty()) << recording->bridge->errors.front();
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 0), "Test Pilot");
    EXPECT_EQ(characters->lcCharacters->GetItemText(0, 2), "Serenity");
    const auto signedOn = service::Esi::getInstance().getSsoCharacters();
    ASSERT_EQ(signedOn.size(), 1u);
    EXPECT_EQ(signedOn[0]->server, "Serenity");
    {
        std::lock_guard lock(stub->mutex);
        EXPECT_EQ(signedOn[0]->accessToken(), std::optional<std::string>(stub->accessToken));
    }
    // The skills come from the China server's data.
    ASSERT_TRUE(test::pumpUntil([&] { return skillsFetched(*recording->bridge); })) << "no skill download after the login";
}

}  // namespace
}  // namespace altrix::gui
