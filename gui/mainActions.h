#pragma once
// The handlers of the main window's menu items and shortcuts, by action. An action without a
// handler here has no window in this build yet: its item stays disabled and its keys do nothing.

#include "gui/menuRules.h"

#include <functional>
#include <map>

namespace altrix::gui {

class MainFrame;

// A handler; `index` is the page or entry of the keys that carry one, else 0.
using ActionHandler = std::function<void(int index)>;

std::map<menu::Action, ActionHandler> mainWindowActions(MainFrame& frame);

// Fit > Disable/Enable Fitting Restrictions: asks for a confirmation, then flips the active
// fit's restrictions through its command history.
void toggleIgnoreRestriction(MainFrame& frame);

// Fit > Optimize Fit Price: asks the price service for cheaper replacements of the active fit's
// items (the ship excepted) while every window is disabled, then swaps them in one undoable
// command; when nothing was swapped, a notice tells why. Returns at once; nothing happens
// without an active fit.
void optimizeFitPrice(MainFrame& frame);

// The addresses that Help > Wiki and Help > Forums open.
extern const char* const kWikiUrl;
extern const char* const kForumUrl;

}  // namespace altrix::gui
