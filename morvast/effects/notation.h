#pragma once
// The parsed form of the effect table (morvast/effects/tables/*.tbl; the notation is documented
// at the head of effects-0000.tbl).
//
// A parsed table is flat: every effect line points into shared pools of operations, value
// instructions and filter instructions, so running a line walks a few contiguous arrays and
// allocates nothing. Attribute names are interned keys; skill and group names live in a name
// pool whose entries carry a game-data identifier once `resolveNames` ran.

#include "morvast/attributeTable.h"
#include "morvast/effects/handler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvast::effects {

// ---------------------------------------------------------------- context words

// The context words as bits, so that handlers test them without string work.
enum ContextWord : std::uint16_t {
    CtxSkill = 1 << 0,
    CtxShip = 1 << 1,
    CtxModule = 1 << 2,
    CtxModuleCharge = 1 << 3,
    CtxDrone = 1 << 4,
    CtxDroneCharge = 1 << 5,
    CtxFighter = 1 << 6,
    CtxImplant = 1 << 7,
    CtxBooster = 1 << 8,
    CtxProjected = 1 << 9,
};
using ContextMask = std::uint16_t;

// The bit of one context word; 0 for a word that is not one.
ContextMask contextWordBit(std::string_view word);
// The bits of a handler's context.
ContextMask contextMask(EffectContext context);

// Whether the game leaves what the carrier gives out of every stacking-penalty chain: the
// bonuses of a ship's hull, of a subsystem (`subsystem`: the module carrying the effect is one),
// of a charge, a skill, an implant or a booster. Modules (rigs and tactical modes among them),
// drones and fighters, local or projected, are penalised where the operation asks for it, and so
// is a run with none of these words (a hull's effects run on their own, as the exporter does).
bool exemptFromStackingPenalty(ContextMask context, bool subsystem);

// ---------------------------------------------------------------- names

// A skill or group name of the table, with its game-data identifier: 0 until resolved,
// kNameAbsent when the resolved game data has no skill or group of that name.
inline constexpr int kNameAbsent = -1;
struct NamedRef {
    std::string_view name;
    int id = 0;
    bool resolved() const { return id != 0; }
    bool absent() const { return id == kNameAbsent; }
};

// ---------------------------------------------------------------- values

// Where a read takes its value.
enum class Source : std::uint8_t {
    Carrier,      // modified value of the carrier (a skill: its item's value)
    Ship,         // modified value of the fit's ship
    Charge,       // modified value of the carrier's loaded charge
    CarrierBase,  // the carrier item's game-data value
    ShipBase,     // the ship item's game-data value
};

// What a read gives when the attribute is absent (or zero, for OrWhenZero).
enum class ReadDefault : std::uint8_t {
    Value,       // the instruction's number when absent (0 unless written)
    None,        // none when absent
    OrWhenZero,  // the instruction's number when absent or 0
};

enum class Cmp : std::uint8_t { Lt, Le, Gt, Ge, Eq, Ne };

// Value and condition instructions, evaluated in postfix order. Conditions are values: 1 or 0;
// a none value is false.
enum class VOp : std::uint8_t {
    Const,         // num
    None,          // none
    Read,          // source, attr, dflt, num
    SkillAttr,     // name (skill), attr, dflt, num: game-data value of the character's skill
    HasRead,       // source, attr: 1 when the read finds a value
    Level,         // carrier skill level
    LevelIfSkill,  // carrier skill level in the skill context, else 1
    CharLevel,     // name: the character's level of a skill
    Squadron,      // fighters in the carrier squadron
    RangeFactor,   // attr (optimal), attr2 (falloff)
    Range,         // projection range, 0 when absent
    Resistance,    // the target's resistance factor
    Context,       // mask: 1 when the context holds any of the words
    HasCharge,     // 1 when a charge is loaded
    ShipNeeds,     // name: 1 when the ship's item requires the skill
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    Compare,  // cmp
    And,
    Or,
    Not,
    Pick,  // cond, a, b -> a or b
};

struct VInstr {
    VOp op = VOp::Const;
    Source source = Source::Carrier;
    ReadDefault dflt = ReadDefault::Value;
    Cmp cmp = Cmp::Eq;
    std::uint32_t name = 0;  // index into the name pool
    AttrKey attr{};
    AttrKey attr2{};
    ContextMask mask = 0;
    double num = 0.0;
};

// A span of instructions in the table's pool; empty when absent.
struct ExprRef {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool empty() const { return begin == end; }
};

// ---------------------------------------------------------------- filters

enum class Part : std::uint8_t { Item, Charge };

enum class FOp : std::uint8_t {
    All,
    NeedsSkill,         // part, name
    NeedsCarrierSkill,  // part
    InGroup,            // part, name
    HasAttr,            // part, attr (or the operation's attribute)
    BaseNonZero,        // part, attr (or the operation's attribute)
    Compare,            // part, attr (or the operation's attribute), cmp, num
    And,
    Or,
    Not,
};

struct FInstr {
    FOp op = FOp::All;
    Part part = Part::Item;
    Cmp cmp = Cmp::Eq;
    bool opAttr = false;  // "@": the attribute the operation changes
    std::uint32_t name = 0;
    AttrKey attr{};
    double num = 0.0;
};

// ---------------------------------------------------------------- operations

enum class OpKind : std::uint8_t {
    Boost,
    Multiply,
    Increase,
    Force,
    PreAssign,
    Set,
    Guard,        // value: the condition
    Reload,       // value: milliseconds
    ForceReload,
    CommandBonus,  // value: buff identifier, value2: the value
    Drain,         // value: cycle ms, value2: amount, value3: clip size, value4: reload ms (optional)
    Ecm,           // value: strength
    Repair,        // repairList; value: amount, value2: cycle seconds
};

// True for the kinds that write an attribute of a store; the rest are guards, reloads and the
// fit's recorders.
constexpr bool changesAnAttribute(OpKind kind) { return kind <= OpKind::Set; }

enum class Target : std::uint8_t {
    None,  // an operation without a store (guards, reload, recorders)
    Ship,
    Carrier,
    CarrierCharge,
    FitExtra,
    Modules,
    Charges,        // charges of the modules; the filter tests the charge
    ModuleCharges,  // charges of the modules; the filter tests the module
    Drones,
    Fighters,
    Implants,
    Boosters,
};

enum class StackMode : std::uint8_t { Never, Always, UnlessContext };
enum class RepairList : std::uint8_t { Armor, ArmorPreSpool, ArmorFullSpool, Shield, Hull };
enum class IncreasePosition : std::uint8_t { Default, Pre, Post };

inline constexpr std::uint32_t kNoName = 0xffffffffu;

struct Operation {
    OpKind kind = OpKind::Boost;
    Target target = Target::None;
    StackMode stack = StackMode::Never;
    IncreasePosition position = IncreasePosition::Default;
    RepairList repairList = RepairList::Armor;
    bool withEffect = true;
    ContextMask stackUnless = 0;       // for StackMode::UnlessContext
    ContextMask skillOnlyIn = 0;       // lvlIn: pass the skill only in these contexts (0: always)
    std::uint32_t skill = kNoName;     // lvl: the skill passed to the store
    std::uint32_t penaltyGroup = 0;    // penalty group key ("default" is 0)
    AttrKey attr{};
    ExprRef value, value2, value3, value4;
    ExprRef filter;  // span of the filter pool; empty: no filter (single targets)
};

// ---------------------------------------------------------------- lines

enum class HandlerKind : std::uint8_t {
    Operations,  // the line's operations
    None,        // no handler of its own
    Function,    // a C++ function attached by identifier
};

struct EffectLine {
    int id = 0;
    std::string name;
    RunTime runTime = RunTime::Normal;
    std::vector<std::string> types;
    bool dealsDamage = false;
    bool grouped = false;
    bool hasCharges = false;
    bool classMethod = false;
    bool setsLowercaseRuntimeLate = false;
    std::optional<std::string> prefix;
    std::optional<std::string> displayName;
    std::optional<std::string> attr;
    HandlerKind handler = HandlerKind::Operations;
    std::optional<int> asID;     // "as <id>": the operations were copied from that line
    std::uint32_t firstOp = 0;   // span of the operation pool
    std::uint32_t opCount = 0;
    std::string file;
    int lineNo = 0;
};

// A parse failure: the file, the line and what was wrong.
struct TableError : std::runtime_error {
    TableError(std::string file, int line, const std::string& what);
    std::string file;
    int line = 0;
};

// A parsed effect table.
class EffectTable {
public:
    std::vector<EffectLine> lines;
    std::vector<Operation> ops;
    std::vector<VInstr> values;
    std::vector<FInstr> filters;
    std::vector<NamedRef> names;  // the views point into `nameText`
    std::vector<std::unique_ptr<std::string>> nameText;

    const EffectLine* find(int effectID) const;
    std::span<const Operation> operations(const EffectLine& line) const {
        return {ops.data() + line.firstOp, line.opCount};
    }

    // Gives every skill and group name its game-data identifier (kNameAbsent when the resolver
    // has none; 0, unresolved, when no resolver is given). Call once per game-data load, before
    // calculating.
    void resolveNames(const std::function<std::optional<int>(std::string_view)>& skillID,
                      const std::function<std::optional<int>(std::string_view)>& groupID);

    // Internal: which names are skills (needs, lvl, ...) and which are groups.
    std::vector<std::uint8_t> nameIsGroup;
    std::vector<std::pair<int, std::size_t>> index;  // (id, line), sorted by id
};

// One table file: its name (for messages) and text.
struct TableSource {
    std::string_view file;
    std::string_view text;
};

// Parses table files into one table; a TableError names the first fault.
EffectTable parseEffectTable(std::span<const TableSource> sources);
// The embedded table files, in file-name order.
std::span<const TableSource> embeddedTableSources();
// The embedded tables, parsed once on first use (a fault there is a TableError).
const EffectTable& builtinEffectTable();
// Resolves the skill and group names of the built-in tables (EffectTable::resolveNames); call
// once per game-data load, while no fit is being calculated.
void resolveBuiltinTableNames(const std::function<std::optional<int>(std::string_view)>& skillID,
                              const std::function<std::optional<int>(std::string_view)>& groupID);

}  // namespace morvast::effects
