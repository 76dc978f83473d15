#pragma once
// The per-item store of base and modified attribute values.
//
// Effect handlers record modifications (pre-assign, increase before or after
// multiplication, plain and stacking-penalised multipliers, boosts and forced values); the
// final value of an attribute is computed when it is read and cached until the attribute
// is modified again. Every modification is also kept as an affliction, the record of what
// changed the attribute, for the item information window.
//
// The store is keyed by interned attribute keys (attributeTable.h); every operation also
// takes a name, resolved through the interned table.

#include "morvast/attributeTable.h"
#include "morvast/calc.h"
#include "morvast/const.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvast {

class ModifiedAttributeDict;
class CalcFit;

// An attribute by key or by name; names are interned on conversion.
struct AttrRef {
    AttrKey key;
    AttrRef(AttrKey k) : key(k) {}  // NOLINT: implicit on purpose
    AttrRef(std::string_view name) : key(attrKey(name)) {}  // NOLINT
    AttrRef(const char* name) : key(attrKey(name)) {}  // NOLINT
    AttrRef(const std::string& name) : key(attrKey(name)) {}  // NOLINT
};

// An object that changes attributes: a fit content object or a skill.
class Afflictor {
public:
    virtual ~Afflictor() = default;
    // Identifier of its game item, if it has one (keys the resistance cache).
    virtual std::optional<int> afflictorItemID() const { return std::nullopt; }
    // Its item's store, read for its remote-resistance attributes.
    virtual ModifiedAttributeDict* afflictorItemAttributes() const { return nullptr; }
    // The fit that owns it.
    virtual CalcFit* afflictorOwner() const { return nullptr; }
};

// A skill as the character's look-up accepts it: a name or a type identifier (pass a skill
// item by its identifier). Empty when no skill is given.
struct SkillRef {
    std::variant<std::monostate, std::string_view, int> value;
    SkillRef() = default;
    SkillRef(std::string_view name) : value(name) {}  // NOLINT
    SkillRef(const char* name) : value(std::string_view(name)) {}  // NOLINT
    SkillRef(int typeID) : value(typeID) {}  // NOLINT
    bool given() const { return !std::holds_alternative<std::monostate>(value); }
};

struct SkillLookup {
    Afflictor* skill = nullptr;  // credited with the change
    double level = 0.0;
};

// What the store needs of the fit whose calculation is running.
class CalcFit {
public:
    virtual ~CalcFit() = default;
    // The item whose effects run now.
    virtual Afflictor* getModifier() const = 0;
    // During a projection or command bonus, the fit that applies it; else none.
    virtual CalcFit* getOrigin() const = 0;
    // The item store of the fit's ship (the fit's extra attributes), or none.
    virtual ModifiedAttributeDict* shipAttributes() const = 0;
    // The character's skill and its level; an unknown skill is an error of the look-up.
    virtual SkillLookup getSkill(const SkillRef& skill) = 0;
};

// What the store needs of the game effect whose handler is running.
class EffectIdentity {
public:
    virtual ~EffectIdentity() = default;
    virtual int effectID() const = 0;
    // Whether the effect's type contains "projected".
    virtual bool isProjected() const = 0;
    // The effect record's own resistance attribute, 0 when not set.
    virtual int resistanceID() const = 0;
    // The handler's attribute prefix; empty when it has none.
    virtual std::string_view resistancePrefix() const = 0;
};

// An owner's mutated attribute values (mutated items).
class MutatorSource {
public:
    virtual ~MutatorSource() = default;
    virtual std::optional<double> mutatedValue(AttrKey key) const = 0;
};

namespace detail {
// Open-addressing map from attribute key to a slot index; clearing keeps its capacity.
class KeyIndex {
public:
    int find(std::uint32_t key) const {
        if (keys_.empty()) return -1;
        for (std::uint32_t h = hash(key);; h = (h + 1) & mask_) {
            std::uint32_t k = keys_[h];
            if (k == key) return vals_[h];
            if (k == kEmpty) return -1;
        }
    }
    void insert(std::uint32_t key, int value);
    void clear();

private:
    static constexpr std::uint32_t kEmpty = 0xffffffffu;
    std::uint32_t hash(std::uint32_t key) const { return (key * 2654435769u) >> shift_; }
    void grow();
    std::vector<std::uint32_t> keys_;
    std::vector<int> vals_;
    std::uint32_t mask_ = 0;
    int shift_ = 32;
    std::size_t count_ = 0;
};
}  // namespace detail

// An item's base attribute values (or a user's overrides), in the item's order.
class BaseValues {
public:
    BaseValues() = default;
    // The first of several values for one key wins.
    explicit BaseValues(const std::vector<std::pair<AttrKey, double>>& values);
    static std::shared_ptr<const BaseValues> fromNames(const std::vector<std::pair<std::string_view, double>>& values);

    std::optional<double> find(AttrKey key) const {
        int i = index_.find(key.value);
        if (i < 0) return std::nullopt;
        return entries_[static_cast<std::size_t>(i)].second;
    }
    const std::vector<std::pair<AttrKey, double>>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::pair<AttrKey, double>> entries_;
    detail::KeyIndex index_;
};

// The user's overrides of one item type's base values, shared by every attribute store built on
// an item of that type, so that an override set or deleted later takes part in the next
// calculation. Filled on first need by `load` (once), replaced by `set`.
class OverrideValues {
public:
    explicit OverrideValues(std::function<std::shared_ptr<const BaseValues>()> load) : load_(std::move(load)) {}
    std::optional<double> find(AttrKey key) const;
    void set(std::shared_ptr<const BaseValues> values);

private:
    std::function<std::shared_ptr<const BaseValues>()> load_;
    mutable std::atomic<bool> loaded_{false};
    mutable std::mutex mutex_;
    mutable std::shared_ptr<const BaseValues> values_;
};

// A penalty group by name; "default" unless given.
struct PenaltyGroup {
    std::uint32_t key = 0;
    PenaltyGroup() = default;
    PenaltyGroup(std::string_view name) : key(penaltyGroupKey(name)) {}  // NOLINT
    PenaltyGroup(const char* name) : key(penaltyGroupKey(name)) {}  // NOLINT
    std::string_view name() const { return penaltyGroupName(key); }
};

enum class Position { Pre, Post };
// "pre" or "post"; anything else fails with "position should be either pre or post".
Position parsePosition(std::string_view position);

struct IncreaseOptions {
    Position position = Position::Pre;
    SkillRef skill{};
    const EffectIdentity* effect = nullptr;
};

struct MultiplyOptions {
    bool stackingPenalties = false;
    PenaltyGroup penaltyGroup{};
    SkillRef skill{};
    const EffectIdentity* effect = nullptr;
};

// A recorded modification.
struct Affliction {
    Afflictor* modifier = nullptr;
    Operator op = Operator::PREASSIGN;
    std::optional<std::uint32_t> stackingGroup;  // penalty group key, for penalised multiplications
    double amountBeforeResistance = 0.0;
    double amountAfterResistance = 0.0;
    bool used = false;
};

using AfflictionsBySource = std::vector<std::pair<CalcFit*, std::vector<Affliction>>>;

class ModifiedAttributeDict {
public:
    // While on, the user's overrides replace items' base values (a mutated value still wins).
    static std::atomic<bool> overrides_enabled;

    explicit ModifiedAttributeDict(Afflictor* parent = nullptr, CalcFit* fit = nullptr) : parent_(parent), fit_(fit) {}

    // --- owner set-up
    // The fit whose calculation is current; when not set, the parent's owner.
    CalcFit* fit() const { return fit_ ? fit_ : (parent_ ? parent_->afflictorOwner() : nullptr); }
    void setFit(CalcFit* fit) { fit_ = fit; }
    Afflictor* parent() const { return parent_; }
    void setParent(Afflictor* parent) { parent_ = parent; }
    const std::shared_ptr<const BaseValues>& original() const { return original_; }
    // Replaces the base values; cached final values are recomputed on their next read.
    void setOriginal(std::shared_ptr<const BaseValues> original);
    void setOverrides(std::shared_ptr<const OverrideValues> overrides) { overrides_ = std::move(overrides); }
    void setMutators(const MutatorSource* mutators) { mutators_ = mutators; }

    // --- recording
    void preAssign(AttrRef attr, double value);
    void increase(AttrRef attr, double amount, const IncreaseOptions& options = {});
    void multiply(AttrRef attr, std::optional<double> multiplier, const MultiplyOptions& options = {});
    void boost(AttrRef attr, std::optional<double> percentage, const MultiplyOptions& options = {});
    void force(AttrRef attr, double value);

    // --- reading
    // Final value, else directly assigned value, else base value; none when nothing knows it.
    std::optional<double> get(AttrRef attr);
    std::optional<double> getOriginal(AttrRef attr, std::optional<double> dflt = std::nullopt) const;
    // The value as if `extraMultipliers` were also recorded and the changes of
    // `ignoreAfflictors` were not (their pre-assignments and forces excepted). Not cached.
    std::optional<double> getExtended(AttrRef attr, const StackingGroups* extraMultipliers = nullptr,
                                      std::span<Afflictor* const> ignoreAfflictors = {},
                                      std::optional<double> dflt = 0.0);
    AfflictionsBySource getAfflictions(AttrRef attr) const;
    std::vector<AttrKey> iterAfflictions() const;

    // --- mapping behaviour
    // `table[name] = value`: a directly assigned value, the base of the calculation.
    void assign(AttrRef attr, double value);
    // Drops the cached final value (or marker) and the directly assigned value.
    void erase(AttrRef attr);
    bool contains(AttrRef attr) const;
    // Base names in order, then computed names the base lacks.
    std::vector<AttrKey> keys() const;
    std::size_t size() const;
    // Forgets every recorded modification, cached value and directly assigned value.
    void clear();
    // As `clear`, and gives back the memory the store kept for the next calculation.
    void release();

private:
    enum Flags : std::uint16_t {
        kCached = 1,
        kPending = 2,
        kIntermediary = 4,
        kForced = 8,
        kPreAssign = 16,
        kComputing = 32,
    };
    struct Slot {
        AttrKey key;
        std::uint16_t flags = 0;
        double cached = 0.0;
        double intermediary = 0.0;
        double forced = 0.0;
        double preAssign = 0.0;
        double preIncrease = 0.0;
        double multiplier = 1.0;
        double postIncrease = 0.0;
        int penHead = -1;
        int penTail = -1;
    };
    struct Penalized {
        double value;
        std::uint32_t group;
        int next;
    };
    struct AfflictionEntry {
        AttrKey key;
        CalcFit* source;
        Affliction affliction;
    };
    struct Extended;

    Slot* findSlot(AttrKey key) {
        int i = index_.find(key.value);
        return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)];
    }
    const Slot* findSlot(AttrKey key) const {
        int i = index_.find(key.value);
        return i < 0 ? nullptr : &slots_[static_cast<std::size_t>(i)];
    }
    Slot& slotFor(AttrKey key);
    static void markPending(Slot& s) { s.flags = static_cast<std::uint16_t>((s.flags & ~kCached) | kPending); }
    double skillLevel(const SkillRef& skill);
    double resistanceFactor(const EffectIdentity* effect) const;
    void recordAffliction(AttrKey key, Operator op, std::optional<std::uint32_t> group, double before, double after,
                          bool used);
    double compute(AttrKey key, const Extended* ext);

    Afflictor* parent_ = nullptr;
    CalcFit* fit_ = nullptr;
    std::shared_ptr<const BaseValues> original_;
    std::shared_ptr<const OverrideValues> overrides_;
    const MutatorSource* mutators_ = nullptr;
    Afflictor* pendingModifier_ = nullptr;

    std::vector<Slot> slots_;
    detail::KeyIndex index_;
    std::vector<Penalized> penalized_;
    std::vector<AfflictionEntry> afflictions_;
};

// --- shared functions of the store

// The attribute definition's default value, else `fallback`.
std::optional<double> getAttrDefault(AttrRef attr, std::optional<double> fallback = std::nullopt);
// Identifier of the attribute that resists a projected effect, or none (cached per item and effect).
std::optional<int> getResistanceAttrID(const Afflictor* modifyingItem, const EffectIdentity& effect);
// Resistance factor of the fit's ship against the effect; 1 when it does not resist.
std::optional<double> getResistance(const CalcFit* fit, const EffectIdentity* effect);

// --- read mix-ins of fit content objects (default returned only when the store yields none)

class ItemAttrShortcut {
public:
    virtual ~ItemAttrShortcut() = default;
    virtual ModifiedAttributeDict* itemModifiedAttributes() const = 0;

    double getModifiedItemAttr(AttrRef attr, double dflt = 0.0) const;
    double getModifiedItemAttrExtended(AttrRef attr, const StackingGroups* extraMultipliers = nullptr,
                                       std::span<Afflictor* const> ignoreAfflictors = {}, double dflt = 0.0) const;
    double getItemBaseAttrValue(AttrRef attr, double dflt = 0.0) const;
};

class ChargeAttrShortcut {
public:
    virtual ~ChargeAttrShortcut() = default;
    virtual ModifiedAttributeDict* chargeModifiedAttributes() const = 0;

    double getModifiedChargeAttr(AttrRef attr, double dflt = 0.0) const;
    double getModifiedChargeAttrExtended(AttrRef attr, const StackingGroups* extraMultipliers = nullptr,
                                         std::span<Afflictor* const> ignoreAfflictors = {}, double dflt = 0.0) const;
    double getChargeBaseAttrValue(AttrRef attr, double dflt = 0.0) const;
};

}  // namespace morvast
