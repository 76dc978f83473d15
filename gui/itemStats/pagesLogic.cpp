// The skill trees, description, effects, variations table, skill plan, mutation slider and
// window arithmetic of the item information window.
#include "gui/itemStats/itemStatsLogic.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/handler.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "morvast/utils/float.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <set>

namespace altrix::gui::itemStats {

using morvast::gamedata::Item;

// ------------------------------------------------------------------ requirements, dependents

const char* const kRomanNumerals[11] = {"0", "I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"};

namespace {
// Levels outside 0 to 10 are written as plain digits, which keeps the index inside the table: 4
// gives "IV", 12 gives "12".
std::string roman(int level) { return level >= 0 && level <= 10 ? kRomanNumerals[level] : std::to_string(level); }

// Descends depth first and fills `into` with one node per required skill. `expanded` is shared
// across the whole walk, so a skill met again, in another branch or deeper down, still gets a node
// but without children. This keeps the tree from repeating the same subtree over and over. A skill
// required at level 3 is labelled with its name, two blanks and "III".
void requirementsOf(const Item& item, std::vector<SkillNode>& into, std::set<int>& expanded) {
    for (const auto& [skill, level] : item.requiredSkills()) {
        if (!skill) continue;
        SkillNode node{skill->name + "  " + roman(level), skill, {}};
        if (!expanded.count(skill->ID)) {
            requirementsOf(*skill, node.children, expanded);
            expanded.insert(skill->ID);
        }
        into.push_back(std::move(node));
    }
}
}  // namespace

std::vector<SkillNode> requirementsTree(const Item& item) {
    std::vector<SkillNode> root;
    std::set<int> expanded;
    requirementsOf(item, root, expanded);
    return root;
}

// Turns the flat list of dependents into two levels of nodes. The map sorts the levels in
// ascending order, and inside a level the items are sorted by name. `levelText` gets the Roman
// numeral and returns the caption of the level node.
std::vector<SkillNode> dependentsTree(const Item& skill, const std::function<std::string(const std::string&)>& levelText) {
    std::map<int, std::vector<ItemPtr>> byLevel;
    for (const auto& [item, level] : skill.requiredFor())
        if (item) byLevel[level].push_back(item);
    std::vector<SkillNode> root;
    for (auto& [level, items] : byLevel) {
        std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->name < b->name; });
        // A level node carries a null item, so code that walks this tree must test the item before
        // using it. Its children are leaves; their own dependents are not followed.
        SkillNode node{levelText(roman(level)), nullptr, {}};
        for (const auto& item : items) node.children.push_back({item->name, item, {}});
        root.push_back(std::move(node));
    }
    return root;
}

// ------------------------------------------------------------------ description

std::string descriptionBody(std::string_view description) {
    // Line breaks become markup before the expressions below run. In the ECMAScript syntax `.`
    // does not match a newline, so a tag pair that spans two lines would otherwise be left in the
    // text.
    std::string text;
    for (char c : description) {
        if (c == '\n')
            text += "<br>";
        else
            text += c;
    }
    // The counted groups include the ones that match optional blanks, so the enclosed text is
    // group 5 here and group 3 in the anchor expression. Adding or removing a bracket shifts these
    // numbers and the replacements below with them. Both expressions are static because building a
    // regex is costly.
    static const std::regex font("<( *)font( *)color( *)=(.*?)>(.*?)<( *)/( *)font( *)>");
    static const std::regex anchor("<( *)a(.*?)>(.*?)<( *)/( *)a( *)>");
    // Only the tags go; the text between them stays. The lazy `.*?` ends at the nearest closing
    // tag, so two coloured passages in one line are handled one by one.
    text = std::regex_replace(text, font, "$5");
    text = std::regex_replace(text, anchor, "$3");
    return text;
}

std::string htmlColour(unsigned char r, unsigned char g, unsigned char b) {
    // Eight bytes hold "#", six hex digits and the closing zero exactly. 255, 128, 0 gives
    // "#ff8000".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// The three strings are inserted as they stand, with no escaping. `body` must already be markup,
// and the colours must not hold a single quote, since that would end the attribute.
std::string htmlPage(const std::string& body, const std::string& background, const std::string& text) {
    return "<body bgcolor='" + background + "' text='" + text + "'>" + body + "</body>";
}

// Accepts only the scheme, a positive decimal number and an optional part after "//", which is cut
// off. "showinfo:587//1001" gives 587; "showinfo:", "showinfo:0" and "showinfo:58a" give nothing.
std::optional<int> showInfoTypeID(std::string_view href) {
    constexpr std::string_view scheme = "showinfo:";
    if (href.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = href.substr(scheme.size());
    if (auto instance = rest.find("//"); instance != std::string_view::npos) rest = rest.substr(0, instance);
    // At most nine digits pass, so the largest number is 999,999,999 and the sum built below
    // cannot overflow a 32-bit int.
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    int id = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    if (id <= 0) return std::nullopt;
    return id;
}

// ------------------------------------------------------------------ effects

std::vector<EffectRow> effectRows(const Item& item, const std::string& yes, const std::string& no) {
    // Builds one row per effect and sorts by name at the end. The sort is stable, so effects of
    // the same name keep the order in which the item lists them.
    std::vector<EffectRow> rows;
    for (const auto& effect : item.effects()) {
        EffectRow row;
        row.name = effect->name;
        row.ID = effect->ID;
        // For an effect that is not implemented, `active` and `runTime` keep their initial values,
        // so it is shown as neither yes nor no. The run time also needs a definition that sets
        // one.
        if (effect->isImplemented()) {
            row.active = effect->activeByDefault() ? yes : no;
            const auto* def = effect->definition();
            if (def && def->runTime) row.runTime = std::string(effect->runTimeName());
        }
        // A blank follows each word, the last one included, so a type text that is not empty ends
        // in a blank.
        for (const auto& word : effect->type()) row.type += word + " ";
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const EffectRow& a, const EffectRow& b) { return a.name < b.name; });
    return rows;
}

// ------------------------------------------------------------------ properties

std::string titleCase(std::string_view text) {
    // A letter is raised when the character before it is not a letter and lowered otherwise, so
    // capitals inside a word are lost: "metaGroupID" becomes "Metagroupid".
    std::string out;
    bool inWord = false;
    for (char c : text) {
        // The character functions of the C library need a value in the range of unsigned char; a
        // negative char, as in UTF-8 text, would be undefined behaviour.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            out += static_cast<char>(inWord ? std::tolower(u) : std::toupper(u));
            inWord = true;
        } else {
            out += c;
            inWord = false;
        }
    }
    return out;
}

// Shows the fitted thing when there is one and the plain item otherwise; the two sets of rows are
// not mixed. Missing optional numbers are written as "None" and booleans as "True" or "False".
std::vector<std::pair<std::string, std::string>> propertyRows(const Stuff* stuff, const Item& item) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto opt = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("None"); };
    auto flag = [](bool v) { return std::string(v ? "True" : "False"); };
    if (stuff) {
        rows.emplace_back("kind", std::string(kindName(stuff->kind)));
        rows.emplace_back("item", stuff->item ? stuff->item->name : std::string("None"));
        rows.emplace_back("charge", stuff->charge ? stuff->charge->name : std::string("None"));
        rows.emplace_back("isEmpty", flag(stuff->empty));
        rows.emplace_back("isMutated", flag(stuff->mutated));
    } else {
        rows.emplace_back("ID", std::to_string(item.ID));
        rows.emplace_back("name", item.name);
        rows.emplace_back("typeName", item.typeName);
        rows.emplace_back("published", flag(item.published));
        rows.emplace_back("groupID", opt(item.groupID));
        rows.emplace_back("marketGroupID", opt(item.marketGroupID));
        rows.emplace_back("metaLevel", opt(item.metaLevel));
        rows.emplace_back("metaGroupID", opt(item.metaGroupID));
        rows.emplace_back("iconID", opt(item.iconID));
        rows.emplace_back("raceID", opt(item.raceID));
        rows.emplace_back("variationParentTypeID", opt(item.variationParentTypeID));
    }
    // The names are changed before the sort so that the rows follow the labels the user sees.
    // Sorted by the raw names, "ID" would come before "groupID" because capitals sort first; as
    // "Id" it comes after "Iconid".
    for (auto& [name, value] : rows) name = titleCase(name);
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
}

// ------------------------------------------------------------------ compare

namespace {
// Describes a derived column: the value of attribute `amount` divided by the time in attribute
// `duration`. The CompareTable constructor turns a row of the table below into a column if some
// item has both attributes.
struct PerSecond {
    const char* amount;
    const char* duration;
    const char* name;
    const char* unit;
};
constexpr PerSecond kPerSecond[] = {
    {"armorDamageAmount", "duration", "Armor Hitpoints Repaired per second", "HP/s"},
    {"shieldBonus", "duration", "Shield Hitpoints Repaired per second", "HP/s"},
    {"powerTransferAmount", "duration", "Capacitor Transferred per second", "GJ/s"},
};
constexpr double kInf = std::numeric_limits<double>::infinity();

// Unlike titleCase, this raises only the first character of the whole string and lowers the rest,
// so "maxRange" becomes "Maxrange".
std::string capitalised(std::string s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(s[i]))
                                        : std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

// Sorting by attribute ID fixes the order in which CompareTable first meets the attributes, and so
// the order of its columns.
std::vector<std::shared_ptr<const morvast::gamedata::Attribute>> attributesInOrder(const Item& item) {
    std::vector<std::shared_ptr<const morvast::gamedata::Attribute>> attrs;
    for (const auto& [name, attr] : item.attributes()) attrs.push_back(attr);
    std::sort(attrs.begin(), attrs.end(), [](const auto& a, const auto& b) { return a->ID() < b->ID(); });
    return attrs;
}
}  // namespace

// The one source of numbers for the table: column filtering, sorting and cells all go through it.
// An empty result means that the item lacks an attribute, which is kept apart from a real zero.
std::optional<double> compareValue(const Item& item, const CompareColumn& column) {
    if (!column.perSecond()) return item.getAttribute(column.key);
    auto amount = item.getAttribute(column.amountAttr);
    auto duration = item.getAttribute(column.durationAttr);
    if (!amount || !duration) return std::nullopt;
    // Avoids a division by zero. Both attributes exist here, so the rate counts as a known 0 and
    // not as missing.
    if (*duration <= 0) return 0.0;
    // The duration is in milliseconds: an amount of 200 with a duration of 5000 gives 200 / 5 = 40
    // per second.
    return *amount / (*duration / 1000.0);
}

// Chooses the conversion by the unit's internal name and uses `unitDisplay` merely as the text put
// after the value. `shown` ends up as a number, which formatAmount still shortens, or as finished
// text, which is passed on untouched. Unit names not handled here leave the value as it is.
std::string TranslateValueUnit(double value, const std::string& unitDisplay, const std::string& unitName) {
    DisplayValue shown = value;
    std::string unit = unitDisplay;
    char buf[64];
    if (unitName == "Inverse Absolute Percent" || unitName == "Inversed Modifier Percent") {
        // For these units a smaller raw value is a larger percentage: 0.75 is shown as 25.
        shown = (1 - value) * 100;
    } else if (unitName == "Modifier Percent") {
        // A multiplier is shown as a signed change. 1.25 gives exactly 25 and prints "+25"; 0.875
        // gives -12.5 and prints "-12.50". The text is made here because formatAmount would not be
        // told to write the sign.
        const double v = (value - 1) * 100;
        if (v == std::floor(v))
            std::snprintf(buf, sizeof buf, "%+d", static_cast<int>(v));
        else
            std::snprintf(buf, sizeof buf, "%+.2f", v);
        shown = std::string(buf);
    } else if (unitName == "Volume") {
        unit = "m\u00b3";
    } else if (unitName == "Sizeclass") {
        unit.clear();
    } else if (unitName == "Absolute Percent") {
        shown = value * 100;
    } else if (unitName == "Milliseconds") {
        shown = value / 1000;
    } else if (unitName == "typeID" || unitName == "groupID" || unitName == "attributeID") {
        unit.clear();
        // The value is an ID stored as a double, so it is cut to an int for the lookup. The unit
        // text was cleared above because the name takes its place.
        const int id = static_cast<int>(value);
        std::optional<std::string> name;
        if (unitName == "typeID") {
            if (auto item = morvast::db::getItem(id)) name = item->name;
        } else if (unitName == "groupID") {
            if (auto group = morvast::db::getGroup(id)) name = group->name;
        } else if (auto info = morvast::db::getAttributeInfo(id)) {
            name = capitalised(info->name);
        }
        // If the lookup finds nothing, `shown` still holds the number, so the user sees the bare
        // ID.
        if (name)
            shown = *name + " (" + std::to_string(id) + ")";
    }
    std::string text = std::holds_alternative<double>(shown) ? formatAmount(std::get<double>(shown), 3, 0, 0)
                                                              : std::get<std::string>(shown);
    return text + " " + unit;
}

CompareTable::CompareTable(std::vector<ItemPtr> variations, std::function<double(int)> price)
    : items_(std::move(variations)), price_(std::move(price)) {
    // A missing meta level counts as 0, and the name breaks ties. This is the row order until
    // populate sorts by a column.
    std::stable_sort(items_.begin(), items_.end(), [](const ItemPtr& a, const ItemPtr& b) {
        const int ma = a->metaLevel.value_or(0), mb = b->metaLevel.value_or(0);
        return ma != mb ? ma < mb : a->name < b->name;
    });
    for (const auto& item : items_)
        for (const auto& attr : attributesInOrder(*item)) {
            // Attributes without info or a display name get no column. The remaining ones are
            // merged over all variations by internal name, so a column appears once even if only
            // one variation has the attribute.
            if (!attr->info || attr->displayName().empty()) continue;
            if (std::none_of(columns_.begin(), columns_.end(), [&](const CompareColumn& c) { return c.key == attr->name(); }))
                columns_.push_back({attr->name(), attr->displayName(), attr->info, {}, {}, {}});
        }
    for (const auto& ps : kPerSecond) {
        // One variation with both attributes is enough; the others then show an empty cell.
        const bool any = std::any_of(items_.begin(), items_.end(), [&](const ItemPtr& item) {
            return item->getAttribute(ps.amount) && item->getAttribute(ps.duration);
        });
        if (any)
            columns_.push_back({std::string(ps.amount) + "_per_second", ps.name, nullptr, ps.unit, ps.amount, ps.duration});
    }
    // Drops columns that say nothing about the differences. Values 5, 5, 5 remove the column; 5,
    // 5, 6 keep it, and so do 5, 5 and a missing value, because absence is a difference too. Sort
    // and mark numbers count the columns that are left after this step.
    std::erase_if(columns_, [&](const CompareColumn& column) {
        std::optional<double> first;
        for (const auto& item : items_) {
            auto v = compareValue(*item, column);
            if (!v) return false;
            if (!first)
                first = v;
            else if (*first != *v)
                return false;
        }
        return true;
    });
}

// 0 stands for an unknown price, also when no price function was given. populate sorts it as
// infinite in the price column, and cells leaves the cell blank.
double CompareTable::price(const Item& item) const { return price_ ? price_(item.ID) : 0.0; }

// Columns are numbered as headers lists them: 0 is the name, 1 to n the attributes, n + 1 the
// price and n + 2 the price per marked attribute. The caller must pass a number in that range or
// nothing.
void CompareTable::populate(std::optional<int> sortColumn) {
    // Asking for the same column twice in a row flips the direction; another column starts
    // ascending. Passing nothing clears the sort state and leaves the rows where they are.
    if (sortColumn && sortColumn == currentSort_) {
        sortReverse_ = !sortReverse_;
    } else {
        currentSort_ = sortColumn;
        sortReverse_ = false;
    }
    if (!sortColumn) return;
    const int c = *sortColumn;
    const int n = static_cast<int>(columns_.size());
    // Without a marked column there is nothing to divide the price by, so the last column falls
    // back to meta level and name. Returning from this branch also ensures that `marked_` is set
    // when `number` reads it below.
    if (c == 0 || (c == n + 2 && !marked_)) {
        auto key = [&](const ItemPtr& a, const ItemPtr& b) {
            if (c == 0) return a->name < b->name;
            const int ma = a->metaLevel.value_or(0), mb = b->metaLevel.value_or(0);
            return ma != mb ? ma < mb : a->name < b->name;
        };
        // The reverse order swaps the arguments and does not negate the result. A negated
        // comparison would call equal rows "less" both ways, which std::stable_sort does not
        // allow.
        std::stable_sort(items_.begin(), items_.end(),
                         [&](const ItemPtr& a, const ItemPtr& b) { return sortReverse_ ? key(b, a) : key(a, b); });
        return;
    }
    // Gives the sort key of a row for a numeric column. A missing attribute counts as 0, while an
    // unknown price or a marked value that is missing or not positive counts as infinite, which
    // puts those rows last in ascending order.
    auto number = [&](const ItemPtr& item) -> double {
        if (c >= 1 && c <= n) return compareValue(*item, columns_[static_cast<std::size_t>(c - 1)]).value_or(0.0);
        const double p = price(*item);
        if (c == n + 1) return p == 0 ? kInf : p;
        auto v = compareValue(*item, columns_[static_cast<std::size_t>(*marked_ - 1)]);
        if (!v || *v <= 0) return kInf;
        // Price per unit of the marked attribute, so lower is better: 1,000,000 for a value of 50
        // gives 20,000.
        return p / *v;
    };
    std::stable_sort(items_.begin(), items_.end(), [&](const ItemPtr& a, const ItemPtr& b) {
        return sortReverse_ ? number(b) < number(a) : number(a) < number(b);
    });
}

void CompareTable::toggleMark(int column) {
    // Only attribute columns can be marked. Because of this test, populate and cells may use
    // `*marked_ - 1` as an index without checking it again.
    if (column < 1 || column > static_cast<int>(columns_.size())) return;
    if (marked_ == column)
        marked_.reset();
    else
        marked_ = column;
}

void CompareTable::toggleHighlight(const std::string& name) {
    // Highlights are kept by item name and not by row number, so they stay on the right item when
    // populate reorders the rows.
    auto it = std::find(highlightedNames_.begin(), highlightedNames_.end(), name);
    if (it != highlightedNames_.end())
        highlightedNames_.erase(it);
    else
        highlightedNames_.push_back(name);
}

bool CompareTable::highlighted(const std::string& name) const {
    return std::find(highlightedNames_.begin(), highlightedNames_.end(), name) != highlightedNames_.end();
}

std::vector<std::string> CompareTable::headers() const {
    // The list has n + 3 entries, in the same order as the texts from cells and the column numbers
    // of populate. Change all three together.
    std::vector<std::string> out{"Item"};
    std::string markedName;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::string name = columns_[i].displayName.empty() ? columns_[i].key : columns_[i].displayName;
        if (marked_ && *marked_ == static_cast<int>(i) + 1) {
            // The name is saved before the arrow is put in front of it, so the header of the last
            // column shows it without the arrow.
            markedName = name;
            name = "\u25ba " + name;
        }
        out.push_back(name);
    }
    out.push_back("Price");
    out.push_back(marked_ ? "Buck/bang (" + markedName + ")" : "Buck/bang");
    return out;
}

std::string CompareTable::valueCell(const Item& item, const CompareColumn& column) const {
    // A missing attribute gives an empty cell and not "0", so the user can tell the two apart.
    auto v = compareValue(item, column);
    if (!v) return {};
    // The unit belongs to the formatted branch alone; in raw mode the number stands by itself.
    if (column.perSecond()) return raw_ ? plainNumber(*v) : formatAmount(*v, 3, 0, 0) + " " + column.perSecondUnit;
    if (raw_) return plainNumber(*v);
    auto unit = column.info ? column.info->unit() : nullptr;
    if (unit) return TranslateValueUnit(*v, unit->displayName, unit->name);
    return formatAmount(*v, 3, 0, 0);
}

std::vector<std::string> CompareTable::cells(std::size_t row) const {
    // `at` throws std::out_of_range for a row past the end.
    const Item& item = *items_.at(row);
    std::vector<std::string> out{item.name};
    for (const auto& column : columns_) out.push_back(valueCell(item, column));
    const double p = price(item);
    out.push_back(p != 0 ? formatAmount(p, 3, 3, 9, true) : std::string());
    std::string bang;
    // The cell stays blank unless a column is marked, the price is known and the marked value is
    // positive, which also rules out dividing by zero.
    if (marked_ && p > 0) {
        auto v = compareValue(item, columns_[static_cast<std::size_t>(*marked_ - 1)]);
        if (v && *v > 0) bang = formatAmount(p / *v, 3, 3, 9, true);
    }
    out.push_back(bang);
    return out;
}

// ------------------------------------------------------------------ skills

namespace {
using SkillMap = std::map<std::string, int>;

// Keeps the highest level seen for a name. With 3 stored, a later 5 replaces it and a later 2
// changes nothing.
void raise(SkillMap& map, const std::string& name, int level) {
    auto [it, fresh] = map.emplace(name, level);
    if (!fresh && level > it->second) it->second = level;
}

// One source of skills for skillsText: an item, its charge if it has one, and the attribute stores
// of both. The pointers are borrowed, so the fit must not change while a list of these is in use.
struct Thing {
    const Item* item = nullptr;
    const Item* charge = nullptr;
    morvast::ModifiedAttributeDict* itemStore = nullptr;
    morvast::ModifiedAttributeDict* chargeStore = nullptr;
};

// Adds the skills that modify an attribute in `store`. Other modifiers fail the cast, and skills
// that belong to a different character are left out, since they say nothing about what this pilot
// needs. The level taken is the one the character has now.
void affecting(SkillMap& map, morvast::ModifiedAttributeDict* store, morvast::Character& character) {
    if (!store) return;
    for (auto key : store->iterAfflictions())
        for (const auto& [source, list] : store->getAfflictions(key))
            for (const auto& a : list)
                if (auto* skill = dynamic_cast<const morvast::Skill*>(a.modifier);
                    skill && &skill->character() == &character && skill->item())
                    raise(map, skill->item()->name, skill->level());
}

void required(SkillMap& map, const Item* item, morvast::Character& character) {
    if (!item) return;
    for (const auto& [skill, level] : item->requiredSkills()) {
        if (!skill) continue;
        // A skill the character has trained counts with its own level, and an untrained one with
        // the level the item asks for: a requirement of 4 gives 4 if untrained, 5 if trained to 5.
        const int own = character.getSkill(skill).level();
        raise(map, skill->name, own > 0 ? own : level);
    }
}

// Serves all the member lists of a fit, whatever their element type. Null entries and members
// without an item, such as empty slots, are passed over.
template <class List>
void gather(std::vector<Thing>& things, const List& list, bool withCharge) {
    for (const auto& member : list) {
        if (!member || !member->item()) continue;
        Thing t{member->item().get(), nullptr, member->itemModifiedAttributes(), nullptr};
        // The test is made at compile time, so element types that have no charge functions still
        // compile and are treated as having no charge.
        if constexpr (requires { member->charge(); member->chargeModifiedAttributes(); }) {
            if (withCharge && member->charge()) {
                t.charge = member->charge().get();
                t.chargeStore = member->chargeModifiedAttributes();
            }
        }
        things.push_back(t);
    }
}
}  // namespace

std::vector<bool> skillComponentsEnabled(morvast::Fit& fit) {
    // The positions matter: the six in the middle follow the order in which skillsText gathers
    // modules, drones, fighters, cargo, implants and boosters. The first and last entries are on
    // whatever the fit holds.
    return {true,
            !fit.modules.empty(),
            !fit.drones.empty(),
            !fit.fighters.empty(),
            !fit.cargo.empty(),
            !fit.appliedImplants().empty(),
            !fit.boosters.empty(),
            true};
}

std::string skillsText(morvast::Fit& fit, const SkillComponents& c) {
    // The afflictions read by `affecting` come from the calculated stores, so a fit that is not up
    // to date is calculated before anything is collected.
    if (!fit.calculated()) fit.calculateModifiedAttributes();
    std::vector<Thing> things;
    if (c.ship && fit.ship() && fit.ship()->item())
        things.push_back({fit.ship()->item().get(), nullptr, fit.ship()->itemModifiedAttributes(), nullptr});
    if (c.modules) gather(things, fit.modules, true);
    if (c.drones) gather(things, fit.drones, true);
    if (c.fighters) gather(things, fit.fighters, false);
    if (c.cargo) gather(things, fit.cargo, false);
    if (c.implants) gather(things, fit.appliedImplants(), false);
    if (c.boosters) gather(things, fit.boosters, false);
    auto& character = fit.character();
    SkillMap map;
    for (const auto& t : things) {
        affecting(map, t.itemStore, character);
        if (t.charge) affecting(map, t.chargeStore, character);
    }
    // Skills that only allow an item to be used may modify nothing and so be absent from the
    // afflictions; this pass adds them on request. Both passes fill the same map, so the higher
    // level wins.
    if (c.necessary)
        for (const auto& t : things) {
            required(map, t.item, character);
            required(map, t.charge, character);
        }
    std::string text;
    // Writes each level as a line of its own, since a skill plan is trained step by step: a skill
    // at level 3 gives three lines ending in 1, 2 and 3. Level 0 gives none. The map puts the
    // names in alphabetical order.
    for (const auto& [name, level] : map)
        for (int l = 1; l <= level; ++l) text += name + " " + std::to_string(l) + "\n";
    return text;
}

// ------------------------------------------------------------------ mutation slider

double sliderStep(double range) {
    // Written as a negated comparison so that NaN is caught together with zero and negative
    // ranges.
    if (!(range > 0)) return 0.0;
    double best = 0.0, bestSteps = kInf;
    for (double base : {1.0, 2.0, 5.0}) {
        // Each base gets the power of ten that splits the range into about 10 to 100 steps, and
        // the base with the fewest steps wins. For a range of 30 the candidates are 1 (30 steps),
        // 2 (15) and 0.5 (60), so the result is 2. The winner always gives at least about 10 and
        // fewer than about 25 steps.
        const double candidate = base * std::pow(10.0, std::floor(std::log10(range / base) - 1));
        const double steps = range / candidate;
        if (steps < bestSteps) {
            bestSteps = steps;
            best = candidate;
        }
    }
    return best;
}

// Finds how many decimals are needed to write both ends exactly, within 3 to 5. Ends of 0.8125 and
// 1.25 need 4 and 3, so the answer is 4. The 6 from `digitsOf` means "more than five" and is cut
// to 5 at the end.
int sliderDigits(double low, double high) {
    auto digitsOf = [](double v) {
        v = morvast::utils::floatUnerr(v);
        for (int d = 3; d <= 5; ++d)
            if (morvast::utils::roundHalfEven(v, d) == v) return d;
        return 6;
    };
    const int d = std::max({digitsOf(low), digitsOf(high), 3});
    return std::min(d, 5);
}

double sliderPercentage(double value, double base, double low, double high, bool inverse) {
    const double f = inverse ? -1.0 : 1.0;
    // The two sides of the base are scaled separately, so either end is a full 100 percent even if
    // the base is off centre. With low 80, base 100 and high 150, 125 gives 50 and 90 gives -50;
    // `inverse` swaps the signs.
    const double divisor = value >= base ? high - base : base - low;
    // The base lies on the end the value is heading for, so there is no span to measure against.
    if (divisor == 0) return 0.0;
    return (value - base) / divisor * 100 * f;
}

double toDisplay(const morvast::gamedata::Unit* unit, double raw) {
    if (!unit) return raw;
    auto v = unit->SimplifyValue(raw);
    // A unit may turn a number into text, which a slider cannot use; the raw number is kept then.
    return std::holds_alternative<double>(v) ? std::get<double>(v) : raw;
}

double fromDisplay(const morvast::gamedata::Unit* unit, double display) {
    if (!unit) return display;
    // The way back from toDisplay. If the unit has no reverse conversion, the number is taken as
    // already raw.
    return unit->ComplicateValue(display).value_or(display);
}

// Makes one slider row per usable mutator. The raw values decide which end is better, the display
// values decide where the ends lie on the slider, and `inverse` records when the two disagree.
std::vector<MutationRow> mutationRows(const Stuff& stuff) {
    const morvast::MutatedMixin* mutated = nullptr;
    // Only modules and drones can carry mutators here; for anything else `mutated` stays null and
    // the list is empty.
    if (auto* module = dynamic_cast<const morvast::Module*>(stuff.carrier)) mutated = module;
    if (auto* drone = dynamic_cast<const morvast::Drone*>(stuff.carrier)) mutated = drone;
    std::vector<MutationRow> rows;
    if (!mutated) return rows;
    const std::string groupName = stuff.item && stuff.item->group() ? stuff.item->group()->name : std::string();
    for (const auto& [id, m] : mutated->mutators()) {
        if (!m || m->isInvalid() || m->baseValue() == 0) continue;
        const auto& info = m->attribute();
        MutationRow row;
        row.attrID = id;
        row.attribute = info->displayName;
        row.iconID = info->iconID;
        row.unit = info->unit();
        const auto* unit = row.unit.get();
        auto endText = [&](double raw) {
            if (!unit) return FormatValue(raw, std::nullopt, "dec", 3);
            auto [shown, unitText] = unit->PreformatValue(raw);
            return FormatValue(shown, unitText, "dec", 3);
        };
        const bool highIsGood = mutationHighIsGood(groupName, info->name, m->highIsGood());
        // The two ends are put in numeric order because minValue is not assumed to be the smaller
        // one. The clamp of the base further down needs this: std::clamp is undefined when its
        // lower bound exceeds the upper.
        const double minRaw = m->minValue(), maxRaw = m->maxValue();
        const double lowerRaw = minRaw <= maxRaw ? minRaw : maxRaw;
        const double upperRaw = minRaw <= maxRaw ? maxRaw : minRaw;
        const bool upperBetter = highIsGood && upperRaw != lowerRaw;
        const double betterRaw = upperBetter ? upperRaw : lowerRaw;
        const double worseRaw = upperBetter ? lowerRaw : upperRaw;
        const double lowerDisplay = toDisplay(unit, lowerRaw), upperDisplay = toDisplay(unit, upperRaw);
        // The display maximum: the end with the larger display value (the lower end on a tie).
        const double displayMaxRaw = upperDisplay > lowerDisplay ? upperRaw : lowerRaw;
        row.worse = endText(worseRaw);
        row.better = endText(betterRaw);
        // A unit can turn the order round. If it shows 1 - raw as a percentage, raw 0.6 to 0.8 is
        // displayed as 40 to 20, so low is 20 and high is 40.
        row.low = std::min(lowerDisplay, upperDisplay);
        row.high = std::max(lowerDisplay, upperDisplay);
        // True when the end with the larger display value is the worse one. In the case of raw 0.6
        // to 0.8 shown as 40 to 20, a high raw value being good makes 40 the worse end, so the row
        // is inverse. Equal ends are never inverse.
        row.inverse = displayMaxRaw == worseRaw && upperRaw != lowerRaw;
        // The base is held inside the mutation range so that it does not lie off the slider; the
        // current value is passed on unclamped.
        row.base = toDisplay(unit, std::clamp(m->baseValue(), lowerRaw, upperRaw));
        row.value = toDisplay(unit, m->value());
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const MutationRow& a, const MutationRow& b) { return a.attribute < b.attribute; });
    return rows;
}

// Overrides the attribute's own definition for single pairs of group and attribute. The names must
// match exactly, so a missing group, which mutationRows passes as an empty string, falls back to
// `definitionSays`.
bool mutationHighIsGood(std::string_view groupName, std::string_view attrName, bool definitionSays) {
    if (groupName == "Stasis Web" && attrName == "speedFactor") return false;
    if (groupName == "Damage Control" && attrName == "duration") return true;
    if (groupName == "Siege Module" && attrName == "siegeLocalLogisticsDurationBonus") return false;
    return definitionSays;
}

// ------------------------------------------------------------------ window

std::string windowTitle(const std::optional<std::string>& context, const Item& item, bool debug,
                        std::string_view titleTemplate) {
    std::string title(titleTemplate);
    // Replaces the first occurrence of a placeholder and ignores a placeholder that the template
    // does not have, so a template may leave parts out.
    auto fill = [&](std::string_view key, const std::string& value) {
        const auto at = title.find(key);
        if (at != std::string::npos) title.replace(at, key.size(), value);
    };
    // The context brings its own blank after it and the debug part its own blank before it, so
    // leaving either out leaves no gap. "{context}{name}{debug_info}" gives "Module Web (526)" in
    // debug mode and just "Web" with neither.
    fill("{context}", context ? *context + " " : std::string());
    fill("{name}", item.name);
    fill("{debug_info}", debug ? " (" + std::to_string(item.ID) + ")" : std::string());
    return title;
}

std::vector<std::string> pageTitles(const Stuff* stuff, const Item& item, const std::optional<std::string>& context,
                                    std::size_t variationCount, bool debug) {
    // The order of the pushes is the order of the pages. Attributes, Requirements and Effects are
    // there in any case; the others depend on the data, so a page has no fixed index and should be
    // found by its title.
    std::vector<std::string> titles;
    if (item.traits()) titles.push_back("Traits");
    if (stuff && (stuff->kind == Kind::Module || stuff->kind == Kind::Drone) && stuff->mutated)
        titles.push_back("Mutations");
    if (!item.description().empty()) titles.push_back("Description");
    titles.push_back("Attributes");
    // The variations include the item itself when there is nothing else to compare, so a count of
    // one gives no page.
    if (variationCount > 1) titles.push_back("Compare");
    titles.push_back("Requirements");
    if (context && *context == "Skill") titles.push_back("Dependents");
    titles.push_back("Effects");
    if (stuff) titles.push_back("Affected by");
    if (stuff && (stuff->kind == Kind::Ship || stuff->kind == Kind::Citadel)) titles.push_back("Skills");
    if (debug) titles.push_back("Properties");
    return titles;
}

int Cascade::next(int mainX, int mainY, int mainW, int mainH, int width, int height) {
    const int n = ++counter;
    // Tests whether the offset of this window would push it past the right or bottom edge of the
    // main window. The restart affects the windows opened later; this one still gets `n`.
    if (n * kCascadeStep > mainX + mainW - width || n * kCascadeStep > mainY + mainH - height) counter = 1;
    return n;
}

void Cascade::release(int order) {
    // Only the latest number is handed back. With numbers 1 to 3 in use, lowering the counter for
    // number 1 would make the next window receive 3, which is still taken.
    if (order == counter) --counter;
}

}  // namespace altrix::gui::itemStats
