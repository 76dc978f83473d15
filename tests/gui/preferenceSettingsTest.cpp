// What the preference pages write, without a window: the check boxes' settings, the network
// access bits, the proxy values of Apply, the HTML export's file address and number ranges.
#include "gui/preferenceSettings.h"

#include "service/fit.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/fernet.h"

#include <gtest/gtest.h>

#include <map>

using namespace altrix;
using namespace altrix::gui;
using service::NetworkSettings;

// Holds the tables and conversions behind the preference pages against expected values written out
// by hand, so a changed key, label or order has to be changed here too. Tables such as the check
// boxes and rule boxes are walked in page order, while the conversions get rows of input and
// expected result. The proxy tests alone work on shared state, the single NetworkSettings
// instance: their fixture saves its values and sets a cipher before each test, then restores the
// values afterwards.
TEST(GeneralPreferences, EachCheckBoxWritesItsOwnKey) {
    // Text and key of every check box, in page order.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Use global character", "useGlobalCharacter"},
        {"Use character implants by default for new fits", "useCharacterImplantsByDefault"},
        {"Use global damage pattern", "useGlobalDamagePattern"},
        {"Compact skills needed tooltip", "compactSkills"},
        {"Color fitting view by slot", "colorFitBySlot"},
        {"Reopen previous fits on startup", "enabled"},
        {"Separate Racks", "rackSlots"},
        {"Show Rack Labels", "rackLabels"},
        {"Show fitting tab tooltips", "showTooltip"},
        {"Animate gauges", "enableGaugeAnimation"},
        {"Open fittings in a new page by default", "openFitInNew"},
        {"Show ship browser tooltip", "showShipBrowserTooltip"},
        {"Change charge in all modules of the same type", "ammoChangeAll"},
        {"Include more information in names of mutated items", "expandedMutantNames"},
    };
    const auto& checks = prefs::generalChecks();
    // The sizes must agree before the loop, which indexes both lists with the same i; a mismatch
    // ends the test here.
    ASSERT_EQ(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
        EXPECT_EQ(checks[i].label, expected[i].first);
        EXPECT_EQ(checks[i].key, expected[i].second) << checks[i].label;
        const std::string group = checks[i].group;
        // The reopen switch is the one box stored outside the fitting options group, and its key
        // "enabled" means something only together with its own group.
        EXPECT_EQ(group, expected[i].second == "enabled" ? "altrixPrevOpenFits" : service::Fit::OPTIONS_AREA);
    }
    // Only "Show Rack Labels" hangs under the box before it ("Separate Racks").
    for (const auto& check : checks) EXPECT_EQ(check.indented, std::string(check.key) == "rackLabels") << check.key;
}

TEST(GeneralPreferences, WhatFollowsAChange) {
    using prefs::Follow;
    // Only boxes with a consequence are listed. A key missing here is expected to be
    // Follow::Nothing, so a box that gains a follow-up needs an entry.
    const std::map<std::string, Follow> expected{
        {"colorFitBySlot", Follow::RefreshAndReport}, {"rackSlots", Follow::RefreshAndReport},
        {"rackLabels", Follow::RefreshAndReport},     {"compactSkills", Follow::RefreshAndReport},
        {"expandedMutantNames", Follow::Report},
    };
    for (const auto& check : prefs::generalChecks()) {
        auto found = expected.find(check.key);
        EXPECT_EQ(check.follow, found == expected.end() ? Follow::Nothing : found->second) << check.key;
    }
}

TEST(GeneralPreferences, CheckStateReadsTheStoredValueOrFalse) {
    // Sets up three states: rackSlots holds true, rackLabels is present but null, and
    // colorFitBySlot is absent until the test sets it further down.
    service::Settings group(std::filesystem::path(), nlohmann::json{{"rackSlots", true}, {"rackLabels", nullptr}});
    const auto& checks = prefs::generalChecks();
    auto byKey = [&](const char* key) {
        for (const auto& check : checks)
            if (std::string(check.key) == key) return check;
        // A key that has left the table raises an exception, so the test fails instead of reading
        // some other box.
        throw std::logic_error(key);
    };
    EXPECT_TRUE(prefs::readCheck(group, byKey("rackSlots")));
    EXPECT_FALSE(prefs::readCheck(group, byKey("rackLabels")));  // no value: off
    EXPECT_FALSE(prefs::readCheck(group, byKey("colorFitBySlot")));
    group.set("colorFitBySlot", true);
    EXPECT_TRUE(prefs::readCheck(group, byKey("colorFitBySlot")));
}

TEST(NetworkPreferences, AccessBitsSwitchAloneAndKeepTheOthers) {
    struct Case {
        int access, bit;
        bool on;
        int result;
    };
    // Bits already in the wanted state matter too: setting bit 1 in 1 must leave 1, where adding
    // would give 2 and toggling 0. Clearing bit 4 in 15 gives 11, with bits 1, 2 and 8 untouched.
    const Case cases[] = {
        {15, 1, false, 14}, {14, 1, true, 15}, {15, 4, false, 11}, {11, 4, true, 15},
        {0, 8, true, 8},    {1, 1, true, 1},   {2, 2, false, 0},   {14, 2, false, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefs::withAccessBit(c.access, c.bit, c.on), c.result) << c.access << " " << c.bit << " " << c.on;
}

// The network settings group with a cipher of its own; the keys touched are put back.
class ProxyPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is generated afresh for each test, so a password encrypted here cannot be read
        // with any other key. This is why TearDown puts back the stored values themselves.
        NetworkSettings::setCipher(std::make_shared<Fernet>(Fernet::generateKey()));
        for (const char* key : keys) saved[key] = NetworkSettings::getInstance().get(key);
    }
    void TearDown() override {
        for (const auto& [key, value] : saved) NetworkSettings::getInstance().set(key, value);
        NetworkSettings::setCipher(nullptr);
    }
    // Must name each key the proxy tests change; one left out would keep its test value for
    // whatever runs next in the same process.
    static constexpr const char* keys[] = {"mode", "address", "port", "type", "login", "password"};
    // Raw stored JSON by key, with the password in its stored form, so restoring it needs no
    // decryption.
    std::map<std::string, nlohmann::json> saved;
};

TEST_F(ProxyPreferences, ApplyWritesEveryValueAndTheCredentialsOnlyWithAUserName) {
    auto& network = NetworkSettings::getInstance();
    struct Case {
        const char* login;
        const char* password;
        bool stored;
    };
    const Case cases[] = {{"user", "secret", true}, {"user", "", true}, {"", "secret", false}, {"", "", false}};
    for (const auto& c : cases) {
        // Old credentials are planted in every round, so the rows without a user name prove that
        // Apply removes what was there, not merely that it writes nothing.
        network.setProxyAuthDetails(std::string("old"), std::string("old"));
        prefs::ProxyPending pending{2, "proxy.example", "3128", "https", c.login, c.password};
        prefs::applyProxy(network, pending);
        EXPECT_EQ(network.getMode(), 2);
        EXPECT_EQ(network.getAddress(), "proxy.example");
        EXPECT_EQ(network.getPort(), "3128");
        EXPECT_EQ(network.getType(), "https");
        const auto auth = network.getProxyAuthDetails();
        // The user name alone decides: "user" with an empty password is stored as a pair, while
        // "secret" without a user name is dropped.
        ASSERT_EQ(auth.has_value(), c.stored) << c.login << "/" << c.password;
        if (auth) {
            EXPECT_EQ(*auth, std::make_pair(std::string(c.login), std::string(c.password)));
        }
        // The password is never kept in the clear.
        if (c.stored && *c.password) {
            // Reads the raw setting, whereas getProxyAuthDetails above returns the plain pair. An
            // empty password is left out of this comparison.
            EXPECT_NE(network.get("password"), c.password);
        }
        // The page opens on what Apply wrote.
        const auto reread = prefs::readProxy(network);
        EXPECT_EQ(reread.login, c.stored ? c.login : "");
        EXPECT_EQ(reread.port, "3128");
    }
}

TEST_F(ProxyPreferences, WithoutAProxyTheCredentialsOpenEmptyAndApplyClearsThem) {
    auto& network = NetworkSettings::getInstance();
    // The credentials are written under manual mode and the mode is switched off afterwards, so
    // the page has to open empty although a user name was entered earlier.
    network.setMode(NetworkSettings::PROXY_MODE_MANUAL);
    network.setProxyAuthDetails(std::string("user"), std::string("secret"));
    network.setMode(NetworkSettings::PROXY_MODE_NONE);
    auto pending = prefs::readProxy(network);
    EXPECT_EQ(pending.mode, 0);
    EXPECT_EQ(pending.login, "");
    EXPECT_EQ(pending.password, "");
    // The pending values now carry an empty user name, so Apply takes the clearing path and both
    // keys end as null, not as empty strings.
    prefs::applyProxy(network, pending);
    EXPECT_TRUE(network.get("login").is_null());
    EXPECT_TRUE(network.get("password").is_null());
}

TEST(HtmlExportPreferences, TheLinkIsAWellFormedFileAddress) {
    // Escaping works on UTF-8 bytes, so the two bytes of é become %C3%A9. A bare # or ? would
    // start a fragment or query, and % must become %25 or it would read as an escape. A drive path
    // gets forward slashes and a third slash before the letter, and keeps its colon.
    const std::pair<const char*, const char*> cases[] = {
        {"/home/pilot/altrixFits.html", "file:///home/pilot/altrixFits.html"},
        {"/home/my pilot/altrix Fits.html", "file:///home/my%20pilot/altrix%20Fits.html"},
        {"/tmp/\xC3\xA9t\xC3\xA9.html", "file:///tmp/%C3%A9t%C3%A9.html"},
        {"/tmp/a#b?c%.html", "file:///tmp/a%23b%3Fc%25.html"},
        {"C:\\Users\\pilot\\fits.html", "file:///C:/Users/pilot/fits.html"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(prefs::fileUrl(path), url) << path;
}

TEST(NumberFields, NegativeAndOutOfRangeValuesAreRefused) {
    struct Case {
        const char* text;
        double min, max;
        std::optional<double> result;
    };
    // Both bounds are allowed and surrounding blanks are ignored, but trailing text as in "3x"
    // refuses the whole entry. "nan" needs care because comparisons with it are false, so a test
    // for below min or above max would let it through.
    const Case cases[] = {
        {"0", 0, 10, 0.0},     {"10", 0, 10, 10.0},  {" 2.5 ", 0, 10, 2.5}, {"-1", 0, 10, std::nullopt},
        {"11", 0, 10, std::nullopt}, {"", 0, 10, std::nullopt}, {"abc", 0, 10, std::nullopt},
        {"1e3", 0, 10, std::nullopt}, {"nan", 0, 10, std::nullopt}, {"3x", 0, 10, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(prefs::numberInRange(c.text, c.min, c.max), c.result) << c.text;
}

TEST(RadioPreferences, ContextMenuAndStatisticsPanelRows) {
    // Context Menus: 3 + 3 + 2 switches, none greyed out.
    const std::vector<std::vector<std::string>> menuKeys{{"ammoPattern", "changeAffectingSkills", "metaSwap"},
                                                         {"project", "moduleFill", "spoolup"},
                                                         {"additionsCopyPaste", "cargoFill"}};
    const auto& menus = prefs::contextMenuRows();
    ASSERT_EQ(menus.size(), menuKeys.size());
    for (std::size_t r = 0; r < menus.size(); ++r) {
        ASSERT_EQ(menus[r].size(), menuKeys[r].size());
        for (std::size_t i = 0; i < menus[r].size(); ++i) {
            EXPECT_EQ(menus[r][i].key, menuKeys[r][i]);
            EXPECT_EQ(menus[r][i].disabledChoice, -1);
        }
    }
    // Statistics Panel: key and the choice the pane has no panel for (1 Minimal, 2 Full).
    const std::vector<std::pair<std::string, int>> statKeys{
        {"resources", 1}, {"resistances", 1}, {"recharge", 1}, {"firepower", 1}, {"capacitor", 1},
        {"targetingMisc", 2}, {"price", -1}, {"outgoing", -1}, {"bombing", 1}};
    // The rows are flattened before comparing, so this checks the order of the settings but not
    // how they are split into rows.
    std::vector<std::pair<std::string, int>> got;
    for (const auto& row : prefs::statViewRows())
        for (const auto& setting : row) got.emplace_back(setting.key, setting.disabledChoice);
    EXPECT_EQ(got, statKeys);
}

TEST(RadioPreferences, StoredValueOutsideTheChoicesShowsTheFallback) {
    // Each row is stored value, number of choices and expected result, with 2 as the fallback.
    // Three choices allow 0 to 2, so 3 and -1 fall back, and the string "1" is not converted. In
    // the last row 2 is outside two choices and the fallback is returned as given.
    const std::tuple<nlohmann::json, int, int> cases[] = {
        {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {-1, 3, 2}, {nullptr, 3, 2}, {"1", 3, 2}, {1, 2, 1}, {2, 2, 2},
    };
    for (const auto& [stored, count, expected] : cases)
        EXPECT_EQ(prefs::choiceOf(stored, count, 2), expected) << stored.dump() << " of " << count;
}

TEST(NumberFields, SpoolupTakesWholePercentagesFromZeroToHundred) {
    // Only plain whole numbers pass: "7.5" is not rounded, and "1e1" is refused although its
    // value, 10, lies within the range.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0}, {"75", 75}, {"100", 100}, {"150", std::nullopt}, {"-5", std::nullopt},
        {"7.5", std::nullopt}, {"", std::nullopt}, {"50%", std::nullopt}, {"1e1", std::nullopt},
    };
    for (const auto& [text, result] : cases) EXPECT_EQ(prefs::wholeNumberInRange(text, 0, 100), result) << text;
    EXPECT_EQ(prefs::spoolupPercent(0.5), 50);
    EXPECT_EQ(prefs::spoolupPercent(1.0), 100);
    // Rounding to nearest would give 30 here, while plain truncation fails the next line, because
    // 0.29 times 100 in doubles falls just below 29. The conversion has to satisfy both.
    EXPECT_EQ(prefs::spoolupPercent(0.299), 29);  // truncated
    EXPECT_EQ(prefs::spoolupPercent(0.29), 29);   // not 28 through rounding error
    EXPECT_DOUBLE_EQ(prefs::spoolupFraction(75), 0.75);
}

TEST(MarketPreferences, PriceTotalsAndMetaRules) {
    std::vector<std::string> keys;
    for (const auto& check : prefs::priceTotalChecks()) keys.push_back(check.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"drones", "cargo", "character"}));
    // Key and number of entries of each rule box, in page order.
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"marketMGSearchMode", 3}, {"marketMGMarketSelectMode", 2}, {"marketMGEmptyMode", 3}, {"marketMGJumpMode", 4}};
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& radio : prefs::metaRuleRadios()) {
        got.emplace_back(radio.key, radio.entries.size());
        EXPECT_EQ(std::string(radio.entries.front()), "No changes to meta buttons") << radio.key;
    }
    EXPECT_EQ(got, expected);
    // The delay field: at most 1000 ms, nothing negative.
    EXPECT_EQ(prefs::wholeNumberInRange("1000", 0, prefs::MAX_SEARCH_DELAY), 1000);
    // An optional holding 0 still counts as true, so these two lines test that the entry is
    // refused, not that it is read as zero.
    EXPECT_FALSE(prefs::wholeNumberInRange("1001", 0, prefs::MAX_SEARCH_DELAY));
    EXPECT_FALSE(prefs::wholeNumberInRange("-1", 0, prefs::MAX_SEARCH_DELAY));
}

TEST(GeneralPreferences, InterfaceLanguagesByDescriptionWithTheirProgress) {
    // The map is ordered by code, de_DE first, but the expected list is ordered by the text shown,
    // so Chinese leads although zh_CN is the last key.
    const std::map<std::string, service::LanguageInfo> languages{
        {"fr_FR", {"fr_FR", "French"}},
        {"en_US", {"en_US", "English (U.S.)"}},
        {"de_DE", {"de_DE", "German"}},
        {"zh_CN", {"zh_CN", "Chinese (Simplified)"}},
        {"xx", {"", ""}},  // unknown to the toolkit: shown by its code
    };
    const nlohmann::json table{{"fr_FR", {{"translated_progress", 87}}},
                               {"de_DE", {{"translated_progress", 12.5}}},
                               {"zh_CN", {{"other", 3}}},
                               {"en_US", {{"translated_progress", 100}}}};
    // The contains check has to come first, since operator[] on a const JSON object requires the
    // key to exist. For "xx" the callback returns null, and the entry then carries no figure.
    auto progress = [&](const std::string& code) { return table.contains(code) ? table[code] : nlohmann::json(); };
    const std::vector<prefs::LanguageEntry> expected{
        {"Chinese (Simplified)", "zh_CN"},  // a record without the share: no figure
        {"English (U.S.)", "en_US"},         // never a figure for the default language
        {"French (87%)", "fr_FR"},
        {"German (12.5%)", "de_DE"},
        {"xx", "xx"},
    };
    EXPECT_EQ(prefs::interfaceLanguageEntries(languages, progress), expected);
    EXPECT_TRUE(prefs::interfaceLanguageEntries({}, progress).empty());
}
