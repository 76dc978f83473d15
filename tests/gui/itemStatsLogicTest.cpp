// The item information window's arithmetic and texts that need neither a window nor game
// data: value texts, affliction lines, the description clean-up, the mutation slider's step,
// digits and gauge and the window cascade.
#include "gui/itemStats/itemStatsLogic.h"
#include "morvast/saveddata/drone.h"
#include "morvast/db/gamedata/queries.h"
#include "tests/gui/fixtureFitTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace altrix::gui::itemStats;

namespace {

// The third argument picks the rounding. With "prec" the fraction 0.123456 keeps three significant
// digits, while the whole number 1500 is not cut to three. With "dec" the value is rounded to
// three decimals, so 1.23456 becomes 1.235. A unit that is given follows after a space, also
// behind a text value; std::nullopt adds nothing.
TEST(ItemStatsValues, FormatValueRoundsAndAppendsTheUnit) {
    struct Case {
        DisplayValue value;
        std::optional<std::string> unit;
        std::string rounding;
        std::string expected;
    };
    const std::vector<Case> cases{
        {1500.0, std::nullopt, "prec", "1500"},
        {0.123456, std::string("m"), "prec", "0.123 m"},
        {2.0, std::nullopt, "dec", "2"},
        {1.23456, std::string("s"), "dec", "1.235 s"},
        {std::string("Yes"), std::string(""), "prec", "Yes "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatValue(c.value, c.unit, c.rounding), c.expected) << c.expected;
}

TEST(ItemStatsValues, PlainNumbersReadBackAsTheSameDouble) {
    EXPECT_EQ(plainNumber(2.0), "2.0");
    EXPECT_EQ(plainNumber(100000.0), "100000.0");
    EXPECT_EQ(plainNumber(0.1), "0.1");
    EXPECT_EQ(plainNumber(0.0001), "0.0001");
    EXPECT_EQ(plainNumber(0.00001), "1e-05");
    EXPECT_EQ(plainNumber(1.5e16), "1.5e+16");
    EXPECT_EQ(plainNumber(-3.25), "-3.25");
    EXPECT_EQ(plainNumber(0.0), "0.0");
    EXPECT_EQ(plainNumber(1687.5000000000002), "1687.5000000000002");
}

// A modifier is shown as its distance from 1 in percent. 1.25 gives exactly 25 and prints bare;
// 0.95 and 1.1 have no exact binary form, so their percents miss -5 and 10 by a hair and print
// with two decimals.
TEST(ItemStatsValues, ModifierPercentKeepsDecimalsOnlyWhenThePercentHasThem) {
    EXPECT_EQ(TranslateValueUnit(1.25, "%", "Modifier Percent"), "+25 %");
    EXPECT_EQ(TranslateValueUnit(0.75, "%", "Modifier Percent"), "-25 %");
    EXPECT_EQ(TranslateValueUnit(1.0, "%", "Modifier Percent"), "+0 %");
    EXPECT_EQ(TranslateValueUnit(0.95, "%", "Modifier Percent"), "-5.00 %");
    EXPECT_EQ(TranslateValueUnit(1.1, "%", "Modifier Percent"), "+10.00 %");
    // The inverse form shows what is left up to 1: 1 - 0.25 is 75 %.
    EXPECT_EQ(TranslateValueUnit(0.25, "%", "Inverse Absolute Percent"), "75 %");
    EXPECT_EQ(TranslateValueUnit(5000, "s", "Milliseconds"), "5 s");
    EXPECT_EQ(TranslateValueUnit(5, "m3", "Volume"), "5 m\u00b3");
    EXPECT_EQ(TranslateValueUnit(2, "", "Sizeclass"), "2 ");
}

// The flag adds the "s" of a stacking penalty, and two differing numbers, here 1.1 and 1.05, add
// the "r" of a resisted effect. afflictionLine turns these letters back into words, with the
// penalty first.
TEST(ItemStatsAffectedBy, OperatorsAndLines) {
    EXPECT_EQ(formatOperator(2, true, 1.1, 1.1), "s*");
    EXPECT_EQ(formatOperator(2, false, 1.1, 1.05), "r*");
    EXPECT_EQ(formatOperator(2, true, 1.1, 1.05), "sr*");
    EXPECT_EQ(formatOperator(0, false, 3, 3), "=");
    EXPECT_EQ(formatOperator(4, false, 3, 3), "\u2263");
    EXPECT_EQ(afflictionLine("Armor", "s*", 1.1), "Armor * 1.10 (penalized)");
    EXPECT_EQ(afflictionLine("Armor", "r*", 1.1), "Armor * 1.10 (resisted)");
    EXPECT_EQ(afflictionLine("Armor", "sr*", 1.1), "Armor * 1.10 (penalized)(resisted)");
    // A negative bonus moves its sign into the operator, so "+" with -5 reads as a subtraction of
    // 5.00.
    EXPECT_EQ(afflictionLine("CPU", "+", -5), "CPU - 5.00 ");
    EXPECT_EQ(afflictionLine("CPU", "*", 1.1), "CPU * 1.10 ");
}

TEST(ItemStatsDescription, LineFeedsBreakAndColoursAndLinksLeaveTheirWordsOnly) {
    EXPECT_EQ(descriptionBody("one\ntwo"), "one<br>two");
    EXPECT_EQ(descriptionBody("a <font color=\"#ff0000\">red</font> word"), "a red word");
    // Link tags must go even when the href has no quotes or the closing tag holds spaces.
    EXPECT_EQ(descriptionBody("see <a href=showinfo:587>Rifter</a> and <a href=x>more</ a >"), "see Rifter and more");
    EXPECT_EQ(descriptionBody("<b>bold</b> stays"), "<b>bold</b> stays");
    EXPECT_EQ(htmlColour(255, 16, 0), "#ff1000");
    EXPECT_EQ(htmlPage("x", "#ffffff", "#000000"), "<body bgcolor='#ffffff' text='#000000'>x</body>");
}

TEST(ItemStatsSlider, StepDigitsAndGauge) {
    // Each step is 1, 2 or 5 times a power of ten and splits its range into 10 to 20 moves: 7.5 /
    // 0.5 is 15, 400 / 20 is 20. The tolerance is relative to the step, so small steps are checked
    // as strictly as large ones.
    const std::vector<std::pair<double, double>> steps{{12, 1}, {0.3, 0.02}, {100, 10}, {7.5, 0.5}, {400, 20}};
    for (const auto& [range, step] : steps) EXPECT_NEAR(sliderStep(range), step, step * 1e-9) << range;
    // Ends that need few decimals still get three, longer ones get what they need, and 1.2345678
    // stops at five.
    EXPECT_EQ(sliderDigits(24, 36), 3);
    EXPECT_EQ(sliderDigits(0.0125, 0.0375), 4);
    EXPECT_EQ(sliderDigits(1.23456, 2), 5);
    EXPECT_EQ(sliderDigits(1.2345678, 2), 5);
    // The arguments are value, base, low end, high end and inverse. Each side of the base is
    // scaled by its own length: 15 is 5 of the 10 up to 20, thus 50, while 5 is all of the 5 down
    // to the low end, thus -100. Inverse flips the sign.
    EXPECT_DOUBLE_EQ(sliderPercentage(15, 10, 5, 20, false), 50);
    EXPECT_DOUBLE_EQ(sliderPercentage(5, 10, 5, 20, false), -100);
    EXPECT_DOUBLE_EQ(sliderPercentage(15, 10, 5, 20, true), -50);
    // With both ends on the base there is no length to divide by; the gauge stays at 0.
    EXPECT_DOUBLE_EQ(sliderPercentage(10, 10, 10, 10, false), 0);
    // For the first two pairs the answer is the opposite of the flag passed in; armorHP agrees
    // with its flag.
    EXPECT_FALSE(mutationHighIsGood("Stasis Web", "speedFactor", true));
    EXPECT_TRUE(mutationHighIsGood("Damage Control", "duration", false));
    EXPECT_TRUE(mutationHighIsGood("Armor Plate", "armorHP", true));
}

TEST(ItemStatsWindow, CascadeStepsRestartAtTheEdgeAndReuseTheLastStep) {
    Cascade c;
    // A large main window: five windows step 30 pixels apart.
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(c.next(0, 0, 1600, 1000, 640, 600), n);
    c.release(3);  // an earlier window frees nothing
    EXPECT_EQ(c.next(0, 0, 1600, 1000, 640, 600), 6);
    c.release(6);  // the last one: the next window takes its step
    EXPECT_EQ(c.next(0, 0, 1600, 1000, 640, 600), 6);
    // Past the edge (3 x 30 > 700 - 640): that window keeps its step, the next one starts
    // again at 2.
    Cascade small;
    EXPECT_EQ(small.next(0, 0, 700, 700, 640, 600), 1);
    // Two steps are 60 pixels, exactly the 700 - 640 left over, and still count as inside. The
    // height leaves 100, so it is the width that ends the cascade.
    EXPECT_EQ(small.next(0, 0, 700, 700, 640, 600), 2);
    EXPECT_EQ(small.next(0, 0, 700, 700, 640, 600), 3);
    EXPECT_EQ(small.next(0, 0, 700, 700, 640, 600), 2);
}

// A letter after anything that is not a letter becomes a capital, digits and underscores included;
// the other letters are lowered, which is why the inner capital of "isEmpty" is lost.
TEST(ItemStatsProperties, TitleCaseLikeThePlayersSeeIt) {
    EXPECT_EQ(titleCase("isEmpty"), "Isempty");
    EXPECT_EQ(titleCase("item_id"), "Item_Id");
    EXPECT_EQ(titleCase("a1b"), "A1B");
}

}  // namespace

namespace {

// The mutated drone of the small drone database: mutaplasmid 9320 on base drone 9310 (the
// window tests' data layer is borrowed meanwhile).
class ItemStatsMutation : public altrix::test::FixtureFitTest {
protected:
    ItemStatsMutation() : FixtureFitTest("drones.json", 9001, "mutation") {}
    static std::shared_ptr<const morvast::gamedata::Item> item(int typeID) { return morvast::db::getItem(typeID); }
};

TEST_F(ItemStatsMutation, RowsGiveEachMutatedAttributeItsRangeAndEnds) {
    auto drone = std::make_shared<morvast::Drone>(item(9311), item(9310), morvast::db::getDynamicItem(9320));
    auto stuff = stuffOf(drone.get());
    ASSERT_TRUE(stuff.has_value());
    EXPECT_TRUE(stuff->mutated);
    // armorHP (265) is in the mutaplasmid too, but the base drone's value is 0: no row.
    auto rows = mutationRows(*stuff);
    std::vector<int> ids;
    for (const auto& r : rows) ids.push_back(r.attrID);
    // The order matters too: the checks below take maxVelocity (37) as the second row.
    EXPECT_EQ(ids, (std::vector<int>{20, 37, 64}));
    const MutationRow& velocity = rows[1];  // maxVelocity 100 within x0.8 .. x1.2, higher is better
    EXPECT_EQ(velocity.worse, "80");
    EXPECT_EQ(velocity.better, "120");
    EXPECT_DOUBLE_EQ(velocity.low, 80);
    EXPECT_DOUBLE_EQ(velocity.high, 120);
    EXPECT_DOUBLE_EQ(velocity.base, 100);
    EXPECT_DOUBLE_EQ(velocity.value, 100);
    EXPECT_FALSE(velocity.inverse);
    // A stored value shows as the row's value; the range and base stay.
    drone->mutator(37)->setValue(110);
    // stuff was made before the value was stored and still yields 110, so the rows are read from
    // the live drone, which has to outlive stuff.
    EXPECT_DOUBLE_EQ(mutationRows(*stuff)[1].value, 110);
    EXPECT_DOUBLE_EQ(mutationRows(*stuff)[1].base, 100);
    EXPECT_EQ(pageTitles(&*stuff, *drone->item(), std::string("Drone"), 1, false).at(0), "Mutations");
}

}  // namespace
