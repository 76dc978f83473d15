// The item information window's pages worked out without a window, on the real game data:
// a 200mm AutoCannon I on a Rifter flown by "All 5". The attribute rows show the calculated
// value beside the base value; the affected-by tree lists, for each changed attribute, the
// skills and the hull bonus that changed it with their multipliers. Every bonus is the skill's
// or the hull's per-level amount times 5 (see allFiveTest.cpp for their sources):
//   Gunnery              turretSpeeBonus -2 %          speed           x 0.90
//   Rapid Firing         rofBonus -4 %                 speed           x 0.80
//   Rifter hull          shipBonusMF -7.5 %            speed           x 0.625
//   Small Projectile Turret damageMultiplierBonus 5 %  damageMultiplier x 1.25
//   Surgical Strike      damageMultiplierBonus 3 %     damageMultiplier x 1.15
//   Motion Prediction    trackingSpeedBonus 5 %        trackingSpeed   x 1.25
//   Sharpshooter         rangeSkillBonus 5 %           maxRange        x 1.25
//   Trajectory Analysis  falloffBonus 5 %              falloff         x 1.25
//   Weapon Upgrades      cpuNeedBonus -5 %             cpu             x 0.75
//   Advanced Weapon Upgrades powerNeedBonus -2 %       power           x 0.90
#include "gui/itemStats/itemStatsLogic.h"
#include "gui/utils/numberFormatter.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/module.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/price.h"
#include "service/market.h"
#include "tests/realdata/realGameData.h"
#include "tests/realdata/realServices.h"
#include "tests/support/gameTypes.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace altrix::test {
namespace {

using namespace gui::itemStats;
using morvast::FittingModuleState;


class ItemStatsRealData : public RealGameDataTest {
protected:
    void SetUp() override {
        RealGameDataTest::SetUp();
        if (!opened()) return;
        fit = newFit(kRifter, morvast::Character::getAll5());
        gun = add(*fit, kAutoCannon200, FittingModuleState::ACTIVE);
        calculate(*fit);
        stuff = *stuffOf(gun.get());
    }
    std::shared_ptr<morvast::Fit> fit;
    std::shared_ptr<morvast::Module> gun;
    Stuff stuff;
};

// name -> (current, base) of every row with a value, and the labels of the rows in order.
void flatten(const std::vector<AttrRow>& rows, std::vector<std::string>& labels,
             std::map<std::string, std::pair<std::string, std::string>>& values, const std::string& indent = "") {
    for (const auto& row : rows) {
        labels.push_back(indent + row.label);
        if (!row.name.empty()) values[row.name] = {row.current, row.base};
        flatten(row.children, labels, values, indent + "  ");
    }
}

std::vector<std::string> lines(const std::vector<AffectedRow>& rows, const std::string& indent = "") {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(indent + row.label);
        for (const auto& l : lines(row.children, indent + "  ")) out.push_back(l);
    }
    return out;
}

struct Row {
    std::string label, current, base;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.label << " | " << r.current << " | " << r.base; }

std::vector<Row> table(const std::vector<AttrRow>& rows, const std::string& indent = "") {
    std::vector<Row> out;
    for (const auto& row : rows) {
        out.push_back({indent + row.label, row.current, row.base});
        for (const auto& r : table(row.children, indent + "  ")) out.push_back(r);
    }
    return out;
}

TEST_F(ItemStatsRealData, AttributeRowsOfTheFittedGunShowCalculatedAndBaseValues) {
    auto source = attributeSource(&stuff, gun->item());
    ASSERT_TRUE(source.fitted);
    // A module's groups are Fitting and Can Fit To; the gun has no "Can Fit To" attribute, so
    // that group has no row. Every other published, non-zero attribute follows by internal name.
    const std::vector<Row> expected{
        {"Fitting", "", ""},
        {"  CPU usage", "6.75 tf", "9 tf"},              // 9 x 0.75 (Weapon Upgrades)
        {"  Powergrid Usage", "3.6 MW", "4 MW"},         // 4 x 0.90 (Advanced Weapon Upgrades)
        {"Capacity", "0.3 m\u00b3", "0.3 m\u00b3"},
        {"Used with (Charge Group)", "Projectile Ammo (83) ", "Projectile Ammo (83) "},
        {"Charges Per Cycle", "1", "1"},
        {"Charge size", "Small ", "Small "},
        {"Damage Modifier", "4.15 x", "2.89 x"},         // 2.8875 x 1.25 x 1.15
        {"Accuracy falloff", "9675 m", "5160 m"},         // 5160 x 1.25 x 1.5
        {"Heat Damage", "0.75 HP", "1 HP"},               // 1 x 0.75 (Thermodynamics)
        {"Structure Hitpoints", "40 HP", "40 HP"},
        {"Mass", "500 kg", "500 kg"},
        {"Optimal Range", "1250 m", "1000 m"},            // 1000 x 1.25 (Sharpshooter)
        {"Signature Resolution", "40000 m", "40000 m"},
        {"Overload damage bonus", "15 %", "15 %"},
        {"Reload Time", "10 s", "10 s"},
        {"Required Thermodynamics Level", "1 Level", "1 Level"},
        {"Rate of fire", "1.69 s", "3.75 s"},             // 3.75 s x 0.9 x 0.8 x 0.625
        {"Tech Level", "1 Level", "1 Level"},
        {"Turret Tracking", "394", "315"},                // 315 x 1.25 (Motion Prediction)
        {"Volume", "5 m\u00b3", "5 m\u00b3"},
    };
    EXPECT_EQ(table(attributeRows(source, AttributeView::Normal)), expected);

    // The raw view shows every attribute by its internal name with its plain number, the
    // required-skill attributes among them.
    auto raw = table(attributeRows(source, AttributeView::Raw));
    auto find = [&](const std::string& label) {
        for (const auto& r : raw)
            if (r.label == label || r.label == "  " + label) return r;
        return Row{};
    };
    EXPECT_EQ(find("cpu"), (Row{"  cpu", "6.75", "9.0"}));
    // 3750 x 0.9 x 0.8 x 0.625 as the calculation's doubles give it.
    EXPECT_EQ(find("speed"), (Row{"speed", "1687.5000000000002", "3750.0"}));
    EXPECT_EQ(find("requiredSkill1"), (Row{"requiredSkill1", "3302.0", "3302.0"}));  // Small Projectile Turret

    // The export lists every value with both numbers, in CRLF rows after the header.
    const std::string csv = attributeCsv(source);
    EXPECT_EQ(csv.rfind("ID,Internal Name,Friendly Name,Modified Value,Base Value\r\n", 0), 0u);
    EXPECT_NE(csv.find("\r\n50,cpu,CPU usage,6.75,9.0\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\n51,speed,Rate of fire,1687.5000000000002,3750.0\r\n"), std::string::npos);
    EXPECT_EQ(csvFileName(*gun->item()), "200mm AutoCannon I (486).csv");

    // Written as it stands (UTF-8, CRLF kept); a folder that is not there fails loudly.
    const auto file = savedDir() / csvFileName(*gun->item());
    writeAttributeCsv(file, source);
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, csv);
    EXPECT_THROW(writeAttributeCsv(savedDir() / "missing" / "x.csv", source), std::runtime_error);
}

TEST_F(ItemStatsRealData, TheBareMarketItemShowsItsOwnValuesOnly) {
    auto item = gun->item();
    auto source = attributeSource(nullptr, item);
    EXPECT_FALSE(source.fitted);
    auto rows = table(attributeRows(source, AttributeView::Normal));
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[1], (Row{"  CPU usage", "9 tf", "9 tf"}));
    for (const auto& r : rows) EXPECT_EQ(r.current, r.base) << r.label;
}

TEST_F(ItemStatsRealData, AffectedByTreeListsTheSkillsAndTheHullBonusWithTheirAmounts) {
    // The hull's bonuses are credited to the hull's skill, Minmatar Frigate: -7.5 % rate of
    // fire and +10 % falloff per level. The gun's own pre-assignments of its barrage values
    // come first (a module sorts before skills) under its own name.
    const std::vector<std::string> byItem{
        "200mm AutoCannon I",
        "  barrageDmgMultiplier = 4.15 ",
        "  barrageFalloff = 9675.00 ",
        "Advanced Weapon Upgrades",
        "  Powergrid Usage * 0.90 ",
        "Gunnery",
        "  Rate of fire * 0.90 ",
        "Minmatar Frigate",
        "  Accuracy falloff * 1.50 ",
        "  Rate of fire * 0.62 ",  // 0.625
        "Motion Prediction",
        "  Turret Tracking * 1.25 ",
        "Rapid Firing",
        "  Rate of fire * 0.80 ",
        "Sharpshooter",
        "  Optimal Range * 1.25 ",
        "Small Projectile Turret",
        "  Damage Modifier * 1.25 ",
        "Surgical Strike",
        "  Damage Modifier * 1.15 ",
        "Thermodynamics",
        "  Heat Damage * 0.75 ",
        "Trajectory Analysis",
        "  Accuracy falloff * 1.25 ",
        "Weapon Upgrades",
        "  CPU usage * 0.75 ",
    };
    auto tree = affectedByTree(stuff, gun->item(), fit->ID, false, false);
    EXPECT_EQ(lines(tree), byItem);
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree[0].kind, Kind::Module);
    EXPECT_EQ(tree[0].object, gun.get());
    EXPECT_EQ(tree[1].kind, Kind::Skill);

    // By attribute: each changed attribute with what changed it.
    const std::vector<std::string> byAttribute{
        "Accuracy falloff",          "  Trajectory Analysis * 1.25 ", "  Minmatar Frigate * 1.50 ",
        "CPU usage",                 "  Weapon Upgrades * 0.75 ",
        "Damage Modifier",           "  Small Projectile Turret * 1.25 ", "  Surgical Strike * 1.15 ",
        "Heat Damage",               "  Thermodynamics * 0.75 ",
        "Optimal Range",             "  Sharpshooter * 1.25 ",
        "Powergrid Usage",           "  Advanced Weapon Upgrades * 0.90 ",
        "Rate of fire",              "  Gunnery * 0.90 ", "  Rapid Firing * 0.80 ", "  Minmatar Frigate * 0.62 ",
        "Turret Tracking",           "  Motion Prediction * 1.25 ",
        "barrageDmgMultiplier",      "  200mm AutoCannon I = 4.15 ",
        "barrageFalloff",            "  200mm AutoCannon I = 9675.00 ",
    };
    EXPECT_EQ(lines(affectedByTree(stuff, gun->item(), fit->ID, true, false)), byAttribute);

    // Internal names on request; the other name waits in each attribute row.
    auto real = affectedByTree(stuff, gun->item(), fit->ID, true, true);
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(real[0].label, "falloff");
    EXPECT_EQ(real[0].altLabel, "Accuracy falloff");
}

// Three alike armour plates on the hull are one row " x 3" whose change is listed once.
TEST_F(ItemStatsRealData, AlikePlatesOnTheHullAreOneRowWithTheirChangeOnce) {
    constexpr int kSteelPlates200 = 11295;
    for (int i = 0; i < 3; ++i) add(*fit, kSteelPlates200, FittingModuleState::ONLINE);
    calculate(*fit);
    auto hull = *stuffOf(fit->ship());
    auto tree = affectedByTree(hull, fit->ship()->item(), fit->ID, false, false);
    const AffectedRow* plates = nullptr;
    for (const auto& row : tree)
        if (row.label.rfind("200mm Steel Plates I", 0) == 0) plates = &row;
    ASSERT_NE(plates, nullptr);
    EXPECT_EQ(plates->label, "200mm Steel Plates I x 3");
    EXPECT_EQ(plates->kind, Kind::Module);
    std::vector<std::string> changes;
    for (const auto& c : plates->children) changes.push_back(c.label);
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                            [](const std::string& l) { return l.rfind("Armor Hitpoints + ", 0) == 0; }),
              1)
        << ::testing::PrintToString(changes);
}

TEST_F(ItemStatsRealData, SkillPlanRequirementsAndPagesOfTheFit) {
    // The gun needs Small Projectile Turret I (which needs Gunnery I) and Gunnery I: Gunnery's
    // own requirements show once, under its first place, and its second place is a leaf.
    auto req = requirementsTree(*gun->item());
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0].label, "Small Projectile Turret  I");
    ASSERT_EQ(req[0].children.size(), 1u);
    EXPECT_EQ(req[0].children[0].label, "Gunnery  I");
    EXPECT_EQ(req[1].label, "Gunnery  I");
    EXPECT_TRUE(req[1].children.empty());

    // The skill plan lists every affecting skill at All 5, one line per level.
    const std::string text = skillsText(*fit, SkillComponents{});
    EXPECT_NE(text.find("Gunnery 1\nGunnery 2\nGunnery 3\nGunnery 4\nGunnery 5\n"), std::string::npos);
    EXPECT_NE(text.find("Minmatar Frigate 5\n"), std::string::npos);
    EXPECT_EQ(text.find("Gunnery 6"), std::string::npos);
    SkillComponents shipOnly;
    shipOnly.modules = false;
    shipOnly.necessary = false;
    EXPECT_EQ(skillsText(*fit, shipOnly).find("Surgical Strike"), std::string::npos);

    auto titles = pageTitles(&stuff, *gun->item(), std::string("Module"), 5, false);
    EXPECT_EQ(titles, (std::vector<std::string>{"Description", "Attributes", "Compare", "Requirements", "Effects",
                                                "Affected by"}));
    auto shipStuff = *stuffOf(fit->ship());
    EXPECT_EQ(pageTitles(&shipStuff, *fit->ship()->item(), std::string("Ship"), 2, false).back(), "Skills");
    EXPECT_EQ(windowTitle(std::string("Module"), *gun->item(), false), "Module Stats: 200mm AutoCannon I");
    EXPECT_EQ(windowTitle(std::nullopt, *gun->item(), true), "Stats: 200mm AutoCannon I (486)");
}

int storedPrices() {
    std::lock_guard lock(morvast::db::sd_lock());
    SQLite::Statement q(morvast::db::saveddata_session().db(), "SELECT COUNT(*) FROM prices");
    q.executeStep();
    return q.getColumn(0).getInt();
}

class ItemStatsCompare : public RealServicesTest {};

TEST_F(ItemStatsCompare, TheVariationsOfTheGunSideBySide) {
    auto gun = morvast::db::getItem(kAutoCannon200);
    auto variations = service::Market::getInstance().getVariationsByItems({gun});
    ASSERT_GT(variations.size(), 1u);
    const int pricesBefore = storedPrices();
    CompareTable t(variations, [](int typeID) {
        auto price = morvast::db::getPrice(typeID);
        return price ? price->price : 0.0;
    });
    // Reading the prices added no record to the saved data.
    EXPECT_EQ(storedPrices(), pricesBefore);
    // Variations by meta level; the columns whose values differ, then Price and Buck/bang.
    auto names = [](const CompareTable& table) {
        std::vector<std::string> out;
        for (const auto& i : table.items()) out.push_back(i->name);
        return out;
    };
    ASSERT_GE(t.items().size(), 3u);
    EXPECT_EQ(t.items().front()->name, "200mm AutoCannon I");
    const auto headers = t.headers();
    ASSERT_GE(headers.size(), 8u);
    EXPECT_EQ(headers.front(), "Item");
    EXPECT_EQ(headers[headers.size() - 2], "Price");
    EXPECT_EQ(headers.back(), "Buck/bang");
    int optimal = -1, damage = -1;
    for (std::size_t c = 0; c < headers.size(); ++c) {
        if (headers[c] == "Optimal Range") optimal = static_cast<int>(c);
        if (headers[c] == "Damage Modifier") damage = static_cast<int>(c);
    }
    ASSERT_GT(optimal, 0);
    ASSERT_GT(damage, 0);
    // Columns every variation agrees on are left out (all fit the same structure hitpoints).
    EXPECT_EQ(std::count(headers.begin(), headers.end(), "Structure Hitpoints"), 0);
    auto cells = t.cells(0);
    EXPECT_EQ(cells[static_cast<std::size_t>(optimal)], "1000 m");
    EXPECT_EQ(cells[static_cast<std::size_t>(damage)], "2.89 x");
    EXPECT_EQ(cells[headers.size() - 2], "");  // no stored price

    // Sorting by optimal range: ascending, then descending on the second click.
    t.populate(optimal);
    std::vector<double> ranges;
    for (const auto& i : t.items()) ranges.push_back(i->getAttribute("maxRange", 0.0));
    EXPECT_TRUE(std::is_sorted(ranges.begin(), ranges.end()));
    t.populate(optimal);
    EXPECT_TRUE(t.sortReverse());
    ranges.clear();
    for (const auto& i : t.items()) ranges.push_back(i->getAttribute("maxRange", 0.0));
    EXPECT_TRUE(std::is_sorted(ranges.rbegin(), ranges.rend()));

    // With prices known and the damage column marked, Buck/bang divides the price by it.
    std::map<int, double> prices;
    for (const auto& i : variations) prices[i->ID] = 1000.0;
    prices[kAutoCannon200] = 0;  // no price: empty cells, last by price
    CompareTable priced(variations, [&](int id) { return prices[id]; });
    priced.toggleMark(damage);
    const auto marked = priced.headers();
    EXPECT_EQ(marked[static_cast<std::size_t>(damage)], "\u25ba Damage Modifier");
    EXPECT_EQ(marked.back(), "Buck/bang (Damage Modifier)");
    const auto first = priced.cells(1);  // a priced variation
    EXPECT_EQ(first[marked.size() - 2], "1k");
    const double dmg = priced.items()[1]->getAttribute("damageMultiplier", 0.0);
    EXPECT_EQ(first.back(), gui::formatAmount(1000.0 / dmg, 3, 3, 9, true));
    EXPECT_EQ(priced.cells(0).back(), "");
    priced.populate(static_cast<int>(marked.size()) - 2);  // by price
    EXPECT_EQ(names(priced).back(), "200mm AutoCannon I");
    // Unmarking keeps the order until the next header click.
    const auto order = names(priced);
    priced.toggleMark(damage);
    EXPECT_EQ(priced.headers().back(), "Buck/bang");
    priced.populate(std::nullopt);
    EXPECT_EQ(names(priced), order);
}

}  // namespace
}  // namespace altrix::test
