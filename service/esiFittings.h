#pragma once
// What the game-server fittings windows decide without a window: the fits of a fetch grouped
// under their hulls, the texts of web API failures, and the deletion of all fits in order.

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace altrix::service {

class APIException;

namespace esifits {

inline constexpr const char* kConnectionError = "Connection error, please check your internet connection";

struct ShipGroup {
    std::string shipName;
    std::vector<nlohmann::json> fits;  // the fitting records, in the order fetched
};

// The records grouped by the name of their hull (`shipName` answers none for a type the game
// data does not hold: the record is left out, as is one whose `fitting_id` is in `deleted`);
// groups in character-code order of the names, records within a group in fetched order.
std::vector<ShipGroup> groupFittings(const nlohmann::json& records, const std::set<long long>& deleted,
                                     const std::function<std::optional<std::string>(int typeID)>& shipName);

// The `error` text of a web API failure's answer (empty when it has none).
std::string errorText(const APIException& error);
// "ESI error {status} received - {error}".
std::string esiErrorText(const APIException& error);

// What the window says of a web API call's failure that is an ordinary condition: no network
// (the connection text), the server's error answer, a sign-on that no longer holds (with what
// to do). None for any other failure, which is a fault of the program.
std::optional<std::string> ordinaryFailureText(std::exception_ptr failure);
// The server's error answer: "ESI error {status} received - {error}", or the failure's own
// text when the answer names no error.
std::string answerText(const APIException& error);

// Deletes the fits in order through `remove`, stopping at the first failure. The status text
// afterwards: none when all went, else the failure's text ("Some fits were not deleted: ..."
// when one had gone before it, "Failed to delete fits: ..." when none had; the connection
// text for a failure below HTTP). A failure that is neither propagates.
struct DeleteAllResult {
    int deleted = 0;
    std::optional<std::string> status;
    // The web API failure that stopped it, for the error notice.
    std::exception_ptr apiError;
};
DeleteAllResult deleteAll(const std::vector<long long>& fittingIDs, const std::function<void(long long)>& remove);

}  // namespace esifits
}  // namespace altrix::service
