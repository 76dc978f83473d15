#pragma once
// Handled lists: the item collections of a fit (modules, drones, fighters, cargo, implants,
// boosters, projected items) with the filtered operations through which one effect changes
// an attribute of every member a filter accepts, and the rules on what may stay in a list.
//
// The lists are templates over their member type; members are held by shared pointer.
// What each list needs of its members:
//   all lists:           bool isInvalid() const
//   filtered operations: members derive from HandledItem (and HandledCharge for charge
//                        operations); a member with `isEmpty()` true is passed over
//   modules:             isEmpty(), slot() -> FittingSlot, position()/setPosition(optional<int>),
//                        static buildEmpty(FittingSlot) -> shared_ptr<M>
//   projected modules:   setProjected(bool), hasProjectedEffect(), isExclusiveSystemEffect(),
//                        itemName(), describe() -> ModuleInfo
//   drones, cargo:       itemID()
//   projected drones:    setProjected(bool), hasProjectedEffect()
//   implants, boosters:  slot(), itemName(), setItemID(int), describe() -> ImplantInfo/BoosterInfo
//   sso characters:      client(), repr()
// Members that derive from db::SavedRecord are marked for deletion in the saved-data session
// when a list removes them, so the data layer persists the removal.

#include "morvast/const.h"
#include "morvast/modifiedAttributeDict.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace morvast {

namespace db { class SavedRecord; }
class DamagePattern;

// Thrown by a filter (or an accessor it uses) that meets something absent, such as the item
// of an empty slot; the filtered operations pass over that member.
struct AbsentValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Forwards item-store operations to the member's item store (none: nothing happens).
class HandledItem {
public:
    virtual ~HandledItem() = default;
    virtual ModifiedAttributeDict* itemModifiedAttributes() const = 0;

    void preAssignItemAttr(AttrRef attr, double value) {
        if (auto* d = itemModifiedAttributes()) d->preAssign(attr, value);
    }
    void increaseItemAttr(AttrRef attr, double amount, const IncreaseOptions& options = {}) {
        if (auto* d = itemModifiedAttributes()) d->increase(attr, amount, options);
    }
    void multiplyItemAttr(AttrRef attr, std::optional<double> multiplier, const MultiplyOptions& options = {}) {
        if (auto* d = itemModifiedAttributes()) d->multiply(attr, multiplier, options);
    }
    void boostItemAttr(AttrRef attr, std::optional<double> percentage, const MultiplyOptions& options = {}) {
        if (auto* d = itemModifiedAttributes()) d->boost(attr, percentage, options);
    }
    void forceItemAttr(AttrRef attr, double value) {
        if (auto* d = itemModifiedAttributes()) d->force(attr, value);
    }
};

// Forwards charge-store operations to the member's charge store (none: nothing happens).
class HandledCharge {
public:
    virtual ~HandledCharge() = default;
    virtual ModifiedAttributeDict* chargeModifiedAttributes() const = 0;

    void preAssignChargeAttr(AttrRef attr, double value) {
        if (auto* d = chargeModifiedAttributes()) d->preAssign(attr, value);
    }
    void increaseChargeAttr(AttrRef attr, double amount, const IncreaseOptions& options = {}) {
        if (auto* d = chargeModifiedAttributes()) d->increase(attr, amount, options);
    }
    void multiplyChargeAttr(AttrRef attr, std::optional<double> multiplier, const MultiplyOptions& options = {}) {
        if (auto* d = chargeModifiedAttributes()) d->multiply(attr, multiplier, options);
    }
    void boostChargeAttr(AttrRef attr, std::optional<double> percentage, const MultiplyOptions& options = {}) {
        if (auto* d = chargeModifiedAttributes()) d->boost(attr, percentage, options);
    }
    void forceChargeAttr(AttrRef attr, double value) {
        if (auto* d = chargeModifiedAttributes()) d->force(attr, value);
    }
};

// ---------------------------------------------------------------- description records
// What a list hands back when it displaces a member, so that the change can be undone.
// Members build them (`describe()`); the fit commands rebuild items from them.

// What a resistance-shifting hardener adapts to instead of the fit's damage pattern: nothing
// (`disable`: it keeps its own resonances) or `pattern`, the very pattern object chosen.
struct RahPatternOverride {
    bool disable = false;
    std::shared_ptr<const DamagePattern> pattern;
    // The same choice: both without adapting, or both following one pattern object or patterns
    // of the same four amounts.
    friend bool operator==(const RahPatternOverride& a, const RahPatternOverride& b);
};

struct ModuleInfo {
    int itemID = 0;
    std::optional<int> baseItemID;
    std::optional<int> mutaplasmidID;
    std::map<int, double> mutations;  // attribute identifier -> mutated value
    std::optional<int> chargeID;
    std::optional<FittingModuleState> state;
    std::optional<SpoolType> spoolType;
    std::optional<double> spoolAmount;
    std::optional<RahPatternOverride> rahPatternOverride;

    // ---- record equality (the fit commands refuse a replacement by an equal record)
    friend bool operator==(const ModuleInfo&, const ModuleInfo&) = default;
    // ---- end record equality

    template <class Module>
    static std::optional<ModuleInfo> fromModule(const Module* module) {
        if (!module) return std::nullopt;
        return module->describe();
    }
};

struct ImplantInfo {
    int itemID = 0;
    std::optional<bool> state;  // the active flag; none: a rebuilt implant keeps its default

    template <class Implant>
    static std::optional<ImplantInfo> fromImplant(const Implant* implant) {
        if (!implant) return std::nullopt;
        return implant->describe();
    }
};

struct BoosterInfo {
    int itemID = 0;
    bool state = true;
    std::map<int, bool> sideEffects;  // side-effect identifier -> active

    template <class Booster>
    static std::optional<BoosterInfo> fromBooster(const Booster* booster) {
        if (!booster) return std::nullopt;
        return booster->describe();
    }
};

namespace detail {
// Marks a removed member for deletion in the saved-data session (when the data layer is open).
void markRemovedFromList(std::shared_ptr<db::SavedRecord> record);
void logSlotReplaced(const std::string& slot, const std::string& oldName, const std::string& newName);
void logSystemEffectReplaced(const std::string& oldName, const std::string& newName);
void logSsoReplaced(const std::string& debugText);
}  // namespace detail

// ---------------------------------------------------------------- the base list

template <class M>
class HandledList {
public:
    using Ptr = std::shared_ptr<M>;
    using const_iterator = typename std::vector<Ptr>::const_iterator;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const Ptr& operator[](std::size_t i) const { return items_[i]; }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    bool contains(const M* m) const { return indexOf(m).has_value(); }
    std::optional<std::size_t> indexOf(const M* m) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == m) return i;
        return std::nullopt;
    }
    // The member's index as the saved data stores a place in a list; none when not held.
    std::optional<int> positionOf(const M* m) const {
        const auto index = indexOf(m);
        return index ? std::optional<int>(static_cast<int>(*index)) : std::nullopt;
    }

    // A plain append or insert, without any list rule.
    void append(Ptr m) { items_.push_back(std::move(m)); }
    void insert(std::size_t index, Ptr m) {
        if (index > items_.size()) index = items_.size();
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(m));
    }

    // Removes the member, marking it so the data layer persists its removal. False when it
    // is not in the list.
    bool remove(const Ptr& m) {
        auto i = indexOf(m.get());
        if (!i) return false;
        markRemoved(m);
        leave(*m);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*i));
        return true;
    }

    // --- filtered operations: for every member the filter accepts, the member operation.
    template <class F>
    void filteredItemPreAssign(F&& filter, AttrRef attr, double value) {
        forAccepted(filter, [&](M& m) { m.preAssignItemAttr(attr, value); });
    }
    template <class F>
    void filteredItemIncrease(F&& filter, AttrRef attr, double amount, const IncreaseOptions& options = {}) {
        forAccepted(filter, [&](M& m) { m.increaseItemAttr(attr, amount, options); });
    }
    template <class F>
    void filteredItemMultiply(F&& filter, AttrRef attr, std::optional<double> multiplier,
                              const MultiplyOptions& options = {}) {
        forAccepted(filter, [&](M& m) { m.multiplyItemAttr(attr, multiplier, options); });
    }
    template <class F>
    void filteredItemBoost(F&& filter, AttrRef attr, std::optional<double> percentage,
                           const MultiplyOptions& options = {}) {
        forAccepted(filter, [&](M& m) { m.boostItemAttr(attr, percentage, options); });
    }
    template <class F>
    void filteredItemForce(F&& filter, AttrRef attr, double value) {
        forAccepted(filter, [&](M& m) { m.forceItemAttr(attr, value); });
    }
    template <class F>
    void filteredChargePreAssign(F&& filter, AttrRef attr, double value) {
        if constexpr (std::is_base_of_v<HandledCharge, M>)
            forAccepted(filter, [&](M& m) { m.preAssignChargeAttr(attr, value); });
    }
    template <class F>
    void filteredChargeIncrease(F&& filter, AttrRef attr, double amount, const IncreaseOptions& options = {}) {
        if constexpr (std::is_base_of_v<HandledCharge, M>)
            forAccepted(filter, [&](M& m) { m.increaseChargeAttr(attr, amount, options); });
    }
    template <class F>
    void filteredChargeMultiply(F&& filter, AttrRef attr, std::optional<double> multiplier,
                                const MultiplyOptions& options = {}) {
        if constexpr (std::is_base_of_v<HandledCharge, M>)
            forAccepted(filter, [&](M& m) { m.multiplyChargeAttr(attr, multiplier, options); });
    }
    template <class F>
    void filteredChargeBoost(F&& filter, AttrRef attr, std::optional<double> percentage,
                             const MultiplyOptions& options = {}) {
        if constexpr (std::is_base_of_v<HandledCharge, M>)
            forAccepted(filter, [&](M& m) { m.boostChargeAttr(attr, percentage, options); });
    }
    template <class F>
    void filteredChargeForce(F&& filter, AttrRef attr, double value) {
        if constexpr (std::is_base_of_v<HandledCharge, M>)
            forAccepted(filter, [&](M& m) { m.forceChargeAttr(attr, value); });
    }

protected:
    static void markRemoved(const Ptr& m) {
        if constexpr (std::is_base_of_v<db::SavedRecord, M>) detail::markRemovedFromList(m);
    }
    // Adds a newcomer that may not stay: it is marked removed at once and never kept.
    static void refuse(const Ptr& m) { markRemoved(m); }
    // A member leaves the list: what still refers to it by handle (a pending command bonus)
    // lets go of it.
    static void leave(const M& m) {
        if constexpr (requires { m.retireHandles(); }) m.retireHandles();
    }

    template <class F, class Op>
    void forAccepted(F& filter, Op&& op) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            M* m = items_[i].get();
            if (!m) continue;
            if constexpr (requires { m->isEmpty(); })
                if (m->isEmpty()) continue;
            try {
                if (filter(static_cast<const M&>(*m))) op(*m);
            } catch (const AbsentValueError&) {
                // Something the filter reads is absent on this member: pass over it.
            }
        }
    }

    std::vector<Ptr> items_;
};

// ---------------------------------------------------------------- modules

template <class M>
class HandledModuleList : public HandledList<M> {
    using Base = HandledList<M>;
    using Base::items_;

public:
    using Ptr = typename Base::Ptr;

    // Takes the lowest empty placeholder of the module's slot, else goes at the end.
    void append(Ptr module) {
        if (!module->isEmpty()) {
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (!(items_[i]->isEmpty() && items_[i]->slot() == module->slot())) continue;
                place(i, module);
                if (module->isInvalid()) {
                    place(i, emptyAt(module->slot()));
                    module->setPosition(std::nullopt);
                }
                return;
            }
        }
        appendIgnoreEmpty(std::move(module));
    }

    void appendIgnoreEmpty(Ptr module) {
        module->setPosition(static_cast<int>(items_.size()));
        items_.push_back(module);
        if (module->isInvalid()) remove(module);
    }

    void replace(std::size_t index, Ptr module) {
        if (index >= items_.size()) return;
        Ptr old = items_[index];
        place(index, module);
        if (module->isInvalid()) {
            place(index, old);
            module->setPosition(std::nullopt);
        }
    }

    // Replaces the `rackPosition`-th member of the module's slot kind (from 0); appends when
    // the rack is shorter.
    void replaceRackPosition(std::size_t rackPosition, Ptr module) {
        std::optional<std::size_t> target;
        std::size_t seen = 0;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (items_[i]->slot() != module->slot()) continue;
            if (seen++ == rackPosition) {
                target = i;
                break;
            }
        }
        if (!target) {
            appendIgnoreEmpty(std::move(module));
            return;
        }
        Ptr old = items_[*target];
        if (module->isEmpty()) {
            if (!old->isEmpty()) place(*target, emptyAt(old->slot()));
            return;
        }
        place(*target, module);
        if (module->isInvalid()) {
            place(*target, old->isEmpty() ? emptyAt(old->slot()) : old);
            module->setPosition(std::nullopt);
        }
    }

    void insert(std::size_t index, Ptr module) {
        if (index > items_.size()) index = items_.size();
        for (std::size_t i = index; i < items_.size(); ++i) items_[i]->setPosition(static_cast<int>(i + 1));
        module->setPosition(static_cast<int>(index));
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), module);
        if (module->isInvalid()) remove(module);
    }

    bool remove(const Ptr& module) {
        auto index = this->indexOf(module.get());
        if (!index) return false;
        Base::remove(module);
        for (std::size_t i = *index; i < items_.size(); ++i) items_[i]->setPosition(static_cast<int>(i));
        module->setPosition(std::nullopt);
        return true;
    }

    // Turns the member at `index` into an empty placeholder of its slot.
    void free(std::size_t index) {
        if (index >= items_.size() || items_[index]->isEmpty()) return;
        place(index, emptyAt(items_[index]->slot()));
    }

    // Puts the same members in another order: the member at index i becomes the one now at
    // `order[i]`. `order` names every index once.
    void reorder(const std::vector<std::size_t>& order) {
        std::vector<Ptr> arranged;
        arranged.reserve(order.size());
        for (std::size_t from : order) arranged.push_back(items_.at(from));
        items_ = std::move(arranged);
        for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setPosition(static_cast<int>(i));
    }

private:
    static Ptr emptyAt(FittingSlot slot) { return M::buildEmpty(slot); }
    // Puts `module` at `index`; the member it displaces leaves with no position.
    void place(std::size_t index, const Ptr& module) {
        if (items_[index] && items_[index] != module) {
            items_[index]->setPosition(std::nullopt);
            Base::leave(*items_[index]);
        }
        module->setPosition(static_cast<int>(index));
        items_[index] = module;
    }
};

// ---------------------------------------------------------------- drones, fighters, cargo

template <class M>
class HandledDroneCargoList : public HandledList<M> {
    using Base = HandledList<M>;

protected:
    using Base::items_;

public:
    using Ptr = typename Base::Ptr;

    // Every member whose item has that identifier, in list order.
    std::vector<Ptr> find(int itemID) const {
        std::vector<Ptr> out;
        for (const auto& m : items_)
            if (m && m->itemID() == itemID) out.push_back(m);
        return out;
    }
    Ptr findFirst(int itemID) const {
        for (const auto& m : items_)
            if (m && m->itemID() == itemID) return m;
        return nullptr;
    }

    void append(Ptr m) {
        if (m->isInvalid()) return Base::refuse(m);
        items_.push_back(std::move(m));
    }
    void insert(std::size_t index, Ptr m) {
        if (m->isInvalid()) return Base::refuse(m);
        Base::insert(index, std::move(m));
    }
};

// Projected drones and fighters: only what has a projected effect stays.
template <class M>
class HandledProjectedDroneList : public HandledDroneCargoList<M> {
    using Base = HandledDroneCargoList<M>;

public:
    using Ptr = typename Base::Ptr;

    void append(Ptr m) { insert(this->size(), std::move(m)); }
    void insert(std::size_t index, Ptr m) {
        m->setProjected(true);
        if (m->isInvalid() || !m->hasProjectedEffect()) {
            HandledList<M>::refuse(m);
            m->setProjected(false);
            return;
        }
        HandledList<M>::insert(index, std::move(m));
    }
};

// ---------------------------------------------------------------- implants and boosters

// One member per slot. `Info` is the description record of a displaced member.
template <class M, class Info>
class HandledSlotList : public HandledList<M> {
    using Base = HandledList<M>;
    using Base::items_;

public:
    using Ptr = typename Base::Ptr;

    // A newcomer never displaces a member: an invalid one, or one whose slot is taken, is
    // not kept. Call makeRoom first to replace.
    void append(Ptr m) { insert(items_.size(), std::move(m)); }
    void insert(std::size_t index, Ptr m) {
        if (m->isInvalid() || slotTaken(*m)) return Base::refuse(m);
        Base::insert(index, std::move(m));
    }

    // Removes the member in the newcomer's slot: its index and description record.
    std::pair<std::optional<std::size_t>, std::optional<Info>> makeRoom(const M& newcomer) {
        for (std::size_t i = 0; i < items_.size(); ++i) {
            Ptr old = items_[i];
            if (!(old->slot() == newcomer.slot())) continue;
            detail::logSlotReplaced(slotText(old->slot()), old->itemName(), newcomer.itemName());
            std::optional<Info> info = old->describe();
            old->setItemID(0);
            Base::remove(old);
            return {i, std::move(info)};
        }
        return {std::nullopt, std::nullopt};
    }

private:
    bool slotTaken(const M& m) const {
        for (const auto& other : items_)
            if (other->slot() == m.slot()) return true;
        return false;
    }
    template <class S>
    static std::string slotText(const S& slot) {
        if constexpr (requires { slot.has_value(); })
            return slot ? std::to_string(*slot) : std::string("None");
        else
            return std::to_string(slot);
    }
};

template <class M>
using HandledImplantList = HandledSlotList<M, ImplantInfo>;
template <class M>
using HandledBoosterList = HandledSlotList<M, BoosterInfo>;

// ---------------------------------------------------------------- projected modules

template <class M>
class HandledProjectedModList : public HandledList<M> {
    using Base = HandledList<M>;
    using Base::items_;

public:
    using Ptr = typename Base::Ptr;

    void append(Ptr m) { insert(items_.size(), std::move(m)); }
    // Keeps only modules that project an effect or are exclusive system effects; a refused
    // module keeps its projected flag.
    void insert(std::size_t index, Ptr m) {
        if (m->isInvalid()) return Base::refuse(m);
        m->setProjected(true);
        if (!(m->hasProjectedEffect() || m->isExclusiveSystemEffect())) return Base::refuse(m);
        Base::insert(index, std::move(m));
    }

    Ptr currentSystemEffect() const {
        for (const auto& m : items_)
            if (m->isExclusiveSystemEffect()) return m;
        return nullptr;
    }

    // Only one exclusive system effect may be projected: removes the current one when the
    // newcomer is one.
    std::pair<std::optional<std::size_t>, std::optional<ModuleInfo>> makeRoom(const M& newcomer) {
        if (!newcomer.isExclusiveSystemEffect()) return {std::nullopt, std::nullopt};
        Ptr old = currentSystemEffect();
        if (!old) return {std::nullopt, std::nullopt};
        detail::logSystemEffectReplaced(old->itemName(), newcomer.itemName());
        auto index = this->indexOf(old.get());
        std::optional<ModuleInfo> info = ModuleInfo::fromModule(old.get());
        Base::remove(old);
        return {index, std::move(info)};
    }
};

// ---------------------------------------------------------------- sign-on characters

// A plain list in which a character replaces any other of the same installation.
template <class C>
class HandledSsoCharacterList {
public:
    using Ptr = std::shared_ptr<C>;
    std::size_t size() const { return items_.size(); }
    const Ptr& operator[](std::size_t i) const { return items_[i]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    void append(Ptr character) {
        std::erase_if(items_, [&](const Ptr& other) {
            if (other->client() != character->client()) return false;
            detail::logSsoReplaced(other->repr());
            return true;
        });
        items_.push_back(std::move(character));
    }

private:
    std::vector<Ptr> items_;
};

}  // namespace morvast
