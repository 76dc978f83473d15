#include "service/port/detect.h"

#include "service/port/dna.h"
#include "service/port/html.h"
#include "service/port/mutation.h"
#include "service/port/text.h"

#include <filesystem>
#include <unordered_set>

namespace altrix::service::port {
namespace {

std::size_t digitRun(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && isDigit(s[j])) ++j;
    return j - i;
}

// A character a DNA entry's count may be written with: anything up to the next entry, the end
// of a link (">" or a quote) or a blank.
bool isCountChar(char c) { return c != ':' && c != ';' && c != '>' && c != '"' && c != '\'' && c != '<' && !isSpace(c); }

// Whether any line of a text is an EFT header that names a hull ("[Rifter, name]"; "[name,
// with a comma]" may start an EFT config fit): the text then holds EFT fits, each read as the
// ship its header names. Each ship name is looked up once.
bool anyHeaderNamesHull(const std::vector<std::string>& lines, const HullNameTest& isHullName) {
    if (!isHullName) return false;
    std::unordered_set<std::string> tried;
    for (const auto& line : lines) {
        const auto trimmed = trim(line);
        if (!looksLikeEft(trimmed)) continue;
        auto shipType = singleSpaced(trimmed.substr(1, trimmed.find(',', 1) - 1));
        if (tried.insert(shipType).second && isHullName(shipType)) return true;
    }
    return false;
}

// Whether a bracketed line names a hull alone ("[Rifter]", "[ Rifter ]").
bool namesHullAlone(std::string_view line, const HullNameTest& isHullName) {
    return isHullName && line.size() >= 3 && line.front() == '[' && line.back() == ']' &&
           isHullName(bracketedName(line));
}

}  // namespace

std::string_view formatName(TextFormat format) {
    switch (format) {
        case TextFormat::XML: return "XML";
        case TextFormat::JSON:
        case TextFormat::JSONArray: return "JSON";
        case TextFormat::EFTConfig: return "EFT Config";
        case TextFormat::EFT:
        case TextFormat::EFTHtmlTexts: return "EFT";
        case TextFormat::DNA:
        case TextFormat::DNAChatLink:
        case TextFormat::DNAAlt:
        case TextFormat::DNAHtmlLinks: return "DNA";
        case TextFormat::DynamicItemLink:
        case TextFormat::MutatedItemBlock: return "FittingItem";
        case TextFormat::MultiBuy: return "MultiBuy";
    }
    return {};
}

bool makesNewFits(TextFormat format) {
    return format != TextFormat::DynamicItemLink && format != TextFormat::MutatedItemBlock &&
           format != TextFormat::MultiBuy;
}

bool hasXmlDeclaration(std::string_view line) {
    static constexpr std::string_view kOpen = "<?xml";
    static constexpr std::string_view kVersion = "version=\"1.0\"";
    for (auto at = line.find(kOpen); at != std::string_view::npos; at = line.find(kOpen, at + 1)) {
        std::size_t i = at + kOpen.size();
        std::size_t j = i;
        while (j < line.size() && isSpace(line[j])) ++j;
        if (j == i || line.substr(j, kVersion.size()) != kVersion) continue;
        const std::size_t runStart = j + kVersion.size();
        const auto angle = line.find_first_of("<>", runStart);
        if (angle != std::string_view::npos && line[angle] == '>' && angle > runStart && line[angle - 1] == '?')
            return true;
    }
    return false;
}

std::size_t matchDnaString(std::string_view s) {
    std::size_t i = digitRun(s, 0);
    if (i == 0) return 0;
    while (i < s.size() && s[i] == ':') {
        const std::size_t a = digitRun(s, i + 1);
        if (a == 0) break;
        const std::size_t semi = i + 1 + a;
        if (semi >= s.size() || s[semi] != ';') break;
        // The count as written, whatever it is ("-3", "0x3", "1e0"): the reader tells it.
        std::size_t b = 0;
        while (semi + 1 + b < s.size() && isCountChar(s[semi + 1 + b])) ++b;
        if (b == 0) break;
        i = semi + 1 + b;
    }
    if (s.substr(i, 2) != "::") return 0;
    return i + 2;
}

std::optional<std::pair<std::string, std::string>> findDnaChatLink(std::string_view line) {
    static constexpr std::string_view kOpen = "<url=fitting:";
    static constexpr std::string_view kClose = "</url>";
    for (auto at = line.find(kOpen); at != std::string_view::npos; at = line.find(kOpen, at + 1)) {
        const std::size_t dnaStart = at + kOpen.size();
        const std::size_t dnaLen = matchDnaString(line.substr(dnaStart));
        if (dnaLen == 0) continue;
        std::size_t i = dnaStart + dnaLen;
        if (i >= line.size() || line[i] != '>') continue;
        ++i;
        const auto nameEnd = line.find_first_of("<>", i);
        if (nameEnd == std::string_view::npos || line.substr(nameEnd, kClose.size()) != kClose)
            continue;
        return std::make_pair(std::string(line.substr(dnaStart, dnaLen)),
                              dna::chatLinkName(line.substr(i, nameEnd - i)));
    }
    return std::nullopt;
}

bool looksLikeJsonArray(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != '[') return false;
    ++i;
    while (i < text.size() && (isSpace(text[i]) || text[i] == '\r' || text[i] == '\n')) ++i;
    return i < text.size() && text[i] == '{';
}

std::optional<std::string> findAltDna(std::string_view line) {
    static constexpr std::string_view kMark = "DNA:";
    for (auto at = line.find(kMark); at != std::string_view::npos; at = line.find(kMark, at + 1)) {
        const std::size_t start = at + kMark.size();
        std::size_t i = start + digitRun(line, start);
        if (i == start) continue;
        while (i < line.size() && line[i] == ':') {
            const std::size_t a = digitRun(line, i + 1);
            if (a == 0) break;
            i += 1 + a;
            if (i < line.size() && line[i] == '*') {
                const std::size_t b = digitRun(line, i + 1);
                if (b > 0) i += 1 + b;
            }
        }
        return std::string(line.substr(start, i - start));
    }
    return std::nullopt;
}

bool looksLikeEftConfig(std::string_view line) {
    return !line.empty() && line[0] == '[' && line.find(']', 1) != std::string_view::npos;
}

bool looksLikeEft(std::string_view line) {
    if (line.empty() || line[0] != '[') return false;
    const auto comma = line.find(',', 1);
    return comma != std::string_view::npos && line.find(']', comma + 1) != std::string_view::npos;
}

std::string eftConfigShipName(std::string_view path) {
    std::string file = std::filesystem::path(std::string(path)).filename().string();
    const auto dot = file.find('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::optional<Detection> detectFormat(std::string_view text, std::string_view path, bool hasActiveFit,
                                      const HullNameTest& isHullName) {
    text = stripByteOrderMark(text);
    Detection d;
    d.lines = splitLines(text);
    const std::string first = firstNonBlankLine(d.lines);
    auto result = [&](TextFormat f) {
        d.format = f;
        return std::optional<Detection>(std::move(d));
    };

    if (!first.empty()) {
        if (hasXmlDeclaration(first)) {
            d.payload = std::string(text);
            return result(TextFormat::XML);
        }
        if (first[0] == '{') {
            d.payload = std::string(text);
            return result(TextFormat::JSON);
        }
        if (first[0] == '[' && looksLikeJsonArray(text)) {
            d.payload = std::string(text);
            return result(TextFormat::JSONArray);
        }
        // The file's name gives the ship only to a text whose headers name none: a header that
        // names no ship among others that do is a fit the EFT reader leaves out, noted.
        if (!path.empty() && looksLikeEftConfig(first)) {
            if (anyHeaderNamesHull(d.lines, isHullName)) return result(TextFormat::EFT);
            d.shipName = eftConfigShipName(path);
            return result(TextFormat::EFTConfig);
        }
        if (looksLikeEft(first)) return result(TextFormat::EFT);
        // Pasted, a text read as EFT from a file is read as EFT too: one with a header that
        // names a hull anywhere; and one that begins with a hull's name alone ("[Rifter]"), a
        // fit of that hull without a name.
        if (path.empty() && looksLikeEftConfig(first) &&
            (namesHullAlone(first, isHullName) || anyHeaderNamesHull(d.lines, isHullName)))
            return result(TextFormat::EFT);
        if (matchDnaString(first) > 0) {
            d.payload = std::string(text);
            return result(TextFormat::DNA);
        }
        if (auto link = findDnaChatLink(first)) {
            d.payload = std::move(link->first);
            d.fitName = std::move(link->second);
            return result(TextFormat::DNAChatLink);
        }
        if (auto html = scanHtml(text); !html.empty()) {
            const bool links = !html.links.empty();
            d.html = std::move(html);
            return result(links ? TextFormat::DNAHtmlLinks : TextFormat::EFTHtmlTexts);
        }
        if (auto alt = findAltDna(first)) {
            d.payload = std::move(*alt);
            return result(TextFormat::DNAAlt);
        }
    }
    if (first.empty()) return std::nullopt;
    if (hasActiveFit) {
        if (auto ids = parseDynamicItemString(text)) {
            d.dynamicIds = *ids;
            return result(TextFormat::DynamicItemLink);
        }
    }
    if (isHullName && isHullName(first)) return result(TextFormat::MultiBuy);
    if (hasActiveFit) return result(TextFormat::MutatedItemBlock);
    return std::nullopt;
}

}  // namespace altrix::service::port
