/*
 * Filters, sorts and searches lists of shared fit records, handing back a new list each time, so a
 * caller must store the result. offeredFits and withFits sort, while searchFits and withoutFits
 * keep the order they are given.
 */
#include "gui/fitPickerRules.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace altrix::gui {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Records are compared by pointer, so two separate objects with the same fit ID count as
// different.
bool holds(const std::vector<FitLitePtr>& list, const FitLitePtr& fit) {
    return std::find(list.begin(), list.end(), fit) != list.end();
}

}  // namespace

bool fitSorter(const FitLitePtr& a, const FitLitePtr& b) {
    return std::tie(a->shipName, a->name) < std::tie(b->shipName, b->name);
}

std::vector<FitLitePtr> offeredFits(std::vector<FitLitePtr> fits, const std::set<int>& leftOut) {
    std::erase_if(fits, [&leftOut](const FitLitePtr& fit) { return leftOut.contains(fit->ID); });
    std::stable_sort(fits.begin(), fits.end(), fitSorter);
    return fits;
}

std::vector<FitLitePtr> searchFits(const std::vector<FitLitePtr>& fits, std::string_view text) {
    std::vector<std::string> words;
    std::istringstream split{std::string(text)};
    for (std::string word; split >> word;) words.push_back(lower(word));
    // With no words, all_of would be true for every fit, so a blank text has to end here.
    if (words.empty()) return {};
    std::vector<FitLitePtr> found;
    for (const auto& fit : fits) {
        const std::string name = lower(fit->name), ship = lower(fit->shipName), shortName = lower(fit->shipNameShort);
        // Words may match in different fields: "rif tack" finds a fit named "Fast Tackle" on a
        // ship named "Rifter".
        const bool all = std::all_of(words.begin(), words.end(), [&](const std::string& word) {
            return name.find(word) != std::string::npos || ship.find(word) != std::string::npos ||
                   shortName.find(word) != std::string::npos;
        });
        if (all) found.push_back(fit);
    }
    return found;
}

std::vector<FitLitePtr> withFits(std::vector<FitLitePtr> list, const std::vector<FitLitePtr>& added) {
    for (const auto& fit : added)
        if (!holds(list, fit)) list.push_back(fit);
    std::stable_sort(list.begin(), list.end(), fitSorter);
    return list;
}

std::vector<FitLitePtr> withoutFits(std::vector<FitLitePtr> list, const std::vector<FitLitePtr>& removed) {
    std::erase_if(list, [&removed](const FitLitePtr& fit) { return holds(removed, fit); });
    return list;
}

}  // namespace altrix::gui
