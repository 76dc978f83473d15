/*
 * Exercises the fittings helpers without a network: hand-made JSON records, a lookup lambda and a
 * deletion callback take the place of the web API. Grouping is checked for order and for what gets
 * left out, bulk deletion for where it stops and what it reports. The last two tests pin the exact
 * wording made from each kind of exception, so a changed message in the service has to be changed
 * here too.
 */
#include "service/esiFittings.h"

#include "service/esiAccess.h"
#include "service/httpClient.h"

#include <gtest/gtest.h>

namespace altrix::service::esifits {
namespace {

using nlohmann::json;

json fit(long long id, const std::string& name, int ship) {
    return {{"fitting_id", id}, {"name", name}, {"ship_type_id", ship}, {"description", ""}, {"items", json::array()}};
}

// Of the six records, 4 is dropped by the id set and 5 because hull 999 has no name. Fits keep
// their fetched order within a hull, so Brawler stays ahead of Armor.
TEST(EsiFittingsGroups, HullsByNameFitsInFetchedOrder) {
    const json records = json::array({fit(1, "Brawler", 587), fit(2, "Kiter", 626), fit(3, "Armor", 587),
                                      fit(4, "Gone", 587), fit(5, "Unknown hull", 999), fit(6, "Zeta", 11)});
    auto shipName = [](int type) -> std::optional<std::string> {
        switch (type) {
            case 587: return "Rifter";
            case 626: return "Vexor";
            case 11: return "atron";  // lower case sorts after upper case
            default: return std::nullopt;
        }
    };
    const auto groups = groupFittings(records, {4}, shipName);
    // Reduced to plain names so that one comparison covers the groups, their fits and both orders.
    std::vector<std::pair<std::string, std::vector<std::string>>> shown;
    for (const auto& group : groups) {
        shown.emplace_back(group.shipName, std::vector<std::string>{});
        for (const auto& record : group.fits) shown.back().second.push_back(record["name"]);
    }
    const decltype(shown) expected = {{"Rifter", {"Brawler", "Armor"}}, {"Vexor", {"Kiter"}}, {"atron", {"Zeta"}}};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(groupFittings(json::array(), {}, shipName).empty());
    // A default json is null, not an empty array; both must give no groups.
    EXPECT_TRUE(groupFittings(json(), {}, shipName).empty());
}

TEST(EsiFittingsDeleteAll, StopsAtTheFirstFailureWithItsText) {
    struct Case {
        int failAt;  // position of the failing deletion, -1 for none
        bool connection;
        int deleted;
        // The wording depends on how far the run got: "Some fits" after at least one deletion,
        // "Failed" after none. A lost connection replaces both, even with three fits already gone.
        std::optional<std::string> status;
    };
    const std::vector<Case> cases = {
        {-1, false, 5, std::nullopt},
        {2, false, 2, "Some fits were not deleted: ESI error 500 received - Internal error"},
        {0, false, 0, "Failed to delete fits: ESI error 500 received - Internal error"},
        {3, true, 3, std::string(kConnectionError)},
    };
    for (const auto& c : cases) {
        std::vector<long long> tried;
        const auto result = deleteAll({10, 11, 12, 13, 14}, [&](long long id) {
            tried.push_back(id);
            // The current id is already in the list, so size minus one is its position from 0.
            // With failAt 2, ids 10 and 11 pass and 12 throws, leaving deleted at 2 and three ids
            // tried; -1 matches no position.
            if (static_cast<int>(tried.size()) - 1 == c.failAt) {
                if (c.connection) throw HttpConnectionError("no route", false);
                throw APIException("url", 500, json{{"error", "Internal error"}});
            }
        });
        EXPECT_EQ(result.deleted, c.deleted) << c.failAt;
        EXPECT_EQ(result.status, c.status) << c.failAt;
        // A web API failure is kept for the error notice.
        EXPECT_EQ(static_cast<bool>(result.apiError), c.failAt >= 0 && !c.connection) << c.failAt;
        // Nothing after the failure is tried.
        EXPECT_EQ(tried.size(), static_cast<std::size_t>(c.failAt < 0 ? 5 : c.failAt + 1));
    }
    EXPECT_EQ(deleteAll({}, [](long long) { FAIL() << "nothing to delete"; }).deleted, 0);
}

TEST(EsiFittingsErrors, StatusCodeAndErrorText) {
    EXPECT_EQ(esiErrorText(APIException("u", 403, json{{"error", "token is not valid"}})),
              "ESI error 403 received - token is not valid");
    // A body without "error" still gives the status, followed by an empty text.
    EXPECT_EQ(esiErrorText(APIException("u", 502, json{{"message", "x"}})), "ESI error 502 received - ");
    EXPECT_EQ(errorText(APIException("u", 502, nullptr)), "");
}

// What a web API window says of a failure: the ordinary conditions in words, with what to do;
// a fault of the program is none of them.
TEST(EsiFittingsErrors, OrdinaryFailuresAreToldAndFaultsAreNot) {
    // The parameter is taken by its concrete type, because make_exception_ptr stores the static
    // type and the text is chosen by the kind of exception.
    const auto told = [](auto error) { return ordinaryFailureText(std::make_exception_ptr(error)); };
    EXPECT_EQ(told(HttpConnectionError("Couldn't resolve host name", false)), std::string(kConnectionError));
    EXPECT_EQ(told(APIException("u", 500, json{{"error", "Internal error"}})),
              "ESI error 500 received - Internal error");
    // With only a "message" in the body the wording switches to the plain HTTP form, where
    // esiErrorText would leave the text empty.
    EXPECT_EQ(told(APIException("u", 502, json{{"message", "Bad gateway"}})), "HTTP Error 502: Bad gateway");
    EXPECT_EQ(told(HttpStatusError(503, "https://sso/meta")),
              "The EVE sign-on server answered with an error (503), please try again later");
    EXPECT_EQ(told(GenericSsoError("The JWT token has expired: x")),
              "The JWT token has expired: x - please log in with the character again (Character > Manage ESI "
              "Characters)");
    EXPECT_EQ(told(std::logic_error("a fault")), std::nullopt);
    EXPECT_EQ(ordinaryFailureText(nullptr), std::nullopt);
}

}  // namespace
}  // namespace altrix::service::esifits
