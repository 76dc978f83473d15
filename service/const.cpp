/*
 * Expands brace placeholders in request paths in one left-to-right pass, so braces inside a
 * substituted value are not expanded in turn.
 */
#include "service/const.h"

namespace altrix::service {

std::string fillEndpoint(std::string_view endpoint, const std::map<std::string, std::string>& values) {
    std::string out;
    out.reserve(endpoint.size() + 16);
    std::size_t pos = 0;
    while (pos < endpoint.size()) {
        auto open = endpoint.find('{', pos);
        if (open == std::string_view::npos) break;
        auto close = endpoint.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(endpoint.substr(pos, open - pos));
        auto name = std::string(endpoint.substr(open + 1, close - open - 1));
        if (auto it = values.find(name); it != values.end()) out += it->second;
        else out.append(endpoint.substr(open, close - open + 1));
        pos = close + 1;
    }
    // Copies what follows the last closed placeholder, an unclosed brace included; at the end of
    // the text this appends nothing.
    out.append(endpoint.substr(pos));
    return out;
}

}  // namespace altrix::service
