/*
 * Checks the rules behind the damage pattern, target profile and implant set editors by calling
 * them directly, without opening a window. Names are tested against a list of taken ones, amounts
 * and shares are turned into text and numbers, and typed boxes go into a target profile and are
 * read back. The tests walk tables of cases and use EXPECT checks that print the input or index,
 * so one wrong row is identified and the rows after it still run.
 */
#include "gui/profileEditorRules.h"

#include "morvast/saveddata/targetProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace altrix::gui {
namespace {

// Surrounding blanks are ignored but letter case counts: with "Alpha" taken, " Alpha " is refused
// while "alpha" passes. A name of only spaces and tabs gets the same message as an empty one.
TEST(ProfileEditorNames, BlankAndTakenNamesAreRefused) {
    const std::vector<std::string> taken = {"Alpha", "Uniform"};
    struct Case {
        std::string text;
        std::optional<std::string> pattern, profile, implantSet;
    };
    // An empty optional stands for a name that is not refused; a refused one carries the message
    // to show.
    const std::optional<std::string> accepted;
    const std::vector<Case> cases = {
        {"Beta", accepted, accepted, accepted},
        {"alpha", accepted, accepted, accepted},
        {"", "You must supply a name for your Damage Profile!", "You must supply a name for your Target Profile!",
         "You must supply a name for the Implant Set!"},
        {" \t ", "You must supply a name for your Damage Profile!", "You must supply a name for your Target Profile!",
         "You must supply a name for the Implant Set!"},
        {"Alpha", "Damage Profile name already in use, please choose another.",
         "Target Profile name already in use, please choose another.",
         "Implant Set name already in use, please choose another."},
        {" Alpha ", "Damage Profile name already in use, please choose another.",
         "Target Profile name already in use, please choose another.",
         "Implant Set name already in use, please choose another."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(damagePatternNameRefusal(c.text, taken), c.pattern) << '"' << c.text << '"';
        EXPECT_EQ(targetProfileNameRefusal(c.text, taken), c.profile) << '"' << c.text << '"';
        EXPECT_EQ(implantSetNameRefusal(c.text, taken), c.implantSet) << '"' << c.text << '"';
    }
}

TEST(DamagePatternRules, SharesAmountsAndShownValues) {
    struct Share {
        double amount, total;
        std::string text;
    };
    // A total of 0 must give "0.0%" and not the result of dividing by zero. Otherwise the share is
    // rounded to one decimal: 2 of 3 is 66.67 percent, shown as "66.7%".
    for (const auto& c : std::vector<Share>{{10, 20, "50.0%"}, {0, 20, "0.0%"}, {0, 0, "0.0%"}, {1, 3, "33.3%"},
                                            {2, 3, "66.7%"}, {12.5, 50, "25.0%"}})
        EXPECT_EQ(damageShareText(c.amount, c.total), c.text) << c.amount << "/" << c.total;

    struct Box {
        std::string text;
        double amount;
    };
    // Text without a digit, empty or a lone point, counts as 0.
    for (const auto& c : std::vector<Box>{{"", 0}, {".", 0}, {"12.5", 12.5}, {"7", 7}, {"0", 0}})
        EXPECT_EQ(boxAmount(c.text), c.amount) << c.text;

    // Halves go to the even neighbour.
    for (const auto& [stored, shown] : std::vector<std::pair<double, double>>{
             {12.5, 12}, {13.5, 14}, {12.4, 12}, {12.6, 13}, {0, 0}, {0.5, 0}})
        EXPECT_EQ(shownWholeAmount(stored), shown) << stored;
}

// Both ends of the range are allowed, so "100" passes and "100.01" does not. An empty box is
// valid, but a lone point is a formatting error, unlike in the damage boxes, where it reads as 0.
TEST(TargetProfileRules, ResistCheck) {
    const ResistValidator check;
    struct Case {
        std::string text;
        bool valid;
        // Stays empty for valid text.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"", true, ""},
        {"0", true, ""},
        {"57.5", true, ""},
        {"100", true, ""},
        {"100.01", false, "Incorrect range (must be 0-100)"},
        {"150", false, "Incorrect range (must be 0-100)"},
        {".", false, "Incorrect formatting (decimals only)"},
        {"1.2.3", false, "Incorrect formatting (decimals only)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check.validate(c.text), c.valid) << c.text;
        EXPECT_EQ(check.getReason(c.text), c.reason) << c.text;
    }
}

TEST(TargetProfileRules, BoxesIntoTheProfileAndBack) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        std::array<std::string, 4> resists, attributes;
        std::optional<std::string> refusal;
        // Resists are typed in percent and stored as fractions, in the order em, thermal, kinetic,
        // explosive: "57.5" becomes 0.575.
        std::array<double, 4> storedResists;
        std::array<double, 4> read;  // speed, signature radius, radius, hit points as read
        std::array<std::string, 4> shownAttributes;
    };
    const std::vector<Case> cases = {
        {{"57.5", "", "10", "100"}, {"400", "35", "50", "1000"}, std::nullopt, {0.575, 0, 0.1, 1},
         {400, 35, 50, 1000}, {"400", "35", "50", "1000"}},
        // Empty signature radius and hit points read as infinite and show empty; empty speed
        // and radius read and show 0.
        {{"", "", "", ""}, {"", "", "", ""}, std::nullopt, {0, 0, 0, 0}, {0, kInf, 0, kInf}, {"0", "", "0", ""}},
        // A refused resist stops there: the resists before it are taken, nothing after.
        {{"20", "150", "30", "40"}, {"1", "2", "3", "4"}, "Incorrect range (must be 0-100)", {0.2, 0.9, 0.9, 0.9},
         {9, 9, 9, 9}, {"9", "9", "9", "9"}},
        {{".", "", "", ""}, {"1", "2", "3", "4"}, "Incorrect formatting (decimals only)", {0.9, 0.9, 0.9, 0.9},
         {9, 9, 9, 9}, {"9", "9", "9", "9"}},
    };
    for (const auto& c : cases) {
        // The starting values 0.9 and 9 are typed in no case, so a field that was left alone can
        // be told from one that was written. With "150" in the second box, em becomes 0.2 while
        // the other resists stay at 0.9 and the attributes at 9.
        morvast::TargetProfile profile(0.9, 0.9, 0.9, 0.9, 9.0, 9.0, 9.0, 9.0);
        EXPECT_EQ(takeProfileBoxes(c.resists, c.attributes, profile), c.refusal) << c.resists[0] << c.resists[1];
        const double resists[] = {profile.emAmount, profile.thermalAmount, profile.kineticAmount, profile.explosiveAmount};
        // Scaling a percentage to a fraction can leave a rounding error, so the resists are
        // compared with a small tolerance. The attributes are stored unscaled and compared
        // exactly, which also holds for infinity.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(resists[i], c.storedResists[i]) << i;
        const double read[] = {profile.maxVelocity(), profile.signatureRadius(), profile.radius(), profile.hp()};
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(read[i], c.read[i]) << i;
        const auto [shownResists, shownAttributes] = profileBoxTexts(profile);
        EXPECT_EQ(shownAttributes, c.shownAttributes);
        // After a refusal the profile still holds old resists, which cannot match the typed text,
        // so only accepted cases are compared.
        if (!c.refusal) {
            // Shown back as typed (empty resists show 0).
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ(shownResists[i], c.resists[i].empty() ? "0" : c.resists[i]) << i;
        }
    }
}

}  // namespace
}  // namespace altrix::gui
