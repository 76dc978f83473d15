/*
 * Turns numbers into the texts of input boxes and back, and tests typed text. The range functions
 * cut at the first '-' and hand each half to the single-number functions. Acceptance is looser
 * than conversion: "." or an empty text is accepted while typing, yet strToFloat gives none for
 * it.
 */
#include "gui/utils/numberInput.h"

#include "morvast/utils/float.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace altrix::gui {

std::string valToStr(std::optional<double> value) {
    if (!value) return {};
    const double clean = morvast::utils::floatUnerr(*value);
    // The finite test and the 1e15 bound keep the cast to long long in range. Going through an
    // integer writes 100000 in full, where the shortest double form would be "1e+05".
    if (std::isfinite(clean) && clean == std::trunc(clean) && std::fabs(clean) < 1e15) {
        char text[32];
        auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<long long>(clean));
        return std::string(text, end);
    }
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, clean);
    return std::string(text, end);
}

std::optional<double> strToFloat(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12a" is refused as a whole instead of
    // read as 12.
    if (end != text.c_str() + text.size() || end == text.c_str()) return std::nullopt;
    return value;
}

bool acceptsNumberText(const std::string& text) {
    int points = 0;
    for (char c : text) {
        if (c == '.') {
            if (++points > 1) return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

bool acceptsRangeText(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) return acceptsNumberText(text);
    return acceptsNumberText(text.substr(0, dash)) && acceptsNumberText(text.substr(dash + 1));
}

std::string rangeToStr(const std::vector<std::optional<double>>& values) {
    std::vector<double> kept;
    for (const auto& v : values)
        if (v) kept.push_back(*v);
    if (kept.empty()) return {};
    const auto [low, high] = std::minmax_element(kept.begin(), kept.end());
    return valToStr(*low) + "-" + valToStr(*high);
}

std::pair<std::optional<double>, std::optional<double>> strToRange(const std::string& text) {
    const auto dash = text.find('-');
    if (dash == std::string::npos) {
        const auto v = strToFloat(text);
        return {v, v};
    }
    // "10-20" gives (10, 20) and "10-" gives (10, none).
    return {strToFloat(text.substr(0, dash)), strToFloat(text.substr(dash + 1))};
}

}  // namespace altrix::gui
