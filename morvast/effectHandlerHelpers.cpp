/*
 * Does the non-template work for the handled lists: passes removed members to the saved-data
 * session for deletion and logs what a newcomer displaces. The list templates call in here at the
 * moment of removal, so their header needs neither the session nor the logger.
 */
#include "morvast/effectHandlerHelpers.h"

#include "morvast/db/db.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <mutex>

namespace morvast::detail {

namespace {
std::shared_ptr<spdlog::logger> effectHandlerHelpersLog() { return altrix::logging::get("morvast.effectHandlerHelpers"); }
}  // namespace

void markRemovedFromList(std::shared_ptr<db::SavedRecord> record) {
    // Without an open data layer the removal stays in memory only.
    if (!record || !db::isOpen()) return;
    std::lock_guard lock(db::sd_lock());
    db::saveddata_session().markDeleted(std::move(record));
}

void logSlotReplaced(const std::string& slot, const std::string& oldName, const std::string& newName) {
    effectHandlerHelpersLog()->info("Slot {0} occupied with {1}, replacing with {2}", slot, oldName, newName);
}

void logSystemEffectReplaced(const std::string& oldName, const std::string& newName) {
    effectHandlerHelpersLog()->info("System effect occupied with {0}, removing it to make space for {1}", oldName, newName);
}

void logSsoReplaced(const std::string& debugText) {
    effectHandlerHelpersLog()->warn("Removing SSO Character with same hash: {}", debugText);
}

}  // namespace morvast::detail
