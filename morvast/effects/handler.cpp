/*
 * Keeps one process-wide map from effect identifier to definition, filled by registration and read
 * by lookup. Registration locks it exclusively and lookups share the lock, so lookups can run side
 * by side.
 */
#include "morvast/effects/handler.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace morvast::effects {
namespace {

struct Registry {
    std::shared_mutex mutex;
    // Nodes keep their addresses, so the pointers handed out stay valid.
    std::unordered_map<int, std::unique_ptr<const EffectHandlerDef>> byID;
};

Registry& registry() {
    // Built on the first call, so registering from another source file's static initialiser works
    // too.
    static Registry r;
    return r;
}

}  // namespace

std::string_view runTimeName(RunTime runTime) {
    switch (runTime) {
        case RunTime::Early: return "early";
        case RunTime::Late: return "late";
        case RunTime::Normal: break;
    }
    return "normal";
}

void registerEffectHandler(EffectHandlerDef def) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    int id = def.effectID;
    auto [it, inserted] = r.byID.try_emplace(id, nullptr);
    // For a duplicate, try_emplace leaves the first definition in place, so the throw changes
    // nothing in the map.
    if (!inserted) throw std::invalid_argument("Effect" + std::to_string(id) + " is already registered");
    it->second = std::make_unique<const EffectHandlerDef>(std::move(def));
}

const EffectHandlerDef* findEffectHandler(int effectID) {
    auto& r = registry();
    std::shared_lock lock(r.mutex);
    auto it = r.byID.find(effectID);
    // The pointer may outlive the lock because entries are never erased or replaced.
    return it == r.byID.end() ? nullptr : it->second.get();
}

const EffectHandler& doNothingHandler() {
    static const EffectHandler handler = [](Fit&, EffectCarrier&, EffectContext, std::optional<double>,
                                            const EffectOptions&) {};
    return handler;
}

}  // namespace morvast::effects
