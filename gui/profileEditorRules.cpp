/*
 * Turns the text of the editors' boxes into stored numbers and back, and words the refusals of
 * names and resists. The three name rules differ only in their messages and leave the test itself
 * to nameRefusal. takeProfileBoxes and profileBoxTexts are opposites: the first divides the
 * resists by 100 and writes them into the profile, the second multiplies them by 100 for display.
 * Nothing here saves a profile or touches a window.
 */
#include "gui/profileEditorRules.h"

#include "gui/entityNames.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "service/settings.h"

#include <cmath>
#include <cstdio>

namespace altrix::gui {

std::optional<std::string> damagePatternNameRefusal(std::string_view text, const std::vector<std::string>& taken) {
    return nameRefusal(text, taken, "You must supply a name for your Damage Profile!",
                       "Damage Profile name already in use, please choose another.");
}

std::optional<std::string> targetProfileNameRefusal(std::string_view text, const std::vector<std::string>& taken) {
    return nameRefusal(text, taken, "You must supply a name for your Target Profile!",
                       "Target Profile name already in use, please choose another.");
}

std::optional<std::string> implantSetNameRefusal(std::string_view text, const std::vector<std::string>& taken) {
    return nameRefusal(text, taken, "You must supply a name for the Implant Set!",
                       "Implant Set name already in use, please choose another.");
}

int editorInputDelay() {
    // The option comes back as JSON, so its type is checked first: get<int> would throw on null or
    // text, and a stored fraction loses its decimals.
    const auto delay = service::Fit::getInstance().serviceFittingOptions()->get("marketSearchDelay");
    return delay.is_number() ? delay.get<int>() : 250;
}

double shownWholeAmount(double amount) { return std::nearbyint(amount); }

double boxAmount(const std::string& text) { return strToFloat(text).value_or(0.0); }

std::string damageShareText(double amount, double total) {
    char buffer[64];
    // A zero total is caught before the division; an amount of 30 in a total of 120 gives "25.0%".
    std::snprintf(buffer, sizeof buffer, "%.1f%%", total == 0 ? 0.0 : amount * 100 / total);
    return buffer;
}

std::pair<bool, std::string> ResistValidator::_validateWithReason(const std::string& value) const {
    if (value.empty()) return {true, ""};
    const auto number = strToFloat(value);
    if (!number) return {false, "Incorrect formatting (decimals only)"};
    if (*number < 0 || *number > 100) return {false, "Incorrect range (must be 0-100)"};
    return {true, ""};
}

std::optional<std::string> takeProfileBoxes(const std::array<std::string, 4>& resists,
                                            const std::array<std::string, 4>& attributes,
                                            morvast::TargetProfile& profile) {
    const ResistValidator check;
    double* fields[] = {&profile.emAmount, &profile.thermalAmount, &profile.kineticAmount, &profile.explosiveAmount};
    for (std::size_t i = 0; i < resists.size(); ++i) {
        // An empty box passes the check and is then stored as 0, while "25" is stored as 0.25. The
        // attributes below are reached only when all four resists have passed.
        if (!check.validate(resists[i])) return check.getReason(resists[i]);
        *fields[i] = strToFloat(resists[i]).value_or(0.0) / 100;
    }
    profile.setMaxVelocity(strToFloat(attributes[0]));
    profile.setSignatureRadius(strToFloat(attributes[1]));
    profile.setRadius(strToFloat(attributes[2]));
    profile.setHp(strToFloat(attributes[3]));
    return std::nullopt;
}

std::pair<std::array<std::string, 4>, std::array<std::string, 4>> profileBoxTexts(const morvast::TargetProfile& profile) {
    // Infinity becomes no value, which leaves the box empty, and an empty box is what
    // takeProfileBoxes reads as unset.
    auto finiteOrEmpty = [](double value) -> std::optional<double> {
        return std::isinf(value) ? std::nullopt : std::optional<double>(value);
    };
    return {{valToStr(profile.emAmount * 100), valToStr(profile.thermalAmount * 100),
             valToStr(profile.kineticAmount * 100), valToStr(profile.explosiveAmount * 100)},
            {valToStr(profile.maxVelocity()), valToStr(finiteOrEmpty(profile.signatureRadius())),
             valToStr(profile.radius()), valToStr(finiteOrEmpty(profile.hp()))}};
}

}  // namespace altrix::gui
