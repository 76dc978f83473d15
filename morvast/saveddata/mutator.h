#pragma once
// Mutated items: a module or drone that a mutaplasmid turned into a resulting item. The host
// keeps its base item, its mutaplasmid and one mutator per mutated attribute; each mutator's
// value is the attribute's base value in the host's item store, always kept within the range
// the mutaplasmid allows around the base item's value.

#include "morvast/modifiedAttributeDict.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace SQLite { class Database; }

namespace morvast {

namespace gamedata {
class Item;
class AttributeInfo;
class DynamicItem;
class DynamicItemAttribute;
class Attribute;
}  // namespace gamedata

class MutatedMixin;

// A stored mutator row (tables "mutators" and "mutatorsDrones").
struct MutatorRow {
    int attrID = 0;
    double value = 0.0;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

class MutatorBase {
public:
    virtual ~MutatorBase() = default;
    MutatorBase(const MutatorBase&) = delete;
    MutatorBase& operator=(const MutatorBase&) = delete;

    // Stored fields (the host's key is the host's).
    int attrID = 0;
    std::optional<std::string> created;
    std::optional<std::string> modified;

    // The mutated base value; every assignment is clamped to the mutaplasmid's range.
    double value() const { return value_; }
    void setValue(double value);

    // Null when the attribute was not found at load (the mutator is then invalid).
    const std::shared_ptr<const gamedata::AttributeInfo>& attribute() const { return attribute_; }
    const gamedata::DynamicItemAttribute* dynamicAttribute() const { return dynamicAttribute_; }
    const gamedata::Attribute* baseAttribute() const { return baseAttribute_.get(); }
    MutatedMixin* item() const { return host_; }
    bool isInvalid() const { return !attribute_ || !built_; }

    double minMod() const;
    double maxMod() const;
    double baseValue() const;
    double minValue() const { return minMod() * baseValue(); }
    double maxValue() const { return maxMod() * baseValue(); }
    bool highIsGood() const;
    AttrKey key() const { return key_; }

protected:
    MutatorBase() = default;

private:
    friend class MutatedMixin;
    // Finds the mutaplasmid entry and the base attribute; false (and nothing kept) when either
    // is missing.
    bool build();
    double clamp(double value) const;

    MutatedMixin* host_ = nullptr;
    std::shared_ptr<const gamedata::AttributeInfo> attribute_;
    const gamedata::DynamicItemAttribute* dynamicAttribute_ = nullptr;
    std::shared_ptr<const gamedata::Attribute> baseAttribute_;
    AttrKey key_{};
    double value_ = 0.0;
    bool built_ = false;
};

class MutatorModule final : public MutatorBase {};
class MutatorDrone final : public MutatorBase {};

// What a module or drone adds for mutation. Its mutators feed the host's item store as base
// values (it is the store's mutator source).
class MutatedMixin : public MutatorSource {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;
    using MutaplasmidPtr = std::shared_ptr<const gamedata::DynamicItem>;
    using Mutators = std::map<int, std::unique_ptr<MutatorBase>>;

    ~MutatedMixin() override;

    std::optional<int> baseItemID;
    std::optional<int> mutaplasmidID;

    bool isMutated() const { return baseItemID.value_or(0) != 0 && mutaplasmidID.value_or(0) != 0; }
    const ItemPtr& baseItem() const { return baseItem_; }
    const MutaplasmidPtr& mutaplasmid() const { return mutaplasmid_; }
    // Attribute identifier -> mutator.
    const Mutators& mutators() const { return mutators_; }
    MutatorBase* mutator(int attrID) const;
    // The mutaplasmid's short name and the base item's name, or the host item's name.
    std::string fullName() const;
    // The host's item is a mutated result type but the host is not mutated, or the host is
    // mutated but its mutaplasmid is missing.
    bool isInvalidMutation() const;

    // A new mutator on this host of that attribute (replacing any earlier one), clamped; none
    // when the attribute is not in the mutaplasmid or the base item.
    MutatorBase* addMutator(std::shared_ptr<const gamedata::AttributeInfo> attribute, double value);
    // A stored mutator brought back: invalid when the attribute no longer exists (logged),
    // dropped when the mutaplasmid or the base item lacks it, else its value is clamped again.
    void restoreMutator(int attrID, double value, std::optional<std::string> created = std::nullopt,
                        std::optional<std::string> modified = std::nullopt);
    // Copies every mutator's value onto `target` (clamped there).
    void applyMutatorsTo(MutatedMixin& target) const;
    // The valid mutators' attributes and values, in attribute identifier order.
    std::vector<std::pair<std::shared_ptr<const gamedata::AttributeInfo>, double>> mutatorValues() const;

    std::optional<double> mutatedValue(AttrKey key) const override;

protected:
    // The host's game item (the merged form when mutated).
    virtual const gamedata::Item* mutationHostItem() const = 0;
    // A new mutator of the host's kind.
    virtual std::unique_ptr<MutatorBase> newMutator() const = 0;
    // Called after a mutator value changes, so the host's store sees it.
    virtual void mutatorsChanged() {}

    // Set-up on creation: records the identifiers; with a base item, returns the merged form of
    // `item` (the item to use), else `item` unchanged.
    ItemPtr setUpMutation(ItemPtr item, ItemPtr baseItem, MutaplasmidPtr mutaplasmid);
    // Restoring on load: with `baseItemID` set, returns the merged form of `itemID` and looks up
    // the records; none (logged) when the base item does not exist. Without a base item,
    // returns `item`.
    std::optional<ItemPtr> restoreMutation(int itemID, ItemPtr item);
    // Completes the mutator set for the mutaplasmid (part of the host's build).
    void loadMutators();
    // Takes every mutator off the host (their stored rows go with the next write).
    void dropMutators();
    // Writes and deletes the host's mutator rows (table "mutators" or "mutatorsDrones").
    void flushMutators(SQLite::Database& db, const char* table, const char* hostColumn, int hostID);
    void deleteMutators(SQLite::Database& db, const char* table, const char* hostColumn, int hostID);

private:
    friend class MutatorBase;
    void detach(int attrID);
    std::unique_ptr<MutatorBase> makeMutator(int attrID, std::shared_ptr<const gamedata::AttributeInfo> attribute);

    ItemPtr baseItem_;
    MutaplasmidPtr mutaplasmid_;
    Mutators mutators_;
    std::vector<int> detached_;  // attribute identifiers whose stored rows go with the next write
};

}  // namespace morvast
