#pragma once
// Format detection: which fit format a pasted or opened text is in, and what its reader is
// given. Only the text is looked at here; the readers are run by the port service.

#include "service/port/html.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace altrix::service::port {

enum class TextFormat {
    XML,
    JSON,
    JSONArray,    // payload: the whole text, a list of fitting documents
    EFTConfig,
    EFT,
    DNA,          // payload: the whole text
    DNAChatLink,  // payload: the DNA string; fitName: the link's text
    DNAAlt,       // payload: the run after "DNA:"
    DNAHtmlLinks,  // html: the fits of an HTML text with links to fits (and maybe EFT texts)
    EFTHtmlTexts,  // html: the fits of an HTML text of EFT texts in "pre" elements, no links
    DynamicItemLink,
    MutatedItemBlock,
    MultiBuy,  // a MultiBuy list: no fit, read by no reader
};

struct Detection {
    TextFormat format = TextFormat::EFT;
    std::vector<std::string> lines;  // EFT, EFT config, mutated-item block: every line
    std::string payload;
    std::string fitName;
    std::string shipName;                              // EFT config: from the file name
    HtmlFits html;                                     // an HTML text's links and EFT texts
    std::pair<std::int64_t, std::int64_t> dynamicIds{};  // type and item identifier of a link
};

// The format name as the import reports it ("XML", "JSON", "EFT Config", "EFT", "DNA",
// "FittingItem", "MultiBuy").
std::string_view formatName(TextFormat format);
bool makesNewFits(TextFormat format);

// Whether a name is that of a ship or structure type (the EFT header's first part).
using HullNameTest = std::function<bool(std::string_view)>;

// The tests in their fixed order; `path` is the file the text came from (empty for pasted
// text); the last tests (dynamic-item links, mutated-item blocks) apply only with a fit open.
// A leading byte-order mark is passed over. A file that begins with a bracketed line holds EFT
// texts when any of its lines is an EFT header naming a hull (`isHullName`), wherever it came
// from, and is an EFT config file when its headers name no hull at all. Pasted, such a text is
// EFT as well, and so is one whose first line is a hull's name alone in brackets. A
// mutated-item block is recognised here by form; whether it names a base item is up to the
// caller. A text of no other format whose first line is a hull's name alone (`isHullName`) is a
// MultiBuy list, as the fit's MultiBuy copy writes it. None when no format is recognised.
std::optional<Detection> detectFormat(std::string_view text, std::string_view path, bool hasActiveFit,
                                      const HullNameTest& isHullName = {});

// The single tests, on the first non-blank line.
bool hasXmlDeclaration(std::string_view line);
// Length of the DNA string at the start of `text` (digits, groups of ":d;d", "::"), or 0. A
// count may be written in any other way ("-3", "0x3", "1e0"): the reader leaves such an entry
// out, noted, not the whole text.
std::size_t matchDnaString(std::string_view text);
// The DNA string and the fit name (its escaped angle brackets read back) of a chat link.
std::optional<std::pair<std::string, std::string>> findDnaChatLink(std::string_view line);
// Whether a text is a JSON array of objects: "[" then, after blanks, "{".
bool looksLikeJsonArray(std::string_view text);
std::optional<std::string> findAltDna(std::string_view line);
bool looksLikeEft(std::string_view line);
bool looksLikeEftConfig(std::string_view line);
// The ship name of an EFT config file: the file name up to its first ".".
std::string eftConfigShipName(std::string_view path);

}  // namespace altrix::service::port
