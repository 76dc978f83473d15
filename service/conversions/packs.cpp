/*
 * Parses rename tables line by line into packs, ordered by first appearance across the sources. A
 * header selects the pack that the following pairs join, and the first malformed line throws, so
 * no partial result is returned. The embedded tables go through the same parser.
 */
#include "service/conversions/packs.h"

#include <map>

namespace altrix::service::conversions {

std::vector<Pack> parseRenameTables(std::span<const TableSource> sources) {
    std::vector<Pack> packs;
    // Holds indexes rather than pointers, because push_back may move the packs; `open` is set
    // again after each push for the same reason.
    std::map<std::string, std::size_t, std::less<>> byName;
    for (const auto& source : sources) {
        // Each source starts with no open pack, so a pair cannot fall into the last pack of the
        // previous file.
        Pack* open = nullptr;
        std::size_t lineNumber = 0;
        std::string_view rest = source.text;
        while (!rest.empty()) {
            ++lineNumber;
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            auto fault = [&](const char* what) {
                return RenameTableError(std::string(source.file) + ":" + std::to_string(lineNumber) + ": " + what);
            };
            if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
            if (line.front() == '[') {
                // The size check refuses "[]", whose name would be empty.
                if (line.back() != ']' || line.size() < 3) throw fault("a pack header is \"[name]\"");
                const std::string name(line.substr(1, line.size() - 2));
                auto [it, added] = byName.try_emplace(name, packs.size());
                if (added) packs.push_back(Pack{name, {}});
                open = &packs[it->second];
                continue;
            }
            const auto tab = line.find('\t');
            if (tab == std::string_view::npos || tab == 0 || tab + 1 == line.size() ||
                line.find('\t', tab + 1) != std::string_view::npos)
                throw fault("a pair is the old name, one tab and the new name");
            if (!open) throw fault("a pair before any pack header");
            const std::string_view oldName = line.substr(0, tab);
            const std::string_view newName = line.substr(tab + 1);
            if (oldName == newName) throw fault("a name renamed to itself");
            open->pairs.emplace_back(oldName, newName);
        }
    }
    return packs;
}

const std::vector<Pack>& allPacks() {
    // If parsing throws, the static stays uninitialised and the next call parses again.
    static const std::vector<Pack> packs = parseRenameTables(embeddedRenameTables());
    return packs;
}

}  // namespace altrix::service::conversions
