#pragma once
// The rows of the "Miscellanea" column apart from the fit model: a row is read through
// `MiscSource` (group, category, effects, attributes, the loaded charge and the few statistics
// the rows use), and `miscellaneaOf` picks the row's key figure and tooltip by the fixed order
// of item kinds. Needs no window and no game data.

#include "morvast/utils/spoolSupport.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace altrix::gui::columns {

// The cell text and its tooltip (none: the cell has no tooltip).
using MiscCell = std::pair<std::string, std::optional<std::string>>;

// Repairs per second by kind.
struct MiscRepairs {
    double shield = 0.0, armor = 0.0, hull = 0.0, capacitor = 0.0;
};

// What a row of the column is read from. Attributes the item lacks read as 0; statistics a
// row does not have read as 0 (or none).
class MiscSource {
public:
    virtual ~MiscSource() = default;
    // False for an empty slot, a rack separator or anything without a game item.
    virtual bool hasItem() const = 0;
    virtual std::string group() const = 0;
    virtual std::string category() const = 0;
    virtual bool hasEffect(const std::string& effect) const = 0;
    virtual double attr(const std::string& name) const = 0;
    // The loaded charge's group name; none without a charge.
    virtual std::optional<std::string> chargeGroup() const { return std::nullopt; }
    virtual double chargeAttr(const std::string&) const { return 0.0; }

    // Damage of one activation with state ignored: moment (ms) -> total damage.
    virtual std::map<double, double> volleyTotals() const { return {}; }
    // Average time between cycles (ms, reloads counted as the fit counts them); none for a
    // row that does not cycle.
    virtual std::optional<double> averageCycleTime() const { return std::nullopt; }
    // Seconds to reach the spool-up the options ask for.
    virtual double spoolSeconds(const morvast::utils::SpoolOptions&) const { return 0.0; }
    // Remote repairs per second with state ignored (none: the row's own spool choice).
    virtual MiscRepairs remoteReps(const std::optional<morvast::utils::SpoolOptions>&) const { return {}; }
    // Mining yield and drain per second, state ignored.
    virtual double miningYield() const { return 0.0; }
    virtual double miningDrain() const { return 0.0; }
    // Drones in the stack (1 for anything else).
    virtual int stackSize() const { return 1; }
    virtual int numShots() const { return 0; }
    virtual double rawCycleTime() const { return 0.0; }
    virtual double hpBeforeReload() const { return 0.0; }
    // The name of the game item with that type identifier ("" when there is none).
    virtual std::string itemName(double /*typeID*/) const { return std::string(); }
    // Effective over raw hit points of a layer ("shield", "armor") of the fit the view shows,
    // when the statistics show effective hit points; none when they show raw ones.
    virtual std::optional<double> effectiveRatio(const std::string& /*layer*/) const { return std::nullopt; }
};

// The (text, tooltip) of a row. `defaultSpoolAmount` is the engine's default spool-up share.
MiscCell miscellaneaOf(const MiscSource& row, double defaultSpoolAmount);

}  // namespace altrix::gui::columns
