#pragma once
// The hull of a fit: a ship, or for a structure fit a citadel. Its attribute store is the
// fit's extra-attribute store: the item's attributes with the model's own pseudo-attributes
// (repair rates, drone limits, lock count from skills, the cloak flag) laid over them.

#include "morvast/saveddata/effectCarrier.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast {

namespace gamedata { class Item; }
class Mode;

class Ship : public EffectCarrier {
public:
    // Name and base value of every pseudo-attribute (`cloaked` false is 0).
    static const std::vector<std::pair<std::string_view, double>>& EXTRA_ATTRIBUTES();

    // Validates the item (std::invalid_argument naming it and its category when it is not a
    // ship), computes the mode items and builds the store.
    explicit Ship(std::shared_ptr<const gamedata::Item> item, Fit* owner = nullptr);
    ~Ship() override;

    const std::shared_ptr<const gamedata::Item>& item() const { return item_; }
    const gamedata::Item* gameItem() const override { return item_.get(); }
    const std::string& name() const;
    // A structure (Citadel), not a ship.
    bool isStructure() const { return structure_; }

    Fit* owner() const { return owner_; }
    void setOwner(Fit* owner) { owner_ = owner; }
    Fit* ownerFit() const override { return owner_; }

    // Runs the hull's passive effects of the pass; nothing when projection is forced.
    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);

    // For a hull with modes: a new mode of `item` when it is one of them (no owner), else of
    // the first mode item (with `owner`). None for a hull without modes.
    std::unique_ptr<Mode> validateModeItem(std::shared_ptr<const gamedata::Item> item, Fit* owner = nullptr) const;
    // The mode items, or none.
    const std::optional<std::vector<std::shared_ptr<const gamedata::Item>>>& modeItems() const { return modeItems_; }

    // A new hull of the same item with no owner and an empty store.
    virtual std::unique_ptr<Ship> copy() const;
    std::string repr() const override;

protected:
    struct NoValidation {};
    Ship(std::shared_ptr<const gamedata::Item> item, Fit* owner, NoValidation);
    void build();
    static void validate(const gamedata::Item& item, std::string_view category);

    std::shared_ptr<const gamedata::Item> item_;
    Fit* owner_ = nullptr;
    bool structure_ = false;
    std::optional<std::vector<std::shared_ptr<const gamedata::Item>>> modeItems_;
    EffectsByRunTime effects_;
};

class Citadel : public Ship {
public:
    // Refuses items outside the "Structure" category.
    explicit Citadel(std::shared_ptr<const gamedata::Item> item, Fit* owner = nullptr);
    std::unique_ptr<Ship> copy() const override;
    std::string repr() const override;
};

// A hull for the item: a Ship, else a Citadel; none when the item is neither.
std::unique_ptr<Ship> makeHull(std::shared_ptr<const gamedata::Item> item, Fit* owner = nullptr);
// Whether `makeHull` makes a hull of the item (a ship or a structure), without making one.
bool isHullItem(const gamedata::Item& item);

}  // namespace morvast
