// The effect table of effects 3959 to 6582 against the game data's own modifier information:
// for a sample of lines (tests/fixtures/effects/modifierInfo3959.yaml, extracted from the
// export's dogmaEffects.yaml), the attributes a line modifies and the carrier attributes it
// reads as amounts agree with the export's modified and modifying attributes, and the skills
// and groups the export's modifiers select by are among those the line's filters test.
// Identifiers are turned into names through the real game database. Where the line knowingly
// differs from the export, its identifier is listed below and the difference must still be
// there.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/notation.h"
#include "morvast/gamedata.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace morvast {
namespace {

using effects::EffectLine;
using effects::EffectTable;
using Names = std::set<std::string>;

// Lines that differ from the export's modifier information on purpose, with the reason.
const std::map<int, const char*> kKnownDifferences = {
    {5934, "the scrambler's rows leave out the export's maxVelocityMultiplier modifier"},
    {5998, "boosts agility by freighterBonusO2, not the maintenance bay its name suggests"},
    {6001, "boosts the maintenance bay by freighterBonusO1, not agility"},
};

const EffectTable& ownTable() {
    static const EffectTable table = [] {
        for (const effects::TableSource& source : effects::embeddedTableSources())
            if (source.file == "effects-3959.tbl") return effects::parseEffectTable(std::span(&source, 1));
        throw std::runtime_error("effects-3959.tbl is not embedded");
    }();
    return table;
}

// What a line modifies, reads from its carrier (or its charge) as amounts, and tests in its filters.
struct LineFacts {
    Names modified, read, skills, groups;
};

LineFacts factsOf(const EffectTable& table, const EffectLine& line) {
    LineFacts facts;
    auto reads = [&](effects::ExprRef expr) {
        for (std::uint32_t i = expr.begin; i < expr.end; ++i) {
            const effects::VInstr& in = table.values[i];
            // The carrier's own attributes, or those of its charge (the export's "other" item).
            if (in.op == effects::VOp::Read &&
                (in.source == effects::Source::Carrier || in.source == effects::Source::Charge))
                facts.read.insert(std::string(attrName(in.attr)));
        }
    };
    for (const effects::Operation& op : table.operations(line)) {
        if (op.kind == effects::OpKind::Guard) continue;
        facts.modified.insert(std::string(attrName(op.attr)));
        reads(op.value);
        for (std::uint32_t i = op.filter.begin; i < op.filter.end; ++i) {
            const effects::FInstr& in = table.filters[i];
            if (in.op == effects::FOp::NeedsSkill) facts.skills.insert(std::string(table.names[in.name].name));
            if (in.op == effects::FOp::InGroup) facts.groups.insert(std::string(table.names[in.name].name));
        }
    }
    return facts;
}

std::string joined(const Names& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
    return "{" + out + "}";
}

class ModifierInfo3959 : public testing::Test {
protected:
    void SetUp() override {
        const fs::path path = fs::path(ALTRIX_BINARY_DIR) / "eve.db";
        if (!fs::exists(path))
            GTEST_SKIP() << "No game database at " << path.string() << "; run scripts/setup-gamedata "
                         << ALTRIX_BINARY_DIR << " to build it.";
        db::closeForTests();
        db::clearGameDataCachesForTests();
        config::gamedata_connectionstring = path.string();
        config::saveddata_connectionstring = (dir_.path() / "saveddata.db").string();
        db::open();
    }
    void TearDown() override {
        db::closeForTests();
        db::clearGameDataCachesForTests();
    }

    static std::string attributeName(int id) {
        auto info = db::getAttributeInfo(id);
        return info ? info->name : "attribute " + std::to_string(id);
    }

    altrix::test::TempDir dir_{"altrix-modifierinfo3959"};
};

TEST_F(ModifierInfo3959, SampledLinesAgreeWithTheExportsModifiers) {
    const YAML::Node extract =
        YAML::LoadFile((fs::path(ALTRIX_TEST_FIXTURES) / "effects" / "modifierInfo3959.yaml").string());
    ASSERT_TRUE(extract.IsMap());
    ASSERT_GE(extract.size(), 50u);
    const EffectTable& table = ownTable();
    std::set<int> seen;
    for (const auto& entry : extract) {
        const int id = entry.first.as<int>();
        seen.insert(id);
        SCOPED_TRACE("effect " + std::to_string(id));
        const EffectLine* line = table.find(id);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->handler, effects::HandlerKind::Operations);
        EXPECT_EQ(line->name, entry.second["effectName"].as<std::string>());

        LineFacts export_;
        for (const YAML::Node& m : entry.second["modifierInfo"]) {
            if (m["modifiedAttributeID"]) export_.modified.insert(attributeName(m["modifiedAttributeID"].as<int>()));
            if (m["modifyingAttributeID"]) export_.read.insert(attributeName(m["modifyingAttributeID"].as<int>()));
            if (m["skillTypeID"]) {
                auto skill = db::getItem(m["skillTypeID"].as<int>());
                export_.skills.insert(skill ? skill->typeName : "type " + m["skillTypeID"].as<std::string>());
            }
            if (m["groupID"]) {
                auto group = db::getGroup(m["groupID"].as<int>());
                export_.groups.insert(group ? group->name : "group " + m["groupID"].as<std::string>());
            }
        }
        const LineFacts own = factsOf(table, *line);
        const bool agrees = own.modified == export_.modified && own.read == export_.read &&
                            std::includes(own.skills.begin(), own.skills.end(), export_.skills.begin(),
                                          export_.skills.end()) &&
                            std::includes(own.groups.begin(), own.groups.end(), export_.groups.begin(),
                                          export_.groups.end());
        auto known = kKnownDifferences.find(id);
        if (known != kKnownDifferences.end()) {
            EXPECT_FALSE(agrees) << "listed as a known difference (" << known->second << ") but agrees now";
            continue;
        }
        EXPECT_TRUE(agrees) << "modified " << joined(own.modified) << " vs " << joined(export_.modified) << "; read "
                            << joined(own.read) << " vs " << joined(export_.read) << "; skills "
                            << joined(own.skills) << " vs " << joined(export_.skills) << "; groups "
                            << joined(own.groups) << " vs " << joined(export_.groups);
    }
    for (const auto& [id, reason] : kKnownDifferences) EXPECT_TRUE(seen.count(id)) << id << " is not sampled";
}

}  // namespace
}  // namespace morvast
