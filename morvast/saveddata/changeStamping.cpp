#include "morvast/saveddata/changeStamping.h"

#include "morvast/db/db.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"

#include <mutex>
#include <vector>

namespace morvast {
namespace {

// Used under sd_lock(): listeners are added at start-up and called from the fit's writer.
std::vector<FitContentListener>& listeners() {
    static std::vector<FitContentListener> all;
    return all;
}

}  // namespace

void addFitContentListener(FitContentListener listener) {
    std::lock_guard lock(db::sd_lock());
    listeners().push_back(std::move(listener));
}

void notifyFitContentChanged(Fit& fit) {
    std::lock_guard lock(db::sd_lock());
    for (const auto& listener : listeners()) listener(fit);
}

void installChangeStamping() {
    static std::once_flag once;
    std::call_once(once, [] { addFitContentListener([](Fit& fit) { fit.modified = db::timestampNow(); }); });
}

}  // namespace morvast
