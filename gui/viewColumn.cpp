/*
 * Parses column specs and keeps the registry that turns them into columns. build parses the spec,
 * which looks up the registered class for its declared parameters, then calls that class's factory
 * with the view and the parsed values. Columns read those values back through columnBool and
 * columnText, which convert between the two value types.
 */
#include "gui/viewColumn.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace altrix::gui {

namespace {

// Empty pieces are kept, since a piece's position decides which parameter it fills: "power,,,True"
// gives four parts, and an empty text gives one empty part.
std::vector<std::string> splitAll(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto pos = text.find(sep, start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

bool textToBool(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return !(text == "false" || text == "0");
}

}  // namespace

ColumnSpec parseColumnSpec(const std::string& spec, const std::vector<ColumnParamDecl>& declared) {
    auto colon = spec.find(':');
    // Without a colon there is no mapping at all, while "name:" yields a mapping filled with the
    // defaults.
    if (colon == std::string::npos) return {spec, std::nullopt};
    ColumnSpec result{spec.substr(0, colon), ColumnParams{}};
    auto texts = splitAll(spec.substr(colon + 1), ',');
    for (std::size_t x = 0; x < declared.size(); ++x) {
        const auto& decl = declared[x];
        if (x >= texts.size() || texts[x].empty()) {
            (*result.params)[decl.name] = decl.defaultValue;
        } else if (decl.type == ColumnParamDecl::Type::Bool) {
            (*result.params)[decl.name] = textToBool(texts[x]);
        } else {
            (*result.params)[decl.name] = texts[x];
        }
    }
    return result;
}

ColumnSpec parseColumnSpec(const std::string& spec) {
    auto colon = spec.find(':');
    const auto& reg = ViewColumn::getColumn(colon == std::string::npos ? spec : spec.substr(0, colon));
    return parseColumnSpec(spec, reg.parameters);
}

bool columnBool(const std::optional<ColumnParams>& params, const std::string& name, bool fallback) {
    if (!params) return fallback;
    auto it = params->find(name);
    if (it == params->end()) return fallback;
    // A text value is read by the same rule as a spec's boolean.
    if (auto* b = std::get_if<bool>(&it->second)) return *b;
    return textToBool(std::get<std::string>(it->second));
}

std::string columnText(const std::optional<ColumnParams>& params, const std::string& name, const std::string& fallback) {
    if (!params) return fallback;
    auto it = params->find(name);
    if (it == params->end()) return fallback;
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::get<bool>(it->second) ? "True" : "False";
}

// Reached when a column's getText answers none but the column does not override this method.
void ViewColumn::delayedText(const Entry&, Display*, long, int) {
    throw std::logic_error("column " + name() + " has no delayed text");
}

std::map<std::string, ViewColumn::Registration>& ViewColumn::registry() {
    // Built on first use, so a registration made during static initialization already finds the
    // map.
    static std::map<std::string, Registration> columns;
    return columns;
}

void ViewColumn::registerColumn(Registration registration) {
    auto name = registration.name;
    registry()[name] = std::move(registration);
}

const ViewColumn::Registration& ViewColumn::getColumn(const std::string& name) {
    // find leaves the map unchanged for an unknown name, where operator[] would insert an empty
    // registration. The returned reference survives later insertions, but registering the same
    // name again overwrites what it refers to.
    auto it = registry().find(name);
    if (it == registry().end()) throw std::out_of_range("no column registered as " + name);
    return it->second;
}

std::unique_ptr<ViewColumn> ViewColumn::build(const std::string& spec, Display* view) {
    auto parsed = parseColumnSpec(spec);
    return getColumn(parsed.name).factory(view, parsed.params);
}

}  // namespace altrix::gui
