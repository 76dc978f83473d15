/*
 * Stands in for a fit, so that a test can run one table line and compare what it did as plain
 * text. A test fills the attribute maps, member lists and flags, then run finds the line and
 * passes it with the environment to runEffectLine. Writes don't alter those maps: they are turned
 * into strings and appended to one log in call order, so later reads still see what the test set.
 * List members share that log through a pointer which forEach sets before each visit.
 */
#pragma once
// A fake handler environment for the effect table tests: attribute maps for the carrier, ship
// and charge, lists of members, and a log of every write in a readable form.

#include "morvast/effects/effectTable.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace effect_table_test {

using namespace morvast;
using namespace morvast::effects;

using Values = std::map<std::string, double>;

// Uses the stream's default of six significant digits, which hides small rounding errors: 0.1 +
// 0.2 prints as 0.3. Large values lose digits too, 1234567 printing as 1.23457e+06.
inline std::string formatNumber(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

// Gives the operation, attribute and value, then only those extras that apply, in a fixed order:
// skill, stack, pre or post, noeffect. Expected logs are compared as whole strings, so changing
// this order or wording breaks them.
inline std::string describeOp(const StoreOp& op) {
    // Indexed by the numeric value of op.kind, so the words must stay in the order of that
    // enumeration.
    static const char* kinds[] = {"boost", "multiply", "increase", "force", "preassign", "set"};
    std::string s = kinds[static_cast<int>(op.kind)];
    // An operation without a value is logged as none, which keeps it apart from one with the value
    // 0.
    s += " " + std::string(attrName(op.attr)) + " " + (op.value ? formatNumber(*op.value) : "none");
    if (op.skill) s += " skill=" + std::string(op.skill->name);
    // The group is named only when penalties apply, so a log entry without stack= means an
    // unpenalised write.
    if (op.stackingPenalties) s += " stack=" + std::string(penaltyGroupName(op.penaltyGroup));
    if (op.position == IncreasePosition::Pre) s += " pre";
    if (op.position == IncreasePosition::Post) s += " post";
    if (!op.withEffect) s += " noeffect";
    return s;
}

struct FakePart {
    bool present = true;
    std::set<std::string> skills;
    std::set<int> skillIDs;
    std::string group;
    // The two maps are independent: baseValue reads only this one, while value and hasAttr read
    // only modified. A test whose line needs both must fill both.
    Values base;      // game-data values
    Values modified;  // store values
};

struct FakeMember : ListMember {
    std::string label;
    FakePart item;
    // Starts absent, so a member has no charge until a test marks it present.
    FakePart charge = absent();

    static FakePart absent() {
        FakePart p;
        p.present = false;
        return p;
    }
    // Null until forEach sets it; apply on a present part writes through it, so members must be
    // reached by way of forEach.
    std::vector<std::string>* log = nullptr;

    // Any part other than Item is taken as the charge.
    const FakePart& of(Part p) const { return p == Part::Item ? item : charge; }
    bool present(Part p) const override { return of(p).present; }
    // Presence isn't consulted here: an absent part answers from its set of skills, which is empty
    // unless a test fills it.
    bool requiresSkill(Part p, const NamedRef& skill) const override { return of(p).skills.count(std::string(skill.name)) > 0; }
    bool requiresSkillID(Part p, int id) const override { return of(p).skillIDs.count(id) > 0; }
    bool inGroup(Part p, const NamedRef& group) const override { return of(p).group == group.name; }
    bool hasAttr(Part p, AttrKey attr) const override { return of(p).modified.count(std::string(attrName(attr))) > 0; }
    std::optional<double> baseValue(Part p, AttrKey attr) const override {
        auto it = of(p).base.find(std::string(attrName(attr)));
        return it == of(p).base.end() ? std::nullopt : std::optional<double>(it->second);
    }
    std::optional<double> value(Part p, AttrKey attr) const override {
        auto it = of(p).modified.find(std::string(attrName(attr)));
        return it == of(p).modified.end() ? std::nullopt : std::optional<double>(it->second);
    }
    void apply(Part p, const StoreOp& op) override {
        // A write to an absent part is dropped without a log entry, so a charge operation on an
        // unloaded module leaves no trace.
        if (!of(p).present) return;
        log->push_back(label + (p == Part::Charge ? ".charge " : " ") + describeOp(op));
    }
};

struct FakeEnv : HandlerEnv {
    ContextMask ctx = 0;
    std::optional<double> range;
    Values carrier, ship, charge, carrierBase, shipBase;
    double level = 0;
    std::optional<int> skillID;
    std::map<std::string, double> charLevels;
    std::map<std::string, Values> skillItems;
    std::set<std::string> shipSkills;
    // Separate from the charge map: filling that map doesn't make hasCharge return true.
    bool charged = false;
    // The defaults of 1 for squadron and resist leave a product unchanged, so a test sets them
    // only where they matter.
    double squadron = 1;
    double resist = 1;
    bool subsystem = false;
    std::map<int, std::vector<FakeMember>> lists;  // by ListKind
    std::vector<std::string> log;
    // Counts calls of read, including those that find nothing; skill lookups and reads from list
    // members aren't counted.
    int reads = 0;

    // A missing attribute gives an empty optional and not 0, so that default values in a line can
    // be told from a stored 0.
    static std::optional<double> get(const Values& values, AttrKey attr) {
        auto it = values.find(std::string(attrName(attr)));
        return it == values.end() ? std::nullopt : std::optional<double>(it->second);
    }

    // Returns a reference into the list's vector. Another add to the same list may move the
    // members, so fill a member before adding the next; other lists aren't affected.
    FakeMember& add(ListKind list, std::string label) {
        auto& members = lists[static_cast<int>(list)];
        members.push_back(FakeMember{});
        members.back().label = std::move(label);
        return members.back();
    }

    ContextMask context() const override { return ctx; }
    bool carrierIsSubsystem() override { return subsystem; }
    std::optional<double> projectionRange() const override { return range; }
    std::optional<double> read(Source source, AttrKey attr) override {
        ++reads;
        switch (source) {
            case Source::Carrier: return get(carrier, attr);
            case Source::Ship: return get(ship, attr);
            case Source::Charge: return get(charge, attr);
            case Source::CarrierBase: return get(carrierBase, attr);
            case Source::ShipBase: return get(shipBase, attr);
        }
        return std::nullopt;
    }
    double carrierLevel() override { return level; }
    std::optional<int> carrierSkillID() override { return skillID; }
    double skillLevel(const NamedRef& skill) override {
        // A skill the test didn't list counts as level 0.
        auto it = charLevels.find(std::string(skill.name));
        return it == charLevels.end() ? 0.0 : it->second;
    }
    std::optional<double> skillAttr(const NamedRef& skill, AttrKey attr) override {
        auto it = skillItems.find(std::string(skill.name));
        // Empty in two cases: the skill isn't listed, or it is listed without this attribute.
        return it == skillItems.end() ? std::nullopt : get(it->second, attr);
    }
    bool shipRequiresSkill(const NamedRef& skill) override { return shipSkills.count(std::string(skill.name)) > 0; }
    bool hasCharge() override { return charged; }
    double squadronSize() override { return squadron; }
    double resistance() override { return resist; }

    void apply(Store store, const StoreOp& op) override {
        // Indexed by the numeric value of store, so the order must match that enumeration.
        static const char* names[] = {"ship", "carrier", "charge", "extra"};
        log.push_back(std::string(names[static_cast<int>(store)]) + " " + describeOp(op));
    }
    void forEach(ListKind list, MemberVisitor& visitor) override {
        // Indexing the map creates an empty list for a kind no test has filled, and nothing is
        // visited.
        for (auto& m : lists[static_cast<int>(list)]) {
            // Set at each visit and not in add, so the pointer refers to this environment's log
            // even if the environment was copied after its members were added.
            m.log = &log;
            visitor.visit(m);
        }
    }
    void setReloadTime(double ms) override { log.push_back("reload " + formatNumber(ms)); }
    void setForceReload() override { log.push_back("forceReload"); }
    void addCommandBonus(double buffID, double value, RunTime runTime) override {
        log.push_back("commandBonus " + formatNumber(buffID) + " " + formatNumber(value) + " " +
                      std::string(runTimeName(runTime)));
    }
    void addDrain(double cycle, double amount, double clip, std::optional<double> reload) override {
        // The reload time is appended only when given, so an entry has three or four numbers.
        log.push_back("drain " + formatNumber(cycle) + " " + formatNumber(amount) + " " + formatNumber(clip) +
                      (reload ? " " + formatNumber(*reload) : ""));
    }
    void addProjectedEcm(double strength) override { log.push_back("ecm " + formatNumber(strength)); }
    void appendRepair(RepairList list, double amount, double cycle) override {
        // Order must match the RepairList enumeration, whose value is the index.
        static const char* names[] = {"armor", "armorPreSpool", "armorFullSpool", "shield", "hull"};
        log.push_back(std::string("repair ") + names[static_cast<int>(list)] + " " + formatNumber(amount) + " " +
                      formatNumber(cycle));
    }
};

// Parses one table text (file "test.tbl").
inline EffectTable parseText(std::string_view text) {
    TableSource source{"test.tbl", text};
    return parseEffectTable(std::span<const TableSource>(&source, 1));
}

// Runs the line of an identifier of a table against the environment.
inline void run(const EffectTable& table, int id, FakeEnv& env) {
    const EffectLine* line = table.find(id);
    // An unknown identifier throws with its number instead of passing a null line on.
    if (!line) throw std::runtime_error("no line " + std::to_string(id));
    runEffectLine(table, *line, env);
}

}  // namespace effect_table_test
