/*
 * Writes a fit as one line of identifiers and counts, and reads such a line back into a new fit.
 * On the way out, equal modules and charges are summed in Counts, so one item gives one entry. On
 * the way in, both import functions drop what stands before the first number that names a hull,
 * split the rest at colons and pass the fields to processImportInfo. That function sorts the
 * entries by item category into a StagedFit, whose finish gives the result. An unusable entry
 * costs only itself, while an unusable hull ends the import with an exception.
 */
#include "service/port/dna.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "service/port/eftParse.h"
#include "service/port/port.h"
#include "service/port/staging.h"
#include "service/port/text.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>

namespace altrix::service::port::dna {
namespace {

auto& dnaLog() {
    static auto logger = logging::get("service.port.dna");
    return logger;
}

// Identifiers with their counts, in the order first met.
class Counts {
public:
    // Adds to the entry that already has this identifier, or appends a new one. Adding (5, 1), (7,
    // 2) and (5, 3) leaves (5, 4), (7, 2).
    void add(int id, std::int64_t count) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == id; });
        if (it == entries_.end())
            entries_.emplace_back(id, count);
        else
            it->second += count;
    }
    const std::vector<std::pair<int, std::int64_t>>& entries() const { return entries_; }

private:
    std::vector<std::pair<int, std::int64_t>> entries_;
};

// The leading colon lets entries be appended straight behind the ship's identifier: entry(34, 2)
// gives ":34;2".
std::string entry(int id, std::int64_t count) { return ":" + std::to_string(id) + ";" + std::to_string(count); }

// A decimal whole number with an optional sign, as the DNA's numbers are read (held at the
// 64-bit bounds); none for a text that is no such number.
std::optional<std::int64_t> readNumber(std::string_view text) {
    text = trim(text);
    // std::from_chars takes a minus sign but no plus, so the plus is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The end is checked before the error code: a number too large for 64 bits is still consumed
    // whole and goes on to the range check, while "12x" stops at the x and is refused here.
    if (text.empty() || ptr != end) return std::nullopt;
    using Limits = std::numeric_limits<std::int64_t>;
    if (ec == std::errc::result_out_of_range) return text.front() == '-' ? Limits::min() : Limits::max();
    if (ec != std::errc()) return std::nullopt;
    return value;
}

// The text from the first number in it that names a ship or structure on (the whole text when
// no number does).
std::string_view fromShip(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        // The whole run of digits is taken at once, so the tail of a longer number is not tried as
        // an identifier of its own.
        std::size_t j = i;
        while (j < text.size() && isDigit(text[j])) ++j;
        const auto digits = text.substr(i, j - i);
        const auto id = readNumber(digits);
        const auto item = id ? lookUpItem(*id) : nullptr;
        if (item && morvast::isHullItem(*item)) return text.substr(text.find(digits));
        dnaLog()->warn("Exception caught in importDna");
        i = j;
    }
    // Without a hull number the text goes back uncut, and processImportInfo judges its first
    // field.
    return text;
}

// Empty parts are kept, so n separators give n + 1 parts: "34::" becomes "34", "" and "". An empty
// text gives one empty part.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

std::string exportDna(morvast::Fit& fit, const ExportOptions& options,
                      const std::function<void(const std::string&)>& callback) {
    // A fit without a loaded hull falls back to its stored ship identifier, then to 0.
    std::string dna = std::to_string(fit.ship() && fit.ship()->item() ? fit.ship()->item()->ID : fit.shipID.value_or(0));
    std::vector<std::pair<double, int>> subsystems;
    Counts modules;
    Counts charges;
    for (const auto& m : fit.modules) {
        if (!m || m->isEmpty()) continue;
        if (m->slot() == morvast::FittingSlot::SUBSYSTEM) {
            // Subsystems are kept apart from the counted modules because they are ordered by their
            // slot number, not by where they stand in the rack.
            subsystems.emplace_back(m->getModifiedItemAttr("subSystemSlot"), m->item()->ID);
            continue;
        }
        modules.add(m->item()->ID, 1);
        // A loaded charge counts at least once, even when the module reports room for none. Two
        // launchers with 20 of the same missile give 40.
        if (m->charge()) charges.add(m->charge()->ID, std::max(1, m->numCharges()));
    }
    std::stable_sort(subsystems.begin(), subsystems.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, id] : subsystems) dna += entry(id, 1);
    for (const auto& [id, count] : modules.entries()) dna += entry(id, count);
    // Drone stacks are not summed here; two stacks of one drone give two entries, which the import
    // joins again.
    for (const auto& d : fit.drones)
        if (d) dna += entry(d->item()->ID, d->amount);
    for (const auto& f : fit.fighters)
        if (f) dna += entry(f->item()->ID, f->amount());
    // Of the cargo only charges are written, added to the loaded ones of the same type. The text
    // does not tell the two apart.
    for (const auto& c : fit.cargo) {
        if (!c || !c->item()) continue;
        if (categoryName(*c->item()) == "Charge") charges.add(c->item()->ID, c->amount);
    }
    for (const auto& [id, count] : charges.entries()) dna += entry(id, count);
    dna += "::";
    auto formatting = options.find(PortDnaOptions::FORMATTING);
    if (formatting != options.end() && formatting->second) dna = chatLink(dna, fit.name);
    if (callback) {
        callback(dna);
        return {};
    }
    return dna;
}

std::string chatLink(std::string_view dna, std::string_view name) {
    return "<url=fitting:" + std::string(dna) + ">" + escapeMarkup(name) + "</url>";
}

std::string chatLinkName(std::string_view written) { return unescapeMarkup(written); }

std::shared_ptr<morvast::Fit> importDna(std::string_view text, const std::optional<std::string>& fitName,
                                        ImportNotes* notes) {
    // The size is checked before fromShip runs, because that may look up an item for each run of
    // digits in the text.
    if (text.size() > kMaxDnaBytes) throw PortError("The text is too large to be a DNA string");
    text = fromShip(text);
    // The cut keeps the "::" and drops what follows, such as a link's name and closing tag. A text
    // without "::" is read to its end.
    if (const auto end = text.find("::"); end != std::string_view::npos) text = text.substr(0, end + 2);
    return processImportInfo(split(text, ':'), fitName, ';', notes);
}

std::shared_ptr<morvast::Fit> importDnaAlt(std::string_view text, const std::optional<std::string>& fitName,
                                           ImportNotes* notes) {
    if (text.size() > kMaxDnaBytes) throw PortError("The text is too large to be a DNA string");
    // Unlike importDna, this does not cut at "::", so later fields are read as entries too.
    return processImportInfo(split(fromShip(text), ':'), fitName, '*', notes);
}

std::shared_ptr<morvast::Fit> processImportInfo(const std::vector<std::string>& info,
                                                const std::optional<std::string>& fitName, char amountSeparator,
                                                ImportNotes* notes) {
    if (info.empty()) throw PortError("The DNA string names no ship");
    const auto shipID = readNumber(info.front());
    const auto hull = shipID ? lookUpItem(*shipID) : nullptr;
    if (!hull || !morvast::isHullItem(*hull)) throw PortError("The DNA string names no ship or structure: " + info.front());
    // Empty fields do not count towards the limit: "587:34;2::" splits into four fields but holds
    // one entry behind the ship.
    const auto entries = std::count_if(info.begin() + 1, info.end(), [](const std::string& f) { return !f.empty(); });
    if (static_cast<std::size_t>(entries) > kMaxEntries) {
        dnaLog()->warn("DNA string of {} entries; more than {} are not read as a fit", entries, kMaxEntries);
        note(notes, "The DNA string has more than " + std::to_string(kMaxEntries) + " entries and was not read as a fit");
        // Null is returned here instead of an exception, so callers must check the result.
        return nullptr;
    }
    StagedFit staged(hull, fitName.value_or(hull->name + " - DNA Imported"), notes);
    auto& fit = staged.fit();
    // The entries of one drone make one stack, as in a fit text.
    std::map<int, std::shared_ptr<morvast::Drone>> droneStacks;
    for (std::size_t i = 1; i < info.size(); ++i) {
        const std::string_view field = info[i];
        if (field.empty()) continue;
        const std::string label = "DNA entry \"" + noteQuote(field) + "\"";
        auto leftOut = [&](const std::string& why) {
            dnaLog()->warn("DNA entry {} passed over: {}", noteQuote(field), why);
            note(notes, label + ": " + why + "; left out");
        };
        std::string_view idText = field;
        // An entry without a separator stands for one item: "34" reads as "34;1".
        std::int64_t count = 1;
        if (const auto sep = field.find(amountSeparator); sep != std::string_view::npos) {
            if (field.find(amountSeparator, sep + 1) != std::string_view::npos) {
                leftOut("it has two counts");
                continue;
            }
            idText = field.substr(0, sep);
            const auto read = readNumber(field.substr(sep + 1));
            if (!read) {
                leftOut("its count is no whole number");
                continue;
            }
            count = *read;
        }
        const auto id = readNumber(idText);
        if (!id) {
            leftOut("its identifier is no number");
            continue;
        }
        // A negative count can only come from a field with a separator, so the find below
        // succeeds. The note quotes the count as written, since the number may have been held at
        // the 64-bit bound.
        if (count < 0) {
            leftOut("the count " + std::string(trim(field.substr(field.find(amountSeparator) + 1))) + " is below zero");
            continue;
        }
        const auto item = lookUpItem(*id);
        if (!item) {
            leftOut("no item has the identifier " + std::to_string(*id));
            continue;
        }
        // The count is brought within the stack limit here, before the drone branch narrows it to
        // int.
        count = heldCount(count, label, item->typeName, notes);
        const auto category = categoryName(*item);
        if (category == "Drone") {
            if (auto stack = droneStacks.find(item->ID); stack != droneStacks.end()) {
                std::int64_t amount = stack->second->amount;
                // The staged fit and the map share the drone object, so raising its amount here
                // changes the stack already staged.
                if (eft::addToCount(amount, count)) note(notes, eft::stackOverLimitNote(field, item->typeName));
                stack->second->amount = static_cast<int>(amount);
                continue;
            }
            try {
                auto drone = std::make_shared<morvast::Drone>(item);
                drone->amount = static_cast<int>(count);
                // The map takes its copy of the pointer before the move below empties it. If the
                // constructor throws, nothing is recorded and a later entry of this drone is tried
                // afresh.
                droneStacks.emplace(item->ID, drone);
                staged.addDrone(std::move(drone), label);
            } catch (const std::invalid_argument&) {
                leftOut(item->typeName + " cannot be made as a drone");
            }
        } else if (category == "Fighter") {
            try {
                auto fighter = makeFighter(item, count);
                if (count > fighter->fighterSquadronMaxSize())
                    note(notes, label + ": a squadron of " + item->typeName + " holds at most " +
                                    std::to_string(fighter->fighterSquadronMaxSize()) + "; a full squadron kept");
                staged.addFighter(std::move(fighter), label);
            } catch (const std::invalid_argument&) {
                leftOut(item->typeName + " cannot be made as a fighter squadron");
            }
        } else if (category == "Charge") {
            // The text does not say which module held a charge, so charges go to the cargo.
            addToCargo(fit, item, count, field, notes);
        } else {
            if (count > kMaxModulesPerLine)
                note(notes, label + ": no hull has " + std::to_string(count) + " slots; " +
                                std::to_string(kMaxModulesPerLine) + " modules tried");
            // Modules are added one at a time, since each fills a slot. The first refusal ends the
            // loop, so an entry with a count of 50 gives one note and not fifty.
            for (std::int64_t k = 0; k < std::min(count, kMaxModulesPerLine); ++k) {
                if (!staged.addModule(item, nullptr, nullptr, label)) {
                    dnaLog()->warn("Exception caught in importDna");
                    leftOut(item->typeName + " is no module, drone, fighter or charge");
                    break;
                }
            }
        }
    }
    return staged.finish();
}

}  // namespace altrix::service::port::dna
