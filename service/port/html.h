#pragma once
// Fits in HTML texts: the links of a web page or a forum post to a fit, and fits written as EFT
// texts in "pre" elements. Both pages of all fits the HTML export writes read back this way, fit
// for fit: the minimal page links each fit to the loadout viewer, the full page lists each fit's
// EFT text twice (by group, then by name).
//
// The text is read once from its start to its end, whatever it holds: the work grows with its
// length alone. As a browser reads it: comments and the content of "script", "style", "title"
// and "textarea" elements hold no links and no fits, a tag is closed by the first ">" outside
// its quoted attribute values, and a tag the text ends in is no tag.

#include "service/port/importNotes.h"
#include "service/port/staging.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::service::port {

// A link to a fit: an "a" element whose "href" is "fitting:" and a DNA string (as the game's
// chat copies a fit), or a web address whose query holds "fit=dna:" and a DNA string (as the
// minimal page of all fits writes them).
struct HtmlLink {
    std::string dna;
    // The link's text: tags removed, character references read (numeric ones too), each run of
    // blanks written as such made one (a blank written as a reference, "&nbsp;", is kept, as a
    // browser keeps it), trimmed; may be empty.
    std::string name;
    // False for an anchor without an end tag of its own: its text ends where the next anchor
    // begins (an anchor inside another ends the outer one there, as a browser ends it), or with
    // the text.
    bool closed = true;

    bool operator==(const HtmlLink&) const = default;
};

struct HtmlFits {
    std::vector<HtmlLink> links;  // in document order
    // The texts of the "pre" elements whose first line that is not blank is an EFT header, in
    // document order, their character references read. When the second half of them repeats the
    // first, as the full page of all fits lists them, the first half only.
    std::vector<std::string> eftTexts;
    // The bytes the scan compared, its searches included: the measure of its work, a few times
    // the text's length at most.
    std::size_t bytesRead = 0;

    bool empty() const { return links.empty() && eftTexts.empty(); }
};

HtmlFits scanHtml(std::string_view text);

// The fits of an HTML text: one a link, in order, then those of the EFT texts. A link whose text
// begins with its hull's name and ":" (the minimal page's "Rifter: Fleet tackle") names its fit
// by what follows; a link whose DNA string names no ship is left out, noted. Anchors without an
// end tag of their own are read all the same, noted once. Each fit goes to `sink` as it is made.
void importHtml(const HtmlFits& html, ImportNotes& notes, const FitSink& sink);

}  // namespace altrix::service::port
