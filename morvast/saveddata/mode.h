#pragma once
// A tactical mode of a hull that can switch between modes; its effects change the fit while
// it is selected.

#include "morvast/saveddata/effectCarrier.h"

#include <memory>
#include <string>

namespace morvast {

namespace gamedata { class Item; }

class Mode : public EffectCarrier {
public:
    // Refuses items outside the group "Ship Modifiers" (std::invalid_argument).
    explicit Mode(std::shared_ptr<const gamedata::Item> item, Fit* owner = nullptr);

    const std::shared_ptr<const gamedata::Item>& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    // Every effect of the pass, whatever its type; the projection flag is not consulted.
    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    // Not supported (std::logic_error).
    bool fits(const Fit& fit) const;

    std::unique_ptr<Mode> copy() const;
    std::string repr() const override;

private:
    std::shared_ptr<const gamedata::Item> item_;
    Fit* owner_ = nullptr;
    EffectsByRunTime effects_;
};

}  // namespace morvast
