/*
 * Builds the texts of the import bar from an ImportOutcome: one headline and the lines under it. A
 * failure decides the headline at once, while its reason becomes the first line of the details.
 * The headline only counts the fits and notes; the details spell them out, fits before notes.
 */
#include "gui/importReportText.h"

namespace altrix::gui {
namespace {

std::string plural(std::size_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Counts the newlines plus one, so "a\nb" gives 2 and a closing newline counts as one more line.
// Empty text gives 0, which keeps the note count out of the headline.
std::size_t countLines(const std::string& text) {
    if (text.empty()) return 0;
    std::size_t lines = 1;
    for (char c : text)
        if (c == '\n') ++lines;
    return lines;
}

}  // namespace

std::string importHeadline(const ImportOutcome& outcome) {
    const bool clipboard = outcome.source == ImportOutcome::Source::Clipboard;
    if (outcome.failure) return clipboard ? "Nothing was imported from the clipboard." : "Nothing was imported.";
    std::string from = clipboard ? std::string("the clipboard") : plural(outcome.files, "file", "files");
    if (clipboard && !outcome.format.empty()) from += " (" + outcome.format + ")";
    std::string headline;
    // Tested before the list of fits: with an empty list the next branch would say that no fit
    // could be made.
    if (outcome.addedToOpenFit)
        headline = "Added what " + from + " holds to the open fit";
    else if (outcome.fits.empty())
        headline = "No fit could be made from " + from;
    else if (outcome.fits.size() == 1)
        headline = "Imported 1 fit from " + from + "; it opens in a tab";
    else if (outcome.fits.size() <= kMaxListedImports)
        headline = "Imported " + plural(outcome.fits.size(), "fit", "fits") + " from " + from +
                   "; they are listed in the Fittings browser";
    else
        headline = "Imported " + plural(outcome.fits.size(), "fit", "fits") + " from " + from + "; the first " +
                   std::to_string(kMaxListedImports) + " by ship and fit name are listed in the Fittings browser";
    const std::size_t notes = countLines(outcome.notes);
    if (notes > 0) headline += ". " + plural(notes, "note", "notes") + " below";
    return headline + ".";
}

std::string notSavedLine(const std::string& fit, const std::string& why) {
    return "Not saved" + (why.empty() ? std::string() : " (" + why + ")") + ": " + fit;
}

std::string importDetails(const ImportOutcome& outcome) {
    std::string out;
    auto line = [&](const std::string& text) {
        if (!out.empty()) out += "\n";
        out += text;
    };
    if (outcome.failure) line(*outcome.failure);
    // With 12 fits and kListedFits at 10, ten lines are written here and the step after the loop
    // adds "... and 2 more fits".
    for (std::size_t i = 0; i < outcome.fits.size() && i < kListedFits; ++i)
        line(outcome.saved ? "Saved: " + outcome.fits[i] : notSavedLine(outcome.fits[i], outcome.notSavedWhy));
    if (outcome.fits.size() > kListedFits)
        line("... and " + plural(outcome.fits.size() - kListedFits, "more fit", "more fits"));
    if (!outcome.notes.empty()) line(outcome.notes);
    return out;
}

}  // namespace altrix::gui
