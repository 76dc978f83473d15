#include "utils/regularFile.h"
#include "config.h"
#include "saveFolderError.h"
#include "morvast/config.h"
#include "service/settings.h"
#include "tests/support/asUser.h"
#include "tests/support/logDate.h"
#include "tests/support/tempDir.h"
#include "tests/support/testSeed.h"
#include "utils/fernet.h"
#include "utils/pausePoint.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace altrix;

namespace {

// A program folder with version.yml, and the configuration reset to its start-up state.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(program.path() / "version.yml") << "version: 1.2.3\n";
        service::SettingsProvider::resetForTests();
        config::saveInRoot = false;
        config::debug = false;
        config::language.reset();
        config::ForcedConfig forced;
        forced.altrixPath = program.path();
        config::setConfigForced(forced);
    }
    void TearDown() override {
        logging::bind(nullptr);
        config::logging_setup.reset();
        config::setConfigForced(std::nullopt);
        service::SettingsProvider::resetForTests();
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The one log file of the save folder (its name carries the date; altrix.lock stands beside it).
    fs::path logFile() const {
        for (const auto& entry : fs::directory_iterator(save.path())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("altrix_", 0) == 0 && entry.path().extension() == ".log") return entry.path();
        }
        return {};
    }

    int logLines() const {
        std::ifstream in(logFile());
        int n = 0;
        for (std::string line; std::getline(in, line);) ++n;
        return n;
    }

    test::TempDir program{"altrix-program"};
    test::TempDir save{"altrix-save"};
};

TEST_F(ConfigTest, SavePathCreatesFolderKeyFileAndDerivedValues) {
    fs::path target = save.path() / "nested" / "folder";
    config::defPaths(target.string());

    EXPECT_EQ(config::savePath, target);
    EXPECT_EQ(config::version, "1.2.3");
    EXPECT_EQ(config::saveDB, target / "saveddata.db");
    EXPECT_EQ(config::gameDB, program.path() / "eve.db");
    EXPECT_EQ(morvast::config::gamedata_connectionstring, (program.path() / "eve.db").string());
    EXPECT_FALSE(morvast::config::gamedataCache);
    EXPECT_TRUE(fs::is_directory(target / "settings"));

    fs::path key = target / ".secret";
    ASSERT_TRUE(fs::exists(key));
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string bytes = read(key);
    EXPECT_EQ(bytes.size(), 44u);
    EXPECT_NO_THROW(Fernet{bytes});
    EXPECT_EQ(config::clientHash, sha3_256Hex(bytes));
    EXPECT_EQ(config::clientHash.size(), 64u);
    auto token = config::cipher->encrypt("refresh-token");
    EXPECT_EQ(config::cipher->decrypt(token), "refresh-token");
}

// A save folder made with the folders above it, under a mask that leaves them open to all, is
// looked at again once made: not used (nothing made in it), the player told of the first folder
// others may write to. The same folders made private are used.
TEST_F(ConfigTest, AFolderMadeOpenToOthersIsLookedAtAgainAndNotUsed) {
    const fs::path made = save.path() / "made";
    const fs::path target = made / "deeper" / "folder";
    const mode_t mask = ::umask(0);
    config::defPaths(target.string());
    ::umask(mask);
    ASSERT_TRUE(config::saveFolderRefusal());
    EXPECT_NE(config::saveFolderRefusal()->find("(others may write to " + made.string() + ")"), std::string::npos)
        << *config::saveFolderRefusal();
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_FALSE(service::SettingsProvider::getInstance().saveFolder());

    service::SettingsProvider::resetForTests();
    for (const fs::path& folder : {made, made / "deeper"}) ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    config::defPaths(target.string());
    EXPECT_FALSE(config::saveFolderRefusal()) << *config::saveFolderRefusal();
    EXPECT_TRUE(fs::exists(target / ".secret"));
    EXPECT_EQ(service::SettingsProvider::getInstance().saveFolder(), std::optional(target));
}

// What the test does at the moments start-up passes while it sets up the save folder
// (utils/pausePoint.h), for one call of `defPaths`.
class AtMoment {
public:
    AtMoment(std::string moment, std::function<void()> action) {
        moment_ = std::move(moment);
        action_ = std::move(action);
        ran_ = false;
        setPauseHook(&AtMoment::reached);
    }
    ~AtMoment() {
        setPauseHook(nullptr);
        action_ = nullptr;
    }
    AtMoment(const AtMoment&) = delete;
    AtMoment& operator=(const AtMoment&) = delete;
    static bool ran() { return ran_; }

private:
    static void reached(const char* moment) {
        if (moment_ != moment || !action_) return;
        ran_ = true;
        action_();
    }
    static inline std::string moment_;
    static inline std::function<void()> action_;
    static inline bool ran_ = false;
};

// Every file and folder below `folder` (its relative names).
std::set<std::string> everythingIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

// A save folder named through the user's own links, or through a folder it leaves by "..", is
// the folder they lead to when start-up looks: the session names it by its real path, and every
// file of the folder (key, lock, saved data, settings, logs, the HTML export's default) lies
// there. Turned elsewhere once start-up has looked (as during start-up, or at any time later),
// the links lead nothing of the session elsewhere: at the end the settings go where the rest is.
TEST_F(ConfigTest, TheSaveFolderIsUsedByItsRealPathHoweverNamed) {
    struct Case {
        const char* name;
        const char* spelled;  // in the test's folder, which holds "real" and a link "link" to it
    };
    const Case cases[] = {
        {"a link of the user's", "link"},
        {"a link to a link", "link2"},
        {"a link, then a folder left by '..'", "link/../real"},
        {"a folder left by '..'", "sub/../real"},
        {"a link to a folder, and '..' out of it", "down/.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service::SettingsProvider::resetForTests();
        const fs::path b = save.path() / "case";
        fs::create_directories(b / "real");
        fs::create_directories(b / "elsewhere");
        fs::create_directories(b / "sub");
        fs::create_directories(b / "real" / "inner");
        for (const auto& [name, to] : {std::pair<const char*, const char*>{"link", "real"}, {"link2", "link"},
                                       {"down", "real/inner"}})
            fs::create_symlink(to, b / name);
        const fs::path real = fs::canonical(b / "real");
        {
            // Once the folder is judged, every link of the test's folder leads elsewhere.
            AtMoment turn("save-folder-judged", [&] {
                for (const char* name : {"link", "link2", "down"}) {
                    fs::remove(b / name);
                    fs::create_symlink("elsewhere", b / name);
                }
            });
            config::defPaths((b / c.spelled).string());
        }
        ASSERT_FALSE(config::saveFolderRefusal()) << *config::saveFolderRefusal();
        EXPECT_EQ(config::savePath, real);
        EXPECT_EQ(config::saveDB, real / "saveddata.db");
        EXPECT_EQ(config::logPath.parent_path(), real);
        EXPECT_EQ(morvast::config::saveddata_connectionstring, (real / "saveddata.db").string());
        EXPECT_EQ(service::SettingsProvider::getInstance().saveFolder(), std::optional(real));
        EXPECT_EQ(service::HTMLExportSettings::getInstance().getPath(), (real / "altrixFits.html").string());
        config::defLogging();
        logging::bind(config::logging_setup);
        logging::get("test.realPath")->error("written where the save folder is");
        logging::get("test.realPath")->flush();
        service::LocaleSettings::getInstance().set("locale", "fr_FR");
        EXPECT_TRUE(service::SettingsProvider::getInstance().saveAll().empty());
        logging::bind(nullptr);
        config::logging_setup.reset();
        config::releaseSaveFolder();

        EXPECT_EQ(everythingIn(b / "elsewhere"), std::set<std::string>{});
        for (const char* name : {".secret", "saveddata.db", "settings/localeSettings"})
            EXPECT_TRUE(fs::is_regular_file(real / name)) << name;
        EXPECT_EQ(config::logFile.parent_path(), real);
        EXPECT_TRUE(fs::is_regular_file(config::logFile)) << config::logFile;
        fs::remove_all(b);
    }
}

// A save folder missing when start-up first looks, and made meanwhile by another user (or, for
// a test run by a user who is not root, made open to all), is looked at again and not used:
// nothing is made in it.
TEST_F(ConfigTest, ASaveFolderMadeMeanwhileByAnotherUserIsNotUsed) {
    const bool root = ::geteuid() == 0;
    const fs::path target = save.path() / "later";
    {
        AtMoment make("save-folder-looked-at", [&] {
            fs::create_directory(target);
            if (root) {
                ASSERT_EQ(::chown(target.c_str(), test::kNobody, test::kNobody), 0);
                ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
            } else {
                ASSERT_EQ(::chmod(target.c_str(), 0777), 0);
            }
        });
        config::defPaths(target.string());
        EXPECT_TRUE(AtMoment::ran());
    }
    ASSERT_TRUE(config::saveFolderRefusal());
    const std::string who = root ? "user nobody owns " + target.string() : "others may write to " + target.string();
    EXPECT_NE(config::saveFolderRefusal()->find("(" + who + ")"), std::string::npos) << *config::saveFolderRefusal();
    EXPECT_TRUE(fs::is_empty(target));
    EXPECT_FALSE(service::SettingsProvider::getInstance().saveFolder());
}

// The save folder swapped between start-up's look and its lock (moved aside, and another
// folder, another user's where the test runs as root, put at its name): start-up refuses it,
// and nothing is made in the folder now at the name, not even an empty lock file; the folder
// moved aside holds nothing of the session either.
TEST_F(ConfigTest, ASaveFolderSwappedBeforeItsLockGetsNothing) {
    const bool root = ::geteuid() == 0;
    const fs::path target = save.path() / "swapped", aside = save.path() / "swapped-aside";
    fs::create_directory(target);
    ASSERT_EQ(::chmod(target.c_str(), 0700), 0);
    std::string refused;
    {
        AtMoment swap("save-folder-judged", [&] {
            fs::rename(target, aside);
            fs::create_directory(target);
            ASSERT_EQ(::chmod(target.c_str(), 0777), 0);
            if (root) ASSERT_EQ(::chown(target.c_str(), test::kNobody, test::kNobody), 0);
        });
        try {
            config::defPaths(target.string());
        } catch (const UnusableSaveFolder& e) {
            refused = e.what();
        }
        EXPECT_TRUE(AtMoment::ran());
    }
    EXPECT_NE(refused.find("it was moved or replaced while altrix started"), std::string::npos) << refused;
    EXPECT_EQ(everythingIn(target), std::set<std::string>{});
    EXPECT_EQ(everythingIn(aside), std::set<std::string>{});
}

// What the player is told to do of a save folder others can change: where the folder is the
// user's own, the command that makes it private; where it is root's or another user's, which no
// chmod of the user's can change, to use a folder of their own (or have the other user's given
// to them). Looked at as a user who is not root; root's and another user's folders need a test
// run by root.
TEST_F(ConfigTest, TheRefusalGivesAdviceThePlayerCanFollow) {
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? test::kNobody : ::geteuid();
    const passwd* nobody = ::getpwuid(test::kNobody);
    const gid_t sharedGroup = nobody ? nobody->pw_gid : test::kNobody;  // nobody's: others are in it
    struct Case {
        const char* name;
        bool needsRoot;
        // Makes the folders of the case below `b`; answers the save folder and the folder told.
        std::function<std::pair<fs::path, fs::path>(const fs::path& b)> make;
        std::function<std::string(const fs::path& told)> advice;
    };
    auto own = [&](const fs::path& folder, mode_t mode) {
        fs::create_directory(folder);
        if (root) {
            EXPECT_EQ(::chown(folder.c_str(), user, user), 0);
        }
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    };
    auto roots = [](const fs::path& folder, gid_t group, mode_t mode) {
        fs::create_directory(folder);
        EXPECT_EQ(::chown(folder.c_str(), 0, group), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
    };
    auto chmodAdvice = [](const fs::path& told) {
        return "To use the folder, make it private with \"chmod go-w '" + told.string() + "'\" and start altrix again.";
    };
    auto notYours = [](const fs::path& told) {
        return "Give altrix a folder of your own with -s and start altrix again: " + told.string() +
               " is not yours to change (only its owner or the administrator can make it private).";
    };
    const std::vector<Case> cases{
        {"the user's folder open to all", false,
         [&](const fs::path& b) {
             own(b / "my fits", 0777);
             return std::pair{b / "my fits", b / "my fits"};
         },
         chmodAdvice},
        {"root's sticky folder open to all, as the save folder", true,
         [&](const fs::path& b) {
             roots(b / "tmp", 0, 01777);
             return std::pair{b / "tmp", b / "tmp"};
         },
         notYours},
        {"the user's folder in root's folder open to all", true,
         [&](const fs::path& b) {
             roots(b / "open", 0, 0777);
             own(b / "open" / "save", 0700);
             return std::pair{b / "open" / "save", b / "open"};
         },
         notYours},
        {"the user's folder in root's folder a shared group may write to", true,
         [&](const fs::path& b) {
             roots(b / "shared", sharedGroup, 0775);
             own(b / "shared" / "save", 0700);
             return std::pair{b / "shared" / "save", b / "shared"};
         },
         notYours},
        {"another user's folder", true,
         [&](const fs::path& b) {
             fs::create_directory(b / "theirs");
             EXPECT_EQ(::chown((b / "theirs").c_str(), 4242, 4242), 0);
             return std::pair{b / "theirs", b / "theirs"};
         },
         [](const fs::path& told) {
             return "Give altrix a folder of your own with -s, or have " + told.string() +
                    " given to you, and start altrix again.";
         }},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && !root) continue;
        SCOPED_TRACE(c.name);
        const fs::path b = save.path() / "case";
        fs::create_directory(b);
        ASSERT_EQ(::chmod(b.c_str(), 0755), 0);
        const auto [folder, told] = c.make(b);
        auto refusal = [&] {
            config::defPaths(folder.string());
            return config::saveFolderRefusal().value_or("used");
        };
        const auto answer = root ? test::answerAsUser(user, refusal) : std::optional(refusal());
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->ends_with(" will be saved. " + c.advice(told))) << *answer;
        fs::remove_all(b);
        service::SettingsProvider::resetForTests();
    }
}

// Under a rootless container's map of users (podman's: 0 is the player, 1 to 65536 subordinate
// users, which covers the kernel's overflow number), root's folders show as the overflow user,
// as every owner the map leaves out does. The player's private folder below them is used; the
// root folder itself, given as the save folder, is refused, and the advice never asks for it to
// be given to the player.
TEST_F(ConfigTest, UnderARootlessContainersMapThePlayersFolderIsUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "Only root may write a map of several users for a namespace, as newuidmap does.";
    constexpr uid_t kPlayer = 4242;
    for (const fs::path& reachable : {program.path(), save.path()}) ASSERT_EQ(::chmod(reachable.c_str(), 0755), 0);
    const fs::path folder = save.path() / "fits";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), kPlayer, kPlayer), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const std::string map = "0 " + std::to_string(kPlayer) + " 1\n1 100000 65536\n";
    const auto answer = test::answerInMappedUserNamespace(kPlayer, map, map, [&] {
        config::defPaths(folder.string());
        const std::string first = config::saveFolderRefusal().value_or("used");
        service::SettingsProvider::resetForTests();
        config::defPaths("/");
        return first + "\n" + config::saveFolderRefusal().value_or("used");
    });
    if (!answer) GTEST_SKIP() << "This system lets the test make no user namespace with a map of several users.";
    const auto lines = answer->find('\n');
    ASSERT_NE(lines, std::string::npos) << *answer;
    EXPECT_EQ(answer->substr(0, lines), "used");
    const std::string root = answer->substr(lines + 1);
    EXPECT_NE(root.find("Your save folder (/) is not used: other users can change it (a user this user namespace "
                        "does not map (shown as "),
              std::string::npos)
        << root;
    EXPECT_EQ(root.find("given to you"), std::string::npos) << root;
    EXPECT_TRUE(root.ends_with("Give altrix a folder of your own with -s and start altrix again.")) << root;
    EXPECT_TRUE(fs::is_regular_file(folder / "saveddata.db"));
}

TEST_F(ConfigTest, KeyFileIsKeptAcrossStarts) {
    config::defPaths(save.path().string());
    std::string first = config::clientHash;
    service::SettingsProvider::resetForTests();
    config::defPaths(save.path().string());
    EXPECT_EQ(config::clientHash, first);
}

TEST_F(ConfigTest, ALeftoverTemporaryKeyFileDoesNotLendItsModeToTheKeyFile) {
    const fs::path leftover = save.path() / ".secret.tmp";
    std::ofstream(leftover) << "half a key";
    fs::permissions(leftover, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    config::defPaths(save.path().string());
    const fs::path key = save.path() / ".secret";
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read(key).size(), 44u);
    for (const auto& entry : fs::directory_iterator(save.path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".secret.tmp-", 0), std::string::npos) << entry.path();
}

// Whatever a key file holds, start-up goes on: a valid key is kept as it is; anything else
// (empty, text, a key cut short or with a line end) is set aside with its bytes, a new key
// takes its place, and the player is told once, without the old content.
TEST_F(ConfigTest, AKeyFileWithoutAValidKeyIsSetAsideAndReplaced) {
    std::mt19937 random(20261216);
    const std::string base64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<std::string> contents{"not a key", "", "\n", Fernet::generateKey() + "\n",
                                      Fernet::generateKey().substr(0, 43), Fernet::generateKey()};
    for (int i = 0; i < 150; ++i) {
        std::string text(std::uniform_int_distribution<std::size_t>(0, 90)(random), '\0');
        const bool keyAlphabet = i % 2 == 0;
        for (char& c : text)
            c = keyAlphabet ? base64[std::uniform_int_distribution<std::size_t>(0, base64.size() - 1)(random)]
                            : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        contents.push_back(text);
    }
    for (std::size_t i = 0; i < 10; ++i) contents.push_back(Fernet::generateKey());

    for (const std::string& content : contents) {
        SCOPED_TRACE(testing::PrintToString(content));
        test::TempDir folder("altrix-key");
        const fs::path key = folder / ".secret";
        std::ofstream(key, std::ios::binary) << content;
        bool valid = true;
        try {
            Fernet{content};
        } catch (const FernetError&) {
            valid = false;
        }
        service::SettingsProvider::resetForTests();
        ASSERT_NO_THROW(config::defPaths(folder.path().string()));
        const auto notice = config::takeKeyFileNotice();
        EXPECT_FALSE(config::takeKeyFileNotice());  // told once
        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().rfind(".secret.damaged-", 0) == 0) copies.push_back(entry.path());
        if (valid) {
            EXPECT_FALSE(notice);
            EXPECT_TRUE(copies.empty());
            EXPECT_EQ(read(key), content);
        } else {
            ASSERT_TRUE(notice);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(read(copies[0]), content);
            EXPECT_NE(notice->find("Your key file (" + key.string() + ") holds no valid key. It is kept unchanged as " +
                                   copies[0].string() + ", and altrix made a new key."),
                      std::string::npos)
                << *notice;
            EXPECT_NE(notice->find("signed in again"), std::string::npos) << *notice;
            EXPECT_NE(notice->find("proxy password must be given again"), std::string::npos) << *notice;
            if (content.size() >= 8) {
                EXPECT_EQ(notice->find(content), std::string::npos) << *notice;
            }
            EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }
        const std::string now = read(key);
        EXPECT_NO_THROW(Fernet{now});
        EXPECT_EQ(config::clientHash, sha3_256Hex(now));
        // What the new cipher encrypts, it decrypts: the key in use is the one in the file.
        EXPECT_EQ(Fernet(now).decrypt(config::cipher->encrypt("refresh-token")), "refresh-token");
    }
}

// A key file that is not the user's alone (another user's, or one others may write to) is not
// read, whatever key it holds: a key for this run only is used, the file is left as it is (not
// set aside either), and the player is told once how to mend it.
TEST_F(ConfigTest, AKeyFileThatIsNotTheUsersAloneIsNotReadWhateverItHolds) {
    struct Case {
        const char* name;
        std::optional<uid_t> owner;  // another user's; else the test's own
        mode_t mode;
        const char* why;
    };
    const Case cases[] = {
        {"another user's, others may only read", test::kNobody, 0644, "it belongs to another user (nobody)"},
        {"another user's, open to all", test::kNobody, 0666, "it belongs to another user (nobody)"},
        {"the user's own, open to all", std::nullopt, 0666, "other users may write to it"},
    };
    for (const Case& c : cases) {
        if (c.owner && ::geteuid() != 0) continue;  // handing a file to another user needs root
        SCOPED_TRACE(c.name);
        test::TempDir folder("altrix-key");
        const fs::path key = folder / ".secret";
        const std::string theirs = Fernet::generateKey();
        std::ofstream(key, std::ios::binary) << theirs;
        if (c.owner) {
            ASSERT_EQ(::chown(key.c_str(), *c.owner, *c.owner), 0);
        }
        ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        service::SettingsProvider::resetForTests();
        ASSERT_NO_THROW(config::defPaths(folder.path().string()));
        const auto notice = config::takeKeyFileNotice();
        EXPECT_FALSE(config::takeKeyFileNotice());  // told once
        ASSERT_TRUE(notice);
        // Another user's key may be the key to the player's own sign-ins (left by a second account
        // of theirs): never to be removed, but handed over by the administrator or moved aside; the
        // player's own is made private, and used again.
        const std::string told = "Your key file (" + key.string() + ") cannot be used: " + c.why +
                                 ". It is left unchanged, and altrix uses a key for this run only. Characters you had "
                                 "signed in to must be signed in again, and a proxy password must be given again. ";
        if (c.owner) {
            EXPECT_EQ(notice->rfind(told + "Do not remove it: it may hold the key to your sign-ins and your proxy "
                                           "password. Ask the administrator to hand it over to you (\"sudo chown " +
                                        outsideUserName() + " " + key.string() + "\"), or move it aside with \"mkdir " +
                                        key.string() + ".aside-",
                                    0),
                      0u)
                << *notice;
            EXPECT_NE(notice->find("/\" (it then stays as it is in " + key.string() + ".aside-"), std::string::npos) << *notice;
            EXPECT_NE(notice->find(", and needs handing over to you before altrix can read it). Handed over, its key is "
                                   "used again at altrix's next start; moved aside, it is kept, and altrix makes a key "
                                   "of your own at its next start."),
                      std::string::npos)
                << *notice;
            EXPECT_EQ(notice->find("Remove it"), std::string::npos) << *notice;
        } else {
            EXPECT_EQ(*notice, told + "Make it private with \"chmod go-w " + key.string() +
                                   "\", and altrix uses the key it holds again at its next start.");
        }
        // Their key is not the one in use: what it encrypted cannot be read, nor the other way.
        EXPECT_NE(config::clientHash, sha3_256Hex(theirs));
        EXPECT_EQ(config::cipher->decrypt(Fernet(theirs).encrypt("their token")), std::nullopt);
        EXPECT_EQ(Fernet(theirs).decrypt(config::cipher->encrypt("the owner's token")), std::nullopt);
        // Left as it was, and nothing set aside.
        EXPECT_EQ(read(key), theirs);
        struct stat info {};
        ASSERT_EQ(::stat(key.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner.value_or(::geteuid()));
        for (const auto& entry : fs::directory_iterator(folder.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".secret.", 0), std::string::npos) << entry.path();
    }
}

// A session on a key for this run only (the player's own key file open to others) neither drops
// nor rewrites the proxy password stored under the key file's key: once the player makes the key
// file private as told, the next start reads the password again.
TEST_F(ConfigTest, APasswordStoredUnderAKeyLeftUnusedIsReadAgainOnceTheKeyIsUsed) {
    const fs::path key = save / ".secret";
    const std::string own = Fernet::generateKey();
    std::ofstream(key, std::ios::binary) << own;
    fs::create_directories(save / "settings");
    std::ofstream(save / "settings" / "altrixServiceNetworkSettings")
        << nlohmann::json{{"mode", 2}, {"address", "proxy.local"}, {"port", "3128"}, {"login", "me"},
                          {"password", Fernet(own).encrypt("proxy-pass")}}
               .dump();
    const auto proxyLogin = [] { return service::NetworkSettings::getInstance().getProxyAuthDetails(); };

    ASSERT_EQ(::chmod(key.c_str(), 0666), 0);
    ASSERT_NO_THROW(config::defPaths(save.path().string()));
    ASSERT_TRUE(config::takeKeyFileNotice());
    EXPECT_FALSE(proxyLogin());  // this run's key cannot read it
    service::SettingsProvider::getInstance().saveAll();
    service::SettingsProvider::resetForTests();

    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);  // chmod go-w, as the notice says
    ASSERT_NO_THROW(config::defPaths(save.path().string()));
    EXPECT_FALSE(config::takeKeyFileNotice());
    EXPECT_EQ(proxyLogin(), std::make_pair(std::string("me"), std::string("proxy-pass")));
}

TEST_F(ConfigTest, RootOptionWinsOverSavePath) {
    config::saveInRoot = true;
    config::defPaths(save.path().string());
    EXPECT_EQ(config::savePath, program.path() / "saveddata");
}

TEST_F(ConfigTest, ForcedSavePathWinsOverRootAndSavePath) {
    config::ForcedConfig forced;
    forced.altrixPath = program.path();
    forced.savePath = save.path() / "forced";
    config::setConfigForced(forced);
    config::saveInRoot = true;
    config::defPaths((save.path() / "other").string());
    EXPECT_EQ(config::savePath, save.path() / "forced");
}

TEST_F(ConfigTest, GameDataLanguageFollowsLocaleSettings) {
    struct Case {
        const char* locale;
        const char* morvastLocale;
        const char* suffix;
    };
    for (const Case& c : {Case{"fr_FR", "Auto", "_fr"}, Case{"pt_BR", "Auto", ""}, Case{"en_US", "ja", "_ja"},
                          Case{"de_DE", "Auto", ""}}) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.morvastLocale);
        service::SettingsProvider::resetForTests();
        fs::create_directories(save.path() / "settings");
        std::ofstream(save.path() / "settings" / "localeSettings")
            << nlohmann::json{{"locale", c.locale}, {"morvast_locale", c.morvastLocale}}.dump();
        config::language.reset();
        config::defPaths(save.path().string());
        EXPECT_EQ(morvast::config::lang, c.suffix);
        EXPECT_EQ(config::language, c.locale);
    }
}

TEST_F(ConfigTest, LanguageOptionOverridesInterfaceButNotGameData) {
    config::language = "fr_FR";
    config::defPaths(save.path().string());
    EXPECT_EQ(config::language, "fr_FR");
    EXPECT_EQ(morvast::config::lang, "");
}

TEST_F(ConfigTest, EngineSettingsAreTheSettingsGroupMapping) {
    config::defPaths(save.path().string());
    service::MORVASTSettings::getInstance().set("globalDefaultSpoolupPercentage", 0.5);
    EXPECT_EQ((*morvast::config::settings())["globalDefaultSpoolupPercentage"], 0.5);
    EXPECT_EQ((*morvast::config::settings())["strictSkillLevels"], true);
}

TEST_F(ConfigTest, NormalModeHoldsRecordsBackUntilAnError) {
    config::defPaths(save.path().string());
    config::defLogging();
    logging::ScopedBinding bound(config::logging_setup);
    auto log = logging::get("test.buffer");
    for (int i = 0; i < 1500; ++i) log->info("record {}", i);
    log->flush();
    EXPECT_EQ(logLines(), 0);
    log->error("the first error");
    EXPECT_EQ(logLines(), 1001);
    log->info("after the error");
    log->flush();
    EXPECT_EQ(logLines(), 1002);
    EXPECT_NE(read(logFile()).find("record 500"), std::string::npos);
    EXPECT_EQ(read(logFile()).find("record 499\n"), std::string::npos);
}

TEST_F(ConfigTest, DebugModeWritesEveryRecordToTheDebugLog) {
    config::debug = true;
    config::loggingLevel = spdlog::level::warn;
    config::defPaths(save.path().string());
    EXPECT_EQ(config::logPath.filename(), "altrix_debug.log");
    config::defLogging();
    logging::ScopedBinding bound(config::logging_setup);
    auto log = logging::get("test.debug");
    log->debug("a debug record");
    log->flush();
    EXPECT_NE(read(logFile()).find("a debug record"), std::string::npos);
    EXPECT_NE(logFile().filename().string().find("altrix_debug"), std::string::npos);
}

// Whatever the file creation mask, the log the program makes is its own and private: it is
// written, never taken for a file others may change (made 0666 under a mask of 0, or 0664 for a
// group with other members under 002).
TEST_F(ConfigTest, TheLogMadeUnderAnyMaskIsWrittenAndPrivate) {
    for (const mode_t mask : {mode_t{0}, mode_t{002}, mode_t{022}}) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        for (const auto& entry : fs::directory_iterator(save.path()))
            if (entry.path().extension() == ".log") fs::remove(entry.path());
        config::debug = true;
        config::loggingLevel = spdlog::level::warn;
        config::defPaths(save.path().string());
        const mode_t before = ::umask(mask);
        config::defLogging();
        ::umask(before);
        EXPECT_EQ(config::takeLogFileNotice(), std::nullopt);
        {
            logging::ScopedBinding bound(config::logging_setup);
            auto log = logging::get("test.mask");
            log->warn("a record under the mask");
            log->flush();
        }
        ASSERT_FALSE(logFile().empty());
        EXPECT_NE(read(logFile()).find("a record under the mask"), std::string::npos);
        EXPECT_EQ(fs::status(logFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        logging::bind(nullptr);
        config::logging_setup.reset();
        service::SettingsProvider::resetForTests();
    }
}

// The day changes while the program runs: a record dated a day later reaches the debug log,
// which then goes to the new day's file. Whatever stands at that file's name and is not the
// user's alone is neither opened nor written, and keeps its mode; otherwise the new day's log is
// made, private whatever the file creation mask, and takes the record.
class NewDaysLog : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        config::debug = true;
        config::loggingLevel = spdlog::level::warn;
        config::defPaths(save.path().string());
        const std::time_t day = spdlog::log_clock::to_time_t(later);
        name = spdlog::sinks::daily_filename_calculator::calc_filename(config::logPath.string(),
                                                                       spdlog::details::os::localtime(day));
        ASSERT_NE(name, spdlog::sinks::daily_filename_calculator::calc_filename(config::logPath.string(),
                                                                                spdlog::details::os::localtime()))
            << "the day after is named as today";
    }

    // Logs, today, and then the record dated a day later, under a mask that would let others
    // write to a new file.
    void logTheNextDay() {
        const mode_t mask = ::umask(0);
        config::defLogging();
        {
            logging::ScopedBinding bound(config::logging_setup);
            auto log = logging::get("test.day");
            log->warn("a record of today");
            log->log(later, spdlog::source_loc{}, spdlog::level::warn, kNextDay);
            log->flush();
        }
        ::umask(mask);
    }

    // What stands at the new day's name (`watched`: the file a link there leads to) is left
    // as it was: never opened, neither written nor given another mode.
    void expectLeft(const fs::path& watched) {
        const std::string bytes = read(watched);
        const auto mode = fs::status(watched).permissions();
        const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(events, 0);
        ASSERT_GE(::inotify_add_watch(events, watched.c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB), 0);
        logTheNextDay();
        alignas(inotify_event) char event[4096];
        const ssize_t got = ::read(events, event, sizeof event);
        ::close(events);
        EXPECT_LT(got, 0) << watched << " was opened or changed";
        EXPECT_EQ(read(watched), bytes);
        EXPECT_EQ(fs::status(watched).permissions(), mode);
        EXPECT_EQ(read(name).find(kNextDay), std::string::npos);
    }

    static constexpr const char* kNextDay = "a record of the next day";
    const spdlog::log_clock::time_point later = spdlog::log_clock::now() + std::chrono::hours(24);
    fs::path name;  // the new day's log
    test::TempDir elsewhere{"altrix-elsewhere"};
};

TEST_F(NewDaysLog, IsMadePrivateAndTakesTheRecord) {
    logTheNextDay();
    ASSERT_TRUE(fs::is_regular_file(name)) << name;
    EXPECT_NE(read(name).find(kNextDay), std::string::npos) << read(name);
    EXPECT_EQ(fs::status(name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(NewDaysLog, AFileOfTheUsersThatOthersMayWriteToIsLeft) {
    std::ofstream(name) << "the player's notes\n";
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    expectLeft(name);
}

TEST_F(NewDaysLog, AnotherUsersFileOrLinkIsLeft) {
    if (::geteuid() != 0) GTEST_SKIP() << "Another user's file needs the test to run as root.";
    {
        SCOPED_TRACE("another user's file");
        std::ofstream(name) << "their notes\n";
        ASSERT_EQ(::chown(name.c_str(), test::kNobody, test::kNobody), 0);
        ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
        expectLeft(name);
        fs::remove(name);
    }
    {
        SCOPED_TRACE("another user's link to a file of the player's");
        const fs::path notes = elsewhere / "notes.txt";
        std::ofstream(notes) << "the player's notes\n";
        ASSERT_EQ(::chmod(notes.c_str(), 0644), 0);
        fs::create_symlink(notes, name);
        ASSERT_EQ(::lchown(name.c_str(), test::kNobody, test::kNobody), 0);
        expectLeft(notes);
        EXPECT_TRUE(fs::is_symlink(name));
    }
}

TEST_F(ConfigTest, StartUpKeepsTheNewestThreeDatedLogsAndNamesTodaysFile) {
    for (int day = 1; day <= 8; ++day) std::ofstream(save.path() / ("altrix_2020-01-0" + std::to_string(day) + ".log")) << "old";
    // Not dated logs of this base name: left alone.
    for (const char* other : {"altrix_debug_2020-01-01.log", "altrix_notes.log", "altrix_2020-1-01.log", "other_2020-01-01.log"})
        std::ofstream(save.path() / other) << "other";
    config::defPaths(save.path().string());
    config::defLogging();

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(save.path()))
        if (entry.is_regular_file() && entry.path().extension() == ".log") names.insert(entry.path().filename().string());
    const std::string today = config::logFile.filename().string();
    EXPECT_EQ(config::logFile.parent_path(), save.path());
    EXPECT_TRUE(fs::exists(config::logFile));
    EXPECT_NE(today, "altrix.log");
    EXPECT_EQ(names, (std::set<std::string>{"altrix_2020-01-06.log", "altrix_2020-01-07.log", "altrix_2020-01-08.log",
                                            today, "altrix_debug_2020-01-01.log", "altrix_notes.log",
                                            "altrix_2020-1-01.log", "other_2020-01-01.log"}));
    // The records go to the file named.
    logging::ScopedBinding bound(config::logging_setup);
    logging::get("test.prune")->error("into today's file");
    logging::get("test.prune")->flush();
    EXPECT_NE(read(config::logFile).find("into today's file"), std::string::npos);
}


std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The old logs removed are the user's own files of past days only. Among the user's logs of
// 2019 and 2020, what stands at other names of old logs is left, whatever its date, and counts
// for nothing: a name of a day the calendar lacks or of a day to come, a file the user may not
// read, a folder, a link (the user's own or another user's), a file of root or of another user.
// The pruning runs as a user who is not root (as root, the test hands the folder to "nobody").
TEST_F(ConfigTest, OnlyTheUsersOwnLogsOfPastDaysArePruned) {
    constexpr uid_t kOther = 4242;
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? test::kNobody : ::geteuid();
    enum class Stands { OwnFile, OwnUnreadable, Folder, OwnLink, ForeignLink, RootsFile, OthersFile, OwnOpenToAll };
    struct Case {
        std::string name;
        Stands stands;
        bool removed;
    };
    const std::vector<Case> cases{
        // The newest three of the user's logs stay, the leap day among them.
        {"altrix_2020-02-29.log", Stands::OwnFile, false},
        {"altrix_2020-01-09.log", Stands::OwnFile, false},
        {"altrix_2020-01-08.log", Stands::OwnFile, false},
        {"altrix_2020-01-07.log", Stands::OwnFile, true},
        {"altrix_2019-12-31.log", Stands::OwnFile, true},
        {"altrix_" + test::todaysLogDate() + ".log", Stands::OwnFile, false},
        // A day to come, never counted as the newest.
        {"altrix_2999-01-01.log", Stands::OwnFile, false},
        // Days the calendar lacks.
        {"altrix_2019-13-45.log", Stands::OwnFile, false},
        {"altrix_2019-02-29.log", Stands::OwnFile, false},
        {"altrix_2019-04-31.log", Stands::OwnFile, false},
        {"altrix_2019-00-10.log", Stands::OwnFile, false},
        {"altrix_2019-01-00.log", Stands::OwnFile, false},
        {"altrix_debug_2019-01-01.log", Stands::OwnFile, false},
        {"altrix_2019-01-01.log", Stands::OwnUnreadable, false},
        {"altrix_2019-01-02.log", Stands::Folder, false},
        {"altrix_2019-01-03.log", Stands::OwnLink, false},
        {"altrix_2019-01-04.log", Stands::ForeignLink, false},
        {"altrix_2019-01-05.log", Stands::RootsFile, false},
        {"altrix_2019-01-06.log", Stands::OthersFile, false},
        // One all may write to: not the user's alone, named back.
        {"altrix_2019-01-10.log", Stands::OwnOpenToAll, false},
    };
    const fs::path folder = save / "logs";
    fs::create_directory(folder);
    const fs::path notes = save / "notes.txt";
    std::ofstream(notes) << "the user's notes";
    std::set<std::string> kept;
    std::set<std::string> namedBack;  // the logs that are not the user's alone
    for (const auto& c : cases) {
        const bool otherOwner = c.stands == Stands::ForeignLink || c.stands == Stands::RootsFile ||
                                c.stands == Stands::OthersFile;
        // Another owner than the user needs root to make it.
        if (otherOwner && !root) continue;
        const fs::path at = folder / c.name;
        if (c.stands == Stands::Folder) {
            fs::create_directory(at);
        } else if (c.stands == Stands::OwnLink || c.stands == Stands::ForeignLink) {
            fs::create_symlink(notes, at);
        } else {
            std::ofstream(at) << "an old log";
        }
        if (c.stands == Stands::OwnUnreadable) fs::permissions(at, fs::perms::owner_write);
        if (c.stands == Stands::OwnOpenToAll) fs::permissions(at, fs::perms::all & ~(fs::perms::others_exec | fs::perms::group_exec | fs::perms::owner_exec));
        if (c.stands == Stands::OthersFile || c.stands == Stands::OwnOpenToAll) namedBack.insert((folder / c.name).string());
        if (!c.removed) kept.insert(c.name);
        const uid_t owner = c.stands == Stands::RootsFile ? 0 : otherOwner ? kOther : user;
        if (root) {
            ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0) << at;
        }
    }
    if (root) {
        for (const fs::path& path : {save.path(), folder, notes}) {
            ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
        }
        const auto answer = test::answerAsUser(user, [&] {
            std::string named = "pruned";
            for (const auto& [file, distrust] : config::pruneDatedLogs(folder / "altrix.log", 3))
                named += "\n" + file.string() + ": " + distrust.who();
            return named;
        });
        std::string expected = "pruned";
        for (const std::string& file : namedBack)
            expected += "\n" + file + ": " +
                        (file.find("01-06") != std::string::npos ? "user 4242 owns " + file : "others may write to " + file);
        EXPECT_EQ(answer, std::optional<std::string>(expected));
    } else {
        std::set<std::string> named;
        for (const auto& [file, distrust] : config::pruneDatedLogs(folder / "altrix.log", 3)) {
            named.insert(file.string());
            EXPECT_EQ(distrust.by, Distrust::By::Others) << file;
        }
        EXPECT_EQ(named, namedBack);
    }
    EXPECT_EQ(namesIn(folder), kept);
    EXPECT_EQ(read(notes), "the user's notes");
    if (!root) fs::permissions(folder / "altrix_2019-01-01.log", fs::perms::owner_all);
}

// Whatever the user's logs and their number, the newest `keep` of past days stay with today's
// and those of days to come or of no real day; every older one is removed.
TEST_F(ConfigTest, PruningKeepsTheNewestLogsOfPastDaysInAnyNumber) {
    const auto seed = test::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string today = test::todaysLogDate();
    const fs::path folder = save / "logs";
    for (int round = 0; round < 200; ++round) {
        fs::remove_all(folder);
        fs::create_directory(folder);
        const std::size_t keep = std::uniform_int_distribution<std::size_t>(0, 5)(random);
        const int logs = std::uniform_int_distribution<int>(0, 12)(random);
        std::set<std::string> past, others;
        for (int i = 0; i < logs; ++i) {
            // Years round today's, with months and days past the calendar's now and then.
            const int year = std::uniform_int_distribution<int>(std::stoi(today.substr(0, 4)) - 3,
                                                                std::stoi(today.substr(0, 4)) + 1)(random);
            const unsigned month = std::uniform_int_distribution<unsigned>(0, 13)(random);
            const unsigned day = std::uniform_int_distribution<unsigned>(0, 32)(random);
            char date[32];
            std::snprintf(date, sizeof date, "%04d-%02u-%02u", year, month, day);
            const std::string name = "altrix_" + std::string(date) + ".log";
            std::ofstream(folder / name) << "a log";
            const std::chrono::year_month_day real{std::chrono::year(year), std::chrono::month(month),
                                                   std::chrono::day(day)};
            (real.ok() && date < today ? past : others).insert(name);
        }
        config::pruneDatedLogs(folder / "altrix.log", keep);
        // The names sort as their dates do: the newest past ones are the last.
        std::set<std::string> expected = others;
        for (auto it = past.rbegin(); it != past.rend() && expected.size() < others.size() + keep; ++it)
            expected.insert(*it);
        ASSERT_EQ(namesIn(folder), expected) << "round " << round << ", keeping " << keep;
    }
}

TEST_F(ConfigTest, RecordsOfUnboundThreadsGoNowhere) {
    config::defPaths(save.path().string());
    config::defLogging();
    auto log = logging::get("test.unbound");
    log->error("nobody bound a set-up");
    log->flush();
    EXPECT_EQ(logLines(), 0);
}

// The default save folder lies in the user's home: HOME when it names one, else the home the password
// database gives this user (a session started without HOME, `env -i`), never the working folder.
TEST_F(ConfigTest, TheDefaultSaveFolderLiesInTheUsersHomeEvenWithoutHome) {
    const char* before = std::getenv("HOME");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path userHome = entry->pw_dir;
    struct Case {
        std::optional<std::string> home;
        fs::path expected;
    };
    const Case cases[] = {{program.path().string(), program.path() / ".altrix"},
                          {std::nullopt, userHome / ".altrix"},
                          {std::string(), userHome / ".altrix"}};
    for (const Case& c : cases) {
        if (c.home) setenv("HOME", c.home->c_str(), 1);
        else unsetenv("HOME");
        EXPECT_EQ(config::getDefaultSave(), c.expected) << "HOME=" << c.home.value_or("(unset)");
    }
    if (kept) setenv("HOME", kept->c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
