// Registration of every effect definition: the table lines, run through the fit's handler
// environment, and the handlers written in C++.

#include "morvast/effects/effectTable.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/effects/functions/functions.h"
#include "morvast/effects/functions/functions0699.h"
#include "morvast/effects/functions/functions3959.h"
#include "morvast/effects/functions/functions6591.h"
#include "morvast/saveddata/effectCarrier.h"

#include <mutex>

namespace morvast::effects {

namespace {


}  // namespace

void registerAllEffects() {
    registerTableEffects(EnvRunner([](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                      std::optional<double> range, const EffectOptions& options, const EnvUser& run) {
        FitHandlerEnv env(fit, carrier, context, range, options);
        run(env);
    }));
    functions::attachAll();
    functions::attach0699();
    functions::attach3959();
    functions::attach6591();
}

}  // namespace morvast::effects

namespace morvast {

void registerEffectsOnce() {
    static std::once_flag once;
    std::call_once(once, [] { effects::registerAllEffects(); });
}

}  // namespace morvast
