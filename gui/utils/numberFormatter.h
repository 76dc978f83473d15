#pragma once
// The short figure texts of the interface; the formatter lives with the services, whose text
// exports write figures the same way.

#include "service/numberFormatter.h"

namespace altrix::gui {

using service::formatAmount;
using service::formatMantissa;

}  // namespace altrix::gui
