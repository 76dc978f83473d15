#pragma once
// What the pages of the item information window show, worked out without a window: the
// attribute rows and their CSV text, the tree of what affected an attribute, the skill trees,
// the description text, the effect rows, the variations table, the skill-plan text, the
// mutation slider's arithmetic and the window's title, pages and cascade step. The wx pages
// (itemStatsFrame.h) only put these into controls.

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvast {
class Afflictor;
class EffectCarrier;
class Fit;
class ModifiedAttributeDict;
namespace gamedata {
class Item;
class Attribute;
class AttributeInfo;
class Unit;
}  // namespace gamedata
}  // namespace morvast

namespace altrix::gui::itemStats {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

// ------------------------------------------------------------------ the shown object

// The kinds of fitted things, in the order the affected-by page sorts them.
enum class Kind { Fit, Ship, Citadel, Mode, Module, Drone, Fighter, Implant, Booster, Skill, Cargo };
// "Module", "Skill", ...: the class name a context menu is asked with.
std::string_view kindName(Kind kind);
// The position of the kind in the affected-by order (Cargo, not an afflictor, last).
int kindOrder(Kind kind);

// A thing of a saved fit as the pages read it. `object` is the thing itself (its identity).
struct Stuff {
    Kind kind = Kind::Module;
    const void* object = nullptr;  // the address of the whole object
    const morvast::EffectCarrier* carrier = nullptr;  // none for cargo
    ItemPtr item;
    ItemPtr charge;
    morvast::ModifiedAttributeDict* itemStore = nullptr;
    morvast::ModifiedAttributeDict* chargeStore = nullptr;
    morvast::Fit* fit = nullptr;
    bool mutated = false;
    bool empty = false;  // an empty module slot
    // Holds the thing (or, when it is not found in its fit's lists, its fit) while a page
    // shows it, so a thing removed from its fit meanwhile is still there to read.
    std::shared_ptr<const void> keepAlive;
};
// The clicked object of a menu or list: a thing of a fit, or a game item on its own.
struct Victim {
    std::optional<Stuff> stuff;  // none for a game item
    ItemPtr item;                // the game item (a game item's own record)
};
// What a menu object (a pointer to a thing of a fit or to a game item) stands for; none for
// anything else.
std::optional<Victim> victimOf(const std::any& object);
// The item shown for a source context: the charge in the two charge contexts.
ItemPtr shownItemFor(const Victim& victim, std::string_view sourceContext);

// The kind of an afflicting object, or none when it is of no known kind.
std::optional<Kind> kindOf(const morvast::Afflictor* object);
// The stuff view of an afflicting or clicked object.
std::optional<Stuff> stuffOf(const morvast::EffectCarrier* object);

// ------------------------------------------------------------------ value texts

using DisplayValue = std::variant<double, bool, std::string>;
// The value with its unit text: "prec" rounds to `digits` significant digits, "dec" to
// `digits` decimals; a text is used as it stands; a unit (also an empty one) follows after a blank.
std::string FormatValue(const DisplayValue& value, const std::optional<std::string>& unit,
                        std::string_view rounding = "prec", int digits = 3);
// The shortest text that reads back as the number, whole numbers with ".0", exponent form
// below 0.0001 and from 1e16 up.
std::string plainNumber(double value);
// The formatted text of an attribute value: by the definition's unit when it has one.
std::string formattedAttrValue(const morvast::gamedata::AttributeInfo* info, double value);

// ------------------------------------------------------------------ attributes page

enum class AttributeView { Normal = 1, Raw = -1 };

struct AttrEntry {
    std::string name;
    std::optional<std::string> label;  // replaces the display name in the formatted view
};
struct AttrGroup {
    std::string key;  // FITTING, STRUCTURE, ...
    std::string label;
    std::vector<AttrEntry> entries;
};
struct AttrSubGroup {
    std::string label;
    std::vector<std::string> members;
};
const std::vector<std::string>& requiredSkillAttrs();
const std::vector<AttrSubGroup>& attrSubGroups();
// The groups shown for the internal name of an item's category, in order.
std::vector<const AttrGroup*> categoryGroups(std::string_view categoryName);

// What the attribute page reads: definitions, current values (in their order) and base values.
struct AttributeSource {
    std::map<std::string, std::shared_ptr<const morvast::gamedata::Attribute>, std::less<>> info;
    std::vector<std::pair<std::string, double>> values;
    // With a fitted object: the base value of a name (override, mutated or item value).
    std::function<std::optional<double>(const std::string&, std::optional<double>)> base;
    bool fitted = false;
    std::string categoryName;
};
// The values of the shown item: of the fitted object's item or charge store, or the item's own.
AttributeSource attributeSource(const Stuff* stuff, const ItemPtr& item);

enum class IconKind { None, Blank, Unknown, Game };
struct AttrRow {
    std::string name;   // internal attribute name; empty for a group row
    std::string label;  // the text of the first column
    std::string current;
    std::string base;
    IconKind icon = IconKind::None;
    int iconID = 0;
    std::vector<AttrRow> children;
};
// The rows of the tree (the children of the hidden root).
std::vector<AttrRow> attributeRows(const AttributeSource& source, AttributeView view, bool debug = false);
// The CSV file text of the export (CRLF rows, header first).
std::string attributeCsv(const AttributeSource& source);
// Writes the CSV text to the file as UTF-8 (replacing it); std::runtime_error when it cannot.
void writeAttributeCsv(const std::filesystem::path& path, const AttributeSource& source);
// The export's default file name: "{name} ({id}).csv".
std::string csvFileName(const morvast::gamedata::Item& item);

// ------------------------------------------------------------------ affected-by page

// "=", "+", "*", "+", "≣" with "s" (stacking penalty) and "r" (resisted) before it.
std::string formatOperator(int op, bool stackingGroup, double before, double after);
// "{name} {op} {amount:.2f} {tag}" of an operator text and an amount.
std::string afflictionLine(const std::string& name, const std::string& op, double amount);

struct AffectedRow {
    std::string label;
    std::string altLabel;  // attribute rows: the label of the other naming mode
    bool attributeRow = false;
    bool fitNode = false;  // a node of a source fit
    IconKind icon = IconKind::None;
    int iconID = 0;
    bool shipIcon = false;  // the "ship_small" picture
    const morvast::Afflictor* object = nullptr;  // afflicting-item rows
    std::optional<Kind> kind;
    std::vector<AffectedRow> children;
};
// The tree of what changed the shown item's attributes, by item or by attribute.
std::vector<AffectedRow> affectedByTree(const Stuff& stuff, const ItemPtr& shownItem, std::optional<int> activeFit,
                                        bool byAttribute, bool realNames);

// ------------------------------------------------------------------ requirements, dependents

extern const char* const kRomanNumerals[11];
struct SkillNode {
    std::string label;
    ItemPtr item;  // the skill, or the dependent item
    std::vector<SkillNode> children;
};
std::vector<SkillNode> requirementsTree(const morvast::gamedata::Item& item);
// One node per level ("Level {}" through `levelText`), the items sorted by name below.
std::vector<SkillNode> dependentsTree(const morvast::gamedata::Item& skill,
                                      const std::function<std::string(const std::string&)>& levelText);

// ------------------------------------------------------------------ description, traits

// The description as page body: line feeds as <br>, coloured font and anchor elements
// replaced by their inner text.
std::string descriptionBody(std::string_view description);
// "#rrggbb".
std::string htmlColour(unsigned char r, unsigned char g, unsigned char b);
// The whole page: the body inside <body bgcolor text>.
std::string htmlPage(const std::string& body, const std::string& background, const std::string& text);
// The game item a link of the game's texts points at ("showinfo:587", also with a trailing
// "//instance" part); none for any other address.
std::optional<int> showInfoTypeID(std::string_view href);

// ------------------------------------------------------------------ effects page

struct EffectRow {
    std::string name;
    std::string active;  // "Yes", "No" or empty
    std::string type;
    std::string runTime;
    int ID = 0;
};
std::vector<EffectRow> effectRows(const morvast::gamedata::Item& item, const std::string& yes, const std::string& no);

// ------------------------------------------------------------------ properties page

// Python-style title case: the first letter of every run of letters upper case, the rest lower.
std::string titleCase(std::string_view text);
// (title-cased member name, value text) of the inspected object, sorted by name.
std::vector<std::pair<std::string, std::string>> propertyRows(const Stuff* stuff, const morvast::gamedata::Item& item);

// ------------------------------------------------------------------ compare page

struct CompareColumn {
    std::string key;
    std::string displayName;
    std::shared_ptr<const morvast::gamedata::AttributeInfo> info;  // none for a per-second column
    std::string perSecondUnit;
    std::string amountAttr, durationAttr;  // per-second columns
    bool perSecond() const { return !amountAttr.empty(); }
};
// The value of a variation in a column: none when it lacks it; a per-second value is 0 for a
// duration of 0 or less.
std::optional<double> compareValue(const morvast::gamedata::Item& item, const CompareColumn& column);

class CompareTable {
public:
    // `prices`: the known price of a variation by type (0 or missing: none).
    CompareTable(std::vector<ItemPtr> variations, std::function<double(int typeID)> price);
    const std::vector<CompareColumn>& columns() const { return columns_; }
    const std::vector<ItemPtr>& items() const { return items_; }
    // Re-sorts by a column (0 name, 1..n values, n+1 price, n+2 buck/bang) or only clears the
    // remembered sort (none).
    void populate(std::optional<int> sortColumn);
    // Header right-click on a value column (1..n): marks or unmarks it.
    void toggleMark(int column);
    // Row activation: marks or unmarks the rows of that item name.
    void toggleHighlight(const std::string& name);
    bool highlighted(const std::string& name) const;
    void toggleView() { raw_ = !raw_; }
    bool raw() const { return raw_; }
    std::optional<int> markedColumn() const { return marked_; }
    std::optional<int> currentSort() const { return currentSort_; }
    bool sortReverse() const { return sortReverse_; }
    // Header texts (Item, value columns, Price, Buck/bang).
    std::vector<std::string> headers() const;
    // The cells of a row.
    std::vector<std::string> cells(std::size_t row) const;
    double price(const morvast::gamedata::Item& item) const;

private:
    std::string valueCell(const morvast::gamedata::Item& item, const CompareColumn& column) const;
    std::vector<ItemPtr> items_;
    std::vector<CompareColumn> columns_;
    std::function<double(int)> price_;
    std::optional<int> currentSort_;
    bool sortReverse_ = false;
    bool raw_ = false;
    std::optional<int> marked_;
    std::vector<std::string> highlightedNames_;
};
// The cell text of a value by its unit (name and display text).
std::string TranslateValueUnit(double value, const std::string& unitDisplay, const std::string& unitName);

// ------------------------------------------------------------------ skills page

struct SkillComponents {
    bool ship = true, modules = true, drones = true, fighters = true, cargo = true, implants = true,
         boosters = true, necessary = true;
};
// Which component boxes are enabled for the fit (ship, modules, ..., boosters, necessary).
std::vector<bool> skillComponentsEnabled(morvast::Fit& fit);
// The skill-plan text of the fit (calculated first when it is not).
std::string skillsText(morvast::Fit& fit, const SkillComponents& components);

// ------------------------------------------------------------------ mutation slider

// The spin step for a range: 1, 2 or 5 times a power of ten, giving 10 to 50 steps.
double sliderStep(double range);
// The decimals shown for the two ends (3 to 5).
int sliderDigits(double low, double high);
// The gauge percentage of a value between the base and the ends.
double sliderPercentage(double value, double base, double low, double high, bool inverse);
// One mutated attribute of the Mutations page; values in display units.
struct MutationRow {
    int attrID = 0;
    std::string attribute;  // display name
    std::optional<int> iconID;
    std::string worse, better;  // the ends' texts
    double low = 0, high = 0;   // the spin range
    double base = 0;            // the base value, within the range
    double value = 0;           // the current value
    bool inverse = false;       // the highest display value is the worse end
    std::shared_ptr<const morvast::gamedata::Unit> unit;
};
// The rows of a mutated module or drone, by display name; attributes with a base value of 0
// have none.
std::vector<MutationRow> mutationRows(const Stuff& stuff);
// A raw value in display units and back (unchanged without a unit).
double toDisplay(const morvast::gamedata::Unit* unit, double raw);
double fromDisplay(const morvast::gamedata::Unit* unit, double display);

// Whether a higher value is better for the attribute of an item of that group.
bool mutationHighIsGood(std::string_view groupName, std::string_view attrName, bool definitionSays);

// ------------------------------------------------------------------ window

// The title template (by default "{context}Stats: {name}{debug_info}", else its translation)
// filled in.
std::string windowTitle(const std::optional<std::string>& context, const morvast::gamedata::Item& item, bool debug,
                        std::string_view titleTemplate = "{context}Stats: {name}{debug_info}");

// The tab titles for a shown item, its fitted object and context word.
std::vector<std::string> pageTitles(const Stuff* stuff, const morvast::gamedata::Item& item,
                                    const std::optional<std::string>& context, std::size_t variationCount, bool debug);

// The shared cascade counter of the windows and a window's step.
struct Cascade {
    int counter = 0;
    // Takes the next step for a window of `size` over a main window at `origin` of `area`;
    // returns the step and the position for it.
    int next(int mainX, int mainY, int mainW, int mainH, int width, int height);
    // A window of step `order` closes.
    void release(int order);
};
inline constexpr int kCascadeStep = 30;

}  // namespace altrix::gui::itemStats
