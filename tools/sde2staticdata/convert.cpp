/*
 * Converts the YAML tables of an unpacked game data package into JSON dumps under an output
 * folder. convertPackage() runs the whole job: it settles the version, build number and dump time
 * first, so an unusable package stops it before anything is written, and then reads types.yaml on
 * a second thread while it converts the other tables itself. The row functions each turn one entry
 * into one output row and keep no state between calls. Meta levels come from the dogma table and
 * the skill names in trait texts from the types, so both of those dumps are finished only after
 * the threads have joined.
 */
#include "tools/sde2staticdata/convert.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace sde {
namespace {

// Required-skill attribute pairs: skill type identifier, then the level needed.
constexpr std::pair<int, int> requiredSkillAttributes[] = {{182, 277},  {183, 278},  {184, 279},
                                                          {1285, 1286}, {1289, 1287}, {1290, 1288}};
// The level is stored as a dogma attribute of the type, so it is read from typeDogma.yaml and not
// from types.yaml.
constexpr int metaLevelAttribute = 633;

// Copies values under their own names. A missing field and a null one are treated alike: the key
// is left out of the row, so readers never meet a null from here.
void copyFields(Json& row, const Json& from, std::initializer_list<const char*> fields) {
    for (const char* field : fields) {
        auto it = from.find(field);
        if (it != from.end() && !it->is_null()) row[field] = *it;
    }
}

// The same rule as copyFields() for one field that has another name in the dump.
void copyAs(Json& row, const Json& from, const char* source, const char* target) {
    auto it = from.find(source);
    if (it != from.end() && !it->is_null()) row[target] = *it;
}

// Folds "absent" and "null" into a null pointer, so callers need one test. The pointer refers into
// the given object and is valid only while that object lives unchanged.
const Json* member(const Json& from, const char* field) {
    auto it = from.find(field);
    return it == from.end() || it->is_null() ? nullptr : &*it;
}

// The English text of a per-language object (or the text itself).
std::optional<std::string> englishOf(const Json& texts) {
    // A plain string counts as English. An object without a string under "en" gives nothing, which
    // putLanguages() takes as a reason to write no columns at all.
    if (texts.is_string()) return texts.get<std::string>();
    if (texts.is_object()) {
        auto it = texts.find("en");
        if (it != texts.end() && it->is_string()) return it->get<std::string>();
    }
    return std::nullopt;
}

// Falls back from the wanted language to English and then to an empty string, so it always returns
// a usable text. With only {"en": "Hull"} given, the code "de" yields "Hull".
std::string textIn(const Json& texts, const char* code) {
    if (texts.is_object()) {
        auto it = texts.find(code);
        if (it != texts.end() && it->is_string()) return it->get<std::string>();
    }
    return englishOf(texts).value_or("");
}

// Holds string literals only, so the table can be constexpr. The symbol may be empty, in which
// case formatBonus() prints the bare number.
struct Unit {
    int id;
    const char* name;
    const char* symbol;
};

// The game's dogma units. The export has no table of them; identifiers, names and display
// symbols are the game's own.
constexpr Unit units[] = {
    {1, "Length", "m"},
    {2, "Mass", "kg"},
    {3, "Time", "sec"},
    {4, "Electric Current", "A"},
    {5, "Temperature", "K"},
    {6, "Amount Of Substance", "mol"},
    {7, "Luminous Intensity", "cd"},
    {8, "Area", "m2"},
    {9, "Volume", "m3"},
    {10, "Speed", "m/sec"},
    {11, "Acceleration", "m/sec"},
    {12, "WaveNumber", "m-1"},
    {13, "Mass Density", "kg/m3"},
    {14, "Specific Volume", "m3/kg"},
    {15, "Current Density", "A/m2"},
    {16, "Magnetic Field Strength", "A/m"},
    {17, "Amount-Of-Substance Concentration", "mol/m3"},
    {18, "Luminance", "cd/m2"},
    {19, "Mass Fraction", "kg/kg"},
    {101, "Milliseconds", "s"},
    {102, "Millimeters", "mm"},
    {103, "MegaPascals", ""},
    {104, "Multiplier", "x"},
    {105, "Percentage", "%"},
    {106, "Teraflops", "tf"},
    {107, "MegaWatts", "MW"},
    {108, "Inverse Absolute Percent", "%"},
    {109, "Modifier Percent", "%"},
    {111, "Inversed Modifier Percent", "%"},
    {112, "Radians/Second", "rad/sec"},
    {113, "Hitpoints", "HP"},
    {114, "capacitor units", "GJ"},
    {115, "groupID", "groupID"},
    {116, "typeID", "typeID"},
    {117, "Sizeclass", "1=small 2=medium 3=large 4=xlarge"},
    {118, "Ore units", "Ore units"},
    {119, "attributeID", "attributeID"},
    {120, "attributePoints", "points"},
    {121, "realPercent", "%"},
    {122, "Fitting slots", ""},
    {123, "trueTime", "sec"},
    {124, "Modifier Relative Percent", "%"},
    {125, "Newton", "N"},
    {126, "Light Year", "ly"},
    {127, "Absolute Percent", "%"},
    {128, "Drone bandwidth", "Mbit/sec"},
    {129, "Hours", ""},
    {133, "Money", "ISK"},
    {134, "Logistical Capacity", "m3/hour"},
    {135, "Astronomical Unit", "AU"},
    {136, "Slot", "Slot"},
    {137, "Boolean", "1=True 0=False"},
    {138, "Units", "units"},
    {139, "Bonus", "+"},
    {140, "Level", "Level"},
    {141, "Hardpoints", "hardpoints"},
    {142, "Sex", "1=Male 2=Unisex 3=Female"},
    {143, "Datetime", ""},
    {205, "Warp speed", "AU/s"},
};

// A linear search is enough for a table this small. An unknown identifier gives null, which
// formatBonus() treats like a unit without a symbol.
const Unit* findUnit(long long id) {
    for (const auto& unit : units)
        if (unit.id == id) return &unit;
    return nullptr;
}

// Prints up to four decimals without padding: 0.25 becomes "0.2500" and then "0.25", and 10
// becomes "10.0000", "10." and then "10".
std::string trimmedNumber(double amount) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", amount);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // The decimal point stops the removal of zeros, so those of a whole number such as 10 survive.
    // It is then dropped itself.
    if (!text.empty() && text.back() == '.') text.pop_back();
    // A tiny negative amount rounds to nothing but keeps its sign: -0.00001 prints as "-0.0000"
    // and is trimmed to "-0".
    if (text == "-0") text = "0";
    return text;
}

// One section of a trait text: {"header", "bonuses": [{"number"?, "text"}]}, bonuses in order
// of importance. Null when the section has no bonus.
Json section(const std::string& header, const Json& bonuses, const char* code) {
    // A default Json is null; the callers test for that and leave the whole section out.
    if (!bonuses.is_array() || bonuses.empty()) return Json();
    // Sorts pointers so that the entries, with their texts in several languages, are not copied.
    // The sort is stable, so bonuses of equal importance keep the export's order, and one without
    // an importance counts as 0.
    std::vector<const Json*> ordered;
    for (const auto& bonus : bonuses) ordered.push_back(&bonus);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Json* a, const Json* b) {
        return a->value("importance", 0LL) < b->value("importance", 0LL);
    });
    Json lines = Json::array();
    for (const Json* bonus : ordered) {
        Json line = Json::object();
        // "number" is written only when the entry has a numeric amount; a bonus that is pure text
        // has none. "text" is always there, though it may be empty.
        if (const Json* amount = member(*bonus, "bonus"); amount && amount->is_number()) {
            std::optional<long long> unit;
            if (const Json* u = member(*bonus, "unitID"); u && u->is_number_integer()) unit = u->get<long long>();
            line["number"] = formatBonus(amount->get<double>(), unit);
        }
        const Json* text = member(*bonus, "bonusText");
        line["text"] = text ? textIn(*text, code) : std::string();
        lines.push_back(std::move(line));
    }
    return Json{{"header", header}, {"bonuses", std::move(lines)}};
}

// Creates the folder if needed and replaces an existing file. The stream is tested after opening
// and again after writing, and either failure throws with the path.
void writeJson(const fs::path& path, const Json& value) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    // Compact output. The replace handler puts a substitute character in place of invalid UTF-8;
    // the default handler would throw and end the conversion over one bad text.
    out << value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Writes a keyed dump from its rows without building one large JSON object.
void writeKeyed(const fs::path& path, const std::vector<std::pair<std::string, Json>>& rows) {
    // Rows are written in the order given, and only one row's text is built at a time. Keys are
    // not compared, so a key that occurs twice in the rows occurs twice in the file.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << '{';
    bool first = true;
    for (const auto& [key, row] : rows) {
        if (!first) out << ',';
        first = false;
        // Passing the key through Json adds its quotes and escapes.
        out << Json(key).dump() << ':' << row.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    out << '}';
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The whole key has to be a number: "12a", " 12" and an empty key throw, and so does a value too
// large for long long. A key with a stray character therefore stops the run instead of being cut
// to its leading digits.
long long keyNumber(const std::string& key) {
    long long value = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (ec != std::errc() || end != key.data() + key.size()) throw std::runtime_error("not an identifier: " + key);
    return value;
}

using Rows = std::vector<std::pair<std::string, Json>>;

// Each entry is converted as it is read, so only the converted rows pile up in memory. The plain
// function pointer suits converters with a single argument; convertType() takes two and is called
// from its own reader.
Rows convertFile(const fs::path& path, Json (*convertRow)(const Json&)) {
    Rows rows;
    streamYamlFile(path, [&](const std::string& key, Json&& entry) { rows.emplace_back(key, convertRow(entry)); });
    return rows;
}

// Starts counting when it is created. The steady clock is used so that a change of the system time
// cannot distort the result.
class Stopwatch {
public:
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

// Writes a column for each language or none at all. Without English text nothing is written; with
// it, languages that lack a translation get the English, so a reader who finds one column can rely
// on the others.
void putLanguages(Json& row, const std::string& base, const Json& texts) {
    if (!englishOf(texts)) return;
    for (const auto& language : languages) row[base + language.suffix] = textIn(texts, language.code);
}

// The caller may leave the meta level out: convertPackage() does, because the dogma table is being
// read at the same time, and adds the level after both are done.
Json convertType(const Json& type, std::optional<long long> metaLevel) {
    Json row = Json::object();
    if (const Json* name = member(type, "name")) putLanguages(row, "typeName", *name);
    if (const Json* description = member(type, "description")) putLanguages(row, "description", *description);
    copyFields(row, type,
               {"groupID", "published", "raceID", "factionID", "marketGroupID", "iconID", "graphicID", "metaGroupID",
                "variationParentTypeID", "mass", "capacity", "volume", "radius"});
    if (metaLevel) row["metaLevel"] = *metaLevel;
    return row;
}

Json convertGroup(const Json& group) {
    Json row = Json::object();
    if (const Json* name = member(group, "name")) putLanguages(row, "groupName", *name);
    copyFields(row, group, {"published", "categoryID", "iconID"});
    return row;
}

Json convertCategory(const Json& category) {
    Json row = Json::object();
    if (const Json* name = member(category, "name")) putLanguages(row, "categoryName", *name);
    copyFields(row, category, {"published", "iconID"});
    return row;
}

// Three fields change their names on the way: name becomes attributeName, categoryID becomes
// attributeCategory, and displayNameID supplies the displayName columns. The description is kept
// in English only, in a single column.
Json convertAttribute(const Json& attribute) {
    Json row = Json::object();
    copyAs(row, attribute, "name", "attributeName");
    copyFields(row, attribute, {"defaultValue", "maxAttributeID", "published", "highIsGood", "iconID", "unitID"});
    copyAs(row, attribute, "categoryID", "attributeCategory");
    if (const Json* description = member(attribute, "description"))
        if (auto english = englishOf(*description)) row["description"] = *english;
    if (const Json* name = member(attribute, "displayNameID")) putLanguages(row, "displayName", *name);
    return row;
}

// An empty modifier list is left out like a missing one, so a row with modifierInfo always has at
// least one entry in it.
Json convertEffect(const Json& effect) {
    Json row = Json::object();
    copyFields(row, effect,
               {"effectName", "effectCategory", "published", "isAssistance", "isOffensive", "resistanceAttributeID"});
    // What the effect changes, as the export lists it: one entry per modification.
    if (const Json* modifiers = member(effect, "modifierInfo"); modifiers && modifiers->is_array() && !modifiers->empty())
        row["modifierInfo"] = *modifiers;
    if (const Json* description = member(effect, "descriptionID"))
        if (auto english = englishOf(*description)) row["description"] = *english;
    return row;
}

// Despite their names, nameID and descriptionID are read as texts here, not as identifiers.
// convertMetaGroup() does the same with its nameID.
Json convertMarketGroup(const Json& marketGroup) {
    Json row = Json::object();
    if (const Json* name = member(marketGroup, "nameID")) putLanguages(row, "name", *name);
    if (const Json* description = member(marketGroup, "descriptionID")) putLanguages(row, "description", *description);
    copyFields(row, marketGroup, {"hasTypes", "parentGroupID", "iconID"});
    return row;
}

Json convertMetaGroup(const Json& metaGroup) {
    Json row = Json::object();
    if (const Json* name = member(metaGroup, "nameID")) putLanguages(row, "name", *name);
    return row;
}

// Both lists are always written, as empty arrays when missing or of another type, so a reader can
// loop over them without a test. This differs from copyFields(), which leaves such keys out.
Json convertTypeDogma(const Json& dogma) {
    Json row = Json::object();
    const Json* attributes = member(dogma, "dogmaAttributes");
    const Json* effects = member(dogma, "dogmaEffects");
    row["dogmaAttributes"] = attributes && attributes->is_array() ? *attributes : Json::array();
    row["dogmaEffects"] = effects && effects->is_array() ? *effects : Json::array();
    return row;
}

namespace {
// Returns the value of the first entry with this identifier. Entries that lack a number in either
// field are skipped, so a malformed entry looks the same as an absent attribute.
std::optional<double> attributeValue(const Json& dogma, int attributeID) {
    const Json* attributes = member(dogma, "dogmaAttributes");
    if (!attributes || !attributes->is_array()) return std::nullopt;
    for (const auto& entry : *attributes) {
        const Json* id = member(entry, "attributeID");
        const Json* value = member(entry, "value");
        if (id && value && id->is_number() && value->is_number() && id->get<long long>() == attributeID)
            return value->get<double>();
    }
    return std::nullopt;
}
}  // namespace

std::optional<long long> metaLevelOf(const Json& dogma) {
    auto value = attributeValue(dogma, metaLevelAttribute);
    if (!value) return std::nullopt;
    // Attribute values are read as floating point, so the level is rounded to the nearest whole
    // number, where a plain cast would cut 3.9999 down to 3.
    return std::llround(*value);
}

// Builds a map from skill identifier to level. If attribute 182 is 3300 and attribute 277 is 2,
// the result holds "3300": 2. Should two pairs name the same skill, the later pair in the table
// wins.
Json requiredSkillsOf(const Json& dogma) {
    Json skills = Json::object();
    for (const auto& [skillAttribute, levelAttribute] : requiredSkillAttributes) {
        auto skill = attributeValue(dogma, skillAttribute);
        auto level = attributeValue(dogma, levelAttribute);
        // Half a pair is of no use, so both values are needed. The finite test has to come before
        // the casts below, because converting NaN or infinity to an integer is undefined.
        if (!skill || !level || !std::isfinite(*skill) || !std::isfinite(*level)) continue;
        skills[std::to_string(static_cast<long long>(*skill))] = static_cast<long long>(*level);
    }
    return skills;
}

// Attaches the unit in the way a reader expects: 5 with unit 105 gives "5%", 2.5 with unit 1 gives
// "2.5 m", and 10 with unit 139 gives "+10". A negative amount with that last unit keeps its own
// minus sign, as in "-10".
std::string formatBonus(double amount, std::optional<long long> unitID) {
    std::string number = trimmedNumber(amount);
    const Unit* unit = unitID ? findUnit(*unitID) : nullptr;
    if (!unit || !*unit->symbol) return number;
    std::string symbol = unit->symbol;
    if (symbol == "+") return amount < 0 ? number : "+" + number;
    if (symbol == "%" || symbol == "x") return number + symbol;
    return number + " " + symbol;
}

// Returns one row with a text object per language, or null when the type has no bonus to show.
// Section order is fixed by the code, while the bonuses inside are ordered by section(). A skill
// key that is not a number throws.
Json convertTraits(long long typeID, const Json& traits, const NameLookup& names) {
    Json row = Json::object();
    row["typeID"] = typeID;
    bool any = false;
    for (const auto& language : languages) {
        Json text = Json::object();
        Json skills = Json::array();
        if (const Json* perSkill = member(traits, "types"); perSkill && perSkill->is_object()) {
            for (const auto& [skillKey, bonuses] : perSkill->items()) {
                const Json* skillName = names(keyNumber(skillKey));
                // A skill the lookup does not know still gets a header, such as "Skill 3300", so
                // its bonuses are not lost.
                std::string name = skillName ? textIn(*skillName, language.code) : "Skill " + skillKey;
                Json s = section(name + " bonuses (per skill level):", bonuses, language.code);
                if (!s.is_null()) skills.push_back(std::move(s));
            }
        }
        if (!skills.empty()) text["skills"] = std::move(skills);
        if (const Json* role = member(traits, "roleBonuses")) {
            Json s = section("Role Bonus:", *role, language.code);
            if (!s.is_null()) text["role"] = std::move(s);
        }
        if (const Json* misc = member(traits, "miscBonuses")) {
            Json s = section("Misc Bonus:", *misc, language.code);
            if (!s.is_null()) text["misc"] = std::move(s);
        }
        any = any || !text.empty();
        // Stored even when empty, so a row that is returned has an entry for each language.
        row[std::string("traits") + language.suffix] = std::move(text);
    }
    return any ? row : Json();
}

Json unitsDump() {
    Json dump = Json::object();
    for (const auto& unit : units) {
        Json row = Json::object();
        row["name"] = unit.name;
        // The table has one symbol per unit, so each language gets the same text.
        for (const auto& language : languages) row[std::string("displayName") + language.suffix] = unit.symbol;
        // Appends directly to the vector beneath the ordered object, which skips the search for an
        // existing key. The identifiers in the table must therefore stay unique, or the dump would
        // hold a key twice. The cast compiles only while Json keeps its objects in such a vector.
        static_cast<std::vector<std::pair<const std::string, Json>>&>(dump.get_ref<Json::object_t&>())
            .emplace_back(std::to_string(unit.id), std::move(row));
    }
    return dump;
}

// Packs three version numbers into one, three digits each for the last two: "126.6.18" becomes
// 126006018. Text from a plus sign on is ignored.
long long clientBuildFromVersion(const std::string& version) {
    std::string core = version.substr(0, version.find('+'));
    long long parts[3] = {0, 0, 0};
    const char* p = core.data();
    const char* end = p + core.size();
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || parts[i] < 0 || parts[i] > 999 || (i < 2 ? next == end || *next != '.' : next != end))
            throw std::runtime_error("unexpected package version: " + version);
        p = next + 1;
    }
    return parts[0] * 1000000 + parts[1] * 1000 + parts[2];
}

std::optional<long long> knownDumpTime(const std::string& version) {
    // Publication times of the package versions on the npm registry.
    static const std::pair<const char*, long long> known[] = {
        {"126.6.18", 1718696665},  // 2024-06-18T07:44:25Z
    };
    // Cut in the same way as for the build number, so a suffix after a plus sign does not hide a
    // known version. The rest has to match exactly.
    std::string core = version.substr(0, version.find('+'));
    for (const auto& [v, time] : known)
        if (core == v) return time;
    return std::nullopt;
}

// Written as a list of name and value rows, not as one object with two keys.
Json metadataDump(long long clientBuild, long long dumpTime) {
    return Json::array({Json{{"field_name", "client_build"}, {"field_value", clientBuild}},
                        Json{{"field_name", "dump_time"}, {"field_value", dumpTime}}});
}

// Reports failures by throwing. There is no clean-up on the way out, so dumps written before a
// failure stay in the output folder; treat that folder as complete only after a normal return.
void convertPackage(const fs::path& packageRoot, const fs::path& outDir, const ConvertOptions& options,
                    std::ostream& progress) {
    Stopwatch watch;
    const fs::path fsd = packageRoot / "sde" / "fsd";
    if (!fs::is_directory(fsd)) throw std::runtime_error("no sde/fsd folder under " + packageRoot.string());

    std::ifstream packageFile(packageRoot / "package.json");
    if (!packageFile) throw std::runtime_error("no package.json under " + packageRoot.string());
    const std::string version = Json::parse(packageFile).at("version").get<std::string>();
    const long long clientBuild = clientBuildFromVersion(version);
    // A time given by the caller takes precedence over the table. With neither, the run stops
    // here, before the output folder is touched.
    const auto dumpTime = options.dumpTime ? options.dumpTime : knownDumpTime(version);
    if (!dumpTime)
        throw std::runtime_error("no known dump time for package version " + version + "; give --dump-time");
    progress << "package version " << version << ": client build " << clientBuild << ", dump time " << *dumpTime
             << std::endl;

    // types.yaml is most of the work: it is read on a thread of its own while the rest is
    // converted beside it.
    std::vector<std::pair<std::string, Json>> types;  // the export's entries, trimmed to what is used
    std::vector<std::pair<long long, Json>> traits;
    // An exception that left the thread's function would end the program, so it is caught there,
    // kept here and thrown again after the join.
    std::exception_ptr typesFailure;
    // Until the join, types, traits and typesFailure belong to this thread alone. There is no
    // lock, so the code beside it must not touch them.
    std::thread typesReader([&] {
        try {
            streamYamlFile(fsd / "types.yaml", [&](const std::string& key, Json&& entry) {
                // The traits are moved out of the entry before the row is made. convertType() does
                // not read them, and moving saves a copy of a large tree.
                if (auto it = entry.find("traits"); it != entry.end() && !it->is_null())
                    traits.emplace_back(keyNumber(key), std::move(*it));
                types.emplace_back(key, convertType(entry, std::nullopt));
            });
        } catch (...) {
            typesFailure = std::current_exception();
        }
    });

    std::unordered_map<long long, long long> metaLevels;
    Rows requiredSkills;
    std::exception_ptr restFailure;
    // Everything up to the join is guarded, because leaving this scope with the thread still
    // joinable would terminate the program.
    try {
        Rows dogma;
        streamYamlFile(fsd / "typeDogma.yaml", [&](const std::string& key, Json&& entry) {
            // One pass over the dogma table feeds three results: the meta levels for later, the
            // required skills and the dogma rows themselves.
            if (auto level = metaLevelOf(entry)) metaLevels[keyNumber(key)] = *level;
            Json skills = requiredSkillsOf(entry);
            // Types that need no skill get no row, so in this dump a missing key means no
            // requirements.
            if (!skills.empty()) requiredSkills.emplace_back(key, std::move(skills));
            dogma.emplace_back(key, convertTypeDogma(entry));
        });
        writeKeyed(outDir / "fsd_built" / "typedogma.0.json", dogma);
        // Destroys the written rows here, so their contents do not take up memory while the other
        // tables are converted.
        dogma.clear();
        writeKeyed(outDir / "fsd_built" / "requiredskillsfortypes.0.json", requiredSkills);
        writeKeyed(outDir / "fsd_built" / "groups.0.json", convertFile(fsd / "groups.yaml", convertGroup));
        writeKeyed(outDir / "fsd_built" / "categories.0.json", convertFile(fsd / "categories.yaml", convertCategory));
        writeKeyed(outDir / "fsd_built" / "dogmaattributes.0.json",
                   convertFile(fsd / "dogmaAttributes.yaml", convertAttribute));
        writeKeyed(outDir / "fsd_built" / "dogmaeffects.0.json", convertFile(fsd / "dogmaEffects.yaml", convertEffect));
        writeKeyed(outDir / "fsd_built" / "marketgroups.0.json",
                   convertFile(fsd / "marketGroups.yaml", convertMarketGroup));
        writeKeyed(outDir / "fsd_built" / "metagroups.0.json", convertFile(fsd / "metaGroups.yaml", convertMetaGroup));
        writeJson(outDir / "fsd_built" / "dogmaunits.0.json", unitsDump());
        // The export has no mutaplasmid or clone-grade data: the dumps exist, empty.
        writeJson(outDir / "fsd_built" / "dynamicitemattributes.0.json", Json::object());
        writeJson(outDir / "fsd_lite" / "clonegrades.0.json", Json::object());
        writeJson(outDir / "vorlane" / "metadata.0.json", metadataDump(clientBuild, *dumpTime));
        progress << "converted the dogma, groups, categories, market and meta groups (" << watch.seconds() << " s)"
                 << std::endl;
    } catch (...) {
        restFailure = std::current_exception();
    }
    // Has to come before any look at the reader's results or its failure. If both sides failed,
    // the failure from types.yaml is the one reported.
    typesReader.join();
    if (typesFailure) std::rethrow_exception(typesFailure);
    if (restFailure) std::rethrow_exception(restFailure);

    // Maps an identifier to its position in types, used below to find the skills' names. If an
    // identifier occurs twice, emplace keeps the first position.
    std::unordered_map<long long, std::size_t> typeIndex;
    typeIndex.reserve(types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        const long long id = keyNumber(types[i].first);
        typeIndex.emplace(id, i);
        // Fills in the level that convertType() was called without. A type with no level in the
        // dogma table simply has no metaLevel key.
        if (auto it = metaLevels.find(id); it != metaLevels.end()) types[i].second["metaLevel"] = it->second;
    }

    // Trait headers name the skills in each language, from the skills' own type names.
    std::unordered_map<long long, Json> skillNames;
    for (const auto& [typeID, typeTraits] : traits) {
        const Json* perSkill = member(typeTraits, "types");
        if (!perSkill || !perSkill->is_object()) continue;
        for (const auto& [skillKey, bonuses] : perSkill->items()) {
            const long long skill = keyNumber(skillKey);
            auto it = typeIndex.find(skill);
            // Skips skills that have been handled for an earlier type, and those without a type
            // entry; the latter get the numbered header from convertTraits().
            if (it == typeIndex.end() || skillNames.count(skill)) continue;
            const Json& row = types[it->second].second;
            // Turns the row's suffixed name columns back into an object keyed by language code,
            // the form that textIn() reads.
            Json byCode = Json::object();
            for (const auto& language : languages)
                if (auto text = row.find(std::string("typeName") + language.suffix); text != row.end())
                    byCode[language.code] = *text;
            skillNames.emplace(skill, std::move(byCode));
        }
    }
    // Gives out pointers into skillNames, which is complete by now and must not change while the
    // trait texts are built.
    auto names = [&](long long typeID) -> const Json* {
        auto it = skillNames.find(typeID);
        return it == skillNames.end() ? nullptr : &it->second;
    };
    Json traitRows = Json::array();
    for (const auto& [typeID, typeTraits] : traits) {
        Json row = convertTraits(typeID, typeTraits, names);
        // A null row means that none of the type's sections had a bonus, so the dump has no entry
        // for it.
        if (!row.is_null()) traitRows.push_back(std::move(row));
    }
    writeJson(outDir / "vorlane" / "traits.0.json", traitRows);
    // Written last because the rows had to wait for their meta levels, and the skill names above
    // were read from them.
    writeKeyed(outDir / "fsd_built" / "types.0.json", types);
    progress << "converted " << types.size() << " types and " << traitRows.size() << " trait texts ("
             << watch.seconds() << " s)" << std::endl;
}

}  // namespace sde
