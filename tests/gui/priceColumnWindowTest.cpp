// The "Price" column of the market list and the fitting view on the real game data, with the
// market prices from a stand-in price service on 127.0.0.1: an item double-clicked in the
// market list goes into the fit and both lists show the pending mark while its price is asked,
// the figure once the answer is in, and the failure mark when the service fails.
#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinViews/fittingView.h"
#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/multiSwitch.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/network.h"
#include "service/price.h"
#include "service/settings.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/service/netStubs.h"
#include "tests/support/waits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPending = "\xE2\x86\xBB";

// The stand-in market service: it answers in the aggregates form of the first price source,
// with the prices set by the test, or fails every request; each answer waits until the test
// opens the gate (or half a minute has passed, so that a failing test cannot hang it).
class StandInPrices {
public:
    StandInPrices() {
        stub.server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex);
            ++requests;
            std::string asked = request.get_param_value("types");
            for (std::size_t from = 0; from <= asked.size();) {
                const auto comma = std::min(asked.find(',', from), asked.size());
                if (comma > from) askedTypes.insert(std::stoi(asked.substr(from, comma - from)));
                from = comma + 1;
            }
            opened.wait_for(lock, 30s, [&] { return open; });
            if (failing) {
                response.status = 500;
                response.set_content("{}", "application/json");
                return;
            }
            nlohmann::json answer = nlohmann::json::object();
            std::string types = request.get_param_value("types");
            for (std::size_t from = 0; from <= types.size();) {
                const auto comma = std::min(types.find(',', from), types.size());
                const std::string id = types.substr(from, comma - from);
                from = comma + 1;
                if (id.empty()) continue;
                const auto price = prices.find(std::stoi(id));
                answer[id] = {{"sell", {{"percentile", price == prices.end() ? 1000.0 : price->second}}}};
            }
            response.set_content(answer.dump(), "application/json");
        });
        stub.start();
    }
    ~StandInPrices() {
        release();
        stub.stop();
    }
    void hold() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    void setFailing(bool fail) {
        std::lock_guard lock(mutex);
        failing = fail;
    }
    void setPrice(int typeID, double price) {
        std::lock_guard lock(mutex);
        prices[typeID] = price;
    }
    int requestCount() {
        std::lock_guard lock(mutex);
        return requests;
    }
    // Whether a request has asked for the item's price.
    bool asked(int typeID) {
        std::lock_guard lock(mutex);
        return askedTypes.contains(typeID);
    }

    test::StubHttpServer stub;

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    bool failing = false;
    int requests = 0;
    std::set<int> askedTypes;
    std::map<int, double> prices;
};

class PriceColumnWindow : public test::MainWindowFixture {
protected:
    PriceColumnWindow() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        auto& network = service::NetworkSettings::getInstance();
        access = network.getAccess();
        network.setMode(service::NetworkSettings::PROXY_MODE_NONE);
        network.setAccess(service::Network::ENABLED | service::Network::PRICES);
        auto hosts = service::SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        for (const char* key : {"fuzzwork", "marketstat", "evetycoon", "itemPriceList"}) {
            previousHosts[key] = hosts->get(key);
            hosts->set(key, "http://127.0.0.1:" + std::to_string(market.stub.port()));
        }
        service::Price::resetForTests(true);
        service::Price::clearPriceCache();
    }
    void TearDown() override {
        market.release();
        // Skipped without the real game data: nothing was set.
        if (!frame) return MainWindowFixture::TearDown();
        for (int id : made) service::Fit::getInstance().deleteFit(id);
        MainWindowFixture::TearDown();
        service::Price::resetForTests(true);
        service::Price::clearPriceCache();
        auto hosts = service::SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings");
        for (const auto& [key, value] : previousHosts) hosts->set(key, value);
        service::NetworkSettings::getInstance().setAccess(access);
    }

    // The market list's row of the item, after a search for its name (-1 when it is not listed).
    long marketRowOf(int itemID) {
        auto* browser = frame->marketBrowser;
        auto row = [&] {
            const auto& active = browser->itemView->active;
            for (std::size_t i = 0; i < active.size(); ++i)
                if (active[i]->ID == itemID) return static_cast<long>(i);
            return -1L;
        };
        return row();
    }
    long searchMarket(const std::string& name, int itemID) {
        if (frame->notebookBrowsers->GetSelection() != std::optional<int>(0)) frame->notebookBrowsers->SetSelection(0);
        EXPECT_TRUE(test::pumpUntil([&] { return frame->marketBrowser->itemView->IsShownOnScreen(); }));
        frame->marketBrowser->sendSearch(wxString::FromUTF8(name));
        EXPECT_TRUE(test::pumpUntil([&] { return marketRowOf(itemID) >= 0; })) << name;
        return marketRowOf(itemID);
    }
    static int priceColumn(Display* list) {
        const auto column = list->getColIndex(ViewColumn::getColumn("Price").classKey);
        EXPECT_TRUE(column.has_value());
        return column.value_or(0);
    }
    std::string marketPrice(int itemID) {
        auto* list = frame->marketBrowser->itemView;
        const long row = marketRowOf(itemID);
        return row < 0 ? "(not listed)" : list->GetItemText(row, priceColumn(list)).utf8_string();
    }
    FittingView* view() const { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }
    // The fitting view's price text for the module of that item (empty when no row holds one).
    std::string fittedPrice(int itemID) {
        auto* v = view();
        if (!v) return "(no view)";
        const auto& rows = v->rows();
        for (std::size_t i = 0; i < rows.size() && static_cast<int>(i) < v->GetItemCount(); ++i)
            if (auto* const* m = std::get_if<morvast::Module*>(&rows[i]))
                if (*m && !(*m)->isEmpty() && (*m)->item()->ID == itemID)
                    return v->GetItemText(static_cast<long>(i), priceColumn(v)).utf8_string();
        return "(not fitted)";
    }
    bool fitted(int fitID, int itemID) {
        auto fit = service::Fit::getInstance().getFit(fitID);
        if (!fit) return false;
        for (const auto& m : fit->modules)
            if (m && !m->isEmpty() && m->item()->ID == itemID) return true;
        return false;
    }
    // A double click of the real pointer on the market row of the item, until the fit holds it.
    void doubleClickIntoFit(int fitID, int itemID) {
        auto* list = frame->marketBrowser->itemView;
        wxUIActionSimulator pointer;
        for (int tries = 0; tries < 3 && !fitted(fitID, itemID); ++tries) {
            const long row = marketRowOf(itemID);
            ASSERT_GE(row, 0);
            frame->Raise();
            list->EnsureVisible(row);
            ASSERT_TRUE(test::settle());
            // On the name: the narrow market pane may show the later columns only in part.
            const auto name = list->getColIndex(ViewColumn::getColumn("Base Name").classKey);
            ASSERT_TRUE(name.has_value());
            ASSERT_TRUE(test::movePointerTo(test::cellOnScreen(list, row, *name)));
            pointer.MouseDblClick();
            test::pumpUntil([&] { return fitted(fitID, itemID); }, test::tryWait(tries, 3, 3s));
        }
        ASSERT_TRUE(fitted(fitID, itemID)) << "the double click did not fit item " << itemID << " shown "
                                           << list->IsShownOnScreen() << " at " << list->GetScreenRect().x << ","
                                           << list->GetScreenRect().y << " " << list->GetScreenRect().width << "x"
                                           << list->GetScreenRect().height;
    }

    StandInPrices market;
    int access = 0;
    std::map<std::string, nlohmann::json> previousHosts;
    std::vector<int> made;
};

TEST_F(PriceColumnWindow, PendingThenTheFigureThenTheFailureMark) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    auto gatling = morvast::db::getItem(std::string_view("125mm Gatling AutoCannon I"));
    ASSERT_TRUE(rifter && autocannon && gatling);
    market.setPrice(autocannon->ID, 1234567);

    // The fit shown: the statistics pane asks for its prices, and the stand-in holds the answer.
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Price column test"));
    made.push_back(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(test::pumpUntil([&] { return market.requestCount() > 0; })) << "no price was asked for";

    // A price never fetched is pending in the market list, and the list asks for nothing itself.
    ASSERT_GE(searchMarket("200mm AutoCannon I", autocannon->ID), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return marketPrice(autocannon->ID) == kPending; })) << marketPrice(autocannon->ID);
    doubleClickIntoFit(fitID, autocannon->ID);
    ASSERT_TRUE(test::pumpUntil([&] { return fittedPrice(autocannon->ID) == kPending; })) << fittedPrice(autocannon->ID);
    EXPECT_EQ(marketPrice(autocannon->ID), kPending);

    // The answer arrives: both cells show the figure (1,234,567 ISK to three digits).
    market.release();
    ASSERT_TRUE(test::pumpUntil([&] { return fittedPrice(autocannon->ID) == "1.23M"; })) << fittedPrice(autocannon->ID);
    ASSERT_TRUE(test::pumpUntil([&] { return marketPrice(autocannon->ID) == "1.23M"; })) << marketPrice(autocannon->ID);

    // The service fails: a new item shows the pending mark, then the failure mark.
    market.hold();
    market.setFailing(true);
    ASSERT_GE(searchMarket("125mm Gatling AutoCannon I", gatling->ID), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return marketPrice(gatling->ID) == kPending; })) << marketPrice(gatling->ID);
    doubleClickIntoFit(fitID, gatling->ID);
    ASSERT_TRUE(test::pumpUntil([&] { return fittedPrice(gatling->ID) == kPending; })) << fittedPrice(gatling->ID);
    market.release();
    ASSERT_TRUE(test::pumpUntil([&] { return fittedPrice(gatling->ID) == "(!)"; }, 30s)) << fittedPrice(gatling->ID);
    ASSERT_TRUE(test::pumpUntil([&] { return marketPrice(gatling->ID) == "(!)"; })) << marketPrice(gatling->ID);
    // The figure fetched before stays.
    EXPECT_EQ(fittedPrice(autocannon->ID), "1.23M");
}

// A pending cell's request goes through the price worker, which copies and drops it on its own
// thread. The list keeps the toolkit's record of the weak references to it, which only the main
// thread may change (a change from two threads at once leaves it broken, and the program
// crashes later): while the main thread is held, the worker answering the list's request leaves
// that record as it was.
TEST_F(PriceColumnWindow, ThePriceWorkerLeavesTheListsRecordOfReferencesAlone) {
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    auto autocannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
    auto tritanium = morvast::db::getItem(std::string_view("Tritanium"));
    ASSERT_TRUE(rifter && autocannon && tritanium);
    market.setPrice(autocannon->ID, 1234567);

    // The fit's prices are asked for, and the stand-in holds the answer: the worker waits in it.
    const int fitID = service::Fit::getInstance().newFit(rifter->ID, std::string("Price worker test"));
    made.push_back(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(test::pumpUntil([&] { return market.requestCount() > 0; })) << "no price was asked for";
    // The turret's cell is pending: its request waits on the worker for the turret's price.
    wxPostEvent(frame, ItemSelected(autocannon->ID, true));
    ASSERT_TRUE(test::pumpUntil([&] { return fittedPrice(autocannon->ID) == kPending; })) << fittedPrice(autocannon->ID);
    ASSERT_TRUE(test::settle());

    // From here the main thread runs no event until the worker has answered everything asked
    // so far: a request for another item, queued last, reaches the stand-in only after it.
    const wxTrackable* list = view();
    ASSERT_TRUE(list);
    const wxTrackerNode* before = list->GetFirst();
    market.release();
    service::Price::getInstance().getPrices(std::vector<service::Price::ItemRef>{tritanium->ID},
                                            [](const std::vector<service::Price::PricePtr>&) {}, 30);
    ASSERT_TRUE(test::waitUntil([&] { return market.asked(tritanium->ID); })) << "the worker never got to the last request";
    EXPECT_EQ(list->GetFirst(), before) << "the worker changed the list's record of its weak references";

    // The answer reaches the cell.
    EXPECT_TRUE(test::pumpUntil([&] { return fittedPrice(autocannon->ID) == "1.23M"; })) << fittedPrice(autocannon->ID);
}

}  // namespace
