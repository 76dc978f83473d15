#pragma once
// The item search's query language: how a typed text becomes the regular expressions that
// every found item name must match, and when a text is long enough to be searched.
//
// A plain text is taken literally except for two wildcards, "*" (any run of word characters)
// and "?" (at most one word character), and blanks separate the words. A text starting with
// "re:" (any case, blanks around allowed) is a list of regular expressions separated by blanks
// outside brackets; when its brackets do not balance it is searched as a plain text.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::service {

class Market;

namespace jargon {
class Jargon;
}

namespace itemsearch {

// How long one item search may run in all.
inline constexpr std::chrono::milliseconds kSearchTimeLimit{5000};

// Unbalanced brackets in a regular-expression query.
struct RegexTokenizationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The words of a plain text, each escaped into a regular expression with the wildcards.
std::vector<std::string> tokenizeNormal(std::string_view text);
// The expressions of the text after "re:"; throws RegexTokenizationError.
std::vector<std::string> tokenizeRegex(std::string_view text);
// The tokens of a typed query, by the plain or the regular-expression rules.
std::vector<std::string> makeTokens(std::string_view text);
// Whether the words, joined by single blanks, are long enough to be searched.
bool longEnough(const std::vector<std::string>& words);

// The identifiers, in ascending order, of the published items whose names match the query
// after jargon expansion, within the filter: "market", "implants", "everything", or anything
// else (none included) for all items. Runs on the calling thread's game-data session.
// A search still running after `timeLimit` stops and finds nothing (a note goes to the log).
std::vector<int> findItemIDs(const Market& market, const jargon::Jargon& jargon, std::string_view text,
                             const std::optional<std::string>& filterName,
                             std::chrono::milliseconds timeLimit = kSearchTimeLimit);

}  // namespace itemsearch
}  // namespace altrix::service
