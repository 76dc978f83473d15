/*
 * Turns fits into an XML fittings document and builds fits back from one, using pugixml. On
 * export, the vector form of exportXml forwards to the indexed form, which adds a fitting element
 * per fit and has writeFit fill it. On import, importXml parses and checks the document, then
 * passes its fitting elements one by one to readFitting, which resolves the hull, fills a
 * StagedFit and returns the finished fit for the sink. Trouble with a single item becomes a log
 * line or an import note while the rest is read; trouble with the document as a whole throws.
 */
#include "service/port/xml.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "service/port/mutation.h"
#include "service/port/port.h"
#include "service/port/staging.h"
#include "service/port/text.h"
#include "utils/logging.h"
#include "utils/progressHelper.h"

#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <sstream>

namespace altrix::service::port::xml {
namespace {

using morvast::FittingSlot;

// The logger is fetched at the first call and kept, so it does not depend on the initialisation
// order of other static objects.
auto& xmlLog() {
    static auto logger = logging::get("service.port.xml");
    return logger;
}

// This is the escaped form, as it stands in the raw file. importXml searches the unparsed text for
// it, while splitLocalized works on attribute values the parser has already decoded and so looks
// for the plain characters.
constexpr std::string_view kLocalizedMark = "&lt;localized hint=&quot;";

// writeFit and isKnownSlot both take their words from here, so what is written is also recognised
// on reading. The words must stay in small letters, because isKnownSlot is given lowered text.
std::string_view slotWord(FittingSlot slot) {
    switch (slot) {
        case FittingSlot::LOW: return "low";
        case FittingSlot::MED: return "med";
        case FittingSlot::HIGH: return "hi";
        case FittingSlot::RIG: return "rig";
        case FittingSlot::SUBSYSTEM: return "subsystem";
        case FittingSlot::SERVICE: return "service";
        default: return "";
    }
}

// Gives an empty string when the fit has no ship or the ship has no item, so callers can use the
// result in attributes and messages without a check of their own.
std::string shipNameOf(const morvast::Fit& fit) {
    return fit.ship() && fit.ship()->item() ? fit.ship()->item()->name : std::string();
}

// Names and quantities gathered by name, in the order first met.
struct NamedCounts {
    // A vector rather than a map, because the order of first meeting becomes the order of the
    // cargo elements in the document.
    std::vector<std::pair<std::string, std::int64_t>> entries;
    // Counts of the same name are summed: two modules with 20 rounds each and 100 more in the
    // cargo give one entry of 140.
    void add(const std::string& name, std::int64_t count) {
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
        if (it == entries.end())
            entries.emplace_back(name, count);
        else
            it->second += count;
    }
};

// An unmutated host gets none of the three attributes. For a mutated one, base_type is the name
// readFitting looks up in preference to type, since the mutation is applied to the base item
// again.
void writeMutation(pugi::xml_node& node, const morvast::MutatedMixin& host) {
    if (!host.isMutated() || !host.baseItem()) return;
    node.append_attribute("base_type") = host.baseItem()->name.c_str();
    // A missing mutaplasmid is written as an empty name, which readFitting takes as no mutation,
    // leaving the plain base item.
    const auto mutaplasmidItem = host.mutaplasmid() ? host.mutaplasmid()->item() : nullptr;
    node.append_attribute("mutaplasmid") = mutaplasmidItem ? mutaplasmidItem->name.c_str() : "";
    // The rendered text is a temporary. pugixml copies it during the assignment, so the pointer
    // need not outlive this statement.
    node.append_attribute("mutated_attrs") = renderMutantAttrs(mutatedValues(host)).c_str();
}

// Appends the description and ship type, then hardware for modules, drones, fighters and cargo in
// that order. What was appended before an exception stays in the element; exportXml catches it and
// goes on with the next fit.
void writeFit(pugi::xml_node& fitting, morvast::Fit& fit) {
    // The element is added before the text is made, so it exists even when making the text fails.
    // readFitting throws on a fitting without a description element.
    auto description = fitting.append_child("description");
    try {
        description.append_attribute("value") = descriptionText(fit.notes.value_or(std::string())).c_str();
    } catch (const std::exception& e) {
        xmlLog()->warn("read description is failed, msg={}\n", e.what());
    }
    fitting.append_child("shipType").append_attribute("value") = shipNameOf(fit).c_str();

    // Counters by rack, starting at 0. Empty modules are skipped before counting, so a high rack
    // of gun, empty, gun is written as "hi slot 0" and "hi slot 1".
    std::map<FittingSlot, int> numbers;
    NamedCounts cargo;
    for (const auto& m : fit.modules) {
        if (!m || m->isEmpty()) continue;
        int number = 0;
        // A subsystem is numbered by its own attribute instead of by its position: a value of 127
        // gives 2, wherever it stands in the module list.
        if (m->slot() == FittingSlot::SUBSYSTEM)
            number = static_cast<int>(m->getModifiedItemAttr("subSystemSlot")) - 125;
        else
            number = numbers[m->slot()]++;
        auto hardware = fitting.append_child("hardware");
        hardware.append_attribute("type") = m->item()->name.c_str();
        hardware.append_attribute("slot") = (std::string(slotWord(m->slot())) + " slot " + std::to_string(number)).c_str();
        writeMutation(hardware, *m);
        // The format has no place for a loaded charge, so it goes to the cargo counts. At least
        // one is counted even when numCharges gives 0, so the charge type is not lost.
        if (m->charge()) cargo.add(m->charge()->name, std::max(1, m->numCharges()));
    }
    for (const auto& d : fit.drones) {
        if (!d) continue;
        auto hardware = fitting.append_child("hardware");
        hardware.append_attribute("qty") = d->amount;
        hardware.append_attribute("slot") = "drone bay";
        hardware.append_attribute("type") = d->item()->name.c_str();
        writeMutation(hardware, *d);
    }
    for (const auto& f : fit.fighters) {
        if (!f) continue;
        auto hardware = fitting.append_child("hardware");
        hardware.append_attribute("qty") = f->amount();
        hardware.append_attribute("slot") = "fighter bay";
        hardware.append_attribute("type") = f->item()->name.c_str();
    }
    // Added to the same counts after the charges, so a cargo stack of a type that is also loaded
    // merges with it instead of making a second element.
    for (const auto& c : fit.cargo)
        if (c && c->item()) cargo.add(c->item()->name, c->amount);
    for (const auto& [name, count] : cargo.entries) {
        auto hardware = fitting.append_child("hardware");
        // The cast names a pugixml overload outright, whichever integer type std::int64_t is on
        // the platform.
        hardware.append_attribute("qty") = static_cast<long long>(count);
        hardware.append_attribute("slot") = "cargo";
        hardware.append_attribute("type") = name.c_str();
    }
}

// ------------------------------------------------------------------ reading

// (name, display text) of a value in the localized form, else the value and no display text.
std::pair<std::string, std::optional<std::string>> splitLocalized(std::string_view value, bool localized) {
    // These are the decoded characters. The closing text includes the star, because the star marks
    // where the display text ends.
    static constexpr std::string_view kOpen = "<localized hint=\"";
    static constexpr std::string_view kClose = "*</localized>";
    if (localized) {
        if (const auto at = value.find(kOpen); at != std::string_view::npos) {
            const auto nameStart = at + kOpen.size();
            const auto quote = value.find('"', nameStart);
            // The hint must not be empty and its closing quote must be followed directly by the
            // bracket. The size test comes first so that the index stays in range.
            if (quote != std::string_view::npos && quote > nameStart && quote + 1 < value.size() && value[quote + 1] == '>') {
                const auto textStart = quote + 2;
                const auto star = value.find('*', textStart);
                // With the hint "Small Gun" and the text "Kleine Kanone*", the pair is "Small Gun"
                // and "Kleine Kanone". An empty text, or a star not followed by the closing tag,
                // falls through to the plain return.
                if (star != std::string_view::npos && star > textStart && value.substr(star).starts_with(kClose))
                    return {std::string(value.substr(nameStart, quote - nameStart)),
                            std::string(value.substr(textStart, star - textStart))};
            }
        }
    }
    // A value that does not match the form in full is used whole as the name, without an error.
    return {std::string(value), std::nullopt};
}

// The item of a name (or, failing that, of its display text). An item found under an old name
// is noted.
ItemPtr lookUpWithFallback(std::string_view value, bool localized, bool hull, ImportNotes* notes) {
    const auto [name, display] = splitLocalized(value, localized);
    // When a hull is sought, an item that is no hull counts as not found, so the display text
    // still gets its turn.
    auto usable = [&](const ItemPtr& item) { return item && (!hull || morvast::isHullItem(*item)); };
    auto found = [&](const ItemPtr& item, std::string_view written) {
        // The comparison uses the text that led to the item, be it the name or the display text.
        // An empty result means there is nothing to tell.
        if (auto renamed = renamedNote(written, item->typeName); !renamed.empty()) note(notes, renamed);
        return item;
    };
    if (auto item = lookUpItem(name); usable(item)) return found(item, name);
    xmlLog()->warn("Cannot find {} {}", hull ? "ship type" : "item", name);
    if (display) {
        if (auto item = lookUpItem(*display); usable(item)) return found(item, *display);
        xmlLog()->warn("Cannot find {} {}", hull ? "ship type" : "item", *display);
    }
    return nullptr;
}

// The quantity of a drone, fighter or cargo element, held at kMaxCount (noted); none (the
// element left out, noted) when missing, no whole number, or below zero.
std::optional<std::int64_t> quantityOf(const pugi::xml_node& hardware, const morvast::gamedata::Item& item,
                                       ImportNotes* notes) {
    const std::string label = "\"" + noteQuote(item.typeName) + "\"";
    const auto attribute = hardware.attribute("qty");
    if (!attribute) {
        xmlLog()->warn("{} refused: no quantity", item.typeName);
        note(notes, label + ": no quantity; left out");
        return std::nullopt;
    }
    const std::string_view text = trim(attribute.value());
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    // from_chars takes neither leading spaces nor a plus sign, hence the trim above. The end
    // pointer is compared too, so "5x" and "5.0" are refused rather than read as 5.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc::result_out_of_range && (text.empty() || ec != std::errc() || ptr != end)) {
        xmlLog()->warn("{} refused: its quantity is no whole number", item.typeName);
        note(notes, label + ": the quantity \"" + noteQuote(text) + "\" is no whole number; left out");
        return std::nullopt;
    }
    // On overflow from_chars leaves value at 0, so the sign has to come from the text itself. The
    // text cannot be empty here, because an overflow needs digits.
    if (ec == std::errc::result_out_of_range ? text.front() == '-' : value < 0) {
        xmlLog()->warn("{} refused: its quantity is below zero", item.typeName);
        note(notes, label + ": the quantity " + noteQuote(text) + " is below zero; left out");
        return std::nullopt;
    }
    // A positive number too large for 64 bits becomes the largest one, so that heldCount treats it
    // like any other count above the limit.
    if (ec == std::errc::result_out_of_range) value = std::numeric_limits<std::int64_t>::max();
    return heldCount(value, label, item.typeName, notes);
}

// Whether a slot text (in small letters) is one the format knows: "cargo", "drone bay",
// "fighter bay", or a rack's word, " slot " and a number ("hi slot 0").
bool isKnownSlot(std::string_view slot) {
    // The answer decides just whether readFitting adds a note. Apart from "cargo", the slot text
    // does not steer where an item goes.
    if (slot == "cargo" || slot == "drone bay" || slot == "fighter bay") return true;
    for (auto rack : {FittingSlot::LOW, FittingSlot::MED, FittingSlot::HIGH, FittingSlot::RIG, FittingSlot::SUBSYSTEM,
                      FittingSlot::SERVICE}) {
        // For "hi slot 0" the prefix is "hi slot " and the rest "0". The size of the number is not
        // checked, so "hi slot 99" is known as well.
        const std::string prefix = std::string(slotWord(rack)) + " slot ";
        if (slot.starts_with(prefix) && allDigits(slot.substr(prefix.size()))) return true;
    }
    return false;
}

// "at line L, column C" of a byte offset into the text.
std::string positionText(std::string_view text, std::ptrdiff_t offset) {
    // The offset is held between 0 and the text's length, which keeps the loop and the substr
    // below in range.
    const auto end =
        static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(offset, 0, static_cast<std::ptrdiff_t>(text.size())));
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    const auto column = characterCount(text.substr(lineStart, end - lineStart)) + 1;
    return "at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The hardware elements of a fitting, in document order; none when there are more than a fit
// text may have lines (such a fitting is not read as a fit).
std::optional<std::vector<pugi::xml_node>> hardwareOf(const pugi::xml_node& fitting) {
    std::vector<pugi::xml_node> found;
    // Walks with parent and sibling links instead of recursion, so hardware is found at any depth
    // below the fitting.
    for (auto node = fitting.first_child(); node;) {
        if (node.type() == pugi::node_element && std::string_view(node.name()) == "hardware") {
            // Tested before adding, so exactly kMaxLines elements still pass. The empty optional
            // is distinct from an empty list, which means a fitting without hardware.
            if (found.size() >= eft::kMaxLines) return std::nullopt;
            found.push_back(node);
        }
        // Depth first, in document order.
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != fitting) node = node.parent();
        // The climb stops at the fitting itself; going on to its sibling would gather the hardware
        // of the next fitting.
        if (!node || node == fitting) break;
        node = node.next_sibling();
    }
    return found;
}

// Whether the cargo holds a charge an unloaded module takes: as a fit written to this format
// comes back, its charges moved to the cargo.
bool hasChargesForUnloadedModules(const morvast::Fit& fit) {
    for (const auto& module : fit.modules) {
        // Loaded modules are passed over, since a spare charge in the cargo says nothing about
        // them. One match among the others settles the answer.
        if (!module || module->isEmpty() || module->charge()) continue;
        for (const auto& cargo : fit.cargo)
            if (cargo && cargo->item() && module->isValidCharge(cargo->item().get())) return true;
    }
    return false;
}

// The most levels of elements a document is read with: a fittings file has three.
constexpr std::size_t kMaxDepth = 64;

// Whether the document's elements nest deeper than kMaxDepth (walked without recursion).
bool nestsTooDeep(const pugi::xml_document& doc) {
    // Counts steps down from the document's top level, so a root element is at 0. Text is a node
    // too, and stepping into it counts as a level.
    std::size_t depth = 0;
    for (auto node = doc.first_child(); node;) {
        if (node.first_child()) {
            // The limit itself is allowed: depth 64 passes and the step to 65 ends the walk.
            if (++depth > kMaxDepth) return true;
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            // Coming back up to the document means that the last top-level node is done. Leaving
            // before the decrement keeps the unsigned depth from going below 0.
            if (node == doc) return false;
            --depth;
        }
        if (!node) break;
        node = node.next_sibling();
    }
    return false;
}

// A null result, with a note, drops this one fitting: no ship type, an unknown one, or too many
// hardware elements. A missing description throws instead, and since importXml does not catch it,
// that ends the whole import.
std::shared_ptr<morvast::Fit> readFitting(const pugi::xml_node& fitting, bool localized, ImportNotes* notes) {
    const auto shipType = fitting.select_node(".//shipType").node();
    if (!shipType) {
        note(notes, "No ship type; the fitting is left out");
        return nullptr;
    }
    const auto hull = lookUpWithFallback(shipType.attribute("value").value(), localized, true, notes);
    if (!hull) {
        note(notes, "Unknown ship type \"" + noteQuote(shipType.attribute("value").value()) + "\"; the fitting is left out");
        return nullptr;
    }
    // The parser has read the name's character references: it stands as written.
    StagedFit staged(hull, fitting.attribute("name").value(), notes);
    // A reference into the staged fit. Notes and cargo are set through it directly, while drones,
    // fighters and modules go through the staging methods; all of this comes before finish.
    auto& fit = staged.fit();

    const auto description = fitting.select_node(".//description").node();
    if (!description) throw PortError("A fitting has no description");
    // pugixml gives an empty string for a missing attribute, so the view is valid either way. An
    // empty description leaves the notes unset.
    if (std::string_view notesText = description.attribute("value").value(); !notesText.empty()) {
        fit.notes = Port::is_tag_replace() ? notesFromDescription(notesText) : std::string(notesText);
    }

    // Gathered before any item is looked up, so an oversized fitting is turned away without that
    // work.
    const auto hardware = hardwareOf(fitting);
    if (!hardware) {
        xmlLog()->warn("The fitting \"{}\" has more than {} hardware elements; it is not read", fit.name, eft::kMaxLines);
        note(notes, "The fitting \"" + shortened(fit.name, 80, 77) + "\" has more than " + std::to_string(eft::kMaxLines) +
                  " hardware lines and was not read as a fit");
        return nullptr;
    }
    // Cargo of one item is one stack, as in a fit text.
    std::map<int, std::shared_ptr<morvast::Cargo>> cargoStacks;
    for (const auto& node : *hardware) {
        // For a mutated item, writeMutation puts the base item's name here and writeFit puts the
        // fitted item's name in type. The base is what a mutation is rebuilt from; without it,
        // type is used.
        std::string_view typeName = node.attribute("base_type").value();
        if (typeName.empty()) typeName = node.attribute("type").value();
        const std::string label = "\"" + noteQuote(typeName) + "\"";
        const auto item = lookUpWithFallback(typeName, localized, false, notes);
        std::optional<Mutation> mutation;
        if (std::string_view mutaplasmidName = node.attribute("mutaplasmid").value(); !mutaplasmidName.empty()) {
            if (auto mutaplasmidItem = fetchItem(mutaplasmidName)) {
                Mutation m;
                // The item may still be null at this point. The check further down leaves the
                // element out before the mutation is used.
                m.baseItem = item;
                m.mutaplasmid = dynamicItemOf(*mutaplasmidItem);
                if (std::string_view attrs = node.attribute("mutated_attrs").value(); !attrs.empty())
                    m.values = parseMutantAttrs(attrs);
                if (m.mutaplasmid) mutation = std::move(m);
            }
            // Told just when the item itself is known; an unknown item gets its own note below,
            // and one element should not be reported twice.
            if (!mutation && item)
                note(notes, label + ": unknown mutaplasmid \"" + noteQuote(mutaplasmidName) + "\"; the plain item is used");
        }
        if (!item) {
            note(notes, "Unknown item " + label + "; left out");
            continue;
        }
        if (!item->published) {
            note(notes, label + ": not published in the game; left out");
            continue;
        }
        const auto category = categoryName(*item);
        const std::string_view written = node.attribute("slot").value();
        std::string slot(written);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes of non-ASCII text can be.
        std::transform(slot.begin(), slot.end(), slot.begin(), [](unsigned char c) { return std::tolower(c); });
        // An element without a slot attribute is accepted silently; a note is made when one is
        // present but not understood.
        if (node.attribute("slot") && !isKnownSlot(slot))
            note(notes, label + ": unknown slot \"" + noteQuote(written) + "\"; placed by its kind of item");
        // The slot says cargo: cargo it stays, drones and fighters too.
        if (slot == "cargo") {
            const auto qty = quantityOf(node, *item, notes);
            if (!qty) continue;
            if (auto it = cargoStacks.find(item->ID); it != cargoStacks.end()) {
                // The sum is worked out in a 64-bit local and then stored back. Elements of 100
                // and 50 for one item thus become a stack of 150, and addToCount reports when the
                // limit was met.
                std::int64_t amount = it->second->amount;
                if (eft::addToCount(amount, *qty)) note(notes, eft::stackOverLimitNote(fit.name, item->typeName));
                it->second->amount = amount;
                continue;
            }
            std::int64_t amount = 0;
            // The first element also goes through addToCount, starting from 0, so the stack limit
            // applies to a single large quantity too.
            if (eft::addToCount(amount, *qty)) note(notes, eft::stackOverLimitNote(fit.name, item->typeName));
            auto cargo = std::make_shared<morvast::Cargo>(item, amount);
            fit.addCargo(cargo);
            // The map keeps the same object that was handed to the fit, so a later element of this
            // item can raise its amount.
            cargoStacks[item->ID] = std::move(cargo);
        } else if (category == "Drone") {
            const auto qty = quantityOf(node, *item, notes);
            if (!qty) continue;
            std::shared_ptr<morvast::Drone> drone;
            // When the mutation cannot be applied and makeMutated gives null, the plain drone
            // takes its place, so the stack is not lost.
            if (mutation) drone = makeMutated<morvast::Drone>(item, *mutation);
            if (!drone) drone = std::make_shared<morvast::Drone>(item);
            drone->amount = static_cast<int>(*qty);
            staged.addDrone(std::move(drone), label);
        } else if (category == "Fighter") {
            const auto qty = quantityOf(node, *item, notes);
            if (!qty) continue;
            auto fighter = makeFighter(item, *qty);
            if (*qty > fighter->fighterSquadronMaxSize())
                note(notes, label + ": a squadron holds at most " + std::to_string(fighter->fighterSquadronMaxSize()) +
                                "; a full squadron kept");
            staged.addFighter(std::move(fighter), label);
        } else if (!staged.addModule(item, nullptr, mutation ? &*mutation : nullptr, label)) {
            xmlLog()->warn("item can't be added to any slot (unknown item or just charge), ignore it");
            note(notes, label + ": no module, drone, fighter or cargo entry, so no slot takes it; left out");
        } else if (const auto qty = node.attribute("qty")) {
            // A module is one whatever its quantity says; any other quantity is told.
            if (auto told = moduleQuantityNote(label, trim(qty.value()), item->typeName)) note(notes, *told);
        }
    }
    // Comes after the last element has been staged. The charge check that follows needs the
    // modules and the cargo of the whole fit, since a charge may be listed after the module that
    // takes it.
    auto made = staged.finish();
    if (hasChargesForUnloadedModules(*made))
        note(notes, "The XML fittings format carries no loaded charges, implants or boosters: the charges are in the "
                    "cargo and the modules unloaded");
    return made;
}

}  // namespace

// The notes are shortened before they are escaped, so the limits apply to the notes' own text and
// no escape sequence is cut in half. Break tags are added last, so they are not escaped
// themselves.
std::string descriptionText(std::string_view notes) {
    const std::string cut = escapeMarkup(shortened(notes, 400, 397));
    std::string out;
    for (std::size_t i = 0; i < cut.size();) {
        // A whole run of line ends becomes one tag, so a Windows line end gives one break and not
        // two, and blank lines between paragraphs are not kept.
        if (cut[i] == '\r' || cut[i] == '\n') {
            while (i < cut.size() && (cut[i] == '\r' || cut[i] == '\n')) ++i;
            out += "<br>";
            continue;
        }
        out += cut[i++];
    }
    return out;
}

namespace {

// The length of a line-break tag ("<br>", "<BR>", "<br/>", "<br />") at `i`, or 0.
std::size_t lineBreakTagAt(std::string_view text, std::size_t i) {
    // The length test comes first and makes the two indexes after it valid. The caller must pass a
    // position within the text, as substr throws beyond its end.
    if (text.substr(i, 3).size() < 3 || text[i] != '<' || (text[i + 1] != 'b' && text[i + 1] != 'B') ||
        (text[i + 2] != 'r' && text[i + 2] != 'R'))
        return 0;
    // Spaces may come before the slash but not after it. For the form with one space and a slash,
    // k goes from 3 to 4 to 5, finds the bracket there, and 6 is returned.
    std::size_t k = i + 3;
    while (k < text.size() && text[k] == ' ') ++k;
    if (k < text.size() && text[k] == '/') ++k;
    return k < text.size() && text[k] == '>' ? k + 1 - i : 0;
}

}  // namespace

// Break tags are replaced before the text is unescaped. In the other order, a tag the user had
// typed into the notes as plain text would turn into a line break.
std::string notesFromDescription(std::string_view description) {
    std::string out;
    for (std::size_t i = 0; i < description.size();) {
        if (const auto length = lineBreakTagAt(description, i)) {
            out += '\n';
            i += length;
            continue;
        }
        out += description[i++];
    }
    return unescapeMarkup(out);
}

std::optional<std::string> exportXml(const std::vector<std::shared_ptr<morvast::Fit>>& fits, ProgressHelper* progress,
                                     const std::function<void(const std::string&)>& callback) {
    // Capturing the vector by reference is enough, because the indexed form has finished with the
    // lambda when it returns.
    return exportXml(fits.size(), [&fits](std::size_t i) { return fits[i]; }, progress, callback);
}

// Fits are asked for by index as they are needed, so a caller can supply them one at a time. The
// result is nothing when cancelled, an empty string when the callback took the text, and the text
// itself otherwise.
std::optional<std::string> exportXml(std::size_t count,
                                     const std::function<std::shared_ptr<morvast::Fit>(std::size_t)>& fitAt,
                                     ProgressHelper* progress, const std::function<void(const std::string&)>& callback) {
    pugi::xml_document doc;
    auto root = doc.append_child("fittings");
    // The attribute is created now and gets its value after the loop, when the number of fittings
    // is known.
    auto countAttribute = root.append_attribute("count");
    unsigned long long written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (progress && progress->userCancelled()) return std::nullopt;
        const auto fit = fitAt(i);
        // Moved on before the null check, so an index without a fit still advances the progress.
        if (progress) progress->current = static_cast<int>(i + 1);
        if (!fit) continue;
        if (progress)
            progress->setMessage("converting to xml (" + std::to_string(i + 1) + "/" + std::to_string(count) + ") " +
                                 shipNameOf(*fit));
        auto fitting = root.append_child("fitting");
        fitting.append_attribute("name") = fit->name.c_str();
        // Counted before writeFit runs: a fit that fails part way keeps its element in the
        // document, and the count has to match the elements.
        ++written;
        try {
            writeFit(fitting, *fit);
        } catch (const std::exception& e) {
            xmlLog()->error("Failed on fitID: {}, message: {}", fit->ID.value_or(0), e.what());
        }
    }
    countAttribute = written;
    std::ostringstream out;
    // The declaration is written by hand, and format_no_declaration keeps pugixml from adding a
    // second one.
    out << "<?xml version=\"1.0\" ?>\n";
    doc.save(out, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    std::string text = out.str();
    if (callback) {
        callback(text);
        return std::string();
    }
    return text;
}

std::vector<std::shared_ptr<morvast::Fit>> importXml(std::string_view text, ProgressHelper* progress,
                                                     ImportNotes* notes) {
    std::vector<std::shared_ptr<morvast::Fit>> fits;
    // Collects through the streaming form, ignoring the position and total it passes.
    importXml(text, progress, notes, [&fits](std::shared_ptr<morvast::Fit> fit, std::size_t, std::size_t) {
        fits.push_back(std::move(fit));
    });
    // A cancelled import gives an empty list here rather than the fits read so far.
    if (progress && progress->userCancelled()) return {};
    return fits;
}

// Hands over fits as they are read. Those already given to the sink stay with it when the import
// is cancelled or a later fitting throws.
void importXml(std::string_view text, ProgressHelper* progress, ImportNotes* notes, const FitSink& sink) {
    if (text.size() > Port::kMaxTextBytes) throw PortError("The text is too large to be a fittings file");
    pugi::xml_document doc;
    // load_buffer parses a copy, so the original text remains intact for positionText and the
    // search for the localized mark. Naming the encoding turns off its detection.
    const auto parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw MalformedXml(std::string("Malformed XML: ") + parsed.description() + " " + positionText(text, parsed.offset));
    if (nestsTooDeep(doc))
        throw PortError("The document nests its elements more than " + std::to_string(kMaxDepth) +
                        " levels deep; it is no fittings file");
    // Decided once for the whole document: a single mark makes splitLocalized try the localized
    // form on the names in every fitting, and plain names still pass through unchanged.
    const bool localized = text.find(kLocalizedMark) != std::string_view::npos;
    const auto fittings = doc.select_node("//fittings").node();
    if (!fittings) throw PortError("The document holds no fittings element");
    // Comments and other top-level nodes that are not elements are left out of the count.
    const auto roots = std::count_if(doc.begin(), doc.end(),
                                     [](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    if (roots > 1)
        note(notes, "The document has " + std::to_string(roots) +
                        " root elements where XML allows one; only the first fittings element is read");
    const auto selection = fittings.select_nodes(".//fitting");
    const bool several = selection.size() > 1;
    std::size_t position = 0;
    for (const auto& selected : selection) {
        if (progress && progress->userCancelled()) return;
        ++position;
        // Notes are gathered apart for each fitting, so that they can be passed on with a prefix
        // telling which one they belong to. With several fittings, a nameless third one gives
        // "Fitting 3: "; a lone fitting gets no prefix.
        ImportNotes own;
        auto fit = readFitting(selected.node(), localized, &own);
        if (notes) {
            const std::string name = withoutControlCharacters(selected.node().attribute("name").value()).first;
            notes->addAll(own, several ? "Fitting " + (name.empty() ? std::to_string(position) : "\"" + noteQuote(name) + "\"") + ": "
                                       : std::string());
        }
        // The position has already moved on, so when the second of three fittings is dropped, the
        // sink receives positions 1 and 3 with a total of 3.
        if (!fit) continue;
        // The message is built before the fit is moved into the sink; afterwards the pointer no
        // longer holds it.
        if (progress) progress->setMessage("Processing " + shipNameOf(*fit) + "\n" + fit->name);
        sink(std::move(fit), position, selection.size());
    }
}

}  // namespace altrix::service::port::xml
