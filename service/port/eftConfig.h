#pragma once
// Two readers in the vocabulary of the EFT text: the EFT config store's files (one ship type,
// any number of fits under bracketed names, keyed lines for drones, implants, boosters, cargo
// and the description), and the additions lists (one kind of item, one item a line) that the
// additions pages copy.

#include "service/port/importNotes.h"
#include "service/port/mutation.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix {
class ProgressHelper;
}

namespace altrix::service::port {

// The fits of one EFT config file of the ship type `shipname`; `lines` are the file's lines
// as they stand. Fits that cannot be built, and fits of more lines than a fit text may have, are
// left out; empty when the user cancelled. The lines of one drone make one stack. What is left
// out (unknown items, a fit that cannot be built) is noted under the fit's name.
std::vector<std::shared_ptr<morvast::Fit>> importEftCfg(std::string_view shipname, const std::vector<std::string>& lines,
                                                        ProgressHelper* progress = nullptr, ImportNotes* notes = nullptr);

// The non-blank lines of a text, each trimmed.
std::vector<std::string> lineIter(std::string_view text);

struct AdditionsEntry {
    ItemPtr item;
    std::int64_t amount = 1;
    std::optional<Mutation> mutation;
};
using Additions = std::vector<AdditionsEntry>;
using MutationData = std::map<std::string, Mutation>;  // by reference key (referenceKey)

// The entries of an additions list; lines of another form, or naming no item, are passed over.
Additions parseAdditions(std::string_view text, const MutationData* mutaData = nullptr);

// Each gives the entries when the whole text is a list of its kind, else none.
std::optional<Additions> isValidDroneImport(std::string_view text);
std::optional<Additions> isValidFighterImport(std::string_view text);
std::optional<Additions> isValidImplantImport(std::string_view text);
std::optional<Additions> isValidBoosterImport(std::string_view text);
std::optional<Additions> isValidCargoImport(std::string_view text);

}  // namespace altrix::service::port
