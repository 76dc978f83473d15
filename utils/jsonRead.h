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

namespace detail {

// The library's own builder of the value read, counting how deep the arrays and objects being
// read nest (and, when asked, noting member names met twice). The parser calls it directly: the
// count costs nothing beside the reading itself, where the library's callback parser would look
// through the enclosing object at each object's end.
template <class Json>
class BoundedJsonBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    BoundedJsonBuilder(Json& result, bool allowExceptions, std::vector<std::string>* duplicateKeys)
        : Builder(result, allowExceptions), duplicateKeys_(duplicateKeys) {}

    bool start_object(std::size_t size) {
        if (!enter()) return false;
        if (duplicateKeys_) namesSeen_.emplace_back();
        return Builder::start_object(size);
    }
    bool start_array(std::size_t size) { return enter() && Builder::start_array(size); }
    bool end_object() {
        --depth_;
        if (duplicateKeys_) namesSeen_.pop_back();
        return Builder::end_object();
    }
    bool end_array() {
        --depth_;
        return Builder::end_array();
    }
    // Inlined into the parser's loop as the library's own builder's is: as a call of its own it
    // took in the look-up of the member in an ordered object, which then ran some 2 % slower.
    [[gnu::always_inline]] bool key(typename Json::string_t& name) {
        if (duplicateKeys_ && !namesSeen_.back().insert(name).second &&
            std::find(duplicateKeys_->begin(), duplicateKeys_->end(), name) == duplicateKeys_->end())
            duplicateKeys_->push_back(name);
        return Builder::key(name);
    }

private:
    // One level deeper; past the limit the text is refused as broken text is.
    bool enter() {
        if (++depth_ <= kMaxJsonDepth) return true;
        return Builder::parse_error(0, {},
                                    Json::parse_error::create(kJsonTooDeepError, 0,
                                                              "arrays and objects nested deeper than " +
                                                                  std::to_string(kMaxJsonDepth) + " levels",
                                                              nullptr));
    }

    int depth_ = 0;
    std::vector<std::string>* duplicateKeys_;
    // The member names met so far in each object being read, innermost last.
    std::vector<std::set<std::string>> namesSeen_;
};

}  // namespace detail

// Parses `input` (a text or a stream) as `Json::parse` does, but refuses arrays and objects
// nested deeper than `kMaxJsonDepth` with a `Json::parse_error`, as malformed text is refused.
// Without exceptions, both give a discarded value. With `duplicateKeys`, every member name met
// again in the same object is listed there (once); as in the library, the last of its values is
// the one kept.
template <class Json = nlohmann::json, class Input>
Json readJson(Input&& input, bool allowExceptions = true, std::vector<std::string>* duplicateKeys = nullptr) {
    Json result;
    detail::BoundedJsonBuilder<Json> builder(result, allowExceptions, duplicateKeys);
    Json::sax_parse(std::forward<Input>(input), &builder);
    if (builder.is_errored()) return Json(Json::value_t::discarded);
    return result;
}

}  // namespace altrix
