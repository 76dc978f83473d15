/*
 * Gives objects that run effects their item and charge attribute stores, and lets those stores
 * question an effect record. A derived class builds its stores from baseValuesOf, is handed the
 * current fit through setCalcFit and then runs handlers through runEffect; what these change in
 * the stores lasts until clear(). Either store can be absent, so the code tests the pointer before
 * it uses one.
 */
#include "morvast/saveddata/effectCarrier.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/override.h"

#include <mutex>

namespace morvast {

int GameEffectIdentity::effectID() const { return effect_->ID; }

bool GameEffectIdentity::isProjected() const { return effect_->isProjected(); }

int GameEffectIdentity::resistanceID() const { return effect_->resistanceID; }

std::string_view GameEffectIdentity::resistancePrefix() const {
    const effects::EffectHandlerDef* def = effect_->definition();
    if (def && def->prefix) return *def->prefix;
    return {};
}

bool contextHas(effects::EffectContext context, std::string_view word) {
    for (auto w : context)
        if (w == word) return true;
    return false;
}

std::shared_ptr<const BaseValues> baseValuesOf(const gamedata::Item* item,
                                               const std::vector<std::pair<AttrKey, double>>& extra) {
    std::vector<std::pair<AttrKey, double>> values;
    // Extra values first: the first of several values for one key wins.
    values.insert(values.end(), extra.begin(), extra.end());
    // Without an item the result holds just the extra values; it is never a null pointer.
    if (item) {
        const auto& attributes = item->attributes();
        values.reserve(values.size() + attributes.size());
        for (const auto& [name, attribute] : attributes) values.emplace_back(attrKey(name), attribute->value);
    }
    return std::make_shared<const BaseValues>(values);
}

// The lists hold raw pointers to the item's effects, so the item has to outlive them. The run
// time's number is the list index and there are three lists, so a further run time needs a larger
// array.
EffectsByRunTime EffectsByRunTime::of(const gamedata::Item* item) {
    EffectsByRunTime out;
    if (!item) return out;
    for (const auto& effect : item->effects())
        out.lists[static_cast<std::size_t>(effect->runTime())].push_back(effect.get());
    return out;
}

std::optional<double> EffectCarrier::itemBaseValue(AttrKey attr) const {
    const gamedata::Item* item = gameItem();
    return item ? item->getAttribute(attrName(attr)) : std::nullopt;
}

void EffectCarrier::clear() {
    if (itemStore_) itemStore_->clear();
    if (chargeStore_) chargeStore_->clear();
}

std::optional<int> EffectCarrier::afflictorItemID() const {
    const gamedata::Item* item = gameItem();
    return item ? std::optional<int>(item->ID) : std::nullopt;
}

CalcFit* EffectCarrier::afflictorOwner() const { return ownerFit(); }

void EffectCarrier::setCalcFit(CalcFit* fit) {
    if (itemStore_) itemStore_->setFit(fit);
    if (chargeStore_) chargeStore_->setFit(fit);
}

std::weak_ptr<EffectCarrier> EffectCarrier::handle() const {
    // The deleter does nothing, so this pointer never destroys the carrier. It is made on the
    // first request and shared by later ones until retireHandles() resets it.
    if (!handle_) handle_ = std::shared_ptr<EffectCarrier>(const_cast<EffectCarrier*>(this), [](EffectCarrier*) {});
    return handle_;
}

void EffectCarrier::runEffect(const gamedata::Effect& effect, Fit& fit, effects::EffectContext context,
                              std::optional<double> projectionRange) {
    const effects::EffectHandler& handler = effect.handler();
    handler(fit, *this, context, projectionRange, effects::EffectOptions{&effect});
}

void EffectCarrier::buildItemStore(std::shared_ptr<const BaseValues> base) {
    itemStore_ = std::make_unique<ModifiedAttributeDict>(this);
    itemStore_->setOriginal(std::move(base));
    // Overrides are looked up by item ID, so gameItem() must already answer with the new item when
    // the store is built.
    if (const auto* item = gameItem()) itemStore_->setOverrides(overrideValuesFor(item->ID));
}

void EffectCarrier::buildChargeStore(std::shared_ptr<const BaseValues> base) {
    chargeStore_ = std::make_unique<ModifiedAttributeDict>(this);
    chargeStore_->setOriginal(std::move(base));
    if (const auto* charge = chargeItem()) chargeStore_->setOverrides(overrideValuesFor(charge->ID));
}

}  // namespace morvast
