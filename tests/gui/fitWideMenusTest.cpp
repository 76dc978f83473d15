// The menus of fit-wide choices without a window: the rules their submenus are built by
// (environment effects, command fits, implant sets, pattern and profile trees), the numbers
// their dialogs read, and for a table of situations (no fit, a fit, a projected fit row, a
// command fit row, the statistics panels, the graphs) the entries offered with their states.
#include "gui/builtinContextMenus/fitMenus.h"
#include "gui/builtinContextMenus/implantSetMenus.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/patternMenus.h"
#include "gui/contextMenu.h"
#include "gui/graphLists.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "service/targetProfile.h"
#include "tests/gui/fixtureFitTest.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/window.h>

#include <cmath>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace altrix::gui::fitMenus;
using Labels = std::vector<std::string>;

namespace {

// The tree as lines: "group/" for a subgroup, indented by depth; leaves as "name #id".
void render(const EffectGroup& group, Labels& out, const std::string& indent = "") {
    // Subgroups are written before the leaves of the same group, so an expected list shows the
    // order among subgroups and the order among leaves, but not how the two were mixed. Each level
    // adds two blanks of indent.
    for (const auto& [label, sub] : group.groups) {
        out.push_back(indent + label + "/");
        render(*sub, out, indent + "  ");
    }
    // A leaf with an empty short name still gets the blank before '#'. Inside a subgroup it
    // becomes three blanks and the id, as in "   #10": two blanks of indent and one of the
    // separator.
    for (const auto& item : group.items) out.push_back(indent + item.shortName + " #" + std::to_string(item.itemID));
}
// The tree is flattened to one list so that a single comparison checks labels, nesting, order and
// ids together, and a failure prints both trees.
Labels rendered(const EffectGroup& group) {
    Labels out;
    render(group, out);
    return out;
}

TEST(EnvironmentEffects, BeaconRuleClaimsByTheFirstWordAndStripsTheRemovedWords) {
    struct Case {
        const char* what;
        // Subgroups appear in the order in which the candidates first need them, not in the order
        // of the words: in the first case "Pulsar/" precedes "Red Giant/" although "Red Giant" is
        // the first word.
        std::vector<NamedItem> candidates;
        // The order here is the priority of the claim. "Red Giant Pulsar Beacon" contains both
        // words and goes to "Pulsar", which is listed first; only the claiming word is cut out,
        // which leaves "Red Giant Beacon".
        std::vector<std::string> words;
        // These words are cut from the leaf names as well as from the subgroup labels: with "Ray"
        // in the list the word "Gamma Ray" gives the label "Gamma", although the candidates are
        // still claimed by the full "Gamma Ray".
        std::vector<std::string> extra;
        Labels expected;
    };
    // The removal works on whole expected words: "Red Giant Effects Beacon Class 2" loses "Red
    // Giant" and "Effects" and becomes "Beacon Class 2", while "Pulsar Effect Beacon Class 1"
    // keeps its singular "Effect". In the last case, read as patterns, "Wolf.*" would claim item
    // 11 and "W.R." item 13; as plain text they claim neither, and only item 12 is left.
    const std::vector<Case> cases{
        {"several words: a subgroup per word, made with its first item",
         {{1, "Pulsar Effect Beacon Class 1"}, {2, "Red Giant Effects Beacon Class 2"}, {3, "Magnetar Class 3"}},
         {"Red Giant", "Pulsar", "Magnetar"},
         {},
         {"Pulsar/", "  Effect Beacon Class 1 #1", "Red Giant/", "  Beacon Class 2 #2", "Magnetar/", "  Class 3 #3"}},
        {"a name with two words goes to the word that comes first in the list",
         {{4, "Red Giant Pulsar Beacon"}},
         {"Pulsar", "Red Giant"},
         {},
         {"Pulsar/", "  Red Giant Beacon #4"}},
        {"System Effects loses both words, Effects alone loses one, blanks collapse",
         {{5, "Sansha Incursion  System Effects  Beacon"}, {6, "Sansha Incursion Effects Beacon  "}},
         {"Sansha Incursion"},
         {},
         {"Beacon #5", "Beacon #6"}},
        {"one word: leaves straight in the group; a candidate no word claims is left out",
         {{7, "Insurgency Beacon Guristas"}, {8, "Unrelated Cloud"}},
         {"Insurgency"},
         {"Beacon"},
         {"Guristas #7"}},
        {"extra removed words leave the subgroup labels too",
         {{9, "Electrical Storm Metaliminal Beacon"}, {10, "Gamma Ray Metaliminal Firestorm"}},
         {"Electrical", "Gamma Ray"},
         {"Metaliminal", "Storm", "Ray", "Firestorm"},
         {"Electrical/", "  Beacon #9", "Gamma/", "   #10"}},
        // Words from a translation are plain text: dots and brackets match only themselves.
        {"words are matched as plain text, not as patterns",
         {{11, "Wolf Rayet Beacon"}, {12, "W.R. (Beacon)"}, {13, "WxRx Beacon"}},
         {"W.R.", "Wolf.*"},
         {"(Beacon)"},
         {"W.R./", "   #12"}},
    };
    // Lists with a single word produce no subgroup, so the rendered lines of those cases start
    // without indent and without a "/" line.
    for (const auto& c : cases) EXPECT_EQ(rendered(effectBeacons(c.candidates, c.words, c.extra)), c.expected) << c.what;
}

TEST(EnvironmentEffects, AbyssalWeatherIsGroupedByEnvironmentThenTheLocalizedHazards) {
    // These names become the group labels and the start of the leaf labels. There is deliberately
    // no entry for darkness, so the darkness weather below has nothing to attach to and must
    // vanish rather than form a nameless group.
    const std::vector<NamedItem> environments{{47862, "Caustic Toxin"}, {47865, "Electric Storm"}, {47866, "Xenon Gas"}};
    // A leaf is the environment's name plus the number at the end of the weather's name:
    // "electric_storm_weather_3" gives "Electric Storm 3". The 3 is listed before the 1 to show
    // that the result is sorted. Xenon Gas has an environment but no projected weather, so no
    // empty "Xenon Gas/" group may appear.
    const std::vector<WeatherCandidate> weather{
        {1, "electric_storm_weather_3", true},
        {2, "caustic_toxin_weather_1", true},
        {3, "electric_storm_weather_1", true},
        {4, "darkness_weather_2", true},        // environment item missing
        {5, "unknown_weather_1", true},         // key not mapped
        {6, "xenon_gas_weather_2", false},      // not projected
    };
    // The flag is necessary but not sufficient: "Filament Cloud" is dropped for its false flag,
    // while "Plain Cloud" has a true one and is still left out because it belongs to no hazard
    // group. The two "Bioluminescence" items arrive apart and in reverse order, to check that they
    // are collected and sorted.
    const std::vector<HazardCandidate> hazards{{20, "Tachyon Cloud", true},
                                               {21, "Bioluminescence Cloud", true},
                                               {22, "Filament Cloud", false},
                                               {23, "Plain Cloud", true},
                                               {24, "Bioluminescence Alpha", true}};
    // Unlike the beacons, hazards keep their full names below the group: "Tachyon Cloud" stays
    // whole under "Tachyon/". The localized group comes after the environments.
    const Labels expected{"Caustic Toxin/",        "  Caustic Toxin 1 #2",      "Electric Storm/",
                          "  Electric Storm 1 #3", "  Electric Storm 3 #1",     "Localized/",
                          "  Bioluminescence/",    "    Bioluminescence Alpha #24", "    Bioluminescence Cloud #21",
                          "  Tachyon/",            "    Tachyon Cloud #20"};
    EXPECT_EQ(rendered(abyssalWeather(environments, weather, hazards)), expected);
    // Without hazards there is no "Localized" group.
    EXPECT_EQ(rendered(abyssalWeather(environments, {{2, "caustic_toxin_weather_1", true}}, {})),
              (Labels{"Caustic Toxin/", "  Caustic Toxin 1 #2"}));
}

TEST(EnvironmentEffects, SearchWordsComeFromTheCatalogueOrStayAsTheyAre) {
    // This catalogue answers an unknown key with the key itself. effectWord has to notice that and
    // return the plain word, otherwise the search would look for
    // "ContextMenu|ProjectedEffectManipulation|Magnetar" in item names and find nothing.
    const auto catalogue = [](const std::string& key) -> std::string {
        return key == "ContextMenu|ProjectedEffectManipulation|Pulsar" ? "Pulsar (de)" : key;
    };
    EXPECT_EQ(effectWord("Pulsar", catalogue), "Pulsar (de)");
    EXPECT_EQ(effectWord("Magnetar", catalogue), "Magnetar");
    // Without a catalogue the word is returned unchanged, so a null function must not be called.
    EXPECT_EQ(effectWord("Magnetar", nullptr), "Magnetar");
}

TEST(DialogNumbers, TextIsWrittenShortestAndLabelsKeepOneDecimal) {
    struct Case {
        double value;
        // Matters for whole numbers only: 5 is written "5" when true and "5.0" when false, while
        // 12.5 and -2.35 have the same form either way.
        bool wholeBare;
        const char* text;
    };
    // Two edge cases sit at the end: negative zero must lose its sign, and 10 must keep its last
    // zero, which cutting zeros from the end of the text without regard to the decimal point would
    // turn into "1".
    for (const auto& c : std::vector<Case>{{5, true, "5"},
                                           {5, false, "5.0"},
                                           {12.5, true, "12.5"},
                                           {-2.35, false, "-2.35"},
                                           {0.1, true, "0.1"},
                                           {-0.0, true, "0"},
                                           {10, true, "10"}})
        EXPECT_EQ(shortestDecimal(c.value, c.wholeBare), c.text) << c.value;
    // A label rounds to two decimals and then drops a trailing zero, but keeps at least one
    // decimal: -2.349 becomes -2.35, 0.104 becomes 0.10 and then "0.1", and -7 becomes "-7.0".
    EXPECT_EQ(labelFigure(-7), "-7.0");
    EXPECT_EQ(labelFigure(-2.349), "-2.35");
    EXPECT_EQ(labelFigure(0.104), "0.1");
}

TEST(DialogNumbers, SecurityStatusAndRangeAreReadOrRefused) {
    struct Case {
        const char* text;
        bool refused;
        // An empty value does not imply a refusal. For the range there are three outcomes: a
        // number, a refusal, and an accepted input without a number, as for an empty field.
        std::optional<double> value;
    };
    // The limits show in pairs: 5 and -10 are accepted, 7 and -12 refused. Words after the number
    // and further lines are ignored, so "0\nsecond line" reads as 0, but a text made of number
    // characters that is no number, such as "1.2.3" or "--2", is refused, and so is an empty
    // field.
    const std::vector<Case> security{
        {"-3.5", false, -3.5},      {" -3.5 word", false, -3.5}, {"5", false, 5.0},       {"+2", false, 2.0},
        {"-10", false, -10.0},      {"7", true, std::nullopt},   {"-12", true, std::nullopt},
        {"1.2.3", true, std::nullopt}, {"--2", true, std::nullopt}, {"", true, std::nullopt},
        {"abc", true, std::nullopt}, {".", true, std::nullopt},   {"0\nsecond line", false, 0.0},
    };
    for (const auto& c : security) {
        const auto r = readSecurityStatus(c.text);
        EXPECT_EQ(r.refused, c.refused) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        // A reason is present exactly when the input is refused, so a caller may show it without
        // testing for an empty text.
        EXPECT_EQ(r.reason.empty(), !c.refused) << c.text;
    }
    // The field is typed in kilometres and the value is in metres: "12.5" gives 12500. Characters
    // that cannot belong to a range are dropped first, so "10 km" gives 10000, "-5" loses its sign
    // and gives 5000, and "km" becomes empty, which counts as no range. "." survives the dropping
    // but is no number, so it is refused.
    const std::vector<Case> range{
        {"12.5", false, 12500.0}, {"0", false, 0.0},      {"", false, std::nullopt}, {"  ", false, std::nullopt},
        {"km", false, std::nullopt}, {"10 km", false, 10000.0}, {"1.2.3", true, std::nullopt},
        {".", true, std::nullopt}, {"-5", false, 5000.0},
    };
    for (const auto& c : range) {
        const auto r = readProjectionRange(c.text);
        EXPECT_EQ(r.refused, c.refused) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
}

TEST(DialogNumbers, KeyFilterLetsThroughNumberCharactersAndEditingKeys) {
    struct Case {
        int key;
        bool security;
        bool range;
    };
    // The signs are what separates the two fields: '-' and '+' pass only where they are among the
    // allowed characters. Codes such as 3, 13 and 314 are in neither set and pass by a rule of
    // keyPasses itself; 1 and 24 show that this rule does not cover every control code.
    for (const auto& c : std::vector<Case>{{'5', true, true},
                                           {'.', true, true},
                                           {'-', true, false},
                                           {'+', true, false},
                                           {'a', false, false},
                                           {3, true, true},
                                           {22, true, true},
                                           {24, false, false},
                                           {1, false, false},
                                           {13, true, true},
                                           {8, true, true},
                                           {127, true, true},
                                           {314, true, true}}) {
        EXPECT_EQ(keyPasses(c.key, "1234567890.-+"), c.security) << c.key;
        EXPECT_EQ(keyPasses(c.key, "1234567890."), c.range) << c.key;
    }
}

TEST(CommandFits, FourteenFitsAreFlatFifteenAreGroupedByShip) {
    std::vector<CommandFitRow> rows;
    // The names run backwards, from "Fit n" at n = 0 to "Fit a" at n = 13, so that the menu has to
    // sort them. Even n are Claymores and odd n Vultures, seven of each.
    for (int n = 0; n < 14; ++n)
        rows.push_back({n + 1, n % 2 ? "Vulture" : "Claymore", "Fit " + std::string(1, static_cast<char>('n' - n))});
    auto flat = commandFitMenu(rows);
    ASSERT_EQ(flat.flat.size(), 14u);
    EXPECT_TRUE(flat.ships.empty());
    // The flat list is ordered by the fit's name and not by the label: "(Vulture) Fit a" is first,
    // whereas sorting by label would put "(Claymore) Fit b" there.
    EXPECT_EQ(flat.flat.front().first, "(Vulture) Fit a");
    EXPECT_EQ(flat.flat.back().first, "(Claymore) Fit n");
    // The fifteenth row switches the layout and has two more edge cases: its ship is added last
    // but sorts first, and its empty name appears as a single blank, so that the entry still has a
    // label.
    rows.push_back({15, "Astarte", ""});
    auto grouped = commandFitMenu(rows);
    EXPECT_TRUE(grouped.flat.empty());
    ASSERT_EQ(grouped.ships.size(), 3u);
    EXPECT_EQ(grouped.ships[0].label, "Astarte");
    EXPECT_EQ(grouped.ships[0].fits, (std::vector<std::pair<std::string, int>>{{" ", 15}}));
    EXPECT_EQ(grouped.ships[1].label, "Claymore");
    // The Claymores have the even n, and the last of them, n = 12, is "Fit b"; it comes first
    // because each ship's fits are sorted by name too.
    EXPECT_EQ(grouped.ships[1].fits.front().first, "Fit b");
    EXPECT_EQ(grouped.ships[2].fits.size(), 7u);
}

// Saved patterns and profiles made by name, as the user stores them.
std::shared_ptr<const morvast::DamagePattern> savedPattern(const std::string& name, int id) {
    auto p = std::make_shared<morvast::DamagePattern>();
    p->rawName = name;
    p->ID = id;
    return p;
}
// The category is part of rawName, in square brackets before the name: the tree turns
// "[Mine]Thing" into the entry "Thing" in the category "Mine". A name without brackets becomes an
// entry of the top level.
std::shared_ptr<const morvast::TargetProfile> savedProfile(const std::string& name, int id) {
    auto p = std::make_shared<morvast::TargetProfile>();
    p->rawName = name;
    p->ID = id;
    return p;
}

template <class T>
Labels treeLines(const patternMenus::Node<T>& node, bool entriesFirst, const std::string& indent = "") {
    Labels out;
    // Runs once for each node, either before or after the subcategories. The flag is handed down
    // the recursion, so the same order holds at every depth.
    auto entries = [&] {
        for (const auto& [name, record] : node.entries) out.push_back(indent + name);
    };
    if (entriesFirst) entries();
    for (const auto& [name, sub] : node.categories) {
        out.push_back(indent + name + "/");
        for (const auto& line : treeLines(*sub, entriesFirst, indent + "  ")) out.push_back(line);
    }
    if (!entriesFirst) entries();
    return out;
}

TEST(PatternTrees, BuiltinOrderSavedInNaturalOrderAndTheTwoNamesFirst) {
    const auto& builtin = morvast::DamagePattern::getBuiltinList();
    // The ids rise in the order given, which is neither the expected order nor an alphabetical
    // one: "Test 10" comes before "Test 9" here and must end up after it, because digits are
    // compared as numbers.
    const std::vector<patternMenus::PatternPtr> saved{savedPattern("Test 10", 3), savedPattern("[Missiles]Heavy", 4),
                                                      savedPattern("Test 9", 5), savedPattern("Selected Ammo", 6),
                                                      savedPattern("A & B", 7)};
    const auto ordered = patternMenus::orderedPatterns({builtin.begin(), builtin.end()}, saved);
    ASSERT_GE(ordered.size(), 3u);
    EXPECT_EQ(ordered[0]->fullName(), "Uniform");
    EXPECT_EQ(ordered[1]->fullName(), "Selected Ammo");
    const auto tree = patternMenus::patternTree(ordered, nullptr);
    Labels top;
    for (const auto& [name, p] : tree.entries) top.push_back(name);
    // "Selected Ammo" is a saved pattern and still comes second, ahead of "A & B", which would
    // precede it by name. The ampersand is kept single in the tree.
    EXPECT_EQ(top, (Labels{"Uniform", "Selected Ammo", "A & B", "Test 9", "Test 10"}));
    Labels categories;
    for (const auto& [name, node] : tree.categories) categories.push_back(name);
    // Categories keep the order in which the built-in list brings them up and are not sorted by
    // name. The checks below rely on these positions: 6 is "Missiles" and 8 is "NPC".
    EXPECT_EQ(categories, (Labels{"Generic", "Frequency Crystals", "Exotic Plasma", "Condenser Packs", "Hybrid Charges",
                                  "Projectile Ammo", "Missiles", "Bombs", "NPC"}));
    // The saved "[Missiles]Heavy" joins the built-in category, after the built-in patterns.
    const auto& missiles = *tree.categories[6].second;
    ASSERT_FALSE(missiles.entries.empty());
    EXPECT_EQ(missiles.entries.back().first, "Heavy");
    // Compares the pointers, so the entry must share the saved record itself; a copy with equal
    // contents would fail.
    EXPECT_EQ(missiles.entries.back().second, saved[1]);
    // A saved "Uniform" takes the built-in one's place at the top.
    const auto replaced = patternMenus::patternTree(
        patternMenus::orderedPatterns({builtin.begin(), builtin.end()}, {savedPattern("Uniform", 8)}), nullptr);
    EXPECT_EQ(replaced.entries.front().first, "Uniform");
    EXPECT_FALSE(replaced.entries.front().second->builtin);
    // NPC lists its subcategories before any pattern; Burner lists Team first.
    const auto npcLines = treeLines(*tree.categories[8].second, false);
    ASSERT_FALSE(npcLines.empty());
    EXPECT_EQ(npcLines.front().back(), '/');
}

TEST(PatternTrees, ProfilesMixBuiltinAndSavedInNaturalOrder) {
    const auto& builtin = morvast::TargetProfile::getBuiltinList();
    const auto tree = patternMenus::profileTree(
        patternMenus::orderedProfiles({builtin.begin(), builtin.end()},
                                      {savedProfile("Uniform (60%)", 3), savedProfile("alpha", 4),
                                       savedProfile("[Mine]Thing", 5)}),
        nullptr);
    Labels top;
    for (const auto& [name, p] : tree.entries) top.push_back(name);
    // Saved profiles are mixed in among the built-in ones, unlike the patterns, where they follow:
    // 60% lands between 50% and 75%. Letter case counts in the order, so "alpha" comes after
    // "Uniform" because capitals sort before small letters.
    EXPECT_EQ(top, (Labels{"Uniform (25%)", "Uniform (50%)", "Uniform (60%)", "Uniform (75%)", "Uniform (90%)", "alpha"}));
    Labels categories;
    for (const auto& [name, node] : tree.categories) categories.push_back(name);
    // Categories are sorted by name here, so "Mine", which only a saved profile uses, precedes the
    // built-in "NPC".
    EXPECT_EQ(categories, (Labels{"Mine", "NPC", "T1 Resist", "T2 Resist"}));
}

// ---------------------------------------------------------------- entries per situation


class FitWideMenus : public test::FixtureFitTest {
protected:
    FitWideMenus() : FixtureFitTest("gamedata.json", kRifter, "Menus") {}
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, but TearDown still runs afterwards; see the test
        // of savedActive_ there.
        if (wxTheApp) GTEST_SKIP() << "the window tests' application holds the market service";
        service::Market::resetForTests();
        // The three hooks are shared by the whole process. They are kept before being replaced,
        // because two of the replacements capture this fixture and would dangle once the test
        // object is destroyed.
        savedActive_ = itemMenus::activeFit;
        savedOverride_ = ContextMenu::overrideHeld;
        savedNewID_ = ContextMenu::newToolkitID;
        // Reads the member at each call, so a test can switch between no fit and either fit by
        // assigning to active between two menus.
        itemMenus::activeFit = [this] { return active; };
        // Fixed to false so that the entries do not depend on a key held down while the tests run.
        ContextMenu::overrideHeld = [] { return false; };
        // Ids come from a counter that starts at 7001, so no toolkit has to be running to hand
        // them out.
        ContextMenu::newToolkitID = [this] { return ++lastID_; };
        auto& fits = service::Fit::getInstance();
        mainFit = fits.newFit(kRifter, std::string("Main"));
        otherFit = fits.newFit(kRifter, std::string("Other & Co"));
    }
    void TearDown() override {
        // Still empty when SetUp skipped the test. No hook was replaced then, and writing the
        // empty saved functions back would leave the menus with hooks that cannot be called.
        if (!savedActive_) return;
        itemMenus::activeFit = savedActive_;
        ContextMenu::overrideHeld = savedOverride_;
        ContextMenu::newToolkitID = savedNewID_;
        service::Market::resetForTests();
    }

    // The labels; a check entry ends in " [x]" or " [ ]", a disabled one in " (off)";
    // separators are "--".
    Labels menu(const MenuObject& clicked, const std::vector<ContextPair>& pairs) {
        ContextMenu::resetIDs();
        std::vector<MenuObject> selection;
        // An empty object stands for a click on no row, and it must leave the selection empty
        // instead of adding an element without a value.
        if (clicked.has_value()) selection.push_back(clicked);
        Labels out;
        // Only the plan of the menu is asked for, with no window behind it, so the entries and
        // their states can be compared without building a menu.
        for (const auto& e : ContextMenu::plan(nullptr, clicked, selection, pairs)) {
            if (e.separator) {
                out.push_back("--");
                continue;
            }
            std::string label = e.label;
            // checked is optional: an entry that is no check entry has no value and gets no mark,
            // which keeps it apart from an unchecked one. The mark goes before "(off)", hence
            // "Uniform [ ] (off)".
            if (e.checked) label += *e.checked ? " [x]" : " [ ]";
            if (!e.enabled) label += " (off)";
            out.push_back(label);
        }
        return out;
    }

    std::optional<int> active;
    int mainFit = 0;
    int otherFit = 0;

private:
    int lastID_ = 7000;
    std::function<std::optional<int>()> savedActive_;
    std::function<bool()> savedOverride_;
    std::function<int()> savedNewID_;
};

TEST_F(FitWideMenus, EntriesOfferedForATableOfSituations) {
    // This shared pointer has to outlive otherRow, which holds only the raw pointer to the fit.
    auto other = service::Fit::getInstance().getFit(otherFit);
    ASSERT_TRUE(other);
    const MenuObject otherRow(other.get());
    // Without a fit the patterns are shown but disabled, and none is checked; the command list, in
    // contrast, offers nothing at all.
    const Labels patternsNoFit{"Uniform [ ] (off)",     "Generic (off)",         "Frequency Crystals (off)",
                               "Exotic Plasma (off)",   "Condenser Packs (off)", "Hybrid Charges (off)",
                               "Projectile Ammo (off)", "Missiles (off)",        "Bombs (off)",
                               "NPC (off)"};
    const Labels patternsFit{"Uniform [x]",     "Generic",  "Frequency Crystals", "Exotic Plasma", "Condenser Packs",
                             "Hybrid Charges", "Projectile Ammo", "Missiles",    "Bombs",         "NPC"};
    // The same list is expected with and without a fit, since these checks follow the price
    // settings. The doubled ampersand is how wxWidgets shows a literal one; a single one would
    // mark a shortcut letter.
    const Labels prices{"Drones [x]", "Cargo [x]", "Implants && Boosters [ ]"};
    const Labels damageGraph{"Apply Projected Items [x]", "Ignore Target Resists [x]", "Ignore Lock Range [x]",
                             "Ignore Drone Control Range [ ]", "Drone Mode"};
    struct Case {
        const char* what;
        bool withFit;
        MenuObject clicked;
        std::vector<ContextPair> pairs;
        Labels expected;
    };
    // Every pair contributes its own section, in the order given, and "--" separates sections: a
    // projected fit row has the entries for the row first and those of the whole projected list
    // after them. A context without entries, such as the capacitor panel, gives an empty menu.
    const std::vector<Case> cases{
        {"no fit: the projected list", false, {}, {{"projected"}}, {"Add Environmental Effect"}},
        {"no fit: the command list", false, {}, {{"commandView"}}, {}},
        {"no fit: the resistances panel", false, {}, {{"resistancesViewFull"}}, patternsNoFit},
        {"no fit: the firepower panel", false, {}, {{"firepowerViewFull"}}, {"Factor in Reload Time [ ] (off)"}},
        {"no fit: the price panel", false, {}, {{"priceViewMinimal"}}, prices},
        {"a fit: the projected list", true, {}, {{"projected"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Environmental Effect"}},
        {"a fit: the command list", true, {}, {{"commandView"}}, {"Add Fit...", "Add Currently Open Fit"}},
        {"a fit: the resistances panel", true, {}, {{"resistancesViewFull"}}, patternsFit},
        {"a fit: the firepower panel", true, {}, {{"firepowerViewFull"}}, {"Factor in Reload Time [ ]", "Target Resists"}},
        {"a fit: the price panel", true, {}, {{"priceViewFull"}}, prices},
        {"a fit: a panel without a menu", true, {}, {{"capacitorViewFull"}}, {}},
        {"a fit: the ship row of a Rifter (no security entries)", true, {}, {{"fittingShip", "Ship"}},
         {"Ship Stats", "Fit Diff...", "Open in Fitting Browser"}},
        {"a projected fit row",
         true,
         otherRow,
         {{"projectedFit", "Projected Item"}, {"projected"}},
         {"Open Fit in New Tab", "Remove Projected Item Stack", "Change Projected Item Quantity",
          "Change Projected Item Range", "--", "Add Fit...", "Add Currently Open Fit", "Add Environmental Effect"}},
        {"a command fit row",
         true,
         otherRow,
         {{"commandFit", "Command Fit"}, {"commandView"}},
         {"Open Fit in New Tab", "Remove Command Fit", "--", "Add Fit...", "Add Currently Open Fit"}},
        {"the damage graph", false, {}, {{"dmgStatsGraph"}}, damageGraph},
        {"the remote repairs graph", false, {}, {{"remoteRepsGraph"}}, {"Ignore Lock Range [x]", "Ignore Drone Control Range [ ]"}},
        {"the capacitor graph", false, {}, {{"capacitorGraph"}}, {}},
        {"the graph target list", false, {}, {{"graphTgtList", "Target"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Target Profile"}},
        {"the graph fit list", false, {}, {{"graphFitList", "Fit"}}, {"Add Fit...", "Add Currently Open Fit"}},
    };
    for (const auto& c : cases) {
        active = c.withFit ? std::optional<int>(mainFit) : std::nullopt;
        EXPECT_EQ(menu(c.clicked, c.pairs), c.expected) << c.what;
    }
    // The active fit itself gets no "Open Fit in New Tab".
    active = otherFit;
    const Labels own = menu(otherRow, {{"commandFit", "Command Fit"}});
    EXPECT_EQ(std::count(own.begin(), own.end(), "Open Fit in New Tab"), 0) << "the active fit opened in a new tab";
}

TEST_F(FitWideMenus, ChecksFollowTheSettingsAndTheFit) {
    active = mainFit;
    // The key "character" drives the "Implants && Boosters" entry. "cargo" is not touched, so its
    // check stays as it was and shows that the entries are independent.
    service::MarketPriceSettings::getInstance().set("character", true);
    service::MarketPriceSettings::getInstance().set("drones", 0);
    EXPECT_EQ(menu({}, {{"priceViewFull"}}), (Labels{"Drones [ ]", "Cargo [x]", "Implants && Boosters [x]"}));
    service::GraphSettings::getInstance().set("ignoreResists", false);
    service::GraphSettings::getInstance().set("ignoreDCR", true);
    // The change to ignoreResists does not show here because this graph has no entry for resists;
    // only the drone control range flips.
    EXPECT_EQ(menu({}, {{"ewarStatsGraph"}}), (Labels{"Ignore Lock Range [x]", "Ignore Drone Control Range [x]"}));
    const auto& builtin = morvast::DamagePattern::getBuiltinList();
    ASSERT_GT(builtin.size(), 1u);
    // The built-in list starts with "Uniform", so its second pattern is certain to be another one,
    // and the check on "Uniform" has to go.
    service::Fit::getInstance().setDamagePattern(mainFit, builtin[1]);
    const Labels resists = menu({}, {{"resistancesViewFull"}});
    ASSERT_FALSE(resists.empty());
    EXPECT_EQ(resists.front(), "Uniform [ ]") << "the fit's pattern is no longer Uniform";
}

// A graph list as the menus see it (no window is made): one fit target in shield mode, one
// profile target.
class FakeGraphList : public wxWindow, public GraphList {
public:
    // Not owned: the test keeps the fit alive while the list is in use.
    morvast::Fit* fit = nullptr;
    std::shared_ptr<const morvast::TargetProfile> saved;  // a saved profile target
    std::vector<int> existing;
    std::vector<int> modesSet;
    std::vector<int> getExistingFitIDs() const override { return existing; }
    // The changing calls do nothing, because planning a menu only describes entries and the tests
    // never carry one out.
    void addFitsByIDs(const std::vector<int>&) override {}
    void addFit(std::shared_ptr<morvast::Fit>) override {}
    void addProfile(std::shared_ptr<const morvast::TargetProfile>) override {}
    void removeMenuObjects(const std::vector<MenuObject>&) override {}
    // Rows are plain integers here: 1 is the fit, 3 the saved profile, and any other number the
    // built-in ideal profile. An object of another type is no row of this list. Only the fit has a
    // resist mode, which decides whether "Resist Mode" can be offered.
    std::optional<GraphListRow> rowOf(const MenuObject& object) const override {
        const auto* row = std::any_cast<int>(&object);
        if (!row) return std::nullopt;
        if (*row == 1) return GraphListRow{fit, nullptr, service::TargetResistMode::shield};
        if (*row == 3) return GraphListRow{nullptr, saved.get(), std::nullopt};
        return GraphListRow{nullptr, morvast::TargetProfile::getIdeal().get(), std::nullopt};
    }
    std::vector<int> setResistMode(const std::vector<MenuObject>&, service::TargetResistMode mode) override {
        modesSet.push_back(static_cast<int>(mode));
        return {};
    }
    Labels menu(const MenuObject& clicked, const std::vector<ContextPair>& pairs) {
        ContextMenu::resetIDs();
        std::vector<MenuObject> selection{clicked};
        Labels out;
        // The list passes itself as the window the menu belongs to, which is why the class derives
        // from both wxWindow and GraphList. Only labels are kept, without check marks or "(off)".
        for (const auto& e : ContextMenu::plan(this, clicked, selection, pairs)) out.push_back(e.label);
        return out;
    }
};

TEST_F(FitWideMenus, GraphRowsOfferResistModeAndOpeningOnlyForFits) {
    auto other = service::Fit::getInstance().getFit(otherFit);
    FakeGraphList list;
    list.fit = other.get();
    list.saved = service::TargetProfile::newPattern("Frigate target");
    // The numbers are those rowOf tells apart; 2 has no case of its own there and falls through to
    // the built-in profile.
    const MenuObject fitRow(1), profileRow(2), savedRow(3);
    active = mainFit;
    struct Case {
        const char* what;
        bool ignoreResists;
        MenuObject row;
        std::vector<ContextPair> pairs;
        Labels expected;
    };
    // "Resist Mode" needs both a fit row and resists that count, and "Edit Target Profile" a saved
    // profile, as a built-in one cannot be edited. The "Misc" contexts are separate sections with
    // only the entries of a single row, so a profile row gets none.
    const std::vector<Case> cases{
        {"a fit target while resists count", false, fitRow, {{"graphTgtList", "Target"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Target Profile", "Resist Mode", "Remove Target"}},
        {"a fit target while resists are ignored", true, fitRow, {{"graphTgtList", "Target"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Target Profile", "Remove Target"}},
        {"a built-in profile target", false, profileRow, {{"graphTgtList", "Target"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Target Profile", "Remove Target"}},
        {"a saved profile target", false, savedRow, {{"graphTgtList", "Target"}},
         {"Add Fit...", "Add Currently Open Fit", "Add Target Profile", "Edit Target Profile", "Remove Target"}},
        {"the fit list's own section, a fit row", false, fitRow, {{"graphFitListMisc", "Fit"}}, {"Open Fit in New Tab"}},
        {"the target list's own section, a profile row", false, profileRow, {{"graphTgtListMisc", "Target"}}, {}},
    };
    for (const auto& c : cases) {
        // Has to be set before the menu is planned, since the entries are chosen from the setting
        // at that moment.
        service::GraphSettings::getInstance().set("ignoreResists", c.ignoreResists);
        EXPECT_EQ(list.menu(c.row, c.pairs), c.expected) << c.what;
    }
    // The profile was stored through the service and would otherwise turn up in the lists of later
    // tests. The cast is needed because the list holds it as a pointer to const.
    service::TargetProfile::deletePattern(std::const_pointer_cast<morvast::TargetProfile>(list.saved));
}

// The name of a new implant set is the first line of the field without white space at its ends.
TEST(ImplantSetName, FirstLineTrimmed) {
    // The first line counts even when it is empty: a text that begins with a line break gives an
    // empty name, and the words after it are not used instead.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Slaves", "Slaves"}, {"  Mid grade \t", "Mid grade"}, {"Crystal\nsecond line", "Crystal"},
        {"   ", ""},         {"", ""},                          {"\nafter a line break", ""}};
    for (const auto& [typed, name] : cases) EXPECT_EQ(implantSetName(typed), name) << "typed: " << typed;
}

// "Set {} as Damage Pattern" is not offered for a market item without any damage attribute.
TEST_F(FitWideMenus, MarketItemsWithoutDamageOfferNoPattern) {
    auto hull = morvast::db::getItem(kRifter);
    ASSERT_TRUE(hull);
    // The premise of the test: if the fixture's hull had this attribute, the missing entry below
    // would prove nothing.
    ASSERT_FALSE(hull->getAttribute("emDamage"));
    active = mainFit;
    const Labels labels = menu(MenuObject(hull.get()), {{"marketItemGroup", "Ship"}});
    // The braces in the label are filled from the second half of the context pair, so for this
    // click the entry would read "Set Ship as Damage Pattern".
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Set Ship as Damage Pattern"), 0);
}

}  // namespace
