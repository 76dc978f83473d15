/*
 * Rebuilds the game database from JSON dumps and tells whether such a rebuild is due. The check
 * compares the build number and layout version stored in the database with those of the dumps and
 * the program. A rebuild works on a scratch file: the tables are created, one Rebuild object runs
 * its loading steps and corrections inside one transaction, and the finished file is renamed over
 * the old one and opened. Early steps leave lists in that object (kept types, group categories,
 * attribute values, effects) which later steps read, so the order of the steps matters. Meanwhile
 * termination signals are merely recorded in a shared atomic, which is looked at between steps and
 * turned into an exception.
 */
#include "db_update.h"

#include "config.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "utils/jsonRead.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace altrix {
namespace {

using Json = nlohmann::ordered_json;
using JsonStorage = std::vector<std::pair<const std::string, Json>>;

// ---- the end of the session during the rebuild

// The signal that asked the program to end while the rebuild ran, or 0.
std::atomic<int> endRequested{0};
// A signal handler may touch an atomic only if it is lock-free; one built on a lock could deadlock
// when the signal interrupts its holder.
static_assert(std::atomic<int>::is_always_lock_free);

// Storing a number is all that may be done here, as the signal can arrive in the middle of an
// allocation or an SQLite call. A second signal overwrites the first, so the message names the
// latest one.
extern "C" void noteEndRequest(int signal) { endRequested = signal; }

// While it lives, SIGTERM, SIGHUP and SIGINT only note that the program is to end; the handlers
// that were there before come back with its end. A SIGINT that the program was started with
// ignored (in the background of a shell) stays ignored.
class EndRequestsNoted {
public:
    // Clears what an earlier rebuild in this process may have left, then swaps the three handlers
    // one by one. The reset comes first, so a signal that arrives as soon as a handler is in place
    // is not lost.
    EndRequestsNoted() {
        endRequested = 0;
        struct sigaction noting {};
        noting.sa_handler = &noteEndRequest;
        sigemptyset(&noting.sa_mask);
        // The file work under way goes on: the request is answered between the steps.
        noting.sa_flags = SA_RESTART;
        for (Kept& kept : kept_) {
            // With no new action given, this call only reads the present one. If that fails there
            // is nothing to go back to, so the signal keeps its handling and `replaced` stays
            // false.
            if (::sigaction(kept.signal, nullptr, &kept.previous) != 0) continue;
            // The two handler members may share storage, so `sa_handler` means something only when
            // SA_SIGINFO is not set; hence the flag is tested before the comparison with SIG_IGN.
            if (kept.signal == SIGINT && !(kept.previous.sa_flags & SA_SIGINFO) && kept.previous.sa_handler == SIG_IGN)
                continue;
            // Set only when the swap succeeded, which is what the destructor goes by.
            kept.replaced = ::sigaction(kept.signal, &noting, nullptr) == 0;
        }
    }
    // Puts back just the handlers that were really replaced. The noted signal itself stays in
    // `endRequested`, so `update_db` can still read it after this object is gone.
    ~EndRequestsNoted() {
        for (const Kept& kept : kept_)
            if (kept.replaced) ::sigaction(kept.signal, &kept.previous, nullptr);
    }
    // A copy would restore the old handlers twice, the first time while the other object still
    // counts on its own being in place.
    EndRequestsNoted(const EndRequestsNoted&) = delete;
    EndRequestsNoted& operator=(const EndRequestsNoted&) = delete;

private:
    // One signal with the action it had before. `previous` is valid only if reading it succeeded,
    // and `replaced` is set only after that.
    struct Kept {
        int signal;
        struct sigaction previous {};
        bool replaced = false;
    };
    // Only the signal numbers are given; the other two members take their defaults, so an entry
    // counts as untouched until the constructor has replaced its handler.
    Kept kept_[3] = {{SIGTERM}, {SIGHUP}, {SIGINT}};
};

// The common first half of both cancellation messages; the callers add what became of the
// database, which differs before and after the rename.
std::string endedOnSignal(int signal) {
    return "altrix ended on signal " + std::to_string(signal) + " (" + ::strsignal(signal) +
           ") during the game data rebuild";
}

// Gives the rebuild up once the program was asked to end.
void stopIfEndRequested(const fs::path& gameDB) {
    // The atomic is read once into a local, so the signal tested and the signal named in the
    // message are the same even if another arrives in between. Zero, meaning no request, falls
    // through.
    if (const int signal = endRequested)
        throw RebuildCancelled(endedOnSignal(signal) + "; " +
                               (fs::exists(gameDB) ? "the previous game database is left as it was."
                                                   : "no game database was written."));
}

// Progress and findings go to standard output as plain lines, not to the log.
void say(const std::string& line) { std::cout << line << std::endl; }

// The suffixes of the dumps' per-language fields and of the database's language columns.
constexpr const char* dumpEnglish = "_en-us";
// English is not in this list because its columns carry no suffix; `mapLanguages` treats it apart.
constexpr const char* otherLanguages[] = {"_fr", "_ja", "_ko", "_ru", "_zh"};

// Text of nothing but blanks gives an empty string. For " 12 " the first non-blank is at 1 and the
// last at 2, so 2 - 1 + 1 = 2 characters are taken.
std::string trim(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The whole trimmed text must be one decimal number. " 587 " gives 587, while "12a", "+5", "1.0",
// an empty text and a number beyond 64 bits give none.
std::optional<std::int64_t> toInteger(const std::string& text) {
    std::string t = trim(text);
    std::int64_t value = 0;
    // `from_chars` stops at the first character it cannot use and still reports success, so "12a"
    // is caught only by comparing `end` with the end of the text.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return value;
}

// Fractions are cut towards zero, so 3.9 becomes 3 and -3.9 becomes -3. Strings go through the
// text form above; null, booleans, arrays and objects give none.
std::optional<std::int64_t> toInteger(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (value.is_string()) return toInteger(value.get<std::string>());
    return std::nullopt;
}

// Lets a message print a version that the database lacks as nothing instead of failing on the
// empty optional.
std::string orEmpty(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : std::string(); }

// ---- Reading the dumps ------------------------------------------------------------------------

// A dump: staticdata/<source>/<name>.<i>.json for i = 0, 1, ... up to the first missing file.
// Objects merge key by key (later files win), arrays concatenate. None without a file 0.
std::optional<Json> readDump(const fs::path& staticdata, const std::string& source, const std::string& name) {
    std::optional<Json> merged;
    // The place of each key in the merged object's storage. An ordered JSON object searches its
    // keys one after another, so without this index merging large dumps would take time quadratic
    // in the number of keys.
    std::unordered_map<std::string, std::size_t> positions;
    for (int i = 0;; ++i) {
        const fs::path path = staticdata / source / (name + "." + std::to_string(i) + ".json");
        // A gap in the numbering ends the dump: with files 0, 1 and 3 present, file 3 is not read.
        if (!fs::exists(path)) break;
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + path.string());
        Json part;
        try {
            part = readJson<Json>(in);
        } catch (const Json::parse_error& e) {
            throw std::runtime_error("broken game-data dump " + path.string() + ": " + e.what());
        }
        // The first file is taken over whole and sets the kind, object or array, that the
        // following files must share.
        if (!merged) {
            merged = std::move(part);
            if (merged->is_object()) {
                // The ordered object is a vector of pairs underneath; seen as such, it can be
                // reached by position, which the ordinary interface does not offer.
                const auto& storage = static_cast<const JsonStorage&>(merged->get_ref<const Json::object_t&>());
                for (std::size_t k = 0; k < storage.size(); ++k) positions.emplace(storage[k].first, k);
            }
            continue;
        }
        if (merged->is_object() && part.is_object()) {
            auto& storage = static_cast<JsonStorage&>(merged->get_ref<Json::object_t&>());
            for (auto& [key, value] : part.get_ref<Json::object_t&>()) {
                // `storage.size()` is the place a new key is about to take, so the index must be
                // updated before the value is appended. Files {"a":1,"b":2} and {"b":3,"c":4}
                // merge to a=1, b=3, c=4: b keeps its place and gets the later value, c goes to
                // the end.
                auto [at, added] = positions.emplace(key, storage.size());
                if (added) storage.emplace_back(key, std::move(value));
                else storage[at->second].second = std::move(value);
            }
        } else if (merged->is_array() && part.is_array()) {
            for (auto& value : part) merged->push_back(std::move(value));
        } else {
            // Anything other than two objects or two arrays ends here, as there is no rule for
            // joining them.
            throw std::runtime_error("game-data dump " + path.string() + " is not of the kind of its first file");
        }
    }
    return merged;
}

// For dumps the rebuild cannot do without: a missing file 0 becomes an error naming the dump,
// which makes the whole rebuild fail.
Json requireDump(const fs::path& staticdata, const std::string& source, const std::string& name) {
    auto dump = readDump(staticdata, source, name);
    if (!dump) throw std::runtime_error("Missing game-data dump: " + source + "/" + name);
    // Moved out explicitly, because returning the content of an optional would otherwise copy the
    // whole dump.
    return std::move(*dump);
}

// The rows of a keyed dump, each with its key as an integer under `keyField`.
std::vector<Json> keyedRows(Json&& dump, const std::string& keyField, const std::string& what) {
    std::vector<Json> rows;
    // An array has no keys to add, so its rows go on unchanged. They must carry the identifier
    // themselves, and not being objects is not noticed here but when a caller looks up a field.
    if (dump.is_array()) {
        for (auto& row : dump) rows.push_back(std::move(row));
        return rows;
    }
    if (!dump.is_object()) throw std::runtime_error("game-data dump " + what + " is neither an object nor an array");
    rows.reserve(dump.size());
    for (auto& [key, value] : static_cast<JsonStorage&>(dump.get_ref<Json::object_t&>())) {
        // JSON keys are text; "587" becomes the number 587. One key that is no integer rejects the
        // whole dump rather than just its row.
        auto id = toInteger(key);
        if (!id) throw std::runtime_error("game-data dump " + what + " has the key \"" + key + "\", not an identifier");
        if (!value.is_object()) throw std::runtime_error("game-data dump " + what + " has a row that is no object");
        Json row = std::move(value);
        // Set after the move and overriding a field of the same name in the row, so the key of the
        // dump is what counts as the identifier.
        row[keyField] = *id;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Finds a field or fails with a message naming the dump. A field that is there but null is
// returned like any other, and a row that is no object counts as lacking it. The reference points
// into `row` and lives no longer than it.
const Json& field(const Json& row, const char* name, const std::string& what) {
    auto it = row.find(name);
    if (it == row.end()) throw std::runtime_error("game-data dump " + what + ": a row lacks the field " + name);
    return *it;
}

// Accepts what `toInteger` does, so 587, 587.0 and "587" all pass; null and other text raise an
// error.
std::int64_t integerField(const Json& row, const char* name, const std::string& what) {
    auto value = toInteger(field(row, name, what));
    if (!value) throw std::runtime_error("game-data dump " + what + ": the field " + name + " is not an integer");
    return *value;
}

// ---- Writing rows ------------------------------------------------------------------------------

void bindJson(SQLite::Statement& statement, int index, const Json& value) {
    // The stored SQL type follows the JSON type. Booleans become 1 or 0, and null is bound as
    // NULL.
    switch (value.type()) {
        case Json::value_t::null: statement.bind(index); break;
        case Json::value_t::boolean: statement.bind(index, value.get<bool>() ? 1 : 0); break;
        case Json::value_t::number_integer: statement.bind(index, value.get<std::int64_t>()); break;
        case Json::value_t::number_unsigned: statement.bind(index, static_cast<std::int64_t>(value.get<std::uint64_t>())); break;
        case Json::value_t::number_float: statement.bind(index, value.get<double>()); break;
        // Strings are trimmed on the way in, so a column may differ from the dump in its outer
        // blanks.
        case Json::value_t::string: statement.bind(index, trim(value.get<std::string>())); break;
        // Arrays and objects have no SQL counterpart and are stored as their JSON text.
        default: statement.bind(index, value.dump()); break;
    }
}

// Writes dump rows into one table: every field lands in the column of its name, or of the name
// the field map gives it; fields that name no column are dropped.
class RowWriter {
public:
    // `prepare` reads the table's columns, so the table must exist by now. `verb` decides what
    // happens to a row whose key is already there: a plain INSERT fails, INSERT OR REPLACE
    // overwrites.
    RowWriter(SQLite::Database& db, const std::string& table, std::map<std::string, std::string> fieldMap = {},
              const char* verb = "INSERT")
        : fieldMap_(std::move(fieldMap)), statement_(prepare(db, table, verb)) {}

    void write(const Json& row) {
        // Both calls are needed: reset makes the statement usable again but keeps the old values,
        // and clearing them makes a column that this row lacks NULL instead of a leftover from the
        // row before.
        statement_.reset();
        statement_.clearBindings();
        for (const auto& [name, value] : row.items()) {
            // A field with an entry in the map is looked up under its new name alone, others under
            // their own. If two fields lead to the same column, the later one in the row wins.
            auto mapped = fieldMap_.find(name);
            auto column = columns_.find(mapped == fieldMap_.end() ? name : mapped->second);
            if (column != columns_.end()) bindJson(statement_, column->second, value);
        }
        statement_.exec();
    }

private:
    // Builds the statement from the table as it really is, so a changed table needs no change
    // here. A table with columns a and b gives the column list "a", "b" and the marks ?, ?.
    SQLite::Statement prepare(SQLite::Database& db, const std::string& table, const char* verb) {
        SQLite::Statement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, table);
        std::string names, marks;
        int index = 0;
        while (info.executeStep()) {
            std::string column = info.getColumn(0).getString();
            // Columns are numbered from 1 because SQLite's parameters are; the number doubles as
            // the bind index in `write`.
            columns_.emplace(column, ++index);
            names += (index > 1 ? ", \"" : "\"") + column + "\"";
            marks += index > 1 ? ", ?" : "?";
        }
        if (index == 0) throw std::logic_error("no table " + table + " in the game database");
        return SQLite::Statement(db, std::string(verb) + " INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")");
    }

    std::map<std::string, std::string> fieldMap_;
    // Must stay declared before `statement_`: members are initialised in the order of declaration,
    // and `prepare`, which runs to initialise `statement_`, fills this map.
    std::unordered_map<std::string, int> columns_;
    SQLite::Statement statement_;
};

// Field map of a per-language dump field onto per-language columns.
void mapLanguages(std::map<std::string, std::string>& map, const std::string& field, const std::string& column) {
    // With field "description" and column "typeDescription", "description_en-us" goes to
    // "typeDescription" and "description_fr" to "typeDescription_fr".
    map[field + dumpEnglish] = column;
    for (const char* suffix : otherLanguages) map[field + suffix] = column + suffix;
}

// ---- The rebuild -------------------------------------------------------------------------------

struct TypeRow {
    std::int64_t id;
    // Empty when the dump's name is not a string.
    std::string name;
    // None when the dump's group is not a number; such a type gets no replacements and joins no
    // implant set.
    std::optional<std::int64_t> group;
    bool published;
};

// An attribute as loaded from the dumps, kept in memory so that `replacements` need not read the
// table back.
struct AttributeValue {
    std::int64_t attribute;
    double value;
};

// Holds what the steps pass on to one another and is meant for a single run. The lists in memory
// show the data as loaded: the late corrections change only the tables, so a step that reads
// `types_` or `attributes_` does not see them, and a step that needs corrected data has to query
// the database.
class Rebuild {
public:
    // Keeps a reference to the database, which must therefore outlive this object.
    Rebuild(SQLite::Database& db, fs::path staticdata) : db_(db), staticdata_(std::move(staticdata)) {}

    // `beforeEachStep` runs before each loading step and each correction; it may end the
    // rebuild by throwing.
    void run(const std::function<void()>& beforeEachStep) {
        using Step = void (Rebuild::*)();
        // The loading steps, then the derived data and corrections.
        static constexpr Step kSteps[] = {
            &Rebuild::loadTypes,
            &Rebuild::loadGroups,
            &Rebuild::loadCategories,
            &Rebuild::loadAttributeDefinitions,
            &Rebuild::loadTypeAttributes,
            &Rebuild::loadMutaplasmids,
            &Rebuild::loadEffects,
            &Rebuild::loadTypeEffects,
            &Rebuild::loadUnits,
            &Rebuild::loadMarketGroups,
            &Rebuild::loadMetaGroups,
            &Rebuild::loadCloneGrades,
            &Rebuild::loadTraits,
            &Rebuild::loadMetadata,
            &Rebuild::requiredSkills,
            &Rebuild::replacements,
            &Rebuild::implantSets,
            &Rebuild::layoutVersion,
            &Rebuild::attributeCorrection,
            &Rebuild::unpublishByName,
            &Rebuild::removeCategory30,
            &Rebuild::suppressionBeacon,
            &Rebuild::sovereigntyUpgrades,
        };
        // The check runs before a step and not after it, so a request made during the last step is
        // left for the caller to notice.
        for (const Step step : kSteps) {
            beforeEachStep();
            (this->*step)();
        }
    }

private:
    // 1. Types, with the publishing rules; the kept rows are the type list.
    void loadTypes() {
        say("processing evetypes");
        const std::string what = "fsd_built/types";
        // Only the English name needs an entry. Name fields of other languages reach the table if
        // it has columns of exactly their names.
        std::map<std::string, std::string> map{{"typeName_en-us", "typeName"}};
        mapLanguages(map, "description", "typeDescription");
        RowWriter writer(db_, "invtypes", map);
        static const std::regex airBooster("^AIR .+Booster");
        static const std::regex blitzBooster("^Mining Blitz .+ Booster Dose .+");
        static const char* keptFilaments[] = {"'Needlejack'", "'Devana'", "'Pochven'", "'Extraction'",
                                              "'Krai Veles'", "'Krai Perun'", "'Krai Svarog'"};
        static const std::set<std::int64_t> keptTypes{41549, 41548, 41551, 41550};
        static const std::set<std::int64_t> keptGroups{1306, 1882, 1975, 1971, 1983};

        for (Json& row : keyedRows(requireDump(staticdata_, "fsd_built", "types"), "typeID", what)) {
            const std::int64_t id = integerField(row, "typeID", what);
            // The name field must be present, but one that is no string only counts as an empty
            // name, to which none of the name rules apply.
            const Json& nameField = field(row, "typeName_en-us", what);
            const std::string name = nameField.is_string() ? nameField.get<std::string>() : std::string();
            const std::optional<std::int64_t> group = toInteger(field(row, "groupID", what));
            // Searching backwards from position 0 can match at the start alone, which avoids
            // scanning the rest of the name.
            auto startsWith = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
            auto contains = [&](const char* part) { return name.find(part) != std::string::npos; };
            auto endsWith = [&](const std::string& end) {
                return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
            };

            // A type without the field counts as unpublished. Numbers and numeric strings are
            // accepted beside booleans, any value but 0 meaning published.
            bool published = false;
            if (auto it = row.find("published"); it != row.end())
                published = it->is_boolean() ? it->get<bool>() : toInteger(*it).value_or(0) != 0;
            // These rules override the dump. The publishing ones are tested first and win when
            // both kinds match. A name ending in " Filament" is unpublished unless it contains one
            // of the quoted names, so one with 'Devana' in it keeps the value from the dump.
            if ((startsWith("Civilian") && !contains("Shuttle")) || name == "Capsule" || group == 4033 ||
                id == 82941 || std::regex_search(name, airBooster)) {
                published = true;
            } else if (startsWith("Limited Synth ") || startsWith("Expired ") ||
                       std::regex_search(name, blitzBooster) ||
                       (endsWith(" Filament") &&
                        std::none_of(std::begin(keptFilaments), std::end(keptFilaments), contains))) {
                published = false;
            }
            // Unpublished types are dropped unless their number or group is on a keep list; those
            // stay, still marked unpublished. Dropping a type here also keeps it out of each later
            // step that asks `typeIndex_`.
            if (!published && !keptTypes.count(id) && !(group && keptGroups.count(*group))) continue;
            // The decision is written back into the row, as the writer takes the column's value
            // from there.
            row["published"] = published;
            writer.write(row);
            // Taken before the push, so the size of `types_` is the position the type is about to
            // get.
            typeIndex_.emplace(id, types_.size());
            types_.push_back(TypeRow{id, name, group, published});
            // Sizes are set aside rather than written now, because values from the dogma dump,
            // loaded later, take precedence over them. Fields that are not numbers are passed
            // over.
            TypeSizes sizes;
            for (auto [fieldName, attribute] : sizeAttributes)
                if (auto it = row.find(fieldName); it != row.end() && it->is_number())
                    sizes.emplace_back(attribute, it->get<double>());
            if (!sizes.empty()) sizes_.emplace(id, std::move(sizes));
        }
    }

    // 2. Groups.
    void loadGroups() {
        say("processing evegroups");
        std::map<std::string, std::string> map;
        mapLanguages(map, "groupName", "name");
        RowWriter writer(db_, "invgroups", map);
        for (Json& row : keyedRows(requireDump(staticdata_, "fsd_built", "groups"), "groupID", "fsd_built/groups")) {
            writer.write(row);
            // Remembered for `replacements`, which picks types by category though they name only
            // their group. A group without a category is written to the table but left out of this
            // map.
            auto group = toInteger(row["groupID"]);
            auto category = row.contains("categoryID") ? toInteger(row["categoryID"]) : std::nullopt;
            if (group && category) groupCategories_[*group] = *category;
        }
    }

    // Copies every row of the built dump `dump` (keyed by `key`) into `table`, renaming fields
    // by `fieldMap`.
    void copyRows(const char* step, const std::string& dump, const char* key, const std::string& table,
                  std::map<std::string, std::string> fieldMap) {
        say(std::string("processing ") + step);
        RowWriter writer(db_, table, std::move(fieldMap));
        for (Json& row : keyedRows(requireDump(staticdata_, "fsd_built", dump), key, "fsd_built/" + dump))
            writer.write(row);
    }

    // 3. Categories.
    void loadCategories() {
        std::map<std::string, std::string> map;
        mapLanguages(map, "categoryName", "name");
        copyRows("evecategories", "categories", "categoryID", "invcategories", map);
    }

    // 4. Attribute definitions.
    void loadAttributeDefinitions() {
        copyRows("dogmaattributes", "dogmaattributes", "attributeID", "dgmattribs", {{"displayName_en-us", "displayName"}});
    }

    // 5. Attribute values of the listed types; the first of several entries wins, and the size
    //    fields of the type rows fill in attributes 4, 38, 161 and 162.
    void loadTypeAttributes() {
        say("processing dogmatypeattributes");
        const std::string what = "fsd_built/typedogma";
        // Kept in a member because `loadTypeEffects` reads the same rows; that step releases them.
        typeDogma_ = keyedRows(requireDump(staticdata_, "fsd_built", "typedogma"), "typeID", what);
        SQLite::Statement insert(db_, "INSERT INTO dgmtypeattribs (value, typeID, attributeID) VALUES (?, ?, ?)");
        // Writes the table and the copy in memory together, so both hold the same values when
        // `replacements` compares types.
        auto add = [&](std::int64_t type, std::int64_t attribute, double value) {
            insert.reset();
            insert.bind(1, value);
            insert.bind(2, type);
            insert.bind(3, attribute);
            insert.exec();
            attributes_[type].push_back(AttributeValue{attribute, value});
        };
        for (const Json& row : typeDogma_) {
            const std::int64_t type = integerField(row, "typeID", what);
            // Rows of types that `loadTypes` dropped are skipped before their entries are looked
            // at, so a fault in those entries does not stop the rebuild.
            if (!typeIndex_.count(type)) continue;
            std::unordered_set<std::int64_t> seen;
            for (const Json& entry : field(row, "dogmaAttributes", what)) {
                const std::int64_t attribute = integerField(entry, "attributeID", what);
                const Json& value = field(entry, "value", what);
                if (!value.is_number())
                    throw std::runtime_error("game-data dump " + what + ": an attribute value is not a number");
                // `insert` reports whether the attribute is new to this type, so entries (4, 10)
                // and (4, 12) leave the value 10.
                if (seen.insert(attribute).second) add(type, attribute, value.get<double>());
            }
        }
        for (const TypeRow& type : types_) {
            auto sizes = sizes_.find(type.id);
            if (sizes == sizes_.end()) continue;
            // This is the very vector that `add` appends to. The reference stays valid as it
            // grows, but iterators would not, which is why the search below takes new ones for
            // each size.
            auto& have = attributes_[type.id];
            for (auto [attribute, value] : sizes->second) {
                bool present = std::any_of(have.begin(), have.end(),
                                           [&](const AttributeValue& a) { return a.attribute == attribute; });
                // A size is only a fallback: if the dogma dump gave attribute 4 for the type, that
                // value stands and the mass from the type row is not used.
                if (!present) add(type.id, attribute, value);
            }
        }
    }

    // 6. Mutaplasmids: the first input-output mapping of each, not filtered by the type list.
    void loadMutaplasmids() {
        say("processing dynamicitemattributes");
        const std::string what = "fsd_built/dynamicitemattributes";
        Json dump = requireDump(staticdata_, "fsd_built", "dynamicitemattributes");
        if (!dump.is_object()) throw std::runtime_error("game-data dump " + what + " is not an object");
        SQLite::Statement mutaplasmid(db_, "INSERT OR IGNORE INTO mutaplasmids (typeID, resultingTypeID) VALUES (?, ?)");
        SQLite::Statement item(db_, "INSERT OR IGNORE INTO mutaplasmidItems (typeID, applicableTypeID) VALUES (?, ?)");
        SQLite::Statement attribute(
            db_, "INSERT OR REPLACE INTO mutaplasmidAttributes (typeID, attributeID, min, max) VALUES (?, ?, ?, ?)");
        for (const auto& [key, definition] : dump.items()) {
            auto id = toInteger(key);
            if (!id) throw std::runtime_error("game-data dump " + what + " has the key \"" + key + "\"");
            const Json& mappings = field(definition, "inputOutputMapping", what);
            if (!mappings.is_array() || mappings.empty())
                throw std::runtime_error("game-data dump " + what + ": mutaplasmid " + key + " has no mapping");
            // Further mappings are ignored, so both the resulting type and the applicable types
            // come from this first one.
            const Json& mapping = mappings.front();
            mutaplasmid.reset();
            mutaplasmid.bind(1, *id);
            mutaplasmid.bind(2, integerField(mapping, "resultingType", what));
            mutaplasmid.exec();
            // The same number is bound as `typeID` in all three tables; it ties the applicable
            // types and the attribute ranges below to their mutaplasmid.
            for (const Json& applicable : field(mapping, "applicableTypes", what)) {
                auto type = toInteger(applicable);
                if (!type) throw std::runtime_error("game-data dump " + what + ": an applicable type is no identifier");
                item.reset();
                item.bind(1, *id);
                item.bind(2, *type);
                item.exec();
            }
            for (const auto& [attributeKey, range] : field(definition, "attributeIDs", what).items()) {
                auto attributeID = toInteger(attributeKey);
                if (!attributeID) throw std::runtime_error("game-data dump " + what + " has the attribute " + attributeKey);
                attribute.reset();
                attribute.bind(1, *id);
                attribute.bind(2, *attributeID);
                // Bound by their JSON type, so whole numbers are stored as integers and fractions
                // as reals.
                bindJson(attribute, 3, field(range, "min", what));
                bindJson(attribute, 4, field(range, "max", what));
                attribute.exec();
            }
        }
    }

    // 7. Effects.
    void loadEffects() {
        copyRows("dogmaeffects", "dogmaeffects", "effectID", "dgmeffects", {{"resistanceAttributeID", "resistanceID"}});
    }

    // 8. Effects of the listed types.
    void loadTypeEffects() {
        say("processing dogmatypeeffects");
        const std::string what = "fsd_built/typedogma";
        // The link table's key is (type, effect): a repeated entry would only repeat the link.
        SQLite::Statement insert(db_, "INSERT OR IGNORE INTO dgmtypeeffects (typeID, effectID) VALUES (?, ?)");
        for (const Json& row : typeDogma_) {
            const std::int64_t type = integerField(row, "typeID", what);
            if (!typeIndex_.count(type)) continue;
            // Gathered in an ordered set, so the effects of two types compare equal whatever their
            // order in the dump.
            auto& effects = effects_[type];
            for (const Json& entry : field(row, "dogmaEffects", what)) {
                const std::int64_t effect = integerField(entry, "effectID", what);
                insert.reset();
                insert.bind(1, type);
                insert.bind(2, effect);
                insert.exec();
                effects.insert(effect);
            }
        }
        // The last use of these rows. Clearing alone would keep the vector's own storage, hence
        // the shrink. A step that needs them must run before this one.
        typeDogma_.clear();
        typeDogma_.shrink_to_fit();
    }

    // 9. Units.
    void loadUnits() {
        copyRows("dogmaunits", "dogmaunits", "unitID", "dgmunits",
                 {{"name", "unitName"}, {"displayName_en-us", "displayName"}});
    }

    // 10. Market groups.
    void loadMarketGroups() {
        std::map<std::string, std::string> map;
        mapLanguages(map, "name", "marketGroupName");
        mapLanguages(map, "description", "marketGroupDescription");
        copyRows("marketgroups", "marketgroups", "marketGroupID", "invmarketgroups", map);
    }

    // 11. Meta groups.
    void loadMetaGroups() {
        std::map<std::string, std::string> map;
        mapLanguages(map, "name", "metaGroupName");
        copyRows("metagroups", "metagroups", "metaGroupID", "invmetagroups", map);
    }

    // 12. Clone grades: all must grant the same skills; grade 1 becomes the one alpha clone.
    void loadCloneGrades() {
        say("processing clonegrades");
        const std::string what = "fsd_lite/clonegrades";
        Json dump = requireDump(staticdata_, "fsd_lite", "clonegrades");
        if (!dump.is_object()) throw std::runtime_error("game-data dump " + what + " is not an object");
        if (dump.empty()) {
            // Data without clone grades (the public static data export has none) builds a
            // database without an alpha clone rather than none at all.
            say("no clone grades in the game data: no alpha clone");
            return;
        }
        // The sorted skills of the first grade, against which the others are compared. It is
        // optional so that "no grade yet" differs from a grade without skills.
        std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> first;
        std::vector<std::pair<std::int64_t, std::int64_t>> gradeOne;
        bool equal = true;
        for (const auto& [key, grade] : dump.items()) {
            // Two forms of the same list: the map sorts by skill and lets the later of two equal
            // skills win, for comparing; `listed` keeps the dump's order, for writing. A grade
            // listing (10, 3), (20, 4) thus equals one listing (20, 4), (10, 3).
            std::map<std::int64_t, std::int64_t> skills;
            std::vector<std::pair<std::int64_t, std::int64_t>> listed;
            for (const Json& skill : field(grade, "skills", what)) {
                const std::int64_t type = integerField(skill, "typeID", what);
                const std::int64_t level = integerField(skill, "level", what);
                skills[type] = level;
                listed.emplace_back(type, level);
            }
            std::vector<std::pair<std::int64_t, std::int64_t>> set(skills.begin(), skills.end());
            if (!first) first = set;
            else if (*first != set) equal = false;
            if (toInteger(key) == 1) gradeOne = std::move(listed);
        }
        // The database has a single alpha clone, so grades that differ could not be represented;
        // the rebuild fails instead of picking one.
        if (!equal) throw std::runtime_error("Alpha Clones not all equal");
        // Reached when no key is 1 or when grade 1 lists no skills.
        if (gradeOne.empty()) throw std::runtime_error("Alpha Clone processing failed");
        db_.exec("INSERT INTO alphaClones (alphaCloneID, alphaCloneName) VALUES (1, 'Alpha Clone')");
        SQLite::Statement insert(db_, "INSERT OR REPLACE INTO alphaCloneSkills (alphaCloneID, typeID, level) VALUES (1, ?, ?)");
        for (auto [type, level] : gradeOne) {
            insert.reset();
            insert.bind(1, type);
            insert.bind(2, level);
            insert.exec();
        }
    }

    // 13. Traits: one small HTML text per language.
    static std::optional<std::string> sectionText(const Json& section) {
        // None means the section is malformed, which makes `traitText` give up the whole text; an
        // empty list of bonuses is fine and leaves the header alone.
        if (!section.is_object()) return std::nullopt;
        auto header = section.find("header");
        auto bonuses = section.find("bonuses");
        if (header == section.end() || !header->is_string() || bonuses == section.end() || !bonuses->is_array())
            return std::nullopt;
        std::string text = "<b>" + header->get<std::string>() + "</b>";
        for (const Json& bonus : *bonuses) {
            std::string line;
            // A number given as a string is used as it is, since `dump` would put quotes around
            // it. 5 and "5" both give "5 " in front of the text.
            if (auto number = bonus.find("number"); number != bonus.end() && !number->is_null())
                line = (number->is_string() ? number->get<std::string>() : number->dump()) + " ";
            if (auto t = bonus.find("text"); t != bonus.end() && t->is_string()) {
                std::string body = t->get<std::string>();
                // Two bytes are replaced by a three-byte character and a space, four bytes in all,
                // so the search goes on 4 further, just past what was put in.
                for (std::size_t at = 0; (at = body.find("\xC2\xB7", at)) != std::string::npos; at += 4)
                    body.replace(at, 2, "\xE2\x80\xA2 ");
                line += body;
            }
            text += "<br />\n" + line;
        }
        return text;
    }

    // One malformed section makes the whole result none, so a type is not shown with part of its
    // bonuses. An object without any of the sections gives an empty text, which still counts as a
    // text.
    static std::optional<std::string> traitText(const Json& traits) {
        if (!traits.is_object()) return std::nullopt;
        std::vector<std::string> sections;
        if (auto skills = traits.find("skills"); skills != traits.end()) {
            if (!skills->is_array()) return std::nullopt;
            std::vector<std::pair<std::string, std::string>> sorted;
            for (const Json& s : *skills) {
                auto text = sectionText(s);
                if (!text) return std::nullopt;
                sorted.emplace_back(s["header"].get<std::string>(), *text);
            }
            // Skill sections are put in the byte order of their headers; sections with equal
            // headers keep the order of the dump.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [header, text] : sorted) sections.push_back(std::move(text));
        }
        // Fixes the order of the text: skills first, then role, then misc, whatever the order in
        // the dump.
        for (const char* name : {"role", "misc"}) {
            if (auto s = traits.find(name); s != traits.end()) {
                auto text = sectionText(*s);
                if (!text) return std::nullopt;
                sections.push_back(std::move(*text));
            }
        }
        std::string joined;
        // The separator goes before each section but the first, leaving a blank line between two
        // sections.
        for (std::size_t i = 0; i < sections.size(); ++i) joined += (i ? "<br />\n<br />\n" : "") + sections[i];
        return joined;
    }

    void loadTraits() {
        say("processing traits");
        const std::string what = "vorlane/traits";
        Json dump = requireDump(staticdata_, "vorlane", "traits");
        if (!dump.is_array()) throw std::runtime_error("game-data dump " + what + " is not an array");
        SQLite::Statement insert(db_, "INSERT OR REPLACE INTO invtraits (typeID, traitText, traitText_fr, traitText_ja, "
                                      "traitText_ko, traitText_ru, traitText_zh) VALUES (?, ?, ?, ?, ?, ?, ?)");
        for (const Json& row : dump) {
            const std::int64_t type = integerField(row, "typeID", what);
            std::vector<std::string> texts;
            // Must stay in the order of the columns in the statement above, because the texts are
            // bound by position. The loop ends at the first language that is missing or malformed.
            for (const char* suffix : {"_en-us", "_fr", "_ja", "_ko", "_ru", "_zh"}) {
                auto traits = row.find(std::string("traits") + suffix);
                if (traits == row.end()) break;
                auto text = traitText(*traits);
                if (!text) break;
                texts.push_back(std::move(*text));
            }
            // All six languages or nothing: a type lacking one gets no row at all, not one with
            // gaps.
            if (texts.size() != 6) continue;
            insert.reset();
            insert.bind(1, type);
            // Parameter 1 is the type, so text 0, the English one, goes to parameter 2 and text 5
            // to parameter 7.
            for (int i = 0; i < 6; ++i) insert.bind(i + 2, texts[i]);
            insert.exec();
        }
    }

    // 14. Metadata of the dumps ("client_build", "dump_time").
    void loadMetadata() {
        say("processing metadata");
        RowWriter writer(db_, "metadata", {}, "INSERT OR REPLACE");
        Json dump = requireDump(staticdata_, "vorlane", "metadata");
        if (!dump.is_array()) throw std::runtime_error("game-data dump vorlane/metadata is not an array");
        for (const Json& row : dump) {
            // Called only for its check: a row without a name raises an error here instead of
            // being written with a NULL name.
            field(row, "field_name", "vorlane/metadata");
            writer.write(row);
        }
    }

    // 15. Required skills of the listed types, and the dependants of each skill, as JSON objects
    //     in the order of the dump.
    static std::string levelsText(const std::vector<std::pair<std::string, std::int64_t>>& levels) {
        // Composed by hand to put a space after each comma and colon, which the library's compact
        // form leaves out. The levels ("10", 3) and ("20", 1) give {"10": 3, "20": 1}. Passing the
        // key through Json adds the quotes.
        std::string text = "{";
        for (std::size_t i = 0; i < levels.size(); ++i)
            text += (i ? ", " : "") + Json(levels[i].first).dump() + ": " + std::to_string(levels[i].second);
        return text + "}";
    }

    void requiredSkills() {
        say("processing requiredskillsfortypes");
        const std::string what = "fsd_built/requiredskillsfortypes";
        Json dump = requireDump(staticdata_, "fsd_built", "requiredskillsfortypes");
        if (!dump.is_object()) throw std::runtime_error("game-data dump " + what + " is not an object");
        std::vector<std::pair<std::int64_t, std::vector<std::pair<std::string, std::int64_t>>>> requirements;
        // The skills in the order they are first met. `dependants` is unordered, so walking it
        // directly would make the order of the updates arbitrary.
        std::vector<std::int64_t> skillOrder;
        std::unordered_map<std::int64_t, std::vector<std::pair<std::string, std::int64_t>>> dependants;
        for (const auto& [typeKey, skills] : dump.items()) {
            auto type = toInteger(typeKey);
            // A key that is no number is passed over like an unlisted type, whereas a broken skill
            // or level of a listed type below stops the rebuild.
            if (!type || !typeIndex_.count(*type)) continue;
            std::vector<std::pair<std::string, std::int64_t>> own;
            for (const auto& [skillKey, levelValue] : skills.items()) {
                auto skill = toInteger(skillKey);
                auto level = toInteger(levelValue);
                if (!skill || !level) throw std::runtime_error("game-data dump " + what + " has a broken entry");
                own.emplace_back(std::to_string(*skill), *level);
                auto& list = dependants[*skill];
                // An empty list means the skill was just created by the lookup above, so it is
                // noted once, on its first dependant.
                if (list.empty()) skillOrder.push_back(*skill);
                list.emplace_back(std::to_string(*type), *level);
            }
            if (!own.empty()) requirements.emplace_back(*type, std::move(own));
        }
        // These updates change rows that `loadTypes` wrote. A skill that is not itself a kept type
        // matches no row, and its dependants are then not stored.
        SQLite::Statement setRequired(db_, "UPDATE invtypes SET reqskills = ? WHERE typeID = ?");
        for (const auto& [type, own] : requirements) {
            setRequired.reset();
            setRequired.bind(1, levelsText(own));
            setRequired.bind(2, type);
            setRequired.exec();
        }
        SQLite::Statement setFor(db_, "UPDATE invtypes SET requiredfor = ? WHERE typeID = ?");
        for (std::int64_t skill : skillOrder) {
            setFor.reset();
            setFor.bind(1, levelsText(dependants[skill]));
            setFor.bind(2, skill);
            setFor.exec();
        }
    }

    // 16. Interchangeable types: same group, required skills, effects and compared values.
    void replacements() {
        say("finding item replacements");
        // Each pair is the attribute holding the required skill and the one holding its level;
        // they are compared as skills and not as plain values.
        static const std::pair<std::int64_t, std::int64_t> skillPairs[] = {{182, 277},  {183, 278},  {184, 279},
                                                                    {1285, 1286}, {1289, 1287}, {1290, 1288}};
        // Types that differ in nothing but these attributes still count as interchangeable.
        static const std::set<std::int64_t> ignored{4, 124, 162, 422, 633, 1692, 1768};
        static const std::set<std::int64_t> categories{6, 7, 8, 18, 20, 22, 23, 32, 35, 65, 66, 87};
        using Key = std::tuple<std::int64_t, std::vector<std::int64_t>, std::vector<std::int64_t>,
                               std::vector<std::pair<std::int64_t, double>>>;
        // Types with equal keys fall into one class. The key is made of the group, the sorted
        // skills, the sorted effects and the sorted attribute values, so finding all matches takes
        // one pass instead of comparing each type with every other.
        std::map<Key, std::vector<std::int64_t>> classes;
        for (const TypeRow& type : types_) {
            if (!type.group) continue;
            auto category = groupCategories_.find(*type.group);
            if (category == groupCategories_.end() || !categories.count(category->second)) continue;
            std::map<std::int64_t, double> skillValues;
            std::vector<std::pair<std::int64_t, double>> compared;
            if (auto values = attributes_.find(type.id); values != attributes_.end()) {
                for (const AttributeValue& a : values->second) {
                    bool isSkill = std::any_of(std::begin(skillPairs), std::end(skillPairs), [&](const auto& p) {
                        return p.first == a.attribute || p.second == a.attribute;
                    });
                    // Skill attributes are kept out of `compared`; otherwise two types listing the
                    // same skills in different slots, or at different levels, would not match.
                    if (isSkill) skillValues.emplace(a.attribute, a.value);
                    else if (!ignored.count(a.attribute)) compared.emplace_back(a.attribute, a.value);
                }
            }
            // Without this, types of one group with no values to compare would pass for equal
            // merely because nothing is known of them.
            if (compared.empty()) continue;
            std::set<std::int64_t> skills;
            for (auto [skillAttribute, levelAttribute] : skillPairs) {
                auto skill = skillValues.find(skillAttribute);
                auto level = skillValues.find(levelAttribute);
                // A skill counts only with both halves of its pair present.
                if (skill == skillValues.end() || level == skillValues.end()) continue;
                if (!std::isfinite(skill->second) || !std::isfinite(level->second)) continue;
                // Only the skill goes into the key, not its level: a type needing skill 10 at
                // level 1 can stand in for one needing it at level 4. The set also merges a skill
                // that is named in two pairs.
                skills.insert(static_cast<std::int64_t>(skill->second));
            }
            std::vector<std::int64_t> effects;
            if (auto e = effects_.find(type.id); e != effects_.end()) effects.assign(e->second.begin(), e->second.end());
            // Makes the key independent of the order of the dump. The values are then compared
            // exactly, without tolerance.
            std::sort(compared.begin(), compared.end());
            classes[Key{*type.group, {skills.begin(), skills.end()}, std::move(effects), std::move(compared)}].push_back(
                type.id);
        }
        SQLite::Statement update(db_, "UPDATE invtypes SET replacements = ? WHERE typeID = ?");
        for (auto& [key, members] : classes) {
            // A type alone in its class has no replacement, and its column is left untouched.
            if (members.size() < 2) continue;
            std::sort(members.begin(), members.end());
            for (std::int64_t type : members) {
                // Each member lists the others but not itself: in the class 3, 7, 9 type 7 gets
                // "3,9".
                std::string text;
                for (std::int64_t other : members)
                    if (other != type) text += (text.empty() ? "" : ",") + std::to_string(other);
                update.reset();
                update.bind(1, text);
                update.bind(2, type);
                update.exec();
            }
        }
    }

    // 17. Game-defined implant sets, from the implants' names.
    void implantSets() {
        say("composing implant sets");
        // Group 1 is the grade with its suffix and group 3 the single word of the set, so
        // "High-grade Crystal Alpha" gives the key ("High-grade", "Crystal"). Group 4 is matched
        // only to tell set members from other implants.
        static const std::regex graded("^((High|Mid|Low)-grade) (\\w+) (Alpha|Beta|Gamma|Delta|Epsilon|Omega)",
                                       std::regex::icase);
        static const std::regex genolution("^Genolution Core Augmentation CA-\\d+");
        using SetKey = std::pair<std::optional<std::string>, std::string>;
        // The order in which sets are first met, from which their numbers follow; the map alone
        // would number them alphabetically.
        std::vector<SetKey> order;
        std::map<SetKey, std::vector<std::int64_t>> sets;
        auto add = [&](SetKey key, std::int64_t type) {
            auto& members = sets[key];
            if (members.empty()) order.push_back(key);
            members.push_back(type);
        };
        for (const TypeRow& type : types_) {
            // Uses the publishing state decided in `loadTypes`, as unpublishing by name comes
            // later and reaches only the table.
            if (!type.published || !(type.group == 300 || type.group == 1730)) continue;
            std::smatch match;
            if (std::regex_search(type.name, match, graded)) add({match[1].str(), match[3].str()}, type.id);
            if (std::regex_search(type.name, genolution)) add({std::nullopt, "Genolution"}, type.id);
        }
        SQLite::Statement insert(db_, "INSERT INTO implantsets (setID, setName, gradeName, implants) VALUES (?, ?, ?, ?)");
        std::int64_t setID = 0;
        for (const SetKey& key : order) {
            auto members = sets[key];
            // A single implant makes no set. The number is raised only on writing, so skipped sets
            // leave no gap.
            if (members.size() < 2) continue;
            std::sort(members.begin(), members.end());
            std::string implants;
            for (std::int64_t type : members) implants += (implants.empty() ? "" : ",") + std::to_string(type);
            insert.reset();
            insert.bind(1, ++setID);
            insert.bind(2, key.second);
            // A set without grades gets NULL as its grade name.
            if (key.first) insert.bind(3, *key.first);
            else insert.bind(3);
            insert.bind(4, implants);
            insert.exec();
        }
    }

    // 18. The layout version.
    void layoutVersion() {
        // Comes after `loadMetadata`, so the program's own version prevails over one the dumps
        // might bring. It is stored as text and read back as such by `db_needs_update`.
        SQLite::Statement insert(db_, "INSERT OR REPLACE INTO metadata (field_name, field_value) VALUES ('schema_version', ?)");
        insert.bind(1, std::to_string(GAMEDATA_SCHEMA_VERSION));
        insert.exec();
    }

    // 19. One attribute value.
    void attributeCorrection() { db_.exec("UPDATE dgmtypeattribs SET value = 4.0 WHERE attributeID = 1367"); }

    // 20. Unpublishing by name (LIKE ignores the case of ASCII letters; instr() does not).
    void unpublishByName() {
        // Changes the flag only; the rows stay. The two exceptions apply to the whole bracket:
        // "Mutated Drone Specialization" matches '%mutated%' yet keeps its flag. Implant sets and
        // replacements have been worked out by now and are not affected.
        db_.exec("UPDATE invtypes SET published = 0 WHERE ("
                 "typeName LIKE '%abyssal%' OR typeName LIKE '%mutated%' OR typeName LIKE '%_PLACEHOLDER%' "
                 "OR typeName IN ('Lux Kontos', 'Lux Xiphos', 'Lux Ballistra', 'Lux Kopis')) "
                 "AND instr(typeName, 'Asteroid Mining Crystal') = 0 "
                 "AND instr(typeName, 'Mutated Drone Specialization') = 0");
    }

    // 21. Category 30 goes, with its groups, their types, and everything hanging on those types.
    void removeCategory30() {
        {
            // The inner block ends this query before the changes below; SQLite refuses to drop a
            // table while a SELECT is still open on the same connection.
            SQLite::Statement category(db_, "SELECT name FROM invcategories WHERE categoryID = 30");
            // Unlike a missing type in the later corrections, a missing category stops the
            // rebuild.
            if (!category.executeStep()) throw std::runtime_error("Category 30 not found in the game data");
            say("Removing Category: " + category.getColumn(0).getString());
        }
        // A temporary table lives outside the database file. It fixes the list of types first,
        // since the deletions below remove the very rows it is derived from.
        db_.exec("CREATE TEMP TABLE doomed (typeID INTEGER PRIMARY KEY)");
        // Starts with the types of the category's own groups; the loop then adds variations until
        // a pass adds none. If B is a variation of A and C of B, the first pass adds B, the second
        // C, and the third ends it. Types already listed are left out, so even a circle of parents
        // comes to an end.
        db_.exec("INSERT INTO doomed SELECT typeID FROM invtypes WHERE groupID IN "
                 "(SELECT groupID FROM invgroups WHERE categoryID = 30)");
        // Variations go with their parent, and their own variations with them.
        while (db_.exec("INSERT OR IGNORE INTO doomed SELECT typeID FROM invtypes WHERE variationParentTypeID IN "
                        "(SELECT typeID FROM doomed) AND typeID NOT IN (SELECT typeID FROM doomed)") > 0) {
        }
        // From here on dependent rows go before what they refer to: attributes and effects, then
        // types, groups and at last the category.
        db_.exec("DELETE FROM dgmtypeattribs WHERE typeID IN (SELECT typeID FROM doomed)");
        db_.exec("DELETE FROM dgmtypeeffects WHERE typeID IN (SELECT typeID FROM doomed)");
        db_.exec("DELETE FROM invtypes WHERE typeID IN (SELECT typeID FROM doomed)");
        db_.exec("DELETE FROM invgroups WHERE categoryID = 30");
        db_.exec("DELETE FROM invcategories WHERE categoryID = 30");
        db_.exec("DROP TABLE doomed");
    }

    // A count gives exactly one row, even for no match, so the result of the step needs no check.
    bool typeExists(std::int64_t type) {
        SQLite::Statement query(db_, "SELECT count(*) FROM invtypes WHERE typeID = ?");
        query.bind(1, type);
        query.executeStep();
        return query.getColumn(0).getInt64() == 1;
    }

    // Sets a type's attribute by its name: an existing value is overwritten, a missing one
    // inserted. The definitions must be loaded by then, as the number is looked up in them.
    void setAttribute(std::int64_t type, const std::string& name, double value) {
        SQLite::Statement update(db_, "UPDATE dgmtypeattribs SET value = ? WHERE typeID = ? AND attributeID IN "
                                      "(SELECT attributeID FROM dgmattribs WHERE attributeName = ?)");
        update.bind(1, value);
        update.bind(2, type);
        update.bind(3, name);
        // `exec` returns the number of rows matched by the update, also when the value was already
        // the same, so 0 really means that the type has no such attribute.
        if (update.exec() > 0) return;
        SQLite::Statement definition(db_, "SELECT attributeID FROM dgmattribs WHERE attributeName = ?");
        definition.bind(1, name);
        std::vector<std::int64_t> found;
        while (definition.executeStep()) found.push_back(definition.getColumn(0).getInt64());
        // For an insert the name must stand for exactly one number; none or several would leave
        // open which attribute is meant.
        if (found.size() != 1)
            throw std::runtime_error("expected one attribute definition named " + name + ", found " +
                                     std::to_string(found.size()));
        SQLite::Statement insert(db_, "INSERT INTO dgmtypeattribs (value, typeID, attributeID) VALUES (?, ?, ?)");
        insert.bind(1, value);
        insert.bind(2, type);
        insert.bind(3, found.front());
        insert.exec();
    }

    // Gives a type an effect, creating the effect's definition with just a number and a name if it
    // is not there yet. Several types can thus share one effect, as the sovereignty upgrades do.
    void giveEffect(std::int64_t type, std::int64_t effect, const std::string& name, bool clearOthers) {
        // Must come before the link is made, or the new effect would be cleared with the others.
        if (clearOthers) {
            SQLite::Statement clear(db_, "DELETE FROM dgmtypeeffects WHERE typeID = ?");
            clear.bind(1, type);
            clear.exec();
        }
        SQLite::Statement make(db_, "INSERT OR IGNORE INTO dgmeffects (effectID, effectName) VALUES (?, ?)");
        make.bind(1, effect);
        make.bind(2, name);
        make.exec();
        SQLite::Statement link(db_, "INSERT OR IGNORE INTO dgmtypeeffects (typeID, effectID) VALUES (?, ?)");
        link.bind(1, type);
        link.bind(2, effect);
        link.exec();
    }

    // A correction for a type that the data lacks is skipped: the rest of the database is
    // still good, and the type cannot be fitted anyway.
    bool correctable(std::int64_t type) {
        // The table is asked, not `typeIndex_`, because `removeCategory30` may have deleted types
        // that are still listed in memory.
        if (typeExists(type)) return true;
        say("Warning: type " + std::to_string(type) + " is not in the game data; its correction is skipped");
        return false;
    }

    // 22. The suppression beacon.
    void suppressionBeacon() {
        constexpr std::int64_t beacon = 79839;
        if (!correctable(beacon)) return;
        setAttribute(beacon, "warfareBuff1ID", 2405);
        setAttribute(beacon, "warfareBuff1Value", 10);
        // The last argument removes the effects the beacon had from the dump, leaving this one
        // alone.
        giveEffect(beacon, 100000, "altrixCustomSuppressionTackleRange", true);
    }

    // 23. The sovereignty upgrades.
    void sovereigntyUpgrades() {
        struct Buffs {
            std::int64_t type;
            // Pairs of buff number and value; the position in the list decides which numbered
            // attributes they go to.
            std::vector<std::pair<double, double>> buffs;
        };
        const Buffs upgrades[] = {
            {87815, {{2433, 5}, {2434, 10}, {2441, 5}}},
            {87949, {{2442, 5}, {2435, 5}, {2436, 10}}},
            {87950, {{2437, -25}, {2438, 25}}},
            {87951, {{2440, 2}, {2439, 25}}},
        };
        for (const Buffs& upgrade : upgrades) {
            if (!correctable(upgrade.type)) continue;
            for (std::size_t i = 0; i < upgrade.buffs.size(); ++i) {
                // Attribute names count from 1: the second pair of 87949 sets warfareBuff2ID to
                // 2435 and warfareBuff2Value to 5.
                const std::string buff = "warfareBuff" + std::to_string(i + 1);
                setAttribute(upgrade.type, buff + "ID", upgrade.buffs[i].first);
                setAttribute(upgrade.type, buff + "Value", upgrade.buffs[i].second);
            }
            // Here the effects from the dump are kept and this one is added to them.
            giveEffect(upgrade.type, 100001, "altrixCustomSovUpgradeBuffEffect", false);
        }
    }

    using TypeSizes = std::vector<std::pair<std::int64_t, double>>;
    // Fields of a type row and the attribute each one can stand in for. `loadTypes` collects them
    // and `loadTypeAttributes` writes those still missing.
    static constexpr std::pair<const char*, std::int64_t> sizeAttributes[] = {
        {"mass", 4}, {"capacity", 38}, {"volume", 161}, {"radius", 162}};

    SQLite::Database& db_;
    fs::path staticdata_;
    // The kept types in the order of the dump, with `published` as `loadTypes` decided it.
    std::vector<TypeRow> types_;
    // Type number to position in `types_`; asking whether a number is in here is how later steps
    // filter by the type list.
    std::unordered_map<std::int64_t, std::size_t> typeIndex_;
    std::unordered_map<std::int64_t, TypeSizes> sizes_;
    std::unordered_map<std::int64_t, std::int64_t> groupCategories_;
    std::vector<Json> typeDogma_;
    // Filled only through `add` in `loadTypeAttributes`, so without the values that `setAttribute`
    // and the other corrections put into the table.
    std::unordered_map<std::int64_t, std::vector<AttributeValue>> attributes_;
    std::unordered_map<std::int64_t, std::set<std::int64_t>> effects_;
};

// The paths the no-argument forms use: the dumps in the program folder, and the game database
// that the program opens.
std::pair<fs::path, fs::path> configuredPaths() { return {config::altrixPath, config::gameDB}; }

}  // namespace

// Three answers: true for a rebuild being due, false for a database that fits, none when the dumps
// are missing, unreadable or without a build number, so that nothing can be said.
std::optional<bool> db_needs_update(const fs::path& programDir, const fs::path& gameDB) {
    std::optional<std::int64_t> dumpBuild;
    try {
        // Only the first file speaks for the dumps' version.
        std::ifstream in(programDir / "staticdata" / "vorlane" / "metadata.0.json", std::ios::binary);
        // Without readable dumps there is nothing to build from, so the answer is none even if the
        // database is missing too.
        if (!in) return std::nullopt;
        Json rows = readJson<Json>(in);
        if (!rows.is_array()) return std::nullopt;
        for (const Json& row : rows) {
            // The default is a JSON null, which equals no string, so a row without a name is
            // passed over instead of raising an error. The first matching row decides.
            if (!row.is_object() || row.value("field_name", Json()) != "client_build") continue;
            auto value = row.find("field_value");
            if (value != row.end()) dumpBuild = toInteger(*value);
            break;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!dumpBuild) return std::nullopt;

    // Asked only after the dumps proved usable, so true also means that there is something to
    // rebuild from.
    if (!fs::exists(gameDB)) {
        say("Gamedata DB not found");
        return true;
    }

    std::optional<std::int64_t> dbBuild, dbSchema;
    try {
        // Opened for reading only, so the check neither creates nor changes the file.
        SQLite::Database db(gameDB.string(), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT field_name, field_value FROM metadata "
                                    "WHERE field_name IN ('client_build', 'schema_version')");
        while (query.executeStep()) {
            const std::string name = query.getColumn(0).getString();
            std::optional<std::int64_t> value;
            if (!query.getColumn(1).isNull()) {
                // SQLite turns a number into text on request, so this works whether the column
                // holds 123 or "123". NULL leaves the value none, while other text raises an error
                // that is answered with a rebuild.
                value = toInteger(query.getColumn(1).getString());
                if (!value) throw std::runtime_error("metadata " + name + " is not an integer");
            }
            (name == "client_build" ? dbBuild : dbSchema) = value;
        }
    } catch (const std::exception&) {
        say("Error when fetching gamedata DB metadata");
        return true;
    }

    // `dumpBuild` has a value here, so a database without a build number counts as different. The
    // comparison is for inequality: a database newer than the dumps is rebuilt as well.
    if (dumpBuild != dbBuild) {
        say("Gamedata DB data version mismatch: needed " + std::to_string(*dumpBuild) + ", DB has " + orEmpty(dbBuild));
        return true;
    }
    // A change of the program's table layout forces a rebuild even when the data is of the same
    // build.
    if (dbSchema != GAMEDATA_SCHEMA_VERSION) {
        say("Gamedata DB schema version mismatch: needed " + std::to_string(GAMEDATA_SCHEMA_VERSION) + ", DB has " +
            orEmpty(dbSchema));
        return true;
    }
    return false;
}

void update_db(const fs::path& programDir, const fs::path& gameDB) {
    // The new database is built beside the old one and replaces it only once complete, so a
    // failed rebuild leaves the previous file (or none) rather than a half-built one.
    const fs::path building = fs::path(gameDB.string() + ".building");
    // For the calls of `remove` that may fail without harm: a leftover scratch file that is not
    // there, and the clean-up after an error.
    std::error_code ignored;
    fs::remove(building, ignored);
    {
        // Noted from before the first line, which tells whoever waits for it that the rebuild runs.
        const EndRequestsNoted noted;
        say("Building gamedata DB...");
        // The form `run` wants; it binds the path of the final database, whose presence decides
        // the wording of the message.
        const auto stopIfAsked = [&gameDB] { stopIfEndRequested(gameDB); };
        try {
            {
                // Lives in a block of its own so that the file is closed before it is renamed.
                SQLite::Database db(building.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                // Nothing reads the file before it is complete; a crash leaves only the scratch file.
                db.exec("PRAGMA journal_mode = OFF");
                // Waiting for the disk during thousands of inserts would be slow and gain nothing,
                // since an interrupted scratch file is thrown away.
                db.exec("PRAGMA synchronous = OFF");
                // The tables must exist before the steps run: `RowWriter` reads their columns, and
                // the other statements name them.
                morvast::db::gamedata_meta().createAll(db);
                // One transaction for all steps spares SQLite a commit for each row.
                SQLite::Transaction transaction(db);
                Rebuild(db, programDir / "staticdata").run(stopIfAsked);
                // Catches a request made during the last step, before the commit.
                stopIfAsked();
                transaction.commit();
                // Back on before the last full write, so that the file is flushed to disk before
                // it takes the old one's place. Both this setting and VACUUM need the transaction
                // to be over.
                db.exec("PRAGMA synchronous = FULL");
                db.exec("VACUUM");
            }
            // The last point at which a request still leaves the old database in place; VACUUM can
            // take a while.
            stopIfAsked();
            // The scratch file lies in the same folder, so on POSIX systems this replaces the old
            // file in one step, and another program sees either the old database or the new one.
            fs::rename(building, gameDB);
        } catch (...) {
            // The form with an error code does not throw, so a failed clean-up cannot take the
            // place of the error being passed on.
            fs::remove(building, ignored);
            throw;
        }
    }
    // A request that came while the finished file was put in place: the new database stays.
    if (const int signal = endRequested) throw RebuildCancelled(endedOnSignal(signal) + "; the new game database is kept.");

    // Asked before `open()` below, after which the answer would no longer tell a first opening
    // from a reopening.
    const bool wasOpen = morvast::db::isOpen();
    morvast::config::gamedata_connectionstring = gameDB.string();
    morvast::db::open();
    if (!wasOpen) {
        // As after any rebuild, this run reports no game-data version; the next one does.
        morvast::config::gamedata_version.clear();
        morvast::config::gamedata_date.clear();
    }
    say("done");
}

// Relies on the configured paths, so the configuration must have been filled before this is
// called; the same goes for the `update_db` without arguments.
std::optional<bool> db_needs_update() {
    auto [programDir, gameDB] = configuredPaths();
    return db_needs_update(programDir, gameDB);
}

void update_db() {
    auto [programDir, gameDB] = configuredPaths();
    update_db(programDir, gameDB);
}

}  // namespace altrix
