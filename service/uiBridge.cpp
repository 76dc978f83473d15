/*
 * Holds the process-wide interface bridge behind a mutex, handing out a fallback that drops events
 * and calls while none is installed.
 */
#include "service/uiBridge.h"

#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace altrix::service {
namespace {

class SilentBridge final : public UiBridge {
public:
    // postFitChanged and postSsoEvent of the base class end up here too, so those events are
    // dropped and logged alike.
    void postEvent(const std::string& name, const std::vector<int>& fitIDs) override {
        logging::get("service.uiBridge")->debug("No interface: event {} for {} fit(s) dropped", name, fitIDs.size());
    }
    void callAfter(std::function<void()>) override {
        logging::get("service.uiBridge")->debug("No interface: deferred call dropped");
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    std::map<std::string, LanguageInfo> availableTranslations(const std::string&) override { return {}; }
};

std::mutex bridgeMutex;
std::shared_ptr<UiBridge> installed;

}  // namespace

void setUiBridge(std::shared_ptr<UiBridge> bridge) {
    std::lock_guard lock(bridgeMutex);
    installed = std::move(bridge);
}

std::shared_ptr<UiBridge> uiBridge() {
    static const auto silent = std::make_shared<SilentBridge>();
    std::lock_guard lock(bridgeMutex);
    // The caller gets its own shared pointer, so a bridge replaced meanwhile lives until that
    // caller lets go.
    return installed ? installed : silent;
}

}  // namespace altrix::service
