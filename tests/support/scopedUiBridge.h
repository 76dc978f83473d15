#pragma once
// Installs a test's stand-in for the interface for the life of the object and restores the
// silent default afterwards. Header only: it needs the service layer, which only some test
// programs link.

#include "service/uiBridge.h"

#include <memory>

namespace altrix::test {

template <class Bridge>
class ScopedUiBridge {
public:
    ScopedUiBridge() : bridge(std::make_shared<Bridge>()) { service::setUiBridge(bridge); }
    ~ScopedUiBridge() { service::setUiBridge(nullptr); }
    ScopedUiBridge(const ScopedUiBridge&) = delete;
    ScopedUiBridge& operator=(const ScopedUiBridge&) = delete;
    Bridge* operator->() const { return bridge.get(); }

    std::shared_ptr<Bridge> bridge;
};

}  // namespace altrix::test
