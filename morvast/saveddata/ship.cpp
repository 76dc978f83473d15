/*
 * Builds the hull of a fit from a game item and runs the hull's passive effects. A constructor
 * checks the item's category and then calls `build`, which finds the mode items, fills the
 * attribute store and sorts the effects by pass for `calculateModifiedAttributes`. `makeHull`
 * relies on the constructors throwing `std::invalid_argument` to move from one hull kind to the
 * next.
 */
#include "morvast/saveddata/ship.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mode.h"
#include "utils/logging.h"

#include <spdlog/fmt/fmt.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace morvast {
namespace {

auto shipLog() { return altrix::logging::get("morvast.saveddata.ship"); }

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because `std::tolower` is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::vector<std::pair<AttrKey, double>> extraKeys() {
    std::vector<std::pair<AttrKey, double>> out;
    for (const auto& [name, value] : Ship::EXTRA_ATTRIBUTES()) out.emplace_back(attrKey(name), value);
    return out;
}

}  // namespace

const std::vector<std::pair<std::string_view, double>>& Ship::EXTRA_ATTRIBUTES() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<std::pair<std::string_view, double>> extra{
        {"armorRepair", 0.0},
        {"armorRepairPreSpool", 0.0},
        {"armorRepairFullSpool", 0.0},
        {"hullRepair", 0.0},
        {"shieldRepair", 0.0},
        {"maxActiveDrones", 0.0},
        {"maxTargetsLockedFromSkills", 2.0},
        {"droneControlRange", 20000.0},
        {"cloaked", 0.0},
    };
    return extra;
}

Ship::Ship(std::shared_ptr<const gamedata::Item> item, Fit* owner) : item_(std::move(item)), owner_(owner) {
    // A missing item throws the same exception type as a wrong category, and it must be caught
    // here because `validate` takes a dereferenced item.
    if (!item_) throw std::invalid_argument("Passed item is not under Ship category");
    validate(*item_, "Ship");
    build();
}

// Leaves the item unchecked and the store unbuilt; the derived constructor has to check for null,
// call `validate` and then `build`.
Ship::Ship(std::shared_ptr<const gamedata::Item> item, Fit* owner, NoValidation)
    : item_(std::move(item)), owner_(owner) {}

Ship::~Ship() = default;

void Ship::validate(const gamedata::Item& item, std::string_view category) {
    auto cat = item.category();
    // An item without a category is compared as "None", so it is refused like one of the wrong
    // category.
    std::string categoryName = cat ? cat->name : std::string("None");
    if (categoryName == category) return;
    shipLog()->error("Passed item '{0}' (category: {1}) is not under {2} category", item.name, categoryName, category);
    throw std::invalid_argument(fmt::format("Passed item \"{}\" (category: ({})) is not under {} category",
                                            item.name, categoryName, category));
}

void Ship::build() {
    // Mode items: only tactical destroyers and the Anhinga switch modes.
    auto group = item_->group();
    if ((group && group->name == "Tactical Destroyer") || item_->typeName == "Anhinga") {
        std::vector<std::shared_ptr<const gamedata::Item>> modes;
        if (auto modifiers = db::getGroup("Ship Modifiers")) {
            std::string prefix = lower(item_->name);
            for (const auto& candidate : modifiers->items())
                if (lower(candidate->name).starts_with(prefix)) modes.push_back(candidate);
        }
        // Set even when nothing matched: an empty list means a hull kind with modes but no items
        // for them, while an unset optional means a hull without modes.
        modeItems_ = std::move(modes);
    }
    buildItemStore(baseValuesOf(item_.get(), extraKeys()));
    effects_ = EffectsByRunTime::of(item_.get());
}

const std::string& Ship::name() const { return item_->name; }

void Ship::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    if (forceProjected) return;
    for (const gamedata::Effect* effect : effects_[runTime]) {
        if (!effect->isType("passive") || !effect->activeByDefault()) continue;
        fit.registerModifier(this);
        runEffect(*effect, fit, context::kShip, std::nullopt);
    }
}

// A null item and an item that is not one of this hull's modes both fall through to the first mode
// item.
std::unique_ptr<Mode> Ship::validateModeItem(std::shared_ptr<const gamedata::Item> item, Fit* owner) const {
    if (!modeItems_) return nullptr;
    if (item)
        for (const auto& mode : *modeItems_)
            if (mode->ID == item->ID) return std::make_unique<Mode>(mode);
    // `front` on an empty vector is undefined, so a hull with no mode items gives no mode.
    if (modeItems_->empty()) return nullptr;
    return std::make_unique<Mode>(modeItems_->front(), owner);
}

std::unique_ptr<Ship> Ship::copy() const { return std::make_unique<Ship>(item_); }

std::string Ship::repr() const {
    return fmt::format("Ship(ID={}, name={}) at {}", item_->ID, item_->name, static_cast<const void*>(this));
}

// Goes through the unchecked base constructor because the public one would refuse a structure for
// not being in the "Ship" category.
Citadel::Citadel(std::shared_ptr<const gamedata::Item> item, Fit* owner) : Ship(std::move(item), owner, NoValidation{}) {
    structure_ = true;
    if (!item_) throw std::invalid_argument("Passed item is not under Structure category");
    validate(*item_, "Structure");
    build();
}

std::unique_ptr<Ship> Citadel::copy() const { return std::make_unique<Citadel>(item_); }

std::string Citadel::repr() const {
    return fmt::format("Citadel(ID={}, name={}) at {}", item_->ID, item_->name, static_cast<const void*>(this));
}

bool isHullItem(const gamedata::Item& item) {
    auto category = item.category();
    return category && (category->name == "Ship" || category->name == "Structure");
}

std::unique_ptr<Ship> makeHull(std::shared_ptr<const gamedata::Item> item, Fit* owner) {
    try {
        // The item is copied here and moved in the second attempt; moving it already would hand
        // `Citadel` a null pointer after a refusal. Exceptions of other types pass through to the
        // caller.
        return std::make_unique<Ship>(item, owner);
    } catch (const std::invalid_argument&) {
    }
    try {
        return std::make_unique<Citadel>(std::move(item), owner);
    } catch (const std::invalid_argument&) {
    }
    return nullptr;
}

}  // namespace morvast
