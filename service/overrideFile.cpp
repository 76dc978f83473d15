/*
 * Converts attribute overrides between the game data's items and CSV text. Export collects rows
 * from the market's items, formats them in memory and hands the finished text to the atomic file
 * writer. Import goes the other way line by line: it parses a row, looks up its item and
 * attribute, and only then stores the override. Parse and lookup failures are thrown as
 * OverrideFileError with the line number that importOverrides counts.
 */
#include "service/overrideFile.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/override.h"
#include "service/market.h"
#include "utils/atomicFile.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace altrix::service {
namespace {

// Removes blanks and tabs only; a carriage return would stay and make a number field fail, so
// importOverrides takes it off first.
std::string_view strip(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The parse must consume the whole field, so "12x" is refused, as are an empty field, a leading
// "+" and a number outside the range of int.
int integerField(std::string_view field, int lineNumber, const char* what) {
    field = strip(field);
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        throw OverrideFileError(fmt::format("Line {}: the {} \"{}\" is not a whole number", lineNumber, what, field));
    return value;
}

double valueField(std::string_view field, int lineNumber) {
    field = strip(field);
    // strtod needs a terminated string, which a view into the middle of a line is not, hence the
    // copy.
    const std::string text(field);
    char* end = nullptr;
    const double value = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
        throw OverrideFileError(fmt::format("Line {}: the value \"{}\" is not a number", lineNumber, field));
    // strtod itself accepts "nan" and "inf" and turns an overflow such as "1e999" into infinity;
    // this test refuses them all.
    if (!std::isfinite(value))
        throw OverrideFileError(fmt::format("Line {}: the value \"{}\" is not a finite number", lineNumber, field));
    return value;
}

}  // namespace

// Takes the shortest digits and the exponent from to_chars and lays them out anew. For 1500 the
// scientific text is "1.5e+03", so the digits are "15" and the exponent 3, and the result is
// "1500.0".
std::string overrideValueText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Zero is handled apart to keep its sign: "-0.0" reads back as negative zero.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    // "-d.ddde±XX": the digits and the decimal exponent of the shortest form.
    const bool negative = scientific.front() == '-';
    const auto ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i)
        if (scientific[i] != '.') digits += scientific[i];
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    std::string out = negative ? "-" : "";
    if (exponent >= 16 || exponent < -4) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (exponent < 0) {
        // The zeros after the point number one less than the exponent's size: 0.00025 has digits
        // "25" and exponent -4, so three zeros precede them.
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        // The count of digits before the point. For 123.45 the exponent is 2, so three of the
        // digits "12345" go before it; shorter digit runs are filled up with zeros.
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole)
            out += digits + std::string(whole - digits.size(), '0') + ".0";
        else
            out += digits.substr(0, whole) + "." + digits.substr(whole);
    }
    return out;
}

std::string writeOverrideRows(const std::vector<OverrideRow>& rows) {
    std::string out;
    for (const auto& row : rows)
        out += fmt::format("{},{},{}\r\n", row.typeID, row.attributeID, overrideValueText(row.value));
    return out;
}

// Empty fields are kept by the split: "1,2," has three fields and fails on its empty value, while
// "1,2,3," fails on the count of four.
std::optional<OverrideRow> readOverrideLine(std::string_view line, int lineNumber) {
    if (strip(line).empty()) return std::nullopt;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const auto comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 3)
        throw OverrideFileError(fmt::format("Line {}: {} fields instead of 3", lineNumber, fields.size()));
    // Braced initialisers are evaluated from left to right, so with several bad fields the
    // leftmost one is reported.
    return OverrideRow{integerField(fields[0], lineNumber, "item type"), integerField(fields[1], lineNumber, "attribute"),
                       valueField(fields[2], lineNumber)};
}

std::vector<OverrideRow> collectOverrideRows() {
    std::vector<OverrideRow> rows;
    for (const auto& item : Market::getInstance().getItemsWithOverrides())
        for (const auto& [name, override] : item->overrides())
            rows.push_back({override->itemID, override->attrID, override->value});
    return rows;
}

void exportOverrides(const std::filesystem::path& path) { writeFileAtomically(path, writeOverrideRows(collectOverrideRows()), FileAccess::Shared); }

int importOverrides(const std::filesystem::path& path) {
    // Binary mode leaves the line ends as stored on every platform; the carriage return is then
    // removed by hand, so files with plain line feeds are read too.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw OverrideFileError(fmt::format("Cannot read {}", path.string()));
    std::string line;
    int lineNumber = 0;
    int applied = 0;
    while (std::getline(in, line)) {
        // Blank lines are counted before they are skipped, so the number in a message matches the
        // line in the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto row = readOverrideLine(line, lineNumber);
        if (!row) continue;
        // Both lookups come before setOverride, so a row with an unknown item or attribute changes
        // nothing.
        auto item = morvast::db::getItem(row->typeID);
        if (!item) throw OverrideFileError(fmt::format("Line {}: no item type {}", lineNumber, row->typeID));
        auto attribute = morvast::db::getAttributeInfo(row->attributeID);
        if (!attribute) throw OverrideFileError(fmt::format("Line {}: no attribute {}", lineNumber, row->attributeID));
        item->setOverride(attribute, row->value);
        ++applied;
    }
    return applied;
}

void clearAllOverrides() {
    for (const auto& item : Market::getInstance().getItemsWithOverrides()) {
        // The attributes are gathered first, which keeps the deletions out of the loop that walks
        // the item's overrides.
        std::vector<std::shared_ptr<const morvast::gamedata::AttributeInfo>> attributes;
        for (const auto& [name, override] : item->overrides())
            if (auto info = morvast::db::getAttributeInfo(override->attrID)) attributes.push_back(info);
        for (const auto& info : attributes) item->deleteOverride(*info);
    }
}

}  // namespace altrix::service
