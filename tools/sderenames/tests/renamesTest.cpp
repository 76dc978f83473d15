#include "tools/sderenames/renames.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using sderenames::LeftOut;

const std::set<int> modulesAndCharges = {7, 8};

std::vector<std::pair<std::string, std::string>> pairs(const sderenames::Derived& derived) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : derived.renames) out.emplace_back(r.oldName, r.newName);
    return out;
}

const LeftOut* leftOut(const sderenames::Derived& derived, const std::string& name) {
    for (const auto& left : derived.leftOut)
        if (left.name == name) return &left;
    return nullptr;
}

// Three versions of a small export, oldest first:
// - 1 is renamed twice (a chain): both old names lead to its current name;
// - 2 ("Gas Harvester I") is renamed, and a newer item 3 takes over its old name;
// - 4 and 5 both carried "Twin Name" and are named differently now;
// - 6 is a ship (not kept), 7 never changed, 8 exists only in the old versions;
// - 9 went back to its oldest name (the middle name is the only old one);
// - 11 is no longer published (not kept).
const std::vector<sderenames::TypeNames> older = {
    {{1, "Field I"}, {2, "Gas Harvester I"}, {4, "Twin Name"}, {6, "Old Hull"}, {7, "Plain I"},
     {8, "Gone I"}, {9, "Back I"}, {11, "Withdrawn I"}},
    {{1, "Shield Hardener I"}, {2, "Gas Harvester I"}, {5, "Twin Name"}, {6, "Old Hull"}, {7, "Plain I"},
     {8, "Gone I"}, {9, "Middle I"}},
};
const sderenames::CurrentTypes current = {
    {1, {"Multispectrum Hardener I", 7}}, {2, {"Gas Scoop I", 7}}, {3, {"Gas Harvester I", 7}},
    {4, {"Twin Charge L", 8}},           {5, {"Twin Charge M", 8}}, {6, {"New Hull", 6}},
    {7, {"Plain I", 7}},                 {9, {"Back I", 7}},       {11, {"Retired Withdrawn I", 7, false}},
};

TEST(DeriveRenames, ChainsLeadToTheCurrentNameAndOnlyKeptCategoriesCount) {
    const auto derived = sderenames::deriveRenames(older, current, modulesAndCharges);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Middle I", "Back I"},
        {"Field I", "Multispectrum Hardener I"},
        {"Shield Hardener I", "Multispectrum Hardener I"},
    };
    EXPECT_EQ(pairs(derived), expected);
    EXPECT_EQ(derived.renames.at(1).typeID, 1);
    EXPECT_EQ(derived.renames.at(1).categoryID, 7);
}

TEST(DeriveRenames, ANameThatBelongsToAnotherItemOrToSeveralIsLeftOut) {
    const auto derived = sderenames::deriveRenames(older, current, modulesAndCharges);
    const LeftOut* reused = leftOut(derived, "Gas Harvester I");
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->reason, LeftOut::Reason::NowAnotherItem);
    EXPECT_EQ(reused->formerTypes, std::vector<sderenames::TypeID>{2});
    EXPECT_EQ(reused->currentTypes, std::vector<sderenames::TypeID>{3});

    const LeftOut* twin = leftOut(derived, "Twin Name");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->reason, LeftOut::Reason::SeveralItems);
    EXPECT_EQ(twin->formerTypes, (std::vector<sderenames::TypeID>{4, 5}));

    // The ship's rename is not kept and not listed; nothing else is left out.
    EXPECT_EQ(leftOut(derived, "Old Hull"), nullptr);
    EXPECT_EQ(leftOut(derived, "Withdrawn I"), nullptr);
    EXPECT_EQ(derived.leftOut.size(), 2u);
    for (const auto& r : derived.renames) EXPECT_NE(r.oldName, "Gas Harvester I");
}

TEST(DeriveRenames, ItemsRenamedAlikeShareTheirOldName) {
    // Two items that both carried "Probe Launcher" and are both named "Core Probe Launcher I" now
    // (a duplicate entry of the export): one pair.
    const std::vector<sderenames::TypeNames> old = {{{10, "Probe Launcher"}, {11, "Probe Launcher"}}};
    const sderenames::CurrentTypes now = {{10, {"Core Probe Launcher I", 7}}, {11, {"Core Probe Launcher I", 7}}};
    const auto derived = sderenames::deriveRenames(old, now, modulesAndCharges);
    EXPECT_EQ(pairs(derived), (std::vector<std::pair<std::string, std::string>>{{"Probe Launcher", "Core Probe Launcher I"}}));
    EXPECT_TRUE(derived.leftOut.empty());
}

TEST(DeriveRenames, NamesTheTableCannotHoldAreLeftOut) {
    const std::vector<sderenames::TypeNames> old = {
        {{20, "Tab\tName"}, {21, "#Hash"}, {22, "[Bracket]"}, {23, "Line\nBreak"}, {24, "Fine I"}}};
    const sderenames::CurrentTypes now = {{20, {"A", 7}}, {21, {"B", 7}}, {22, {"C", 7}}, {23, {"D", 7}}, {24, {"Fine\tII", 7}}};
    const auto derived = sderenames::deriveRenames(old, now, modulesAndCharges);
    EXPECT_TRUE(derived.renames.empty());
    ASSERT_EQ(derived.leftOut.size(), 5u);
    for (const auto& left : derived.leftOut) EXPECT_EQ(left.reason, LeftOut::Reason::NotWritable) << left.name;
}

TEST(WriteTable, OnePackGroupedByCategoryWithTheLeftOutNamesAsComments) {
    const auto derived = sderenames::deriveRenames(older, current, modulesAndCharges);
    const std::string text = sderenames::writeTable(derived, "exportHistory", {{7, "Module"}}, {"1.0.0", "2.0.0", "3.0.0"});
    EXPECT_NE(text.find("1.0.0, 2.0.0, 3.0.0"), std::string::npos);
    EXPECT_NE(text.find("\n[exportHistory]\n"), std::string::npos);
    EXPECT_NE(text.find("\n# Module (3)\nMiddle I\tBack I\nField I\tMultispectrum Hardener I\n"
                        "Shield Hardener I\tMultispectrum Hardener I\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n#   Gas Harvester I: now the name of another item (earlier type 2, now type 3)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n#   Twin Name: earlier the name of several items (earlier type 4 5)\n"), std::string::npos) << text;
    // Every line is a comment, blank, the pack header or one pair.
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#' || line == "[exportHistory]") continue;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
    }
}

}  // namespace
