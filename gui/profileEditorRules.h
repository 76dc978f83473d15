#pragma once
// The window-free rules of the damage-pattern, target-profile and implant-set editors: the names their
// dialogs refuse, the share labels, how a box's text becomes a stored value, and the resist
// check.

#include "gui/utils/numberInput.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class TargetProfile;
}

namespace altrix::gui {

std::optional<std::string> damagePatternNameRefusal(std::string_view text, const std::vector<std::string>& taken);
std::optional<std::string> targetProfileNameRefusal(std::string_view text, const std::vector<std::string>& taken);
std::optional<std::string> implantSetNameRefusal(std::string_view text, const std::vector<std::string>& taken);

// The milliseconds the editors and searches wait after a keystroke (the fitting option
// `marketSearchDelay`, 250 unless changed).
int editorInputDelay();

// A damage amount as its box shows it when a pattern is loaded: the nearest whole number,
// halves to the even neighbour.
double shownWholeAmount(double amount);
// The number in a damage box; 0 when empty or not a number.
double boxAmount(const std::string& text);
// The share label of an amount: "%.1f%%" of amount * 100 / total, "0.0%" when the total is 0.
std::string damageShareText(double amount, double total);

// A resist box: empty is valid; otherwise a number from 0 to 100.
class ResistValidator : public InputValidator {
protected:
    std::pair<bool, std::string> _validateWithReason(const std::string& value) const override;
};

// Takes the eight boxes of the target-profile editor into the profile (not stored): resists
// in percent, in order, stopping at the first the resist check refuses (its reason returned);
// then speed, signature radius, radius and hit points, each unset when its box is empty or not
// a number. None when every box passed.
std::optional<std::string> takeProfileBoxes(const std::array<std::string, 4>& resists,
                                            const std::array<std::string, 4>& attributes,
                                            morvast::TargetProfile& profile);
// The eight box texts of a profile: resists times 100, the attributes as read (an infinite
// signature radius or hit points left empty).
std::pair<std::array<std::string, 4>, std::array<std::string, 4>> profileBoxTexts(const morvast::TargetProfile& profile);

}  // namespace altrix::gui
