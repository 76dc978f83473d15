// The order of the page of all fits over the hulls of tests/fixtures/gamedata/htmlHulls.json:
// hulls the ship browser lists and hulls none of its lists holds (unpublished by the market or
// by the game data, or of a group the market leaves out). Every fit on a hull is written, once,
// under its hull's group, in both forms of the page.

#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/market.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"
#include "tests/support/testSeed.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace altrix::service {
namespace {

const std::filesystem::path kHullsFixture = fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "htmlHulls.json";

struct Hull {
    int typeID;
    const char* name;
    const char* group;  // where the page lists it
};
const Hull kHulls[] = {
    {587, "Rifter", "Frigate"},
    {990001, "Rifter Prototype", "Frigate"},           // unpublished in the game data
    {2836, "Gold Magnate", "Limited Issue Ships"},     // the same, a special edition
    {672, "Caldari Shuttle", "Shuttle"},
    {21097, "Goru's Shuttle", "Shuttle"},              // unpublished by the market
    {21628, "Guristas Shuttle", "Shuttle"},            // the same
    {990002, "Survey Prototype", "Prototype Exploration Ship"},  // a group the market leaves out
    {35832, "Astrahus", "Citadel"},
};
constexpr int kNoHull = 2048;  // Damage Control II

// (group, ship, fit name) of each fit in page order.
using Placed = std::tuple<std::string, std::string, std::string>;
std::vector<Placed> placed(const std::vector<HtmlGroupEntry>& order) {
    std::vector<Placed> out;
    for (const auto& group : order)
        for (const auto& ship : group.ships)
            for (const auto& fit : ship.fits) out.emplace_back(group.name, ship.name, fit.name);
    return out;
}

class HtmlFitOrder : public test::ServiceTest<Market, Fit> {
protected:
    HtmlFitOrder() : ServiceTest(kHullsFixture, "altrix-html-order") {}

    static void SetUpTestSuite() { morvast::registerEffectsOnce(); }

    // Stores a fit row; its identifier.
    int store(int shipID, const std::string& name) {
        std::lock_guard lock(morvast::db::sd_lock());
        auto& db = morvast::db::saveddata_session().db();
        SQLite::Statement insert(db, "INSERT INTO fits (shipID, name, timestamp, booster, implantLocation) "
                                     "VALUES (?, ?, 1700000000, 0, 0)");
        insert.bind(1, shipID);
        insert.bind(2, name);
        insert.exec();
        return static_cast<int>(db.getLastInsertRowid());
    }
};

TEST_F(HtmlFitOrder, HullsOutsideTheShipBrowsersListsAreUnderTheirGroups) {
    for (const auto& hull : kHulls) store(hull.typeID, std::string("On ") + hull.name);
    store(587, "Another");
    store(kNoHull, "Not a hull");

    const std::vector<Placed> expected = {
        {"Citadel", "Astrahus", "On Astrahus"},
        {"Frigate", "Rifter", "On Rifter"},  // a ship's fits as the fit service lists them
        {"Frigate", "Rifter", "Another"},
        {"Frigate", "Rifter Prototype", "On Rifter Prototype"},
        {"Limited Issue Ships", "Gold Magnate", "On Gold Magnate"},
        {"Prototype Exploration Ship", "Survey Prototype", "On Survey Prototype"},
        {"Shuttle", "Caldari Shuttle", "On Caldari Shuttle"},
        {"Shuttle", "Goru's Shuttle", "On Goru's Shuttle"},
        {"Shuttle", "Guristas Shuttle", "On Guristas Shuttle"},
    };
    const auto order = htmlFitOrder();
    EXPECT_EQ(placed(order), expected);

    // Both pages write each of them: the full page under its group and ship and in its list by
    // name, the minimal page as a link.
    const auto full = generateFullHtml(order, std::chrono::system_clock::now(), {}, nullptr);
    const auto minimal = generateMinimalHtml(order, {}, nullptr);
    ASSERT_TRUE(full && minimal);
    for (const auto& [group, ship, fit] : expected) {
        const auto escaped = [](std::string text) { return htmlEscape(text); };
        EXPECT_NE(full->find("<h2>" + escaped(group) + " <span"), std::string::npos) << group;
        EXPECT_NE(full->find("<h2>" + escaped(ship) + " <span"), std::string::npos) << ship;
        EXPECT_NE(full->find("<h2>" + escaped(ship + " - " + fit) + "</h2>"), std::string::npos) << ship << fit;
        EXPECT_NE(full->find("<pre>[" + escaped(ship + ", " + fit) + "]"), std::string::npos) << ship << fit;
        EXPECT_NE(minimal->find(">" + escaped(ship + ": " + fit) + "</a>"), std::string::npos) << ship << fit;
    }
    EXPECT_EQ(full->find("Not a hull"), std::string::npos);
    EXPECT_EQ(minimal->find("Not a hull"), std::string::npos);
}

// Whatever fits are saved on whichever hulls, each is in the order once, under its hull's group,
// and the groups and their ships follow each other by name. Seeded (ALTRIX_TEST_SEED replays a run).
TEST_F(HtmlFitOrder, EverySavedFitIsListedOnceUnderItsHullsGroup) {
    const std::uint32_t seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::map<int, const Hull*> hullOfFit;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int added = static_cast<int>(random() % 6);
        for (int i = 0; i < added; ++i) {
            const auto& hull = kHulls[random() % std::size(kHulls)];
            const int id = store(hull.typeID, "Fit " + std::to_string(random() % 1000));
            hullOfFit[id] = &hull;
        }
        if (!hullOfFit.empty() && random() % 3 == 0) {
            auto gone = hullOfFit.begin();
            std::advance(gone, static_cast<long>(random() % hullOfFit.size()));
            Fit::getInstance().deleteFit(gone->first);
            hullOfFit.erase(gone);
        }

        const auto order = htmlFitOrder();
        std::map<int, int> seen;
        for (std::size_t g = 0; g < order.size(); ++g) {
            const auto& group = order[g];
            if (g > 0) {
                EXPECT_LT(order[g - 1].name, group.name);
            }
            ASSERT_FALSE(group.ships.empty()) << group.name;
            for (std::size_t s = 0; s < group.ships.size(); ++s) {
                const auto& ship = group.ships[s];
                if (s > 0) {
                    EXPECT_LT(group.ships[s - 1].name, ship.name);
                }
                ASSERT_FALSE(ship.fits.empty()) << ship.name;
                for (const auto& fit : ship.fits) {
                    ++seen[fit.fitID];
                    const auto hull = hullOfFit.find(fit.fitID);
                    ASSERT_NE(hull, hullOfFit.end()) << fit.fitID << " was never saved or was deleted";
                    EXPECT_EQ(ship.name, hull->second->name);
                    EXPECT_EQ(group.name, hull->second->group) << ship.name;
                }
            }
        }
        EXPECT_EQ(seen.size(), hullOfFit.size());
        for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << id;
    }
}

}  // namespace
}  // namespace altrix::service
