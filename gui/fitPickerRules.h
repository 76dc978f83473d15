#pragma once
// The window-free rules of the fit picker: the offered fits, their order and the search.

#include "service/fit.h"

#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace altrix::gui {

using FitLitePtr = std::shared_ptr<service::FitLiteEntry>;

// The order of every list: ship name, then fit name, as text.
bool fitSorter(const FitLitePtr& a, const FitLitePtr& b);
// The records minus those whose identifier is left out, in that order.
std::vector<FitLitePtr> offeredFits(std::vector<FitLitePtr> fits, const std::set<int>& leftOut);
// The records (in their order) for which every word of the text, in any case, occurs in the fit
// name, the ship name or the short ship name; none of them for a blank text.
std::vector<FitLitePtr> searchFits(const std::vector<FitLitePtr>& fits, std::string_view text);
// `list` with the records of `added` that it does not hold yet, sorted; and without `removed`.
std::vector<FitLitePtr> withFits(std::vector<FitLitePtr> list, const std::vector<FitLitePtr>& added);
std::vector<FitLitePtr> withoutFits(std::vector<FitLitePtr> list, const std::vector<FitLitePtr>& removed);

}  // namespace altrix::gui
