/*
 * Gives tests simple implementations of the interfaces that the attribute store asks about items,
 * skills, fits and effects. Their answers come straight from public fields, so a test sets up a
 * situation by assigning them. The pointers are not owned: whatever they refer to must outlive its
 * use. The attribute definitions are installed separately, through installTestDefinitions.
 */
#pragma once
// Small stand-ins for the fit, its items and effects, as the attribute store sees them.

#include "morvast/attributeTable.h"
#include "morvast/modifiedAttributeDict.h"

#include <map>
#include <string>
#include <vector>

namespace engine_test {

using namespace morvast;

struct FakeItem : Afflictor {
    explicit FakeItem(int id = 0, CalcFit* owner = nullptr) : id(id), owner(owner), attrs(this) {}
    int id;
    CalcFit* owner;
    // Declared last, so id and owner are already set when the constructor hands it the item's
    // address.
    ModifiedAttributeDict attrs;
    // Id 0 stands for an item without an id.
    std::optional<int> afflictorItemID() const override { return id ? std::optional<int>(id) : std::nullopt; }
    // The interface is const but hands out a mutable store, hence the cast; writing through it
    // requires that the FakeItem itself was not created const.
    ModifiedAttributeDict* afflictorItemAttributes() const override { return const_cast<ModifiedAttributeDict*>(&attrs); }
    CalcFit* afflictorOwner() const override { return owner; }
};

struct FakeSkill : Afflictor {
    explicit FakeSkill(double level) : level(level) {}
    double level;
};

struct FakeFit : CalcFit {
    Afflictor* modifier = nullptr;
    CalcFit* origin = nullptr;
    ModifiedAttributeDict* ship = nullptr;
    std::map<std::string, FakeSkill*, std::less<>> skills;

    Afflictor* getModifier() const override { return modifier; }
    CalcFit* getOrigin() const override { return origin; }
    ModifiedAttributeDict* shipAttributes() const override { return ship; }
    SkillLookup getSkill(const SkillRef& skill) override {
        // Only lookup by name is supported. Another kind of reference ends in the same exception
        // as an unknown name, and a stored pointer must not be null.
        auto* name = std::get_if<std::string_view>(&skill.value);
        auto it = name ? skills.find(*name) : skills.end();
        if (it == skills.end()) throw std::out_of_range("no such skill");
        return {it->second, it->second->level};
    }
};

struct FakeEffect : EffectIdentity {
    FakeEffect(int id, bool projected, int resistance = 0, std::string prefix = "")
        : id(id), projected(projected), resistance(resistance), prefix(std::move(prefix)) {}
    int id;
    bool projected;
    int resistance;
    std::string prefix;
    int effectID() const override { return id; }
    bool isProjected() const override { return projected; }
    int resistanceID() const override { return resistance; }
    // The view points into this object's own string, so it is valid only while the effect lives
    // and prefix is unchanged.
    std::string_view resistancePrefix() const override { return prefix; }
};

// The attribute definitions the engine tests use.
inline void installTestDefinitions() {
    // The last value refers to a row by id: capped points to capLimit, and selfCapped to itself.
    // noDefault has no default value, unlike the rows whose default is 0.
    AttributeTable::instance().setDefinitions({
        {37, "maxVelocity", 0.0, std::nullopt},
        {50, "cpu", 0.0, std::nullopt},
        {30, "power", 0.0, std::nullopt},
        {48, "cpuOutput", 0.0, std::nullopt},
        {11, "powerOutput", 0.0, std::nullopt},
        {1001, "capped", 0.0, 1002},
        {1002, "capLimit", 0.0, std::nullopt},
        {1003, "selfCapped", 0.0, 1003},
        {1004, "withDefault", 7.0, std::nullopt},
        {1005, "noDefault", std::nullopt, std::nullopt},
        {2000, "webResist", 1.0, std::nullopt},
        {2001, "remoteResistanceID", 0.0, std::nullopt},
        {2002, "energyNeutralizerResistanceID", 0.0, std::nullopt},
        {2003, "energyNeutralizerRemoteResistanceID", 0.0, std::nullopt},
    });
}

}  // namespace engine_test
