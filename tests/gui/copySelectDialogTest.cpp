// The "Select a format" dialog as a player uses it: the format chosen and an option box
// unticked with the pointer, OK pressed, the fit on the clipboard; the choice remembered.
// MultiBuy with "Optimize Prices" waits under its busy notice for the market prices, asked of
// a stand-in price service on 127.0.0.1.

#include "gui/copySelectDialog.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/network.h"
#include "service/price.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/service/netStubs.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace altrix::gui {
namespace {

using namespace std::chrono_literals;

wxPoint centre(wxWindow* window) {
    return window->ClientToScreen(wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
}

using Hand = test::ModalHand<CopySelectDialog>;

bool clickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(centre(window));
    sim.MouseClick();
    return true;
}

class CopySelectWindow : public test::MainWindowFixture {
protected:
    CopySelectWindow() : MainWindowFixture(test::GameData::Real) {}
};

TEST_F(CopySelectWindow, DnaWithoutFormattingIsCopiedAndRemembered) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Copy test"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(486)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(frame->menuBar->IsEnabled(frame->menuBar->copyWithDialogId));
    toClipboard("before");

    {
        Hand steps({
            [](CopySelectDialog& d) {
                // Nothing stored yet: EFT chosen, only its boxes enabled.
                EXPECT_EQ(d.GetSelected(), service::copyformat::Eft);
                EXPECT_TRUE(d.boxes.at({0, 3})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({2, 1})->IsEnabled());
                EXPECT_TRUE(d.boxes.at({2, 1})->GetValue());
                EXPECT_FALSE(d.boxes.at({4, 1})->GetValue());
                return clickOn(d.radios.at(service::copyformat::Dna));
            },
            [](CopySelectDialog& d) { return d.boxes.at({2, 1})->IsEnabled() && clickOn(d.boxes.at({2, 1})); },
            [](CopySelectDialog& d) { return !d.boxes.at({2, 1})->GetValue() && clickOn(d.FindWindow(wxID_OK)); },
        });
        frame->ProcessCommand(frame->menuBar->copyWithDialogId);
        ASSERT_TRUE(test::pumpUntil([&] { return steps.finished(); }));
        EXPECT_FALSE(steps.gaveUp);
    }
    const auto copied = fromClipboard();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->starts_with("587:")) << *copied;
    EXPECT_EQ(copied->find("<url="), std::string::npos);
    auto settings = service::SettingsProvider::getInstance().getSettings("altrixExport", nlohmann::json::object());
    EXPECT_EQ(settings->get("format"), 2);
    EXPECT_EQ(settings->get("options")["2"]["1"], false);
    EXPECT_EQ(settings->get("options")["0"]["3"], true);

    // Opened again: DNA chosen with its box unticked and enabled; Cancel copies nothing.
    toClipboard("untouched");
    {
        Hand steps({
            [](CopySelectDialog& d) {
                EXPECT_EQ(d.GetSelected(), service::copyformat::Dna);
                EXPECT_TRUE(d.radios.at(service::copyformat::Dna)->GetValue());
                EXPECT_TRUE(d.boxes.at({2, 1})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({2, 1})->GetValue());
                EXPECT_FALSE(d.boxes.at({0, 3})->IsEnabled());
                EXPECT_FALSE(d.boxes.at({4, 3})->IsEnabled());
                return clickOn(d.FindWindow(wxID_CANCEL));
            },
        });
        frame->ProcessCommand(frame->menuBar->copyWithDialogId);
        ASSERT_TRUE(test::pumpUntil([&] { return steps.finished(); }));
        EXPECT_FALSE(steps.gaveUp);
    }
    EXPECT_EQ(fromClipboard(), std::optional<std::string>("untouched"));
    fits.deleteFit(fitID);
}

// In the game data, the Domination 200mm Autocannon names the Republic Fleet 200mm Autocannon
// as its market replacement.
constexpr int kDomination = 13777;
constexpr int kRepublicFleet = 16050;

// The market price service played on 127.0.0.1 in its own answer format: every asked type at
// the price the test set (1,000 ISK when unset). Each answer is held back until the test lets
// it go (or two seconds pass, well within the program's time-out), so that the waiting can be
// seen.
class PriceServiceStub {
public:
    PriceServiceStub() {
        stub.server.Get("/aggregates/", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            ++requests_;
            std::stringstream types(request.get_param_value("types"));
            for (std::string id; std::getline(types, id, ',');) asked_.insert(std::stoi(id));
            released_.wait_for(lock, test::kWaitLimit, [this] { return open_; });
            nlohmann::json answer = nlohmann::json::object();
            for (int id : asked_) {
                const auto price = prices_.find(id);
                answer[std::to_string(id)] = {{"sell", {{"percentile", price == prices_.end() ? 1000.0 : price->second}}}};
            }
            response.set_content(answer.dump(), "application/json");
        });
        stub.start();
        auto sources = service::SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        previousHost_ = sources->get("fuzzwork");
        sources->set("fuzzwork", stub.url(""));
        auto& network = service::NetworkSettings::getInstance();
        previousAccess_ = network.getAccess();
        previousMode_ = network.getMode();
        network.setMode(service::NetworkSettings::PROXY_MODE_NONE);
        network.setAccess(service::Network::ENABLED | service::Network::PRICES);
        service::Price::resetForTests(true);
        service::Price::clearPriceCache();
    }
    ~PriceServiceStub() {
        release();
        service::Price::resetForTests(true);
        stub.stop();
        auto& network = service::NetworkSettings::getInstance();
        network.setAccess(previousAccess_);
        network.setMode(previousMode_);
        auto sources = service::SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        if (previousHost_.is_null()) sources->set("fuzzwork", "https://market.fuzzwork.co.uk");
        else sources->set("fuzzwork", previousHost_);
        // The stand-in's prices go with it: the items keep their price records beyond this
        // test's saved data.
        service::Price::clearPriceCache();
    }
    void setPrices(std::map<int, double> prices) {
        std::lock_guard lock(mutex_);
        prices_ = std::move(prices);
        asked_.clear();
        open_ = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    int requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::set<int> asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

    test::StubHttpServer stub;

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    int requests_ = 0;
    std::set<int> asked_;
    std::map<int, double> prices_;
    nlohmann::json previousHost_;
    int previousAccess_ = 0;
    int previousMode_ = 0;
};

// A shown top-level window, other than `besides`, that shows the text, or null.
wxWindow* windowShowing(const wxString& text, wxWindow* besides = nullptr) {
    std::function<bool(wxWindow*)> holds = [&](wxWindow* window) {
        if (window->IsShown() && window->GetLabel() == text) return true;
        for (wxWindow* child : window->GetChildren())
            if (holds(child)) return true;
        return false;
    };
    for (wxWindow* top : wxTopLevelWindows)
        if (top != besides && top->IsShown() && holds(top)) return top;
    return nullptr;
}

// Whether the middle of the notice lies on the window.
bool over(wxWindow* notice, wxWindow* window) {
    const wxRect rect = notice->GetScreenRect();
    return window->GetScreenRect().Contains(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
}

// MultiBuy with "Optimize Prices": OK leaves the dialog open under the busy notice "Optimizing
// Prices" and nothing on the clipboard while the prices are asked; once they come, the list is
// copied with the cannon replaced only when its replacement is cheaper, and the dialog closes.
TEST_F(CopySelectWindow, MultiBuyWithOptimizedPricesWaitsForThePricesThenCopies) {
    PriceServiceStub market;
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("MultiBuy test"));
    fits.getFit(fitID)->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(kDomination)));
    fits.recalc(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));

    struct Case {
        const char* label;
        double domination, republicFleet;
        const char* copied;
    };
    const Case cases[] = {
        {"the replacement is cheaper", 5'000'000, 1'000'000, "Rifter\nRepublic Fleet 200mm Autocannon"},
        {"the replacement costs more", 1'000'000, 5'000'000, "Rifter\nDomination 200mm Autocannon"},
    };
    bool firstOpening = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        service::Price::clearPriceCache();
        market.setPrices({{kDomination, c.domination}, {kRepublicFleet, c.republicFleet}});
        const int asksBefore = market.requests();
        toClipboard("before");
        std::vector<Hand::Step> steps;
        if (firstOpening) {
            // MultiBuy chosen and "Optimize Prices" ticked with the pointer.
            steps.push_back([](CopySelectDialog& d) { return clickOn(d.radios.at(service::copyformat::MultiBuy)); });
            steps.push_back([](CopySelectDialog& d) {
                return d.boxes.at({4, 4})->IsEnabled() && !d.boxes.at({4, 4})->GetValue() && clickOn(d.boxes.at({4, 4}));
            });
        }
        steps.push_back([](CopySelectDialog& d) {
            // (Opened again, the dialog shows the remembered choice.)
            return d.GetSelected() == service::copyformat::MultiBuy && d.boxes.at({4, 4})->GetValue() &&
                   clickOn(d.FindWindow(wxID_OK));
        });
        bool sawTheWait = false;
        steps.push_back([&](CopySelectDialog& d) {
            if (market.requests() == asksBefore) return false;
            // The prices are being asked: the dialog waits under its notice, nothing copied yet.
            EXPECT_TRUE(d.IsModal());
            wxWindow* notice = windowShowing("Optimizing Prices", &d);
            EXPECT_TRUE(notice && over(notice, &d)) << "no busy notice over the dialog";
            EXPECT_EQ(fromClipboard(), std::optional<std::string>("before"));
            sawTheWait = true;
            market.release();
            return true;
        });
        Hand hand(std::move(steps));
        frame->ProcessCommand(frame->menuBar->copyWithDialogId);
        ASSERT_TRUE(test::pumpUntil([&] { return hand.finished() || hand.gaveUp; }));
        EXPECT_FALSE(hand.gaveUp) << "a step was never taken: the test ended the dialog";
        EXPECT_TRUE(sawTheWait);
        EXPECT_EQ(fromClipboard(), std::optional<std::string>(c.copied));
        const auto asked = market.asked();
        EXPECT_TRUE(asked.contains(kDomination) && asked.contains(kRepublicFleet)) << "the cannon and its replacement are priced";
        EXPECT_EQ(windowShowing("Optimizing Prices"), nullptr) << "the busy notice outlived the dialog";
        firstOpening = false;
    }
    auto settings = service::SettingsProvider::getInstance().getSettings("altrixExport", nlohmann::json::object());
    EXPECT_EQ(settings->get("format"), service::copyformat::MultiBuy);
    EXPECT_EQ(settings->get("options")["4"]["4"], true);
    fits.deleteFit(fitID);
}

}  // namespace
}  // namespace altrix::gui
