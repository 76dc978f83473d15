/*
 * Turns data and failures of the fittings web API into plain results a window can show. Fetched
 * records become fits grouped by hull, and exceptions become texts. The text helpers build on one
 * another: `ordinaryFailureText` uses `answerText`, which takes its words from `errorText` and
 * `esiErrorText`. No state is kept between calls, and callers supply the hull lookup and the
 * remove call.
 */
#include "service/esiFittings.h"

#include "service/esiAccess.h"
#include "service/httpClient.h"

#include <fmt/format.h>

#include <algorithm>

namespace altrix::service::esifits {

std::vector<ShipGroup> groupFittings(const nlohmann::json& records, const std::set<long long>& deleted,
                                     const std::function<std::optional<std::string>(int typeID)>& shipName) {
    std::vector<ShipGroup> groups;
    if (!records.is_array()) return groups;
    for (const auto& record : records) {
        if (!record.is_object()) continue;
        // A record without an identifier counts as 0 and is kept unless 0 is in `deleted`; a field
        // present with an unconvertible type makes `value` throw instead.
        const auto id = record.value("fitting_id", 0LL);
        if (deleted.contains(id)) continue;
        const auto name = shipName(record.value("ship_type_id", 0));
        if (!name) continue;
        // Hulls fetched as B, A, B give group B with the first and third record and group A with
        // the second; the sort below then puts A first.
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ShipGroup& g) { return g.shipName == *name; });
        if (group == groups.end()) group = groups.insert(groups.end(), ShipGroup{*name, {}});
        group->fits.push_back(record);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ShipGroup& a, const ShipGroup& b) { return a.shipName < b.shipName; });
    return groups;
}

std::string errorText(const APIException& error) {
    const auto& body = error.response;
    if (body.is_object() && body.contains("error") && body["error"].is_string()) return body["error"].get<std::string>();
    return {};
}

std::string esiErrorText(const APIException& error) {
    return fmt::format("ESI error {} received - {}", error.status_code, errorText(error));
}

std::string answerText(const APIException& error) {
    // An answer without an `error` string would leave the ESI text ending in a bare dash, so the
    // exception's own text is used.
    return errorText(error).empty() ? std::string(error.what()) : esiErrorText(error);
}

std::optional<std::string> ordinaryFailureText(std::exception_ptr failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpConnectionError&) {
        return std::string(kConnectionError);
    } catch (const APIException& e) {
        return answerText(e);
    } catch (const HttpStatusError& e) {
        return fmt::format("The EVE sign-on server answered with an error ({}), please try again later", e.status);
    } catch (const GenericSsoError& e) {
        return fmt::format("{} - please log in with the character again (Character > Manage ESI Characters)", e.what());
    } catch (...) {
    }
    return std::nullopt;
}

DeleteAllResult deleteAll(const std::vector<long long>& fittingIDs, const std::function<void(long long)>& remove) {
    DeleteAllResult result;
    for (long long id : fittingIDs) {
        try {
            remove(id);
            ++result.deleted;
        } catch (const APIException& e) {
            // With identifiers 5, 6, 7 and a failure at 6, `deleted` is 1, the text starts with
            // "Some fits", and 7 is not tried.
            result.status = (result.deleted ? "Some fits were not deleted: " : "Failed to delete fits: ") + esiErrorText(e);
            result.apiError = std::current_exception();
            return result;
        } catch (const HttpConnectionError&) {
            result.status = kConnectionError;
            return result;
        }
    }
    return result;
}

}  // namespace altrix::service::esifits
