#pragma once
// The effect table's environment over the real fit: one object per handler call, built on
// the stack, that reads the fit, the carrier and the call's context and range, and makes the
// store operations the interpreter asks for.

#include "morvast/effects/handler.h"
#include "morvast/effects/handlerEnv.h"
#include "morvast/saveddata/effectCarrier.h"

#include <optional>

namespace morvast {
class ModifiedAttributeDict;
}

namespace morvast::effects {

struct CallRecording;

// Makes one store operation on `store` (nothing when there is no store), passing `effect`
// on when the operation carries it.
void applyStoreOp(ModifiedAttributeDict* store, const StoreOp& op, const EffectIdentity* effect);

class FitHandlerEnv final : public HandlerEnv {
public:
    FitHandlerEnv(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                  const EffectOptions& options);

    ContextMask context() const override { return mask_; }
    std::optional<double> projectionRange() const override { return range_; }

    std::optional<double> read(Source source, AttrKey attr) override;
    double carrierLevel() override;
    std::optional<int> carrierSkillID() override;
    double skillLevel(const NamedRef& skill) override;
    std::optional<double> skillAttr(const NamedRef& skill, AttrKey attr) override;
    bool shipRequiresSkill(const NamedRef& skill) override;
    bool hasCharge() override;
    double squadronSize() override;
    bool carrierIsSubsystem() override;
    double resistance() override;

    void apply(Store store, const StoreOp& op) override;
    void forEach(ListKind list, MemberVisitor& visitor) override;
    void forEachNamed(ListKind list, Part part, std::span<const NameTest> tests, MemberVisitor& visitor) override;
    void setReloadTime(double milliseconds) override;
    void setForceReload() override;
    void addCommandBonus(double buffID, double value, RunTime runTime) override;
    void addDrain(double cycleTimeMs, double amount, double clipSize, std::optional<double> reloadTimeMs) override;
    void addProjectedEcm(double strength) override;
    void appendRepair(RepairList list, double amount, double cycleSeconds) override;

private:
    const EffectIdentity* identity() const { return identity_ ? &*identity_ : nullptr; }
    // The call read or wrote more than a recording can make again.
    void readsMore();

    Fit& fit_;
    EffectCarrier& carrier_;
    ContextMask mask_;
    std::optional<double> range_;
    const EffectOptions& options_;
    std::optional<GameEffectIdentity> identity_;
    std::optional<int> carrierLevel_;  // the carrier skill's level, none for other carriers
    CallRecording* recording_;  // the recording of this call, or null
};

// Whether the definition may change anything of the fit when a carrier runs it: lineMayAct
// over the fit's lists for a definition that runs a table line, true for any other.
// `carrierSkillID` is the carrier skill's type, none for other carriers. Call while the fit
// is being calculated.
bool mayAct(const EffectHandlerDef& definition, Fit& fit, std::optional<int> carrierSkillID);

// Gives the skill and group names of the built-in effect table the identifiers of the open
// game data, once per game-data load (later calls of the same load return at once). Without
// open game data the names stay unresolved and are compared by name. Call before a fit is
// calculated, while no other thread calculates.
void resolveTableNamesOncePerLoad();

// Registers the effect table with this environment and attaches the handlers written in C++.
// Called once, through morvast::registerEffectsOnce.
void registerAllEffects();

}  // namespace morvast::effects
