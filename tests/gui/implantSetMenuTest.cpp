// The "Apply Implant Set" submenu plan, without a window: the order of sets and grades, the
// separator and the saved sets.
#include "gui/builtinContextMenus/implantSetMenus.h"
#include "morvast/saveddata/implantSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using Kind = ImplantSetMenuEntry::Kind;
using Structured = service::PrecalcedImplantSets::Structured;

namespace {

// The plan written out: "label" for an entry, "-" for a separator, "label{child|child}" for a
// parent; game entries as "label=implants".
std::string outline(const std::vector<ImplantSetMenuEntry>& plan) {
    std::string out;
    for (const auto& entry : plan) {
        // The space goes in only once something has been written, so entries are parted by single
        // spaces and an empty plan gives "", which the last case of the plan test expects.
        if (!out.empty()) out += ' ';
        switch (entry.kind) {
            case Kind::Separator: out += "-"; break;
            case Kind::GameSet: out += entry.label + "=" + entry.implants; break;
            // A "?" after the label marks an entry that carries no set, or one whose name differs
            // from the label. No expected text has one, so a wrong pairing fails the comparison.
            case Kind::SavedSet: out += entry.label + (entry.saved && entry.saved->name == entry.label ? "" : "?"); break;
            case Kind::Parent: {
                std::string inner;
                // Each child is outlined as a plan of its own, so no space is put before it and
                // "|" alone parts siblings: grades "2" and "3" come out as
                // "Low-grade=2|Mid-grade=3".
                for (const auto& child : entry.children) inner += (inner.empty() ? "" : "|") + outline({child});
                out += entry.label + "{" + inner + "}";
                break;
            }
        }
    }
    return out;
}

// Keeps the order of the names given, so any sorting seen in the outline is the plan's own work:
// "b", "B", "a" must come back as "B|a|b".
std::vector<std::shared_ptr<morvast::ImplantSet>> saved(const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<morvast::ImplantSet>> sets;
    for (const auto& name : names) sets.push_back(std::make_shared<morvast::ImplantSet>(name));
    return sets;
}

}  // namespace

TEST(ImplantSetMenuPlan, SetsGradesSeparatorAndSavedSets) {
    struct Case {
        const char* what;
        Structured game;
        std::vector<std::string> savedNames;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"grades low to high whatever the data's order",
         {{"Snake", {{"High-grade", "1"}, {"Low-grade", "2"}, {"Mid-grade", "3"}}}},
         {},
         "Snake{Low-grade=2|Mid-grade=3|High-grade=1}"},
        {"grade names compared without case; unknown grades last, by name",
         {{"Halo", {{"Zeta", "9"}, {"HIGH-GRADE", "1"}, {"Alpha", "8"}, {"low-grade", "2"}}}},
         {},
         "Halo{low-grade=2|HIGH-GRADE=1|Alpha=8|Zeta=9}"},
        {"a set of one grade is one entry named after the set",
         {{"Genolution", {{std::nullopt, "2082,2589"}}}, {"Crystal", {{"High-grade", "5"}}}},
         {},
         "Crystal=5 Genolution=2082,2589"},
        {"sets in plain order of their names (capitals first)",
         {{"snake", {{std::nullopt, "1"}}}, {"Talisman", {{std::nullopt, "2"}}}, {"Ascendancy", {{std::nullopt, "3"}}}},
         {},
         "Ascendancy=3 Talisman=2 snake=1"},
        {"saved sets only: no separator", {}, {"b", "B", "a"}, "Saved Sets{B|a|b}"},
        {"both kinds: a separator between",
         {{"Halo", {{"Mid-grade", "4"}}}},
         {"Mine"},
         "Halo=4 - Saved Sets{Mine}"},
        {"nothing at all: no entry", {}, {}, ""},
    };
    // The sets made by saved() live until the end of this whole expression, so they are still
    // there when outline() reads each entry's saved name.
    for (const auto& c : cases) EXPECT_EQ(outline(implantSetMenuPlan(c.game, saved(c.savedNames))), c.expected) << c.what;
}

TEST(ImplantSetMenuPlan, GradeRanks) {
    // Case does not matter but the hyphen does: "High grade" gets 3, the same rank as the empty
    // and the unknown grade. Grades that share rank 3 are told apart by name in the plan, as Alpha
    // before Zeta above.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Low-grade", 0}, {"low-grade", 0}, {"MID-GRADE", 1}, {"High-grade", 2}, {"", 3}, {"Special", 3}, {"High grade", 3},
    };
    for (const auto& [grade, rank] : cases) EXPECT_EQ(gradeRank(grade), rank) << grade;
}
