// The page of all fits on the real game data: a fit on every hull the game data publishes, those
// the ship browser does not list among them (Goru's Shuttle and Guristas Shuttle, which the market
// keeps unpublished), is in the full page under its hull's group and ship and in its list by
// name, and in the minimal page as a link.

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "service/htmlExport.h"
#include "service/market.h"
#include "tests/realdata/realServices.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using RealHtmlEveryHull = RealServicesTest;

// The first text of an element (a heading's name before its count).
std::string ownText(const pugi::xml_node& node) { return node.first_child().value(); }

TEST_F(RealHtmlEveryHull, FitsOnEveryPublishedHullAreInBothPagesUnderTheirGroups) {
    auto& market = service::Market::getInstance();
    auto& fits = service::Fit::getInstance();

    // Every hull the game data publishes, with one fit each; "ship: fit" to the group it belongs to.
    std::map<std::string, std::string> groupOf;
    std::set<std::string> listed;  // those the ship browser lists
    for (const auto& group : market.getShipRoot())
        for (const auto& ship : market.getShipList(group->ID)) listed.insert(ship->name);
    std::set<std::string> unlisted;
    for (const char* category : {"Ship", "Structure"}) {
        const auto found = morvast::db::getCategory(std::string_view(category));
        ASSERT_TRUE(found) << category;
        for (const auto& group : found->groups())
            for (const auto& hull : group->items()) {
                if (!hull->published) continue;
                const auto shown = market.getGroupByItem(hull);
                ASSERT_TRUE(shown) << hull->name;
                const std::string name = "On " + std::to_string(hull->ID);
                fits.newFit(hull->ID, name);
                groupOf[hull->name + ": " + name] = shown->name;
                if (!listed.contains(hull->name)) unlisted.insert(hull->name);
            }
    }
    // The hulls outside the ship browser's lists are among them.
    for (const char* hull : {"Goru's Shuttle", "Guristas Shuttle"}) EXPECT_TRUE(unlisted.contains(hull)) << hull;
    EXPECT_EQ(groupOf["Goru's Shuttle: On 21097"], "Shuttle");
    EXPECT_EQ(groupOf["Guristas Shuttle: On 21628"], "Shuttle");
    std::cerr << groupOf.size() << " published hulls, " << unlisted.size() << " of them outside the ship lists\n";

    const auto order = service::htmlFitOrder();
    const auto full = service::generateFullHtml(order, std::chrono::system_clock::now(), {}, nullptr);
    const auto minimal = service::generateMinimalHtml(order, {}, nullptr);
    ASSERT_TRUE(full && minimal);

    // The full page: its list by group holds each fit once under its group and ship, its list by
    // name each fit once.
    pugi::xml_document page;
    ASSERT_TRUE(page.load_string(full->c_str(), pugi::parse_default | pugi::parse_doctype));
    const auto lists = page.select_nodes("//ul[@data-filter='true']");
    ASSERT_EQ(lists.size(), 2u);
    std::map<std::string, int> byGroup;
    for (const auto& group : lists[0].node().children("li")) {
        const auto groupName = ownText(group.child("h2"));
        for (const auto& ship : group.child("ul").children("li")) {
            const auto shipName = ownText(ship.child("h2"));
            for (const auto& fit : ship.child("ul").children("li")) {
                const std::string key = shipName.substr(0, shipName.size() - 1) + ": " + ownText(fit.child("h2"));
                ++byGroup[key];
                const auto expected = groupOf.find(key);
                ASSERT_NE(expected, groupOf.end()) << key;
                EXPECT_EQ(groupName, expected->second + " ") << key;
            }
        }
    }
    std::map<std::string, int> byName;
    for (const auto& fit : lists[1].node().children("li")) {
        std::string heading = ownText(fit.child("h2"));
        if (const auto dash = heading.find(" - On "); dash != std::string::npos) heading.replace(dash, 3, ": ");
        ++byName[heading];
    }
    std::map<std::string, int> minimalLinks;
    pugi::xml_document links;
    ASSERT_TRUE(links.load_string(minimal->c_str(), pugi::parse_default | pugi::parse_fragment));
    for (const auto& link : links.select_nodes("//a")) ++minimalLinks[link.node().text().get()];

    for (const auto& [key, group] : groupOf) {
        EXPECT_EQ(byGroup[key], 1) << key << " in the full page's list by group";
        EXPECT_EQ(byName[key], 1) << key << " in the full page's list by name";
        EXPECT_EQ(minimalLinks[key], 1) << key << " in the minimal page";
    }
    EXPECT_EQ(byGroup.size(), groupOf.size());
    EXPECT_EQ(byName.size(), groupOf.size());
    EXPECT_EQ(minimalLinks.size(), groupOf.size());
}

}  // namespace
}  // namespace altrix::test
