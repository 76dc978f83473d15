/*
 * Turns names into small integer keys and keeps the game-data facts of attribute names behind
 * them, with a separate set of keys for penalty groups. A lookup goes from the thread's own cache
 * to the shared index under a reader lock, and takes the writer lock only for a name found in
 * neither. The getters of game-data facts first run ensureLoaded, which fills the table through
 * loadFrom and setDefinitions. Keys and names stay for good, while the facts behind them can be
 * reset and refilled.
 */
#include "morvast/attributeTable.h"

#include "morvast/db/db.h"
#include "utils/logging.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/spdlog.h>

#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace morvast {

namespace {

// Together with std::equal_to<>, is_transparent lets the maps be searched by string_view without
// building a std::string for each lookup.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Names interned into dense keys. Entries live in fixed chunks that never move, so a key
// can be read without a lock once it has been handed out.
// One instance per entry type (the per-thread caches below are shared by type).
template <class Extra>
class Interner {
public:
    // The low 10 bits of a key pick the slot and the rest pick the chunk: key 2500 is slot 452 of
    // chunk 2. With 512 chunks the limit is 524288 names.
    static constexpr std::uint32_t kChunkBits = 10;
    static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr std::uint32_t kMaxChunks = 512;

    struct Entry {
        std::string name;
        Extra extra;
    };

    ~Interner() {
        for (auto& c : chunks_) delete[] c.load(std::memory_order_relaxed);
    }

    std::uint32_t intern(std::string_view name) {
        // Interned names never change their key, so each thread keeps its own copy of the
        // ones it has met and skips the shared lock on the hot path.
        thread_local std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> local;
        auto hit = local.find(name);
        if (hit != local.end()) return hit->second;
        std::uint32_t key = internShared(name);
        local.emplace(std::string(name), key);
        return key;
    }

    // The reader lock is dropped before the writer lock is taken, so another thread may add the
    // same name in between; internLocked therefore searches again before it gives out a key.
    std::uint32_t internShared(std::string_view name) {
        {
            std::shared_lock lock(mutex_);
            auto it = index_.find(name);
            if (it != index_.end()) return it->second;
        }
        std::unique_lock lock(mutex_);
        return internLocked(name);
    }

    // Caller holds the writer lock.
    std::uint32_t internLocked(std::string_view name) {
        auto it = index_.find(name);
        if (it != index_.end()) return it->second;
        std::uint32_t key = count_;
        std::uint32_t chunk = key >> kChunkBits;
        if (chunk >= kMaxChunks) throw std::length_error("too many interned names");
        Entry* block = chunks_[chunk].load(std::memory_order_relaxed);
        if (!block) {
            block = new Entry[kChunkSize];
            // The release store pairs with the acquire load in entry(), so a thread that sees the
            // pointer also sees the constructed entries.
            chunks_[chunk].store(block, std::memory_order_release);
        }
        block[key & (kChunkSize - 1)].name = std::string(name);
        // Runs after the name is set, because the hook may read it, and before the key is in the
        // index. The writer lock is held here, so a hook must not intern names itself.
        onNew(block[key & (kChunkSize - 1)]);
        index_.emplace(std::string(name), key);
        count_ = key + 1;
        return key;
    }

    // There is no range check: the key must come from this interner, since a chunk is allocated
    // only when its first key is given out.
    Entry& entry(std::uint32_t key) const {
        Entry* block = chunks_[key >> kChunkBits].load(std::memory_order_acquire);
        return block[key & (kChunkSize - 1)];
    }

    // Reads a plain counter, so the caller must hold the mutex, as setDefinitions does.
    std::uint32_t size() const { return count_; }
    std::shared_mutex& mutex() { return mutex_; }
    std::function<void(Entry&)> onNew = [](Entry&) {};

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>> index_;
    std::array<std::atomic<Entry*>, kMaxChunks> chunks_{};
    std::uint32_t count_ = 0;
};

// Neither marker can clash with a real value: identifiers come from an int, and keys stay below
// 524288.
constexpr std::int64_t kNoID = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t kNoCap = std::numeric_limits<std::uint32_t>::max();

// Game-data facts of one interned name. Atomics so that a (re)load never races with a
// reader in the language's sense; loads happen before calculations in practice.
struct AttrFacts {
    std::atomic<std::int64_t> id{kNoID};
    std::atomic<bool> hasDefault{false};
    std::atomic<double> defaultValue{0.0};
    std::atomic<std::uint32_t> cap{kNoCap};
    // Needs no atomic: it is set under the writer lock before the key is handed out, and reloading
    // the definitions leaves it alone.
    bool roundsToCents = false;
};

struct NoFacts {};

}  // namespace

struct AttributeTable::Impl {
    Interner<AttrFacts> names;
    std::unordered_map<int, std::uint32_t> byID;  // under names.mutex()
    std::atomic<bool> loaded{false};
    std::mutex loadMutex;
};

AttributeTable::AttributeTable() : impl_(new Impl) {
    impl_->names.onNew = [](Interner<AttrFacts>::Entry& e) {
        e.extra.roundsToCents = e.name == "cpu" || e.name == "power" || e.name == "cpuOutput" || e.name == "powerOutput";
    };
}

AttributeTable::~AttributeTable() { delete impl_; }

AttributeTable& AttributeTable::instance() {
    static AttributeTable* table = new AttributeTable();  // lives for the whole process
    return *table;
}

AttrKey AttributeTable::intern(std::string_view name) { return AttrKey(impl_->names.intern(name)); }

// The view stays valid because entries do not move and a name is not changed once its key is given
// out.
std::string_view AttributeTable::name(AttrKey key) const { return impl_->names.entry(key.value).name; }

bool AttributeTable::roundsToCents(AttrKey key) const { return impl_->names.entry(key.value).extra.roundsToCents; }

// Lock order: the data layer's opening lock (and the saved-data lock) before the load lock,
// then the game-data session registry. Opening the data layer invalidates the table while
// holding its own lock, so the load lock is never held while asking whether it is open.
void AttributeTable::ensureLoaded() {
    if (impl_->loaded.load(std::memory_order_acquire)) return;
    // With the data layer closed the flag stays false, so callers get no facts for now and a later
    // call tries again.
    if (!db::isOpen()) return;
    std::lock_guard lock(impl_->loadMutex);
    // Another thread may have finished loading while this one waited for the lock.
    if (impl_->loaded.load(std::memory_order_relaxed)) return;
    loadFrom(db::get_gamedata_session().db());
}

std::optional<int> AttributeTable::attributeID(AttrKey key) {
    ensureLoaded();
    auto id = impl_->names.entry(key.value).extra.id.load(std::memory_order_relaxed);
    if (id == kNoID) return std::nullopt;
    return static_cast<int>(id);
}

std::optional<double> AttributeTable::defaultValue(AttrKey key) {
    ensureLoaded();
    const auto& facts = impl_->names.entry(key.value).extra;
    // The flag tells a default of 0.0 apart from no default at all.
    if (!facts.hasDefault.load(std::memory_order_relaxed)) return std::nullopt;
    return facts.defaultValue.load(std::memory_order_relaxed);
}

std::optional<AttrKey> AttributeTable::capKey(AttrKey key) {
    ensureLoaded();
    auto cap = impl_->names.entry(key.value).extra.cap.load(std::memory_order_relaxed);
    if (cap == kNoCap) return std::nullopt;
    return AttrKey(cap);
}

std::optional<AttrKey> AttributeTable::keyForID(int attributeID) {
    // Must come before the reader lock: a load takes the writer lock on the same mutex, and this
    // thread would block itself.
    ensureLoaded();
    std::shared_lock lock(impl_->names.mutex());
    auto it = impl_->byID.find(attributeID);
    if (it == impl_->byID.end()) return std::nullopt;
    return AttrKey(it->second);
}

bool AttributeTable::loaded() const { return impl_->loaded.load(std::memory_order_acquire); }

void AttributeTable::setDefinitions(const std::vector<AttributeDefinition>& definitions) {
    std::unique_lock lock(impl_->names.mutex());
    // Old facts go first, so a name absent from the new definitions ends up with none. The old
    // defaultValue may stay, as it is read only when hasDefault is set.
    for (std::uint32_t k = 0; k < impl_->names.size(); ++k) {
        auto& f = impl_->names.entry(k).extra;
        f.id.store(kNoID, std::memory_order_relaxed);
        f.hasDefault.store(false, std::memory_order_relaxed);
        f.cap.store(kNoCap, std::memory_order_relaxed);
    }
    impl_->byID.clear();
    // Caps are resolved in a second pass because a row may name a cap that comes later: if
    // attribute 10 is capped by 20, key 20 is unknown while row 10 is read. A cap of 0 means none,
    // and one that no definition provides is left unset.
    std::vector<std::pair<std::uint32_t, int>> caps;
    for (const auto& def : definitions) {
        // Uses internLocked because the writer lock is already held; intern could try to take the
        // mutex again.
        std::uint32_t key = impl_->names.internLocked(def.name);
        auto& f = impl_->names.entry(key).extra;
        if (f.id.load(std::memory_order_relaxed) != kNoID) continue;  // first definition of a name wins
        f.id.store(def.id, std::memory_order_relaxed);
        f.hasDefault.store(def.defaultValue.has_value(), std::memory_order_relaxed);
        f.defaultValue.store(def.defaultValue.value_or(0.0), std::memory_order_relaxed);
        impl_->byID.emplace(def.id, key);
        if (def.maxAttributeID && *def.maxAttributeID != 0) caps.emplace_back(key, *def.maxAttributeID);
    }
    for (const auto& [key, capID] : caps) {
        auto it = impl_->byID.find(capID);
        if (it != impl_->byID.end()) impl_->names.entry(key).extra.cap.store(it->second, std::memory_order_relaxed);
    }
    // Stored last with release order: a reader that sees true in ensureLoaded also sees the facts
    // written above, although those use relaxed stores.
    impl_->loaded.store(true, std::memory_order_release);
}

void AttributeTable::loadFrom(SQLite::Database& db) {
    std::vector<AttributeDefinition> defs;
    SQLite::Statement query(db, "SELECT attributeID, attributeName, defaultValue, maxAttributeID "
                                "FROM dgmattribs ORDER BY attributeID");
    while (query.executeStep()) {
        AttributeDefinition def;
        def.id = query.getColumn(0).getInt();
        // A row without a name has nothing to be keyed by. Rows arrive by rising identifier, so
        // among rows sharing a name the lowest identifier wins.
        if (query.getColumn(1).isNull()) continue;
        def.name = query.getColumn(1).getString();
        if (!query.getColumn(2).isNull()) def.defaultValue = query.getColumn(2).getDouble();
        if (!query.getColumn(3).isNull()) def.maxAttributeID = query.getColumn(3).getInt();
        defs.push_back(std::move(def));
    }
    setDefinitions(defs);
    altrix::logging::get("morvast.attributeTable")->debug("Loaded {} attribute definitions", defs.size());
}

void AttributeTable::invalidate() {
    std::lock_guard lock(impl_->loadMutex);
    setDefinitions({});
    // Has to follow setDefinitions, which sets the flag to true even for an empty list; otherwise
    // the next getter would not reload.
    impl_->loaded.store(false, std::memory_order_release);
}

namespace {
Interner<NoFacts>& groups() {
    static auto* g = [] {
        auto* i = new Interner<NoFacts>();
        // Interned before any caller can reach the table, which is what gives "default" key 0.
        i->intern("default");
        return i;
    }();
    return *g;
}
}  // namespace

std::uint32_t penaltyGroupKey(std::string_view name) { return groups().intern(name); }
std::string_view penaltyGroupName(std::uint32_t key) { return groups().entry(key).name; }

}  // namespace morvast
