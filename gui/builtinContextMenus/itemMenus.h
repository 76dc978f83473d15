#pragma once
// Menu entries on the items of a fit: loading charges, item information, removing, and
// swapping to another variation of the item. Every change goes through the fit commands.

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace morvast::gamedata {
class Item;
}

namespace altrix::gui::itemMenus {

// The fit the entries act on (the main window's active fit; replaceable in tests).
extern std::function<std::optional<int>()> activeFit;
// Whether exactly Alt or exactly Control is held at the click ("similar" mode).
extern std::function<bool()> similarHeld;

// The question of an amount dialog: its title, label and the value it opens with.
struct AmountQuestion {
    std::string title;
    std::string label;
    int initial = 0;
};
// Asks for a whole number in a small modal dialog; the text of its entry, or none when
// cancelled (replaceable in tests without a window).
extern std::function<std::optional<std::string>(const AmountQuestion&)> askAmount;
// An answer read as a number: blanks only give none; every character but digits and points
// is dropped and the whole part kept ("12.7" gives 12).
std::optional<int> readAmount(const std::string& answer);

// Each registers its entries; the registry calls them in menu order between the others.
void registerChargeMenu();
void registerRemoveItem();
void registerAmountMenus();
void registerDroneSplitStack();
void registerVariations();

}  // namespace altrix::gui::itemMenus
