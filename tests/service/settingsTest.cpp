#include "service/settings.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace altrix::service;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
    }
    void TearDown() override { SettingsProvider::resetForTests(); }

    void restart() {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
    }

    altrix::test::TempDir save;
    const nlohmann::json defaults{{"mode", 1}, {"address", ""}};
};

TEST_F(SettingsTest, GroupRoundTripsThroughItsFile) {
    auto group = SettingsProvider::getInstance().getSettings("altrixServiceNetworkSettings", defaults);
    group->set("address", "proxy.local");
    group->set("ports", nlohmann::json::array({1, 2}));
    SettingsProvider::getInstance().saveAll();
    ASSERT_TRUE(fs::exists(save.path() / "settings" / "altrixServiceNetworkSettings"));

    restart();
    auto again = SettingsProvider::getInstance().getSettings("altrixServiceNetworkSettings", defaults);
    EXPECT_EQ(again->get("address"), "proxy.local");
    EXPECT_EQ(again->get("ports"), nlohmann::json::array({1, 2}));
    EXPECT_EQ(again->get("mode"), 1);
}

TEST_F(SettingsTest, MissingKeysGetDefaultsAndUnknownKeysAreKept) {
    fs::create_directories(save.path() / "settings");
    std::ofstream(save.path() / "settings" / "group") << R"({"mode": 2, "legacy": "kept"})";
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    EXPECT_EQ(group->get("mode"), 2);
    EXPECT_EQ(group->get("address"), "");
    EXPECT_EQ(group->get("legacy"), "kept");
    EXPECT_TRUE(group->get("absent").is_null());
}

TEST_F(SettingsTest, OneObjectPerAreaAndFirstDefaultsHold) {
    auto& store = SettingsProvider::getInstance();
    auto first = store.getSettings("group", defaults);
    auto second = store.getSettings("group", {{"other", 5}});
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->contains("other"));
}

TEST_F(SettingsTest, UnreadableFileIsKeptAsideAndDefaultsUsed) {
    fs::create_directories(save.path() / "settings");
    for (const char* content : {"{not json", "[1, 2]", "\x01\x02\xff"}) {
        SCOPED_TRACE(content);
        restart();
        std::ofstream(save.path() / "settings" / "group", std::ios::trunc) << content;
        auto group = SettingsProvider::getInstance().getSettings("group", defaults);
        EXPECT_EQ(group->get("mode"), 1);
        EXPECT_FALSE(fs::exists(save.path() / "settings" / "group"));
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(save.path() / "settings"))
            if (entry.path().filename().string().rfind("group.unreadable-", 0) == 0) ++aside;
        EXPECT_GE(aside, 1);
        SettingsProvider::getInstance().saveAll();
        EXPECT_TRUE(fs::exists(save.path() / "settings" / "group"));
    }
}

TEST_F(SettingsTest, WithoutASaveFolderNothingIsWritten) {
    SettingsProvider::resetForTests();
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    group->set("mode", 3);
    SettingsProvider::getInstance().saveAll();
    EXPECT_FALSE(fs::exists(save.path() / "settings"));
}

TEST_F(SettingsTest, LocaleSettingsGameDataLanguage) {
    struct Case {
        const char* locale;
        const char* morvastLocale;
        const char* expected;
    };
    for (const Case& c : {Case{"en_US", "Auto", "en"}, Case{"fr_FR", "Auto", "fr"}, Case{"en_US", "fr", "fr"},
                          Case{"de", "Auto", "de"}}) {
        restart();
        auto& locale = LocaleSettings::getInstance();
        locale.set("locale", c.locale);
        locale.set("morvast_locale", c.morvastLocale);
        EXPECT_EQ(locale.get_morvast_locale(), c.expected) << c.locale << " " << c.morvastLocale;
    }
}

}  // namespace
