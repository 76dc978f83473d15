#pragma once
// The window-free side of the preference pages: which setting each check box writes and
// what follows the change, the network access bits, the proxy values written on Apply, the
// file address of the HTML export and the range check of number fields.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::service {
class NetworkSettings;
class Settings;
struct LanguageInfo;
}  // namespace altrix::service

namespace altrix::gui::prefs {

// What a changed setting asks of the active fit after it is stored.
enum class Follow {
    Nothing,
    Report,            // post the fit change of the active fit only
    RefreshAndReport,  // recalculate the active fit, then post its change
};

// A check box of a page: its text, the settings group and key it writes, and what follows.
struct CheckSetting {
    const char* label;
    const char* group;
    const char* key;
    bool fallback;  // the value shown when the key has none
    Follow follow;
    const char* tooltip = nullptr;
    bool indented = false;  // sits under the check box before it, enabled only while that one is on
};

// The General page's check boxes, in page order.
const std::vector<CheckSetting>& generalChecks();
// The entries of the General page's "Extra info in Additions panel tab names" radio box.
const std::vector<const char*>& additionsLabelEntries();

// An entry of the General page's interface-language choice.
struct LanguageEntry {
    std::string label;  // the description, with " (N%)" when a translation progress is known
    std::string code;   // the canonical name stored as `locale`
    bool operator==(const LanguageEntry&) const = default;
};
// The interface languages in order of description; `progress` gives a language's progress
// record (null when none; its `translated_progress` is the share in per cent).
std::vector<LanguageEntry> interfaceLanguageEntries(
    const std::map<std::string, service::LanguageInfo>& languages,
    const std::function<nlohmann::json(const std::string& code)>& progress);

// Reads a check box's state from its group (the fallback when the key has no boolean value).
bool readCheck(const service::Settings& group, const CheckSetting& check);

// A radio box of a page: caption, key, and the choice greyed out (none: -1).
struct RadioSetting {
    const char* caption;
    const char* key;
    int disabledChoice = -1;
    bool allSides = true;  // the border on every side, else at the top and right only
};
using RadioRows = std::vector<std::vector<RadioSetting>>;

// The Context Menus page: "Disabled" (0) or "Enabled" (1) for each group of menu entries.
const RadioRows& contextMenuRows();
// The Statistics Panel page: "None" (0), "Minimal" (1) or "Full" (2) for each panel area.
const RadioRows& statViewRows();
// The choice a radio box shows for a stored value (the fallback outside 0 .. count - 1).
int choiceOf(const nlohmann::json& stored, int count, int fallback);

// The Market & Prices page: the price-total boxes (key in the price menu settings, written
// as 1 or 0) and the four meta-button rule boxes (key and their entries in index order).
struct PriceTotalSetting {
    const char* label;
    const char* key;
};
const std::vector<PriceTotalSetting>& priceTotalChecks();
struct MetaRuleSetting {
    const char* caption;
    const char* key;
    std::vector<const char*> entries;
};
const std::vector<MetaRuleSetting>& metaRuleRadios();
// The market search delay accepted by its field, in milliseconds.
inline constexpr int MAX_SEARCH_DELAY = 1000;

// The network access set with `bit` switched on or off; the other bits stay.
int withAccessBit(int access, int bit, bool on);

// The proxy values the Network page holds until Apply.
struct ProxyPending {
    int mode = 1;
    std::string address;
    std::string port;
    std::string type = "https";
    std::string login;
    std::string password;
};
// The pending values as the page opens on the stored settings: the credentials start empty
// when no proxy is used or either of them is not stored.
ProxyPending readProxy(const service::NetworkSettings& settings);
// Apply: writes mode, address, port, type and then the credentials; an empty user name clears
// both stored credentials.
void applyProxy(service::NetworkSettings& settings, const ProxyPending& pending);

// The well-formed file address of a local path ("file:///home/x/a%20b.html").
std::string fileUrl(std::string_view path);

// A number typed into a field: the value when it is a number within [min, max], else none.
std::optional<double> numberInRange(std::string_view text, double min, double max);

// A whole number typed into a field, when it lies within [min, max]; else none.
std::optional<int> wholeNumberInRange(std::string_view text, int min, int max);

// The spool-up field's percentage for a stored fraction (truncated), and the fraction stored
// for a percentage.
int spoolupPercent(double fraction);
double spoolupFraction(int percent);

}  // namespace altrix::gui::prefs
