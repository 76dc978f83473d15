// The web API windows against a stub sign-on server and web API on 127.0.0.1: a character
// signed on through the sign-on dialog with a pasted token, its fits on the game server
// fetched, one imported and one deleted, all through the pointer and keys.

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
#include "service/httpClient.h"
#include "service/network.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/recordingBridge.h"
#include "tests/service/esiStub.h"
#include "tests/support/tempDir.h"
#include "utils/fernet.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::queryOf;

// Plays the player at the sign-on dialog: takes the token the login page would show, pastes
// it into the dialog's field with Ctrl+V and presses OK, from a timer inside the dialog's loop.
class TokenPaster : public wxTimer {
public:
    explicit TokenPaster(test::SsoStub& stub) : stub_(stub) { Start(50); }
    void Notify() override {
        for (wxWindow* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SsoLoginDialog*>(top);
            if (!dialog || !dialog->IsModal()) continue;
            if (!dialog->IsActive()) {
                // (Without a window manager under Xvfb, brought forward as a player would.)
                dialog->Raise();
                return;
            }
            wxUIActionSimulator sim;
            if (step_ == 0) {
                const auto params = queryOf(dialog->loginUri);
                const std::string code = stub_.issueCode(params.at("code_challenge"));
                token = service::base64Encode(json{{"code", code}, {"state", params.at("state")}}.dump());
                okWasDisabled = !dialog->okBtn->IsEnabled();
                toClipboard(token);
                dialog->ssoInfoCtrl->SetFocus();
                sim.Char('V', wxMOD_CONTROL);
                step_ = 1;
            } else if (step_ == 1 && dialog->okBtn->IsEnabled()) {
                pasted = dialog->ssoInfoCtrl->GetValue().utf8_string();
                const wxPoint at = dialog->okBtn->ClientToScreen(wxPoint(dialog->okBtn->GetSize().x / 2,
                                                                         dialog->okBtn->GetSize().y / 2));
                sim.MouseMove(at);
                sim.MouseClick();
                step_ = 2;
                Stop();
            }
            return;
        }
    }
    std::string token;
    std::string pasted;
    bool okWasDisabled = false;

private:
    test::SsoStub& stub_;
    int step_ = 0;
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

wxPoint nodeOnScreen(wxTreeCtrl* tree, const wxTreeItemId& node) {
    tree->EnsureVisible(node);
    test::pumpFor(50ms);
    wxRect rect;
    tree->GetBoundingRect(node, rect, true);
    return tree->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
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
        tls = std::make_unique<test::TlsIdentity>(folder.path());
        service::setTrustedCaFile(tls->certFile);
        stub = std::make_unique<test::SsoStub>(*tls);
        morvast::SsoCharacter::setTokenCipher(std::make_shared<Fernet>(Fernet::generateKey()));
        auto& network = service::NetworkSettings::getInstance();
        access = network.getAccess();
        network.setMode(service::NetworkSettings::PROXY_MODE_NONE);
        // Requests to the game's servers, which here are the stub on 127.0.0.1.
        network.setAccess(service::Network::ENABLED | service::Network::EVE);
        service::EsiSettings::getInstance().set("loginMode", 1);
        previousInfo = service::appInfo();
        service::AppInfo info;
        info.version = "1.2.3";
        info.clientHash = "hash-of-this-installation";
        info.servers = {{"Tranquility", stub->host(), stub->host(), test::kClientID, "https://example.invalid/callback/", false},
                        {"Serenity", stub->host(), stub->host(), test::kClientID, "https://example.invalid/cn/", false}};
        service::setAppInfo(info);
        // Each test starts without sign-on characters.
        for (const auto& character : service::Esi::getInstance().getSsoCharacters())
            if (character->ID) service::Esi::getInstance().delSsoCharacter(*character->ID);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            for (auto* window : {static_cast<wxWindow*>(EveFittings::liveInstance()),
                                 static_cast<wxWindow*>(SsoCharacterMgmt::liveInstance()),
                                 static_cast<wxWindow*>(ExportToEve::liveInstance())})
                if (window) window->Close(true);
            test::pumpFor(100ms);
            service::Esi::resetForTests();
            stub.reset();
            service::setTrustedCaFile(std::nullopt);
            morvast::SsoCharacter::setTokenCipher(nullptr);
            service::setAppInfo(previousInfo);
            service::NetworkSettings::getInstance().setAccess(access);
            recording.reset();
        }
        MainWindowFixture::TearDown();
    }

    void click(wxWindow* window) {
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
        ASSERT_TRUE(top);
        top->Raise();
        ASSERT_TRUE(test::pumpUntil([&] { return top->IsActive(); }));
        test::clickAt(test::centreOf(window));
    }

    test::TempDir folder{"altrix-esi-windows"};
    std::unique_ptr<test::TlsIdentity> tls;
    std::unique_ptr<test::SsoStub> stub;
    std::unique_ptr<test::ScopedRecordingBridge> recording;
    int access = 0;
    service::AppInfo previousInfo;
};

TEST_F(EsiWindows, SignOnWithAPastedTokenThenImportAndDeleteFitsOfTheGameServer) {
    // Sign on: Character > Manage ESI Characters, "Add Character", the token pasted.
    frame->ProcessCommand(frame->menuBar->ssoLoginId);
    auto* characters = SsoCharacterMgmt::liveInstance();
    ASSERT_TRUE(characters);
    ASSERT_TRUE(test::pumpUntil([&] { return characters->IsShownOnScreen(); }));
    EXPECT_EQ(characters->lcCharacters->GetItemCount(), 0);
    {
        TokenPaster paster(*stub);
        click(characters->addButton);
        ASSERT_TRUE(test::pumpUntil([&] { return characters->lcCharacters->GetItemCount() == 1; }, 20s))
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
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->fitTree->GetChildrenCount(browser->root) > 0; }, 20s))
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
    }, 20s));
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
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy(); }, 20s));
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
    test::pumpFor(100ms);

    // Signed on (the pasted token through the service), then sent to the stub.
    {
        TokenPaster paster(*stub);
        service::Esi::getInstance().login();
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !service::Esi::getInstance().getSsoCharacters().empty(); }, 20s));
    // The choice is read when the window opens; unticking a box is remembered at once.
    frame->ProcessCommand(frame->menuBar->exportToEveId);
    upload = ExportToEve::liveInstance();
    ASSERT_TRUE(test::pumpUntil([&] { return upload && upload->IsShownOnScreen(); }));
    ASSERT_EQ(upload->charChoice->GetCount(), 1u);
    click(upload->exportImplantsCb);
    ASSERT_TRUE(test::pumpUntil([&] { return !upload->exportImplantsCb->GetValue(); }));
    EXPECT_EQ(service::EsiSettings::getInstance().get("exportImplants"), false);
    click(upload->exportButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !upload->busy() && upload->statusbar->GetStatusText(1) == "Created"; }, 20s))
        << upload->statusbar->GetStatusText(0) << " " << upload->statusbar->GetStatusText(1);
    std::lock_guard lock(stub->mutex);
    ASSERT_EQ(stub->fittings.size(), 1u);
    EXPECT_EQ(stub->fittings[0]["name"], "Uploaded");
    EXPECT_EQ(stub->fittings[0]["ship_type_id"], 587);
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
    ASSERT_TRUE(test::pumpUntil([&] { return !service::Esi::getInstance().getSsoCharacters().empty(); }, 20s));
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
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && browser->fitTree->GetChildrenCount(browser->root) > 0; }, 20s))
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
    ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !browser->statusbar->GetStatusText().empty(); }, 20s));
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
        ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !hook.seen.empty(); }, 20s));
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
        ASSERT_TRUE(test::pumpUntil([&] { return !browser->busy() && !hook.seen.empty(); }, 20s));
        EXPECT_EQ(hook.seen, std::vector<std::string>{"Timeout: HTTP 504: Timeout contacting tranquility\n\nThe server "
                                                      "took too long to response. Please try again in a moment."});
        EXPECT_TRUE(nodeNamed(browser->fitTree, browser->root, "Third").IsOk());
    }
    EXPECT_TRUE(recording->bridge->errors.empty()) << "a handled notice reached the error window";
}

}  // namespace
}  // namespace altrix::gui
