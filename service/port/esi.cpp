/*
 * Turns a saved fit into the JSON fitting document of the game's web API and such documents back
 * into unsaved fits. Export flattens the fit into one list of items, where a flag tells which rack
 * or bay an item belongs to. Import parses the text, checks the document's shape and its ship,
 * sorts the items by flag and puts them one after another into a staged fit, which is handed out
 * at the end. A document of the wrong shape raises PortError and an unusable ship gives null,
 * while an unusable item costs only itself and a note. Both directions share one flag table, so
 * names written here can be read back.
 */
#include "service/port/esi.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "service/port/jsonText.h"
#include "service/port/staging.h"
#include "service/port/text.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

namespace altrix::service::port::esi {
namespace {

using morvast::FittingSlot;
using Json = nlohmann::ordered_json;

// The logger is made on the first call and kept, so no logging call runs while static objects are
// being set up.
auto& esiFormatLog() {
    static auto logger = logging::get("service.port.esi");
    return logger;
}

// flagName tests these before the racks, so they must stay outside the ranges of kRacks.
constexpr int kCargo = 5;
constexpr int kDroneBay = 87;
constexpr int kFighterBay = 158;

// The racks' first flags and the web API's names for them, with the slots it names.
struct RackFlags {
    int first;
    std::string_view name;
    // Names run from index 0 to named - 1. flagNumber reads a single digit, so this may not go
    // above 10.
    int named;
};
// The ranges must not overlap: 11 to 18, 19 to 26 and 27 to 34 lie directly next to each other.
// The first flags are repeated in firstFlag, and the two must be changed together.
constexpr RackFlags kRacks[] = {{11, "LoSlot", 8},        {19, "MedSlot", 8},        {27, "HiSlot", 8},
                                {92, "RigSlot", 3},       {164, "ServiceSlot", 8},   {125, "SubSystemSlot", 4}};

// Subsystems fall to the 0 of the default case, since exportESI takes their flag from the module's
// own attribute.
int firstFlag(FittingSlot slot) {
    switch (slot) {
        case FittingSlot::LOW: return 11;
        case FittingSlot::MED: return 19;
        case FittingSlot::HIGH: return 27;
        case FittingSlot::RIG: return 92;
        case FittingSlot::SERVICE: return 164;
        default: return 0;
    }
}

// A flag past the named ones is written as a bare number: 94 becomes "RigSlot2", but 95 stays 95.
// Import takes both forms.
Json flagValue(int flag) {
    if (auto name = flagName(flag)) return *name;
    return flag;
}

// The JSON type keeps members in the order of insertion, so the order of these lines is the order
// in the text.
Json itemObject(int flag, std::int64_t quantity, int typeID) {
    Json item = Json::object();
    item["flag"] = flagValue(flag);
    item["quantity"] = quantity;
    item["type_id"] = typeID;
    return item;
}

// An id written as a string or with a fraction gives null before any lookup, and callers treat
// that like an unknown item.
ItemPtr itemOf(const Json& id) { return id.is_number_integer() ? lookUpItem(id.get<std::int64_t>()) : nullptr; }

}  // namespace

std::optional<std::string> flagName(int flag) {
    switch (flag) {
        case kCargo: return "Cargo";
        case kDroneBay: return "DroneBay";
        case kFighterBay: return "FighterBay";
        default: break;
    }
    // The upper bound is exclusive. Flag 29 lies in the rack starting at 27 and gives "HiSlot2",
    // while 35 lies in none and gives no name.
    for (const auto& rack : kRacks)
        if (flag >= rack.first && flag < rack.first + rack.named)
            return std::string(rack.name) + std::to_string(flag - rack.first);
    return std::nullopt;
}

std::optional<int> flagNumber(std::string_view name) {
    if (name == "Cargo") return kCargo;
    if (name == "DroneBay") return kDroneBay;
    if (name == "FighterBay") return kFighterBay;
    // No rack name is the beginning of another, so the first match settles the answer and a bad
    // index can return at once.
    for (const auto& rack : kRacks) {
        if (!name.starts_with(rack.name)) continue;
        const auto digits = name.substr(rack.name.size());
        // Exactly one digit must follow the name: "HiSlot2" gives 27 + 2 = 29, while "HiSlot",
        // "HiSlot10" and "HiSlot8" give none.
        if (digits.size() != 1 || !isDigit(digits[0])) return std::nullopt;
        const int index = digits[0] - '0';
        if (index >= rack.named) return std::nullopt;
        return rack.first + index;
    }
    return std::nullopt;
}

std::string exportESI(morvast::Fit& fit, bool exportCharges, bool exportImplants, bool exportBoosters,
                      const std::function<void(const std::string&)>& callback) {
    Json doc = Json::object();
    doc["name"] = morvast::fitNameWithinLimit(fit.name);
    // Falls back from the ship's item to the stored ship ID, and to 0 when the fit has neither.
    doc["ship_type_id"] = fit.ship() && fit.ship()->item() ? fit.ship()->item()->ID : fit.shipID.value_or(0);
    doc["description"] = shortened(fit.notes.value_or(std::string()), 400, 397);
    Json items = Json::array();
    // The next flag to hand out for each slot kind. Charges are gathered apart and written after
    // the fit's own cargo, not merged with cargo of the same type.
    std::map<FittingSlot, int> next;
    std::vector<std::pair<int, std::int64_t>> charges;
    for (const auto& m : fit.modules) {
        // Skipped before a flag is taken, so gaps in a rack close up: a module, an empty slot and
        // a module in the high rack become flags 27 and 28.
        if (!m || m->isEmpty()) continue;
        int flag = 0;
        if (m->slot() == FittingSlot::SUBSYSTEM) {
            flag = static_cast<int>(m->getModifiedItemAttr("subSystemSlot"));
        } else {
            // The first flag is stored only when the slot kind is new; after that the stored value
            // is used and then raised by one.
            auto [it, fresh] = next.try_emplace(m->slot(), firstFlag(m->slot()));
            flag = it->second++;
        }
        items.push_back(itemObject(flag, 1, m->item()->ID));
        if (exportCharges && m->charge()) {
            // A loaded charge counts as at least one, even where numCharges gives zero.
            const std::int64_t count = std::max(1, m->numCharges());
            // Charges of one type are summed over the modules, so two launchers with 20 each give
            // a single item of 40. The vector keeps the order in which the types were first met.
            auto c = std::find_if(charges.begin(), charges.end(), [&](const auto& e) { return e.first == m->charge()->ID; });
            if (c == charges.end())
                charges.emplace_back(m->charge()->ID, count);
            else
                c->second += count;
        }
    }
    for (const auto& c : fit.cargo)
        if (c && c->item()) items.push_back(itemObject(kCargo, c->amount, c->item()->ID));
    for (const auto& [id, count] : charges) items.push_back(itemObject(kCargo, count, id));
    for (const auto& d : fit.drones)
        if (d) items.push_back(itemObject(kDroneBay, d->amount, d->item()->ID));
    for (const auto& f : fit.fighters)
        if (f) items.push_back(itemObject(kFighterBay, f->amount(), f->item()->ID));
    // Implants and boosters are written as cargo of one each, so importing the document again puts
    // them in the cargo hold.
    if (exportImplants)
        for (const auto& i : fit.implants)
            if (i) items.push_back(itemObject(kCargo, 1, i->item()->ID));
    if (exportBoosters)
        for (const auto& b : fit.boosters)
            if (b) items.push_back(itemObject(kCargo, 1, b->item()->ID));
    // Tested after the optional parts, so a fit holding nothing but implants is refused when
    // exportImplants is off.
    if (items.empty()) throw ESIExportException();
    doc["items"] = std::move(items);
    std::string text = dumpJsonLine(doc);
    // With a callback the text goes there alone, and the caller gets an empty string.
    if (callback) {
        callback(text);
        return {};
    }
    return text;
}

namespace {

std::string typeText(const Json& item) {
    if (!item.is_object() || !item.contains("type_id")) return "without a type";
    return "type " + noteQuote(item["type_id"].dump());
}

// The statistics export for the fleet simulator is JSON too, but no fitting: told for what it is.
void refuseStatistics(const Json& doc) {
    if (doc.is_object() && doc.contains("efsExportVersion"))
        throw PortError("The text is an EFS export (fit statistics for Eve Fleet Simulator), written for reading "
                        "there, not for import: it holds no fit. Copy the fit as EFT, DNA or XML to import it.");
}

// The note for a squadron whose written quantity is not the full size it is read as; none when
// the quantity is left out or is that size.
std::optional<std::string> squadronSizeNote(const std::string& label, const Json& item,
                                            const morvast::Fighter& fighter) {
    if (!item.contains("quantity")) return std::nullopt;
    const auto& quantity = item["quantity"];
    const int size = fighter.fighterSquadronMaxSize();
    // The kind is tested before the value is read, so a quantity such as "9" in quotes or 9.0 is
    // told as well, even where the full size is 9.
    if (quantity.is_number_integer() && quantity.get<std::int64_t>() == size) return std::nullopt;
    return label + ": the quantity " + noteQuote(quantity.dump()) + " of " + fighter.item()->typeName +
           " is read as a full squadron of " + std::to_string(size);
}

// Fails in two ways: PortError when the document has the wrong shape, null with a note when its
// ship cannot be used. The statistics test comes first so that such a text gets its own message
// instead of the one about lacking members.
std::shared_ptr<morvast::Fit> fitOfDocument(const Json& doc, ImportNotes* notes) {
    refuseStatistics(doc);
    if (!doc.is_object() || !doc.contains("items") || !doc.contains("name") || !doc.contains("description"))
        throw PortError("The fitting lacks its items, name or description");
    const auto& name = doc["name"];
    const auto& description = doc["description"];
    const auto& items = doc["items"];
    if (!name.is_string() || !description.is_string() || !items.is_array())
        throw PortError("The fitting's name, description or items are of the wrong kind");

    const auto hull = doc.contains("ship_type_id") ? itemOf(doc["ship_type_id"]) : nullptr;
    if (!hull || !morvast::isHullItem(*hull)) {
        esiFormatLog()->warn("Caught exception in importESI");
        note(notes, doc.contains("ship_type_id")
                        ? "The ship type " + noteQuote(doc["ship_type_id"].dump()) + " names no ship or structure; the fitting is left out"
                        : std::string("The fitting names no ship type; it is left out"));
        return nullptr;
    }
    StagedFit staged(hull, name.get<std::string>(), notes);
    auto& fit = staged.fit();
    fit.notes = description.get<std::string>();

    // `item` points into the document, which outlives the entries. The label is made before
    // sorting, so notes count items as they stand in the text, from 1 and including those left
    // out.
    struct Entry {
        int flag;
        const Json* item;
        std::string label;
    };
    std::vector<Entry> entries;
    std::size_t position = 0;
    for (const auto& item : items) {
        ++position;
        std::string label = "Item " + std::to_string(position) + " (" + typeText(item) + ")";
        const Json* flag = item.is_object() && item.contains("flag") ? &item["flag"] : nullptr;
        std::optional<int> number;
        if (flag && flag->is_number_integer()) {
            // An unsigned number too large for 64 signed bits turns negative here, so the lower
            // bound refuses it too.
            const auto value = flag->get<std::int64_t>();
            if (value >= 0 && value <= INT32_MAX) number = static_cast<int>(value);
        } else if (flag && flag->is_string()) {
            number = flagNumber(flag->get<std::string>());
        }
        if (!number) {
            esiFormatLog()->warn("Could not process module.");
            note(notes, label + ": no inventory flag that can be read; left out");
            continue;
        }
        entries.push_back({*number, &item, std::move(label)});
    }
    // Puts modules of a rack in the order of their flags, whatever order the document has. The
    // sort is stable because many items share a flag, as in the cargo, and those keep their
    // written order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.flag < b.flag; });

    // Only objects reach this loop, since an entry needs a flag read from one, so members can be
    // looked up without another test.
    for (const auto& [flag, json, label] : entries) {
        const auto item = json->contains("type_id") ? itemOf((*json)["type_id"]) : nullptr;
        if (!item) {
            esiFormatLog()->warn("Could not process module.");
            note(notes, label + ": no such item; left out");
            continue;
        }
        if (!item->published) {
            note(notes, label + ": " + item->typeName + " is not published in the game; left out");
            continue;
        }
        // Fighters come as full squadrons: their quantity is only compared with that size.
        std::int64_t quantity = 1;
        if (flag == kDroneBay || flag == kCargo) {
            const Json* quantityJson = json->contains("quantity") ? &(*json)["quantity"] : nullptr;
            if (!quantityJson || !quantityJson->is_number_integer()) {
                esiFormatLog()->warn("Could not process module.");
                note(notes, label + ": " + item->typeName + " has no whole-number quantity; left out");
                continue;
            }
            // A whole number beyond 64 bits is read as the largest, held below like any large count.
            constexpr auto kLargest = std::numeric_limits<std::int64_t>::max();
            // The unsigned value is compared first because reading 2^63 as signed would give a
            // negative number, and the item would then be refused as below zero.
            quantity = quantityJson->is_number_unsigned() &&
                               quantityJson->get<std::uint64_t>() > static_cast<std::uint64_t>(kLargest)
                           ? kLargest
                           : quantityJson->get<std::int64_t>();
            if (quantity < 0) {
                esiFormatLog()->warn("{} refused: its quantity {} is below zero", item->typeName, quantity);
                note(notes, label + ": the quantity " + std::to_string(quantity) + " of " + item->typeName +
                                " is below zero; left out");
                continue;
            }
            // Must come before the drone's amount is narrowed to int below. Zero has passed the
            // test above and arrives here too.
            quantity = heldCount(quantity, label, item->typeName, notes);
        } else if (flag != kFighterBay && slotOf(*item) && json->contains("quantity")) {
            // A module is one whatever its quantity says; any other quantity is told.
            if (auto told = moduleQuantityNote(label, (*json)["quantity"].dump(), item->typeName)) note(notes, *told);
        }
        // Caught per item, so one that cannot be made or placed does not end the import. A
        // module's flag is not passed to addModule: it has only decided the module's turn.
        try {
            if (flag == kDroneBay) {
                auto drone = std::make_shared<morvast::Drone>(item);
                drone->amount = static_cast<int>(quantity);
                staged.addDrone(std::move(drone), label);
            } else if (flag == kCargo) {
                fit.addCargo(std::make_shared<morvast::Cargo>(item, quantity));
            } else if (flag == kFighterBay) {
                auto fighter = std::make_shared<morvast::Fighter>(item);
                if (auto told = squadronSizeNote(label, *json, *fighter)) note(notes, *told);
                staged.addFighter(std::move(fighter), label);
            } else if (!staged.addModule(item, nullptr, nullptr, label)) {
                esiFormatLog()->debug("Item can't be added to any slot (unknown item or just charge)");
                note(notes, label + ": " + item->typeName + " is no module, so it has no slot; left out");
            }
        } catch (const std::exception&) {
            esiFormatLog()->warn("Could not process module.");
            note(notes, label + ": " + item->typeName + " cannot be placed there; left out");
        }
    }
    return staged.finish();
}

// Why the JSON reader refused a text, in words for a note: without the reader's own prefix, and
// with its quote of the text cut short.
std::string refusalText(const Json::exception& e) {
    if (e.id == kJsonTooDeepError)
        return "its arrays and objects nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    std::string text = e.what();
    // Cuts through the first "] ", so "[json.exception.parse_error.101] parse error at" begins at
    // "parse error at".
    if (const auto prefix = text.find("] "); text.starts_with("[json.exception.") && prefix != std::string::npos)
        text.erase(0, prefix + 2);
    constexpr std::string_view quoteStart = "last read: ";
    if (const auto quote = text.find(quoteStart); quote != std::string::npos)
        text = text.substr(0, quote + quoteStart.size()) + noteQuote(text.substr(quote + quoteStart.size()));
    return text;
}

// The text as JSON; a member given twice in one object is told, its last value read.
Json parseJson(std::string_view text, ImportNotes* notes) {
    // Checked before parsing, so an oversized text is never built up as a JSON tree; a text of
    // exactly kMaxJsonBytes still passes.
    if (text.size() > kMaxJsonBytes) throw PortError("The text is too large to be a fitting");
    std::vector<std::string> duplicateKeys;
    Json doc;
    try {
        doc = readJson<Json>(text, true, &duplicateKeys);
    } catch (const Json::exception& e) {
        throw PortError("The fitting is no JSON: " + refusalText(e));
    }
    // Escapes in a member name are already decoded, so it may hold a line break; control
    // characters are taken out before it enters a note.
    for (const auto& key : duplicateKeys)
        note(notes, "The member \"" + noteQuote(withoutControlCharacters(key).first) +
                        "\" is given more than once in one object; its last value is read");
    return doc;
}

}  // namespace

std::shared_ptr<morvast::Fit> importESI(std::string_view text, ImportNotes* notes) {
    return fitOfDocument(parseJson(text, notes), notes);
}

std::vector<std::shared_ptr<morvast::Fit>> importESIList(std::string_view text, ImportNotes* notes) {
    const Json list = parseJson(text, notes);
    if (!list.is_array()) throw PortError("The fittings are no JSON list");
    // all_of is true for an empty list, so the emptiness test keeps front() from being called on
    // one. A list of nothing but statistics is refused as a whole, while in a mixed list each such
    // document is left out with its own note.
    if (!list.empty() && std::all_of(list.begin(), list.end(), [](const Json& doc) { return doc.contains("efsExportVersion"); }))
        refuseStatistics(list.front());
    std::vector<std::shared_ptr<morvast::Fit>> fits;
    std::size_t position = 0;
    for (const auto& doc : list) {
        ++position;
        const std::string name = doc.is_object() && doc.contains("name") && doc["name"].is_string()
                                     ? "\"" + noteQuote(withoutControlCharacters(doc["name"].get<std::string>()).first) + "\""
                                     : std::to_string(position);
        // Notes are gathered per document so that the fitting's name, or its position when it has
        // no name, can be put before them.
        ImportNotes own;
        try {
            // A null fit has already put its reason in `own`, so nothing is added here.
            if (auto fit = fitOfDocument(doc, &own)) fits.push_back(std::move(fit));
        } catch (const PortError& e) {
            own.add(std::string(e.what()) + "; left out");
        }
        // Runs after success and failure alike, so the notes of a document that was left out are
        // passed on too.
        if (notes) notes->addAll(own, "Fitting " + name + ": ");
    }
    return fits;
}

}  // namespace altrix::service::port::esi
