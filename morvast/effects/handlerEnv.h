#pragma once
// What the effect table's interpreter needs of the fit it runs on.
//
// The fit model implements `HandlerEnv` over the fit, the carrier and the call's context and
// range (one object per handler call, best on the stack), and `ListMember` over one member of
// a fit list. The interpreter does the rest: it evaluates values and filters and tells the
// environment which store operation to make. Store operations carry the interned attribute
// key and the options as the attribute store takes them; the environment adds the running
// effect (unless `withEffect` is false) and forwards them to the store.

#include "morvast/attributeTable.h"
#include "morvast/effects/notation.h"

#include <optional>
#include <span>

namespace morvast::effects {

enum class ListKind : std::uint8_t { Modules, Drones, Fighters, Implants, Boosters };
enum class Store : std::uint8_t { Ship, Carrier, CarrierCharge, FitExtra };

// One store operation. For Boost/Multiply, `stackingPenalties` and `penaltyGroup` (a key of
// penaltyGroupKey) apply; for Increase, `position` (Default: the store's default, pre). `skill`
// is the skill the store scales the value by, or null. `value` none: a multiply or boost by
// none (the store ignores it); the interpreter passes none only to those.
struct StoreOp {
    OpKind kind = OpKind::Boost;  // Boost, Multiply, Increase, Force, PreAssign or Set
    AttrKey attr{};
    std::optional<double> value;
    const NamedRef* skill = nullptr;
    bool stackingPenalties = false;
    std::uint32_t penaltyGroup = 0;
    IncreasePosition position = IncreasePosition::Default;
    bool withEffect = true;
};

// One test of a filter on a list member's item: it needs the skill, or is in the group, named.
// The carrier skill's test names its skill by identifier only (absent when the carrier is no
// skill).
struct NameTest {
    bool group = false;
    const NamedRef* name = nullptr;
    bool carrierSkill = false;
};

// A member of one of the fit's lists. Part::Charge is the member's loaded charge (modules).
class ListMember {
public:
    virtual ~ListMember() = default;
    // Whether the part is there (an empty slot has no item; a module may have no charge).
    virtual bool present(Part part) const = 0;
    // The part's item lists the skill among its direct required skills.
    virtual bool requiresSkill(Part part, const NamedRef& skill) const = 0;
    virtual bool requiresSkillID(Part part, int skillTypeID) const = 0;
    // The part's item's group is named so.
    virtual bool inGroup(Part part, const NamedRef& group) const = 0;
    // The part's store holds the attribute.
    virtual bool hasAttr(Part part, AttrKey attr) const = 0;
    // The part's item's own game-data value, none when absent.
    virtual std::optional<double> baseValue(Part part, AttrKey attr) const = 0;
    // The part's modified value, none when absent.
    virtual std::optional<double> value(Part part, AttrKey attr) const = 0;
    // Makes the operation on the part's store (nothing when the part is absent).
    virtual void apply(Part part, const StoreOp& op) = 0;
};

// Called once per member of a list, in the list's order, skipping empty slots.
class MemberVisitor {
public:
    virtual ~MemberVisitor() = default;
    virtual void visit(ListMember& member) = 0;
};

class HandlerEnv {
public:
    virtual ~HandlerEnv() = default;

    // --- the call
    virtual ContextMask context() const = 0;
    // Distance to the target in metres; none when no range applies.
    virtual std::optional<double> projectionRange() const = 0;

    // --- reads (none when absent; the interpreter applies the defaults the line names)
    virtual std::optional<double> read(Source source, AttrKey attr) = 0;
    // The carrier skill's level (0 when the carrier is no skill).
    virtual double carrierLevel() = 0;
    // The carrier skill's type identifier, none when the carrier is no skill.
    virtual std::optional<int> carrierSkillID() = 0;
    // The character's level of a skill, and the game-data value of that skill's item.
    virtual double skillLevel(const NamedRef& skill) = 0;
    virtual std::optional<double> skillAttr(const NamedRef& skill, AttrKey attr) = 0;
    // The ship's item requires the skill.
    virtual bool shipRequiresSkill(const NamedRef& skill) = 0;
    virtual bool hasCharge() = 0;
    // Fighters in the carrier squadron (1 for other carriers).
    virtual double squadronSize() = 0;
    // The carrier is a subsystem module, whose bonuses are a hull's.
    virtual bool carrierIsSubsystem() { return false; }
    // The target's resistance factor against the running effect (1 when none).
    virtual double resistance() = 0;

    // --- writes
    virtual void apply(Store store, const StoreOp& op) = 0;
    virtual void forEach(ListKind list, MemberVisitor& visitor) = 0;
    // Visits, in list order, the members whose part is there and whose part's item passes any
    // of the tests (needs the skill, or is in the group, that a test names): what a filter made
    // of these tests joined by "or" accepts. The base tests every member; an environment may
    // look the members up.
    virtual void forEachNamed(ListKind list, Part part, std::span<const NameTest> tests, MemberVisitor& visitor);
    virtual void setReloadTime(double milliseconds) = 0;
    virtual void setForceReload() = 0;
    // The fit recorders.
    virtual void addCommandBonus(double buffID, double value, RunTime runTime) = 0;
    virtual void addDrain(double cycleTimeMs, double amount, double clipSize, std::optional<double> reloadTimeMs) = 0;
    virtual void addProjectedEcm(double strength) = 0;
    virtual void appendRepair(RepairList list, double amount, double cycleSeconds) = 0;
};

}  // namespace morvast::effects
