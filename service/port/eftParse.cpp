#include "service/port/eftParse.h"

#include "morvast/gamedata.h"
#include "service/port/text.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace altrix::service::port::eft {
namespace {

auto& eftParseLog() {
    static auto logger = logging::get("service.port.eft");
    return logger;
}

std::string quote(std::string_view text) { return noteQuote(text); }

bool isNameChar(char c) { return c != ',' && c != '/' && c != '[' && c != ']'; }

std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
}

std::size_t nameRunEnd(std::string_view s, std::size_t i) {
    while (i < s.size() && isNameChar(s[i])) ++i;
    return i;
}

// The optional tail of a module line from `p` to the end:
// [space] "/" ("OFFLINE" | "offline"), then [space] "[" digits "]".
bool matchModuleTail(std::string_view s, std::size_t p, bool& offline, std::optional<std::string>& ref) {
    offline = false;
    ref.reset();
    std::size_t i = skipSpace(s, p);
    auto rest = s.substr(i);
    if (rest.starts_with("/OFFLINE") || rest.starts_with("/offline")) {
        offline = true;
        i += 8;
    } else {
        i = p;
    }
    std::size_t j = skipSpace(s, i);
    if (j < s.size() && s[j] == '[') {
        std::size_t k = j + 1;
        while (k < s.size() && isDigit(s[k])) ++k;
        if (k > j + 1 && k < s.size() && s[k] == ']') {
            ref = referenceKey(s.substr(j + 1, k - j - 1));
            i = k + 1;
        }
    }
    return i == s.size();
}

// The shortest end of a name in [begin, runEnd) after which the tail may follow: trailing
// blanks go to the tail. At least one character stays in the name.
std::size_t shortestNameEnd(std::string_view s, std::size_t begin, std::size_t runEnd) {
    std::size_t e = runEnd;
    while (e > begin + 1 && isSpace(s[e - 1])) --e;
    return e;
}

bool isCategory(const ItemPtr& item, std::string_view name) { return item && categoryName(*item) == name; }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Where the "]" of a mutation block's first line ("[12] ...", "[12]") stands, or npos.
std::size_t mutationReferenceEnd(std::string_view line) {
    if (line.size() < 3 || line[0] != '[' || !isDigit(line[1])) return std::string_view::npos;
    std::size_t k = 1;
    while (k < line.size() && isDigit(line[k])) ++k;
    return k < line.size() && line[k] == ']' ? k : std::string_view::npos;
}

// What an item of that name is when it is no ship ("a module", "an implant"), or none.
std::optional<std::string> itemKind(std::string_view name) {
    if (lookUpHull(name)) return std::nullopt;
    const auto item = lookUpItem(name);
    if (!item) return std::nullopt;
    const auto kind = lowered(std::string(categoryName(*item)));
    if (kind.empty()) return "an item";
    return (std::string("aeiou").find(kind.front()) == std::string::npos ? "a " : "an ") + kind;
}

std::string_view trimmedRight(std::string_view s) {
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<NamedModuleLine> matchCommaNamedLine(std::string_view s) {
    // The tail, read from the right: a reference "[digits]", before it "/offline" or "/OFFLINE".
    NamedModuleLine m;
    std::string_view body = trimmedRight(s);
    if (!body.empty() && body.back() == ']') {
        std::size_t k = body.size() - 1;
        while (k > 0 && isDigit(body[k - 1])) --k;
        if (k > 0 && k < body.size() - 1 && body[k - 1] == '[') {
            m.line.mutationRef = referenceKey(body.substr(k, body.size() - 1 - k));
            body = trimmedRight(body.substr(0, k - 1));
        }
    }
    if (body.ends_with("/offline") || body.ends_with("/OFFLINE")) {
        m.line.offline = true;
        body = trimmedRight(body.substr(0, body.size() - 8));
    }
    if (body.empty()) return std::nullopt;
    if (auto item = fetchItemAnyCase(body)) {
        m.line.name = std::string(body);
        m.item = std::move(item);
        return m;
    }
    // The name up to a comma, a charge after it: the last comma whose name before it is an item's.
    for (auto comma = body.rfind(','); comma != std::string_view::npos && comma > 0;
         comma = body.rfind(',', comma - 1)) {
        const auto name = trimmedRight(body.substr(0, comma));
        const auto charge = trim(body.substr(comma + 1));
        if (name.find(',') == std::string_view::npos || charge.empty()) continue;
        if (auto item = fetchItemAnyCase(name)) {
            m.line.name = std::string(name);
            m.line.chargeName = std::string(charge);
            m.item = std::move(item);
            return m;
        }
    }
    return std::nullopt;
}

namespace {

// Whether the text inside a line's brackets, as written or with its white space read as a
// name's is, is an item line naming an item whose name holds a comma ("Exotic Dancers, Female
// x5", "Exotic Dancers, Female"): an item line in brackets, no header.
bool namesItemWithComma(std::string_view line) {
    if (!isPlaceholderLine(line)) return false;
    const auto spaced = bracketedName(line);
    const auto asWritten = trim(line.substr(1, line.size() - 2));
    for (const std::string_view inside : {std::string_view(spaced), asWritten}) {
        if (auto counted = matchCountedLine(inside);
            counted && counted->name.find(',') != std::string::npos && fetchItemAnyCase(counted->name))
            return true;
        if (auto named = matchCommaNamedLine(inside); named && named->line.name.find(',') != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------------ notes

// ------------------------------------------------------------------ line patterns

std::optional<Header> parseHeader(std::string_view line) {
    if (line.size() < 2 || line[0] != '[') return std::nullopt;
    const auto comma = line.find(',', 1);
    if (comma == std::string_view::npos || comma == 1) return std::nullopt;
    const auto last = line.rfind(']');
    if (last == std::string_view::npos || last < comma) return std::nullopt;
    // An empty name ("[Rifter,]") still makes a header: the fit gets the new-fit name.
    Header h;
    h.shipType = singleSpaced(line.substr(1, comma - 1));
    h.fitName = std::string(trim(line.substr(comma + 1, last - comma - 1)));
    return h;
}

bool isEmptySlotLine(std::string_view line) {
    if (!isPlaceholderLine(line)) return false;
    // "empty", the slot's kind, "slot"; or "empty slot" without a kind.
    constexpr std::string_view kOpen = "empty ";
    constexpr std::string_view kClose = " slot";
    const auto name = lowered(bracketedName(line));
    return name == "empty slot" ||
           (name.size() > kOpen.size() + kClose.size() && name.starts_with(kOpen) && name.ends_with(kClose));
}

std::optional<std::string> nonHullItemKind(std::string_view line) {
    if (!isPlaceholderLine(line)) return std::nullopt;
    return itemKind(bracketedName(line));
}

bool beginsFit(std::string_view line) {
    if (auto header = parseHeader(line)) {
        if (lookUpHull(header->shipType)) return true;
        // "[Exotic Dancers, Female x5]": an item whose name holds a comma, in brackets.
        if (namesItemWithComma(line)) return false;
        // "[200mm AutoCannon II, EMP S]": a module and its charge in brackets, no header.
        return !fetchItemAnyCase(header->shipType);
    }
    // "[1] Hammerhead II": a mutation block; "[1]" alone is one without its item.
    if (!isPlaceholderLine(line) || isEmptySlotLine(line) || mutationReferenceEnd(line) != std::string_view::npos)
        return false;
    return lookUpHull(bracketedName(line)) != nullptr;
}

bool isPlaceholderLine(std::string_view line) {
    return line.size() >= 3 && line.front() == '[' && line.back() == ']';
}

std::optional<MultiItemLine> matchCountedLine(std::string_view s) {
    // Read from the right: an optional "[digits]" with the spacing before it, then " x" digits.
    std::size_t end = s.size();
    std::optional<std::string> ref;
    if (end > 0 && s[end - 1] == ']') {
        std::size_t k = end - 1;
        while (k > 0 && isDigit(s[k - 1])) --k;
        if (k == end - 1 || k == 0 || s[k - 1] != '[') return std::nullopt;
        ref = referenceKey(s.substr(k, end - 1 - k));
        end = k - 1;
        while (end > 0 && isSpace(s[end - 1])) --end;
    }
    std::size_t d = end;
    while (d > 0 && isDigit(s[d - 1])) --d;
    if (d == end || d < 3 || s[d - 1] != 'x' || s[d - 2] != ' ') return std::nullopt;
    const std::size_t nameEnd = d - 2;
    auto name = s.substr(0, nameEnd);
    if (name.empty()) return std::nullopt;
    MultiItemLine m;
    m.name = std::string(name);
    const auto digits = s.substr(d, end - d);
    m.amount = *readCount(digits);
    m.capped = m.amount == kMaxCount && referenceKey(digits) != std::to_string(kMaxCount);
    m.mutationRef = std::move(ref);
    return m;
}

std::optional<MultiItemLine> matchMultiItemLine(std::string_view s) {
    auto m = matchCountedLine(s);
    if (!m || !std::all_of(m->name.begin(), m->name.end(), isNameChar)) return std::nullopt;
    return m;
}

std::optional<ModuleLine> matchModuleLine(std::string_view s) {
    const std::size_t run = nameRunEnd(s, 0);
    if (run == 0) return std::nullopt;
    ModuleLine m;
    if (run < s.size() && s[run] == ',') {
        // "name, charge": the name reaches the comma; the charge follows its spacing.
        m.name = std::string(s.substr(0, run));
        const std::size_t afterComma = run + 1;
        std::size_t cs = skipSpace(s, afterComma);
        const std::size_t chargeRun = nameRunEnd(s, afterComma);
        if (cs >= chargeRun) {
            if (chargeRun == afterComma) return std::nullopt;  // nothing after the comma
            cs = chargeRun - 1;                                 // a lone blank is the charge
        }
        const std::size_t ce = shortestNameEnd(s, cs, chargeRun);
        if (!matchModuleTail(s, ce, m.offline, m.mutationRef)) return std::nullopt;
        m.chargeName = std::string(s.substr(cs, ce - cs));
        return m;
    }
    const std::size_t e = shortestNameEnd(s, 0, run);
    if (!matchModuleTail(s, e, m.offline, m.mutationRef)) return std::nullopt;
    m.name = std::string(s.substr(0, e));
    return m;
}

// ------------------------------------------------------------------ mutation blocks

namespace {

bool isMutaplasmid(const morvast::gamedata::Item& item) {
    const auto group = item.group();
    return (group && group->name == "Mutaplasmids") || dynamicItemOf(item);
}

// Whether a line after a mutation block's first line is one of the fit's own: bracketed, a
// count of an item, or naming an item other than a mutaplasmid as a module line does.
bool readsAsFitLine(std::string_view line) {
    line = trim(line);
    if (isPlaceholderLine(line)) return true;
    if (auto counted = matchCountedLine(line); counted && fetchItemAnyCase(counted->name)) return true;
    ItemPtr item;
    if (auto module = matchModuleLine(line)) item = fetchItemAnyCase(module->name);
    if (!item) item = fetchItemAnyCase(line);
    return item && !isMutaplasmid(*item);
}

// A block's first line, the mutaplasmid and the attribute values.
constexpr std::size_t kMutationBlockLines = 3;

}  // namespace

std::map<std::string, Mutation> importGetMutationData(std::vector<std::string>& lines,
                                                      std::vector<MutationBlock>* read) {
    struct Block {
        std::string reference;
        std::string firstLine;
        std::vector<std::string> lines;
    };
    std::vector<Block> blocks;
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    // The block whose lines may follow: the last one, while open.
    bool open = false;
    for (auto& line : lines) {
        std::string_view v = line;
        if (const auto end = mutationReferenceEnd(v); end != std::string_view::npos) {
            blocks.push_back(
                {referenceKey(v.substr(1, end - 1)), std::string(trim(v)), {std::string(v.substr(end + 1))}});
            open = true;
            continue;
        }
        open = open && !isBlank(v) && blocks.back().lines.size() < kMutationBlockLines && !readsAsFitLine(v);
        if (open)
            blocks.back().lines.push_back(std::move(line));
        else
            kept.push_back(std::move(line));
    }
    lines = std::move(kept);
    std::map<std::string, Mutation> mutations;
    for (const auto& block : blocks) {
        if (read) read->push_back({block.reference, block.firstLine, block.lines.size()});
        if (auto m = parseMutant(block.lines)) mutations[block.reference] = std::move(*m);
    }
    return mutations;
}

// ------------------------------------------------------------------ specs and sections

bool ItemSpec::isModule() const {
    if (kind != Kind::Regular || !item) return false;
    auto c = categoryName(*item);
    return c == "Module" || c == "Subsystem" || c == "Structure Module";
}
bool ItemSpec::isImplant() const {
    return kind == Kind::Regular && isCategory(item, "Implant") &&
           (hasAttribute(*item, "implantness") || hasAttribute(*item, "boosterness"));
}
bool ItemSpec::isDrone() const { return kind == Kind::Multi && isCategory(item, "Drone"); }
bool ItemSpec::isFighter() const { return kind == Kind::Multi && isCategory(item, "Fighter"); }
bool ItemSpec::isCargo() const { return kind == Kind::Multi; }

namespace {
template <class Test>
bool allSpecs(const std::vector<SectionEntry>& entries, Test test) {
    return std::all_of(entries.begin(), entries.end(), [&](const SectionEntry& e) { return e && test(*e); });
}
}  // namespace

bool Section::isModuleRack() const {
    return std::all_of(entries.begin(), entries.end(), [](const SectionEntry& e) { return !e || e->isModule(); });
}
bool Section::isImplantRack() const { return allSpecs(entries, [](const ItemSpec& s) { return s.isImplant(); }); }
bool Section::isDroneBay() const { return allSpecs(entries, [](const ItemSpec& s) { return s.isDrone(); }); }
bool Section::isFighterBay() const { return allSpecs(entries, [](const ItemSpec& s) { return s.isFighter(); }); }
bool Section::isCargoHold() const {
    return allSpecs(entries, [](const ItemSpec& s) { return s.isCargo(); }) && !isDroneBay() && !isFighterBay();
}

// ------------------------------------------------------------------ staging

void AbstractFit::note(std::string text) const {
    if (notes) notes->add(std::move(text));
}

std::optional<Mutation> AbstractFit::usableMutation(const ItemSpec& spec) const {
    const auto& ref = spec.mutationIdx;
    if (!ref) return std::nullopt;
    auto it = mutations.find(*ref);
    if (it == mutations.end()) {
        note("\"" + quote(spec.line) + "\": no mutation block [" + *ref + "]; the plain item is used");
        return std::nullopt;
    }
    if (!it->second.mutaplasmid) {
        note("\"" + quote(spec.line) + "\": mutation block [" + *ref +
             "] names no mutaplasmid the game data knows; the plain item is used");
        return std::nullopt;
    }
    return it->second;
}

std::optional<StagedModule> AbstractFit::makeModule(const ItemSpec& spec) const {
    if (!spec.item) return std::nullopt;
    auto slot = slotOf(*spec.item);
    if (!slot) return std::nullopt;
    StagedModule m;
    m.item = spec.item;
    m.charge = spec.charge;
    m.offline = spec.offline;
    m.slot = *slot;
    m.mutation = usableMutation(spec);
    m.line = spec.line;
    return m;
}

void AbstractFit::addModules(const std::vector<SectionEntry>& entries) {
    Rack rack;
    for (const auto& entry : entries) rack.push_back(entry ? makeModule(*entry) : std::nullopt);
    while (!rack.empty() && !rack.back()) rack.pop_back();
    std::set<morvast::FittingSlot> kinds;
    for (const auto& m : rack)
        if (m) kinds.insert(m->slot);
    if (kinds.empty()) return;
    if (kinds.size() == 1) {
        auto& target = racks[*kinds.begin()];
        target.insert(target.end(), rack.begin(), rack.end());
        return;
    }
    for (auto& m : rack)
        if (m) racks[m->slot].push_back(std::move(m));
}

void AbstractFit::addModule(const ItemSpec& spec) {
    if (auto m = makeModule(spec)) racks[m->slot].push_back(std::move(m));
}

void AbstractFit::addImplant(const ItemSpec& spec) {
    if (!spec.item) return;
    if (hasAttribute(*spec.item, "implantness")) {
        implants.push_back(spec.item);
    } else if (hasAttribute(*spec.item, "boosterness")) {
        boosters.push_back(spec.item);
    } else {
        eftParseLog()->error("Failed to import implant: {}", spec.typeName);
        note("Failed to import implant: " + quote(spec.typeName));
    }
}

bool addToCount(std::int64_t& amount, std::int64_t added) {
    if (amount > kMaxCount - added) {
        amount = kMaxCount;
        return true;
    }
    amount += added;
    return false;
}

std::string stackOverLimitNote(std::string_view line, std::string_view typeName) {
    return "\"" + quote(line) + "\": the stack of " + quote(typeName) + " would hold more than " +
           std::to_string(kMaxCount) + "; " + std::to_string(kMaxCount) + " kept";
}

std::string countOverLimitNote(std::string_view label, std::string_view typeName) {
    return std::string(label) + ": more than " + std::to_string(kMaxCount) + " of " + quote(typeName) + "; " +
           std::to_string(kMaxCount) + " kept";
}

void AbstractFit::addDrone(const ItemSpec& spec) {
    if (!spec.item) return;
    if (auto mutation = usableMutation(spec)) {
        drones.push_back({spec.item, spec.amount, std::move(mutation), spec.line, inLastSection});
        return;
    }
    for (auto& stack : drones) {
        if (!stack.mutation && stack.item->ID == spec.item->ID) {
            if (addToCount(stack.amount, spec.amount)) note(stackOverLimitNote(spec.line, spec.typeName));
            return;
        }
    }
    drones.push_back({spec.item, spec.amount, std::nullopt, spec.line, inLastSection});
}

void AbstractFit::addFighter(const ItemSpec& spec) {
    if (spec.item) fighters.push_back({spec.item, spec.amount, std::nullopt, spec.line, inLastSection});
}

void AbstractFit::addCargo(const ItemSpec& spec) {
    if (!spec.item) return;
    for (auto& stack : cargo) {
        if (stack.item->ID == spec.item->ID) {
            if (addToCount(stack.amount, spec.amount)) note(stackOverLimitNote(spec.line, spec.typeName));
            return;
        }
    }
    cargo.push_back({spec.item, spec.amount, std::nullopt, spec.line});
}

// ------------------------------------------------------------------ the first stage

namespace {

ItemSpec multiSpec(std::string_view line, const MultiItemLine& multi, ItemPtr item, ImportNotes& notes) {
    ItemSpec spec;
    spec.kind = ItemSpec::Kind::Multi;
    spec.line = std::string(line);
    spec.typeName = multi.name;
    if (multi.capped) notes.add(countOverLimitNote("\"" + quote(line) + "\"", multi.name));
    spec.item = std::move(item);
    if (auto renamed = renamedNote(multi.name, spec.item->typeName); !renamed.empty()) notes.add(renamed);
    spec.amount = multi.amount;
    spec.mutationIdx = multi.mutationRef;
    return spec;
}

// A line that names no item as it stands but is a known item, " x" and a count that is no run
// of digits ("Hammerhead II x-3", "Hammerhead II x2.5"): the count is what is wrong. The note
// that says so (a negative count told as such), or none.
std::optional<std::string> badCount(std::string_view line) {
    const auto at = line.rfind(" x");
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    const auto count = line.substr(at + 2);
    if (count.empty() || allDigits(count)) return std::nullopt;
    const auto item = fetchItemAnyCase(line.substr(0, at));
    if (!item) return std::nullopt;
    return badCountNote("\"" + quote(line) + "\"", count, item->typeName);
}

SectionEntry entryOf(std::string_view line, ImportNotes& notes, bool inBrackets = false);

// A bracketed line in a fit that is no empty slot: read as the line inside the brackets
// ("[Hobgoblin II x5]", "[damage control ii]", "[Damage Control II /offline]"), or told and
// left out alone when that is no item line either.
SectionEntry bracketedEntry(std::string_view line, ImportNotes& notes) {
    // Its white space read as a name's is, and failing that as written: a few names hold two
    // blanks ("Crucifier Navy Issue Spirit  SKIN").
    const auto spaced = bracketedName(line);
    const auto asWritten = trim(line.substr(1, line.size() - 2));
    for (const std::string_view inside : {std::string_view(spaced), asWritten}) {
        ImportNotes own;
        try {
            auto entry = entryOf(inside, own, true);
            if (entry) {
                entry->line = std::string(line);
                notes.addAll(own);
                return entry;
            }
        } catch (const EftImportError&) {
        } catch (const std::invalid_argument&) {
        }
        if (asWritten == spaced) break;
    }
    throw std::invalid_argument("\"" + quote(line) +
                                "\": a line in brackets that is no fit's header, no empty slot and no item; left out");
}

SectionEntry entryOf(std::string_view line, ImportNotes& notes, bool inBrackets) {
    if (isPlaceholderLine(line)) {
        if (isEmptySlotLine(line)) return std::nullopt;
        // Brackets within brackets are read no further.
        if (inBrackets) throw std::invalid_argument("brackets within brackets");
        return bracketedEntry(line, notes);
    }
    if (auto multi = matchMultiItemLine(line)) {
        auto item = fetchItemAnyCase(multi->name);
        if (!item) throw EftImportError("Unknown item \"" + quote(multi->name) + "\"");
        return multiSpec(line, *multi, std::move(item), notes);
    }
    // A name with a comma, a slash or brackets before the count ("Exotic Dancers, Female x578")
    // is read whole when an item has that name.
    if (auto counted = matchCountedLine(line)) {
        if (auto item = fetchItemAnyCase(counted->name)) return multiSpec(line, *counted, std::move(item), notes);
    }
    auto mod = matchModuleLine(line);
    ItemPtr modItem = mod ? fetchItemAnyCase(mod->name) : nullptr;
    // A name with a comma ("Exotic Dancers, Female", "Exotic Dancers, Female, EMP S") is read
    // whole when an item has that name.
    if (!modItem) {
        if (auto named = matchCommaNamedLine(line)) {
            mod = std::move(named->line);
            modItem = std::move(named->item);
        }
    }
    if (mod) {
        ItemSpec spec;
        spec.line = std::string(line);
        spec.typeName = mod->name;
        spec.item = std::move(modItem);
        if (!spec.item) {
            if (auto why = badCount(line)) throw EftImportError(*why);
            throw EftImportError("Unknown item \"" + quote(mod->name) + "\"");
        }
        if (auto renamed = renamedNote(mod->name, spec.item->typeName); !renamed.empty()) notes.add(renamed);
        if (mod->chargeName) {
            auto charge = fetchItemAnyCase(*mod->chargeName);
            if (charge && categoryName(*charge) == "Charge") {
                spec.charge = charge;
                if (auto renamed = renamedNote(*mod->chargeName, charge->typeName); !renamed.empty()) notes.add(renamed);
            }
            else
                notes.add("Unknown charge \"" + quote(*mod->chargeName) + "\" for " + quote(mod->name));
        }
        spec.offline = mod->offline;
        spec.mutationIdx = mod->mutationRef;
        return spec;
    }
    if (auto why = badCount(line)) throw std::invalid_argument(*why);
    // A name with a slash and nothing after it ("Cruise Missile/Torpedo Skill Accelerator") is
    // read whole when an item has that name.
    if (auto item = fetchItemAnyCase(line)) {
        ItemSpec spec;
        spec.line = std::string(line);
        spec.typeName = std::string(line);
        spec.item = std::move(item);
        if (auto renamed = renamedNote(line, spec.item->typeName); !renamed.empty()) notes.add(renamed);
        return spec;
    }
    throw std::invalid_argument("Unreadable line \"" + quote(line) + "\"");
}

// The reference a line refers to ("Stasis Webifier II [1]"), whether or not it names an item.
std::optional<std::string> referenceOf(std::string_view line) {
    if (isPlaceholderLine(line) && !isEmptySlotLine(line)) line = trim(line.substr(1, line.size() - 2));
    if (auto counted = matchCountedLine(line)) return counted->mutationRef;
    if (auto module = matchModuleLine(line)) return module->mutationRef;
    return std::nullopt;
}

// Tells the mutation blocks that are left out: one that a later block of its number replaces,
// and one that no line of the fit refers to.
void noteUnusedBlocks(const std::vector<MutationBlock>& blocks, const std::vector<std::string>& lines,
                      ImportNotes& notes) {
    if (blocks.empty()) return;
    std::set<std::string> referred;
    for (const auto& line : lines)
        if (auto ref = referenceOf(line)) referred.insert(std::move(*ref));
    std::map<std::string_view, std::size_t> lastOfNumber;
    for (std::size_t i = 0; i < blocks.size(); ++i) lastOfNumber[blocks[i].reference] = i;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        const bool replaced = lastOfNumber[block.reference] != i;
        if (!replaced && referred.contains(block.reference)) continue;
        const auto lineCount = block.lines == 1 ? std::string("1 line") : std::to_string(block.lines) + " lines";
        notes.add("Mutation block \"" + quote(block.firstLine) + "\" (" + lineCount + "): " +
                  (replaced ? "a later block [" + block.reference + "] replaces it"
                            : "no line of the fit refers to [" + block.reference + "]") +
                  "; left out");
    }
}

}  // namespace

std::optional<ParsedEft> parseEft(std::vector<std::string>& lines, ImportNotes& notes) {
    if (lines.size() > kMaxLines) {
        eftParseLog()->warn("EFT text has {} lines; more than {} are not read as a fit", lines.size(), kMaxLines);
        notes.add("The text has more than " + std::to_string(kMaxLines) + " lines and was not read as a fit");
        return std::nullopt;
    }
    if (!lines.empty()) lines.front() = std::string(stripByteOrderMark(lines.front()));
    for (auto& line : lines) line = std::string(trim(line));
    auto firstKept = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); });
    lines.erase(lines.begin(), firstKept);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) return std::nullopt;

    ParsedEft parsed;
    const auto& first = lines.front();
    auto header = parseHeader(first);
    // "[Exotic Dancers, Female x5]": an item line in brackets, no header.
    if (header && !lookUpHull(header->shipType) && namesItemWithComma(first)) header.reset();
    // "[Rifter]": a bracketed line that names a ship alone begins a fit of that ship without a name.
    if (!header && isPlaceholderLine(first)) {
        if (auto named = bracketedName(first); lookUpHull(named)) header = Header{std::move(named), std::string()};
    }
    // Told with what the name is when it names an item but no ship ("[Damage Control II]").
    auto notAShip = [](std::string_view subject, const std::optional<std::string>& kind) {
        return kind ? ": the " + std::string(subject) + " names " + *kind + ", not a ship" : std::string();
    };
    if (!header) {
        eftParseLog()->warn("EFT import: corrupted fit header: {}", quote(first));
        notes.add("Corrupted fit header \"" + quote(first) + "\"" + notAShip("line", nonHullItemKind(first)));
        return std::nullopt;
    }
    lines.erase(lines.begin());
    parsed.header = std::move(*header);
    parsed.hullItem = lookUpHull(parsed.header.shipType);
    if (!parsed.hullItem) {
        eftParseLog()->warn("EFT import: unreadable fit header, no ship or structure \"{}\"", quote(parsed.header.shipType));
        notes.add("Unknown ship \"" + quote(parsed.header.shipType) + "\"" +
                  notAShip("header", itemKind(parsed.header.shipType)));
        return std::nullopt;
    }
    if (auto renamed = renamedNote(parsed.header.shipType, parsed.hullItem->typeName); !renamed.empty()) notes.add(renamed);

    auto& fit = parsed.fit;
    std::vector<MutationBlock> blocks;
    fit.mutations = importGetMutationData(lines, &blocks);
    noteUnusedBlocks(blocks, lines, notes);

    std::vector<Section> sections;
    Section current;
    auto closeSection = [&] {
        if (!current.lines.empty()) sections.push_back(std::move(current));
        current = Section{};
    };
    for (auto& line : lines) {
        if (line.empty()) {
            closeSection();
            continue;
        }
        current.lines.push_back(line);
    }
    closeSection();

    for (auto& section : sections) {
        for (const auto& line : section.lines) {
            try {
                section.entries.push_back(entryOf(line, notes));
            } catch (const EftImportError& e) {
                notes.add(e.what());
                section.entries.push_back(std::nullopt);
            } catch (const std::invalid_argument& e) {
                notes.add(e.what());
            }
        }
        while (!section.entries.empty() && !section.entries.back()) section.entries.pop_back();
    }

    const bool hasDroneBay = std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.isDroneBay(); });
    const bool hasFighterBay =
        std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.isFighterBay(); });

    // The bays are written before the implants and the cargo, drones before fighters. A drone or
    // fighter section found where the bay can no longer stand (a second one of its kind, drones
    // after fighters, either after the implants and boosters) holds the spare drones or fighters
    // of the cargo hold, as the writer puts them there.
    bool droneBayUsed = false;
    bool fighterBayUsed = false;
    bool pastBays = false;
    auto addAsCargo = [&](const Section& section) {
        for (const auto& e : section.entries) fit.addCargo(*e);
    };
    fit.notes = &notes;
    for (const auto& section : sections) {
        fit.inLastSection = &section == &sections.back();
        if (section.isModuleRack()) {
            fit.addModules(section.entries);
        } else if (section.isImplantRack()) {
            for (const auto& e : section.entries) fit.addImplant(*e);
            pastBays = true;
        } else if (section.isDroneBay()) {
            if (droneBayUsed || fighterBayUsed || pastBays) {
                addAsCargo(section);
                continue;
            }
            for (const auto& e : section.entries) fit.addDrone(*e);
            droneBayUsed = true;
        } else if (section.isFighterBay()) {
            if (fighterBayUsed || pastBays) {
                addAsCargo(section);
                continue;
            }
            for (const auto& e : section.entries) fit.addFighter(*e);
            fighterBayUsed = true;
        } else if (section.isCargoHold()) {
            addAsCargo(section);
        } else {
            for (const auto& e : section.entries) {
                if (!e) continue;
                if (e->isModule())
                    fit.addModule(*e);
                else if (e->isImplant())
                    fit.addImplant(*e);
                else if (e->isDrone() && !hasDroneBay)
                    fit.addDrone(*e);
                else if (e->isFighter() && !hasFighterBay)
                    fit.addFighter(*e);
                else if (e->isCargo())
                    fit.addCargo(*e);
                else
                    notes.add("Line not placed in the fit: \"" + quote(e->typeName) + "\"");
            }
        }
    }
    fit.notes = nullptr;
    return parsed;
}

}  // namespace altrix::service::port::eft
