#pragma once
// The rules of the number input boxes, apart from any window: numbers to texts and back, which
// texts a box accepts as typed, and the range texts of the twin box.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::gui {

// Empty for none; else cleaned to 7 significant digits and written as a whole number when it
// has no fraction, else as the shortest decimal text that reads back the same.
std::string valToStr(std::optional<double> value);
// The text as a number, none when it is not one.
std::optional<double> strToFloat(const std::string& text);

// Empty, or decimal digits with at most one point among them.
bool acceptsNumberText(const std::string& text);
// A number text as above, optionally followed by one "-" and a second such text.
bool acceptsRangeText(const std::string& text);
// The smallest and largest of the numbers ("" when none), nulls left out.
std::string rangeToStr(const std::vector<std::optional<double>>& values);
// One part gives (v, v); two parts give both, either none when empty.
std::pair<std::optional<double>, std::optional<double>> strToRange(const std::string& text);

// Checks a box's text and says why it is refused.
class InputValidator {
public:
    virtual ~InputValidator() = default;
    bool validate(const std::string& value) const { return _validateWithReason(value).first; }
    std::string getReason(const std::string& value) const { return _validateWithReason(value).second; }

protected:
    virtual std::pair<bool, std::string> _validateWithReason(const std::string& value) const = 0;
};

}  // namespace altrix::gui
