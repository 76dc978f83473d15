#pragma once
// Running the effect table: the interpreter of one line and the registration of every line as
// an effect handler definition.
//
// The fit model supplies the environment (handlerEnv.h) for each call and registers the table
// once at start-up:
//
//   registerTableEffects([](Fit& fit, EffectCarrier& carrier, EffectContext ctx,
//                           std::optional<double> range, const EffectOptions& opts,
//                           const EnvUser& run) {
//       MyEnv env(fit, carrier, ctx, range, opts);   // on the stack
//       run(env);
//   });
//
// Lines whose handler is a C++ function ("fn") register their settings with a handler that
// calls the function attached by `attachEffectFunction`, and does nothing until one is.

#include "morvast/effects/handler.h"
#include "morvast/effects/handlerEnv.h"
#include "morvast/effects/notation.h"

#include <functional>
#include <memory>
#include <vector>

namespace morvast::effects {

// Runs the operations of one line against the environment.
void runEffectLine(const EffectTable& table, const EffectLine& line, HandlerEnv& env);

// Whether what the operation makes joins a stacking-penalty chain when a carrier runs it in
// `context`: the line asks for the penalty there ("stack", "stack unless") and the game does not
// exempt the carrier (exemptFromStackingPenalty; `subsystem`: the carrying module is one).
bool operationPenalised(const Operation& op, ContextMask context, bool subsystem);

// Evaluates a filter on one member; `opAttr` is the attribute the operation changes.
bool filterAccepts(const EffectTable& table, ExprRef filter, const ListMember& member, AttrKey opAttr,
                   std::optional<int> carrierSkillID);

// Whether a fit list has a member whose part's item needs the skill (or, `group`, is in the
// group) with the identifier.
class MemberLookup {
public:
    virtual ~MemberLookup() = default;
    virtual bool any(ListKind list, Part part, bool group, int id) = 0;
};

// False when running the line cannot change anything: each of its operations changes the
// members of a fit list that a filter of resolved skill and group tests picks, `members` has
// none of those members, and no guard or value of the line looks a skill up (the other reads
// change nothing). True otherwise. `carrierSkillID` is the carrier skill's type, none for
// other carriers.
bool lineMayAct(const EffectTable& table, const EffectLine& line, std::optional<int> carrierSkillID,
                MemberLookup& members);

// The settings of a line as a handler definition, without handler.
EffectHandlerDef definitionOf(const EffectLine& line);

// Handed to the environment factory: call it with the environment built for the call.
class EnvUser {
public:
    virtual ~EnvUser() = default;
    virtual void operator()(HandlerEnv& env) const = 0;
};

using EnvRunner = std::function<void(Fit&, EffectCarrier&, EffectContext, std::optional<double>,
                                     const EffectOptions&, const EnvUser&)>;
using EnvFactory = std::function<std::unique_ptr<HandlerEnv>(Fit&, EffectCarrier&, EffectContext,
                                                             std::optional<double>, const EffectOptions&)>;

// The definitions of every line of a table, with handlers that run through `runner` (and,
// for "fn" lines, the attached function). The table must outlive the handlers.
std::vector<EffectHandlerDef> tableDefinitions(const EffectTable& table, EnvRunner runner);

// Registers every line of the built-in table (registerEffectHandler). Call once.
void registerTableEffects(EnvRunner runner);
// The same with a factory that builds the environment on the heap (simpler, one allocation
// per call).
void registerTableEffects(EnvFactory factory);

// Attaches the C++ handler of an "fn" line (before or after registerTableEffects; before any
// calculation). A second attachment for the same identifier replaces the first. Throws
// std::invalid_argument when neither the built-in table nor a table given to tableDefinitions
// has an "fn" line with that identifier.
void attachEffectFunction(int effectID, EffectHandler handler);

}  // namespace morvast::effects
