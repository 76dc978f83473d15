#pragma once
// The plain records that describe a graph: the quantities its axes can show, its input fields
// and options, and its velocity pickers. They hold only texts and numbers and compare by value,
// so that definitions built again on every request find the same cache entries.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::graphs {

using Unit = std::optional<std::string>;
// A (handle, unit) pair: the key of an axis, an input and the conversion tables.
using HandleUnit = std::pair<std::string, Unit>;
// One condition of an offered field: (X axis, Y axis), each none for any axis.
using Condition = std::pair<std::optional<HandleUnit>, std::optional<HandleUnit>>;

struct YDef {
    YDef(std::string handle, Unit unit, std::string label, std::optional<std::string> selectorLabel = std::nullopt,
         bool hidden = false)
        : handle(std::move(handle)), unit(std::move(unit)), label(std::move(label)),
          storedSelectorLabel(std::move(selectorLabel)), hidden(hidden) {}
    std::string handle;
    Unit unit;
    std::string label;
    std::optional<std::string> storedSelectorLabel;
    bool hidden = false;
    const std::string& selectorLabel() const { return storedSelectorLabel ? *storedSelectorLabel : label; }
    HandleUnit key() const { return {handle, unit}; }
    // `hidden` takes no part.
    bool operator==(const YDef& o) const {
        return handle == o.handle && unit == o.unit && label == o.label && storedSelectorLabel == o.storedSelectorLabel;
    }
};

struct XDef {
    XDef(std::string handle, Unit unit, std::string label, HandleUnit mainInput,
         std::optional<std::string> selectorLabel = std::nullopt, bool hidden = false)
        : handle(std::move(handle)), unit(std::move(unit)), label(std::move(label)), mainInput(std::move(mainInput)),
          storedSelectorLabel(std::move(selectorLabel)), hidden(hidden) {}
    std::string handle;
    Unit unit;
    std::string label;
    HandleUnit mainInput;
    std::optional<std::string> storedSelectorLabel;
    bool hidden = false;
    const std::string& selectorLabel() const { return storedSelectorLabel ? *storedSelectorLabel : label; }
    HandleUnit key() const { return {handle, unit}; }
    bool operator==(const XDef& o) const {
        return handle == o.handle && unit == o.unit && label == o.label && mainInput == o.mainInput &&
               storedSelectorLabel == o.storedSelectorLabel;
    }
};

using Bound = std::optional<double>;
using Range = std::pair<Bound, Bound>;

struct Input {
    std::string handle;
    Unit unit;
    std::string label;
    std::optional<int> iconID;
    std::optional<double> defaultValue;
    Range defaultRange;
    std::optional<std::string> mainTooltip;
    std::optional<std::string> secondaryTooltip;
    std::vector<Condition> conditions;
    HandleUnit key() const { return {handle, unit}; }
    bool operator==(const Input&) const = default;
};

struct InputCheckbox {
    std::string handle;
    std::string label;
    bool defaultValue = false;
    std::vector<Condition> conditions;
    bool operator==(const InputCheckbox&) const = default;
};

struct VectorDef {
    std::string lengthHandle;
    Unit lengthUnit;
    std::string angleHandle;
    Unit angleUnit;
    std::string label;
    bool operator==(const VectorDef&) const = default;
};

// Whether a field with these conditions is offered for the selected axes.
bool conditionsMatch(const std::vector<Condition>& conditions, const HandleUnit& xAxis, const HandleUnit& yAxis);

// A value entered in the control panel: the main input carries a range, every other input a
// number (or none), a checkbox a flag.
struct InputData {
    std::string handle;
    Unit unit;
    Range range;               // the main input
    std::optional<double> value;  // a constant field, a vector part, a checkbox (1 or 0)
};

// Handle -> normalised and limited value of every input, checkbox and vector part other than
// the main input. Flags are 1 and 0.
class MiscParams {
public:
    void set(const std::string& handle, std::optional<double> value);
    bool has(const std::string& handle) const;
    // The value, none when absent or empty.
    std::optional<double> get(const std::string& handle) const;
    double getOr(const std::string& handle, double dflt) const { return get(handle).value_or(dflt); }
    bool flag(const std::string& handle, bool dflt = false) const;

private:
    std::vector<std::pair<std::string, std::optional<double>>> values_;
};

std::size_t hashValue(const YDef& d);
std::size_t hashValue(const XDef& d);
std::size_t hashValue(const Input& d);
std::size_t hashValue(const InputCheckbox& d);

}  // namespace altrix::graphs

template <>
struct std::hash<altrix::graphs::YDef> {
    std::size_t operator()(const altrix::graphs::YDef& d) const noexcept { return altrix::graphs::hashValue(d); }
};
template <>
struct std::hash<altrix::graphs::XDef> {
    std::size_t operator()(const altrix::graphs::XDef& d) const noexcept { return altrix::graphs::hashValue(d); }
};
template <>
struct std::hash<altrix::graphs::Input> {
    std::size_t operator()(const altrix::graphs::Input& d) const noexcept { return altrix::graphs::hashValue(d); }
};
template <>
struct std::hash<altrix::graphs::InputCheckbox> {
    std::size_t operator()(const altrix::graphs::InputCheckbox& d) const noexcept {
        return altrix::graphs::hashValue(d);
    }
};
