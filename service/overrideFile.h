#pragma once
// The override file: every attribute override as a CSV row "item type, attribute, value" with
// carriage return and line feed after each row, and its reading back.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::service {

struct OverrideRow {
    int typeID = 0;
    int attributeID = 0;
    double value = 0;
    bool operator==(const OverrideRow&) const = default;
};

// A row that cannot be used; the message names its line (counted from 1).
struct OverrideFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The shortest decimal text that reads back to the same value; a whole number keeps ".0", and
// values from 1e16 up or below 1e-4 are written with an exponent ("1e+16", "2.5e-05").
std::string overrideValueText(double value);

// The file text of the rows.
std::string writeOverrideRows(const std::vector<OverrideRow>& rows);

// One line of the file (line ends stripped by the caller): none for an empty line, else the
// row. OverrideFileError naming `lineNumber` when the line does not have exactly three fields,
// an identifier is not an integer, or the value is not a finite number.
std::optional<OverrideRow> readOverrideLine(std::string_view line, int lineNumber);

// Every override of every item that has any, as rows grouped by item.
std::vector<OverrideRow> collectOverrideRows();
// Writes the file (replacing an existing one whole); throws when it cannot be written.
void exportOverrides(const std::filesystem::path& path);
// Reads the file and sets each row's override as it is read, each committed on its own. The
// first row that cannot be used, or names an item or attribute the game data does not know,
// ends the import with OverrideFileError naming its line; the rows before it stay stored.
// Returns the number of rows applied.
int importOverrides(const std::filesystem::path& path);
// Deletes every override of every item that has any.
void clearAllOverrides();

}  // namespace altrix::service
