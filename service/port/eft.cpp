/*
 * Builds a live fit from EFT text and writes a fit back out as the same kind of text. On import
 * the parsed lines are staged first, then placed in a fixed order: subsystems, a recalculation,
 * the other racks, cargo, implants and boosters, and lastly drones and fighters. Problems with
 * single items become notes and the import goes on, while an unreadable header ends it with a null
 * fit. On export each section is rendered on its own, and mutated items draw numbers from one
 * shared registry whose blocks are written after everything that refers to them.
 */
#include "service/port/eft.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/market.h"
#include "service/fit.h"
#include "service/port/bays.h"
#include "service/port/staging.h"
#include "service/port/text.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <climits>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace altrix::service::port::eft {
namespace {

using morvast::FittingModuleState;
using morvast::FittingSlot;

// The logger is fetched on first use and kept for later calls.
auto& eftLog() {
    static auto logger = logging::get("service.port.eft");
    return logger;
}

// Order of the racks in the written text. A module whose slot is not listed here is not written,
// and mutation numbers follow this order because they are handed out while writing.
constexpr FittingSlot kWriteOrder[] = {FittingSlot::LOW, FittingSlot::MED, FittingSlot::HIGH,
                                       FittingSlot::RIG, FittingSlot::SUBSYSTEM, FittingSlot::SERVICE};

// Market group names, compared letter for letter; the position in the table is the first sort key
// for drones.
constexpr std::string_view kDroneOrder[] = {"Light Scout Drones",     "Medium Scout Drones",       "Heavy Attack Drones",
                                            "Sentry Drones",          "Combat Utility Drones",     "Electronic Warfare Drones",
                                            "Logistic Drones",        "Mining Drones",             "Salvage Drones"};
// Unlike the drone table, these are matched against the item's own group, not its market group.
constexpr std::string_view kFighterOrder[] = {"Light Fighter",   "Structure Light Fighter",   "Heavy Fighter",
                                              "Structure Heavy Fighter", "Support Fighter", "Structure Support Fighter"};

// The word used in "[Empty High slot]" lines. Each slot in kWriteOrder has one, so the empty
// default is not reached from exportModules.
std::string_view slotWord(FittingSlot slot) {
    switch (slot) {
        case FittingSlot::LOW: return "Low";
        case FittingSlot::MED: return "Med";
        case FittingSlot::HIGH: return "High";
        case FittingSlot::RIG: return "Rig";
        case FittingSlot::SUBSYSTEM: return "Subsystem";
        case FittingSlot::SERVICE: return "Service";
        default: return "";
    }
}

// An option absent from the map counts as off, so an empty map writes the modules without charges,
// the drones and the fighters, and nothing optional.
bool option(const ExportOptions& options, PortEftOptions o) {
    auto it = options.find(o);
    return it != options.end() && it->second;
}

// Position in an order table; names outside it come after all others.
template <std::size_t N>
std::size_t orderOf(const std::string_view (&order)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (order[i] == name) return i;
    // One past the last valid index, so unknown names share the last place: for the nine drone
    // groups "Light Scout Drones" gives 0 and an unlisted name gives 9.
    return N;
}

// The separator goes in only once there is text, so {"", "a"} gives "a" while {"a", "", "b"} keeps
// the empty middle line. Callers that must not get such gaps use joinNonEmpty.
std::string joinLines(const std::vector<std::string>& lines, std::string_view sep = "\n") {
    std::string out;
    for (const auto& l : lines) {
        if (!out.empty()) out += sep;
        out += l;
    }
    return out;
}

// Empty parts are dropped before joining, so a section without content does not leave a doubled
// separator behind.
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view sep) {
    std::vector<std::string> kept;
    for (const auto& p : parts)
        if (!p.empty()) kept.push_back(p);
    return joinLines(kept, sep);
}

// ------------------------------------------------------------------ building the fit

// Notes that a line's mutation could not be applied to its item.
void noteUnappliedMutation(const std::string& line, const Mutation& mutation, ImportNotes& notes) {
    // The mutaplasmid or its item may be missing, in which case the note uses a general phrase
    // instead of a name.
    const auto mutaplasmid = mutation.mutaplasmid && mutation.mutaplasmid->item() ? mutation.mutaplasmid->item()->typeName
                                                                                  : std::string("its mutaplasmid");
    notes.add("\"" + line + "\": " + mutaplasmid + " does not apply to this item; the plain item is used");
}

// Builds one module in steps that depend on each other: the mutated or plain item first, then its
// charge, then its state. Returns null when the item cannot be made into a module at all; a
// rejected mutation or charge costs only that part and leaves a note.
std::shared_ptr<morvast::Module> makeModule(const StagedModule& staged, ImportNotes& notes) {
    std::shared_ptr<morvast::Module> module;
    if (staged.mutation) {
        module = makeMutated<morvast::Module>(staged.item, *staged.mutation);
        if (!module) noteUnappliedMutation(staged.line, *staged.mutation, notes);
    }
    // Reached for plain lines and also after a failed mutation, so the pilot still gets the base
    // item.
    if (!module) {
        try {
            module = std::make_shared<morvast::Module>(staged.item);
        } catch (const std::invalid_argument&) {
            return nullptr;
        }
    }
    // The check needs the finished module, since it is the module that decides which charges it
    // takes.
    if (staged.charge) {
        if (module->isValidCharge(staged.charge.get()))
            module->setCharge(staged.charge);
        else
            notes.add("\"" + staged.line + "\": " + staged.item->typeName + " does not take " + staged.charge->typeName +
                      "; fitted without a charge");
    }
    // The written offline mark wins where the module allows that state. Otherwise a module that
    // can be active gets the highest state activeStateLimit gives for its item, and one that
    // cannot, such as a passive module, is set online.
    if (staged.offline && module->isValidState(FittingModuleState::OFFLINE))
        module->setState(FittingModuleState::OFFLINE);
    else if (module->isValidState(FittingModuleState::ACTIVE))
        module->setState(morvast::Module::activeStateLimit(module->item().get()));
    else
        module->setState(FittingModuleState::ONLINE);
    return module;
}

// Adds an implant or booster; one for a slot that is already taken is left out, noted.
template <class T>
void addToSlot(morvast::Fit& fit, const std::shared_ptr<T>& object, ImportNotes& notes) {
    // Decided at compile time, so one body serves both types, and each instantiation compiles only
    // the list and add call that belong to it.
    constexpr bool implant = std::is_same_v<T, morvast::Implant>;
    auto& list = [&]() -> auto& {
        if constexpr (implant) return fit.implants;
        else return fit.boosters;
    }();
    // The size before adding is what shows whether the fit took the object: an unchanged size
    // means it was refused.
    const auto before = list.size();
    if constexpr (implant)
        fit.addImplant(object);
    else
        fit.addBooster(object);
    if (list.size() > before) return;
    // Stands in the note when no entry with the same slot number is found in the list.
    std::string holder = "another";
    for (const auto& other : list)
        if (other && other->slot() == object->slot()) holder = other->item()->typeName;
    notes.add(object->item()->typeName + " left out: its " + (implant ? "implant" : "booster") +
              " slot already holds " + holder);
}

// The index in the rack is the position in the fit, so gaps must be placed as well: for module,
// gap, module the third line has to land on position 2, not 1. Modules are tested one after
// another against the fit as filled so far, so earlier lines take free slots and hardpoints first.
void placeRack(morvast::Fit& fit, FittingSlot slot, const AbstractFit::Rack& rack, ImportNotes& notes) {
    for (std::size_t position = 0; position < rack.size(); ++position) {
        if (!rack[position]) {
            fit.modules.replaceRackPosition(position, morvast::Module::buildEmpty(slot));
            continue;
        }
        auto module = makeModule(*rack[position], notes);
        if (!module) continue;
        // Must be asked before the module is placed, so that it is not counted against its own
        // limits.
        if (!module->fits(fit)) {
            notes.add("\"" + rack[position]->line + "\": " + rack[position]->item->typeName +
                      " does not fit (no free slot or hardpoint, or a fitting limit); left out");
            continue;
        }
        // A state the module does not allow is only logged; the module is placed with it all the
        // same.
        if (!module->isValidState(module->state()))
            eftLog()->warn("Module {} cannot have state {}", module->itemName(), morvast::toInt(module->state()));
        module->setOwner(&fit);
        fit.modules.replaceRackPosition(position, module);
    }
}

}  // namespace

// Switches on each option that exportEft and exportModules ask about. An option added later must
// be listed here too, or it will count as off.
ExportOptions allOptions() {
    return {{PortEftOptions::IMPLANTS, true},
            {PortEftOptions::MUTATIONS, true},
            {PortEftOptions::LOADED_CHARGES, true},
            {PortEftOptions::CARGO, true},
            {PortEftOptions::BOOSTERS, true}};
}

// For callers that do not show notes; they are collected and dropped.
std::shared_ptr<morvast::Fit> importEft(std::vector<std::string>& lines) {
    ImportNotes notes;
    return importEft(lines, notes);
}

// Returns null only when the text cannot be parsed or the hull cannot carry a fit. Once the fit
// exists, items that cannot be used are left out or moved to the cargo, and the rest is still
// imported.
std::shared_ptr<morvast::Fit> importEft(std::vector<std::string>& lines, ImportNotes& notes) {
    auto parsed = parseEft(lines, notes);
    if (!parsed) return nullptr;
    std::shared_ptr<morvast::Fit> fit;
    // Creating the fit throws when the hull item is not usable as a ship; that is turned into a
    // note and a null result here.
    try {
        fit = morvast::Fit::create(parsed->hullItem, readFitName(parsed->header.fitName, *parsed->hullItem, &notes));
    } catch (const std::invalid_argument& e) {
        eftLog()->warn("EFT import: unreadable fit header: {}", e.what());
        notes.add("Unknown ship \"" + parsed->header.shipType + "\"");
        return nullptr;
    }
    const auto& staged = parsed->fit;
    // Gives null for a rack the text did not mention, which is then skipped rather than treated as
    // a rack of empty slots.
    auto rackOf = [&](FittingSlot slot) -> const AbstractFit::Rack* {
        auto it = staged.racks.find(slot);
        return it == staged.racks.end() ? nullptr : &it->second;
    };

    // Subsystems can change how many slots and hardpoints the hull has. They go in first and the
    // fit is recalculated and filled before the other racks, since those are tested with fits()
    // against the resulting numbers.
    if (auto* rack = rackOf(FittingSlot::SUBSYSTEM)) placeRack(*fit, FittingSlot::SUBSYSTEM, *rack, notes);
    auto& fitService = Fit::getInstance();
    if (needsCalculation(*fit)) fitService.recalc(fit);
    fitService.fill(fit);
    for (auto slot : {FittingSlot::RIG, FittingSlot::SERVICE, FittingSlot::HIGH, FittingSlot::MED, FittingSlot::LOW})
        if (auto* rack = rackOf(slot)) placeRack(*fit, slot, *rack, notes);

    // Drones and fighters go where the hull, its subsystems counted, takes them (bays.h); the
    // others are kept in the cargo, before the cargo read after them, one stack per item.
    std::vector<StagedStack> drones;
    std::vector<StagedStack> fighters;
    // The writer puts the cargo last; on a hull without the bay, a last section of plain drones
    // or fighters alone is that cargo, not a bay that was refused.
    auto writtenAsCargo = [&](const StagedStack& stack, bool hullHasBay) {
        return stack.lastSection && !stack.mutation && !hullHasBay;
    };
    // This pass only decides where each stack goes; the drones themselves are added further down.
    // Each stack is therefore judged while the fit holds no drones yet.
    for (const auto& stack : staged.drones) {
        const auto label = "\"" + noteQuote(stack.line) + "\"";
        // A mutated drone is read as its base item and the mutation.
        const auto destination =
            droneDestination(*fit, stack.item, stack.mutation ? stack.item : nullptr, stack.amount, label);
        if (destination.inBay) {
            drones.push_back(stack);
            continue;
        }
        if (!writtenAsCargo(stack, hasDroneBay(*fit))) notes.add(destination.note);
        // The item and amount come from the destination, not from the stack, because the helper
        // decides what is actually kept in the cargo.
        addToCargo(*fit, destination.item, destination.amount, stack.line, &notes);
    }
    // Same procedure as for the drones, with the fighter bay deciding and no mutation to pass on.
    for (const auto& stack : staged.fighters) {
        const auto destination =
            fighterDestination(*fit, stack.item, stack.amount, "\"" + noteQuote(stack.line) + "\"");
        if (destination.inBay) {
            fighters.push_back(stack);
            continue;
        }
        if (!writtenAsCargo(stack, hasFighterBay(*fit))) notes.add(destination.note);
        addToCargo(*fit, destination.item, destination.amount, stack.line, &notes);
    }
    for (const auto& stack : staged.cargo) addToCargo(*fit, stack.item, stack.amount, stack.line, &notes);

    // A bad implant is logged and noted, and the loop goes on with the next one. The first implant
    // named for a slot keeps it, so the order of the lines matters.
    for (const auto& item : staged.implants) {
        try {
            addToSlot(*fit, std::make_shared<morvast::Implant>(item), notes);
        } catch (const std::invalid_argument& e) {
            eftLog()->error("Failed to import implant: {}", item->typeName);
            notes.add("Failed to import implant: " + item->typeName);
        }
    }
    for (const auto& item : staged.boosters) {
        try {
            addToSlot(*fit, std::make_shared<morvast::Booster>(item), notes);
        } catch (const std::invalid_argument& e) {
            eftLog()->error("Failed to import implant: {}", item->typeName);
            notes.add("Failed to import implant: " + item->typeName);
        }
    }
    // Plain drones of one item form one stack, also those whose mutation could not be applied.
    std::map<int, std::shared_ptr<morvast::Drone>> plainDrones;
    // Mutated drones each keep their own stack, as their values may differ. Plain ones are merged
    // by item ID: lines of 5 and 3 of the same drone become one stack of 8.
    for (const auto& stack : drones) {
        std::shared_ptr<morvast::Drone> drone;
        if (stack.mutation) {
            drone = makeMutated<morvast::Drone>(stack.item, *stack.mutation);
            if (drone) {
                drone->amount = static_cast<int>(stack.amount);
                fit->addDrone(drone);
                continue;
            }
            noteUnappliedMutation(stack.line, *stack.mutation, notes);
        }
        if (auto it = plainDrones.find(stack.item->ID); it != plainDrones.end()) {
            // The sum is made in 64 bits and written back afterwards, with a note when addToCount
            // reports that the limit was reached.
            std::int64_t amount = it->second->amount;
            if (addToCount(amount, stack.amount)) notes.add(stackOverLimitNote(stack.line, stack.item->typeName));
            it->second->amount = static_cast<int>(amount);
            continue;
        }
        try {
            drone = std::make_shared<morvast::Drone>(stack.item);
        } catch (const std::invalid_argument&) {
            continue;
        }
        drone->amount = static_cast<int>(stack.amount);
        fit->addDrone(drone);
        // Remembered only once the drone is in the fit, so that later lines of the same item add
        // to this stack.
        plainDrones[stack.item->ID] = drone;
    }
    for (const auto& stack : fighters) {
        try {
            auto fighter = std::make_shared<morvast::Fighter>(stack.item);
            const auto maxSize = static_cast<std::int64_t>(stack.item->getAttribute("fighterSquadronMaxSize", 0.0));
            // A stored amount of -1 stands for a full squadron. With a maximum of 9, a line of 6
            // stores 6, a line of 9 stores -1 without a note, and a line of 12 stores -1 and notes
            // that 9 were kept.
            fighter->amountStored = stack.amount >= maxSize ? -1 : static_cast<int>(stack.amount);
            if (stack.amount > maxSize)
                notes.add("\"" + stack.line + "\": a squadron of " + stack.item->typeName + " holds at most " +
                          std::to_string(maxSize) + "; " + std::to_string(maxSize) + " kept");
            fit->addFighter(fighter);
        } catch (const std::invalid_argument&) {
        }
    }
    // Gaps written beyond the hull's slots (a rack longer than the hull, a module that did not
    // fit) leave placeholders the hull has no slot for; the fill removes them.
    fitService.fill(fit);
    return fit;
}

// A text that could not be read leaves a null entry, so the index in the result still matches the
// order of the texts.
std::vector<std::shared_ptr<morvast::Fit>> importEftTexts(const std::vector<std::string>& lines, ImportNotes& notes) {
    std::vector<std::shared_ptr<morvast::Fit>> fits;
    importEftTexts(lines, notes, [&fits](std::shared_ptr<morvast::Fit> fit, std::size_t, std::size_t) {
        fits.push_back(std::move(fit));
    });
    return fits;
}

// Splits the lines into texts and imports them one at a time, handing each fit to the sink before
// the next is read. The sink is also called with a null fit for an unreadable text, and not at all
// when there are no lines.
void importEftTexts(const std::vector<std::string>& lines, ImportNotes& notes, const FitSink& sink) {
    std::vector<std::vector<std::string>> texts;
    bool headerSeen = false;
    for (const auto& line : lines) {
        const auto trimmed = trim(line);
        // A new text starts at a fit header, but only after some non-blank line was seen. Leading
        // blank lines thus stay with the first header: blank, header, module, header gives two
        // texts, the first of three lines and the second of one.
        if (texts.empty() || (headerSeen && beginsFit(trimmed))) texts.emplace_back();
        if (!trimmed.empty()) headerSeen = true;
        texts.back().push_back(line);
    }
    const bool several = texts.size() > 1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        auto& text = texts[i];
        // Taken before the import, which may alter the lines, and before the text is released; the
        // notes below still need it.
        const std::string header = firstNonBlankLine(text);
        // Each text gets its own notes, so that they can be prefixed with the fit's number and
        // header when there are several.
        ImportNotes own;
        auto fit = importEft(text, own);
        // Read: its lines are not needed any more.
        std::vector<std::string>().swap(text);
        notes.addAll(own, several ? "Fit " + std::to_string(i + 1) + " \"" +
                                        noteQuote(withoutControlCharacters(header).first) + "\": "
                                  : std::string());
        // The number passed on counts from 1 and goes with the total, which lets the receiver show
        // progress.
        sink(std::move(fit), i + 1, texts.size());
    }
}

// ------------------------------------------------------------------ writing

namespace {

// The name an item is written under: the base item's for a mutated one.
const std::string& writtenName(const morvast::MutatedMixin& host, const morvast::gamedata::Item& item) {
    // The reader takes a mutated item as base item plus mutation, so the base name is what must
    // stand on the line.
    return host.isMutated() && host.baseItem() ? host.baseItem()->typeName : item.typeName;
}

// " [n]" registering the host under the next reference, or nothing for a plain host.
std::string reference(const morvast::MutatedMixin& host, MutationExportData* registry) {
    // A host is registered only if it has both a base item and a mutaplasmid; formatMutants relies
    // on this and uses both without checking again.
    if (!registry || !host.isMutated() || !host.baseItem() || !host.mutaplasmid()) return {};
    const int number = registry->reference++;
    // The registry holds a plain pointer, so the module or drone must stay alive until
    // formatMutants has run.
    registry->mutants[number] = &host;
    return " [" + std::to_string(number) + "]";
}

}  // namespace

// Writes one block per registered host, headed by the same number as the reference on its item
// line. Call it after the items are written, since writing them is what fills the registry.
std::string formatMutants(const MutationExportData& registry) {
    std::vector<std::string> blocks;
    for (const auto& [number, host] : registry.mutants) {
        auto mutaplasmidItem = host->mutaplasmid()->item();
        if (!mutaplasmidItem) continue;
        blocks.push_back(renderMutant(*host->baseItem(), *mutaplasmidItem, mutatedValues(*host),
                                      "[" + std::to_string(number) + "] ", "  "));
    }
    return joinLines(blocks);
}

std::string exportModules(const std::vector<std::shared_ptr<morvast::Module>>& modules, const ExportOptions& options,
                          MutationExportData* registry) {
    // Without a registry reference() returns nothing, so this one line turns off all the numbers;
    // the base names are still written.
    if (!option(options, PortEftOptions::MUTATIONS)) registry = nullptr;
    std::vector<std::string> racks;
    for (auto slot : kWriteOrder) {
        std::vector<std::string> lines;
        for (const auto& m : modules) {
            if (m->slot() != slot) continue;
            // Empty slots are written out so that the modules after them return to the same
            // positions on import.
            if (m->isEmpty()) {
                lines.push_back("[Empty " + std::string(slotWord(slot)) + " slot]");
                continue;
            }
            // The parts are appended in a fixed order, for example "Launcher, Missile /offline
            // [1]", with the reference at the end.
            std::string line = writtenName(*m, *m->item());
            if (m->charge() && option(options, PortEftOptions::LOADED_CHARGES)) line += ", " + m->charge()->typeName;
            if (m->state() == FittingModuleState::OFFLINE) line += " /offline";
            line += reference(*m, registry);
            lines.push_back(std::move(line));
        }
        // A rack without slots adds no block, so no extra blank lines appear for it.
        if (!lines.empty()) racks.push_back(joinLines(lines));
    }
    return joinLines(racks, "\n\n");
}

std::string exportDrones(const std::vector<std::shared_ptr<morvast::Drone>>& drones, bool exportMutants,
                         MutationExportData* registry, bool standAlone) {
    // Used when a caller wants mutations but brings no registry; numbering then starts fresh. With
    // a registry passed in, the numbers continue after those already given to modules.
    MutationExportData own;
    if (exportMutants && !registry) registry = &own;
    if (!exportMutants) registry = nullptr;
    // Sorting works on a copy, so the order in the fit itself is untouched.
    auto sorted = drones;
    auto& market = Market::getInstance();
    auto key = [&](const std::shared_ptr<morvast::Drone>& d) {
        // A mutated drone is looked up by its base item, which places it in the same market group
        // as its plain relatives.
        const bool mutated = d->isMutated() && d->baseItem();
        auto group = market.getMarketGroupByItem(mutated ? d->baseItem() : d->item());
        // Compared left to right: group position, then plain before mutated, then name. A mutated
        // light scout drone (0, true) therefore still comes before a plain medium one (1, false).
        return std::make_tuple(orderOf(kDroneOrder, group ? std::string_view(group->name) : std::string_view()),
                               mutated, d->fullName());
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<std::string> lines;
    for (const auto& d : sorted)
        lines.push_back(writtenName(*d, *d->item()) + " x" + std::to_string(d->amount) + reference(*d, registry));
    std::string text = joinLines(lines);
    // When standAlone is false the caller writes the blocks itself, as exportEft does; adding them
    // here too would write them twice.
    if (registry && standAlone && !registry->mutants.empty()) text += "\n\n\n" + formatMutants(*registry);
    return text;
}

std::string exportFighters(const std::vector<std::shared_ptr<morvast::Fighter>>& fighters) {
    auto sorted = fighters;
    auto& market = Market::getInstance();
    // Fighters of one group are ordered by name, and groups not in the table follow the listed
    // ones.
    auto key = [&](const std::shared_ptr<morvast::Fighter>& f) {
        auto group = market.getGroupByItem(f->item());
        return std::make_tuple(orderOf(kFighterOrder, group ? std::string_view(group->name) : std::string_view()),
                               f->item()->typeName);
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<std::string> lines;
    for (const auto& f : sorted) lines.push_back(f->item()->typeName + " x" + std::to_string(f->amount()));
    return joinLines(lines);
}

namespace {
// Ordered by slot number, with entries of equal slot kept in their order in the fit.
template <class T>
std::string exportBySlot(const std::vector<std::shared_ptr<T>>& items) {
    auto sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->slot() < b->slot(); });
    std::vector<std::string> lines;
    for (const auto& i : sorted) lines.push_back(i->item()->typeName);
    return joinLines(lines);
}
}  // namespace

std::string exportImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) {
    return exportBySlot(implants);
}

std::string exportBoosters(const std::vector<std::shared_ptr<morvast::Booster>>& boosters) {
    return exportBySlot(boosters);
}

std::string exportCargo(const std::vector<std::shared_ptr<morvast::Cargo>>& cargos) {
    auto sorted = cargos;
    // Sorts by category, then group, then item name. A missing category or group counts as an
    // empty name and so comes first.
    auto key = [](const std::shared_ptr<morvast::Cargo>& c) {
        const auto& item = *c->item();
        auto group = item.group();
        auto category = item.category();
        return std::make_tuple(category ? category->name : std::string(), group ? group->name : std::string(),
                               item.typeName);
    };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    std::vector<std::string> lines;
    for (const auto& c : sorted) lines.push_back(c->item()->typeName + " x" + std::to_string(c->amount));
    return joinLines(lines);
}

namespace {
// Copies the list without its null entries, because the exporters use each pointer without
// checking it.
template <class List>
auto members(const List& list) {
    std::vector<typename List::Ptr> out;
    for (const auto& m : list)
        if (m) out.push_back(m);
    return out;
}
}  // namespace

// Renders the sections in reading order and joins those that have content. Modules and drones
// share one registry, so a number is not used twice within the text.
std::string exportEft(morvast::Fit& fit, const ExportOptions& options,
                      const std::function<void(const std::string&)>& callback) {
    // Without a ship the name is left empty and the header reads "[, name]".
    const std::string shipName = fit.ship() && fit.ship()->item() ? fit.ship()->item()->typeName : std::string();
    std::string text = "[" + shipName + ", " + fit.name + "]";

    const bool mutations = option(options, PortEftOptions::MUTATIONS);
    MutationExportData registry;
    std::vector<std::string> sections;
    sections.push_back(exportModules(members(fit.modules), options, &registry));
    // Drones and fighters form one section with a single blank line between them; sections are set
    // apart by two.
    sections.push_back(joinNonEmpty(
        {exportDrones(members(fit.drones), mutations, &registry, false), exportFighters(members(fit.fighters))}, "\n\n"));
    std::vector<std::string> pilot;
    if (option(options, PortEftOptions::IMPLANTS)) pilot.push_back(exportImplants(members(fit.implants)));
    if (option(options, PortEftOptions::BOOSTERS)) pilot.push_back(exportBoosters(members(fit.boosters)));
    sections.push_back(joinNonEmpty(pilot, "\n\n"));
    if (option(options, PortEftOptions::CARGO)) sections.push_back(exportCargo(members(fit.cargo)));
    // Must come after the module and drone sections, which hand out the numbers; earlier the
    // registry would still be empty.
    if (mutations) sections.push_back(formatMutants(registry));

    text += "\n\n" + joinNonEmpty(sections, "\n\n\n");
    // With a callback the text goes only there, and the returned string is empty.
    if (callback) {
        callback(text);
        return {};
    }
    return text;
}

}  // namespace altrix::service::port::eft
