/*
 * Reads ship fits from the lines of an EFT config, and item lists with amounts from plain text.
 * For fits, importEftCfg cuts the lines at bracketed headers and passes each following line to
 * readConfigLine, which fills a StagedFit that is turned into the fit at the end. An exception
 * costs only the fit being read, and its message joins that fit's notes. For item lists, the
 * isValid functions share validate, which checks the form of each line, has parseAdditions look
 * the items up, and then checks the kind of each item found. Both paths find items by name, so a
 * name that matches no item gives a note in a fit and a skipped line in a list.
 */
#include "service/port/eftConfig.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "service/port/eftParse.h"
#include "service/port/staging.h"
#include "service/port/text.h"
#include "utils/logging.h"
#include "utils/progressHelper.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::service::port {
namespace {

auto& eftConfigLog() {
    static auto logger = logging::get("service.port.eftcfg");
    return logger;
}

// The log line does not carry the name; callers that have notes must name the item there
// themselves.
ItemPtr lookUpOrWarn(std::string_view name) {
    auto item = lookUpItem(name);
    if (!item) eftConfigLog()->warn("Cannot get item.");
    return item;
}

bool isFitStart(std::string_view line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }

// "name,digits": the amount behind the last comma that a digit follows (text after the digits
// passed over); without one the whole entry is the name and the amount 1.
std::pair<std::string, std::int64_t> readEntry(std::string_view entry) {
    // Goes from the last comma to the first. The check for comma 0 ends the loop, since comma - 1
    // would wrap round and the search would find the same comma again.
    for (std::size_t comma = entry.rfind(','); comma != std::string_view::npos;
         comma = comma == 0 ? std::string_view::npos : entry.rfind(',', comma - 1)) {
        // A comma inside a name is passed over here: "Exotic Dancers, Female,3" gives "Exotic
        // Dancers, Female" and 3, and without the ",3" the whole text stays the name.
        if (comma + 1 >= entry.size() || !isDigit(entry[comma + 1])) continue;
        std::size_t end = comma + 1;
        while (end < entry.size() && isDigit(entry[end])) ++end;
        return {std::string(entry.substr(0, comma)), *readStackCount(entry.substr(comma + 1, end - comma - 1))};
    }
    return {std::string(entry), std::int64_t{1}};
}

// The state keys: "<kind>_Active=" or "<kind>_Inactive=" with at least one character after it.
std::optional<std::pair<bool, std::string_view>> stateKey(std::string_view line, std::string_view kind) {
    // starts_with has to be tested first, as it guarantees that kind.size() is a valid position
    // for substr. The views returned point into the line, so they must not outlive it.
    if (!line.starts_with(kind) || line.substr(kind.size(), 1) != "_") return std::nullopt;
    const auto rest = line.substr(kind.size() + 1);
    for (auto [state, active] : {std::pair{std::string_view("Active="), true}, {std::string_view("Inactive="), false}})
        if (rest.starts_with(state) && rest.size() > state.size()) return std::make_pair(active, rest.substr(state.size()));
    return std::nullopt;
}

// A key with nothing after it does not match, so "Cargohold=" alone falls through to the module
// branch of readConfigLine and is looked up as an item name.
std::optional<std::string_view> plainKey(std::string_view line, std::string_view key) {
    if (line.starts_with(key) && line.size() > key.size()) return line.substr(key.size());
    return std::nullopt;
}

// The plain drone stacks of the fit being read, by item: the lines of one drone make one stack.
using DroneStacks = std::map<int, std::shared_ptr<morvast::Drone>>;

// Tries the keyed kinds first and takes what is left as a module. An item that is unknown or of
// the wrong kind is noted and skipped, while an exception leaves this function and drops the whole
// fit in importEftCfg.
void readConfigLine(StagedFit& staged, DroneStacks& droneStacks, std::string_view line, ImportNotes* notes) {
    auto& fit = staged.fit();
    const std::string label = "\"" + noteQuote(line) + "\"";
    auto lookUp = [&](std::string_view name) {
        auto item = lookUpOrWarn(name);
        if (!item)
            note(notes, "Unknown item \"" + noteQuote(name) + "\"; left out");
        else if (auto renamed = renamedNote(name, item->typeName); !renamed.empty())
            note(notes, renamed);
        return item;
    };
    // "name,count" whose count is no whole number ("Warrior II,lots"): read whole it names no
    // item, but the name before the comma does, so the count is what is wrong. Noted as such.
    auto badCount = [&](std::string_view entry, const std::pair<std::string, std::int64_t>& read) {
        const auto comma = entry.rfind(',');
        // A shorter name means readEntry did split off a count, and an entry that is itself an
        // item's name has a comma of its own; neither has a bad count.
        if (read.first.size() != entry.size() || comma == std::string_view::npos || lookUpItem(entry)) return false;
        const auto item = lookUpItem(entry.substr(0, comma));
        if (!item) return false;
        note(notes, badCountNote(label, entry.substr(comma + 1), item->typeName));
        return true;
    };
    if (auto drones = stateKey(line, "Drones")) {
        const auto entry = readEntry(drones->second);
        // Has to come before lookUp, which would otherwise note the whole entry as an unknown item
        // instead of naming the count.
        if (badCount(drones->second, entry)) return;
        const auto item = lookUp(entry.first);
        if (!item) return;
        const auto count = heldCount(entry.second, label, item->typeName, notes);
        const auto category = categoryName(*item);
        if (category == "Drone") {
            const std::int64_t active = drones->first ? count : 0;
            // Later lines of the same item raise the first stack: "Drones_Active=Warrior II,5" and
            // then "Drones_Inactive=Warrior II,3" end as 8 drones with 5 active.
            if (auto known = droneStacks.find(item->ID); known != droneStacks.end()) {
                auto& drone = *known->second;
                std::int64_t amount = drone.amount;
                std::int64_t amountActive = drone.amountActive;
                if (eft::addToCount(amount, count)) note(notes, eft::stackOverLimitNote(line, item->typeName));
                eft::addToCount(amountActive, active);
                drone.amount = static_cast<int>(amount);
                // Keeps the active count within the stack's amount, also where the amount was held
                // at its limit.
                drone.amountActive = static_cast<int>(std::min(amountActive, amount));
                return;
            }
            auto drone = std::make_shared<morvast::Drone>(item);
            drone->amount = static_cast<int>(count);
            drone->amountActive = static_cast<int>(active);
            // The map takes its own pointer to the drone before the move below empties this one.
            // Later lines change the drone through the map.
            droneStacks.emplace(item->ID, drone);
            staged.addDrone(std::move(drone), label);
        } else if (category == "Fighter") {
            staged.addFighter(makeFighter(item, count), label);
        } else {
            note(notes, label + ": " + item->typeName + " is no drone or fighter; left out");
        }
        return;
    }
    if (auto implant = stateKey(line, "Implant")) {
        const auto item = lookUp(implant->second);
        if (!item) return;
        if (categoryName(*item) != "Implant") return note(notes, label + ": " + item->typeName + " is no implant; left out");
        auto made = std::make_shared<morvast::Implant>(item);
        made->active = implant->first;
        fit.addImplant(made);
        return;
    }
    if (auto booster = stateKey(line, "Booster")) {
        const auto item = lookUp(booster->second);
        if (!item) return;
        if (categoryName(*item) != "Implant") return note(notes, label + ": " + item->typeName + " is no booster; left out");
        auto made = std::make_shared<morvast::Booster>(item);  // an implant of another group fails the fit
        made->active = booster->first;
        fit.addBooster(made);
        return;
    }
    if (auto cargo = plainKey(line, "Cargohold=")) {
        const auto entry = readEntry(*cargo);
        if (badCount(*cargo, entry)) return;
        if (const auto item = lookUp(entry.first))
            addToCargo(fit, item, heldCount(entry.second, label, item->typeName, notes), line, notes);
        return;
    }
    if (auto description = plainKey(line, "Description=")) {
        // This local hides the `notes` parameter: it is the description text of the fit, not the
        // import messages. A second Description line replaces the first.
        std::string notes(*description);
        // The description sits on one line with '|' for its line breaks, so "First|Second" becomes
        // two lines.
        std::replace(notes.begin(), notes.end(), '|', '\n');
        fit.notes = std::move(notes);
        return;
    }
    // A module, with its charge after the last comma that text follows.
    std::string_view moduleName = line;
    std::optional<std::string_view> chargeName;
    for (auto comma = line.rfind(','); comma != std::string_view::npos;
         comma = comma == 0 ? std::string_view::npos : line.rfind(',', comma - 1)) {
        // A comma at the very end has no charge after it, so the search goes on to the one before;
        // with no other comma the whole line is the module name.
        if (comma + 1 == line.size()) continue;
        moduleName = line.substr(0, comma);
        chargeName = line.substr(comma + 1);
        break;
    }
    const auto item = lookUp(moduleName);
    if (!item) return;
    ItemPtr charge;
    if (chargeName) {
        // An unknown charge leaves this null, and the module is still fitted, without a charge.
        charge = lookUp(*chargeName);
        if (charge && categoryName(*charge) != "Charge") {
            note(notes, label + ": " + charge->typeName + " is no charge; fitted without it");
            charge = nullptr;
        }
    }
    // Unlike the wrong kinds above, this throws, so one line naming an item that cannot be fitted
    // drops the whole fit.
    if (!staged.addModule(item, charge, nullptr, label)) throw std::invalid_argument(item->typeName + " is not a module");
}

// True for "Warrior II x5". Looser than matchAdditionsLine, which also wants a blank before the
// 'x' and a name before that.
bool endsWithAmount(std::string_view line) {
    std::size_t d = line.size();
    while (d > 0 && isDigit(line[d - 1])) --d;
    return d < line.size() && d > 0 && line[d - 1] == 'x';
}

// Accepts "Warrior II x5 [1]" as well as "Warrior II x5". Brackets without digits do not count as
// a reference, and a reference without an amount is not enough.
bool endsWithAmountAndReference(std::string_view line) {
    if (!line.empty() && line.back() == ']') {
        std::size_t k = line.size() - 1;
        while (k > 0 && isDigit(line[k - 1])) --k;
        if (k < line.size() - 1 && k > 0 && line[k - 1] == '[') {
            std::size_t end = k - 1;
            while (end > 0 && isSpace(line[end - 1])) --end;
            if (endsWithAmount(line.substr(0, end))) return true;
        }
    }
    return endsWithAmount(line);
}

struct AdditionsLine {
    std::string name;
    std::optional<std::int64_t> amount;  // absent: none written; refused lines give no line
    std::optional<std::string> reference;
};

bool isNameChar(char c) { return c != ',' && c != '/' && c != '[' && c != ']'; }

// Takes the line apart from its end, moving `end` back past each piece: "Warrior II x5 [2]" gives
// the reference from "2", then the amount 5, then the name "Warrior II".
std::optional<AdditionsLine> matchAdditionsLine(std::string_view s) {
    AdditionsLine out;
    std::size_t end = s.size();
    if (end > 0 && s[end - 1] == ']') {
        std::size_t k = end - 1;
        while (k > 0 && isDigit(s[k - 1])) --k;
        // A line ending in ']' must end in a bracketed number; "Warrior II [a]" and "Warrior II
        // []" are refused outright, not read as names.
        if (k == end - 1 || k == 0 || s[k - 1] != '[') return std::nullopt;
        out.reference = referenceKey(s.substr(k, end - 1 - k));
        end = k - 1;
        while (end > 0 && isSpace(s[end - 1])) --end;
    }
    std::size_t d = end;
    while (d > 0 && isDigit(s[d - 1])) --d;
    // d >= 3 leaves room for a name of one character, the blank and the 'x'. In "A x5" d is 3 and
    // the name is "A"; a text that fails the test stays part of the name.
    if (d < end && d >= 3 && s[d - 1] == 'x' && s[d - 2] == ' ') {
        const auto digits = s.substr(d, end - d);
        out.amount = std::min(*readStackCount(digits), kMaxCount);
        end = d - 2;
    }
    const auto name = s.substr(0, end);
    if (name.empty()) return std::nullopt;
    // A name with a comma, a slash or brackets ("Exotic Dancers, Female x578") is kept only
    // when an item has that whole name.
    if (!std::all_of(name.begin(), name.end(), isNameChar) && !lookUpItem(name)) return std::nullopt;
    out.name = std::string(name);
    return out;
}

// Gives the entries only if every line passes lineRule and every item found passes itemRule; one
// failure refuses the whole text.
template <class LineRule, class ItemRule>
std::optional<Additions> validate(std::string_view text, LineRule lineRule, ItemRule itemRule, bool withMutations) {
    auto lines = lineIter(text);
    MutationData mutations;
    // Must run before the line rule, since what it leaves in `lines` is what the rule judges and
    // parseAdditions reads.
    if (withMutations) mutations = eft::importGetMutationData(lines);
    for (const auto& line : lines)
        if (!lineRule(line)) return std::nullopt;
    std::string rest;
    for (const auto& line : lines) rest += line + "\n";
    auto entries = parseAdditions(rest, withMutations ? &mutations : nullptr);
    // parseAdditions skips lines that name no item without refusing the text, so this fails only
    // when no line gave an entry.
    if (entries.empty()) return std::nullopt;
    for (const auto& entry : entries)
        if (!itemRule(*entry.item)) return std::nullopt;
    return entries;
}

// An item without a group gives an empty name, so it counts as no booster in the checks below.
std::string_view groupName(const morvast::gamedata::Item& item) {
    auto group = item.group();
    return group ? std::string_view(group->name) : std::string_view();
}

}  // namespace

// Lines before the first header are ignored. A fit that fails is left out of the result, so the
// result can be shorter than the number of headers.
std::vector<std::shared_ptr<morvast::Fit>> importEftCfg(std::string_view shipname, const std::vector<std::string>& lines,
                                                        ProgressHelper* progress, ImportNotes* notes) {
    ItemPtr hull;
    try {
        hull = Market::getInstance().getItem(shipname);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (isFitStart(lines[i])) starts.push_back(i);
    std::vector<std::shared_ptr<morvast::Fit>> fits;
    for (std::size_t s = 0; s < starts.size(); ++s) {
        // Cancelling drops the fits already read too, though their notes have been handed over by
        // then.
        if (progress && progress->userCancelled()) return {};
        const std::size_t begin = starts[s];
        const std::size_t end = s + 1 < starts.size() ? starts[s + 1] : lines.size();
        const std::string_view header = lines[begin];
        const std::string name(header.substr(1, header.size() >= 2 ? header.size() - 2 : 0));
        // Declared outside the try block because the staged fit writes to it and the handler adds
        // to it after the staged fit is gone.
        ImportNotes own;
        try {
            // Thrown inside the loop so that a null hull gives one note for each fit.
            if (!hull) throw std::invalid_argument("No ship type " + std::string(shipname));
            // Bounded as a fit text is: no fit has that many lines.
            if (end - begin - 1 > eft::kMaxLines)
                throw std::invalid_argument("The fit has more than " + std::to_string(eft::kMaxLines) + " lines");
            StagedFit staged(hull, name, &own);
            // New for each fit, so that drones of one fit never join a stack of another.
            DroneStacks droneStacks;
            for (std::size_t i = begin + 1; i < end; ++i)
                if (!lines[i].empty()) readConfigLine(staged, droneStacks, lines[i], &own);
            auto fit = staged.finish();
            if (progress) progress->setMessage(hull->name + ":\n" + fit->name);
            fits.push_back(std::move(fit));
        } catch (const std::exception& e) {
            eftConfigLog()->error("Caught exception on fit.");
            eftConfigLog()->error("{}", e.what());
            own.add(std::string(e.what()) + "; the fit is left out");
        }
        // Runs for failed fits as well, so their reason reaches the caller under the fit's name.
        if (notes) notes->addAll(own, "Fit \"" + noteQuote(name) + "\": ");
    }
    return fits;
}

std::vector<std::string> lineIter(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : splitLines(text)) {
        const auto trimmed = trim(line);
        if (!trimmed.empty()) out.emplace_back(trimmed);
    }
    return out;
}

// Lines that do not match or name no item are skipped silently, and a missing amount counts as 1.
// Repeated items stay separate entries, in the order of the text.
Additions parseAdditions(std::string_view text, const MutationData* mutaData) {
    Additions entries;
    for (const auto& line : lineIter(text)) {
        const auto matched = matchAdditionsLine(line);
        if (!matched) continue;
        auto item = lookUpItem(matched->name);
        if (!item) continue;
        AdditionsEntry entry;
        entry.item = std::move(item);
        entry.amount = matched->amount.value_or(1);
        // A reference of "0" never gets a mutation, and one absent from the data leaves the entry
        // plain.
        if (mutaData && matched->reference && *matched->reference != "0") {
            if (auto it = mutaData->find(*matched->reference); it != mutaData->end()) entry.mutation = it->second;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The one check here that allows a "[n]" after the amount and reads mutation data, so mutated
// drones keep their mutation.
std::optional<Additions> isValidDroneImport(std::string_view text) {
    return validate(text, endsWithAmountAndReference, [](const auto& item) { return categoryName(item) == "Drone"; },
                    true);
}

std::optional<Additions> isValidFighterImport(std::string_view text) {
    return validate(text, endsWithAmount, [](const auto& item) { return categoryName(item) == "Fighter"; }, false);
}

// Implants and boosters share the category "Implant"; the group tells them apart, so no text
// passes both checks. Lines must carry no amount.
std::optional<Additions> isValidImplantImport(std::string_view text) {
    return validate(
        text, [](std::string_view line) { return !endsWithAmount(line); },
        [](const auto& item) { return categoryName(item) == "Implant" && groupName(item) != "Booster"; }, false);
}

std::optional<Additions> isValidBoosterImport(std::string_view text) {
    return validate(
        text, [](std::string_view line) { return !endsWithAmount(line); },
        [](const auto& item) { return categoryName(item) == "Implant" && groupName(item) == "Booster"; }, false);
}

// Takes items of any category but refuses the text if one is abyssal.
std::optional<Additions> isValidCargoImport(std::string_view text) {
    return validate(text, endsWithAmount, [](const auto& item) { return !item.isAbyssal(); }, false);
}

}  // namespace altrix::service::port
