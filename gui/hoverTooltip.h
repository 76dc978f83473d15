#pragma once
// When a list or tree changes its tooltip as the pointer moves, without a window: what was
// described last is remembered, and a change of the thing under the pointer first removes the
// shown tooltip, so that the new one comes with the next motion.

#include <optional>

namespace altrix::gui {

enum class TooltipStep { Keep, Remove, Set };

template <class Key>
class HoverTooltip {
public:
    // A tree of things: `under` is the thing under the pointer (none over empty space or a node
    // that describes nothing). Over nothing the tooltip goes and the last thing is forgotten.
    TooltipStep overTree(const std::optional<Key>& under, bool tooltipShown) {
        if (!under) {
            last_.reset();
            return TooltipStep::Remove;
        }
        if (under == last_) return TooltipStep::Keep;
        if (tooltipShown) return TooltipStep::Remove;
        last_ = under;
        return TooltipStep::Set;
    }
    // A list of rows: `under` is the row under the pointer, or none. Set with no row under the
    // pointer means no tooltip.
    TooltipStep overList(const std::optional<Key>& under, bool tooltipShown) {
        if (under == last_) return TooltipStep::Keep;
        if (tooltipShown) return TooltipStep::Remove;
        last_ = under;
        return TooltipStep::Set;
    }
    const std::optional<Key>& last() const { return last_; }

private:
    std::optional<Key> last_;
};

}  // namespace altrix::gui
