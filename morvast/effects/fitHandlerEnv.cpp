#include "morvast/effects/fitHandlerEnv.h"

#include "morvast/effects/effectTable.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

namespace morvast::effects {
namespace {

SkillRef skillRefOf(const NamedRef& skill) {
    if (skill.id != 0) return SkillRef(skill.id);
    return SkillRef(skill.name);
}

bool itemRequires(const gamedata::Item* item, const NamedRef& skill) {
    if (!item) return false;
    return skill.id != 0 ? item->requiresSkill(skill.id) : item->requiresSkill(skill.name);
}

bool itemInGroup(const gamedata::Item* item, const NamedRef& group) {
    if (!item) return false;
    if (group.id != 0) return item->groupID && *item->groupID == group.id;
    auto g = item->group();
    return g && g->name == group.name;
}

std::optional<double> baseOf(const gamedata::Item* item, AttrKey attr) {
    if (!item) return std::nullopt;
    return item->getAttribute(attrName(attr));
}

// One member of a fit list, as the interpreter's filters and operations see it.
class CarrierMember final : public ListMember {
public:
    CarrierMember(EffectCarrier& member, const EffectIdentity* effect) : member_(member), effect_(effect) {}

    bool present(Part part) const override { return item(part) != nullptr && store(part) != nullptr; }
    bool requiresSkill(Part part, const NamedRef& skill) const override { return itemRequires(item(part), skill); }
    bool requiresSkillID(Part part, int skillTypeID) const override {
        const gamedata::Item* i = item(part);
        return i && i->requiresSkill(skillTypeID);
    }
    bool inGroup(Part part, const NamedRef& group) const override { return itemInGroup(item(part), group); }
    bool hasAttr(Part part, AttrKey attr) const override {
        ModifiedAttributeDict* s = store(part);
        return s && s->contains(attr);
    }
    std::optional<double> baseValue(Part part, AttrKey attr) const override { return baseOf(item(part), attr); }
    std::optional<double> value(Part part, AttrKey attr) const override {
        ModifiedAttributeDict* s = store(part);
        return s ? s->get(attr) : std::nullopt;
    }
    void apply(Part part, const StoreOp& op) override { applyStoreOp(store(part), op, effect_); }

private:
    const gamedata::Item* item(Part part) const {
        return part == Part::Item ? member_.gameItem() : member_.chargeItem();
    }
    ModifiedAttributeDict* store(Part part) const {
        return part == Part::Item ? member_.itemModifiedAttributes() : member_.chargeModifiedAttributes();
    }

    EffectCarrier& member_;
    const EffectIdentity* effect_;
};

template <class List>
void visitAll(List& list, const EffectIdentity* effect, MemberVisitor& visitor) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* m = list[i].get();
        if (!m || !m->gameItem()) continue;  // empty slots are passed over
        CarrierMember member(*m, effect);
        visitor.visit(member);
    }
}

}  // namespace

void applyStoreOp(ModifiedAttributeDict* store, const StoreOp& op, const EffectIdentity* effect) {
    if (!store) return;
    const EffectIdentity* passed = op.withEffect ? effect : nullptr;
    SkillRef skill = op.skill ? skillRefOf(*op.skill) : SkillRef{};
    switch (op.kind) {
        case OpKind::Boost:
        case OpKind::Multiply: {
            MultiplyOptions options;
            options.stackingPenalties = op.stackingPenalties;
            options.penaltyGroup.key = op.penaltyGroup;
            options.skill = skill;
            options.effect = passed;
            if (op.kind == OpKind::Boost) store->boost(op.attr, op.value, options);
            else store->multiply(op.attr, op.value, options);
            break;
        }
        case OpKind::Increase: {
            IncreaseOptions options;
            options.position = op.position == IncreasePosition::Post ? Position::Post : Position::Pre;
            options.skill = skill;
            options.effect = passed;
            store->increase(op.attr, op.value.value_or(0.0), options);
            break;
        }
        case OpKind::Force: store->force(op.attr, op.value.value_or(0.0)); break;
        case OpKind::PreAssign: store->preAssign(op.attr, op.value.value_or(0.0)); break;
        case OpKind::Set: store->assign(op.attr, op.value.value_or(0.0)); break;
        default: break;
    }
}

FitHandlerEnv::FitHandlerEnv(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                             const EffectOptions& options)
    : fit_(fit), carrier_(carrier), mask_(contextMask(context)), range_(range), options_(options) {
    if (options.effect) identity_.emplace(*options.effect);
}

std::optional<double> FitHandlerEnv::read(Source source, AttrKey attr) {
    switch (source) {
        case Source::Carrier: {
            if (carrier_.carrierLevel()) return baseOf(carrier_.gameItem(), attr);  // a skill keeps no store
            ModifiedAttributeDict* s = carrier_.itemModifiedAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::Ship: {
            ModifiedAttributeDict* s = fit_.shipAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::Charge: {
            ModifiedAttributeDict* s = carrier_.chargeModifiedAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::CarrierBase: return baseOf(carrier_.gameItem(), attr);
        case Source::ShipBase: return fit_.ship() ? baseOf(fit_.ship()->gameItem(), attr) : std::nullopt;
    }
    return std::nullopt;
}

double FitHandlerEnv::carrierLevel() { return carrier_.carrierLevel().value_or(0); }

std::optional<int> FitHandlerEnv::carrierSkillID() {
    if (!carrier_.carrierLevel()) return std::nullopt;
    const gamedata::Item* item = carrier_.gameItem();
    return item ? std::optional<int>(item->ID) : std::nullopt;
}

double FitHandlerEnv::skillLevel(const NamedRef& skill) { return fit_.character().getSkill(skillRefOf(skill)).level(); }

std::optional<double> FitHandlerEnv::skillAttr(const NamedRef& skill, AttrKey attr) {
    return baseOf(fit_.character().getSkill(skillRefOf(skill)).gameItem(), attr);
}

bool FitHandlerEnv::shipRequiresSkill(const NamedRef& skill) {
    return fit_.ship() && itemRequires(fit_.ship()->gameItem(), skill);
}

bool FitHandlerEnv::hasCharge() { return carrier_.chargeItem() != nullptr; }

double FitHandlerEnv::squadronSize() { return carrier_.carrierAmount(); }

double FitHandlerEnv::resistance() {
    if (!identity_) return 1.0;
    auto r = getResistance(&fit_, identity());
    return (!r || *r == 0.0) ? 1.0 : *r;
}

void FitHandlerEnv::apply(Store store, const StoreOp& op) {
    ModifiedAttributeDict* target = nullptr;
    switch (store) {
        case Store::Ship: target = fit_.shipAttributes(); break;
        case Store::Carrier: target = carrier_.itemModifiedAttributes(); break;
        case Store::CarrierCharge: target = carrier_.chargeModifiedAttributes(); break;
        case Store::FitExtra: target = fit_.shipAttributes(); break;
    }
    applyStoreOp(target, op, identity());
}

void FitHandlerEnv::forEach(ListKind list, MemberVisitor& visitor) {
    switch (list) {
        case ListKind::Modules: visitAll(fit_.modules, identity(), visitor); break;
        case ListKind::Drones: visitAll(fit_.drones, identity(), visitor); break;
        case ListKind::Fighters: visitAll(fit_.fighters, identity(), visitor); break;
        case ListKind::Implants: visitAll(fit_.appliedImplants(), identity(), visitor); break;
        case ListKind::Boosters: visitAll(fit_.boosters, identity(), visitor); break;
    }
}

void FitHandlerEnv::setReloadTime(double milliseconds) { carrier_.setReloadTimeFallback(milliseconds); }

void FitHandlerEnv::setForceReload() { carrier_.setForceReload(true); }

void FitHandlerEnv::addCommandBonus(double buffID, double value, RunTime runTime) {
    fit_.addCommandBonus(static_cast<int>(buffID), value, &carrier_, options_.effect, runTime);
}

void FitHandlerEnv::addDrain(double cycleTimeMs, double amount, double clipSize, std::optional<double> reloadTimeMs) {
    fit_.addDrain(carrier_, cycleTimeMs, amount, clipSize, reloadTimeMs.value_or(0.0));
}

void FitHandlerEnv::addProjectedEcm(double strength) { fit_.addProjectedEcm(strength); }

void FitHandlerEnv::appendRepair(RepairList list, double amount, double cycleSeconds) {
    switch (list) {
        case RepairList::Armor: fit_._armorRr.emplace_back(amount, cycleSeconds); break;
        case RepairList::ArmorPreSpool: fit_._armorRrPreSpool.emplace_back(amount, cycleSeconds); break;
        case RepairList::ArmorFullSpool: fit_._armorRrFullSpool.emplace_back(amount, cycleSeconds); break;
        case RepairList::Shield: fit_._shieldRr.emplace_back(amount, cycleSeconds); break;
        case RepairList::Hull: fit_._hullRr.emplace_back(amount, cycleSeconds); break;
    }
}

}  // namespace morvast::effects
