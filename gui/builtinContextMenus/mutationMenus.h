#pragma once
// Menu entries that mutate a module or drone stack with a mutaplasmid, revert it to its base
// item, and copy a mutated module as text.

#include <functional>
#include <string>

namespace altrix::gui::mutationMenus {

// Where the copy entry puts its text (the clipboard; replaceable in tests).
extern std::function<bool(const std::string&)> copyText;

// Registers the mutation entry (it follows the variations entry in every menu).
void registerChangeItemMutation();
// Registers the copy entry of mutated modules (it follows the fill entry).
void registerExportMutatedModule();

}  // namespace altrix::gui::mutationMenus
