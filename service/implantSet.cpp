/*
 * Lets the rest of the program read, change, import and export the saved implant sets. Calls by
 * identifier look the set up through requireSet and change it in memory under the saved-data lock,
 * then add it to the database and commit once; calls that are handed a set save it directly.
 * importSets parses the whole text into new sets first and only then takes the lock, merges them
 * into the saved ones by name and commits. Look-ups of items go through Market, so an item name in
 * the text follows the same renaming rules as elsewhere.
 */
#include "service/implantSet.h"

#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "service/market.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <map>

namespace altrix::service {
namespace {

auto implantSetLog() {
    static auto logger = logging::get("service.implantSet");
    return logger;
}

// Turns the database's empty answer for an unknown identifier into std::invalid_argument, so that
// callers can dereference the result without a check of their own.
ImplantSets::Set requireSet(int setID) {
    auto set = morvast::db::getImplantSet(setID);
    if (!set) throw std::invalid_argument("No implant set with identifier " + std::to_string(setID));
    return set;
}

// Splits at every line break the text may hold: LF, CR, CR LF, VT, FF, FS, GS, RS, and the
// Unicode next-line, line and paragraph separators (in UTF-8).
std::vector<std::string_view> splitLines(std::string_view text) {
    // The views point into `text`, which must outlive them. An empty line between two breaks is
    // kept as an empty view: "a\r\n\nb" gives "a", "" and "b".
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        // CR LF is taken as one break of two bytes; read singly, the pair would give an extra
        // empty line.
        if (c == '\r') breakLength = (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        else if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e) breakLength = 1;
        else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) breakLength = 2;
        else if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9))
            breakLength = 3;
        if (breakLength) {
            lines.push_back(text.substr(start, i - start));
            i += breakLength;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line too, but a text ending in a break gets no empty line
    // added: "a\n" gives just "a".
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string_view trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

ImplantSets& ImplantSets::getInstance() {
    static ImplantSets instance;
    return instance;
}

std::vector<ImplantSets::Set> ImplantSets::getImplantSetList() { return morvast::db::getImplantSetList(); }
ImplantSets::Set ImplantSets::getImplantSet(std::string_view name) { return morvast::db::getImplantSet(name); }
ImplantSets::Set ImplantSets::getImplantSet(int id) { return morvast::db::getImplantSet(id); }

const std::vector<ImplantSets::ImplantPtr>& ImplantSets::getImplants(int setID) { return requireSet(setID)->implants(); }

void ImplantSets::addImplants(int setID, const std::vector<int>& itemIDs) {
    auto set = requireSet(setID);
    // Held from the first change to the commit, so that no other holder of the lock sees or
    // commits a half-changed set.
    std::lock_guard lock(morvast::db::sd_lock());
    for (int itemID : itemIDs) {
        auto implant = std::make_shared<morvast::Implant>(Market::getInstance().getItem(itemID));
        // The slot is freed before the append. With two items of one slot in the same call, the
        // later one replaces the earlier one.
        if (auto taken = set->inSlot(implant->slot())) set->remove(taken);
        set->append(implant);
    }
    morvast::db::add(set);
    morvast::db::commit();
}

void ImplantSets::removeImplant(int setID, const ImplantPtr& implant) {
    auto set = requireSet(setID);
    std::lock_guard lock(morvast::db::sd_lock());
    set->remove(implant);
    morvast::db::add(set);
    morvast::db::commit();
}

ImplantSets::Set ImplantSets::newSet(const std::string& name) {
    auto set = std::make_shared<morvast::ImplantSet>(name);
    morvast::db::save(set);
    return set;
}

void ImplantSets::renameSet(const Set& set, const std::string& newName) {
    // The set is shared, so everyone who holds this pointer sees the new name at once, before it
    // is saved.
    set->name = newName;
    morvast::db::save(set);
}

void ImplantSets::deleteSet(const Set& set) { morvast::db::remove(set); }

ImplantSets::Set ImplantSets::copySet(const Set& set) {
    auto copied = set->copy();
    morvast::db::save(copied);
    return copied;
}

void ImplantSets::saveChanges(const Set& set) { morvast::db::save(set); }

void ImplantSets::importSets(std::string_view text) {
    auto& market = Market::getInstance();
    // Sets read from the text, in order; the last one receives the implant lines that follow.
    // Nothing reaches the database until the whole text has been read.
    std::vector<Set> read;
    int errors = 0;
    for (auto raw : splitLines(text)) {
        auto line = trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // A heading in brackets opens a new set: "[Alpha]" has 7 bytes, so substr(1, 5) gives
        // "Alpha".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            read.push_back(std::make_shared<morvast::ImplantSet>(std::string(line.substr(1, line.size() - 2))));
            continue;
        }
        Market::ItemPtr item;
        // A look-up that throws makes this one line an error instead of ending the import.
        try {
            item = market.getItem(line);
        } catch (const std::exception&) {
            item = nullptr;
        }
        // An implant line ahead of the first heading has no set to go to and counts as an error;
        // this test also guards read.back() below.
        if (read.empty() || !item || !item->isImplant()) {
            implantSetLog()->debug("Implant set line not imported: {}", line);
            ++errors;
            continue;
        }
        try {
            read.back()->append(std::make_shared<morvast::Implant>(item));
        } catch (const std::invalid_argument&) {
            ++errors;
        }
    }

    // Taken before the saved sets are listed and kept to the commit, so that the names compared
    // here still hold when the changes are written.
    std::lock_guard lock(morvast::db::sd_lock());
    std::map<std::string, Set> saved;
    for (auto& set : getImplantSetList()) saved[set->name] = set;  // the last of equal names wins
    for (const auto& set : read) {
        // A set whose name is already saved adds its implants to the saved set. `saved` is not
        // extended by this loop, so two new sets with the same name in the text are added
        // separately.
        if (auto it = saved.find(set->name); it != saved.end()) {
            for (const auto& implant : set->implants()) {
                // The saved set gets implants of its own rather than sharing those of the set just
                // read; the active flag has to be carried over by hand.
                auto twin = std::make_shared<morvast::Implant>(implant->item());
                twin->active = implant->active;
                it->second->append(std::move(twin));
            }
            morvast::db::add(it->second);
        } else {
            morvast::db::add(set);
        }
    }
    // The commit comes before the throws below, so a partly failed import still keeps the sets and
    // implants that were read.
    morvast::db::commit();

    if (read.empty()) throw ImportError("No patterns found for import");
    // The count is of headings read, merged sets included: two headings and one bad line give "2
    // sets imported from clipboard; 1 errors".
    if (errors > 0)
        throw ImportError(std::to_string(read.size()) + " sets imported from clipboard; " + std::to_string(errors) +
                          " errors");
}

std::string ImplantSets::exportSets() {
    auto sets = getImplantSetList();
    // Names compare byte by byte, so "Zeta" comes before "alpha"; sets with equal names keep the
    // order of the list.
    std::stable_sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a->name < b->name; });
    return morvast::ImplantSet::exportSets(sets);
}

}  // namespace altrix::service
