/*
 * Keeps one program-wide AppInfo behind a mutex and hands out copies of it.
 */
#include "service/appInfo.h"

#include <mutex>

namespace altrix::service {

namespace {
std::mutex infoMutex;
AppInfo current;
}  // namespace

void setAppInfo(AppInfo info) {
    std::lock_guard lock(infoMutex);
    current = std::move(info);
}

AppInfo appInfo() {
    std::lock_guard lock(infoMutex);
    return current;
}

// The result points into `info`, so `info` must outlive it; do not pass a temporary.
const ApiServer* findServer(const AppInfo& info, const std::string& name) {
    for (const auto& server : info.servers)
        if (server.name == name) return &server;
    return nullptr;
}

}  // namespace altrix::service
