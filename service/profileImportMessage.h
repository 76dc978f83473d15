#pragma once
// The message of an incomplete pattern or profile import; none when everything was read.

#include <optional>
#include <string>

namespace altrix::service::detail {

// `imported`: records imported; `lines`: pattern lines seen; `linesRead`: of those, the lines used.
inline std::optional<std::string> profileImportMessage(std::size_t imported, int lines, int linesRead) {
    if (imported == 0) return std::string("No patterns found for import");
    // A name given twice imports one record from two good lines: only unused lines are errors.
    if (linesRead < lines)
        return std::to_string(imported) + " patterns imported from clipboard; " + std::to_string(lines - linesRead) +
               " had errors";
    return std::nullopt;
}

}  // namespace altrix::service::detail
