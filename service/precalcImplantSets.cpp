/*
 * Reads the implant sets of the game database, groups them by set name and grade, and turns a
 * comma-separated list of item ids into new implants. A grade's text from getStructuredSets is the
 * input stringToImplants takes, and each id in it is looked up through the market service. The
 * singleton holds no state and the working methods are static, so nothing is kept between calls.
 */
#include "service/precalcImplantSets.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "service/market.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace altrix::service {

PrecalcedImplantSets& PrecalcedImplantSets::getInstance() {
    static PrecalcedImplantSets* instance = new PrecalcedImplantSets();
    return *instance;
}

std::vector<PrecalcedImplantSets::SetPtr> PrecalcedImplantSets::getImplantSets() {
    return morvast::db::getAllImplantSets();
}

PrecalcedImplantSets::Structured PrecalcedImplantSets::getStructuredSets() {
    Structured out;
    for (const auto& set : getImplantSets()) {
        std::optional<std::string> grade;
        if (!set->gradeName.empty()) grade = set->gradeName;
        // Sets and grades are searched linearly in vectors because a sorted map would lose the
        // order of the rows.
        auto named = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == set->setName; });
        if (named == out.end()) named = out.insert(out.end(), {set->setName, {}});
        auto graded = std::find_if(named->second.begin(), named->second.end(),
                                   [&](const auto& entry) { return entry.first == grade; });
        if (graded == named->second.end()) named->second.emplace_back(grade, set->implants);
        else graded->second = set->implants;
    }
    return out;
}

std::vector<std::shared_ptr<morvast::Implant>> PrecalcedImplantSets::stringToImplants(std::string_view text) {
    std::vector<int> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma find gives npos, which is clamped to the text's end; start then
        // becomes size + 1 and the loop stops.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string_view part = text.substr(start, comma - start);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        int id = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), id);
        // from_chars reads 12 out of "12x" and stops at the x, so the end check is what rejects
        // it. An empty part is refused too: "", "1,,2" and "1,2," all throw before any item is
        // looked up.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size())
            throw std::invalid_argument("invalid literal for int(): '" + std::string(part) + "'");
        ids.push_back(id);
        start = comma + 1;
    }
    std::vector<std::shared_ptr<morvast::Implant>> implants;
    auto& market = Market::getInstance();
    for (int id : ids) {
        Market::ItemPtr item;
        try {
            item = market.getItem(id);
        } catch (const std::exception&) {
            continue;
        }
        if (!item) continue;
        try {
            implants.push_back(std::make_shared<morvast::Implant>(item));
        } catch (const std::invalid_argument&) {
            // not an implant
        }
    }
    return implants;
}

}  // namespace altrix::service
