/*
 * Computes tab strip geometry with functions that keep no state. fitWidths yields the widths, from
 * which positions, addButtonX and tabsExtent derive the coordinates used for scrolling and
 * dragging; fittedTitle separately shortens the text for a tab. Neighbours share kOverlap pixels,
 * so each tab advances the strip by its width less 14, and the last one reaches 14 further.
 */
#include "gui/tabLayout.h"

#include "gui/utils/helpers.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace altrix::gui::tabs {

int tabContainerWidth(int stripWidth, bool showAddButton) {
    return stripWidth - (showAddButton ? kReservedWithAdd : kReservedWithoutAdd);
}

namespace {

// Mode 0 gives all tabs the smaller of an equal share and the widest need, which is at least 100:
// 4 tabs in 400 have a share of 114. Other modes start from each tab's own need and lower only the
// widest.
std::vector<double> fittedWidths(const std::vector<double>& minWidths, double available, int mode) {
    const std::size_t n = minWidths.size();
    std::vector<double> widths(n, 0);
    if (n == 0) return widths;
    if (mode == 0) {
        double wanted = 100;
        for (double w : minWidths) wanted = std::max(wanted, w);
        double share = available / static_cast<double>(n) + kOverlap;
        std::fill(widths.begin(), widths.end(), std::min(share, wanted));
        return widths;
    }

    // Each tab gives back one overlap, so widths adding up to `room` end exactly at
    // visibleExtent(available).
    const double room = available + kOverlap * static_cast<double>(n);
    // Width -> tabs of that width, in strip order.
    std::map<long, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < n; ++i) groups[static_cast<long>(std::ceil(minWidths[i]))].push_back(i);
    auto groupSum = [&] {
        double sum = 0;
        for (const auto& [w, tabs] : groups) sum += static_cast<double>(w) * static_cast<double>(tabs.size());
        return sum;
    };
    std::vector<std::size_t> clipped;
    double clipWidth = static_cast<double>(groups.rbegin()->first);
    while (!groups.empty()) {
        // Needs of 200, 150 and 80 in a room of 360 take 430. Clipping the first alone would leave
        // it 130, below the next width, so it drops to 150 and the total is still 380. Clipping
        // both gives (360 - 80) / 2 = 140, which is no less than 80, and the loop ends.
        double needed = groupSum() + clipWidth * static_cast<double>(clipped.size());
        if (needed <= room) break;
        auto widest = std::prev(groups.end());
        clipped.insert(clipped.end(), widest->second.begin(), widest->second.end());
        groups.erase(widest);
        double proposed = std::floor((room - groupSum()) / static_cast<double>(clipped.size()));
        if (groups.empty() || proposed >= static_cast<double>(groups.rbegin()->first)) {
            clipWidth = std::max(0.0, proposed);
            break;
        }
        clipWidth = static_cast<double>(groups.rbegin()->first);
    }
    for (const auto& [w, tabs] : groups)
        for (std::size_t i : tabs) widths[i] = static_cast<double>(w);
    if (!clipped.empty()) {
        // Hands out the pixels lost to rounding down, widest tabs first: with a room of 361 the
        // two clipped tabs get 141 and 140.
        double extra = room - groupSum() - clipWidth * static_cast<double>(clipped.size());
        double perTab = std::ceil(extra / static_cast<double>(clipped.size()));
        for (std::size_t i : clipped) {
            double add = std::min(extra, perTab);
            extra -= add;
            widths[i] = clipWidth + add;
        }
    }
    return widths;
}

}  // namespace

std::vector<double> fitWidths(const std::vector<double>& minWidths, double available, int mode,
                              const std::vector<double>& leastWidths) {
    std::vector<double> widths = fittedWidths(minWidths, available, mode);
    for (std::size_t i = 0; i < std::min(widths.size(), leastWidths.size()); ++i)
        widths[i] = std::max(widths[i], std::ceil(leastWidths[i]));
    return widths;
}

// Without tabs addButtonX would still return the overlap of 14, hence the separate 0.
double tabsExtent(const std::vector<double>& widths) { return widths.empty() ? 0 : addButtonX(widths); }

double visibleExtent(double available) { return available + kOverlap; }

double scrollToShow(const std::vector<double>& widths, std::optional<int> index, double offset, double visible) {
    const double furthest = std::max(0.0, tabsExtent(widths) - visible);
    if (index && *index >= 0 && *index < static_cast<int>(widths.size())) {
        const double width = widths[static_cast<std::size_t>(*index)];
        // A neighbour that runs past the strip's end still shows a part to click, where there
        // is room for it.
        const double margin = width + 2 * kScrollMargin <= visible ? kScrollMargin : 0;
        // Five tabs of 100 with 200 visible, asked for index 3 from offset 0: the tab starts at
        // 258, its margins span 218 to 398, and the offset becomes 198.
        const double start = positions(widths)[static_cast<std::size_t>(*index)] - margin;
        const double end = start + width + 2 * margin;
        if (end - offset > visible) offset = end - visible;
        // Checked second, so a tab wider than the visible part shows its left end.
        if (start < offset) offset = start;
    }
    // Also applies without an index, pulling back an offset left too large after tabs were closed.
    return std::clamp(offset, 0.0, furthest);
}

std::vector<double> positions(const std::vector<double>& widths) {
    std::vector<double> xs;
    double x = 0;
    for (double w : widths) {
        xs.push_back(x);
        x += w - kOverlap;
    }
    return xs;
}

double addButtonX(const std::vector<double>& widths) {
    double sum = 0;
    for (double w : widths) sum += w - kOverlap;
    return std::nearbyint(sum) + kOverlap;
}

double dragX(double pointerX, double grabOffset, double tabWidth, double available) {
    // The right limit is applied last: with 300 available, a tab of 100 stops at 214, its right
    // edge at the visible end of 314.
    double x = std::max(pointerX - grabOffset, 0.0);
    return std::min(x, available - tabWidth + kOverlap);
}

// `xs` and `widths` must be equally long and `index` within them. With three tabs of 100 at 0, 86
// and 172, the middle one swaps left below 36 (centre 50 less 14) and right above 136, when its
// right edge passes 222 + 14.
std::optional<int> dragSwapTarget(const std::vector<double>& xs, const std::vector<double>& widths, int index, double x) {
    if (index > 0) {
        double leftCentre = xs[index - 1] + widths[index - 1] / 2;
        if (leftCentre - kOverlap > x) return index - 1;
    }
    if (index + 1 < static_cast<int>(xs.size())) {
        double rightCentre = xs[index + 1] + widths[index + 1] / 2;
        if (rightCentre + kOverlap < x + widths[index]) return index + 1;
    }
    return std::nullopt;
}

std::string fittedTitle(const std::string& base, const std::string& extra, int room,
                        const std::function<int(const std::string&)>& measure) {
    const std::string ellipsis = "\xE2\x80\xA6";
    auto fits = [&](const std::string& text) { return text.empty() || measure(text) <= room; };
    if (fits(base + extra)) return base + extra;
    // The part of the title kept before the ellipsis; at least `least` characters of it.
    auto cut = [&](int width, std::size_t least) -> std::optional<std::string> {
        if (width <= 0) return std::nullopt;
        std::string shown = partialText(base, width, ellipsis, measure);
        // A result without the ellipsis at its end is refused, as it would look like a whole
        // title.
        if (shown.size() < ellipsis.size() || shown.compare(shown.size() - ellipsis.size(), ellipsis.size(), ellipsis) != 0)
            return std::nullopt;
        const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
        std::size_t characters = 0;
        // Counts every byte except UTF-8 continuation bytes, so a two-byte letter counts once.
        for (unsigned char c : kept)
            if ((c & 0xC0) != 0x80) ++characters;
        if (characters < least) return std::nullopt;
        return shown;
    };
    std::string count = extra;
    // For an empty or all-blank `extra` the search gives npos, and the erase leaves `count` empty.
    count.erase(0, count.find_first_not_of(' '));
    if (!count.empty()) {
        // The joined text is measured again, because the widths of two parts need not add up to
        // that of the whole.
        if (auto shown = cut(room - measure(extra), 1); shown && fits(*shown + extra)) return *shown + extra;
        return fits(count) ? count : std::string();
    }
    if (auto shown = cut(room, 2); shown && fits(*shown)) return *shown;
    return std::string();
}

}  // namespace altrix::gui::tabs
