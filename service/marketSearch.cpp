// The market service's searches and its two background threads: the item search query
// language, the ship search, and the hand-over of ship lists and item searches to the workers.

#include "service/marketSearch.h"

#include "morvast/config.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/sqlExpr.h"
#include "morvast/db/util.h"
#include "morvast/gamedata.h"
#include "service/jargon/jargon.h"
#include "service/market.h"
#include "service/marketWorkers.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <spdlog/spdlog.h>

#include <set>
#include <stdexcept>
#include <string>

namespace altrix::service {
namespace db = morvast::db;

namespace itemsearch {
namespace {

// Compares against ASCII blanks only, so the bytes of a multi-byte UTF-8 character are not taken
// for a blank, and a wide CJK space stays inside its word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Characters with a meaning in a regular expression, taken literally in a plain query.
bool isSpecial(char c) {
    // The star and the question mark are listed too, but tokenizeNormal turns them into wildcards
    // before it asks here.
    switch (c) {
        case '(': case ')': case '[': case ']': case '{': case '}': case '?': case '*': case '+': case '-':
        case '|': case '^': case '$': case '\\': case '.': case '&': case '~': case '#':
            return true;
        default:
            return false;
    }
}

std::vector<db::SqlValue> texts(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

// Items whose category or group is one of the named ones (English names).
db::Expr categoryOrGroup(const std::vector<std::string>& categories, const std::vector<std::string>& groups) {
    return db::in("invcategories.name", texts(categories)) || db::in("invgroups.name", texts(groups));
}

// findItemIDs runs one search per returned expression and merges the results, so two expressions
// act as an "or". An absent filter name equals none of the strings and ends at the last return.
std::vector<db::Expr> filtersFor(const Market& market, const std::optional<std::string>& filterName) {
    if (filterName == "market") return {categoryOrGroup(market.SEARCH_CATEGORIES, market.SEARCH_GROUPS)};
    if (filterName == "implants") return {db::Column("invcategories.name") == db::SqlValue(std::string("Implant"))};
    if (filterName == "everything")
        return {categoryOrGroup(market.FIT_CATEGORIES, market.FIT_GROUPS),
                categoryOrGroup(market.SEARCH_CATEGORIES, market.SEARCH_GROUPS)};
    // The list holds one empty expression rather than nothing: findItemIDs loops over the list,
    // and an empty list would run no search.
    return {db::Expr()};
}

}  // namespace

// Builds the words in one pass. For example, "a*b c.d" gives two tokens, a\w*b and c\.d.
std::vector<std::string> tokenizeNormal(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (isBlank(c)) {
            // A run of blanks yields no empty token, which would otherwise become an empty
            // expression. The clear that follows is needed because a moved-from string has no
            // guaranteed content.
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else if (c == '*') {
            current += "\\w*";
        } else if (c == '?') {
            current += "\\w?";
        } else {
            if (isSpecial(c)) current += '\\';
            current += c;
        }
    }
    // The last word has no blank after it to push it out of the loop.
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::vector<std::string> tokenizeRegex(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    int round = 0;
    int square = 0;
    bool escaped = false;
    for (char c : text) {
        // The character after a backslash is copied without being looked at, so \( and \[ leave
        // the bracket levels alone and an escaped blank does not split. This test has to come
        // before all the others.
        if (escaped) {
            current += c;
            escaped = false;
        } else if (c == '\\') {
            current += c;
            escaped = true;
        } else if (c == '[') {
            current += c;
            ++square;
        } else if (c == ']') {
            current += c;
            --square;
        } else if ((c == '(' || c == ')') && square == 0) {
            // Round brackets count only outside square ones, because inside a character class they
            // are literal: [(] leaves the round level at 0.
            current += c;
            round += c == '(' ? 1 : -1;
        } else if (isBlank(c) && round == 0 && square == 0) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
        // Checked after every character, so a stray closing bracket throws at level -1 and "[["
        // throws at level 2.
        if (square != 0 && square != 1) throw RegexTokenizationError("Square braces level is " + std::to_string(square));
        if (round < 0) throw RegexTokenizationError("Round braces level is " + std::to_string(round));
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::vector<std::string> makeTokens(std::string_view text) {
    std::string_view query = trimmed(text);
    // The size test comes first because it guards the three index reads.
    if (query.size() >= 3 && (query[0] == 'r' || query[0] == 'R') && (query[1] == 'e' || query[1] == 'E') &&
        query[2] == ':') {
        std::string_view expressions = trimmed(query.substr(3));
        try {
            return tokenizeRegex(expressions);
        } catch (const RegexTokenizationError&) {
            // The fallback takes the text after the prefix, so "re" is not searched as a word. For
            // example, "re: a)b" throws at the bracket and is then tokenized as a\)b.
            return tokenizeNormal(expressions);
        }
    }
    return tokenizeNormal(text);
}

// Counts characters rather than UTF-8 bytes, and includes the joining blanks: "ab" and "c" make 4.
// The words arrive already escaped from findItemIDs, so a typed "a*" counts as the 4 characters of
// a\w*. CJK text has a minimum of its own.
bool longEnough(const std::vector<std::string>& words) {
    std::string joined;
    for (const auto& word : words) {
        if (!joined.empty()) joined += ' ';
        joined += word;
    }
    const std::size_t length = utf8Length(joined);
    return (isStringCjk(joined) && length >= morvast::config::minItemSearchLengthCjk) ||
           length >= morvast::config::minItemSearchLength;
}

std::vector<int> findItemIDs(const Market& market, const jargon::Jargon& jargon, std::string_view text,
                             const std::optional<std::string>& filterName, std::chrono::milliseconds timeLimit) {
    // Jargon is applied before the length test, so a short abbreviation is measured by what it
    // expands to.
    const auto words = jargon.apply(makeTokens(text));
    if (!longEnough(words)) return {};
    // The set removes items that more than one filter finds and keeps the identifiers ascending
    // for the return.
    std::set<int> found;
    // Boost bounds each name's match; this bounds the whole search, whose cost grows with
    // the number of names an expression is tried on.
    db::QueryDeadline deadline(timeLimit);
    try {
        for (const auto& filter : filtersFor(market, filterName))
            for (const auto& item : db::searchItemsRegex(words, filter, {db::ItemJoin::GroupCategory}))
                if (market.getPublicityByItem(item)) found.insert(item->ID);
    } catch (const std::exception& e) {
        // Both conditions are needed: an interruption before the deadline came from elsewhere,
        // such as a shut-down, and must reach the caller, as must every other failure. On a
        // time-out the items collected so far are dropped.
        if (!db::isInterrupted(e) || !deadline.expired()) throw;
        logging::get("service.market")
            ->warn("Item search for \"{}\" stopped after {} ms without finishing; it finds nothing.", text,
                   timeLimit.count());
        return {};
    }
    return {found.begin(), found.end()};
}

}  // namespace itemsearch

// ---------------------------------------------------------------- market service

void Market::startWorkers() {
    auto& loader = jargon::JargonLoader::instance();
    loader.get_jargon();  // the jargon is read before the first search
    // The function runs on the worker's thread and holds a bare pointer to this market, which must
    // therefore outlive the searches. The jargon is asked for again at each search.
    searchWorker_ = std::make_shared<SearchWorkerThread>(
        [this, &loader](const std::string& text, const std::optional<std::string>& filterName) {
            return itemsearch::findItemIDs(*this, *loader.get_jargon(), text, filterName);
        });
    // Throwing for an unknown group keeps it out of the worker's cache; the worker logs the
    // failure and does not call that request's callback.
    shipBrowserWorker_ = std::make_shared<ShipBrowserWorkerThread>([this](int groupID) {
        if (!getGroup(groupID)) throw std::invalid_argument("no group with identifier " + std::to_string(groupID));
        return getShipList(groupID);
    });
    // Without this call the ship-list worker would sit out its full start-up wait before serving.
    shipBrowserWorker_->setMarketReady();
}

// The worker is created by startWorkers, which has to run first.
void Market::getShipListDelayed(int groupID, ShipListCallback callback) {
    shipBrowserWorker_->getShipListDelayed(groupID, std::move(callback));
}

// Runs on the calling thread and hands the text to the database search as typed, without the
// tokens, jargon, minimum length or deadline that findItemIDs applies.
std::vector<Market::ItemPtr> Market::searchShips(std::string_view text) const {
    auto filter = db::in("invcategories.name", {db::SqlValue(std::string("Ship")), db::SqlValue(std::string("Structure"))});
    std::vector<ItemPtr> ships;
    for (auto& item : db::searchItems(text, filter, {db::ItemJoin::GroupCategory}))
        if (getPublicityByItem(item)) ships.push_back(std::move(item));
    return ships;
}

// Returns before the search has run. The callback is not called if a newer request replaces this
// one first, or if the search fails.
void Market::searchItems(std::string text, SearchCallback callback, std::optional<std::string> filterName) {
    searchWorker_->scheduleSearch(std::move(text), std::move(callback), std::move(filterName));
}

}  // namespace altrix::service
