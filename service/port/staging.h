#pragma once
// The staged fitting every fit reader shares: subsystems are fitted at once, the fit is then
// calculated and its empty slots filled, and only then are the other modules fitted, in the
// order they were read, each where it still fits.

#include "service/port/importNotes.h"
#include "service/port/itemLookup.h"
#include "service/port/mutation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace morvast {
class Fit;
class Module;
class Drone;
class Fighter;
}  // namespace morvast

namespace altrix::service::port {

// Where a reader that can make many fits hands each one as soon as it is made (null for one that
// could not be), with its position among the fits of the text (from 1) and their number: an
// import saves and lets go of each fit in turn rather than hold them all.
using FitSink = std::function<void(std::shared_ptr<morvast::Fit> fit, std::size_t position, std::size_t count)>;

// No hull has this many slots of one kind: a line asking for more modules of one item than
// this makes no more than this many attempts.
inline constexpr std::int64_t kMaxModulesPerLine = 64;
// Nor has any hull this many slots in all: modules read beyond these are not made at all.
inline constexpr std::size_t kMaxStagedModules = 256;

// The name a fit of the hull read from a text is given: the name as written without its control
// characters (noted) and its surrounding blanks, cut (noted) as morvast::fitNameWithinLimit cuts
// it when longer than a fit's name may be; a name that is empty then becomes the new-fit name,
// "New " and the hull's name (noted).
std::string readFitName(std::string_view name, const morvast::gamedata::Item& hull, ImportNotes* notes);
// The note of a fit name of `length` characters, longer than a fit's name may be, cut to `cut`.
std::string cutFitNameNote(std::size_t length, std::string_view cut);

// A run of digits as a count (the largest 64-bit number for more); none when it is no such run.
std::optional<std::int64_t> readStackCount(std::string_view digits);
// The one rule of the readers for a large count (of drones, fighters, cargo): above kMaxCount it
// is held at kMaxCount, noted under `label` ("more than 1000000000 of Hammerhead II; 1000000000
// kept").
std::int64_t heldCount(std::int64_t count, std::string_view label, std::string_view typeName, ImportNotes* notes);

// A mutated module or drone of `baseItem` with the mutation's values (each kept within its
// mutator's range); null when the mutaplasmid does not apply to the item or its result cannot
// take the mutation.
template <class Host>
std::shared_ptr<Host> makeMutated(const ItemPtr& baseItem, const Mutation& mutation);
extern template std::shared_ptr<morvast::Module> makeMutated<morvast::Module>(const ItemPtr&, const Mutation&);
extern template std::shared_ptr<morvast::Drone> makeMutated<morvast::Drone>(const ItemPtr&, const Mutation&);

// A fighter squadron of `count` fighters, held at the squadron's largest size (a full one
// then). std::invalid_argument for an item that is no fighter.
std::shared_ptr<morvast::Fighter> makeFighter(const ItemPtr& item, std::int64_t count);

// Whether a fit read so far must be calculated before its other modules, drones and fighters
// are placed: only its subsystems change what the hull has of slots, hardpoints and bays, so a
// hull without them is placed by its own figures. (The import calculates each fit it keeps
// once, for its state check: a calculation here besides is paid for every fit of a large file.)
bool needsCalculation(const morvast::Fit& fit);

// Adds `amount` of the item to the fit's cargo: to its stack of that item when it has one (held
// at the largest count, noted under `label`), else as a new stack.
void addToCargo(morvast::Fit& fit, const ItemPtr& item, std::int64_t amount, std::string_view label, ImportNotes* notes);

class StagedFit {
public:
    // A new fit on the hull item (a ship, else a structure). std::invalid_argument for an item
    // that is neither.
    StagedFit(const ItemPtr& hullItem, std::string name, ImportNotes* notes = nullptr);

    morvast::Fit& fit() { return *fit_; }

    // A module of the item (mutated when a mutation is given and applies): a subsystem is
    // fitted at once when it fits, any other module is held back with the state a new module
    // takes. False when the item is no module. Beyond kMaxStagedModules modules are passed over
    // (noted). `label` names the entry in the notes (a module that does not fit is noted).
    bool addModule(const ItemPtr& item, const ItemPtr& charge = nullptr, const Mutation* mutation = nullptr,
                   std::string_view label = {});
    // A drone stack or fighter squadron, held back until the fit is calculated: it then goes
    // into its bay when the hull takes it there, else into the cargo (noted, see bays.h).
    void addDrone(std::shared_ptr<morvast::Drone> drone, std::string_view label);
    void addFighter(std::shared_ptr<morvast::Fighter> fighter, std::string_view label);

    // Recalculates the fit (when it has subsystems, see needsCalculation), fills its empty slots,
    // then fits the held-back modules in order, each only where it fits, and places the drones
    // and fighters. The fit, unsaved.
    std::shared_ptr<morvast::Fit> finish();

private:
    std::shared_ptr<morvast::Fit> fit_;
    ImportNotes* notes_ = nullptr;
    std::vector<std::shared_ptr<morvast::Module>> heldBack_;
    std::vector<std::string> heldBackLabels_;
    struct HeldStack {
        std::shared_ptr<morvast::Drone> drone;
        std::shared_ptr<morvast::Fighter> fighter;
        std::string label;
    };
    std::vector<HeldStack> stacks_;
    bool capNoted_ = false;
    std::size_t fitted_ = 0;  // subsystems tried at once
};

}  // namespace altrix::service::port
