#pragma once
// DNA: the compact fit string of the game's chat, "shipID:itemID;count:...::", its chat link
// "<url=fitting:DNA>name</url>", and the older form "DNA:shipID:itemID*count:...".

#include "service/const.h"
#include "service/port/importNotes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::service::port::dna {

using ExportOptions = std::map<PortDnaOptions, bool>;

// Texts longer than this are no DNA string.
inline constexpr std::size_t kMaxDnaBytes = 1024 * 1024;
// A DNA string of more entries than this is not read as a fit (noted), as a fit text of more
// lines is not: no fit has that many.
inline constexpr std::size_t kMaxEntries = 10'000;

// The DNA text of a fit (the chat link with `FORMATTING`): handed to `callback` when one is
// given (and empty returned), else returned.
std::string exportDna(morvast::Fit& fit, const ExportOptions& options,
                      const std::function<void(const std::string&)>& callback = {});

// A new, unsaved fit from a text holding a DNA string. Raises PortError for a text naming no
// ship or structure; none (noted) for one of more than kMaxEntries entries. An entry that cannot
// be used (no number, a count outside what a stack holds, no such item, an item no fit takes) is
// left out and noted; the rest is read. The entries of one drone or one charge make one stack
// (its count held at kMaxCount, noted); each fighter entry is a squadron of its own.
std::shared_ptr<morvast::Fit> importDna(std::string_view text, const std::optional<std::string>& fitName = std::nullopt,
                                        ImportNotes* notes = nullptr);
// The same from the older form, given without its "DNA:".
std::shared_ptr<morvast::Fit> importDnaAlt(std::string_view text, const std::optional<std::string>& fitName = std::nullopt,
                                           ImportNotes* notes = nullptr);

// Builds the fit from the fields of a DNA string: the ship's identifier, then identifiers with
// an optional count behind `amountSeparator`.
std::shared_ptr<morvast::Fit> processImportInfo(const std::vector<std::string>& info,
                                                const std::optional<std::string>& fitName, char amountSeparator,
                                                ImportNotes* notes = nullptr);

// The chat link of a DNA string and a fit name. The name's angle brackets, which would end the
// link, are written as "&lt;" and "&gt;", and its "&" as "&amp;", so that a name holding
// "&lt;" stays that text; `chatLinkName` reads them back, each once.
std::string chatLink(std::string_view dna, std::string_view name);
std::string chatLinkName(std::string_view written);

}  // namespace altrix::service::port::dna
