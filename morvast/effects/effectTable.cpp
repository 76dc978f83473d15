// The interpreter of effect table lines and their registration as handler definitions.
#include "morvast/effects/effectTable.h"

#include "morvast/calc.h"

#include <array>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace morvast::effects {
namespace {

// An absent value counts as false, just like 0.
bool truthy(const std::optional<double>& v) { return v && *v != 0.0; }

bool compare(Cmp cmp, double a, double b) {
    switch (cmp) {
        case Cmp::Lt: return a < b;
        case Cmp::Le: return a <= b;
        case Cmp::Gt: return a > b;
        case Cmp::Ge: return a >= b;
        case Cmp::Eq: return a == b;
        case Cmp::Ne: return a != b;
    }
    // Reached only by a value that names none of the comparisons; the test then fails.
    return false;
}

// Settles what a read yields when the attribute is absent or zero. With a default of 1, a read of
// 0 stays 0 under Value but becomes 1 under OrWhenZero; an absent read becomes 1 under both and
// stays absent under None.
std::optional<double> withDefault(std::optional<double> v, const VInstr& in) {
    switch (in.dflt) {
        case ReadDefault::Value: return v ? v : std::optional<double>(in.num);
        case ReadDefault::None: return v;
        case ReadDefault::OrWhenZero: return (v && *v != 0.0) ? v : std::optional<double>(in.num);
    }
    return v;
}

// Runs the postfix instructions from e.begin up to e.end on a small stack: operands are pushed
// first, and an operator replaces them with its result. Const 10, Const 4, Sub leaves 6. Absence
// travels through arithmetic, so one missing read can make the whole result absent, while tests
// turn it into 0 or 1. An empty range gives none. An expression must keep no more than 32 values
// pending.
std::optional<double> evaluate(const EffectTable& t, ExprRef e, HandlerEnv& env, ContextMask ctx) {
    // A plain array, left uninitialised: only pushed slots are read.
    struct Slot {
        double value;
        bool present;
    };
    Slot stack[32];
    std::size_t sp = 0;
    auto pop = [&]() -> std::optional<double> {
        const Slot& s = stack[--sp];
        return s.present ? std::optional<double>(s.value) : std::nullopt;
    };
    auto push = [&](std::optional<double> v) { stack[sp++] = Slot{v.value_or(0.0), v.has_value()}; };
    auto binary = [&](auto&& f) {
        // The right operand was pushed last, so it comes off first. The two declarators run in
        // order; swapping them would turn a - b into b - a.
        std::optional<double> b = pop(), a = pop();
        push(a && b ? f(*a, *b) : std::nullopt);
    };
    for (std::uint32_t i = e.begin; i < e.end; ++i) {
        const VInstr& in = t.values[i];
        switch (in.op) {
            case VOp::Const: push(in.num); break;
            case VOp::None: push(std::nullopt); break;
            case VOp::Read: push(withDefault(env.read(in.source, in.attr), in)); break;
            case VOp::SkillAttr: push(withDefault(env.skillAttr(t.names[in.name], in.attr), in)); break;
            case VOp::HasRead: push(env.read(in.source, in.attr) ? 1.0 : 0.0); break;
            case VOp::Level: push(env.carrierLevel()); break;
            // Outside a skill's run the factor is 1, so an amount multiplied by it stays unscaled.
            case VOp::LevelIfSkill: push((ctx & CtxSkill) ? env.carrierLevel() : 1.0); break;
            case VOp::CharLevel: push(env.skillLevel(t.names[in.name])); break;
            case VOp::Squadron: push(env.squadronSize()); break;
            case VOp::RangeFactor:
                // Attributes missing on the carrier count as 0, but a missing range is handed on
                // as missing, unlike VOp::Range below, which turns it into 0.
                push(calculateRangeFactor(env.read(Source::Carrier, in.attr).value_or(0.0),
                                          env.read(Source::Carrier, in.attr2).value_or(0.0), env.projectionRange()));
                break;
            case VOp::Range: push(env.projectionRange().value_or(0.0)); break;
            case VOp::Resistance: push(env.resistance()); break;
            case VOp::Context: push((ctx & in.mask) ? 1.0 : 0.0); break;
            case VOp::HasCharge: push(env.hasCharge() ? 1.0 : 0.0); break;
            case VOp::ShipNeeds: push(env.shipRequiresSkill(t.names[in.name]) ? 1.0 : 0.0); break;
            case VOp::Neg: {
                auto a = pop();
                push(a ? std::optional<double>(-*a) : std::nullopt);
                break;
            }
            case VOp::Add: binary([](double a, double b) -> std::optional<double> { return a + b; }); break;
            case VOp::Sub: binary([](double a, double b) -> std::optional<double> { return a - b; }); break;
            case VOp::Mul: binary([](double a, double b) -> std::optional<double> { return a * b; }); break;
            case VOp::Div:
                binary([](double a, double b) -> std::optional<double> {
                    // A zero divisor gives an absent result instead of infinity, and the absence
                    // then carries through the arithmetic that follows.
                    if (b == 0.0) return std::nullopt;
                    return a / b;
                });
                break;
            case VOp::Compare: {
                auto b = pop(), a = pop();
                // A missing operand makes the comparison 0 whatever the operator, Ne included; the
                // result itself is never absent.
                push(a && b && compare(in.cmp, *a, *b) ? 1.0 : 0.0);
                break;
            }
            case VOp::And: {
                auto b = pop(), a = pop();
                push(truthy(a) && truthy(b) ? 1.0 : 0.0);
                break;
            }
            case VOp::Or: {
                auto b = pop(), a = pop();
                push(truthy(a) || truthy(b) ? 1.0 : 0.0);
                break;
            }
            case VOp::Not: push(truthy(pop()) ? 0.0 : 1.0); break;
            case VOp::Pick: {
                // The condition lies deepest, below the value for true and the value for false:
                // pushes of 1, 5, 7 give 5, and 0, 5, 7 give 7. Both values have been evaluated by
                // now, so Pick does not keep a read or a failing look-up in the unused one from
                // happening.
                auto b = pop(), a = pop(), c = pop();
                push(truthy(c) ? a : b);
                break;
            }
        }
    }
    return sp ? pop() : std::nullopt;
}

// Charges and ModuleCharges have no list of their own: they fall to the module list through the
// default, and appliedPart then directs the operation to the charge.
ListKind listOf(Target target) {
    switch (target) {
        case Target::Drones: return ListKind::Drones;
        case Target::Fighters: return ListKind::Fighters;
        case Target::Implants: return ListKind::Implants;
        case Target::Boosters: return ListKind::Boosters;
        default: return ListKind::Modules;
    }
}

// The part of the members an operation on a list changes.
Part appliedPart(Target target) {
    return target == Target::Charges || target == Target::ModuleCharges ? Part::Charge : Part::Item;
}

// Visitor of the general path: tests the whole filter on each member and applies a value that is
// already evaluated. It holds only references, so it must not outlive the operation and store it
// was built from.
class FilteredApply final : public MemberVisitor {
public:
    FilteredApply(const EffectTable& t, const Operation& op, const StoreOp& store, std::optional<int> carrierSkill)
        : t_(t), op_(op), store_(store), carrierSkill_(carrierSkill),
          part_(appliedPart(op.target)) {}
    void visit(ListMember& member) override {
        if (filterAccepts(t_, op_.filter, member, op_.attr, carrierSkill_)) member.apply(part_, store_);
    }

private:
    const EffectTable& t_;
    const Operation& op_;
    const StoreOp& store_;
    std::optional<int> carrierSkill_;
    Part part_;
};

// Whether a value's evaluation may fail (a look-up of a skill the character cannot give).
bool mayFail(const EffectTable& t, ExprRef e) {
    for (std::uint32_t i = e.begin; i < e.end; ++i)
        if (t.values[i].op == VOp::SkillAttr || t.values[i].op == VOp::CharLevel) return true;
    return false;
}

// A value of none changes nothing: a multiply or boost by none reaches the store, which
// ignores it; the other operations are not made.
bool madeWith(const StoreOp& store) {
    return store.value || store.kind == OpKind::Multiply || store.kind == OpKind::Boost;
}

// Makes the operation on every member it is given (the members a filter of name tests
// accepts). A value not evaluated yet is evaluated before the first member is changed; when no
// member is given it is never needed.
class ApplyToEach final : public MemberVisitor {
public:
    ApplyToEach(Part part, StoreOp& store, const EffectTable& t, ExprRef value, HandlerEnv& env, ContextMask ctx,
                bool evaluated)
        : part_(part), store_(store), t_(t), value_(value), env_(env), ctx_(ctx), evaluated_(evaluated) {}
    void visit(ListMember& member) override {
        // The result is kept in the shared store, so later members get the same value without
        // another evaluation, and an absent one is not tried again.
        if (!evaluated_) {
            store_.value = evaluate(t_, value_, env_, ctx_);
            evaluated_ = true;
        }
        if (madeWith(store_)) member.apply(part_, store_);
    }

private:
    Part part_;
    StoreOp& store_;
    const EffectTable& t_;
    ExprRef value_;
    HandlerEnv& env_;
    ContextMask ctx_;
    bool evaluated_;
};

// The most tests of one "or" filter that are looked up instead of evaluated.
constexpr std::size_t kMaxNameTests = 4;

// When the filter is skill and group tests on one part joined by "or" (its postfix form is
// test, then test and "or" pairs), gives the tests and their part and answers their count;
// 0 for every other filter. A test of the carrier's skill refers to `carrierSkill`.
std::size_t nameTests(const EffectTable& t, ExprRef filter, const NamedRef& carrierSkill,
                      std::array<NameTest, kMaxNameTests>& tests, Part& part) {
    std::size_t n = 0;
    for (std::uint32_t i = filter.begin; i < filter.end; ++i) {
        const FInstr& in = t.filters[i];
        // Counted from the start, tests stand at offset 0 and at odd offsets, and each "or" at an
        // even offset from 2 on: test, test, or, test, or.
        const bool expectTest = i == filter.begin || (i - filter.begin) % 2 == 1;
        if (!expectTest) {
            if (in.op != FOp::Or) return 0;
            continue;
        }
        if (in.op != FOp::NeedsSkill && in.op != FOp::InGroup && in.op != FOp::NeedsCarrierSkill) return 0;
        // A fifth test, or a test on another part than the first, sends the whole filter back to
        // evaluation member by member. By then tests and part may be partly filled, so callers may
        // use them only when the count is not 0.
        if (n == kMaxNameTests || (n > 0 && in.part != part)) return 0;
        part = in.part;
        // The test keeps the address of carrierSkill, which therefore has to live as long as the
        // tests are used.
        if (in.op == FOp::NeedsCarrierSkill) tests[n++] = NameTest{false, &carrierSkill, true};
        else tests[n++] = NameTest{in.op == FOp::InGroup, &t.names[in.name]};
    }
    // A complete chain has an odd length: 1 for one test, 3 for two, 5 for three. An even length
    // means a test still waits for its "or", or that the filter is empty, which accepts every
    // member and has no name to look up.
    return (filter.end - filter.begin) % 2 == 1 ? n : 0;
}

// Lets runEffectLine ask the environment for the carrier's skill only when a filter needs it.
bool filterUsesCarrierSkill(const EffectTable& t, ExprRef filter) {
    for (std::uint32_t i = filter.begin; i < filter.end; ++i)
        if (t.filters[i].op == FOp::NeedsCarrierSkill) return true;
    return false;
}

}  // namespace

// Evaluates the filter for one member in the same postfix way as evaluate, but on plain booleans.
// A test on a part the member lacks is false, so a Not around it is true. An empty filter accepts
// every member, and without a carrier skill the test for it fails.
bool filterAccepts(const EffectTable& t, ExprRef filter, const ListMember& member, AttrKey opAttr,
                   std::optional<int> carrierSkillID) {
    bool stack[32];  // only pushed slots are read
    std::size_t sp = 0;
    for (std::uint32_t i = filter.begin; i < filter.end; ++i) {
        const FInstr& in = t.filters[i];
        // With opAttr set, the filter tests the very attribute that the operation is about to
        // change, so one filter can serve operations on different attributes.
        AttrKey attr = in.opAttr ? opAttr : in.attr;
        bool r = false;
        switch (in.op) {
            case FOp::All: r = true; break;
            case FOp::NeedsSkill: r = member.present(in.part) && member.requiresSkill(in.part, t.names[in.name]); break;
            case FOp::NeedsCarrierSkill:
                r = carrierSkillID && member.present(in.part) && member.requiresSkillID(in.part, *carrierSkillID);
                break;
            case FOp::InGroup: r = member.present(in.part) && member.inGroup(in.part, t.names[in.name]); break;
            case FOp::HasAttr: r = member.present(in.part) && member.hasAttr(in.part, attr); break;
            case FOp::BaseNonZero: {
                // Leaving the case early still pushes false below; the operators that follow count
                // on each test leaving exactly one value.
                if (!member.present(in.part)) break;
                auto v = member.baseValue(in.part, attr);
                r = v && *v != 0.0;
                break;
            }
            case FOp::Compare: {
                if (!member.present(in.part)) break;
                auto v = member.value(in.part, attr);
                r = v && compare(in.cmp, *v, in.num);
                break;
            }
            // Both operands are read before the stack pointer drops, and the common push at the
            // end of the loop puts the result in their place.
            case FOp::And: r = stack[sp - 2] && stack[sp - 1]; sp -= 2; break;
            case FOp::Or: r = stack[sp - 2] || stack[sp - 1]; sp -= 2; break;
            case FOp::Not: r = !stack[sp - 1]; sp -= 1; break;
        }
        stack[sp++] = r;
    }
    return sp ? stack[sp - 1] : true;
}

// Finds the accepted members by walking the whole list. It has to accept the same members as
// filterAccepts does for the "or" filter that the tests were taken from.
void HandlerEnv::forEachNamed(ListKind list, Part part, std::span<const NameTest> tests, MemberVisitor& visitor) {
    class Accepting final : public MemberVisitor {
    public:
        Accepting(Part part, std::span<const NameTest> tests, MemberVisitor& next)
            : part_(part), tests_(tests), next_(next) {}
        void visit(ListMember& member) override {
            if (!member.present(part_)) return;
            for (const NameTest& test : tests_) {
                // The carrier's skill is known by identifier only, so it is compared by
                // identifier. The check for an absent name comes first, so that its marker value
                // is never compared with a member's skills.
                const bool passes = test.carrierSkill ? !test.name->absent() && member.requiresSkillID(part_, test.name->id)
                                    : test.group      ? member.inGroup(part_, *test.name)
                                                      : member.requiresSkill(part_, *test.name);
                if (passes) {
                    next_.visit(member);
                    // Stopping at the first test that passes keeps a member that passes two of
                    // them from being changed twice.
                    return;
                }
            }
        }

    private:
        Part part_;
        std::span<const NameTest> tests_;
        MemberVisitor& next_;
    };
    Accepting accepting(part, tests, visitor);
    forEach(list, accepting);
}

namespace {

// What lineMayAct looks for of one line: either nothing (the line may always act) or the
// members whose presence lets it act.
struct MemberProbe {
    ListKind list;
    Part part;
    bool group;
    bool carrierSkill;     // the test of the carrier's skill (`name` unused)
    const NamedRef* name;  // read at each use: the names are resolved per game-data load
};

// Starts out as "may always act", so that each early return in probesOf leaves the cautious
// answer; probes gathered before such a return are then ignored. Only a line examined to its end
// has the flag cleared.
struct LineProbes {
    bool always = true;
    std::vector<MemberProbe> probes;
};

// Works out which members a line depends on. A function line may always act, since its code is not
// examined, and a line without a handler never does. For a line of operations, one operation that
// cannot be tied to name tests is enough to make the whole line count as always acting.
LineProbes probesOf(const EffectTable& t, const EffectLine& line) {
    LineProbes out;
    if (line.handler != HandlerKind::Operations) {
        out.always = line.handler != HandlerKind::None;
        return out;
    }
    // nameTests needs something to refer to, but this object ends with the call. Probes of the
    // carrier's skill are therefore stored with a null name, and probesMayAct supplies the real
    // identifier.
    const NamedRef carrierSkill{{}, kNameAbsent};
    for (const Operation& op : t.operations(line)) {
        switch (op.kind) {
            case OpKind::Guard:
                // A guard only ends the line early, unless its evaluation looks a skill up.
                if (mayFail(t, op.value)) return out;
                continue;
            case OpKind::Boost:
            case OpKind::Multiply:
            case OpKind::Increase:
            case OpKind::Force:
            case OpKind::PreAssign:
            case OpKind::Set: break;
            // Kinds such as Reload, CommandBonus or Repair go to the environment without needing a
            // list member, so empty lists do not rule them out.
            default: return out;
        }
        // The order of the enumerators matters: targets before Modules are single stores or none,
        // those from Modules on are lists. runEffectLine draws the same line. A value that may
        // fail has to be evaluated even when no member matches, so its line can't be skipped
        // either.
        if (op.target < Target::Modules || mayFail(t, op.value)) return out;
        std::array<NameTest, kMaxNameTests> tests;
        Part part = Part::Item;
        const std::size_t n = nameTests(t, op.filter, carrierSkill, tests, part);
        if (n == 0) return out;
        for (std::size_t i = 0; i < n; ++i)
            out.probes.push_back(MemberProbe{listOf(op.target), part, tests[i].group, tests[i].carrierSkill,
                                             tests[i].carrierSkill ? nullptr : tests[i].name});
    }
    // A line made only of guards also gets here, with no probes at all, and so counts as never
    // acting.
    out.always = false;
    return out;
}

// The probes of every line of the built-in table, made once.
const std::vector<LineProbes>& builtinProbes() {
    // Built in the order of the table's lines, because lineMayAct uses a line's index to find its
    // entry. The probes point at names inside the table instead of copying them.
    static const std::vector<LineProbes> probes = [] {
        const EffectTable& t = builtinEffectTable();
        std::vector<LineProbes> out;
        out.reserve(t.lines.size());
        for (const EffectLine& line : t.lines) out.push_back(probesOf(t, line));
        return out;
    }();
    return probes;
}

// One member that matches any probe is enough. The answer leans towards true: a name not resolved
// yet can't rule anything out.
bool probesMayAct(const LineProbes& line, std::optional<int> carrierSkillID, MemberLookup& members) {
    if (line.always) return true;
    // A missing identifier, or one of 0 or less, becomes the absent name, so probes of the
    // carrier's skill then match nothing.
    const NamedRef carrierSkill{{}, carrierSkillID && *carrierSkillID > 0 ? *carrierSkillID : kNameAbsent};
    for (const MemberProbe& probe : line.probes) {
        const NamedRef& name = probe.carrierSkill ? carrierSkill : *probe.name;
        if (!name.resolved()) return true;
        if (!name.absent() && members.any(probe.list, probe.part, probe.group, name.id)) return true;
    }
    return false;
}

}  // namespace

// False means that running the line would change nothing, so the run can be left out; true only
// means that it might change something.
bool lineMayAct(const EffectTable& t, const EffectLine& line, std::optional<int> carrierSkillID,
                MemberLookup& members) {
    static const EffectTable& builtin = builtinEffectTable();
    // A built-in line is recognised by its address, and its distance from the first line is its
    // index into the ready-made probes. A copy of such a line, or a line of another table, has its
    // probes worked out again at each call.
    if (&t == &builtin && &line >= builtin.lines.data() && &line < builtin.lines.data() + builtin.lines.size())
        return probesMayAct(builtinProbes()[static_cast<std::size_t>(&line - builtin.lines.data())], carrierSkillID,
                            members);
    return probesMayAct(probesOf(t, line), carrierSkillID, members);
}

// The operation has to ask for the penalty and the context must not be exempt from it. Under
// UnlessContext with stackUnless set to CtxSkill, a run from a skill is not penalised, whereas a
// module's run is, unless exemptFromStackingPenalty says otherwise.
bool operationPenalised(const Operation& op, ContextMask context, bool subsystem) {
    const bool asked =
        op.stack == StackMode::Always || (op.stack == StackMode::UnlessContext && !(context & op.stackUnless));
    return asked && !exemptFromStackingPenalty(context, subsystem);
}

// Runs the line's operations in table order. Guards may end the line, some kinds go straight to
// the environment, and the rest become a StoreOp that is applied to one store or to the accepted
// members of a list. Lines of other handler kinds do nothing here. Any change to what an operation
// may touch must also be reflected in probesOf, or lineMayAct will rule out lines that would act.
void runEffectLine(const EffectTable& t, const EffectLine& line, HandlerEnv& env) {
    if (line.handler != HandlerKind::Operations) return;
    const ContextMask ctx = env.context();
    // The carrier's skill, for filters that test it; looked up on first need.
    NamedRef carrierSkillRef{{}, 0};
    for (const Operation& op : t.operations(line)) {
        switch (op.kind) {
            case OpKind::Guard:
                // An absent value stops the line just as 0 does. Operations before the guard have
                // already been made and stay; only those after it are dropped.
                if (!truthy(evaluate(t, op.value, env, ctx))) return;
                continue;
            case OpKind::Reload:
                if (auto v = evaluate(t, op.value, env, ctx)) env.setReloadTime(*v);
                continue;
            case OpKind::ForceReload: env.setForceReload(); continue;
            case OpKind::CommandBonus: {
                auto id = evaluate(t, op.value, env, ctx);
                auto v = evaluate(t, op.value2, env, ctx);
                if (id && v) env.addCommandBonus(*id, *v, line.runTime);
                continue;
            }
            case OpKind::Drain: {
                auto cycle = evaluate(t, op.value, env, ctx);
                auto amount = evaluate(t, op.value2, env, ctx);
                auto clip = evaluate(t, op.value3, env, ctx);
                std::optional<double> reload;
                // The reload time is optional: whether its expression is empty or gives nothing,
                // the drain is still added without it. A missing cycle, amount or clip drops the
                // drain altogether.
                if (!op.value4.empty()) reload = evaluate(t, op.value4, env, ctx);
                if (cycle && amount && clip) env.addDrain(*cycle, *amount, *clip, reload);
                continue;
            }
            case OpKind::Ecm:
                if (auto v = evaluate(t, op.value, env, ctx)) env.addProjectedEcm(*v);
                continue;
            case OpKind::Repair: {
                auto amount = evaluate(t, op.value, env, ctx);
                auto cycle = evaluate(t, op.value2, env, ctx);
                if (amount && cycle) env.appendRepair(op.repairList, *amount, *cycle);
                continue;
            }
            default: break;
        }

        StoreOp store;
        store.kind = op.kind;
        store.attr = op.attr;
        // The value of an operation on a list's members is evaluated when a member is found
        // (reads change nothing), unless its evaluation may fail.
        const bool onMembers = op.target >= Target::Modules;
        // A look-up that may fail is made up front, so that its failure does not depend on whether
        // the fit happens to hold a matching member.
        const bool evaluated = !onMembers || mayFail(t, op.value);
        if (evaluated) {
            store.value = evaluate(t, op.value, env, ctx);
            if (!madeWith(store)) continue;
        }
        // With skillOnlyIn at 0 the skill is attached in every context, otherwise only when the
        // run shares one of its context bits.
        if (op.skill != kNoName && (op.skillOnlyIn == 0 || (ctx & op.skillOnlyIn))) store.skill = &t.names[op.skill];
        // Only a module's run asks whether it is a subsystem.
        store.stackingPenalties = operationPenalised(
            op, ctx, op.stack != StackMode::Never && (ctx & CtxModule) && env.carrierIsSubsystem());
        store.penaltyGroup = op.penaltyGroup;
        store.position = op.position;
        store.withEffect = op.withEffect;

        switch (op.target) {
            case Target::Ship: env.apply(Store::Ship, store); break;
            case Target::Carrier: env.apply(Store::Carrier, store); break;
            case Target::CarrierCharge: env.apply(Store::CarrierCharge, store); break;
            case Target::FitExtra: env.apply(Store::FitExtra, store); break;
            case Target::None: break;
            default: {
                const bool usesCarrierSkill = filterUsesCarrierSkill(t, op.filter);
                // Looked up at most until it is resolved and then kept for the line's later
                // operations. A missing or non-positive identifier is stored as the absent name,
                // which matches no member.
                if (usesCarrierSkill && !carrierSkillRef.resolved()) {
                    const std::optional<int> id = env.carrierSkillID();
                    carrierSkillRef.id = id && *id > 0 ? *id : kNameAbsent;
                }
                std::array<NameTest, kMaxNameTests> tests;
                Part testPart = Part::Item;
                // Short "or" chains of name tests are handed to the environment as names, so that
                // it can look members up, and the visitor evaluates the value when the first one
                // arrives. Other filters take the general path below.
                if (std::size_t n = nameTests(t, op.filter, carrierSkillRef, tests, testPart)) {
                    ApplyToEach visitor(appliedPart(op.target), store, t, op.value, env, ctx, evaluated);
                    env.forEachNamed(listOf(op.target), testPart, std::span(tests.data(), n), visitor);
                    break;
                }
                // FilteredApply can't evaluate anything itself, so the value has to be ready
                // before the walk starts, even if no member turns out to be accepted.
                if (!evaluated) {
                    store.value = evaluate(t, op.value, env, ctx);
                    if (!madeWith(store)) break;
                }
                std::optional<int> carrierSkill;
                if (usesCarrierSkill) carrierSkill = env.carrierSkillID();
                FilteredApply visitor(t, op, store, carrierSkill);
                env.forEach(listOf(op.target), visitor);
                break;
            }
        }
    }
}

// Copies only the descriptive fields; the handler stays empty until tableDefinitions chooses one
// by the line's kind.
EffectHandlerDef definitionOf(const EffectLine& line) {
    EffectHandlerDef def;
    def.effectID = line.id;
    def.name = line.name;
    def.runTime = line.runTime;
    def.type = line.types;
    def.dealsDamage = line.dealsDamage;
    def.grouped = line.grouped;
    def.hasCharges = line.hasCharges;
    def.prefix = line.prefix;
    def.displayName = line.displayName;
    def.attr = line.attr;
    return def;
}

namespace {

// Stands between a registered handler and the function attached to it, so that either may come
// first.
struct FunctionSlot {
    EffectHandler handler;
};

// Slots are added but never erased, and each has its own allocation. The bare pointers that
// handlers keep thus stay valid when the map grows.
struct FunctionSlots {
    std::mutex mutex;
    std::unordered_map<int, std::unique_ptr<FunctionSlot>> byID;
};

FunctionSlots& functionSlots() {
    static FunctionSlots slots;
    return slots;
}

// The slot of an "fn" line of the table (created on first need).
FunctionSlot* slotFor(int effectID, bool create) {
    auto& slots = functionSlots();
    std::lock_guard lock(slots.mutex);
    auto it = slots.byID.find(effectID);
    if (it != slots.byID.end()) return it->second.get();
    // The search comes before this test, so an identifier whose slot already exists is found even
    // when the caller does not allow creating one.
    if (!create) return nullptr;
    return slots.byID.emplace(effectID, std::make_unique<FunctionSlot>()).first->second.get();
}

// Binds one line to the runner's callback, so that the runner deals only with the environment. It
// refers to the table and line without owning them.
class RunLine final : public EnvUser {
public:
    RunLine(const EffectTable& t, const EffectLine& line) : t_(t), line_(line) {}
    void operator()(HandlerEnv& env) const override { runEffectLine(t_, line_, env); }

private:
    const EffectTable& t_;
    const EffectLine& line_;
};

}  // namespace

// Makes one definition per line, in table order, all sharing a single copy of the runner. The
// handlers keep pointers to the table and its lines, so the table must outlive the definitions and
// must not have its lines moved.
std::vector<EffectHandlerDef> tableDefinitions(const EffectTable& t, EnvRunner runner) {
    std::vector<EffectHandlerDef> defs;
    defs.reserve(t.lines.size());
    auto shared = std::make_shared<const EnvRunner>(std::move(runner));
    for (const EffectLine& line : t.lines) {
        EffectHandlerDef def = definitionOf(line);
        switch (line.handler) {
            // The definition is still listed, with its descriptive fields but no handler.
            case HandlerKind::None: break;
            case HandlerKind::Function: {
                FunctionSlot* slot = slotFor(line.id, true);
                def.handler = [slot](Fit& fit, EffectCarrier& carrier, EffectContext ctx, std::optional<double> range,
                                     const EffectOptions& options) {
                    // The slot is read at the time of the call, so a function attached after
                    // registration takes effect. Until then the effect does nothing.
                    if (slot->handler) slot->handler(fit, carrier, ctx, range, options);
                };
                break;
            }
            case HandlerKind::Operations: {
                const EffectLine* l = &line;
                const EffectTable* table = &t;
                def.table = table;
                def.actsThroughItsEnvironment = true;
                def.line = l;
                def.handler = [shared, l, table](Fit& fit, EffectCarrier& carrier, EffectContext ctx,
                                                 std::optional<double> range, const EffectOptions& options) {
                    (*shared)(fit, carrier, ctx, range, options, RunLine(*table, *l));
                };
                break;
            }
        }
        defs.push_back(std::move(def));
    }
    return defs;
}

// Takes the built-in table, whose lines the registered handlers go on pointing to.
void registerTableEffects(EnvRunner runner) {
    for (EffectHandlerDef& def : tableDefinitions(builtinEffectTable(), std::move(runner)))
        registerEffectHandler(std::move(def));
}

void registerTableEffects(EnvFactory factory) {
    registerTableEffects(EnvRunner([factory = std::move(factory)](Fit& fit, EffectCarrier& carrier, EffectContext ctx,
                                                                  std::optional<double> range,
                                                                  const EffectOptions& options, const EnvUser& run) {
        // A factory that returns no environment makes the call do nothing. Otherwise the
        // environment lives just as long as this one run.
        if (auto env = factory(fit, carrier, ctx, range, options)) run(*env);
    }));
}

// Puts the function into the effect's slot, replacing any earlier one. A slot is created only for
// a function line of the built-in table; for another identifier without a slot the call throws and
// changes nothing.
void attachEffectFunction(int effectID, EffectHandler handler) {
    const EffectLine* line = builtinEffectTable().find(effectID);
    bool builtinFunction = line && line->handler == HandlerKind::Function;
    FunctionSlot* slot = slotFor(effectID, builtinFunction);
    if (!slot) throw std::invalid_argument("Effect" + std::to_string(effectID) + " is not a function line of the effect table");
    // slotFor has released this mutex by now. It isn't recursive, so holding it across that call
    // would block the thread on itself.
    std::lock_guard lock(functionSlots().mutex);
    slot->handler = std::move(handler);
}

}  // namespace morvast::effects
