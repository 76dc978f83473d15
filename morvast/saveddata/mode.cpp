/*
 * Wraps an item of the "Ship Modifiers" group as an effect carrier: construction checks the group,
 * fills the item store and sorts the effects by pass, and each calculation then runs those of the
 * requested pass that are active by default.
 */
#include "morvast/saveddata/mode.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"

#include <spdlog/fmt/fmt.h>

#include <stdexcept>

namespace morvast {

Mode::Mode(std::shared_ptr<const gamedata::Item> item, Fit* owner) : item_(std::move(item)), owner_(owner) {
    auto group = item_ ? item_->group() : nullptr;
    if (!group || group->name != "Ship Modifiers") {
        auto category = item_ ? item_->category() : nullptr;
        throw std::invalid_argument(fmt::format("Passed item \"{}\" (category: ({})) is not a Ship Modifier",
                                                item_ ? item_->name : std::string("None"),
                                                category ? category->name : std::string("None")));
    }
    // The item is non-null from here on, because a null one has no group and has already thrown
    // above.
    buildItemStore(baseValuesOf(item_.get()));
    effects_ = EffectsByRunTime::of(item_.get());
}

void Mode::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool /*forceProjected*/) {
    if (!item_) return;
    for (const gamedata::Effect* effect : effects_[runTime])
        if (effect->activeByDefault()) runEffect(*effect, fit, context::kModule, std::nullopt);
}

bool Mode::fits(const Fit&) const { throw std::logic_error("Mode::fits is not supported"); }

// Shares the item but starts without an owner, whatever owner this mode has.
std::unique_ptr<Mode> Mode::copy() const { return std::make_unique<Mode>(item_); }

std::string Mode::repr() const {
    return fmt::format("Mode(ID={}, name={}) at {}", item_->ID, item_->name, static_cast<const void*>(this));
}

}  // namespace morvast
