#pragma once
// Change stamping: a saved fit's `modified` time moves whenever anything it holds changes
// (modules, projected modules, drones, fighters and their abilities, cargo, implants, boosters
// and their side effects, mutators, the fits that project onto it or boost it), not only when
// its own row changes. The fit's writer compares what it holds in the saved data before and
// after writing and tells the listeners when it differs; the start-up installs the stamping
// listener once, right after the saved-data mapping is set up.

#include <functional>

namespace morvast {

class Fit;

// Called, while a fit is written, when what it holds has changed.
using FitContentListener = std::function<void(Fit&)>;
void addFitContentListener(FitContentListener listener);
void notifyFitContentChanged(Fit& fit);

// Installs the listener that sets a changed fit's `modified` to the current local time.
// Installing it again changes nothing.
void installChangeStamping();

}  // namespace morvast
