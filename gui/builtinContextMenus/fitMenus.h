#pragma once
// Menus on a fit as a whole: environment effects projected onto it, adding fits to the
// projected, command and graph lists, opening a listed fit, the pilot and system security,
// and the projection range of projected items. Every change goes through the fit commands.
// The rules below need no window; the menus and dialogs are built from them.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::gui::fitMenus {

// ---- environment effects

struct EffectEntry {
    int itemID = 0;
    std::string shortName;
    bool operator==(const EffectEntry&) const = default;
};
// A node of the effect tree: subgroups (in insertion order until sorted) and leaves.
struct EffectGroup {
    std::vector<std::pair<std::string, std::shared_ptr<EffectGroup>>> groups;
    std::vector<EffectEntry> items;
    // The subgroup of that label, made on first use.
    EffectGroup& group(const std::string& label);
    // Subgroups and leaves by label (plain character order), at every level.
    void sort();
};

struct NamedItem {
    int itemID = 0;
    std::string name;
};
// `text` without any occurrence of `word` (plain text, not a pattern).
std::string removeAll(std::string text, const std::string& word);
// Runs of blanks become one blank; white space at both ends goes.
std::string collapseBlanks(const std::string& text);
// The beacon rule: each candidate is claimed by the first word its name contains; its label is
// the name without the word and the removed words ("System Effects", "Effects", then
// `extraRemoved`). One word: leaves straight in the result; several: one subgroup per word,
// labelled with the word without the removed words. Words are matched as plain text.
EffectGroup effectBeacons(const std::vector<NamedItem>& candidates, const std::vector<std::string>& words,
                          const std::vector<std::string>& extraRemoved = {});

// A weather candidate ("MassiveEnvironments" or "Non-Interactable Object" item).
struct WeatherCandidate {
    int itemID = 0;
    std::string name;
    bool projected = false;
};
// A hazard ("Abyssal Hazards" item) with its display name.
struct HazardCandidate {
    int itemID = 0;
    std::string displayName;
    bool projected = false;
};
// The weather key of a candidate (its name without the last two characters) to the abyssal
// environment item that names it.
const std::vector<std::pair<std::string, int>>& abyssalMapping();
// The abyssal weather rule: subgroups named after the environment items (sorted), then
// "Localized" with the hazards by word (Bioluminescence, Tachyon, Filament).
EffectGroup abyssalWeather(const std::vector<NamedItem>& environments, const std::vector<WeatherCandidate>& weather,
                           const std::vector<HazardCandidate>& hazards);
// The whole tree from the game data; `translate` gives the menu labels and the words' texts.
EffectGroup environmentTree(const std::function<std::string(const std::string&)>& translate);
// A search word of the beacon rule in the interface language: the catalogue's text for
// "ContextMenu|ProjectedEffectManipulation|<word>", the word itself when there is none.
std::string effectWord(const std::string& word, const std::function<std::string(const std::string&)>& translate);

// ---- numbers of the dialogs

// The shortest decimal text that reads back as the value; `wholeBare`: a whole number without
// its decimal part ("5"), otherwise with ".0" ("5.0").
std::string shortestDecimal(double value, bool wholeBare);
// A label figure: the value rounded to two decimals, with at least one decimal ("-2.35", "5.0").
std::string labelFigure(double value);

// What the dialog's text gives: a value, no value (an empty field where that is allowed), or
// a refusal with the reason the field shows.
struct NumberReading {
    bool refused = false;
    std::optional<double> value;
    std::string reason;
};
// Pilot security status: the first line trimmed, kept only digits, ".", "-", "+"; refused when
// nothing is left, it is no number, or it lies outside -10 to 5.
NumberReading readSecurityStatus(const std::string& text);
// Projection range in km: the first line trimmed, kept only digits and "."; empty is no range;
// refused when it is no number. The value is in metres.
NumberReading readProjectionRange(const std::string& text);
// Whether the key filter of a dialog lets the key through: Ctrl+C, Ctrl+V, Enter, Backspace,
// Delete, special keys (255 and above) and the characters of `accepted`.
bool keyPasses(int keyCode, const std::string& accepted);

// The eleven pilot security presets, in menu order.
const std::vector<double>& pilotSecurityPresets();
// Hulls whose bonuses scale with the pilot's security status.
bool isSecurityHull(const std::string& shipName);

// ---- command fits

struct CommandFitRow {
    int fitID = 0;
    std::string shipName;
    std::string fitName;
};
// The command-fit submenu: below 15 fits one flat list "(ship) fit" by fit name; from 15 on one
// submenu per ship (by name) with the bare fit names (an empty name shows as one blank).
struct CommandFitMenu {
    struct Group {
        std::string label;
        std::vector<std::pair<std::string, int>> fits;  // label, fit identifier
    };
    std::vector<std::pair<std::string, int>> flat;
    std::vector<Group> ships;
};
CommandFitMenu commandFitMenu(std::vector<CommandFitRow> fits);

// ---- dialogs (replaceable in tests without a window)

struct NumberQuestion {
    std::string title;
    std::string label;
    std::string initial;
    std::string accepted;  // characters the key filter lets through
    std::function<NumberReading(const std::string&)> read;
};
// Shows the dialog; the accepted reading, or none when cancelled. A refused reading keeps the
// dialog open with the field marked.
extern std::function<std::optional<NumberReading>(const NumberQuestion&)> askNumber;

// Registration in menu order.
void registerOpenFitInNewTab();
void registerAddBrowsedFits();
void registerAddCurrentlyOpenFit();
void registerAddEnvironmentEffect();
void registerAddCommandFit();
void registerFitDiff();
void registerSecurityMenus();
void registerProjectionRange();

}  // namespace altrix::gui::fitMenus
