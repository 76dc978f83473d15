#pragma once
// Reading JSON that comes from outside the program: pastes and fit files, settings files, the
// web API's answers and their cache, price and release answers, the game-data dumps. The JSON
// library walks a value recursively when it copies, compares, writes or quotes it, so a value
// nested a hundred thousand levels deep exhausts the stack long after it was read. Such text is
// refused while it is read, as malformed text is.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace altrix {

// The deepest nesting of arrays and objects that is read: far beyond any real document (those
// the program reads nest a handful of levels).
inline constexpr int kMaxJsonDepth = 512;
// The identifier of the `Json::parse_error` that refuses text nested deeper.
inline constexpr int kJsonTooDeepError = 190;

// Parses `input` (a text or a stream) as `Json::parse` does, but refuses arrays and objects
// nested deeper than `kMaxJsonDepth` with a `Json::parse_error`, as malformed text is refused.
// Without exceptions, both give a discarded value. With `duplicateKeys`, every member name met
// again in the same object is listed there (once); as in the library, the last of its values is
// the one kept.
template <class Json = nlohmann::json, class Input>
Json readJson(Input&& input, bool allowExceptions = true, std::vector<std::string>* duplicateKeys = nullptr) {
    using Event = typename Json::parse_event_t;
    // The member names met so far in each object being read, innermost last.
    std::vector<std::set<std::string>> namesSeen;
    const auto watch = [&](int depth, Event event, Json& parsed) {
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (depth >= kMaxJsonDepth)
                    throw Json::parse_error::create(kJsonTooDeepError, 0,
                                                    "arrays and objects nested deeper than " +
                                                        std::to_string(kMaxJsonDepth) + " levels",
                                                    nullptr);
                if (duplicateKeys && event == Event::object_start) namesSeen.emplace_back();
                break;
            case Event::object_end:
                if (duplicateKeys) namesSeen.pop_back();
                break;
            case Event::key:
                if (duplicateKeys && !namesSeen.back().insert(parsed.template get<std::string>()).second) {
                    const auto& name = parsed.template get_ref<const std::string&>();
                    if (std::find(duplicateKeys->begin(), duplicateKeys->end(), name) == duplicateKeys->end())
                        duplicateKeys->push_back(name);
                }
                break;
            default:
                break;
        }
        return true;
    };
    try {
        return Json::parse(std::forward<Input>(input), watch);
    } catch (const typename Json::parse_error&) {
        if (allowExceptions) throw;
        return Json(Json::value_t::discarded);
    }
}

}  // namespace altrix
