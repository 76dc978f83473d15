// The comparison of a table line with the game data's modifier list, and the lines that keep a
// rule of this program against it.
#include "morvast/effects/modifierComparison.h"

#include <algorithm>
#include <set>

namespace morvast::effects {
namespace {

// The operations as both sides can say them: the table multiplies by "1 / x" where the game
// divides by x, and increases by "-x" where it subtracts x.
enum class OpClass : std::uint8_t { Boost, Multiply, Divide, Increase, Decrease, Force, PreAssign, Set };

std::string_view opClassName(OpClass op) {
    switch (op) {
        case OpClass::Boost: return "boost";
        case OpClass::Multiply: return "multiply";
        case OpClass::Divide: return "divide";
        case OpClass::Increase: return "increase";
        case OpClass::Decrease: return "decrease";
        case OpClass::Force: return "force";
        case OpClass::PreAssign: return "preassign";
        case OpClass::Set: return "set";
    }
    return "?";
}

OpClass opClassOf(ModifierOperation op) {
    switch (op) {
        case ModifierOperation::PreAssign: return OpClass::PreAssign;
        case ModifierOperation::PreMul:
        case ModifierOperation::PostMul: return OpClass::Multiply;
        case ModifierOperation::PreDiv:
        case ModifierOperation::PostDiv: return OpClass::Divide;
        case ModifierOperation::ModAdd: return OpClass::Increase;
        case ModifierOperation::ModSub: return OpClass::Decrease;
        case ModifierOperation::PostPercent: return OpClass::Boost;
        case ModifierOperation::PostAssign: return OpClass::Force;
    }
    return OpClass::Set;
}

// Which items a modifier changes: the function, the domain and the filter's group or skill.
// `Items::None` is a target the game data has no modifier for (the fit's extra store, the charges
// of modules picked by the module, a filter of more than names).
enum class Items : std::uint8_t {
    None,
    Ship,              // ItemModifier, ship
    Carrier,           // ItemModifier, the effect's item
    Other,             // ItemModifier, the other half of a module and its charge
    ShipModules,       // the ship's modules: Location*, ship
    ShipCharges,       // the charges of the ship's modules: Location*, ship, or OwnerRequiredSkill
    OwnedItems,        // drones and fighters: OwnerRequiredSkill
    CharacterItems,    // implants and boosters: Location*, character
};

enum class FilterKind : std::uint8_t { All, Group, Skill, CarrierSkill };

struct Fact {
    OpClass op = OpClass::Boost;
    AttrKey modified{};
    std::vector<AttrKey> reads;  // the line: the effect item's attributes its value reads
    Items items = Items::None;
    FilterKind filter = FilterKind::All;
    int id = 0;  // the group or skill
};

bool sameItems(const Fact& line, const Fact& list) {
    if (line.filter == FilterKind::CarrierSkill) {
        // The carrier skill's test is written for whichever skill carries the line: any skill
        // filter of the list is that skill.
        if (list.filter != FilterKind::Skill) return false;
    } else if (line.filter != list.filter || line.id != list.id) {
        return false;
    }
    if (line.items == list.items) return true;
    // The list's location modifiers of the ship reach the charges in its modules as well, and its
    // owner modifiers the charges as well as the drones.
    if (line.items == Items::ShipCharges) return list.items == Items::ShipModules || list.items == Items::OwnedItems;
    return false;
}

bool matches(const Fact& line, const Fact& list) {
    return line.op == list.op && line.modified == list.modified && sameItems(line, list) &&
           std::find(line.reads.begin(), line.reads.end(), list.reads.front()) != line.reads.end();
}

std::string describe(const Fact& f) {
    std::string s(opClassName(f.op));
    s += " ";
    s += attrName(f.modified);
    s += " of ";
    switch (f.items) {
        case Items::None: s += "items no modifier picks"; break;
        case Items::Ship: s += "the ship"; break;
        case Items::Carrier: s += "the item"; break;
        case Items::Other: s += "the other item"; break;
        case Items::ShipModules: s += "the ship's modules"; break;
        case Items::ShipCharges: s += "the ship's charges"; break;
        case Items::OwnedItems: s += "owned items"; break;
        case Items::CharacterItems: s += "implants"; break;
    }
    switch (f.filter) {
        case FilterKind::All: break;
        case FilterKind::Group: s += " of group " + std::to_string(f.id); break;
        case FilterKind::Skill: s += " needing " + std::to_string(f.id); break;
        case FilterKind::CarrierSkill: s += " needing the carrier skill"; break;
    }
    s += " by ";
    if (f.reads.empty()) s += "a value of no attribute";
    for (std::size_t i = 0; i < f.reads.size(); ++i) {
        if (i) s += "|";
        s += attrName(f.reads[i]);
    }
    return s;
}

// The effect item's attributes a value reads, and whether it is "1 / x" or "-x".
struct ValueFacts {
    std::vector<AttrKey> reads;
    bool reciprocal = false;
    bool negated = false;
};

ValueFacts valueFacts(const EffectTable& t, ExprRef e) {
    ValueFacts out;
    for (std::uint32_t i = e.begin; i < e.end; ++i) {
        const VInstr& in = t.values[i];
        if (in.op == VOp::Read && (in.source == Source::Carrier || in.source == Source::Charge ||
                                   in.source == Source::CarrierBase))
            out.reads.push_back(in.attr);
        if (in.op == VOp::Neg) out.negated = true;
        if (in.op == VOp::Div && i >= e.begin + 2 && t.values[i - 2].op == VOp::Const && t.values[i - 2].num == 1.0)
            out.reciprocal = true;
    }
    return out;
}

OpClass opClassOf(const Operation& op, const ValueFacts& value) {
    switch (op.kind) {
        case OpKind::Boost: return OpClass::Boost;
        case OpKind::Multiply: return value.reciprocal ? OpClass::Divide : OpClass::Multiply;
        case OpKind::Increase: return value.negated ? OpClass::Decrease : OpClass::Increase;
        case OpKind::Force: return OpClass::Force;
        case OpKind::PreAssign: return OpClass::PreAssign;
        default: return OpClass::Set;
    }
}

// The filter's tests when it is "all" or name tests joined by "or" on one part; none otherwise.
struct NameFilter {
    Part part = Part::Item;
    std::vector<std::pair<FilterKind, int>> tests;  // empty: all
};

std::optional<NameFilter> nameFilterOf(const EffectTable& t, ExprRef filter) {
    NameFilter out;
    bool first = true;
    for (std::uint32_t i = filter.begin; i < filter.end; ++i) {
        const FInstr& in = t.filters[i];
        const bool expectTest = i == filter.begin || (i - filter.begin) % 2 == 1;
        if (!expectTest) {
            if (in.op != FOp::Or) return std::nullopt;
            continue;
        }
        if (in.op == FOp::All && filter.end - filter.begin == 1) return out;
        if (in.op != FOp::NeedsSkill && in.op != FOp::InGroup && in.op != FOp::NeedsCarrierSkill) return std::nullopt;
        if (!first && in.part != out.part) return std::nullopt;
        first = false;
        out.part = in.part;
        if (in.op == FOp::NeedsCarrierSkill) out.tests.emplace_back(FilterKind::CarrierSkill, 0);
        else out.tests.emplace_back(in.op == FOp::InGroup ? FilterKind::Group : FilterKind::Skill, t.names[in.name].id);
    }
    if ((filter.end - filter.begin) % 2 == 0 && filter.end != filter.begin) return std::nullopt;
    return out;
}

// The items a list operation changes, by the part its filter tests.
Items listItems(Target target, Part part) {
    switch (target) {
        case Target::Modules: return part == Part::Item ? Items::ShipModules : Items::None;
        case Target::Charges:
        case Target::ModuleCharges: return part == Part::Charge ? Items::ShipCharges : Items::None;
        case Target::Drones:
        case Target::Fighters: return Items::OwnedItems;
        case Target::Implants:
        case Target::Boosters: return Items::CharacterItems;
        default: return Items::None;
    }
}

std::vector<Fact> lineFacts(const EffectTable& t, const EffectLine& line, EffectCarriers carriedBy) {
    std::vector<Fact> out;
    for (const Operation& op : t.operations(line)) {
        if (!changesAnAttribute(op.kind)) continue;  // guards, and the recorders (see tableHoldsBecause)
        const ValueFacts value = valueFacts(t, op.value);
        Fact f;
        f.op = opClassOf(op, value);
        f.modified = op.attr;
        f.reads = value.reads;
        switch (op.target) {
            case Target::Ship: f.items = Items::Ship; break;
            case Target::Carrier: f.items = carriedBy.charge ? Items::Other : Items::Carrier; break;
            case Target::CarrierCharge: f.items = carriedBy.charge ? Items::Carrier : Items::Other; break;
            case Target::FitExtra:
            case Target::None: f.items = Items::None; break;
            default: {
                auto filter = nameFilterOf(t, op.filter);
                if (!filter) {
                    f.items = Items::None;
                    break;
                }
                // A filter of the charges on their modules (the part tested is the module's
                // item) picks what no modifier picks.
                const bool onCharges = op.target == Target::Charges || op.target == Target::ModuleCharges;
                const Part part = onCharges && filter->tests.empty() ? Part::Charge : filter->part;
                f.items = listItems(op.target, part);
                if (filter->tests.empty()) {
                    out.push_back(f);
                    continue;
                }
                for (const auto& [kind, id] : filter->tests) {
                    Fact one = f;
                    one.filter = kind;
                    one.id = id;
                    out.push_back(one);
                }
                continue;
            }
        }
        out.push_back(f);
    }
    return out;
}

std::vector<Fact> listFacts(const std::vector<GameModifier>& modifiers, EffectCarriers carriedBy) {
    std::vector<Fact> out;
    for (const GameModifier& m : modifiers) {
        Fact f;
        f.op = opClassOf(m.operation);
        f.modified = m.modified;
        f.reads = {m.modifying};
        switch (m.func) {
            case ModifierFunc::Item:
                switch (m.domain) {
                    case ModifierDomain::Ship: f.items = Items::Ship; break;
                    case ModifierDomain::Item: f.items = carriedBy.ship ? Items::Ship : Items::Carrier; break;
                    case ModifierDomain::Other: f.items = Items::Other; break;
                    default: f.items = Items::None; break;
                }
                break;
            case ModifierFunc::OwnerRequiredSkill: f.items = Items::OwnedItems; break;
            default:
                f.items = m.domain == ModifierDomain::Ship   ? Items::ShipModules
                          : m.domain == ModifierDomain::Char ? Items::CharacterItems
                                                             : Items::None;
                break;
        }
        if (m.func == ModifierFunc::LocationGroup) {
            f.filter = FilterKind::Group;
            f.id = m.group.id;
        } else if (m.func == ModifierFunc::LocationRequiredSkill || m.func == ModifierFunc::OwnerRequiredSkill) {
            f.filter = FilterKind::Skill;
            f.id = m.skill.id;
        }
        out.push_back(f);
    }
    return out;
}

void addMissing(std::set<std::string>& out, AttrKey key, const AttributePresence& hasAttribute) {
    if (!hasAttribute(key)) out.insert(std::string(attrName(key)));
}

// The game-data attributes a line reads or writes: what its operations change (the fit's extra
// store is the program's own) and what its values and filters read.
std::set<std::string> missingAttributes(const EffectTable& t, const EffectLine& line,
                                        const AttributePresence& hasAttribute) {
    std::set<std::string> out;
    for (const Operation& op : t.operations(line)) {
        const bool stores = op.kind == OpKind::Boost || op.kind == OpKind::Multiply || op.kind == OpKind::Increase ||
                            op.kind == OpKind::Force || op.kind == OpKind::PreAssign || op.kind == OpKind::Set;
        if (stores && op.target != Target::FitExtra && op.target != Target::None) addMissing(out, op.attr, hasAttribute);
        for (ExprRef e : {op.value, op.value2, op.value3, op.value4})
            for (std::uint32_t i = e.begin; i < e.end; ++i) {
                const VInstr& in = t.values[i];
                if (in.op == VOp::Read || in.op == VOp::SkillAttr || in.op == VOp::HasRead) addMissing(out, in.attr, hasAttribute);
                if (in.op == VOp::RangeFactor) {
                    addMissing(out, in.attr, hasAttribute);
                    addMissing(out, in.attr2, hasAttribute);
                }
            }
        for (std::uint32_t i = op.filter.begin; i < op.filter.end; ++i) {
            const FInstr& in = t.filters[i];
            if (!in.opAttr && (in.op == FOp::HasAttr || in.op == FOp::BaseNonZero || in.op == FOp::Compare))
                addMissing(out, in.attr, hasAttribute);
        }
    }
    return out;
}

}  // namespace

std::string LineDisagreement::text() const {
    std::string s;
    auto list = [&](const char* what, const std::vector<std::string>& items) {
        if (items.empty()) return;
        if (!s.empty()) s += "; ";
        s += what;
        for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : " ") + items[i];
    };
    list("reads or writes attributes the game data lacks:", missingAttributes);
    list("the line only:", lineOnly);
    list("the list only:", listOnly);
    return s;
}

LineDisagreement compareWithModifierList(const EffectTable& table, const EffectLine& line,
                                         const std::vector<GameModifier>& modifiers,
                                         const AttributePresence& hasAttribute, EffectCarriers carriedBy) {
    LineDisagreement out;
    for (const std::string& name : missingAttributes(table, line, hasAttribute)) out.missingAttributes.push_back(name);
    if (line.handler != HandlerKind::Operations) return out;
    const std::vector<Fact> mine = lineFacts(table, line, carriedBy);
    const std::vector<Fact> theirs = listFacts(modifiers, carriedBy);
    std::set<std::string> lineOnly, listOnly;
    for (const Fact& f : mine)
        if (std::none_of(theirs.begin(), theirs.end(), [&](const Fact& g) { return matches(f, g); }))
            lineOnly.insert(describe(f));
    for (const Fact& g : theirs)
        if (std::none_of(mine.begin(), mine.end(), [&](const Fact& f) { return matches(f, g); }))
            listOnly.insert(describe(g));
    out.lineOnly.assign(lineOnly.begin(), lineOnly.end());
    out.listOnly.assign(listOnly.begin(), listOnly.end());
    return out;
}

// ---------------------------------------------------------------- the program's own rules

// The lines that keep a rule of this program which no modifier list carries. Each differs from
// the game data's list on purpose; the table holds for them.
const std::vector<std::pair<int, const char*>>& programRuleLines() {
    // Command bursts: the program keeps a burst's buff values and their multipliers on the
    // loaded charge, where the game data keeps them on the module.
    static constexpr const char* kBurstCharges =
        "command bursts: the program keeps a burst's buff values on its loaded charge, where the game data "
        "keeps them on the module";
    // Cloaking: the program marks the fit cloaked in its own store, which the conditions of other
    // lines read; no list carries that mark.
    static constexpr const char* kCloaked =
        "cloaking: the program marks the fit cloaked in its own store, which other lines read; no list carries "
        "that mark";
    static constexpr const char* kCloakedSpeed =
        "a hull's bonus to its cloaked speed: the cloak's own effect runs in the early pass and reads its speed "
        "factor before the hull's bonus would change it, so the line gives the bonus to the cloaked ship";
    static const std::vector<std::pair<int, const char*>> rules = {
        {1643, kBurstCharges},  // armoredCommandMindlink
        {1644, kBurstCharges},  // skirmishCommandMindlink
        {1645, kBurstCharges},  // shieldCommandMindlink
        {1646, kBurstCharges},  // informationCommandMindlink
        {1848, kBurstCharges},  // miningForemanMindlink
        {6737, kBurstCharges},  // chargeBonusWarfareCharge
        {6776, kBurstCharges},  // armoredCommandStrengthBonus
        {6777, kBurstCharges},  // shieldCommandStrengthBonus
        {6778, kBurstCharges},  // informationCommandStrengthBonus
        {6779, kBurstCharges},  // skirmishCommandStrengthBonus
        {315, "the number of drones the fit may launch is the fit's own figure, which the line raises by the "
              "Drones level; the list multiplies the skill's bonus by its level for another effect to raise the "
              "character's attribute, which the program does not keep"},
        {1615, "the line reads Advanced Spaceship Command's bonus and level itself; the list multiplies the ship's "
               "agility by its advancedAgility, which that skill's own effect raises"},
        {8129, kCloakedSpeed},  // shipBonusCloakVelocityBonusGF
        {8133, kCloakedSpeed},  // shipBonusCloakVelocityMF
        {607, kCloaked},   // cloaking
        {980, kCloaked},   // cloakingWarpSafe
        {5945, kCloaked},  // cloakingPrototype
        {6163, "the speed limit is set as the starting value of the ship's figure, so that the program's cap "
               "applies after every change to the speed; the list forces it"},
        {6581, "the triage module also forces the ship's disallowAssistance and disallowOffensiveModifiers, which "
               "the program's projections read; the list leaves them to the game's server"},
        {11714, "the disruption lance blocks the activation of the fit's cloaking modules, where the list sets the "
                "ship's disallowCloaking, which the program does not read"},
    };
    return rules;
}

// The rules that keep a line against its list, in the order they are looked at: a line listed
// above, then the lines the fall-back cannot stand for (a handler in code, a list it cannot run
// whole).
std::optional<std::string> tableHoldsBecause(const EffectLine& line, bool listRunsWhole) {
    for (const auto& [id, reason] : programRuleLines())
        if (id == line.id) return std::string(reason);
    if (line.handler == HandlerKind::Function)
        return std::string("a handler written in code, which the table does not describe");
    if (!listRunsWhole)
        return std::string("the list acts on a target or stops effects, which needs the range, resistance and "
                           "assistance checks the table makes and the fall-back does not");
    return std::nullopt;
}

}  // namespace morvast::effects
