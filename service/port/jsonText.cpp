/*
 * Walks a JSON value recursively and writes the separators of objects and arrays itself, because
 * the library's own dump puts no blank after a comma or colon unless it also breaks lines. Keys
 * and plain values still go through that dump for quoting and escaping.
 */
#include "service/port/jsonText.h"

namespace altrix::service::port {
namespace {

void dump(const nlohmann::ordered_json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first) out += ", ";
            first = false;
            // The default error handler applies to keys, so one that is not valid UTF-8 throws.
            out += nlohmann::ordered_json(key).dump(-1, ' ', true);
            out += ": ";
            dump(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& member : value) {
            if (!first) out += ", ";
            first = false;
            dump(member, out);
        }
        out += ']';
    } else {
        // nlohmann writes infinite and not-a-number values as null.
        out += value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    }
}

}  // namespace

std::string dumpJsonLine(const nlohmann::ordered_json& value) {
    std::string out;
    dump(value, out);
    return out;
}

}  // namespace altrix::service::port
