/*
 * Turns the event stream of yaml-cpp into JSON values with a stack of unfinished containers. A
 * scalar or a closed container goes into the container below it on the stack, or becomes the root
 * when the stack is empty. With a callback set, the children of the outermost container go to the
 * callback instead and are not stored. Plain scalars get their JSON type from their spelling,
 * while quoted ones and mapping keys stay text. The file variants open the path and run the same
 * stream functions.
 */
#include "tools/sde2staticdata/yamlEvents.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace sde {
namespace {

// An empty range is refused, so a lone "-" or "+" does not pass as an integer once its sign is
// skipped.
bool isDigits(const char* p, const char* end, bool (*digit)(char)) {
    if (p == end) return false;
    for (; p != end; ++p)
        if (!digit(*p)) return false;
    return true;
}

bool dec(char c) { return c >= '0' && c <= '9'; }
bool oct(char c) { return c >= '0' && c <= '7'; }
bool hex(char c) { return dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// [-+]? ( \.[0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool isFloat(const std::string& s) {
    const char* p = s.data();
    const char* end = p + s.size();
    if (p != end && (*p == '-' || *p == '+')) ++p;
    // Set by a digit on either side of the point: "1." and ".5" pass, while "." and "e5" do not.
    bool mantissa = false;
    while (p != end && dec(*p)) ++p, mantissa = true;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && dec(*p)) ++p, mantissa = true;
    }
    if (!mantissa) return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '-' || *p == '+')) ++p;
        // An exponent mark needs at least one digit after its optional sign, so "1e" and "1e+"
        // stay text.
        if (p == end || !dec(*p)) return false;
        while (p != end && dec(*p)) ++p;
    }
    // Leftover characters refuse the whole text: "1.2.3" stops at the second point.
    return p == end;
}

using Object = Json::object_t;
// The object's own storage: appending there skips the linear duplicate search of the ordered
// map, which a large mapping would pay on every key. YAML keys of one mapping are unique.
using ObjectStorage = std::vector<std::pair<const std::string, Json>>;

class Builder : public YAML::EventHandler {
public:
    using Callback = std::function<void(const std::string&, Json&&)>;
    // A null pointer means that the whole document is built. The function is pointed to, not
    // copied, so it must outlive the builder.
    explicit Builder(const Callback* onEntry) : onEntry_(onEntry) {}

    // Moves the result out, so call it once, after parsing. It is null if no value arrived.
    Json takeRoot() { return std::move(root_); }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t) override {
        if (expectsKey()) return key("");
        add(Json());
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t) override {
        throw std::runtime_error("YAML aliases are not supported (line " + std::to_string(mark.line + 1) + ")");
    }
    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t, const std::string& value) override {
        // Keys skip type resolution: 587 as a key stays the text "587", and true stays "true".
        if (expectsKey()) return key(value);
        // yaml-cpp tags plain scalars "?" and quoted or block scalars "!".
        if (tag == "?") add(resolvePlainScalar(value));
        else add(Json(value));
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        // Must run before the push, while the parent is still on top; a newly pushed mapping would
        // itself be waiting for a key.
        checkNotKey();
        stack_.push_back(Frame{Json::array(), false, false, {}});
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
        checkNotKey();
        stack_.push_back(Frame{Json::object(), true, false, {}});
    }
    void OnMapEnd() override { close(); }

private:
    // A container still being filled. In a mapping, haveKey is true from the arrival of a key
    // until its value is complete, and key holds that pending name; sequences use neither.
    struct Frame {
        Json value;
        bool isMap;
        bool haveKey;
        std::string key;
    };

    bool expectsKey() const { return !stack_.empty() && stack_.back().isMap && !stack_.back().haveKey; }
    void checkNotKey() const {
        if (expectsKey()) throw std::runtime_error("YAML mappings with complex keys are not supported");
    }
    void key(const std::string& text) {
        stack_.back().key = text;
        stack_.back().haveKey = true;
    }

    void close() {
        Json done = std::move(stack_.back().value);
        // Popped before add, so that the finished value lands in its parent, whose pending key has
        // waited meanwhile.
        stack_.pop_back();
        if (stack_.empty() && onEntry_) return;  // the streamed top level has been handed out already
        add(std::move(done));
    }

    void add(Json&& value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return;
        }
        Frame& frame = stack_.back();
        // With one frame left, the value is a direct child of the document's root; deeper values
        // are assembled first and reach the callback inside their entry.
        const bool topLevel = stack_.size() == 1 && onEntry_;
        if (frame.isMap) {
            // Cleared on both paths, so that the next scalar in this mapping is read as a key.
            frame.haveKey = false;
            // The callback gets a reference to the frame's key, which the next key overwrites; it
            // must copy the text to keep it.
            if (topLevel) return (*onEntry_)(frame.key, std::move(value));
            static_cast<ObjectStorage&>(frame.value.get_ref<Object&>()).emplace_back(std::move(frame.key),
                                                                                     std::move(value));
        } else {
            if (topLevel) return (*onEntry_)(std::to_string(position_++), std::move(value));
            frame.value.push_back(std::move(value));
        }
    }

    const Callback* onEntry_;
    std::vector<Frame> stack_;
    Json root_;
    std::size_t position_ = 0;
};

void parse(std::istream& in, Builder& builder) {
    try {
        YAML::Parser parser(in);
        // Reads one document only. Exceptions from the callback or the builder that are not
        // YAML::Exception pass through unchanged, and entries handed out before an error stay
        // handed out.
        parser.HandleNextDocument(builder);
    } catch (const YAML::Exception& e) {
        throw std::runtime_error(std::string("YAML error: ") + e.what());
    }
}

std::ifstream openFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return in;
}

}  // namespace

Json resolvePlainScalar(const std::string& s) {
    if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Json();
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    const char* begin = s.data();
    const char* end = begin + s.size();
    // Skips the sign for the digit check only; the conversion starts at begin and so keeps it.
    const char* digits = begin + ((*begin == '-' || *begin == '+') ? 1 : 0);
    if (isDigits(digits, end, dec)) {
        // strtoll reports overflow through errno but does not clear it on success, so an old
        // ERANGE would be mistaken for one. Base 10 is fixed, so "010" gives 10, not 8.
        errno = 0;
        long long v = std::strtoll(begin, nullptr, 10);
        if (errno != ERANGE) return v;
        return std::strtod(begin, nullptr);
    }
    // The prefix must come first, so a signed "-0x1F" stays text. "0o17" gives 1*8+7 = 15, and
    // "0x1F" gives 1*16+15 = 31.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && isDigits(begin + 2, end, oct))
        return std::strtoll(begin + 2, nullptr, 8);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && isDigits(begin + 2, end, hex))
        return std::strtoll(begin + 2, nullptr, 16);
    // The check comes first because strtod alone would also take "inf" or stop quietly at trailing
    // text.
    if (isFloat(s)) return std::strtod(begin, nullptr);
    // Infinities and not-a-number have no JSON form; they stay text.
    return s;
}

Json parseYaml(std::istream& in) {
    Builder builder(nullptr);
    parse(in, builder);
    return builder.takeRoot();
}

Json loadYamlFile(const std::filesystem::path& path) {
    auto in = openFile(path);
    return parseYaml(in);
}

void streamYaml(std::istream& in, const std::function<void(const std::string&, Json&&)>& onEntry) {
    // The builder ends with this call, so pointing at the caller's function is enough.
    Builder builder(&onEntry);
    parse(in, builder);
}

void streamYamlFile(const std::filesystem::path& path,
                    const std::function<void(const std::string&, Json&&)>& onEntry) {
    auto in = openFile(path);
    streamYaml(in, onEntry);
}

}  // namespace sde
