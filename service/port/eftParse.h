#pragma once
// The EFT text reader's first stage: from lines to an `AbstractFit`, the staging of a fit in
// which every item is looked up and every section has found its place, but no saved object
// exists yet. The second stage (eft.h) builds the saved fit from it.

#include "morvast/const.h"
#include "service/port/importNotes.h"
#include "service/port/itemLookup.h"
#include "service/port/mutation.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace altrix::service::port::eft {

// Texts with more lines than this are not read as a fit: no fit has that many.
inline constexpr std::size_t kMaxLines = 10'000;
using port::kMaxNotes;

// A line or header the reader cannot use; it never leaves the reader.
struct EftImportError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using port::ImportNotes;

// Adds to a stack's amount, held at kMaxCount; true when the sum was held there.
bool addToCount(std::int64_t& amount, std::int64_t added);
// The note for a line whose amount made its stack reach past kMaxCount.
std::string stackOverLimitNote(std::string_view line, std::string_view typeName);
// The note for an entry (`label`, quoted as it stands) whose count is larger than kMaxCount.
std::string countOverLimitNote(std::string_view label, std::string_view typeName);

struct Header {
    std::string shipType;
    std::string fitName;
};
// "[ship type, fit name]", the name possibly empty ("[Rifter,]"); none for a line of another form.
// The ship type is read as a name is spelt (singleSpaced).
std::optional<Header> parseHeader(std::string_view line);
// "[Empty Low slot]" and the like, or "[Empty slot]", in any letter case, with white space
// inside the brackets read as a name's is (singleSpaced: "[ Empty\tLow  slot ]",
// "[Empty\u3000Low slot]"): a gap in a rack.
bool isEmptySlotLine(std::string_view line);
// Whether a trimmed line begins a fit in a text of several: a header ("[ship type, fit name]")
// whose ship type names a ship or no item at all (told as an unknown ship), or a bracketed
// ship's name alone ("[Rifter]"); a ship's name in any letter case ("[rifter]", "[RIFTER, x]").
// Any other bracketed line stays in the fit it stands in: an empty slot, a mutation block
// ("[1] ..."), an item line in brackets ("[Hobgoblin II x5]", "[200mm AutoCannon II, EMP S]",
// "[Exotic Dancers, Female x5]", read as the line inside them), or a line that is none of
// these, told and left out alone ("[Config two]").
bool beginsFit(std::string_view line);
// What the item a bracketed line names is when it is no ship ("a module", "a charge"); none
// when the line names a ship or no item.
std::optional<std::string> nonHullItemKind(std::string_view line);

// The line patterns, matched on trimmed lines.
struct ModuleLine {
    std::string name;
    std::optional<std::string> chargeName;
    bool offline = false;
    std::optional<std::string> mutationRef;  // reference key (see referenceKey)
};
struct MultiItemLine {
    std::string name;
    std::int64_t amount = 0;  // held at kMaxCount
    bool capped = false;      // the written count was larger than kMaxCount
    std::optional<std::string> mutationRef;
};
bool isPlaceholderLine(std::string_view line);
std::optional<MultiItemLine> matchMultiItemLine(std::string_view line);
// The same form with any characters in the name (some item names hold a comma, a slash or
// brackets); the reader takes such a name only when it is an item's whole name.
std::optional<MultiItemLine> matchCountedLine(std::string_view line);
std::optional<ModuleLine> matchModuleLine(std::string_view line);
// A module line whose name holds characters a module line's may not (a comma, a slash), read
// whole when an item has that name: the optional "/offline" and reference after it, and the
// name either an item's whole name ("Exotic Dancers, Female") or an item's name holding a
// comma followed by a comma and a charge. None unless an item has that name (in any letter
// case).
struct NamedModuleLine {
    ModuleLine line;
    ItemPtr item;
};
std::optional<NamedModuleLine> matchCommaNamedLine(std::string_view line);

// A mutation block as written: its reference key, its first line ("[1] Stasis Webifier II")
// and how many lines it has in all.
struct MutationBlock {
    std::string reference;
    std::string firstLine;
    std::size_t lines = 1;
};
// Removes the mutation blocks from the lines in place; returns the mutations by reference key,
// a later block replacing an earlier one of the same number. A block is "[n] base item" and at
// most the two lines after it (the mutaplasmid, the attribute values), up to a blank line or a
// line that names an item other than a mutaplasmid: lines of the fit after a block, or after a
// marker "[n]" alone, stay in the fit. The blocks read are added to `read` when given.
std::map<std::string, Mutation> importGetMutationData(std::vector<std::string>& lines,
                                                      std::vector<MutationBlock>* read = nullptr);

// One entry of a section: an item spec, or a placeholder (an empty slot) when absent.
struct ItemSpec {
    enum class Kind { Regular, Multi };
    Kind kind = Kind::Regular;
    std::string typeName;
    ItemPtr item;
    ItemPtr charge;           // regular lines only: a published item of the category "Charge"
    bool offline = false;     // regular lines only
    std::int64_t amount = 0;  // multi-item lines only
    std::optional<std::string> mutationIdx;
    std::string line;         // the line as written, for notes

    bool isModule() const;
    bool isImplant() const;
    bool isDrone() const;
    bool isFighter() const;
    bool isCargo() const;
};
using SectionEntry = std::optional<ItemSpec>;

struct Section {
    std::vector<std::string> lines;
    std::vector<SectionEntry> entries;

    bool isModuleRack() const;
    bool isImplantRack() const;
    bool isDroneBay() const;
    bool isFighterBay() const;
    bool isCargoHold() const;
};

// A module waiting to be made: `mutation` is set only when its mutaplasmid is known.
struct StagedModule {
    ItemPtr item;
    ItemPtr charge;
    bool offline = false;
    morvast::FittingSlot slot = morvast::FittingSlot::LOW;
    std::optional<Mutation> mutation;
    std::string line;  // as written, for notes
};
struct StagedStack {
    ItemPtr item;
    std::int64_t amount = 0;
    std::optional<Mutation> mutation;  // drones only
    std::string line;                  // the first line of the stack as written, for notes
    // Read from the text's last section: where the writer puts the cargo, which may hold drones
    // or fighters alone.
    bool lastSection = false;
};

class AbstractFit {
public:
    using Rack = std::vector<std::optional<StagedModule>>;  // absent: a gap (an empty slot)

    // Racks in the order the fit is built from them.
    static constexpr morvast::FittingSlot kRackOrder[] = {
        morvast::FittingSlot::SUBSYSTEM, morvast::FittingSlot::RIG, morvast::FittingSlot::SERVICE,
        morvast::FittingSlot::HIGH,      morvast::FittingSlot::MED, morvast::FittingSlot::LOW};

    std::map<morvast::FittingSlot, Rack> racks;
    std::vector<ItemPtr> implants;
    std::vector<ItemPtr> boosters;
    std::vector<StagedStack> drones;
    std::vector<StagedStack> fighters;
    std::vector<StagedStack> cargo;
    std::map<std::string, Mutation> mutations;
    // Where the staging notes what it changes or leaves out (none: nowhere).
    ImportNotes* notes = nullptr;
    // Whether the section being added is the text's last (see StagedStack::lastSection).
    bool inLastSection = false;

    // A module rack section: kept as one rack (with its gaps) when all its modules share one
    // slot kind, else each module goes to its own kind's rack.
    void addModules(const std::vector<SectionEntry>& entries);
    void addModule(const ItemSpec& spec);
    void addImplant(const ItemSpec& spec);
    void addDrone(const ItemSpec& spec);
    void addFighter(const ItemSpec& spec);
    void addCargo(const ItemSpec& spec);

private:
    std::optional<StagedModule> makeModule(const ItemSpec& spec) const;
    // The mutation a line refers to when its mutaplasmid is known; otherwise none, noted.
    std::optional<Mutation> usableMutation(const ItemSpec& spec) const;
    void note(std::string text) const;
};

struct ParsedEft {
    Header header;
    ItemPtr hullItem;
    AbstractFit fit;
};

// The first stage of importEft. The lines are changed in place (trimmed, outer blank lines and
// mutation blocks removed). None when the header cannot be used or the text is too long; the
// reason is logged and added to the notes.
std::optional<ParsedEft> parseEft(std::vector<std::string>& lines, ImportNotes& notes);

}  // namespace altrix::service::port::eft
