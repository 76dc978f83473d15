/*
 * Collects changes to an item's attributes and works out the resulting values when they are read.
 * The change methods look up skill level and resistance, fold the amount into the attribute's
 * slot, mark it pending and log an affliction if there is a fit. The next `get` of a pending slot
 * runs `compute` and caches the result, while an unchanged attribute falls through to its base
 * value. `getExtended` replays that computation with extra or ignored modifiers and caches nothing
 * for the attribute asked about. Slots, the key index and the penalty chains refer to each other
 * by position, so they are emptied together.
 */
#include "morvast/modifiedAttributeDict.h"

#include "morvast/utils/float.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace morvast {

// One switch for the whole process. Flipping it marks no slot pending by itself, so results cached
// earlier stay as they are until something else marks them.
std::atomic<bool> ModifiedAttributeDict::overrides_enabled{false};

// ---------------------------------------------------------------- key index

namespace detail {

// Open addressing with linear probing. The key must not be in the table yet: nothing here checks
// for it, and callers run `find` first.
void KeyIndex::insert(std::uint32_t key, int value) {
    // Keeps the table at most half full, so that probing reaches an empty cell. With 16 cells the
    // ninth insert grows it, as (8 + 1) * 2 = 18 > 16.
    if ((count_ + 1) * 2 > keys_.size()) grow();
    std::uint32_t h = hash(key);
    while (keys_[h] != kEmpty) h = (h + 1) & mask_;
    keys_[h] = key;
    vals_[h] = value;
    ++count_;
}

void KeyIndex::clear() {
    if (count_ == 0) return;
    // Only keys are wiped. A value is reachable only through its key, so the old values can stay.
    std::fill(keys_.begin(), keys_.end(), kEmpty);
    count_ = 0;
}

void KeyIndex::grow() {
    // The capacity has to remain a power of two, because `mask_` and `shift_` are derived from it:
    // 16 cells give mask 15 and shift 32 - 4 = 28.
    std::size_t capacity = keys_.empty() ? 16 : keys_.size() * 2;
    std::vector<std::uint32_t> oldKeys(capacity, kEmpty);
    std::vector<int> oldVals(capacity, -1);
    // After the swaps the members hold the fresh, empty table and the locals hold the old content.
    oldKeys.swap(keys_);
    oldVals.swap(vals_);
    mask_ = static_cast<std::uint32_t>(capacity - 1);
    shift_ = 32 - std::countr_zero(static_cast<std::uint32_t>(capacity));
    // Reset because the re-inserts below count each key again. Keys must be hashed anew, as their
    // cells depend on the new mask and shift.
    count_ = 0;
    for (std::size_t i = 0; i < oldKeys.size(); ++i)
        if (oldKeys[i] != kEmpty) insert(oldKeys[i], oldVals[i]);
}

}  // namespace detail

// ---------------------------------------------------------------- base values

BaseValues::BaseValues(const std::vector<std::pair<AttrKey, double>>& values) {
    entries_.reserve(values.size());
    for (const auto& [key, value] : values) {
        // The first value given for a key wins; later duplicates are dropped.
        if (index_.find(key.value) >= 0) continue;
        index_.insert(key.value, static_cast<int>(entries_.size()));
        entries_.emplace_back(key, value);
    }
}

std::shared_ptr<const BaseValues> BaseValues::fromNames(const std::vector<std::pair<std::string_view, double>>& values) {
    std::vector<std::pair<AttrKey, double>> keyed;
    keyed.reserve(values.size());
    for (const auto& [name, value] : values) keyed.emplace_back(attrKey(name), value);
    return std::make_shared<const BaseValues>(keyed);
}

// Matches exactly, case included; other text throws `std::invalid_argument`.
Position parsePosition(std::string_view position) {
    if (position == "pre") return Position::Pre;
    if (position == "post") return Position::Post;
    throw std::invalid_argument("position should be either pre or post");
}

// ---------------------------------------------------------------- shared functions

namespace {

// Resistance attribute found for a pair of item and effect. An empty optional is a stored answer
// too, meaning that the pair has none.
struct ResistanceCache {
    std::mutex mutex;
    std::unordered_map<std::uint64_t, std::optional<int>> entries;
};

ResistanceCache& resistanceCache() {
    // Allocated once and not deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static auto* cache = new ResistanceCache();
    return *cache;
}

std::uint64_t pairKey(int itemID, int effectID) {
    // The item fills the upper 32 bits and the effect the lower: (2, 3) gives 0x0000000200000003.
    // Going through `uint32_t` first stops a negative effect identifier from sign-extending over
    // the item's half.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(itemID)) << 32) |
           static_cast<std::uint32_t>(effectID);
}

// Up to 64 multipliers live on the stack; more spill to the heap.
class Scratch {
public:
    // Pushes must be finished before the first `eraseFirst`. Once values have spilled, `data()`
    // reads the heap, while a push with `size_` back below 64 would write to the inline array.
    void push(double v) {
        if (size_ < kInline) {
            inline_[size_++] = v;
            return;
        }
        // The 65th value moves the 64 inline ones over first, so that `data()` stays one
        // contiguous run.
        if (heap_.empty()) heap_.assign(inline_, inline_ + kInline);
        heap_.push_back(v);
        ++size_;
    }
    double* data() { return heap_.empty() ? inline_ : heap_.data(); }
    std::size_t size() const { return size_; }
    // Removes one value by exact comparison, keeping the order of the rest; no match changes
    // nothing. Exactness suits `compute`, since the logged amount is the same double that was
    // added to the penalty chain.
    void eraseFirst(double v) {
        double* d = data();
        for (std::size_t i = 0; i < size_; ++i)
            if (d[i] == v) {
                std::copy(d + i + 1, d + size_, d + i);
                --size_;
                if (!heap_.empty()) heap_.pop_back();
                return;
            }
    }

private:
    static constexpr std::size_t kInline = 64;
    double inline_[kInline];
    std::vector<double> heap_;
    std::size_t size_ = 0;
};

}  // namespace

// The table's default takes precedence; `fallback` counts only where the table has none.
std::optional<double> getAttrDefault(AttrRef attr, std::optional<double> fallback) {
    auto value = AttributeTable::instance().defaultValue(attr.key);
    return value ? value : fallback;
}

// Asks the effect's own record first, then the cache, then the modifying item's attributes.
// Without a modifying item, or with 0 in the attributes read, there is no resistance attribute.
std::optional<int> getResistanceAttrID(const Afflictor* modifyingItem, const EffectIdentity& effect) {
    if (int own = effect.resistanceID(); own != 0) return own;
    if (!modifyingItem) return std::nullopt;
    auto itemID = modifyingItem->afflictorItemID();
    auto& cache = resistanceCache();
    // The lock is released before the attributes are read. Two threads may therefore both work out
    // the same pair; `emplace` keeps the entry stored first.
    if (itemID) {
        std::lock_guard lock(cache.mutex);
        auto it = cache.entries.find(pairKey(*itemID, effect.effectID()));
        if (it != cache.entries.end()) return it->second;
    }
    ModifiedAttributeDict* attrs = modifyingItem->afflictorItemAttributes();
    auto read = [&](std::string_view name) -> double {
        if (!attrs) return 0.0;
        // The identifier is stored as a floating-point attribute value, so its fraction is cut
        // off. A missing attribute reads as 0, meaning none.
        return std::trunc(attrs->get(name).value_or(0.0));
    };
    double id = 0.0;
    std::string_view prefix = effect.resistancePrefix();
    if (!prefix.empty()) {
        id = read(std::string(prefix) + "ResistanceID");
        if (id == 0.0) id = read(std::string(prefix) + "RemoteResistanceID");
    } else {
        id = read("remoteResistanceID");
    }
    std::optional<int> result;
    if (id != 0.0) result = static_cast<int>(id);
    if (itemID) {
        std::lock_guard lock(cache.mutex);
        cache.entries.emplace(pairKey(*itemID, effect.effectID()), result);
    }
    return result;
}

// Factor by which the fit's ship lets a projected effect through. Each case without a usable
// resistance gives 1.0, including a ship value of 0, so the effect then applies in full.
std::optional<double> getResistance(const CalcFit* fit, const EffectIdentity* effect) {
    if (!effect || !effect->isProjected() || !fit) return 1.0;
    auto resistID = getResistanceAttrID(fit->getModifier(), *effect);
    if (!resistID) return 1.0;
    auto key = AttributeTable::instance().keyForID(*resistID);
    if (!key) return 1.0;
    ModifiedAttributeDict* ship = fit->shipAttributes();
    std::optional<double> value = ship ? ship->get(*key) : std::nullopt;
    if (!value || *value == 0.0) return 1.0;
    return value;
}

// ---------------------------------------------------------------- the store

struct ModifiedAttributeDict::Extended {
    double preAdjust = 0.0;
    double multAdjust = 1.0;
    double postAdjust = 0.0;
    // Extra penalised multipliers and ignored ones, by penalty group key.
    std::vector<std::pair<std::uint32_t, double>> extra;
    // Each entry cancels one equal multiplier of its group, so two equal modules need two entries.
    std::vector<std::pair<std::uint32_t, double>> ignored;
};

// Finds or creates the slot. The reference holds only until another slot is added, as that may
// move the storage; the index keeps positions for this reason.
ModifiedAttributeDict::Slot& ModifiedAttributeDict::slotFor(AttrKey key) {
    int i = index_.find(key.value);
    if (i >= 0) return slots_[static_cast<std::size_t>(i)];
    // The position is taken before the append, so it is that of the slot added next.
    index_.insert(key.value, static_cast<int>(slots_.size()));
    Slot& s = slots_.emplace_back();
    s.key = key;
    return s;
}

void ModifiedAttributeDict::setOriginal(std::shared_ptr<const BaseValues> original) {
    original_ = std::move(original);
    // Cached results may rest on the old base values. Slots already pending will be computed
    // afresh anyway.
    for (Slot& s : slots_)
        if (s.flags & kCached) markPending(s);
}

double ModifiedAttributeDict::skillLevel(const SkillRef& skill) {
    CalcFit* f = fit();
    if (!f) return 0.0;  // no character to ask: counts as an untrained skill
    SkillLookup found = f->getSkill(skill);
    // Remembered so that the next `recordAffliction` credits the skill rather than the fit's
    // current modifier. Each look-up should be followed by the record of that same change.
    pendingModifier_ = found.skill;
    return found.level;
}

double ModifiedAttributeDict::resistanceFactor(const EffectIdentity* effect) const {
    // Only projected effects are resisted; the others need not find the fit.
    if (!effect || !effect->isProjected()) return 1.0;
    auto r = getResistance(fit(), effect);
    return (!r || *r == 0.0) ? 1.0 : *r;
}

// Logs one change for `getAfflictions` and `getExtended`. Without a fit nothing is logged, and
// `getExtended` then has nothing to leave out.
void ModifiedAttributeDict::recordAffliction(AttrKey key, Operator op, std::optional<std::uint32_t> group,
                                             double before, double after, bool used) {
    CalcFit* f = fit();
    if (!f) return;
    CalcFit* origin = f->getOrigin();
    // A change that comes from another fit is filed under that fit, otherwise under this one.
    CalcFit* source = (origin && origin != f) ? origin : f;
    // Taking the pending skill also clears it, so that it is credited for one change only.
    Afflictor* modifier = pendingModifier_ ? std::exchange(pendingModifier_, nullptr) : f->getModifier();
    afflictions_.push_back({key, source, {modifier, op, group, before, after, used}});
}

// Replaces the starting value, so the last pre-assignment stands while increases and multipliers
// still apply on top. The log marks it unused when it equals the base value.
void ModifiedAttributeDict::preAssign(AttrRef attr, double value) {
    Slot& s = slotFor(attr.key);
    s.preAssign = value;
    s.flags |= kPreAssign;
    markPending(s);
    if (!fit()) return;
    auto base = getOriginal(attr.key);
    recordAffliction(attr.key, Operator::PREASSIGN, std::nullopt, value, value, !base || *base != value);
}

// Adds an amount before or after the multipliers. Skill level and resistance both scale it: 10 per
// level at level 4 against a resistance of 0.5 adds 20. A zero amount is still logged, as unused.
void ModifiedAttributeDict::increase(AttrRef attr, double amount, const IncreaseOptions& options) {
    if (options.skill.given()) amount *= skillLevel(options.skill);
    if (options.effect) amount *= resistanceFactor(options.effect);
    // Taken after the skill and resistance look-ups, because the reference must not be held across
    // code that could add slots.
    Slot& s = slotFor(attr.key);
    if (options.position == Position::Pre)
        s.preIncrease += amount;
    else
        s.postIncrease += amount;
    markPending(s);
    recordAffliction(attr.key, options.position == Position::Pre ? Operator::PREINCREASE : Operator::POSTINCREASE,
                     std::nullopt, amount, amount, amount != 0.0);
}

void ModifiedAttributeDict::multiply(AttrRef attr, std::optional<double> multiplier, const MultiplyOptions& options) {
    // No multiplier means no change and no log entry.
    if (!multiplier) return;
    double value = *multiplier;
    if (options.skill.given()) value *= skillLevel(options.skill);
    // The logged "before" amount includes the skill level but not the resistance.
    double before = value;
    if (options.effect) {
        double r = resistanceFactor(options.effect);
        // Resistance scales the distance from 1, not the multiplier itself: 1.5 at 0.4 becomes 0.5
        // * 0.4 + 1 = 1.2. Scaling it directly would give 0.6 and turn a bonus into a reduction.
        if (r != 1.0) value = (value - 1.0) * r + 1.0;
    }
    Slot& s = slotFor(attr.key);
    // Penalised multipliers cannot be merged yet, since the penalty needs the whole group. They
    // are appended to a chain that runs through `penalized_` by index, which survives reallocation
    // and keeps the order of application. Others go straight into the product.
    if (options.stackingPenalties) {
        int at = static_cast<int>(penalized_.size());
        penalized_.push_back({value, options.penaltyGroup.key, -1});
        if (s.penTail >= 0)
            penalized_[static_cast<std::size_t>(s.penTail)].next = at;
        else
            s.penHead = at;
        s.penTail = at;
    } else {
        s.multiplier *= value;
    }
    markPending(s);
    recordAffliction(attr.key, Operator::MULTIPLY,
                     options.stackingPenalties ? std::optional<std::uint32_t>(options.penaltyGroup.key) : std::nullopt,
                     before, value, value != 1.0);
}

// Turns a percentage into a multiplier: 10 per level at level 5 is 50, so 1.5.
void ModifiedAttributeDict::boost(AttrRef attr, std::optional<double> percentage, const MultiplyOptions& options) {
    if (!percentage) return;
    double pct = *percentage;
    if (options.skill.given()) pct *= skillLevel(options.skill);
    MultiplyOptions rest = options;
    // The level is already in `pct`; leaving the skill in would apply it twice.
    rest.skill = {};
    multiply(attr, 1.0 + pct / 100.0, rest);
}

// The forced value replaces the computation in `compute`, though the cap and the rounding still
// apply to it. The last one stands.
void ModifiedAttributeDict::force(AttrRef attr, double value) {
    Slot& s = slotFor(attr.key);
    s.forced = value;
    s.flags |= kForced;
    markPending(s);
    recordAffliction(attr.key, Operator::FORCE, std::nullopt, value, value, true);
}

std::optional<double> OverrideValues::find(AttrKey key) const {
    if (!loaded_.load(std::memory_order_acquire)) {
        // Loaded without holding a lock (the loader takes the saved-data lock); two threads may
        // both load, the first result is kept.
        auto values = load_ ? load_() : nullptr;
        std::lock_guard lock(mutex_);
        // A value that `set` stored while this thread was loading is newer and must not be
        // overwritten.
        if (!values_) values_ = std::move(values);
        loaded_.store(true, std::memory_order_release);
    }
    std::shared_ptr<const BaseValues> values;
    {
        std::lock_guard lock(mutex_);
        // Holding its own reference lets the search below run without the lock, even if `set`
        // replaces the values meanwhile.
        values = values_;
    }
    return values ? values->find(key) : std::nullopt;
}

void OverrideValues::set(std::shared_ptr<const BaseValues> values) {
    std::lock_guard lock(mutex_);
    // Null is stored as an empty set, not as null: a `find` still loading would take null as "not
    // loaded yet" and put its older result in place.
    values_ = values ? std::move(values) : std::make_shared<const BaseValues>();
    loaded_.store(true, std::memory_order_release);
}

// The first source that knows the attribute answers: mutation, user override, base values, table
// default, then `dflt`. With a mutated 120 over a base of 100 the answer is 120.
std::optional<double> ModifiedAttributeDict::getOriginal(AttrRef attr, std::optional<double> dflt) const {
    if (mutators_)
        if (auto v = mutators_->mutatedValue(attr.key)) return v;
    if (overrides_ && overrides_enabled.load(std::memory_order_relaxed))
        if (auto v = overrides_->find(attr.key)) return v;
    if (original_)
        if (auto v = original_->find(attr.key)) return v;
    if (auto v = AttributeTable::instance().defaultValue(attr.key)) return v;
    return dflt;
}

std::optional<double> ModifiedAttributeDict::get(AttrRef attr) {
    int i = index_.find(attr.key.value);
    if (i >= 0) {
        Slot& s = slots_[static_cast<std::size_t>(i)];
        if (s.flags & kPending) {
            double v = compute(attr.key, nullptr);
            // Fetched again by index, since `compute` may read other attributes and the earlier
            // reference is not relied on after it.
            Slot& after = slots_[static_cast<std::size_t>(i)];
            after.cached = v;
            after.flags = static_cast<std::uint16_t>((after.flags & ~kPending) | kCached);
            return v;
        }
        if (s.flags & kCached) return s.cached;
        // Reached only when the slot is neither pending nor cached, so a computed result hides the
        // intermediary value.
        if (s.flags & kIntermediary) return s.intermediary;
    }
    return getOriginal(attr.key);
}

// Order of work: starting value, additions, plain multipliers, penalised groups, late additions,
// then cap and rounding. A base of 100 with 20 added before, a multiplier of 1.5 and 5 added after
// gives (100 + 20) * 1.5 + 5 = 185.
double ModifiedAttributeDict::compute(AttrKey key, const Extended* ext) {
    AttributeTable& table = AttributeTable::instance();
    int index = index_.find(key.value);
    auto slot = [&]() -> Slot* { return index < 0 ? nullptr : &slots_[static_cast<std::size_t>(index)]; };

    // The cap is this store's current value of the capping attribute. An attribute whose cap
    // leads back to itself is read uncapped rather than recursing.
    std::optional<double> cap;
    if (auto capKey = table.capKey(key)) {
        const Slot* capSlot = findSlot(*capKey);
        if (!(capSlot && (capSlot->flags & kComputing))) {
            // The mark makes a cap chain that returns here stop. It is lifted right after the
            // read, so later reads are capped again.
            if (slot()) slot()->flags |= kComputing;
            cap = get(*capKey);
            if (slot()) slot()->flags &= static_cast<std::uint16_t>(~kComputing);
        }
    }
    const bool cents = table.roundsToCents(key);
    auto finish = [&](double v) {
        // The cap is only an upper bound, and rounding comes after it. A tie goes to the even
        // digit, so 0.125 becomes 0.12.
        if (cap && v > *cap) v = *cap;
        if (cents) v = utils::roundHalfEven(v, 2);
        return v;
    };

    const Slot* s = slot();
    if (s && (s->flags & kForced)) return finish(s->forced);

    double value;
    if (s && (s->flags & kIntermediary))
        value = s->intermediary;
    else if (s && (s->flags & kPreAssign))
        value = s->preAssign;
    else
        value = *getOriginal(key, 0.0);  // the table's default is among what it reads

    if (s) value += s->preIncrease;
    if (ext) value += ext->preAdjust;
    if (s) value *= s->multiplier;
    if (ext) value *= ext->multAdjust;

    // Stacking penalties, group by group in order of first use, then extra groups.
    std::uint32_t groups[16];
    // Used from the 17th group on; the first 16 need no allocation.
    std::vector<std::uint32_t> moreGroups;
    std::size_t groupCount = 0;
    auto addGroup = [&](std::uint32_t g) {
        for (std::size_t i = 0; i < groupCount; ++i)
            if ((i < 16 ? groups[i] : moreGroups[i - 16]) == g) return;
        if (groupCount < 16)
            groups[groupCount] = g;
        else
            moreGroups.push_back(g);
        ++groupCount;
    };
    if (s)
        for (int p = s->penHead; p >= 0; p = penalized_[static_cast<std::size_t>(p)].next)
            addGroup(penalized_[static_cast<std::size_t>(p)].group);
    if (ext)
        for (const auto& [g, m] : ext->extra) addGroup(g);
    // Each group is penalised separately on the running value, so multipliers in different groups
    // do not weaken each other.
    for (std::size_t gi = 0; gi < groupCount; ++gi) {
        std::uint32_t g = gi < 16 ? groups[gi] : moreGroups[gi - 16];
        Scratch scratch;
        if (s)
            for (int p = s->penHead; p >= 0; p = penalized_[static_cast<std::size_t>(p)].next)
                if (penalized_[static_cast<std::size_t>(p)].group == g)
                    scratch.push(penalized_[static_cast<std::size_t>(p)].value);
        if (ext) {
            for (const auto& [eg, m] : ext->extra)
                if (eg == g) scratch.push(m);
            // Runs after the pushes: the ignored multipliers are among those gathered from the
            // slot.
            for (const auto& [ig, m] : ext->ignored)
                if (ig == g) scratch.eraseFirst(m);
        }
        value = applyStackingPenalties(value, scratch.data(), scratch.size());
    }

    if (s) value += s->postIncrease;
    if (ext) value += ext->postAdjust;
    return finish(value);
}

// Value as if the given afflictors were absent and the extra multipliers present. Changes are
// undone from the log using the amount after resistance, which is what reached the slot.
std::optional<double> ModifiedAttributeDict::getExtended(AttrRef attr, const StackingGroups* extraMultipliers,
                                                         std::span<Afflictor* const> ignoreAfflictors,
                                                         std::optional<double> dflt) {
    Extended ext;
    bool adjusted = false;
    if (!ignoreAfflictors.empty()) {
        for (const auto& entry : afflictions_) {
            if (entry.key != attr.key) continue;
            const Affliction& a = entry.affliction;
            if (std::find(ignoreAfflictors.begin(), ignoreAfflictors.end(), a.modifier) == ignoreAfflictors.end())
                continue;
            switch (a.op) {
                case Operator::MULTIPLY:
                    // A penalised multiplier has to leave its group before the penalty is worked
                    // out. A plain one is divided out: with 1.2 * 1.5 = 1.8 in the slot, ignoring
                    // the 1.5 gives 1.2 again.
                    if (a.stackingGroup)
                        ext.ignored.emplace_back(*a.stackingGroup, a.amountAfterResistance);
                    else
                        ext.multAdjust /= a.amountAfterResistance;
                    adjusted = true;
                    break;
                case Operator::PREINCREASE:
                    ext.preAdjust -= a.amountAfterResistance;
                    adjusted = true;
                    break;
                case Operator::POSTINCREASE:
                    ext.postAdjust -= a.amountAfterResistance;
                    adjusted = true;
                    break;
                default:
                    break;  // pre-assignments and forced values stay
            }
        }
    }
    bool hasExtra = extraMultipliers && !extraMultipliers->empty();
    // With nothing to correct, the normal cached read gives the same answer.
    if (!hasExtra && !adjusted) {
        auto value = get(attr);
        return value ? value : dflt;
    }
    if (hasExtra) {
        CalcFit* f = fit();
        ModifiedAttributeDict* ship = f ? f->shipAttributes() : nullptr;
        for (const auto& [groupName, entries] : *extraMultipliers) {
            std::uint32_t group = penaltyGroupKey(groupName);
            for (const auto& [m, resistID] : entries) {
                double value = m;
                if (resistID && ship) {
                    if (auto key = AttributeTable::instance().keyForID(*resistID)) {
                        auto r = ship->get(*key);
                        // Same scaling of the distance from 1 as in `multiply`, here with the
                        // resistance of this fit's own ship.
                        if (r && *r != 1.0) value = (value - 1.0) * *r + 1.0;
                    }
                }
                ext.extra.emplace_back(group, value);
            }
        }
    }
    return compute(attr.key, &ext);
}

// Sources appear in the order they first changed the attribute, and changes within a source in the
// order they were applied.
AfflictionsBySource ModifiedAttributeDict::getAfflictions(AttrRef attr) const {
    AfflictionsBySource out;
    for (const auto& entry : afflictions_) {
        if (entry.key != attr.key) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == entry.source; });
        if (it == out.end()) {
            out.emplace_back(entry.source, std::vector<Affliction>{});
            it = std::prev(out.end());
        }
        it->second.push_back(entry.affliction);
    }
    return out;
}

// Distinct attributes in the order of their first logged change.
std::vector<AttrKey> ModifiedAttributeDict::iterAfflictions() const {
    std::vector<AttrKey> out;
    for (const auto& entry : afflictions_)
        if (std::find(out.begin(), out.end(), entry.key) == out.end()) out.push_back(entry.key);
    return out;
}

// Sets the value that `compute` starts from, ahead of a pre-assignment. It marks nothing pending,
// so a result already cached is still what `get` returns.
void ModifiedAttributeDict::assign(AttrRef attr, double value) {
    Slot& s = slotFor(attr.key);
    s.intermediary = value;
    s.flags |= kIntermediary;
}

// Drops the stored results but keeps the collected changes in the slot. Until the slot is marked
// pending again, `get` answers the base value.
void ModifiedAttributeDict::erase(AttrRef attr) {
    if (Slot* s = findSlot(attr.key))
        s->flags &= static_cast<std::uint16_t>(~(kCached | kPending | kIntermediary));
}

// An attribute known only by its table default does not count, although `get` returns a value for
// it.
bool ModifiedAttributeDict::contains(AttrRef attr) const {
    if (original_ && original_->find(attr.key)) return true;
    const Slot* s = findSlot(attr.key);
    return s && (s->flags & (kCached | kPending | kIntermediary));
}

// Base attributes first, in their own order, then changed ones that the base values lack, so no
// key comes twice.
std::vector<AttrKey> ModifiedAttributeDict::keys() const {
    std::vector<AttrKey> out;
    if (original_)
        for (const auto& [key, value] : original_->entries()) out.push_back(key);
    for (const Slot& s : slots_)
        if ((s.flags & (kCached | kPending)) && !(original_ && original_->find(s.key))) out.push_back(s.key);
    return out;
}

std::size_t ModifiedAttributeDict::size() const {
    std::size_t n = original_ ? original_->size() : 0;
    for (const Slot& s : slots_)
        if ((s.flags & (kCached | kPending | kIntermediary)) && !(original_ && original_->find(s.key))) ++n;
    return n;
}

// Removes changes and their log but keeps the base values, mutators and overrides, so the store
// can be filled again for the next calculation.
void ModifiedAttributeDict::clear() {
    slots_.clear();
    index_.clear();
    penalized_.clear();
    afflictions_.clear();
    pendingModifier_ = nullptr;
}

void ModifiedAttributeDict::release() {
    pendingModifier_ = nullptr;
    // Swapped with empty ones: clearing (or assigning `{}`) keeps a vector's capacity.
    decltype(slots_)().swap(slots_);
    // The index must go along with the slots, as it holds positions in them.
    index_ = detail::KeyIndex();
    decltype(penalized_)().swap(penalized_);
    decltype(afflictions_)().swap(afflictions_);
}

// ---------------------------------------------------------------- read mix-ins

double ItemAttrShortcut::getModifiedItemAttr(AttrRef attr, double dflt) const {
    ModifiedAttributeDict* d = itemModifiedAttributes();
    return d ? d->get(attr).value_or(dflt) : dflt;
}

double ItemAttrShortcut::getModifiedItemAttrExtended(AttrRef attr, const StackingGroups* extraMultipliers,
                                                     std::span<Afflictor* const> ignoreAfflictors, double dflt) const {
    ModifiedAttributeDict* d = itemModifiedAttributes();
    return d ? d->getExtended(attr, extraMultipliers, ignoreAfflictors, dflt).value_or(dflt) : dflt;
}

// Ignores changes collected in the store, but a mutation or an enabled user override still counts,
// as in `getOriginal`.
double ItemAttrShortcut::getItemBaseAttrValue(AttrRef attr, double dflt) const {
    ModifiedAttributeDict* d = itemModifiedAttributes();
    return d ? d->getOriginal(attr).value_or(dflt) : dflt;
}

// The charge counterpart of the item reads; without a charge store it answers `dflt`.
double ChargeAttrShortcut::getModifiedChargeAttr(AttrRef attr, double dflt) const {
    ModifiedAttributeDict* d = chargeModifiedAttributes();
    return d ? d->get(attr).value_or(dflt) : dflt;
}

double ChargeAttrShortcut::getModifiedChargeAttrExtended(AttrRef attr, const StackingGroups* extraMultipliers,
                                                         std::span<Afflictor* const> ignoreAfflictors,
                                                         double dflt) const {
    ModifiedAttributeDict* d = chargeModifiedAttributes();
    return d ? d->getExtended(attr, extraMultipliers, ignoreAfflictors, dflt).value_or(dflt) : dflt;
}

double ChargeAttrShortcut::getChargeBaseAttrValue(AttrRef attr, double dflt) const {
    ModifiedAttributeDict* d = chargeModifiedAttributes();
    return d ? d->getOriginal(attr).value_or(dflt) : dflt;
}

}  // namespace morvast
