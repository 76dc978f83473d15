#include "utils/regularFile.h"
#include "service/const.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/support/fileText.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "utils/fernet.h"
#include "tests/support/asUser.h"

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
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"address", "mode", "ports"}));
    EXPECT_EQ(again->values(), (std::vector<nlohmann::json>{"proxy.local", 1, nlohmann::json::array({1, 2})}));
    EXPECT_EQ(again->items().front(), (std::pair<std::string, nlohmann::json>{"address", "proxy.local"}));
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

TEST_F(SettingsTest, ALinkLoopIsKeptAsideAndTheProgramGoesOn) {
    const fs::path folder = save.path() / "settings";
    fs::create_directories(folder);
    altrix::test::LogCapture logs;
    // A group without a file is no fault.
    EXPECT_EQ(SettingsProvider::getInstance().getSettings("absent", defaults)->get("mode"), 1);
    EXPECT_EQ(logs.text(), "");
    // A link that points at itself: even asking whether it exists fails.
    fs::create_symlink("group", folder / "group");
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    EXPECT_EQ(group->get("mode"), 1);
    EXPECT_FALSE(fs::is_symlink(folder / "group"));
    bool keptAside = false;
    for (const auto& entry : fs::directory_iterator(folder))
        keptAside |= entry.path().filename().string().rfind("group.unreadable-", 0) == 0 && entry.is_symlink();
    EXPECT_TRUE(keptAside);
    EXPECT_EQ(logs.count("is unreadable; kept it as"), 1) << logs.text();
}

// The files kept aside in the settings folder, by the name of the group they were.
std::map<std::string, fs::path> keptAside(const fs::path& folder) {
    std::map<std::string, fs::path> aside;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (const auto at = name.find(".unreadable-"); at != std::string::npos)
            aside[name.substr(0, at)] = entry.path();
    }
    return aside;
}

// Every group file is looked at when the store is set up, whichever group is asked for first:
// one that cannot be read is kept aside unchanged and told once, and its group starts from the
// defaults and is written anew.
TEST_F(SettingsTest, GroupFilesThatCannotBeReadAreKeptAsideAndToldWhenTheStoreIsSetUp) {
    altrix::test::LogCapture logs;
    const fs::path folder = save.path() / "settings";
    fs::create_directories(folder);
    struct Case {
        const char* group;
        std::string content;  // empty: a folder
        std::string why;
    };
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const Case cases[] = {
        {"folderGroup", "", "it is a folder"},
        {"deepGroup", R"({"mode": 3, "size": )" + deep + "}", "its values are nested deeper than 512 levels"},
        {"brokenGroup", "{not json", "it is not JSON"},
        {"listGroup", "[1, 2]", "it holds no settings"},
    };
    for (const auto& c : cases) {
        if (c.content.empty()) {
            fs::create_directory(folder / c.group);
            std::ofstream(folder / c.group / "inside") << "kept";
        } else {
            std::ofstream(folder / c.group, std::ios::binary) << c.content;
        }
    }
    std::ofstream(folder / "soundGroup") << R"({"mode": 5})";
    std::ofstream(folder / "soundGroup.unreadable-1") << "{an earlier copy";

    auto& store = SettingsProvider::getInstance();
    const auto notices = store.takeNotices();
    EXPECT_TRUE(store.takeNotices().empty()) << "told once";
    EXPECT_EQ(notices.size(), std::size(cases));
    const auto aside = keptAside(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        ASSERT_TRUE(aside.contains(c.group));
        const fs::path copy = aside.at(c.group);
        const std::string told = "Your settings file (" + (folder / c.group).string() + ") cannot be read: " + c.why +
                                 ". It is kept unchanged as " + copy.string() +
                                 ", and altrix goes on with the default settings in its place.";
        EXPECT_NE(std::find(notices.begin(), notices.end(), told), notices.end()) << ::testing::PrintToString(notices);
        if (c.content.empty())
            EXPECT_EQ(altrix::test::readFileBytes(copy / "inside"), "kept");
        else
            EXPECT_EQ(altrix::test::readFileBytes(copy), c.content);
        auto group = store.getSettings(c.group, defaults);
        EXPECT_EQ(group->get("mode"), 1);
        group->set("mode", 4);
    }
    EXPECT_EQ(logs.count("is unreadable; kept it as"), static_cast<int>(std::size(cases))) << logs.text();
    EXPECT_EQ(store.getSettings("soundGroup", defaults)->get("mode"), 5);
    EXPECT_EQ(altrix::test::readFileBytes(folder / "soundGroup.unreadable-1"), "{an earlier copy");

    store.saveAll();
    restart();
    EXPECT_TRUE(SettingsProvider::getInstance().takeNotices().empty());
    for (const auto& c : cases)
        EXPECT_EQ(SettingsProvider::getInstance().getSettings(c.group, defaults)->get("mode"), 4) << c.group;
}

// A settings file that is not the user's alone (another user's, or one others may write to),
// found when the store is set up or put there while the session runs: it is neither read, kept
// aside nor replaced; the group lives in memory with its defaults (the HTML export goes where it
// would without the file, never to the file it names). One found at set-up is told once.
TEST_F(SettingsTest, AGroupFileThatIsNotTheUsersAloneIsNeitherReadNorReplaced) {
    struct Case {
        const char* name;
        bool duringTheSession;
        std::optional<uid_t> owner;  // another user's; else the test's own, open to all
    };
    const Case cases[] = {
        {"another user's, at set-up", false, altrix::test::kNobody},
        {"another user's, put there during the session", true, altrix::test::kNobody},
        {"open to all, at set-up", false, std::nullopt},
        {"open to all, put there during the session", true, std::nullopt},
    };
    const std::string area = "altrixServiceHTMLExportSettings";
    for (const Case& c : cases) {
        if (c.owner && ::geteuid() != 0) continue;  // handing a file to another user needs root
        SCOPED_TRACE(c.name);
        restart();
        const fs::path folder = save.path() / "settings";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path notes = save.path() / "notes.txt";
        std::ofstream(notes) << "the player's notes";
        const fs::path file = folder / area;
        const std::string theirs = nlohmann::json{{"path", notes.string()}, {"minimal", true}}.dump();
        auto plant = [&] {
            std::ofstream(file) << theirs;
            if (c.owner) {
                ASSERT_EQ(::chown(file.c_str(), *c.owner, *c.owner), 0);
            }
            ASSERT_EQ(::chmod(file.c_str(), c.owner ? 0644 : 0666), 0);
        };
        if (!c.duringTheSession) plant();
        auto& store = SettingsProvider::getInstance();
        const auto notices = store.takeNotices();
        // Another group, read before the file came: its own file stays the one written.
        store.getSettings("localeSettings", defaults);
        if (c.duringTheSession) plant();
        const std::string why = c.owner ? "it belongs to another user (nobody)" : "other users may write to it";
        if (c.duringTheSession) {
            EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
        } else {
            // Another user's file may hold the player's own settings (left by a second account of
            // theirs): handed over or moved aside, never removed; the player's own is made private.
            const std::string told = "Your settings file (" + file.string() + ") cannot be used: " + why +
                                     ". It is left unchanged; altrix goes on with the default settings in its place, "
                                     "and changes to them are not saved. ";
            ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
            if (c.owner) {
                EXPECT_EQ(notices[0].rfind(told + "Do not remove it: it may hold your settings. Ask the administrator to "
                                                  "hand it over to you (\"sudo chown " + altrix::outsideUserName() + " " +
                                               file.string() + "\"), or move it aside with \"mkdir " + file.string() +
                                               ".aside-",
                                           0),
                          0u)
                    << notices[0];
                EXPECT_NE(notices[0].find("/\" (it then stays as it is in " + file.string() + ".aside-"), std::string::npos)
                    << notices[0];
                EXPECT_NE(notices[0].find(", and needs handing over to you before altrix can read it) to have them saved again."),
                          std::string::npos)
                    << notices[0];
            } else {
                EXPECT_EQ(notices[0], told + "Make it private with \"chmod go-w " + file.string() +
                                          "\" to have them saved again.");
            }
        }
        EXPECT_EQ(HTMLExportSettings::getInstance().getPath(), (save.path() / "altrixFits.html").string());
        EXPECT_FALSE(HTMLExportSettings::getInstance().getMinimalEnabled());
        HTMLExportSettings::getInstance().setPath((save.path() / "chosen.html").string());
        EXPECT_TRUE(store.saveAll().empty());
        EXPECT_EQ(altrix::test::readFileBytes(file), theirs);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.owner ? 0644u : 0666u);
        EXPECT_EQ(info.st_uid, c.owner.value_or(::geteuid()));
        EXPECT_EQ(altrix::test::readFileBytes(notes), "the player's notes");
        // Nothing kept aside, and the other group written as ever.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{area, "localeSettings"}));
        // A group read before such a file took its name is not written over it either.
        auto locale = store.getSettings("localeSettings", defaults);
        fs::remove(folder / "localeSettings");
        std::ofstream(folder / "localeSettings") << theirs;
        ASSERT_EQ(::chmod((folder / "localeSettings").c_str(), 0666), 0);
        locale->set("mode", 9);
        const auto failed = store.saveAll();
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed.front().area, "localeSettings");
        EXPECT_EQ(altrix::test::readFileBytes(folder / "localeSettings"), theirs);
        const std::string message = settingsNotSavedMessage(failed, true, folder);
        EXPECT_NE(message.find("a settings file in the folder " + folder.string() +
                               " is another user's, or one others may write to, which altrix leaves unchanged"),
                  std::string::npos)
            << message;
    }
}

// A settings folder another user owns, or others may write to, is not used: what it holds is
// neither read nor written, and the player is told once.
TEST_F(SettingsTest, ASettingsFolderThatIsNotTheUsersAloneIsNotUsed) {
    struct Case {
        const char* name;
        std::optional<uid_t> owner;
        mode_t mode;
        const char* why;
    };
    const Case cases[] = {
        {"another user's, open to all", altrix::test::kNobody, 0777, "it belongs to another user (nobody)"},
        {"another user's, others may only read", altrix::test::kNobody, 0755, "it belongs to another user (nobody)"},
        {"the user's own, open to all", std::nullopt, 0777, "other users may write to it"},
    };
    for (const Case& c : cases) {
        if (c.owner && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.name);
        restart();
        const fs::path folder = save.path() / "settings";
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / "altrixServiceHTMLExportSettings") << R"({"path": "/elsewhere/notes.txt"})";
        if (c.owner) {
            ASSERT_EQ(::chown(folder.c_str(), *c.owner, *c.owner), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        auto& store = SettingsProvider::getInstance();
        // Another user's folder may hold the player's own settings: handed over or renamed aside
        // whole, never removed.
        const std::string advice =
            c.owner ? "Do not remove it: it may hold your settings. Ask the administrator to hand it over to you "
                      "(\"sudo chown -R " + altrix::outsideUserName() + " " + folder.string() + "\"), or move it aside with \"mv " +
                          folder.string() + " " + folder.string() + ".aside-"
                    : "Make it private with \"chmod go-w " + folder.string() + "\" to have them saved again.";
        const auto notices = store.takeNotices();
        ASSERT_EQ(notices.size(), 1u) << ::testing::PrintToString(notices);
        EXPECT_EQ(notices[0].rfind("Your settings folder (" + folder.string() + ") cannot be used: " + c.why +
                                       ". It is left unchanged; altrix goes on with its default settings, and "
                                       "settings you change in this session are not saved. " + advice,
                                   0),
                  0u)
            << notices[0];
        EXPECT_NE(notices[0].find(" to have them saved again."), std::string::npos) << notices[0];
        EXPECT_EQ(store.settingsFolder(), std::nullopt);
        EXPECT_EQ(HTMLExportSettings::getInstance().getPath(), (save.path() / "altrixFits.html").string());
        store.getSettings("localeSettings", defaults)->set("mode", 2);
        EXPECT_TRUE(store.saveAll().empty());
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"altrixServiceHTMLExportSettings"});
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

// What a run of altrix under sudo leaves for a player who is not root: root's settings file that
// only root may read (in the player's own settings folder), or root's whole settings folder that
// only root may enter. Neither is read, renamed or written over; the player is told once, with
// the administrator's command that hands it over and the one that moves it aside (saying where it
// then stays, and that it is still to be handed over there), and the groups live in memory. Once
// handed over as told, the settings it holds are read again.
TEST_F(SettingsTest, RootsSettingsThePlayerMayNotReadAreToldWithHowToHaveThemBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "Root's files beside a player's need the test to run as root.";
    const uid_t player = altrix::test::kNobody;
    const std::string area = "altrixServiceNetworkSettings";
    struct Case {
        const char* name;
        bool wholeFolder;  // root's folder with its file, else root's file in the player's folder
    };
    const Case cases[] = {{"root's settings file", false}, {"root's settings folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const fs::path folder = save.path() / "settings";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / area;
        const std::string stored = R"({"mode": 2, "address": "proxy.example"})";
        std::ofstream(file) << stored;
        ASSERT_EQ(::chown(save.path().c_str(), player, player), 0);
        ASSERT_EQ(::chmod(save.path().c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.wholeFolder ? 0 : player, c.wholeFolder ? 0 : player), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);  // root's
        const fs::path refused = c.wholeFolder ? folder : file;

        // The notices, the address the group holds, and whether saving failed, as the player.
        auto run = [&] {
            return altrix::test::answerAsUser(player, [&] {
                SettingsProvider::resetForTests();
                SettingsProvider::setSaveFolder(save.path());
                auto& store = SettingsProvider::getInstance();
                std::string answer;
                for (const auto& notice : store.takeNotices()) answer += notice + "\n";
                auto group = store.getSettings(area, defaults);
                answer += "address: " + group->get("address").dump() + "\n";
                group->set("address", "changed in the session");
                answer += "not saved: " + std::to_string(store.saveAll().size());
                return answer;
            });
        };
        const auto first = run();
        ASSERT_TRUE(first);
        const std::string named = c.wholeFolder ? "Your settings folder (" : "Your settings file (";
        const std::string kept = c.wholeFolder ? "It is left unchanged; altrix goes on with its default settings, and "
                                                 "settings you change in this session are not saved. "
                                               : "It is left unchanged; altrix goes on with the default settings in its "
                                                 "place, and changes to them are not saved. ";
        const std::string told = named + refused.string() + ") cannot be used: it belongs to root, and you have no "
                                 "permission to read it. " + kept + "Do not remove it: it may hold your settings. Ask the "
                                 "administrator to hand it over to you (\"sudo chown " +
                                 (c.wholeFolder ? "-R " : "") + "nobody " + refused.string() + "\"), or move it aside with \"";
        EXPECT_EQ(first->rfind(told, 0), 0u) << *first;
        EXPECT_EQ(first->find("cannot be used", told.size()), std::string::npos) << "told more than once: " << *first;
        // Where it stays once moved, still root's.
        EXPECT_NE(first->find("\" (it then stays as it is in " + refused.string() + ".aside-"), std::string::npos) << *first;
        EXPECT_NE(first->find(", and needs handing over to you before altrix can read it) to have them saved again.\n"),
                  std::string::npos)
            << *first;
        EXPECT_NE(first->find("address: \"\"\nnot saved: 0"), std::string::npos) << *first;
        // Left as it was: its name, bytes, owner and mode; nothing set aside beside it.
        EXPECT_EQ(altrix::test::readFileBytes(file), stored);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{area});
        std::set<std::string> saveNames;
        for (const auto& entry : fs::directory_iterator(save.path())) saveNames.insert(entry.path().filename().string());
        EXPECT_EQ(saveNames, std::set<std::string>{"settings"});

        // The administrator hands it over as told: the settings are read and saved again.
        const std::string command = "chown " + std::string(c.wholeFolder ? "-R " : "") + "nobody " + refused.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const auto second = run();
        ASSERT_TRUE(second);
        EXPECT_EQ(*second, "address: \"proxy.example\"\nnot saved: 0");
        EXPECT_NE(altrix::test::readFileBytes(file).find("changed in the session"), std::string::npos);
    }
}

// What is no file at a group's name and belongs to another user (a pipe, a socket, a folder),
// found when the store is set up or put there while the session runs, is theirs: it is left
// where it is, neither kept aside nor written over, and one found at set-up is told once as their
// regular file is; the group lives in memory. The player's own is kept aside as ever.
TEST_F(SettingsTest, AnotherUsersPipeSocketOrFolderAtAGroupsNameIsLeftWhereItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "Handing a pipe, socket or folder to another user needs root.";
    const std::string area = "altrixServiceHTMLExportSettings";
    struct Kind {
        const char* name;
        fs::file_type type;
        const char* why;
    };
    const Kind kinds[] = {
        {"a pipe", fs::file_type::fifo, "it is a pipe, not a file"},
        {"a socket", fs::file_type::socket, "it is a socket, not a file"},
        {"a folder", fs::file_type::directory, "it is a folder, not a file"},
    };
    auto make = [](const Kind& kind, const fs::path& at, uid_t owner) {
        switch (kind.type) {
            case fs::file_type::fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); break;
            case fs::file_type::socket: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                ASSERT_GE(fd, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                ASSERT_LT(at.string().size(), sizeof address.sun_path);
                std::strcpy(address.sun_path, at.c_str());
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
                break;
            }
            default:
                fs::create_directory(at);
                std::ofstream(at / "theirs") << "kept";
                ASSERT_EQ(::chown((at / "theirs").c_str(), owner, owner), 0);
                break;
        }
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    for (const Kind& kind : kinds) {
        for (const bool duringTheSession : {false, true}) {
            for (const uid_t owner : {altrix::test::kNobody, ::geteuid()}) {
                const bool theirs = owner != ::geteuid();
                SCOPED_TRACE(std::string(kind.name) + (theirs ? ", another user's" : ", the player's own") +
                             (duringTheSession ? ", put there during the session" : ", at set-up"));
                if (!theirs && duringTheSession) continue;  // the player's own is kept aside at set-up only
                restart();
                const fs::path folder = save.path() / "settings";
                fs::remove_all(folder);
                fs::create_directories(folder);
                const fs::path at = folder / area;
                if (!duringTheSession) make(kind, at, owner);
                auto& store = SettingsProvider::getInstance();
                const auto notices = store.takeNotices();
                auto group = store.getSettings(area, defaults);
                if (duringTheSession) make(kind, at, owner);
                group->set("mode", 3);
                const auto failed = store.saveAll();
                std::set<std::string> names;
                for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
                if (!theirs) {
                    // Kept aside, and the group written anew at its name.
                    ASSERT_EQ(notices.size(), 1u);
                    EXPECT_NE(notices[0].find(") cannot be read: "), std::string::npos) << notices[0];
                    EXPECT_TRUE(failed.empty());
                    EXPECT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
                    EXPECT_TRUE(fs::is_regular_file(at));
                    continue;
                }
                if (duringTheSession) {
                    EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
                    ASSERT_EQ(failed.size(), 1u);
                    EXPECT_EQ(failed.front().area, area);
                    const std::string message = settingsNotSavedMessage(failed, false, folder);
                    EXPECT_NE(message.find("is another user's, or one others may write to, which altrix leaves "
                                           "unchanged"),
                              std::string::npos)
                        << message;
                } else {
                    EXPECT_EQ(notices, std::vector<std::string>{
                                           "Your settings file (" + at.string() + ") cannot be used: " + kind.why +
                                           "; it belongs to another user (nobody). It is left unchanged; altrix "
                                           "goes on with the default settings in its place, and changes to them "
                                           "are not saved. Remove it to have them saved again."});
                    EXPECT_TRUE(failed.empty());
                    EXPECT_EQ(group->get("mode"), 3);
                }
                // Left where it is, as it was.
                EXPECT_EQ(names, std::set<std::string>{area});
                EXPECT_EQ(fs::symlink_status(at).type(), kind.type);
                struct stat info {};
                ASSERT_EQ(::lstat(at.c_str(), &info), 0);
                EXPECT_EQ(info.st_uid, owner);
                if (kind.type == fs::file_type::directory) {
                    EXPECT_EQ(altrix::test::readFileBytes(at / "theirs"), "kept");
                }
            }
        }
    }
}

// A group whose file cannot be replaced (a folder full of the player's files took its name) is
// answered with why; the other groups are written all the same.
TEST_F(SettingsTest, SaveAllAnswersTheGroupsItCouldNotWrite) {
    auto& store = SettingsProvider::getInstance();
    for (const char* area : {"firstGroup", "blockedGroup", "lastGroup"})
        store.getSettings(area, defaults)->set("mode", 7);
    const fs::path folder = save.path() / "settings";
    fs::create_directories(folder / "blockedGroup");
    std::ofstream(folder / "blockedGroup" / "kept") << "the player's";

    const auto failed = store.saveAll();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().area, "blockedGroup");
    try {
        std::rethrow_exception(failed.front().error);
    } catch (const std::system_error& e) {
        EXPECT_NE(std::string(e.what()).find((folder / "blockedGroup").string()), std::string::npos) << e.what();
    } catch (...) {
        ADD_FAILURE() << "not the system's error";
    }
    EXPECT_EQ(altrix::test::readFileBytes(folder / "blockedGroup" / "kept"), "the player's");
    ASSERT_EQ(store.settingsFolder(), std::optional<fs::path>(folder));
    restart();
    for (const char* area : {"firstGroup", "lastGroup"})
        EXPECT_EQ(SettingsProvider::getInstance().getSettings(area, defaults)->get("mode"), 7) << area;
}

// Ten groups whose folder this user may not write, as at the end of a session: the player is
// told why once, in plain words with the folder, not each file's error. As root (whom no mode
// binds) the store is made by a process of its own as the "nobody" user.
TEST_F(SettingsTest, GroupsInAFolderThatMayNotBeWrittenAreToldOnce) {
    auto& store = SettingsProvider::getInstance();
    for (int i = 0; i < 10; ++i) store.getSettings("group" + std::to_string(i), defaults)->set("mode", i);
    const fs::path folder = save.path() / "settings";
    ASSERT_EQ(store.settingsFolder(), std::optional<fs::path>(folder));
    // None of them had a file there yet.
    const std::string expected =
        "The settings of this session were not saved: the folder " + folder.string() +
        " may not be written.\n\nThe window's place and size, the open fits and your other settings were never "
        "saved, and altrix starts with their defaults next time.";
    auto told = [&] {
        const auto failed = store.saveAll();
        return std::pair(failed.size(), settingsNotSavedMessage(failed, store.groupsSavedLast() > 0, folder));
    };
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        const auto [failed, message] = told();
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(failed, 10u);
        EXPECT_EQ(message, expected);
        return;
    }
    // Readable and searchable by others, writable by its owner alone.
    for (const fs::path& path : {save.path(), folder})
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const auto received = altrix::test::answerAsUser(altrix::test::kNobody, [&] {
        const auto [failed, message] = told();
        return std::to_string(failed) + " failed: " + message;
    });
    EXPECT_EQ(received, std::optional<std::string>("10 failed: " + expected));
}

// One group's file made read-only by its owner among ten groups, as at the end of a session:
// the nine others are written, and the player is told which was not saved, by what it holds, and
// that the rest was; the read-only file keeps its bytes.
TEST_F(SettingsTest, OneGroupNotWrittenAmongOthersIsNamedAndTheRestToldSaved) {
    auto& store = SettingsProvider::getInstance();
    const fs::path folder = save.path() / "settings";
    const std::vector<std::string> areas{"altrixPrevOpenFits", "graphSettings", "localeSettings",
                                         "altrixMainWindowAttribs", "altrixServiceHTMLExportSettings",
                                         "altrixServiceNetworkSettings", "altrixMORVASTSettings",
                                         "altrixServiceUpdateSettings", "altrixContextMenuSettings",
                                         "altrixServiceEsiSettings"};
    for (const auto& area : areas) store.getSettings(area, defaults)->set("mode", 2);
    ASSERT_TRUE(store.saveAll().empty());
    const fs::path kept = folder / "graphSettings";
    fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = altrix::test::readFileBytes(kept);
    for (const auto& area : areas) store.getSettings(area, defaults)->set("mode", 3);

    const auto failed = store.saveAll();
    fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().area, "graphSettings");
    EXPECT_EQ(store.groupsWithFiles(), areas.size());
    EXPECT_EQ(store.groupsSavedLast(), areas.size() - 1);
    EXPECT_EQ(settingsNotSavedMessage(failed, store.groupsSavedLast() > 0, folder),
              "Some settings of this session were not saved: a settings file in the folder " + folder.string() +
                  " is read-only.\n\nThese stay as they were last saved in " + folder.string() +
                  ": the graph options. Your other settings were saved.");
    EXPECT_EQ(altrix::test::readFileBytes(kept), before);
    restart();
    for (const auto& area : areas)
        EXPECT_EQ(SettingsProvider::getInstance().getSettings(area, defaults)->get("mode"),
                  area == "graphSettings" ? 2 : 3)
            << area;
}

// A pipe is not waited on, and a file far larger than any group is not read: each is kept
// aside as it is and told.
TEST_F(SettingsTest, APipeOrAFileFarTooLargeIsKeptAsideUnread) {
    const fs::path folder = save.path() / "settings";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "pipeGroup").c_str(), 0600), 0);
    std::ofstream(folder / "hugeGroup") << R"({"mode": 3})";
    fs::resize_file(folder / "hugeGroup", std::uintmax_t{1} << 30);

    auto& store = SettingsProvider::getInstance();
    const auto notices = store.takeNotices();
    const auto aside = keptAside(folder);
    for (const auto& [group, why] : {std::pair<std::string, std::string>{"pipeGroup", "it is a pipe, not a file"},
                                     {"hugeGroup", "it is larger than 16 MiB"}}) {
        SCOPED_TRACE(group);
        ASSERT_TRUE(aside.contains(group));
        const std::string told = "Your settings file (" + (folder / group).string() + ") cannot be read: " + why +
                                 ". It is kept unchanged as " + aside.at(group).string();
        EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                                [&](const std::string& notice) { return notice.rfind(told, 0) == 0; }))
            << ::testing::PrintToString(notices);
        EXPECT_EQ(store.getSettings(group, defaults)->get("mode"), 1);
    }
    EXPECT_EQ(fs::symlink_status(aside.at("pipeGroup")).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::file_size(aside.at("hugeGroup")), std::uintmax_t{1} << 30);
}

// A settings "folder" that is a plain file is not the program's to move: it is told, and the
// settings live in memory for the run.
TEST_F(SettingsTest, ASettingsEntryThatIsAPlainFileIsToldAndLeftAlone) {
    altrix::test::LogCapture logs;
    const fs::path entry = save.path() / "settings";
    std::ofstream(entry) << "not a folder";
    const auto mode = fs::status(entry).permissions();
    auto& store = SettingsProvider::getInstance();
    auto group = store.getSettings("group", defaults);
    EXPECT_EQ(group->get("mode"), 1);
    group->set("mode", 3);
    EXPECT_NO_THROW(store.saveAll());
    EXPECT_EQ(group->get("mode"), 3);
    EXPECT_EQ(store.takeNotices(), std::vector<std::string>{"Your settings folder (" + entry.string() +
                                                            ") is not a folder. altrix goes on with its default "
                                                            "settings, and settings you change in this session are "
                                                            "not saved."});
    EXPECT_EQ(altrix::test::readFileBytes(entry), "not a folder");
    EXPECT_EQ(fs::status(entry).permissions(), mode);
}

// A settings folder that may not be searched: the defaults serve, and a failed write is
// reported without a temporary file left behind.
TEST_F(SettingsTest, AFolderWithoutPermissionGivesTheDefaultsAndAReportedWriteFailure) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    const fs::path folder = save.path() / "settings";
    fs::create_directories(folder);
    std::ofstream(folder / "other") << R"({"mode": 7})";
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
    auto other = SettingsProvider::getInstance().getSettings("other", defaults);
    EXPECT_EQ(other->get("mode"), 1);
    EXPECT_THROW(other->save(), std::runtime_error);
    fs::permissions(folder, fs::perms::owner_all);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SettingsTest, AFailedWriteLeavesNoTemporaryFileAndWrittenFilesAreOwnerOnly) {
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    group->set("mode", 4);
    SettingsProvider::getInstance().saveAll();
    const fs::path file = save.path() / "settings" / "group";
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(save.path() / "settings").permissions() & fs::perms::all, fs::perms::owner_all)
        << "the settings folder is the player's alone";

    // The target is a folder now: the rename fails, and the temporary file goes with it.
    fs::remove(file);
    fs::create_directory(file);
    std::ofstream(file / "inside") << "x";
    EXPECT_THROW(group->save(), std::runtime_error);
    for (const auto& entry : fs::directory_iterator(save.path() / "settings"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// A run killed while it stored a group left the group's temporary file: the next store of that
// group, in a later run, removes it. What only looks like one, another group's leftover (that
// group's own store clears it), the player's files and what is no regular file are kept.
TEST_F(SettingsTest, AStoreClearsTheLeftoversOfItsGroupsStoresCutShort) {
    altrix::test::LogCapture logs;
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    SettingsProvider::getInstance().saveAll();
    const fs::path folder = save.path() / "settings";
    ASSERT_TRUE(fs::is_regular_file(folder / "group"));
    restart();

    struct Case {
        const char* name;
        fs::file_type type;
        bool removed;
    };
    const Case cases[] = {
        {"group.tmp-q8Zr2A", fs::file_type::regular, true},
        {"group.tmp-000000", fs::file_type::regular, true},
        {"group.tmp-q8Zr2", fs::file_type::regular, false},
        {"group.tmp-q8Zr2AB", fs::file_type::regular, false},
        {"group.tmp-q8Zr2A.json", fs::file_type::regular, false},
        {"group.tmp_q8Zr2A", fs::file_type::regular, false},
        {"group.unreadable-1700000000", fs::file_type::regular, false},
        {"groupTwo.tmp-q8Zr2A", fs::file_type::regular, false},
        {"grou.tmp-q8Zr2A", fs::file_type::regular, false},
        {"player notes.txt", fs::file_type::regular, false},
        {"group.tmp-Folder", fs::file_type::directory, false},
        {"group.tmp-Pipe00", fs::file_type::fifo, false},
        {"group.tmp-Link00", fs::file_type::symlink, false},
    };
    for (const auto& c : cases) {
        const fs::path path = folder / c.name;
        switch (c.type) {
            case fs::file_type::directory: fs::create_directory(path); break;
            case fs::file_type::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            case fs::file_type::symlink: fs::create_symlink(folder / "player notes.txt", path); break;
            default: std::ofstream(path) << "{\"mode\": 9"; break;  // cut short: no closing brace
        }
    }

    auto again = SettingsProvider::getInstance().getSettings("group", defaults);
    again->set("mode", 5);
    // Nothing is removed before a store.
    for (const auto& c : cases) EXPECT_TRUE(fs::exists(fs::symlink_status(folder / c.name))) << c.name;
    SettingsProvider::getInstance().saveAll();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = fs::symlink_status(folder / c.name).type();
        EXPECT_EQ(found, c.removed ? fs::file_type::not_found : c.type);
        EXPECT_EQ(logs.count("Removed " + (folder / c.name).string() + ","), c.removed ? 1 : 0);
    }
    EXPECT_EQ(altrix::test::readFileBytes(folder / "player notes.txt"), "{\"mode\": 9");
    restart();
    EXPECT_EQ(SettingsProvider::getInstance().getSettings("group", defaults)->get("mode"), 5);
}

// Two stores of one group file running at once (the group's file shared by two objects): the
// leftovers each clears are never the other's file being written, so both stores succeed.
TEST_F(SettingsTest, AStoreRunningInAnotherThreadKeepsItsTemporaryFile) {
    auto& store = SettingsProvider::getInstance();
    const auto group = store.getSettings("group", defaults);
    const Settings twin(group->location(), nlohmann::json{{"mode", 2}});
    group->set("mode", 1);
    std::atomic<int> failures{0};
    auto storeMany = [&failures](const Settings& settings) {
        for (int i = 0; i < 40; ++i) {
            try {
                settings.save();
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    std::thread one(storeMany, std::cref(*group));
    std::thread two(storeMany, std::cref(twin));
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(save.path() / "settings"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"group"});
    restart();
    const auto mode = SettingsProvider::getInstance().getSettings("group", defaults)->get("mode");
    EXPECT_TRUE(mode == 1 || mode == 2) << mode;
}

TEST_F(SettingsTest, TheKeptAsideWarningWaitsForTheLoggingSetUp) {
    fs::create_directories(save.path() / "settings");
    std::ofstream(save.path() / "settings" / "group") << "{not json";
    {
        // What earlier runs in this process left held goes elsewhere.
        altrix::test::LogCapture earlier;
        altrix::logging::bind(altrix::logging::bound());
    }
    altrix::logging::bind(nullptr);  // as before start-up binds its logging
    SettingsProvider::getInstance().getSettings("group", defaults);
    altrix::test::LogCapture logs;  // records of this thread from now on
    EXPECT_EQ(logs.text().find("kept it as"), std::string::npos);
    auto sink = altrix::logging::bound();
    altrix::logging::bind(sink);  // what start-up does once its logging exists
    EXPECT_EQ(logs.count("is unreadable; kept it as"), 1) << logs.text();
    altrix::logging::bind(sink);
    EXPECT_EQ(logs.count("is unreadable; kept it as"), 1) << logs.text();
}

TEST_F(SettingsTest, WithoutASaveFolderNothingIsWritten) {
    SettingsProvider::resetForTests();
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    group->set("mode", 3);
    SettingsProvider::getInstance().saveAll();
    EXPECT_FALSE(fs::exists(save.path() / "settings"));
    // The page of fits still has a place the player can find: the home folder, not wherever
    // the program was started.
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && *home);
    EXPECT_EQ(HTMLExportSettings::getInstance().getPath(), (fs::path(home) / "altrixFits.html").string());
}

// Without a save folder the page's default place is the home, only while it is the user's
// alone: in a home other users can change (open to all, or in a folder open to all) there is
// no default, nor without a home folder; the export then asks where.
TEST_F(SettingsTest, WithoutASaveFolderThePageGoesToAHomeOnlyOfTheUsersOwn) {
    struct Case {
        const char* name;
        // Makes the home inside `place` (the user's), answering the HOME to give.
        std::function<std::optional<fs::path>(const fs::path& place)> make;
        bool preset;  // the page's default is in the home
    };
    auto home = [](const fs::path& place, fs::perms mode) {
        fs::create_directory(place / "home");
        fs::permissions(place / "home", mode);
        return std::optional(place / "home");
    };
    const std::vector<Case> cases{
        {"a private home", [&](const fs::path& place) { return home(place, fs::perms::owner_all); }, true},
        {"a home others may read", [&](const fs::path& place) {
             return home(place, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
         }, true},
        {"a home open to all", [&](const fs::path& place) { return home(place, fs::perms::all); }, false},
        {"a home open to all but sticky",
         [&](const fs::path& place) { return home(place, fs::perms::all | fs::perms::sticky_bit); }, false},
        {"a private home in a folder open to all",
         [&](const fs::path& place) {
             auto made = home(place, fs::perms::owner_all);
             fs::permissions(place, fs::perms::all);
             return made;
         },
         false},
        {"a home that is a file",
         [](const fs::path& place) {
             std::ofstream(place / "home") << "not a folder";
             return std::optional(place / "home");
         },
         false},
        {"no home given", [](const fs::path&) { return std::optional<fs::path>(); }, false},
    };
    const char* kept = std::getenv("HOME");
    const std::optional<std::string> keptHome = kept ? std::optional<std::string>(kept) : std::nullopt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        altrix::test::TempDir place("altrix-html-home");
        const auto given = c.make(place.path());
        if (given)
            ::setenv("HOME", given->c_str(), 1);
        else
            ::unsetenv("HOME");
        SettingsProvider::resetForTests();
        const std::string path = HTMLExportSettings::getInstance().getPath();
        if (keptHome)
            ::setenv("HOME", keptHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        fs::permissions(place.path(), fs::perms::owner_all);
        EXPECT_EQ(path, c.preset ? (*given / "altrixFits.html").string() : std::string());
    }
}

// In a save folder that cannot be written the player was told that nothing is saved: the
// settings change in memory, and no file is written or replaced.
TEST_F(SettingsTest, WhileTheFilesAreKeptNothingIsWritten) {
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    group->set("mode", 2);
    SettingsProvider::getInstance().saveAll();
    const fs::path file = save.path() / "settings" / "group";
    std::stringstream before;
    before << std::ifstream(file).rdbuf();

    SettingsProvider::setKeepFiles(true);
    group->set("mode", 5);
    SettingsProvider::getInstance().getSettings("other", defaults)->set("mode", 6);
    SettingsProvider::getInstance().saveAll();
    group->save();
    EXPECT_EQ(group->get("mode"), 5);
    std::stringstream after;
    after << std::ifstream(file).rdbuf();
    EXPECT_EQ(after.str(), before.str());
    EXPECT_FALSE(fs::exists(save.path() / "settings" / "other"));
}

// A group kept unless changed keeps its file's own bytes (even a layout the store would not
// write, and keys its defaults lack) while its mapping stays as read, set back included; once
// it differs, it is written as usual.
TEST_F(SettingsTest, AGroupKeptUnlessChangedIsWrittenOnlyOnceItDiffers) {
    fs::create_directories(save.path() / "settings");
    const fs::path file = save.path() / "settings" / "group";
    const std::string bytes = R"({"mode":2,  "legacy": [1,2]})";
    std::ofstream(file) << bytes;
    auto group = SettingsProvider::getInstance().getSettings("group", defaults);
    group->keepFileUnlessChanged();
    SettingsProvider::getInstance().saveAll();
    EXPECT_EQ(altrix::test::readFileBytes(file), bytes);
    group->set("mode", 3);
    group->set("mode", 2);
    SettingsProvider::getInstance().saveAll();
    EXPECT_EQ(altrix::test::readFileBytes(file), bytes);

    group->set("mode", 4);
    SettingsProvider::getInstance().saveAll();
    const auto written = nlohmann::json::parse(altrix::test::readFileBytes(file));
    EXPECT_EQ(written.value("mode", 0), 4);
    EXPECT_EQ(written.value("legacy", nlohmann::json()), nlohmann::json::array({1, 2}));
    EXPECT_EQ(written.value("address", nlohmann::json()), "");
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
        locale.group()->set("locale", c.locale);
        locale.set("morvast_locale", c.morvastLocale);
        EXPECT_EQ(locale.get_morvast_locale(), c.expected) << c.locale << " " << c.morvastLocale;
    }
}

TEST_F(SettingsTest, LocaleWithoutCatalogueStoresTheDefault) {
    altrix::test::ScopedFakeUiBridge bridge;
    auto& locale = LocaleSettings::getInstance();
    locale.set("locale", "fr_FR");
    EXPECT_EQ(locale.get("locale"), "fr_FR");
    locale.set("locale", "xx_YY");
    EXPECT_EQ(locale.get("locale"), "en_US");
    locale.set("morvast_locale", "xx");  // only the interface language is checked
    EXPECT_EQ(locale.get("morvast_locale"), "xx");
    EXPECT_EQ(bridge->catalogsAsked.front(), "lang");
    EXPECT_EQ(LocaleSettings::supported_languages().at("fr_FR").description, "French");
}

TEST_F(SettingsTest, LocaleProgressTable) {
    altrix::test::TempDir program;
    LocaleSettings::setProgramFolder(program.path());
    auto& locale = LocaleSettings::getInstance();
    EXPECT_TRUE(locale.get_progress("fr_FR").is_null()) << "a missing progress file is an empty table";

    fs::create_directories(program.path() / "locale");
    std::ofstream(program.path() / "locale" / "progress.json")
        << R"({"fr_FR": {"translated_progress": 87}, "en_US": {"translated_progress": 100}})";
    LocaleSettings::setProgramFolder(program.path());
    EXPECT_EQ(locale.get_progress("fr_FR")["translated_progress"], 87);
    EXPECT_TRUE(locale.get_progress("en_US").is_null());
    EXPECT_TRUE(locale.get_progress("de_DE").is_null());

    std::ofstream(program.path() / "locale" / "progress.json", std::ios::trunc) << "{broken";
    LocaleSettings::setProgramFolder(program.path());
    EXPECT_THROW(locale.get_progress("fr_FR"), std::runtime_error);
    LocaleSettings::setProgramFolder(std::nullopt);
}

// Every wrapper writes its own file, named after its area, and starts from its defaults.
TEST_F(SettingsTest, WrappersUseTheirAreasAndDefaults) {
    struct Case {
        std::shared_ptr<Settings> (*group)();
        const char* area;
        const char* key;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {[] { return NetworkSettings::getInstance().group(); }, "altrixServiceNetworkSettings", "access", 15},
        {[] { return NetworkSettings::getInstance().group(); }, "altrixServiceNetworkSettings", "type", "https"},
        {[] { return HTMLExportSettings::getInstance().group(); }, "altrixServiceHTMLExportSettings", "minimal", false},
        {[] { return UpdateSettings::getInstance().group(); }, "altrixServiceUpdateSettings", "prerelease", true},
        {[] { return UpdateSettings::getInstance().group(); }, "altrixServiceUpdateSettings", "version", nullptr},
        {[] { return EsiSettings::getInstance().group(); }, "altrixServiceEsiSettings", "server", "Tranquility"},
        {[] { return EsiSettings::getInstance().group(); }, "altrixServiceEsiSettings", "timeout", 60},
        {[] { return StatViewSettings::getInstance().group(); }, "altrixServiceStatViewSettings", "targetingMisc", 1},
        {[] { return StatViewSettings::getInstance().group(); }, "altrixServiceStatViewSettings", "bombing", 0},
        {[] { return MarketPriceSettings::getInstance().group(); }, "altrixPriceMenuSettings", "marketMGEmptyMode", 1},
        {[] { return ContextMenuSettings::getInstance().group(); }, "altrixContextMenuSettings", "cargoFill", 1},
        {[] { return MORVASTSettings::getInstance().group(); }, "altrixMORVASTSettings", "strictSkillLevels", true},
        {[] { return GraphSettings::getInstance().group(); }, "graphSettings", "ignoreResists", true},
        {[] { return LocaleSettings::getInstance().group(); }, "localeSettings", "morvast_locale", "Auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.area) + " " + c.key);
        auto group = c.group();
        EXPECT_EQ(group->get(c.key), c.expected);
        EXPECT_EQ(group->location(), save.path() / "settings" / c.area);
    }
    EXPECT_EQ(ContextMenuSettings::getInstance().group()->keys().size(), 8u);
    EXPECT_EQ(StatViewSettings::getInstance().group()->keys().size(), 11u);
    EXPECT_EQ(EsiSettings::getInstance().keys(), (std::vector<std::string>{"Tranquility", "Serenity"}));
    EXPECT_EQ(HTMLExportSettings::getInstance().getPath(), (save.path() / "altrixFits.html").string());
}

TEST_F(SettingsTest, GraphDroneModeReadsBackAsItsEnumeration) {
    fs::create_directories(save.path() / "settings");
    std::ofstream(save.path() / "settings" / "graphSettings") << R"({"mobileDroneMode": 1, "ignoreDCR": true})";
    auto mode = GraphSettings::getInstance().get("mobileDroneMode");
    EXPECT_EQ(static_cast<GraphDpsDroneMode>(mode.get<int>()), GraphDpsDroneMode::auto_);
    EXPECT_EQ(GraphSettings::getInstance().get("ignoreDCR"), true);  // the stored value, not the default
    EXPECT_EQ(GraphSettings::getInstance().get("applyProjected"), true);
}

TEST_F(SettingsTest, NetworkAccessFlags) {
    auto& network = NetworkSettings::getInstance();
    ASSERT_EQ(network.getAccess(), 15);
    network.toggleAccess(4, false);
    EXPECT_EQ(network.getAccess(), 11);
    EXPECT_FALSE(network.isEnabled(4));
    EXPECT_TRUE(network.isEnabled(8));
    network.toggleAccess(4);
    EXPECT_EQ(network.getAccess(), 15);
}

class NetworkSettingsTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        NetworkSettings::setCipher(cipher);
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
            if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) ::unsetenv(name);
        for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        NetworkSettings::setCipher(nullptr);
        SettingsTest::TearDown();
    }
    std::string fileText() {
        std::ifstream in(save.path() / "settings" / "altrixServiceNetworkSettings");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::shared_ptr<const altrix::Fernet> cipher = std::make_shared<altrix::Fernet>(altrix::Fernet::generateKey());
    std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(NetworkSettingsTest, ManualProxyWithLoginFormsTheRequestMapping) {
    auto& network = NetworkSettings::getInstance();
    network.setMode(NetworkSettings::PROXY_MODE_MANUAL);
    network.setAddress("proxy.local");
    network.setPort("8080");
    network.setType("socks5");  // never part of the address
    network.setProxyAuthDetails("user", "s3cret");
    auto proxies = network.getProxySettingsInRequestsFormat();
    EXPECT_EQ(proxies, (std::map<std::string, std::string>{{"http", "http://user:s3cret@proxy.local:8080"},
                                                           {"https", "http://user:s3cret@proxy.local:8080"}}));
    network.setProxyAuthDetails("", "s3cret");
    EXPECT_TRUE(network.get("login").is_null());
    EXPECT_TRUE(network.get("password").is_null());
    EXPECT_FALSE(network.getProxyAuthDetails());
    EXPECT_EQ(network.getProxySettingsInRequestsFormat().at("http"), "http://proxy.local:8080");

    network.setPort("80a");
    EXPECT_FALSE(network.getProxySettings());
    EXPECT_TRUE(network.getProxySettingsInRequestsFormat().empty());
    network.setMode(NetworkSettings::PROXY_MODE_NONE);
    EXPECT_TRUE(network.getProxySettingsInRequestsFormat().empty());
}

TEST_F(NetworkSettingsTest, PasswordIsStoredOnlyAsAToken) {
    auto& network = NetworkSettings::getInstance();
    network.setProxyAuthDetails("user", "hunter22");
    ASSERT_TRUE(network.get("password").is_string());
    EXPECT_NE(network.get("password"), "hunter22");
    EXPECT_EQ(cipher->decrypt(network.get("password").get<std::string>()), "hunter22");
    SettingsProvider::getInstance().saveAll();
    EXPECT_EQ(fileText().find("hunter22"), std::string::npos);

    restart();
    NetworkSettings::setCipher(cipher);
    auto auth = NetworkSettings::getInstance().getProxyAuthDetails();
    ASSERT_TRUE(auth);
    EXPECT_EQ(*auth, std::make_pair(std::string("user"), std::string("hunter22")));

    // A token of another installation's key is never shown as the password.
    restart();
    NetworkSettings::setCipher(std::make_shared<altrix::Fernet>(altrix::Fernet::generateKey()));
    std::string otherToken = cipher->encrypt("elsewhere");
    NetworkSettings::getInstance().group()->set("password", otherToken);
    EXPECT_FALSE(NetworkSettings::getInstance().getProxyAuthDetails());
}

TEST_F(NetworkSettingsTest, ClearTextPasswordInTheFileIsEncrypted) {
    fs::create_directories(save.path() / "settings");
    std::ofstream(save.path() / "settings" / "altrixServiceNetworkSettings")
        << R"({"mode": 2, "address": "p", "port": "1", "login": "me", "password": "plain-pass"})";
    auto& network = NetworkSettings::getInstance();
    auto auth = network.getProxyAuthDetails();
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->second, "plain-pass");
    SettingsProvider::getInstance().saveAll();
    std::string text = fileText();
    EXPECT_EQ(text.find("plain-pass"), std::string::npos);
    EXPECT_NE(text.find("\"password\""), std::string::npos);
}

TEST_F(NetworkSettingsTest, AStoredTokenOfAnotherKeyIsDroppedNeverSentAsThePassword) {
    // Written under the key file of before; the key file has changed since.
    const std::string oldToken = altrix::Fernet(altrix::Fernet::generateKey()).encrypt("old-pass");
    fs::create_directories(save.path() / "settings");
    std::ofstream(save.path() / "settings" / "altrixServiceNetworkSettings")
        << nlohmann::json{{"mode", 2}, {"address", "proxy.local"}, {"port", "3128"}, {"login", "me"}, {"password", oldToken}}
               .dump();
    altrix::test::LogCapture logs;
    auto& network = NetworkSettings::getInstance();
    EXPECT_FALSE(network.getProxyAuthDetails());
    EXPECT_EQ(network.getProxySettingsInRequestsFormat().at("http"), "http://proxy.local:3128");
    EXPECT_TRUE(network.get("password").is_null());
    EXPECT_NE(logs.text().find("it is dropped and the proxy is used without it"), std::string::npos) << logs.text();
    SettingsProvider::getInstance().saveAll();
    EXPECT_EQ(fileText().find(oldToken), std::string::npos);
}

TEST_F(NetworkSettingsTest, WithoutACipherNoPasswordIsStored) {
    NetworkSettings::setCipher(nullptr);
    auto& network = NetworkSettings::getInstance();
    EXPECT_THROW(network.setProxyAuthDetails("user", "pw"), std::runtime_error);
    EXPECT_TRUE(network.get("password").is_null());
}

TEST_F(NetworkSettingsTest, AutodetectReadsTheEnvironment) {
    struct Case {
        const char* http;
        const char* https;
        std::optional<std::pair<std::string, int>> expected;
    };
    const Case cases[] = {
        {"http://user:pw@proxy.example:3128/", nullptr, std::make_pair(std::string("proxy.example"), 3128)},
        {nullptr, "https://secure.example:8443", std::make_pair(std::string("secure.example"), 8443)},
        {"http://first:1", "https://second:2", std::make_pair(std::string("first"), 1)},
        {"proxy.example:80//", nullptr, std::make_pair(std::string("proxy.example"), 80)},
        {"http://no-port.example", nullptr, std::nullopt},
        {nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.http ? c.http : "-") + " " + (c.https ? c.https : "-"));
        ::unsetenv("http_proxy");
        ::unsetenv("https_proxy");
        if (c.http) ::setenv("http_proxy", c.http, 1);
        if (c.https) ::setenv("https_proxy", c.https, 1);
        EXPECT_EQ(NetworkSettings::autodetect(), c.expected);
    }
    ::setenv("http_proxy", "http://env.example:3128", 1);
    auto& network = NetworkSettings::getInstance();
    ASSERT_EQ(network.getMode(), NetworkSettings::PROXY_MODE_AUTODETECT);
    EXPECT_EQ(network.getProxySettingsInRequestsFormat().at("https"), "http://env.example:3128");
}

TEST(ServiceEnumerations, EndpointsAreFilledByName) {
    EXPECT_EQ(fillEndpoint(EsiEndpoints::CHAR_DEL_FIT, {{"character_id", "5"}, {"fitting_id", "7"}}),
              "/v1/characters/5/fittings/7/");
    EXPECT_EQ(fillEndpoint(EsiEndpoints::CHAR, {{"other", "1"}}), "/v5/characters/{character_id}/");
    EXPECT_EQ(value(EsiLoginMethod::MANUAL), 1);
    EXPECT_EQ(value(PortEftOptions::BOOSTERS), 5);
    EXPECT_EQ(value(GuiAttrGroup::SHIP_GROUP), 14);
    EXPECT_EQ(value(GraphCacheCleanupReason::hpEffectivityChanged), 9);
    EXPECT_EQ(value(TargetResistMode::weightedAverage), 5);
    EXPECT_EQ(value(GraphLineStyle::dashdotted), 4);
}

}  // namespace
