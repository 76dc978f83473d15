/*
 * Writes mutated items as three-line blocks, reads them back, and picks the two identifiers out of
 * a chat link. Writing goes from values by identifier through a name look-up, a sort and number
 * formatting; reading looks the names up again to get back to identifiers. Both directions rely on
 * the same line order and "name value" form, so a change to one needs the other changed too.
 */
#include "service/port/mutation.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/utils/float.h"
#include "service/port/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace altrix::service::port {

std::map<int, double> mutatedValues(const morvast::MutatedMixin& host) {
    std::map<int, double> values;
    for (const auto& [attribute, value] : host.mutatorValues()) values[attribute->ID] = value;
    return values;
}

std::string formatMutationValue(double value) {
    value = morvast::utils::floatUnerr(value);
    // Handled before the digits are taken apart: to_chars writes these without an exponent, and
    // the stoi below would throw on them.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits, from the scientific form "d.ddde±x".
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    std::string sign;
    if (!sci.empty() && sci[0] == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // For 1234.5 the digits are 12345 and the exponent 3, so decpt is 4 and the point goes after
    // the fourth digit. For 0.925 decpt is 0 and the digits directly follow "0."; for 150 the
    // digits 15 are padded to three places, giving "150.0".
    const int decpt = exponent + 1;  // value = 0.digits x 10^decpt
    std::string out;
    // Plain notation runs from 0.0001 (decpt -3) to values below 1e16; 0.00001 (decpt -4) becomes
    // "1e-05" and 1e16 (decpt 17) becomes "1e+16".
    if (value == 0.0 || (decpt > -4 && decpt <= 16)) {
        if (value == 0.0) {
            out = "0.0";
        } else if (decpt <= 0) {
            out = "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
        } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
            out = digits + std::string(static_cast<std::size_t>(decpt) - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, static_cast<std::size_t>(decpt)) + "." +
                  digits.substr(static_cast<std::size_t>(decpt));
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        const int e = decpt - 1;
        std::string ed = std::to_string(std::abs(e));
        if (ed.size() < 2) ed = "0" + ed;
        out += (e < 0 ? "e-" : "e+") + ed;
    }
    return sign + out;
}

std::string renderMutantAttrs(const std::map<int, double>& valuesByAttributeID) {
    std::vector<std::pair<std::string, double>> pairs;
    for (const auto& [attrID, value] : valuesByAttributeID) {
        auto info = morvast::db::getAttributeInfo(attrID);
        if (!info) continue;
        pairs.emplace_back(info->name, value);
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string line;
    for (const auto& [name, value] : pairs) {
        if (!line.empty()) line += ", ";
        line += name + " " + formatMutationValue(value);
    }
    return line;
}

// The last line has no newline after it and is written, as the bare prefix, even when no attribute
// is known.
std::string renderMutant(const morvast::gamedata::Item& baseItem, const morvast::gamedata::Item& mutaplasmidItem,
                         const std::map<int, double>& valuesByAttributeID, std::string_view firstPrefix,
                         std::string_view prefix) {
    std::string text;
    text.append(firstPrefix).append(baseItem.name).append("\n");
    text.append(prefix).append(mutaplasmidItem.name).append("\n");
    text.append(prefix).append(renderMutantAttrs(valuesByAttributeID));
    return text;
}

// The fields show how far the reading got. Values are read even when the second line's item has no
// mutaplasmid record, so a caller has to test the mutaplasmid before using them. Lines after the
// third are ignored.
std::optional<Mutation> parseMutant(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    Mutation m;
    m.baseItem = fetchItem(trim(lines[0]));
    if (!m.baseItem) return m;
    if (lines.size() < 2) return m;
    auto mutaplasmidItem = fetchItem(trim(lines[1]));
    if (!mutaplasmidItem) return m;
    m.mutaplasmid = dynamicItemOf(*mutaplasmidItem);
    if (lines.size() < 3) return m;
    m.values = parseMutantAttrs(lines[2]);
    return m;
}

namespace {

// A decimal number: sign, digits with an optional point, optional exponent. No "inf" or "nan".
std::optional<double> readDecimal(std::string_view text) {
    // The form is checked by hand first because from_chars also takes "inf" and "nan" and stops
    // without an error at trailing text.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t mantissaDigits = 0;
    while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < n && isDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    std::string_view body = text;
    // from_chars takes no leading plus; the check above has already refused a second sign after
    // it.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), value);
    // A well-formed number can still be out of range, such as "1e999".
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::map<int, double> parseMutantAttrs(std::string_view line) {
    std::map<int, double> values;
    std::size_t start = 0;
    while (start <= line.size()) {
        auto comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        auto part = trim(line.substr(start, comma - start));
        // Moved on before the checks, as each continue below relies on it; after the last part
        // start is size + 1, which ends the loop.
        start = comma + 1;
        auto blank = part.find(' ');
        // Exactly one blank is accepted: "damage 1.05" is read, while a part with no value or with
        // two blanks is dropped.
        if (blank == std::string_view::npos || part.find(' ', blank + 1) != std::string_view::npos) continue;
        auto name = part.substr(0, blank);
        auto value = readDecimal(part.substr(blank + 1));
        if (!value || name.empty() || name.size() > kMaxItemNameLength) continue;
        auto info = morvast::db::getAttributeInfo(name);
        if (!info) continue;
        // A repeated attribute keeps its last readable value.
        values[info->ID] = *value;
    }
    return values;
}

std::optional<std::pair<std::int64_t, std::int64_t>> parseDynamicItemString(std::string_view text) {
    static constexpr std::string_view kOpen = "<url=showinfo:";
    static constexpr std::string_view kClose = "</url>";
    // Identifiers longer than this are no game identifiers.
    static constexpr std::size_t kMaxIdDigits = 18;
    std::size_t from = 0;
    while (true) {
        auto at = text.find(kOpen, from);
        if (at == std::string_view::npos) return std::nullopt;
        // A failed candidate resumes the search just past its first character, so a later link in
        // the text is still found.
        from = at + 1;
        std::size_t i = at + kOpen.size();
        // Reads the digits at i and leaves i behind them, so the calls must follow the order of
        // the link: "12//345" gives 12, then 345. Eighteen digits stay below 2^63, so the sum
        // cannot overflow.
        auto readId = [&](std::int64_t& out) {
            std::size_t b = i;
            while (i < text.size() && isDigit(text[i])) ++i;
            if (i == b || i - b > kMaxIdDigits) return false;
            out = 0;
            for (std::size_t k = b; k < i; ++k) out = out * 10 + (text[k] - '0');
            return true;
        };
        std::int64_t typeID = 0, itemID = 0;
        if (!readId(typeID)) continue;
        if (text.substr(i, 2) != "//") continue;
        i += 2;
        if (!readId(itemID)) continue;
        if (i >= text.size() || text[i] != '>') continue;
        ++i;
        // At least one character of display text before the closing tag, on the same line.
        auto eol = text.find_first_of("\r\n", i);
        // Only the end is cut off, so i marks the same place in line as in text.
        auto line = text.substr(0, eol == std::string_view::npos ? text.size() : eol);
        auto close = line.find(kClose, i + 1);
        if (close == std::string_view::npos) continue;
        return std::make_pair(typeID, itemID);
    }
}

}  // namespace altrix::service::port
