// The effect table's lines of effects 699 to 3900 against the game's own modifier
// information: for a sample of lines, each modification the game data lists (modified
// attribute, modifying attribute, operation, target kind and the skill or group that chooses
// the targets) must be one the line makes, and each store operation of the line must be one
// the game data lists. The game data comes from an extract of the static data export's
// dogmaEffects.yaml (tests/fixtures/effects/modifierInfo0699.json, written by
// modifierInfo0699-extract.py beside it). Where the line deliberately does something else, the
// line holds and the effect is listed below as a known difference.

#include "morvast/attributeTable.h"
#include "morvast/effects/notation.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace morvast::effects {
namespace {

// Effects whose line differs from the game's modifier information on purpose, and why.
const std::map<int, const char*> kKnownDifferences = {
    {763, "the game raises the character's missileDamageMultiplier; the line multiplies the four damage "
          "attributes of the missiles themselves, stacked"},
    {2776, "the game picks boosters by their group \"Booster\"; the line takes all of the fit's boosters"},
    {3526, "the game picks modules requiring \"Cynosural Field Theory\"; the line picks the group "
           "\"Cynosural Field Generator\""},
};

// One modification as the game data lists it.
struct GameModifier {
    std::string func;
    std::string domain;
    std::optional<int> operation;
    std::string modified;
    std::string modifying;
    std::optional<std::string> skill;
    std::optional<std::string> group;

    std::string describe() const {
        std::ostringstream s;
        s << func << "(" << domain << ") op " << (operation ? std::to_string(*operation) : "-") << " " << modified
          << " <- " << modifying;
        if (skill) s << " skill \"" << *skill << "\"";
        if (group) s << " group \"" << *group << "\"";
        return s.str();
    }
};

// One store operation of a table line.
struct LineModifier {
    Target target = Target::None;
    OpKind kind = OpKind::Boost;
    std::string attr;
    std::set<std::string> reads;        // carrier attributes the value reads
    std::set<std::string> filterNames;  // skill and group names of the filter

    std::string describe() const {
        std::ostringstream s;
        s << "target " << static_cast<int>(target) << " op " << static_cast<int>(kind) << " " << attr << " <- {";
        for (const auto& r : reads) s << " " << r;
        s << " } names {";
        for (const auto& n : filterNames) s << " \"" << n << "\"";
        s << " }";
        return s.str();
    }
};

std::vector<LineModifier> lineModifiers(const EffectTable& table, const EffectLine& line) {
    std::vector<LineModifier> out;
    for (const Operation& op : table.operations(line)) {
        if (!changesAnAttribute(op.kind)) continue;  // guards, reloads and the fit recorders change no attribute
        LineModifier m;
        m.target = op.target;
        m.kind = op.kind;
        m.attr = std::string(attrName(op.attr));
        for (std::uint32_t i = op.value.begin; i < op.value.end; ++i) {
            const VInstr& v = table.values[i];
            if (v.op == VOp::Read && (v.source == Source::Carrier || v.source == Source::CarrierBase))
                m.reads.insert(std::string(attrName(v.attr)));
        }
        for (std::uint32_t i = op.filter.begin; i < op.filter.end; ++i) {
            const FInstr& f = table.filters[i];
            if (f.op == FOp::NeedsSkill || f.op == FOp::InGroup) m.filterNames.insert(std::string(table.names[f.name].name));
        }
        out.push_back(std::move(m));
    }
    return out;
}

bool operationAgrees(OpKind kind, std::optional<int> operation) {
    if (!operation) return false;
    switch (kind) {
        case OpKind::PreAssign: return *operation == -1;
        case OpKind::Multiply: return *operation == 0 || *operation == 1 || *operation == 4 || *operation == 5;
        case OpKind::Increase: return *operation == 2 || *operation == 3;
        case OpKind::Boost: return *operation == 6;
        case OpKind::Force: return *operation == 7;
        default: return false;
    }
}

bool targetAgrees(Target target, const GameModifier& g) {
    const bool onShip = g.domain == "shipID", onChar = g.domain == "charID";
    const bool location = g.func == "LocationModifier" || g.func == "LocationGroupModifier" ||
                          g.func == "LocationRequiredSkillModifier";
    switch (target) {
        case Target::Ship: return g.func == "ItemModifier" && onShip;
        case Target::Carrier: return g.func == "ItemModifier" && g.domain == "itemID";
        case Target::CarrierCharge: return g.func == "ItemModifier" && g.domain == "otherID";
        case Target::FitExtra: return g.func == "ItemModifier" && (onShip || onChar);
        case Target::Modules: return location && onShip;
        case Target::Charges:
        case Target::ModuleCharges:
            return (g.func == "OwnerRequiredSkillModifier" && onChar) ||
                   (g.func == "LocationRequiredSkillModifier" && onShip);
        case Target::Drones:
        case Target::Fighters: return g.func == "OwnerRequiredSkillModifier" && onChar;
        case Target::Implants:
        case Target::Boosters: return location && onChar;
        default: return false;
    }
}

bool agrees(const LineModifier& t, const GameModifier& g) {
    if (t.attr != g.modified || !t.reads.count(g.modifying)) return false;
    if (!operationAgrees(t.kind, g.operation) || !targetAgrees(t.target, g)) return false;
    if (g.skill) return t.filterNames.count(*g.skill) > 0;
    if (g.group) return t.filterNames.count(*g.group) > 0;
    return t.filterNames.empty();
}

// What does not agree, one text per unmatched modification of either side; empty: agreement.
std::vector<std::string> differences(const std::vector<LineModifier>& line, const std::vector<GameModifier>& game) {
    std::vector<std::string> out;
    for (const GameModifier& g : game)
        if (std::none_of(line.begin(), line.end(), [&](const LineModifier& t) { return agrees(t, g); }))
            out.push_back("game data only: " + g.describe());
    for (const LineModifier& t : line)
        if (std::none_of(game.begin(), game.end(), [&](const GameModifier& g) { return agrees(t, g); }))
            out.push_back("table only: " + t.describe());
    return out;
}

struct SampledEffect {
    int id = 0;
    std::string name;
    std::vector<GameModifier> modifiers;
};

std::vector<SampledEffect> loadExtract() {
    const auto path = std::filesystem::path(ALTRIX_TEST_FIXTURES) / "effects" / "modifierInfo0699.json";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::vector<SampledEffect> out;
    for (const auto& e : doc.at("effects")) {
        SampledEffect s;
        s.id = e.at("effectID").get<int>();
        s.name = e.at("effectName").get<std::string>();
        for (const auto& m : e.at("modifierInfo")) {
            GameModifier g;
            g.func = m.at("func").get<std::string>();
            g.domain = m.value("domain", std::string());
            if (m.contains("operation")) g.operation = m.at("operation").get<int>();
            g.modified = m.value("modifiedAttribute", std::string());
            g.modifying = m.value("modifyingAttribute", std::string());
            if (m.contains("skill")) g.skill = m.at("skill").get<std::string>();
            if (m.contains("group")) g.group = m.at("group").get<std::string>();
            s.modifiers.push_back(std::move(g));
        }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(ModifierInfo0699, SampledLinesAgreeWithTheGamesModifierInformation) {
    const EffectTable& table = builtinEffectTable();
    const std::vector<SampledEffect> sample = loadExtract();
    ASSERT_FALSE(sample.empty());
    std::set<int> sampled;
    for (const SampledEffect& effect : sample) {
        SCOPED_TRACE("effect " + std::to_string(effect.id) + " " + effect.name);
        sampled.insert(effect.id);
        ASSERT_GE(effect.id, 699);
        ASSERT_LE(effect.id, 3900);
        const EffectLine* line = table.find(effect.id);
        ASSERT_NE(line, nullptr);
        // The game data writes some names with stray whitespace (a leading tab on 2979).
        std::string gameName = effect.name;
        gameName.erase(0, gameName.find_first_not_of(" \t"));
        gameName.erase(gameName.find_last_not_of(" \t") + 1);
        EXPECT_EQ(line->name, gameName);
        ASSERT_EQ(line->handler, HandlerKind::Operations) << "only lines written as operations are sampled";

        const std::vector<std::string> diffs = differences(lineModifiers(table, *line), effect.modifiers);
        auto known = kKnownDifferences.find(effect.id);
        if (known == kKnownDifferences.end()) {
            std::string all;
            for (const auto& d : diffs) all += "\n  " + d;
            EXPECT_TRUE(diffs.empty()) << "the line disagrees with the game data:" << all;
        } else {
            EXPECT_FALSE(diffs.empty()) << "listed as a known difference (" << known->second
                                        << ") but the line agrees: drop it from the list";
        }
    }
    for (const auto& [id, why] : kKnownDifferences)
        EXPECT_TRUE(sampled.count(id)) << "known difference " << id << " is not in the sample";
}

// The comparison itself: a line that changes the wrong attribute, reads the wrong one, uses
// another operation, another target or another skill is caught.
TEST(ModifierInfo0699, ComparisonCatchesEachKindOfMismatch) {
    const GameModifier game{"LocationRequiredSkillModifier", "shipID", 6, "speed", "shipBonusAC2", "Medium Energy Turret",
                            std::nullopt};
    const LineModifier good{Target::Modules, OpKind::Boost, "speed", {"shipBonusAC2"}, {"Medium Energy Turret"}};
    EXPECT_TRUE(differences({good}, {game}).empty());

    struct Case {
        const char* name;
        LineModifier line;
    };
    const Case cases[] = {
        {"modified attribute", {Target::Modules, OpKind::Boost, "falloff", {"shipBonusAC2"}, {"Medium Energy Turret"}}},
        {"modifying attribute", {Target::Modules, OpKind::Boost, "speed", {"shipBonusAC1"}, {"Medium Energy Turret"}}},
        {"operation", {Target::Modules, OpKind::Multiply, "speed", {"shipBonusAC2"}, {"Medium Energy Turret"}}},
        {"target", {Target::Ship, OpKind::Boost, "speed", {"shipBonusAC2"}, {"Medium Energy Turret"}}},
        {"skill", {Target::Modules, OpKind::Boost, "speed", {"shipBonusAC2"}, {"Large Energy Turret"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(differences({c.line}, {game}).size(), 2u) << c.name;
    // A line with an extra operation the game does not list.
    EXPECT_EQ(differences({good, cases[0].line}, {game}).size(), 1u);
}

}  // namespace
}  // namespace morvast::effects
