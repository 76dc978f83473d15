// The interpreter of the game data's modifier lists, for the effects that fall back to them.
//
// Rules, in the table's terms:
// - ItemModifier changes one store: the ship's (domain ship or structure), the carrier's own
//   (domain item; for a charge's effect, the charge's) or the other half of a module and its
//   charge (domain other).
// - LocationModifier, LocationGroupModifier and LocationRequiredSkillModifier change the fit's
//   modules and the charges loaded in them (location ship) or applied implants and boosters
//   (location character): all of them, those of the group, those that require the skill. A
//   charge is picked by its own group and skills.
// - OwnerRequiredSkillModifier changes what the character owns that requires the skill: the
//   fit's drones, fighters and the charges loaded in its modules.
// - The value is the modifying attribute of the effect's own item: the carrier's, or the charge's
//   for a charge's effect. Pre- and post-multiplications and divisions multiply, the percentage
//   boosts, additions and subtractions increase, the assignments pre-assign and force.
// - Multiplications and boosts are stacking-penalised (in the default group) when a module, drone
//   or fighter makes them; hulls, subsystems, charges, skills, implants and boosters are exempt,
//   as in the table (exemptFromStackingPenalty).
// - A skill's level is the character's, not an attribute: the modifiers of a skill's own item
//   (its level and the multiplications of its bonuses by the level) do not run; a value that the
//   skills' own effects multiply by the level is multiplied by the carrier skill's level instead,
//   and a value of the level itself is the level.
// - The multiplications by a skill's level of a hull's or a subsystem's bonus do not run either:
//   the table scales those bonuses in the lines that read them, and a hull's or a subsystem's
//   modifier here passes the skill whose effect scales it in the game data (GameModifier).
// - Modifiers of the target (domain target) do nothing: what a module does to its target needs
//   the range, resistance and assistance checks that the list does not carry, and the table's
//   handlers of those modules already read their charges (the focused warp scripts, say). In a
//   projection only system effects (categories 6 and 7) run, on the fit they are projected onto
//   as on their own.
#include "morvast/effects/modifierFallback.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/fitHandlerEnv.h"
#include "morvast/effects/modifierComparison.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/effectCarrier.h"
#include "utils/jsonRead.h"
#include "utils/text.h"

#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace morvast::effects {
namespace {

using Json = nlohmann::json;

// The attribute that holds a skill's level, which the skills' hull-bonus effects multiply by.
constexpr int kSkillLevelAttributeID = 280;

std::optional<ModifierFunc> funcOf(std::string_view name) {
    if (name == "ItemModifier") return ModifierFunc::Item;
    if (name == "LocationModifier") return ModifierFunc::Location;
    if (name == "LocationGroupModifier") return ModifierFunc::LocationGroup;
    if (name == "LocationRequiredSkillModifier") return ModifierFunc::LocationRequiredSkill;
    if (name == "OwnerRequiredSkillModifier") return ModifierFunc::OwnerRequiredSkill;
    return std::nullopt;
}

std::optional<ModifierDomain> domainOf(std::string_view name) {
    if (name == "shipID" || name == "structureID") return ModifierDomain::Ship;
    if (name == "itemID") return ModifierDomain::Item;
    if (name == "charID") return ModifierDomain::Char;
    if (name == "otherID") return ModifierDomain::Other;
    if (name == "targetID") return ModifierDomain::Target;
    return std::nullopt;
}

std::optional<int> intField(const Json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number()) return std::nullopt;
    return it->get<int>();
}

std::string textField(const Json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json parsed(std::string_view json) {
    Json list = altrix::readJson<Json>(json, false);
    return list.is_array() ? list : Json::array();
}

bool multiplicative(ModifierOperation op) {
    switch (op) {
        case ModifierOperation::PreMul:
        case ModifierOperation::PreDiv:
        case ModifierOperation::PostMul:
        case ModifierOperation::PostDiv:
        case ModifierOperation::PostPercent: return true;
        default: return false;
    }
}

}  // namespace

bool modifierPenalised(const GameModifier& m, ContextMask context, bool subsystem) {
    return multiplicative(m.operation) && (context & (CtxModule | CtxDrone | CtxFighter)) != 0 &&
           !exemptFromStackingPenalty(context, subsystem);
}

namespace {

// The store operation of a modifier with the value read; none when it changes nothing.
std::optional<StoreOp> storeOpOf(const GameModifier& m, double value, bool penalised, bool hull) {
    StoreOp op;
    op.attr = m.modified;
    op.value = value;
    switch (m.operation) {
        case ModifierOperation::PreAssign: op.kind = OpKind::PreAssign; break;
        case ModifierOperation::PreMul:
        case ModifierOperation::PostMul: op.kind = OpKind::Multiply; break;
        case ModifierOperation::PreDiv:
        case ModifierOperation::PostDiv:
            if (value == 0.0) return std::nullopt;
            op.kind = OpKind::Multiply;
            op.value = 1.0 / value;
            break;
        case ModifierOperation::ModAdd: op.kind = OpKind::Increase; break;
        case ModifierOperation::ModSub:
            op.kind = OpKind::Increase;
            op.value = -value;
            break;
        case ModifierOperation::PostPercent: op.kind = OpKind::Boost; break;
        case ModifierOperation::PostAssign: op.kind = OpKind::Force; break;
    }
    op.stackingPenalties = penalised;
    // A hull bonus per level of the hull's skill (percentages and amounts; the game data has no
    // scaled multiplication).
    if (hull && m.levelSkill.id != 0 && (op.kind == OpKind::Boost || op.kind == OpKind::Increase))
        op.skill = &m.levelSkill;
    return op;
}

// Applies one operation to the members it is given.
class ApplyTo final : public MemberVisitor {
public:
    ApplyTo(Part part, const StoreOp& op) : part_(part), op_(op) {}
    void visit(ListMember& member) override {
        if (member.present(part_)) member.apply(part_, op_);
    }

private:
    Part part_;
    const StoreOp& op_;
};

// Applies one operation to the part of a fit list's members that the modifier picks: all of
// them, those of its group, those that require its skill (looked up by identifier).
void applyToPicked(HandlerEnv& env, ListKind list, Part part, const GameModifier& m, const StoreOp& op) {
    ApplyTo apply(part, op);
    switch (m.func) {
        case ModifierFunc::LocationGroup: {
            const NameTest test{true, &m.group, false};
            env.forEachNamed(list, part, std::span(&test, 1), apply);
            return;
        }
        case ModifierFunc::LocationRequiredSkill:
        case ModifierFunc::OwnerRequiredSkill: {
            const NameTest test{false, &m.skill, true};  // a test of the skill's identifier
            env.forEachNamed(list, part, std::span(&test, 1), apply);
            return;
        }
        default: env.forEach(list, apply); return;
    }
}

}  // namespace

namespace {
// Whether a skill carrying the modifier runs it (the rules above).
bool runsForASkill(const GameModifier& m) {
    if (m.domain == ModifierDomain::Target) return false;
    if (m.func == ModifierFunc::Item && (m.domain == ModifierDomain::Item || m.domain == ModifierDomain::Char))
        return false;
    return !(m.modifyingID == kSkillLevelAttributeID && multiplicative(m.operation));
}
}  // namespace

void runModifierList(const std::vector<GameModifier>& modifiers, bool systemEffect, HandlerEnv& env,
                     bool subsystem) {
    const ContextMask ctx = env.context();
    const bool skill = (ctx & CtxSkill) != 0;
    const bool projected = (ctx & CtxProjected) != 0;
    const bool chargeSide = (ctx & (CtxModuleCharge | CtxDroneCharge)) != 0;
    const bool hull = (ctx & CtxShip) != 0 || (subsystem && (ctx & CtxModule));
    const Source source = chargeSide ? Source::Charge : Source::Carrier;

    if (projected && !systemEffect) return;
    for (const GameModifier& m : modifiers) {
        if (m.domain == ModifierDomain::Target) continue;
        std::optional<double> value;
        if (skill) {
            if (!runsForASkill(m)) continue;
            value = m.modifyingID == kSkillLevelAttributeID ? std::optional<double>(env.carrierLevel())
                                                             : env.read(source, m.modifying);
            if (value && m.perCarrierLevel) *value *= env.carrierLevel();
        } else {
            value = env.read(source, m.modifying);
        }
        if (!value) continue;
        auto op = storeOpOf(m, *value, modifierPenalised(m, ctx, subsystem), hull);
        if (!op) continue;

        if (m.func == ModifierFunc::Item) {
            switch (m.domain) {
                case ModifierDomain::Ship: env.apply(Store::Ship, *op); break;
                case ModifierDomain::Item: env.apply(chargeSide ? Store::CarrierCharge : Store::Carrier, *op); break;
                case ModifierDomain::Other: env.apply(chargeSide ? Store::Carrier : Store::CarrierCharge, *op); break;
                case ModifierDomain::Char: break;  // the character keeps no attribute store
                case ModifierDomain::Target: break;
            }
            continue;
        }
        if (m.func == ModifierFunc::OwnerRequiredSkill) {
            applyToPicked(env, ListKind::Drones, Part::Item, m, *op);
            applyToPicked(env, ListKind::Fighters, Part::Item, m, *op);
            applyToPicked(env, ListKind::Modules, Part::Charge, m, *op);
            continue;
        }
        if (m.domain == ModifierDomain::Ship) {
            // The ship's location holds its modules and the charges loaded in them.
            applyToPicked(env, ListKind::Modules, Part::Item, m, *op);
            applyToPicked(env, ListKind::Modules, Part::Charge, m, *op);
        } else if (m.domain == ModifierDomain::Char) {
            applyToPicked(env, ListKind::Implants, Part::Item, m, *op);
            applyToPicked(env, ListKind::Boosters, Part::Item, m, *op);
        }
    }
}

namespace {

// What binding reads of the game data beyond an effect's own record, read once per load of the
// game data with one query for each part (binding looks it up for hundreds of effects at the first
// calculation, where a query each cost the first fit of a process several hundred milliseconds).
struct BindingFacts {
    // The categories of the items that carry each effect: skills, charges, ships.
    std::unordered_map<int, EffectCarriers> carriers;
    // By attribute: the first skill (by type) whose own effect multiplies the attribute of the ship,
    // or of a group of the ship's items (the subsystems), by the skill's level, before or after the
    // other multiplications.
    std::unordered_map<int, int> hullBonusSkills;
    // The attributes of a skill that a skill's own effect multiplies by its level.
    std::unordered_set<int> levelScaled;
};

std::shared_ptr<const BindingFacts> readBindingFacts() {
    auto facts = std::make_shared<BindingFacts>();
    SQLite::Database& db = db::get_gamedata_session().db();
    {
        // From the groups down (CROSS JOIN keeps that order): the indexes of the types' groups and
        // of the type effects' types read the few thousand rows of these categories only.
        SQLite::Statement q(db,
                            "SELECT DISTINCT dgmtypeeffects.effectID, invgroups.categoryID FROM invgroups"
                            " CROSS JOIN invtypes ON invtypes.groupID = invgroups.groupID"
                            " CROSS JOIN dgmtypeeffects ON dgmtypeeffects.typeID = invtypes.typeID"
                            " WHERE invgroups.categoryID IN (6, 8, 16)");
        while (q.executeStep()) {
            EffectCarriers& carriers = facts->carriers[q.getColumn(0).getInt()];
            switch (q.getColumn(1).getInt()) {
                case 16: carriers.skill = true; break;
                case 8: carriers.charge = true; break;
                case 6: carriers.ship = true; break;
                default: break;
            }
        }
    }
    // The skills' effects that read the level attribute, in the order of the skills' types.
    SQLite::Statement q(db,
                        "SELECT dgmtypeeffects.typeID, dgmeffects.modifierInfo FROM invgroups"
                        " CROSS JOIN invtypes ON invtypes.groupID = invgroups.groupID"
                        " CROSS JOIN dgmtypeeffects ON dgmtypeeffects.typeID = invtypes.typeID"
                        " CROSS JOIN dgmeffects ON dgmeffects.effectID = dgmtypeeffects.effectID"
                        " WHERE invgroups.categoryID = 16 AND dgmeffects.modifierInfo LIKE ?"
                        " ORDER BY dgmtypeeffects.typeID");
    q.bind(1, "%" + std::to_string(kSkillLevelAttributeID) + "%");
    while (q.executeStep()) {
        const int skill = q.getColumn(0).getInt();
        for (const Json& entry : parsed(q.getColumn(1).getString())) {
            const std::optional<int> operation = intField(entry, "operation");
            const std::optional<int> modified = intField(entry, "modifiedAttributeID");
            if (!modified || intField(entry, "modifyingAttributeID") != kSkillLevelAttributeID ||
                (operation != static_cast<int>(ModifierOperation::PostMul) &&
                 operation != static_cast<int>(ModifierOperation::PreMul)))
                continue;
            const std::string func = textField(entry, "func");
            const std::optional<ModifierDomain> domain = domainOf(textField(entry, "domain"));
            if (domain == ModifierDomain::Ship && (func == "ItemModifier" || func == "LocationGroupModifier"))
                facts->hullBonusSkills.try_emplace(*modified, skill);
            else if (domain == ModifierDomain::Item && func == "ItemModifier")
                facts->levelScaled.insert(*modified);
        }
    }
    return facts;
}

// The facts of the game data in use, read on first need after each load.
std::shared_ptr<const BindingFacts> bindingFacts() {
    static std::mutex mutex;
    static std::shared_ptr<const BindingFacts> facts;
    static std::uint64_t readAt = 0;
    const std::uint64_t load = db::gameDataLoadCount();
    std::lock_guard lock(mutex);
    if (!facts || readAt != load) {
        facts = readBindingFacts();
        readAt = load;
    }
    return facts;
}

// The skill whose own effect multiplies the attribute of the ship, or of a group of the ship's
// items (the subsystems), by its level, if any.
std::optional<int> hullBonusSkill(int attributeID) {
    const auto facts = bindingFacts();
    auto it = facts->hullBonusSkills.find(attributeID);
    return it == facts->hullBonusSkills.end() ? std::nullopt : std::optional<int>(it->second);
}

// Whether a skill's own effect multiplies the attribute of the skill by its level.
bool scaledBySkillLevel(int attributeID) { return bindingFacts()->levelScaled.contains(attributeID); }

}  // namespace

std::vector<GameModifier> parseModifierList(std::string_view json, const AttributeNameLookup& attributeName,
                                            bool* runsWhole) {
    std::vector<GameModifier> out;
    const Json list = parsed(json);
    std::size_t running = 0;  // the entries read that act on what the fall-back changes
    for (const Json& entry : list) {
        if (!entry.is_object()) continue;
        auto func = funcOf(textField(entry, "func"));
        auto domain = domainOf(textField(entry, "domain"));
        auto operation = intField(entry, "operation");
        auto modified = intField(entry, "modifiedAttributeID");
        auto modifying = intField(entry, "modifyingAttributeID");
        if (!func || !domain || !operation || !modified || !modifying) continue;
        if (*operation < static_cast<int>(ModifierOperation::PreAssign) ||
            *operation > static_cast<int>(ModifierOperation::PostAssign))
            continue;
        auto modifiedName = attributeName(*modified);
        auto modifyingName = attributeName(*modifying);
        if (!modifiedName || !modifyingName) continue;
        GameModifier m;
        m.func = *func;
        m.domain = *domain;
        m.operation = static_cast<ModifierOperation>(*operation);
        m.modified = attrKey(*modifiedName);
        m.modifying = attrKey(*modifyingName);
        m.modifyingID = *modifying;
        if (*func == ModifierFunc::LocationRequiredSkill || *func == ModifierFunc::OwnerRequiredSkill) {
            auto skill = intField(entry, "skillTypeID");
            if (!skill) continue;
            m.skill.id = *skill;
        }
        if (*func == ModifierFunc::LocationGroup) {
            auto group = intField(entry, "groupID");
            if (!group) continue;
            m.group.id = *group;
        }
        if (m.domain != ModifierDomain::Target && !(m.func == ModifierFunc::Item && m.domain == ModifierDomain::Char))
            ++running;
        out.push_back(m);
    }
    if (runsWhole) *runsWhole = running == list.size();
    return out;
}

bool fallsBackToModifierList(const EffectHandlerDef* definition, std::string_view effectName, bool hasModifierList) {
    if (!definition) return hasModifierList;
    if (definition->name.empty()) return false;
    return altrix::trimmed(definition->name) != altrix::trimmed(effectName);
}

void applyEffectCategory(EffectHandlerDef& def, std::optional<int> effectCategory) {
    def.runTime.reset();
    switch (effectCategory.value_or(0)) {
        case 1:
        case 2:  // a target effect: its modifiers of the target do not run (see above)
        case 3: def.type = {"active"}; break;
        case 5: def.type = {"overheat"}; break;
        case 6:
        case 7:
            def.type = {"projected", "passive"};
            def.runTime = RunTime::Early;
            break;
        default: def.type = {"passive"}; break;  // passive (0) and online (4)
    }
}

namespace {
// A fall-back definition's modifiers; the hull-bonus skills are looked up when a hull first runs
// them, the scaling by level when a skill does (most fall-back effects are neither a hull's nor a
// skill's, and the look-ups read the game data).
struct ModifierProgram {
    std::vector<GameModifier> modifiers;
    HullBonusSkillLookup hullBonusSkill;
    SkillLevelScaledLookup levelScaled;
    std::once_flag hullSkillsLooked;
    std::once_flag levelScalingLooked;
};
}  // namespace

EffectHandlerDef modifierListDefinition(int effectID, std::string name, std::optional<int> effectCategory,
                                        std::vector<GameModifier> modifiers, HullBonusSkillLookup hullBonusSkill,
                                        SkillLevelScaledLookup levelScaled) {
    EffectHandlerDef def;
    def.effectID = effectID;
    def.name = std::move(name);
    applyEffectCategory(def, effectCategory);
    const bool systemEffect = effectCategory == 6 || effectCategory == 7;
    // Most effects of skills in the game data are the level's own machinery, which a skill does
    // not run here: those are passed over before they are called.
    def.runsForSkills = std::any_of(modifiers.begin(), modifiers.end(), runsForASkill);
    def.actsThroughItsEnvironment = true;
    auto program = std::make_shared<ModifierProgram>();
    program->modifiers = std::move(modifiers);
    program->hullBonusSkill = std::move(hullBonusSkill);
    program->levelScaled = std::move(levelScaled);
    def.handler = [program, systemEffect](Fit& fit, EffectCarrier& carrier, EffectContext context,
                                          std::optional<double> range, const EffectOptions& options) {
        FitHandlerEnv env(fit, carrier, context, range, options);
        const bool subsystem = (env.context() & CtxModule) && carrier.gameItem() && carrier.gameItem()->isSubsystem();
        if ((subsystem || (env.context() & CtxShip)) && program->hullBonusSkill) {
            std::call_once(program->hullSkillsLooked, [&] {
                std::map<int, std::optional<int>> skills;
                for (GameModifier& m : program->modifiers) {
                    auto [it, added] = skills.try_emplace(m.modifyingID);
                    if (added) it->second = program->hullBonusSkill(m.modifyingID);
                    if (it->second) m.levelSkill.id = *it->second;
                }
            });
        }
        if ((env.context() & CtxSkill) && program->levelScaled) {
            std::call_once(program->levelScalingLooked, [&] {
                std::map<int, bool> scaled;
                for (GameModifier& m : program->modifiers) {
                    auto [it, added] = scaled.try_emplace(m.modifyingID);
                    if (added) it->second = program->levelScaled(m.modifyingID);
                    m.perCarrierLevel = it->second;
                }
            });
        }
        runModifierList(program->modifiers, systemEffect, env, subsystem);
    };
    return def;
}

namespace {
std::optional<std::string> gameAttributeName(int attributeID) {
    auto info = db::getAttributeInfo(attributeID);
    return info ? std::optional<std::string>(info->name) : std::nullopt;
}

// The categories of the items that carry the effect in the game data: skills (16), charges (8),
// ships (6).
EffectCarriers carriersOf(int effectID) {
    const auto facts = bindingFacts();
    auto it = facts->carriers.find(effectID);
    return it == facts->carriers.end() ? EffectCarriers{} : it->second;
}
}  // namespace

LineCheck checkLineAgainstModifierList(const gamedata::Effect& effect, const EffectLine& line) {
    LineCheck check;
    bool runsWhole = true;
    const auto modifiers = parseModifierList(effect.modifierInfo, gameAttributeName, &runsWhole);
    if (modifiers.empty() && runsWhole) return check;  // the data lists nothing
    // The comparison reads the table's skills and groups by identifier.
    resolveTableNamesOncePerLoad();
    const EffectCarriers carriedBy = carriersOf(effect.ID);
    const LineDisagreement found = compareWithModifierList(
        builtinEffectTable(), line, modifiers,
        [](AttrKey key) { return AttributeTable::instance().attributeID(key).has_value(); }, carriedBy);
    if (found.empty()) return check;
    check.disagreement = found.text();
    check.tableHolds = tableHoldsBecause(line, runsWhole);
    return check;
}

std::unique_ptr<const EffectHandlerDef> modifierListDefinition(const gamedata::Effect& effect,
                                                              const EffectHandlerDef* lineOfItsName) {
    auto modifiers = parseModifierList(effect.modifierInfo, gameAttributeName);
    auto def = std::make_unique<EffectHandlerDef>(
        modifierListDefinition(effect.ID, effect.name, effect.effectCategory, std::move(modifiers), hullBonusSkill,
                               scaledBySkillLevel));
    if (lineOfItsName) {
        def->runTime = lineOfItsName->runTime;
        def->type = lineOfItsName->type;
        def->dealsDamage = lineOfItsName->dealsDamage;
        def->activeByDefault = lineOfItsName->activeByDefault;
        def->prefix = lineOfItsName->prefix;
        def->displayName = lineOfItsName->displayName;
        def->attr = lineOfItsName->attr;
    }
    return def;
}

}  // namespace morvast::effects
