#pragma once
// The game client's XML fittings file: a `fittings` element with one `fitting` per fit, each
// with its description, ship type and one `hardware` element per module, drone stack, fighter
// squadron and cargo entry. Loaded charges travel as cargo; implants and boosters are not part
// of the format.

#include "service/port/importNotes.h"
#include "service/port/staging.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix {
class ProgressHelper;
}

namespace altrix::service::port::xml {

// The document of the fits (names in the game-data language); the progress record is told
// about each fit and may cancel, which gives none (and the callback is not called). With a
// callback the text is handed to it and an empty text returned.
std::optional<std::string> exportXml(const std::vector<std::shared_ptr<morvast::Fit>>& fits,
                                     ProgressHelper* progress = nullptr,
                                     const std::function<void(const std::string&)>& callback = {});
// The same for `count` fits fetched one at a time by `fitAt` (its position, from 0; a null fit
// is left out), each let go once written: the progress record counts a fit as soon as it is
// fetched, so that the count moves from the first fit on however long fetching takes.
std::optional<std::string> exportXml(std::size_t count,
                                     const std::function<std::shared_ptr<morvast::Fit>(std::size_t)>& fitAt,
                                     ProgressHelper* progress = nullptr,
                                     const std::function<void(const std::string&)>& callback = {});

// The new, unsaved fits of a document (empty when the user cancelled). Raises
// MalformedXml for a text that is not well-formed and PortError for a document the reader
// cannot use (no `fittings`, a fitting without `description`). A fitting whose ship is
// unknown and a hardware element that cannot be used (unknown item, a quantity that is no
// usable number, an item no slot takes) are left out and noted, prefixed with the fit's name
// when the document holds several fittings.
//
// A document whose elements nest more than 64 levels deep raises PortError; one with several
// root elements is read from its first fittings element, noted. A fit whose cargo holds a
// charge an unloaded module takes (as the format brings a fit back) is noted: the format carries
// no loaded charges, implants or boosters.
//
// A fitting is read with the limits of a fit text: one with more hardware elements than a fit
// text may have lines is not read, and the cargo of one item makes one stack, held at the
// largest count; each such case adds a note.
std::vector<std::shared_ptr<morvast::Fit>> importXml(std::string_view text, ProgressHelper* progress = nullptr,
                                                     ImportNotes* notes = nullptr);
// The same, each fit handed to `sink` as soon as it is read (fittings whose ship is unknown are
// not handed over); a cancel ends the reading.
void importXml(std::string_view text, ProgressHelper* progress, ImportNotes* notes, const FitSink& sink);

// The description as written: notes over 400 characters cut to 397 and "...", their "&", "<"
// and ">" escaped (so that what the player wrote is not taken for markup), every run of line
// breaks one "<br>".
std::string descriptionText(std::string_view notes);
// The notes read from a description: line-break tags ("<br>", "<BR>", "<br/>") become line
// feeds and "&amp;", "&lt;" and "&gt;" the characters they stand for, once; everything else,
// angle brackets included, stays as written.
std::string notesFromDescription(std::string_view description);

}  // namespace altrix::service::port::xml
