/*
 * Checks the fit picker's rules on plain lists, without a window. Five sample fits go through
 * offeredFits, whose sorted result searchFits then narrows, while withFits and withoutFits grow
 * and shrink a chosen list. Results are compared as ID lists, so order counts as well as
 * membership.
 */
#include "gui/fitPickerRules.h"

#include <gtest/gtest.h>

namespace altrix::gui {
namespace {

// Each call allocates a new record, so equal arguments still give distinct pointers.
FitLitePtr lite(int id, std::string name, std::string ship, std::string shortName) {
    return std::make_shared<service::FitLiteEntry>(service::FitLiteEntry{id, std::move(name), 0, std::move(ship), std::move(shortName)});
}

std::vector<int> ids(const std::vector<FitLitePtr>& fits) {
    std::vector<int> out;
    for (const auto& fit : fits) out.push_back(fit->ID);
    return out;
}

class FitPickerRules : public ::testing::Test {
protected:
    // An index is one less than the ID: all[3] is fit 4.
    std::vector<FitLitePtr> all = {lite(1, "Kiter", "Rifter", "Rifter"), lite(2, "Brawler", "Rifter", "Rifter"),
                                   lite(3, "Armor brawl", "Vexor Navy Issue", "VNI"), lite(4, "Shield", "Drake", "Drake"),
                                   lite(5, "brawler", "Rifter", "Rifter")};
};

TEST_F(FitPickerRules, OfferedFitsLeaveOutTheCallersAndSortByShipThenName) {
    // Capitals sort first within a ship, so Kiter (1) precedes brawler (5).
    EXPECT_EQ(ids(offeredFits(all, {})), (std::vector<int>{4, 2, 1, 5, 3}));
    EXPECT_EQ(ids(offeredFits(all, {2, 4})), (std::vector<int>{1, 5, 3}));
}

TEST_F(FitPickerRules, EveryWordInAnyCaseInNameShipOrShortName) {
    const auto offered = offeredFits(all, {});
    struct Case {
        std::string text;
        std::vector<int> found;
    };
    // Blank text finds nothing. Words may match different fields of one fit: "vni" is in fit 3's
    // short name, "brawl" in its name.
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"brawl", {2, 5, 3}},
        {"BRAWL rifter", {2, 5}},
        {"vni brawl", {3}},
        {"navy  armor", {3}},
        {"rifter drake", {}},
        {"kit", {1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(searchFits(offered, c.text)), c.found) << '"' << c.text << '"';
}

TEST_F(FitPickerRules, AddingKeepsOneOfEachInOrderAndRemovingTakesOut) {
    std::vector<FitLitePtr> chosen;
    chosen = withFits(chosen, {all[3], all[0]});
    EXPECT_EQ(ids(chosen), (std::vector<int>{4, 1}));
    chosen = withFits(chosen, {all[0], all[1]});
    EXPECT_EQ(ids(chosen), (std::vector<int>{4, 2, 1})) << "an added fit already there is not doubled";
    // The same name on another record object is another fit.
    chosen = withFits(chosen, {lite(1, "Kiter", "Rifter", "Rifter")});
    EXPECT_EQ(chosen.size(), 4u);
    // Fit 5 was never chosen, so removing it has no effect.
    chosen = withoutFits(chosen, {all[3], all[4]});
    EXPECT_EQ(ids(chosen), (std::vector<int>{2, 1, 1}));
}

}  // namespace
}  // namespace altrix::gui
