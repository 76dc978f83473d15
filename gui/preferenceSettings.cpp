/*
 * Supplies the data tables and value conversions that the preference pages build on, without
 * touching any window. The tables are function-local statics handed out by const reference, so
 * they are built on the first call and stay valid afterwards. Stored settings are checked for
 * type, and where needed for range, before use, with a fallback instead of an error. Proxy
 * settings travel as one ProxyPending copy: readProxy fills it and applyProxy writes it back
 * whole. Typed text becomes a number only if all of it parses and lies in range; otherwise the
 * caller gets nullopt.
 */
#include "gui/preferenceSettings.h"

#include "service/fit.h"
#include "service/httpClient.h"
#include "service/settings.h"
#include "service/uiBridge.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace altrix::gui::prefs {

// Row order matters: AXGeneralPref::checks follows it, so inserting or moving a row shifts the
// index of the boxes after it. A row also names its own settings group, which is how the startup
// option can live outside the shared options area.
const std::vector<CheckSetting>& generalChecks() {
    static const char* options = service::Fit::OPTIONS_AREA;
    static const std::vector<CheckSetting> checks{
        {"Use global character", options, "useGlobalCharacter", false, Follow::Nothing},
        {"Use character implants by default for new fits", options, "useCharacterImplantsByDefault", false,
         Follow::Nothing},
        {"Use global damage pattern", options, "useGlobalDamagePattern", false, Follow::Nothing},
        {"Compact skills needed tooltip", options, "compactSkills", false, Follow::RefreshAndReport},
        {"Color fitting view by slot", options, "colorFitBySlot", false, Follow::RefreshAndReport},
        {"Reopen previous fits on startup", "altrixPrevOpenFits", "enabled", false, Follow::Nothing},
        {"Separate Racks", options, "rackSlots", false, Follow::RefreshAndReport},
        {"Show Rack Labels", options, "rackLabels", false, Follow::RefreshAndReport, nullptr, true},
        {"Show fitting tab tooltips", options, "showTooltip", false, Follow::Nothing},
        {"Animate gauges", options, "enableGaugeAnimation", false, Follow::Nothing},
        {"Open fittings in a new page by default", options, "openFitInNew", false, Follow::Nothing},
        {"Show ship browser tooltip", options, "showShipBrowserTooltip", false, Follow::Nothing},
        {"Change charge in all modules of the same type", options, "ammoChangeAll", false, Follow::Nothing,
         "When disabled, reloads charges just in selected modules. Action can be reversed by holding Ctrl or Alt "
         "key while changing charge."},
        {"Include more information in names of mutated items", options, "expandedMutantNames", false, Follow::Report,
         "Use short mutaplasmid name and base item name instead of actual item name. Works if EVE data language is "
         "set to English."},
    };
    return checks;
}

const std::vector<const char*>& additionsLabelEntries() {
    static const std::vector<const char*> entries{"None", "Quantity of active items", "Quantity of all items"};
    return entries;
}

std::vector<LanguageEntry> interfaceLanguageEntries(
    const std::map<std::string, service::LanguageInfo>& languages,
    const std::function<nlohmann::json(const std::string& code)>& progress) {
    // The description comes first in the pair so that the sort follows the text the user sees,
    // with the code breaking ties. The comparison is bytewise, so capitals sort before small
    // letters.
    std::vector<std::pair<std::string, std::string>> sorted;  // (description, canonical name)
    for (const auto& [code, info] : languages)
        sorted.emplace_back(info.description.empty() ? code : info.description,
                            info.canonicalName.empty() ? code : info.canonicalName);
    std::sort(sorted.begin(), sorted.end());
    std::vector<LanguageEntry> entries;
    for (const auto& [description, code] : sorted) {
        std::string label = description;
        // An empty progress function is allowed and leaves labels plain; calling it unchecked
        // would throw. en_US is never looked up.
        if (code != "en_US" && progress) {
            const nlohmann::json record = progress(code);
            // The key must be known to exist before it is indexed, because operator[] on a const
            // json object does not insert a missing one. A stored 87 turns "Deutsch" into "Deutsch
            // (87%)".
            if (record.is_object() && record.contains("translated_progress") && record["translated_progress"].is_number())
                label += " (" + record["translated_progress"].dump() + "%)";
        }
        entries.push_back({label, code});
    }
    return entries;
}

bool readCheck(const service::Settings& group, const CheckSetting& check) {
    const nlohmann::json value = group.get(check.key);
    // Only a real JSON boolean counts: a stored 1 or "true" yields the row's fallback, where
    // get<bool>() would throw.
    return value.is_boolean() ? value.get<bool>() : check.fallback;
}

const RadioRows& contextMenuRows() {
    // Each inner list is one row of radio boxes, and rows may differ in length: the last has two.
    static const RadioRows rows{
        {{"Set as Damage Pattern", "ammoPattern"}, {"Change Skills", "changeAffectingSkills"}, {"Variations", "metaSwap"}},
        {{"Project onto Fit", "project"}, {"Fill with module", "moduleFill"}, {"Spoolup", "spoolup"}},
        {{"Additions Panel Copy/Paste", "additionsCopyPaste"}, {"Fill cargo with", "cargoFill"}},
    };
    return rows;
}

const RadioRows& statViewRows() {
    static const RadioRows rows{
        {{"Resources", "resources", 1, false}, {"Resistances", "resistances", 1}, {"Shield/Armor Tank", "recharge", 1}},
        {{"Firepower", "firepower", 1, false}, {"Capacitor", "capacitor", 1}, {"Misc", "targetingMisc", 2}},
        {{"Price", "price", -1, false}, {"Remote Reps", "outgoing", -1, false}, {"Bombing", "bombing", 1, false}},
    };
    return rows;
}

// With count 3 and fallback 2, stored 0 to 2 are kept, while 3, -1, 1.0 and "1" all give 2. The
// fallback itself is not checked against count.
int choiceOf(const nlohmann::json& stored, int count, int fallback) {
    if (!stored.is_number_integer()) return fallback;
    const int value = stored.get<int>();
    return value >= 0 && value < count ? value : fallback;
}

const std::vector<PriceTotalSetting>& priceTotalChecks() {
    // The doubled ampersand shows as one in a wx label; a single one would mark a keyboard
    // shortcut.
    static const std::vector<PriceTotalSetting> checks{
        {"Drones", "drones"}, {"Cargo", "cargo"}, {"Implants && Boosters", "character"}};
    return checks;
}

const std::vector<MetaRuleSetting>& metaRuleRadios() {
    static const char* none = "No changes to meta buttons";
    // The choice lists run from two to four entries, so a range check needs the count of the row's
    // own list.
    static const std::vector<MetaRuleSetting> radios{
        {"Market Search && Recent Items",
         "marketMGSearchMode",
         {none, "Enable all meta buttons for a duration of search / recents", "Enable all meta buttons"}},
        {"Market Group Selection", "marketMGMarketSelectMode", {none, "Enable all meta buttons"}},
        {"Empty Market View",
         "marketMGEmptyMode",
         {none, "Enable leftmost available meta button", "Enable all available meta buttons"}},
        {"Item Market Group Jump",
         "marketMGJumpMode",
         {none, "Enable item's meta button", "Enable item's meta button, disable others", "Enable all meta buttons"}},
    };
    return radios;
}

// The bit argument is a mask, not a position: 5 with mask 2 on gives 7, and 7 with it off gives 5.
// Other bits are kept, and repeating a call changes nothing.
int withAccessBit(int access, int bit, bool on) { return on ? (access | bit) : (access & ~bit); }

ProxyPending readProxy(const service::NetworkSettings& settings) {
    ProxyPending pending;
    pending.mode = settings.getMode();
    pending.address = settings.getAddress();
    pending.port = settings.getPort();
    pending.type = settings.getType();
    // Without stored details, login and password keep their initial values from ProxyPending.
    if (auto auth = settings.getProxyAuthDetails()) {
        pending.login = auth->first;
        pending.password = auth->second;
    }
    return pending;
}

void applyProxy(service::NetworkSettings& settings, const ProxyPending& pending) {
    settings.setMode(pending.mode);
    settings.setAddress(pending.address);
    settings.setPort(pending.port);
    settings.setType(pending.type);
    // An empty login clears both details, so a password typed without a login is not stored.
    if (pending.login.empty())
        settings.setProxyAuthDetails(std::nullopt, std::nullopt);
    else
        settings.setProxyAuthDetails(pending.login, pending.password);
}

std::string fileUrl(std::string_view path) {
    std::string body(path);
    for (char& c : body)
        if (c == '\\') c = '/';
    std::string out = body.empty() || body.front() != '/' ? "file:///" : "file://";
    // Each segment percent-encoded; the separators and a drive letter's colon stay plain.
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = body.find('/', start);
        // On the last segment slash is npos, and substr cuts the oversized length at the end of
        // the string.
        std::string segment = service::percentEncode(body.substr(start, slash - start));
        for (std::size_t at; (at = segment.find("%3A")) != std::string::npos;) segment.replace(at, 3, ":");
        out += segment;
        // Leaving before the separator is added keeps the slashes as they were: "a/" ends with an
        // empty segment and one slash, "a" with none.
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::optional<double> numberInRange(std::string_view text, double min, double max) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what rejects
    // "12abc". It also accepts "inf" and "nan", and a NaN would slip past both range comparisons
    // below.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<int> wholeNumberInRange(std::string_view text, int min, int max) {
    auto value = numberInRange(text, min, max);
    // The character search refuses "30.0" and "3e1" although their values are whole, leaving plain
    // digits with an optional minus sign.
    if (!value || *value != std::floor(*value) || text.find_first_of(".eE") != std::string_view::npos)
        return std::nullopt;
    // The value already lies between two ints, so the cast cannot overflow.
    return static_cast<int>(*value);
}

// The cast truncates, and 0.29 * 100.0 comes out just below 29, so the small addition is needed to
// get 29 instead of 28. Real fractions of a percent are still dropped: 0.999 gives 99.
int spoolupPercent(double fraction) { return static_cast<int>(fraction * 100.0 + 1e-9); }

// Dividing by 100.0 keeps this in floating point; an integer division would turn 29 into 0.
double spoolupFraction(int percent) { return percent / 100.0; }

}  // namespace altrix::gui::prefs
